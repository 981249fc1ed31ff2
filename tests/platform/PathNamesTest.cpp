// File names are bytes: the names a real disk has (a Latin-1 byte, quotes, blanks, '%', a leading '-') go
// through the file dialog's preset and answer and through a dropped file URL as the bytes they are.
#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"

using namespace platform;

namespace {

struct NameCase {
  const char* Label;
  std::string Name;
  bool Showable;  // reads in Qt as the bytes it is
};

const NameCase kNames[] = {
    {"Latin-1 byte", "caf\xe9.zdg", false},
    {"quotes", "my \"best\" game.zdg", true},
    {"blank", "my game.zdg", true},
    {"percent", "100%.zdg", true},
    {"leading minus", "-a b'\"%$x.zdg", true},
};

TEST(PathNames, EnterOnTheProposedNameGivesItsBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = ToPath(dir.path());
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(PathShowable(c.Name), c.Showable);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    ASSERT_TRUE(SetDialogFolder(dialog, folder + "/"));
    SetDialogFileName(dialog, c.Name);
    EXPECT_EQ(ChosenFiles(dialog), std::vector<std::string>{folder + "/" + c.Name});
  }
}

TEST(PathNames, AFolderTheDialogCannotShowIsRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = ToPath(dir.path());
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  ASSERT_TRUE(SetDialogFolder(dialog, folder));
  EXPECT_FALSE(SetDialogFolder(dialog, folder + "/dir\xe9"));
  EXPECT_EQ(ToPath(dialog.directory().absolutePath()), folder);  // stays where it was
}

TEST(PathNames, ADroppedFileUrlDecodesToTheBytes) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.Label);
    const std::string path = "/tmp/d\xe9/" + c.Name;
    const QByteArray encoded = "file://" + QByteArray(path.data(), qsizetype(path.size())).toPercentEncoding("/");
    EXPECT_EQ(LocalFilePath(QUrl::fromEncoded(encoded)), path);
    EXPECT_EQ(LocalFilePath(QUrl::fromEncoded("file://localhost" + encoded.mid(7))), path);
  }
  EXPECT_EQ(LocalFilePath(QUrl("https://example.org/a.zdg")), "");
}

}  // namespace

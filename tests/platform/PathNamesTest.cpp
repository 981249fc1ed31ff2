// File names are bytes: the names a real disk has (a Latin-1 byte, quotes, blanks, '%', a leading '-') go
// through the file dialog's preset and answer and through a dropped file URL as the bytes they are.
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Doubles.h"
#include "platform/Files.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"
#include "tests/common/HomeOfATest.h"

using namespace platform;

namespace {

struct NameCase {
  const char* Label;
  std::string Name;
  bool Showable;  // reads in Qt as the bytes it is
};

const NameCase kNames[] = {
    {"Latin-1 byte", "caf\xe9.zdg", false}, {"quotes", "my \"best\" game.zdg", true},  {"blank", "my game.zdg", true},
    {"percent", "100%.zdg", true},          {"leading minus", "-a b'\"%$x.zdg", true},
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

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Enter in the program's file dialog, on a proposed name or on what the user typed: the file it closes on,
// or what it does instead. "~" in Expected stands for the home folder, "" for the dialog's folder.
struct ChoiceCase {
  const char* Label;
  bool Open;
  std::string Proposed;          // the name the program proposes (bytes), "" for none
  const char* Typed;             // typed over the name field (UTF-8), nullptr to leave the proposal as it stands
  std::string Expected;          // the file, relative to the dialog's folder or "~/..."; "" when it stays open
  std::string Message;           // what it says, "" for nothing
  std::string FolderAfter = "";  // the dialog's folder afterwards, relative; "" for unchanged
};

TEST(PathNames, TheDialogClosesOnWhatTheUserChose) {
  testutil::TempDir dir;  // removes names that are not UTF-8 too
  ASSERT_FALSE(dir.Path().empty());
  testutil::HomeOfATest home;
  FakeMessages messages;
  Services::SetMessages(&messages);
  const std::string folder = dir.Path();
  for (const char* name : {"caf\xe9.zdg", "only\xe9.zdg", "only\xef\xbf\xbd.zdg", "my \"best\" game.zdg", "best.zdg"})
    Touch(folder + "/" + name);
  ASSERT_EQ(::mkdir((folder + "/d2").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
  Touch(folder + "/d2/my \"best.zdg\"");
  const std::string typedInD2 = QString::fromStdString(folder + "/d2/my \"best.zdg\"").toStdString();
  const ChoiceCase cases[] = {
      {"Latin-1 name proposed", false, "caf\xe9.zdg", nullptr, "caf\xe9.zdg", ""},
      {"Latin-1 name beside its look-alike", false, "only\xe9.zdg", nullptr, "only\xe9.zdg", ""},
      {"the look-alike typed", false, "only\xe9.zdg", "only\xef\xbf\xbd.zdg", "only\xef\xbf\xbd.zdg", ""},
      {"quotes typed", false, "", "my \"best\" game.zdg", "my \"best\" game.zdg", ""},
      {"quotes typed into an open dialog", true, "", "my \"best\" game.zdg", "my \"best\" game.zdg", ""},
      {"a path with quotes typed into an open dialog", true, "", typedInD2.c_str(), "d2/my \"best.zdg\"", ""},
      {"a missing name with quotes", true, "", "no \"such\".zdg", "",
       "no \"such\".zdg\r\nFile not found.\r\nPlease verify the correct file name was given."},
      {"home with quotes", false, "", "~/q \"t\".zdg", "~/q \"t\".zdg", ""},
      {"home without quotes", false, "", "~/q.zdg", "~/q.zdg", ""},
      {"a folder typed", false, "", "sub", "", "", "sub"},
      {"a folder typed into an open dialog", true, "", "d2", "", "", "d2"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.Label);
    messages.Calls.clear();
    TFileDialog dialog;
    dialog.setAcceptMode(c.Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (c.Open) dialog.setFileMode(QFileDialog::ExistingFile);
    EXPECT_EQ(ToPath(dialog.directory().absolutePath()), home.Path());  // never the working folder
    ASSERT_TRUE(SetDialogFolder(dialog, folder));
    SetDialogFileName(dialog, c.Proposed);
    if (c.Typed) {
      auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      edit->clear();
      // Typed as a key that brings the text (Qt's key helpers take ASCII only).
      QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdString(c.Typed));
      QApplication::sendEvent(edit, &key);
      ASSERT_EQ(edit->text().toStdString(), c.Typed);
    }
    std::vector<std::string> files;
    const bool took = TakeChosenFiles(dialog, files);
    EXPECT_EQ(took, !c.Expected.empty());
    if (took) {
      EXPECT_EQ(files, std::vector<std::string>{home.Resolve(folder, c.Expected)});
    }
    std::vector<std::string> said;
    for (const auto& call : messages.Calls) said.push_back(call.Msg);
    EXPECT_EQ(said, c.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Message});
    EXPECT_EQ(ToPath(dialog.directory().absolutePath()), c.FolderAfter.empty() ? folder : folder + "/" + c.FolderAfter);
  }
  Services::SetMessages(nullptr);
}

// The user goes into another folder with the proposed name as it stands: Enter saves under its bytes there.
TEST(PathNames, TheProposedNameGoesAlongIntoAnotherFolder) {
  testutil::TempDir dir;
  ASSERT_EQ(::mkdir((dir.Path() + "/sub").c_str(), 0700), 0);
  TFileDialog dialog;
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  ASSERT_TRUE(SetDialogFolder(dialog, dir.Path()));
  SetDialogFileName(dialog, "caf\xe9.zdg");
  ASSERT_TRUE(SetDialogFolder(dialog, dir.Path() + "/sub"));
  std::vector<std::string> files;
  EXPECT_TRUE(TakeChosenFiles(dialog, files));
  EXPECT_EQ(files, std::vector<std::string>{dir.Path() + "/sub/caf\xe9.zdg"});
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

// Saves a picture of every page of the board settings dialog and of the header and footer dialog, as a
// person sees them, for looking at the layout:  dialog_shots OUTPUT-FOLDER  (run on a display or offscreen)
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/dialogs/BrdSet.h"
#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/dialogs/Header.h"
#include "app/main/ProgramMain.h"
#include "platform/Doubles.h"
#include "platform/Registry.h"
#include "platform/qt/QtServices.h"
#include "tests/common/Pump.h"

namespace {

void Shot(QWidget& w, const std::string& path) {
  Pump(10);
  w.grab().save(QString::fromStdString(path));
  std::printf("%s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  platform::InstallQtServices();
  // Questions at start-up (file associations and the like) are answered No, so nothing waits for a person.
  platform::FakeMessages messages;
  messages.DefaultAnswer = platform::mrNo;
  platform::Services::SetMessages(&messages);
  {
    platform::TRegistry reg;  // no association question at start-up
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    reg.OpenKey(RegMainKey, true);
    reg.WriteBool("AskPGNReg", false);
    reg.WriteBool("AskEPDReg", false);
  }
  CreateApplicationWindows({});
  frmCDravik->show();
  Pump(10);
  // A light square picture, so the preview shows one.
  TBitmap pic(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) pic.SetPixel(x, y, RGB(uint8_t(200 + x), uint8_t(180 + y), 120));
  frmCDravik->qxChessBrd1->SetLightSquareBitmap(&pic);
  frmCDravik->qxChessBrd1->SetDarkShading(shDiagonalLR);
  {
    TfrmBrdSettings dialog(*frmCDravik);
    dialog.show();
    for (int i = 0; i < dialog.PageControl1->count(); ++i) {
      dialog.PageControl1->setCurrentIndex(i);
      Shot(dialog, dir + "/board-" + std::to_string(i) + ".png");
    }
    // The owner-drawn shading list, open.
    dialog.cmbDarkShading->showPopup();
    Pump(10);
    if (QWidget* popup = dialog.cmbDarkShading->view()->window()) Shot(*popup, dir + "/shading-list.png");
    dialog.cmbDarkShading->hidePopup();
  }
  BoardSettings.Header = {true, "Kasparov - Topalov, Wijk aan Zee 1999", 1, clWhite, {clNavy, "DejaVu Serif", 14, 3}};
  BoardSettings.Footer = {true, "White to play", 2, clWhite, {clBlack, "DejaVu Sans", 10, 0}};
  for (bool header : {true, false}) {
    HeaderMode = header;
    TfrmHeader dialog(*frmCDravik);
    dialog.show();
    Shot(dialog, dir + (header ? "/header.png" : "/footer.png"));
  }
  FreeApplicationWindows();
  return 0;
}

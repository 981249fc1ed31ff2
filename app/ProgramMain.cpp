#include "app/ProgramMain.h"

#include <QApplication>

#include "app/CDravik.h"
#include "app/GenUtil.h"
#include "app/Pgn.h"
#include "app/Tips.h"
#include "app/epd.h"
#include "platform/Files.h"
#include "platform/qt/QtServices.h"

void CreateApplicationWindows(const std::vector<std::string>& args) {
  ParamStr = args;
  if (!ParamStr.empty()) ParamStr[0] = platform::ExpandFileName(ParamStr[0]);
  frmCDravik = new TfrmCDravik;
  frmEPD = new TfrmEPD;
  frmPGN = new TfrmPGN;
  TipForm = new TTipForm;
  PrepareTempFolder();
  LoadSettings();
}

void FreeApplicationWindows() {
  delete TipForm;
  TipForm = nullptr;
  delete frmPGN;
  frmPGN = nullptr;
  delete frmEPD;
  frmEPD = nullptr;
  delete frmCDravik;
  frmCDravik = nullptr;
}

int ProgramMain(int argc, char** argv) {
  QApplication application(argc, argv);
  ApplicationTag = 220;
  ApplicationTitle = "Chess Dravik 2.21";
  application.setApplicationName(QString::fromStdString(ApplicationTitle));
  application.setQuitOnLastWindowClosed(true);
  platform::InstallQtServices();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  CreateApplicationWindows(args);
  frmCDravik->show();
  int result = application.exec();
  FreeApplicationWindows();
  return result;
}

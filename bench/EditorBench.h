#pragma once
// The editor's windows inside a benchmark: made and shown as at start-up, without the association question
// and the tip of the day (the benchmarks that link only the chess library use BenchUtil.h alone).
#include <QCoreApplication>

#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/main/ProgramMain.h"
#include "platform/Registry.h"

namespace bench {

inline void StartEditorWithoutQuestions() {
  {
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    reg.OpenKey(RegMainKey, true);
    reg.WriteBool("AskPGNReg", false);
    reg.WriteBool("AskEPDReg", false);
    reg.WriteBool("ShowTips", false);
  }
  CreateApplicationWindows({});
  frmCDravik->show();
  QCoreApplication::processEvents();
}

}  // namespace bench

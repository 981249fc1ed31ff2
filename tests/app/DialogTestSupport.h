#pragma once
// Set-up of the settings dialog tests: the editor started with the shipped default diagram, the common
// dialogs, help and the random numbers doubled, and a snapshot of everything a dialog may change.
#include <QCoreApplication>

#include "AppTestSupport.h"
#include "app/main/CDravik.h"
#include "app/main/ProgramMain.h"
#include "app/base/uUndoList.h"
#include "platform/qt/QtDoubles.h"

namespace apptest {

class DialogTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::Service<platform::IDialogService>::Set(&dialogs_);
    platform::Service<platform::IHelpService>::Set(&help_);
    platform::Services::SetRandom(&random_);
    ShipDefaultDiagram();
    StartEditor();
  }
  void TearDown() override {
    FreeApplicationWindows();
    platform::Service<platform::IDialogService>::Set(nullptr);
    platform::Service<platform::IHelpService>::Set(nullptr);
    platform::Services::SetRandom(nullptr);
    AppTest::TearDown();
  }
  static TqxChessBrd& Board() { return *frmCDravik->qxChessBrd1; }

  // Everything a settings dialog may change: the diagram as a save writes it (board, header, footer), the
  // highlight presets, the undo history, the modified mark and the stored presets.
  struct State {
    std::string Diagram;
    TColor HL[4];
    bool Merge[4];
    int UndoCount, UndoCurrent;
    bool Modified;
    std::optional<int> StoredHL1;
    bool operator==(const State& o) const {
      return Diagram == o.Diagram && std::equal(HL, HL + 4, o.HL) && std::equal(Merge, Merge + 4, o.Merge) &&
             UndoCount == o.UndoCount && UndoCurrent == o.UndoCurrent && Modified == o.Modified &&
             StoredHL1 == o.StoredHL1;
    }
  };
  static State Snapshot() {
    const TBoardSettings& bs = BoardSettings;
    return {Board().SaveToBytes(ApplicationTag, bs.Header, bs.Footer),
            {bs.HLColor1, bs.HLColor2, bs.HLColor3, bs.HLColor4},
            {bs.HLMerge1, bs.HLMerge2, bs.HLMerge3, bs.HLMerge4},
            frmCDravik->UndoList->Count(),
            frmCDravik->UndoList->Current,
            ProgramSettings.Modified,
            StoredInt(RegHighLightKey, "HLColor1")};
  }

  platform::FakeDialogs dialogs_;
  platform::FakeHelp help_;
  platform::FakeRandom random_;
};

}  // namespace apptest

#pragma once
// Set-up shared by the EPD window and capture tests: the main window and the EPD window created as at
// start-up, help doubled, and a file opened into the EPD window as the open dispatcher does it.
#include <QApplication>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QTreeView>
#include <fstream>
#include <memory>
#include <sstream>

#include "WindowTestSupport.h"
#include "app/epd/AutoDravik.h"
#include "app/main/CDravik.h"
#include "app/main/ProgramMain.h"
#include "app/epd/epd.h"

namespace epdtest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EpdTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    apptest::WindowTest::SetUp();
    help_ = std::make_unique<platform::FakeHelp>();
    useHelp_ = std::make_unique<platform::ScopedService<platform::IHelpService>>(*help_);
  }
  void TearDown() override {
    useHelp_.reset();
    apptest::WindowTest::TearDown();
  }
  // What the open dispatcher does: the file into the window's records, then the window shown.
  TfrmEPD& Open(const std::string& content, const std::string& name = "pos.epd") {
    path_ = dir_ / name;
    std::ofstream(path_, std::ios::binary) << content;
    LastOpenedFile = path_;
    EXPECT_TRUE(frmEPD->EPD.LoadFromFile(path_));
    ProgramSettings.ArchiveOpen = true;
    frmCDravik->spbOpenFile->setEnabled(false);
    frmEPD->show();
    Pump();
    return *frmEPD;
  }
  static std::string Cell(int row, int column) {
    return frmEPD->Model->index(row, column).data().toString().toStdString();
  }
  static std::vector<std::string> Column(int column) {
    std::vector<std::string> v;
    for (int r = 0; r < frmEPD->Model->Count(); ++r) v.push_back(Cell(r, column));
    return v;
  }
  static void Choose(int row) {
    frmEPD->lvwEPD->selectionModel()->setCurrentIndex(frmEPD->Model->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // The capture dialog on screen, found among the top-level windows.
  static TfrmAutoDravik* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TfrmAutoDravik*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  static int BoardPiece(int file, int rank) { return frmCDravik->qxChessBrd1->Squares[file][rank].Piece; }

  std::string path_;
  std::unique_ptr<platform::FakeHelp> help_;
  std::unique_ptr<platform::ScopedService<platform::IHelpService>> useHelp_;
};


}  // namespace epdtest

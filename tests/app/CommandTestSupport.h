#pragma once
// The main window started as the program starts it, with the common dialogs doubled, plus small helpers
// for files on disk and modal dialogs answered from a timer.
#include <QApplication>
#include <QTimer>
#include <fstream>
#include <functional>
#include <sstream>

#include "AppTestSupport.h"
#include "app/main/CDravik.h"
#include "app/main/ProgramMain.h"
#include "app/base/uUndoList.h"
#include "platform/qt/QtDoubles.h"

namespace apptest {

class CommandTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::Service<platform::IDialogService>::Set(&dialogs_);
  }
  void TearDown() override {
    FreeApplicationWindows();
    platform::Service<platform::IDialogService>::Set(nullptr);
    AppTest::TearDown();
  }
  TfrmCDravik& Start() {
    ShipDefaultDiagram();
    return StartEditor();
  }
  static std::string Caption() { return frmCDravik->windowTitle().toStdString(); }
  static void Write(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A diagram file holding the default diagram with one extra piece on a3.
  void WriteDiagram(const std::string& path, int pieceOnA3) {
    TqxChessBrd b;
    THeaderFooterInfo h, f;
    InitHeaderFooter(h);
    InitHeaderFooter(f);
    ASSERT_TRUE(b.LoadFromFile(paths_.Dir + "default.zdg", h, f));
    b.SetPiece(0, 2, pieceOnA3);
    b.SaveToFile(path, 220, h, f);
  }
  // The piece on a3 of a diagram file, -1 when it does not read.
  int DiagramA3(const std::string& path) {
    TqxChessBrd b;
    THeaderFooterInfo h, f;
    if (!b.LoadFromFile(path, h, f)) return -1;
    return b.Squares[0][2].Piece;
  }
  // Runs Act on the next modal dialog once it is open (tests never wait for a person).
  template <class Dialog>
  static void OnModal(std::function<void(Dialog&)> act) {
    QTimer::singleShot(0, [act]() {
      auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "no modal dialog";
        return;
      }
      act(*d);
    });
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> r;
    for (const auto& c : messages_.Calls) r.push_back(c.Msg);
    return r;
  }

  platform::FakeDialogs dialogs_;
};

}  // namespace apptest

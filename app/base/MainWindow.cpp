// The main window as the other windows see it.
#include "app/base/MainWindow.h"

#include <QWidget>
#include <stdexcept>

#include "board/QXChessBrd.h"
#include "platform/qt/WindowPlacement.h"

namespace {
IMainWindow* TheMainWindow = nullptr;
}

IMainWindow* MainWindow() { return TheMainWindow; }

void SetMainWindow(IMainWindow* window) { TheMainWindow = window; }

TqxChessBrd* MainBoardIfAny() { return TheMainWindow ? TheMainWindow->Board() : nullptr; }

TqxChessBrd& MainBoard() {
  TqxChessBrd* board = MainBoardIfAny();
  if (!board) throw std::logic_error("The main window has no board");
  return *board;
}

void CentreOver(QWidget& window, const QWidget& over) {
  platform::PlaceWindow(window, {platform::CentredOver(window, over.frameGeometry())}, {}, platform::TAvoidOnTop::No);
}

void CentreOverMainWindow(QWidget& window, bool fitFirst) {
  if (!TheMainWindow) return;
  if (fitFirst) window.adjustSize();
  CentreOver(window, TheMainWindow->Window());
}

void PlaceOverBoard(QWidget& window) {
  if (!TheMainWindow) return;
  const QRect main = TheMainWindow->Window().frameGeometry();
  const QSize own = platform::FrameSizeOf(window);
  QWidget* panel = TheMainWindow->BoardPanel();
  const int top = panel ? panel->mapToGlobal(QPoint(0, 0)).y() : main.top();
  platform::PlaceWindow(window, {QPoint(main.left() + (main.width() - own.width()) / 2, top - own.height())});
}

void SetMainBoardAnimationSpeed(int speed) {
  if (TqxChessBrd* board = MainBoardIfAny()) board->SetAnimationSpeed(speed);
}

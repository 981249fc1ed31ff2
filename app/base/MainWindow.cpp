// The main window as the other windows see it.
#include "app/base/MainWindow.h"

#include <QWidget>
#include <stdexcept>

#include "board/QXChessBrd.h"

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

void CentreOverMainWindow(QWidget& window, bool fitFirst) {
  if (!TheMainWindow) return;
  if (fitFirst) window.adjustSize();
  const QRect main = TheMainWindow->Window().frameGeometry();
  const QSize own = window.frameGeometry().size();
  window.move(main.left() + (main.width() - own.width()) / 2, main.top() + (main.height() - own.height()) / 2);
}

void SetMainBoardAnimationSpeed(int speed) {
  if (TqxChessBrd* board = MainBoardIfAny()) board->SetAnimationSpeed(speed);
}

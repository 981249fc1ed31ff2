// The main window as the other windows see it.
#include "app/base/MainWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>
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

namespace {

// How much larger a control placed by hand must be for its text to show whole: 1 where it fits.
double GrowthNeeded(QWidget& w) {
  const QSize own = w.size();
  if (own.isEmpty()) return 1;
  double width = 1, height = 1;
  auto* label = qobject_cast<QLabel*>(&w);
  auto* button = qobject_cast<QAbstractButton*>(&w);
  if (label && !label->text().isEmpty()) {
    if (label->wordWrap()) {
      height = double(label->heightForWidth(own.width())) / own.height();
    } else {
      width = double(label->sizeHint().width()) / own.width();
      height = double(label->fontMetrics().height()) / own.height();
    }
  } else if (button && !button->text().isEmpty()) {
    // A push button's style asks for a least width beyond its text: only the text and the margin must fit.
    const bool push = qobject_cast<QPushButton*>(button);
    const int text = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'));
    width = double(push ? text + w.style()->pixelMetric(QStyle::PM_ButtonMargin) : button->sizeHint().width()) /
            own.width();
    height = double(button->fontMetrics().height()) / own.height();
  }
  return std::max(width, height);
}

}  // namespace

void FitPlacedControlsToFont(QWidget& window) {
  // The controls that no layout places; scaled all alike, they keep the design's proportions.
  std::vector<QWidget*> placed;
  for (QWidget* w : window.findChildren<QWidget*>())
    if (!w->isWindow() && !w->parentWidget()->layout()) placed.push_back(w);
  const QRect screen = window.screen()->availableGeometry();
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  const double most = std::min(double(screen.width() - frame.width()) / window.width(),
                               double(screen.height() - frame.height()) / window.height());
  double scale = 1;
  for (int round = 0; round < 4; ++round) {
    double growth = 1;
    for (QWidget* w : placed) {
      w->ensurePolished();
      // A control with a font of its own (a font chosen for a page, shown on its button) is not measured.
      if (w->isVisibleTo(&window) && !w->testAttribute(Qt::WA_SetFont)) growth = std::max(growth, GrowthNeeded(*w));
    }
    growth = std::min(growth, most / scale);
    if (growth <= 1) break;
    scale *= growth;
    auto grown = [growth](const QRect& r) {
      const int left = int(std::ceil(r.left() * growth)), top = int(std::ceil(r.top() * growth));
      return QRect(left, top, int(std::ceil((r.right() + 1) * growth)) - left,
                   int(std::ceil((r.bottom() + 1) * growth)) - top);
    };
    for (QWidget* w : placed) w->setGeometry(grown(w->geometry()));
    const QSize size = grown(QRect(QPoint(0, 0), window.size())).size();
    if (window.minimumSize() == window.maximumSize()) window.setFixedSize(size);
    else window.resize(size);
  }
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

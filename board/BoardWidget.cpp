#include "board/BoardWidget.h"

#include <QApplication>
#include <QBitmap>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "board/QXChessBrd.h"

namespace {
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
  }
}
}  // namespace

TBoardWidget::TBoardWidget(QWidget* parent, TqxChessBrd* board) : QWidget(parent) {
  setObjectName("qxChessBrd1");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  SetBoard(board);
}

TBoardWidget::~TBoardWidget() { Disconnect(); }

void TBoardWidget::SetBoard(TqxChessBrd* board) {
  Disconnect();
  board_ = board;
  Connect();
  if (board_) {
    ScheduleRender();
    // A hidden board is drawn when it is shown (or at the next turn of the event loop), not twice.
    if (board_->GetVisible()) RenderNow();
  }
}

void TBoardWidget::Connect() {
  if (!board_) return;
  board_->OnInvalidate = [this] { ScheduleRender(); };
  board_->OnBoundsChange = [this] { SyncBounds(); };
  board_->OnPaintDirect = [this](const TBitmap& bitmap, int x, int y) { PaintDirect(bitmap, x, y); };
  board_->OnDragImageBegin = [this](const TBitmap& image, TPoint hot) { BeginDragImage(image, hot.X, hot.Y); };
  board_->OnDragImageMove = [this](int x, int y) { MoveDragImage(x, y); };
  board_->OnDragImageEnd = [this] { EndDragImage(); };
}

void TBoardWidget::Disconnect() {
  if (!board_) return;
  board_->OnInvalidate = nullptr;
  board_->OnBoundsChange = nullptr;
  board_->OnPaintDirect = nullptr;
  board_->OnDragImageBegin = nullptr;
  board_->OnDragImageMove = nullptr;
  board_->OnDragImageEnd = nullptr;
  EndDragImage();
  // No more input reaches the board from here: a running drag ends as cancelled, its piece back home.
  board_->CancelDrag();
}

void TBoardWidget::ScheduleRender() {
  if (renderPending_) return;
  renderPending_ = true;
  QTimer::singleShot(0, this, [this] { RenderNow(); });
}

void TBoardWidget::RenderNow() {
  if (!renderPending_ || !board_) return;
  // While the board's update lock is on, the last picture stays; EndUpdate asks again.
  if (board_->GetUpdateLock()) {
    renderPending_ = false;
    return;
  }
  renderPending_ = false;
  board_->RenderBoard();
  if (board_->DiagramBitmap && !board_->DiagramBitmap->Empty())
    picture_ = board_->DiagramBitmap->ToQImage().convertToFormat(QImage::Format_RGB32);
  SyncBounds();
  update();
}

void TBoardWidget::SyncBounds() {
  if (!board_) return;
  const QSize size(board_->GetWidth(), board_->GetHeight());
  if (size.isValid() && size != this->size()) setFixedSize(size);
  if (pos() != QPoint(board_->GetLeft(), board_->GetTop())) move(board_->GetLeft(), board_->GetTop());
}

void TBoardWidget::PaintDirect(const TBitmap& bitmap, int x, int y) {
  if (picture_.isNull()) return;
  {
    QPainter p(&picture_);
    p.drawImage(x, y, bitmap.ToQImage());
  }
  update(x, y, bitmap.Width(), bitmap.Height());
}

void TBoardWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) p.fillRect(rect(), palette().window());
  else p.drawImage(0, 0, picture_);
  // Focus that came by keyboard shows as a dotted frame just inside the edge, on the widget only (never in
  // the diagram's picture); focus that came by a click does not change the look of the board.
  if (hasFocus() && keyboardFocus_) {
    const QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(frame);
    QPen dots(Qt::black, 2, Qt::CustomDashLine);
    dots.setDashPattern({2, 2});
    p.setPen(dots);
    p.drawRect(frame);
  }
}

void TBoardWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const Qt::FocusReason r = event->reason();
  keyboardFocus_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
  update();
}

void TBoardWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

QWidget* TBoardWidget::DragImageWindow() const { return dragImage_.get(); }

void TBoardWidget::BeginDragImage(const TBitmap& image, int hotX, int hotY) {
  QImage img = image.ToQImage().convertToFormat(QImage::Format_RGB32);
  QPixmap pix = QPixmap::fromImage(img);
  pix.setMask(QBitmap::fromImage(img.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskInColor)));
  // The image is a child of the top-level window, drawn above everything in it, its magenta clipped away.
  dragImage_ = std::make_unique<QLabel>(window());
  dragImage_->setObjectName("dragImage");
  dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dragImage_->setPixmap(pix);
  dragImage_->setMask(pix.mask());
  dragImage_->resize(pix.size());
  hotX_ = hotX;
  hotY_ = hotY;
  // The piece travels with the pointer: no cursor over the board meanwhile.
  setCursor(Qt::BlankCursor);
  grabKeyboard();
}

void TBoardWidget::MoveDragImage(int x, int y) {
  if (!dragImage_) return;
  // The board reports positions in its parent's client coordinates.
  QWidget* ref = parentWidget() ? parentWidget() : this;
  QPoint origin = parentWidget() ? QPoint(0, 0) : QPoint(-board_->GetLeft(), -board_->GetTop());
  QPoint inWindow = ref->mapTo(window(), origin + QPoint(x, y));
  dragImage_->move(inWindow - QPoint(hotX_, hotY_));
  dragImage_->raise();
  if (!dragImage_->isVisible()) dragImage_->show();
}

void TBoardWidget::EndDragImage() {
  if (!dragImage_) return;
  dragImage_.reset();
  unsetCursor();
  releaseKeyboard();
}

void TBoardWidget::mousePressEvent(QMouseEvent* event) {
  if (keyboardFocus_) {
    keyboardFocus_ = false;
    update();
  }
  TMouseButton button;
  if (!board_ || !ButtonOf(event->button(), button)) return;
  const QPoint p = event->position().toPoint();
  board_->MouseDown(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TBoardWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click acts as a second press.
  TMouseButton button;
  if (!board_ || !ButtonOf(event->button(), button)) return;
  const QPoint p = event->position().toPoint();
  board_->MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) | ssDouble, p.x(), p.y());
}

void TBoardWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!board_) return;
  const QPoint p = event->position().toPoint();
  board_->MouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TBoardWidget::mouseReleaseEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!board_ || !ButtonOf(event->button(), button)) return;
  const QPoint p = event->position().toPoint();
  board_->MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TBoardWidget::keyPressEvent(QKeyEvent* event) {
  if (board_ && event->key() == Qt::Key_Escape && board_->Dragging) {
    board_->CancelDrag();
    return;
  }
  QWidget::keyPressEvent(event);
}

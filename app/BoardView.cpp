/*
 * Keeps a QImage copy of the board's last rendered diagram and paints it. The board drives it
 * through two callbacks. Invalidations are merged by pending_ into one queued RenderNow. Direct
 * paints draw a bitmap onto the cached image and repaint at once. QPointer drops callbacks that
 * arrive after the view is gone.
 */
#include "app/BoardView.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "board/QXChessBrd.h"
#include "platform/qt/Graphics.h"

BoardView::BoardView(TqxChessBrd& board, QWidget* parent) : QWidget(parent), board_(board) {
  setObjectName("qxChessBrd1");
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPointer<BoardView> self(this);
  // Repaint requests are gathered and rendered once control returns to the event loop.
  board_.OnInvalidate = [self]() {
    if (!self || self->pending_) return;
    self->pending_ = true;
    QTimer::singleShot(0, self, [self]() {
      if (!self) return;
      self->pending_ = false;
      self->RenderNow();
    });
  };
  board_.OnPaintDirect = [self](const TBitmap& bitmap, int x, int y) {
    // Direct paints that arrive before the first full render are dropped.
    if (!self || self->image_.isNull()) return;
    QPainter p(&self->image_);
    p.drawImage(x, y, bitmap.ToQImage());
    p.end();
    self->repaint();
  };
}

BoardView::~BoardView() {
  board_.OnInvalidate = nullptr;
  board_.OnPaintDirect = nullptr;
}

void BoardView::RenderNow() {
  // While the board's update lock is held nothing is drawn; pending_ is already clear, so a later
  // invalidation renders again.
  if (board_.GetUpdateLock()) return;
  board_.RenderBoard();
  image_ = board_.DiagramBitmap->ToQImage();
  if (width() != board_.GetWidth() || height() != board_.GetHeight()) resize(board_.GetWidth(), board_.GetHeight());
  update();
}

void BoardView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (image_.isNull())
    p.fillRect(rect(), Qt::white);
  else
    p.drawImage(0, 0, image_);
}

#include "platform/qt/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <cmath>

namespace platform {

namespace {

QMargins KnownMargins(const QWidget& w) {
  return w.isVisible() && w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
}

bool IsOwnedBy(const QWidget* w, const QWidget& owner) {
  for (; w; w = w->parentWidget())
    if (w == &owner) return true;
  return false;
}

TRect ToTRect(const QRect& r) { return Bounds(r.x(), r.y(), r.width(), r.height()); }

int Device(int v, double scale) { return int(std::lround(v * scale)); }

}  // namespace

QMargins FrameMarginsFor(const QWidget& w) {
  if (QMargins m = KnownMargins(w); !m.isNull()) return m;
  bool anyShown = false;
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other == &w || !other->isVisible() || other->windowType() == Qt::Popup ||
        other->windowType() == Qt::ToolTip || other->windowType() == Qt::SplashScreen)
      continue;
    anyShown = anyShown || other->windowHandle();
    if (QMargins m = KnownMargins(*other); !m.isNull()) return m;
  }
  // A shown window without a frame: there is no window manager to add one.
  if (anyShown) return QMargins();
  const int border = 4;
  return QMargins(border, w.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border, border, border);
}

QSize FrameSizeOf(const QWidget& w) {
  const QMargins m = FrameMarginsFor(w);
  return w.size() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QRect FrameOf(const QWidget& w) { return QRect(w.frameGeometry().topLeft(), FrameSizeOf(w)); }

std::vector<QRect> WindowsOnTop(const QWidget& w) {
  std::vector<QRect> r;
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (!other->isVisible() || !(other->windowFlags() & Qt::WindowStaysOnTopHint) || IsOwnedBy(other, w) ||
        other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip)
      continue;
    r.push_back(FrameOf(*other));
  }
  return r;
}

QPoint CentredOver(const QWidget& w, const QRect& over) {
  const QSize own = FrameSizeOf(w);
  return {over.left() + (over.width() - own.width()) / 2, over.top() + (over.height() - own.height()) / 2};
}

QRect PlaceWindow(QWidget& w, const std::vector<QPoint>& corners, const std::vector<QRect>& avoid, TAvoidOnTop avoidOnTop, QSize least) {
  // The size that showing would give it.
  if (!w.testAttribute(Qt::WA_Resized)) w.adjustSize();
  QScreen* screen = corners.empty() ? nullptr : QGuiApplication::screenAt(corners.front());
  if (!screen) screen = w.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const double scale = screen ? screen->devicePixelRatio() : 1.0;
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QMargins m = FrameMarginsFor(w);
  TPlacementRequest q;
  q.Screen = Bounds(Device(area.x(), scale), Device(area.y(), scale), Device(area.width(), scale),
                    Device(area.height(), scale));
  // At a fractional scale the window system rounds the frame's window pixels: keep a pixel spare at the far edges.
  if (scale != std::floor(scale)) {
    q.Screen.Right -= int(std::ceil(scale));
    q.Screen.Bottom -= int(std::ceil(scale));
  }
  q.Frame = {Device(m.left(), scale), Device(m.top(), scale), Device(m.right(), scale), Device(m.bottom(), scale)};
  q.Scale = scale;
  for (const QPoint& c : corners) q.Corners.push_back(Point(c.x(), c.y()));
  q.Width = w.width();
  q.Height = w.height();
  if (!least.isValid())
    least = w.minimumSize() != w.maximumSize() ? w.minimumSize().expandedTo(w.minimumSizeHint()) : w.size();
  q.MinWidth = least.width();
  q.MinHeight = least.height();
  for (const QRect& a : avoid)
    if (a.isValid()) q.Avoid.push_back(ToTRect(a));
  if (avoidOnTop == TAvoidOnTop::Yes)
    for (const QRect& a : WindowsOnTop(w)) q.Avoid.push_back(ToTRect(a));
  const TRect r = PlaceWindowFrame(q);
  const TFrameExtents f = ScaledFrame(q.Frame, scale);
  w.resize(r.Width() - f.Left - f.Right, r.Height() - f.Top - f.Bottom);
  w.move(r.Left, r.Top);
  // Moved by its frame: before the window manager has framed the window, Qt knows no frame and would put the
  // client at the corner, and the title bar above it.
  if (QWindow* handle = w.windowHandle()) handle->setFramePosition(QPoint(r.Left, r.Top));
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

}  // namespace platform

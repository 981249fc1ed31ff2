#include "platform/qt/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QScrollArea>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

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

// A window the user can resize gets a frame of its own from the window manager (a grip along its bottom edge
// under openbox), a dialog of a fixed size a thinner one.
bool Resizable(const QWidget& w) { return w.minimumSize() != w.maximumSize(); }

TRect ToTRect(const QRect& r) { return Bounds(r.x(), r.y(), r.width(), r.height()); }

int Device(int v, double scale) { return int(std::lround(v * scale)); }

// A window of a fixed size that the screen cannot hold (a dialog at a large scale on a small screen): its
// controls go into a scroll area of the size the screen holds, so that none of them is out of reach. Those
// of a window that lays them out (a common dialog whose layout fixes its size) go with their layout.
void ScrollWhenTooLarge(QWidget& w, QSize room) {
  const QSize size = w.size();
  constexpr char kScroll[] = "placementScroll";  // put in already, when the window was placed before
  if (Resizable(w) || w.findChild<QScrollArea*>(kScroll, Qt::FindDirectChildrenOnly) ||
      (size.width() <= room.width() && size.height() <= room.height()))
    return;
  auto* content = new QWidget;
  if (QLayout* layout = w.layout()) {
    // The content takes the layout over, and with it the controls it lays out.
    content->setLayout(layout);
    content->setMinimumSize(size);
  } else {
    for (QObject* o : w.children()) {
      auto* child = qobject_cast<QWidget*>(o);
      if (!child || child->isWindow()) continue;
      const QRect g = child->geometry();
      const bool hidden = child->isHidden();
      child->setParent(content);
      child->setGeometry(g);
      child->setHidden(hidden);
    }
    content->setFixedSize(size);
  }
  content->resize(size);
  auto* scroll = new QScrollArea(&w);
  scroll->setObjectName(kScroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  // Room for the scroll bar across the side that scrolls, where the screen has it.
  const int bar = w.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int width = std::min(room.width(), size.width() + (size.height() > room.height() ? bar : 0));
  const int height = std::min(room.height(), size.height() + (size.width() > width ? bar : 0));
  w.setFixedSize(width, height);
  scroll->setGeometry(0, 0, w.width(), w.height());
  scroll->show();
}

}  // namespace

QMargins FrameMarginsFor(const QWidget& w) {
  if (QMargins m = KnownMargins(w); !m.isNull()) return m;
  // Borrowed from a shown window, one resizable as W is (or not) and of W's type where there is one.
  bool anyShown = false;
  QMargins borrowed;
  int borrowedLikeness = -1;
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other == &w || !other->isVisible() || other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip ||
        other->windowType() == Qt::SplashScreen)
      continue;
    anyShown = anyShown || other->windowHandle();
    const QMargins m = KnownMargins(*other);
    if (m.isNull()) continue;
    const int likeness = 2 * (Resizable(*other) == Resizable(w)) + (other->windowType() == w.windowType());
    if (likeness > borrowedLikeness) {
      borrowed = m;
      borrowedLikeness = likeness;
    }
  }
  if (borrowedLikeness >= 0) return borrowed;
  // A shown window without a frame: there is no window manager to add one.
  if (anyShown) return QMargins();
  const int border = 4;
  return QMargins(border, w.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border, border, border);
}

namespace {

QSize FrameSizeAt(const QWidget& w, QSize client) {
  const QMargins m = FrameMarginsFor(w);
  return client + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// A window not sized yet takes the size of its contents as it is shown (a common dialog has a default size
// until then); it is sized so now, so that it is placed at the size it opens at.
void SizeAsShown(QWidget& w) {
  if (!w.testAttribute(Qt::WA_Resized) && !w.isVisible()) w.adjustSize();
}

}  // namespace

QSize FrameSizeOf(QWidget& w) {
  SizeAsShown(w);
  return FrameSizeAt(w, w.size());
}

QRect FrameOf(const QWidget& w) { return QRect(w.frameGeometry().topLeft(), FrameSizeAt(w, w.size())); }

namespace {

std::vector<QWidget*> OnTop(const QWidget& w) {
  std::vector<QWidget*> r;
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (!other->isVisible() || !(other->windowFlags() & Qt::WindowStaysOnTopHint) || IsOwnedBy(other, w) ||
        other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip)
      continue;
    r.push_back(other);
  }
  return r;
}

}  // namespace

std::vector<QRect> WindowsOnTop(const QWidget& w) {
  std::vector<QRect> r;
  for (QWidget* other : OnTop(w)) r.push_back(FrameOf(*other));
  return r;
}

std::vector<QRect> PartsToKeepClear(const QWidget& w) {
  const QRect frame = FrameOf(w);
  const QMargins m = FrameMarginsFor(w);
  std::vector<QRect> r;
  if (m.top() > 0) r.push_back(QRect(frame.left(), frame.top(), frame.width(), m.top()));
  // The client lies inside the frame by the margins; a button's place is taken from the client's corner.
  const QPoint client = frame.topLeft() + QPoint(m.left(), m.top());
  // The buttons and check boxes by rows (a row at the bottom and a button at the top are two parts, not all
  // between them); those of its pages and groups are theirs.
  std::map<std::pair<int, int>, QRect> rows;
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    bool own = b->isVisibleTo(&w);
    for (const QWidget* p = b->parentWidget(); own && p && p != &w; p = p->parentWidget())
      own = !qobject_cast<const QGroupBox*>(p) && !qobject_cast<const QTabWidget*>(p);
    if (!own) continue;
    const QRect at(b->mapTo(&w, QPoint(0, 0)) + client, b->size());
    rows[{at.top(), at.bottom()}] |= at;
  }
  for (const auto& [line, row] : rows)
    if (QRect part = row & frame; part.isValid()) r.push_back(part);
  return r;
}

QPoint CentredOver(QWidget& w, const QRect& over) {
  const QSize own = FrameSizeOf(w);
  return {over.left() + (over.width() - own.width()) / 2, over.top() + (over.height() - own.height()) / 2};
}

namespace {

QRect Place(QWidget& w, const std::vector<QPoint>& corners, const std::vector<QRect>& avoid, TAvoidOnTop avoidOnTop,
            QSize least, const std::vector<QRect>& keepClear, bool placedAgain);

// A window placed before the window manager framed it was placed for a frame borrowed from another window or
// guessed; the window manager may give it another (a grip along the bottom of a window that can be resized,
// none at all). When it is first on the screen, framed, and its frame is not the one it was placed for, it is
// placed again, as asked before, by its own frame.
class PlaceAgainWhenFramed : public QObject {
 public:
  PlaceAgainWhenFramed(QWidget& w, QMargins placedFor, std::function<void()> placeAgain)
      : QObject(&w), w_(w), placedFor_(placedFor), placeAgain_(std::move(placeAgain)) {
    setObjectName(kName);
    w.installEventFilter(this);
    Watch();
  }

  static constexpr char kName[] = "placeAgainWhenFramed";

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &w_ && e->type() == QEvent::Show) Watch();
    if (watched == w_.windowHandle() && e->type() == QEvent::Expose && w_.windowHandle()->isExposed()) {
      const QMargins own = w_.windowHandle()->frameMargins();
      w_.removeEventFilter(this);
      w_.windowHandle()->removeEventFilter(this);
      deleteLater();
      if (own != placedFor_) placeAgain_();
    }
    return false;
  }

 private:
  void Watch() {
    if (QWindow* handle = w_.windowHandle()) handle->installEventFilter(this);
  }
  QWidget& w_;
  QMargins placedFor_;
  std::function<void()> placeAgain_;
};

QRect Place(QWidget& w, const std::vector<QPoint>& corners, const std::vector<QRect>& avoid, TAvoidOnTop avoidOnTop,
            QSize least, const std::vector<QRect>& keepClear, bool placedAgain) {
  SizeAsShown(w);
  QScreen* screen = corners.empty() ? nullptr : QGuiApplication::screenAt(corners.front());
  if (!screen) screen = w.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const double scale = screen ? screen->devicePixelRatio() : 1.0;
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QMargins m = FrameMarginsFor(w);
  if (!placedAgain && KnownMargins(w).isNull()) {
    // Not framed yet; none of its own watches are left from an earlier placement.
    for (QObject* old : w.findChildren<QObject*>(PlaceAgainWhenFramed::kName, Qt::FindDirectChildrenOnly)) delete old;
    new PlaceAgainWhenFramed(w, m, [&w, corners, avoid, avoidOnTop, least, keepClear] {
      Place(w, corners, avoid, avoidOnTop, least, keepClear, true);
    });
  }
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
  const TFrameExtents f = ScaledFrame(q.Frame, scale);
  const TRect room = ScaledArea(q.Screen, scale);
  ScrollWhenTooLarge(w, QSize(room.Width() - f.Left - f.Right, room.Height() - f.Top - f.Bottom));
  q.Width = w.width();
  q.Height = w.height();
  if (!least.isValid())
    least = w.minimumSize() != w.maximumSize() ? w.minimumSize().expandedTo(w.minimumSizeHint()) : w.size();
  q.MinWidth = least.width();
  q.MinHeight = least.height();
  for (const QRect& a : avoid)
    if (a.isValid()) q.Avoid.push_back(ToTRect(a));
  if (avoidOnTop == TAvoidOnTop::Yes)
    for (QWidget* other : OnTop(w)) {
      // Where it must meet one, it leaves that window's title bar and buttons clear too, after those asked.
      q.Avoid.push_back(ToTRect(FrameOf(*other)));
      for (const QRect& k : PartsToKeepClear(*other))
        if (std::find(keepClear.begin(), keepClear.end(), k) == keepClear.end()) q.AlsoKeepClear.push_back(ToTRect(k));
    }
  for (const QRect& k : keepClear)
    if (k.isValid()) q.KeepClear.push_back(ToTRect(k));
  const TRect r = PlaceWindowFrame(q);
  w.resize(r.Width() - f.Left - f.Right, r.Height() - f.Top - f.Bottom);
  w.move(r.Left, r.Top);
  // Moved by its frame: before the window manager has framed the window, Qt knows no frame and would put the
  // client at the corner, and the title bar above it.
  if (QWindow* handle = w.windowHandle()) handle->setFramePosition(QPoint(r.Left, r.Top));
  // Where it has to meet a window to avoid, it opens above it rather than under it: raised once the windows
  // shown with it (a browser that shows its move list) are on the screen and the window manager has stacked
  // them.
  bool meets = false;
  for (const TRect& a : q.Avoid) meets = meets || !IntersectRect(r, a).IsEmpty();
  if (meets)
    QTimer::singleShot(0, &w, [&w] {
      if (w.isVisible()) w.raise();
    });
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

}  // namespace

QRect PlaceWindow(QWidget& w, const std::vector<QPoint>& corners, const std::vector<QRect>& avoid,
                  TAvoidOnTop avoidOnTop, QSize least, const std::vector<QRect>& keepClear) {
  return Place(w, corners, avoid, avoidOnTop, least, keepClear, false);
}

}  // namespace platform

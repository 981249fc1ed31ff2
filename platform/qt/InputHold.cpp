#include "platform/qt/InputHold.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/QtServices.h"

// Qt's own delivery of a key to a window as the window system gives it: through the shortcuts first, then to
// the window's focus object. Exported by Qt's GUI library for its test library.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace platform {

namespace {

bool IsHeldKind(const QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return true;
    case QEvent::Close: return e->spontaneous();  // the window manager's, not the program's own close()
    default: return false;
  }
}

// The window that takes the user's input now: an open pop-up, else the modal window in front, else none.
QWindow* Front() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup->windowHandle();
  return QGuiApplication::modalWindow();
}

// A key aimed at a window that is no longer active: its own shortcuts are looked for in it (Qt's shortcut
// map would take the active window's), the focus widget's claim on the key first.
bool TriggerShortcutIn(QWidget* window, const QKeyEvent& key) {
  QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
  QKeyEvent claim(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                  ushort(key.count()));
  claim.ignore();
  QCoreApplication::sendEvent(focus, &claim);
  if (claim.isAccepted()) return false;
  const QKeySequence pressed(key.keyCombination());
  const auto inWindow = [window](QWidget* w) { return w && w->window() == window && w->isVisible(); };
  for (QShortcut* s : window->findChildren<QShortcut*>()) {
    QWidget* owner = qobject_cast<QWidget*>(s->parent());
    if (!s->isEnabled() || !inWindow(owner) || !s->keys().contains(pressed)) continue;
    if (s->context() == Qt::WidgetShortcut && owner != focus) continue;
    if (s->context() == Qt::WidgetWithChildrenShortcut && owner != focus && !owner->isAncestorOf(focus)) continue;
    emit s->activated();
    return true;
  }
  for (QAction* a : window->findChildren<QAction*>()) {
    if (!a->isEnabled() || !a->shortcuts().contains(pressed)) continue;
    bool shown = false;
    for (QObject* o : a->associatedObjects()) shown = shown || inWindow(qobject_cast<QWidget*>(o));
    if (!shown) continue;
    a->trigger();
    return true;
  }
  return false;
}

// A mouse event made again from the values of one that was kept; the second press of a double click is marked
// as Qt marks it, so that widgets see that click as Qt hands it to them.
class TKeptMouseEvent : public QMouseEvent {
 public:
  TKeptMouseEvent(QEvent::Type type, const QPointF& local, const QPointF& scene, const QPointF& global,
                  Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                  Qt::MouseEventSource source, const QPointingDevice* device, bool doubleClick)
      : QMouseEvent(type, local, scene, global, button, buttons, modifiers, source, device) {
    m_doubleClick = doubleClick;
  }
};

// What is kept of an event for later. A mouse or wheel event shares its point with the pointing device's own
// record of the pointer, which Qt rewrites with every later event of that device (an enter into a widget as a
// box closes): such an event is kept as its values and made again when it is handed on. Others are copied.
std::function<std::unique_ptr<QEvent>()> Keep(const QEvent& e) {
  if (e.type() == QEvent::Wheel) {
    const auto& w = static_cast<const QWheelEvent&>(e);
    const QPointF local = w.position(), global = w.globalPosition();
    const QPoint pixels = w.pixelDelta(), angle = w.angleDelta();
    const Qt::MouseButtons buttons = w.buttons();
    const Qt::KeyboardModifiers modifiers = w.modifiers();
    const Qt::ScrollPhase phase = w.phase();
    const bool inverted = w.inverted();
    const Qt::MouseEventSource source = w.source();
    const QPointingDevice* device = w.pointingDevice();
    const quint64 time = w.timestamp();
    return [=]() -> std::unique_ptr<QEvent> {
      auto made = std::make_unique<QWheelEvent>(local, global, pixels, angle, buttons, modifiers, phase, inverted,
                                                source, device);
      made->setTimestamp(time);
      return made;
    };
  }
  if (const auto* m = dynamic_cast<const QMouseEvent*>(&e)) {
    const QEvent::Type type = m->type();
    const QPointF local = m->position(), scene = m->scenePosition(), global = m->globalPosition();
    const Qt::MouseButton button = m->button();
    const Qt::MouseButtons buttons = m->buttons();
    const Qt::KeyboardModifiers modifiers = m->modifiers();
    const Qt::MouseEventSource source = m->source();
    const QPointingDevice* device = m->pointingDevice();
    const bool doubleClick = m->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
    const quint64 time = m->timestamp();
    return [=]() -> std::unique_ptr<QEvent> {
      auto made = std::make_unique<TKeptMouseEvent>(type, local, scene, global, button, buttons, modifiers, source,
                                                    device, doubleClick);
      made->setTimestamp(time);
      return made;
    };
  }
  auto copy = std::shared_ptr<QEvent>(e.clone());
  return [copy]() { return std::unique_ptr<QEvent>(copy->clone()); };
}

class InputHoldFilter : public QObject {
 public:
  static InputHoldFilter& Instance() {
    static QPointer<InputHoldFilter> filter;
    if (!filter) {
      filter = new InputHoldFilter;
      filter->setParent(qApp);
    }
    return *filter;
  }

  void Hold(bool hold) {
    if (hold) {
      // The filter goes first, ahead of any the program installed since, so that it sees the input before they do.
      if (frames_.empty()) {
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
      }
      frames_.push_back({Front(), delivering_});
      delivering_ = false;  // what comes during a hold begun by delivered input is held again
      return;
    }
    if (frames_.empty()) return;
    delivering_ = frames_.back().Delivering;
    frames_.pop_back();
    ScheduleReplay();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Hide && !queues_.empty() && watched->isWidgetType()) {
      // A modal window or a pop-up went: the input held for the windows behind it may go on now.
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup)) ScheduleReplay();
      return false;
    }
    if (delivering_) return false;
    if (e->type() == QEvent::ShortcutOverride) {
      // A key on its way while input is held triggers no shortcut now: it comes to its window and waits there.
      if (!Holding(Front())) return false;
      e->accept();
      return true;
    }
    if (!watched->isWindowType() || !IsHeldKind(e)) return false;
    QWindow* level = Front();
    if (!Holding(level)) return false;
    queues_[level].push_back({QPointer<QWindow>(static_cast<QWindow*>(watched)), Keep(*e)});
    if (e->type() == QEvent::Close) e->ignore();
    if (!HoldAt(level)) ScheduleReplay();
    return true;
  }

 private:
  struct Frame {
    QWindow* Level;   // the window in front when the hold began
    bool Delivering;  // what delivering_ was then
  };
  struct Held {
    QPointer<QWindow> Target;
    std::function<std::unique_ptr<QEvent>()> Event;  // makes the event to hand on
  };

  // A hold is in force for the windows behind Level.
  bool HoldAt(QWindow* level) const {
    for (const Frame& f : frames_)
      if (f.Level == level) return true;
    return false;
  }
  // Input for the windows behind Level is held: a hold is in force there, or input held earlier still waits.
  bool Holding(QWindow* level) const {
    if (HoldAt(level)) return true;
    auto it = queues_.find(level);
    return it != queues_.end() && !it->second.empty();
  }

  void ScheduleReplay() {
    if (replayAsked_) return;
    replayAsked_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Replay(); }, Qt::QueuedConnection);
  }

  // Hands the held input of the windows in front on, in order, while no hold is in force for them.
  void Replay() {
    replayAsked_ = false;
    for (;;) {
      QWindow* level = Front();
      auto it = queues_.find(level);
      if (it == queues_.end()) return;
      if (HoldAt(level)) return;  // its hold's end asks again
      if (it->second.empty()) {
        queues_.erase(it);
        return;
      }
      Held held = std::move(it->second.front());
      it->second.pop_front();
      if (held.Target) Deliver(*held.Target, *held.Event());
    }
  }

  void Deliver(QWindow& target, QEvent& e) {
    const bool was = delivering_;
    delivering_ = true;
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{delivering_, was};
    if (e.type() == QEvent::KeyPress || e.type() == QEvent::KeyRelease) {
      auto& key = static_cast<QKeyEvent&>(e);
      // The window that has the keyboard now gets its key as from the window system, shortcuts and all.
      if (&target == QGuiApplication::focusWindow()) {
        qt_handleKeyEvent(&target, e.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                          ushort(key.count()));
        return;
      }
      // Another window gets it as its own, and stays where it is.
      if (e.type() == QEvent::KeyPress)
        if (QWidget* w = WidgetOf(target); w && TriggerShortcutIn(w, key)) return;
    }
    QCoreApplication::sendEvent(&target, &e);
  }

  static QWidget* WidgetOf(QWindow& window) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == &window) return w;
    return nullptr;
  }

  std::vector<Frame> frames_;
  std::map<QWindow*, std::deque<Held>> queues_;  // by the window in front when the input came
  bool delivering_ = false;
  bool replayAsked_ = false;
};

}  // namespace

void HoldQtInput(bool hold) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  InputHoldFilter::Instance().Hold(hold);
}

}  // namespace platform

// The painter: plays a GIF animation frame by frame with its delays, disposal methods and loop count, on a
// thread of its own (drawing through the main-thread queue) or in the caller.
#include "gif/GIFPainter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include "gif/GIFPicture.h"
#include "platform/Services.h"

// ---- screen depth ----

namespace {
// Cached depth in bits per pixel; 0 means it has not been read yet, so the next GIFScreenBits call
// reads it again.
std::atomic<int> screenBits{0};
}

// Falls back to 24 unless a Qt application and a primary screen exist, then caches the result;
// SetGIFScreenBits(0) makes the next call look again.
int GIFScreenBits() {
  int bits = screenBits.load();
  if (bits == 0) {
    bits = 24;
    if (QGuiApplication::instance() && QGuiApplication::primaryScreen())
      bits = QGuiApplication::primaryScreen()->depth();
    screenBits = bits;
  }
  return bits;
}

void SetGIFScreenBits(int bits) { screenBits = bits; }

// ---- event ----

void TGIFEvent::Signal() {
  {
    std::lock_guard<std::mutex> l(m_);
    set_ = true;
  }
  cv_.notify_all();
}

void TGIFEvent::Reset() {
  std::lock_guard<std::mutex> l(m_);
  set_ = false;
}

bool TGIFEvent::IsSignalled() {
  std::lock_guard<std::mutex> l(m_);
  return set_;
}

// Whether or not the event was set, the flag is cleared on return, so one Signal satisfies one
// wait. For example, after Signal, WaitFor(50) returns true at once, and a second WaitFor(50)
// sleeps the full 50 ms and returns false.
bool TGIFEvent::WaitFor(int64_t ms) {
  std::unique_lock<std::mutex> l(m_);
  if (ms < 0) cv_.wait(l, [&] { return set_; });
  else cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return set_; });
  const bool was = set_;
  set_ = false;
  return was;
}

// ---- clock ----

namespace {

class RealClock : public IGIFClock {
 public:
  // Milliseconds cut to 32 bits, so the value wraps; RunAnimation subtracts two readings as
  // uint32_t, which keeps the difference right across a wrap.
  uint32_t Now() override {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  bool Wait(TGIFEvent& event, int64_t ms) override { return event.WaitFor(ms); }
  void Yield() override { std::this_thread::yield(); }
};

// When null, GIFClock returns the real clock.
std::atomic<IGIFClock*> clockOverride{nullptr};

}  // namespace

IGIFClock& GIFClock() {
  static RealClock real;
  IGIFClock* c = clockOverride.load();
  return c ? *c : real;
}

void SetGIFClock(IGIFClock* clock) { clockOverride = clock; }

// ---- live painters ----

namespace {

// Every painter that exists, so a canvas that goes away can stop the painters drawing on it.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::vector<TGIFPainter*>& Registry() {
  static std::vector<TGIFPainter*> r;
  return r;
}

// Matching painters are collected under the registry lock and stopped after it is released, so
// Stop, which locks the queue's mutex, runs without the registry lock held.
void CanvasGone(const TCanvas* canvas) {
  std::vector<TGIFPainter*> hit;
  {
    std::lock_guard<std::mutex> l(RegistryMutex());
    for (TGIFPainter* p : Registry())
      if (p->Canvas() == canvas) hit.push_back(p);
  }
  for (TGIFPainter* p : hit) p->CanvasGone();
}

// The first thread to call this is recorded as the main thread; the painter constructor calls it,
// and OnMainThread uses it only when no Qt application exists.
std::thread::id& MainThreadId() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}

}  // namespace

// ---- main-thread queue ----

struct TGIFMainQueue::Task {
  // Null for a call not tied to a painter; Drain checks this painter's Terminated flag to decide
  // whether to run the call.
  TGIFPainter* Painter;
  std::function<void()> Call;
  // Done is set after the call ran (even if it threw), Dropped when it was skipped or cancelled;
  // the poster waits for either.
  bool Done = false;
  bool Dropped = false;
  // An exception from the call, rethrown in the posting thread by Call.
  std::exception_ptr Error;
};

TGIFMainQueue& TGIFMainQueue::Instance() {
  static TGIFMainQueue q;
  return q;
}

bool TGIFMainQueue::OnMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == MainThreadId();
}

bool TGIFMainQueue::Call(TGIFPainter* painter, const std::function<void()>& call) {
  if (quitting_) return false;
  if (OnMainThread()) {
    call();
    return true;
  }
  // Shared, so the poster still holds the task after Drain or Cancel has erased it from the list.
  auto task = std::make_shared<Task>();
  task->Painter = painter;
  task->Call = call;
  {
    std::lock_guard<std::mutex> l(m_);
    tasks_.push_back(task);
  }
  // Without a Qt application nothing is posted here, and the poster waits until someone calls
  // GIFProcessPainterCalls.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { GIFProcessPainterCalls(); }, Qt::QueuedConnection);
  std::unique_lock<std::mutex> l(m_);
  // quitting_ is part of the predicate so Quit ends every wait; in that case Done may be false and
  // the call is reported as not run.
  done_.wait(l, [&] { return task->Done || task->Dropped || quitting_; });
  if (task->Error) std::rethrow_exception(task->Error);
  return task->Done;
}

// Tasks run in posting order, one at a time, each taken from the list under the lock but run
// without it, so painter threads can post or cancel while a call draws.
void TGIFMainQueue::Drain() {
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::lock_guard<std::mutex> l(m_);
      if (tasks_.empty()) break;
      task = tasks_.front();
      tasks_.erase(tasks_.begin());
    }
    if (task->Painter && task->Painter->Terminated()) {
      task->Dropped = true;
    } else {
      try {
        task->Call();
      } catch (...) {
        task->Error = std::current_exception();
      }
      task->Done = true;
    }
    // The lock is taken before notifying so a poster checking its predicate cannot miss the change
    // to Done or Dropped.
    std::lock_guard<std::mutex> l(m_);
    done_.notify_all();
  }
}

// Marks and removes every pending call of this painter and wakes all posters, so a thread blocked
// in Call returns false.
void TGIFMainQueue::Cancel(TGIFPainter* painter) {
  std::lock_guard<std::mutex> l(m_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if ((*it)->Painter == painter) {
      (*it)->Dropped = true;
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  done_.notify_all();
}

void TGIFMainQueue::Quit() {
  // Set before the lock is taken, so a new Call returns false at once instead of queueing.
  quitting_ = true;
  std::lock_guard<std::mutex> l(m_);
  for (auto& t : tasks_) t->Dropped = true;
  tasks_.clear();
  done_.notify_all();
}

void GIFProcessPainterCalls() {
  TGIFMainQueue::Instance().Drain();
  // Painters whose thread has ended leave their image now, on the main thread.
  std::vector<TGIFPainter*> finished;
  {
    std::lock_guard<std::mutex> l(RegistryMutex());
    for (TGIFPainter* p : Registry())
      if (p->Threaded() && p->Finished()) finished.push_back(p);
  }
  // Reaped outside the registry lock, because the painter's destructor locks the registry itself
  // and the mutex is not recursive.
  for (TGIFPainter* p : finished) {
    if (TGIFPicture* image = p->Image()) image->ReapPainter(p);
    else delete p;
  }
}

// ---- painter ----

TGIFPainter::TGIFPainter(TGIFPainter** reference, uint16_t options, const TRect& rect, TCanvas* canvas,
                         TGIFPicture* image)
    : FImage(image), FCanvas(canvas), FRect(rect), FDrawOptions(options), FReference(reference) {
  MainThreadId();
  // Registers the canvas listener once, on the first painter made; static initialisation keeps
  // this to one call even across threads.
  static const bool listening = [] {
    SetCanvasGoneListener(&::CanvasGone);
    return true;
  }();
  (void)listening;
  // Copied once: later changes to the image's speed or handlers do not reach a painter that
  // already exists.
  Speed = image->PlaybackSpeed;
  OnAnimationStart = image->OnAnimationStart;
  OnBeforeFrame = image->OnBeforeFrame;
  OnAfterFrame = image->OnAfterFrame;
  OnNextPass = image->OnNextPass;
  OnAnimationEnd = image->OnAnimationEnd;
  if (FReference) *FReference = this;
  // Every threaded painter has its event, so Stop can end any wait (a negative speed waits as 0 does).
  if (Threaded()) FEvent = std::make_unique<TGIFEvent>();

  // The colour used for disposal 2: the image's paint background if set, else its background
  // colour when a global table exists, else the window colour.
  if (image->PaintBackground != clNone) FBackgroundColor = image->PaintBackground;
  else if (image->GlobalColorMap().Count() > 0) FBackgroundColor = image->BackgroundColor();
  else FBackgroundColor = clWindow;

  // Any frame with disposal 2 (or the clear-each-pass option) needs the background restorable; any
  // with disposal 3 needs the previous picture kept.
  bool restoreBackground = (FDrawOptions & dwClearEachPass) != 0, restorePrevious = false;
  for (size_t i = 0; i < image->Frames().ItemCount(); ++i) {
    const TGIFGraphicControlExtension* gce = image->Frame(i)->GraphicControlExtension();
    const int d = gce ? gce->DisposalMethod() : 0;
    if (d == 2) restoreBackground = true;
    if (d == 3) restorePrevious = true;
  }
  const int w = std::max(0, rect.Width()), h = std::max(0, rect.Height());
  // A snapshot of what the canvas showed under rect, so transparent drawing can restore the real
  // background instead of a solid fill.
  if (restoreBackground && (FDrawOptions & dwTransparent) && canvas) {
    FBackground = std::make_unique<TBitmap>(w, h);
    FBackground->Canvas().CopyRect(TRect(0, 0, w, h), *canvas, rect);
  }
  // When FBuffer exists, frames are drawn through PaintBuffered, otherwise through PaintDirect.
  if (restoreBackground || restorePrevious) {
    FBuffer = std::make_unique<TBitmap>(w, h);
    if (canvas) FBuffer->Canvas().CopyRect(TRect(0, 0, w, h), *canvas, rect);
    FBuffer->Canvas().Brush.Color = FBackgroundColor;
    FPreviousBuffer = std::make_unique<TBitmap>(w, h);
    FPreviousBuffer->Canvas().Brush.Color = FBackgroundColor;
  }
  // Registered last, once every member is ready, since CanvasGone and GIFProcessPainterCalls may
  // reach it from the registry.
  std::lock_guard<std::mutex> l(RegistryMutex());
  Registry().push_back(this);
}

TGIFPainter::~TGIFPainter() {
  Stop();
  if (FThread.joinable()) {
    // The thread may be waiting for a call on the main thread, which is this one: drop its calls.
    TGIFMainQueue::Instance().Cancel(this);
    FThread.join();
  }
  {
    std::lock_guard<std::mutex> l(RegistryMutex());
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
  // Cleared only while it still points here, so a newer painter stored through the same pointer is
  // kept.
  if (FReference && *FReference == this) *FReference = nullptr;
}

void TGIFPainter::Resume() {
  // Starts the thread only once: while FThread stays joinable, even after the thread ended, later
  // calls do nothing.
  if (Threaded() && !FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TGIFPainter::Stop() {
  // The flag is set before the wake-up, so a wait cut short and a dropped call both find the
  // painter terminated.
  FTerminated = true;
  if (FEvent) FEvent->Signal();
  TGIFMainQueue::Instance().Cancel(this);
}

void TGIFPainter::CanvasGone() {
  FCanvas = nullptr;
  Stop();
}

void TGIFPainter::Execute() {
  try {
    RunAnimation();
  } catch (...) {
    // The error ends the painter; the image raises it again on the main thread.
    FError = std::current_exception();
    FTerminated = true;
  }
  // Set after FError, so the main thread that reaps a finished painter finds any error in place;
  // the queued call below makes it look.
  FFinished = true;
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { GIFProcessPainterCalls(); }, Qt::QueuedConnection);
}

void TGIFPainter::CallInContext(const std::function<void()>& call) {
  // After termination no handler or drawing call is made; a threaded painter blocks until the main
  // thread has run or dropped the call.
  if (FTerminated) return;
  if (Threaded()) TGIFMainQueue::Instance().Call(this, call);
  else call();
}

void TGIFPainter::Fire(const TGIFPainterEvent& event) {
  if (!event) return;
  // The lambda may hold event by reference because CallInContext returns only after the call has
  // run or been dropped.
  CallInContext([&] { event(this); });
}

void TGIFPainter::Wait(int64_t ms) {
  // In the caller's thread: at least 1 ms, slept in steps of at most 100 ms, the window messages handled after
  // each step.
  int64_t left = std::max<int64_t>(1, ms);
  auto& timing = platform::Services::Timing();
  while (left > 0 && !FTerminated) {
    const unsigned step = unsigned(std::min<int64_t>(left, 100));
    timing.Sleep(step);
    left -= step;
    timing.ProcessMessages();
    if (TGIFMainQueue::Instance().Quitting()) FTerminated = true;
  }
}

void TGIFPainter::RunAnimation() {
  FRestart = true;
  auto& clock = GIFClock();
  auto& timing = platform::Services::Timing();
  // A threaded painter times itself by the replaceable clock, an unthreaded one by the platform
  // tick count.
  const auto now = [&] { return Threaded() ? clock.Now() : timing.TickCount(); };
  while (FRestart && !FTerminated) {
    ActiveImage = 0;
    Fire(OnAnimationStart);
    FPainted = false;
    FRestart = false;
    int passes = 1;
    int firstFrame = 0;
    bool loopSeen = false;
    // A threaded painter shows its first frame without waiting; an unthreaded one waits once (at
    // least 1 ms, handling messages) before it.
    int delay = Threaded() ? 0 : 1;
    FPreviousDisposal = 1;
    uint32_t lastTime = now();
    int64_t overshoot = 0;
    // passes counts passes left; -1 means without end, since only positive counts are decremented.
    while ((passes != 0 || (FDrawOptions & dwRepeatForever)) && !FTerminated && !FRestart) {
      ActiveImage = firstFrame;
      if (FPainted) Fire(OnNextPass);
      do {
        const size_t count = FImage->Frames().ItemCount();
        if (!(FDrawOptions & dwAnimate) || ActiveImage < 0 || size_t(ActiveImage) >= count || FTerminated || FRestart)
          break;
        TGIFSubImage* frame = FImage->Frame(size_t(ActiveImage));
        if (frame->IsEmpty()) break;
        // The delay of the frame before.
        if (delay < 1) {
          if (Threaded()) clock.Yield();
        } else {
          // Prepared on the main thread before the wait, so its cost falls within the frame's
          // delay.
          CallInContext([&] { frame->FrameBitmap(); });
          int64_t wait;
          if (Speed >= 1) {
            // The time since the last wait began, less that wait itself: the time spent drawing
            // and in handlers.
            const int64_t spent = int64_t(uint32_t(now() - lastTime)) - overshoot;
            // For delay 10, Speed 100 and 20 ms spent, w = (120 - 10) * 100 / 100 = 110 ms; at
            // Speed 200 it is 55 ms.
            const double w = (double(delay) * 12 - double(spent / 2)) * 100.0 / double(Speed);
            if (w > double(INT_MAX) || w < double(INT_MIN)) {
              wait = 12000;
              overshoot = 0;
            } else {
              wait = int64_t(std::nearbyint(w));
              overshoot = wait;
            }
          } else {
            // Below speed 1 a threaded painter waits until Stop signals it; an unthreaded one
            // waits 12 s.
            wait = Threaded() ? -1 : 12000;
          }
          lastTime = now();
          if (Threaded()) {
            // A computed wait of zero or less skips the wait, letting a late painter catch up.
            if (wait > 0 || Speed <= 0) {
              // A signal ended the wait early, so the timing starts afresh from now.
              if (clock.Wait(*FEvent, Speed <= 0 ? -1 : wait)) {
                overshoot = 0;
                lastTime = now();
              }
            }
          } else {
            Wait(wait);
          }
        }
        if (FTerminated || FRestart) break;
        Fire(OnBeforeFrame);
        int disposal = 1;
        TGIFGraphicControlExtension* gce = nullptr;
        for (size_t e = 0; e < frame->Extensions().ItemCount(); ++e) {
          TGIFExtension* ext = frame->Extensions().Extension(e);
          // Only the first loop extension met sets the pass count, and later passes restart from
          // the frame that carries it.
          if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext)) {
            if (!loopSeen) {
              loopSeen = true;
              // Without end only on a thread of its own: an unthreaded painter would never return.
              passes =
                  ((loop->LoopCount == 0 || (FDrawOptions & dwRepeatForever)) && Threaded()) ? -1 : loop->LoopCount;
              firstFrame = ActiveImage;
            }
          } else if (auto* g = dynamic_cast<TGIFGraphicControlExtension*>(ext)) {
            // The last control extension in the list decides; with none, disposal 1 is used.
            disposal = g->DisposalMethod();
            gce = g;
          }
        }
        FDisposal = disposal;
        CallInContext([&] {
          if (FBuffer) PaintBuffered();
          else PaintDirect();
        });
        FPreviousDisposal = disposal;
        // 10 when no control extension gives a delay; otherwise at least 3, and for an unthreaded
        // painter at most 1000.
        delay = 10;
        if (gce && gce->DelayTime() != 0) {
          delay = std::max<int>(3, gce->DelayTime());
          if (!Threaded()) delay = std::min(delay, 1000);
        }
        const int before = ActiveImage;
        Fire(OnAfterFrame);
        // A handler that moved ActiveImage chooses the next frame; otherwise the painter steps to
        // the following one.
        if (ActiveImage == before) ++ActiveImage;
      } while (true);
      if (passes > 0) --passes;
      // Without both animate and repeat, one pass ends the animation whatever the loop count.
      if (!((FDrawOptions & dwAnimate) && (FDrawOptions & dwRepeat))) break;
    }
  }
  ActiveImage = -1;
  Fire(OnAnimationEnd);
}

void TGIFPainter::PaintDirect() {
  if (!FCanvas) {
    // The canvas is gone, so the animation ends instead of drawing.
    FTerminated = true;
    return;
  }
  if (ActiveImage < 0 || size_t(ActiveImage) >= FImage->Frames().ItemCount()) return;
  FImage->Frame(size_t(ActiveImage))
      ->PaintFrame(*FCanvas, FRect, (FDrawOptions & dwTile) != 0, (FDrawOptions & dwTransparent) != 0);
  FPainted = true;
}

void TGIFPainter::PaintBuffered() {
  if (!FCanvas) {
    FTerminated = true;
    return;
  }
  if (ActiveImage < 0 || size_t(ActiveImage) >= FImage->Frames().ItemCount()) return;
  TGIFSubImage* frame = FImage->Frame(size_t(ActiveImage));
  const int w = FRect.Width(), h = FRect.Height();
  const TRect whole(0, 0, w, h);
  const bool tile = (FDrawOptions & dwTile) != 0, transparent = (FDrawOptions & dwTransparent) != 0;
  const auto draw = [&](TCanvas& target, const TRect& into) {
    if ((FDrawOptions & dwClearEachPass) && ActiveImage == 0) RestoreBackground(target);
    frame->PaintFrame(target, into, tile, transparent);
  };
  // FBuffer holds the picture as it stands before each frame. Disposals 0 to 2 draw into it and
  // show it, and disposal 2 then clears the frame's area in it. Disposal 3 leaves FBuffer
  // unchanged: it draws straight on the canvas when the previous frame kept its picture, else on a
  // copy in FPreviousBuffer.
  switch (FDisposal) {
    case 0:
    case 1:
    case 2:
      draw(FBuffer->Canvas(), whole);
      FCanvas->CopyRect(FRect, FBuffer->Canvas(), whole);
      if (FDisposal == 2) RestoreBackground(FBuffer->Canvas());
      break;
    case 3:
      if (FPreviousDisposal == 0 || FPreviousDisposal == 1) {
        draw(*FCanvas, FRect);
      } else {
        FPreviousBuffer->Canvas().CopyRect(whole, FBuffer->Canvas(), whole);
        draw(FPreviousBuffer->Canvas(), whole);
        FCanvas->CopyRect(FRect, FPreviousBuffer->Canvas(), whole);
      }
      break;
    // Unknown disposal values draw nothing and leave FPainted as it was.
    default: return;
  }
  FPainted = true;
}

void TGIFPainter::RestoreBackground(TCanvas& target) {
  if (ActiveImage < 0 || size_t(ActiveImage) >= FImage->Frames().ItemCount()) return;
  TGIFSubImage* frame = FImage->Frame(size_t(ActiveImage));
  const int w = FRect.Width(), h = FRect.Height();
  const TRect whole(0, 0, w, h);
  std::vector<TRect> areas;
  // Only when both the frame's width and height differ from the image's.
  const bool tiled =
      (FDrawOptions & dwTile) && frame->Width() != FImage->Width() && frame->Height() != FImage->Height();
  if ((FDrawOptions & dwTile) && FImage->Width() > 0 && FImage->Height() > 0 &&
      ((FDrawOptions & dwTransparent) || tiled)) {
    // With tiling, the frame's area is repeated every image width and height from the frame's
    // offset to the end of rect.
    for (int y = frame->Top(); y < h; y += FImage->Height())
      for (int x = frame->Left(); x < w; x += FImage->Width())
        areas.emplace_back(x, y, x + frame->Width(), y + frame->Height());
  } else {
    areas.push_back(frame->FrameRectIn(whole));
  }
  for (const TRect& a : areas) {
    // The snapshot taken at construction is copied back when drawing transparently; otherwise the
    // area is filled with the background colour.
    if ((FDrawOptions & dwTransparent) && FBackground) target.CopyRect(a, FBackground->Canvas(), a);
    else {
      target.Brush.Color = FBackgroundColor;
      target.Brush.Style = bsSolid;
      target.FillRect(a);
    }
  }
}

void TGIFPainter::Detach() {
  if (FReference && *FReference == this) *FReference = nullptr;
  // Without FBuffer the painter draws through PaintDirect from here on.
  FBuffer.reset();
  FPreviousBuffer.reset();
  FBackground.reset();
}

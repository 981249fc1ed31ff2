#pragma once
// Drawing a GIF picture: the draw options, the painter that plays an animation (on a thread of its own or in
// the caller), the main-thread queue through which a painter thread draws, and the clock it waits on.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Geometry.h"
#include "platform/qt/Graphics.h"

class TGIFPicture;
class TGIFPainter;

// DrawOptions bits.
constexpr uint16_t dwThreaded = 0x0001;
constexpr uint16_t dwTransparent = 0x0002;
constexpr uint16_t dwAnimate = 0x0004;
constexpr uint16_t dwRepeat = 0x0008;
constexpr uint16_t dwRepeatForever = 0x0010;
constexpr uint16_t dwCheckCanvas = 0x0020;
constexpr uint16_t dwDirect = 0x0040;
constexpr uint16_t dwClearEachPass = 0x0080;
constexpr uint16_t dwTile = 0x0100;
constexpr uint16_t dwDither = 0x0200;
constexpr uint16_t dwDitherOnPaletteScreen = 0x0400;

// The screen's bits per pixel, read from the primary screen on first use (24 without one); tests set it.
int GIFScreenBits();
void SetGIFScreenBits(int bits);

// An auto-reset event: Signal wakes one wait (or the next one), which resets it.
class TGIFEvent {
 public:
  void Signal();
  void Reset();
  // Waits up to ms milliseconds (ms < 0: without end); true when signalled.
  bool WaitFor(int64_t ms);
  bool IsSignalled();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
};

// The time a threaded painter waits by. Tests install one that does not sleep.
class IGIFClock {
 public:
  virtual ~IGIFClock() = default;
  virtual uint32_t Now() = 0;
  // Waits on the event up to ms milliseconds (ms < 0: without end); true when it was signalled.
  virtual bool Wait(TGIFEvent& event, int64_t ms) = 0;
  virtual void Yield() = 0;
};
IGIFClock& GIFClock();
void SetGIFClock(IGIFClock* clock);  // nullptr: the real clock

// Calls from painter threads run on the main thread: a painter thread posts a call and waits for it; the
// main thread runs the calls when it drains the queue (the Qt event loop does, and so does every wait for a
// painter). A call of a painter that has been stopped is dropped, and its poster goes on.
class TGIFMainQueue {
 public:
  static TGIFMainQueue& Instance();
  // Runs call on the main thread and returns when it has run or was dropped; false when dropped.
  bool Call(TGIFPainter* painter, const std::function<void()>& call);
  // Runs every pending call (main thread only).
  void Drain();
  // Drops the pending calls of a painter and wakes their posters.
  void Cancel(TGIFPainter* painter);
  // The program is quitting: every wait ends, every later call is dropped.
  void Quit();
  bool Quitting() const { return quitting_; }
  // Whether the caller is the main thread.
  static bool OnMainThread();

 private:
  struct Task;
  std::mutex m_;
  std::condition_variable done_;
  std::vector<std::shared_ptr<Task>> tasks_;
  std::atomic<bool> quitting_{false};
};

// Handles the painters' pending calls: for event loops that are not Qt's, and for tests.
void GIFProcessPainterCalls();

using TGIFPainterEvent = std::function<void(TGIFPainter* sender)>;

class TGIFPainter {
 public:
  // A painter for the image's animation on canvas at rect. reference (may be null) points at it while it
  // lives. A threaded painter is made suspended: Resume starts it.
  TGIFPainter(TGIFPainter** reference, uint16_t options, const TRect& rect, TCanvas* canvas, TGIFPicture* image);
  ~TGIFPainter();
  TGIFPainter(const TGIFPainter&) = delete;
  TGIFPainter& operator=(const TGIFPainter&) = delete;

  void Resume();
  // Ends the animation: a delay being waited is cut short.
  void Stop();
  // Plays the animation to its end in the calling thread (an unthreaded painter).
  void RunAnimation();

  bool Threaded() const { return (FDrawOptions & dwThreaded) != 0; }
  bool Terminated() const { return FTerminated; }
  bool Painted() const { return FPainted; }
  bool Finished() const { return FFinished; }
  // Whether the painter draws on canvas at rect.
  bool DrawsOn(const TCanvas* canvas, const TRect& rect) const { return FCanvas == canvas && FRect == rect; }
  const TCanvas* Canvas() const { return FCanvas; }
  TGIFPicture* Image() const { return FImage; }
  // The canvas went away: the painter stops and never draws again.
  void CanvasGone();

  // The frame being shown (-1 when not playing); an OnAfterFrame handler may set it to jump.
  int ActiveImage = -1;
  uint16_t DrawOptions() const { return FDrawOptions; }
  int Speed = 100;
  TGIFPainterEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnNextPass, OnAnimationEnd;

 private:
  friend class TGIFPicture;
  void Execute();
  void CallInContext(const std::function<void()>& call);
  void Fire(const TGIFPainterEvent& event);
  void PaintFrame();
  void PaintDirect();
  void PaintBuffered();
  void RestoreBackground(TCanvas& target);
  void Detach();
  void Wait(int64_t ms);

  TGIFPicture* FImage;
  TCanvas* FCanvas;
  TRect FRect;
  uint16_t FDrawOptions;
  int FDisposal = 0, FPreviousDisposal = 0;
  std::unique_ptr<TBitmap> FBuffer, FPreviousBuffer, FBackground;
  TColor FBackgroundColor = clWindow;
  bool FRestart = false;
  std::atomic<bool> FPainted{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  TGIFPainter** FReference;
  std::unique_ptr<TGIFEvent> FEvent;
  std::exception_ptr FError;
  std::thread FThread;
};

#pragma once
// The program's services in place of the desktop facilities. Each is a small interface with a Qt
// implementation (platform/qt) and a test double (platform/Doubles.h). Code reaches them through Services;
// tests install doubles, so no test waits for a person or needs a display.
#include <cstdint>
#include <string>

namespace platform {

// Message dialog kinds, buttons and modal results, numbered as the VCL numbers them.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = unsigned;  // bit (1 << TMsgDlgBtn)
constexpr TMsgDlgButtons Btn(TMsgDlgBtn b) { return 1u << unsigned(b); }
constexpr TMsgDlgButtons mbYesNoCancel = Btn(mbYes) | Btn(mbNo) | Btn(mbCancel);
constexpr TMsgDlgButtons mbYesNo = Btn(mbYes) | Btn(mbNo);
constexpr TMsgDlgButtons mbOKCancel = Btn(mbOK) | Btn(mbCancel);
constexpr TMsgDlgButtons mbOKOnly = Btn(mbOK);

enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10
};

// MessageBeep sounds.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;

class IMessageService {
 public:
  using Interface = IMessageService;
  virtual ~IMessageService() = default;
  // The standard message dialog: text, kind, buttons, help context; returns the modal result of the button
  // pressed (mrCancel when the dialog is closed otherwise). The text is the program's (Windows-1252) or
  // carries the system's names and words (file paths, printer queues, the spooler's reasons) in UTF-8: it is
  // shown as UTF-8 when it is valid UTF-8, else as Windows-1252.
  virtual int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) = 0;
  // A plain message box with an OK button and the program's title.
  virtual void ShowMessage(const std::string& msg) = 0;
};

class ISoundService {
 public:
  using Interface = ISoundService;
  virtual ~ISoundService() = default;
  // Whether a wave output device exists (waveOutGetNumDevs > 0).
  virtual bool HasWaveDevice() = 0;
  virtual void MessageBeep(unsigned type) = 0;
  // Plays a sound asynchronously, found by its bare name ("hit.wav") or a system event name ("Minimize");
  // a sound that cannot be found plays nothing.
  virtual void PlaySound(const std::string& name) = 0;
};

class ITimingService {
 public:
  using Interface = ITimingService;
  virtual ~ITimingService() = default;
  virtual void Sleep(unsigned ms) = 0;
  // Lets the application handle pending window messages (Application.ProcessMessages).
  virtual void ProcessMessages() = 0;
  // While input is held (holds nest), ProcessMessages runs everything but the user's input: keys, mouse
  // and the window manager's close requests wait and go, in order, each to the window it reached, once the
  // last hold ends. A modal window or pop-up opened during the hold takes its input at once.
  virtual void HoldInput(bool hold) = 0;
  // Milliseconds since some fixed point (GetTickCount).
  virtual uint32_t TickCount() = 0;
};

class IRandomService {
 public:
  using Interface = IRandomService;
  virtual ~IRandomService() = default;
  // A number 0 <= n < range (Random(range)); 0 when range <= 0.
  virtual int Random(int range) = 0;
};

class IPathService {
 public:
  using Interface = IPathService;
  virtual ~IPathService() = default;
  // The folder of the program file, with a trailing '/'.
  virtual std::string ProgramDir() = 0;
  // The full path of the program file.
  virtual std::string ProgramFile() = 0;
  // The system temporary folder with a trailing '/' (GetTempPath).
  virtual std::string SystemTempDir() = 0;
  // The program's own writable TEMP folder ($XDG_CACHE_HOME/chess-dravik/TEMP), trailing '/'.
  virtual std::string ProgramTempDir() = 0;
};

// A service added after the first five: its header declares the interface (with `using Interface = …;`)
// and a fallback that works without Qt (`Service<I>::Fallback`, defined once in a .cpp). The Qt layer
// installs its implementation with SetDefault; tests install doubles with ScopedService.
template <class I>
class Service {
 public:
  static I& Get() { return cur_ ? *cur_ : def_ ? *def_ : Fallback(); }
  static void Set(I* s) { cur_ = s; }
  static void SetDefault(I* s) { def_ = s; }
  static I& Fallback();

 private:
  static inline I* cur_ = nullptr;
  static inline I* def_ = nullptr;
};

// The installed services. Every getter returns a working service: the real one unless a test installed a
// double. Set… takes a non-owning pointer; nullptr restores the default.
class Services {
 public:
  static IMessageService& Messages();
  static ISoundService& Sound();
  static ITimingService& Timing();
  static IRandomService& Random();
  static IPathService& Paths();
  static void SetMessages(IMessageService* s);
  static void SetSound(ISoundService* s);
  static void SetTiming(ITimingService* s);
  static void SetRandom(IRandomService* s);
  static void SetPaths(IPathService* s);
  // The Qt layer installs its implementations as the defaults (called by platform/qt at start-up).
  static void SetDefaults(IMessageService* m, ISoundService* s, ITimingService* t);
};

// Holds the user's input for its lifetime (ITimingService::HoldInput), on the service it began with.
class HoldInput {
 public:
  HoldInput() : timing_(Services::Timing()) { timing_.HoldInput(true); }
  ~HoldInput() { timing_.HoldInput(false); }
  HoldInput(const HoldInput&) = delete;
  HoldInput& operator=(const HoldInput&) = delete;

 private:
  ITimingService& timing_;
};

}  // namespace platform

/*
 * Backs Services with fallbacks that need neither Qt nor a display: messages print to standard
 * error, sound does nothing, timing sleeps the thread, random uses a seeded Mersenne Twister, and
 * paths come from /proc and the environment. Each getter returns the service a caller installed
 * with Set…, else a default. For messages, sound and timing that default is a pointer that
 * SetDefaults can replace. For random and paths it is the built-in object itself. All of this
 * state lives in one function-local static Slots, built at first use, so getters and setters share
 * it whatever order they are called in.
 */
#include "platform/Services.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/Files.h"

namespace platform {
namespace {

// Fallbacks for programs without the Qt layer: messages go to standard error and answer the first button.
class ConsoleMessages : public IMessageService {
 public:
  // Only the button set decides the answer: OK wins over Yes, so mbOKCancel gives mrOk and mbYesNo
  // gives mrYes, and a set with neither, such as mbNo alone, gives mrCancel. The dialog kind and
  // help context are ignored.
  int MessageDlg(const std::string& msg, TMsgDlgType, TMsgDlgButtons buttons, int) override {
    std::fprintf(stderr, "%s\n", msg.c_str());
    if (buttons & Btn(mbOK)) return mrOk;
    if (buttons & Btn(mbYes)) return mrYes;
    return mrCancel;
  }
  void ShowMessage(const std::string& msg) override { std::fprintf(stderr, "%s\n", msg.c_str()); }
};

class SilentSound : public ISoundService {
 public:
  bool HasWaveDevice() override { return false; }
  void MessageBeep(unsigned) override {}
  void PlaySound(const std::string&) override {}
};

class ThreadTiming : public ITimingService {
 public:
  void Sleep(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void ProcessMessages() override {}
  void HoldInput(bool) override {}
  uint32_t TickCount() override {
    using namespace std::chrono;
    // The steady clock's millisecond count is cut to 32 bits, so the value wraps to 0 after 2^32
    // ms (about 49.7 days).
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

class StdRandom : public IRandomService {
 public:
  int Random(int range) override {
    // uniform_int_distribution needs its lower bound not above its upper, so a range of 0 or less
    // would be undefined there and returns 0 instead; a range of 1 always gives 0.
    if (range <= 0) return 0;
    return std::uniform_int_distribution<int>(0, range - 1)(gen_);
  }

 private:
  // Seeded once per process from random_device, so sequences differ from run to run.
  std::mt19937 gen_{std::random_device{}()};
};

class SystemPaths : public IPathService {
 public:
  std::string ProgramFile() override {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
  }
  std::string ProgramDir() override { return IncludeTrailingSlash(ExtractFilePath(ProgramFile())); }
  std::string SystemTempDir() override {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, the same as a missing one.
    return IncludeTrailingSlash(t && *t ? t : "/tmp");
  }
  std::string ProgramTempDir() override {
    const char* c = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (c && *c) {
      base = c;
    } else {
      // Used when XDG_CACHE_HOME is unset or empty.
      base = HomeFolder() + "/.cache";
    }
    return IncludeTrailingSlash(base) + "chess-dravik/TEMP/";
  }
};

struct Slots {
  ConsoleMessages consoleMessages;
  SilentSound silentSound;
  ThreadTiming threadTiming;
  StdRandom stdRandom;
  SystemPaths systemPaths;
  // The defaults point at fallbacks inside this same object; SetDefaults can redirect them, but
  // the built-in objects stay in place.
  IMessageService* defMessages = &consoleMessages;
  ISoundService* defSound = &silentSound;
  ITimingService* defTiming = &threadTiming;
  IMessageService* messages = nullptr;
  ISoundService* sound = nullptr;
  ITimingService* timing = nullptr;
  IRandomService* random = nullptr;
  IPathService* paths = nullptr;
};

Slots& S() {
  static Slots s;
  return s;
}
}  // namespace

// An installed service wins over the default; Set…(nullptr) falls back to the default again.
IMessageService& Services::Messages() { return S().messages ? *S().messages : *S().defMessages; }
ISoundService& Services::Sound() { return S().sound ? *S().sound : *S().defSound; }
ITimingService& Services::Timing() { return S().timing ? *S().timing : *S().defTiming; }
IRandomService& Services::Random() { return S().random ? *S().random : S().stdRandom; }
IPathService& Services::Paths() { return S().paths ? *S().paths : S().systemPaths; }
void Services::SetMessages(IMessageService* s) { S().messages = s; }
void Services::SetSound(ISoundService* s) { S().sound = s; }
void Services::SetTiming(ITimingService* s) { S().timing = s; }
void Services::SetRandom(IRandomService* s) { S().random = s; }
void Services::SetPaths(IPathService* s) { S().paths = s; }
// A null argument leaves that default as it was, unlike Set…, where nullptr removes an override.
void Services::SetDefaults(IMessageService* m, ISoundService* s, ITimingService* t) {
  if (m) S().defMessages = m;
  if (s) S().defSound = s;
  if (t) S().defTiming = t;
}

}  // namespace platform

#pragma once
// Test doubles of the services. Install one for the length of a scope with ScopedService:
//   platform::FakeMessages msgs;  msgs.Answers.push_back(platform::mrYes);
//   platform::ScopedService<platform::IMessageService> use(msgs);
#include <deque>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include <map>

#include "platform/Desktop.h"
#include "platform/Services.h"

namespace platform {

class FakeMessages : public IMessageService {
 public:
  struct Call {
    std::string Msg;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    int HelpCtx;
  };
  std::vector<Call> Calls;         // every MessageDlg, in order
  std::vector<std::string> Shown;  // every ShowMessage, in order
  std::deque<int> Answers;         // answers to give, in order; when empty, DefaultAnswer
  int DefaultAnswer = mrOk;
  std::function<void()> WhileShown;  // runs inside each MessageDlg, as the user does while its box is open
  int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) override {
    Calls.push_back({msg, type, buttons, helpCtx});
    if (WhileShown) WhileShown();
    if (Answers.empty()) return DefaultAnswer;
    int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  void ShowMessage(const std::string& msg) override { Shown.push_back(msg); }
};

class FakeSound : public ISoundService {
 public:
  bool Device = true;
  std::vector<unsigned> Beeps;
  std::vector<std::string> Played;
  bool HasWaveDevice() override { return Device; }
  void MessageBeep(unsigned type) override { Beeps.push_back(type); }
  void PlaySound(const std::string& name) override { Played.push_back(name); }
};

class FakeTiming : public ITimingService {
 public:
  std::vector<unsigned> Sleeps;
  int Pumps = 0;
  uint32_t Now = 0;
  std::function<void()> OnProcessMessages;  // runs at each pump, e.g. to close a window mid-animation
  void Sleep(unsigned ms) override {
    Sleeps.push_back(ms);
    Now += ms;
  }
  int Holds = 0;      // input holds now in force
  int HeldPumps = 0;  // pumps that ran while input was held
  void ProcessMessages() override {
    ++Pumps;
    if (Holds > 0) ++HeldPumps;
    if (OnProcessMessages) OnProcessMessages();
  }
  void HoldInput(bool hold) override { Holds += hold ? 1 : -1; }
  uint32_t TickCount() override { return Now; }
};

class FakeRandom : public IRandomService {
 public:
  std::deque<int> Values;  // handed out in order (reduced modulo range); when empty, counts up
  int Counter = 0;
  int Random(int range) override {
    if (range <= 0) return 0;
    int v;
    if (!Values.empty()) {
      v = Values.front();
      Values.pop_front();
    } else {
      v = Counter++;
    }
    return ((v % range) + range) % range;
  }
};

class FakePaths : public IPathService {
 public:
  std::string Dir, File, SysTemp, ProgTemp;  // each with a trailing '/' where it is a folder
  std::string ProgramDir() override { return Dir; }
  std::string ProgramFile() override { return File; }
  std::string SystemTempDir() override { return SysTemp; }
  std::string ProgramTempDir() override { return ProgTemp; }
};

// A clipboard in memory that can be told to refuse what is put on it.
class FakeClipboard : public IClipboardService {
 public:
  std::map<std::string, std::string> Content;
  bool Refuse = false;                   // SetFormats fails and leaves the clipboard empty
  bool Unanswered = false;               // another program holds it and does not answer: reads give nothing
  std::optional<std::string> Selection;  // the primary selection's text; none: the system has no such selection
  bool HoldReads = false;                // ReadTextLater answers only when Answer is called
  uint64_t Changes = 0;
  int Clears = 0;
  void Clear() override {
    Content.clear();
    ++Clears;
    ++Changes;
  }
  bool SetFormats(const std::map<std::string, std::string>& formats) override {
    ++Changes;
    if (Refuse) {
      Content.clear();
      return false;
    }
    Content = formats;
    return true;
  }
  std::vector<std::string> Formats() override {
    std::vector<std::string> r;
    if (Unanswered) return r;
    for (auto& [k, v] : Content) r.push_back(k);
    return r;
  }
  std::optional<std::string> Read(const std::string& mime) override {
    if (Unanswered) return std::nullopt;
    auto it = Content.find(mime);
    return it == Content.end() ? std::string() : it->second;
  }
  // While unanswered, what the last answer said.
  TClipboardOffer Offer() override {
    if (Unanswered) {
      TClipboardOffer o = lastAnswer_;
      o.Answered = false;
      return o;
    }
    return lastAnswer_ = OfferOf(Content);
  }
  uint64_t ChangeCount() override { return Changes; }
  bool HasSelection() override { return Selection.has_value(); }
  std::optional<std::string> ReadSelection() override {
    if (Unanswered) return std::nullopt;
    return Selection.value_or(std::string());
  }
  void ReadTextLater(bool selection, TTextDone done) override {
    if (!HoldReads) return IClipboardService::ReadTextLater(selection, std::move(done));
    held_.push_back({selection, std::move(done)});
  }
  // Answers the reads held so far, as the clipboard stands now.
  void Answer() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& [selection, done] : held) done(selection ? ReadSelection() : Read("text/plain"));
  }

 private:
  TClipboardOffer lastAnswer_;
  std::vector<std::pair<bool, TTextDone>> held_;
};

// Records every help command: "contents", "index", "helponhelp", "quit", or the context number as text.
class FakeHelp : public IHelpService {
 public:
  std::vector<std::string> Calls;
  void Contents() override { Calls.push_back("contents"); }
  void Index() override { Calls.push_back("index"); }
  void HelpOnHelp() override { Calls.push_back("helponhelp"); }
  void Context(int c) override { Calls.push_back(std::to_string(c)); }
  void Quit() override { Calls.push_back("quit"); }
};

class FakeUrls : public IUrlService {
 public:
  std::vector<std::string> Opened;
  bool Succeed = true;
  bool OpenUrl(const std::string& url) override {
    Opened.push_back(url);
    return Succeed;
  }
};

template <class I>
class ScopedService {
 public:
  explicit ScopedService(I& s) { Set(&s); }
  ~ScopedService() { Set(nullptr); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  static void Set(I* s) {
    if constexpr (std::is_same_v<I, IMessageService>) Services::SetMessages(s);
    else if constexpr (std::is_same_v<I, ISoundService>) Services::SetSound(s);
    else if constexpr (std::is_same_v<I, ITimingService>) Services::SetTiming(s);
    else if constexpr (std::is_same_v<I, IRandomService>) Services::SetRandom(s);
    else if constexpr (std::is_same_v<I, IPathService>) Services::SetPaths(s);
    else Service<I>::Set(s);
  }
};
template <class T>
ScopedService(T&) -> ScopedService<typename T::Interface>;

}  // namespace platform

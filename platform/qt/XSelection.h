#pragma once
// Reads the X CLIPBOARD (or PRIMARY) selection of another program on a thread of its own, over an X connection
// of its own, so that a program that holds the clipboard and never answers stalls no event loop. Every transfer
// has a deadline; a caller that waits for one waits at most its bound. Nothing is asked of the owner but what
// a caller reads, and every incremental transfer it starts is taken to its end, so that the owner, which serves
// one requestor at a time while it gives pieces, is left free for other programs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TXSelectionReader {
 public:
  // What the owner answered to the last probe.
  struct TProbe {
    uint64_t Generation = 0;  // the number the probe was asked with
    bool Done = false;        // the probe has finished (answered or timed out)
    bool Answered = false;    // the owner answered within the deadline (or there is no owner)
    bool Text = false;        // it offers a text type
    bool Picture = false;     // it offers an image/ type
  };

  // A reader of the display (nullptr: $DISPLAY). It connects on its own thread, so this costs no round trip to
  // the server; requests asked before it is connected wait for it within their own deadlines.
  static std::unique_ptr<TXSelectionReader> Open(const char* display = nullptr);
  ~TXSelectionReader();
  TXSelectionReader(const TXSelectionReader&) = delete;
  TXSelectionReader& operator=(const TXSelectionReader&) = delete;

  // Asks the owner of CLIPBOARD, in the background, which types it offers (TARGETS only, never the data);
  // Generation names this question. A newer probe replaces one that has not started yet.
  void Probe(uint64_t generation);
  // False once the reader found that it cannot reach the X server (then it answers nothing).
  bool Usable() const;
  // The result of the last probe asked for, or one with Done false while it runs.
  TProbe LastProbe() const;
  // The bytes of one MIME type ("text/plain" is UTF-8 text, from whichever text target the owner offers) of
  // CLIPBOARD, or of PRIMARY with Primary set; empty when it is not offered; nullopt when the owner did not
  // answer within Bound.
  std::optional<std::string> Read(const std::string& mime, std::chrono::milliseconds bound, bool primary = false);
  // The same for a selection named otherwise (XdndSelection: the data of a drag from another program), asked
  // for at Time (0: the server's current time). A drop's data is asked for at the time its drop message
  // carries: a drag source serves only the drop it knows by that time.
  std::optional<std::string> ReadNamed(const std::string& selection, const std::string& mime,
                                       std::chrono::milliseconds bound, uint32_t time = 0);
  // The same without waiting: Done is called on the reader's thread with the answer, by the deadline.
  using TDone = std::function<void(std::optional<std::string>)>;
  void ReadLater(const std::string& mime, std::chrono::milliseconds bound, bool primary, TDone done);

 private:
  struct State;
  explicit TXSelectionReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform

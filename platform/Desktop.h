#pragma once
// Desktop services that need no Qt types: the clipboard, help and opening addresses. Each has a fallback
// that works without a desktop (platform/Desktop.cpp), a Qt implementation installed by InstallQtServices,
// and a double in platform/Doubles.h. Reach them through Service<I>::Get().
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace platform {

// What the clipboard offers, as far as it is known without waiting on the program that holds it.
struct TClipboardOffer {
  bool Answered = true;  // false while that program has not answered since the clipboard last changed
  bool Text = false;     // non-empty text (while unanswered: as the last answer said)
  bool Picture = false;  // a picture, an image/ type (while unanswered: as the last answer said)
};

// The system clipboard, by MIME type. Bytes are given as they go on the clipboard ("text/plain" is UTF-8).
// Another program may hold the clipboard and never answer: Offer never waits on it, and the reads wait on
// it at most kClipboardReadBoundMs.
class IClipboardService {
 public:
  using Interface = IClipboardService;
  virtual ~IClipboardService() = default;
  // Empties the clipboard (all formats).
  virtual void Clear() = 0;
  // Puts all the formats on the clipboard at once, replacing what was there; false when the clipboard
  // refused them (nothing is left on it then).
  virtual bool SetFormats(const std::map<std::string, std::string>& formats) = 0;
  // The MIME types on offer now; none when the holder did not answer in time.
  virtual std::vector<std::string> Formats() = 0;
  // The bytes of one type; empty when it is not offered; nullopt when the holder did not answer in time.
  virtual std::optional<std::string> Read(const std::string& mime) = 0;
  // What is on offer as far as the change signal and the holder's answers since tell; never waits.
  virtual TClipboardOffer Offer() = 0;
  // Counts the clipboard's changes (by this program or others), taken from the system's change signal;
  // a caller that caches what it read compares it instead of asking the clipboard again.
  virtual uint64_t ChangeCount() = 0;

  // The X primary selection, the text selected last in any program, which the middle button pastes: whether
  // the system has one, and its text as Read gives "text/plain".
  virtual bool HasSelection() { return false; }
  virtual std::optional<std::string> ReadSelection() { return std::string(); }
  // The text of the clipboard (or of the primary selection) without waiting for its holder: Done gets what
  // Read("text/plain") (or ReadSelection) gives, later, on this thread, once the holder answered or the read's
  // bound has passed. Done is not called when the clipboard service goes first.
  using TTextDone = std::function<void(std::optional<std::string>)>;
  virtual void ReadTextLater(bool selection, TTextDone done) { done(selection ? ReadSelection() : Read("text/plain")); }

  // The bytes of one MIME type of what another program drags onto one of our windows, asked of that program
  // when it is dropped, at the time its drop message carries (DropTime; 0 when it carries none), and waited
  // for at most kClipboardReadBoundMs; nullopt when it did not answer, empty when it refused.
  virtual std::optional<std::string> ReadDragged(const std::string&, uint32_t /*dropTime*/) { return std::nullopt; }

  // Helpers over the above: a holder that does not answer gives nothing.
  std::string Data(const std::string& mime) { return Read(mime).value_or(std::string()); }
  std::string Text() { return Data("text/plain"); }
  bool SetText(const std::string& utf8) { return SetFormats({{"text/plain", utf8}}); }
};

// The help viewer, with the commands the program gives it.
class IHelpService {
 public:
  using Interface = IHelpService;
  virtual ~IHelpService() = default;
  virtual void Contents() = 0;
  // The index with an empty search key.
  virtual void Index() = 0;
  virtual void HelpOnHelp() = 0;
  // The topic of one help context number.
  virtual void Context(int helpContext) = 0;
  // Closes the viewer.
  virtual void Quit() = 0;
};

// Opens a web address or a mailto: link in the desktop's program for it; false when nothing opened it.
class IUrlService {
 public:
  using Interface = IUrlService;
  virtual ~IUrlService() = default;
  virtual bool OpenUrl(const std::string& url) = 0;
};

// How long a read waits at most for the program that holds the clipboard.
inline constexpr int kClipboardReadBoundMs = 1500;

template <>
IClipboardService& Service<IClipboardService>::Fallback();
template <>
IHelpService& Service<IHelpService>::Fallback();
template <>
IUrlService& Service<IUrlService>::Fallback();

// What a clipboard offers: text when its text is not empty, a picture when any of its MIME types is an image/
// one.
TClipboardOffer OfferOf(bool nonEmptyText, const std::vector<std::string>& types);
// What a clipboard holding these formats offers.
TClipboardOffer OfferOf(const std::map<std::string, std::string>& formats);

inline IClipboardService& Clipboard() { return Service<IClipboardService>::Get(); }
inline IHelpService& Help() { return Service<IHelpService>::Get(); }
inline IUrlService& Urls() { return Service<IUrlService>::Get(); }

}  // namespace platform

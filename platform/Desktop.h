#pragma once
// Desktop services that need no Qt types: the clipboard, help and opening addresses. Each has a fallback
// that works without a desktop (platform/Desktop.cpp), a Qt implementation installed by InstallQtServices,
// and a double in platform/Doubles.h. Reach them through Service<I>::Get().
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace platform {

// The system clipboard, by MIME type. Bytes are given as they go on the clipboard ("text/plain" is UTF-8).
class IClipboardService {
 public:
  using Interface = IClipboardService;
  virtual ~IClipboardService() = default;
  // Empties the clipboard (all formats).
  virtual void Clear() = 0;
  // Puts all the formats on the clipboard at once, replacing what was there; false when the clipboard
  // refused them (nothing is left on it then).
  virtual bool SetFormats(const std::map<std::string, std::string>& formats) = 0;
  // The MIME types on offer now.
  virtual std::vector<std::string> Formats() = 0;
  // The bytes of one type; empty when it is not offered.
  virtual std::string Data(const std::string& mime) = 0;
  // Counts the clipboard's changes (by this program or others), taken from the system's change signal;
  // a caller that caches what it read compares it instead of asking the clipboard again.
  virtual uint64_t ChangeCount() = 0;

  // Plain text helpers over the above.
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

template <>
IClipboardService& Service<IClipboardService>::Fallback();
template <>
IHelpService& Service<IHelpService>::Fallback();
template <>
IUrlService& Service<IUrlService>::Fallback();

inline IClipboardService& Clipboard() { return Service<IClipboardService>::Get(); }
inline IHelpService& Help() { return Service<IHelpService>::Get(); }
inline IUrlService& Urls() { return Service<IUrlService>::Get(); }

}  // namespace platform

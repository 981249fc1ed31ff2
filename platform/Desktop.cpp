/*
 * Works out what a clipboard offers from its MIME types, and supplies the services used without a
 * desktop: a clipboard kept in the process, a help viewer that does nothing, and an address opener
 * that opens nothing. Each Fallback specialization returns one function-local static, so every
 * caller shares the same object.
 */
#include "platform/Desktop.h"

namespace platform {

TClipboardOffer OfferOf(bool nonEmptyText, const std::vector<std::string>& types) {
  TClipboardOffer o;
  o.Text = nonEmptyText;
  // rfind from position 0 only tests the prefix, so "image/png" sets Picture and "text/html" does
  // not; once set, Picture stays set.
  for (const std::string& mime : types) o.Picture = o.Picture || mime.rfind("image/", 0) == 0;
  return o;
}

TClipboardOffer OfferOf(const std::map<std::string, std::string>& formats) {
  std::vector<std::string> types;
  for (const auto& [mime, bytes] : formats) types.push_back(mime);
  const auto text = formats.find("text/plain");
  // Text is offered only when "text/plain" is present and not empty.
  return OfferOf(text != formats.end() && !text->second.empty(), types);
}

namespace {

// Without a desktop the clipboard lives in the process.
class MemoryClipboard : public IClipboardService {
 public:
  void Clear() override {
    formats_.clear();
    // Clearing counts as a change too, so a caller comparing ChangeCount drops what it cached.
    ++changes_;
  }
  bool SetFormats(const std::map<std::string, std::string>& formats) override {
    formats_ = formats;
    ++changes_;
    return true;
  }
  std::vector<std::string> Formats() override {
    std::vector<std::string> r;
    for (auto& [k, v] : formats_) r.push_back(k);
    return r;
  }
  std::optional<std::string> Read(const std::string& mime) override {
    auto it = formats_.find(mime);
    // A missing type reads as an empty string, never nullopt, because this holder always answers.
    return it == formats_.end() ? std::string() : it->second;
  }
  TClipboardOffer Offer() override { return OfferOf(formats_); }
  uint64_t ChangeCount() override { return changes_; }

 private:
  std::map<std::string, std::string> formats_;
  uint64_t changes_ = 0;
};

class NoHelp : public IHelpService {
 public:
  void Contents() override {}
  void Index() override {}
  void HelpOnHelp() override {}
  void Context(int) override {}
  void Quit() override {}
};

class NoUrls : public IUrlService {
 public:
  bool OpenUrl(const std::string&) override { return false; }
};

}  // namespace

template <>
IClipboardService& Service<IClipboardService>::Fallback() {
  static MemoryClipboard c;
  return c;
}
template <>
IHelpService& Service<IHelpService>::Fallback() {
  static NoHelp h;
  return h;
}
template <>
IUrlService& Service<IUrlService>::Fallback() {
  static NoUrls u;
  return u;
}

}  // namespace platform

// GIF89a extension blocks: the classes, their registries, and how each writes and reads its block.
#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

#include "gif/GIFPicture.h"

namespace {

// Resolve step for a class that its label alone decides: answering itself ends the walk in
// ResolveExtensionClass at once.
const TGIFExtensionClass* SameClass(const TGIFExtensionClass* self, std::istream&) { return self; }

// Reads the application block's size byte and identifier to pick the concrete class. Size 10 gives
// the unknown-app class, and null when the ten bytes are not all there. Size 11 with all eleven
// bytes looks the identifier up and falls back to the unknown-app class. Any other size, and an
// 11-byte identifier cut short, rewinds to where this step began and answers self. A null return
// means the size byte could not be read or a 10-byte identifier was cut short.
const TGIFExtensionClass* ResolveApplicationClass(const TGIFExtensionClass* self, std::istream& stream) {
  const size_t start = StreamPosition(stream);
  uint8_t size = 0;
  if (!TryReadByte(stream, size)) return nullptr;
  uint8_t ident[11] = {};
  if (size == 10) {
    if (ReadSome(stream, ident, 10) == 10) return &TGIFUnknownAppExtension::ClassInfo;
    return nullptr;
  }
  if (size == 11 && ReadSome(stream, ident, 11) == 11) {
    const TGIFExtensionClass* c = FindAppExtensionClass(ident);
    return c ? c : &TGIFUnknownAppExtension::ClassInfo;
  }
  SetStreamPosition(stream, start);
  return self;
}

// Factory placed in a class record. The caller owns the extension it returns.
template <class T>
TGIFExtension* Make(TGIFSubImage* frame) {
  return new T(frame);
}

struct TExtensionRecord {
  const TGIFExtensionClass* Class;
  uint8_t Label;
};
struct TAppExtensionRecord {
  const TGIFExtensionClass* Class;
  uint8_t Ident[11];
};

// A function-local static, so the list exists before any registration. The four standard labels
// are seeded first; lookups search from the back, so a later registration of the same label
// overrides a seeded one.
std::vector<TExtensionRecord>& ExtensionRegistry() {
  static std::vector<TExtensionRecord> list = {
      {&TGIFTextExtension::ClassInfo, 0x01},
      {&TGIFGraphicControlExtension::ClassInfo, 0xF9},
      {&TGIFCommentExtension::ClassInfo, 0xFE},
      {&TGIFApplicationExtension::ClassInfo, 0xFF},
  };
  return list;
}

// Zero-fills the 11 bytes and copies at most 11, so a shorter identifier matches only a stream
// identifier padded with zeros the same way.
TAppExtensionRecord AppRecord(const std::string& ident, const TGIFExtensionClass* cls) {
  TAppExtensionRecord r{cls, {}};
  std::memcpy(r.Ident, ident.data(), std::min<size_t>(ident.size(), 11));
  return r;
}

// Both identifiers map to the same looping class. Reading copies the identifier from the file, so
// the one that was read is the one written back.
std::vector<TAppExtensionRecord>& AppExtensionRegistry() {
  static std::vector<TAppExtensionRecord> list = {
      AppRecord("NETSCAPE2.0", &TGIFAppExtNSLoop::ClassInfo),
      AppRecord("ANIMEXTS1.0", &TGIFAppExtNSLoop::ClassInfo),
  };
  return list;
}

// An application block that no concrete class reads (its size is not 10 or 11, or its identifier is cut
// off): read as far as the application block goes, so a cut identifier is "Premature end of data" and any
// other block is refused by its size.
class TGIFUnreadableAppExtension : public TGIFApplicationExtension {
 public:
  using TGIFApplicationExtension::TGIFApplicationExtension;
  // Reports the application base class, so SaveToStream writes label 0xFF.
  const TGIFExtensionClass& Class() const override { return TGIFApplicationExtension::ClassInfo; }
  void WriteAppData(std::ostream&) override {}
  // Reached only for a block size above 11 whose identifier and extra bytes were all read; such a
  // block is refused here.
  void ReadAppData(std::istream&) override { RaiseGIFError("Unsupported Application Extension block size"); }
};

}  // namespace

// Each record holds a name, a label, a factory and a resolve step. The application kinds all share
// ResolveApplicationClass. The base application record has no factory: when resolving stops there,
// the list builds TGIFUnreadableAppExtension instead.
const TGIFExtensionClass TGIFGraphicControlExtension::ClassInfo = {"TGIFGraphicControlExtension", 0xF9,
                                                                   Make<TGIFGraphicControlExtension>, SameClass};
const TGIFExtensionClass TGIFTextExtension::ClassInfo = {"TGIFTextExtension", 0x01, Make<TGIFTextExtension>, SameClass};
const TGIFExtensionClass TGIFCommentExtension::ClassInfo = {"TGIFCommentExtension", 0xFE, Make<TGIFCommentExtension>,
                                                            SameClass};
const TGIFExtensionClass TGIFApplicationExtension::ClassInfo = {"TGIFApplicationExtension", 0xFF, nullptr,
                                                                ResolveApplicationClass};
const TGIFExtensionClass TGIFAppExtNSLoop::ClassInfo = {"TGIFAppExtNSLoop", 0xFF, Make<TGIFAppExtNSLoop>,
                                                        ResolveApplicationClass};
const TGIFExtensionClass TGIFUnknownAppExtension::ClassInfo = {"TGIFUnknownAppExtension", 0xFF,
                                                               Make<TGIFUnknownAppExtension>, ResolveApplicationClass};

// Appended last, so FindExtensionClass, which scans from the back, finds it before earlier entries
// with the same label.
void RegisterExtension(uint8_t label, const TGIFExtensionClass* cls) { ExtensionRegistry().push_back({cls, label}); }

// The identifier is cut or zero-padded to 11 bytes as in AppRecord; like labels, the newest
// registration wins.
void RegisterAppExtension(const std::string& identifier, const TGIFExtensionClass* cls) {
  AppExtensionRegistry().push_back(AppRecord(identifier, cls));
}

// Null for a label never registered; the extension list raises "Unknown extension type" on it.
const TGIFExtensionClass* FindExtensionClass(uint8_t label) {
  const auto& list = ExtensionRegistry();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->Label == label) return it->Class;
  return nullptr;
}

// Expects 11 readable bytes at identifier and compares them exactly, padding zeros included.
const TGIFExtensionClass* FindAppExtensionClass(const uint8_t* identifier) {
  const auto& list = AppExtensionRegistry();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (std::memcmp(it->Ident, identifier, 11) == 0) return it->Class;
  return nullptr;
}

// Called with the stream on the label byte, after the introducer. It follows resolve steps until a
// class answers itself or null, then rewinds to the label. Null when the label cannot be read, is
// not registered, or a step answers null.
const TGIFExtensionClass* ResolveExtensionClass(std::istream& stream) {
  const size_t start = StreamPosition(stream);
  uint8_t label = 0;
  if (!TryReadByte(stream, label)) return nullptr;
  const TGIFExtensionClass* c = FindExtensionClass(label);
  // Every step that answers another class has read on, so the walk ends at the end of the stream at the
  // latest; the bound only guards against a class that answers without reading.
  for (int guard = 0; c != nullptr && guard < 1000; ++guard) {
    // Each step reads on from where the previous one stopped.
    const TGIFExtensionClass* d = c->ResolveClass(c, stream);
    if (d == c) break;
    c = d;
  }
  // Rewinds so the chosen class reads its block from the start.
  SetStreamPosition(stream, start);
  return c;
}

// ---- base ----

TGIFExtension::TGIFExtension(TGIFSubImage* frame) : TGIFItem(frame ? frame->Image() : nullptr), FFrame(frame) {}

// Removes itself from its frame's list, so deleting an extension directly leaves no stale entry
// there.
TGIFExtension::~TGIFExtension() {
  if (FFrame) FFrame->Extensions().RemoveItem(this);
}

// Only the introducer and label; each subclass appends its own block after calling this.
void TGIFExtension::SaveToStream(std::ostream& stream) {
  WriteByte(stream, 0x21);
  WriteByte(stream, ExtensionLabel());
}

// A label mismatch means the wrong class was chosen for the block.
void TGIFExtension::ReadBlockHead(std::istream& stream) {
  uint8_t head[2];
  ReadExact(stream, head, 2);
  if (head[0] != 0x21) RaiseGIFError("Invalid extension introducer");
  if (head[1] != ExtensionLabel()) RaiseGIFError("Internal error: Extension Instance does not match Extension Label");
}

void TGIFExtension::LoadFromStream(std::istream& stream) { ReadBlockHead(stream); }

// ---- graphic control ----

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* frame) : TGIFExtension(frame) {
  // Only the first control extension built for a frame becomes the frame's own; later ones stay in
  // the list but are not consulted by the frame.
  if (frame && frame->FGCE == nullptr) frame->FGCE = this;
}

// Clears the frame's transparency only if this extension had set its flag, and unhooks the frame's
// pointer only if it points here.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (FFrame) {
    if (TransparencyFlag()) FFrame->FTransparent = false;
    if (FFrame->FGCE == this) FFrame->FGCE = nullptr;
  }
}

// Keeps bit 0 of the packed byte and the frame's flag in step.
void TGIFGraphicControlExtension::SetTransparencyFlag(bool value) {
  FPacked = uint8_t(value ? FPacked | 0x01 : FPacked & ~0x01);
  if (FFrame) FFrame->FTransparent = value;
}

// Checks the index against the frame's effective map. With 16 colours, index 20 is reported and
// becomes 0. An empty map is not checked.
void TGIFGraphicControlExtension::SetTransparentIndex(uint8_t value) {
  if (FFrame) {
    TGIFColorMap& map = FFrame->GetEffectiveColorMap();
    if (map.Count() > 0 && value >= map.Count()) {
      ReportWarning(1, "Invalid color index");
      value = 0;
    }
  }
  FTransparentIndex = value;
}

// Written as size, packed byte, delay low then high byte, index and terminator.
void TGIFGraphicControlExtension::SaveToStream(std::ostream& stream) {
  TGIFExtension::SaveToStream(stream);
  // The block size is always 4, whatever a file that was read said.
  const char block[6] = {4, char(FPacked), char(FDelay & 0xFF), char(FDelay >> 8), char(FTransparentIndex), 0};
  stream.write(block, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(std::istream& stream) {
  ReadBlockHead(stream);
  const size_t start = StreamPosition(stream);
  uint8_t block[6] = {};
  // Takes up to six bytes; the fields keep whatever arrived, with zeros for the bytes that did
  // not.
  const size_t got = ReadSome(stream, block, 6);
  FPacked = block[1];
  FDelay = uint16_t(block[2] | (block[3] << 8));
  FTransparentIndex = block[4];
  // On a short block the frame's transparency is not set, because the return comes before the flag
  // check at the end.
  if (got < 6) {
    ReportWarning(1, "Premature end of data");
    return;
  }
  if (block[0] != 4 || block[5] != 0) {
    // A block of another size: the fields are those it holds, and reading goes on after its terminator.
    const size_t size = block[0];
    // Fields beyond the block's own size are not its.
    if (size < 1) FPacked = 0;
    // A 2-byte block holds the packed byte and only the low byte of the delay: with size 2, the
    // delay is block[2] alone.
    if (size < 3) FDelay = size == 2 ? uint16_t(block[2]) : 0;
    if (size < 4) FTransparentIndex = 0;
    // Skips the block's own bytes, clamped to the stream end, then the sub-blocks up to a
    // terminator. A size-4 block with a nonzero sixth byte also comes here, and skipping starts at
    // that byte.
    SetStreamPosition(stream, std::min(start + 1 + size, StreamSize(stream)));
    SkipSubBlocks(stream);
  }
  // Only sets the frame's flag, never clears it.
  if (FPacked & 0x01) {
    if (FFrame) FFrame->FTransparent = true;
  }
}

// ---- plain text ----

void TGIFTextExtension::SaveToStream(std::ostream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteByte(stream, 12);  // the block size of a plain text extension
  WriteWord(stream, Left);
  WriteWord(stream, Top);
  WriteWord(stream, GridWidth);
  WriteWord(stream, GridHeight);
  WriteByte(stream, CellWidth);
  WriteByte(stream, CellHeight);
  WriteByte(stream, ForegroundIndex);
  WriteByte(stream, BackgroundIndex);
  // The text follows as data sub-blocks and a terminator.
  WriteLines(stream, TextLines);
}

void TGIFTextExtension::LoadFromStream(std::istream& stream) {
  ReadBlockHead(stream);
  const size_t start = StreamPosition(stream);
  uint8_t b[13];
  // Takes the size byte and twelve field bytes whatever size the block claims.
  ReadExact(stream, b, 13);
  Left = uint16_t(b[1] | (b[2] << 8));
  Top = uint16_t(b[3] | (b[4] << 8));
  GridWidth = uint16_t(b[5] | (b[6] << 8));
  GridHeight = uint16_t(b[7] | (b[8] << 8));
  CellWidth = b[9];
  CellHeight = b[10];
  ForegroundIndex = b[11];
  BackgroundIndex = b[12];
  // The text sub-blocks follow the block, whatever size it claims.
  if (b[0] != 12) SetStreamPosition(stream, std::min(start + 1 + b[0], StreamSize(stream)));
  ReadLines(stream, TextLines);
}

// ---- comment ----

void TGIFCommentExtension::SaveToStream(std::ostream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteLines(stream, CommentLines);
}

void TGIFCommentExtension::LoadFromStream(std::istream& stream) {
  ReadBlockHead(stream);
  // Comment lines are read from the data sub-blocks up to the terminator.
  ReadLines(stream, CommentLines);
}

// ---- application ----

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}

// Cut to 11 bytes, zero-padded when shorter.
void TGIFApplicationExtension::SetAppIdentifier(const std::string& ident) {
  std::memset(FIdent, 0, 11);
  std::memcpy(FIdent, ident.data(), std::min<size_t>(ident.size(), 11));
}

void TGIFApplicationExtension::SaveToStream(std::ostream& stream) {
  TGIFExtension::SaveToStream(stream);
  // The block size is always written as 11, whatever size was read.
  WriteByte(stream, 0x0B);
  stream.write(reinterpret_cast<const char*>(FIdent), 11);
  WriteAppData(stream);
}

void TGIFApplicationExtension::LoadFromStream(std::istream& stream) {
  ReadBlockHead(stream);
  uint8_t size = 0;
  if (!TryReadByte(stream, size)) RaiseGIFError("Premature end of data");
  if (size < 10) RaiseGIFError("Unsupported Application Extension block size");
  std::memset(FIdent, 0, 11);
  // With size 10 the eleventh identifier byte stays zero. With a larger size the bytes after the
  // identifier are skipped.
  if (size == 10) {
    ReadExact(stream, FIdent, 10);
  } else {
    ReadExact(stream, FIdent, 11);
    SkipBytes(stream, size - 11u);
  }
  ReadAppData(stream);
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {
  // The default identifier for a new extension; reading one from a file replaces it.
  SetAppIdentifier("NETSCAPE2.0");
}

// Sub-block 1, the loop count, is always written. Sub-block 2 is written only when nonzero: the
// 32-bit buffer size as two words, 0x12345 as 0x2345 then 0x0001. A zero byte ends the data.
void TGIFAppExtNSLoop::WriteAppData(std::ostream& stream) {
  WriteByte(stream, 3);
  WriteByte(stream, 1);
  WriteWord(stream, LoopCount);
  if (BufferSize > 0) {
    WriteByte(stream, 5);
    WriteByte(stream, 2);
    WriteWord(stream, uint16_t(BufferSize & 0xFFFF));
    WriteWord(stream, uint16_t(BufferSize >> 16));
  }
  WriteByte(stream, 0);
}

// The size byte counts the id byte, so size 3 is the id plus two bytes. Sub-blocks are picked by
// the low three bits of the id and unknown ones are skipped. The end of the stream ends the loop
// without an error.
void TGIFAppExtNSLoop::ReadAppData(std::istream& stream) {
  uint8_t size = 0;
  while (TryReadByte(stream, size) && size != 0) {
    uint8_t id = 0;
    if (!TryReadByte(stream, id)) return;
    if ((id & 7) == 1) {
      if (size < 3) RaiseGIFError("Invalid GIF data");
      uint8_t b[2];
      ReadExact(stream, b, 2);
      LoopCount = uint16_t(b[0] | (b[1] << 8));
      SkipBytes(stream, size - 3u);
    } else if ((id & 7) == 2) {
      if (size < 5) RaiseGIFError("Invalid GIF data");
      uint8_t b[4];
      ReadExact(stream, b, 4);
      BufferSize = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
      SkipBytes(stream, size - 5u);
    } else {
      SkipBytes(stream, size - 1u);
    }
  }
}

void TGIFUnknownAppExtension::WriteAppData(std::ostream& stream) {
  for (const auto& b : Blocks) {
    if (b.Data.empty()) continue;  // an empty block would end the data early
    WriteByte(stream, uint8_t(b.Data.size()));
    stream.write(reinterpret_cast<const char*>(b.Data.data()), std::streamsize(b.Data.size()));
  }
  WriteByte(stream, 0);
}

// Keeps each sub-block as read, so WriteAppData writes them back unchanged.
void TGIFUnknownAppExtension::ReadAppData(std::istream& stream) {
  Blocks.clear();
  uint8_t size = 0;
  while (TryReadByte(stream, size) && size != 0) {
    TGIFBlock b;
    b.Data.resize(size);
    ReadExact(stream, b.Data.data(), size);
    Blocks.push_back(std::move(b));
  }
}

// ---- the list of one frame ----

TGIFExtensionList::TGIFExtensionList(TGIFSubImage* frame) : TGIFList(frame ? frame->Image() : nullptr), FFrame(frame) {}

TGIFExtension* TGIFExtensionList::Extension(size_t index) const { return static_cast<TGIFExtension*>(ItemAt(index)); }

// Reads extensions until the image separator 0x2C or trailer 0x3B, then steps back one byte so the
// caller reads that byte again. Any other byte is reported and ends reading, also stepped back. At
// the end of the stream it returns without stepping back.
void TGIFExtensionList::LoadFromStream(std::istream& stream, TGIFSubImage* frame) {
  uint8_t b = 0;
  if (!TryReadByte(stream, b)) return;
  while (b != 0x2C && b != 0x3B) {
    if (b != 0x21) {
      ReportWarning(1, "Invalid extension introducer");
      break;
    }
    const TGIFExtensionClass* c = ResolveExtensionClass(stream);
    if (c == nullptr) RaiseGIFError("Unknown extension type");
    // ResolveExtensionClass leaves the stream on the label; this step goes back onto the
    // introducer, which ReadBlockHead expects.
    SetStreamPosition(stream, StreamPosition(stream) - 1);
    // Held in a unique_ptr so an extension whose load throws is deleted and never appended.
    std::unique_ptr<TGIFExtension> ext(c->Create ? c->Create(frame) : new TGIFUnreadableAppExtension(frame));
    ext->LoadFromStream(stream);
    AppendItem(ext.release());
    if (!TryReadByte(stream, b)) return;
  }
  SetStreamPosition(stream, StreamPosition(stream) - 1);
}

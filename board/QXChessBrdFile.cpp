// The diagram file (.ZDG): a sequence of records, each a tag byte and a payload whose size depends on the
// tag. Integers are little-endian, colours 32-bit, Booleans one byte 0 or 1, strings 256-byte fields (a
// length byte, the characters, zeros).
//
// The reader checks every record before anything is applied: only a file that reads completely is applied
// to the board and the caller's header and footer, so a failed load leaves all three as they were.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "board/QXChessBrd.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"

namespace {

const char kInvalid[] = "Invalid diagram file.";
const char kSignature[] =
    "\x14"
    "Chess Dravik Diagram";
constexpr size_t kSignatureSize = 21;
constexpr size_t kStringField = 256;
constexpr size_t kSquareEntry = 36;
constexpr size_t kSquaresSize = 64 * kSquareEntry;

enum Tag : uint8_t {
  tgSignature = 0,
  tgVersion = 1,
  tgPieceSize = 5,
  tgPieceStyle = 6,
  tgView = 7,
  tgGridLineWidth = 10,
  tgGridLineColor = 11,
  tgSquareSize = 15,
  tgLightSquares = 16,
  tgDarkSquares = 17,
  tgLightShading = 18,
  tgDarkShading = 19,
  tgLightShadingColor = 20,
  tgDarkShadingColor = 21,
  tgLightAutoFit = 22,
  tgDarkAutoFit = 23,
  tgSquares = 25,
  tgOrientation = 40,
  tgFontColor = 41,
  tgFontSize = 42,
  tgFontName = 43,
  tgFontStyle = 44,
  tgCoordBackColor = 45,
  tgCoordCapitals = 46,
  tgBorder = 50,
  tgHeaderText = 60,  // 60..67 header, 70..77 footer
  tgFooterText = 70,
  tgLightPicture = 200,
  tgDarkPicture = 201,
};

// The orientation byte of the file has its own bit values.
constexpr uint8_t kFileNorth = 1, kFileEast = 2, kFileWest = 4, kFileSouth = 8;

class Writer {
 public:
  std::string Out;
  void Byte(uint8_t v) { Out.push_back(char(v)); }
  void Bool(bool v) { Byte(v ? 1 : 0); }
  void U16(uint16_t v) {
    Byte(uint8_t(v));
    Byte(uint8_t(v >> 8));
  }
  void I32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(uint8_t(v >> (8 * i)));
  }
  void Zeros(size_t n) { Out.append(n, '\0'); }
  // A string field: length byte (the given one, or the text's), the characters, zeros.
  void Str(const std::string& text, int lengthByte = -1) {
    std::string t = text.substr(0, 255);
    Byte(uint8_t(lengthByte >= 0 ? lengthByte : int(t.size())));
    Out += t;
    Zeros(kStringField - 1 - t.size());
  }
  void TagByte(uint8_t tag, uint8_t v) {
    Byte(tag);
    Byte(v);
  }
  void TagColor(uint8_t tag, TColor c) {
    Byte(tag);
    I32(c);
  }
};

uint8_t ClampByte(int v, int hi) { return uint8_t(std::clamp(v, 0, hi)); }

void WriteHeaderFooter(Writer& w, uint8_t base, const THeaderFooterInfo& info) {
  w.Byte(base + 0);
  w.Str(info.Text);
  // Kept within the ranges that the reader accepts, so that every saved diagram loads.
  w.TagByte(base + 1, ClampByte(info.Alignment, 2));
  w.TagColor(base + 2, info.Color);
  w.TagByte(base + 3, info.Enabled ? 1 : 0);
  w.TagByte(base + 4, uint8_t(info.Font.Style & 0x0F));
  w.TagColor(base + 5, info.Font.Color);
  w.Byte(base + 6);
  w.Str(info.Font.Name);
  w.TagByte(base + 7, ClampByte(info.Font.Size, MaxFontSize));
}

class Reader {
 public:
  explicit Reader(std::string_view data, size_t pos = 0) : d_(data), pos_(pos) {}
  bool AtEnd() const { return pos_ >= d_.size(); }
  size_t Pos() const { return pos_; }
  size_t Left() const { return d_.size() - pos_; }
  void Need(size_t n) const {
    if (Left() < n) throw EZDGFileError(kInvalid);
  }
  uint8_t Byte() {
    Need(1);
    return uint8_t(d_[pos_++]);
  }
  uint16_t U16() {
    Need(2);
    uint16_t v = uint16_t(uint8_t(d_[pos_]) | (uint8_t(d_[pos_ + 1]) << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(d_[pos_ + size_t(i)])) << (8 * i);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return int32_t(U32()); }
  std::string_view Bytes(size_t n) {
    Need(n);
    std::string_view s = d_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  // A byte that must lie in 0..hi.
  uint8_t Ranged(uint8_t hi) {
    uint8_t v = Byte();
    if (v > hi) throw EZDGFileError(kInvalid);
    return v;
  }
  bool Bool() { return Ranged(1) == 1; }
  // A string field taken with its stored length.
  std::string_view Str() {
    std::string_view f = Bytes(kStringField);
    return f.substr(1, uint8_t(f[0]));
  }
  // A string field read up to its first zero byte, whatever its length byte says.
  std::string_view StrToZero() {
    std::string_view f = Bytes(kStringField).substr(1);
    return f.substr(0, f.find('\0'));
  }
  // A square picture: a BMP file image, whose own file header gives its length.
  std::string_view Picture() {
    Need(14);
    const std::string_view head = d_.substr(pos_, 14);
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= uint32_t(uint8_t(head[2 + size_t(i)])) << (8 * i);
    if (head[0] != 'B' || head[1] != 'M' || size < 14 || size > Left()) throw EZDGFileError(kInvalid);
    return Bytes(size);
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
};

// Reads a square picture within the square pictures' bound (into Into), or only checks it (Into null). The
// bitmap reader refuses a picture beyond the bound from its header, before it takes memory for it; any other
// malformed picture raises the bitmap reader's own error.
void ReadPicture(std::string_view image, TBitmap* into) {
  try {
    if (into) into->LoadFromStream(image, TqxChessBrd::SquarePictureBound);
    else TBitmap::CheckStream(image, TqxChessBrd::SquarePictureBound);
  } catch (const EPictureTooLarge&) {
    throw EZDGFileError(kInvalid);
  }
}

// The whole diagram file. A path that cannot be opened as a regular file raises a plain error with the
// reason (reported as an unknown error); a failed read raises the file error of its code. The file is opened
// without blocking, so a FIFO in place of a diagram cannot hold the program up.
std::string ReadDiagramFile(const std::string& path) {
  std::string data;
  platform::TReadFailure failure;
  const int code = platform::ReadWholeFile(path, data, failure);
  if (code == 0) return data;
  if (failure.Opening)
    throw std::runtime_error("Cannot open file \"" + path + "\". " +
                             (failure.Errno ? std::string(std::strerror(failure.Errno)) : "Not a regular file"));
  throw platform::EInOutError(code, platform::FileErrorText(code));
}

}  // namespace

std::string TqxChessBrd::SaveToBytes(uint16_t Version, const THeaderFooterInfo& Header,
                                     const THeaderFooterInfo& Footer) const {
  Writer w;
  w.Byte(tgSignature);
  w.Out.append(kSignature, kSignatureSize);
  w.Byte(tgVersion);
  w.U16(Version);
  w.TagByte(tgPieceSize, uint8_t(FPieceSize));
  w.TagByte(tgPieceStyle, uint8_t(FPieceStyle));
  w.TagByte(tgView, uint8_t(FView));
  w.TagByte(tgGridLineWidth, uint8_t(FGridLineWidth));
  w.TagColor(tgGridLineColor, FGridLineColor);
  w.TagByte(tgSquareSize, uint8_t(FSquareSize));
  w.TagColor(tgLightSquares, FLightSquares);
  w.TagColor(tgDarkSquares, FDarkSquares);
  w.TagByte(tgLightShading, uint8_t(FLightShading));
  w.TagByte(tgDarkShading, uint8_t(FDarkShading));
  w.TagColor(tgLightShadingColor, FLightShadingColor);
  w.TagColor(tgDarkShadingColor, FDarkShadingColor);
  w.TagByte(tgLightAutoFit, FLightSquareAutoFit ? 1 : 0);
  w.TagByte(tgDarkAutoFit, FDarkSquareAutoFit ? 1 : 0);

  w.Byte(tgSquares);
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) {
      const TSquareInfo& s = Squares[f][r];
      // A code outside 0..16 (a caller may put any code on a square) is stored as an empty square, so
      // that the file stays readable.
      w.I32(uint32_t(s.Piece >= 0 && s.Piece <= pcMaxCode ? s.Piece : 0));
      w.Bool(s.IsLight);
      w.Zeros(3);
      w.I32(uint32_t(s.Rect.Left));
      w.I32(uint32_t(s.Rect.Top));
      w.I32(uint32_t(s.Rect.Right));
      w.I32(uint32_t(s.Rect.Bottom));
      w.Bool(s.Focused);
      w.Bool(s.HighLighted);
      w.Zeros(2);
      w.I32(s.HLColor);
      w.Bool(s.Merged);
      w.Zeros(3);
    }

  uint8_t orient = 0;
  if (FCoordenateOrientation & CoordBit(North)) orient |= kFileNorth;
  if (FCoordenateOrientation & CoordBit(East)) orient |= kFileEast;
  if (FCoordenateOrientation & CoordBit(West)) orient |= kFileWest;
  if (FCoordenateOrientation & CoordBit(South)) orient |= kFileSouth;
  w.TagByte(tgOrientation, orient);

  w.TagColor(tgFontColor, FFont.Color);
  w.TagByte(tgFontSize, ClampByte(FFont.Size, MaxFontSize));
  w.Byte(tgFontName);
  // The name ends at its first zero byte when read back.
  w.Str(FFont.Name.substr(0, FFont.Name.find('\0')), 255);
  w.TagByte(tgFontStyle, uint8_t(FFont.Style & 0x0F));
  w.TagColor(tgCoordBackColor, FCoordenateBackColor);
  w.TagByte(tgCoordCapitals, FCoordenateInCapitals ? 1 : 0);

  for (int i = 0; i < FBorder->GetCount(); ++i) {
    TBorderInfo ring;
    FBorder->GetBorder(i, ring);
    w.Byte(tgBorder);
    w.I32(uint32_t(ring.Width));
    w.I32(ring.TopColor);
    w.I32(ring.BottomColor);
  }

  WriteHeaderFooter(w, tgHeaderText, Header);
  WriteHeaderFooter(w, tgFooterText, Footer);

  if (!LightSquareBitmapEmpty()) {
    w.Byte(tgLightPicture);
    w.Out += FLightSquareBitmap->SaveToStream();
  }
  if (!DarkSquareBitmapEmpty()) {
    w.Byte(tgDarkPicture);
    w.Out += FDarkSquareBitmap->SaveToStream();
  }
  return w.Out;
}

platform::TFileStamp TqxChessBrd::SaveToFile(const std::string& FileName, uint16_t Version,
                                             const THeaderFooterInfo& Header, const THeaderFooterInfo& Footer,
                                             const platform::TFileStamp& Expected) {
  return platform::WriteFileAtomic(FileName, SaveToBytes(Version, Header, Footer), 0666, Expected);
}

// Reads a diagram file image in two passes, so that a file of many records costs about its own size. The
// first pass checks every record and notes where the records that take effect stand: the last of each tag
// (a square size that the board ignores does not count), every ring, the last picture of each kind; it keeps
// nothing else of a record, and checks a picture without taking memory for its pixels. The pictures that the
// board keeps are then decoded, each once, and only then does the second pass read the noted records again
// and apply them.
class TDiagramReader {
 public:
  explicit TDiagramReader(std::string_view data) : data_(data) { last_.fill(kNone); }

  // The first pass: raises EZDGFileError (or the bitmap reader's error) for anything the file may not hold.
  void Check() {
    Reader in(data_);
    unsigned version = 0;  // until a version record has been read
    int borderWidth = 0;   // of the rings read so far
    while (!in.AtEnd()) {
      const uint8_t tag = in.Byte();
      const size_t at = in.Pos();
      switch (tag) {
        case tgSignature:
          if (in.Bytes(kSignatureSize) != std::string_view(kSignature, kSignatureSize)) throw EZDGFileError(kInvalid);
          break;
        case tgVersion: version = in.U16(); break;
        case tgBorder: {
          TBorderInfo ring;
          in.Need(12);
          ring.Width = in.I32();
          ring.TopColor = in.U32();
          ring.BottomColor = in.U32();
          // The rings of the file make up the whole border (the list is cleared first), and the board holds
          // no more rings than it can draw.
          if (ring.Width < 0 || ring.Width > MaxBorderWidth - borderWidth || rings_.size() >= size_t(MaxBorderRings))
            throw EZDGFileError(kInvalid);
          borderWidth += ring.Width;
          rings_.push_back(ring);
          break;
        }
        case tgLightPicture:
        case tgDarkPicture: {
          // Each picture is checked where it stands; only the last of each kind is read, after this pass.
          ReadPicture(in.Picture(), nullptr);
          last_[tag] = at;
          break;
        }
        default:
          switch (Value(in, tag, nullptr)) {
            case Read::Taken: last_[tag] = at; break;
            case Read::Ignored: break;
            case Read::Unknown:
              // A later version's record that this reader does not know: only its tag byte is skipped.
              if (version <= 200) throw EZDGFileError(kInvalid);
              break;
          }
      }
    }
  }

  // Decodes the last picture of the given tag; false when the file holds none.
  bool Picture(uint8_t tag, TBitmap& into) const {
    if (last_[tag] == kNone) return false;
    Reader in(data_, last_[tag]);
    ReadPicture(in.Picture(), &into);
    return true;
  }

  // The second pass, after Check: applies the noted values and adds the rings (the pictures are the
  // caller's), in the order in which the file holds them.
  void Apply(TqxChessBrd& b, THeaderFooterInfo& header, THeaderFooterInfo& footer) const {
    std::vector<std::pair<size_t, uint8_t>> records;
    for (int tag = 0; tag < 256; ++tag)
      if (last_[size_t(tag)] != kNone && tag != tgLightPicture && tag != tgDarkPicture)
        records.emplace_back(last_[size_t(tag)], uint8_t(tag));
    std::sort(records.begin(), records.end());
    const Target to{&b, &header, &footer};
    for (auto [at, tag] : records) {
      Reader in(data_, at);
      Value(in, tag, &to);
    }
    for (const TBorderInfo& ring : rings_) b.GetBorder().Add(ring);
  }

 private:
  static constexpr size_t kNone = size_t(-1);
  enum class Read { Taken, Ignored, Unknown };
  // Where a record's value goes while the file is applied.
  struct Target {
    TqxChessBrd* Board;
    THeaderFooterInfo* Header;
    THeaderFooterInfo* Footer;
  };

  // A record that sets one value (any tag but the signature, the version, the rings and the pictures): reads
  // and checks its payload and, given a target, applies it through the board's property writes. Ignored: a
  // value that the board's write ignores; Unknown: not such a tag (nothing read).
  static Read Value(Reader& in, uint8_t tag, const Target* to) {
    TqxChessBrd* b = to ? to->Board : nullptr;
    auto color = [&](void (TqxChessBrd::*set)(TColor)) {
      const TColor c = in.U32();
      if (b) (b->*set)(c);
    };
    auto boolean = [&](void (TqxChessBrd::*set)(bool)) {
      const bool v = in.Bool();
      if (b) (b->*set)(v);
    };
    auto shading = [&](void (TqxChessBrd::*set)(TShading)) {
      const TShading v = TShading(in.Ranged(4));
      if (b) (b->*set)(v);
    };
    auto font = [&](auto edit) {
      if (!b) return;
      TBoardFont f = b->GetFont();
      edit(f);
      b->SetFont(f);
    };
    switch (tag) {
      case tgPieceSize:
        in.Ranged(0);
        if (b) b->SetPieceSize(pzSmall);
        return Read::Taken;
      case tgPieceStyle: {
        const uint8_t v = in.Ranged(9);
        if (b) b->SetPieceStyle((v == 1 || v == 2) ? TPieceStyle(v) : psSmartReg);
        return Read::Taken;
      }
      case tgView: {
        const TView v = TView(in.Ranged(1));
        if (b) b->SetView(v);
        return Read::Taken;
      }
      case tgGridLineWidth: {
        const int v = in.Ranged(MaxGridLineWidth);
        if (b) b->SetGridLineWidth(v);
        return Read::Taken;
      }
      case tgGridLineColor: color(&TqxChessBrd::SetGridLineColor); return Read::Taken;
      case tgSquareSize: {
        const int v = in.Ranged(MaxSquareSize);
        if (!TqxChessBrd::TakesSquareSize(v)) return Read::Ignored;
        if (b) b->SetSquareSize(v);
        return Read::Taken;
      }
      case tgLightSquares: color(&TqxChessBrd::SetLightSquares); return Read::Taken;
      case tgDarkSquares: color(&TqxChessBrd::SetDarkSquares); return Read::Taken;
      case tgLightShading: shading(&TqxChessBrd::SetLightShading); return Read::Taken;
      case tgDarkShading: shading(&TqxChessBrd::SetDarkShading); return Read::Taken;
      case tgLightShadingColor: color(&TqxChessBrd::SetLightShadingColor); return Read::Taken;
      case tgDarkShadingColor: color(&TqxChessBrd::SetDarkShadingColor); return Read::Taken;
      case tgLightAutoFit: boolean(&TqxChessBrd::SetLightSquareAutoFit); return Read::Taken;
      case tgDarkAutoFit: boolean(&TqxChessBrd::SetDarkSquareAutoFit); return Read::Taken;
      case tgSquares: {
        in.Need(kSquaresSize);
        for (int i = 0; i < 64; ++i) {
          TSquareInfo s;
          const int32_t piece = in.I32();
          if (piece < 0 || piece > pcMaxCode) throw EZDGFileError(kInvalid);
          s.Piece = piece;
          s.IsLight = in.Bool();
          in.Bytes(3);
          s.Rect.Left = in.I32();
          s.Rect.Top = in.I32();
          s.Rect.Right = in.I32();
          s.Rect.Bottom = in.I32();
          s.Focused = in.Bool();
          s.HighLighted = in.Bool();
          in.Bytes(2);
          s.HLColor = in.U32();
          s.Merged = in.Bool();
          in.Bytes(3);
          if (b) b->Squares[i / 8][i % 8] = s;
        }
        return Read::Taken;
      }
      case tgOrientation: {
        const uint8_t v = in.Ranged(15);
        if (!b) return Read::Taken;
        b->SetCoordenateOrientation(0);
        const std::pair<uint8_t, TCoords> edges[] = {
            {kFileNorth, North}, {kFileEast, East}, {kFileWest, West}, {kFileSouth, South}};
        for (auto [bit, edge] : edges)
          if (v & bit) b->SetCoordenateOrientation(b->GetCoordenateOrientation() | CoordBit(edge));
        return Read::Taken;
      }
      case tgFontColor: {
        const TColor c = in.U32();
        font([&](TBoardFont& f) { f.Color = c; });
        return Read::Taken;
      }
      case tgFontSize: {
        const int v = in.Ranged(MaxFontSize);
        font([&](TBoardFont& f) { f.Size = v; });
        return Read::Taken;
      }
      case tgFontName: {
        const std::string_view n = in.StrToZero();
        font([&](TBoardFont& f) { f.Name = std::string(n); });
        return Read::Taken;
      }
      case tgFontStyle: {
        const unsigned v = in.Ranged(15);
        font([&](TBoardFont& f) { f.Style = v; });
        return Read::Taken;
      }
      case tgCoordBackColor: color(&TqxChessBrd::SetCoordenateBackColor); return Read::Taken;
      case tgCoordCapitals: boolean(&TqxChessBrd::SetCoordenateInCapitals); return Read::Taken;
    }
    const bool header = tag >= tgHeaderText && tag <= tgHeaderText + 7;
    if (!header && !(tag >= tgFooterText && tag <= tgFooterText + 7)) return Read::Unknown;
    THeaderFooterInfo* band = !to ? nullptr : header ? to->Header : to->Footer;
    switch (tag - (header ? tgHeaderText : tgFooterText)) {
      case 0: {
        const std::string_view t = in.Str();
        if (band) band->Text = std::string(t);
        break;
      }
      case 1: {
        const int v = in.Ranged(2);
        if (band) band->Alignment = v;
        break;
      }
      case 2: {
        const TColor c = in.U32();
        if (band) band->Color = c;
        break;
      }
      case 3: {
        const bool v = in.Bool();
        if (band) band->Enabled = v;
        break;
      }
      case 4: {
        const int v = in.Ranged(15);
        if (band) band->Font.Style = v;
        break;
      }
      case 5: {
        const TColor c = in.U32();
        if (band) band->Font.Color = c;
        break;
      }
      case 6: {
        const std::string_view n = in.Str();
        if (band) band->Font.Name = std::string(n);
        break;
      }
      case 7: {
        const int v = in.Ranged(MaxFontSize);
        if (band) band->Font.Size = v;
        break;
      }
    }
    return Read::Taken;
  }

  std::string_view data_;
  std::array<size_t, 256> last_;  // where the payload of each tag's last record starts (kNone: no record)
  std::vector<TBorderInfo> rings_;
};

void TqxChessBrd::LoadFromBytes(const std::string& Data, THeaderFooterInfo& Header, THeaderFooterInfo& Footer) {
  TDiagramReader file(Data);
  file.Check();
  TBitmap light, dark;
  const bool hasLight = file.Picture(tgLightPicture, light);
  const bool hasDark = file.Picture(tgDarkPicture, dark);

  // The whole file is valid: apply it. The rings and the square pictures are what the file holds.
  THeaderFooterInfo header = Header, footer = Footer;
  BeginUpdate();
  struct EndGuard {
    TqxChessBrd* b;
    ~EndGuard() { b->EndUpdate(); }
  } guard{this};
  FBorder->Clear();
  SetLightSquareBitmap(nullptr);
  SetDarkSquareBitmap(nullptr);
  file.Apply(*this, header, footer);
  // The decoded pictures are handed over, not copied.
  if (hasLight) *FLightSquareBitmap = std::move(light);
  if (hasDark) *FDarkSquareBitmap = std::move(dark);
  if (hasLight || hasDark) {
    ++FSquarePictureChanges;
    Invalidate();
  }
  Header = header;
  Footer = footer;
}

bool TqxChessBrd::LoadFromFile(const std::string& FileName, THeaderFooterInfo& Header, THeaderFooterInfo& Footer,
                               platform::TFileStamp* Read) {
  if (!platform::FileExists(FileName)) return false;
  std::string message;
  try {
    const std::string data = ReadDiagramFile(FileName);
    LoadFromBytes(data, Header, Footer);
    if (Read) *Read = platform::TFileStamp::Of(data);
    return true;
  } catch (const EZDGFileError& e) {
    message = e.what();
  } catch (const platform::EInOutError& e) {
    message = platform::FileErrorText(e.ErrorCode);
  } catch (const std::exception& e) {
    message = std::string("Unknown error ocurred: ") + e.what();
  }
  BeepMessageDlg(message, platform::mtError, platform::mbOKOnly, 0);
  return false;
}

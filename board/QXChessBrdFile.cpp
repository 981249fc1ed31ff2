// The diagram file (.ZDG): a sequence of records, each a tag byte and a payload whose size depends on the
// tag. Integers are little-endian, colours 32-bit, Booleans one byte 0 or 1, strings 256-byte fields (a
// length byte, the characters, zeros).
//
// The reader checks every record before anything is applied: the whole file is decoded into a list of
// changes first, and only a file that decodes completely is applied to the board and the caller's header
// and footer. A failed load therefore leaves all three as they were.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "board/QXChessBrd.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"

namespace {

const char kInvalid[] = "Invalid diagram file.";
const char kSignature[] = "\x14"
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
  explicit Reader(const std::string& data) : d_(data) {}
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
  std::string Bytes(size_t n) {
    Need(n);
    std::string s = d_.substr(pos_, n);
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
  std::string Str() {
    std::string f = Bytes(kStringField);
    return f.substr(1, uint8_t(f[0]));
  }
  // A string field read up to its first zero byte, whatever its length byte says.
  std::string StrToZero() {
    std::string f = Bytes(kStringField).substr(1);
    size_t z = f.find('\0');
    return z == std::string::npos ? f : f.substr(0, z);
  }

 private:
  const std::string& d_;
  size_t pos_ = 0;
};

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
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

using Change = std::function<void(TqxChessBrd& b, THeaderFooterInfo& header, THeaderFooterInfo& footer)>;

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

void TqxChessBrd::LoadFromBytes(const std::string& Data, THeaderFooterInfo& Header, THeaderFooterInfo& Footer) {
  Reader in(Data);
  std::vector<Change> changes;
  unsigned version = 0;  // until a version record has been read
  int borderWidth = 0;   // of the rings read so far

  auto color = [&](void (TqxChessBrd::*set)(TColor)) {
    TColor c = in.U32();
    changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { (b.*set)(c); });
  };
  auto boolean = [&](void (TqxChessBrd::*set)(bool)) {
    bool v = in.Bool();
    changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { (b.*set)(v); });
  };
  auto shading = [&](void (TqxChessBrd::*set)(TShading)) {
    TShading v = TShading(in.Ranged(4));
    changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { (b.*set)(v); });
  };
  auto font = [&](std::function<void(TBoardFont&)> edit) {
    changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
      TBoardFont f = b.GetFont();
      edit(f);
      b.SetFont(f);
    });
  };
  auto picture = [&](bool light) {
    // The picture's own file header gives its length.
    in.Need(14);
    std::string head = Data.substr(in.Pos(), 14);
    uint32_t size = Le32(head, 2);
    if (head[0] != 'B' || head[1] != 'M' || size < 14 || size > in.Left()) throw EZDGFileError(kInvalid);
    // The bitmap reader refuses a picture beyond the square pictures' bound from its header, before it
    // takes memory for it; any other malformed picture raises the reader's own error.
    auto bmp = std::make_shared<TBitmap>();
    try {
      bmp->LoadFromStream(in.Bytes(size), SquarePictureBound);
    } catch (const EPictureTooLarge&) {
      throw EZDGFileError(kInvalid);
    }
    changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
      if (light) b.SetLightSquareBitmap(bmp.get());
      else b.SetDarkSquareBitmap(bmp.get());
    });
  };
  auto band = [&](uint8_t field, bool header) {
    auto edit = [&](std::function<void(THeaderFooterInfo&)> e) {
      changes.push_back([=](TqxChessBrd&, THeaderFooterInfo& h, THeaderFooterInfo& f) { e(header ? h : f); });
    };
    switch (field) {
      case 0: {
        std::string t = in.Str();
        edit([=](THeaderFooterInfo& i) { i.Text = t; });
        break;
      }
      case 1: {
        int v = in.Ranged(2);
        edit([=](THeaderFooterInfo& i) { i.Alignment = v; });
        break;
      }
      case 2: {
        TColor c = in.U32();
        edit([=](THeaderFooterInfo& i) { i.Color = c; });
        break;
      }
      case 3: {
        bool v = in.Bool();
        edit([=](THeaderFooterInfo& i) { i.Enabled = v; });
        break;
      }
      case 4: {
        int v = in.Ranged(15);
        edit([=](THeaderFooterInfo& i) { i.Font.Style = v; });
        break;
      }
      case 5: {
        TColor c = in.U32();
        edit([=](THeaderFooterInfo& i) { i.Font.Color = c; });
        break;
      }
      case 6: {
        std::string n = in.Str();
        edit([=](THeaderFooterInfo& i) { i.Font.Name = n; });
        break;
      }
      case 7: {
        int v = in.Ranged(MaxFontSize);
        edit([=](THeaderFooterInfo& i) { i.Font.Size = v; });
        break;
      }
    }
  };

  while (!in.AtEnd()) {
    uint8_t tag = in.Byte();
    switch (tag) {
      case tgSignature:
        if (in.Bytes(kSignatureSize) != std::string(kSignature, kSignatureSize)) throw EZDGFileError(kInvalid);
        break;
      case tgVersion:
        version = in.U16();
        break;
      case tgPieceSize:
        in.Ranged(0);
        changes.push_back([](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { b.SetPieceSize(pzSmall); });
        break;
      case tgPieceStyle: {
        uint8_t v = in.Ranged(9);
        TPieceStyle style = (v == 1 || v == 2) ? TPieceStyle(v) : psSmartReg;
        changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { b.SetPieceStyle(style); });
        break;
      }
      case tgView: {
        TView v = TView(in.Ranged(1));
        changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { b.SetView(v); });
        break;
      }
      case tgGridLineWidth: {
        int v = in.Ranged(MaxGridLineWidth);
        changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { b.SetGridLineWidth(v); });
        break;
      }
      case tgGridLineColor:
        color(&TqxChessBrd::SetGridLineColor);
        break;
      case tgSquareSize: {
        int v = in.Ranged(MaxSquareSize);
        changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { b.SetSquareSize(v); });
        break;
      }
      case tgLightSquares:
        color(&TqxChessBrd::SetLightSquares);
        break;
      case tgDarkSquares:
        color(&TqxChessBrd::SetDarkSquares);
        break;
      case tgLightShading:
        shading(&TqxChessBrd::SetLightShading);
        break;
      case tgDarkShading:
        shading(&TqxChessBrd::SetDarkShading);
        break;
      case tgLightShadingColor:
        color(&TqxChessBrd::SetLightShadingColor);
        break;
      case tgDarkShadingColor:
        color(&TqxChessBrd::SetDarkShadingColor);
        break;
      case tgLightAutoFit:
        boolean(&TqxChessBrd::SetLightSquareAutoFit);
        break;
      case tgDarkAutoFit:
        boolean(&TqxChessBrd::SetDarkSquareAutoFit);
        break;
      case tgSquares: {
        in.Need(kSquaresSize);
        auto squares = std::make_shared<std::vector<TSquareInfo>>(64);
        for (TSquareInfo& s : *squares) {
          int32_t piece = in.I32();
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
        }
        changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
          for (int i = 0; i < 64; ++i) b.Squares[i / 8][i % 8] = (*squares)[size_t(i)];
        });
        break;
      }
      case tgOrientation: {
        uint8_t v = in.Ranged(15);
        changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
          b.SetCoordenateOrientation(0);
          const std::pair<uint8_t, TCoords> edges[] = {
              {kFileNorth, North}, {kFileEast, East}, {kFileWest, West}, {kFileSouth, South}};
          for (auto [bit, edge] : edges)
            if (v & bit) b.SetCoordenateOrientation(b.GetCoordenateOrientation() | CoordBit(edge));
        });
        break;
      }
      case tgFontColor: {
        TColor c = in.U32();
        font([=](TBoardFont& f) { f.Color = c; });
        break;
      }
      case tgFontSize: {
        int v = in.Ranged(MaxFontSize);
        font([=](TBoardFont& f) { f.Size = v; });
        break;
      }
      case tgFontName: {
        std::string n = in.StrToZero();
        font([=](TBoardFont& f) { f.Name = n; });
        break;
      }
      case tgFontStyle: {
        unsigned v = in.Ranged(15);
        font([=](TBoardFont& f) { f.Style = v; });
        break;
      }
      case tgCoordBackColor:
        color(&TqxChessBrd::SetCoordenateBackColor);
        break;
      case tgCoordCapitals:
        boolean(&TqxChessBrd::SetCoordenateInCapitals);
        break;
      case tgBorder: {
        TBorderInfo ring;
        in.Need(12);
        ring.Width = in.I32();
        ring.TopColor = in.U32();
        ring.BottomColor = in.U32();
        // The rings of the file make up the whole border (the list is cleared first).
        if (ring.Width < 0 || ring.Width > MaxBorderWidth - borderWidth) throw EZDGFileError(kInvalid);
        borderWidth += ring.Width;
        changes.push_back([=](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { b.GetBorder().Add(ring); });
        break;
      }
      case tgLightPicture:
        picture(true);
        break;
      case tgDarkPicture:
        picture(false);
        break;
      default:
        if (tag >= tgHeaderText && tag <= tgHeaderText + 7) {
          band(uint8_t(tag - tgHeaderText), true);
        } else if (tag >= tgFooterText && tag <= tgFooterText + 7) {
          band(uint8_t(tag - tgFooterText), false);
        } else if (version <= 200) {
          throw EZDGFileError(kInvalid);
        }
        // A later version's record that this reader does not know: only its tag byte is skipped.
        break;
    }
  }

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
  for (const Change& c : changes) c(*this, header, footer);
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

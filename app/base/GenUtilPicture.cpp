// The diagram picture: composing, writing picture files, stretching onto canvases, and the conversions
// between header and footer records and fonts.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/base/GenUtil.h"
#include "gif/GIFPicture.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"
#include "platform/qt/JpegWrite.h"
#include "platform/qt/Printing.h"

namespace {

// Samples whose height is a band's text height: the composer's and the one the batch captures size with.
const char* const kComposeSample = "TgQ\xCAj\xE7p";  // TgQÊjçp
const char* const kHeightSample = "gLI\xE7\xCA";     // gLIçÊ

// Where a band's text starts: at 0 when it does not fit, else by the alignment (other values: left).
int BandTextX(int width, int textWidth, int alignment) {
  if (width <= textWidth) return 0;
  switch (alignment) {
    case 1: return (width - textWidth) / 2;
    case 2: return width - textWidth;
    default: return 0;
  }
}

}  // namespace

void HeaderFooterToFont(const THeaderFooterInfo& info, TFont& font) {
  font.Charset = DEFAULT_CHARSET;
  font.Color = info.Font.Color;
  font.Name = info.Font.Name;
  font.Size = info.Font.Size;
  // Subtracting, not taking remainders: numbers above 15 give strike-out, underline and italic.
  int v = info.Font.Style;
  TFontStyles st = 0;
  if (v >= 8) {
    st |= fsStrikeOut;
    v -= 8;
  }
  if (v >= 4) {
    st |= fsUnderline;
    v -= 4;
  }
  if (v >= 2) {
    st |= fsItalic;
    v -= 2;
  }
  if (v == 1) st |= fsBold;
  font.Style = st;
}

void FontToHeaderFooter(THeaderFooterInfo& info, const TFont& font) {
  info.Font.Color = font.Color;
  info.Font.Name = font.Name;
  info.Font.Size = font.Size;
  info.Font.Style = FontStylesToInt(font.Style);
}

int HeaderFooterTextHeight(const THeaderFooterInfo& info) {
  TBitmap scratch(1, 1, pf24bit);
  HeaderFooterToFont(info, scratch.Canvas().Font);
  return scratch.Canvas().TextHeight(kHeightSample);
}

TFontStyles IntToFontStyles(int value) {
  TFontStyles st = 0;
  if (value >= 8) {
    st |= fsStrikeOut;
    value %= 8;
  }
  if (value >= 4) {
    st |= fsUnderline;
    value %= 4;
  }
  if (value >= 2) {
    st |= fsItalic;
    value %= 2;
  }
  if (value >= 1) st |= fsBold;
  return st;
}

int FontStylesToInt(TFontStyles styles) {
  return ((styles & fsBold) ? 1 : 0) + ((styles & fsItalic) ? 2 : 0) + ((styles & fsUnderline) ? 4 : 0) +
         ((styles & fsStrikeOut) ? 8 : 0);
}

void StretchBitmapToCanvas(TCanvas& canvas, const TRect& rect, const TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  TCopyMode mode = canvas.CopyMode;
  canvas.CopyMode = SRCCOPY;
  canvas.CopyRect(rect, bitmap.Canvas(), TRect(0, 0, bitmap.Width(), bitmap.Height()));
  canvas.CopyMode = mode;
}

void StretchBitmapToCanvas(platform::IPrinterCanvas& canvas, const TRect& rect, const TBitmap& bitmap) {
  if (bitmap.Empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  if (rect.Width() == bitmap.Width() && rect.Height() == bitmap.Height()) {
    canvas.StretchDraw(rect, bitmap);
    return;
  }
  TBitmap stretched(rect.Width(), rect.Height(), pf24bit);
  StretchBitmapToCanvas(stretched.Canvas(), TRect(0, 0, rect.Width(), rect.Height()), bitmap);
  canvas.StretchDraw(rect, stretched);
}

void ComposeDiagramBitmap(TqxChessBrd& board, TBitmap& bitmap, bool scaled, bool sound) {
  // With the image scale the picture is composed in the scratch bitmap and stretched into the caller's
  // bitmap, so the large result is written once and never copied.
  TBitmap scratch(0, 0, pf24bit);
  if (sound) PlayWave("camra2.wav");
  bitmap.SetPixelFormat(pf24bit);
  const bool resample = scaled && ProgramSettings.ImageScaleIndex != 4;
  TBitmap& picture = resample ? scratch : bitmap;
  const THeaderFooterInfo& header = BoardSettings.Header;
  const THeaderFooterInfo& footer = BoardSettings.Footer;
  TCanvas& canvas = picture.Canvas();
  TFont headerFont, footerFont;
  int hH = 0, hW = 0, fH = 0, fW = 0;
  if (header.Enabled) {
    HeaderFooterToFont(header, headerFont);
    canvas.Font = headerFont;
    hH = canvas.TextHeight(kComposeSample);
    hW = canvas.TextWidth(header.Text);
  }
  if (footer.Enabled) {
    HeaderFooterToFont(footer, footerFont);
    canvas.Font = footerFont;
    fH = canvas.TextHeight(kComposeSample);
    fW = canvas.TextWidth(footer.Text);
  }
  canvas.Brush.Color = board.GetCoordenateBackColor();
  canvas.Brush.Style = bsSolid;
  const int W = board.GetWidth();
  const int H = board.GetHeight() + (header.Enabled ? hH + 4 : 0) + (footer.Enabled ? fH + 4 : 0);
  picture.SetSize(W, H);
  canvas.FillRect(TRect(0, 0, W, H));

  if (header.Enabled) {
    canvas.Font = headerFont;
    canvas.TextRect(TRect(0, 0, W, hH + 2), BandTextX(W, hW, header.Alignment), 0, header.Text);
  }
  const int y0 = header.Enabled ? hH + 4 : 0;
  // Unselecting does not repaint the board by itself: ask for it, so the board on screen shows no selection
  // that the picture (and the model) no longer holds.
  const bool selected = board.FocusedCount() > 0;
  board.UnfocusAll();
  board.DrawTo(picture, 0, y0);
  if (selected) board.Redraw();
  if (footer.Enabled) {
    const int top = board.GetHeight() + y0;
    canvas.Font = footerFont;
    canvas.TextRect(TRect(0, top, W, H), BandTextX(W, fW, footer.Alignment), top + 4, footer.Text);
  }

  if (resample) {
    const double factor = ProgramSettings.ImageScaleFactor;  // the single-precision value, widened
    const int sw = RoundAway(W * factor), sh = RoundAway(H * factor);
    bitmap.Clear();
    bitmap.SetSize(sw, sh);
    StretchBitmapToCanvas(bitmap.Canvas(), TRect(0, 0, sw, sh), scratch);
  }
}

void FindTransparentPoint(const TqxChessBrd& board, const TBitmap& bitmap, TPoint& point) {
  const int W = bitmap.Width(), H = bitmap.Height();
  const TCoordenateOrientation o = board.GetCoordenateOrientation();
  if (BoardSettings.Header.Enabled) point = TPoint(0, 0);
  else if (BoardSettings.Footer.Enabled) point = TPoint(0, H - 1);
  else if (o & (CoordBit(North) | CoordBit(West))) point = TPoint(0, 0);
  else if (o & CoordBit(East)) point = TPoint(W - 1, 0);
  else if (o & CoordBit(South)) point = TPoint(0, H - 1);
  else point = TPoint(-1, -1);
}

namespace {

// The GIF file of the picture.
std::string GifBytes(const TqxChessBrd& board, TBitmap& bitmap, uint8_t colorIndex, bool transparent) {
  TGIFPicture gif;
  switch (colorIndex) {
    case 0:
      gif.ReduceMethod = rdMonochrome;
      gif.DitherKind = dkNearest;
      break;
    case 1:
      gif.ReduceMethod = rdOctree;
      gif.DitherKind = dkFloydSteinberg;
      gif.SetColorBits(4);
      break;
    default:
      gif.ReduceMethod = rdOctree;
      gif.DitherKind = dkFloydSteinberg;
      gif.SetColorBits(8);
      break;
  }
  gif.EncoderKind = ekRLE;
  gif.Assign(bitmap);
  TGIFSubImage* frame = gif.Frame(0);
  TGIFGraphicControlExtension* gce = nullptr;
  TColor transparentColour = clBlack;
  if (transparent && frame) {
    TPoint p;
    FindTransparentPoint(board, bitmap, p);
    if (p.X >= 0 && p.Y >= 0) {
      gce = new TGIFGraphicControlExtension(frame);
      gce->SetTransparencyFlag(true);
      const uint8_t index = frame->PixelIndex(p.X, p.Y);
      gce->SetTransparentIndex(index);
      frame->Extensions().AppendItem(gce);
      if (TGIFColorMap* map = frame->EffectiveColorMap()) transparentColour = map->GetEntryColor(index);
    }
  }
  gif.CompactColorMaps();
  // Compaction gives the transparent pixels an entry of their own, coloured black. It gets the reference
  // pixel's colour back, so a program that ignores transparency shows the band or strip as it is.
  if (gce && gce->TransparencyFlag()) {
    TGIFColorMap& map = frame->LocalColorMap().Count() > 0 ? frame->LocalColorMap() : gif.GlobalColorMap();
    if (gce->TransparentIndex() < map.Count())
      map[gce->TransparentIndex()] = TGIFColorMap::ColorToTriple(transparentColour);
  }
  std::ostringstream out;
  gif.SaveToStream(out);
  return out.str();
}

}  // namespace

void SaveDiagramImage(const TqxChessBrd& board, TBitmap& bitmap, const std::string& fileName, uint8_t fileType,
                      uint8_t colorIndex, bool transparent, const platform::TFileStamp& expected) {
  std::string bytes;
  switch (fileType) {
    case ftGIF: bytes = GifBytes(board, bitmap, colorIndex, transparent); break;
    case ftJPEG: bytes = platform::EncodeJpeg(bitmap, ProgramSettings.JPGQuality); break;
    case ftBMP: {
      static const TPixelFormat kDepths[] = {pf1bit, pf4bit, pf8bit, pf24bit};
      if (colorIndex > 3) return;
      bitmap.SetPixelFormat(kDepths[colorIndex]);
      bytes = bitmap.SaveToStream();
      break;
    }
    default: return;
  }
  platform::WriteFileAtomic(fileName, bytes, 0666, expected);
}

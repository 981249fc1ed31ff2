// Frames: placement in the image, pixel access, copying bitmaps of every pixel format and other frames,
// transparency masks, the version a frame needs and how it is written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFPicture.h"
#include "tests/gif/test_gif_encode_util.h"

namespace {

// Copies row y of the frame's index buffer, Width() bytes starting at RowPixels(y).
std::vector<uint8_t> Row(TGIFSubImage& f, int y) {
  return std::vector<uint8_t>(f.RowPixels(y), f.RowPixels(y) + f.Width());
}

// Runs fn and returns the GIFException message, or an empty string when nothing was thrown.
std::string Raised(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const GIFException& e) {
    return e.what();
  }
  return "";
}

// A new frame has no size, so EnsurePixels throws. At 10 by 5 the buffer has 50 bytes, and
// RowPixels(4)[9] is byte 4*10+9 = 49, which is the pixel PixelIndex(9, 4) reads.
TEST(GifFrame, NewFrameAndPixelBlock) {
  TGIFPicture pic;
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  EXPECT_TRUE(f->IsEmpty());
  EXPECT_EQ(f->RequiredVersion(), vl87a);
  EXPECT_EQ(Raised([&] { f->EnsurePixels(); }), "Image is empty");
  f->SetWidth(10);
  f->SetHeight(5);
  EXPECT_EQ(f->DataSize(), 50u);
  f->RowPixels(4)[9] = 7;
  EXPECT_EQ(f->PixelIndex(9, 4), 7);
  f->SetWidth(12);  // a new size starts again from zeros
  EXPECT_EQ(f->DataSize(), 60u);
  EXPECT_EQ(std::vector<uint8_t>(f->Data(), f->Data() + 60), std::vector<uint8_t>(60, 0));
  // Coordinates must lie in 0..Width-1 and 0..Height-1, now 12 by 5. That puts x 12 and y 5 one
  // step outside.
  for (auto [x, y] : {std::pair{12, 0}, std::pair{0, 5}, std::pair{-1, 0}, std::pair{0, -1}})
    EXPECT_EQ(Raised([&] { f->PixelIndex(x, y); }), "Invalid pixel coordinates") << x << "," << y;
}

TEST(GifFrame, PlacementGrowsTheImage) {
  TGIFPicture pic;
  std::vector<std::string> warnings;
  pic.OnWarningMessage = [&](const void*, int, const std::string& t) { warnings.push_back(t); };
  auto* first = new TGIFSubImage(&pic);
  pic.AddFrame(first);
  first->PlaceFrame(0, 0, 12, 4);  // a new image takes the first frame's extent silently
  EXPECT_TRUE(warnings.empty());
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  // Placed at x 5 with width 10, the frame reaches x 15, past the 12-wide image, so the width
  // grows to 15. The height stays 4 because 3 rows fit, and both warnings are raised.
  f->PlaceFrame(5, 0, 10, 3);
  EXPECT_EQ(pic.Width(), 15);
  EXPECT_EQ(pic.Height(), 4);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                "Image exceeds Logical Screen size"}));
}

TEST(GifFrame, CopiesPaletteBitmaps) {
  TGIFPicture pic;
  struct Case {
    TPixelFormat Format;
    std::vector<uint8_t> RowBytes;
    int Width;
    std::vector<uint8_t> Pixels;
    int Colors;
  };
  // Only row 1 is filled from RowBytes. 4-bit rows hold two pixels per byte, high nibble first, so
  // 0x12 0x34 gives 1, 2, 3, 4. 1-bit rows hold eight pixels per byte, high bit first, so 0xA0
  // gives 1,0,1,0,0,0,0,0. The frame table takes the full palette size of 16, 2 or 256.
  const Case cases[] = {
      {pf4bit, {0x12, 0x34}, 4, {1, 2, 3, 4}, 16},
      {pf1bit, {0xA0}, 8, {1, 0, 1, 0, 0, 0, 0, 0}, 2},
      {pf8bit, {9, 200, 0}, 3, {9, 200, 0}, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Format));
    TBitmap bmp(c.Width, 2, c.Format);
    std::copy(c.RowBytes.begin(), c.RowBytes.end(), bmp.ScanLine(1));
    TGIFPicture p;
    p.Assign(bmp);
    TGIFSubImage* f = p.Frame(0);
    EXPECT_EQ(Row(*f, 1), c.Pixels);
    EXPECT_EQ(f->ColorMap().Count(), c.Colors);
    // Entry 1 of the frame's table converts back to the bitmap's palette entry 1.
    EXPECT_EQ(TGIFColorMap::TripleToColor(f->ColorMap()[1]), bmp.Palette()[1]);
    EXPECT_EQ(p.Width(), c.Width);
  }
}

TEST(GifFrame, CopiesTrueColourBitmaps) {
  TBitmap bmp(3, 2, pf24bit);
  bmp.SetPixel(0, 0, clRed);
  bmp.SetPixel(1, 0, clRed);
  bmp.SetPixel(2, 0, clBlue);
  for (int x = 0; x < 3; ++x) bmp.SetPixel(x, 1, clBlue);
  // With rdNone, red at (0,0) becomes entry 0 and blue becomes entry 1, for both the 24-bit and
  // the 32-bit source.
  for (auto format : {pf24bit, pf32bit}) {
    TBitmap src(bmp);
    src.SetPixelFormat(format);
    TGIFPicture pic;
    pic.ReduceMethod = rdNone;
    pic.Assign(src);
    TGIFSubImage* f = pic.Frame(0);
    EXPECT_EQ(Row(*f, 0), (std::vector<uint8_t>{0, 0, 1}));
    ASSERT_EQ(f->ColorMap().Count(), 2);
    EXPECT_EQ(f->ColorMap()[0], (TGIFColor{0xFF, 0, 0}));
    EXPECT_EQ(f->ColorMap()[1], (TGIFColor{0, 0, 0xFF}));
  }
  // more than 256 colours without reduction
  TBitmap many(300, 1, pf24bit);
  // uint8_t(x) wraps at 256 while x/256 then becomes 1, so all 300 colours differ, more than a
  // 256-entry table can hold.
  for (int x = 0; x < 300; ++x) many.SetPixel(x, 0, RGB(uint8_t(x), uint8_t(x / 256), 0));
  TGIFPicture pic;
  pic.ReduceMethod = rdNone;
  int lastEnding = -1;
  pic.OnProgress = [&](const void*, TProgressStage s, int pct, bool, const TRect&, const std::string&) {
    if (s == psEnding) lastEnding = pct;
  };
  // The overflow throws, and the last progress report at the ending stage carries 0 percent.
  EXPECT_EQ(Raised([&] { pic.Assign(many); }), "Color table overflow");
  EXPECT_EQ(lastEnding, 0);
}

// White is the bitmap's transparent colour. The frame gets a control extension whose index is a
// black entry that the white pixels use, while red keeps another index. Transparency needs GIF89a.
TEST(GifFrame, TransparentBitmapGetsAGraphicControl) {
  TBitmap bmp(4, 2, pf24bit);
  bmp.Canvas().Brush.Color = clWhite;
  bmp.Canvas().FillRect(TRect(0, 0, 4, 2));
  bmp.SetPixel(1, 0, clRed);
  bmp.SetPixel(2, 1, clGreen);
  bmp.SetTransparent(true);
  bmp.SetTransparentColor(clWhite);
  TGIFPicture pic;
  pic.ReduceMethod = rdNone;
  pic.Assign(bmp);
  TGIFSubImage* f = pic.Frame(0);
  ASSERT_NE(f->GraphicControlExtension(), nullptr);
  EXPECT_TRUE(f->Transparent());
  const int t = f->GraphicControlExtension()->TransparentIndex();
  EXPECT_EQ(f->ColorMap()[t], (TGIFColor{0, 0, 0}));
  EXPECT_EQ(f->PixelIndex(0, 0), t);
  EXPECT_NE(f->PixelIndex(1, 0), t);
  EXPECT_EQ(f->RequiredVersion(), vl89a);

  // A table that is already full stays opaque.
  TBitmap full(256, 1, pf8bit);
  for (int x = 0; x < 256; ++x) full.SetPixelIndex(x, 0, x);
  full.SetTransparent(true);
  full.SetTransparentColor(full.Palette()[0]);
  TGIFPicture p2;
  p2.Assign(full);
  EXPECT_EQ(p2.Frame(0)->GraphicControlExtension(), nullptr);
  EXPECT_FALSE(p2.Frame(0)->Transparent());
}

TEST(GifFrame, RequiredVersionAndDescriptorFlags) {
  TGIFPicture pic;
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  f->SetWidth(3);
  f->SetHeight(3);
  f->ColorMap().AppendColor(clRed);
  f->ColorMap().AppendColor(clBlue);
  f->ColorMap().AppendColor(clLime);
  f->SetInterlaced(true);
  EXPECT_EQ(f->RequiredVersion(), vl87a);
  // Interlacing alone still needs only 87a. Packed 0x81 is the local-table flag 0x80 plus size
  // field 1, because 2^(1+1) = 4 entries hold the 3 colours.
  f->UpdateDescriptorFlags();
  // a local table clears the interlace bit: the rows are then written in plain order
  EXPECT_EQ(f->Packed(), 0x81);
  f->ColorMap().SetSorted(true);
  EXPECT_EQ(f->RequiredVersion(), vl89a);
  f->UpdateDescriptorFlags();
  // The sorted flag adds 0x20, which gives 0xA1, and it is why the version rose to 89a.
  EXPECT_EQ(f->Packed(), 0xA1);
  for (int y = 0; y < 3; ++y) f->RowPixels(y)[0] = uint8_t(y);
  std::ostringstream out;
  pic.SaveToStream(out);
  // The first pixel of row y holds y, so FileOrderLines[1][0] being 1 shows that row 1 was written
  // second, in plain order.
  const auto img = GiflibDecode(out.str());
  ASSERT_TRUE(img.Ok);
  EXPECT_EQ(img.FileOrderLines[1][0], 1);
}

// The copy gets new extension objects: its control extension differs from gce, points back at
// copy, and keeps index 2 and the transparency flag. The comment keeps its line.
TEST(GifFrame, CopyingAFrameCopiesItsExtensions) {
  TGIFPicture pic;
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  f->SetWidth(4);
  f->SetHeight(2);
  f->RowPixels(1)[3] = 2;
  for (int i = 0; i < 3; ++i) f->ColorMap().AppendColor(RGB(uint8_t(i), 0, 0));
  auto* gce = new TGIFGraphicControlExtension(f);
  f->Extensions().AppendItem(gce);
  gce->SetTransparencyFlag(true);
  gce->SetTransparentIndex(2);
  auto* c = new TGIFCommentExtension(f);
  c->CommentLines = {"hello"};
  f->Extensions().AppendItem(c);

  TGIFSubImage copy(&pic);
  copy.Assign(f);
  EXPECT_EQ(copy.PixelIndex(3, 1), 2);
  EXPECT_EQ(copy.ColorMap().Count(), 3);
  ASSERT_EQ(copy.Extensions().ItemCount(), 2u);
  ASSERT_NE(copy.GraphicControlExtension(), nullptr);
  EXPECT_NE(copy.GraphicControlExtension(), gce);
  EXPECT_EQ(copy.GraphicControlExtension()->Frame(), &copy);
  EXPECT_EQ(copy.GraphicControlExtension()->TransparentIndex(), 2);
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(dynamic_cast<TGIFCommentExtension*>(copy.Extensions().Extension(1))->CommentLines,
            std::vector<std::string>{"hello"});
}

// A frame with no size writes no descriptor or image data. Only its comment is written: 0x21 0xFE,
// a 1-byte sub-block "x", and the zero terminator.
TEST(GifFrame, EmptyFrameWritesOnlyItsExtensions) {
  TGIFPicture pic;
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  auto* c = new TGIFCommentExtension(f);
  c->CommentLines = {"x"};
  f->Extensions().AppendItem(c);
  std::ostringstream out;
  f->SaveToStream(out);
  EXPECT_EQ(out.str(), std::string("\x21\xFE\x01x\x00", 5));
}

}  // namespace

// The image object and the file writer: defaults, header bytes, version choice, size limits, copying and
// progress; and the editor's road (a true-colour bitmap, compacted tables, run-length data) read by giflib.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFPicture.h"
#include "platform/Files.h"
#include "tests/gif/test_gif_encode_util.h"

namespace {

// Writes the whole file into a string; any GIFException from saving reaches the caller.
std::string Save(TGIFPicture& pic) {
  std::ostringstream out;
  pic.SaveToStream(out);
  return out.str();
}

// An image with a global table of n greys and one frame of w × h pixels (pixel (x, y) = (x + y) mod n).
void MakeImage(TGIFPicture& pic, int n, int w, int h) {
  // Entry i is grey i·7, so with 16 entries the brightest is 105.
  for (int i = 0; i < n; ++i) pic.GlobalColorMap().AppendColor(RGB(uint8_t(i * 7), uint8_t(i * 7), uint8_t(i * 7)));
  auto* frame = new TGIFSubImage(&pic);
  frame->SetWidth(w);
  frame->SetHeight(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame->RowPixels(y)[x] = uint8_t((x + y) % n);
  pic.AddFrame(frame);
}

TEST(GifWriter, NewImageDefaults) {
  TGIFPicture pic;
  EXPECT_EQ(pic.Width(), 0);
  EXPECT_EQ(pic.Height(), 0);
  EXPECT_TRUE(pic.Empty());
  // Checked as raw values; the test does not interpret them.
  EXPECT_EQ(pic.DrawOptions, 0x060F);
  EXPECT_EQ(pic.ReduceMethod, 6);
  EXPECT_EQ(pic.ColorBits(), 8);
  EXPECT_EQ(pic.DitherKind, 0);
  EXPECT_EQ(pic.EncoderKind, ekLZW);
  EXPECT_EQ(pic.PainterPriority, 3);
  EXPECT_EQ(pic.PlaybackSpeed, 100);
  EXPECT_EQ(pic.PaintBackground, 0x1FFFFFFFu);
  TGIFPicture other;
  // Two freshly made pictures with the same defaults do not compare equal; a picture only equals
  // itself.
  EXPECT_FALSE(pic.Equals(other));
  EXPECT_TRUE(pic.Equals(pic));
}

TEST(GifWriter, SavingWithoutFramesWritesNothing) {
  TGIFPicture pic;
  std::vector<int> endings;
  // Every report during the save must carry the text "Saving...".
  pic.OnProgress = [&](const void*, TProgressStage s, int pct, bool, const TRect&, const std::string& text) {
    EXPECT_EQ(text, "Saving...");
    if (s == psEnding) endings.push_back(pct);
  };
  std::ostringstream out;
  try {
    // No frames means no version can be chosen, so saving throws before writing any byte. One
    // ending report at 0 percent is still sent.
    pic.SaveToStream(out);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Unsupported GIF version");
  }
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(endings, std::vector<int>{0});
}

TEST(GifWriter, HeaderBytesAndVersion) {
  struct Case {
    const char* Name;
    int Colors;
    bool Sorted, Extension;
    const char* Version;
    uint8_t Packed;
    size_t TableBytes;
  };
  // Table bytes are 3 per entry: 16 colours take 48. With 5 colours the table is padded to 8
  // entries, 24 bytes. Only the extension, not the sort bit, switches the header to 89a.
  const Case cases[] = {
      {"16 colours", 16, false, false, "87a", 0xB3, 48},
      // the global sort bit alone does not ask for 89a
      {"16 sorted", 16, true, false, "87a", 0xBB, 48},
      {"with extension", 16, false, true, "89a", 0xB3, 48},
      // 5 entries: size bits 2, eight entries written, three of them black
      {"5 colours", 5, false, false, "87a", 0xA2, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGIFPicture pic;
    MakeImage(pic, c.Colors, 164, 94);
    pic.GlobalColorMap().SetSorted(c.Sorted);
    if (c.Extension) pic.Frame(0)->Extensions().AppendItem(new TGIFGraphicControlExtension(pic.Frame(0)));
    const std::string s = Save(pic);
    ASSERT_GT(s.size(), 13u);
    EXPECT_EQ(s.substr(0, 6), std::string("GIF") + c.Version);
    // The logical screen's width and height as 16-bit little-endian values, from the 164 × 94
    // frame.
    EXPECT_EQ(s.substr(6, 4), std::string("\xA4\x00\x5E\x00", 4));
    EXPECT_EQ(uint8_t(s[10]), c.Packed);
    // The file must end with the GIF trailer byte.
    EXPECT_EQ(s.back(), ';');
    if (c.Colors == 5) {
      // After the 13 header bytes, 5 colours take 15 bytes; the three padding entries follow as 9
      // zero bytes.
      EXPECT_EQ(s.substr(13 + 15, 9), std::string(9, '\0'));
    }
    // The image descriptor follows the 13-byte header, the global table and, when present, the
    // 8-byte graphic control extension block.
    const size_t descriptor = 13 + c.TableBytes + (c.Extension ? 8 : 0);
    EXPECT_EQ(s[descriptor], ',');
    const auto img = GiflibDecode(s);
    ASSERT_TRUE(img.Ok);
    // giflib's decoding must reproduce the frame's indices byte for byte.
    EXPECT_EQ(img.Pixels, std::vector<uint8_t>(pic.Frame(0)->Data(), pic.Frame(0)->Data() + 164 * 94));
  }
}

TEST(GifWriter, ColorBitsRange) {
  TGIFPicture pic;
  // 3 and 8 are the ends of the accepted range.
  for (int ok : {3, 8}) {
    pic.SetColorBits(ok);
    EXPECT_EQ(pic.ColorBits(), ok);
  }
  for (int bad : {2, 9}) {
    try {
      pic.SetColorBits(bad);
      FAIL();
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), "Invalid Bits Per Pixel value");
    }
    // A rejected value leaves the last accepted one, 8, in place.
    EXPECT_EQ(pic.ColorBits(), 8);
  }
}

TEST(GifWriter, SizesAbove65535AreRefused) {
  TGIFPicture pic;
  auto* frame = new TGIFSubImage(&pic);
  pic.AddFrame(frame);
  frame->SetWidth(65535);
  EXPECT_EQ(pic.Width(), 65535);
  // Reset to 0 so the refused calls below cannot be blamed on an earlier size.
  frame->SetWidth(0);
  EXPECT_THROW(frame->SetWidth(65536), GIFException);
  // Left edge 1 plus width 65535 ends at 65536.
  EXPECT_THROW(frame->PlaceFrame(1, 0, 65535, 1), GIFException);  // reaches past 65535
  EXPECT_THROW(frame->SetHeight(-1), GIFException);
  EXPECT_THROW(pic.SetWidth(70000), GIFException);
  // Each refused call left the frame unchanged.
  EXPECT_EQ(frame->Width(), 0);
  TBitmap wide(65536, 1, pf8bit);
  TGIFPicture other;
  // Assigning a bitmap wider than 65535 is refused just like direct sizing.
  EXPECT_THROW(other.Assign(wide), GIFException);
}

TEST(GifWriter, ShrinkingBelowAFrameIsRefused) {
  TGIFPicture pic;
  // One frame of 20 × 10; the picture may not shrink below it, but it may grow.
  MakeImage(pic, 4, 20, 10);
  try {
    pic.SetWidth(19);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Image width too small for contained frames");
  }
  EXPECT_THROW(pic.SetHeight(9), GIFException);
  EXPECT_EQ(pic.Width(), 20);
  pic.SetWidth(30);
  EXPECT_EQ(pic.Width(), 30);
}

TEST(GifWriter, CopyingAnImage) {
  TGIFPicture src;
  // Three frames, 10, 11 and 12 wide, all 5 high.
  for (int i = 0; i < 3; ++i) MakeImage(src, 4, 10 + i, 5);
  src.DitherKind = TGIFDitherKind(1);
  src.SetColorBits(4);
  src.EncoderKind = ekRLE;
  std::vector<std::string> texts;
  src.OnProgress = [&](const void*, TProgressStage, int pct, bool, const TRect&, const std::string& text) {
    texts.push_back(text + std::to_string(pct));
  };
  TGIFPicture dst;
  dst.Assign(&src);
  EXPECT_EQ(dst.Frames().ItemCount(), 3u);
  EXPECT_EQ(dst.DitherKind, 1);
  // Frames and DitherKind are copied, but ColorBits and EncoderKind come back at their defaults
  // (8, LZW).
  EXPECT_EQ(dst.ColorBits(), 8);
  EXPECT_EQ(dst.EncoderKind, ekLZW);
  EXPECT_FALSE(dst.OnProgress);  // the source's handler was used during the copy only
  // One report before the first frame, then one per frame at round(100·k/3) = 33, 67, 100, then a
  // closing 100.
  EXPECT_EQ(texts, (std::vector<std::string>{"Copying...0", "Copying...33", "Copying...67", "Copying...100",
                                             "Copying...100"}));
  // Frame 2 is 12 × 5 = 60 bytes.
  EXPECT_EQ(std::vector<uint8_t>(dst.Frame(2)->Data(), dst.Frame(2)->Data() + 60),
            std::vector<uint8_t>(src.Frame(2)->Data(), src.Frame(2)->Data() + 60));
}

TEST(GifWriter, SaveReportsProgressPerFrame) {
  TGIFPicture pic;
  MakeImage(pic, 4, 8, 8);
  MakeImage(pic, 4, 8, 8);
  std::vector<std::pair<int, int>> reports;
  pic.OnProgress = [&](const void*, TProgressStage s, int pct, bool, const TRect&, const std::string&) {
    reports.push_back({int(s), pct});
  };
  Save(pic);
  // For two frames: a start report at 0, one report per frame at 50 and 100, and a closing report
  // at 100.
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 0}, {1, 50}, {1, 100}, {2, 100}}));
}

// The editor's road: a true-colour diagram-like bitmap, transparency through a graphic control extension,
// compacted tables, run-length data.
TEST(GifWriter, EditorRoadDecodesInGiflib) {
  TBitmap bmp(97, 61, pf24bit);
  const TColor colours[] = {clWhite, clBlack, RGB(181, 136, 99), RGB(240, 217, 181)};
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) bmp.SetPixel(x, y, colours[(x / 12 + y / 12) % 2 + ((x % 11 == 0) ? 2 : 0)]);
  struct Case {
    TGIFEncoderKind Kind;
    TGIFReduceMethod Reduce;
  };
  // Run-length and LZW on the exact colours, plus run-length after reduction to the web table.
  for (auto [kind, reduce] : {Case{ekRLE, rdNone}, Case{ekLZW, rdNone}, Case{ekRLE, rdWeb216}}) {
    SCOPED_TRACE(int(reduce));
    TGIFPicture pic;
    pic.ReduceMethod = reduce;
    pic.EncoderKind = kind;
    pic.Assign(bmp);
    TGIFSubImage* f = pic.Frame(0);
    auto* gce = new TGIFGraphicControlExtension(f);
    gce->SetTransparencyFlag(true);
    // Whatever index the top-left pixel received becomes transparent.
    gce->SetTransparentIndex(f->PixelIndex(0, 0));
    f->Extensions().AppendItem(gce);
    // Compacted before saving, so the table written is the one checked below.
    pic.CompactColorMaps();
    const std::string s = Save(pic);
    // 89a because of the graphic control extension.
    EXPECT_EQ(s.substr(0, 6), "GIF89a");
    const auto img = GiflibDecode(s);
    ASSERT_TRUE(img.Ok);
    EXPECT_EQ(img.Pixels, std::vector<uint8_t>(f->Data(), f->Data() + f->DataSize()));
    // After reduction to the web table, colours no longer match the bitmap exactly.
    if (reduce != rdNone) continue;
    // Every pixel of giflib's decoding names the bitmap's colour in the written global table.
    const auto& table = pic.GlobalColorMap();
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) {
        const uint8_t index = img.Pixels[size_t(y) * 97 + size_t(x)];
        ASSERT_LT(index, table.Count());
        // Every pixel with the top-left colour must carry the transparent index; all others must
        // name their exact colour.
        if (bmp.GetPixel(x, y) == bmp.GetPixel(0, 0)) ASSERT_EQ(index, gce->TransparentIndex());
        else ASSERT_EQ(TGIFColorMap::TripleToColor(table[index]), bmp.GetPixel(x, y));
      }
  }
}

}  // namespace

namespace {

TEST(GifWriter, FilesRoundTrip) {
  const std::string dir = testing::TempDir() + "gif_writer_files";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/picture.gif";
  TGIFPicture pic;
  MakeImage(pic, 16, 30, 20);
  pic.SaveToFile(path);
  TGIFPicture back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Frames().ItemCount(), 1u);
  // 30 × 20 = 600 indices must survive the save and the reload.
  EXPECT_EQ(std::vector<uint8_t>(back.Frame(0)->Data(), back.Frame(0)->Data() + 600),
            std::vector<uint8_t>(pic.Frame(0)->Data(), pic.Frame(0)->Data() + 600));
  // A failed save leaves the old file whole.
  TGIFPicture empty;
  // Saving an empty picture throws; reloading the path shows the earlier file still loads with its
  // one frame.
  EXPECT_THROW(empty.SaveToFile(path), GIFException);
  back.LoadFromFile(path);
  EXPECT_EQ(back.Frames().ItemCount(), 1u);
  // A missing file raises the platform's I/O error, not a GIFException.
  EXPECT_THROW(back.LoadFromFile(dir + "/missing.gif"), platform::EInOutError);
  std::filesystem::remove_all(dir);
}

}  // namespace

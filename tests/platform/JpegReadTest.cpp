// The JPEG reader: decoded pixels against Qt's own JPEG reader for grey, colour and Adobe CMYK pictures,
// every kind of broken stream raised as an invalid picture without touching the target bitmap, and the
// caller's bound: scaled decoding, and pictures refused from their header before any pixel buffer.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/Files.h"
#include "platform/qt/JpegRead.h"
#include "tests/common/JpegScans.h"
#include "tests/common/PictureFixtures.h"

namespace {

using picturetest::Compress;

// A test picture in the given colour space, written with libjpeg (quality 95). Pixels follow a pattern
// with edges and gradients so a wrong channel order or row stride shows.
std::string Encode(int w, int h, J_COLOR_SPACE space, bool adobeCmyk = true, bool progressive = false) {
  const int comps = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
  std::vector<unsigned char> px(size_t(w) * h * comps);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comps; ++c)
        px[(size_t(y) * w + x) * comps + c] = (unsigned char)(((x * (c + 3) + y * (5 - c)) * 7) & 0xFF);
  return Compress(
      w, h, space, comps, [&](int y) { return px.data() + size_t(y) * w * comps; },
      [&](jpeg_compress_struct& ci) {
        if (space == JCS_CMYK) ci.write_Adobe_marker = adobeCmyk;
        jpeg_set_quality(&ci, 95, TRUE);
        if (progressive) jpeg_simple_progression(&ci);
      });
}

TEST(JpegRead, DecodesAsQtDoes) {
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    int w, h;
  } cases[] = {
      {"colour", JCS_RGB, 37, 21},  // odd width: rows padded to 4 bytes in the bitmap
      {"grey", JCS_GRAYSCALE, 16, 9},
      {"cmyk", JCS_CMYK, 12, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Encode(c.w, c.h, c.space);
    TBitmap bmp;
    platform::LoadJpegFromBytes(bytes, bmp);
    ASSERT_EQ(bmp.Width(), c.w);
    ASSERT_EQ(bmp.Height(), c.h);
    EXPECT_EQ(bmp.PixelFormat(), pf24bit);
    QImage ref;
    ASSERT_TRUE(ref.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "JPEG"));
    ref = ref.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const TColor got = bmp.GetPixel(x, y);
        const QRgb want = ref.pixel(x, y);
        worst = std::max({worst, std::abs(int(GetRValue(got)) - qRed(want)),
                          std::abs(int(GetGValue(got)) - qGreen(want)), std::abs(int(GetBValue(got)) - qBlue(want))});
      }
    EXPECT_LE(worst, 1);
  }
}

TEST(JpegRead, BrokenStreamsAreInvalidPicturesAndKeepTheBitmap) {
  const std::string good = Encode(40, 30, JCS_RGB);
  // The frame header's height and width sit 5 and 7 bytes after its 0xFFC0 marker.
  std::string huge = good;
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = '\xFF';
  huge[sof + 6] = huge[sof + 8] = '\xF0';
  std::string zeroWidth = good;
  zeroWidth[sof + 7] = zeroWidth[sof + 8] = 0;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a bitmap file", std::string("BM") + std::string(60, '\0')},
      {"header only", good.substr(0, 200)},
      {"cut in the image data", good.substr(0, good.size() / 2)},
      {"larger than the reader takes", huge},
      {"zero width", zeroWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp(3, 2);
    bmp.SetPixel(1, 1, clRed);
    EXPECT_THROW(platform::LoadJpegFromBytes(c.bytes, bmp), EInvalidGraphic);
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.GetPixel(1, 1), clRed);
  }
}

// The frame header names each component's quantisation table 3 bytes after the component's number.
std::string WithUndefinedTable(std::string bytes) {
  const size_t sof = bytes.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  bytes[sof + 10 + 2] = 3;  // the first component's table: never defined
  return bytes;
}

const TPictureBound SquareBound{4096, int64_t(16) << 20};

using picturetest::PixelBuffers;
using picturetest::WithDeclaredSize;

TEST(JpegRead, PicturesThatCostMoreThanTheyHoldAreRefusedBeforeAnyPixelBuffer) {
  const std::string small = Encode(16, 16, JCS_GRAYSCALE);
  const std::string photo = Encode(64, 48, JCS_RGB);
  struct Case {
    const char* name;
    std::string bytes;
    bool tooLarge;  // else an invalid picture
  } cases[] = {
      {"600 bytes declaring 14000 x 14000", WithDeclaredSize(small, 14000, 14000), false},
      {"a few hundred bytes declaring 40000 x 30000", WithDeclaredSize(photo, 40000, 30000), true},
      {"undefined quantisation table", WithUndefinedTable(small), false},
      {"undefined quantisation table, 10000 x 10000", WithDeclaredSize(WithUndefinedTable(photo), 10000, 10000), false},
      {"wider than 1/8 can bring within the bound", WithDeclaredSize(Encode(8, 8, JCS_GRAYSCALE), 32769, 8), true},
  };
  EXPECT_LE(cases[0].bytes.size(), 1000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp(3, 2);
    bmp.SetPixel(1, 1, clRed);
    PixelBuffers buffers;
    for (bool headerOnly : {true, false}) {
      try {
        if (headerOnly) platform::ReadJpegSize(c.bytes, SquareBound);
        else platform::LoadJpegFromBytes(c.bytes, bmp, SquareBound);
        ADD_FAILURE() << "read";
      } catch (const EPictureTooLarge&) {
        EXPECT_TRUE(c.tooLarge);
      } catch (const EInvalidGraphic& e) {
        EXPECT_FALSE(c.tooLarge) << e.what();
      }
    }
    EXPECT_EQ(buffers.largest, 0u);
    EXPECT_EQ(bmp.GetPixel(1, 1), clRed);
  }
}

TEST(JpegRead, DecodesAtTheSmallestScaleThatCoversTheRequestWithinTheBound) {
  const std::string bytes = Encode(400, 300, JCS_RGB);
  {
    PixelBuffers buffers;
    const platform::TJpegSize size = platform::ReadJpegSize(bytes, SquareBound);
    EXPECT_EQ(size.Width, 400);
    EXPECT_EQ(size.Height, 300);
    EXPECT_EQ(buffers.count, 0u);
  }
  struct Case {
    TPictureBound bound;
    int coverW, coverH;
    int w, h;
  } cases[] = {
      {SquareBound, 0, 0, 400, 300},         // full size
      {SquareBound, 50, 38, 50, 38},         // 1/8
      {SquareBound, 51, 38, 100, 75},        // 2/8
      {SquareBound, 86, 64, 100, 75},        // 2/8, the picture the shrink question makes
      {SquareBound, 390, 10, 400, 300},      // 8/8
      {{100, 1 << 20}, 0, 0, 100, 75},       // full size asked, 2/8 the most the bound takes
      {{4096, 100 * 75 - 1}, 0, 0, 50, 38},  // in all pixels likewise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.coverW << " x " << c.coverH << " within " << c.bound.MaxEdge);
    TBitmap bmp;
    PixelBuffers buffers;
    platform::LoadJpegFromBytes(bytes, bmp, c.bound, c.coverW, c.coverH);
    EXPECT_EQ(bmp.Width(), c.w);
    EXPECT_EQ(bmp.Height(), c.h);
    // One buffer, the picture's own, moved into the bitmap.
    EXPECT_EQ(buffers.count, 1u);
    EXPECT_EQ(buffers.largest, size_t(bmp.RowBytes()) * size_t(c.h));
  }
}

// A plain white picture with optimised Huffman tables: the fewest bytes per block a coder writes.
std::string EncodePlain(int w, int h, J_COLOR_SPACE space, bool progressive) {
  const int comps = space == JCS_GRAYSCALE ? 1 : 3;
  std::vector<unsigned char> row(size_t(w) * comps, 255);
  return Compress(
      w, h, space, comps, [&](int) { return row.data(); },
      [&](jpeg_compress_struct& ci) {
        for (int c = 0; c < ci.num_components; ++c) ci.comp_info[c].h_samp_factor = ci.comp_info[c].v_samp_factor = 1;
        ci.optimize_coding = TRUE;
        if (progressive) jpeg_simple_progression(&ci);
      });
}

TEST(JpegRead, ThePlainestPicturesAreNotTakenForCutOnes) {
  // However few bytes a whole picture takes, it holds at least a bit per block.
  for (J_COLOR_SPACE space : {JCS_GRAYSCALE, JCS_RGB})
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(testing::Message() << (space == JCS_RGB ? "colour" : "grey") << (progressive ? " progressive" : ""));
      TBitmap bmp;
      ASSERT_NO_THROW(
          platform::LoadJpegFromBytes(EncodePlain(1024, 768, space, progressive), bmp, SquareBound, 128, 96));
      EXPECT_EQ(bmp.Width(), 128);
      EXPECT_EQ(bmp.GetPixel(64, 48), clWhite);
    }
}

TEST(JpegRead, DecoderWorkingMemoryIsBoundToo) {
  // A progressive picture keeps every coefficient while it is read: 2048 × 2048 grey takes 8 MB whatever the
  // scale, more than a caller of 256 × 256 pixels can take, while the same picture in one scan is read at 1/8.
  const TPictureBound small{256, 256 * 256};
  TBitmap bmp;
  EXPECT_THROW(platform::LoadJpegFromBytes(Encode(2048, 2048, JCS_GRAYSCALE, true, true), bmp, small),
               EPictureTooLarge);
  EXPECT_TRUE(bmp.Empty());
  platform::LoadJpegFromBytes(Encode(2048, 2048, JCS_GRAYSCALE), bmp, small);
  EXPECT_EQ(bmp.Width(), 256);
  platform::LoadJpegFromBytes(Encode(256, 256, JCS_GRAYSCALE, true, true), bmp, small);
  EXPECT_EQ(bmp.Width(), 256);
}

TEST(JpegRead, PicturesOfMoreScansThanTheLimitAreInvalid) {
  // Every repeated scan is one more pass over the whole picture: past the limit the reading ends as the scan
  // beyond starts, whatever the scale, and the bitmap keeps its content.
  const std::string twoScans = picturetest::TwoScanJpeg(64, 48);
  struct Case {
    int scans;
    bool read;
  } cases[] = {{2, true}, {platform::JpegScanLimit, true}, {platform::JpegScanLimit + 1, false}, {3000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scans << " scans");
    const std::string bytes = picturetest::WithScans(twoScans, c.scans);
    ASSERT_FALSE(bytes.empty());
    for (int cover : {0, 8}) {
      TBitmap bmp(3, 2);
      bmp.SetPixel(1, 1, clRed);
      try {
        platform::LoadJpegFromBytes(bytes, bmp, SquareBound, cover, cover * 3 / 4);
        EXPECT_TRUE(c.read);
        EXPECT_EQ(bmp.Width(), cover ? 8 : 64);
      } catch (const EInvalidGraphic& e) {
        EXPECT_FALSE(c.read) << e.what();
        EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
        EXPECT_EQ(bmp.GetPixel(1, 1), clRed);
      }
    }
    // The header tells the size whatever follows.
    EXPECT_EQ(platform::ReadJpegSize(bytes, SquareBound).Width, 64);
  }
}

TEST(JpegRead, MissingFileIsAFileError) {
  TBitmap bmp;
  EXPECT_THROW(platform::LoadJpegFromFile("/nonexistent-folder/x.jpg", bmp), platform::EInOutError);
}

}  // namespace

// The JPEG reader: decoded pixels against Qt's own JPEG reader for grey, colour and Adobe CMYK pictures,
// and every kind of broken stream raised as an invalid picture without touching the target bitmap.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/Files.h"
#include "platform/qt/JpegRead.h"

namespace {

// A test picture in the given colour space, written with libjpeg (quality 95). Pixels follow a pattern
// with edges and gradients so a wrong channel order or row stride shows.
std::string Encode(int w, int h, J_COLOR_SPACE space, bool adobeCmyk = true) {
  const int comps = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
  std::vector<unsigned char> px(size_t(w) * h * comps);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comps; ++c)
        px[(size_t(y) * w + x) * comps + c] = (unsigned char)(((x * (c + 3) + y * (5 - c)) * 7) & 0xFF);
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &out, &size);
  ci.image_width = w;
  ci.image_height = h;
  ci.input_components = comps;
  ci.in_color_space = space;
  jpeg_set_defaults(&ci);
  if (space == JCS_CMYK) ci.write_Adobe_marker = adobeCmyk;
  jpeg_set_quality(&ci, 95, TRUE);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW row = px.data() + size_t(ci.next_scanline) * w * comps;
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&ci);
  free(out);
  return bytes;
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

TEST(JpegRead, MissingFileIsAFileError) {
  TBitmap bmp;
  EXPECT_THROW(platform::LoadJpegFromFile("/nonexistent-folder/x.jpg", bmp), platform::EInOutError);
}

}  // namespace

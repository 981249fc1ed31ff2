// Image-data encoders: exact bytes of small cases, sub-block layout, pixel order, and a table of synthetic
// frames that giflib must decode to the very pixels that went in.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFEncoders.h"
#include "tests/gif/test_gif_encode_util.h"

namespace {

std::string Encode(TGIFEncoderKind kind, int bits, int colorLimit, const std::vector<uint8_t>& pixels, bool interlaced,
                   size_t height, size_t width) {
  std::ostringstream out;
  EncodeGIFImageData(out, kind, bits, colorLimit, pixels.data(), interlaced, height, width);
  return out.str();
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

TEST(GifEncode, SmallFramesGiveTheExactBytes) {
  struct Case {
    const char* Name;
    TGIFEncoderKind Kind;
    std::vector<uint8_t> Pixels;
    std::string Expected;
  };
  const Case cases[] = {
      // clear 4, pixel 0, end 5 at 3 bits each: 100 000 101
      {"rle 1x1", ekRLE, {0}, Bytes({0x02, 0x02, 0x44, 0x01, 0x00})},
      {"lzw 1x1", ekLZW, {0}, Bytes({0x02, 0x02, 0x44, 0x01, 0x00})},
      // clear 4, 0, 6 (the string 00), 0, and the end code 5 at 4 bits once code 7 is in the table
      {"lzw 0000", ekLZW, {0, 0, 0, 0}, Bytes({0x02, 0x02, 0x84, 0x51, 0x00})},
      // a run of ten after the clear: 0, then the run codes 6, 7 and 8 (strings of 2, 3 and 4), the last at
      // 4 bits once the decoder's table has reached 8 entries
      {"rle run of 10", ekRLE, std::vector<uint8_t>(10, 0), Bytes({0x02, 0x03, 0x84, 0x8F, 0x05, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Encode(c.Kind, 1, 2, c.Pixels, false, 1, c.Pixels.size()), c.Expected);
  }
}

TEST(GifEncode, CodeSizeByteAndClearCodes) {
  // bits below 2 still write code-size byte 2; 16 colours give 4 with clear 16 and end 17.
  for (auto kind : {ekRLE, ekLZW}) {
    EXPECT_EQ(Encode(kind, 0, 1, {0}, false, 1, 1)[0], 2);
    EXPECT_EQ(Encode(kind, 1, 2, {0}, false, 1, 1)[0], 2);
    EXPECT_EQ(Encode(kind, 4, 16, {0}, false, 1, 1)[0], 4);
    EXPECT_EQ(Encode(kind, 8, 256, {0}, false, 1, 1)[0], 8);
  }
  // Run-length with 16 colours and no runs: codes stay 5 bits wide and a clear comes after every 14 codes.
  std::vector<uint8_t> px;
  for (int i = 0; i < 30; ++i) px.push_back(uint8_t(i % 16));
  const auto codes = FixedWidthCodes(Encode(ekRLE, 4, 16, px, false, 1, px.size()), 5);
  std::vector<int> expected = {16};
  for (int i = 0; i < 30; ++i) {
    expected.push_back(i % 16);
    if (i % 14 == 13) expected.push_back(16);
  }
  expected.push_back(17);
  ASSERT_GE(codes.size(), expected.size());
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + ptrdiff_t(expected.size())), expected);
}

TEST(GifEncode, EmptyFrameWritesOnlyTheEndCode) {
  for (auto kind : {ekRLE, ekLZW}) {
    std::ostringstream out;
    EncodeGIFImageData(out, kind, 1, 2, nullptr, false, 0, 0);
    // end code 5 in 3 bits, one byte, then the terminator
    EXPECT_EQ(out.str(), Bytes({0x02, 0x01, 0x05, 0x00}));
  }
}

TEST(GifEncode, SubBlocksAreFullExceptTheLast) {
  struct Case {
    size_t Bytes;
    std::vector<int> Blocks;
  };
  const Case cases[] = {{0, {}}, {1, {1}}, {255, {255}}, {256, {255, 1}}, {300, {255, 45}}, {510, {255, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    std::ostringstream out;
    {
      TGIFWriter w(out);
      std::vector<uint8_t> data(c.Bytes, 0xAB);
      // written in uneven pieces, with empty writes in between
      size_t pos = 0, piece = 1;
      while (pos < data.size()) {
        const size_t n = std::min(piece, data.size() - pos);
        w.Write(data.data() + pos, n);
        w.Write(data.data(), 0);
        pos += n;
        piece = piece * 3 + 1;
      }
      w.Write(data.data(), 0);
    }
    const std::string s = out.str();
    std::vector<int> blocks;
    for (size_t i = 0; i < s.size(); i += size_t(uint8_t(s[i])) + 1) blocks.push_back(uint8_t(s[i]));
    EXPECT_EQ(blocks, c.Blocks);  // no empty block, even after empty writes
  }
}

TEST(GifEncode, InterlacedRowsAreWrittenInPassOrder) {
  struct Case {
    int Height;
    std::vector<int> Rows;
  };
  const Case cases[] = {{1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}, {5, {0, 4, 2, 1, 3}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}}};
  for (auto kind : {ekRLE, ekLZW}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Height);
      const int w = 3;
      std::vector<uint8_t> px;
      for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < w; ++x) px.push_back(uint8_t(y));
      const auto data = Encode(kind, 4, 16, px, true, size_t(c.Height), w);
      const auto img = GiflibDecode(WrapImageData(w, c.Height, 4, true, data));
      ASSERT_TRUE(img.Ok) << img.Error;
      std::vector<int> rows;
      for (const auto& line : img.FileOrderLines) rows.push_back(line[0]);
      EXPECT_EQ(rows, c.Rows);
    }
  }
}

TEST(GifEncode, PixelOutsideTheColourLimitFails) {
  std::vector<uint8_t> px = {0, 1, 2, 3, 4, 0, 1, 7, 1};
  for (auto kind : {ekRLE, ekLZW}) {
    std::ostringstream out;
    try {
      EncodeGIFImageData(out, kind, 3, 5, px.data(), false, 1, px.size());
      FAIL() << "no error";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), "Color not in color table");
    }
    EXPECT_EQ(out.str()[0], 3);  // what was written stays
  }
}

TEST(GifEncode, RunCostHelpers) {
  struct Case {
    int64_t X, Root;
  };
  for (auto c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{99, 9}, Case{100, 10},
                 Case{4294836225LL, 65535}, Case{4294967295LL, 65535}})
    EXPECT_EQ(TRLEEncoder::IntSqrt(c.X), c.Root) << c.X;
  // the least k with 1 + 2 + ... + k >= n, per budget-sized table
  EXPECT_EQ(TRLEEncoder::CodesForRun(1, 100), 1);
  EXPECT_EQ(TRLEEncoder::CodesForRun(3, 100), 2);
  EXPECT_EQ(TRLEEncoder::CodesForRun(4, 100), 3);
  EXPECT_EQ(TRLEEncoder::CodesForRun(5050, 100), 100);
  EXPECT_EQ(TRLEEncoder::CodesForRun(5051, 100), 101);
}

TEST(GifEncode, DirectAndHashedTablesGiveTheSameCodes) {
  uint32_t seed = 40;
  for (int colors : {2, 5, 16, 256})
    for (auto pattern : {RunPattern::Noise, RunPattern::Ramps, RunPattern::LongRuns}) {
      SCOPED_TRACE(testing::Message() << colors << " " << RunPatternName(pattern));
      const auto frame = MakeFrame(211, 157, colors, pattern, ++seed);
      std::string out[2];
      for (int hashed = 0; hashed < 2; ++hashed) {
        TLZWEncoder e;
        e.UseHashTable = hashed == 1;
        std::ostringstream s;
        e.EncodeImage(s, IndexBitsFor(colors), colors, frame.Pixels.data(), false, 157, 211);
        out[hashed] = s.str();
      }
      EXPECT_EQ(out[0], out[1]);
    }
}

TEST(GifEncode, HashTableProbeWalkEnds) {
  THashTable t;
  // Fill the table until the probe walk of some key finds no room; neither store nor find may loop.
  int stored = 0;
  for (uint32_t key = 0; key < 8400; ++key)
    if (t.StoreCode(key, int(key & 0xFFF))) ++stored;
  EXPECT_LE(stored, THashTable::Size);
  EXPECT_EQ(t.FindCode(0xFFFF0), -1);
  EXPECT_EQ(t.FindCode(0), 0);
}

// Colour counts × run patterns × interlace, both encoders; giflib must give back the same pixels.
TEST(GifEncode, GiflibDecodesEveryFrameToTheSamePixels) {
  const int colorCounts[] = {2, 3, 16, 200, 256};
  const RunPattern patterns[] = {RunPattern::Single, RunPattern::LongRuns, RunPattern::Alternating, RunPattern::Noise,
                                 RunPattern::Ramps};
  struct Size {
    int W, H;
  };
  const Size sizes[] = {{1, 1}, {37, 23}, {301, 170}};
  uint32_t seed = 7;
  for (int colors : colorCounts)
    for (auto pattern : patterns)
      for (auto size : sizes)
        for (bool interlaced : {false, true})
          for (auto kind : {ekRLE, ekLZW}) {
            const auto frame = MakeFrame(size.W, size.H, colors, pattern, ++seed);
            const int bits = IndexBitsFor(colors);
            SCOPED_TRACE(testing::Message()
                         << colors << " colours, " << RunPatternName(pattern) << ", " << size.W << "x" << size.H
                         << (interlaced ? ", interlaced" : "") << (kind == ekRLE ? ", rle" : ", lzw"));
            const auto data = Encode(kind, bits, colors, frame.Pixels, interlaced, size_t(size.H), size_t(size.W));
            const auto img = GiflibDecode(WrapImageData(size.W, size.H, bits < 2 ? 2 : bits, interlaced, data));
            ASSERT_TRUE(img.Ok) << "giflib error " << img.Error;
            ASSERT_EQ(img.Pixels, frame.Pixels);
          }
}

TEST(GifEncode, LongSingleRunsAcrossManyClears) {
  // One colour over 1.2 million pixels forces the run-length encoder through its clear budget many times.
  for (int colors : {2, 16, 256}) {
    SCOPED_TRACE(colors);
    const auto frame = MakeFrame(1200, 1000, colors, RunPattern::Single);
    const int bits = IndexBitsFor(colors);
    for (auto kind : {ekRLE, ekLZW}) {
      const auto data = Encode(kind, bits, colors, frame.Pixels, false, 1000, 1200);
      const auto img = GiflibDecode(WrapImageData(1200, 1000, bits < 2 ? 2 : bits, false, data));
      ASSERT_TRUE(img.Ok);
      EXPECT_EQ(img.Pixels, frame.Pixels);
    }
  }
}

}  // namespace

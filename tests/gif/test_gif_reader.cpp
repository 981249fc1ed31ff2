// The reader: round trips through our writer and giflib's, the tolerant paths, a table of corrupt files,
// and a bounded random-mutation run (under the sanitizers in CI).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFEncoders.h"
#include "gif/GIFPicture.h"
#include "tests/gif/test_gif_encode_util.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

// Image data at code-size byte 2 from codes of the given widths (3 bits when none is given).
std::string Codes(std::initializer_list<std::pair<int, int>> codes) {
  std::string bytes;
  uint32_t buf = 0;
  int n = 0;
  for (auto [c, width] : codes) {
    buf |= uint32_t(c) << n;
    n += width;
    while (n >= 8) {
      bytes += char(buf & 0xFF);
      buf >>= 8;
      n -= 8;
    }
  }
  if (n > 0) bytes += char(buf & 0xFF);
  return Bytes({2, int(bytes.size())}) + bytes + Bytes({0});
}

std::string Codes3(std::initializer_list<int> codes) {
  std::string bytes;
  uint32_t buf = 0;
  int n = 0;
  for (int c : codes) {
    buf |= uint32_t(c) << n;
    n += 3;
    while (n >= 8) {
      bytes += char(buf & 0xFF);
      buf >>= 8;
      n -= 8;
    }
  }
  if (n > 0) bytes += char(buf & 0xFF);
  return Bytes({2, int(bytes.size())}) + bytes + Bytes({0});
}

std::string Reblock(const std::string& data, size_t blockSize) {
  const std::string payload = SubBlockPayload(data);
  std::string out(1, data[0]);
  for (size_t i = 0; i < payload.size(); i += blockSize) {
    const std::string part = payload.substr(i, blockSize);
    out += char(part.size());
    out += part;
  }
  return out + '\0';
}

struct Loaded {
  TGIFPicture Pic;
  std::vector<std::string> Warnings;
  std::string Error;  // the GIFException's text, if any
  explicit Loaded(const std::string& bytes, size_t skip = 0) {
    Pic.OnWarningMessage = [this](const void*, int, const std::string& t) { Warnings.push_back(t); };
    std::istringstream in(bytes);
    in.seekg(std::streamoff(skip));
    try {
      Pic.LoadFromStream(in);
    } catch (const GIFException& e) {
      Error = e.what();
    }
  }
  std::vector<uint8_t> Pixels(size_t frame = 0) const {
    TGIFSubImage* f = Pic.Frame(frame);
    return std::vector<uint8_t>(f->Data(), f->Data() + f->DataSize());
  }
  bool Warned(const std::string& w) const { return std::find(Warnings.begin(), Warnings.end(), w) != Warnings.end(); }
};

// A GIF89a picture like the settings dialog's samples: 164 × 94, one frame, a global table of `colours`
// entries and a graphic control extension with the transparent index.
std::string SamplePicture(int colours, int transparent, TGIFEncoderKind kind = ekRLE, bool interlaced = false) {
  TGIFPicture pic;
  pic.EncoderKind = kind;
  for (int i = 0; i < colours; ++i) pic.GlobalColorMap().AppendColor(RGB(uint8_t(i), uint8_t(255 - i), 9));
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  f->SetWidth(164);
  f->SetHeight(94);
  f->SetInterlaced(interlaced);
  const auto frame = MakeFrame(164, 94, colours, RunPattern::Ramps, uint32_t(colours));
  std::copy(frame.Pixels.begin(), frame.Pixels.end(), f->Data());
  auto* gce = new TGIFGraphicControlExtension(f);
  f->Extensions().AppendItem(gce);
  gce->SetTransparencyFlag(true);
  gce->SetTransparentIndex(uint8_t(transparent));
  std::ostringstream out;
  pic.SaveToStream(out);
  return out.str();
}

TEST(GifReader, SamplePicturesLoad) {
  for (auto [colours, transparent] : {std::pair{16, 1}, std::pair{256, 4}}) {
    SCOPED_TRACE(colours);
    const std::string s = SamplePicture(colours, transparent);
    Loaded l(s);
    ASSERT_EQ(l.Error, "");
    EXPECT_TRUE(l.Warnings.empty());
    ASSERT_EQ(l.Pic.Frames().ItemCount(), 1u);
    TGIFSubImage* f = l.Pic.Frame(0);
    EXPECT_EQ(f->Width(), 164);
    EXPECT_EQ(f->Height(), 94);
    EXPECT_EQ(l.Pic.GlobalColorMap().Count(), colours);
    ASSERT_NE(f->GraphicControlExtension(), nullptr);
    EXPECT_TRUE(f->Transparent());
    EXPECT_EQ(f->GraphicControlExtension()->TransparentIndex(), transparent);
    EXPECT_EQ(l.Pixels(), MakeFrame(164, 94, colours, RunPattern::Ramps, uint32_t(colours)).Pixels);
    // what we read, we write again byte for byte
    std::ostringstream again;
    l.Pic.EncoderKind = ekRLE;
    l.Pic.SaveToStream(again);
    EXPECT_EQ(again.str(), s);
  }
}

TEST(GifReader, SignatureVariants) {
  const std::string s = SamplePicture(16, 1);
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"length before the signature", Bytes({0x10, 0x20, 0x30, 0x40}) + s},
      {"lower case", "gif" + s.substr(3)},
      {"odd version", "GIF9zz" + s.substr(6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Loaded l(c.Bytes);
    EXPECT_EQ(l.Error, "");
    ASSERT_EQ(l.Pic.Frames().ItemCount(), 1u);
    EXPECT_EQ(l.Pic.Frame(0)->Width(), 164);
  }
}

TEST(GifReader, RoundTripsThroughBothWriters) {
  const int colorCounts[] = {2, 16, 256};
  const RunPattern patterns[] = {RunPattern::Single, RunPattern::Noise, RunPattern::Ramps, RunPattern::LongRuns};
  uint32_t seed = 3;
  for (int colors : colorCounts)
    for (auto pattern : patterns)
      for (bool interlaced : {false, true}) {
        const auto frame = MakeFrame(123, 77, colors, pattern, ++seed);
        const int bits = IndexBitsFor(colors);
        SCOPED_TRACE(testing::Message() << colors << " " << RunPatternName(pattern) << " " << interlaced);
        // ours, both encoders
        for (auto kind : {ekRLE, ekLZW}) {
          std::ostringstream data;
          EncodeGIFImageData(data, kind, bits, colors, frame.Pixels.data(), interlaced, 77, 123);
          Loaded l(WrapImageData(123, 77, bits, interlaced, data.str()));
          ASSERT_EQ(l.Error, "");
          EXPECT_TRUE(l.Warnings.empty());
          ASSERT_EQ(l.Pixels(), frame.Pixels);
        }
        // giflib's
        Loaded g(GiflibEncode(frame, bits, interlaced));
        ASSERT_EQ(g.Error, "");
        EXPECT_TRUE(g.Warnings.empty());
        ASSERT_EQ(g.Pixels(), frame.Pixels);
      }
}

TEST(GifReader, TolerantPaths) {
  const std::string s = SamplePicture(16, 1);
  const size_t trailer = s.size() - 1;
  {
    SCOPED_TRACE("zero bytes between blocks");
    Loaded l(s.substr(0, trailer) + std::string(5, '\0') + ";");
    EXPECT_EQ(l.Error, "");
    EXPECT_EQ(l.Pic.Frames().ItemCount(), 1u);
    EXPECT_TRUE(l.Warnings.empty());
  }
  {
    SCOPED_TRACE("last byte not the trailer");
    Loaded l(s.substr(0, trailer) + "X");
    EXPECT_EQ(l.Error, "");
    EXPECT_EQ(l.Pic.Frames().ItemCount(), 1u);
    EXPECT_TRUE(l.Warned("Unknown GIF block type"));
    EXPECT_TRUE(l.Warned("Invalid Image trailer"));
  }
  {
    SCOPED_TRACE("extensions after the last image");
    Loaded l(s.substr(0, trailer) + Bytes({0x21, 0xFE, 1, 'c', 0}) + ";");
    ASSERT_EQ(l.Pic.Frames().ItemCount(), 2u);
    EXPECT_TRUE(l.Pic.Frame(1)->IsEmpty());
    EXPECT_EQ(l.Pic.Frame(1)->Extensions().ItemCount(), 1u);
  }
  {
    SCOPED_TRACE("damaged separator after an extension: read, and written again as ','");
    std::string bad = s;
    const size_t separator = 13 + 48 + 8;
    ASSERT_EQ(bad[separator], 0x2C);
    bad[separator] = 'X';
    Loaded l(bad);
    ASSERT_EQ(l.Error, "");
    ASSERT_EQ(l.Pic.Frames().ItemCount(), 1u);
    std::ostringstream again;
    l.Pic.EncoderKind = ekRLE;
    l.Pic.SaveToStream(again);
    EXPECT_EQ(again.str(), s);
  }
  {
    SCOPED_TRACE("frame of size 0 takes the image's size");
    std::ostringstream data;
    const std::vector<uint8_t> px(6, 1);
    EncodeGIFImageData(data, ekLZW, 1, 2, px.data(), false, 2, 3);
    std::string f = WrapImageData(3, 2, 1, false, data.str());
    f[13 + 6 + 5] = 0;  // descriptor width 0
    f[13 + 6 + 6] = 0;
    Loaded l(f);
    EXPECT_EQ(l.Error, "");
    EXPECT_TRUE(l.Warned("Image exceeds Logical Screen size"));
    EXPECT_EQ(l.Pic.Frame(0)->Width(), 3);
    EXPECT_EQ(l.Pixels(), px);
  }
}

TEST(GifReader, DataEndingEarlyKeepsTheFill) {
  // Six pixels of 2 in exactly three bytes (clear and three codes of 3 bits, three of 4 bits), then the
  // terminator: the last two pixels keep the fill, which is the transparent index when the frame has one.
  const std::string data = Codes({{4, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 4}, {2, 4}, {2, 4}});
  struct Case {
    bool Transparent;
    uint8_t Fill;
  };
  for (auto c : {Case{false, 0}, Case{true, 3}}) {
    SCOPED_TRACE(c.Transparent);
    std::string f = WrapImageData(4, 2, 2, false, data);
    if (c.Transparent) f.insert(13 + 12, Bytes({0x21, 0xF9, 4, 1, 0, 0, 3, 0}));
    Loaded l(f);
    EXPECT_EQ(l.Error, "");
    EXPECT_EQ(l.Pixels(), (std::vector<uint8_t>{2, 2, 2, 2, 2, 2, c.Fill, c.Fill}));
    EXPECT_TRUE(l.Warned("Decoder bit buffer under-run"));
  }
}

TEST(GifReader, FailedLoadKeepsTheImageAndTheStreamPosition) {
  const std::string good = SamplePicture(16, 1);
  TGIFPicture pic;
  {
    std::istringstream in(good);
    pic.LoadFromStream(in);
  }
  const std::string s = "abc" + std::string("NOTHING-HERE-AT-ALL");
  std::istringstream in(s);
  in.seekg(3);
  try {
    pic.LoadFromStream(in);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Invalid GIF signature");
  }
  EXPECT_EQ(in.tellg(), 3);
  // a file that fails inside its second frame
  const std::string cut = good.substr(0, good.size() - 1) + Bytes({0x2C, 0, 0, 0});
  std::istringstream in2(cut);
  EXPECT_THROW(pic.LoadFromStream(in2), GIFException);
  EXPECT_EQ(in2.tellg(), 0);
  ASSERT_EQ(pic.Frames().ItemCount(), 1u);
  EXPECT_EQ(pic.Frame(0)->Image(), &pic);
  EXPECT_EQ(pic.Width(), 164);
  std::ostringstream again;
  pic.EncoderKind = ekRLE;
  pic.SaveToStream(again);
  EXPECT_EQ(again.str(), good);
}

// A file of n frames of 4096 × 4096 pixels, each with the data of a single pixel, and a long comment after
// them, so that the data bound alone does not refuse them.
std::string ManyBigFrames(int n) {
  std::string one = WrapImageData(4, 4, 2, false, Codes3({4, 0, 5}));
  one = one.replace(13 + 12 + 5, 4, Bytes({0x00, 0x10, 0x00, 0x10}));
  const std::string frame = one.substr(13 + 12, one.size() - 13 - 12 - 1);
  std::string s = one.substr(0, 13 + 12);
  for (int i = 0; i < n; ++i) s += frame;
  s += Bytes({0x21, 0xFE});
  for (int i = 0; i < 300; ++i) s += Bytes({255}) + std::string(255, 'c');
  return s + Bytes({0}) + ";";
}

TEST(GifReader, CorruptFiles) {
  const auto frame = MakeFrame(40, 30, 256, RunPattern::Noise, 5);
  std::ostringstream good;
  EncodeGIFImageData(good, ekLZW, 8, 256, frame.Pixels.data(), false, 30, 40);
  struct Case {
    const char* Name;
    std::string File;
    std::string Error;    // "" when the file loads
    std::string Warning;  // one warning that must come
    int Frames;
  };
  const std::string second = WrapImageData(4, 4, 2, false, Codes3({4, 1, 5}));
  const std::string secondFrame = second.substr(13 + 12, second.size() - 13 - 12 - 1);
  const auto withSecond = [&](const std::string& data) {
    const std::string f = WrapImageData(4, 4, 2, false, data);
    return f.substr(0, f.size() - 1) + secondFrame + ";";
  };
  const Case cases[] = {
      {"code size byte 12", withSecond(Bytes({12, 2, 0xFF, 0xFF, 0})), "", "Invalid GIF data", 2},
      {"code size byte 0", withSecond(Bytes({0, 1, 0x55, 0})), "", "Invalid GIF data", 2},
      // clear, 0, then 7 while the next free code is 6: a table that would grow cycles
      {"code above the next free code", withSecond(Codes3({4, 0, 7, 0, 1, 5})), "", "Invalid GIF data", 2},
      {"bad first code after a clear", withSecond(Codes3({4, 6, 0, 5})), "", "Invalid GIF data", 2},
      {"end code first", withSecond(Codes3({4, 5})), "", "", 2},
      {"data after the last pixel", withSecond(Codes3({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1})),
       "", "", 2},
      {"one-byte sub-blocks", WrapImageData(40, 30, 8, false, Reblock(good.str(), 1)), "", "", 1},
      {"two-byte sub-blocks", WrapImageData(40, 30, 8, false, Reblock(good.str(), 2)), "", "", 1},
      {"data cut inside a sub-block",
       WrapImageData(40, 30, 8, false, good.str().substr(0, 100)).substr(0, 13 + 768 + 10 + 100), "",
       "Premature end of data", 1},
      {"huge frame, little data",
       WrapImageData(4, 4, 2, false, Codes3({4, 0, 5})).replace(13 + 12 + 5, 4, Bytes({0xFF, 0xFF, 0xFF, 0xFF})),
       "Image too large", "", 0},
      {"large frame, no data to fill it",
       WrapImageData(4, 4, 2, false, Codes3({4, 0, 5})).replace(13 + 12 + 5, 4, Bytes({0x88, 0x13, 0xA0, 0x0F})),
       "Premature end of data", "", 0},
      // a long animation may hold more than one frame's limit in all, up to 2^30 pixels
      {"frames above 2^30 pixels together", ManyBigFrames(65), "Image too large", "", 0},
      {"frames just below 2^30 pixels together", ManyBigFrames(63), "", "", 64},
      {"truncated descriptor", WrapImageData(4, 4, 2, false, Codes3({4, 0, 5})).substr(0, 13 + 12 + 6),
       "Premature end of data", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Loaded l(c.File);
    EXPECT_EQ(l.Error, c.Error);
    if (!c.Warning.empty()) {
      EXPECT_TRUE(l.Warned(c.Warning));
    }
    EXPECT_EQ(int(l.Pic.Frames().ItemCount()), c.Frames);
    if (std::string(c.Name).find("sub-blocks") != std::string::npos) {
      EXPECT_EQ(l.Pixels(), frame.Pixels);
    }
    if (c.Frames == 2) {
      // the frame after the damaged one is read normally: one pixel of 1, the rest 0
      EXPECT_EQ(l.Pic.Frame(1)->PixelIndex(0, 0), 1);
    }
  }
}

// Image data as the classic LZW encoders write it, at any code-size byte (our own and giflib's encoders
// never write less than 2): the code width grows right after writing a code when the next free code no
// longer fits, and a full table is cleared.
std::string ClassicLZW(const std::vector<uint8_t>& pixels, int codeSizeByte) {
  const int clear = 1 << codeSizeByte, end = clear + 1;
  std::string payload;
  uint32_t buf = 0;
  int have = 0, width = codeSizeByte + 1, nextFree = clear + 2;
  std::map<std::pair<int, int>, int> table;
  const auto emit = [&](int code) {
    buf |= uint32_t(code) << have;
    for (have += width; have >= 8; have -= 8, buf >>= 8) payload += char(buf & 0xFF);
    if (code == clear) {
      width = codeSizeByte + 1;
    } else if (nextFree > (1 << width) - 1 && width < 12) {
      ++width;
    }
  };
  emit(clear);
  int prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const auto found = table.find({prefix, pixels[i]});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    if (nextFree < 4096) {
      table[{prefix, pixels[i]}] = nextFree++;
    } else {
      emit(clear);
      table.clear();
      nextFree = clear + 2;
    }
    prefix = pixels[i];
  }
  emit(prefix);
  emit(end);
  if (have > 0) payload += char(buf & 0xFF);
  std::string data(1, char(codeSizeByte));
  for (size_t i = 0; i < payload.size(); i += 255) {
    const std::string part = payload.substr(i, 255);
    data += char(part.size()) + part;
  }
  return data + '\0';
}

// A code-size byte of 1 means codes of 2 bits and a clear code of 2; 2 and 8 are there to show the
// encoder above writes what giflib reads.
TEST(GifReader, SmallestCodeSizeReadsAsGiflibReadsIt) {
  for (int codeSize : {1, 2, 8})
    for (auto pattern : {RunPattern::Noise, RunPattern::Ramps, RunPattern::LongRuns}) {
      SCOPED_TRACE(testing::Message() << "code size " << codeSize << " " << RunPatternName(pattern));
      const auto frame = MakeFrame(80, 60, 1 << codeSize, pattern, uint32_t(codeSize) + 7);
      const std::string file = WrapImageData(80, 60, codeSize, false, ClassicLZW(frame.Pixels, codeSize));
      const GiflibImage reference = GiflibDecode(file);
      ASSERT_TRUE(reference.Ok) << "giflib error " << reference.Error;
      ASSERT_EQ(reference.Pixels, frame.Pixels);
      Loaded l(file);
      ASSERT_EQ(l.Error, "");
      EXPECT_TRUE(l.Warnings.empty()) << l.Warnings.front();
      EXPECT_EQ(l.Pixels(), reference.Pixels);
    }
}

// The bound is on the pixels the image holds: a frame read again in place of its old pixels, time after
// time, never reaches it.
TEST(GifReader, FrameReadAgainStaysWithinTheBound) {
  const std::string file = ManyBigFrames(1);
  const std::string frameBytes = file.substr(13 + 12);
  TGIFPicture pic;
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  for (int i = 0; i < 20; ++i) {
    std::istringstream in(frameBytes);
    ASSERT_NO_THROW(f->LoadFromStream(in)) << i;
    ASSERT_EQ(f->DataSize(), size_t(4096) * 4096);
  }
}

TEST(GifReader, EveryTruncationEnds) {
  const std::string s = SamplePicture(16, 1, ekLZW, true);
  for (size_t n = 0; n < s.size(); n += (n < 900 ? 1 : 37)) {
    Loaded l(s.substr(0, n));
    if (n < 13 + 48) {
      EXPECT_FALSE(l.Error.empty()) << n;
    }
  }
}

// Random mutations of valid files; every load must end with a picture or a GIFException, and the
// sanitizers watch every access.
TEST(GifReader, MutationFuzz) {
  std::vector<std::string> seeds = {SamplePicture(16, 1), SamplePicture(256, 4, ekLZW, true),
                                    GiflibEncode(MakeFrame(31, 17, 4, RunPattern::Noise, 2), 2, true)};
  {
    TGIFPicture pic;
    auto* f = new TGIFSubImage(&pic);
    pic.AddFrame(f);
    f->SetWidth(9);
    f->SetHeight(9);
    for (int i = 0; i < 4; ++i) f->ColorMap().AppendColor(RGB(uint8_t(i * 60), 0, 0));
    auto* loop = new TGIFAppExtNSLoop(f);
    f->Extensions().AppendItem(loop);
    auto* text = new TGIFTextExtension(f);
    text->TextLines = {"abc"};
    f->Extensions().AppendItem(text);
    auto* comment = new TGIFCommentExtension(f);
    comment->CommentLines = {"comment"};
    f->Extensions().AppendItem(comment);
    std::ostringstream out;
    pic.SaveToStream(out);
    seeds.push_back(out.str());
  }
  std::mt19937 rng(12345);
  const auto start = std::chrono::steady_clock::now();
  int runs = 0;
  for (; runs < 2000; ++runs) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;  // a guard for slow machines only
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 6) {
        case 0: s[at] = char(rng()); break;
        case 1: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;
        case 2: s.erase(at, 1 + rng() % 8); break;
        case 3: s.insert(at, 1 + rng() % 4, char(rng())); break;
        case 4: s.resize(at); break;
        case 5: s[at] = char((rng() % 2) ? 0xFF : 0x00); break;
      }
    }
    TGIFPicture pic;
    std::istringstream in(s);
    try {
      pic.LoadFromStream(in);
    } catch (const GIFException&) {
    }
  }
  EXPECT_GT(runs, 100);
}

}  // namespace

/*
 * Builds inputs and references for the GIF encoder tests. MakeFrame fills a width-by-height index
 * buffer with one of the RunPattern generators. WrapImageData puts already encoded image data into
 * a minimal one-frame GIF87a that has a grey global table. GiflibDecode and GiflibEncode run
 * giflib on in-memory strings through the ReadMem and WriteMem callbacks. SubBlockPayload and
 * FixedWidthCodes take encoded image data apart so tests can check its LSB-first codes directly.
 * Both giflib wrappers list interlaced rows in the same four-pass order.
 */
#include "tests/gif/test_gif_encode_util.h"

#include <gif_lib.h>

#include <cstring>
#include <random>

// The fallback "?" is reached only for a value outside the five enumerators.
const char* RunPatternName(RunPattern p) {
  switch (p) {
    case RunPattern::Single: return "single";
    case RunPattern::LongRuns: return "longruns";
    case RunPattern::Alternating: return "alternating";
    case RunPattern::Noise: return "noise";
    case RunPattern::Ramps: return "ramps";
  }
  return "?";
}

// Pixels are filled in row order, with i as the running index. The generator is seeded, so one
// seed always gives the same frame. colors must be at least 1 because it is used as a modulus, and
// at most 256 for every value to fit uint8_t.
TestFrame MakeFrame(int width, int height, int colors, RunPattern pattern, uint32_t seed) {
  TestFrame f;
  f.Width = width;
  f.Height = height;
  f.Colors = colors;
  f.Pixels.resize(size_t(width) * size_t(height));
  std::mt19937 rng(seed);
  size_t i = 0;
  // value, left and ramp carry over from row to row, so runs continue across row ends. This first
  // draw happens for every pattern, so Noise's first pixel comes from the second draw.
  int value = int(rng() % unsigned(colors)), left = 0, ramp = 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, ++i) {
      switch (pattern) {
        case RunPattern::Single: f.Pixels[i] = uint8_t(colors - 1); break;
        case RunPattern::LongRuns:
          if (left == 0) {
            value = int(rng() % unsigned(colors));
            // A run is 1 to 3000 pixels long, so on small frames one run often spans several rows.
            left = 1 + int(rng() % 3000);
          }
          --left;
          f.Pixels[i] = uint8_t(value);
          break;
        // This gives a checkerboard of 0 and colors-1, so each pixel differs from its neighbours
        // in the row and the column.
        case RunPattern::Alternating: f.Pixels[i] = uint8_t((x + y) % 2 == 0 ? 0 : colors - 1); break;
        case RunPattern::Noise: f.Pixels[i] = uint8_t(rng() % unsigned(colors)); break;
        case RunPattern::Ramps:
          // runs of 1, 2, 3 ... pixels, each of the next colour, growing to 300 and starting again
          if (left == 0) {
            // Trace with colors 4 and a first value of 2: ramp goes from 1 to 2, giving 2 pixels
            // of 3, then 3 pixels of 0, then 4 of 1, and so on. After a run of 300 the next run is
            // 1 pixel.
            value = (value + 1) % colors;
            ramp = ramp >= 300 ? 1 : ramp + 1;
            left = ramp;
          }
          --left;
          f.Pixels[i] = uint8_t(value);
          break;
      }
    }
  }
  return f;
}

namespace {
// Appends v as a little-endian 16-bit value, the byte order GIF uses for sizes and positions. Bits
// above 16 are dropped.
void Put16(std::string& s, int v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
}  // namespace

// bits below 1 is raised to 1. The packed byte holds the global-table flag 0x80, colour resolution
// b-1 in bits 4-6 and table size b-1 in bits 0-2. For example, bits 3 gives 0x80|0x20|0x02 = 0xA2
// and an 8-entry table.
std::string WrapImageData(int width, int height, int bits, bool interlaced, const std::string& imageData) {
  std::string s = "GIF87a";
  Put16(s, width);
  Put16(s, height);
  const int b = bits < 1 ? 1 : bits;
  s += char(0x80 | ((b - 1) << 4) | (b - 1));
  // Background colour index 0, then pixel aspect ratio 0.
  s += '\0';
  s += '\0';
  for (int i = 0; i < (1 << b); ++i) {
    // The grey ramp runs from 0 to 255. With b = 2 the entries are 0, 85, 170 and 255.
    const char g = char(i * 255 / ((1 << b) - 1));
    s += g;
    s += g;
    s += g;
  }
  // The image separator comes first. The descriptor then places the image at (0,0) over the whole
  // screen with no local table, and 0x40 is the interlace bit.
  s += ',';
  Put16(s, 0);
  Put16(s, 0);
  Put16(s, width);
  Put16(s, height);
  s += char(interlaced ? 0x40 : 0);
  // imageData must already start with the code-size byte and end with the zero-length block; only
  // the ';' trailer is added here.
  s += imageData;
  s += ';';
  return s;
}

namespace {
// Read cursor over a string that must stay alive while the decoder uses it.
struct MemIn {
  const std::string* Data;
  size_t Pos = 0;
};
// Copies at most n bytes from the cursor and returns the count. Near the end of the string it
// returns fewer, down to 0.
int ReadMem(GifFileType* gif, GifByteType* buf, int n) {
  auto* m = static_cast<MemIn*>(gif->UserData);
  const size_t left = m->Data->size() - m->Pos;
  const size_t k = size_t(n) < left ? size_t(n) : left;
  std::memcpy(buf, m->Data->data() + m->Pos, k);
  m->Pos += k;
  return int(k);
}
// Appends every byte handed over to the std::string given to EGifOpen and reports all n as
// written.
int WriteMem(GifFileType* gif, const GifByteType* buf, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(buf), size_t(n));
  return n;
}
}  // namespace

// Reads records until the first image. Extensions are skipped sub-block by sub-block, and any
// other record, such as the trailer, ends the loop. A file with no image therefore returns Ok
// false with giflib's error code.
GiflibImage GiflibDecode(const std::string& gif) {
  GiflibImage out;
  MemIn in{&gif};
  int err = 0;
  GifFileType* g = DGifOpen(&in, ReadMem, &err);
  if (!g) {
    out.Error = err;
    return out;
  }
  GifRecordType rec;
  bool done = false;
  while (!done && DGifGetRecordType(g, &rec) == GIF_OK) {
    if (rec == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g) != GIF_OK) break;
      out.Width = g->Image.Width;
      out.Height = g->Image.Height;
      const bool interlaced = g->Image.Interlace;
      out.Pixels.assign(size_t(out.Width) * size_t(out.Height), 0);
      std::vector<int> rows;
      if (interlaced) {
        // This is the GIF interlace order: every 8th row from 0, every 8th from 4, every 4th from
        // 2, then every 2nd from 1. For a height of 5 the rows are 0, 4, 2, 1, 3.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
          for (int r = start[p]; r < out.Height; r += step[p]) rows.push_back(r);
      } else {
        for (int r = 0; r < out.Height; ++r) rows.push_back(r);
      }
      bool ok = true;
      for (int r : rows) {
        std::vector<uint8_t> line(size_t(out.Width));
        // Lines arrive in file order. Each is copied to its row in Pixels and also kept in
        // FileOrderLines, so tests can see the order in which rows were written.
        if (DGifGetLine(g, line.data(), out.Width) != GIF_OK) {
          ok = false;
          break;
        }
        std::memcpy(out.Pixels.data() + size_t(r) * size_t(out.Width), line.data(), line.size());
        out.FileOrderLines.push_back(line);
      }
      // Ok is true only when every line of the first image decoded. done ends the loop after this
      // image whether or not it succeeded.
      out.Ok = ok;
      done = true;
    } else if (rec == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      if (DGifGetExtension(g, &code, &ext) != GIF_OK) break;
      // Reads further sub-blocks until giflib returns a null block, which marks the end of this
      // extension.
      while (ext != nullptr)
        if (DGifGetExtensionNext(g, &ext) != GIF_OK) break;
    } else {
      break;
    }
  }
  // The error is taken from the handle before DGifCloseFile releases it.
  if (!out.Ok) out.Error = g->Error;
  DGifCloseFile(g, &err);
  return out;
}

// Writes into out through WriteMem and returns an empty string if EGifOpen fails. The grey table
// is built like WrapImageData's, so the same bits give the same palette on both paths.
std::string GiflibEncode(const TestFrame& frame, int bits, bool interlaced) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  if (!g) return out;
  const int b = bits < 1 ? 1 : bits;
  ColorMapObject* map = GifMakeMapObject(1 << b, nullptr);
  for (int i = 0; i < (1 << b); ++i) {
    const GifByteType v = GifByteType(i * 255 / ((1 << b) - 1));
    map->Colors[i] = GifColorType{v, v, v};
  }
  EGifPutScreenDesc(g, frame.Width, frame.Height, b, 0, map);
  EGifPutImageDesc(g, 0, 0, frame.Width, frame.Height, interlaced, nullptr);
  std::vector<int> rows;
  if (interlaced) {
    // Rows are passed in file order, using the same four-pass order that GiflibDecode uses to
    // place them.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int r = start[p]; r < frame.Height; r += step[p]) rows.push_back(r);
  } else {
    for (int r = 0; r < frame.Height; ++r) rows.push_back(r);
  }
  for (int r : rows) {
    // Row r is the range [r*Width, (r+1)*Width) of Pixels, which holds the indexes in row order.
    std::vector<GifPixelType> line(frame.Pixels.begin() + ptrdiff_t(r) * frame.Width,
                                   frame.Pixels.begin() + ptrdiff_t(r + 1) * frame.Width);
    EGifPutLine(g, line.data(), frame.Width);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// Starts at 1 to skip the code-size byte, then joins the data of each length-prefixed sub-block
// until a zero length. For example, {2, 3, 'a','b','c', 1, 'd', 0} gives "abcd". A cut-short block
// adds only what remains, because append stops at the string's end.
std::string SubBlockPayload(const std::string& imageData) {
  std::string out;
  size_t i = 1;
  while (i < imageData.size()) {
    const size_t n = uint8_t(imageData[i++]);
    if (n == 0) break;
    out.append(imageData, i, n);
    i += n;
  }
  return out;
}

// Reads the payload as one bit stream with width bits per code, lowest bit first. Trailing bits
// that do not make a whole code are dropped. With width 3 and the byte 0xD1, bits 0-2 give code 1
// and bits 3-5 give code 2, and the last 2 bits are dropped.
std::vector<int> FixedWidthCodes(const std::string& imageData, int width) {
  const std::string bytes = SubBlockPayload(imageData);
  std::vector<int> codes;
  const size_t bits = bytes.size() * 8;
  for (size_t pos = 0; pos + size_t(width) <= bits; pos += size_t(width)) {
    int c = 0;
    for (int k = 0; k < width; ++k) {
      const size_t b = pos + size_t(k);
      if (uint8_t(bytes[b / 8]) & (1u << (b % 8))) c |= 1 << k;
    }
    codes.push_back(c);
  }
  return codes;
}

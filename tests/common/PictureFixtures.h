#pragma once
// Pictures whose headers declare more than they hold, and a watch on the pixel buffers that bitmaps take, for
// the tests that bound what the picture readers take in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/qt/Graphics.h"

namespace picturetest {

// Counts the pixel buffers taken while it lives and keeps the largest (in bytes); both stay readable after it
// is gone, until the next watch starts.
struct PixelBuffers {
  static inline size_t count = 0, largest = 0;
  static void Note(size_t bytes) { ++count, largest = std::max(largest, bytes); }
  PixelBuffers() {
    count = largest = 0;
    SetPixelBufferListener(Note);
  }
  ~PixelBuffers() { SetPixelBufferListener(nullptr); }
  PixelBuffers(const PixelBuffers&) = delete;
  PixelBuffers& operator=(const PixelBuffers&) = delete;
};

// The JPEG with its frame header declaring w × h: height and width sit 5 and 7 bytes after the
// start-of-frame marker (baseline, else progressive).
inline std::string WithDeclaredSize(std::string bytes, int w, int h) {
  size_t sof = bytes.find("\xFF\xC0");
  if (sof == std::string::npos) sof = bytes.find("\xFF\xC2");
  EXPECT_NE(sof, std::string::npos);
  if (sof == std::string::npos) return bytes;
  bytes[sof + 5] = char(h >> 8), bytes[sof + 6] = char(h & 0xFF);
  bytes[sof + 7] = char(w >> 8), bytes[sof + 8] = char(w & 0xFF);
  return bytes;
}

// A run-length BMP of about a megabyte whose runs paint 16384 × 16384 pixels.
inline std::string HugeRunLengthBmp() {
  std::string runs;
  while (runs.size() < (1u << 20)) runs += std::string("\xFF\x01", 2);
  runs += std::string("\x00\x01", 2);
  TBitmap header(16384, 1, pf8bit);
  std::string bytes = header.SaveToStream().substr(0, 14 + 40 + 256 * 4);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  put32(2, uint32_t(bytes.size() + runs.size()));
  put32(22, 16384);  // height
  put32(30, 1);      // 8-bit run-length code
  put32(34, uint32_t(runs.size()));
  return bytes + runs;
}

}  // namespace picturetest

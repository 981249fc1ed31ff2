#pragma once
// Builders of diagram file bytes for the tests and benchmarks that craft files: records, pictures, and files
// whose many records make a careless reader take far more than the file's size.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/Color.h"

namespace diagramtest {

inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}
inline std::string Le32(uint32_t v) {
  return B({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}
inline std::string Signature() { return B({0, 20}) + "Chess Dravik Diagram"; }
inline std::string Version(int v) { return B({1, v & 0xFF, v >> 8}); }
// A 256-byte string field.
inline std::string Field(const std::string& text) {
  std::string f(256, '\0');
  f[0] = char(text.size());
  f.replace(1, text.size(), text);
  return f;
}

inline std::string Repeated(const std::string& unit, size_t times) {
  std::string s;
  s.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) s += unit;
  return s;
}

// Count ring records of the given width.
inline std::string Rings(size_t count, uint32_t width) {
  return Repeated(B({50}) + Le32(width) + Le32(clRed) + Le32(clBlue), count);
}

// A run-length coded 8-bit picture of w × h pixels, every pixel palette entry 1 (of the given colour): a few
// bytes a row however wide the picture.
inline std::string RunLengthPicture(int w, int h, TColor colour) {
  std::string rows;
  for (int y = 0; y < h; ++y) {
    for (int left = w; left > 0; left -= 255) rows += B({std::min(left, 255), 1});
    rows += B({0, 0});
  }
  rows += B({0, 1});
  const std::string palette = Le32(0) + Le32(((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
  const std::string head = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + B({1, 0, 8, 0}) + Le32(1) +
                           Le32(uint32_t(rows.size())) + Le32(0) + Le32(0) + Le32(2) + Le32(0) + palette;
  return B({'B', 'M'}) + Le32(uint32_t(14 + head.size() + rows.size())) + Le32(0) + Le32(uint32_t(14 + head.size())) +
         head + rows;
}

// Costly files, each after a signature and version 220:
// pairs of light and dark pictures of w × h pixels (the last light one 1000 pixels wide and red, to tell it);
inline std::string ManyPictures(size_t pairs, int w, int h) {
  const std::string dark = B({201}) + RunLengthPicture(w, h, clGreen);
  return Signature() + Version(220) + Repeated(B({200}) + RunLengthPicture(w, h, clBlue) + dark, pairs - 1) + B({200}) +
         RunLengthPicture(std::min(w, 1000), h, clRed) + dark;
}
// rings of width 0;
inline std::string ManyRings(size_t count) { return Signature() + Version(220) + Rings(count, 0); }
// groups of tiny records of seven kinds (grid colour red, font size 20, header alignment 2, an unknown tag,
// square size 40, header font style 3, square size 33 which the board ignores), 16 bytes a group.
inline std::string ManyTinyRecords(size_t groups) {
  return Signature() + Version(220) +
         Repeated(B({11}) + Le32(clRed) + B({42, 20, 61, 2, 99, 15, 40, 64, 3, 15, 33}), groups);
}

}  // namespace diagramtest

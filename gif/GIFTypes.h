#pragma once
// Types shared by every part of the GIF codec: its exception class and the logical palette.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Color.h"

// The codec's own error; its message is the text the codec raises.
class GIFException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Entry flag of a logical palette: the entry is never collapsed onto another one.
constexpr uint8_t PC_NOCOLLAPSE = 4;

// One colour table entry in the order of the GIF file.
struct TGIFColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool operator==(const TGIFColor&) const = default;
};

// One entry of a logical palette.
struct TPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};

// A logical palette (at most 256 entries). An empty palette stands for "no palette".
using TGIFPalette = std::vector<TPaletteEntry>;

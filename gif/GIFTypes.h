#pragma once
// Types shared by every part of the GIF codec: its exception class and the logical palette.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/qt/Graphics.h"

// The codec's own error; its message is the text the codec raises.
class GIFException : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// A memory block of the codec could not be had.
class EOutOfMemory : public std::runtime_error {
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

// One colour-table entry of a device-independent bitmap (blue, green, red, reserved).
struct TRGBQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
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

#pragma once
// One header or footer band of a diagram, as the diagram file stores it and the picture composer draws it.
#include <cstdint>
#include <string>

#include "platform/Color.h"

// The font of a header or footer band. Style is the font style number: 1 bold, 2 italic, 4 underline,
// 8 strike-out.
struct TCFont {
  TColor Color = clBlack;
  std::string Name;  // Windows-1252 bytes
  int32_t Size = 0;  // points
  int32_t Style = 0;
  bool operator==(const TCFont&) const = default;
};

struct THeaderFooterInfo {
  bool Enabled = false;
  std::string Text;       // Windows-1252 bytes
  int32_t Alignment = 0;  // 0 left, 1 centred, 2 right
  TColor Color = clWhite;
  TCFont Font;
  bool operator==(const THeaderFooterInfo&) const = default;
};

#pragma once
// The program's settings of one number, in one table: the name the settings store keeps each under, the range
// a stored value must lie in (a value outside it, or none, gives the default) and the default. The settings
// loader, the settings records, the dialogs that change them and the board all read them here.
#include <cstdint>

struct TIntSetting {
  const char* Name;  // the value's name in the settings store
  int32_t Minimum;
  int32_t Maximum;
  int32_t Default;
};

namespace settings {

// The picture and print scales: indexes into ImageScaleFactors and PrintScaleFactors.
inline constexpr TIntSetting ImageScale{.Name = "ImageScale", .Minimum = 0, .Maximum = 7, .Default = 4};
inline constexpr TIntSetting PrintScale{.Name = "PrintScale", .Minimum = 0, .Maximum = 11, .Default = 4};
// The tip the tip window shows next.
inline constexpr TIntSetting TipIndex{.Name = "TipIndex", .Minimum = 0, .Maximum = 24, .Default = 0};
// The quality of written JPEG pictures.
inline constexpr TIntSetting JPGQuality{.Name = "JPG Quality", .Minimum = 1, .Maximum = 100, .Default = 81};
// What a copy puts on the clipboard: 0 mono, 1 16-colour, 2 256-colour, 3 true colour, 4 EPD, 5 plain text,
// 6 setup text.
inline constexpr TIntSetting ClipboardFormat{.Name = "Clipboard Format", .Minimum = 0, .Maximum = 6, .Default = 3};
// The speed of a piece's slide: each step waits Maximum - speed milliseconds, none at the Maximum.
inline constexpr TIntSetting AnimationSpeed{.Name = "AnimationSpeed", .Minimum = 0, .Maximum = 50, .Default = 45};

}  // namespace settings

/*
 * Maps RGB pixels to palette indexes, optionally spreading each pixel's quantisation error to its
 * neighbours. A lookup answers an index and the colour it stands for. An engine calls the lookup
 * once per pixel in MapPixel, and EndRow reverses the direction, so rows are walked serpentine.
 * Floyd-Steinberg keeps one error row per channel plus three carried values. The other diffusers
 * keep several rows per channel with spare cells at both ends, rotate them at each row end, and
 * each supplies its own weights.
 */
#include "gif/GIFDither.h"

#include <algorithm>
#include <cstdlib>

namespace {

uint8_t Clamp255(int32_t value) { return uint8_t(std::clamp<int32_t>(value, 0, 255)); }

// Five bits per channel give a 15-bit cell number, so there are 32768 cells.
int Cell555(uint8_t red, uint8_t green, uint8_t blue) { return (red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Lookups

TFastColorLookup::TFastColorLookup(const TGIFPalette& palette)
    : FPaletteEntries(256), FInverseLookup(32768, int16_t(-1)) {
  FColors = int(std::min<size_t>(palette.size(), 256));
  std::copy_n(palette.begin(), FColors, FPaletteEntries.begin());
  for (int i = 0; i < FColors; ++i) {
    const TPaletteEntry& e = FPaletteEntries[size_t(i)];
    int16_t& cell = FInverseLookup[size_t(Cell555(e.peRed, e.peGreen, e.peBlue))];
    // When several palette entries fall into one cell, the lowest index keeps it.
    if (cell == -1) cell = int16_t(i);
  }
}

uint8_t TFastColorLookup::NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) {
  int16_t& cell = FInverseLookup[size_t(Cell555(red, green, blue))];
  // An empty cell is filled on first use with the entry that has the least summed absolute channel
  // difference (ties keep the lower index) and then cached, so later colours in that cell skip the
  // search.
  if (cell == -1) {
    int best = 0x30000;
    int index = 0;
    for (int i = 0; i < FColors; ++i) {
      const TPaletteEntry& e = FPaletteEntries[size_t(i)];
      const int d = std::abs(int(e.peRed) - red) + std::abs(int(e.peGreen) - green) + std::abs(int(e.peBlue) - blue);
      if (d < best) {
        best = d;
        index = i;
      }
    }
    // With an empty palette the answer is index 0 with a default colour, and nothing is cached.
    if (FColors == 0) {
      chosen = TGIFColor{};
      return 0;
    }
    cell = int16_t(index);
  }
  const TPaletteEntry& e = FPaletteEntries[size_t(cell)];
  chosen = TGIFColor{e.peRed, e.peGreen, e.peBlue};
  return uint8_t(cell);
}

uint8_t TNetscapeColorLookup::NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) {
  // This gives six levels per channel, 0 to 5, in steps of 51. Example: red 200 gives 203/51 = 3,
  // which is level 153; the index is 36r + 6g + b.
  const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
  chosen = TGIFColor{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)};
  return uint8_t(36 * r + 6 * g + b);
}

uint8_t TGrayScaleLookup::NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) {
  // The weights sum to 256, so the grey value stays within 0..255 and serves as the index itself.
  const uint8_t grey = uint8_t((77 * red + 150 * green + 29 * blue) / 256);
  chosen = TGIFColor{grey, grey, grey};
  return grey;
}

uint8_t TMonochromeLookup::NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) {
  // 32512 is 127 × 256, so the pixel is white only when the weighted grey is above 127.
  if (77 * red + 150 * green + 29 * blue > 32512) {
    chosen = TGIFColor{255, 255, 255};
    return 1;
  }
  chosen = TGIFColor{0, 0, 0};
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Plain nearest-colour engine

TDitherEngine::TDitherEngine(int width, TColorLookup& lookup) : FLookup(lookup), FWidth(width) {}

uint8_t TDitherEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) {
  const uint8_t index = FLookup.NearestIndex(red, green, blue, chosen);
  AdvanceColumn();
  return index;
}

void TDitherEngine::EndRow() {
  // The direction flips on every row, and the column restarts at the new row's first pixel.
  FDirection = -FDirection;
  FColumn = FDirection > 0 ? 0 : FWidth - 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Floyd-Steinberg: one error row per channel, holding the next row's sums behind the pixel being mapped.

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
  for (Channel& c : FChannels) c.Row.assign(size_t(std::max(width, 0)) + 2, 0);
}

uint8_t TFloydSteinbergDitherer::MapPixel(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) {
  const int d = FDirection;
  const uint8_t components[3] = {red, green, blue};
  uint8_t values[3];
  for (int k = 0; k < 3; ++k) {
    Channel& c = FChannels[size_t(k)];
    // Row[FPos + d] holds what the row above left for this column, and Carried is 7e from the
    // previous pixel; adding 8 rounds the division by 16.
    values[k] = Clamp255(int32_t(components[k]) + (c.Row[size_t(FPos + d)] + c.Carried + 8) / 16);
  }
  const uint8_t index = FLookup.NearestIndex(values[0], values[1], values[2], chosen);
  const uint8_t chosenComponents[3] = {chosen.Red, chosen.Green, chosen.Blue};
  for (int k = 0; k < 3; ++k) {
    Channel& c = FChannels[size_t(k)];
    const int32_t e = int32_t(values[k]) - int32_t(chosenComponents[k]);
    // Row[FPos] lies behind the pixel and has already been read, so it now takes the next row's
    // sum for the column just passed: 1e from the pixel before it, 5e from it and 3e from this
    // pixel. With the 7 carried forward, the weights total 16.
    c.Row[size_t(FPos)] = c.BelowPrev + 3 * e;
    c.BelowPrev = c.Below + 5 * e;
    c.Below = e;
    c.Carried = 7 * e;
  }
  FPos += d;
  AdvanceColumn();
  return index;
}

void TFloydSteinbergDitherer::EndRow() {
  for (Channel& c : FChannels) {
    // Flushes the last pixel's column, which no later pixel writes, and resets the carries so no
    // error crosses into the next row's start.
    c.Row[size_t(FPos)] = c.BelowPrev;
    c.Carried = c.Below = c.BelowPrev = 0;
  }
  TDitherEngine::EndRow();
  // FPos starts in the padding cell, 0 or width + 1, so the first read at FPos + d lands on the
  // row's first pixel.
  FPos = FDirection > 0 ? 0 : FWidth + 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Engines with separate error rows

TRowErrorDitherer::TRowErrorDitherer(int width, TColorLookup& lookup, int rows, int spare, int divisor)
    : TDitherEngine(width, lookup), FSpare(spare), FDivisor(divisor), FPos(spare) {
  for (auto& channel : FRows)
    channel.assign(size_t(rows), std::vector<int32_t>(size_t(std::max(width, 0) + 2 * spare), 0));
}

uint8_t TRowErrorDitherer::MapPixel(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) {
  const uint8_t components[3] = {red, green, blue};
  uint8_t values[3];
  for (int k = 0; k < 3; ++k)
    values[k] = Clamp255(int32_t(components[k]) + (FRows[size_t(k)][0][size_t(FPos)] + FDivisor / 2) / FDivisor);
  const uint8_t index = FLookup.NearestIndex(values[0], values[1], values[2], chosen);
  const uint8_t chosenComponents[3] = {chosen.Red, chosen.Green, chosen.Blue};
  for (int k = 0; k < 3; ++k) {
    const int32_t e = int32_t(values[k]) - int32_t(chosenComponents[k]);
    if (e != 0) Spread(FRows[size_t(k)], e);
  }
  FPos += FDirection;
  AdvanceColumn();
  return index;
}

void TRowErrorDitherer::EndRow() {
  for (auto& channel : FRows) {
    std::fill(channel[0].begin(), channel[0].end(), 0);
    std::rotate(channel.begin(), channel.begin() + 1, channel.end());
  }
  TDitherEngine::EndRow();
  // After the flip, FColumn is the new first column, shifted by the spare margin.
  FPos = FColumn + FSpare;
}

void TStuckiDitherer::SpreadError(std::vector<int32_t>& thisRow, std::vector<int32_t>& nextRow,
                                  std::vector<int32_t>& rowAfter, int32_t e) {
  // The weights total 42: 12 on this row, 20 on the next and 10 on the one after.
  Add(thisRow, 1, e, 8), Add(thisRow, 2, e, 4);
  Add(nextRow, -2, e, 2), Add(nextRow, -1, e, 4), Add(nextRow, 0, e, 8), Add(nextRow, 1, e, 4), Add(nextRow, 2, e, 2);
  Add(rowAfter, -2, e, 1), Add(rowAfter, -1, e, 2), Add(rowAfter, 0, e, 4), Add(rowAfter, 1, e, 2),
      Add(rowAfter, 2, e, 1);
}

void TSierraDitherer::SpreadError(std::vector<int32_t>& thisRow, std::vector<int32_t>& nextRow,
                                  std::vector<int32_t>& rowAfter, int32_t e) {
  // The weights total 32: 8, 17 and 7 on the three rows.
  Add(thisRow, 1, e, 5), Add(thisRow, 2, e, 3);
  Add(nextRow, -2, e, 2), Add(nextRow, -1, e, 4), Add(nextRow, 0, e, 5), Add(nextRow, 1, e, 4), Add(nextRow, 2, e, 2);
  Add(rowAfter, -1, e, 2), Add(rowAfter, 0, e, 3), Add(rowAfter, 1, e, 2);
}

void TJaJuNiDitherer::SpreadError(std::vector<int32_t>& thisRow, std::vector<int32_t>& nextRow,
                                  std::vector<int32_t>& rowAfter, int32_t e) {
  // The weights total 48: 12, 23 and 13 on the three rows.
  Add(thisRow, 1, e, 7), Add(thisRow, 2, e, 5);
  Add(nextRow, -2, e, 3), Add(nextRow, -1, e, 5), Add(nextRow, 0, e, 7), Add(nextRow, 1, e, 5), Add(nextRow, 2, e, 3);
  Add(rowAfter, -2, e, 1), Add(rowAfter, -1, e, 3), Add(rowAfter, 0, e, 5), Add(rowAfter, 1, e, 3),
      Add(rowAfter, 2, e, 1);
}

void TSteveArcheDitherer::Spread(std::vector<std::vector<int32_t>>& rows, int32_t e) {
  // The weights total 200 over four lines, and the offsets reach ±3.
  Add(rows[0], 2, e, 32);
  Add(rows[1], -3, e, 12), Add(rows[1], -1, e, 26), Add(rows[1], 1, e, 30), Add(rows[1], 3, e, 16);
  Add(rows[2], -2, e, 12), Add(rows[2], 0, e, 26), Add(rows[2], 2, e, 12);
  Add(rows[3], -3, e, 5), Add(rows[3], -1, e, 12), Add(rows[3], 1, e, 12), Add(rows[3], 3, e, 5);
}

void TBurkesDitherer::Spread(std::vector<std::vector<int32_t>>& rows, int32_t e) {
  // The weights total 32 over two lines: 12 on this row and 20 on the next.
  Add(rows[0], 1, e, 8), Add(rows[0], 2, e, 4);
  Add(rows[1], -2, e, 2), Add(rows[1], -1, e, 4), Add(rows[1], 0, e, 8), Add(rows[1], 1, e, 4), Add(rows[1], 2, e, 2);
}

#pragma once
// Colour lookups (colour -> palette index) and dither engines (a serpentine walk over the rows that hands each
// pixel, corrected by the error of earlier pixels, to a lookup and spreads the new error further).
#include <array>
#include <cstdint>
#include <vector>

#include "gif/GIFTypes.h"

class TColorLookup {
 public:
  virtual ~TColorLookup() = default;
  // The palette index for a colour; Chosen receives that entry's components.
  virtual uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) = 0;
  int Colors() const { return FColors; }

 protected:
  int FColors = 0;
};

// Any palette: one table read per pixel through an inverse table of 5-5-5 cells, filled on first use.
class TFastColorLookup : public TColorLookup {
 public:
  explicit TFastColorLookup(const TGIFPalette& palette);
  uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) override;

 private:
  std::vector<TPaletteEntry> FPaletteEntries;  // 256
  std::vector<int16_t> FInverseLookup;         // 32768 cells, -1 when empty
};

// The 216 web colours, entry 36 r + 6 g + b.
class TNetscapeColorLookup : public TColorLookup {
 public:
  TNetscapeColorLookup() { FColors = 216; }
  uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) override;
};

// 256 greys, entry i = (i, i, i).
class TGrayScaleLookup : public TColorLookup {
 public:
  TGrayScaleLookup() { FColors = 256; }
  uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) override;
};

// 0 black, 1 white.
class TMonochromeLookup : public TColorLookup {
 public:
  TMonochromeLookup() { FColors = 2; }
  uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) override;
};

// The plain nearest-colour engine; the base of the error-diffusion engines. Rows run left to right first and
// then alternate; after the last pixel of a row the caller calls EndRow.
class TDitherEngine {
 public:
  TDitherEngine(int width, TColorLookup& lookup);
  virtual ~TDitherEngine() = default;
  virtual uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen);
  virtual void EndRow();

  int Direction() const { return FDirection; }
  int Column() const { return FColumn; }
  int Width() const { return FWidth; }

 protected:
  void AdvanceColumn() { FColumn += FDirection; }

  int FDirection = 1;
  int FColumn = 0;
  TColorLookup& FLookup;
  int FWidth;
};

class TFloydSteinbergDitherer : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int width, TColorLookup& lookup);
  uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) override;
  void EndRow() override;

 private:
  struct Channel {
    std::vector<int32_t> Row;  // width + 2 cells, cell k + 1 for column k
    int32_t Carried = 0;       // for the next pixel of the row
    int32_t Below = 0;         // running sums for the next row
    int32_t BelowPrev = 0;
  };
  std::array<Channel, 3> FChannels;
  int FPos = 0;
};

// Error diffusion over separate error rows (one array per row and channel, spare cells at both ends so every
// kernel offset stays inside). Rows[0] is the row being mapped.
class TRowErrorDitherer : public TDitherEngine {
 public:
  uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, TGIFColor& chosen) override;
  void EndRow() override;

 protected:
  TRowErrorDitherer(int width, TColorLookup& lookup, int rows, int spare, int divisor);
  // Adds the error of the pixel at cell Pos of the current row (times each weight) into the rows.
  virtual void Spread(std::vector<std::vector<int32_t>>& rows, int32_t error) = 0;
  // Adds Error × Weight to the cell Offset columns ahead (in scan direction) of the current one.
  void Add(std::vector<int32_t>& row, int offset, int32_t error, int weight) {
    row[size_t(FPos + offset * FDirection)] += error * weight;
  }

  int FSpare;
  int FDivisor;
  int FPos = 0;
  std::array<std::vector<std::vector<int32_t>>, 3> FRows;  // per channel, per row
};

// The 5 × 3 kernels: this row, the next and the one after.
class T5by3Ditherer : public TRowErrorDitherer {
 protected:
  T5by3Ditherer(int width, TColorLookup& lookup, int divisor) : TRowErrorDitherer(width, lookup, 3, 2, divisor) {}
  virtual void SpreadError(std::vector<int32_t>& thisRow, std::vector<int32_t>& nextRow, std::vector<int32_t>& rowAfter,
                           int32_t error) = 0;
  void Spread(std::vector<std::vector<int32_t>>& rows, int32_t error) override {
    SpreadError(rows[0], rows[1], rows[2], error);
  }
};

class TStuckiDitherer : public T5by3Ditherer {
 public:
  TStuckiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, 42) {}

 protected:
  void SpreadError(std::vector<int32_t>& thisRow, std::vector<int32_t>& nextRow, std::vector<int32_t>& rowAfter,
                   int32_t error) override;
};

class TSierraDitherer : public T5by3Ditherer {
 public:
  TSierraDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, 32) {}

 protected:
  void SpreadError(std::vector<int32_t>& thisRow, std::vector<int32_t>& nextRow, std::vector<int32_t>& rowAfter,
                   int32_t error) override;
};

class TJaJuNiDitherer : public T5by3Ditherer {
 public:
  TJaJuNiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, 48) {}

 protected:
  void SpreadError(std::vector<int32_t>& thisRow, std::vector<int32_t>& nextRow, std::vector<int32_t>& rowAfter,
                   int32_t error) override;
};

class TSteveArcheDitherer : public TRowErrorDitherer {
 public:
  TSteveArcheDitherer(int width, TColorLookup& lookup) : TRowErrorDitherer(width, lookup, 4, 3, 200) {}

 protected:
  void Spread(std::vector<std::vector<int32_t>>& rows, int32_t error) override;
};

class TBurkesDitherer : public TRowErrorDitherer {
 public:
  TBurkesDitherer(int width, TColorLookup& lookup) : TRowErrorDitherer(width, lookup, 2, 2, 32) {}

 protected:
  void Spread(std::vector<std::vector<int32_t>>& rows, int32_t error) override;
};

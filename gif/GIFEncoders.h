#pragma once
// Image-data encoders: the code-size byte, variable-length codes packed least significant bit first into
// data sub-blocks of at most 255 bytes, and the terminating empty sub-block. TRLEEncoder writes run lengths
// as codes that any LZW decoder expands (no table needed); TLZWEncoder is a plain LZW encoder over a hash
// table.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "gif/GIFCommon.h"

enum TGIFEncoderKind : uint8_t { ekLZW = 0, ekRLE = 1 };

// Gathers bytes into data sub-blocks: full 255-byte blocks as they fill, the last partial block when the
// writer is flushed or destroyed. A write of no bytes leaves nothing to flush.
class TGIFWriter {
 public:
  explicit TGIFWriter(std::ostream& target);
  ~TGIFWriter();
  TGIFWriter(const TGIFWriter&) = delete;
  TGIFWriter& operator=(const TGIFWriter&) = delete;

  size_t Write(const uint8_t* bytes, size_t n);
  void WriteByte(uint8_t b) {
    FDirty = true;
    FBuffer[FPosition++] = b;
    if (FPosition > 255) FlushBlock();
  }
  // Writes the pending block (nothing when it holds no bytes).
  void FlushBlock();
  // Writes the pending block when bytes were written since the last flush.
  void Finish();

 private:
  std::ostream& FTarget;
  uint8_t FBuffer[256];
  size_t FPosition = 1;
  bool FDirty = false;
};

class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;
  TGIFWarningHandler Warning;

  void EncodeImage(std::ostream& stream, int bits, int colorLimit, const uint8_t* pixels, bool interlaced,
                   size_t height, size_t width);
  static int MaxCodeFor(int n) { return (1 << n) - 1; }

 protected:
  virtual void OutputCode(int code) { PackCode(code); }
  virtual void OutputClear();
  virtual void EncodePixels() = 0;
  // Packs one code at the current size into the bit buffer and hands the full bytes to the writer.
  void PackCode(int code) {
    if (FBitCount == 0) FBitBuffer = uint32_t(code);
    else FBitBuffer = (uint32_t(code) << FBitCount) | (FBitBuffer & ((1u << FBitCount) - 1));
    FBitCount += FCodeSize;
    while (FBitCount >= 8) {
      FWriter->WriteByte(uint8_t(FBitBuffer & 0xFF));
      FBitBuffer >>= 8;
      FBitCount -= 8;
    }
    if (code == FEndCode) FlushBits();
  }
  void FlushBits();
  // Calls visit(row, n) for the pixels in file order: the whole block at once when not interlaced, else row
  // by row in pass order (rows 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then 1, 3 ...).
  template <class Visit>
  void ForEachRun(Visit&& visit) const {
    if (!FInterlaced) {
      visit(FPixels, FWidth * FHeight);
      return;
    }
    static constexpr size_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (size_t row = start[pass]; row < FHeight; row += step[pass]) visit(FPixels + row * FWidth, FWidth);
  }

  int FColorLimit = 0;
  uint8_t FCodeSizeByte = 0;
  std::ostream* FStream = nullptr;
  size_t FWidth = 0, FHeight = 0;
  bool FInterlaced = false;
  const uint8_t* FPixels = nullptr;
  std::unique_ptr<TGIFWriter> FWriter;
  uint32_t FBitBuffer = 0;
  int FBitCount = 0;
  bool FClearPending = false;
  int FCodeSize = 0, FInitialCodeSize = 0;
  int FMaxCode = 0, FClearCode = 0, FEndCode = 0, FFirstFree = 0;
};

// Run-length encoder. Run lengths and counts are 64-bit: a single run may cover every pixel of a
// 65535 × 65535 frame.
class TRLEEncoder : public TGIFEncoder {
 public:
  static int64_t IntSqrt(int64_t x);
  static int64_t CodesForRun(int64_t n, int64_t budget);

 protected:
  void OutputClear() override;
  void EncodePixels() override;

 private:
  void EmitPlain(int code);
  void LiftClearLimit() { FClearLimit = FCodeBudget; }
  void RestoreClearLimit();
  void EmitRunAfterClear(int64_t n);
  void EmitRunPlainOrClear(int64_t n);
  void EmitRunWithTable(int64_t n);
  void EmitRun(int64_t n);

  int64_t FCodeBudget = 0, FInitialBump = 0, FInitialClearLimit = 0;
  int FRunPixel = -1;
  int64_t FTableRunLength = 0;
  int FTableRunPixel = -1;
  int64_t FCodeCount = 0, FClearLimit = 0, FCodeBump = 0;
};

// The classic string table of the LZW encoder: 8009 slots of key × 4096 + code (key = prefix × 256 + pixel)
// searched by double hashing. A probe walk ends after visiting as many slots as the table holds, so a full
// table cannot make it loop. The encoder normally uses the faster TLZWCodeTable; both hold the same strings
// (a store here never fails: a probe cycle has 4004 slots, more than the 3837 strings between two clears),
// so both give the same codes.
class THashTable {
 public:
  static constexpr int Size = 8009;
  THashTable();
  uint32_t KeyOf(int prefix, int pixel) const { return (uint32_t(prefix) << 8) | uint32_t(pixel); }
  void EmptyTable();
  // False when the probe walk found no empty slot.
  bool StoreCode(uint32_t key, int code);
  int FindCode(uint32_t key) const {
    int s = HashOf(key);
    const uint32_t* cells = FSlots.get();
    for (int i = 0; i < Size; ++i) {
      const uint32_t k = cells[s] >> 12;
      if (k == key) return int(cells[s] & 0xFFF);
      if (k == EmptyKey) return -1;
      s = NextProbe(s);
    }
    return -1;
  }
  static constexpr uint32_t EmptyKey = 0xFFFFF;
  static int HashOf(uint32_t key) { return int((key ^ (key >> 4)) % Size); }
  static int NextProbe(int s) {
    const int d = s == 0 ? 1 : Size - s;
    s -= d;
    return s < 0 ? s + Size : s;
  }

 private:
  std::unique_ptr<uint32_t[]> FSlots;
};

// The strings of the LZW encoder: for every (prefix code, pixel) pair the code of its string, or 0 when it has
// none (no string code is below 6). One direct cell per pair, the pixel in the low PixelBits bits of the
// key, so a lookup is a single load from a table that stays small for small palettes (32 kB for 4 colours);
// a clear resets only the cells that were set since the last one.
class TLZWCodeTable {
 public:
  explicit TLZWCodeTable(int pixelBits) : FPixelBits(pixelBits), FCells(new uint16_t[size_t(4096) << pixelBits]()) {
    FUsed.reserve(4096);
  }
  uint32_t KeyOf(int prefix, int pixel) const { return (uint32_t(prefix) << FPixelBits) | uint32_t(pixel); }
  int FindCode(uint32_t key) const {
    const int c = FCells[key];
    return c == 0 ? -1 : c;
  }
  void StoreCode(uint32_t key, int code) {
    FCells[key] = uint16_t(code);
    FUsed.push_back(key);
  }
  void EmptyTable() {
    for (uint32_t k : FUsed) FCells[k] = 0;
    FUsed.clear();
  }

 private:
  int FPixelBits;
  std::unique_ptr<uint16_t[]> FCells;
  std::vector<uint32_t> FUsed;
};

class TLZWEncoder : public TGIFEncoder {
 public:
  // Encode with the classic hashed table instead of the direct one (same output; slower).
  bool UseHashTable = false;

 protected:
  void OutputCode(int code) override { PutCode(code); }
  void OutputClear() override;
  void EncodePixels() override;

 private:
  // The code, then the code size grows when the table has passed the largest code of the current size
  // (and returns to the initial size after a clear).
  void PutCode(int code) {
    PackCode(code);
    if (FNextFree > FMaxCode || FClearPending) {
      if (FClearPending) {
        FCodeSize = FInitialCodeSize;
        FMaxCode = MaxCodeFor(FInitialCodeSize);
        FClearPending = false;
      } else {
        ++FCodeSize;
        FMaxCode = FCodeSize == 12 ? 4096 : MaxCodeFor(FCodeSize);
      }
    }
  }
  template <class Table>
  void EncodeWith(Table& table);
  int FPrefix = 0;
  int FNextFree = 0;
  std::unique_ptr<TLZWCodeTable> FCodeTable;
  std::unique_ptr<THashTable> FHashTable;
};

// Encodes pixels (width × height, row after row) as GIF image data with the chosen encoder.
void EncodeGIFImageData(std::ostream& stream, TGIFEncoderKind kind, int bits, int colorLimit, const uint8_t* pixels,
                        bool interlaced, size_t height, size_t width, const TGIFWarningHandler& warning = {});

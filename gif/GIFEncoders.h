#pragma once
// Image-data encoders: the code-size byte, variable-length codes packed least significant bit first into
// data sub-blocks of at most 255 bytes, and the terminating empty sub-block. TRLEEncoder writes run lengths
// as codes that any LZW decoder expands (no table needed); TLZWEncoder is a plain LZW encoder over a hash
// table.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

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
  virtual void OutputCode(int code);
  virtual void OutputClear();
  virtual void EncodePixels() = 0;
  // Moves on to the next pixel in file order; false when the image is done.
  bool NextPixel();
  uint8_t CurrentPixel() const { return FPixels[FPosition]; }
  // The current pixel, checked against the colour limit.
  uint8_t TakePixel() const;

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
  size_t FPosition = 0;
  size_t FPixelsLeft = 0;
  size_t FRow = 0;
  int FPass = 0;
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

// The LZW encoder's table: 8009 slots of key × 4096 + code searched by double hashing. A probe walk ends
// after visiting as many slots as the table holds, so a full table cannot make it loop.
class THashTable {
 public:
  static constexpr int Size = 8009;
  THashTable();
  void EmptyTable();
  // False when the probe walk found no empty slot.
  bool StoreCode(uint32_t key, int code);
  int FindCode(uint32_t key) const;
  static int HashOf(uint32_t key) { return int((key ^ (key >> 4)) % Size); }
  static int NextProbe(int s) {
    const int d = s == 0 ? 1 : Size - s;
    s -= d;
    return s < 0 ? s + Size : s;
  }

 private:
  std::unique_ptr<uint32_t[]> FSlots;
};

class TLZWEncoder : public TGIFEncoder {
 protected:
  void OutputCode(int code) override;
  void OutputClear() override;
  void EncodePixels() override;

 private:
  int FPrefix = 0;
  int FNextFree = 0;
  std::unique_ptr<THashTable> FHashTable;
};

// Encodes pixels (width × height, row after row) as GIF image data with the chosen encoder.
void EncodeGIFImageData(std::ostream& stream, TGIFEncoderKind kind, int bits, int colorLimit,
                        const uint8_t* pixels, bool interlaced, size_t height, size_t width,
                        const TGIFWarningHandler& warning = {});

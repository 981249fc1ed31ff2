#include "gif/GIFDecoder.h"

#include <istream>
#include <memory>

const char* const sGIFInvalidData = "Invalid GIF data";

namespace {

constexpr int TableSize = 4096;
constexpr int StackSize = 8192;

class TGIFDecoder {
 public:
  TGIFDecoder(std::istream& stream, const TGIFWarningHandler& warning) : FStream(stream), FWarning(warning) {}

  // False when the code-size byte is missing or unusable (the data is then skipped).
  bool Start(uint8_t codeSizeByte) {
    FCodeSizeByte = codeSizeByte;
    FClearCode = 1 << codeSizeByte;
    FEndCode = FClearCode + 1;
    ResetTable();
    return true;
  }

  // The next pixel value, or a negative number when the decoding has ended.
  int NextPixelValue() {
    if (FTop > 0) return FStack[--FTop];
    return NextDecodedValue();
  }

  // Skips what is left of the image data, up to and including its terminator.
  void Finish() {
    if (FTerminator) return;
    FBlockLeft = 0;  // the rest of the current sub-block was read with it
    SkipSubBlocks(FStream);
    FTerminator = true;
  }

 private:
  void Warn(const char* text) {
    if (FWarning) FWarning(1, text);
  }

  void ResetTable() {
    FCodeSize = FCodeSizeByte + 1;
    FLimit = 2 * FClearCode;
    FNextFree = FClearCode + 2;
    FTop = 0;
  }

  bool FetchByte(uint8_t& b) {
    while (FBlockLeft == 0) {
      if (FTerminator) return false;
      uint8_t len = 0;
      if (!TryReadByte(FStream, len)) {
        FTerminator = true;  // nothing more can come
        Warn("Premature end of data");
        return false;
      }
      if (len == 0) {
        FTerminator = true;
        return false;
      }
      const size_t got = ReadSome(FStream, FBlock, len);
      if (got < len) Warn("Premature end of data");
      FBlockLeft = got;
      FBlockPos = 0;
      if (got == 0) {
        FTerminator = true;
        return false;
      }
    }
    b = FBlock[FBlockPos++];
    --FBlockLeft;
    return true;
  }

  int ReadCode() {
    if (FFirstRequest) {
      FFirstRequest = false;
      return FClearCode;
    }
    while (FBits < FCodeSize) {
      uint8_t b = 0;
      if (!FetchByte(b)) {
        if (FBits == 0) Warn("Decoder bit buffer under-run");
        return -1;
      }
      FBuffer |= uint32_t(b) << FBits;
      FBits += 8;
    }
    const int code = int(FBuffer & ((1u << FCodeSize) - 1));
    FBuffer >>= FCodeSize;
    FBits -= FCodeSize;
    return code;
  }

  int NextDecodedValue() {
    int code = ReadCode();
    if (code < 0) return code;
    if (code == FClearCode) {
      for (int i = 0; i < FClearCode; ++i) {
        FPrefix[i] = 0;
        FSuffix[i] = uint8_t(i);
      }
      for (int i = FClearCode; i < TableSize; ++i) {
        FPrefix[i] = 0;
        FSuffix[i] = 0;
      }
      ResetTable();
      do code = ReadCode();
      while (code == FClearCode);
      if (code < 0) return code;
      if (code == FEndCode) return EndOfData();
      if (code > FClearCode) {
        // Nothing but a pixel value can follow a clear code.
        Warn(sGIFInvalidData);
        return -3;
      }
      FFirst = FPrevious = code;
      // At a code-size byte of 1 the first free code (4) already needs one more bit: the width grows with
      // the first code after a clear, as encoders write it and giflib reads it.
      GrowCodeSize();
      return code;
    }
    if (code == FEndCode) return EndOfData();
    if (code > FNextFree || FPrevious < 0) {
      Warn(sGIFInvalidData);
      return -3;
    }
    const int remembered = code;
    if (code == FNextFree) {
      if (FNextFree >= TableSize) {
        Warn(sGIFInvalidData);
        return -3;
      }
      FStack[FTop++] = uint8_t(FFirst);
      code = FPrevious;
    }
    // Every entry's prefix is a lower code, but a chain is walked no further than the table reaches all the
    // same.
    int steps = 0;
    while (code >= FClearCode) {
      if (steps++ >= TableSize || FTop >= StackSize - 1) RaiseGIFError("Circular decoder table entry");
      FStack[FTop++] = FSuffix[code];
      if (FPrefix[code] == code) RaiseGIFError("Circular decoder table entry");
      code = FPrefix[code];
    }
    FFirst = FSuffix[code];
    FStack[FTop++] = uint8_t(FFirst);
    if (FNextFree < TableSize) {
      FPrefix[FNextFree] = uint16_t(FPrevious);
      FSuffix[FNextFree] = uint8_t(FFirst);
      ++FNextFree;
      GrowCodeSize();
    }
    FPrevious = remembered;
    return FStack[--FTop];
  }

  // One bit more once the next free code no longer fits the width.
  void GrowCodeSize() {
    if (FNextFree >= FLimit && FLimit < TableSize) {
      FLimit *= 2;
      ++FCodeSize;
    }
  }

  int EndOfData() {
    Finish();
    return -2;
  }

  std::istream& FStream;
  const TGIFWarningHandler& FWarning;
  uint8_t FCodeSizeByte = 0;
  int FCodeSize = 0, FClearCode = 0, FEndCode = 0, FLimit = 0, FNextFree = 0;
  uint8_t FBlock[256];
  size_t FBlockLeft = 0, FBlockPos = 0;
  uint32_t FBuffer = 0;
  int FBits = 0;
  bool FFirstRequest = true;
  bool FTerminator = false;
  uint16_t FPrefix[TableSize] = {};
  uint8_t FSuffix[TableSize] = {};
  uint8_t FStack[StackSize];
  int FTop = 0;
  int FFirst = 0, FPrevious = -1;
};

}  // namespace

void DecodeGIFImageData(std::istream& stream, uint8_t* pixels, size_t width, size_t height, bool interlaced,
                        const TGIFWarningHandler& warning) {
  uint8_t codeSizeByte = 0;
  if (!TryReadByte(stream, codeSizeByte)) return;
  auto decoder = std::make_unique<TGIFDecoder>(stream, warning);
  // Pixel values are bytes and the clear code must leave room in a 4096-entry table.
  if (codeSizeByte < 1 || codeSizeByte > 8) {
    if (warning) warning(1, sGIFInvalidData);
    decoder->Finish();
    return;
  }
  decoder->Start(codeSizeByte);
  static constexpr size_t PassStart[4] = {0, 4, 2, 1};
  static constexpr size_t PassStep[4] = {8, 8, 4, 2};
  try {
    size_t row = 0;
    int pass = 0;
    for (size_t y = 0; y < height; ++y) {
      uint8_t* line = pixels + row * width;
      for (size_t x = 0; x < width; ++x) {
        const int v = decoder->NextPixelValue();
        if (v < 0) {
          decoder->Finish();
          return;
        }
        line[x] = uint8_t(v);
      }
      if (interlaced) {
        row += PassStep[pass];
        while (row >= height && pass < 3) row = PassStart[++pass];
      } else {
        ++row;
      }
    }
  } catch (...) {
    decoder->Finish();
    throw;
  }
  // The end code normally comes next; whatever stands before the terminator is passed over.
  decoder->Finish();
}

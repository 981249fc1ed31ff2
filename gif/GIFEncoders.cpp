#include "gif/GIFEncoders.h"

#include <cstring>
#include <ostream>

// ---- sub-block writer ----

TGIFWriter::TGIFWriter(std::ostream& target) : FTarget(target) { FBuffer[0] = 0; }

TGIFWriter::~TGIFWriter() { Finish(); }

size_t TGIFWriter::Write(const uint8_t* bytes, size_t n) {
  const size_t total = n;
  if (n == 0) return 0;
  FDirty = true;
  while (n > 0) {
    size_t k = 256 - FPosition;
    if (k > n) k = n;
    std::memcpy(FBuffer + FPosition, bytes, k);
    FPosition += k;
    bytes += k;
    n -= k;
    if (FPosition > 255) FlushBlock();
  }
  FDirty = FPosition > 1;
  return total;
}

void TGIFWriter::FlushBlock() {
  if (FPosition > 1) {
    FBuffer[0] = uint8_t(FPosition - 1);
    FTarget.write(reinterpret_cast<const char*>(FBuffer), std::streamsize(FPosition));
  }
  FPosition = 1;
  FDirty = false;
}

void TGIFWriter::Finish() {
  // The flag alone is not enough: a write that crosses a block boundary leaves bytes behind the flush.
  if (FDirty || FPosition > 1) FlushBlock();
}

// ---- encoder base ----

namespace {
constexpr uint32_t CodeMasks[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};
constexpr size_t PassStart[4] = {0, 4, 2, 1};
constexpr size_t PassStep[4] = {8, 8, 4, 2};
}  // namespace

void TGIFEncoder::EncodeImage(std::ostream& stream, int bits, int colorLimit, const uint8_t* pixels,
                              bool interlaced, size_t height, size_t width) {
  FStream = &stream;
  FColorLimit = colorLimit;
  FPixels = pixels;
  FInterlaced = interlaced;
  FHeight = height;
  FWidth = width;
  FCodeSizeByte = uint8_t(bits < 2 ? 2 : bits);
  FInitialCodeSize = FCodeSizeByte + 1;
  ::WriteByte(stream, FCodeSizeByte);
  FCodeSize = FInitialCodeSize;
  FMaxCode = MaxCodeFor(FCodeSize);
  FClearCode = 1 << (FInitialCodeSize - 1);
  FEndCode = FClearCode + 1;
  FFirstFree = FClearCode + 2;
  FBitBuffer = 0;
  FBitCount = 0;
  FPixelsLeft = interlaced ? width : width * height;
  FRow = 0;
  FPass = 0;
  FPosition = 0;
  FWriter = std::make_unique<TGIFWriter>(stream);
  try {
    if (pixels != nullptr && height > 0 && width > 0) EncodePixels();
    OutputCode(FEndCode);
  } catch (...) {
    FWriter.reset();
    throw;
  }
  FWriter.reset();
  ::WriteByte(stream, 0);
}

void TGIFEncoder::OutputCode(int code) {
  if (FBitCount == 0)
    FBitBuffer = uint32_t(code);
  else
    FBitBuffer = (uint32_t(code) << FBitCount) | (FBitBuffer & CodeMasks[FBitCount]);
  FBitCount += FCodeSize;
  while (FBitCount >= 8) {
    FWriter->WriteByte(uint8_t(FBitBuffer & 0xFF));
    FBitBuffer >>= 8;
    FBitCount -= 8;
  }
  if (code == FEndCode) {
    while (FBitCount > 0) {
      FWriter->WriteByte(uint8_t(FBitBuffer & 0xFF));
      FBitBuffer >>= 8;
      FBitCount -= 8;
    }
    FBitCount = 0;
  }
}

void TGIFEncoder::OutputClear() {
  FClearPending = true;
  OutputCode(FClearCode);
}

bool TGIFEncoder::NextPixel() {
  ++FPosition;
  if (--FPixelsLeft > 0) return true;
  if (!FInterlaced) return false;
  FPixelsLeft = FWidth;
  FRow += PassStep[FPass];
  while (FRow >= FHeight) {
    if (++FPass > 3) return false;
    FRow = PassStart[FPass];
  }
  FPosition = FRow * FWidth;
  return true;
}

uint8_t TGIFEncoder::TakePixel() const {
  const uint8_t p = FPixels[FPosition];
  if (p >= FColorLimit) RaiseGIFError("Color not in color table");
  return p;
}

// ---- run-length encoder ----

int64_t TRLEEncoder::IntSqrt(int64_t x) {
  if (x < 2) return x;
  int64_t r = 1, t = x;
  while (t > 0) {
    t /= 4;
    r *= 2;
  }
  for (int guard = 0; guard < 200; ++guard) {
    const int64_t y = (x / r + r) / 2;
    if (y == r || y == r + 1) return r;
    r = y;
  }
  return r;
}

int64_t TRLEEncoder::CodesForRun(int64_t n, int64_t budget) {
  const int64_t per = budget * (budget + 1) / 2;
  int64_t cost = 0;
  if (per > 0 && n >= per) {
    cost += (n / per) * budget;
    n %= per;
  }
  if (n > 0) {
    int64_t k = IntSqrt(n);
    while (k * (k + 1) >= 2 * n) --k;
    while (k * (k + 1) < 2 * n) ++k;
    cost += k;
  }
  return cost;
}

void TRLEEncoder::OutputClear() {
  FCodeBump = FInitialBump;
  FClearLimit = FInitialClearLimit;
  FCodeCount = 0;
  FTableRunLength = 0;
  TGIFEncoder::OutputClear();
  FCodeSize = FInitialCodeSize;
}

void TRLEEncoder::EmitPlain(int code) {
  FClearPending = false;
  OutputCode(code);
  ++FCodeCount;
  if (FCodeCount == FCodeBump) {
    ++FCodeSize;
    FCodeBump += int64_t(1) << (FCodeSize - 1);
  }
  if (FCodeCount >= FClearLimit) OutputClear();
}

void TRLEEncoder::RestoreClearLimit() {
  FClearLimit = FInitialClearLimit;
  if (FCodeCount >= FClearLimit) OutputClear();
}

void TRLEEncoder::EmitRunAfterClear(int64_t n) {
  LiftClearLimit();
  FTableRunPixel = FRunPixel;
  int64_t k = 1;
  while (n > 0) {
    if (k == 1) {
      FTableRunLength = 1;
      EmitPlain(FRunPixel);
      n -= 1;
    } else if (k <= n) {
      FTableRunLength = k;
      EmitPlain(int(FFirstFree + k - 2));
      n -= k;
    } else if (n == 1) {
      ++FTableRunLength;
      EmitPlain(FRunPixel);
      break;
    } else {
      ++FTableRunLength;
      EmitPlain(int(FFirstFree + n - 2));
      break;
    }
    k = FCodeCount == 0 ? 1 : k + 1;
  }
  RestoreClearLimit();
}

void TRLEEncoder::EmitRunPlainOrClear(int64_t n) {
  if (CodesForRun(n, FCodeBudget) + 1 < n) {
    OutputClear();
    EmitRunAfterClear(n);
  } else {
    for (int64_t i = 0; i < n; ++i) EmitPlain(FRunPixel);
  }
}

void TRLEEncoder::EmitRunWithTable(int64_t n) {
  int64_t repeats = n / FTableRunLength;
  int64_t rest = n % FTableRunLength;
  int64_t extra = rest > 0 ? 1 : 0;
  if (FCodeCount + repeats + extra > FCodeBudget) {
    repeats = FCodeBudget - FCodeCount;
    rest = n - repeats * FTableRunLength;
    extra = CodesForRun(rest, FCodeBudget) + 1;
  }
  if (CodesForRun(n, FCodeBudget) + 1 < repeats + extra) {
    OutputClear();
    EmitRunAfterClear(n);
    return;
  }
  LiftClearLimit();
  const int code = int(FFirstFree + FTableRunLength - 2);
  for (int64_t i = 0; i < repeats; ++i) EmitPlain(code);
  if (rest > 0) {
    if (FClearPending)
      EmitRunAfterClear(rest);
    else if (rest == 1)
      EmitPlain(FRunPixel);
    else
      EmitPlain(int(FFirstFree + rest - 2));
  }
  RestoreClearLimit();
}

void TRLEEncoder::EmitRun(int64_t n) {
  if (n == 1)
    EmitPlain(FRunPixel);
  else if (FClearPending)
    EmitRunAfterClear(n);
  else if (FTableRunLength > 1 && FTableRunPixel == FRunPixel)
    EmitRunWithTable(n);
  else
    EmitRunPlainOrClear(n);
}

void TRLEEncoder::EncodePixels() {
  FInitialBump = FClearCode - 1;
  FInitialClearLimit = FCodeSizeByte <= 3 ? 9 : FClearCode - 2;
  FCodeBudget = 4095 - FFirstFree;
  OutputClear();
  FRunPixel = -1;
  int64_t runLength = 0;
  do {
    const int p = TakePixel();
    if (runLength > 0 && p != FRunPixel) {
      EmitRun(runLength);
      runLength = 0;
    }
    if (p == FRunPixel) {
      ++runLength;
    } else {
      FRunPixel = p;
      runLength = 1;
    }
  } while (NextPixel());
  EmitRun(runLength);
}

// ---- LZW encoder ----

THashTable::THashTable() : FSlots(new uint32_t[Size]) { EmptyTable(); }

void THashTable::EmptyTable() { std::memset(FSlots.get(), 0xFF, sizeof(uint32_t) * Size); }

namespace {
constexpr uint32_t EmptyKey = 0xFFFFF;
}

bool THashTable::StoreCode(uint32_t key, int code) {
  int s = HashOf(key);
  for (int i = 0; i < Size; ++i) {
    if ((FSlots[s] >> 12) == EmptyKey) {
      FSlots[s] = (key << 12) | uint32_t(code & 0xFFF);
      return true;
    }
    s = NextProbe(s);
  }
  return false;
}

int THashTable::FindCode(uint32_t key) const {
  int s = HashOf(key);
  for (int i = 0; i < Size; ++i) {
    const uint32_t v = FSlots[s];
    const uint32_t k = v >> 12;
    if (k == key) return int(v & 0xFFF);
    if (k == EmptyKey) return -1;
    s = NextProbe(s);
  }
  return -1;
}

void TLZWEncoder::OutputCode(int code) {
  TGIFEncoder::OutputCode(code);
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

void TLZWEncoder::OutputClear() {
  TGIFEncoder::OutputClear();
  FHashTable->EmptyTable();
  FNextFree = FClearCode + 2;
}

void TLZWEncoder::EncodePixels() {
  FHashTable = std::make_unique<THashTable>();
  try {
    OutputClear();
    FPrefix = TakePixel();
    while (NextPixel()) {
      const int p = TakePixel();
      const uint32_t key = (uint32_t(FPrefix) << 8) | uint32_t(p);
      const int code = FHashTable->FindCode(key);
      if (code >= 0) {
        FPrefix = code;
      } else {
        OutputCode(FPrefix);
        FPrefix = p;
        if (FNextFree >= 4095) {
          OutputClear();
        } else {
          FHashTable->StoreCode(key, FNextFree);
          ++FNextFree;
        }
      }
    }
    OutputCode(FPrefix);
  } catch (...) {
    FHashTable.reset();
    throw;
  }
  FHashTable.reset();
}

void EncodeGIFImageData(std::ostream& stream, TGIFEncoderKind kind, int bits, int colorLimit,
                        const uint8_t* pixels, bool interlaced, size_t height, size_t width,
                        const TGIFWarningHandler& warning) {
  std::unique_ptr<TGIFEncoder> encoder;
  if (kind == ekRLE)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  encoder->Warning = warning;
  encoder->EncodeImage(stream, bits, colorLimit, pixels, interlaced, height, width);
}

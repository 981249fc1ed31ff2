/*
 * Writes GIF image data: a code-size byte, then variable-width codes packed into sub-blocks of at
 * most 255 bytes, each led by a length byte, then a zero-length block. TGIFEncoder::EncodeImage
 * sets up the clear, end and first free codes and a TGIFWriter, and a subclass's EncodePixels
 * produces the codes. TRLEEncoder emits runs of one pixel as codes that rely on the decoder's
 * growing table, choosing per run between plain codes, reused table codes and a fresh clear.
 * TLZWEncoder does dictionary compression with either a hash table or a code table.
 * EncodeGIFImageData picks the encoder.
 */
#include "gif/GIFEncoders.h"

#include <cstring>
#include <ostream>

// ---- sub-block writer ----

TGIFWriter::TGIFWriter(std::ostream& target) : FTarget(target) { FBuffer[0] = 0; }

// Destroying the writer flushes any partial block, which EncodeImage relies on before it writes
// the terminating zero byte.
TGIFWriter::~TGIFWriter() { Finish(); }

// Fills FBuffer after its length byte and flushes each time 255 data bytes are held; e.g. 300
// bytes into an empty block give one 255-byte block and leave 45 bytes, FPosition 46.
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
    // The length byte counts data bytes only; the block written is that byte plus the data.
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

void TGIFEncoder::EncodeImage(std::ostream& stream, int bits, int colorLimit, const uint8_t* pixels, bool interlaced,
                              size_t height, size_t width) {
  FStream = &stream;
  FColorLimit = colorLimit;
  FPixels = pixels;
  FInterlaced = interlaced;
  FHeight = height;
  FWidth = width;
  // Pixels are bytes: more than 8 bits would only waste code space.
  FCodeSizeByte = uint8_t(bits < 2 ? 2 : bits > 8 ? 8 : bits);
  FInitialCodeSize = FCodeSizeByte + 1;
  ::WriteByte(stream, FCodeSizeByte);
  FCodeSize = FInitialCodeSize;
  FMaxCode = MaxCodeFor(FCodeSize);
  // E.g. bits 1 becomes code size 2, so codes start 3 bits wide with clear 4, end 5 and first free
  // 6.
  FClearCode = 1 << (FInitialCodeSize - 1);
  FEndCode = FClearCode + 1;
  FFirstFree = FClearCode + 2;
  FBitBuffer = 0;
  FBitCount = 0;
  FWriter = std::make_unique<TGIFWriter>(stream);
  try {
    // With no pixels only the end code is written.
    if (pixels != nullptr && height > 0 && width > 0) EncodePixels();
    OutputCode(FEndCode);
  } catch (...) {
    FWriter.reset();
    throw;
  }
  FWriter.reset();
  ::WriteByte(stream, 0);
}

void TGIFEncoder::FlushBits() {
  // Emits whole bytes low first; a partial last byte goes out padded with zero high bits and the
  // count may drop below 0, hence the reset.
  while (FBitCount > 0) {
    FWriter->WriteByte(uint8_t(FBitBuffer & 0xFF));
    FBitBuffer >>= 8;
    FBitCount -= 8;
  }
  FBitCount = 0;
}

void TGIFEncoder::OutputClear() {
  // The pending flag tells the run-length encoder that the next run starts a fresh table;
  // EmitPlain clears it.
  FClearPending = true;
  OutputCode(FClearCode);
}

// ---- run-length encoder ----

int64_t TRLEEncoder::IntSqrt(int64_t x) {
  // Floor square root by Newton steps from a power of two above the root; e.g. 10 starts at 4,
  // then 3, and stops when the step returns 3.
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

// After a clear the run codes grow by one pixel each, so k codes cover k(k+1)/2 pixels; full
// cycles of budget codes are charged first, then the smallest such k for the rest, e.g. n 10 gives
// k 4, since 1+2+3+4 = 10.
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
  // The clear code goes out at the current width before the width drops back.
  TGIFEncoder::OutputClear();
  FCodeSize = FInitialCodeSize;
}

void TRLEEncoder::EmitPlain(int code) {
  FClearPending = false;
  OutputCode(code);
  ++FCodeCount;
  // Width grows when the count reaches the bump; e.g. with 8-bit pixels the first bump is 255,
  // after which codes are 10 bits and the next bump is 255 + 512 = 767.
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
    // Codes grow by one pixel each: the pixel itself, then FFirstFree + k - 2 for a run of k; e.g.
    // n 6 goes out as 1 + 2 + 3. A clear inside EmitPlain zeroes the count and k starts again at
    // 1.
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
  // Clearing costs the run's codes plus the clear code; e.g. n 10 takes 4 + 1 = 5 against 10 plain
  // codes, while n 3 takes 2 + 1 = 3 and stays plain.
  if (CodesForRun(n, FCodeBudget) + 1 < n) {
    OutputClear();
    EmitRunAfterClear(n);
  } else {
    for (int64_t i = 0; i < n; ++i) EmitPlain(FRunPixel);
  }
}

void TRLEEncoder::EmitRunWithTable(int64_t n) {
  // Reuses the code for the stored run length; e.g. length 4 and n 10 give two repeats and one
  // code for the 2 left over, 3 codes against 5 for a clear.
  int64_t repeats = n / FTableRunLength;
  int64_t rest = n % FTableRunLength;
  int64_t extra = rest > 0 ? 1 : 0;
  // If the repeats would pass the budget, only what is left is used and the rest is priced as a
  // fresh cycle plus its clear.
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
    // A clear during the repeats means the rest must start a new cycle.
    if (FClearPending) EmitRunAfterClear(rest);
    else if (rest == 1) EmitPlain(FRunPixel);
    else EmitPlain(int(FFirstFree + rest - 2));
  }
  RestoreClearLimit();
}

void TRLEEncoder::EmitRun(int64_t n) {
  if (n == 1) EmitPlain(FRunPixel);
  else if (FClearPending) EmitRunAfterClear(n);
  else if (FTableRunLength > 1 && FTableRunPixel == FRunPixel) EmitRunWithTable(n);
  else EmitRunPlainOrClear(n);
}

void TRLEEncoder::EncodePixels() {
  FInitialBump = FClearCode - 1;
  // E.g. 8-bit pixels give clear 256, a clear limit of 254 and a budget of 4095 - 258 = 3837
  // codes.
  FInitialClearLimit = FCodeSizeByte <= 3 ? 9 : FClearCode - 2;
  FCodeBudget = 4095 - FFirstFree;
  OutputClear();
  // -1 matches no pixel, so the first pixel always starts a run; runLength carries across chunks
  // so a run spanning them is emitted once.
  FRunPixel = -1;
  int64_t runLength = 0;
  const int limit = FColorLimit;
  ForEachRun([&](const uint8_t* px, size_t n) {
    size_t i = 0;
    while (i < n) {
      const int p = px[i];
      if (p >= limit) RaiseGIFError("Color not in color table");
      if (p == FRunPixel) {
        size_t j = i + 1;
        while (j < n && px[j] == p) ++j;
        runLength += int64_t(j - i);
        i = j;
        continue;
      }
      if (runLength > 0) EmitRun(runLength);
      FRunPixel = p;
      runLength = 1;
      ++i;
    }
  });
  EmitRun(runLength);
}

// ---- LZW encoder ----

THashTable::THashTable() : FSlots(new uint32_t[Size]) { EmptyTable(); }

void THashTable::EmptyTable() { std::memset(FSlots.get(), 0xFF, sizeof(uint32_t) * Size); }

bool THashTable::StoreCode(uint32_t key, int code) {
  int s = HashOf(key);
  for (int i = 0; i < Size; ++i) {
    if ((FSlots[s] >> 12) == EmptyKey) {
      // A slot holds the key above a 12-bit code; probing goes on until an empty slot or a full
      // pass, and false means the table is full.
      FSlots[s] = (key << 12) | uint32_t(code & 0xFFF);
      return true;
    }
    s = NextProbe(s);
  }
  return false;
}

void TLZWEncoder::OutputClear() {
  TGIFEncoder::OutputClear();
  if (FCodeTable) FCodeTable->EmptyTable();
  if (FHashTable) FHashTable->EmptyTable();
  // After a clear new entries begin right after the end code again.
  FNextFree = FClearCode + 2;
}

template <class Table>
void TLZWEncoder::EncodeWith(Table& table) {
  OutputClear();
  bool first = true;
  const int limit = FColorLimit;
  ForEachRun([&](const uint8_t* px, size_t n) {
    size_t i = 0;
    if (first) {
      if (px[0] >= limit) RaiseGIFError("Color not in color table");
      FPrefix = px[0];
      first = false;
      i = 1;
    }
    // The prefix is carried in FPrefix between chunks, the first pixel of the first chunk seeding
    // it.
    int prefix = FPrefix;
    for (; i < n; ++i) {
      const int p = px[i];
      if (p >= limit) {
        FPrefix = prefix;
        RaiseGIFError("Color not in color table");
      }
      const uint32_t key = table.KeyOf(prefix, p);
      const int code = table.FindCode(key);
      if (code >= 0) {
        prefix = code;
        continue;
      }
      PutCode(prefix);
      prefix = p;
      // At code 4095 no entry is added and a clear restarts the table; p is already the new
      // prefix.
      if (FNextFree >= 4095) {
        OutputClear();
      } else {
        table.StoreCode(key, FNextFree);
        ++FNextFree;
      }
    }
    FPrefix = prefix;
  });
  // The pending prefix is the last code before the end code.
  PutCode(FPrefix);
}

void TLZWEncoder::EncodePixels() {
  try {
    if (UseHashTable) {
      FHashTable = std::make_unique<THashTable>();
      EncodeWith(*FHashTable);
    } else {
      FCodeTable = std::make_unique<TLZWCodeTable>(FCodeSizeByte);
      EncodeWith(*FCodeTable);
    }
  } catch (...) {
    // Tables are freed whether encoding ends or fails.
    FCodeTable.reset();
    FHashTable.reset();
    throw;
  }
  FCodeTable.reset();
  FHashTable.reset();
}

void EncodeGIFImageData(std::ostream& stream, TGIFEncoderKind kind, int bits, int colorLimit, const uint8_t* pixels,
                        bool interlaced, size_t height, size_t width, const TGIFWarningHandler& warning) {
  std::unique_ptr<TGIFEncoder> encoder;
  // Any kind other than ekRLE selects LZW.
  if (kind == ekRLE) encoder = std::make_unique<TRLEEncoder>();
  else encoder = std::make_unique<TLZWEncoder>();
  encoder->Warning = warning;
  encoder->EncodeImage(stream, bits, colorLimit, pixels, interlaced, height, width);
}

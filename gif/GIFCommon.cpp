/*
 * Shared low-level helpers of the GIF codec: little-endian writes, byte reads that report the end
 * of a stream instead of leaving it failed, position and size queries built on tellg and seekg,
 * data sub-block reading and writing, and rounding arithmetic. Every short read clears the error
 * state, so callers can keep seeking and reading afterwards.
 */
#include "gif/GIFCommon.h"

#include <istream>
#include <ostream>

const char* const GIFVersions[3] = {"", "87a", "89a"};

void RaiseGIFError(const std::string& text) { throw GIFException(text); }

// The mask only works for a power-of-two alignment. Example: width 10 at 4 bits with alignment 32
// gives 40 + 31 = 71, masked to 64, so 8 bytes.
size_t RowBytes(size_t width, int bitsPerPixel, int alignmentBits) {
  const size_t a = size_t(alignmentBits);
  return ((width * size_t(bitsPerPixel) + a - 1) & ~(a - 1)) / 8;
}

// Examples: 1 gives 1, 5 gives 3, 256 gives 8.
int IndexBitsFor(int n) {
  if (n <= 0) return 0;
  int b = 1;
  while ((1 << b) < n) ++b;
  return b;
}

void WriteByte(std::ostream& stream, uint8_t b) { stream.put(char(b)); }

void WriteWord(std::ostream& stream, uint16_t w) {
  const char bytes[2] = {char(w & 0xFF), char(w >> 8)};
  stream.write(bytes, 2);
}

size_t ReadSome(std::istream& stream, void* buffer, size_t n) {
  if (n == 0) return 0;
  stream.read(static_cast<char*>(buffer), std::streamsize(n));
  const size_t got = size_t(stream.gcount());
  // A short read sets eof and fail; clearing them keeps later seeks and reads working.
  if (got < n) stream.clear();
  return got;
}

bool TryReadByte(std::istream& stream, uint8_t& b) {
  const auto c = stream.get();
  if (c == std::char_traits<char>::eof()) {
    stream.clear();
    return false;
  }
  b = uint8_t(c);
  return true;
}

uint8_t ReadByte(std::istream& stream) {
  uint8_t b = 0;
  return TryReadByte(stream, b) ? b : 0;
}

void ReadExact(std::istream& stream, void* buffer, size_t n) {
  if (ReadSome(stream, buffer, n) < n) RaiseGIFError("Premature end of data");
}

size_t SkipBytes(std::istream& stream, size_t n) {
  // Clamping to what remains keeps the seek inside the stream, and a smaller count tells the
  // caller the end was reached.
  const size_t left = StreamRemaining(stream);
  const size_t k = n < left ? n : left;
  SetStreamPosition(stream, StreamPosition(stream) + k);
  return k;
}

void SkipSubBlocks(std::istream& stream) {
  uint8_t len = 0;
  while (TryReadByte(stream, len) && len != 0) {
    if (SkipBytes(stream, len) < len) return;
  }
}

size_t StreamPosition(std::istream& stream) {
  // tellg answers -1 while fail is set, so the state is cleared first.
  stream.clear();
  const auto p = stream.tellg();
  return p < 0 ? 0 : size_t(p);
}

void SetStreamPosition(std::istream& stream, size_t position) {
  stream.clear();
  stream.seekg(std::streamoff(position), std::ios::beg);
}

size_t StreamSize(std::istream& stream) {
  const size_t here = StreamPosition(stream);
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  SetStreamPosition(stream, here);
  return end < 0 ? 0 : size_t(end);
}

size_t StreamRemaining(std::istream& stream) {
  const size_t here = StreamPosition(stream);
  const size_t size = StreamSize(stream);
  return size > here ? size - here : 0;
}

void WriteLines(std::ostream& stream, const std::vector<std::string>& strings) {
  for (const auto& s : strings) {
    size_t pos = 0;
    while (pos < s.size()) {
      // ReadLines returns one string per sub-block, so a string longer than 255 bytes is read back
      // as several.
      const size_t n = s.size() - pos < 255 ? s.size() - pos : 255;
      WriteByte(stream, uint8_t(n));
      stream.write(s.data() + pos, std::streamsize(n));
      pos += n;
    }
  }
  WriteByte(stream, 0);
}

void ReadLines(std::istream& stream, std::vector<std::string>& strings) {
  strings.clear();
  uint8_t len = 0;
  while (TryReadByte(stream, len) && len != 0) {
    std::string s(len, '\0');
    ReadExact(stream, s.data(), len);
    strings.push_back(std::move(s));
  }
}

int GIFMulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  const int64_t p = a * b;
  const bool negative = (p < 0) != (c < 0);
  const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -c : c;
  // Adding half the divisor to the magnitudes rounds halves away from zero: 21/2 gives 11 and
  // -21/2 gives -11.
  const int64_t q = (ap + ac / 2) / ac;
  return int(negative ? -q : q);
}

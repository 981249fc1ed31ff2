#pragma once
// Small helpers that the whole GIF codec shares: byte and block reading and writing on standard streams,
// the warning handler type, version levels and the size arithmetic of rows and colour indexes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "gif/GIFTypes.h"

// Raises GIFException with the text.
[[noreturn]] void RaiseGIFError(const std::string& text);

// GIF file version levels; the text written for a level is GIFVersions[level].
enum TGIFVersionLevel : uint8_t { vlNone = 0, vl87a = 1, vl89a = 2 };
extern const char* const GIFVersions[3];

// A warning of the codec: severity (always 1) and its text. The sender is bound by whoever made the handler.
using TGIFWarningHandler = std::function<void(int severity, const std::string& text)>;

// ((width × bits + alignment − 1) and not (alignment − 1)) div 8.
size_t RowBytes(size_t width, int bitsPerPixel, int alignmentBits);
// 0 for 0, else the least b >= 1 with 2^b >= n.
int IndexBitsFor(int n);

// Stream helpers. A read past the end leaves the stream usable (its error state is cleared) and tells the
// caller through the result; ReadByte answers 0 there.
void WriteByte(std::ostream& stream, uint8_t b);
void WriteWord(std::ostream& stream, uint16_t w);
bool TryReadByte(std::istream& stream, uint8_t& b);
uint8_t ReadByte(std::istream& stream);
// Reads up to n bytes; the count actually read.
size_t ReadSome(std::istream& stream, void* buffer, size_t n);
// Reads n bytes; fewer raises "Premature end of data".
void ReadExact(std::istream& stream, void* buffer, size_t n);
// Skips up to n bytes; the count actually skipped.
size_t SkipBytes(std::istream& stream, size_t n);
// Skips data sub-blocks up to and including the empty one that ends them, or to the end of the stream.
void SkipSubBlocks(std::istream& stream);
// Stream position and size as plain numbers (the error state is cleared first).
size_t StreamPosition(std::istream& stream);
void SetStreamPosition(std::istream& stream, size_t position);
size_t StreamSize(std::istream& stream);
size_t StreamRemaining(std::istream& stream);

// Each string cut into data sub-blocks of at most 255 bytes (an empty string writes nothing), then one 0 byte.
void WriteLines(std::ostream& stream, const std::vector<std::string>& strings);
// Empties the list, then one string per data sub-block until an empty one or the end of the stream.
void ReadLines(std::istream& stream, std::vector<std::string>& strings);

// a × b / c rounded to the nearest integer, halves away from zero, without overflow.
int GIFMulDiv(int64_t a, int64_t b, int64_t c);

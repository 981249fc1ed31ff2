#pragma once
// The LZW decoder of GIF image data. It reads the code-size byte, the data sub-blocks and their terminator
// from the stream and stores pixels row by row (interlaced rows in file order) into a block that the
// caller has filled. It never reads or writes outside its tables and the pixel block, and it always ends:
// codes above the next free code and a bad first code after a clear end the decoding, chains are walked at
// most as far as the table reaches, and after the last pixel the rest of the data up to its terminator is
// skipped. Defects are warnings; only a table entry that refers to itself raises "Circular decoder table
// entry".
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "gif/GIFCommon.h"

// Warning texts of the decoder besides the shared ones.
extern const char* const sGIFInvalidData;  // "Invalid GIF data"

void DecodeGIFImageData(std::istream& stream, uint8_t* pixels, size_t width, size_t height, bool interlaced,
                        const TGIFWarningHandler& warning);

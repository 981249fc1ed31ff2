#pragma once
// Helpers of the GIF tests: synthetic indexed frames, a minimal GIF file built around encoded image data,
// and giflib as the independent decoder and encoder.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct TestFrame {
  int Width = 0, Height = 0;
  int Colors = 2;  // pixel values are below this
  std::vector<uint8_t> Pixels;
};

enum class RunPattern { Single, LongRuns, Alternating, Noise, Ramps };
const char* RunPatternName(RunPattern p);
TestFrame MakeFrame(int width, int height, int colors, RunPattern pattern, uint32_t seed = 1);

// A GIF87a/89a file of one frame: screen descriptor, global table of 2^bits grey entries, the image
// descriptor and the given image data (code-size byte .. terminator), then the trailer.
std::string WrapImageData(int width, int height, int bits, bool interlaced, const std::string& imageData);

struct GiflibImage {
  bool Ok = false;
  int Error = 0;
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;  // in row order, de-interlaced here from the lines in file order
  std::vector<std::vector<uint8_t>> FileOrderLines;
};
// Decodes the first frame of a GIF held in memory with giflib.
GiflibImage GiflibDecode(const std::string& gif);
// Encodes one frame with giflib (global table of 2^bits grey entries).
std::string GiflibEncode(const TestFrame& frame, int bits, bool interlaced);

// Unpacks the codes of image data whose codes all have the same width (LSB first).
std::vector<int> FixedWidthCodes(const std::string& imageData, int width);
// The bytes of all data sub-blocks of image data, after the code-size byte.
std::string SubBlockPayload(const std::string& imageData);

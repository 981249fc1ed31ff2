#include "platform/qt/JpegRead.h"

// libjpeg's headers need size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/Files.h"

namespace platform {
namespace {

// The decoder's working memory per pixel of its caller's bound: enough for a progressive colour picture
// of that many pixels (all its coefficients, two bytes each, in three components) twice over.
constexpr int64_t kWorkBytesPerBoundPixel = 12;

// The library reports a fatal error through error_exit, which must not return. It jumps back to the
// decoding routine, which has no objects with destructors between the jump target and the library calls,
// and the message is raised from there.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
  bool outOfMemory;  // the working memory the bound allows is not enough
  jpeg_progress_mgr progress;
};

void OnErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  err->outOfMemory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings go nowhere, except that a stream ending early counts as an error: the library would fill the
// missing rows with grey and call it a picture.
void OnEmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0) {
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
    cinfo->err->num_warnings++;
  }
}

void OnOutputMessage(j_common_ptr) {}

// Each scan of a progressive picture is a pass over all its blocks, however few bytes it takes, so a file of
// thousands of repeated scans would cost thousands of pictures. The library asks its progress monitor before
// every step of its input; a scan beyond the limit ends the reading as a broken picture.
void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= JpegScanLimit) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "JPEG image has more than %d scans", JpegScanLimit);
  err->outOfMemory = false;
  std::longjmp(err->jump, 1);
}

enum class Outcome { Decoded, Invalid, TooLarge };

struct Request {
  const TPictureBound& bound;
  int coverWidth, coverHeight;
  bool headerOnly;
  bool dataOnly = false;  // every scan line is decoded into one row and dropped: the data is checked
};

// Chooses the scale n/8: the smallest whose result covers the request (full size when none is made), then
// smaller while the result exceeds the bound. False when even 1/8 exceeds it.
bool ChooseScale(jpeg_decompress_struct& cinfo, const Request& req) {
  const bool full = req.coverWidth <= 0 && req.coverHeight <= 0;
  cinfo.scale_denom = 8;
  unsigned n = full ? 8 : 1;
  for (;; ++n) {
    cinfo.scale_num = n;
    jpeg_calc_output_dimensions(&cinfo);
    if (n == 8 || (int64_t(cinfo.output_width) >= req.coverWidth && int64_t(cinfo.output_height) >= req.coverHeight))
      break;
  }
  while (!req.bound.Allows(cinfo.output_width, cinfo.output_height) && n > 1) {
    cinfo.scale_num = --n;
    jpeg_calc_output_dimensions(&cinfo);
  }
  return req.bound.Allows(cinfo.output_width, cinfo.output_height);
}

// Reads the header and checks it; decodes into the rows of a 24-bit bitmap (blue, green, red) unless only the
// header is asked for. Only plain data lives in this frame (the bitmaps belong to the caller), so longjmp
// skips no destructor.
Outcome Decode(const unsigned char* data, unsigned long size, ErrorManager& err, jpeg_decompress_struct& cinfo,
               const Request& req, TBitmap& result, unsigned char*& row, const char*& failure) {
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnErrorExit;
  err.pub.emit_message = OnEmitMessage;
  err.pub.output_message = OnOutputMessage;
  err.truncated = false;
  err.outOfMemory = false;
  err.message[0] = 0;
  failure = err.message;
  if (setjmp(err.jump)) return err.outOfMemory ? Outcome::TooLarge : Outcome::Invalid;
  jpeg_create_decompress(&cinfo);
  err.progress = jpeg_progress_mgr{};
  err.progress.progress_monitor = OnProgress;
  cinfo.progress = &err.progress;
  cinfo.mem->max_memory_to_use = long(std::min<int64_t>(req.bound.MaxPixels * kWorkBytesPerBoundPixel, 1L << 40));
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  // The tables of the first scan are there (later scans are checked as they start, before any pixel buffer).
  for (int i = 0; i < cinfo.comps_in_scan; ++i) {
    const int table = cinfo.cur_comp_info[i]->quant_tbl_no;
    if (table < 0 || table >= NUM_QUANT_TBLS || !cinfo.quant_tbl_ptrs[table]) {
      failure = "Quantization table not defined";
      return Outcome::Invalid;
    }
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  if (!ChooseScale(cinfo, req)) return Outcome::TooLarge;
  if (cinfo.output_width == 0 || cinfo.output_height == 0) {
    failure = "Empty JPEG image";
    return Outcome::Invalid;
  }
  // Huffman coding spends at least one bit on every block's DC coefficient, so a stream holds at most eight
  // blocks per byte: one that declares more is cut short, and is refused before it is decoded.
  if (!cinfo.arith_code) {
    int64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i)
      blocks += int64_t(cinfo.comp_info[i].width_in_blocks) * int64_t(cinfo.comp_info[i].height_in_blocks);
    if (blocks > 8 * int64_t(size)) {
      failure = "Premature end of JPEG file";
      return Outcome::Invalid;
    }
  }
  if (req.headerOnly) return Outcome::Decoded;
  // Starting reads every scan of a progressive picture and latches the tables; the pixels come after.
  jpeg_start_decompress(&cinfo);
  if (err.truncated) {
    failure = "Premature end of JPEG file";
    return Outcome::Invalid;
  }
  const int width = int(cinfo.output_width);
  if (!req.dataOnly) result.SetSize(width, int(cinfo.output_height));
  if (cmyk || req.dataOnly) row = new unsigned char[size_t(width) * 4];
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* dest = req.dataOnly ? row : result.ScanLine(int(cinfo.output_scanline));
    JSAMPROW rows[1] = {cmyk ? row : dest};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (err.truncated) break;
    if (cmyk && !req.dataOnly) {
      // Adobe writes CMYK inverted; without its marker the values are taken as plain ink amounts.
      const bool inverted = cinfo.saw_Adobe_marker;
      for (int x = 0; x < width; ++x) {
        int c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        dest[x * 3 + 0] = (unsigned char)((y * k + 127) / 255);
        dest[x * 3 + 1] = (unsigned char)((m * k + 127) / 255);
        dest[x * 3 + 2] = (unsigned char)((c * k + 127) / 255);
      }
    }
  }
  if (err.truncated || cinfo.output_scanline < cinfo.output_height) {
    failure = "Premature end of JPEG file";
    return Outcome::Invalid;
  }
  jpeg_finish_decompress(&cinfo);
  return Outcome::Decoded;
}

// Runs Decode and turns its outcome into the reader's exceptions.
void Run(const std::string& bytes, const Request& req, TBitmap& result, TJpegSize* size) {
  if (bytes.empty()) throw EInvalidGraphic("Empty JPEG image");
  ErrorManager err;
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  unsigned char* row = nullptr;
  const char* failure = nullptr;
  const Outcome outcome = Decode(reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size(), err,
                                 cinfo, req, result, row, failure);
  if (size) *size = {int(cinfo.image_width), int(cinfo.image_height)};
  jpeg_destroy_decompress(&cinfo);
  delete[] row;
  if (outcome == Outcome::TooLarge) throw EPictureTooLarge(req.bound);
  if (outcome == Outcome::Invalid) throw EInvalidGraphic(failure && failure[0] ? failure : "JPEG error");
}

}  // namespace

TJpegSize ReadJpegSize(const std::string& bytes, const TPictureBound& bound) {
  TBitmap none;
  TJpegSize size;
  Run(bytes, Request{bound, 1, 1, true}, none, &size);
  return size;
}

void CheckJpegData(const std::string& bytes, const TPictureBound& bound) {
  TBitmap none;
  Run(bytes, Request{bound, 1, 1, false, true}, none, nullptr);
}

void LoadJpegFromBytes(const std::string& bytes, TBitmap& bitmap, const TPictureBound& bound, int coverWidth,
                       int coverHeight) {
  TBitmap result(0, 0, pf24bit);
  Run(bytes, Request{bound, coverWidth, coverHeight, false}, result, nullptr);
  bitmap = std::move(result);
}

void LoadJpegFromFile(const std::string& path, TBitmap& bitmap, const TPictureBound& bound, int coverWidth,
                      int coverHeight) {
  LoadJpegFromBytes(ReadWholeFileOrThrow(path), bitmap, bound, coverWidth, coverHeight);
}

}  // namespace platform

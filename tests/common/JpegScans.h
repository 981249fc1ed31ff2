#pragma once
// JPEG pictures written with libjpeg for the reader's tests and the square picture benchmark: any pixels in any
// colour space, a grey picture in two progressive scans (DC, then all AC coefficients), and the same picture
// with its last scan repeated, as a crafted file does to cost many pictures in few bytes.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace picturetest {

// Compresses W x H pixels of the colour space with libjpeg: RowAt(y) gives row y, Set adjusts the settings
// after their defaults.
inline std::string Compress(int w, int h, J_COLOR_SPACE space, int comps,
                            const std::function<const unsigned char*(int)>& rowAt,
                            const std::function<void(jpeg_compress_struct&)>& set) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &out, &size);
  ci.image_width = JDIMENSION(w);
  ci.image_height = JDIMENSION(h);
  ci.input_components = comps;
  ci.in_color_space = space;
  jpeg_set_defaults(&ci);
  set(ci);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rowAt(int(ci.next_scanline)));
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&ci);
  std::free(out);
  return bytes;
}

// W × H grey pixels with soft gradients (or one flat grey, whose second scan takes a few bytes), in two
// progressive scans.
inline std::string TwoScanJpeg(int w, int h, bool flat = false) {
  std::vector<unsigned char> row(static_cast<size_t>(w));
  return Compress(
      w, h, JCS_GRAYSCALE, 1,
      [&](int y) {
        for (int x = 0; x < w; ++x) row[size_t(x)] = flat ? 200 : (unsigned char)((x * 3 + y * 5) / 8 + ((x ^ y) & 7));
        return row.data();
      },
      [](jpeg_compress_struct& ci) {
        jpeg_set_quality(&ci, 90, TRUE);
        static jpeg_scan_info script[2] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
        ci.scan_info = script;
        ci.num_scans = 2;
      });
}

// The picture with its last scan (from its start-of-scan marker to the end-of-image marker) repeated until it
// has Scans scans; "" when it has no such scan. The entropy-coded data stuffs every 0xFF byte, so the last
// 0xFF 0xDA is the last scan's marker.
inline std::string WithScans(const std::string& jpeg, int scans) {
  const size_t last = jpeg.rfind("\xFF\xDA");
  const size_t end = jpeg.rfind("\xFF\xD9");
  if (last == std::string::npos || end == std::string::npos || end < last) return {};
  int have = 0;
  for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) ++have;
  std::string bytes = jpeg.substr(0, end);
  const std::string scan = jpeg.substr(last, end - last);
  for (; have < scans; ++have) bytes += scan;
  return bytes + jpeg.substr(end);
}

}  // namespace picturetest

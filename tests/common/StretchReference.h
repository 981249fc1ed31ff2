#pragma once
// What a stretched picture must hold, worked out the slow way from the rule, for the stretching tests:
// along an axis that grows, destination pixel i repeats source pixel i × source / dest; along an axis that
// shrinks, source pixel j falls onto destination pixel j × dest / source (both rounded down), and all the
// source pixels that fall onto one destination pixel are combined with AND of their colour values.
#include <vector>

#include "platform/qt/Graphics.h"

namespace stretchtest {

// Whether source pixel j lands on destination pixel i along one axis.
inline bool Lands(int j, int i, int source, int dest) {
  if (source > dest) return int64_t(j) * dest / source == i;
  return j == int64_t(i) * source / dest;
}

// The source pixels that land on each destination pixel along one axis.
inline std::vector<std::vector<int>> Landing(int source, int dest) {
  auto on = std::vector<std::vector<int>>(static_cast<size_t>(dest));
  for (int i = 0; i < dest; ++i)
    for (int j = 0; j < source; ++j)
      if (Lands(j, i, source, dest)) on[size_t(i)].push_back(j);
  return on;
}

// The whole of src stretched to w × h, as a 24-bit bitmap.
inline TBitmap AndStretched(const TBitmap& src, int w, int h) {
  const auto columns = Landing(src.Width(), w), rows = Landing(src.Height(), h);
  TBitmap out(w, h, pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TColor c = 0xFFFFFF;
      for (int sy : rows[size_t(y)])
        for (int sx : columns[size_t(x)]) c &= src.GetPixel(sx, sy);
      out.SetPixel(x, y, c);
    }
  return out;
}

}  // namespace stretchtest

#pragma once
// What a stretched picture must hold, worked out the slow way from the rule, for the stretching tests:
// along an axis that grows, destination pixel i repeats source pixel i × source / dest; along an axis that
// shrinks, source pixel j falls onto destination pixel j × dest / source (both rounded down), and all the
// source pixels that fall onto one destination pixel are combined with AND of their colour values. The
// averaging stretch (HALFTONE) instead weighs each source pixel by the area of it that a destination pixel
// covers, measured in real numbers.
#include <algorithm>
#include <cmath>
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

// The whole of src stretched to w × h with area averaging along shrinking axes (growing axes repeat pixels
// as above), as a 24-bit bitmap; each channel rounded to the nearest level.
inline TBitmap AreaAveraged(const TBitmap& src, int w, int h) {
  // Along one axis: the source pixels under destination pixel i and how much of each is covered.
  const auto cover = [](int source, int dest, int i) {
    std::vector<std::pair<int, double>> out;
    if (source <= dest) {
      out.push_back({int(int64_t(i) * source / dest), 1.0});
      return out;
    }
    const double lo = double(i) * source / dest, hi = double(i + 1) * source / dest;
    for (int j = int(std::floor(lo)); j < source && j < hi; ++j) {
      const double part = std::min(hi, j + 1.0) - std::max(lo, double(j));
      if (part > 1e-12) out.push_back({j, part});
    }
    return out;
  };
  TBitmap out(w, h, pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double r = 0, g = 0, b = 0, total = 0;
      for (auto [sy, wy] : cover(src.Height(), h, y))
        for (auto [sx, wx] : cover(src.Width(), w, x)) {
          const TColor c = src.GetPixel(sx, sy);
          r += wx * wy * GetRValue(c);
          g += wx * wy * GetGValue(c);
          b += wx * wy * GetBValue(c);
          total += wx * wy;
        }
      out.SetPixel(
          x, y, RGB(uint8_t(std::lround(r / total)), uint8_t(std::lround(g / total)), uint8_t(std::lround(b / total))));
    }
  return out;
}

// The largest difference of one channel between two bitmaps of one size.
inline int LargestChannelDifference(const TBitmap& a, const TBitmap& b) {
  int most = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TColor p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      most =
          std::max({most, std::abs(int(GetRValue(p)) - int(GetRValue(q))),
                    std::abs(int(GetGValue(p)) - int(GetGValue(q))), std::abs(int(GetBValue(p)) - int(GetBValue(q)))});
    }
  return most;
}

}  // namespace stretchtest

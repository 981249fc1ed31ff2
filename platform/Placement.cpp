#include "platform/Placement.h"

#include <cmath>
#include <cstdint>
#include <tuple>

namespace platform {

namespace {

int Scaled(int v, double scale) { return int(std::lround(v / scale)); }

// The far edge first, then the near one: a window larger than the area keeps its title bar (and its left
// edge) on it.
int Inside(int v, int size, int low, int high) { return std::max(low, std::min(v, high - size)); }

int64_t Overlap(const TRect& r, const std::vector<TRect>& avoid) {
  int64_t sum = 0;
  for (const TRect& a : avoid) {
    const TRect i = IntersectRect(r, a);
    sum += int64_t(i.Width()) * i.Height();
  }
  return sum;
}

}  // namespace

TRect ScaledArea(const TRect& screen, double scale) {
  if (scale <= 0) scale = 1;
  return Bounds(Scaled(screen.Left, scale), Scaled(screen.Top, scale), Scaled(screen.Width(), scale),
                Scaled(screen.Height(), scale));
}

TFrameExtents ScaledFrame(const TFrameExtents& f, double scale) {
  if (scale <= 0) scale = 1;
  return {Scaled(f.Left, scale), Scaled(f.Top, scale), Scaled(f.Right, scale), Scaled(f.Bottom, scale)};
}

TRect PlaceWindowFrame(const TPlacementRequest& q) {
  const TRect area = ScaledArea(q.Screen, q.Scale);
  const TFrameExtents f = ScaledFrame(q.Frame, q.Scale);
  const int frameW = f.Left + f.Right, frameH = f.Top + f.Bottom;
  const int minW = std::min(q.MinWidth, q.Width), minH = std::min(q.MinHeight, q.Height);
  // The client sizes tried: as large as the area allows, and as large as the room beside each window to avoid.
  auto fit = [&](int roomW, int roomH) {
    return TPoint(std::max(minW, std::min(q.Width, roomW - frameW)), std::max(minH, std::min(q.Height, roomH - frameH)));
  };
  std::vector<TPoint> sizes = {fit(area.Width(), area.Height())};
  for (const TRect& a : q.Avoid) {
    sizes.push_back(fit(area.Right - a.Right, area.Height()));
    sizes.push_back(fit(a.Left - area.Left, area.Height()));
    sizes.push_back(fit(area.Width(), area.Bottom - a.Bottom));
    sizes.push_back(fit(area.Width(), a.Top - area.Top));
  }
  const TPoint first = q.Corners.empty() ? TPoint(area.Left, area.Top) : q.Corners.front();
  // The best by: least overlap with the windows to avoid, then the most of the asked size, then a corner asked
  // for in its order, then the nearest to the first.
  using Score = std::tuple<int64_t, int64_t, size_t, int64_t>;
  TRect best;
  Score bestScore{};
  bool found = false;
  for (const TPoint& s : sizes) {
    const int w = s.X + frameW, h = s.Y + frameH;
    auto consider = [&](int x, int y, size_t rank) {
      const TRect r = Bounds(Inside(x, w, area.Left, area.Right), Inside(y, h, area.Top, area.Bottom), w, h);
      const int64_t dx = r.Left - first.X, dy = r.Top - first.Y;
      const Score score{Overlap(r, q.Avoid), -int64_t(s.X) * s.Y, rank, dx * dx + dy * dy};
      if (!found || score < bestScore) {
        best = r;
        bestScore = score;
        found = true;
      }
    };
    for (size_t i = 0; i < q.Corners.size(); ++i) consider(q.Corners[i].X, q.Corners[i].Y, i);
    // Beside the windows to avoid, in line with a corner asked for or with another of them.
    std::vector<int> xs = {first.X}, ys = {first.Y};
    for (const TPoint& c : q.Corners) {
      xs.push_back(c.X);
      ys.push_back(c.Y);
    }
    for (const TRect& a : q.Avoid) {
      xs.insert(xs.end(), {a.Right, a.Left - w, a.Left});
      ys.insert(ys.end(), {a.Bottom, a.Top - h, a.Top});
    }
    for (int x : xs)
      for (int y : ys) consider(x, y, q.Corners.size());
  }
  return best;
}

}  // namespace platform

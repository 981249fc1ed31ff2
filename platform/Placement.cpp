#include "platform/Placement.h"

#include <algorithm>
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

// How far R reaches into the windows to avoid: into each, the narrower side of what it covers of it. A window
// that must lie a few pixels over another's edge does so at its full width rather than shrink to spare them.
int64_t Depth(const TRect& r, const std::vector<TRect>& avoid) {
  int64_t sum = 0;
  for (const TRect& a : avoid) {
    const TRect i = IntersectRect(r, a);
    sum += std::min(i.Width(), i.Height());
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
  // The client sizes tried: each width and height as large as the area allows, and as large as the room
  // beside each window to avoid (or part of one to keep clear) and between two of them.
  std::vector<TRect> rects = q.Avoid;
  rects.insert(rects.end(), q.KeepClear.begin(), q.KeepClear.end());
  rects.insert(rects.end(), q.AlsoKeepClear.begin(), q.AlsoKeepClear.end());
  std::vector<int> roomsW = {area.Width()}, roomsH = {area.Height()};
  for (const TRect& a : rects) {
    roomsW.insert(roomsW.end(), {area.Right - a.Right, a.Left - area.Left});
    roomsH.insert(roomsH.end(), {area.Bottom - a.Bottom, a.Top - area.Top});
    for (const TRect& b : rects) {
      if (b.Left >= a.Right) roomsW.push_back(b.Left - a.Right);
      if (b.Top >= a.Bottom) roomsH.push_back(b.Top - a.Bottom);
    }
  }
  auto fitted = [](std::vector<int> rooms, int frame, int least, int asked) {
    for (int& r : rooms) r = std::max(least, std::min(asked, r - frame));
    std::sort(rooms.begin(), rooms.end());
    rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
    return rooms;
  };
  std::vector<TPoint> sizes;
  for (int w : fitted(roomsW, frameW, minW, q.Width))
    for (int h : fitted(roomsH, frameH, minH, q.Height)) sizes.push_back(TPoint(w, h));
  const TPoint first = q.Corners.empty() ? TPoint(area.Left, area.Top) : q.Corners.front();
  // The best by: least overlap with the parts to keep clear, then with the other parts to keep clear, then the
  // least reach into the windows to avoid, then the most of the asked size, then the least overlap with those
  // windows, then a corner asked for in its order, then the nearest to the first.
  using Score = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, size_t, int64_t>;
  TRect best;
  Score bestScore{};
  bool found = false;
  for (const TPoint& s : sizes) {
    const int w = s.X + frameW, h = s.Y + frameH;
    auto consider = [&](int x, int y, size_t rank) {
      const TRect r = Bounds(Inside(x, w, area.Left, area.Right), Inside(y, h, area.Top, area.Bottom), w, h);
      const int64_t dx = r.Left - first.X, dy = r.Top - first.Y;
      const Score score{Overlap(r, q.KeepClear), Overlap(r, q.AlsoKeepClear), Depth(r, q.Avoid),
                        -int64_t(s.X) * s.Y,     Overlap(r, q.Avoid),         rank,
                        dx * dx + dy * dy};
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
    for (const TRect& a : rects) {
      xs.insert(xs.end(), {a.Right, a.Left - w, a.Left});
      ys.insert(ys.end(), {a.Bottom, a.Top - h, a.Top});
    }
    for (int x : xs)
      for (int y : ys) consider(x, y, q.Corners.size());
  }
  return best;
}

}  // namespace platform

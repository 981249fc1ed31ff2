#pragma once
// Where a top-level window goes on the screen, as a plain function of the screen, the window manager's frame,
// the scale and the windows already there, so that every window is placed by the same rules:
// - its frame (title bar and borders included) lies inside the screen's available area, the title bar first
//   when the window is larger than the area;
// - a window that may shrink becomes no larger than the area, and no larger than the room beside the windows
//   it must not meet, down to its minimum size;
// - it meets none of the windows to avoid (a window that stays on top would hide it; a dialog it stands
//   beside would be covered) where there is room, else it reaches into them as little as it can (a few
//   pixels over an edge at its full size rather than shrunk to spare them), and covers none of the parts of
//   them that must stay clear (a title bar, a row of buttons) where it can help it;
// - among the places that do as well, the first of the corners asked for, else the one nearest the first.
#include <vector>

#include "platform/Geometry.h"

namespace platform {

// The frame a window manager puts around a client area, in device pixels: the title bar is Top.
struct TFrameExtents {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend constexpr bool operator==(const TFrameExtents&, const TFrameExtents&) = default;
};

struct TPlacementRequest {
  TRect Screen;         // the screen's available area, in device pixels
  TFrameExtents Frame;  // the frame the window gets, in device pixels
  double Scale = 1.0;   // device pixels per window pixel
  // The rest in window pixels (device pixels divided by the scale), as the program's windows report them.
  std::vector<TPoint> Corners;      // where the frame's top-left corner is asked for, the most wanted first
  int Width = 0, Height = 0;        // the client size asked for
  int MinWidth = 0, MinHeight = 0;  // the smallest client size it may take; the asked size when it is fixed
  std::vector<TRect> Avoid;         // frames of the windows the window must not meet
  // Parts of those windows that it must not cover even where it has to meet them: the title bar by which a
  // window is moved, its buttons and check boxes.
  std::vector<TRect> KeepClear;
  // Parts of other windows it meets (those that stay on top) kept clear as well, where that leaves those of
  // KeepClear as clear as they can be.
  std::vector<TRect> AlsoKeepClear;
};

// The screen area and the frame in window pixels, rounded as the window system reports them.
TRect ScaledArea(const TRect& screen, double scale);
TFrameExtents ScaledFrame(const TFrameExtents& frame, double scale);

// The window's frame rectangle, in window pixels; its client is the rectangle less the scaled frame.
TRect PlaceWindowFrame(const TPlacementRequest& request);

}  // namespace platform

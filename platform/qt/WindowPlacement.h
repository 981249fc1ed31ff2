#pragma once
// Placing the program's windows through PlaceWindowFrame: the screen, the window manager's frame and the scale
// as Qt knows them, and the program's windows that stay on top.
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <vector>

#include "platform/Placement.h"

namespace platform {

// The frame the window manager puts around W, in window pixels: W's own once it has been on the screen; before,
// that of another window of the program that has been (the window manager gives its windows alike frames); with
// no window shown yet, room for a title bar and borders.
QMargins FrameMarginsFor(const QWidget& w);
// W's frame size: its client size with FrameMarginsFor. A window not sized yet is first given the size it
// opens at.
QSize FrameSizeOf(QWidget& w);
// W's frame as it is or, just shown and not yet framed, as it will be.
QRect FrameOf(const QWidget& w);
// The frames of the program's shown windows that stay on top, other than W and the windows it owns.
std::vector<QRect> WindowsOnTop(const QWidget& w);
// The parts of window W that a window opened over it must not cover, in frames' coordinates: its title bar,
// by which the user moves it, and its own buttons and check boxes (not those of its pages and groups).
std::vector<QRect> PartsToKeepClear(const QWidget& w);
// The frame corner that centres W's frame, at the size it opens at, over Over (a frame rectangle).
QPoint CentredOver(QWidget& w, const QRect& over);

enum class TAvoidOnTop { No, Yes };
// Places window W by PlaceWindowFrame: its frame's corner asked at Corners (the most wanted first), on the
// screen at the first (else W's, else
// the primary one), at its present client size (down to Least, by default its minimum when it can be resized),
// meeting none of Avoid and, unless told not to, none of the windows on top, and covering none of KeepClear
// where it must meet them (then, as far as that allows, none of the title bars and buttons of the windows on
// top). The frame's corner is given to the window manager as such, so the title bar goes where it was placed
// also before the frame is known; once the window manager has framed it, a window placed for a frame not its
// own is placed again. Gives the frame.
QRect PlaceWindow(QWidget& w, const std::vector<QPoint>& corners, const std::vector<QRect>& avoid = {},
                  TAvoidOnTop avoidOnTop = TAvoidOnTop::Yes, QSize least = QSize(),
                  const std::vector<QRect>& keepClear = {});

}  // namespace platform

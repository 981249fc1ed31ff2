#pragma once
// The user's input held while the program pumps events for itself (a piece sliding, a file being opened):
// keys, clicks, the wheel and the window manager's close requests that reach a window meanwhile are kept,
// each with the window it reached, and handed to that window, in order, once the hold ends; the window is
// neither raised nor activated for it, and input that comes before the kept input has been handed on waits
// behind it. A modal window or a pop-up opened while input is held (a message box from a timer, a dialog)
// takes its input at once: what is held is only what reaches the windows that were in front when the hold
// began.
namespace platform {

// Holds nest; the last end hands the kept input on from the event loop.
void HoldQtInput(bool hold);

}  // namespace platform

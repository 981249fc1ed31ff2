#pragma once
// The Caps Lock and Num Lock state, in place of GetKeyState: the X server's lock state through XKB where
// the program runs on an X server, else the keyboard lamps the system knows (/sys/class/leds).

namespace platform {

// The lock state of the X display Display (an Xlib Display*); false when it cannot be had.
bool XkbLockState(void* display, bool& caps, bool& num);
// The lamps of the keyboards under Folder (normally /sys/class/leds): any lit capslock / numlock lamp.
void LedLockState(const char* folder, bool& caps, bool& num);
// The lock state as well as it can be had: the application's X display first, the lamps otherwise.
void KeyLockState(bool& caps, bool& num);

}  // namespace platform

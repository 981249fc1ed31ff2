/*
 * Reports whether Caps Lock and Num Lock are locked: on an X11 display it reads the keyboard
 * extension's lock state, and otherwise, or when that query fails, it reads the brightness files
 * of the LEDs in a sysfs folder.
 */
#include "platform/qt/KeyLocks.h"

#include <QDir>
#include <QGuiApplication>
#include <fstream>

#if DRAVIK_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace platform {

// False, with both flags cleared, when there is no display, the query fails or X11 support is not
// built in.
bool XkbLockState(void* display, bool& caps, bool& num) {
  caps = num = false;
#if DRAVIK_HAVE_X11
  auto* d = static_cast<Display*>(display);
  if (!d) return false;
  XkbStateRec state{};
  if (XkbGetState(d, XkbUseCoreKbd, &state) != Success) return false;
  // Num Lock has no fixed modifier bit, so its mask is looked up from the keysym; 0 means none is
  // bound, and num stays false.
  const unsigned numMask = XkbKeysymToModifiers(d, XK_Num_Lock);
  caps = (state.locked_mods & LockMask) != 0;
  num = numMask != 0 && (state.locked_mods & numMask) != 0;
  return true;
#else
  (void)display;
  return false;
#endif
}

void LedLockState(const char* folder, bool& caps, bool& num) {
  caps = num = false;
  QDir leds(QString::fromUtf8(folder));
  for (const QString& name : leds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // Only folders whose names end in the lock's name count; a brightness above 0, read from them,
    // means locked.
    const bool isCaps = name.endsWith("capslock"), isNum = name.endsWith("numlock");
    if (!isCaps && !isNum) continue;
    std::ifstream in((leds.filePath(name) + "/brightness").toStdString());
    int v = 0;
    if (in >> v && v > 0) (isCaps ? caps : num) = true;
  }
}

void KeyLockState(bool& caps, bool& num) {
#if DRAVIK_HAVE_X11
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
      if (XkbLockState(x11->display(), caps, num)) return;
#endif
  // Reached when X11 support is not built in, there is no GUI application, the platform is not
  // X11, or the XKB query failed.
  LedLockState("/sys/class/leds", caps, num);
}

}  // namespace platform

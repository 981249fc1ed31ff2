// The Caps Lock and Num Lock state: the X server's lock state through XKB, the keyboard lamps otherwise.
#include "platform/qt/KeyLocks.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#if __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// The X server test below is compiled only when these headers exist and the build also sets
// DRAVIK_TEST_HAVE_X11.
#define HAVE_XLIB_HEADERS 1
#endif

// posix_spawn is handed the test's own environment for Xvfb.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A lit capslock lamp on input7 makes caps true although input3's is dark; the scrolllock lamp is
// lit but changes neither answer.
TEST(KeyLocks, LampsAreTheFallback) {
  const testutil::TempDir leds;
  const fs::path dir = leds.Path();
  struct Lamp {
    const char* name;
    int brightness;
  } lamps[] = {{"input3::capslock", 0}, {"input7::capslock", 1}, {"input3::numlock", 0}, {"input3::scrolllock", 1}};
  for (const Lamp& l : lamps) {
    fs::create_directories(dir / l.name);
    std::ofstream(dir / l.name / "brightness") << l.brightness << "\n";
  }
  // Both start opposite to what is expected, so the test shows LedLockState writes each one.
  bool caps = false, num = true;
  platform::LedLockState(dir.c_str(), caps, num);
  EXPECT_TRUE(caps);  // any keyboard's lamp
  EXPECT_FALSE(num);
  // A folder that does not exist leaves no lamp lit, so caps goes back to false.
  platform::LedLockState((dir / "none").c_str(), caps, num);
  EXPECT_FALSE(caps);
}

#if HAVE_XLIB_HEADERS && DRAVIK_TEST_HAVE_X11
TEST(KeyLocks, XServerLockStateThroughXkb) {
  const char* xvfb = "/usr/bin/Xvfb";
  if (::access(xvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  // Xvfb picks a free display itself and tells its number through the pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string a0 = xvfb, a1 = "-displayfd", a2 = "3", a3 = "-nolisten", a4 = "tcp", a5 = "-screen", a6 = "0",
              a7 = "64x64x24";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), a7.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // The pipe's write end becomes Xvfb's descriptor 3, the one named after -displayfd.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t server = 0;
  ASSERT_EQ(posix_spawn(&server, xvfb, &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  // An empty number means Xvfb ended before telling its display; the null display is asserted only
  // after the server is stopped.
  Display* d = number.empty() ? nullptr : XOpenDisplay((":" + number).c_str());
  if (d) {
    // Num Lock's modifier bit is asked of the server rather than assumed.
    const unsigned numMask = XkbKeysymToModifiers(d, XK_Num_Lock);
    struct Case {
      unsigned locked;
      bool caps, num;
    } cases[] = {{LockMask, true, false}, {numMask, false, true}, {LockMask | numMask, true, true}, {0, false, false}};
    for (const Case& c : cases) {
      // Both bits are set or cleared each time, so no case inherits the previous one's locks.
      XkbLockModifiers(d, XkbUseCoreKbd, LockMask | numMask, c.locked);
      XSync(d, False);
      bool caps = !c.caps, num = !c.num;
      EXPECT_TRUE(platform::XkbLockState(d, caps, num));
      EXPECT_EQ(caps, c.caps) << c.locked;
      EXPECT_EQ(num, c.num) << c.locked;
    }
    XCloseDisplay(d);
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  ASSERT_NE(d, nullptr) << "Xvfb did not start";
  bool caps = true, num = true;
  // With no display the call answers false and clears caps.
  EXPECT_FALSE(platform::XkbLockState(nullptr, caps, num));
  EXPECT_FALSE(caps);
}
#endif

}  // namespace

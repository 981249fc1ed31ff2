// The modules loaded on first use: found in the build's module folder, a missing one or a missing function
// gives nothing and says why, and the program's own modules carry the functions the program asks for.
#include "platform/Modules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/qt/Spooler.h"

namespace {

using namespace platform;

TEST(Modules, FunctionsAreFoundOrMissedWithAReason) {
  struct Case {
    const char* module;
    const char* function;
    bool found;
    const char* error;  // part of ModuleError afterwards
  };
  const Case cases[] = {
      {"libdravik-cups.so", "dravik_cups_spooler", true, ""},
      {"libdravik-cups.so", "no_such_function", false, ""},
      {"libdravik-nothing.so", "dravik_cups_spooler", false, "libdravik-nothing.so is not installed"},
#ifdef DRAVIK_TEST_HAVE_SOUND
      {"libdravik-sound.so", "dravik_sound_has_output", true, ""},
      {"libdravik-sound.so", "dravik_sound_play", true, ""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.function);
    // A second ask gives the same answer from the module already loaded (or already missed).
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(ModuleFunction(c.module, c.function) != nullptr, c.found);
      const std::string error = ModuleError(c.module);
      if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << error;
      else EXPECT_EQ(error, "");
    }
  }
}

// The spooler of the module answers through the program's spooler service: a scheduler that is not there is
// an error that says so, not a crash or a silent yes.
TEST(Modules, TheSpoolerComesFromTheCupsModule) {
  ::setenv("CUPS_SERVER", "/nonexistent/dravik-cups.sock", 1);
  std::string error;
  try {
    Service<ISpooler>::Fallback().Refusal("Any");
  } catch (const EPrinter& e) {
    error = e.what();
  }
  ::unsetenv("CUPS_SERVER");
  EXPECT_EQ(error, "The print service does not answer (/nonexistent/dravik-cups.sock).") << error;
}

}  // namespace

// wipsel: removes what Chess Dravik leaves behind - its settings key tree in the settings store, and the PGN, EPD
// and diagram file associations that open the editor, in the store and on the desktop. Started with "/q" as its
// only argument it ends at once; otherwise it waits for ENTER. A failed write to standard output ends it with exit status 1.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/Associations.h"
#include "platform/ProgramName.h"
#include "platform/Registry.h"
#include "wipsel/RegStuff.h"

namespace {

const std::string kRule(57, '-');

// Writes the lines and pushes them out; false when standard output failed.
bool WriteLines(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF)
      return false;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int OutputFailed() {
  int e = errno;
  std::fprintf(stderr, "wipsel: cannot write to standard output: %s\n", std::strerror(e));
  return 1;
}

void WaitForEnter() {
  for (;;) {
    int c = std::getchar();
    if (c == '\n' || c == EOF) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is reported as a failed write
  const bool quiet = argc == 2 && std::strcmp(argv[1], "/q") == 0;
  try {
    if (!WriteLines({kRule, "Chess Dravik clean up utility -- removes the editor's settings and file associations",
                     kRule, "Removing all Chess Dravik registry entries....", ""}))
      return OutputFailed();
    DeleteKeyTree("Software\\Orvanex\\Chess Dravik\\2.20", platform::HKEY_LOCAL_MACHINE);
    for (const char* ext : {"EPD", "PGN", "ZDG"}) RemoveAssociation(ext, platform::kProgramFileName);
    platform::RemoveDesktopAssociations(platform::TXdgFolders::FromEnvironment(), platform::kProgramFileName);
    if (!WriteLines({kRule, "Task completed. Press ENTER to exit program", kRule})) return OutputFailed();
  } catch (const platform::ERegistryException& e) {
    std::fprintf(stderr, "wipsel: %s\n", e.what());
    return 1;
  }
  if (!quiet) WaitForEnter();
  return 0;
}

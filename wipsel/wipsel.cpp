// wipsel: removes what Chess Dravik leaves behind - its settings key tree in the settings store, and the PGN, EPD
// and diagram file associations that open the editor, in the store and on the desktop. Started with "/q" as its
// only argument it ends at once; otherwise it waits for ENTER. While an editor runs on the same settings store it asks
// first (see EditorsClosed). A failed write to standard output ends it with exit status 1.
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

// One line of standard input without its end; false at the end of input.
bool ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    int c = std::getchar();
    if (c == EOF) return !line.empty();
    if (c == '\n') return true;
    line += char(c);
  }
}

enum class Answer { GoOn, Stop, OutputFailed };

// An editor that is still open writes the settings it changes back when it closes; the user is asked to close it
// first, or to go on, or to stop here. Started with "/q" nobody is asked: the tool says so and goes on. At the end
// of input nobody can answer, and nothing is removed.
Answer EditorsClosed(bool quiet) {
  const std::string store = platform::TRegistry::StorePath();
  if (!platform::StoreInUse(store)) return Answer::GoOn;
  if (quiet)
    return WriteLines({"Chess Dravik is running: the settings it changes are written back when it closes.", ""})
               ? Answer::GoOn
               : Answer::OutputFailed;
  for (;;) {
    if (!WriteLines({"Chess Dravik is running. Close it first: an editor that is still open writes the settings it",
                     "changes back when it closes.",
                     "Press ENTER once it is closed, type G and ENTER to go on while it runs, or Q and ENTER to",
                     "end without removing anything."}))
      return Answer::OutputFailed;
    std::string line;
    if (!ReadLine(line)) return Answer::Stop;
    if (line == "g" || line == "G") return WriteLines({""}) ? Answer::GoOn : Answer::OutputFailed;
    if (line == "q" || line == "Q") return Answer::Stop;
    if (!platform::StoreInUse(store)) return WriteLines({""}) ? Answer::GoOn : Answer::OutputFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is reported as a failed write
  const bool quiet = argc == 2 && std::strcmp(argv[1], "/q") == 0;
  try {
    if (!WriteLines(
            {kRule, "Chess Dravik clean up utility -- removes the editor's settings and file associations", kRule}))
      return OutputFailed();
    switch (EditorsClosed(quiet)) {
      case Answer::OutputFailed: return OutputFailed();
      case Answer::Stop:
        if (!WriteLines({kRule, "Nothing was removed.", kRule})) return OutputFailed();
        return 0;
      case Answer::GoOn: break;
    }
    if (!WriteLines({"Removing all Chess Dravik registry entries....", ""})) return OutputFailed();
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

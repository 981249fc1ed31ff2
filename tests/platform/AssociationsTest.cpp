// The rule that tells the editor's associations from others', the quoting of its commands, the merging of the
// desktop's lists of applications, and the bound on the desktop's tools.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Associations.h"

using namespace platform;

namespace {

// CommandProgram takes the first word after leading blanks: inside quotes up to the closing quote,
// with backslash escapes undone, else up to the next blank. CommandNamesProgram then needs the
// word's last path component to equal the program's name, ignoring letter case: no prefix, suffix
// or extension, and no trailing slash.
TEST(Associations, TheCommandsExecutableDecidesWhoseItIs) {
  struct Case {
    const char* command;
    const char* program;
    bool ours;
  };
  // An empty or blank command, or empty quotes, yields an empty program and is not ours.
  const Case cases[] = {
      {"\"/usr/local/bin/dravik\" \"%1\"", "/usr/local/bin/dravik", true},
      {"/usr/local/bin/dravik \"%1\"", "/usr/local/bin/dravik", true},
      {"  \"/OPT/DRAVIK\" \"%1\"", "/OPT/DRAVIK", true},  // other letter case counts
      {"dravik %f", "dravik", true},                      // a bare name
      {"\"/home/a b/\\\"x\\$y/dravik\" \"%1\"", "/home/a b/\"x$y/dravik", true},
      {"/usr/bin/other --base /home/dravikova/x \"%1\"", "/usr/bin/other", false},
      {"\"/opt/dravik/bin/viewer\" \"%1\"", "/opt/dravik/bin/viewer", false},
      {"/usr/bin/dravikplus \"%1\"", "/usr/bin/dravikplus", false},
      {"/usr/bin/dravik.sh \"%1\"", "/usr/bin/dravik.sh", false},
      {"\"/usr/bin/dravik", "/usr/bin/dravik", true},  // an unclosed quote runs to the end
      {"", "", false},
      {"   ", "", false},
      {"\"\" \"%1\"", "", false},
      {"/usr/bin/dravik/", "/usr/bin/dravik/", false},  // a folder is no program
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandProgram(c.command), c.program) << c.command;
    EXPECT_EQ(CommandNamesProgram(c.command), c.ours) << c.command;
  }
}

TEST(Associations, TheStoreCommandReadsBackToTheProgramPath) {
  // Paths with blanks, quotes, dollar, backquote, backslash and '%' must all come back unchanged
  // through CommandProgram.
  for (std::string path : {"/usr/bin/dravik", "/home/x y/dra\"v$i`k\\/dravik", "/tmp/100%/dravik"}) {
    std::string command = OpenCommand(path);
    EXPECT_EQ(CommandProgram(command), path) << command;
    EXPECT_TRUE(CommandNamesProgram(command));
    EXPECT_EQ(command.substr(command.size() - 5), " \"%1\"");
  }
  // A plain path is simply quoted and followed by the quoted placeholder.
  EXPECT_EQ(OpenCommand("/usr/bin/dravik"), "\"/usr/bin/dravik\" \"%1\"");
}

TEST(Associations, DesktopExecEscapesForTheEntryAndRefusesWhatItCannotHold) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // A bare path when no character needs quoting; otherwise double quotes, with each quoting
  // backslash doubled again for the entry's own escaping, so one backslash in the path becomes
  // four. '%' is doubled and the command starts with env. A '%' word containing '=', a newline or
  // invalid UTF-8 yields an empty string.
  const Case cases[] = {
      // Bare where nothing needs quoting: xdg-open's own launcher cannot start a quoted path.
      {"/usr/bin/dravik", "/usr/bin/dravik %f"},
      {"/opt/chess-2.21_x+y,z@w/dravik", "/opt/chess-2.21_x+y,z@w/dravik %f"},
      {"/home/a b/dravik", "\"/home/a b/dravik\" %f"},
      {"/x/\"q\"/dravik", "\"/x/\\\\\"q\\\\\"/dravik\" %f"},
      {"/x/$HOME/dravik", "\"/x/\\\\$HOME/dravik\" %f"},
      {"/x/`id`/dravik", "\"/x/\\\\`id\\\\`/dravik\" %f"},
      {"/x/back\\slash/dravik", "\"/x/back\\\\\\\\slash/dravik\" %f"},
      {"/x/a=b/dravik", "/x/a=b/dravik %f"},
      {"/x/it's;#~|&<>*?()/dravik", "\"/x/it's;#~|&<>*?()/dravik\" %f"},
      {"/x/~/dravik", "\"/x/~/dravik\" %f"},
      {"/x/[ab]/dravik", "\"/x/[ab]/dravik\" %f"},  // no pattern for a launcher that expands them
      // The program's own word may hold no '%' for GLib: env starts it.
      {"/x/50%/dravik", "env /x/50%%/dravik %f"},
      {"/x/odd %f dir/dravik", "env \"/x/odd %%f dir/dravik\" %f"},
      {"/x/\xc3\xa9t\xc3\xa9/dravik", "/x/\xc3\xa9t\xc3\xa9/dravik %f"},
      {"/x/50%=/dravik", ""},  // env would take it for a variable
      {"/x/new\nline/dravik", ""},
      {"/x/\xff/dravik", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopExec(c.path), c.exec) << c.path;
    // Refused paths have no Exec line to read back.
    if (*c.exec == 0) continue;
    // Read back as a launcher reads it: the program, then the field code's place left out.
    std::vector<std::string> words = DesktopExecArgs(c.exec);
    ASSERT_FALSE(words.empty()) << c.exec;
    EXPECT_EQ(words.back(), c.path) << c.exec;
    // The env prefix adds one word, so paths containing '%' read back as two words.
    EXPECT_EQ(words.size(), std::string(c.path).find('%') == std::string::npos ? 1u : 2u) << c.exec;
    EXPECT_TRUE(DesktopExecNamesProgram(c.exec)) << c.exec;
  }
}

TEST(Associations, TheDesktopEntrysProgramDecidesWhoseItIs) {
  struct Case {
    const char* exec;
    std::vector<std::string> words;
    bool ours;
  };
  // Field codes such as %f, %F, %U and %k are dropped, even inside a word, and %% becomes '%'. \s
  // counts as a blank. After env, NAME=VALUE words are skipped to reach the program, but an option
  // makes the entry not ours. An unclosed quote yields no words at all.
  const Case cases[] = {
      {"dravik %F", {"dravik"}, true},
      {"/usr/bin/other --base /home/dravikova %f", {"/usr/bin/other", "--base", "/home/dravikova"}, false},
      {"env LANG=C DRAVIK=1 /opt/Dravik %U", {"env", "LANG=C", "DRAVIK=1", "/opt/Dravik"}, true},
      {"/usr/bin/env /usr/bin/dravik", {"/usr/bin/env", "/usr/bin/dravik"}, true},
      {"env", {"env"}, false},
      {"env -i /usr/bin/dravik", {"env", "-i", "/usr/bin/dravik"}, false},  // options: not read, not ours
      {"\"/usr/bin/dravik", {}, false},                                     // the quote does not close
      {"\"/a\\\\\\\\b\\\\$c\"/dravik --x=%f \"%%\" %k", {"/a\\b$c/dravik", "--x=", "%"}, true},
      {"/usr/bin/dravik\\s%f", {"/usr/bin/dravik"}, true},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopExecArgs(c.exec), c.words) << c.exec;
    EXPECT_EQ(DesktopExecNamesProgram(c.exec), c.ours) << c.exec;
  }
}

// One type's lines before, after taking it over, and after the clean-up took ours out again.
TEST(Associations, TakingOverPutsOursFirstAndTheCleanUpTakesOutOnlyOurs) {
  // Group headers of the associations list; each case's text is built from them.
  const std::string D = "[Default Applications]\n", A = "[Added Associations]\n", R = "[Removed Associations]\n";
  const std::string pgn = "application/vnd.chess-pgn=";
  struct Case {
    const char* what;
    std::string before, taken, cleaned;
  };
  const Case cases[] = {
      {"nothing", "", D + pgn + "chess-dravik.desktop;\n", ""},
      {"ours absent", D + pgn + "dravik-tools.desktop;\n", D + pgn + "chess-dravik.desktop;dravik-tools.desktop;\n",
       D + pgn + "dravik-tools.desktop;\n"},
      {"ours alone", D + pgn + "chess-dravik.desktop;\n", D + pgn + "chess-dravik.desktop;\n", ""},
      {"ours alone in a group between others",
       A + "text/plain=gedit.desktop;\n\n" + D + pgn + "chess-dravik.desktop;\n\n" + R + pgn + "scid.desktop;\n",
       A + "text/plain=gedit.desktop;\n\n" + D + pgn + "chess-dravik.desktop;\n\n" + R + pgn + "scid.desktop;\n",
       A + "text/plain=gedit.desktop;\n\n" + R + pgn + "scid.desktop;\n"},
      {"an empty group of others stays", D + "\n" + A + pgn + "chess-dravik.desktop;\n",
       D + pgn + "chess-dravik.desktop;\n\n" + A + pgn + "chess-dravik.desktop;\n", D},
      {"ours first", D + pgn + "chess-dravik.desktop;scid.desktop;\n", D + pgn + "chess-dravik.desktop;scid.desktop;\n",
       D + pgn + "scid.desktop;\n"},
      {"ours later, others before and after", D + pgn + "a.desktop;b.desktop;chess-dravik.desktop;c.desktop\n",
       D + pgn + "chess-dravik.desktop;a.desktop;b.desktop;c.desktop;\n", D + pgn + "a.desktop;b.desktop;c.desktop;\n"},
      {"ours twice", D + pgn + "a.desktop;chess-dravik.desktop;chess-dravik.desktop;\n",
       D + pgn + "chess-dravik.desktop;a.desktop;\n", D + pgn + "a.desktop;\n"},
      {"blanks and no final line end", D + pgn + " a.desktop ; chess-dravik.desktop",
       D + pgn + "chess-dravik.desktop;a.desktop;\n", D + pgn + "a.desktop;\n"},
      {"a name that only ends like ours", D + pgn + "x-chess-dravik.desktop;\n",
       D + pgn + "chess-dravik.desktop;x-chess-dravik.desktop;\n", D + pgn + "x-chess-dravik.desktop;\n"},
      {"both groups", A + pgn + "scid.desktop;chess-dravik.desktop;\n\n" + D + pgn + "scid.desktop;\n",
       A + pgn + "chess-dravik.desktop;scid.desktop;\n\n" + D + pgn + "chess-dravik.desktop;scid.desktop;\n",
       A + pgn + "scid.desktop;\n\n" + D + pgn + "scid.desktop;\n"},
      {"only the added group lists the type", "# mine\n" + A + pgn + "scid.desktop;\n",
       "# mine\n" + A + pgn + "chess-dravik.desktop;scid.desktop;\n\n" + D + pgn + "chess-dravik.desktop;\n",
       "# mine\n" + A + pgn + "scid.desktop;\n"},
      {"several types, the removed group stays",
       D + "text/plain=gedit.desktop;\napplication/x-chess-epd=chess-dravik.desktop;scid.desktop;\n" + pgn +
           "scid.desktop;\n\n" + R + pgn + "chess-dravik.desktop;\n",
       D + "text/plain=gedit.desktop;\napplication/x-chess-epd=chess-dravik.desktop;scid.desktop;\n" + pgn +
           "chess-dravik.desktop;scid.desktop;\n\n" + R + pgn + "chess-dravik.desktop;\n",
       D + "text/plain=gedit.desktop;\napplication/x-chess-epd=scid.desktop;\n" + pgn + "scid.desktop;\n\n" + R + pgn +
           "chess-dravik.desktop;\n"},
      {"a new line goes to the end of the group",
       "[Default Applications]\nimage/png=eog.desktop;\n\n" + A + "text/plain=gedit.desktop;\n",
       "[Default Applications]\nimage/png=eog.desktop;\n" + pgn + "chess-dravik.desktop;\n\n" + A +
           "text/plain=gedit.desktop;\n",
       "[Default Applications]\nimage/png=eog.desktop;\n\n" + A + "text/plain=gedit.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ours goes first on the type's line in the default group: duplicates and blanks are dropped,
    // every entry ends in ';', and a missing line is added at the group's end. When the added
    // group lists the type, ours goes first there too.
    std::string taken = WithDefaultApplication(c.before, "application/vnd.chess-pgn", kDesktopFileName);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(DefaultApplication(taken, "application/vnd.chess-pgn"), kDesktopFileName);
    // Taking over a second time changes nothing.
    EXPECT_EQ(WithDefaultApplication(taken, "application/vnd.chess-pgn", kDesktopFileName), taken);
    // Ours is taken out of the default and added groups, and a line or group left empty goes with
    // its blank line. The removed group and others' empty groups stay.
    EXPECT_EQ(WithoutApplication(c.before, kDesktopFileName), c.cleaned);
    // Nothing of ours left: the text without ours stays as it is.
    EXPECT_EQ(WithoutApplication(c.cleaned, kDesktopFileName), c.cleaned);
    // Where ours was not listed before, taking over and cleaning up leave the text as it was.
    if (c.cleaned == c.before) {
      EXPECT_EQ(WithoutApplication(taken, kDesktopFileName), c.before);
    }
  }
  // Case 10, "both groups": the added group lists the other application and then ours, in the
  // order written.
  EXPECT_EQ(ListedApplications(cases[10].before, "Added Associations", "application/vnd.chess-pgn"),
            (std::vector<std::string>{"scid.desktop", kDesktopFileName}));
}

TEST(Associations, TheSpawnedToolIsBoundedInTime) {
  // A tool that starts and exits successfully reports true; one that cannot be started reports
  // false.
  EXPECT_TRUE(SpawnTool({"true"}));
  EXPECT_FALSE(SpawnTool({"no-such-desktop-tool-here"}));
  auto start = std::chrono::steady_clock::now();
  // A tool still running at its deadline is killed and counts as a failure, so the call must
  // return far sooner than the 30-second sleep.
  EXPECT_FALSE(SpawnTool({"sleep", "30"}, 200));  // killed at its deadline
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace

// The rule that tells the editor's associations from others', the quoting of its commands, and the merging of the
// desktop's list of default applications.
#include <gtest/gtest.h>

#include "platform/Associations.h"

using namespace platform;

namespace {

TEST(Associations, TheCommandsExecutableDecidesWhoseItIs) {
  struct Case { const char* command; const char* program; bool ours; };
  const Case cases[] = {
      {"\"/usr/local/bin/dravik\" \"%1\"", "/usr/local/bin/dravik", true},
      {"/usr/local/bin/dravik \"%1\"", "/usr/local/bin/dravik", true},
      {"  \"/OPT/DRAVIK\" \"%1\"", "/OPT/DRAVIK", true},               // other letter case counts
      {"dravik %f", "dravik", true},                                   // a bare name
      {"\"/home/a b/\\\"x\\$y/dravik\" \"%1\"", "/home/a b/\"x$y/dravik", true},
      {"/usr/bin/other --base /home/dravikova/x \"%1\"", "/usr/bin/other", false},
      {"\"/opt/dravik/bin/viewer\" \"%1\"", "/opt/dravik/bin/viewer", false},
      {"/usr/bin/dravikplus \"%1\"", "/usr/bin/dravikplus", false},
      {"/usr/bin/dravik.sh \"%1\"", "/usr/bin/dravik.sh", false},
      {"\"/usr/bin/dravik", "/usr/bin/dravik", true},                   // an unclosed quote runs to the end
      {"", "", false},
      {"   ", "", false},
      {"\"\" \"%1\"", "", false},
      {"/usr/bin/dravik/", "/usr/bin/dravik/", false},                  // a folder is no program
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandProgram(c.command), c.program) << c.command;
    EXPECT_EQ(CommandNamesProgram(c.command), c.ours) << c.command;
  }
}

TEST(Associations, TheStoreCommandReadsBackToTheProgramPath) {
  for (std::string path : {"/usr/bin/dravik", "/home/x y/dra\"v$i`k\\/dravik", "/tmp/100%/dravik"}) {
    std::string command = OpenCommand(path);
    EXPECT_EQ(CommandProgram(command), path) << command;
    EXPECT_TRUE(CommandNamesProgram(command));
    EXPECT_EQ(command.substr(command.size() - 5), " \"%1\"");
  }
  EXPECT_EQ(OpenCommand("/usr/bin/dravik"), "\"/usr/bin/dravik\" \"%1\"");
}

TEST(Associations, DesktopExecEscapesForTheEntryAndRefusesWhatItCannotHold) {
  struct Case { const char* path; const char* exec; };
  const Case cases[] = {
      {"/usr/bin/dravik", "\"/usr/bin/dravik\" %f"},
      {"/home/a b/dravik", "\"/home/a b/dravik\" %f"},
      {"/x/\"q\"/dravik", "\"/x/\\\\\"q\\\\\"/dravik\" %f"},
      {"/x/$HOME/dravik", "\"/x/\\\\$HOME/dravik\" %f"},
      {"/x/`id`/dravik", "\"/x/\\\\`id\\\\`/dravik\" %f"},
      {"/x/back\\slash/dravik", "\"/x/back\\\\\\\\slash/dravik\" %f"},
      {"/x/50%/dravik", "\"/x/50%%/dravik\" %f"},
      {"/x/\xc3\xa9t\xc3\xa9/dravik", "\"/x/\xc3\xa9t\xc3\xa9/dravik\" %f"},
      {"/x/new\nline/dravik", ""},
      {"/x/\xff/dravik", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExec(c.path), c.exec) << c.path;
}

TEST(Associations, DefaultApplicationsMergeKeepsEveryOtherLine) {
  const std::string other =
      "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
      "application/vnd.chess-pgn=scid.desktop;chess-dravik.desktop;\nimage/png=eog.desktop;\n\n"
      "[Removed Associations]\napplication/x-chess-epd=chess-dravik.desktop;\n";
  EXPECT_EQ(DefaultApplication(other, "application/vnd.chess-pgn"), "scid.desktop");
  EXPECT_EQ(DefaultApplication(other, "application/x-chess-epd"), "");  // not in the defaults section
  EXPECT_EQ(DefaultApplication(other, "text/plain"), "");

  struct Case { std::string before, mime, after; };
  const Case cases[] = {
      {"", "application/x-chess-epd", "[Default Applications]\napplication/x-chess-epd=chess-dravik.desktop;\n"},
      {"[Added Associations]\ntext/plain=gedit.desktop;\n", "application/x-chess-epd",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "application/x-chess-epd=chess-dravik.desktop;\n"},
      {other, "application/vnd.chess-pgn",
       "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "application/vnd.chess-pgn=chess-dravik.desktop;\nimage/png=eog.desktop;\n\n"
       "[Removed Associations]\napplication/x-chess-epd=chess-dravik.desktop;\n"},
      {other, "application/x-chess-epd",
       "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "application/vnd.chess-pgn=scid.desktop;chess-dravik.desktop;\nimage/png=eog.desktop;\n"
       "application/x-chess-epd=chess-dravik.desktop;\n\n"
       "[Removed Associations]\napplication/x-chess-epd=chess-dravik.desktop;\n"},
      {"[Default Applications]\nimage/png=eog.desktop;", "application/x-chess-epd",  // no final line end
       "[Default Applications]\nimage/png=eog.desktop;\napplication/x-chess-epd=chess-dravik.desktop;\n"},
  };
  for (const Case& c : cases) {
    std::string merged = WithDefaultApplication(c.before, c.mime, kDesktopFileName);
    EXPECT_EQ(merged, c.after) << c.before;
    EXPECT_EQ(DefaultApplication(merged, c.mime), kDesktopFileName);
  }

  EXPECT_EQ(WithoutApplication(other, kDesktopFileName),
            "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
            "application/vnd.chess-pgn=scid.desktop;\nimage/png=eog.desktop;\n\n"
            "[Removed Associations]\napplication/x-chess-epd=chess-dravik.desktop;\n");
  EXPECT_EQ(WithoutApplication("[Default Applications]\napplication/x-chess-epd=chess-dravik.desktop;\n",
                               kDesktopFileName),
            "[Default Applications]\n");
  EXPECT_EQ(WithoutApplication(other, "nothing.desktop"), other);
}

}  // namespace

// The clean-up tool, run as a program on a temporary settings store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/common/StoreSessionChild.h"
#include "wipsel/RegStuff.h"
#include "tests/common/TempDir.h"

// Declared so that posix_spawn can hand the tool this process's environment, which carries
// DRAVIK_REGISTRY and the XDG folders set in SetUp.
extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A line of 57 dashes that frames the header, the closing message and the "nothing removed"
// message.
const std::string kRule(57, '-');
const std::string kHeader = kRule + "\n" +
                            "Chess Dravik clean up utility -- removes the editor's settings and file associations\n" +
                            kRule + "\n";
// Printed after the removal, in quiet mode as well as when waiting:
// OnlyALoneLowerCaseSwitchSkipsTheWait expects kOutput for every switch.
const std::string kRemoved = "Removing all Chess Dravik registry entries....\n\n" + kRule +
                             "\nTask completed. Press ENTER to exit program\n" + kRule + "\n";
// The whole standard output of a run when no editor is running.
const std::string kOutput = kHeader + kRemoved;
// Shown when an editor session is found and the tool is not quiet; shown again for each bare ENTER
// while the editor still runs.
const std::string kQuestion =
    "Chess Dravik is running. Close it first: an editor that is still open writes the settings it\n"
    "changes back when it closes.\n"
    "Press ENTER once it is closed, type G and ENTER to go on while it runs, or Q and ENTER to\n"
    "end without removing anything.\n";
// Ends the output instead of kRemoved when the user answers Q or input ends while the editor runs.
const std::string kNothingRemoved = kRule + "\nNothing was removed.\n" + kRule + "\n";
// The editor's settings key; the same path under HKEY_CURRENT_USER belongs to the user and must
// survive.
const char* const kMain = "Software\\Orvanex\\Chess Dravik\\2.20";

// Given puts the input file on descriptor 0; Closed closes descriptor 0 in the child, so any read
// fails at once.
enum class Input { Given, Closed };
// File captures standard output; Full opens /dev/full, where every write fails; Closed closes
// descriptor 1.
enum class Output { File, Full, Closed };

struct Outcome {
  int Status = -1;  // exit status, or -1 when it did not exit normally
  std::string Out, Err;
  bool ReadInput = false;  // whether it took anything from standard input
};

// Each test gets a fresh temporary folder holding the settings store and the tool's captured
// streams.
class Wipsel : public ::testing::Test {
 protected:
  // Put, Exists and the spawned tool must all work on the one store named here, or the checks
  // after a run would look at a different store.
  void SetUp() override {
    dir_ = tmp_.Path();
    store_ = (dir_ / "registry").string();
    ::setenv("DRAVIK_REGISTRY", store_.c_str(), 1);
    // The desktop side goes to the test's folder too.
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  // Unset so that later tests in the same process do not inherit this test's folder.
  void TearDown() override {
    ::unsetenv("DRAVIK_REGISTRY");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
  }

  // Runs the tool to the end. The default input begins with ENTER, so a waiting tool stops after
  // one line and "more" is left unread.
  Outcome Start(const std::vector<std::string>& args, Input in = Input::Closed, Output out = Output::File,
                const std::string& input = "\nmore\n") {
    std::string inPath = (dir_ / "stdin").string(), outPath = (dir_ / "stdout").string(),
                errPath = (dir_ / "stderr").string();
    // Written even when input is Closed, so inFd is always open for the lseek after the run.
    WriteFileAtomic(inPath, input);
    int inFd = ::open(inPath.c_str(), O_RDONLY);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // After dup2 the child shares this open file description with inFd, which is how ReadInput can
    // see its reads.
    if (in == Input::Given) posix_spawn_file_actions_adddup2(&fa, inFd, 0);
    else posix_spawn_file_actions_addclose(&fa, 0);
    if (out == Output::File)
      posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else if (out == Output::Full) posix_spawn_file_actions_addopen(&fa, 1, "/dev/full", O_WRONLY, 0);
    else posix_spawn_file_actions_addclose(&fa, 1);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn does no PATH search, so WIPSEL_PATH must be a usable path; the caller's
    // arguments follow it.
    std::vector<std::string> all{WIPSEL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome r;
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // Status stays -1 when the tool was ended by a signal.
    if (WIFEXITED(status)) r.Status = WEXITSTATUS(status);
    // The child shares the input's file position, so any read it made moved it.
    r.ReadInput = ::lseek(inFd, 0, SEEK_CUR) > 0;
    ::close(inFd);
    // With Full or Closed output nothing is captured and Out stays empty.
    if (out == Output::File) r.Out = ReadWholeFileOrThrow(outPath);
    r.Err = ReadWholeFileOrThrow(errPath);
    return r;
  }

  // The key is opened with creation allowed; the ASSERT returns only from Put, so callers go on
  // after a failure.
  static void Put(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    TRegistry reg;
    reg.SetRootKey(root);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
  }
  static bool Exists(HKEY root, const std::string& key) {
    TRegistry reg;
    reg.SetRootKey(root);
    return reg.KeyExists(key);
  }
  // What the editor writes: its settings tree and, for each association, the four entries it registers.
  static void EditorSettings() {
    // The settings tree goes under HKEY_LOCAL_MACHINE, where the test expects the tool to delete
    // it.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kMain, true));
    reg.WriteInteger("Width", 500);
    reg.WriteString("OpenPath", "/home/u/games");
    // Each subkey path starts with a backslash, as a full path from the root key. "PGN
    // Layout\\Fonts\\Header" builds a chain of three keys, so the test can check that the middle
    // key goes too.
    for (const char* sub : {"HighLighting", "Board", "ViewerCols", "PGN Layout", "PGN Layout\\Fonts\\Header"}) {
      ASSERT_TRUE(reg.OpenKey(std::string("\\") + kMain + "\\" + sub, true));
      reg.WriteInteger("Value", 1);
    }
    // Neighbours that are not the editor's.
    Put(HKEY_LOCAL_MACHINE, "Software\\Orvanex\\Chess Dravik\\2.10", "Width", "old version");
    Put(HKEY_LOCAL_MACHINE, "Software\\Orvanex\\Other Product", "Path", "/opt/other");
    Put(HKEY_CURRENT_USER, kMain, "Width", "the user's own");
    Put(HKEY_CLASSES_ROOT, ".txt", "", "txtfile");
    Put(HKEY_CLASSES_ROOT, "txtfile\\Shell\\Open\\Command", "", "/usr/bin/editor \"%1\"");
  }
  // The extension's default value names the type. With typeKey false the type key is never
  // written; a missing command leaves out Shell\Open\Command, while DefaultIcon is always written
  // with the type key.
  static void Associate(const std::string& ext, const std::string& type, const std::optional<std::string>& command,
                        bool typeKey = true) {
    Put(HKEY_CLASSES_ROOT, "." + ext, "", type);
    if (!typeKey) return;
    Put(HKEY_CLASSES_ROOT, type, "", type);
    if (command) Put(HKEY_CLASSES_ROOT, type + "\\Shell\\Open\\Command", "", *command);
    Put(HKEY_CLASSES_ROOT, type + "\\DefaultIcon", "", "/usr/local/bin/dravik,1");
  }
  void ExpectNeighboursKept() {
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Orvanex\\Chess Dravik\\2.10"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Orvanex\\Other Product"));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, kMain));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, ".txt"));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "txtfile\\Shell\\Open\\Command"));
  }

  // The program on pipes, for a talk with it: In is its standard input, Out its output.
  struct Talk {
    pid_t Pid = -1;
    int In = -1, Out = -1;
    std::string Seen;
    // Reads its output until Want is there, or ten seconds pass without a word.
    void ReadUntil(const std::string& want) {
      while (Seen.size() < want.size()) {
        pollfd p{Out, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        char buf[256];
        ssize_t n = ::read(Out, buf, sizeof buf);
        if (n <= 0) break;
        Seen.append(buf, size_t(n));
      }
    }
    // In is closed first, so a tool still waiting for input gets end of file and exits instead of
    // blocking waitpid.
    int Status() {
      int status = 0;
      ::close(In);
      EXPECT_EQ(waitpid(Pid, &status, 0), Pid);
      ::close(Out);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  };
  // No arguments are passed, so the tool runs in its waiting mode and standard error is inherited.
  static Talk StartTalk() {
    Talk t;
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // The child must not keep the parent's pipe ends, or it would never see end of file on its own
    // input.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char* argv[] = {const_cast<char*>(WIPSEL_PATH), nullptr};
    EXPECT_EQ(posix_spawn(&t.Pid, WIPSEL_PATH, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    t.In = in[1];
    t.Out = out[0];
    return t;
  }

  testutil::TempDir tmp_;
  fs::path dir_;
  std::string store_;
};

TEST_F(Wipsel, RemovesTheSettingsTreeAndOnlyTheEditorsAssociations) {
  struct Assoc {
    const char* ext;
    const char* type;
    std::optional<std::string> command;
    bool typeKey;
    bool removed;
  };
  // An association counts as the editor's when its open command's program file is named dravik, in
  // any letter case, even inside a quoted path with escaped quotes. A folder named dravik or a
  // name such as dravikplus does not count, nor does an association without a command or a type
  // key.
  struct Case {
    const char* what;
    std::vector<Assoc> assocs;
  } cases[] = {
      {"the editor's own",
       {{"PGN", "PGN Chess File", "\"/usr/local/bin/dravik\" \"%1\"", true, true},
        {"EPD", "EPD Chess File", "\"/usr/local/bin/dravik\" \"%1\"", true, true},
        {"ZDG", "Chess Dravik Diagram", "\"/usr/local/bin/dravik\" \"%1\"", true, true}}},
      {"the editor's name in other letter case",
       {{"PGN", "PGN Chess File", "\"/OPT/DRAVIK\" \"%1\"", true, true},
        {"ZDG", "Chess Dravik Diagram", "\"/opt/Dravik\" \"%1\"", true, true}}},
      {"other programs",
       {{"PGN", "pgnfile", "/usr/bin/other --base /home/dravikova/x \"%1\"", true, false},
        {"EPD", "EPD Chess File", std::nullopt, true, false},           // no open command
        {"ZDG", "Chess Dravik Diagram", std::nullopt, false, false}}},  // type key missing
      {"a folder named like the editor",
       {{"PGN", "pgnfile", "\"/opt/dravik/bin/viewer\" \"%1\"", true, false},
        {"EPD", "epdfile", "/usr/bin/dravikplus \"%1\"", true, false},
        {"ZDG", "zdgfile", "\"/opt/My \\\"Apps\\\"/dravik\" \"%1\"", true, true}}},  // quoted, with escapes
      {"nothing associated", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty store, so keys left by the previous case cannot make an
    // Exists check pass.
    fs::remove(store_);
    EditorSettings();
    for (const Assoc& a : c.assocs) Associate(a.ext, a.type, a.command, a.typeKey);
    Outcome r = Start({"/q"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, kOutput);
    EXPECT_EQ(r.Err, "");
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, kMain));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, std::string(kMain) + "\\PGN Layout\\Fonts"));
    // Only the 2.20 tree goes; its parents stay even though they hold other keys.
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Orvanex\\Chess Dravik"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Orvanex"));
    ExpectNeighboursKept();
    for (const Assoc& a : c.assocs) {
      EXPECT_EQ(Exists(HKEY_CLASSES_ROOT, std::string(".") + a.ext), !a.removed) << a.ext;
      // The type key is checked only when it was written.
      if (a.typeKey) {
        EXPECT_EQ(Exists(HKEY_CLASSES_ROOT, a.type), !a.removed) << a.type;
      }
    }
  }
}

TEST_F(Wipsel, EmptyTypeNameNeverEmptiesTheRoot) {
  // An extension whose type name is empty, and a command key right below the root that names the editor:
  // taken literally, the type would be the whole root.
  EditorSettings();
  Associate("PGN", "PGN Chess File", "\"/usr/local/bin/dravik\" \"%1\"");
  // An empty type name, next to a command key placed right below the root, would name the root
  // itself if taken literally.
  Put(HKEY_CLASSES_ROOT, ".EPD", "", "");
  Put(HKEY_CLASSES_ROOT, "Shell\\Open\\Command", "", "/usr/local/bin/dravik \"%1\"");
  {
    TRegistry reg;  // a type name of the wrong kind is no type name either
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(".ZDG", true));
    reg.WriteInteger("", 0);
  }
  Outcome r = Start({"/q"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, ".PGN"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, ".EPD"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, ".ZDG"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "Shell\\Open\\Command"));
  ExpectNeighboursKept();
  // The routine on its own refuses the root under every spelling.
  for (const char* root : {"", "\\", "\\\\"}) {
    DeleteKeyTree(root, HKEY_CLASSES_ROOT);
    DeleteKeyTree(root, HKEY_LOCAL_MACHINE);
  }
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, ".txt"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Orvanex"));
}

TEST_F(Wipsel, SecondRunFindsNothingAndSaysTheSame) {
  EditorSettings();
  Associate("PGN", "PGN Chess File", "\"/usr/local/bin/dravik\" \"%1\"");
  Outcome first = Start({"/q"});
  std::string after = ReadWholeFileOrThrow(store_);
  Outcome second = Start({"/q"});
  EXPECT_EQ(first.Status, 0);
  EXPECT_EQ(second.Status, 0);
  EXPECT_EQ(first.Out, kOutput);
  EXPECT_EQ(second.Out, kOutput);
  // The store is byte for byte the same after the second run, so that run wrote nothing, yet it
  // prints the same text.
  EXPECT_EQ(ReadWholeFileOrThrow(store_), after);
  ExpectNeighboursKept();
}

// Only the single argument "/q" skips the wait; "/Q", "q", an extra argument or none all wait.
TEST_F(Wipsel, OnlyALoneLowerCaseSwitchSkipsTheWait) {
  struct Case {
    std::vector<std::string> args;
    Input in;
    bool waits;
  } cases[] = {
      {{"/q"}, Input::Given, false}, {{"/q"}, Input::Closed, false},    {{"/Q"}, Input::Given, true},
      {{"/Q"}, Input::Closed, true}, {{"/q", "x"}, Input::Given, true}, {{}, Input::Given, true},
      {{}, Input::Closed, true},     {{"q"}, Input::Given, true},
  };
  for (const Case& c : cases) {
    std::string label;
    for (auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label + (c.in == Input::Given ? "(input given)" : "(input closed)"));
    EditorSettings();
    Outcome r = Start(c.args, c.in);
    EXPECT_EQ(r.Status, 0) << r.Err;  // closed input ends the wait as ENTER does
    EXPECT_EQ(r.Out, kOutput);
    // ReadInput is checked only for given input: closed input never gives the tool the file, so
    // its position cannot move.
    if (c.in == Input::Given) {
      EXPECT_EQ(r.ReadInput, c.waits);
    }
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, kMain));
  }
}

TEST_F(Wipsel, PromptIsShownBeforeTheWait) {
  Talk t = StartTalk();
  // No ENTER has been sent yet, so all of kOutput, including the closing prompt, has to arrive
  // before the tool reads.
  t.ReadUntil(kOutput);  // the whole text must come while the program waits
  EXPECT_EQ(t.Seen, kOutput);
  int status = 0;
  // A zero from WNOHANG means the tool has not exited.
  EXPECT_EQ(waitpid(t.Pid, &status, WNOHANG), 0);  // still waiting for ENTER
  ASSERT_EQ(::write(t.In, "\n", 1), 1);
  EXPECT_EQ(t.Status(), 0);
}

TEST_F(Wipsel, FailedConsoleWriteEndsWithAnErrorStatus) {
  for (Output out : {Output::Full, Output::Closed}) {
    // Both the quiet run and the waiting run must report the failed write and end with a nonzero
    // status.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/q"}, std::vector<std::string>{}}) {
      SCOPED_TRACE(std::string(out == Output::Full ? "full device" : "closed output") + (args.empty() ? "" : " /q"));
      EditorSettings();
      Outcome r = Start(args, Input::Closed, out);
      EXPECT_NE(r.Status, 0);
      EXPECT_NE(r.Err.find("cannot write to standard output"), std::string::npos) << r.Err;
    }
  }
}

// An editor that still runs writes back what it changes when it closes: the tool says so and asks to close it first.
TEST_F(Wipsel, ARunningEditorIsSeenAndTheUserAsked) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Input in;
    std::string input;
    std::string out;
    bool removed;
  } cases[] = {
      {"quiet: said, and gone on",
       {"/q"},
       Input::Closed,
       "",
       kHeader + "Chess Dravik is running: the settings it changes are written back when it closes.\n\n" + kRemoved,
       true},
      {"go on while it runs", {}, Input::Given, "g\n\n", kHeader + kQuestion + "\n" + kRemoved, true},
      {"end here", {}, Input::Given, "Q\n", kHeader + kQuestion + kNothingRemoved, false},
      {"ENTER while it still runs asks again",
       {},
       Input::Given,
       "\nq\n",
       kHeader + kQuestion + kQuestion + kNothingRemoved,
       false},
      {"nobody to answer", {}, Input::Closed, "", kHeader + kQuestion + kNothingRemoved, false},
  };
  // One session is kept for every case; while it exists the tool treats the editor as running.
  // EditorSettings rewrites the settings each time.
  auto editor = std::make_unique<TStoreSessionChild>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorSettings();
    const std::string before = ReadWholeFileOrThrow(store_);
    Outcome r = Start(c.args, c.in, Output::File, c.input);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, kMain), !c.removed);
    // Where nothing is removed, the store file must not change at all.
    if (!c.removed) {
      EXPECT_EQ(ReadWholeFileOrThrow(store_), before);
    }
  }
  // Closed, it is no longer asked about.
  editor.reset();
  EditorSettings();
  Outcome r = Start({"/q"});
  EXPECT_EQ(r.Out, kOutput);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, kMain));
}

TEST_F(Wipsel, AnEditorClosedAfterTheQuestionLetsTheToolGoOn) {
  EditorSettings();
  TStoreSessionChild editor;
  Talk t = StartTalk();
  t.ReadUntil(kHeader + kQuestion);
  EXPECT_EQ(t.Seen, kHeader + kQuestion);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, kMain));
  // The session ends after the question is shown and before any answer.
  editor.End();
  // The first ENTER answers the question; with the editor gone the tool removes the settings, and
  // the second ENTER answers the closing prompt.
  ASSERT_EQ(::write(t.In, "\n\n", 2), 2);  // closed, then ENTER; and ENTER at the end
  t.ReadUntil(kHeader + kQuestion + "\n" + kRemoved);
  EXPECT_EQ(t.Seen, kHeader + kQuestion + "\n" + kRemoved);
  EXPECT_EQ(t.Status(), 0);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, kMain));
}

TEST_F(Wipsel, DamagedStoreIsReportedAndLeftAlone) {
  // The tool treats this store as damaged: it exits with 1, names the store's path on standard
  // error and leaves the file byte for byte unchanged.
  const std::string damaged = "[HKEY_LOCAL_MACHINE\\Software\\Orvanex\\Chess Dravik\\2.20]\nWidth=500\n";
  WriteFileAtomic(store_, damaged);
  Outcome r = Start({"/q"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(store_), std::string::npos) << r.Err;
  EXPECT_EQ(ReadWholeFileOrThrow(store_), damaged);
}

}  // namespace

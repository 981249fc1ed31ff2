// Windows-1252 text, file error codes and texts, whole-file reading and the atomic writer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "tests/common/KilledSave.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

TEST(Cp1252, ConvertsToAndFromUtf8) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  } cases[] = {
      {"Plain ASCII\t\n", "Plain ASCII\t\n"},
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},  // S with caron, Y with diaeresis
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined bytes keep their value
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_TRUE(IsValidUtf8(Cp1252ToUtf8(all)));
}

TEST(Cp1252, CharactersOutsideTheCodePageAndBrokenUtf8) {
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");        // a CJK character
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80!"), "?!");  // outside the basic plane
  EXPECT_EQ(Utf8ToCp1252("\xC2\x80"), "?");            // U+0080 is no 1252 character
  EXPECT_EQ(Utf8ToCp1252("caf\xE9"), "caf\xE9");       // not UTF-8: taken as 1252 bytes
  EXPECT_EQ(Utf8ToCp1252("\xC3"), "\xC3");             // cut short
}

TEST(Utf8, ValidityAndDisplayText) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"Kasparov", true},
      {"R\xC3\xA9ti", true},
      {"\xE2\x82\xAC", true},
      {"\xF4\x8F\xBF\xBF", true},   // highest code point
      {"R\xE9ti", false},           // Windows-1252
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // lone continuation
      {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
  EXPECT_EQ(DisplayText("R\xC3\xA9ti"), "R\xC3\xA9ti");
  EXPECT_EQ(DisplayText("R\xE9ti"), "R\xC3\xA9ti");
  // One bad byte makes the whole text 1252, so valid sequences beside it are read as 1252 too.
  EXPECT_EQ(DisplayText("\xC3\xA9\xE9"), "\xC3\x83\xC2\xA9\xC3\xA9");
}

TEST(FileErrors, CodesAndTexts) {
  struct Case {
    int err;
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, 2, "File not found!"},
      {ENAMETOOLONG, 3, "Invalid file name!"},
      {ENOTDIR, 3, "Invalid file name!"},
      {EINVAL, 3, "Invalid file name!"},
      {EMFILE, 4, "Too many open files. Try again later."},
      {ENFILE, 4, "Too many open files. Try again later."},
      {EACCES, 5, "Access to file denied. Try again later."},
      {EPERM, 5, "Access to file denied. Try again later."},
      {EROFS, 5, "Access to file denied. Try again later."},
      {EISDIR, 5, "Access to file denied. Try again later."},
      // errno values that would otherwise read as one of the codes above
      {EIO, 1000 + EIO, "Unknown file error ocurred: 1005"},
      {EINTR, 1000 + EINTR, "Unknown file error ocurred: 1004"},
      {ESRCH, 1000 + ESRCH, "Unknown file error ocurred: 1003"},
      {ENOSPC, ENOSPC, "Unknown file error ocurred: 28"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileErrorCode(c.err), c.code) << c.err;
    EXPECT_EQ(FileErrorText(c.code), c.text) << c.err;
  }
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.Path(); }
  std::string P(const std::string& name) { return (dir_ / name).string(); }
  size_t Entries() { return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
  static std::string Host() {
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return buf;
  }
  testutil::TempDir tmp_;
  fs::path dir_;
};

TEST_F(FileTest, ReadWholeFileReportsTheCode) {
  WriteFileAtomic(P("plain"), "abc");
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {P("missing"), 2},
      {"", 2},
      {P("plain/below"), 3},           // a file used as a folder
      {P(std::string(5000, 'n')), 3},  // a name too long
      {dir_.string(), 5},              // a folder
      {P("fifo"), 5},                  // would block the open
      {"/dev/zero", 5},                // would be read until memory runs out
  };
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    std::string data = "untouched";
    EXPECT_EQ(ReadWholeFile(c.path, data), c.code) << c.path.substr(0, 80);
    EXPECT_EQ(data, "untouched");
  }
  const struct {
    std::string path;
    int code;
    const char* message;
  } thrown[] = {{P("missing"), 2, "File not found!"}, {P("fifo"), 5, "Not a regular file."}};
  for (const auto& t : thrown) {
    try {
      ReadWholeFileOrThrow(t.path);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, t.code);
      EXPECT_STREQ(e.what(), t.message);
    }
  }
  std::string big(3 * 1024 * 1024 + 7, 'x');
  big[12345] = '\0';
  WriteFileAtomic(P("big"), big);
  EXPECT_EQ(ReadWholeFileOrThrow(P("big")), big);
}

TEST_F(FileTest, AtomicWriterReplacesAndKeepsTheMode) {
  WriteFileAtomic(P("f"), "first");
  ::chmod(P("f").c_str(), 0640);
  WriteFileAtomic(P("f"), "second");
  EXPECT_EQ(ReadWholeFileOrThrow(P("f")), "second");
  struct stat st {};
  ASSERT_EQ(::stat(P("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  WriteFileAtomic(P("f"), "");
  EXPECT_EQ(ReadWholeFileOrThrow(P("f")), "");
  EXPECT_EQ(Entries(), 1u);  // no temporary file left behind
}

TEST_F(FileTest, NamesUpToTheSystemsLimitAreSavedAndReplaced) {
  // The temporary beside the target must fit even when the target's name takes all 255 bytes.
  for (size_t length : {239u, 247u, 255u}) {
    const std::string name(length, 'n');
    WriteFileAtomic(P(name), "first");
    WriteFileAtomic(P(name), "second");
    EXPECT_EQ(ReadWholeFileOrThrow(P(name)), "second") << length;
    fs::remove(dir_ / name);
  }
  try {
    WriteFileAtomic(P(std::string(256, 'n')), "x");
    ADD_FAILURE() << "a name beyond the system's limit was written";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 3);
  }
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(FileTest, FailedAtomicWriteLeavesTheOldStateAndNoTemporary) {
  fs::create_directories(dir_ / "target" / "inner");  // a non-empty folder cannot be replaced by a file
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {P("target"), 5},
      {P("nofolder/f"), 2},
      {"", 2},
  };
  for (const Case& c : cases) {
    try {
      WriteFileAtomic(c.path, "data");
      ADD_FAILURE() << c.path << ": no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.code) << c.path;
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(DirectoryExists(P("target/inner")));
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileTest, AtomicWriterRefusesAReadOnlyOrSpecialTarget) {
  WriteFileAtomic(P("ro"), "old");
  ::chmod(P("ro").c_str(), 0444);
  try {
    WriteFileAtomic(P("ro"), "new");
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 5);
    EXPECT_NE(std::string(e.what()).find("Access to file denied. Try again later."), std::string::npos);
  }
  EXPECT_EQ(ReadWholeFileOrThrow(P("ro")), "old");
  // Nor is a FIFO (or a device) replaced by a file.
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  try {
    WriteFileAtomic(P("fifo"), "new");
    ADD_FAILURE() << "the FIFO was replaced";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 5);
  }
  struct stat st {};
  ASSERT_EQ(::stat(P("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileTest, AtomicWriterFollowsLinksAndKeepsOwnerAndMode) {
  fs::create_directories(dir_ / "sub");
  WriteFileAtomic(P("sub/real"), "old");
  ::chmod(P("sub/real").c_str(), 0640);
  // A chown to another user works only with the privilege; without it the owner is ours anyway.
  const bool otherOwner = ::chown(P("sub/real").c_str(), 4321, 4322) == 0;
  fs::create_symlink("sub/real", dir_ / "link");  // relative to the link's folder
  fs::create_symlink(dir_ / "link", dir_ / "link2");
  fs::create_symlink("notyet", dir_ / "dangling");

  WriteFileAtomic(P("link2"), "new");
  WriteFileAtomic(P("dangling"), "made", 0600);

  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link2"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(ReadWholeFileOrThrow(P("sub/real")), "new");
  EXPECT_EQ(ReadWholeFileOrThrow(P("notyet")), "made");
  struct stat st {};
  ASSERT_EQ(::stat(P("sub/real").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (otherOwner) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  ASSERT_EQ(::stat(P("notyet").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // a new file gets the mode asked for
  EXPECT_EQ(Entries(), 5u);              // sub, link, link2, dangling, notyet: no temporary beside them
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir_ / "sub"), fs::directory_iterator())), 1u);
}

// The temporaries that saves left beside a file: the next save into the folder, and a start's look beside the
// file, remove those whose lock no process holds; what cannot be shown to be ended stays.
TEST_F(FileTest, StaleTemporariesOfKilledSavesAreRemovedOnlyWhenShownEnded) {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), host = Host();
  const int day = 24 * 60 * 60;
  struct Case {
    std::string name;
    int age;
    bool held;  // its writer still runs: the lock is held
    bool removed;
  } cases[] = {
      {".dravik." + host + "." + dead + ".0123abcd~", 0, false, true},  // a killed save's: its lock is free
      {".dravik." + host + ".1.0123abce~", 0, false, true},             // whatever process has that number now
      {".dravik." + host + "." + dead + ".0123abcf~", 0, true, false},  // its writer runs, wherever its number is
      {".dravik.other-computer." + dead + ".0123abcd~", 2 * day, false, false},   // not this computer's to judge
      {".dravik-new." + host + "." + dead + ".0123abcd~", 0, false, false},       // being made this moment
      {".dravik-new." + host + "." + dead + ".0123abce~", 2 * day, false, true},  // killed before its lock
      // an earlier version's, without a lock: untouched for a day, of a process number ended here
      {".dravik." + dead + ".0123abcd~", 2 * day, false, true},
      {".dravik." + dead + ".0123abce~", 7200, false, false},
      {".dravik.1.0123abcd~", 2 * day, false, false},
      {".f." + dead + ".0123abcd~", 2 * day, false, true},
      {".f.89abcdef~", 2 * day, false, true},
      {".f.89abcdee~", 7200, false, false},
      {".g." + dead + ".0123abcd~", 2 * day, false, false},  // beside another file
      {".dravik.0123abcd~", 2 * day, false, false},          // not one of ours
      {".f." + dead + ".notahex!~", 2 * day, false, false},
  };
  for (const bool bySave : {true, false}) {
    SCOPED_TRACE(bySave ? "the next save" : "a start's look beside the file");
    std::vector<int> locks;
    for (const Case& c : cases) {
      std::ofstream(P(c.name)) << "x";
      struct timespec t[2] = {};
      t[0].tv_sec = t[1].tv_sec = ::time(nullptr) - c.age;
      ::utimensat(AT_FDCWD, P(c.name).c_str(), t, 0);
      if (c.held) {
        locks.push_back(::open(P(c.name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(locks.back(), LOCK_EX | LOCK_NB), 0);
      }
    }
    // Nor is anything followed or removed that is not a file of the user's.
    const std::string link = ".dravik." + host + "." + dead + ".01234567~",
                      folder = ".dravik." + host + "." + dead + ".01234568~";
    fs::create_symlink(P(cases[0].name), dir_ / link);
    fs::create_directory(dir_ / folder);
    if (bySave) WriteFileAtomic(P("f"), "saved");
    else RemoveStaleTemporariesBeside(P("f"));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir_ / link));
    EXPECT_TRUE(fs::is_directory(dir_ / folder));
    for (int fd : locks) ::close(fd);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
  // A folder given alone: only the program's own names are judged there.
  std::ofstream(P(".f.89abcdef~")) << "x";
  std::ofstream(P(cases[0].name)) << "x";
  struct timespec t[2] = {};
  t[0].tv_sec = t[1].tv_sec = ::time(nullptr) - 2 * day;
  ::utimensat(AT_FDCWD, P(".f.89abcdef~").c_str(), t, 0);
  RemoveStaleTemporariesBeside(dir_.string() + "/");
  EXPECT_TRUE(fs::exists(dir_ / ".f.89abcdef~"));
  EXPECT_FALSE(fs::exists(dir_ / cases[0].name));
}

// A save killed at each of its steps (as kill -9 ends an editor there) leaves the old file or the new one. Beside
// it there is at most the temporary of the moment of the rename (without unnamed files: of the whole save), and
// a start's look beside the file removes that.
TEST_F(FileTest, ASaveKilledAtEachStepLeavesTheOldOrTheNewFileAndNothingAStartKeeps) {
  const int probe = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  const bool unnamedHere = probe >= 0;
  if (probe >= 0) ::close(probe);
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b'), f = P("f");
  const struct {
    TSaveStep step;
    const char* name;
  } steps[] = {{TSaveStep::Checked, "checked"},
               {TSaveStep::Written, "written"},
               {TSaveStep::Locked, "locked"},
               {TSaveStep::Named, "named"},
               {TSaveStep::Renamed, "renamed"}};
  for (const bool unnamed : {true, false}) {
    if (unnamed && !unnamedHere) continue;  // the file system has no unnamed files: the other row is its case
    for (const bool fresh : {false, true}) {
      for (const auto& s : steps) {
        SCOPED_TRACE(std::string(unnamed ? "unnamed files" : "named files") + (fresh ? ", a new file" : ", replacing") +
                     ", killed when " + s.name);
        fs::remove(f);
        if (!fresh) WriteFileAtomic(f, a);
        const bool reached = testutil::KillSaveAt(s.step, f, b, StampFile(f), unnamed);
        // A new file is made under its own name: there is no look under the lock, no temporary name.
        const bool applies = !fresh || (s.step != TSaveStep::Locked && s.step != TSaveStep::Named);
        ASSERT_EQ(reached, applies);
        const bool done = s.step == TSaveStep::Renamed || !reached;
        if (done || !fresh) EXPECT_EQ(ReadWholeFileOrThrow(f), done ? b : a);
        else EXPECT_FALSE(fs::exists(f));
        std::vector<std::string> beside;
        for (auto& e : fs::directory_iterator(dir_))
          if (e.path().filename() != "f") beside.push_back(e.path().filename().string());
        const bool named = !done && (s.step == TSaveStep::Named || (!unnamed && s.step != TSaveStep::Checked));
        EXPECT_EQ(beside.size(), named ? 1u : 0u) << (beside.empty() ? "" : beside[0]);
        RemoveStaleTemporariesBeside(f);
        EXPECT_EQ(Entries(), size_t(fs::exists(f)));
      }
    }
  }
}

// A save's temporary, held by its writer in another process-number space (an editor in a container: the number in
// the name is one that has ended here), is kept by the saves and the start of this one, and the other's save goes
// through; once that writer is killed, the temporary goes.
TEST_F(FileTest, ATemporaryOfAWriterInAnotherProcessNumberSpaceStaysWhileItRuns) {
  if (::geteuid() != 0 || std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "a process-number space of its own needs unshare and root";
  const pid_t ended = [] {
    const pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return p;
  }();
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the writer killed" : "the writer goes on");
    const std::string f = P("positions.epd");
    WriteFileAtomic(f, "old\r\n");
    int said[2], go[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::string spec =
        f + "|" + std::to_string(ended) + "|" + std::to_string(said[1]) + "|" + std::to_string(go[0]);
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const pid_t unshare = ::fork();
    if (unshare == 0) {
      ::close(said[0]);
      ::close(go[1]);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, 1);
      ::setenv("DRAVIK_FOREIGN_SAVE_CHILD", spec.c_str(), 1);
      ::execlp("unshare", "unshare", "--pid", "--fork", "--kill-child", "--mount-proc", exe,
               "--gtest_filter=ForeignWriter.SavesAndHoldsItsTemporary", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(said[1]);
    ::close(go[0]);
    // However the test ends, the writer's space ends with it.
    struct EndSpace {
      pid_t pid;
      ~EndSpace() {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
      }
    } endSpace{unshare};
    auto line = [&] {
      std::string got;
      char c;
      pollfd p{said[0], POLLIN, 0};
      while (::poll(&p, 1, 60000) == 1 && ::read(said[0], &c, 1) == 1 && c != '\n') got += c;
      return got;
    };
    ASSERT_EQ(line(), "named");
    std::string temporary;
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".dravik.", 0) == 0) temporary = e.path().filename().string();
    EXPECT_NE(temporary.find("." + std::to_string(ended) + "."), std::string::npos) << temporary;
    // This editor saves into the folder and looks beside the file at its start.
    WriteFileAtomic(P("other.epd"), "mine\r\n");
    RemoveStaleTemporariesBeside(f);
    EXPECT_TRUE(fs::exists(dir_ / temporary)) << temporary;
    if (killed) {
      ::kill(unshare, SIGKILL);
      ::waitpid(unshare, nullptr, 0);
      endSpace.pid = 0;
      // The space's processes end with its first one, a moment later: the look is repeated until then.
      bool removed = false;
      for (int i = 0; i < 1000 && !removed; ++i) {
        RemoveStaleTemporariesBeside(f);
        removed = !fs::exists(dir_ / temporary);
        if (!removed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(removed) << temporary << " stays after its writer was killed";
      EXPECT_EQ(ReadWholeFileOrThrow(f), "old\r\n");
    } else {
      ASSERT_EQ(::write(go[1], "g", 1), 1);
      EXPECT_EQ(line(), "saved");
      int status = 0;
      ::waitpid(unshare, &status, 0);
      endSpace.pid = 0;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(ReadWholeFileOrThrow(f), "old\r\ntheirs\r\n");
    }
    ::close(said[0]);
    ::close(go[1]);
    EXPECT_EQ(Entries(), 2u);
  }
}

TEST_F(FileTest, KillDuringASaveLeavesTheOldOrTheNewFileAndNothingBesideIt) {
  const std::string a(4 << 20, 'a'), b(4 << 20, 'b');
  WriteFileAtomic(P("f"), a);
  for (int round = 0; round < 6; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) WriteFileAtomic(P("f"), i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::string now = ReadWholeFileOrThrow(P("f"));
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    // Killed between naming its finished file and the rename, a save leaves that name behind; the next
    // save removes it.
    WriteFileAtomic(P("f"), a);
    EXPECT_EQ(Entries(), 1u) << "round " << round;
  }
}

// Another writer between this program's read and its save: the save goes through only while the file is
// what was read (or still absent), else it leaves the other writer's file as it is.
TEST_F(FileTest, SaveOverAFileAnotherWriterChangedIsRefused) {
  enum Before { Absent, Holds };
  struct Case {
    const char* what;
    Before before;
    std::function<void(const std::string&)> other;  // the other writer, after the read
    bool written;
    const char* after;  // what the file holds after the save ("" when absent)
  } cases[] = {
      {"untouched", Holds, [](const std::string&) {}, true, "mine"},
      {"replaced by another save", Holds, [](const std::string& f) { WriteFileAtomic(f, "theirs"); }, false, "theirs"},
      {"rewritten in place, same size", Holds,
       [](const std::string& f) {
         std::FILE* out = std::fopen(f.c_str(), "r+");
         std::fputs("OLD", out);
         std::fclose(out);
       },
       false, "OLD"},
      {"rewritten with the same bytes", Holds, [](const std::string& f) { WriteFileAtomic(f, "old"); }, true, "mine"},
      {"removed", Holds, [](const std::string& f) { fs::remove(f); }, false, ""},
      {"new, still free", Absent, [](const std::string&) {}, true, "mine"},
      {"new, made meanwhile", Absent, [](const std::string& f) { WriteFileAtomic(f, "theirs"); }, false, "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = P("f");
    fs::remove(f);
    if (c.before == Holds) WriteFileAtomic(f, "old");
    const TFileStamp read = StampFile(f);
    ASSERT_TRUE(read.Known);
    EXPECT_EQ(read.Exists, c.before == Holds);
    c.other(f);
    try {
      const TFileStamp wrote = WriteFileAtomic(f, "mine", 0666, read);
      EXPECT_TRUE(c.written);
      EXPECT_EQ(wrote, StampFile(f));
    } catch (const EFileChanged& e) {
      EXPECT_FALSE(c.written);
      EXPECT_EQ(e.Found, StampFile(f));
      EXPECT_NE(std::string(e.what()).find("\"" + f + "\""), std::string::npos) << e.what();
      // Told to go on, the save replaces what is there now.
      if (c.after[0]) {
        const std::string kept = ReadWholeFileOrThrow(f);
        WriteFileAtomic(f, "forced", 0666, e.Found);
        EXPECT_EQ(ReadWholeFileOrThrow(f), "forced");
        WriteFileAtomic(f, kept);
      }
    }
    EXPECT_EQ(FileExists(f) ? ReadWholeFileOrThrow(f) : std::string(), c.after);
    EXPECT_EQ(Entries(), c.after[0] ? 1u : 0u);  // no temporary left
  }
  // Without a stamp the save asks nothing of the file.
  WriteFileAtomic(P("f"), "theirs");
  WriteFileAtomic(P("f"), "mine");
  EXPECT_EQ(ReadWholeFileOrThrow(P("f")), "mine");
}

// A name that the system refuses is not a file that another program made or changed: a save against a stamp
// fails with the system's reason, whatever the stamp says, and writes nothing.
TEST_F(FileTest, ANameTheSystemRefusesIsNoOtherProgramsChange) {
  WriteFileAtomic(P("plain"), "abc");
  const struct {
    const char* what;
    std::string path;
    const char* reason;
  } cases[] = {
      {"name of 257 bytes", P(std::string(257, 'n')), "Invalid file name! (File name too long)"},
      {"a file used as a folder", P("plain/below"), "Invalid file name! (Not a directory)"},
  };
  for (const auto& c : cases) {
    for (const TFileStamp& expected : {TFileStamp::Absent(), TFileStamp::Of("old")}) {
      SCOPED_TRACE(std::string(c.what) + (expected.Exists ? ", a file read before" : ", a new name"));
      try {
        WriteFileAtomic(c.path, "mine", 0666, expected);
        ADD_FAILURE() << "written";
      } catch (const EFileChanged& e) {
        ADD_FAILURE() << e.what();
      } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + c.path + "\": " + c.reason);
      }
      EXPECT_EQ(Entries(), 1u);
    }
  }
}

// Two processes save at the same moment, each against the file as both read it (or into names both found
// free): exactly one of them writes each file.
TEST_F(FileTest, OfTwoSimultaneousSavesOnlyOneReplacesWhatBothRead) {
  constexpr int kRounds = 20;
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "names found free" : "a file both read");
    for (int round = 0; round < kRounds; ++round) {
      const std::string f = P((fresh ? "new" : "old") + std::to_string(round));
      if (!fresh) WriteFileAtomic(f, "old");
      const TFileStamp read = StampFile(f);
      int go[2];
      ASSERT_EQ(::pipe(go), 0);
      pid_t kids[2];
      for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
          char c;
          ::close(go[1]);
          (void)::read(go[0], &c, 1);  // both start when the pipe closes
          try {
            WriteFileAtomic(f, std::string(k ? "B" : "A") + std::string(2000, 'x'), 0666, read);
          } catch (const EFileChanged&) {
            ::_exit(1);
          } catch (...) {
            ::_exit(2);
          }
          ::_exit(0);
        }
      }
      ::close(go[0]);
      ::close(go[1]);
      int wrote = 0;
      std::string winner;
      for (int k = 0; k < 2; ++k) {
        int status = 0;
        ::waitpid(kids[k], &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2);
        if (WEXITSTATUS(status) == 0) {
          ++wrote;
          winner = k ? "B" : "A";
        }
      }
      ASSERT_EQ(wrote, 1) << "round " << round;
      EXPECT_EQ(ReadWholeFileOrThrow(f).substr(0, 1), winner);
    }
  }
  EXPECT_EQ(Entries(), size_t(2 * kRounds));
}

// A writable file in a folder that cannot be written: the save needs a new file in the folder, so it is
// refused, its message says that access was denied and names the folder; the file stays as it was. As root,
// whom permission bits do not bind, the save runs in a child process that has given up the privilege.
TEST_F(FileTest, WritableFileInAReadOnlyFolderIsRefusedNamingTheFolder) {
  fs::create_directories(dir_ / "ro");
  const std::string file = P("ro/f");
  WriteFileAtomic(file, "old");
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    ::chmod(dir_.c_str(), 0755);
    ::chmod((dir_ / "ro").c_str(), 0755);  // the folder stays root's
  } else {
    ::chmod((dir_ / "ro").c_str(), 0555);
  }
  const std::string store = P("ro/registry");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
    std::string said;
    try {
      WriteFileAtomic(file, "new");
      said = "written";
    } catch (const EInOutError& e) {
      said = std::to_string(e.ErrorCode) + " " + e.what();
    }
    // The settings store in that folder says the same.
    ::setenv("DRAVIK_REGISTRY", store.c_str(), 1);
    std::string told = "nothing told";
    SetUnsavedSettingsHandler([&](const std::string& why) { told = why; });
    {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (reg.OpenKey("K", true)) reg.WriteInteger("A", 1);
    }
    said += "\n" + told;
    (void)::write(out[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod((dir_ / "ro").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not give up the privilege";
  EXPECT_EQ(said.substr(0, 2), "5 ") << said;
  const size_t end = said.find('\n');
  ASSERT_NE(end, std::string::npos);
  for (const std::string& text : {said.substr(0, end), said.substr(end + 1)}) {
    SCOPED_TRACE(text);
    for (const std::string& part : {std::string("Access to file denied. Try again later."),
                                    "the folder \"" + (dir_ / "ro").string() + "\" cannot be written"})
      EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_NE(said.find("\"" + file + "\""), std::string::npos) << said;
  EXPECT_NE(said.find("\"" + store + "\""), std::string::npos) << said;
  EXPECT_EQ(ReadWholeFileOrThrow(file), "old");
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir_ / "ro"), fs::directory_iterator())), 1u);
}

TEST(FileNames, PartsInTheDelphiWay) {
  struct Case {
    const char* path;
    const char* ext;
    const char* name;
    const char* dir;
  } cases[] = {
      {"/a/b.c/pic.bmp", ".bmp", "pic.bmp", "/a/b.c/"},
      {"/a/b.c/pic", "", "pic", "/a/b.c/"},
      {"pic.", ".", "pic.", ""},
      {"a.tar.gz", ".gz", "a.tar.gz", ""},
      {"/", "", "", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.path;
  }
  EXPECT_EQ(ChangeFileExt("/x.y/a.bmp", ".gif"), "/x.y/a.gif");
  EXPECT_EQ(ChangeFileExt("/x.y/a", ".gif"), "/x.y/a.gif");
  EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
  EXPECT_EQ(ExpandFileName(""), "");
}


// The writer's side of ATemporaryOfAWriterInAnotherProcessNumberSpaceStaysWhileItRuns, as the first process of a
// process-number space of its own: it makes the writer under the number it is given, which appends a line to the
// file and stops with its temporary named, until it is told to go on.
int ForeignSaid = -1, ForeignGo = -1;
TEST(ForeignWriter, SavesAndHoldsItsTemporary) {
  const char* spec = std::getenv("DRAVIK_FOREIGN_SAVE_CHILD");
  if (!spec) GTEST_SKIP() << "started by ATemporaryOfAWriterInAnotherProcessNumberSpaceStaysWhileItRuns";
  std::string file = spec;
  std::vector<std::string> parts;
  for (size_t at; (at = file.rfind('|')) != std::string::npos && parts.size() < 3; file.resize(at))
    parts.insert(parts.begin(), file.substr(at + 1));
  ASSERT_EQ(parts.size(), 3u);
  ForeignSaid = std::atoi(parts[1].c_str());
  ForeignGo = std::atoi(parts[2].c_str());
  // The next number given out is set; a thread started meanwhile may take it, so it is set again until the
  // writer has it.
  const pid_t wanted = pid_t(std::atoi(parts[0].c_str()));
  pid_t writer = -1;
  for (int attempt = 0; attempt < 50 && writer != wanted; ++attempt) {
    if (writer > 0) ::waitpid(writer, nullptr, 0);
    std::FILE* last = std::fopen("/proc/sys/kernel/ns_last_pid", "w");
    ASSERT_NE(last, nullptr);
    std::fprintf(last, "%d", int(wanted) - 1);
    std::fclose(last);
    writer = ::fork();
    if (writer == 0) {
      if (::getpid() != wanted) ::_exit(3);
      break;
    }
  }
  if (writer != 0) {
    ASSERT_EQ(writer, wanted);
  }
  if (writer == 0) {
    SetSaveStepHook([](TSaveStep step) {
      if (step != TSaveStep::Named) return;
      char c;
      if (::write(ForeignSaid, "named\n", 6) != 6 || ::read(ForeignGo, &c, 1) != 1) ::_exit(4);
    });
    try {
      const TFileStamp read = StampFile(file);
      WriteFileAtomic(file, ReadWholeFileOrThrow(file) + "theirs\r\n", 0666, read);
    } catch (const std::exception& e) {
      const std::string said = std::string("failed: ") + e.what() + "\n";
      (void)::write(ForeignSaid, said.data(), said.size());
      ::_exit(5);
    }
    ::_exit(::write(ForeignSaid, "saved\n", 6) == 6 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

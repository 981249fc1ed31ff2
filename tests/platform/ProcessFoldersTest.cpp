// The editors' private folders: whether an editor still runs is told by the lock its folder holds, not by the
// process number in the folder's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Files.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

const char kPrefix[] = "dravik-test-";

class ProcessFolders : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.Path(); }
  void TearDown() override { EndChild(); }

  // A child process that makes a folder of its own and holds it until it is ended; returns the folder.
  std::string ChildFolder() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(fds[0]);
      const std::string made = MakeProcessFolder(dir_.string(), kPrefix);
      ssize_t n = ::write(fds[1], made.data(), made.size());
      (void)n;
      ::close(fds[1]);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    std::string path;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) path.append(buf, size_t(n));
    ::close(fds[0]);
    return path;
  }
  void EndChild() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    child_ = 0;
  }
  // A process number that has ended.
  static pid_t Ended() {
    const pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return p;
  }
  static void Age(const fs::path& folder, int days) {
    timeval times[2] = {};
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - days * 24 * 60 * 60;
    ASSERT_EQ(::utimes(folder.c_str(), times), 0);
  }
  static std::string Host() {
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return buf;
  }

  testutil::TempDir tmp_;
  fs::path dir_;
  pid_t child_ = 0;
};

// An editor in another process-number space (a container, another computer's view of the same home): the number in
// its folder's name is one that has ended here, yet the folder is kept while its editor holds it.
TEST_F(ProcessFolders, AFolderHeldByARunningProcessStaysWhateverItsNumberSays) {
  const std::string made = ChildFolder();
  ASSERT_FALSE(made.empty());
  const std::string name = fs::path(made).filename().string();
  ASSERT_EQ(name.rfind(kPrefix, 0), 0u) << name;
  EXPECT_NE(name.find(Host()), std::string::npos) << name;
  const std::string pid = std::to_string(child_);
  const size_t at = name.rfind("-" + pid + "-");
  ASSERT_NE(at, std::string::npos) << name;
  const fs::path foreign = dir_ / (name.substr(0, at + 1) + std::to_string(Ended()) + name.substr(at + 1 + pid.size()));
  fs::rename(made, foreign);
  std::ofstream(foreign / "AAAAAAAA.tmp") << "snapshot";
  EXPECT_TRUE(IsPrivateFolder(foreign.string()));

  RemoveFoldersOfEndedProcesses(dir_.string(), kPrefix);
  EXPECT_TRUE(fs::exists(foreign / "AAAAAAAA.tmp"));
  // Its editor ends, however it ends: the system gives up the lock and the next look removes the folder.
  EndChild();
  RemoveFoldersOfEndedProcesses(dir_.string(), kPrefix);
  EXPECT_FALSE(fs::exists(foreign));
}

TEST_F(ProcessFolders, OnlyThisComputersFoldersOfEndedProcessesAreRemoved) {
  // Folders as an editor that has ended left them: made, then given up without being removed.
  auto leftBehind = [&](const std::string& rename) {
    const pid_t p = ::fork();
    if (p == 0) {
      const std::string made = MakeProcessFolder(dir_.string(), kPrefix);
      std::ofstream(made + "/AAAAAAAA.tmp") << "snapshot";
      ::_exit(made.empty() || (!rename.empty() && ::rename(made.c_str(), rename.c_str()) != 0));
    }
    int status = 0;
    ::waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  const std::string ended = std::to_string(Ended());
  const fs::path elsewhere = dir_ / (std::string(kPrefix) + "other-computer-" + ended + "-aaaaaa");
  leftBehind("");
  leftBehind(elsewhere.string());
  // Folders of an earlier version: a process number and no lock.
  struct Old {
    std::string name;
    int days;
    mode_t mode;
    bool removed;
  } olds[] = {
      {std::string(kPrefix) + ended + "-bbbbbb", 2, 0700, true},   // ended here, untouched for days
      {std::string(kPrefix) + ended + "-cccccc", 0, 0700, false},  // may be one being made this moment
      {std::string(kPrefix) + "1-dddddd", 2, 0700, false},         // a running process
      {std::string(kPrefix) + ended + "-eeeeee", 2, 0755, false},  // not one the editor made
  };
  for (const Old& o : olds) {
    fs::create_directories(dir_ / o.name);
    std::ofstream(dir_ / o.name / "AAAAAAAA.tmp") << "snapshot";
    ::chmod((dir_ / o.name).c_str(), o.mode);
    Age(dir_ / o.name, o.days);
  }
  fs::create_directories(dir_ / "target");
  std::ofstream(dir_ / "target" / "keep.tmp") << "keep";
  fs::create_directory_symlink(dir_ / "target", dir_ / (std::string(kPrefix) + ended + "-ffffff"));

  RemoveFoldersOfEndedProcesses(dir_.string(), kPrefix);
  int ownLeft = 0;
  for (auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    ownLeft += name.find(Host() + "-") != std::string::npos;
  }
  EXPECT_EQ(ownLeft, 0);                                // this computer's folder of an ended editor
  EXPECT_TRUE(fs::exists(elsewhere / "AAAAAAAA.tmp"));  // another computer's: not this one's to judge
  for (const Old& o : olds) EXPECT_EQ(fs::exists(dir_ / o.name), !o.removed) << o.name;
  EXPECT_TRUE(fs::exists(dir_ / "target" / "keep.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir_ / (std::string(kPrefix) + ended + "-ffffff")));
}

TEST_F(ProcessFolders, TheOwnersEndRemovesAnEmptyFolderAndGivesUpTheLock) {
  const std::string kept = MakeProcessFolder(dir_.string(), kPrefix);
  const std::string emptied = MakeProcessFolder(dir_.string(), kPrefix);
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(emptied.empty());
  std::ofstream(kept + "/someone-elses.tmp") << "x";
  // This process's own folders are never another's leftovers.
  RemoveFoldersOfEndedProcesses(dir_.string(), kPrefix);
  EXPECT_TRUE(fs::exists(kept + "/someone-elses.tmp"));
  EXPECT_TRUE(fs::exists(emptied));

  EXPECT_TRUE(RemoveProcessFolder(emptied));
  EXPECT_FALSE(fs::exists(emptied));
  // A folder that still holds a file stays; given up, it is removed by the next look as one of an ended editor.
  EXPECT_FALSE(RemoveProcessFolder(kept));
  EXPECT_TRUE(fs::exists(kept + "/someone-elses.tmp"));
  RemoveFoldersOfEndedProcesses(dir_.string(), kPrefix);
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace

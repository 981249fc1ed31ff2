// The package set-up script against the real package manager's locks, held by another process as apt holds them
// (fcntl), with a package database that lacks every package (so the script goes on to apt-get) and an apt without
// sources (so apt-get finds everything installed and changes nothing). Needs root, as apt-get does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "tests/common/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process that takes a write lock on the file and lets go after Hold (or when it is killed).
class LockHolder {
 public:
  LockHolder(const std::string& path, std::chrono::milliseconds hold) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock lk {};
      lk.l_type = F_WRLCK;
      lk.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_SETLKW, &lk) != 0) ::_exit(1);
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      timespec t{time_t(hold.count() / 1000), long(hold.count() % 1000) * 1000000L};
      while (::nanosleep(&t, &t) != 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }
  // Whether it has let go by now.
  bool Gone() {
    if (!ended_) ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    return ended_;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false, ended_ = false;
};

struct Outcome {
  int Status = -1;
  std::string Out, Err;
};

class Deps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as apt-get does";
    if (std::system("command -v lslocks >/dev/null && command -v apt-get >/dev/null") != 0)
      GTEST_SKIP() << "lslocks or apt-get missing";
    dir_ = tmp_.Path();
    fs::create_directories(dir_ / "dpkg");
    fs::create_directories(dir_ / "lists/partial");
    fs::create_directories(dir_ / "sources.list.d");
    std::ofstream(dir_ / "dpkg/status");
    std::ofstream(dir_ / "sources.list");
    std::ofstream(dir_ / "apt.conf") << "Dir::Etc::sourcelist \"" << (dir_ / "sources.list").string() << "\";\n"
                                     << "Dir::Etc::sourceparts \"" << (dir_ / "sources.list.d").string() << "\";\n"
                                     << "Dir::State::Lists \"" << (dir_ / "lists").string() << "\";\n"
                                     << "Dir::Cache::pkgcache \"\";\nDir::Cache::srcpkgcache \"\";\n";
  }

  // The script as the README runs it; Missing: whether the package database lacks the packages.
  Outcome RunScript(bool missing, const std::string& bound) {
    std::vector<std::string> argv = {"env", "-u", "DRAVIK_APT_WAIT"};
    if (missing) argv.push_back("DPKG_ADMINDIR=" + (dir_ / "dpkg").string());
    argv.push_back("APT_CONFIG=" + (dir_ / "apt.conf").string());
    if (!bound.empty()) argv.push_back("DRAVIK_APT_WAIT=" + bound);
    argv.insert(argv.end(), {"bash", std::string(DRAVIK_SOURCE_DIR) + "/scripts/deps.sh"});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome r;
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.Out = Text(dir_ / "out");
    r.Err = Text(dir_ / "err");
    return r;
  }

  testutil::TempDir tmp_;
  fs::path dir_;
};

TEST_F(Deps, WaitsForThePackageManagersLocksWithALineSayingSo) {
  using std::chrono::milliseconds;
  const std::string frontend = "/var/lib/dpkg/lock-frontend", lists = "/var/lib/apt/lists/lock";
  struct Case {
    const char* what;
    std::string lock;  // "" for none
    milliseconds hold;
    bool missing;       // the script has packages to install
    std::string bound;  // DRAVIK_APT_WAIT, "" for the default
    bool waits, succeeds;
  };
  const Case cases[] = {
      {"no one holds a lock", "", milliseconds(0), true, "", false, true},
      // apt-get install would fail at once here without its lock timeout...
      {"the package front end", frontend, milliseconds(2500), true, "", true, true},
      // ...and apt-get update has no wait of its own at all.
      {"the package lists", lists, milliseconds(2500), true, "", true, true},
      {"held past the bound", frontend, milliseconds(60000), true, "1", true, false},
      // Nothing to install: no look at the locks, no wait (what the test command does on a machine set up).
      {"nothing missing", frontend, milliseconds(60000), false, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LockHolder> holder;
    if (!c.lock.empty()) {
      holder = std::make_unique<LockHolder>(c.lock, c.hold);
      ASSERT_TRUE(holder->Held());
    }
    const Clock::time_point start = Clock::now();
    Outcome r = RunScript(c.missing, c.bound);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.Status == 0, c.succeeds) << r.Out << r.Err;
    EXPECT_EQ(r.Out.find("Installing: ") != std::string::npos, c.missing) << r.Out;
    const std::string line = "Waiting for the package manager: ";
    EXPECT_EQ(r.Out.find(line) != std::string::npos, c.waits) << r.Out;
    if (c.waits) {
      EXPECT_NE(r.Out.find("(process " + std::to_string(holder->Pid()) + ")"), std::string::npos) << r.Out;
    }
    EXPECT_EQ(r.Err.find("Could not get lock"), std::string::npos) << r.Err;
    if (holder && c.succeeds && c.waits) {
      EXPECT_TRUE(holder->Gone());  // it went on only once the lock was free
    }
    if (!c.succeeds) {
      EXPECT_NE(r.Err.find("still busy"), std::string::npos) << r.Err;
      EXPECT_LT(took, c.hold / 2);  // gave up at its bound, not when the lock came free
    }
    if (!c.missing) {
      EXPECT_EQ(r.Out, "");
    }
  }
}

}  // namespace

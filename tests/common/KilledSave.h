#pragma once
// A save killed at one of its steps, as kill -9 ends an editor there: a child process writes the file and ends
// itself with SIGKILL when its save reaches the step.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Files.h"

namespace testutil {

inline platform::TSaveStep& SaveStepToKill() {
  static platform::TSaveStep step = platform::TSaveStep::Checked;
  return step;
}

// True when every other thread of this process sleeps. The child of a fork has only the forking thread, with every
// lock as it was at the fork: a lock that another thread held then (the allocator's, while a file dialog's
// gatherer lists a folder) is never released there, and the child's next allocation waits for ever.
inline bool OtherThreadsAsleep() {
  namespace fs = std::filesystem;
  const std::string self = std::to_string(::syscall(SYS_gettid));
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t end = stat.rfind(')');  // the state follows the thread's name, which may hold blanks
    if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'S') return false;
  }
  return true;
}

// Runs Save (a command that saves through the atomic writer) in a child process that ends itself with SIGKILL when
// its save reaches the step. True when it was killed there; false when the child ended without reaching it, or
// did not end within 20 s (it then is killed, and the failure says so).
inline bool KillDuring(platform::TSaveStep step, const std::function<void()>& save, bool unnamedFiles = true) {
  using Clock = std::chrono::steady_clock;
  // The fork waits until the other threads are idle (a few seconds at most; a thread that stays busy longer is
  // forked over all the same).
  for (const auto until = Clock::now() + std::chrono::seconds(5); !OtherThreadsAsleep() && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const pid_t child = ::fork();
  if (child == 0) {
    SaveStepToKill() = step;
    platform::SetSaveStepHook(
        [](platform::TSaveStep now) {
          if (now == SaveStepToKill()) ::raise(SIGKILL);
        },
        unnamedFiles);
    try {
      save();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  if (child < 0) return false;
  int status = 0;
  for (const auto until = Clock::now() + std::chrono::seconds(20);;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (ended < 0) return false;
    if (Clock::now() >= until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the saving child did not end within 20 s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The writer's own save of Data to Path, killed at the step.
inline bool KillSaveAt(platform::TSaveStep step, const std::string& path, const std::string& data,
                       const platform::TFileStamp& expected = platform::TFileStamp(), bool unnamedFiles = true) {
  return KillDuring(
      step, [&] { platform::WriteFileAtomic(path, data, 0666, expected); }, unnamedFiles);
}

}  // namespace testutil

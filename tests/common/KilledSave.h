#pragma once
// A save killed at one of its steps, as kill -9 ends an editor there: a child process writes the file and ends
// itself with SIGKILL when its save reaches the step.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/Files.h"

namespace testutil {

inline platform::TSaveStep& SaveStepToKill() {
  static platform::TSaveStep step = platform::TSaveStep::Checked;
  return step;
}

// Runs Save (a command that saves through the atomic writer) in a child process that ends itself with SIGKILL when
// its save reaches the step. True when it was killed there; false when the child ended without reaching it.
inline bool KillDuring(platform::TSaveStep step, const std::function<void()>& save, bool unnamedFiles = true) {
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
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The writer's own save of Data to Path, killed at the step.
inline bool KillSaveAt(platform::TSaveStep step, const std::string& path, const std::string& data,
                       const platform::TFileStamp& expected = platform::TFileStamp(), bool unnamedFiles = true) {
  return KillDuring(step, [&] { platform::WriteFileAtomic(path, data, 0666, expected); }, unnamedFiles);
}

}  // namespace testutil

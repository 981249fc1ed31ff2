#pragma once
// A save killed at one of its steps, as kill -9 ends an editor there: a child process writes the file and ends
// itself with SIGKILL when its save reaches the step.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/Files.h"

namespace testutil {

inline platform::TSaveStep& SaveStepToKill() {
  static platform::TSaveStep step = platform::TSaveStep::Checked;
  return step;
}

// True when the save reached the step and was killed there; false when it ended without reaching it.
inline bool KillSaveAt(platform::TSaveStep step, const std::string& path, const std::string& data,
                       const platform::TFileStamp& expected = platform::TFileStamp(), bool unnamedFiles = true) {
  const pid_t child = ::fork();
  if (child == 0) {
    SaveStepToKill() = step;
    platform::SetSaveStepHook(
        [](platform::TSaveStep now) {
          if (now == SaveStepToKill()) ::raise(SIGKILL);
        },
        unnamedFiles);
    try {
      platform::WriteFileAtomic(path, data, 0666, expected);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace testutil

#pragma once
// A child process that holds a settings-store session on the store that DRAVIK_REGISTRY names, as a running editor
// does, until it is ended (or the object goes).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Registry.h"

class TStoreSessionChild {
 public:
  TStoreSessionChild() {
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      platform::StartStoreSession();
      ssize_t n = ::write(fds[1], "1", 1);
      (void)n;
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 1) << "the child did not start its session";
    ::close(fds[0]);
  }
  ~TStoreSessionChild() { End(); }
  TStoreSessionChild(const TStoreSessionChild&) = delete;
  TStoreSessionChild& operator=(const TStoreSessionChild&) = delete;
  // Ends the child as a killed editor ends: the system gives up its session.
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

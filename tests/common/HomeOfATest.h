#pragma once
// HOME points at a folder of the test's own while this lives, so that what a test writes "in the home folder"
// stays in its folder.
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/common/TempDir.h"

namespace testutil {

class HomeOfATest {
 public:
  HomeOfATest() {
    if (const char* old = std::getenv("HOME")) old_ = old;
    setenv("HOME", dir_.Path().c_str(), 1);
  }
  ~HomeOfATest() {
    if (old_) setenv("HOME", old_->c_str(), 1);
    else unsetenv("HOME");
  }
  HomeOfATest(const HomeOfATest&) = delete;
  HomeOfATest& operator=(const HomeOfATest&) = delete;
  const std::string& Path() const { return dir_.Path(); }
  // A path relative to Folder, or "~/..." for one in the home folder, as a full path.
  std::string Resolve(const std::string& folder, const std::string& path) const {
    return path.rfind("~/", 0) == 0 ? Path() + path.substr(1) : folder + "/" + path;
  }

 private:
  TempDir dir_;
  std::optional<std::string> old_;
};

}  // namespace testutil

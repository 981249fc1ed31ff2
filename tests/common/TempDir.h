#pragma once
// A folder of a test's own, made fresh under the system's temporary folder (or under Base) and removed with
// everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testutil {

class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path(),
                   const std::string& prefix = "dravik-test-") {
    std::string templ = (base / (prefix + "XXXXXX")).string();
    if (::mkdtemp(templ.data())) path_ = templ;
  }
  // A memory file system where there is one (many syncing saves stay quick), else the temporary folder.
  static std::filesystem::path InMemory() {
    return std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                     : std::filesystem::temp_directory_path();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Empty when the folder could not be made.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testutil

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace platform {

int FileErrorCode(int e) {
  switch (e) {
    case ENOENT:
      return 2;
    case ENAMETOOLONG:
    case EINVAL:
    case ENOTDIR:
    case EILSEQ:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
      return 5;
    case ESRCH:
    case EINTR:
    case EIO:
      // These errno values would read as one of the codes above.
      return 1000 + e;
    default:
      return e;
  }
}

std::string FileErrorText(int code) {
  switch (code) {
    case 2:
      return "File not found!";
    case 3:
      return "Invalid file name!";
    case 4:
      return "Too many open files. Try again later.";
    case 5:
      return "Access to file denied. Try again later.";
    default:
      return "Unknown file error ocurred: " + std::to_string(code);
  }
}

int ReadWholeFile(const std::string& path, std::string& data) {
  if (path.empty()) return 2;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileErrorCode(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return FileErrorCode(e);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  std::string out;
  if (st.st_size > 0) out.reserve(size_t(st.st_size));
  constexpr size_t kBlock = 1 << 20;
  size_t used = 0;
  for (;;) {
    if (out.size() < used + kBlock) out.resize(used + kBlock);
    ssize_t n = ::read(fd, out.data() + used, kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return FileErrorCode(e);
    }
    if (n == 0) break;
    used += size_t(n);
  }
  ::close(fd);
  out.resize(used);
  data.swap(out);
  return 0;
}

std::string ReadWholeFileOrThrow(const std::string& path) {
  std::string data;
  int code = ReadWholeFile(path, data);
  if (code != 0) throw EInOutError(code, FileErrorText(code));
  return data;
}

void WriteFileAtomic(const std::string& path, const std::string& data) {
  auto fail = [&](int e) {
    int code = FileErrorCode(e);
    throw EInOutError(code, "Cannot write file \"" + path + "\": " + FileErrorText(code));
  };
  if (path.empty()) fail(ENOENT);
  std::string dir = ExtractFilePath(path);
  std::string base = ExtractFileName(path);
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x~", unsigned(rd()));
    tmp = dir + "." + base + suffix;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) fail(errno);
  }
  if (fd < 0) fail(EEXIST);
  // Keep the mode of a file being replaced.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      fail(e);
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    fail(e);
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    fail(e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    fail(e);
  }
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return DirectoryExists(path);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string ExtractFileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  std::string ext0 = ExtractFileExt(path);
  return path.substr(0, path.size() - ext0.size()) + ext;
}

std::string ExpandFileName(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return abs.lexically_normal().string();
}

}  // namespace platform

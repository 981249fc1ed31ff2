#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ProgramName.h"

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

namespace {

// OpenRegularFile, also with the file's status and the errno of a failure (0 when it is no regular file).
int OpenRegular(const std::string& path, int& fd, struct stat& st, int& err) {
  fd = -1;
  err = 0;
  if (path.empty()) {
    err = ENOENT;
    return 2;
  }
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f < 0) {
    err = errno;
    return FileErrorCode(err);
  }
  if (::fstat(f, &st) != 0) {
    err = errno;
    ::close(f);
    return FileErrorCode(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(f);
    return 5;
  }
  int flags = ::fcntl(f, F_GETFL);
  if (flags >= 0) ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK);
  fd = f;
  return 0;
}

}  // namespace

int OpenRegularFile(const std::string& path, int& fd) {
  struct stat st {};
  int err = 0;
  return OpenRegular(path, fd, st, err);
}

int ReadWholeFile(const std::string& path, std::string& data) {
  TReadFailure failure;
  return ReadWholeFile(path, data, failure);
}

int ReadWholeFile(const std::string& path, std::string& data, TReadFailure& failure) {
  failure = TReadFailure();
  int fd = -1;
  struct stat st {};
  if (int code = OpenRegular(path, fd, st, failure.Errno)) {
    failure.Opening = true;
    return code;
  }
  std::string out;
  if (st.st_size > 0) out.reserve(size_t(st.st_size));
  // A small file is read in a block of its own size (and one byte to see its end), not in a block of 1 MB
  // that would be cleared on every read.
  size_t block = size_t(1) << 20;
  if (st.st_size > 0 && size_t(st.st_size) < block) block = size_t(st.st_size) + 1;
  size_t used = 0;
  for (;;) {
    if (out.size() < used + block) out.resize(used + block);
    ssize_t n = ::read(fd, out.data() + used, block);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure.Errno = errno;
      ::close(fd);
      return FileErrorCode(failure.Errno);
    }
    if (n == 0) break;
    used += size_t(n);
  }
  ::close(fd);
  out.resize(used);
  data.swap(out);
  return 0;
}

bool IsSpecialFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string ReadWholeFileOrThrow(const std::string& path) {
  std::string data;
  int code = ReadWholeFile(path, data);
  // A FIFO or a device is refused as access denied (code 5); the user is told what it is.
  if (code == 5 && IsSpecialFile(path)) throw EInOutError(code, "Not a regular file.");
  if (code != 0) throw EInOutError(code, FileErrorText(code));
  return data;
}

TFileStamp TFileStamp::Of(const std::string& data) {
  TFileStamp s;
  s.Known = s.Exists = true;
  s.Size = data.size();
  s.Hash = uint64_t(std::hash<std::string_view>()(data));
  return s;
}

TFileStamp TFileStamp::Absent() {
  TFileStamp s;
  s.Known = true;
  return s;
}

TFileStamp StampFile(const std::string& path) {
  std::string data;
  const int code = ReadWholeFile(path, data);
  if (code == 0) return TFileStamp::Of(data);
  // Not found (also a link that leads nowhere): a save makes the file.
  if (code == 2) return TFileStamp::Absent();
  return TFileStamp();
}

namespace {
std::string ChangedText(const std::string& path, const TFileStamp& expected) {
  return "Cannot write file \"" + path + "\": " +
         (expected.Exists ? std::string("the file has been changed by another program since it was opened")
                          : std::string("another program has made a file of this name meanwhile")) +
         "; it is kept as it is.";
}
}  // namespace

EFileChanged::EFileChanged(const std::string& path, const TFileStamp& expected, const TFileStamp& found)
    : EInOutError(FileErrorCode(EEXIST), ChangedText(path, expected)), Path(path), Expected(expected), Found(found) {}

std::string WriteFailureText(const std::string& path, int err, bool folder) {
  const int code = FileErrorCode(err);
  // The system's own words beside the fixed text: a full disk is more than "Unknown file error ocurred: 28".
  std::string text = FileErrorText(code) + " (" + std::strerror(err) + ")";
  if (folder && code == 5) {
    std::string dir = ExtractFilePath(ExpandFileName(path));
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    text += ": the folder \"" + dir + "\" cannot be written";
  }
  return text;
}

namespace {

bool AllHex(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Temporary files of the atomic writer are named ".dravik.<pid>.<8 hex digits>~" beside the target, short
// whatever the target is called (a name of 255 bytes leaves no room for more). Earlier versions of the
// program named them after the target: ".<name>.<pid>.<8 hex digits>~" and ".<name>.<8 hex digits>~".
const std::string kTemporaryPrefix = std::string(".") + kProgramFileName + ".";

// The process that made a temporary named "<pid>.<8 hex digits>", or 0 when Middle is not of that form.
pid_t TemporaryOwner(const std::string& middle) {
  size_t dot = middle.find('.');
  if (dot == std::string::npos) return 0;
  std::string pid = middle.substr(0, dot), rest = middle.substr(dot + 1);
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return 0;
  if (rest.size() != 8 || !AllHex(rest)) return 0;
  return pid_t(std::stol(pid));
}

bool DeadProcess(pid_t p) { return p > 0 && p != ::getpid() && ::kill(p, 0) != 0 && errno == ESRCH; }

// Removes the temporary files that killed saves of this program left in Dir: those of a process that no
// longer runs, and the old-style ones beside Base that have not changed for a minute. Only the user's own
// regular files are touched.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  const std::string named = "." + base + ".";
  const time_t now = ::time(nullptr);
  auto after = [](const std::string& name, const std::string& prefix, std::string& middle) {
    if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name.back() != '~')
      return false;
    middle = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    return true;
  };
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    std::string middle;
    const bool ours = after(name, kTemporaryPrefix, middle);
    if (!ours && !after(name, named, middle)) continue;
    struct stat st {};
    const std::string full = dir + name;
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    bool stale = DeadProcess(TemporaryOwner(middle));
    if (!ours && middle.find('.') == std::string::npos)
      stale = middle.size() == 8 && AllHex(middle) && now - st.st_mtime > 60;
    if (stale) ::unlink(full.c_str());
  }
  ::closedir(d);
}

// A folder of this user's alone, reached without a link (relative to Parent when it is a descriptor).
bool PrivateFolderAt(int parent, const char* name) {
  struct stat st {};
  return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0777) == 0700;
}

// Follows symbolic links from Path to the file they lead to (which need not exist yet).
std::string FollowLinks(const std::string& path, int& err) {
  std::string p = path;
  err = 0;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) {
      err = errno;
      return p;
    }
    link.resize(size_t(n));
    p = (!link.empty() && link[0] == '/') ? link : ExtractFilePath(p) + link;
  }
  err = ELOOP;
  return p;
}

bool WriteAll(int fd, const std::string& data, int& err) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    err = errno;
    return false;
  }
  return true;
}

std::string TemporaryName(const std::string& dir, std::random_device& rd) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "%ld.%08x~", long(::getpid()), unsigned(rd()));
  return dir + kTemporaryPrefix + suffix;
}

}  // namespace

namespace {

// Held while a save compares its file with what it expects and renames over it, so that two saves of this
// program into one folder never both find the file as expected and then both replace it. The wait is
// bounded: should a process stop while it holds the lock, a save waits a second and goes on without it.
class FolderLock {
 public:
  explicit FolderLock(int dirFd) : fd_(dirFd) {
    if (fd_ < 0) return;
    for (int i = 0; i < 200; ++i) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~FolderLock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

TFileStamp WriteFileAtomic(const std::string& path, const std::string& data, unsigned newMode,
                           const TFileStamp& expected) {
  std::string target;
  // Folder: the error is the folder's (making or renaming a file in it), named in the message.
  auto fail = [&](int e, bool folder = false) {
    const std::string text = WriteFailureText(folder && !target.empty() ? target : path, e, folder);
    throw EInOutError(FileErrorCode(e), "Cannot write file \"" + path + "\": " + text);
  };
  if (path.empty()) fail(ENOENT);
  int linkErr = 0;
  target = FollowLinks(path, linkErr);
  if (linkErr) fail(linkErr);
  // A file that is no longer what the caller saw is left alone.
  auto check = [&]() {
    if (!expected.Known) return;
    const TFileStamp found = StampFile(target);
    if (found == expected) return;
    // A name that the system refuses to look up (too long, a file where a folder should be, a folder that
    // cannot be searched) is no other program's doing: the write fails for the system's reason.
    struct stat st {};
    if (!found.Known && ::stat(target.c_str(), &st) != 0 && errno != ENOENT) fail(errno, true);
    throw EFileChanged(path, expected, found);
  };
  check();
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing) {
    if (S_ISDIR(old.st_mode)) fail(EISDIR);
    // A FIFO or a device is no file to replace by renaming over it.
    if (!S_ISREG(old.st_mode)) fail(EACCES);
    // A file without any write bit is read-only for everyone, also for a user whom permissions do not bind.
    if ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) fail(EACCES);
  }
  const std::string dir = ExtractFilePath(target);
  const std::string base = ExtractFileName(target);
  RemoveStaleTemporaries(dir, base);
  std::random_device rd;

  auto keepOwnerAndMode = [&](int fd) {
    if (!replacing) return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);
  };

  std::string tmp;
  int err = 0;
  // First an unnamed file in the folder, named only once it is complete.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(newMode));
  if (fd >= 0) {
    keepOwnerAndMode(fd);
    if (!WriteAll(fd, data, err)) {
      ::close(fd);
      fail(err);
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    bool linked = false;
    for (int attempt = 0; attempt < 20 && !linked; ++attempt) {
      tmp = TemporaryName(dir, rd);
      if (::linkat(fd, "", AT_FDCWD, tmp.c_str(), AT_EMPTY_PATH) == 0 ||
          ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0)
        linked = true;
      else if (errno != EEXIST)
        break;
    }
    ::close(fd);
    fd = -1;
    if (!linked) tmp.clear();  // cannot be named: write it again the ordinary way
  }
  if (tmp.empty()) {
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
      tmp = TemporaryName(dir, rd);
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(newMode));
      if (fd < 0 && errno != EEXIST) fail(errno, true);
    }
    if (fd < 0) fail(EEXIST, true);
    keepOwnerAndMode(fd);
    if (!WriteAll(fd, data, err)) {
      ::close(fd);
      ::unlink(tmp.c_str());
      fail(err);
    }
    if (::close(fd) != 0) {
      int e = errno;
      ::unlink(tmp.c_str());
      fail(e);
    }
  }
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct DirCloser {
    int fd;
    ~DirCloser() {
      if (fd >= 0) ::close(fd);
    }
  } closer{dfd};
  if (expected.Known && !expected.Exists) {
    // A new file: made under its name only while no file has it, never replacing one made meanwhile.
    int e = 0;
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      e = errno;
      // A file system without the flag: a hard link is made only under a free name as well.
      if ((e == EINVAL || e == ENOSYS) && ::link(tmp.c_str(), target.c_str()) == 0) {
        ::unlink(tmp.c_str());
        e = 0;
      } else if (e == EINVAL || e == ENOSYS) {
        e = errno;
      }
    }
    if (e != 0) {
      ::unlink(tmp.c_str());
      if (e == EEXIST) throw EFileChanged(path, expected, StampFile(target));
      fail(e, true);
    }
  } else {
    FolderLock lock(dfd);
    try {
      check();
    } catch (...) {
      ::unlink(tmp.c_str());
      throw;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
      int e = errno;
      ::unlink(tmp.c_str());
      fail(e, true);
    }
  }
  // The rename itself is durable only once the folder is synced.
  if (dfd >= 0) ::fsync(dfd);
  return TFileStamp::Of(data);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return std::string();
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

std::string IncludeTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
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

namespace {

// A process folder's lock file. The owner holds an exclusive lock on it from the folder's first moment to its end
// (the system releases it when the process ends, however it ends); a folder whose lock can be had belongs to an
// editor that has ended. The lock is made under a second name and renamed, so ".lock" is never seen unlocked while
// its owner runs.
const char kFolderLock[] = ".lock";
const char kFolderLockNew[] = ".lock-new";

// The locks this process holds, by folder.
std::mutex& FolderLocksMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, int>& FolderLocks() {
  static std::map<std::string, int> locks;
  return locks;
}

// This computer's name as it stands in a folder's name: a home folder shared by several computers holds the
// folders of all of them, and only this computer's processes are this computer's to judge.
std::string HostPart() {
  char buf[256] = {};
  std::string host;
  if (::gethostname(buf, sizeof buf - 1) == 0)
    for (const char* p = buf; *p && host.size() < 64; ++p)
      host += std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '_' ? *p : '_';
  return host.empty() ? std::string("localhost") : host;
}

// Removes the entries of a folder, never following a link (folders inside are not the program's and stay).
void RemoveFolderEntries(int folder) {
  const int dup = ::dup(folder);
  if (dup < 0) return;
  DIR* inner = ::fdopendir(dup);
  if (!inner) {
    ::close(dup);
    return;
  }
  while (dirent* f = ::readdir(inner)) {
    struct stat st {};
    if (std::strcmp(f->d_name, ".") == 0 || std::strcmp(f->d_name, "..") == 0) continue;
    if (::fstatat(folder, f->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      ::unlinkat(folder, f->d_name, 0);
  }
  ::closedir(inner);
}

}  // namespace

std::string MakeProcessFolder(const std::string& parent, const std::string& prefix) {
  std::string templ = parent;
  while (templ.size() > 1 && templ.back() == '/') templ.pop_back();
  templ += "/" + prefix + HostPart() + "-" + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return std::string();
  const std::string folder = buf.data();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int fd = dir < 0 ? -1 : ::openat(dir, kFolderLockNew, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::renameat(dir, kFolderLockNew, dir, kFolderLock) == 0;
  const int e = errno;
  if (!locked) {
    if (fd >= 0) ::close(fd);
    if (dir >= 0) ::unlinkat(dir, kFolderLockNew, 0);
    ::rmdir(folder.c_str());
  }
  if (dir >= 0) ::close(dir);
  if (!locked) {
    errno = e;
    return std::string();
  }
  std::lock_guard<std::mutex> g(FolderLocksMutex());
  FolderLocks()[folder] = fd;
  return folder;
}

bool IsPrivateFolder(const std::string& path) { return !path.empty() && PrivateFolderAt(AT_FDCWD, path.c_str()); }

bool RemoveProcessFolder(const std::string& folder) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> g(FolderLocksMutex());
    auto it = FolderLocks().find(folder);
    if (it != FolderLocks().end()) {
      fd = it->second;
      FolderLocks().erase(it);
    }
  }
  bool removed = false;
  struct stat st {};
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0 && ::fstat(dir, &st) == 0 && st.st_uid == ::geteuid()) {
    // A folder that still holds files keeps its lock file, for the next start to judge.
    bool empty = true;
    const int dup = ::dup(dir);
    if (DIR* inner = dup >= 0 ? ::fdopendir(dup) : nullptr) {
      while (dirent* f = ::readdir(inner)) {
        bool own = false;
        for (const char* name : {".", "..", kFolderLock, kFolderLockNew}) own = own || std::strcmp(f->d_name, name) == 0;
        empty = empty && own;
      }
      ::closedir(inner);
    } else if (dup >= 0) {
      ::close(dup);
    }
    if (empty) {
      ::unlinkat(dir, kFolderLock, 0);
      ::unlinkat(dir, kFolderLockNew, 0);
      removed = ::rmdir(folder.c_str()) == 0;
    }
  }
  if (dir >= 0) ::close(dir);
  if (fd >= 0) ::close(fd);
  return removed;
}

void RemoveFoldersOfEndedProcesses(const std::string& parent, const std::string& prefix) {
  DIR* d = ::opendir(parent.empty() ? "/" : parent.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  const std::string host = HostPart();
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Prefix<host>-<pid>-XXXXXX, or Prefix<pid>-XXXXXX as earlier versions named them.
    const std::string rest = name.substr(prefix.size());
    const size_t last = rest.rfind('-');
    if (last == std::string::npos || rest.size() - last - 1 != 6) continue;
    const size_t before = last == 0 ? std::string::npos : rest.rfind('-', last - 1);
    const bool named = before != std::string::npos;
    const std::string pid = named ? rest.substr(before + 1, last - before - 1) : rest.substr(0, last);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (named && rest.substr(0, before) != host) continue;  // another computer's
    if (!PrivateFolderAt(dfd, name.c_str())) continue;
    const int sub = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    bool ended = false;
    int lock = ::openat(sub, kFolderLock, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lock >= 0) {
      struct stat st {};
      // A lock that can be had is one that no running process holds. Any other answer keeps the folder.
      ended = ::fstat(lock, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    } else if (errno == ENOENT) {
      // No lock: a folder of an earlier version, or one being made this moment. It goes only when its process
      // number has ended here and it has not changed for a day.
      struct stat st {};
      ended = DeadProcess(pid_t(std::stol(pid))) && ::fstat(sub, &st) == 0 && now - st.st_mtime > 24 * 60 * 60;
    }
    if (ended) {
      // Only the files inside are removed, each without following a link, then the folder.
      RemoveFolderEntries(sub);
      ::unlinkat(dfd, name.c_str(), AT_REMOVEDIR);
    }
    if (lock >= 0) ::close(lock);
    ::close(sub);
  }
  ::closedir(d);
}

}  // namespace platform

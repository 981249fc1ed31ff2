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
    case ENOENT: return 2;
    case ENAMETOOLONG:
    case EINVAL:
    case ENOTDIR:
    case EILSEQ: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY: return 5;
    case ESRCH:
    case EINTR:
    case EIO:
      // These errno values would read as one of the codes above.
      return 1000 + e;
    default: return e;
  }
}

std::string FileErrorText(int code) {
  switch (code) {
    case 2: return "File not found!";
    case 3: return "Invalid file name!";
    case 4: return "Too many open files. Try again later.";
    case 5: return "Access to file denied. Try again later.";
    default: return "Unknown file error ocurred: " + std::to_string(code);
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
  // The file is read into memory of its own size and one byte more (to see its end), taken once, so that
  // reading costs the file's size and no more; a file that grows meanwhile goes on in blocks of 1 MB.
  std::string out(st.st_size > 0 ? size_t(st.st_size) + 1 : size_t(1) << 20, '\0');
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(used + (size_t(1) << 20));
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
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

// This computer's name as it stands in the name of a process folder or a temporary: a home folder shared by
// several computers holds the files of all of them, and only this computer's processes are this computer's to
// judge.
std::string HostPart() {
  char buf[256] = {};
  std::string host;
  if (::gethostname(buf, sizeof buf - 1) == 0)
    for (const char* p = buf; *p && host.size() < 64; ++p)
      host += std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '_' ? *p : '_';
  return host.empty() ? std::string("localhost") : host;
}

bool DeadProcess(pid_t p) { return p > 0 && p != ::getpid() && ::kill(p, 0) != 0 && errno == ESRCH; }

// The atomic writer's temporaries beside the target, short whatever the target is called (a name of 255 bytes
// leaves no room for more):
//   ".dravik.<host>.<pid>.<8 hex digits>~"      a save's file under its name; its writer holds a lock on it from
//                                               its first moment under that name until it is renamed over the target
//   ".dravik-new.<host>.<pid>.<8 hex digits>~"  the same for the moment between its making and its lock, where the
//                                               file system offers no unnamed files
// Earlier versions named them ".dravik.<pid>.<8 hex digits>~", ".<target>.<pid>.<8 hex digits>~" and
// ".<target>.<8 hex digits>~", without a lock. Strings of their own, not std::string: a clean-up may still run
// while the program ends.
constexpr char kTemporaryPrefix[] = ".dravik.";
constexpr char kMakingPrefix[] = ".dravik-new.";
static_assert(std::string_view(kTemporaryPrefix).substr(1, 6) == kProgramFileName);

enum class TTemporaryKind { None, Locked, Making, Unlocked };
struct TTemporary {
  TTemporaryKind Kind = TTemporaryKind::None;
  std::string Host;  // empty for an earlier version's
  pid_t Pid = 0;     // 0 when the name holds none
};

// What Name is among the writer's temporaries beside Base ("" when no target is known).
TTemporary ParseTemporary(const std::string& name, const std::string& base) {
  TTemporary t;
  auto middleAfter = [&](const std::string& prefix, std::string& middle) {
    if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name.back() != '~')
      return false;
    middle = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    return true;
  };
  // Middle as "[<host>.][<pid>.]<hex>", with the parts that Pid and Host ask for; false when it is not of that form.
  auto split = [&](const std::string& middle, bool pid, bool host) {
    size_t dot = middle.rfind('.');
    const std::string hex = dot == std::string::npos ? middle : middle.substr(dot + 1);
    if (hex.size() != 8 || !AllHex(hex)) return false;
    if (!pid) return dot == std::string::npos;
    if (dot == std::string::npos || dot == 0) return false;
    const std::string rest = middle.substr(0, dot);
    dot = rest.rfind('.');
    const std::string number = dot == std::string::npos ? rest : rest.substr(dot + 1);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
      return false;
    t.Pid = pid_t(std::stol(number));
    if (!host) return dot == std::string::npos;
    if (dot == std::string::npos || dot == 0) return false;
    t.Host = rest.substr(0, dot);
    return true;
  };
  std::string middle;
  if (middleAfter(kMakingPrefix, middle)) {
    if (split(middle, true, true)) t.Kind = TTemporaryKind::Making;
  } else if (middleAfter(kTemporaryPrefix, middle)) {
    if (split(middle, true, true)) t.Kind = TTemporaryKind::Locked;
    else if (split(middle, true, false)) t.Kind = TTemporaryKind::Unlocked;
  }
  if (t.Kind == TTemporaryKind::None && !base.empty() && middleAfter("." + base + ".", middle) &&
      (split(middle, true, false) || split(middle, false, false)))
    t.Kind = TTemporaryKind::Unlocked;
  if (t.Kind == TTemporaryKind::None) t = TTemporary();
  return t;
}

// Whether the temporary Name in the folder Dir has been left by a save that has ended: a regular file of this
// user's that no running process holds locked, of this computer, and, without a lock of its writer's to tell
// (one of an earlier version, or one killed before its lock), untouched for a day and of a process number that
// has ended here. What cannot be shown to be ended stays. Holds the file's lock in Lock when it has ended.
bool EndedTemporary(int dir, const std::string& name, const TTemporary& t, const std::string& host, time_t now,
                    int& lock) {
  lock = -1;
  if (t.Kind == TTemporaryKind::None) return false;
  if (t.Kind != TTemporaryKind::Unlocked && t.Host != host) return false;  // another computer's
  if (t.Kind == TTemporaryKind::Unlocked && t.Pid != 0 && !DeadProcess(t.Pid)) return false;
  // Only a regular file of the user's is opened (never a device or a FIFO that has taken such a name).
  struct stat first {};
  if (::fstatat(dir, name.c_str(), &first, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(first.st_mode) ||
      first.st_uid != ::geteuid())
    return false;
  const int fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {
  }, named{};
  bool ended =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (ended && t.Kind != TTemporaryKind::Locked) ended = now - st.st_mtime > 24 * 60 * 60;
  // Still the file under that name (not one renamed meanwhile and another made there).
  ended = ended && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
          named.st_dev == st.st_dev;
  if (!ended) {
    ::close(fd);
    return false;
  }
  lock = fd;
  return true;
}

// Removes the temporaries that saves of this program, killed or ended meanwhile, left in Dir (beside Base, when
// it is not "").
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  const std::string host = HostPart();
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    int lock = -1;
    if (EndedTemporary(dfd, name, ParseTemporary(name, base), host, now, lock)) {
      ::unlinkat(dfd, name.c_str(), 0);
      ::close(lock);
    }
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

// A fresh temporary name in Dir: Making for the moment before its file is locked.
std::string TemporaryName(const std::string& dir, const std::string& host, unsigned random, bool making = false) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%ld.%08x~", long(::getpid()), random);
  return dir + (making ? kMakingPrefix : kTemporaryPrefix) + host + suffix;
}

// Links the unnamed file Fd under Path; 0, or the errno (EEXIST: the name is taken).
int LinkUnnamed(int fd, const std::string& path) {
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // Without the privilege that an empty path needs, through the process's own view of the descriptor.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

TSaveStepHook& SaveStepHook() {
  static TSaveStepHook hook = nullptr;
  return hook;
}
bool& UnnamedTemporariesAllowed() {
  static bool allowed = true;
  return allowed;
}
void Step(TSaveStep step) {
  if (TSaveStepHook hook = SaveStepHook()) hook(step);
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

void SetSaveStepHook(TSaveStepHook hook, bool unnamedFiles) {
  SaveStepHook() = hook;
  UnnamedTemporariesAllowed() = unnamedFiles;
}

void RemoveStaleTemporariesBeside(const std::string& path) {
  if (!path.empty()) RemoveStaleTemporaries(ExtractFilePath(path), ExtractFileName(path));
}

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
  RemoveStaleTemporaries(dir, ExtractFileName(target));
  Step(TSaveStep::Checked);
  const std::string host = HostPart();
  std::random_device rd;
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct DirCloser {
    int fd;
    ~DirCloser() {
      if (fd >= 0) ::close(fd);
    }
  } closer{dfd};
  // A new file is made under its name only while no file has it, never replacing one made meanwhile.
  const bool fresh = expected.Known && !expected.Exists;

  // The new file: unnamed, or under Tmp. It is locked from its first moment under any name to its end, which
  // tells the clean-up of every editor that it is no temporary left by a killed save.
  struct TNewFile {
    int Fd = -1;
    std::string Tmp;
    ~TNewFile() {
      if (!Tmp.empty()) ::unlink(Tmp.c_str());
      if (Fd >= 0) ::close(Fd);
    }
  };
  for (const bool unnamed : {true, false}) {
    TNewFile file;
    if (unnamed) {
      // Written unnamed, it gets its name (the target's, or a temporary's that is renamed over the target at once)
      // only under the folder's lock, after the last look at the target: a killed save leaves nothing behind.
      if (!UnnamedTemporariesAllowed()) continue;
      file.Fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(newMode));
      if (file.Fd < 0) continue;
      ::flock(file.Fd, LOCK_EX);
    } else {
      // The file system has no unnamed files: the file is made under a name of the moment before its lock, then
      // given its locked name.
      for (int attempt = 0; attempt < 20 && file.Fd < 0; ++attempt) {
        const unsigned random = unsigned(rd());
        const std::string making = TemporaryName(dir, host, random, true);
        file.Fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(newMode));
        if (file.Fd < 0) {
          if (errno != EEXIST) fail(errno, true);
          continue;
        }
        ::flock(file.Fd, LOCK_EX);
        const std::string tmp = TemporaryName(dir, host, random);
        int e = 0;
        if (::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, tmp.c_str(), RENAME_NOREPLACE) != 0) {
          e = errno;
          if ((e == EINVAL || e == ENOSYS) && ::rename(making.c_str(), tmp.c_str()) == 0) e = 0;
        }
        if (e == 0) {
          file.Tmp = tmp;
        } else {
          ::unlink(making.c_str());
          ::close(file.Fd);
          file.Fd = -1;
          if (e != EEXIST) fail(e, true);
        }
      }
      if (file.Fd < 0) fail(EEXIST, true);
    }
    if (replacing) {
      // The owner and mode of the file replaced.
      if (::fchown(file.Fd, old.st_uid, old.st_gid) != 0) (void)::fchown(file.Fd, uid_t(-1), old.st_gid);
      ::fchmod(file.Fd, old.st_mode & 07777);
    }
    int err = 0;
    if (!WriteAll(file.Fd, data, err)) fail(err);
    Step(TSaveStep::Written);
    if (fresh) {
      int e = 0;
      if (unnamed) {
        e = LinkUnnamed(file.Fd, target);
        if (e != 0 && e != EEXIST) continue;  // cannot be named here: written again under a name
      } else if (::renameat2(AT_FDCWD, file.Tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        file.Tmp.clear();
      } else {
        e = errno;
        // A file system without the flag: a hard link is made only under a free name as well.
        if (e == EINVAL || e == ENOSYS) e = ::link(file.Tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
      }
      if (e == EEXIST) throw EFileChanged(path, expected, StampFile(target));
      if (e != 0) fail(e, true);
    } else {
      // Two saves of this program into one folder never both find the file as expected and both replace it.
      FolderLock lock(dfd);
      check();
      Step(TSaveStep::Locked);
      if (unnamed) {
        int e = EEXIST;
        for (int attempt = 0; attempt < 20 && e == EEXIST; ++attempt) {
          const std::string tmp = TemporaryName(dir, host, unsigned(rd()));
          e = LinkUnnamed(file.Fd, tmp);
          if (e == 0) file.Tmp = tmp;
        }
        if (e == EEXIST) fail(e, true);
        if (e != 0) continue;  // cannot be named here: written again under a name
      }
      Step(TSaveStep::Named);
      if (::rename(file.Tmp.c_str(), target.c_str()) != 0) fail(errno, true);
      file.Tmp.clear();
    }
    Step(TSaveStep::Renamed);
    // The rename itself is durable only once the folder is synced.
    if (dfd >= 0) ::fsync(dfd);
    return TFileStamp::Of(data);
  }
  fail(EEXIST, true);  // not reached: the named file is written or the save fails
  return TFileStamp();
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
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
  bool locked =
      fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::renameat(dir, kFolderLockNew, dir, kFolderLock) == 0;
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
        for (const char* name : {".", "..", kFolderLock, kFolderLockNew})
          own = own || std::strcmp(f->d_name, name) == 0;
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

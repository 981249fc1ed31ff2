#pragma once
// File reading and writing with the program's error codes: 2 not found, 3 invalid name, 4 too many open
// files, 5 access denied; other errno values are passed on as they are, except those that would read as one of
// these codes (ESRCH, EINTR, EIO), which become 1000 + errno.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// An I/O error with its code, as the Pascal run time raises it.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(int code, const std::string& message) : std::runtime_error(message), ErrorCode(code) {}
  int ErrorCode;
};

// errno → the program's file error code.
int FileErrorCode(int errnoValue);
// The fixed user text of a file error code: "File not found!", "Invalid file name!",
// "Too many open files. Try again later.", "Access to file denied. Try again later.", otherwise
// "Unknown file error ocurred: " followed by the code.
std::string FileErrorText(int code);

// Opens Path for reading only when it is a regular file: the open never blocks (a FIFO has no writer to wait
// for) and anything else (a folder, a FIFO, a device such as /dev/zero) is refused with code 5. Returns 0 and
// the descriptor (the caller closes it), or the file error code.
int OpenRegularFile(const std::string& path, int& fd);

// Reads a whole regular file in one go. Returns 0 and fills Data, or the file error code.
int ReadWholeFile(const std::string& path, std::string& data);
// Why a whole-file read failed, for a caller with words of its own: whether the file could not be opened (no
// such file, no access, not a regular file) rather than read once open, and the errno behind the code (0 when
// the path was refused for not being a regular file).
struct TReadFailure {
  bool Opening = false;
  int Errno = 0;
};
int ReadWholeFile(const std::string& path, std::string& data, TReadFailure& failure);
// Whether Path names something that is neither a regular file nor a folder (a FIFO, a device, a socket).
bool IsSpecialFile(const std::string& path);
// Reads a whole file; throws EInOutError (message from FileErrorText, or "Not a regular file." for a FIFO or
// a device, code 5) on failure.
std::string ReadWholeFileOrThrow(const std::string& path);

// What a file held when the program last read or wrote it, so that a save can tell whether another program
// has written it since. A stamp that is not Known asks for no check.
struct TFileStamp {
  bool Known = false;
  bool Exists = false;  // false: there was no file of that name
  uint64_t Size = 0;
  uint64_t Hash = 0;  // of the contents, within this process
  // A file holding Data; no file of that name.
  static TFileStamp Of(const std::string& data);
  static TFileStamp Absent();
  bool operator==(const TFileStamp&) const = default;
};
// What Path holds now: Absent when there is no such file, not Known when it cannot be read.
TFileStamp StampFile(const std::string& path);

// Raised by a save whose file is no longer what the save expected (another program wrote it, made it or
// removed it meanwhile); nothing was written. Found is what the file holds now.
class EFileChanged : public EInOutError {
 public:
  EFileChanged(const std::string& path, const TFileStamp& expected, const TFileStamp& found);
  std::string Path;
  TFileStamp Expected, Found;
};

// The cause of a failed write of Path in words: the fixed text of the error's code and the system's
// description; when the folder refused the access (the file itself may be writable: a save needs to make
// its new file in the folder), also the folder that cannot be written.
std::string WriteFailureText(const std::string& path, int err, bool folder);

// Writes Data to a temporary file beside Path and renames it over Path, so a failed write never destroys the
// old file. A read-only target (no write permission, or no write bit at all) is refused with code 5 and left
// as it is. A symbolic link is followed: the file it points to is replaced and the link kept. The owner and
// mode of a replaced file are kept; a new file gets NewMode (less the umask). The folder is synced after the
// rename. Where the file system offers unnamed temporary files, the data is written into one, which gets a name
// only after the last look at the target, for the moment of the rename (a new file is made under its own name
// at once), so a killed save leaves nothing behind. Elsewhere the temporary has its name for the whole save.
// Its writer holds a lock on it under any name, and the name holds the computer's: temporaries that saves of
// this program left (killed, or on a file system without unnamed files) are removed by the next save into the
// folder and by RemoveStaleTemporariesBeside, but only when their lock is free, never those of another
// computer, and an earlier version's (without a lock) only after a day untouched. Throws EInOutError (code and
// a message naming the file, with the fixed text of the code and the system's description of the cause) on
// failure.
// With a Known Expected stamp the file must still be what it stamps: one that was Absent is created without
// ever replacing a file of that name made meanwhile; one that existed is replaced only while it holds what
// it held (the check and the rename are one step for the saves of this program). Otherwise EFileChanged is
// thrown and nothing is written. Returns the stamp of what was written.
TFileStamp WriteFileAtomic(const std::string& path, const std::string& data, unsigned newMode = 0666,
                           const TFileStamp& expected = TFileStamp());

// Removes the temporaries that killed saves of this program left beside Path (a file, or a folder given with a
// '/' at its end), as a save into that folder does. For the start of the editor: the files it knows.
void RemoveStaleTemporariesBeside(const std::string& path);

// For tests: the steps of WriteFileAtomic, where a test ends its process to see what a killed save leaves. Checked:
// the target looked at, nothing made yet; Written: the data written (and synced) into the new file; Locked: under
// the folder's lock, the target looked at again (replacing saves only); Named: the new file under its temporary
// name, just before the rename (replacing saves only); Renamed: the new file in the target's place. The hook
// (none: nullptr) runs at each; UnnamedFiles false makes every save write as on a file system without unnamed
// files.
enum class TSaveStep { Checked, Written, Locked, Named, Renamed };
using TSaveStepHook = void (*)(TSaveStep step);
void SetSaveStepHook(TSaveStepHook hook, bool unnamedFiles = true);

// The user's home folder: $HOME, or the password database's entry for the user when HOME is unset or empty.
std::string HomeFolder();

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);

// Folders of one process's own: Parent/Prefix<host>-<pid>-XXXXXX, mode 0700, with the computer's name (a shared
// home folder holds the folders of several computers). The process holds a lock on a file inside from the folder's
// first moment to its end, released by the system however the process ends: that lock, not the process number
// (which means nothing in another process-number space, a container or another computer), tells that its editor
// runs. MakeProcessFolder makes a new one (mkdtemp never follows a link planted in its place) and returns its path,
// "" when it cannot (errno tells why). IsPrivateFolder: Path is a real folder (not a link) of this user's alone,
// mode 0700. RemoveProcessFolder: the owner's end of a folder it made, once it has removed its own files: the lock
// file goes with the folder and the lock is given up; a folder that still holds other files stays, with its lock
// file; true when the folder is gone. RemoveFoldersOfEndedProcesses removes, with the files in them and never
// following a link, this computer's folders Parent/Prefix* whose lock no running process holds; a folder of an
// earlier version (Prefix<pid>-XXXXXX, without a lock) only when that process number has ended here and the folder
// has not changed for a day. A folder of a running process, of another computer, or not made private stays.
std::string MakeProcessFolder(const std::string& parent, const std::string& prefix);
bool IsPrivateFolder(const std::string& path);
bool RemoveProcessFolder(const std::string& folder);
void RemoveFoldersOfEndedProcesses(const std::string& parent, const std::string& prefix);

// File name parts in the Delphi way: ExtractFileExt gives the extension with its dot ("" when none),
// ExtractFileName the part after the last '/', ExtractFilePath the part up to and including the last '/'.
std::string ExtractFileExt(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// The folder with a '/' at its end (added when missing; "" becomes "/").
std::string IncludeTrailingSlash(std::string folder);
// An absolute form of Path against the current directory (no link resolution); "" stays "".
std::string ExpandFileName(const std::string& path);

}  // namespace platform

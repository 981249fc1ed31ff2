// The diagram's undo and redo history in a private folder.
#include "app/base/uUndoList.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/Files.h"
#include "platform/Services.h"

namespace {

constexpr uint16_t SnapshotVersion = 220;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A snapshot goes into the fresh file made for it in the private folder and is this editor's scratch, gone when
// it ends: it is written in place and not synced to the disk, which on a busy disk held every edit up for a
// second or more. A failed write leaves the file for the caller to delete.
void WriteSnapshot(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  for (size_t done = 0; err == 0 && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n >= 0) done += size_t(n);
    else if (errno != EINTR) err = errno;
  }
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err != 0)
    throw platform::EInOutError(platform::FileErrorCode(err),
                                "Cannot write file \"" + path + "\": " + platform::WriteFailureText(path, err, false));
}

}  // namespace

TUndoList::TUndoList(const std::string& folder) {
  Folder = folder;
  if (!Folder.empty() && Folder.back() == '/') Folder.pop_back();
  RemoveStaleFolders();
}

namespace {

const char kFolderPrefix[] = "dravik-undo-";

}  // namespace

bool TUndoList::PrivateFolderIntact() const { return platform::IsPrivateFolder(PrivateFolder); }

void TUndoList::RemoveStaleFolders() const { platform::RemoveFoldersOfEndedProcesses(Folder, kFolderPrefix); }

TUndoList::~TUndoList() {
  Clear();
  if (!PrivateFolder.empty()) platform::RemoveProcessFolder(PrivateFolder);
}

std::string TUndoList::NewFileName() {
  if (!PrivateFolderIntact()) {
    const std::string made = platform::MakeProcessFolder(Folder, kFolderPrefix);
    if (made.empty()) {
      int code = platform::FileErrorCode(errno);
      throw platform::EInOutError(
          code, "Cannot create the undo folder in \"" + Folder + "\": " + platform::FileErrorText(code));
    }
    if (!PrivateFolder.empty()) {
      // The old folder is gone or no longer ours: its steps are forgotten, and nothing in it is touched.
      // Only an old folder that is still a real folder of ours (a mode changed) is removed.
      if (platform::DirectoryExists(PrivateFolder)) {
        struct stat st {};
        if (::lstat(PrivateFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
          for (const std::string& f : Files) ::unlink(f.c_str());
        }
      }
      platform::RemoveProcessFolder(PrivateFolder);
      Files.clear();
      Current = 0;
    }
    PrivateFolder = made;
  }
  platform::IRandomService& random = platform::Services::Random();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string letters(8, 'A');
    for (char& c : letters) {
      int r = random.Random(52);
      c = r < 26 ? char('A' + r) : char('a' + r - 26);
    }
    std::string path = PrivateFolder + "/" + letters + ".tmp";
    // Names are kept distinct without regard to case, as a case-blind file system would.
    bool taken = false;
    for (const std::string& f : Files)
      if (Lower(f) == Lower(path)) taken = true;
    if (taken) continue;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      int code = platform::FileErrorCode(errno);
      throw platform::EInOutError(code, "Cannot create \"" + path + "\": " + platform::FileErrorText(code));
    }
  }
  throw platform::EInOutError(5, "Cannot create an undo snapshot in \"" + PrivateFolder + "\".");
}

bool TUndoList::ShowsCurrent(const std::string& snapshot) const {
  if (Current < 1 || Current > Count() || !PrivateFolderIntact()) return false;
  std::string data;
  return platform::ReadWholeFile(Files[size_t(Current - 1)], data) == 0 && data == snapshot;
}

void TUndoList::AddStep(TqxChessBrd& board, const THeaderFooterInfo& header, const THeaderFooterInfo& footer) {
  const std::string snapshot = board.SaveToBytes(SnapshotVersion, header, footer);
  // A command that changed nothing is no step: what can be undone and redone stays as it was.
  if (ShowsCurrent(snapshot)) return;
  std::string path = NewFileName();
  try {
    WriteSnapshot(path, snapshot);
  } catch (...) {
    platform::DeleteFile(path);
    throw;
  }
  if (Current < Count()) DropRedoSteps();
  else if (Current >= MaxSteps) DeleteStep(1);
  Files.push_back(path);
  ++Current;
}

void TUndoList::DeleteStep(int index) {
  if (index < 1 || index > Count()) return;
  std::string path = Files[size_t(index - 1)];
  Files.erase(Files.begin() + (index - 1));
  // A folder that is no longer ours (a link planted in its place) is never reached into.
  if (PrivateFolderIntact()) platform::DeleteFile(path);
  if (index <= Current) {
    --Current;
    if (Current == 0 && !Files.empty()) Current = 1;
  }
}

void TUndoList::DropRedoSteps() {
  while (Current < Count()) DeleteStep(Current + 1);
}

bool TUndoList::Load(int index, TqxChessBrd& board, THeaderFooterInfo& header, THeaderFooterInfo& footer) {
  THeaderFooterInfo h = header, f = footer;
  if (!board.LoadFromFile(Files[size_t(index - 1)], h, f)) return false;
  header = h;
  footer = f;
  return true;
}

void TUndoList::Undo(TqxChessBrd& board, THeaderFooterInfo& header, THeaderFooterInfo& footer) {
  if (!CanUndo()) return;
  --Current;
  Load(Current, board, header, footer);  // the reader reports a failure itself
}

void TUndoList::Redo(TqxChessBrd& board, THeaderFooterInfo& header, THeaderFooterInfo& footer) {
  if (!CanRedo()) return;
  ++Current;
  Load(Current, board, header, footer);
}

void TUndoList::Clear() {
  while (!Files.empty()) DeleteStep(1);
  Current = 0;
}

/*
 * Runs a caller's write against an expected file stamp and turns the platform's changed-file
 * exception into a question to the user. SaveUnlessChanged loops: each EFileChanged either ends
 * the loop with an outcome or, on Yes, retries the write against the stamp the exception found, so
 * a later change asks again. ChangedOnDiskQuestion and the folder-gone question only build the
 * text; the dialog's answer is mapped to a TSaveOutcome.
 */
#include "app/base/SaveGuard.h"

#include "helpers/QXUtil.h"

namespace {
// Drops one trailing '/' unless the result is a single character, so the folder is named without
// it and a root "/" is kept.
std::string FolderOf(const std::string& path) {
  std::string dir = platform::ExtractFilePath(platform::ExpandFileName(path));
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The folder of the file is gone: the file cannot be saved there again.
bool FolderGone(const std::string& path) { return !platform::DirectoryExists(FolderOf(path)); }

std::string FolderGoneQuestion(const std::string& path) {
  return path + "\r\nThe folder \"" + FolderOf(path) + "\" has been deleted or renamed since the file was opened." +
         "\r\n\r\nDo you want to save it under another name?";
}
}  // namespace

std::string ChangedOnDiskQuestion(const std::string& path, const platform::TFileStamp& expected,
                                  const platform::TFileStamp& found) {
  // Only when the file existed at the last read and the new stamp is known to show no file is it
  // called deleted; a Found that is not Known falls through to the changed text.
  if (expected.Exists && found.Known && !found.Exists)
    return path + "\r\nThe file has been deleted or renamed since it was opened." +
           "\r\n\r\nSave it again under this name?\r\n(No lets you save under another name.)";
  return path + "\r\n" +
         (expected.Exists ? "The file has been changed by another program since it was opened."
                          : "Another program has made this file in the meantime.") +
         "\r\n\r\nDo you want to replace it?\r\n(No keeps it, and lets you save under another name.)";
}

TSaveOutcome SaveUnlessChanged(const std::string& path, const platform::TFileStamp& expected,
                               const std::function<void(const platform::TFileStamp&)>& write) {
  platform::TFileStamp against = expected;
  for (;;) {
    try {
      write(against);
      return TSaveOutcome::Saved;
    } catch (const platform::EFileChanged& e) {
      // Checked before the usual question because with the folder gone a Yes retry cannot succeed:
      // the only choices are another name or nothing.
      if (e.Found.Known && !e.Found.Exists && FolderGone(path)) {
        const int answer = BeepMessageDlg(FolderGoneQuestion(path), platform::mtWarning, platform::mbYesNo, 0);
        return answer == platform::mrYes ? TSaveOutcome::Elsewhere : TSaveOutcome::Cancelled;
      }
      const int answer = BeepMessageDlg(ChangedOnDiskQuestion(path, e.Expected, e.Found), platform::mtWarning,
                                        platform::mbYesNoCancel, 0);
      if (answer == platform::mrNo) return TSaveOutcome::Elsewhere;
      // Cancel and a closed box, any answer other than Yes or No, both end here.
      if (answer != platform::mrYes) return TSaveOutcome::Cancelled;
      // Yes retries against what is on disk now, so the next write expects the other program's
      // file and replaces it.
      against = e.Found;
    }
  }
}

#include "app/base/SaveGuard.h"

#include "helpers/QXUtil.h"

std::string ChangedOnDiskQuestion(const std::string& path, const platform::TFileStamp& expected) {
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
      const int answer =
          BeepMessageDlg(ChangedOnDiskQuestion(path, e.Expected), platform::mtWarning, platform::mbYesNoCancel, 0);
      if (answer == platform::mrNo) return TSaveOutcome::Elsewhere;
      if (answer != platform::mrYes) return TSaveOutcome::Cancelled;
      against = e.Found;
    }
  }
}

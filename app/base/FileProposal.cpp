/*
 * Presets a save dialog with a path's folder and name; when the folder cannot be set, the name is
 * emptied and a beeping message says why.
 */
#include "app/base/FileProposal.h"

#include <QFileDialog>

#include "helpers/QXUtil.h"
#include "platform/Files.h"
#include "platform/qt/Dialogs.h"

std::string FolderNotShownText(const std::string& folder) {
  return "The folder\r\n" + folder +
         "\r\ncannot be shown in the file dialog: its name is not valid UTF-8.\r\n\r\n"
         "Please choose a folder and a name in the dialog.";
}

bool ProposeFile(QFileDialog& dialog, const std::string& path) {
  const std::string folder = platform::ExtractFilePath(path);
  if (!folder.empty() && !platform::SetDialogFolder(dialog, folder)) {
    // Emptied first, so that Enter cannot save under that name in whatever folder the dialog shows
    // now.
    platform::SetDialogFileName(dialog, "");
    BeepMessageDlg(FolderNotShownText(folder), platform::mtInformation, platform::mbOKOnly, 0);
    return false;
  }
  platform::SetDialogFileName(dialog, platform::ExtractFileName(path));
  return true;
}

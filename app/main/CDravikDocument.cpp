// The main window's document commands: the open dispatcher, New, Open, Reopen, Save, Save As, Save as EPD,
// dropped files and the close query.
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <memory>
#include <sys/stat.h>
#include <filesystem>

#include "app/main/CDravik.h"
#include "app/base/FileProposal.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/base/SaveGuard.h"
#include "app/pgn/Pgn.h"
#include "app/dialogs/PosData.h"
#include "app/epd/epd.h"
#include "app/base/uUndoList.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"

namespace {

// A question or a dialog inside a command shows the ordinary pointer, not the command's hourglass.
struct NormalCursor {
  bool busy = QApplication::overrideCursor() != nullptr;
  NormalCursor() {
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~NormalCursor() {
    if (busy) QApplication::restoreOverrideCursor();
  }
};

int Ask(const std::string& msg, platform::TMsgDlgType type, platform::TMsgDlgButtons buttons) {
  NormalCursor normal;
  return BeepMessageDlg(msg, type, buttons, 0);
}

constexpr int kEPDList = 0, kPGNList = 1, kZDGList = 2;

// Only a regular file can be opened.
bool RegularFileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether two names lead to the same file (through links too); names of files that do not exist are compared
// as absolute names.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return platform::ExpandFileName(a) == platform::ExpandFileName(b);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Runs a file dialog through the dialog service; the first chosen file, or empty when cancelled.
std::string RunFileDialog(QFileDialog& dialog) {
  NormalCursor normal;
  std::vector<std::string> files;
  int filterIndex = 0;
  if (!platform::Dialogs().ExecFile(dialog, files, filterIndex) || files.empty()) return {};
  return files.front();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Opening

bool TfrmCDravik::PumpMessages() {
  QPointer<TfrmCDravik> self(this);
  ++pumping_;
  {
    platform::HoldInput hold;
    platform::Services::Timing().ProcessMessages();
  }
  if (!self) return false;
  --pumping_;
  return !closing_;
}

void TfrmCDravik::OpenChessFile(const std::string& path) {
  if (pumping_ > 0) return;  // no second command inside a pumping one
  // A name with a NUL byte in it (a dropped file:// URL may spell one as %00) names no file: the bytes before
  // it would name another one, which a later Save would write.
  if (!IsFileName(path)) {
    std::string shown;
    for (char c : path) shown += c ? std::string(1, c) : std::string("%00");
    Ask(shown + "\r\n" + "is a name that no file can have.", platform::mtInformation, platform::mbOKOnly);
    return;
  }
  HourGlass wait;
  LastOpenedFile = path;
  const std::string ext = UpperAscii(platform::ExtractFileExt(path));
  if (!RegularFileExists(path)) {
    Ask(path + "\r\n" +
            (IsFolder(path)                  ? "is a folder, not a file."
             : platform::IsSpecialFile(path) ? "is not a regular file."
                                             : "does not exist."),
        platform::mtInformation, platform::mbOKOnly);
    RemoveRecentFile(path, false);
    RemoveRecentFile(path, true);
    return;
  }
  if (ext == ".ZDG") {
    if (ProgramSettings.Modified) {
      const int answer = AskSaveChanges();
      if (answer == platform::mrCancel) return;
      // Open goes on only once the changes are safe: a save that did not happen stops it.
      if (answer == platform::mrYes && !SaveCommand()) return;
    }
    platform::TFileStamp read;
    if (!qxChessBrd1->LoadFromFile(path, BoardSettings.Header, BoardSettings.Footer, &read)) return;
    qxChessBrd1->Redraw();
    AddRecentFile(path, kZDGList);
    SetCurrentFile(path, read);
    UpdateCaption();
    UndoList->Clear();
    AddUndoStep();
    return;
  }
  if (ext == ".EPD") OpenEPDFile();
  else OpenPGNFile();
}

void TfrmCDravik::OpenEPDFile() { OpenArchiveFile(false); }
void TfrmCDravik::OpenPGNFile() { OpenArchiveFile(true); }

// Loads LastOpenedFile into the PGN or the EPD browser; on failure the other kind is tried once.
void TfrmCDravik::OpenArchiveFile(bool pgn) {
  ProgramSettings.ArchiveOpen = true;
  spbOpenFile->setEnabled(false);
  if (!PumpMessages()) {
    ProgramSettings.ArchiveOpen = false;
    return;
  }
  const std::string path = LastOpenedFile;
  const bool loaded = pgn ? frmPGN && frmPGN->PGN.LoadFromFile(path) : frmEPD && frmEPD->EPD.LoadFromFile(path);
  if (loaded) {
    TryingOtherKind = false;
    // The path stands at the top of its own list only.
    RemoveRecentFile(path, pgn);
    RemoveRecentFile(path, !pgn);
    AddRecentFile(path, pgn ? kPGNList : kEPDList);
    if (pgn) frmPGN->show();
    else frmEPD->show();
    return;
  }
  RemoveRecentFile(path, pgn);
  if (pgn) {
    if (frmPGN) frmPGN->close();
  } else if (frmEPD) {
    // A hidden window gets no close event: its own closing steps drop the records read so far.
    frmEPD->CloseQuery();
  }
  ProgramSettings.ArchiveOpen = false;
  spbOpenFile->setEnabled(true);
  if (TryingOtherKind) {
    TryingOtherKind = false;
    return;
  }
  TryingOtherKind = true;
  OpenArchiveFile(!pgn);
}

void TfrmCDravik::mnuFileOpenClick() {
  // Refused here too: the menu's enabling is bypassed by F7 and the toolbar button.
  if (ProgramSettings.ArchiveOpen || pumping_ > 0) return;
  const std::string file = RunFileDialog(*OpenDialog1);
  if (file.empty()) return;
  OpenChessFile(file);
  ProgramSettings.OpenPath = platform::ExtractFilePath(file);
  platform::SetDialogFolder(*OpenDialog1, ProgramSettings.OpenPath);
}

void TfrmCDravik::mnuFileClick() {
  const TProgramSettings& ps = ProgramSettings;
  mnuFileOpen->setEnabled(!ps.ArchiveOpen);
  if (ps.ArchiveOpen || (ps.ZDGFiles.empty() && ps.PGNFiles.empty() && ps.EPDFiles.empty())) {
    mnuFileReopen->menuAction()->setEnabled(false);
    return;
  }
  mnuFileReopen->menuAction()->setEnabled(true);
  // The old items may be the one whose command is running: take them out now, free them later.
  for (QAction* a : mnuFileReopen->actions()) {
    mnuFileReopen->removeAction(a);
    a->deleteLater();
  }
  int label = 0;
  auto addList = [&](const std::vector<std::string>& list, const char* kind, const char* hint) {
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string path = list[i];
      const QChar mark = label < 10 ? QChar('0' + label) : QChar(label + 55);
      // "&&" shows a path's own "&" as it is instead of making it a mnemonic.
      // The path shows as the messages show it.
      QString caption = QString("&") + mark + "  " + platform::FromGameText(path).replace("&", "&&");
      auto* a = new QAction(caption, mnuFileReopen);
      a->setObjectName(QString("mnuFileHist%1%2").arg(kind).arg(i + 1));
      a->setStatusTip(QString(hint) + platform::FromGameText(path));
      a->setData(platform::FromPath(path));
      connect(a, &QAction::triggered, this, [this, path]() { FileHistClick(path); });
      mnuFileReopen->addAction(a);
      ++label;
    }
  };
  auto addBar = [&](const char* name) {
    QAction* bar = mnuFileReopen->addSeparator();
    bar->setObjectName(name);
  };
  addList(ps.ZDGFiles, "ZDG", "Open the chess diagram ");
  if (!ps.ZDGFiles.empty() && !ps.PGNFiles.empty()) addBar("mnuFileHistBar1");
  addList(ps.PGNFiles, "PGN", "Open the pgn file ");
  if (!ps.EPDFiles.empty() && (!ps.PGNFiles.empty() || !ps.ZDGFiles.empty())) addBar("mnuFileHistBar2");
  addList(ps.EPDFiles, "EPD", "Open the epd file ");
}

void TfrmCDravik::FileHistClick(const std::string& path) {
  if (ProgramSettings.ArchiveOpen) return;
  OpenChessFile(path);
}

bool TfrmCDravik::IsFileName(const std::string& path) { return path.find('\0') == std::string::npos; }

bool TfrmCDravik::DropOpens(const std::vector<std::string>& files) const {
  return !files.empty() && pumping_ == 0 && !ProgramSettings.ArchiveOpen && IsFileName(files.front());
}

void TfrmCDravik::DropFileTarget1Drop(const std::vector<std::string>& files) {
  if (files.empty() || pumping_ > 0) return;
  if (!ProgramSettings.ArchiveOpen || !IsFileName(files.front())) {
    OpenChessFile(files.front());
    return;
  }
  const bool epd = frmEPD && frmEPD->isVisible();
  BeepMessageDlg(
      "Cannot open:\r\n" + files.front() + ".\r\n\r\nPlease close the " + (epd ? "EPD " : "PGN ") + "window first.",
      platform::mtInformation, platform::mbOKOnly, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Saving

int TfrmCDravik::AskSaveChanges() {
  const std::string& current = ProgramSettings.CurrentFile;
  const std::string msg = current.empty() ? std::string("Save changes to current diagram ?")
                                          : "Save changes to  " + platform::ExtractFileName(current) + " ?";
  const int answer = Ask(msg, platform::mtConfirmation, platform::mbYesNoCancel);
  return answer == platform::mrYes || answer == platform::mrNo ? answer : int(platform::mrCancel);
}

bool TfrmCDravik::SaveDiagramTo(const std::string& path, const platform::TFileStamp& expected) {
  platform::TFileStamp written;
  const TSaveOutcome outcome = SaveUnlessChanged(path, expected, [&](const platform::TFileStamp& against) {
    written = qxChessBrd1->SaveToFile(path, ApplicationTag, BoardSettings.Header, BoardSettings.Footer, against);
  });
  // The other program's file is kept: the diagram goes elsewhere, or stays unsaved.
  if (outcome == TSaveOutcome::Elsewhere) return SaveDiagramAs(path, true);
  if (outcome == TSaveOutcome::Cancelled) return false;
  ProgramSettings.SaveZDGPath = platform::ExtractFilePath(path);
  platform::SetDialogFolder(*SaveDlgZDG, ProgramSettings.SaveZDGPath);
  AddRecentFile(path, kZDGList);
  ProgramSettings.CurrentFile = path;
  CurrentFileStamp = written;
  ProgramSettings.Modified = false;
  UpdateCaption();
  UndoList->Clear();
  AddUndoStep();
  return true;
}

bool TfrmCDravik::SaveDiagramAs(const std::string& path, bool answered) {
  if (!ProgramSettings.CurrentFile.empty()) ProposeFile(*SaveDlgZDG, ForceExtension(".ZDG", path));
  std::string file = RunFileDialog(*SaveDlgZDG);
  if (file.empty()) return false;
  file = ForceExtension(".ZDG", file);
  ProgramSettings.SaveZDGPath = platform::ExtractFilePath(file);
  ProposeFile(*SaveDlgZDG, file);
  // The open file is checked against what this editor read or wrote; another file against what the user
  // agrees to replace (or its absence), stamped before the question. Once the user has answered for the open
  // file that another program changed it, it is another file too: nobody is asked twice in one save.
  const platform::TFileStamp seen = !answered && SameFile(file, ProgramSettings.CurrentFile) && CurrentFileStamp.Known
                                        ? CurrentFileStamp
                                        : platform::StampFile(file);
  if (platform::FileExists(file) &&
      Ask(file + "\r\n" + "This file already exists." + "\r\n\r\n" + "Replace existing file?", platform::mtWarning,
          platform::mbYesNo) != platform::mrYes)
    return false;  // declined: nothing written, and the diagram counts as not saved
  return SaveDiagramTo(file, seen);
}

bool TfrmCDravik::SaveCommand() {
  if (ProgramSettings.CurrentFile.empty()) return SaveDiagramAs(ProgramSettings.CurrentFile);
  return SaveDiagramTo(ProgramSettings.CurrentFile, CurrentFileStamp);
}

void TfrmCDravik::mnuFileSaveClick() { SaveCommand(); }

void TfrmCDravik::mnuFileSaveAsClick() { SaveDiagramAs(ProgramSettings.CurrentFile); }

void TfrmCDravik::mnuFileNewClick() {
  if (ProgramSettings.Modified) {
    const int answer = AskSaveChanges();
    if (answer == platform::mrCancel) return;
    if (answer == platform::mrYes && !SaveCommand()) return;
  }
  const std::string defaultDiagram = platform::Services::Paths().ProgramDir() + "default.zdg";
  if (!qxChessBrd1->LoadFromFile(defaultDiagram, BoardSettings.Header, BoardSettings.Footer))
    qxChessBrd1->ResetSettings();
  qxChessBrd1->Redraw();
  SetCurrentFile("");
  UpdateCaption();
  UndoList->Clear();
  AddUndoStep();
}

bool TfrmCDravik::FormCloseQuery() {
  // A visible EPD window closes first, through its own close and its question: its edits are not lost.
  if (frmEPD && !frmEPD->CloseQuery()) return false;
  if (!ProgramSettings.Modified) return true;
  const int answer = AskSaveChanges();
  if (answer == platform::mrCancel) return false;
  if (answer == platform::mrNo) return true;
  return SaveCommand();
}

// ---------------------------------------------------------------------------------------------------------
// Save as EPD

void TfrmCDravik::mnuFileSaveEPDClick() {
  std::string file = RunFileDialog(*SaveDialog2);
  if (file.empty()) return;
  file = ForceExtension(".EPD", file);
  ProgramSettings.SaveEPDPath = platform::ExtractFilePath(file);
  ProposeFile(*SaveDialog2, file);

  auto dialog = std::make_unique<TfrmPosData>(this);
  dialog->Prepare(*qxChessBrd1);
  dialog->exec();
  if (!dialog->Confirmed) return;
  const std::string line = dialog->EPDLine(*qxChessBrd1);
  platform::TFileStamp before;
  const platform::TFileStamp after = AppendEPDLine(file, line, &before);
  AddRecentFile(file, kEPDList);
  // The EPD window that holds this file lists the position too, and its own save keeps it.
  if (frmEPD && frmEPD->isVisible() && SameFile(file, frmEPD->ShownPath)) frmEPD->RecordAppended(line, before, after);
}

// The document commands: the open dispatcher, New, Open, the close query, Save, Save As, Reopen, drops and
// Save as EPD.
#include <sys/stat.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "tests/common/KilledSave.h"
#include "CommandTestSupport.h"
#include "FileNameCases.h"
#include "app/dialogs/PosData.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/pgn/Pgn.h"
#include "app/epd/epd.h"
#include "platform/Files.h"
#include "app/base/FileProposal.h"
#include "app/main/ProgramMain.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtHelp.h"

namespace {

namespace fs = std::filesystem;
using apptest::CommandTest;

const char* const kEPD = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -;\r\n";
const char* const kPGN = "[Event \"x\"]\n[White \"a\"]\n[Black \"b\"]\n\n1. e4 e5 *\n";
const char* const kJunk = "not a chess file\n";

bool Has(const std::vector<std::string>& list, const std::string& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

class OpenTest : public CommandTest {};

struct OpenCase {
  const char* Label;
  const char* Name;     // file name in the test folder
  const char* Content;  // nullptr: missing; "dir": a folder; "fifo": a FIFO; "zdg": a diagram with a rook on a3
  const char* Shown;    // "", "EPD" or "PGN"
  bool Diagram;         // read into the board
  std::vector<std::string> Messages;  // the start of each message, in order
  bool InZDG, InPGN, InEPD;           // the path in the recent lists afterwards (it is in all three before)
};

TEST_F(OpenTest, DispatcherByKindAndOutcome) {
  TfrmCDravik& w = Start();
  const std::string d = dir_.Path() + "/";
  const OpenCase cases[] = {
      {"diagram", "a.zdg", "zdg", "", true, {}, true, true, true},
      {"corrupt diagram", "bad.ZDG", kJunk, "", false, {""}, true, true, true},
      {"EPD", "a.epd", kEPD, "EPD", false, {}, true, false, true},
      {"PGN", "a.pgn", kPGN, "PGN", false, {}, true, true, false},
      {"PGN under another extension", "a.txt", kPGN, "PGN", false, {}, true, true, false},
      {"EPD name, PGN contents", "b.epd", kPGN, "PGN", false, {d + "b.epd does not seem"}, true, true, false},
      {"neither reader",
       "c.pgn",
       kJunk,
       "",
       false,
       {d + "c.pgn does not seem", d + "c.pgn does not seem"},
       true,
       false,
       false},
      {"missing", "none.pgn", nullptr, "", false, {d + "none.pgn\r\ndoes not exist."}, true, false, false},
      {"folder", "dir.zdg", "dir", "", false, {d + "dir.zdg\r\nis a folder, not a file."}, true, false, false},
      {"FIFO", "fifo.zdg", "fifo", "", false, {d + "fifo.zdg\r\nis not a regular file."}, true, false, false},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string path = d + c.Name;
    if (c.Content && std::string(c.Content) == "dir") fs::create_directory(path);
    else if (c.Content && std::string(c.Content) == "fifo") ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else if (c.Content && std::string(c.Content) == "zdg") WriteDiagram(path, 5);
    else if (c.Content) Write(path, c.Content);
    ProgramSettings.Modified = false;  // a browser drives the board and so marks it
    w.mnuFileNewClick();
    ProgramSettings.ZDGFiles = {path};
    ProgramSettings.PGNFiles = {path};
    ProgramSettings.EPDFiles = {path};
    messages_.Calls.clear();
    const std::string captionBefore = Caption();
    TSquareInfo& h1 = w.qxChessBrd1->Squares[7][0];
    h1.Focused = !h1.Focused;
    w.UndoList->AddStep(*w.qxChessBrd1, BoardSettings.Header, BoardSettings.Footer);  // two steps now

    w.OpenChessFile(path);

    EXPECT_EQ(LastOpenedFile, path);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass is gone on every way out
    EXPECT_EQ(frmEPD->isVisible(), std::string(c.Shown) == "EPD");
    EXPECT_EQ(frmPGN->isVisible(), std::string(c.Shown) == "PGN");
    EXPECT_EQ(ProgramSettings.ArchiveOpen, *c.Shown != 0);
    EXPECT_EQ(w.spbOpenFile->isEnabled(), *c.Shown == 0);
    EXPECT_FALSE(w.TryingOtherKind);
    EXPECT_EQ(w.qxChessBrd1->Squares[0][2].Piece, c.Diagram ? 5 : 0);
    EXPECT_EQ(ProgramSettings.CurrentFile, c.Diagram ? path : "");
    if (!*c.Shown) {  // a browser then drives the board; otherwise only a diagram changes the document
      EXPECT_EQ(Caption(), c.Diagram ? "Chess Dravik 2.21 - " + std::string(c.Name) : captionBefore);
      EXPECT_EQ(w.UndoList->Count(), c.Diagram ? 1 : 2);
    }
    EXPECT_EQ(Has(ProgramSettings.ZDGFiles, path), c.InZDG);
    EXPECT_EQ(Has(ProgramSettings.PGNFiles, path), c.InPGN);
    EXPECT_EQ(Has(ProgramSettings.EPDFiles, path), c.InEPD);
    const std::vector<std::string> got = Messages();
    ASSERT_EQ(got.size(), c.Messages.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.Messages[i], 0), 0u) << got[i];
    frmEPD->close();
    frmPGN->close();
  }
}

// ---- New, Open and the close query before unsaved changes ----

enum class Cmd { New, Open, Close };
enum class Save { Saved, Cancelled, Declined, Failed };

struct QueryCase {
  Cmd Command;
  bool Modified;
  int Answer;  // mrYes, mrNo, mrCancel
  bool Named;
  Save Outcome;  // how the save after Yes ends
};

std::string Describe(const QueryCase& c) {
  const char* cmd[] = {"New", "Open", "Close"};
  const char* out[] = {"saved", "dialog cancelled", "replace declined", "write failed"};
  return std::string(cmd[int(c.Command)]) + (c.Modified ? " modified" : " unmodified") + " answer " +
         std::to_string(c.Answer) + (c.Named ? " named " : " untitled ") + out[int(c.Outcome)];
}

class QueryTest : public CommandTest {};

// Every way through the question: the command goes on exactly when nothing is lost (not modified, No, or
// saved); a modified diagram is never lost unless the answer was No.
TEST_F(QueryTest, NewOpenAndCloseNeverLoseChangesUnlessToldNo) {
  std::vector<QueryCase> cases;
  for (Cmd cmd : {Cmd::New, Cmd::Open, Cmd::Close}) {
    cases.push_back({cmd, false, platform::mrYes, false, Save::Saved});
    for (int answer : {platform::mrYes, platform::mrNo, platform::mrCancel})
      for (bool named : {false, true}) {
        if (answer != platform::mrYes) {
          cases.push_back({cmd, true, answer, named, Save::Saved});
          continue;
        }
        for (Save s : {Save::Saved, Save::Cancelled, Save::Declined, Save::Failed})
          if (!named || s == Save::Saved || s == Save::Failed) cases.push_back({cmd, true, answer, named, s});
      }
  }
  TfrmCDravik& w = Start();
  const std::string other = dir_ / "other.zdg";
  WriteDiagram(other, 12);
  int n = 0;
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    const std::string folder = dir_ / ("case" + std::to_string(n++));
    fs::create_directory(folder);
    // The named diagram's file, or the one chosen in Save As; a write fails on a read-only file.
    const std::string named = folder + "/named.zdg";
    const std::string chosen = folder + "/chosen.zdg";
    const std::string target = c.Named ? named : chosen;
    w.mnuFileNewClick();
    if (c.Named || c.Outcome == Save::Declined || c.Outcome == Save::Failed) WriteDiagram(target, 0);
    if (c.Outcome == Save::Failed) fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    if (c.Named) w.SetCurrentFile(named);
    if (c.Modified) {
      w.qxChessBrd1->SetPiece(0, 2, 5);  // the change: a white rook on a3
      w.EditEnding();
    }
    messages_.Calls.clear();
    // The second answers the replace question: No to decline, Yes to reach the failing write.
    messages_.Answers = {c.Answer, c.Outcome == Save::Failed ? platform::mrYes : platform::mrNo};
    dialogs_.Files.clear();
    dialogs_.Asked.clear();
    if (c.Command == Cmd::Open) dialogs_.Files.push_back({.Ok = true, .Files = {other}, .FilterIndex = 1});
    if (!c.Named && c.Outcome != Save::Cancelled)
      dialogs_.Files.push_back({.Ok = true, .Files = {chosen}, .FilterIndex = 1});

    bool allowed = false, threw = false;
    try {
      if (c.Command == Cmd::New) w.mnuFileNewClick();
      if (c.Command == Cmd::Open) w.mnuFileOpenClick();
      if (c.Command == Cmd::Close) allowed = w.FormCloseQuery();
    } catch (const platform::EInOutError&) {
      threw = true;
    }

    const bool asked = c.Modified;
    EXPECT_EQ(messages_.Calls.empty(), !asked);
    if (asked) {
      EXPECT_EQ(messages_.Calls[0].Msg, c.Named ? "Save changes to  named.zdg ?" : "Save changes to current diagram ?");
      EXPECT_EQ(messages_.Calls[0].Type, platform::mtConfirmation);
    }
    const bool yes = c.Modified && c.Answer == platform::mrYes;
    const bool saved = yes && c.Outcome == Save::Saved;
    const bool goesOn = !c.Modified || c.Answer == platform::mrNo || saved;
    EXPECT_EQ(threw, yes && c.Outcome == Save::Failed);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    if (saved) {
      EXPECT_EQ(DiagramA3(c.Named ? named : chosen), 5);
    }
    if (yes && (c.Outcome == Save::Declined || c.Outcome == Save::Failed)) {
      EXPECT_EQ(DiagramA3(target), 0);  // the old file stays as it was
    }
    if (c.Command == Cmd::Close) {
      EXPECT_EQ(allowed, goesOn);
    } else if (goesOn) {
      EXPECT_FALSE(ProgramSettings.Modified);
      EXPECT_EQ(w.qxChessBrd1->Squares[0][2].Piece, c.Command == Cmd::Open ? 12 : 0);
      EXPECT_EQ(ProgramSettings.CurrentFile, c.Command == Cmd::Open ? other : "");
      EXPECT_EQ(w.UndoList->Count(), 1);
    } else {
      // Stopped: the changes are still on the board and still marked.
      EXPECT_TRUE(ProgramSettings.Modified);
      EXPECT_EQ(w.qxChessBrd1->Squares[0][2].Piece, 5);
    }
    ProgramSettings.Modified = false;
  }
}

TEST_F(QueryTest, CloseBoxStaysOpenOnCancelAndClosesOnNo) {
  TfrmCDravik& w = Start();
  w.EditEnding();
  messages_.Answers = {platform::mrCancel};
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  messages_.Answers = {platform::mrNo};
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
}

// ---- Save and Save As ----

class SaveTest : public CommandTest {
 protected:
  // File written with piece 1 on a3, opened, and edited since: a rook (5) on a3, not saved.
  void OpenEdited(TfrmCDravik& w, const std::string& file) {
    WriteDiagram(file, 1);
    ProgramSettings.Modified = false;
    w.OpenChessFile(file);
    ASSERT_EQ(ProgramSettings.CurrentFile, file);
    w.qxChessBrd1->SetPiece(0, 2, 5);
    w.EditEnding();
  }
};

TEST_F(SaveTest, SaveAsForcesTheExtensionInAnyCase) {
  TfrmCDravik& w = Start();
  const struct {
    const char* Chosen;
    const char* Written;
  } cases[] = {{"a", "a.zdg"}, {"b.ZDG", "b.ZDG"}, {"c.Zdg", "c.Zdg"}, {"d.txt", "d.txt.zdg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Chosen);
    dialogs_.Files = {{.Ok = true, .Files = {dir_ / c.Chosen}, .FilterIndex = 1}};
    EXPECT_TRUE(w.SaveDiagramAs(ProgramSettings.CurrentFile));
    EXPECT_TRUE(fs::exists(dir_ / c.Written));
    EXPECT_EQ(ProgramSettings.CurrentFile, dir_ / c.Written);
    EXPECT_EQ(ProgramSettings.ZDGFiles.front(), dir_ / c.Written);
    EXPECT_EQ(ProgramSettings.SaveZDGPath, dir_.Path() + "/");
    EXPECT_EQ(Caption(), "Chess Dravik 2.21 - " + std::string(c.Written));
  }
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  EXPECT_TRUE(messages_.Calls.empty());
}

TEST_F(SaveTest, ReplaceQuestionComesAfterTheExtensionIsForced) {
  TfrmCDravik& w = Start();
  WriteDiagram(dir_ / "old.zdg", 0);
  w.qxChessBrd1->SetPiece(0, 2, 5);
  w.EditEnding();
  for (int answer : {platform::mrNo, platform::mrYes}) {
    SCOPED_TRACE(answer);
    dialogs_.Files = {{.Ok = true, .Files = {dir_ / "old"}, .FilterIndex = 1}};
    messages_.Calls.clear();
    messages_.Answers = {answer};
    EXPECT_EQ(w.SaveDiagramAs(""), answer == platform::mrYes);
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_EQ(messages_.Calls[0].Msg, dir_ / "old.zdg" + "\r\nThis file already exists.\r\n\r\nReplace existing file?");
    EXPECT_EQ(messages_.Calls[0].Type, platform::mtWarning);
    EXPECT_EQ(messages_.Calls[0].Buttons, platform::mbYesNo);
    EXPECT_EQ(DiagramA3(dir_ / "old.zdg"), answer == platform::mrYes ? 5 : 0);
    EXPECT_EQ(ProgramSettings.Modified, answer != platform::mrYes);
  }
  EXPECT_TRUE(w.SaveDlgZDG->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_TRUE(w.SaveDialog2->testOption(QFileDialog::DontConfirmOverwrite));
}

// The editor killed at each step of a save (its Save of a named diagram, Save as EPD's append) leaves the old file
// or the new one; beside it at most the temporary of the moment of the rename, which the next start removes.
TEST_F(SaveTest, AnEditorKilledDuringASaveLeavesOneFileAndTheNextStartNothingBesideIt) {
  TfrmCDravik& w = Start();
  const std::string folder = dir_ / "docs", diagram = folder + "/x.zdg", epd = folder + "/set.epd";
  fs::create_directories(folder);
  dialogs_.Files = {{true, {diagram}, 1}};
  ASSERT_TRUE(w.SaveDiagramAs(ProgramSettings.CurrentFile));
  w.qxChessBrd1->SetPiece(0, 2, 9);
  w.EditEnding();
  Write(epd, "A;\r\n");
  AddRecentFile(epd, 0);
  const struct {
    const char* Name;
    std::function<void()> Save;
    std::function<bool()> Saved, Kept;  // the file holds the new contents, the old ones
  } saves[] = {
      {"Save", [&] { w.mnuFileSaveClick(); }, [&] { return DiagramA3(diagram) == 9; },
       [&] { return DiagramA3(diagram) == 0; }},
      {"Save as EPD", [&] { AppendEPDLine(epd, "L;"); }, [&] { return Read(epd) == "A;\r\nL;\r\n"; },
       [&] { return Read(epd) == "A;\r\n"; }},
  };
  const auto entries = [&] { return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())); };
  for (const auto& save : saves) {
    for (const platform::TSaveStep step :
         {platform::TSaveStep::Checked, platform::TSaveStep::Written, platform::TSaveStep::Locked,
          platform::TSaveStep::Named, platform::TSaveStep::Renamed}) {
      SCOPED_TRACE(std::string(save.Name) + ", step " + std::to_string(int(step)));
      ASSERT_TRUE(testutil::KillDuring(step, save.Save));
      EXPECT_TRUE(step == platform::TSaveStep::Renamed ? save.Saved() : save.Kept());
      EXPECT_EQ(entries(), step == platform::TSaveStep::Named ? 3u : 2u);
      RemoveStaleSaveTemporaries().join();
      EXPECT_EQ(entries(), 2u);
    }
  }
}

TEST_F(SaveTest, SaveWritesANamedDiagramWithoutTheDialogAndPresetsSaveAs) {
  TfrmCDravik& w = Start();
  dialogs_.Files = {{.Ok = true, .Files = {dir_ / "x.zdg"}, .FilterIndex = 1}};
  w.mnuFileSaveClick();  // untitled: Save As
  ASSERT_EQ(dialogs_.Asked, std::vector<std::string>{"SaveDlgZDG"});
  w.qxChessBrd1->SetPiece(0, 2, 9);
  w.EditEnding();
  w.mnuFileSaveClick();  // named: written in place
  EXPECT_EQ(dialogs_.Asked.size(), 1u);
  EXPECT_EQ(DiagramA3(dir_ / "x.zdg"), 9);
  EXPECT_FALSE(ProgramSettings.Modified);
  EXPECT_EQ(w.UndoList->Count(), 1);
  // Save As of a named diagram offers its name and folder.
  dialogs_.OnFile = [&](QFileDialog& d) { EXPECT_EQ(d.directory().absolutePath().toStdString(), dir_.Path()); };
  w.mnuFileSaveAsClick();
  EXPECT_EQ(dialogs_.Asked.size(), 2u);
  EXPECT_EQ(ProgramSettings.CurrentFile, dir_ / "x.zdg");  // cancelled: unchanged
}

TEST_F(SaveTest, FailedWriteChangesNothing) {
  TfrmCDravik& w = Start();
  WriteDiagram(dir_ / "busy.zdg", 7);
  fs::permissions(dir_ / "busy.zdg", fs::perms::owner_read);
  w.SetCurrentFile(dir_ / "busy.zdg");
  w.EditEnding();
  const int steps = w.UndoList->Count();
  ProgramSettings.ZDGFiles.clear();
  EXPECT_THROW(w.mnuFileSaveClick(), platform::EInOutError);
  EXPECT_TRUE(ProgramSettings.Modified);
  EXPECT_EQ(ProgramSettings.CurrentFile, dir_ / "busy.zdg");
  EXPECT_TRUE(ProgramSettings.ZDGFiles.empty());
  EXPECT_EQ(w.UndoList->Count(), steps);
  EXPECT_EQ(DiagramA3(dir_ / "busy.zdg"), 7);
}

// The diagram's file saved by another editor after this one opened it: no command writes over it without
// asking; Yes replaces it, No keeps it and saves elsewhere (or, with that dialog cancelled, not at all).
TEST_F(SaveTest, AFileAnotherEditorSavedMeanwhileIsReplacedOnlyWhenAsked) {
  TfrmCDravik& w = Start();
  enum Cmd { Save, SaveAsOntoTheOpenFile, CloseQuery };
  enum Answer { Replace, KeepAndSaveElsewhere, KeepAndCancelTheDialog, CancelTheQuestion };
  const std::string file = dir_ / "f.zdg", other = dir_ / "other.zdg";
  for (Cmd cmd : {Save, SaveAsOntoTheOpenFile, CloseQuery}) {
    for (Answer answer : {Replace, KeepAndSaveElsewhere, KeepAndCancelTheDialog, CancelTheQuestion}) {
      SCOPED_TRACE(std::to_string(cmd) + " " + std::to_string(answer));
      fs::remove(other);
      OpenEdited(w, file);
      WriteDiagram(file, 9);  // the other editor's save
      messages_.Calls.clear();
      messages_.Answers.clear();
      dialogs_.Files.clear();
      if (cmd == SaveAsOntoTheOpenFile) {
        dialogs_.Files.push_back({.Ok = true, .Files = {file}, .FilterIndex = 1});
        messages_.Answers.push_back(platform::mrYes);  // "This file already exists."
      }
      if (cmd == CloseQuery) messages_.Answers.push_back(platform::mrYes);  // save the changes
      messages_.Answers.push_back(answer == Replace             ? platform::mrYes
                                  : answer == CancelTheQuestion ? platform::mrCancel
                                                                : platform::mrNo);
      if (answer == KeepAndSaveElsewhere) dialogs_.Files.push_back({.Ok = true, .Files = {other}, .FilterIndex = 1});
      if (answer == KeepAndCancelTheDialog) dialogs_.Files.push_back({.Ok = false});
      bool done = false;
      if (cmd == Save) done = w.SaveCommand();
      if (cmd == SaveAsOntoTheOpenFile) done = w.SaveDiagramAs(file);
      if (cmd == CloseQuery) done = w.FormCloseQuery();
      const bool saved = answer == Replace || answer == KeepAndSaveElsewhere;
      EXPECT_EQ(done, saved);
      const std::vector<std::string> said = Messages();
      EXPECT_NE(std::find(said.begin(), said.end(),
                          file + "\r\nThe file has been changed by another program since it was opened.\r\n\r\n"
                                 "Do you want to replace it?\r\n(No keeps it, and lets you save under another name.)"),
                said.end());
      EXPECT_EQ(DiagramA3(file), answer == Replace ? 5 : 9);
      EXPECT_EQ(DiagramA3(other), answer == KeepAndSaveElsewhere ? 5 : -1);
      EXPECT_EQ(ProgramSettings.Modified, !saved);
      EXPECT_EQ(ProgramSettings.CurrentFile, answer == KeepAndSaveElsewhere ? other : file);
      EXPECT_EQ(Caption(),
                "Chess Dravik 2.21 - " + platform::ExtractFileName(ProgramSettings.CurrentFile) + (saved ? "" : "*"));
    }
  }
  // What this editor wrote last is what it checks against: its own saves ask nothing.
  messages_.Calls.clear();
  ProgramSettings.Modified = false;
  w.OpenChessFile(file);
  for (int piece : {3, 4}) {
    w.qxChessBrd1->SetPiece(0, 2, piece);
    w.EditEnding();
    EXPECT_TRUE(w.SaveCommand());
  }
  EXPECT_EQ(DiagramA3(file), 4);
  EXPECT_TRUE(messages_.Calls.empty());
}

// The open file deleted, renamed or changed since it was opened, or its folder renamed: Save says which, and the
// question about it comes once in a save, also when No leads to Save As onto the same name.
TEST_F(SaveTest, AFileGoneOrChangedSinceItWasOpenedIsSaidSoAndAskedOnce) {
  TfrmCDravik& w = Start();
  const std::string sub = dir_ / "sub", file = sub + "/f.zdg", other = dir_ / "other.zdg";
  const std::string deleted = file +
                              "\r\nThe file has been deleted or renamed since it was opened.\r\n\r\n"
                              "Save it again under this name?\r\n(No lets you save under another name.)";
  const std::string changed = file +
                              "\r\nThe file has been changed by another program since it was opened."
                              "\r\n\r\nDo you want to replace it?\r\n(No keeps it, and lets you save under "
                              "another name.)";
  const std::string folder = file + "\r\nThe folder \"" + sub +
                             "\" has been deleted or renamed since the file was "
                             "opened.\r\n\r\nDo you want to save it under another name?";
  const std::string replace = file + "\r\nThis file already exists.\r\n\r\nReplace existing file?";
  enum Meanwhile { Deleted, Renamed, Changed, FolderRenamed };
  struct Case {
    const char* what;
    Meanwhile meanwhile;
    std::vector<int> answers;
    std::string saveAs;  // the name given in Save As, "" for no dialog
    std::vector<std::string> asked;
    std::string written;  // where the rook on a3 is afterwards
  } cases[] = {
      {"deleted, saved again", Deleted, {platform::mrYes}, "", {deleted}, file},
      {"renamed, saved again", Renamed, {platform::mrYes}, "", {deleted}, file},
      {"deleted, Save As onto its name", Deleted, {platform::mrNo}, file, {deleted}, file},
      {"changed, Save As onto its name", Changed, {platform::mrNo, platform::mrYes}, file, {changed, replace}, file},
      {"folder renamed, saved elsewhere", FolderRenamed, {platform::mrYes}, other, {folder}, other},
      {"folder renamed, not saved", FolderRenamed, {platform::mrNo}, "", {folder}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sub);
    fs::remove_all(dir_ / "moved");
    fs::remove(other);
    fs::create_directories(sub);
    OpenEdited(w, file);
    if (c.meanwhile == Deleted) fs::remove(file);
    if (c.meanwhile == Renamed) fs::rename(file, sub + "/g.zdg");
    if (c.meanwhile == Changed) WriteDiagram(file, 9);
    if (c.meanwhile == FolderRenamed) fs::rename(sub, dir_ / "moved");
    messages_.Calls.clear();
    messages_.Answers.assign(c.answers.begin(), c.answers.end());
    dialogs_.Files.clear();
    if (!c.saveAs.empty()) dialogs_.Files.push_back({true, {c.saveAs}, 1});
    EXPECT_EQ(w.SaveCommand(), !c.written.empty());
    EXPECT_EQ(Messages(), c.asked);
    EXPECT_TRUE(dialogs_.Files.empty());  // the dialog came when it was meant to
    if (!c.written.empty()) {
      EXPECT_EQ(DiagramA3(c.written), 5);
      EXPECT_EQ(ProgramSettings.CurrentFile, c.written);
      EXPECT_FALSE(ProgramSettings.Modified);
    } else {
      EXPECT_TRUE(ProgramSettings.Modified);
      EXPECT_FALSE(fs::exists(sub));
    }
  }
}

// File names are bytes: the names a real disk has go through Save As as they are. Each case saves the
// diagram (a rook on a3) with Enter in the dialog, after typing over the name where Typed is given.
struct NameCase {
  const char* Label;
  std::string Current;   // the diagram's own file (opened first), "" for an untitled one
  std::string Typed;     // typed into the name field (UTF-8), "" to press Enter on what is proposed
  std::string Proposed;  // the name field when the dialog opens (UTF-8)
  std::string Written;   // the file written, "" for none
  bool Question;         // the replace question comes (and is answered Yes)
};

TEST_F(SaveTest, SaveAsKeepsTheNameTheDiskHas) {
  TfrmCDravik& w = Start();
  const std::string latin1 = "caf\xe9.zdg";
  const std::string lookAlike = "caf\xef\xbf\xbd.zdg";  // the same name read as UTF-8 and written back
  const NameCase cases[] = {
      {"Latin-1 byte", latin1, "", lookAlike, latin1, true},
      {"quotes typed", "", "my \"best\" game.zdg", "", "my \"best\" game.zdg", false},
      {"blank", "my game.zdg", "", "my game.zdg", "my game.zdg", true},
      {"percent", "100%.zdg", "", "100%.zdg", "100%.zdg", true},
      {"leading minus", "-reverse.zdg", "", "-reverse.zdg", "-reverse.zdg", true},
      {"option-like name with quotes typed", "", "-a b'\"%$x", "", "-a b'\"%$x.zdg", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.Label);
    w.mnuFileNewClick();
    if (!c.Current.empty()) {
      WriteDiagram(dir_ / c.Current, 0);
      w.OpenChessFile(dir_ / c.Current);
      ASSERT_EQ(ProgramSettings.CurrentFile, dir_ / c.Current);
    } else {
      platform::SetDialogFolder(*w.SaveDlgZDG, dir_.Path());
      platform::SetDialogFileName(*w.SaveDlgZDG, "");
    }
    if (c.Current == latin1) WriteDiagram(dir_ / lookAlike, 0);
    w.qxChessBrd1->SetPiece(0, 2, 5);
    w.EditEnding();
    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes};
    dialogs_.Shown.clear();
    dialogs_.Files = {{true, {}, 0, c.Typed}};
    w.mnuFileSaveAsClick();
    EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{dir_ / c.Proposed});
    const std::string written = dir_ / c.Written;
    EXPECT_EQ(Messages(),
              c.Question
                  ? std::vector<std::string>{written + "\r\nThis file already exists.\r\n\r\nReplace existing file?"}
                  : std::vector<std::string>{});
    EXPECT_EQ(DiagramA3(written), 5);
    EXPECT_EQ(ProgramSettings.CurrentFile, written);
    EXPECT_EQ(ProgramSettings.ZDGFiles.front(), written);
    if (c.Current == latin1) {
      EXPECT_EQ(DiagramA3(dir_ / lookAlike), 0);  // the look-alike is another file, left alone
      EXPECT_EQ(std::count(ProgramSettings.ZDGFiles.begin(), ProgramSettings.ZDGFiles.end(), dir_ / lookAlike), 0);
    }
  }
  // Nothing else was written: every file in the folder is one of the cases'.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.Path()))
    if (e.path().extension() == ".zdg") names.insert(e.path().filename().string());
  for (const NameCase& c : cases) {
    names.erase(c.Written);
    names.erase(c.Current);
  }
  names.erase(lookAlike);
  EXPECT_EQ(names, std::set<std::string>{});
}

// A folder whose name Qt's dialog cannot show: the dialog cannot go there, so Save As says so and proposes no
// name; Enter then writes nothing into the folder the dialog shows.
TEST_F(SaveTest, SaveAsOfADiagramInAFolderTheDialogCannotShowSaysSo) {
  TfrmCDravik& w = Start();
  const std::string folder = dir_ / "dir\xe9";
  fs::create_directory(folder);
  fs::create_directory(dir_ / "last");
  WriteDiagram(folder + "/in.zdg", 0);
  platform::SetDialogFolder(*w.SaveDlgZDG, dir_ / "last");
  platform::SetDialogFileName(*w.SaveDlgZDG, "in.zdg");  // the name of its last use
  w.OpenChessFile(folder + "/in.zdg");
  w.qxChessBrd1->SetPiece(0, 2, 5);
  w.EditEnding();
  messages_.Calls.clear();
  dialogs_.Files = {{true, {}, 0, ""}};
  EXPECT_FALSE(w.SaveDiagramAs(ProgramSettings.CurrentFile));
  EXPECT_EQ(Messages(), std::vector<std::string>{FolderNotShownText(folder + "/")});
  EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{dir_ / "last/"});
  EXPECT_FALSE(fs::exists(dir_ / "last/in.zdg"));
  EXPECT_EQ(DiagramA3(folder + "/in.zdg"), 0);
  EXPECT_TRUE(ProgramSettings.Modified);
  // Save writes to the diagram's own file, without the dialog.
  w.mnuFileSaveClick();
  EXPECT_EQ(DiagramA3(folder + "/in.zdg"), 5);
}

// The table of names and folders through the main window's file dialogs: Save As, Save as Image, Save as EPD
// and Open. What each proposes is what the command itself leaves for its next run (the open diagram for Save
// As, the last name for the others); a remembered folder is the one the settings hold at the start.
TEST_F(SaveTest, EveryDialogProposesAndTakesTheNamesAsTheyAre) {
  testutil::HomeOfATest home;
  struct Dialog {
    const char* Name;
    const char* Ext;
    const char* Setting;  // the remembered folder
    bool Opens;
  } const dialogs[] = {{"SaveDlgZDG", ".zdg", "SaveZDGPath", false},
                       {"QXSaveDialog1", ".gif", "SavePath", false},
                       {"SaveDialog2", ".epd", "SaveEPDPath", false},
                       {"OpenDialog1", ".zdg", "OpenPath", true}};
  for (const Dialog& d : dialogs) {
    for (const apptest::TFileNameCase& c : apptest::FileNameCases(d.Ext)) {
      SCOPED_TRACE(std::string(d.Name) + ": " + c.Label);
      const std::string name = d.Name;
      // Open and Save as EPD propose no name of a file in a folder the dialog cannot show: their names come
      // from the dialog itself.
      if (c.Kind == c.Proposed && (d.Opens || (c.FolderNotShown && name != "SaveDlgZDG"))) continue;
      fs::remove_all(dir_ / "t");
      fs::create_directories(dir_ / "t/d\xe9");
      const std::string folder = dir_ / "t";
      FreeApplicationWindows();
      ProgramSettings = TProgramSettings();
      for (const auto& e : fs::directory_iterator(home.Path())) fs::remove_all(e.path());
      // The dialogs are in the test's folder for what is typed there, else in the home folder.
      for (const Dialog& other : dialogs)
        StoreString(RegMainKey, other.Setting, c.Kind == c.Typed ? folder : home.Path());
      if (c.Kind == c.Remembered) StoreString(RegMainKey, d.Setting, folder + "/" + c.Path);
      TfrmCDravik& w = Start();
      const std::string proposed = folder + "/" + c.Path;
      const std::string lookAlike = folder + "/pos\xef\xbf\xbd" + d.Ext;
      const std::string taken = c.Taken.empty() ? "" : home.Resolve(folder, c.Taken);
      if (c.Kind == c.Proposed) {
        Write(proposed, "old");
        if (name == "SaveDlgZDG") {
          WriteDiagram(proposed, 0);
          w.OpenChessFile(proposed);
        } else if (name == "QXSaveDialog1") {
          w.QXSaveDialog1->FileName = proposed;
        } else {
          ProposeFile(*w.SaveDialog2, proposed);
        }
        Write(lookAlike, "theirs");
      }
      const std::string before = c.Kind == c.Proposed ? Read(proposed) : "";
      if (d.Opens && !taken.empty()) {
        WriteDiagram(taken, 5);
      } else if (!d.Opens) {
        w.qxChessBrd1->SetPiece(0, 2, 5);
        w.EditEnding();
      }
      messages_.Calls.clear();
      messages_.Answers = {platform::mrYes};
      dialogs_.Shown.clear();
      dialogs_.Asked.clear();
      dialogs_.Files = {{true, {}, 0, c.Kind == c.Typed ? c.Path : ""}};
      if (name == "SaveDialog2" && !taken.empty()) OnModal<TfrmPosData>([](TfrmPosData& p) { p.btnOK->click(); });
      if (name == "SaveDlgZDG") w.mnuFileSaveAsClick();
      if (name == "QXSaveDialog1") w.spbSaveImgClick();
      if (name == "SaveDialog2") w.mnuFileSaveEPDClick();
      if (name == "OpenDialog1") w.mnuFileOpenClick();
      EXPECT_EQ(dialogs_.Asked, std::vector<std::string>{name});
      EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{c.Shown.rfind("~/", 0) == 0 ? home.Resolve(folder, c.Shown)
                                                                                     : folder + "/" + c.Shown});
      std::vector<std::string> said;
      if (c.FolderNotShown) said.push_back(FolderNotShownText(platform::ExtractFilePath(proposed)));
      if (c.Kind == c.Proposed && !taken.empty() && name != "SaveDialog2")
        said.push_back(taken + "\r\nThis file already exists.\r\n\r\nReplace existing file?");
      EXPECT_EQ(Messages(), said);
      if (d.Opens) {
        EXPECT_EQ(ProgramSettings.CurrentFile, taken);
        if (!taken.empty()) {
          EXPECT_EQ(w.qxChessBrd1->Squares[0][2].Piece, 5);
        }
      } else if (taken.empty()) {
        if (c.Kind == c.Proposed) {  // nothing written
          EXPECT_EQ(Read(proposed), before);
        }
        EXPECT_TRUE(fs::is_empty(home.Path()));
      } else if (name == "SaveDlgZDG") {
        EXPECT_EQ(DiagramA3(taken), 5);
      } else if (name == "QXSaveDialog1") {
        EXPECT_EQ(Read(taken).substr(0, 3), "GIF");
      } else {
        EXPECT_EQ(Read(taken).rfind(before, 0), 0u);
        EXPECT_NE(Read(taken).find(";"), std::string::npos) << "no position appended";
      }
      if (c.Kind == c.Proposed) {  // the look-alike is another file
        EXPECT_EQ(Read(lookAlike), "theirs");
      }
    }
  }
}

// ---- Reopen ----

class ReopenTest : public CommandTest {
 protected:
  static std::vector<std::string> Items(QMenu* m) {
    std::vector<std::string> r;
    // A separator shows as a plain line: one with a text would show it beside the line.
    for (QAction* a : m->actions())
      r.push_back(a->objectName().toStdString() + "|" +
                  (a->isSeparator() && a->text().isEmpty() ? "(line)" : a->text().toStdString()));
    return r;
  }
};

TEST_F(ReopenTest, ItemsPerListWithSeparatorsAndLabels) {
  TfrmCDravik& w = Start();
  struct Case {
    int Z, P, E;
    std::vector<std::string> Expected;  // object name | caption
  };
  const Case cases[] = {
      {2,
       0,
       1,
       {"mnuFileHistZDG1|&0  /z1", "mnuFileHistZDG2|&1  /z2", "mnuFileHistBar2|(line)", "mnuFileHistEPD1|&2  /e1"}},
      {0, 1, 1, {"mnuFileHistPGN1|&0  /p1", "mnuFileHistBar2|(line)", "mnuFileHistEPD1|&1  /e1"}},
      {1, 1, 0, {"mnuFileHistZDG1|&0  /z1", "mnuFileHistBar1|(line)", "mnuFileHistPGN1|&1  /p1"}},
      {0, 0, 2, {"mnuFileHistEPD1|&0  /e1", "mnuFileHistEPD2|&1  /e2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected.front());
    auto fill = [](int n, const char* prefix) {
      std::vector<std::string> v;
      for (int i = 1; i <= n; ++i) v.push_back(std::string("/") + prefix + std::to_string(i));
      return v;
    };
    ProgramSettings.ZDGFiles = fill(c.Z, "z");
    ProgramSettings.PGNFiles = fill(c.P, "p");
    ProgramSettings.EPDFiles = fill(c.E, "e");
    w.mnuFileClick();
    EXPECT_TRUE(w.mnuFileReopen->menuAction()->isEnabled());
    EXPECT_EQ(Items(w.mnuFileReopen), c.Expected);
  }
  // Full lists: labels run up to F; hints name the kind.
  ProgramSettings.ZDGFiles = {"/1", "/2", "/3", "/4", "/5", "/6"};
  ProgramSettings.PGNFiles = {"/7", "/8", "/9", "/10", "/11"};
  ProgramSettings.EPDFiles = {"/12", "/13", "/14", "/15", "/16"};
  w.mnuFileClick();
  const QList<QAction*> all = w.mnuFileReopen->actions();
  ASSERT_EQ(all.size(), 18);
  EXPECT_EQ(all[0]->statusTip().toStdString(), "Open the chess diagram /1");
  EXPECT_EQ(all[7]->text().toStdString(), "&6  /7");
  EXPECT_EQ(all[7]->statusTip().toStdString(), "Open the pgn file /7");
  EXPECT_EQ(all[11]->text().toStdString(), "&A  /11");
  EXPECT_EQ(all[17]->text().toStdString(), "&F  /16");
  EXPECT_EQ(all[17]->statusTip().toStdString(), "Open the epd file /16");
  // Empty lists or a browser holding a file: Reopen disabled.
  ProgramSettings.ArchiveOpen = true;
  w.mnuFileClick();
  EXPECT_FALSE(w.mnuFileReopen->menuAction()->isEnabled());
  EXPECT_FALSE(w.mnuFileOpen->isEnabled());
  ProgramSettings.ArchiveOpen = false;
  ProgramSettings.ZDGFiles.clear();
  ProgramSettings.PGNFiles.clear();
  ProgramSettings.EPDFiles.clear();
  w.mnuFileClick();
  EXPECT_FALSE(w.mnuFileReopen->menuAction()->isEnabled());
  EXPECT_TRUE(w.mnuFileOpen->isEnabled());
}

// Each item opens its own path: one with "&" is shown and opened as it is, and paths that differ only in
// letter case stay two entries.
TEST_F(ReopenTest, ItemsOpenTheirOwnPath) {
  TfrmCDravik& w = Start();
  const std::string amp = dir_ / "Tom & Jerry.zdg";
  const std::string lower = dir_ / "case.zdg", upper = dir_ / "CASE.zdg";
  WriteDiagram(amp, 4);
  WriteDiagram(lower, 3);
  WriteDiagram(upper, 2);
  for (const std::string& p : {amp, lower, upper}) w.OpenChessFile(p);
  EXPECT_EQ(ProgramSettings.ZDGFiles, (std::vector<std::string>{upper, lower, amp}));
  w.mnuFileClick();
  const QList<QAction*> items = w.mnuFileReopen->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[2]->text().toStdString(), "&2  " + dir_.Path() + "/Tom && Jerry.zdg");
  // The oldest item each time: the "&" path, then the two spellings.
  for (int piece : {4, 3, 2}) {
    SCOPED_TRACE(piece);
    w.mnuFileClick();
    w.mnuFileReopen->actions()[2]->trigger();
    EXPECT_EQ(w.qxChessBrd1->Squares[0][2].Piece, piece);
  }
  EXPECT_TRUE(messages_.Calls.empty());
  // A browser holding a file refuses Reopen even when the item is reached.
  ProgramSettings.ArchiveOpen = true;
  w.FileHistClick(lower);
  EXPECT_EQ(ProgramSettings.CurrentFile, upper);
}

// A name that is not UTF-8 (a Latin-1 "café") shows one way wherever the editor shows it: read as
// Windows-1252, as in its messages, in the three windows' titles and in the Reopen list.
TEST_F(ReopenTest, ANameThatIsNotUtf8ShowsOneWayInEveryTitleAndItem) {
  TfrmCDravik& w = Start();
  const std::string shown = "caf\xc3\xa9";  // "café" in UTF-8
  WriteDiagram(dir_ / "caf\xe9.zdg", 4);
  Write(dir_ / "caf\xe9.pgn", kPGN);
  Write(dir_ / "caf\xe9.epd", kEPD);
  w.OpenChessFile(dir_ / "caf\xe9.zdg");
  ASSERT_EQ(ProgramSettings.CurrentFile, dir_ / "caf\xe9.zdg");
  EXPECT_EQ(Caption(), "Chess Dravik 2.21 - " + shown + ".zdg");
  w.qxChessBrd1->SetPiece(0, 2, 5);
  w.EditEnding();
  EXPECT_EQ(Caption(), "Chess Dravik 2.21 - " + shown + ".zdg*");
  w.OpenChessFile(dir_ / "caf\xe9.pgn");
  ASSERT_TRUE(frmPGN->isVisible());
  EXPECT_EQ(frmPGN->windowTitle().toStdString(), "PGN Archive: " + dir_.Path() + "/" + shown + ".pgn");
  frmPGN->close();
  w.OpenChessFile(dir_ / "caf\xe9.epd");
  ASSERT_TRUE(frmEPD->isVisible());
  EXPECT_EQ(frmEPD->windowTitle().toStdString(), "EPD Archive: " + dir_.Path() + "/" + shown + ".epd");
  ASSERT_TRUE(frmEPD->CloseQuery());
  w.mnuFileClick();
  std::vector<std::string> items;
  for (QAction* a : w.mnuFileReopen->actions())
    if (!a->isSeparator()) items.push_back(a->text().toStdString() + "|" + a->statusTip().toStdString());
  const std::string d = dir_.Path() + "/" + shown;
  EXPECT_EQ(items, (std::vector<std::string>{"&0  " + d + ".zdg|Open the chess diagram " + d + ".zdg",
                                             "&1  " + d + ".pgn|Open the pgn file " + d + ".pgn",
                                             "&2  " + d + ".epd|Open the epd file " + d + ".epd"}));
  EXPECT_TRUE(messages_.Calls.empty());
}

// ---- Open, drops and a browser holding a file ----

class DropTest : public CommandTest {};

TEST_F(DropTest, FirstDroppedFileOpensOrTheOpenBrowserIsNamed) {
  TfrmCDravik& w = Start();
  WriteDiagram(dir_ / "one.zdg", 4);
  WriteDiagram(dir_ / "two.zdg", 3);
  w.DropFileTarget1Drop({dir_ / "one.zdg", dir_ / "two.zdg"});
  EXPECT_EQ(ProgramSettings.CurrentFile, dir_ / "one.zdg");
  EXPECT_EQ(ProgramSettings.ZDGFiles, std::vector<std::string>{dir_ / "one.zdg"});

  Write(dir_ / "a.epd", kEPD);
  Write(dir_ / "a.pgn", kPGN);
  for (const char* kind : {"EPD", "PGN"}) {
    SCOPED_TRACE(kind);
    w.OpenChessFile(dir_ / (std::string("a.") + (kind[0] == 'E' ? "epd" : "pgn")));
    ASSERT_TRUE(ProgramSettings.ArchiveOpen);
    messages_.Calls.clear();
    w.DropFileTarget1Drop({dir_ / "two.zdg", dir_ / "one.zdg"});
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_EQ(messages_.Calls[0].Msg,
              "Cannot open:\r\n" + dir_ / "two.zdg" + ".\r\n\r\nPlease close the " + kind + " window first.");
    EXPECT_EQ(messages_.Calls[0].Type, platform::mtInformation);
    EXPECT_EQ(ProgramSettings.CurrentFile, dir_ / "one.zdg");
    // Neither F7 nor the command itself runs the Open dialog while the browser holds its file.
    QApplication::setActiveWindow(&w);
    QTest::keyClick(&w, Qt::Key_F7);
    w.mnuFileOpenClick();
    EXPECT_TRUE(dialogs_.Asked.empty());
    frmEPD->close();
    frmPGN->close();
    EXPECT_FALSE(ProgramSettings.ArchiveOpen);
    EXPECT_TRUE(w.spbOpenFile->isEnabled());
  }
}

// What a drag carries decides at once whether the board panel takes it: only local files (a folder among
// them) are taken, and of those the first is opened; web links alone are refused all the way to the drop.
TEST_F(DropTest, OnlyLocalFilesAreTakenAtTheDrag) {
  TfrmCDravik& w = Start();
  WriteDiagram(dir_ / "one.zdg", 4);
  fs::create_directory(dir_ / "games");
  const QUrl web("https://example.org/one.zdg");
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString(dir_ / "one.zdg"));
  const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(dir_ / "games"));
  struct Case {
    const char* Label;
    QList<QUrl> Urls;
    Qt::DropActions Actions;
    bool Taken;
    std::string Message;  // the message the drop shows, "" for none
  } cases[] = {
      {"web link", {web}, Qt::CopyAction, false, ""},
      {"local file", {file}, Qt::CopyAction, true, ""},
      {"web link, then a file", {web, file}, Qt::CopyAction, true, ""},
      {"file that can only be moved", {file}, Qt::MoveAction, false, ""},
      {"folder", {folder}, Qt::CopyAction, true, dir_ / "games" + "\r\nis a folder, not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    ProgramSettings.Modified = false;
    w.mnuFileNewClick();
    messages_.Calls.clear();
    QMimeData data;
    data.setUrls(c.Urls);
    QDragEnterEvent enter(QPoint(5, 5), c.Actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(!c.Taken);
    QApplication::sendEvent(w.pnlBoard, &enter);
    EXPECT_EQ(enter.isAccepted(), c.Taken);
    if (c.Taken) {
      QDragMoveEvent move(QPoint(6, 6), c.Actions, &data, Qt::LeftButton, Qt::NoModifier);
      move.setAccepted(false);
      QApplication::sendEvent(w.pnlBoard, &move);
      EXPECT_TRUE(move.isAccepted());
    }
    // A refused drag gets no drop; one that comes all the same opens nothing.
    QDropEvent drop(QPointF(6, 6), c.Actions, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(w.pnlBoard, &drop);
    if (c.Taken) {
      EXPECT_TRUE(drop.isAccepted());
    }
    QCoreApplication::processEvents();  // the file opens once the drop is over
    const bool opened = c.Taken && c.Message.empty();
    EXPECT_EQ(ProgramSettings.CurrentFile, opened ? dir_ / "one.zdg" : "");
    EXPECT_EQ(Messages(), c.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Message});
  }
}

// A dropped file URL names bytes: its percent-encoding is undone byte by byte, so a Latin-1 name opens that
// file, also with a file beside it whose name reads the same.
TEST_F(DropTest, APercentEncodedLatin1NameOpensThatFile) {
  TfrmCDravik& w = Start();
  WriteDiagram(dir_ / "only\xe9.zdg", 4);
  WriteDiagram(dir_ / "only\xef\xbf\xbd.zdg", 3);
  WriteDiagram(dir_ / "a b%c.zdg", 2);
  const QByteArray folder = QUrl::fromLocalFile(QString::fromStdString(dir_.Path())).toEncoded();
  const struct {
    const char* Encoded;
    std::string Opened;
    int Piece;
  } cases[] = {{"/only%E9.zdg", dir_ / "only\xe9.zdg", 4},
               {"/only%EF%BF%BD.zdg", dir_ / "only\xef\xbf\xbd.zdg", 3},
               {"/a%20b%25c.zdg", dir_ / "a b%c.zdg", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Encoded);
    ProgramSettings.Modified = false;
    w.mnuFileNewClick();
    messages_.Calls.clear();
    QMimeData data;
    data.setData("text/uri-list", folder + c.Encoded + "\r\n");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.pnlBoard, &enter);
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.pnlBoard, &drop);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ProgramSettings.CurrentFile, c.Opened);
    EXPECT_EQ(w.qxChessBrd1->Squares[0][2].Piece, c.Piece);
  }
}

// The command line: a file named like one of the toolkit's options is a file when it is there, and every
// argument after "--" is one; the toolkit keeps its own options with their values.
TEST_F(DropTest, CommandLineFilesNamedLikeOptions) {
  const std::string cwd = fs::current_path().string();
  fs::current_path(dir_.Path());
  Write("-reverse", "a diagram");
  Write("--", "a diagram");  // the separator all the same
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Toolkit, Files;
  } cases[] = {
      {{"dravik", "-reverse"}, {"dravik"}, {"-reverse"}},
      {{"dravik", "--", "-style", "-x.zdg"}, {"dravik"}, {"-style", "-x.zdg"}},
      {{"dravik", "--", "-reverse"}, {"dravik"}, {"-reverse"}},
      {{"dravik", "--", "--"}, {"dravik"}, {"--"}},
      {{"dravik", "-style", "fusion", "--", "x.zdg"}, {"dravik", "-style", "fusion"}, {"x.zdg"}},
      {{"dravik", "-style", "fusion", "a.zdg"}, {"dravik", "-style", "fusion"}, {"a.zdg"}},
      {{"dravik", "-nograb", "--style=fusion", "b.pgn", "-"}, {"dravik", "-nograb", "--style=fusion"}, {"b.pgn", "-"}},
  };
  for (const auto& c : cases) {
    const TCommandLine line = SplitCommandLine(c.Args);
    EXPECT_EQ(line.Toolkit, c.Toolkit);
    EXPECT_EQ(line.Files, c.Files);
  }
  fs::current_path(cwd);
}

TEST_F(DropTest, OpenDialogOpensTheFileAndKeepsItsFolder) {
  TfrmCDravik& w = Start();
  fs::create_directory(dir_ / "games");
  Write(dir_ / "games/a.pgn", kPGN);
  dialogs_.Files = {{.Ok = true, .Files = {dir_ / "games/a.pgn"}, .FilterIndex = 1}};
  w.mnuFileOpenClick();
  EXPECT_EQ(dialogs_.Asked, std::vector<std::string>{"OpenDialog1"});
  EXPECT_TRUE(frmPGN->isVisible());
  EXPECT_EQ(frmPGN->PGN.GameCount(), 1);
  EXPECT_EQ(ProgramSettings.OpenPath, dir_.Path() + "/games/");
  EXPECT_EQ(w.OpenDialog1->directory().absolutePath().toStdString(), dir_.Path() + "/games");
}

// The browser load lets pending events run: the window closing meanwhile ends the load, and no other
// command can start inside it.
TEST_F(DropTest, BrowserLoadPumpIsGuarded) {
  TfrmCDravik& w = Start();
  Write(dir_ / "a.pgn", kPGN);
  WriteDiagram(dir_ / "b.zdg", 4);
  timing_.OnProcessMessages = [&]() {
    timing_.OnProcessMessages = nullptr;
    w.OpenChessFile(dir_ / "b.zdg");
    w.DropFileTarget1Drop({dir_ / "b.zdg"});
    QApplication::setActiveWindow(&w);
    QTest::keyClick(&w, Qt::Key_F7);
  };
  w.OpenChessFile(dir_ / "a.pgn");
  EXPECT_TRUE(frmPGN->isVisible());
  EXPECT_TRUE(ProgramSettings.CurrentFile.empty());
  EXPECT_TRUE(dialogs_.Asked.empty());
  EXPECT_TRUE(messages_.Calls.empty());
  frmPGN->close();

  Write(dir_ / "b.pgn", std::string(kPGN) + kPGN);
  ProgramSettings.Modified = false;  // the browser drove the board; closing asks nothing now
  timing_.OnProcessMessages = [&]() {
    timing_.OnProcessMessages = nullptr;
    w.close();
  };
  w.OpenChessFile(dir_ / "b.pgn");
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(frmPGN->isVisible());
  EXPECT_FALSE(ProgramSettings.ArchiveOpen);
  EXPECT_NE(frmPGN->PGN.GameCount(), 2);  // not loaded
  EXPECT_FALSE(Has(ProgramSettings.PGNFiles, dir_ / "b.pgn"));
}

// ---- Save as EPD ----

class EPDLineTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    board_.ClearPieces();
    dialog_ = std::make_unique<TfrmPosData>();
  }
  std::string Line() {
    dialog_->Prepare(board_);
    return dialog_->EPDLine(board_);
  }
  TqxChessBrd board_;
  std::unique_ptr<TfrmPosData> dialog_;
};

TEST_F(EPDLineTest, StartingPositionWithEverythingLeftAsOffered) {
  board_.SetStartPosition();
  EXPECT_EQ(Line(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -;");
}

TEST_F(EPDLineTest, CastlingBoxesFollowKingsAndRooksOnTheirHomeSquares) {
  struct Case {
    const char* Label;
    std::vector<std::array<int, 3>> Pieces;  // file, rank, code
    bool WK, WQ, BK, BQ;
  };
  const Case cases[] = {
      {"all home", {{4, 0, 1}, {7, 0, 5}, {0, 0, 5}, {4, 7, 7}, {7, 7, 11}, {0, 7, 11}}, true, true, true, true},
      {"king moved", {{3, 0, 1}, {7, 0, 5}, {0, 0, 5}, {4, 7, 7}, {7, 7, 11}}, false, false, true, false},
      {"rook swapped colour", {{4, 0, 1}, {7, 0, 11}, {0, 0, 5}}, false, true, false, false},
      {"cross on a rook square", {{4, 7, 7}, {7, 7, 15}, {0, 7, 11}}, false, false, false, true},
      {"empty board", {}, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    board_.ClearPieces();
    for (auto p : c.Pieces) board_.SetPiece(p[0], p[1], p[2]);
    dialog_->Prepare(board_);
    const bool expected[4] = {c.WK, c.WQ, c.BK, c.BQ};
    QCheckBox* boxes[4] = {dialog_->chkWhiteKingSide, dialog_->chkWhiteQueenSide, dialog_->chkBlackKingSide,
                           dialog_->chkBlackQueenSide};
    std::string letters;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(boxes[i]->isChecked(), expected[i]) << i;
      EXPECT_EQ(boxes[i]->isEnabled(), expected[i]) << i;
      if (expected[i]) letters += "KQkq"[i];
    }
    const std::string line = dialog_->EPDLine(board_);
    EXPECT_NE(line.find(" w " + (letters.empty() ? "-" : letters) + " "), std::string::npos) << line;
  }
}

TEST_F(EPDLineTest, EnPassantNeedsTheDoubleSteppedPawn) {
  struct Case {
    bool Checked;
    const char* Text;
    bool White;
    bool Pawn;  // black pawn on the fifth rank, white pawn on the fourth, of file e
    const char* Field;
  };
  const Case cases[] = {
      {true, "E6", true, true, "e6"}, {true, "e6", true, true, "e6"},  {true, "e6", true, false, "-"},
      {true, "e6", false, true, "-"}, {true, "e3", false, true, "e3"}, {true, "e3", false, false, "-"},
      {true, "e3", true, true, "-"},  {true, "x6", true, true, "-"},   {true, "e", true, true, "-"},
      {false, "e6", true, true, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + (c.White ? " white" : " black") + (c.Pawn ? " pawn" : "") +
                 (c.Checked ? "" : " unchecked"));
    board_.ClearPieces();
    if (c.Pawn) {
      board_.SetPiece(4, 4, 12);
      board_.SetPiece(4, 3, 6);
    }
    dialog_->Prepare(board_);
    dialog_->chkWhiteToMove->setChecked(c.White);
    dialog_->chkEnPassant->setChecked(c.Checked);
    dialog_->edtEnPassant->setText(c.Text);
    const std::string placement = c.Pawn ? "8/8/8/4p3/4P3/8/8/8" : "8/8/8/8/8/8/8/8";
    EXPECT_EQ(dialog_->EPDLine(board_), placement + (c.White ? " w" : " b") + " - " + c.Field + ";");
  }
}

TEST_F(EPDLineTest, BestMoveAndIdAndTheEditsOwnRules) {
  dialog_->Prepare(board_);
  EXPECT_FALSE(dialog_->edtEnPassant->isEnabled());
  dialog_->chkEnPassant->setChecked(true);
  EXPECT_TRUE(dialog_->edtEnPassant->isEnabled());
  dialog_->chkEnPassant->setChecked(false);
  EXPECT_FALSE(dialog_->edtEnPassant->isEnabled());
  EXPECT_EQ(dialog_->edtGameId->maxLength(), 28);
  EXPECT_EQ(dialog_->edtEnPassant->maxLength(), 2);
  EXPECT_EQ(dialog_->edtBestMove->maxLength(), 14);
  const struct {
    const char* Best;
    const char* Id;
    const char* Tail;
  } cases[] = {
      {"  Nf3 Nc6 ", "", " bm Nf3;"},
      {"", "   ", ";"},
      {"e4", " Kasparov - Deep Blue ", " bm e4; id \"Kasparov - Deep Blue\";"},
      {"", "Caf\xc3\xa9", "; id \"Caf\xc3\xa9\";"},             // written as UTF-8
      {"Qh5\r\nQxf7", "one\ntwo", " bm Qh5; id \"one two\";"},  // line breaks become blanks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tail);
    dialog_->edtBestMove->setText(QString::fromUtf8(c.Best));
    dialog_->edtGameId->setText(QString::fromUtf8(c.Id));
    EXPECT_EQ(dialog_->EPDLine(board_), std::string("8/8/8/8/8/8/8/8 w - -") + c.Tail);
  }
  dialog_->edtGameId->setText("a\r\nb");
  EXPECT_EQ(dialog_->edtGameId->text().toStdString(), "a b");
}

TEST_F(EPDLineTest, ControlsCarryTheirHelpContexts) {
  const std::pair<QWidget*, int> cases[] = {
      {dialog_->edtGameId, 41000},        {dialog_->chkWhiteToMove, 41010},
      {dialog_->chkWhiteKingSide, 41020}, {dialog_->chkWhiteQueenSide, 41030},
      {dialog_->chkBlackKingSide, 41040}, {dialog_->chkBlackQueenSide, 41050},
      {dialog_->chkEnPassant, 41060},     {dialog_->edtEnPassant, 41070},
      {dialog_->edtBestMove, 41080},      {dialog_->btnOK, 41090},
      {dialog_->btnCancel, 41100},
  };
  for (const auto& [widget, context] : cases) EXPECT_EQ(platform::HelpContext(widget), context) << context;
}

TEST_F(EPDLineTest, AppendingStartsOnANewLine) {
  const struct {
    const char* Label;
    const char* Before;  // nullptr: no file
    const char* After;
  } cases[] = {
      {"new file", nullptr, "L;\r\n"},
      {"after a line break", "A;\r\n", "A;\r\nL;\r\n"},
      {"after a bare LF", "A;\n", "A;\nL;\r\n"},
      {"without a final line break", "A;", "A;\r\nL;\r\n"},
      // The reader reads nothing behind an end-of-file mark: the line goes before it, and the mark and what
      // follows it stay.
      {"before an end-of-file mark", "A;\r\n\x1A", "A;\r\nL;\r\n\x1A"},
      {"before a mark right behind a record",
       "A;\x1A"
       "B;\r\n",
       "A;\r\nL;\r\n\x1A"
       "B;\r\n"},
      {"before the first of two marks", "\x1A\x1A", "L;\r\n\x1A\x1A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string path = dir_ / (std::string(c.Label) + ".epd");
    if (c.Before) Write(path, c.Before);
    AppendEPDLine(path, "L;");
    EXPECT_EQ(Read(path), c.After);
  }
  fs::create_directory(dir_ / "folder.epd");
  EXPECT_THROW(AppendEPDLine(dir_ / "folder.epd", "L;"), platform::EInOutError);
}

class SaveEPDTest : public CommandTest {};

TEST_F(SaveEPDTest, ConfirmedDialogAppendsTheRecordAndCancelWritesNothing) {
  TfrmCDravik& w = Start();
  w.qxChessBrd1->SetStartPosition();
  Write(dir_ / "set.epd", "A;");
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    dialogs_.Files = {{.Ok = true, .Files = {dir_ / "set"}, .FilterIndex = 1}};
    OnModal<TfrmPosData>([ok](TfrmPosData& d) {
      EXPECT_EQ(d.windowTitle().toStdString(), "Save as EPD");
      EXPECT_TRUE(d.chkWhiteToMove->isChecked());
      d.chkWhiteToMove->setChecked(false);
      d.edtGameId->setText("g1");
      (ok ? d.btnOK : d.btnCancel)->click();
    });
    w.mnuFileSaveEPDClick();
    EXPECT_EQ(Read(dir_ / "set.epd"),
              ok ? "A;\r\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -; id \"g1\";\r\n" : "A;");
    EXPECT_EQ(ProgramSettings.EPDFiles.empty(), !ok);
    EXPECT_EQ(ProgramSettings.SaveEPDPath, dir_.Path() + "/");
  }
  EXPECT_EQ(ProgramSettings.EPDFiles, std::vector<std::string>{dir_ / "set.epd"});
  EXPECT_FALSE(ProgramSettings.Modified);  // the diagram itself is not saved
  // A failed write leaves the file alone and the list as it was.
  Write(dir_ / "locked.epd", "B;");
  fs::permissions(dir_ / "locked.epd", fs::perms::owner_read);
  dialogs_.Files = {{.Ok = true, .Files = {dir_ / "locked.epd"}, .FilterIndex = 1}};
  OnModal<TfrmPosData>([](TfrmPosData& d) { d.btnOK->click(); });
  EXPECT_THROW(w.mnuFileSaveEPDClick(), platform::EInOutError);
  EXPECT_EQ(ProgramSettings.EPDFiles.size(), 1u);
  EXPECT_EQ(Read(dir_ / "locked.epd"), "B;");
  // The dialog cancelled: no position dialog at all.
  dialogs_.Files = {{.Ok = false}};
  w.mnuFileSaveEPDClick();
  EXPECT_EQ(dialogs_.Asked.size(), 4u);
}

// A suite made on another system ends in an end-of-file mark: the position goes before it, the EPD window lists
// it, and the window's save keeps it and the mark with what follows it.
TEST_F(SaveEPDTest, APositionAddedToASuiteEndingInTheMarkIsListedAndKept) {
  TfrmCDravik& w = Start();
  w.qxChessBrd1->SetStartPosition();
  const std::string path = dir_ / "suite.epd";
  const std::string tail =
      "\x1A"
      "8/8/8/8/8/8/8/K6k w - -;\r\n";
  Write(path, std::string("4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"one\";\r\n") + tail);
  dialogs_.Files = {{.Ok = true, .Files = {path}, .FilterIndex = 1}};
  OnModal<TfrmPosData>([](TfrmPosData& d) {
    d.edtGameId->setText("added");
    d.btnOK->click();
  });
  w.mnuFileSaveEPDClick();
  const std::string added = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -; id \"added\";\r\n";
  EXPECT_EQ(Read(path), "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"one\";\r\n" + added + tail);

  w.OpenChessFile(path);
  ASSERT_TRUE(frmEPD->isVisible());
  ASSERT_EQ(frmEPD->Model->Count(), 2);
  EXPECT_EQ(frmEPD->Model->index(1, 2).data().toString().toStdString(), "added");
  frmEPD->lvwEPD->selectionModel()->setCurrentIndex(frmEPD->Model->index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  frmEPD->edtGameInfo->setText("first");
  messages_.Answers = {platform::mrYes};
  frmEPD->close();
  ASSERT_FALSE(frmEPD->isVisible());
  EXPECT_EQ(Read(path), "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"first\";\r\n" + added + tail);
}

// Save as EPD into the file that the EPD window holds: the window lists the position, and its own save keeps it.
// The editor's own line is no other program's change; a line another program added before is one, and is said so.
TEST_F(SaveEPDTest, APositionSavedIntoTheFileTheEPDWindowHoldsIsListedAndKeptByItsSave) {
  TfrmCDravik& w = Start();
  const std::string path = dir_ / "wac.epd";
  const std::string changed = path +
                              "\r\nThe file has been changed by another program since it was opened.\r\n\r\n"
                              "Do you want to replace it?\r\n(No keeps it, and lets you save under another name.)";
  const std::string save = "You have made some changes to the EPD file.\r\nDo you want to save these changes?";
  const struct {
    const char* what;
    bool edited, theirs;
    std::vector<std::string> asked;  // at the window's close
  } cases[] = {
      {"nothing edited", false, false, {}},
      {"a record edited", true, false, {save}},
      {"a record edited, and another program's line before", true, true, {save, changed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(path, std::string(kEPD) + "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"two\";\r\n");
    ProgramSettings.Modified = false;
    w.OpenChessFile(path);
    ASSERT_TRUE(frmEPD->isVisible());
    ASSERT_EQ(frmEPD->Model->Count(), 2);
    if (c.edited) {
      frmEPD->lvwEPD->selectionModel()->setCurrentIndex(
          frmEPD->Model->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      frmEPD->edtGameInfo->setText("mine");
    }
    if (c.theirs) AppendEPDLine(path, "8/8/8/8/8/8/8/K6k w - -; id \"theirs\";");
    w.qxChessBrd1->SetStartPosition();
    dialogs_.Files = {{true, {path}, 1}};
    OnModal<TfrmPosData>([](TfrmPosData& d) {
      d.edtGameId->setText("added");
      d.btnOK->click();
    });
    w.mnuFileSaveEPDClick();
    EXPECT_NE(Read(path).find("id \"added\""), std::string::npos);
    ASSERT_EQ(frmEPD->Model->Count(), 3);
    EXPECT_EQ(frmEPD->Model->index(2, 1).data().toString().toStdString(), "3");
    EXPECT_EQ(frmEPD->Model->index(2, 2).data().toString().toStdString(), "added");
    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes, platform::mrYes};
    frmEPD->close();
    ASSERT_FALSE(frmEPD->isVisible());
    EXPECT_EQ(Messages(), c.asked);
    const std::string after = Read(path);
    EXPECT_NE(after.find("id \"added\""), std::string::npos) << after;
    EXPECT_EQ(after.find("id \"mine\"") != std::string::npos, c.edited) << after;
    // Told to replace the other program's file, the window wrote its own records.
    EXPECT_EQ(after.find("id \"theirs\""), std::string::npos) << after;
  }
}

TEST_F(SaveEPDTest, TheFieldsTakeOnlyWhatTheRecordCanHold) {
  // A double quote would end the description early, a ";" or a double quote the best move, and control
  // characters have no place in a record (a Ctrl+Z ends the file for its reader): typed or pasted, none of
  // them reaches its field. A pasted line break, CR LF included, or tab is one blank.
  TfrmCDravik& w = Start();
  w.qxChessBrd1->SetStartPosition();
  const struct {
    QLineEdit* TfrmPosData::*Field;
    const char* Typed;
    QString Pasted;
    const char* Id;
    const char* Best;
  } cases[] = {
      {&TfrmPosData::edtGameId, "say \"hi\"", "", "say hi", ""},
      {&TfrmPosData::edtGameId, "", "\"quoted\" text", "quoted text", ""},
      {&TfrmPosData::edtGameId, "a", "\r\nb\rc\nd", "a b c d", ""},
      {&TfrmPosData::edtGameId, "a",
       QString::fromLatin1("\x1A"
                           "b\x7F"
                           "c\0d\te",
                           8),
       "abcd e", ""},
      {&TfrmPosData::edtBestMove, "Qh7\";+", "", "", "Qh7+"},
      {&TfrmPosData::edtBestMove, "", QString::fromLatin1("\x1AQg8;\"\x01"), "", "Qg8"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(++n);
    const std::string path = dir_ / (std::to_string(n) + ".epd");
    dialogs_.Files = {{.Ok = true, .Files = {path}, .FilterIndex = 1}};
    OnModal<TfrmPosData>([&c](TfrmPosData& d) {
      QTest::keyClicks(d.*c.Field, c.Typed);
      (d.*c.Field)->insert(c.Pasted);  // as a paste does
      d.btnOK->click();
    });
    w.mnuFileSaveEPDClick();
    const std::string best = *c.Best ? std::string(" bm ") + c.Best : "",
                      id = *c.Id ? "; id \"" + std::string(c.Id) + "\"" : "";
    EXPECT_EQ(Read(path), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -" + best + id + ";\r\n");
    TEPD epd;
    ASSERT_TRUE(epd.LoadFromFile(path));
    ASSERT_NE(epd.First, nullptr);
    EXPECT_EQ(epd.First->Id, c.Id);
    EXPECT_EQ(epd.First->BestMove, c.Best);
  }
}

}  // namespace

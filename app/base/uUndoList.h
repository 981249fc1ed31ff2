#pragma once
// The diagram's undo and redo history: each step is a complete diagram file (board, header, footer).
// Snapshots live in a private folder (mode 0700, named after the process) that the list creates inside the
// folder it is given; each snapshot file is created exclusively, and the folder is removed with the list.
// Before each snapshot the folder is checked without following links (a real folder, the user's own, mode
// 0700); when it is gone or is not that, a new private folder is made and the steps of the old one are
// forgotten, never followed. Creating a list removes the snapshot folders of this user's editors that no
// longer run.
#include <string>
#include <vector>

#include "board/QXChessBrd.h"

class TUndoList {
 public:
  // Folder: where the private snapshot folder is made (a trailing '/' is dropped).
  explicit TUndoList(const std::string& folder);
  ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  int Count() const { return int(Files.size()); }
  bool CanUndo() const { return Current > 1; }
  bool CanRedo() const { return Current < Count(); }

  // Records a snapshot of the present state, unless it is the snapshot the history stands at (the command changed
  // nothing). The new file is written first; only then are redo steps or (with 40 steps) the oldest step dropped.
  // A failed write raises the writer's error and changes nothing.
  void AddStep(TqxChessBrd& board, const THeaderFooterInfo& header, const THeaderFooterInfo& footer);
  // Loads the previous (next) snapshot into board, header and footer. When the file cannot be read the
  // reader reports it and the board and the records stay as they were; the position in the history moves
  // all the same, so the steps beyond stay reachable.
  void Undo(TqxChessBrd& board, THeaderFooterInfo& header, THeaderFooterInfo& footer);
  void Redo(TqxChessBrd& board, THeaderFooterInfo& header, THeaderFooterInfo& footer);
  // Deletes every snapshot; Current := 0.
  void Clear();

  int MaxSteps = 40;
  int Current = 0;                 // 1-based number of the snapshot the board shows; 0 while empty
  std::vector<std::string> Files;  // full paths of the snapshot files, oldest first
  std::string Folder;              // the folder given, without a trailing '/'

  // The private folder of this list's snapshots ("" until the first snapshot needs it).
  const std::string& SnapshotFolder() const { return PrivateFolder; }

 private:
  std::string NewFileName();   // reserves a new, exclusively created file; returns its full path
  void DeleteStep(int index);  // 1-based
  void DropRedoSteps();
  bool Load(int index, TqxChessBrd& board, THeaderFooterInfo& header, THeaderFooterInfo& footer);

  bool PrivateFolderIntact() const;
  // Whether the snapshot the history stands at holds exactly these bytes.
  bool ShowsCurrent(const std::string& snapshot) const;
  // Removes the snapshot folders in Folder of this user's editors that no longer run.
  void RemoveStaleFolders() const;

  std::string PrivateFolder;
};

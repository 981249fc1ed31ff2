#pragma once
// A save over a file that another program (another editor, another of this editor's windows) may have
// written since this one read it or last wrote it: the save goes through while the file is as it was;
// otherwise the user chooses between replacing the other program's file and keeping it.
#include <functional>
#include <string>

#include "platform/Files.h"

enum class TSaveOutcome {
  Saved,      // written
  Elsewhere,  // the other program's file is kept; the caller saves under another name
  Cancelled,  // nothing written, nothing more to do
};

// The question when Path is no longer what Expected stamps (Found: what is there now): the name, what happened
// to it (changed or made by another program; deleted or renamed), and the choice: Yes replaces it (or saves it
// again under its name), No keeps what is there (and saves under another name), Cancel saves nothing.
std::string ChangedOnDiskQuestion(const std::string& path, const platform::TFileStamp& expected,
                                  const platform::TFileStamp& found);

// Runs Write(Expected). When Write finds the file changed (platform::EFileChanged), asks the question: Yes
// runs Write again against what the file holds now (asking again should it change once more), No gives
// Elsewhere, Cancel or a closed box Cancelled. When the file's folder is gone (deleted or renamed), the question
// names the folder and asks whether to save under another name: Yes gives Elsewhere, anything else Cancelled.
// Other errors reach the caller.
TSaveOutcome SaveUnlessChanged(const std::string& path, const platform::TFileStamp& expected,
                               const std::function<void(const platform::TFileStamp&)>& write);

#pragma once
// The names and folders that every file dialog of the editor is tried with, one table for all of them: a
// Latin-1 byte in the proposed name (beside a file whose name reads alike), in the proposed folder and in the
// remembered folder, a typed name with '"', and one typed under "~/". Each window's test runs the rows its
// dialog can meet through the dialog service's double, Enter pressed on the dialog as it stands or after
// typing. Paths are relative to the test's folder, "~/..." to the home folder (testutil::HomeOfATest).
#include <string>
#include <vector>

#include "tests/common/HomeOfATest.h"

namespace apptest {

struct TFileNameCase {
  enum TKind { Proposed, Remembered, Typed };
  const char* Label;
  TKind Kind;
  std::string Path;     // Proposed: the file the command proposes; Remembered: the folder the settings hold;
                        // Typed: what the user types into the name field (UTF-8), the dialog in the test's folder
  std::string Shown;    // the dialog's folder, '/' and its name field as it opens (UTF-8)
  std::string Taken;    // the file written or opened; "" for none
  bool FolderNotShown;  // the dialog first says that it cannot show the folder
};

// Ext: the extension the command gives its files (".zdg", ".gif", ...).
inline std::vector<TFileNameCase> FileNameCases(const std::string& ext) {
  using C = TFileNameCase;
  return {
      {"Latin-1 byte in the name, beside its look-alike", C::Proposed, "pos\xe9" + ext, "pos\xef\xbf\xbd" + ext,
       "pos\xe9" + ext, false},
      {"Latin-1 byte in the folder", C::Proposed, "d\xe9/pos" + ext, "~/", "", true},
      {"Latin-1 byte in the remembered folder", C::Remembered, "d\xe9", "~/", "", false},
      {"quotes typed", C::Typed, "my \"best\" game" + ext, "", "my \"best\" game" + ext, false},
      {"home typed, with quotes", C::Typed, "~/q \"t\"" + ext, "", "~/q \"t\"" + ext, false},
  };
}

}  // namespace apptest

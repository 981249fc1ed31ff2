#pragma once
// The editor's file associations on the Linux desktop, and the rule that tells an association of the editor from
// another program's. The editor writes them (CheckAssociations) and the clean-up tool removes them; both use this
// module, so what one writes the other finds.
//
// For the user only, under the XDG folders:
//   $XDG_DATA_HOME/applications/chess-dravik.desktop     the desktop entry (Exec: the running program, %f)
//   $XDG_DATA_HOME/mime/packages/chess-dravik.xml        the EPD and diagram types (PGN is the system's own)
//   $XDG_DATA_HOME/icons/hicolor/<n>x<n>/...             the program's and the three kinds' icons
//   $XDG_DATA_HOME/icons/hicolor/icon-theme.cache        the theme's cache, rebuilt after icons were added
//   $XDG_CONFIG_HOME/mimeapps.list                       the default application of each registered kind
#include <functional>
#include <string>
#include <vector>

#include "platform/ProgramName.h"

namespace platform {

// The three kinds of file the editor opens, in the order of the association check.
struct TFileKind {
  const char* Ext;       // with its dot, as the settings store keys it: ".PGN"
  const char* TypeName;  // the store's type name
  int IconIndex;         // the store's icon index
  const char* Mime;      // the desktop's type
  const char* IconName;  // the desktop's icon name of the type
};
inline constexpr int kFileKindCount = 3;
extern const TFileKind kFileKinds[kFileKindCount];

inline constexpr char kDesktopFileName[] = "chess-dravik.desktop";
inline constexpr char kMimePackageFileName[] = "chess-dravik.xml";
inline constexpr char kProgramIconName[] = "chess-dravik";

// ---- Commands ----
// The executable an open command names: its first word; a word in double quotes may hold blanks, and inside the
// quotes a backslash takes the next character as it is.
std::string CommandProgram(const std::string& command);
// Whether the executable of the command has the base name ProgramFileName, without regard to letter case.
// "/usr/bin/other --base /home/dravikova/x "%1"" does not name "dravik".
bool CommandNamesProgram(const std::string& command, const std::string& programFileName = kProgramFileName);
// An argument in double quotes with '"', '`', '$' and '\' escaped by a backslash, as CommandProgram reads it
// back and as the desktop's command lines quote.
std::string QuoteArgument(const std::string& s);
// The settings store's open command of the program: the quoted path, a blank, and "%1" in double quotes.
std::string OpenCommand(const std::string& programPath);

// ---- The desktop side ----
struct TXdgFolders {
  std::string DataHome;    // $XDG_DATA_HOME, or ~/.local/share
  std::string ConfigHome;  // $XDG_CONFIG_HOME, or ~/.config
  static TXdgFolders FromEnvironment();
};

// The Exec value of the desktop entry for the program: the path quoted, then "%f", escaped for a desktop
// entry's string value (so a path with blanks, quotes, '$', '`', '\' or '%' starts the program and nothing in it
// runs). Empty when the path cannot be written in a desktop entry (control characters, not UTF-8).
std::string DesktopExec(const std::string& programPath);
std::string DesktopEntryText(const std::string& programPath);
std::string MimePackageText();

// The default application of a type in a mimeapps.list text ("" when there is none): the first entry of the
// type's line in [Default Applications].
std::string DefaultApplication(const std::string& mimeappsText, const std::string& mime);
// The text with the type's default set to Desktop; every other line is kept as it was.
std::string WithDefaultApplication(const std::string& mimeappsText, const std::string& mime,
                                   const std::string& desktop);
// The text without Desktop in any list of [Default Applications] and [Added Associations] (a line left empty is
// dropped); every other line is kept as it was.
std::string WithoutApplication(const std::string& mimeappsText, const std::string& desktop);

// Runs one program without a shell and waits for it; a program that is not installed is skipped. Tests put a
// recorder in its place.
using TToolRunner = std::function<void(const std::vector<std::string>& argv)>;
void SetToolRunner(TToolRunner runner);  // an empty function restores the real one
void RunTool(const std::vector<std::string>& argv);
// The real runner: spawns the program with its output to /dev/null and waits; false when it is not installed.
bool SpawnTool(const std::vector<std::string>& argv);

// After icons were added below a theme folder ($XDG_DATA_HOME/icons/hicolor), as desktop installers do: touches
// the folder and rebuilds its icon-theme.cache with gtk-update-icon-cache where it is installed (bounded in
// time). Without a cache every Qt and GTK program of the user probes the folder for every icon it looks up.
// A folder left without icons loses its cache instead.
void RefreshIconTheme(const std::string& themeFolder);

class TDesktopAssociations {
 public:
  // IconFolder: where the program's icons are, as "<n>x<n>/apps/..." and "<n>x<n>/mimetypes/..." below it.
  TDesktopAssociations(TXdgFolders folders, std::string programPath, std::string iconFolder);

  // Whether the desktop opens the kind with our entry and the entry starts this program.
  bool IsOurs(int kind) const;
  // Writes what is missing or differs: the desktop entry, the types, the icons, and the kind's default.
  // Files that are already as they should be are not touched. Throws std::runtime_error when a write fails.
  void Register(int kind);
  // Refreshes the desktop's caches for what Register wrote (once, and not at all when nothing was written),
  // the icon theme's among them.
  void Finish();

 private:
  bool WriteIfChanged(const std::string& path, const std::string& text);

  TXdgFolders folders_;
  std::string program_, icons_;
  bool desktopChanged_ = false, mimeChanged_ = false, iconsChanged_ = false;
};

// Removes what the editor wrote to the desktop: the desktop entry when its command names ProgramFileName, the
// editor's types and icons, and the entry from mimeapps.list (other lines kept); then refreshes the caches for
// what it removed (the icon theme's among them). Failures are silent.
void RemoveDesktopAssociations(const TXdgFolders& folders, const std::string& programFileName = kProgramFileName);

}  // namespace platform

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
// Other programs listed in mimeapps.list for a kind stay listed after ours, and the clean-up tool takes out only
// our entry.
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
  std::string DataHome;                 // $XDG_DATA_HOME, or ~/.local/share
  std::string ConfigHome;               // $XDG_CONFIG_HOME, or ~/.config
  std::vector<std::string> DataDirs;    // $XDG_DATA_DIRS, or /usr/local/share and /usr/share
  std::vector<std::string> ConfigDirs;  // $XDG_CONFIG_DIRS, or /etc/xdg
  std::vector<std::string> Desktops;    // $XDG_CURRENT_DESKTOP in lower case: "gnome", "xfce"...
  static TXdgFolders FromEnvironment();
};

// The Exec value of the desktop entry for the program: the path, then "%f", escaped for a desktop entry's
// string value (so a path with blanks, quotes, '$', '`', '\' or '%' starts the program and nothing in it runs).
// The path is quoted only where it holds a character that needs quoting, as xdg-open's own launcher cannot
// start a quoted one. A path with '%' is started through env: GLib looks for the first word of Exec as it
// stands, "%%" included, and drops an entry whose program it does not find. Empty when the path cannot be
// written in a desktop entry (control characters, not UTF-8, or '%' together with '=', which env would take for
// a variable).
std::string DesktopExec(const std::string& programPath);
// Why the program path cannot be written in a desktop entry, as a sentence; "" when it can.
std::string DesktopExecRefusal(const std::string& programPath);
// The words of an Exec value as a launcher reads them: the string escapes undone, the quoting rules applied,
// "%%" made "%" and the field codes (%f, %U, ...) left out. Empty when the quotes do not close.
std::vector<std::string> DesktopExecArgs(const std::string& exec);
// Whether the program an Exec value starts (after env and its variables) has the base name ProgramFileName,
// without regard to letter case.
bool DesktopExecNamesProgram(const std::string& exec, const std::string& programFileName = kProgramFileName);
std::string DesktopEntryText(const std::string& programPath);
std::string MimePackageText();

// ---- mimeapps.list ----
// The applications a group ("Default Applications", "Added Associations") of a mimeapps.list text lists for a
// type, in their order.
std::vector<std::string> ListedApplications(const std::string& mimeappsText, const std::string& group,
                                            const std::string& mime);
// The default application of a type in one mimeapps.list text ("" when there is none): the first entry of the
// type's line in [Default Applications].
std::string DefaultApplication(const std::string& mimeappsText, const std::string& mime);
// The text with Desktop first in the type's line of [Default Applications] (the line, and the group, added when
// missing) and first in its line of [Added Associations] where it has one; the other applications of those
// lines follow in their order, and every other line is kept as it was.
std::string WithDefaultApplication(const std::string& mimeappsText, const std::string& mime,
                                   const std::string& desktop);
// The text without Desktop in any list of [Default Applications] and [Added Associations] (a line left empty is
// dropped, and so is a group left without lines, with the blank lines that then end the text); the other
// applications keep their order and every other line is kept as it was.
std::string WithoutApplication(const std::string& mimeappsText, const std::string& desktop);

// The mimeapps.list files the desktop reads, highest precedence first: for the configuration folders and then
// the data folders' "applications", the user's before the system's, each current desktop's own list before the
// common one.
std::vector<std::string> MimeappsFiles(const TXdgFolders& folders);
// The user's mimeapps.list files that may list our entry: the common and every desktop's own list in the
// configuration folder and in the data folder's "applications" (where older desktops wrote them).
std::vector<std::string> UserMimeappsFiles(const TXdgFolders& folders);
// The desktop entry file of a desktop file id ("kde-foo.desktop" may be kde/foo.desktop) in the data folders'
// "applications", the user's first; "" when it is not installed.
std::string FindDesktopFile(const TXdgFolders& folders, const std::string& desktopId);
// The type's default application as the desktop finds it: the first installed entry of the type's lines in
// [Default Applications], going through the files in their precedence; "" when there is none.
std::string EffectiveDefaultApplication(const TXdgFolders& folders, const std::string& mime);

// Runs one program without a shell and waits for it, at most kToolTimeoutMs; a program that is not installed is
// skipped. Tests put a recorder in its place.
using TToolRunner = std::function<void(const std::vector<std::string>& argv)>;
void SetToolRunner(TToolRunner runner);  // an empty function restores the real one
void RunTool(const std::vector<std::string>& argv);
inline constexpr int kToolTimeoutMs = 10000;
// The real runner: spawns the program with its output to /dev/null and waits for it; one that has not ended
// after TimeoutMs is killed. True when it ran and ended by itself; false when it is not installed or was killed.
bool SpawnTool(const std::vector<std::string>& argv, int timeoutMs = kToolTimeoutMs);

// After icons were added to or removed from a theme folder ($XDG_DATA_HOME/icons/hicolor), as desktop installers
// do: touches the folder and rebuilds its icon-theme.cache with gtk-update-icon-cache where it is installed
// (bounded in time). Without a cache every Qt and GTK program of the user probes the folder for every icon it looks up.
// A folder left without icons loses its cache instead.
void RefreshIconTheme(const std::string& themeFolder);

class TDesktopAssociations {
 public:
  // IconFolder: where the program's icons are, as "<n>x<n>/apps/..." and "<n>x<n>/mimetypes/..." below it.
  TDesktopAssociations(TXdgFolders folders, std::string programPath, std::string iconFolder);

  // Whether the desktop opens the kind with our entry (its default as the desktop finds it through every
  // mimeapps.list) and the entry starts this program.
  bool IsOurs(int kind) const;
  // Writes what is missing or differs: the desktop entry, the types, the icons, and the kind's default (ours
  // first in the user's mimeapps.list, and in each current desktop's own list of the user that lists the kind,
  // as that one comes first). Files that are already as they should be are not touched. Throws
  // std::runtime_error when a write fails.
  void Register(int kind);
  // Rewrites our desktop entry in the current form when it starts this program but was written otherwise (by an
  // older version of the editor), so that the kinds it opens stay ours without a question. Throws
  // std::runtime_error when the write fails.
  void UpdateEntry();
  // Whether this program's path can be written in a desktop entry (DesktopExecRefusal).
  bool CanWriteEntry() const;
  // Refreshes the desktop's caches for what Register or UpdateEntry wrote (once, and not at all when nothing was
  // written), the icon theme's among them.
  void Finish();

 private:
  bool WriteIfChanged(const std::string& path, const std::string& text);

  TXdgFolders folders_;
  std::string program_, icons_;
  bool desktopChanged_ = false, mimeChanged_ = false, iconsChanged_ = false;
};

// Removes what the editor wrote to the desktop: the desktop entry when its command names ProgramFileName, the
// editor's types and icons with the icon folders left empty, and our entry from the user's mimeapps.list files
// (the other programs kept in their lines; a list left empty goes); then regenerates the caches that still name
// our types or entry, or, where nothing is left for them to describe, removes them with the folders that this
// leaves empty. Failures are silent.
void RemoveDesktopAssociations(const TXdgFolders& folders, const std::string& programFileName = kProgramFileName);

}  // namespace platform

// The editor's settings in memory and in the settings store, the recent-file lists, sound and the TEMP folder.
#include "app/base/GenUtil.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/base/MainWindow.h"
#include "platform/Files.h"
#include "platform/Placement.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/qt/WindowPlacement.h"

using platform::TRegistry;

std::string ApplicationTitle = "Chess Dravik 2.21";
uint16_t ApplicationTag = 220;

const char* const RegMainKey = "Software\\Orvanex\\Chess Dravik\\2.20";
const char* const RegHighLightKey = "Software\\Orvanex\\Chess Dravik\\2.20\\HighLighting";
const char* const RegBoardKey = "Software\\Orvanex\\Chess Dravik\\2.20\\Board";
const char* const RegViewerColsKey = "Software\\Orvanex\\Chess Dravik\\2.20\\ViewerCols";
const char* const RegPGNLayoutKey = "Software\\Orvanex\\Chess Dravik\\2.20\\PGN Layout";

// The root is set before OpenKey, since the key is a path from that root; Opened() records whether
// the open worked, so a caller that opens without Create can read without making the key.
TSettingsKey::TSettingsKey(const char* key, bool create) {
  SetRootKey(platform::HKEY_LOCAL_MACHINE);
  opened_ = OpenKey(key, create);
}

// Closing here ends the group at the end of the scope, whatever path leaves it.
TSettingsKey::~TSettingsKey() { CloseKey(); }

// Sized by their initialisers: a count that is not the table's range is an error against the declarations.
const float ImageScaleFactors[] = {0.4f, 0.6f, 0.8f, 0.9f, 1.0f, 1.25f, 1.5f, 2.0f};
const float PrintScaleFactors[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f, 4.0f, 5.0f, 6.0f};

TProgramSettings ProgramSettings;
TBoardSettings BoardSettings;
std::string LastOpenedFile;

// Without any screen the fallback still gives callers a positive size to centre and clamp against.
void ScreenSize(int& width, int& height) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) {
    width = screen->size().width();
    height = screen->size().height();
  } else {
    width = 1024;
    height = 768;
  }
}

// Frame carries the four margins in Left, Top, Width and Height (Width is the right border, Height
// the bottom one). The result turns the placed frame rectangle back into a client size: with
// margins 8, 30, 8, 8 and a placed rectangle 500 x 600, the bounds get width 500 - 8 - 8 = 484 and
// height 600 - 30 - 8 = 562.
TWindowBounds FitWindowBounds(const TWindowBounds& bounds, const TWindowBounds& area, const TWindowBounds& frame,
                              int minWidth, int minHeight) {
  platform::TPlacementRequest q;
  q.Screen = Bounds(area.Left, area.Top, area.Width, area.Height);
  q.Frame = {frame.Left, frame.Top, frame.Width, frame.Height};
  q.Corners = {Point(bounds.Left, bounds.Top)};
  q.Width = std::max(bounds.Width, minWidth);
  q.Height = std::max(bounds.Height, minHeight);
  q.MinWidth = minWidth;
  q.MinHeight = minHeight;
  const TRect r = platform::PlaceWindowFrame(q);
  return {r.Left, r.Top, r.Width() - frame.Left - frame.Width, r.Height() - frame.Top - frame.Height};
}

// With no screen at the corner and no primary screen either, the bounds come back unchanged.
TWindowBounds FitOnScreen(const QWidget& w, const TWindowBounds& bounds) {
  QScreen* screen = QGuiApplication::screenAt(QPoint(bounds.Left, bounds.Top));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return bounds;
  const QRect a = screen->availableGeometry();
  const QMargins m = platform::FrameMarginsFor(w);
  return FitWindowBounds(bounds, {a.x(), a.y(), a.width(), a.height()}, {m.left(), m.top(), m.right(), m.bottom()},
                         w.minimumWidth(), w.minimumHeight());
}

namespace {

// The same prefix names the folders MakeProcessFolder creates and the ones
// RemoveFoldersOfEndedProcesses looks for, so the start-up clean-up finds the folders of earlier
// editors.
const char kSquarePictureFolderPrefix[] = "dravik-squares-";

// Trailing slashes are cut, except for a lone "/", so that dir + "/" is the exact prefix
// SquarePictureFolder compares against: "/tmp/x//" becomes "/tmp/x".
std::string ProgramTempFolder() {
  std::string dir = platform::Services::Paths().ProgramTempDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The folder of this process, shared by SquarePictureFolder and RemoveSquarePictureCopies; empty
// until the first call and again after the removal.
std::string& SquarePictureFolderPath() {
  static std::string path;
  return path;
}

}  // namespace

// An empty TEMP path does nothing. When chdir fails the folder is created but not entered; the
// clean-up of old square-picture folders runs in both cases.
void PrepareTempFolder() {
  const std::string dir = ProgramTempFolder();
  if (dir.empty()) return;
  if (::chdir(dir.c_str()) != 0) platform::ForceDirectories(dir);
  platform::RemoveFoldersOfEndedProcesses(dir, kSquarePictureFolderPrefix);
}

// The set holds each path once, even when several lists or settings name it; folders get a
// trailing slash. The set is moved into the thread, so the thread works on its own copy while the
// settings change; the caller must join or detach the returned thread.
std::thread RemoveStaleSaveTemporaries() {
  std::set<std::string> beside;
  for (const auto* list : {&ProgramSettings.PGNFiles, &ProgramSettings.EPDFiles, &ProgramSettings.ZDGFiles})
    for (const std::string& file : *list) beside.insert(file);
  for (const std::string* folder : {&ProgramSettings.OpenPath, &ProgramSettings.SavePath, &ProgramSettings.SaveZDGPath,
                                    &ProgramSettings.SaveEPDPath})
    if (!folder->empty()) beside.insert(platform::IncludeTrailingSlash(*folder));
  beside.insert(platform::TRegistry::StorePath());
  return std::thread([beside = std::move(beside)] {
    for (const std::string& path : beside) platform::RemoveStaleTemporariesBeside(path);
  });
}

// The folder is reused only while it lies inside the present TEMP folder and is still private:
// with dir "/tmp/p", "/tmp/p/dravik-squares-7" matches on its first 7 characters "/tmp/p/". An
// empty folder never matches, so the first call always makes one.
std::string SquarePictureFolder() {
  std::string& folder = SquarePictureFolderPath();
  const std::string dir = ProgramTempFolder();
  if (folder.compare(0, dir.size() + 1, dir + "/") == 0 && platform::IsPrivateFolder(folder)) return folder;
  if (!platform::DirectoryExists(dir)) platform::ForceDirectories(dir);
  std::string made = platform::MakeProcessFolder(dir, kSquarePictureFolderPrefix);
  if (made.empty()) {
    // errno is read right after MakeProcessFolder fails, before any other call can change it.
    const int code = platform::FileErrorCode(errno);
    throw platform::EInOutError(code, "Cannot create the folder for square picture copies in \"" + dir +
                                          "\": " + platform::FileErrorText(code));
  }
  // The copies named in the old folder are gone with it.
  for (std::string* copy : {&ProgramSettings.LightBackgroundFile, &ProgramSettings.DarkBackgroundFile})
    if (!folder.empty() && copy->compare(0, folder.size() + 1, folder + "/") == 0) copy->clear();
  // Stored only after the old copies were cleared, so a failed creation above leaves the old path
  // and the copies as they were.
  folder = std::move(made);
  return folder;
}

// Each copy is deleted if it still exists, and both paths are cleared in any case; the folder goes
// last, once it no longer holds them.
void RemoveSquarePictureCopies() {
  std::string& folder = SquarePictureFolderPath();
  for (std::string* copy : {&ProgramSettings.LightBackgroundFile, &ProgramSettings.DarkBackgroundFile}) {
    if (!copy->empty() && platform::FileExists(*copy)) platform::DeleteFile(*copy);
    copy->clear();
  }
  if (!folder.empty()) platform::RemoveProcessFolder(folder);
  folder.clear();
}

namespace {

// Reads a setting of the table; when it is missing or outside its range its default is used, and written back
// when asked.
int32_t ReadIntChecked(TRegistry& reg, const TIntSetting& setting, bool writeBack) {
  // The range is inclusive: with Minimum 0 and Maximum 7, a stored 9 gives the default, so a value
  // read here can index a table sized Maximum + 1.
  if (reg.ValueExists(setting.Name)) {
    int32_t v = reg.ReadInteger(setting.Name);
    if (v >= setting.Minimum && v <= setting.Maximum) return v;
  }
  if (writeBack) reg.WriteInteger(setting.Name, setting.Default);
  return setting.Default;
}

// No range check: any stored integer is taken; a missing one is always written back.
int32_t ReadIntDefault(TRegistry& reg, const char* name, int32_t def) {
  if (reg.ValueExists(name)) return reg.ReadInteger(name);
  reg.WriteInteger(name, def);
  return def;
}

// A stored value wins; a missing one is written back only when asked.
bool ReadBoolDefault(TRegistry& reg, const char* name, bool def, bool writeBack) {
  if (reg.ValueExists(name)) return reg.ReadBool(name);
  if (writeBack) reg.WriteBool(name, def);
  return def;
}

// A folder value; when it is missing, the user's home folder (the program folder is a build or system folder,
// no place for the user's files), with its trailing '/' only when asked.
std::string ReadPath(TRegistry& reg, const char* name, bool trailingSlash) {
  // A stored path is returned exactly as stored, even empty, and its slash is not adjusted. The
  // fallback is the home folder, else the program folder: "/home/u" becomes "/home/u/" with the
  // slash and stays "/home/u" without it, while "/" keeps its slash either way.
  if (reg.ValueExists(name)) return reg.ReadString(name);
  std::string dir = platform::HomeFolder();
  if (dir.empty()) dir = platform::Services::Paths().ProgramDir();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (!trailingSlash && dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Max and Changes are output parameters set beside the returned list.
std::vector<std::string>& ListOfKind(int kind, int& max, TProgramSettings::TRecentChanges*& changes) {
  TProgramSettings& ps = ProgramSettings;
  if (kind == 0) {
    max = MaxEPDFiles;
    changes = &ps.EPDChanges;
    return ps.EPDFiles;
  }
  if (kind == 1) {
    max = MaxPGNFiles;
    changes = &ps.PGNChanges;
    return ps.PGNFiles;
  }
  max = MaxZDGFiles;
  changes = &ps.ZDGChanges;
  return ps.ZDGFiles;
}

// Reading stops at the first missing number: with PGN1, PGN2 and PGN4 stored, the list holds two
// entries.
void ReadList(TRegistry& reg, const char* prefix, int max, std::vector<std::string>& list) {
  list.clear();
  for (int n = 1; n <= max; ++n) {
    std::string name = prefix + std::to_string(n);
    if (!reg.ValueExists(name)) break;
    list.push_back(reg.ReadString(name));
  }
}

// Whether the stored values Prefix1 .. PrefixMax are exactly List (a string for each entry, nothing behind it).
bool StoredAs(TRegistry& reg, const char* prefix, int max, const std::vector<std::string>& list) {
  // A value of another type under one of the names, or any value beyond the list's end, counts as
  // a difference.
  for (int n = 1; n <= max; ++n) {
    const std::string name = prefix + std::to_string(n);
    if (size_t(n) > list.size()) {
      if (reg.ValueExists(name)) return false;
    } else if (reg.GetDataType(name) != platform::TRegDataType::rdString ||
               reg.ReadString(name) != list[size_t(n - 1)]) {
      return false;
    }
  }
  return true;
}

// The stored list up to its first gap; a value that is no text ends it too (the write replaces it).
std::vector<std::string> StoredList(TRegistry& reg, const char* prefix, int max) {
  std::vector<std::string> list;
  for (int n = 1; n <= max; ++n) {
    const std::string name = prefix + std::to_string(n);
    // A missing value is no string either, so it ends the list like a gap.
    if (reg.GetDataType(name) != platform::TRegDataType::rdString) break;
    list.push_back(reg.ReadString(name));
  }
  return list;
}

bool Holds(const std::vector<std::string>& list, const std::string& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

// Each name is deleted before the write, so a value of another type is replaced; names past the
// list's end are only deleted: a list of 2 with max 5 writes Prefix1 and Prefix2 and removes
// Prefix3 to Prefix5.
void WriteList(TRegistry& reg, const char* prefix, int max, const std::vector<std::string>& list) {
  for (int n = 1; n <= max; ++n) {
    std::string name = prefix + std::to_string(n);
    if (reg.ValueExists(name)) reg.DeleteValue(name);
    if (int(list.size()) >= n) reg.WriteString(name, list[n - 1]);
  }
}

// A stored window width or height: above the screen it becomes the screen's, below the minimum one pixel
// more than the minimum (both written back); missing, the window's size as created (written).
static int ReadWindowSize(platform::TRegistry& reg, const char* name, int screen, int minimum, int created) {
  // A missing size takes the window's present size and writes it; a stored 250 with minimum 300
  // becomes 301 and is written back.
  if (!reg.ValueExists(name)) {
    reg.WriteInteger(name, created);
    return created;
  }
  int v = reg.ReadInteger(name);
  // A size larger than this screen stays as it is stored: the window is fitted to the screen when it is placed,
  // and the size the user chose comes back on a larger screen or at a smaller scale.
  if (v < minimum) {
    v = minimum + 1;
    reg.WriteInteger(name, v);
  }
  return v;
}


}  // namespace

void LoadSettings() {
  TProgramSettings& ps = ProgramSettings;
  TBoardSettings& bs = BoardSettings;
  int screenW = 0, screenH = 0;
  ScreenSize(screenW, screenH);
  // Used when the main window does not exist yet.
  int createdW = 443, createdH = 511;
  if (IMainWindow* main = MainWindow()) {
    createdW = main->Window().width();
    createdH = main->Window().height();
  }

  // One store object for the three groups, each opened after the last one is closed.
  TSettingsKey reg(RegMainKey, true);

  // The index is range-checked first, so the table lookup on the next line stays inside the array.
  ps.ImageScaleIndex = ReadIntChecked(reg, settings::ImageScale, true);
  ps.ImageScaleFactor = ImageScaleFactors[ps.ImageScaleIndex];
  ps.PrintScaleIndex = ReadIntChecked(reg, settings::PrintScale, true);
  ps.PrintScaleFactor = PrintScaleFactors[ps.PrintScaleIndex];

  ps.Width = ReadWindowSize(reg, "Width", screenW, 300, createdW);
  ps.Height = ReadWindowSize(reg, "Height", screenH, 350, createdH);
  bool centre = true;
  if (reg.ValueExists("Left")) {
    ps.Left = reg.ReadInteger("Left");
    // Centred when the window, cut to the screen's width, would run past the right edge, or when
    // Left is negative. The sum is taken in 64 bits so a huge stored Left cannot overflow. With a
    // 1024-pixel screen and width 443, a Left of 700 gives 1143 > 1024 and is replaced by (1024 -
    // 443) / 2 = 290.
    centre = int64_t(ps.Left) + std::min(ps.Width, screenW) > screenW || ps.Left < 0;
  }
  if (centre) {
    ps.Left = (screenW - std::min(ps.Width, screenW)) / 2;
    reg.WriteInteger("Left", ps.Left);
  }
  centre = true;
  if (reg.ValueExists("Top")) {
    ps.Top = reg.ReadInteger("Top");
    centre = int64_t(ps.Top) + std::min(ps.Height, screenH) > screenH || ps.Top < 0;
  }
  if (centre) {
    ps.Top = (screenH - std::min(ps.Height, screenH)) / 2;
    reg.WriteInteger("Top", ps.Top);
  }

  // These two are not written back when missing.
  ps.ShowTool = ReadBoolDefault(reg, "ShowTool", true, false);
  ps.ShowCool = ReadBoolDefault(reg, "ShowCool", true, false);
  // A missing ShowTips is taken as true and written.
  if (reg.ValueExists("ShowTips")) {
    ps.ShowTips = reg.ReadBool("ShowTips");
  } else {
    ps.ShowTips = true;
    ps.TipIndex = 0;
    reg.WriteBool("ShowTips", true);
  }
  // Read after ShowTips, so the checked stored value or its default decides the index.
  ps.TipIndex = ReadIntChecked(reg, settings::TipIndex, true);
  ps.PlaySounds = ReadBoolDefault(reg, "PlaySounds", true, true);
  ps.SavePath = ReadPath(reg, "SavePath", true);
  ps.SaveZDGPath = ReadPath(reg, "SaveZDGPath", false);
  ps.SaveEPDPath = ReadPath(reg, "SaveEPDPath", false);
  ps.OpenPath = ReadPath(reg, "OpenPath", false);
  ps.BackGroundPath = ReadPath(reg, "BackGroundPath", false);
  ps.JPGQuality = ReadIntChecked(reg, settings::JPGQuality, true);
  ps.ClipboardFormat = ReadIntChecked(reg, settings::ClipboardFormat, true);
  ps.AskPGNReg = ReadBoolDefault(reg, "AskPGNReg", true, true);
  ps.AskEPDReg = ReadBoolDefault(reg, "AskEPDReg", true, true);
  ps.DoPGNReg = ReadBoolDefault(reg, "DoPGNReg", true, true);
  ps.DoEPDReg = ReadBoolDefault(reg, "DoEPDReg", true, true);
  // The same store object is reused: each group is closed before the next is opened, and each is
  // created when missing.
  reg.CloseKey();

  reg.OpenKey(RegHighLightKey, true);
  // The colours are stored as plain integers and are not range-checked.
  bs.HLColor1 = TColor(ReadIntDefault(reg, "HLColor1", int32_t(clRed)));
  bs.HLMerge1 = ReadBoolDefault(reg, "HLMerge1", false, true);
  bs.HLColor2 = TColor(ReadIntDefault(reg, "HLColor2", int32_t(clLime)));
  bs.HLMerge2 = ReadBoolDefault(reg, "HLMerge2", false, true);
  bs.HLColor3 = TColor(ReadIntDefault(reg, "HLColor3", int32_t(clMaroon)));
  bs.HLMerge3 = ReadBoolDefault(reg, "HLMerge3", false, true);
  bs.HLColor4 = TColor(ReadIntDefault(reg, "HLColor4", int32_t(clGreen)));
  bs.HLMerge4 = ReadBoolDefault(reg, "HLMerge4", false, true);
  reg.CloseKey();

  reg.OpenKey(RegBoardKey, true);
  bs.Animate = ReadBoolDefault(reg, "Animate", true, true);
  bs.AnimationSpeed = ReadIntChecked(reg, settings::AnimationSpeed, true);
  reg.CloseKey();
}

void LoadRecentFiles() {
  TProgramSettings& ps = ProgramSettings;
  TSettingsKey reg(RegMainKey, true);
  ReadList(reg, "PGN", MaxPGNFiles, ps.PGNFiles);
  ReadList(reg, "EPD", MaxEPDFiles, ps.EPDFiles);
  ReadList(reg, "ZDG", MaxZDGFiles, ps.ZDGFiles);
  // Read is the list as loaded and Used and Dropped start empty; MergeRecentList compares against
  // this state later.
  ps.PGNChanges = {ps.PGNFiles, {}, {}};
  ps.EPDChanges = {ps.EPDFiles, {}, {}};
  ps.ZDGChanges = {ps.ZDGFiles, {}, {}};
}

namespace {
// The merge of SaveRecentFiles: Mine, with Changes, into Stored, at most Max entries.
std::vector<std::string> MergeRecentList(const std::vector<std::string>& mine,
                                         const TProgramSettings::TRecentChanges& changes,
                                         const std::vector<std::string>& stored, int max) {
  // Example: mine [A, B], Read [B, C], Used [A], Dropped empty, stored [D, C, B]. A was used and
  // goes first; B was read and not used, so it waits. D was not read and is kept; C was read and
  // is gone from mine, so it counts as removed here; B is still in mine and is kept. The result is
  // [A, D, B].
  std::vector<std::string> merged;
  for (const std::string& p : mine)
    if ((Holds(changes.Used, p) || !Holds(changes.Read, p)) && !Holds(merged, p)) merged.push_back(p);
  for (const std::string& p : stored) {
    const bool removedHere = Holds(changes.Read, p) && !Holds(mine, p) && !Holds(changes.Dropped, p);
    if (!removedHere && !Holds(merged, p)) merged.push_back(p);
  }
  // The max(max, 0) keeps a negative limit from becoming a huge size.
  if (int(merged.size()) > max) merged.resize(size_t(std::max(max, 0)));
  return merged;
}
}  // namespace

void SaveRecentFiles() {
  TProgramSettings& ps = ProgramSettings;
  struct List {
    const char* Prefix;
    int Max;
    std::vector<std::string>& Files;
    TProgramSettings::TRecentChanges& Changes;
  } lists[] = {{"ZDG", MaxZDGFiles, ps.ZDGFiles, ps.ZDGChanges},
               {"EPD", MaxEPDFiles, ps.EPDFiles, ps.EPDChanges},
               {"PGN", MaxPGNFiles, ps.PGNFiles, ps.PGNChanges}};
  // The lists as stored now and the merged ones written in one step: no other editor's list is lost between.
  platform::TRegistryBatch batch;
  // The lock is taken before the key is read and held through every write of the loop, so the
  // read-merge-write of all three lists is one step.
  batch.Lock();
  // The key is opened without Create, so a missing key is made only when a non-empty list must be
  // written.
  TSettingsKey stored(RegMainKey, false);
  for (List& l : lists) {
    const std::vector<std::string> now =
        stored.Opened() ? StoredList(stored, l.Prefix, l.Max) : std::vector<std::string>();
    std::vector<std::string> merged = MergeRecentList(l.Files, l.Changes, now, l.Max);
    // A list that the store already holds is not written again, so that a removed key is not made anew.
    if (!(stored.Opened() ? StoredAs(stored, l.Prefix, l.Max, merged) : merged.empty())) {
      if (!stored.Opened()) stored.OpenKey(RegMainKey, true);
      WriteList(stored, l.Prefix, l.Max, merged);
    }
    // As if read anew: the next save merges from here.
    l.Changes = {merged, {}, {}};
    l.Files = std::move(merged);
  }
}

// Paths are matched exactly: names that differ only in letter case are different files here.
void AddRecentFile(const std::string& path, int kind) {
  // Used records the path even when it is already listed, so the merge keeps it in this editor's
  // place.
  int max = 0;
  TProgramSettings::TRecentChanges* changes = nullptr;
  std::vector<std::string>& list = ListOfKind(kind, max, changes);
  if (!Holds(changes->Used, path)) changes->Used.push_back(path);
  auto it = std::find(list.begin(), list.end(), path);
  if (it != list.end()) {
    // Rotation moves the entry to the front and keeps the others in order: [A, B, C] with C gives
    // [C, A, B].
    std::rotate(list.begin(), it, it + 1);
    return;
  }
  // With max 5 and 5 entries, the entry at index 4 is recorded as dropped and cut, and then the
  // new path takes index 0.
  if (int(list.size()) >= max) {
    for (size_t i = size_t(max - 1); i < list.size(); ++i)
      if (!Holds(changes->Dropped, list[i])) changes->Dropped.push_back(list[i]);
    list.resize(size_t(max - 1));
  }
  list.insert(list.begin(), path);
}

// Only the first equal entry is erased, and Changes is left alone: an entry that was read and is
// now missing counts as removed by this editor when SaveRecentFiles merges.
void RemoveRecentFile(const std::string& path, bool pgnList) {
  std::vector<std::string>& list = pgnList ? ProgramSettings.PGNFiles : ProgramSettings.EPDFiles;
  auto it = std::find(list.begin(), list.end(), path);
  if (it != list.end()) list.erase(it);
}

// Nothing plays without a wave device or with sounds turned off.
void PlayWave(const std::string& name) {
  platform::ISoundService& sound = platform::Services::Sound();
  if (!sound.HasWaveDevice() || !ProgramSettings.PlaySounds) return;
  sound.PlaySound(name);
}

// Style 1 is bold in the style number of HeaderFooterToFont; info.Color is not touched.
void InitHeaderFooter(THeaderFooterInfo& info) {
  info.Enabled = false;
  info.Text.clear();
  info.Alignment = 0;
  info.Font.Color = clBlack;
  info.Font.Name = "MS Sans Serif";
  info.Font.Size = 12;
  info.Font.Style = 1;
}

// The main key is created when it is missing; the two indices are written as they are held,
// without a range check.
void WriteScaleSettings() {
  TSettingsKey reg(RegMainKey, true);
  reg.WriteInteger(settings::PrintScale.Name, ProgramSettings.PrintScaleIndex);
  reg.WriteInteger(settings::ImageScale.Name, ProgramSettings.ImageScaleIndex);
}

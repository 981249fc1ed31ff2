// Start-up settings: every value's default, check and write-back; the recent-file lists; the sound player.
#include <functional>

#include "AppTestSupport.h"
#include "tests/common/KilledSave.h"

namespace {

using apptest::AppTest;
using Opt = std::optional<int>;

// Short names for the three store keys, which the case tables use as Key.
const std::string Main = RegMainKey;
const std::string HL = RegHighLightKey;
const std::string Brd = RegBoardKey;

// One stored integer or Boolean value: what LoadSettings makes of it and what the store holds afterwards.
struct IntCase {
  // The text SCOPED_TRACE shows when a row fails.
  const char* Label;
  std::string Key;
  const char* Name;
  Opt Stored;    // nullopt: missing
  int Expected;  // the field after LoadSettings (Booleans as 0/1)
  Opt After;     // the stored value afterwards; nullopt: still missing
  // Reads the setting after LoadSettings has run, not when the table is built.
  std::function<int()> Field;
};

// Turns a Boolean field into 0 or 1, so every Field returns int and compares with Expected.
int I(int v) { return v; }

// The lambdas capture the global settings by reference, so each one reads the value that the
// current LoadSettings left. For example, ImageScale 9 is out of range and becomes 4, and 4 is
// written back. PlaySounds 5 reads as true but keeps the stored 5. ShowTool defaults to 1 but is
// not written.
std::vector<IntCase> IntCases() {
  auto& ps = ProgramSettings;
  auto& bs = BoardSettings;
  auto imageScale = [&] { return ps.ImageScaleIndex; };
  auto printScale = [&] { return ps.PrintScaleIndex; };
  auto jpg = [&] { return ps.JPGQuality; };
  auto clip = [&] { return ps.ClipboardFormat; };
  auto tip = [&] { return ps.TipIndex; };
  auto speed = [&] { return bs.AnimationSpeed; };
  return {
      {"ImageScale missing", Main, "ImageScale", {}, 4, 4, imageScale},
      {"ImageScale 9", Main, "ImageScale", 9, 4, 4, imageScale},
      {"ImageScale -1", Main, "ImageScale", -1, 4, 4, imageScale},
      {"ImageScale 7", Main, "ImageScale", 7, 7, 7, imageScale},
      {"PrintScale missing", Main, "PrintScale", {}, 4, 4, printScale},
      {"PrintScale 12", Main, "PrintScale", 12, 4, 4, printScale},
      {"PrintScale 11", Main, "PrintScale", 11, 11, 11, printScale},
      {"JPG Quality missing", Main, "JPG Quality", {}, 81, 81, jpg},
      {"JPG Quality 0", Main, "JPG Quality", 0, 81, 81, jpg},
      {"JPG Quality 101", Main, "JPG Quality", 101, 81, 81, jpg},
      {"JPG Quality 1", Main, "JPG Quality", 1, 1, 1, jpg},
      {"JPG Quality 100", Main, "JPG Quality", 100, 100, 100, jpg},
      {"Clipboard Format missing", Main, "Clipboard Format", {}, 3, 3, clip},
      {"Clipboard Format 7", Main, "Clipboard Format", 7, 3, 3, clip},
      {"Clipboard Format 0", Main, "Clipboard Format", 0, 0, 0, clip},
      {"TipIndex missing", Main, "TipIndex", {}, 0, 0, tip},
      {"TipIndex 25", Main, "TipIndex", 25, 0, 0, tip},
      {"TipIndex 24", Main, "TipIndex", 24, 24, 24, tip},
      {"AnimationSpeed missing", Brd, "AnimationSpeed", {}, 45, 45, speed},
      {"AnimationSpeed 51", Brd, "AnimationSpeed", 51, 45, 45, speed},
      {"AnimationSpeed 0", Brd, "AnimationSpeed", 0, 0, 0, speed},
      {"HLColor1 missing", HL, "HLColor1", {}, 255, 255, [&] { return int(bs.HLColor1); }},
      {"HLColor2 missing", HL, "HLColor2", {}, 65280, 65280, [&] { return int(bs.HLColor2); }},
      {"HLColor3 missing", HL, "HLColor3", {}, 128, 128, [&] { return int(bs.HLColor3); }},
      {"HLColor4 missing", HL, "HLColor4", {}, 32768, 32768, [&] { return int(bs.HLColor4); }},
      {"HLColor4 any value", HL, "HLColor4", 0x123456, 0x123456, 0x123456, [&] { return int(bs.HLColor4); }},
      {"HLMerge1 missing", HL, "HLMerge1", {}, 0, 0, [&] { return I(bs.HLMerge1); }},
      {"HLMerge3 stored", HL, "HLMerge3", 1, 1, 1, [&] { return I(bs.HLMerge3); }},
      {"Animate missing", Brd, "Animate", {}, 1, 1, [&] { return I(bs.Animate); }},
      {"Animate 0", Brd, "Animate", 0, 0, 0, [&] { return I(bs.Animate); }},
      {"PlaySounds missing", Main, "PlaySounds", {}, 1, 1, [&] { return I(ps.PlaySounds); }},
      {"PlaySounds 5 reads true", Main, "PlaySounds", 5, 1, 5, [&] { return I(ps.PlaySounds); }},
      {"AskPGNReg missing", Main, "AskPGNReg", {}, 1, 1, [&] { return I(ps.AskPGNReg); }},
      {"AskEPDReg 0", Main, "AskEPDReg", 0, 0, 0, [&] { return I(ps.AskEPDReg); }},
      {"DoPGNReg missing", Main, "DoPGNReg", {}, 1, 1, [&] { return I(ps.DoPGNReg); }},
      {"DoEPDReg missing", Main, "DoEPDReg", {}, 1, 1, [&] { return I(ps.DoEPDReg); }},
      {"ShowTool missing, not written", Main, "ShowTool", {}, 1, {}, [&] { return I(ps.ShowTool); }},
      {"ShowCool 0", Main, "ShowCool", 0, 0, 0, [&] { return I(ps.ShowCool); }},
      {"ShowTips missing", Main, "ShowTips", {}, 1, 1, [&] { return I(ps.ShowTips); }},
      {"ShowTips 0", Main, "ShowTips", 0, 0, 0, [&] { return I(ps.ShowTips); }},
  };
}

class LoadSettingsTest : public AppTest {};

TEST_F(LoadSettingsTest, EachValueGetsItsDefaultCheckAndWriteBack) {
  for (const IntCase& c : IntCases()) {
    SCOPED_TRACE(c.Label);
    // Settings and store are reset for each row, so no default or write-back from an earlier row
    // can hide a missing one.
    ProgramSettings = TProgramSettings();
    BoardSettings = TBoardSettings();
    std::filesystem::remove(dir_ / "registry");
    // A row with Stored empty stores nothing, which tests the default for a value that is missing.
    if (c.Stored) StoreInt(c.Key, c.Name, *c.Stored);
    LoadSettings();
    EXPECT_EQ(c.Field(), c.Expected);
    EXPECT_EQ(StoredInt(c.Key, c.Name), c.After);
  }
}

TEST_F(LoadSettingsTest, ScaleFactorsFollowTheirIndex) {
  // 9 is out of range and becomes index 4, which gives factor 1.0. PrintScale 11 is kept and gives
  // 6.0. Index 0 then gives 0.4.
  StoreInt(Main, "ImageScale", 9);
  StoreInt(Main, "PrintScale", 11);
  LoadSettings();
  EXPECT_EQ(ProgramSettings.ImageScaleFactor, 1.0f);
  EXPECT_EQ(ProgramSettings.PrintScaleFactor, 6.0f);
  StoreInt(Main, "ImageScale", 0);
  LoadSettings();
  EXPECT_EQ(ProgramSettings.ImageScaleFactor, 0.4f);
}

// On a first start every file dialog begins in the user's home folder: the program folder is a build or
// system folder, where a capture run with a bare name would put its files among the program's own.
TEST_F(LoadSettingsTest, FoldersDefaultToTheHomeFolderWithoutWriting) {
  // HOME is saved here and restored after each LoadSettings, so the rest of the run sees the real
  // value even if a check fails.
  const char* savedHome = std::getenv("HOME");
  const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
  std::filesystem::create_directories(dir_ / "home");
  // The defaults come from HOME, so pointing it at a scratch folder makes the expected path known.
  setenv("HOME", (dir_ / "home").c_str(), 1);
  // Only OpenPath is stored, so it shows a stored folder winning and leaves the other folders to
  // their defaults.
  StoreString(Main, "OpenPath", "/data/games/");
  LoadSettings();
  if (home) setenv("HOME", home->c_str(), 1);
  else unsetenv("HOME");
  EXPECT_EQ(ProgramSettings.OpenPath, "/data/games/");  // a stored folder is kept
  // Only the picture folder has a trailing separator.
  const std::string folder = dir_ / "home";
  // Each tuple holds a field pointer, its store name and the expected default. The default is the
  // home folder, plus a separator for SavePath only.
  for (auto [field, name, expected] : {std::tuple{&ProgramSettings.SavePath, "SavePath", folder + "/"},
                                       {&ProgramSettings.SaveZDGPath, "SaveZDGPath", folder},
                                       {&ProgramSettings.SaveEPDPath, "SaveEPDPath", folder},
                                       {&ProgramSettings.BackGroundPath, "BackGroundPath", folder}}) {
    EXPECT_EQ(*field, expected) << name;
    // A default folder is not written to the store.
    EXPECT_FALSE(StoredString(Main, name)) << name;
  }
  // An empty store shows the OpenPath default: the home folder with no trailing separator.
  std::filesystem::remove(dir_ / "registry");
  setenv("HOME", (dir_ / "home").c_str(), 1);
  LoadSettings();
  if (home) setenv("HOME", home->c_str(), 1);
  else unsetenv("HOME");
  EXPECT_EQ(ProgramSettings.OpenPath, folder);
}

// A stored window stays reachable: client and frame fit in the screen's available area, and the frame's
// corner, where the title bar is, lies inside it.
TEST(FitWindowBoundsTest, StoredBoundsAreClampedToTheAvailableArea) {
  // The bounds are Left, Top, Width, Height. As the cases show, the frame's four numbers are
  // subtracted from the area: 1920 - 4 - 4 = 1912 wide and 1080 - 30 - 4 = 1046 high for the
  // client.
  const TWindowBounds screen{0, 0, 1920, 1080}, frame{4, 30, 4, 4};
  struct Case {
    const char* Label;
    TWindowBounds Area, Stored, Expected;
  };
  const Case cases[] = {
      {"fits: kept", screen, {100, 100, 443, 511}, {100, 100, 443, 511}},
      {"frame at the top edge: kept", screen, {100, 0, 443, 511}, {100, 0, 443, 511}},
      {"taller than the screen (a scale factor of 2)", screen, {0, 0, 1040, 1280}, {0, 0, 1040, 1046}},
      {"wider and taller", screen, {-10, -10, 4000, 3000}, {0, 0, 1912, 1046}},
      {"bottom edge past the screen", screen, {100, 700, 443, 511}, {100, 535, 443, 511}},
      {"right edge past the screen", screen, {1700, 100, 443, 511}, {1469, 100, 443, 511}},
      {"above and left of the screen", screen, {-50, -20, 443, 511}, {0, 0, 443, 511}},
      {"below a panel at the top", {0, 32, 1920, 1048}, {100, 0, 443, 511}, {100, 32, 443, 511}},
      {"a second screen to the right", {1920, 0, 1280, 1024}, {100, 100, 443, 511}, {1920, 100, 443, 511}},
      {"screen smaller than the minimum size", {0, 0, 320, 300}, {50, 50, 443, 511}, {0, 0, 312, 350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // The last two arguments are the minimum width and height, as the last case shows.
    const TWindowBounds r = FitWindowBounds(c.Stored, c.Area, frame, 300, 350);
    EXPECT_EQ(r.Left, c.Expected.Left);
    EXPECT_EQ(r.Top, c.Expected.Top);
    EXPECT_EQ(r.Width, c.Expected.Width);
    EXPECT_EQ(r.Height, c.Expected.Height);
  }
}

// Only TipIndex is stored, so ShowTips takes its default of true while the stored index 7 is kept.
TEST_F(LoadSettingsTest, MissingShowTipsStartsTheTipsAtTheFirst) {
  StoreInt(Main, "TipIndex", 7);
  LoadSettings();
  EXPECT_TRUE(ProgramSettings.ShowTips);
  EXPECT_EQ(ProgramSettings.TipIndex, 7);  // the stored index is read after the default
}

// Window bounds: the check of the edges uses the width and height settled just before.
TEST_F(LoadSettingsTest, WindowBoundsAreKeptOnTheScreen) {
  // The cases use the real screen size. A screen over 400 in each direction lets the 400-by-400
  // windows fit.
  int sw = 0, sh = 0;
  ScreenSize(sw, sh);
  ASSERT_GT(sw, 400);
  ASSERT_GT(sh, 400);
  struct Case {
    const char* Label;
    Opt Left, Top, Width, Height;
    int ExpLeft, ExpTop, ExpWidth, ExpHeight;
  };
  const Case cases[] = {
      {"empty store: created size, centred", {}, {}, {}, {}, (sw - 443) / 2, (sh - 511) / 2, 443, 511},
      {"too small", 0, 0, 200, 200, 0, 0, 301, 351},
      // kept: the window is fitted when it is placed, and the size comes back on a larger screen
      {"larger than the screen", 0, 0, sw + 10, sh + 10, 0, 0, sw + 10, sh + 10},
      {"larger than the screen, corner past its middle", sw / 2 + 1, 0, sw + 10, 400, 0, 0, sw + 10, 400},
      {"left edge negative", -5, 10, 400, 400, (sw - 400) / 2, 10, 400, 400},
      {"right edge past the screen", sw - 399, 10, 400, 400, (sw - 400) / 2, 10, 400, 400},
      {"top edge negative", 10, -1, 400, 400, 10, (sh - 400) / 2, 400, 400},
      {"bottom edge past the screen", 10, sh - 399, 400, 400, 10, (sh - 400) / 2, 400, 400},
      {"fits exactly", sw - 400, sh - 400, 400, 400, sw - 400, sh - 400, 400, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // Each case starts from an empty store, so the write-back checks see only what this
    // LoadSettings wrote.
    std::filesystem::remove(dir_ / "registry");
    if (c.Left) StoreInt(Main, "Left", *c.Left);
    if (c.Top) StoreInt(Main, "Top", *c.Top);
    if (c.Width) StoreInt(Main, "Width", *c.Width);
    if (c.Height) StoreInt(Main, "Height", *c.Height);
    LoadSettings();
    const TProgramSettings& ps = ProgramSettings;
    EXPECT_EQ(ps.Left, c.ExpLeft);
    EXPECT_EQ(ps.Top, c.ExpTop);
    EXPECT_EQ(ps.Width, c.ExpWidth);
    EXPECT_EQ(ps.Height, c.ExpHeight);
    // Whatever was replaced is written back under its own name.
    EXPECT_EQ(StoredInt(Main, "Left"), c.ExpLeft);
    EXPECT_EQ(StoredInt(Main, "Top"), c.ExpTop);
    EXPECT_EQ(StoredInt(Main, "Width"), c.ExpWidth);
    EXPECT_EQ(StoredInt(Main, "Height"), c.ExpHeight);
  }
}

TEST_F(LoadSettingsTest, ValueOfTheWrongTypeIsNotHidden) {
  StoreString(Main, "JPG Quality", "high");
  // A string where a number is expected makes LoadSettings throw instead of falling back to the
  // default.
  EXPECT_THROW(LoadSettings(), platform::ERegistryException);
}

// ---- Recent-file lists ----

class RecentFilesTest : public AppTest {};

TEST_F(RecentFilesTest, ListStopsAtItsFirstGapAndSavingLeavesExactlyTheList) {
  // PGN3 is missing, so the list ends at PGN2 and the stored PGN4 is never read.
  StoreString(Main, "PGN1", "/g/a.pgn");
  StoreString(Main, "PGN2", "/g/b.pgn");
  StoreString(Main, "PGN4", "/g/d.pgn");
  StoreString(Main, "ZDG1", "/d/x.zdg");
  LoadRecentFiles();
  EXPECT_EQ(ProgramSettings.PGNFiles, (std::vector<std::string>{"/g/a.pgn", "/g/b.pgn"}));
  EXPECT_TRUE(ProgramSettings.EPDFiles.empty());
  EXPECT_EQ(ProgramSettings.ZDGFiles, (std::vector<std::string>{"/d/x.zdg"}));

  ProgramSettings.ZDGFiles.clear();
  ProgramSettings.EPDFiles = {"/e/1.epd"};
  // Saving removes the stale PGN4 and the emptied ZDG list, and writes the new EPD1.
  SaveRecentFiles();
  EXPECT_EQ(StoredString(Main, "PGN1"), "/g/a.pgn");
  EXPECT_EQ(StoredString(Main, "PGN2"), "/g/b.pgn");
  EXPECT_FALSE(StoredString(Main, "PGN4"));
  EXPECT_FALSE(StoredString(Main, "ZDG1"));
  EXPECT_EQ(StoredString(Main, "EPD1"), "/e/1.epd");
}

// Paths that differ only in letter case name different files.
TEST_F(RecentFilesTest, AddingMatchesPathsExactly) {
  ProgramSettings.PGNFiles = {"/g/a.pgn", "/g/b.pgn", "/g/c.pgn", "/g/Games.PGN", "/g/e.pgn"};
  // Kind 1 is the PGN list. An exact match moves from place 4 to the front without making a
  // duplicate.
  AddRecentFile("/g/Games.PGN", 1);
  EXPECT_EQ(ProgramSettings.PGNFiles,
            (std::vector<std::string>{"/g/Games.PGN", "/g/a.pgn", "/g/b.pgn", "/g/c.pgn", "/g/e.pgn"}));
  // A different letter case makes a new entry. Six entries exceed the PGN limit of 5, so the last
  // one, "/g/e.pgn", is dropped.
  AddRecentFile("/g/GAMES.pgn", 1);
  EXPECT_EQ(ProgramSettings.PGNFiles,
            (std::vector<std::string>{"/g/GAMES.pgn", "/g/Games.PGN", "/g/a.pgn", "/g/b.pgn", "/g/c.pgn"}));
}

TEST_F(RecentFilesTest, FullListsDropTheirOldestEntry) {
  struct Case {
    int Kind;
    std::vector<std::string>* List;
    int Max;
  };
  // Kind 9 is expected to land in the diagram list, just as kind 2 does.
  for (const Case& c : {Case{0, &ProgramSettings.EPDFiles, 5}, Case{1, &ProgramSettings.PGNFiles, 5},
                        Case{2, &ProgramSettings.ZDGFiles, 6}, Case{9, &ProgramSettings.ZDGFiles, 6}}) {
    SCOPED_TRACE(c.Kind);
    c.List->clear();
    // Max + 1 adds push out "/f/1": the newest entry sits at the front and "/f/2" is last.
    for (int i = 1; i <= c.Max + 1; ++i) AddRecentFile("/f/" + std::to_string(i), c.Kind);
    ASSERT_EQ(int(c.List->size()), c.Max);
    EXPECT_EQ(c.List->front(), "/f/" + std::to_string(c.Max + 1));
    EXPECT_EQ(c.List->back(), "/f/2");
  }
}

TEST_F(RecentFilesTest, RemovingMatchesPathsExactly) {
  // true selects the PGN list and false the EPD list. The differently cased "/g/A.pgn" stays.
  ProgramSettings.PGNFiles = {"/g/A.pgn", "/g/b.pgn", "/g/a.pgn"};
  ProgramSettings.EPDFiles = {"/g/a.pgn"};
  RemoveRecentFile("/g/a.pgn", true);
  EXPECT_EQ(ProgramSettings.PGNFiles, (std::vector<std::string>{"/g/A.pgn", "/g/b.pgn"}));
  EXPECT_EQ(ProgramSettings.EPDFiles.size(), 1u);
  // No entry matches in this case, so the EPD list keeps its single entry.
  RemoveRecentFile("/g/A.PGN", false);
  EXPECT_EQ(ProgramSettings.EPDFiles.size(), 1u);
  RemoveRecentFile("/g/a.pgn", false);
  EXPECT_TRUE(ProgramSettings.EPDFiles.empty());
}

// A start removes the temporaries that saves killed with their editor left beside the files it knows: the recent
// files, the folders it last saved in, the settings store. Beside another file, one stays until a save there.
TEST_F(RecentFilesTest, AStartRemovesTheTemporariesOfKilledSavesBesideTheFilesItKnows) {
  namespace fs = std::filesystem;
  // The settings store counts as one of the known places, so a temporary left beside it must be
  // removed as well.
  const std::string store = platform::TRegistry::StorePath();
  const std::string pgn = dir_ / "games/a.pgn", epd = dir_ / "positions/b.epd", zdg = dir_ / "diagrams/c.zdg",
                    capture = dir_ / "captures/T001.ZDG", other = dir_ / "other/d.zdg";
  ProgramSettings.PGNFiles = {pgn};
  ProgramSettings.EPDFiles = {epd};
  ProgramSettings.ZDGFiles = {zdg};
  // The capture file is known only through the folder it was saved in last.
  ProgramSettings.SaveZDGPath = dir_ / "captures";
  // The store is created empty, and its content must still be empty after the clean-up.
  platform::WriteFileAtomic(store, "");
  // The files beside File (the folders of the store's folder aside).
  auto beside = [](const std::string& file) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(fs::path(file).parent_path()))
      if (e.path() != file && !e.is_directory()) names.push_back(e.path().filename().string());
    return names;
  };
  // Each file gets "old" (the store keeps its empty content). The save is then killed at its Named
  // step with 65536 bytes of new content, which leaves one temporary beside the file.
  for (const std::string& file : {pgn, epd, zdg, capture, other, store}) {
    SCOPED_TRACE(file);
    fs::create_directories(fs::path(file).parent_path());
    if (file != store) platform::WriteFileAtomic(file, "old");
    ASSERT_TRUE(
        testutil::KillSaveAt(platform::TSaveStep::Named, file, std::string(1 << 16, 'n'), platform::StampFile(file)));
    EXPECT_EQ(beside(file).size(), 1u);
  }
  // join waits for the clean-up to finish, so the checks below see its result.
  RemoveStaleSaveTemporaries().join();
  for (const std::string& file : {pgn, epd, zdg, capture, store}) {
    EXPECT_EQ(beside(file), std::vector<std::string>{}) << file;
    // The killed saves did not replace the files, and the clean-up leaves them as they were.
    EXPECT_EQ(platform::ReadWholeFileOrThrow(file), file == store ? "" : "old") << file;
  }
  // The folder of other is not known, so its temporary stays.
  EXPECT_EQ(beside(other).size(), 1u);
}

// Two editors of one user and the clean-up tool share the lists: an editor's end adds the entries it used to the
// lists as they are stored then, keeps the other editor's entries, and brings back none that another removed.
// Each editor is its settings in memory, from its start (the lists read) to its end (the lists saved).
TEST_F(RecentFilesTest, EditorsEndsMergeTheirListsIntoWhatIsStored) {
  using List = std::vector<std::string>;
  enum Step { Start, Open, Forget, End, CleanUp };
  struct Act {
    int editor;
    Step step;
    std::string path = {};
    int kind = 1;  // of Open: 0 EPD, 1 PGN, 2 diagrams; Forget takes 1 for the PGN list, else the EPD list
  };
  struct Case {
    const char* what;
    List pgn, zdg;  // stored before
    std::vector<Act> acts;
    List pgnAfter, zdgAfter;
    // Whether the Main key still exists afterwards. The clean-up deletes it, and an editor that
    // saves nothing does not create it again.
    bool keyAfter = true;
  } cases[] = {
      {"each editor opened a file",
       {"/a"},
       {},
       {{0, Start}, {1, Start}, {0, Open, "/x"}, {1, Open, "/y"}, {0, End}, {1, End}},
       {"/y", "/x", "/a"},
       {}},
      {"one editor reopened what the other opened",
       {"/a", "/b"},
       {},
       {{0, Start}, {1, Start}, {1, Open, "/b"}, {0, Open, "/x"}, {1, End}, {0, End}},
       {"/x", "/b", "/a"},
       {}},
      {"a file the other editor found gone",
       {"/a", "/b"},
       {},
       {{0, Start}, {1, Start}, {1, Forget, "/b"}, {1, End}, {0, Open, "/x"}, {0, End}},
       {"/x", "/a"},
       {}},
      {"full lists",
       {"/1", "/2", "/3", "/4", "/5"},
       {},
       {{0, Start}, {1, Start}, {0, Open, "/x"}, {1, Open, "/y"}, {0, End}, {1, End}},
       {"/y", "/x", "/1", "/2", "/3"},
       {}},
      {"the clean-up tool, then an editor that opened a diagram",
       {"/a", "/b"},
       {"/d1", "/d2"},
       {{0, Start}, {0, Open, "/d3", 2}, {0, CleanUp}, {0, End}},
       {},
       {"/d3"}},
      {"the clean-up tool, then an editor that used an entry it had read",
       {"/a", "/b"},
       {},
       {{0, Start}, {0, Open, "/b"}, {0, CleanUp}, {0, End}},
       {"/b"},
       {}},
      {"the clean-up tool, then an editor that opened nothing",
       {"/a", "/b"},
       {"/d1"},
       {{0, Start}, {0, CleanUp}, {0, End}},
       {},
       {},
       false},
  };
  // Collects entries 1 to 6 of one list, 6 being the diagram limit. It reads past gaps, so a stale
  // entry would show.
  auto stored = [](const char* prefix) {
    List l;
    for (int n = 1; n <= 6; ++n)
      if (auto v = StoredString(Main, prefix + std::to_string(n))) l.push_back(*v);
    return l;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "registry");
    for (size_t n = 0; n < c.pgn.size(); ++n) StoreString(Main, "PGN" + std::to_string(n + 1), c.pgn[n]);
    for (size_t n = 0; n < c.zdg.size(); ++n) StoreString(Main, "ZDG" + std::to_string(n + 1), c.zdg[n]);
    // Each editor holds its own settings. The global is loaded from the editor before each act and
    // copied back after it, so the global stands for whichever editor acts.
    TProgramSettings editors[2];
    for (const Act& a : c.acts) {
      ProgramSettings = editors[a.editor];
      switch (a.step) {
        case Start: LoadRecentFiles(); break;
        case Open: AddRecentFile(a.path, a.kind); break;
        case Forget: RemoveRecentFile(a.path, a.kind == 1); break;
        case End: SaveRecentFiles(); break;
        // Deletes the whole Main key under HKEY_LOCAL_MACHINE, taking every list with it.
        case CleanUp: {  // what the clean-up tool does to the store
          platform::TRegistry reg;
          reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
          reg.DeleteKeyTree(Main);
          break;
        }
      }
      editors[a.editor] = ProgramSettings;
    }
    EXPECT_EQ(stored("PGN"), c.pgnAfter);
    EXPECT_EQ(stored("ZDG"), c.zdgAfter);
    // No case stores or opens an EPD file, so that list must stay empty.
    EXPECT_EQ(stored("EPD"), List{});
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    // OpenKeyReadOnly reports whether the key exists.
    EXPECT_EQ(reg.OpenKeyReadOnly(Main), c.keyAfter);
  }
}

// ---- Sounds ----

TEST_F(AppTest, SoundsPlayOnlyWithADeviceAndSoundsOn) {
  struct Case {
    bool Device, On, Plays;
  };
  // A sound plays only when both a device and the setting are on. Each case clears Played first.
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    sound_.Played.clear();
    sound_.Device = c.Device;
    ProgramSettings.PlaySounds = c.On;
    PlayWave("hit.wav");
    EXPECT_EQ(sound_.Played, c.Plays ? std::vector<std::string>{"hit.wav"} : std::vector<std::string>{});
  }
}

TEST_F(AppTest, ShippedSoundsExist) {
  // Looks in the source tree, so the check does not depend on the folder the tests run from.
  for (const char* name : {"camra2.wav", "sfit2.wav", "hit.wav", "wow.wav", "chirt.wav", "birdie.wav"})
    EXPECT_TRUE(std::filesystem::exists(std::string(DRAVIK_SOURCE_DIR) + "/data/sounds/" + name)) << name;
}

}  // namespace

namespace {

// The program's TEMP folder is created on the first start and becomes the current folder from the second on.
using apptest::AppTest;

TEST_F(AppTest, TempFolderIsCreatedThenEntered) {
  const std::filesystem::path temp = paths_.ProgTemp;
  const std::filesystem::path before = std::filesystem::current_path();
  // The first call creates the folder and leaves the current folder unchanged.
  PrepareTempFolder();
  EXPECT_TRUE(std::filesystem::is_directory(temp));
  EXPECT_EQ(std::filesystem::current_path(), before);
  PrepareTempFolder();
  // canonical resolves the temp path the same way current_path reports it, so the two can be
  // compared.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(temp));
}

}  // namespace

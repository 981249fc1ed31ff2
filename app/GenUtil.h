#pragma once
// The editor's settings in memory and in the settings store, the recent-file lists, the sound player and
// the program's temporary folder.
#include <cstdint>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"
#include "platform/Color.h"

// The program's identity: the title shown in the caption and the status bar, and the diagram file version
// that every diagram save hands to the board's writer.
extern std::string ApplicationTitle;  // "Chess Dravik 2.21"
extern uint16_t ApplicationTag;       // 220

// The main key of the settings store and its sub-keys.
extern const char* const RegMainKey;       // "Software\Orvanex\Chess Dravik\2.20"
extern const char* const RegHighLightKey;  // main key + "\HighLighting"
extern const char* const RegBoardKey;      // main key + "\Board"
extern const char* const RegViewerColsKey; // main key + "\ViewerCols"
extern const char* const RegPGNLayoutKey;  // main key + "\PGN Layout"

constexpr int MaxEPDFiles = 5;
constexpr int MaxPGNFiles = 5;
constexpr int MaxZDGFiles = 6;

// Image and print scale factors, indexed by ImageScaleIndex (0..7) and PrintScaleIndex (0..11).
extern const float ImageScaleFactors[8];
extern const float PrintScaleFactors[12];

struct TProgramSettings {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 443;
  int32_t Height = 511;  // as read at start-up, then kept up to date with the window
  int32_t JPGQuality = 81;
  int32_t ImageScaleIndex = 4;
  float ImageScaleFactor = 1.0f;
  int32_t PrintScaleIndex = 4;
  float PrintScaleFactor = 2.0f;
  bool PlaySounds = true;
  bool ArchiveOpen = false;  // a PGN or EPD browser holds a loaded file
  std::string OpenPath;
  std::string SavePath;
  std::string CurrentFile;   // full path of the diagram file; empty while untitled
  bool Modified = false;
  std::string BackGroundPath;
  std::string SaveZDGPath;
  std::string SaveEPDPath;
  int32_t ClipboardFormat = 3;  // 0 mono, 1 16-colour, 2 256-colour, 3 true colour, 4 EPD, 5 plain, 6 setup text
  bool AskPGNReg = true;
  bool AskEPDReg = true;
  bool DoPGNReg = true;
  bool DoEPDReg = true;
  std::vector<std::string> EPDFiles;  // recent files, index 0 newest
  std::vector<std::string> PGNFiles;
  std::vector<std::string> ZDGFiles;
  bool ShowTool = true;
  bool ShowCool = true;
  bool ShowTips = true;
  int32_t TipIndex = 0;
  std::string LightBackgroundFile;  // temporary copies of the square background pictures, deleted at exit
  std::string DarkBackgroundFile;
};

struct TBoardSettings {
  bool Animate = true;
  int32_t AnimationSpeed = 45;
  THeaderFooterInfo Footer;
  THeaderFooterInfo Header;
  TColor HLColor1 = clRed;
  bool HLMerge1 = false;
  TColor HLColor2 = clLime;
  bool HLMerge2 = false;
  TColor HLColor3 = clMaroon;
  bool HLMerge3 = false;
  TColor HLColor4 = clGreen;
  bool HLMerge4 = false;
};

extern TProgramSettings ProgramSettings;
extern TBoardSettings BoardSettings;

// The program's TEMP folder: made the current directory, or created when that fails (then the current
// directory stays as it was). Failures are ignored.
void PrepareTempFolder();
// Fills both records from the settings store (except the recent lists, the header and the footer); missing or
// invalid values get their defaults, most of them written back at once. The main window must exist: a missing
// width or height takes its present size.
void LoadSettings();

void LoadRecentFiles();
void SaveRecentFiles();
// Kind 0: EPD list, 1: PGN list, anything else: diagram list. An entry equal to Path without regard to the
// case of a..z moves to the top with its own spelling; otherwise Path is inserted at the top and the oldest
// entry of a full list is dropped.
void AddRecentFile(const std::string& path, int kind);
// Removes the first entry equal to Path (case of a..z ignored) from the PGN list (PGNList) or the EPD list.
void RemoveRecentFile(const std::string& path, bool pgnList);

// Plays a sound by bare name, only with a wave output device and sounds on. Failures are ignored.
void PlayWave(const std::string& name);

// The size of the primary screen in pixels (1024 x 768 when there is none).
void ScreenSize(int& width, int& height);

// The default header or footer: off, no text, left aligned, black bold 12-point "MS Sans Serif"; the
// record's colour is kept.
void InitHeaderFooter(THeaderFooterInfo& info);
// Writes "PrintScale" and "ImageScale" of the main key.
void WriteScaleSettings();

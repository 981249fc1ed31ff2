#pragma once
// The editor's settings in memory and in the settings store, the recent-file lists, the sound player and
// the program's temporary folder.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "board/QXChessBrd.h"
#include "helpers/Settings.h"
#include "platform/Color.h"
#include "platform/Registry.h"

class QWidget;

// The program's identity: the title shown in the caption and the status bar, and the diagram file version
// that every diagram save hands to the board's writer.
extern std::string ApplicationTitle;  // "Chess Dravik 2.21"
extern uint16_t ApplicationTag;       // 220

// The main key of the settings store and its sub-keys.
extern const char* const RegMainKey;        // "Software\Orvanex\Chess Dravik\2.20"
extern const char* const RegHighLightKey;   // main key + "\HighLighting"
extern const char* const RegBoardKey;       // main key + "\Board"
extern const char* const RegViewerColsKey;  // main key + "\ViewerCols"
extern const char* const RegPGNLayoutKey;   // main key + "\PGN Layout"

// One group of settings: Key of the settings store (a path from HKEY_LOCAL_MACHINE, such as RegMainKey) opened
// for reading and writing its values, and closed at the end of the scope. Create makes a missing key. Opened tells
// whether the key is open; a value written while it is not raises platform::ERegistryException.
class TSettingsKey : public platform::TRegistry {
 public:
  TSettingsKey(const char* key, bool create);
  ~TSettingsKey();
  bool Opened() const { return opened_; }

 private:
  bool opened_ = false;
};

constexpr int MaxEPDFiles = 5;
constexpr int MaxPGNFiles = 5;
constexpr int MaxZDGFiles = 6;

// Image and print scale factors, indexed by ImageScaleIndex (0..7) and PrintScaleIndex (0..11).
extern const float ImageScaleFactors[settings::ImageScale.Maximum + 1];
extern const float PrintScaleFactors[settings::PrintScale.Maximum + 1];

struct TProgramSettings {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 443;
  int32_t Height = 511;  // as read at start-up, then kept up to date with the window
  int32_t JPGQuality = settings::JPGQuality.Default;
  int32_t ImageScaleIndex = settings::ImageScale.Default;
  float ImageScaleFactor = 1.0f;
  int32_t PrintScaleIndex = settings::PrintScale.Default;
  float PrintScaleFactor = 2.0f;
  bool PlaySounds = true;
  bool ArchiveOpen = false;  // a PGN or EPD browser holds a loaded file
  std::string OpenPath;
  std::string SavePath;
  std::string CurrentFile;  // full path of the diagram file; empty while untitled
  bool Modified = false;
  std::string BackGroundPath;
  std::string SaveZDGPath;
  std::string SaveEPDPath;
  // 0 mono, 1 16-colour, 2 256-colour, 3 true colour, 4 EPD, 5 plain, 6 setup text
  int32_t ClipboardFormat = settings::ClipboardFormat.Default;
  bool AskPGNReg = true;
  bool AskEPDReg = true;
  bool DoPGNReg = true;
  bool DoEPDReg = true;
  std::vector<std::string> EPDFiles;  // recent files, index 0 newest
  std::vector<std::string> PGNFiles;
  std::vector<std::string> ZDGFiles;
  // What this editor did to each recent list since it read it, so that its end merges its own changes into the
  // list as other editors and the clean-up tool left it: the list as read, the paths this editor opened or saved
  // (AddRecentFile), and the paths read that fell off the end of a full list.
  struct TRecentChanges {
    std::vector<std::string> Read, Used, Dropped;
  };
  TRecentChanges EPDChanges, PGNChanges, ZDGChanges;
  bool ShowTool = true;
  bool ShowCool = true;
  bool ShowTips = true;
  int32_t TipIndex = settings::TipIndex.Default;
  // The addresses behind the Help menu's links (fixed, not stored).
  std::string HomePageURL = "https://chess-dravik.example.org/";
  std::string MailURL = "mailto:support@chess-dravik.example.org";
  std::string LightBackgroundFile;  // temporary copies of the square background pictures, deleted at exit
  std::string DarkBackgroundFile;
};

struct TBoardSettings {
  bool Animate = true;
  int32_t AnimationSpeed = settings::AnimationSpeed.Default;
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
// The path last handed to the open dispatcher.
extern std::string LastOpenedFile;

// The program's TEMP folder: made the current directory, or created when that fails (then the current
// directory stays as it was). The square-picture copies of this user's editors that no longer run are
// removed from it. Failures are ignored.
void PrepareTempFolder();
// The folder of this editor's square-picture copies: a private folder of its own (mode 0700, named after the
// process) inside the TEMP folder, so that two editors never share a copy; made at the first call, and made
// anew when it is gone. Raises EInOutError when it cannot be made.
std::string SquarePictureFolder();
// Deletes this editor's square-picture copies and their folder (at exit).
void RemoveSquarePictureCopies();
// Removes the temporaries that killed saves of this user's editors left beside the files this editor knows: the
// recent files, the folders it last saved and opened in, and the settings store (see
// platform::RemoveStaleTemporariesBeside). The work runs on a thread of its own, so that a folder on a server
// that does not answer never holds up the start: the start lets it run, a test waits for it.
std::thread RemoveStaleSaveTemporaries();
// Fills both records from the settings store (except the recent lists, the header and the footer); missing or
// invalid values get their defaults, most of them written back at once. The main window must exist: a missing
// width or height takes its present size.
void LoadSettings();

// Reads the three lists (each up to its first gap) and takes them as this editor's starting point.
void LoadRecentFiles();
// Merges each list into the list as it is stored now and writes it, only when that changes the store: first this
// editor's own entries (those it opened or saved, and those it holds that it did not read), in its order, then
// the stored entries, less those this editor removed (read, and no longer in its list, but not pushed off the
// end); at most a full list. Entries that another editor added stay; entries another program removed come back
// only when this editor used them. The reading and the writing are one step under the store's lock; called
// outside any batch of changed-only writes.
void SaveRecentFiles();
// Kind 0: EPD list, 1: PGN list, anything else: diagram list. An entry equal to Path moves to the top;
// otherwise Path is inserted at the top and the oldest entry of a full list is dropped. Paths are compared
// exactly, letter case included.
void AddRecentFile(const std::string& path, int kind);
// Removes the entry equal to Path (compared exactly) from the PGN list (PGNList) or the EPD list.
void RemoveRecentFile(const std::string& path, bool pgnList);

// Plays a sound by bare name, only with a wave output device and sounds on. Failures are ignored.
void PlayWave(const std::string& name);

// The size of the primary screen in pixels (1024 x 768 when there is none).
void ScreenSize(int& width, int& height);

// A window's stored bounds: the top-left corner of its frame and the size of its client area.
struct TWindowBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TWindowBounds&, const TWindowBounds&) = default;
};
// The bounds made reachable on a screen's available area (Area: left, top, width, height) for a window whose
// frame adds Frame (left, top = the title bar, right and bottom borders, as Left, Top, Width, Height): the
// size shrinks until client and frame fit, but not below MinWidth x MinHeight; then the frame is moved inside
// the area, so its title bar is on the screen. A window that already fits keeps its bounds.
TWindowBounds FitWindowBounds(const TWindowBounds& bounds, const TWindowBounds& area, const TWindowBounds& frame,
                              int minWidth, int minHeight);
// FitWindowBounds for window W on its screen (the one under the bounds' corner, else the primary one): that
// screen's available area, W's frame (before W has been on the screen, room for a title bar and borders) and
// W's minimum size. Bounds as above: the frame's corner and the client's size.
TWindowBounds FitOnScreen(const QWidget& w, const TWindowBounds& bounds);

// The default header or footer: off, no text, left aligned, black bold 12-point "MS Sans Serif"; the
// record's colour is kept.
void InitHeaderFooter(THeaderFooterInfo& info);
// Writes "PrintScale" and "ImageScale" of the main key.
void WriteScaleSettings();

// ---- Diagram pictures ----
// Every output of a diagram (picture file, clipboard, printed page, preview, batch capture) starts from one
// 24-bit picture: the header band, the board's rendering and the footer band stacked, optionally resized by
// the image scale.
namespace platform {
class IPrinterCanvas;
}

// Image file kinds of SaveDiagramImage.
constexpr uint8_t ftGIF = 0, ftJPEG = 1, ftBMP = 2;

// Composes Board with the header and footer of BoardSettings into Bitmap (24 bits per pixel, content and
// size replaced). Scaled applies the image scale (index 4 never resamples); Sound plays "camra2.wav".
// Unselects every square of the board first: with squares selected that is an edit.
void ComposeDiagramBitmap(TqxChessBrd& board, TBitmap& bitmap, bool scaled, bool sound);
// Writes a picture composed of Board: FileType 0 GIF (ColorIndex 0 two, 1 16, other 256 colours; Transparent
// takes the colour of Board's reference pixel), 1 JPEG (quality JPGQuality; ColorIndex and Transparent ignored), 2 BMP
// (ColorIndex 0 monochrome, 1 4 bits, 2 8 bits, 3 24 bits; the caller's bitmap is converted to that depth;
// another index writes nothing). Any other FileType writes nothing. Files are written to a temporary file
// and renamed; errors are thrown (file errors as platform::EInOutError); a file that is no longer what
// Expected stamps is left alone (platform::EFileChanged).
void SaveDiagramImage(const TqxChessBrd& board, TBitmap& bitmap, const std::string& fileName, uint8_t fileType,
                      uint8_t colorIndex, bool transparent,
                      const platform::TFileStamp& expected = platform::TFileStamp());
// The reference pixel whose colour becomes transparent in a GIF picture of Board: (0, 0) with the header,
// (0, H - 1) with only the footer, else by the coordinate edges (north or west (0, 0), east (W - 1, 0),
// south (0, H - 1)); (-1, -1) without any of them.
void FindTransparentPoint(const TqxChessBrd& board, const TBitmap& bitmap, TPoint& point);
// Draws the whole bitmap into Rect as a plain copy, shrunk as the canvas's StretchMode says (the bitmap's transparency
// is not used). The printer form stretches to Rect's size first and hands the printer exactly those pixels.
void StretchBitmapToCanvas(TCanvas& canvas, const TRect& rect, const TBitmap& bitmap);
void StretchBitmapToCanvas(platform::IPrinterCanvas& canvas, const TRect& rect, const TBitmap& bitmap);

// Header and footer records and fonts. The style number: 1 bold + 2 italic + 4 underline + 8 strike-out.
void HeaderFooterToFont(const THeaderFooterInfo& info, TFont& font);
// Colour, name, size and style number from the font; Enabled, Text, Alignment and Color stay.
void FontToHeaderFooter(THeaderFooterInfo& info, const TFont& font);
// The height of a band's text in pixels (the sample "gLIçÊ" in the record's font).
int HeaderFooterTextHeight(const THeaderFooterInfo& info);
TFontStyles IntToFontStyles(int value);
int FontStylesToInt(TFontStyles styles);

#pragma once
// The main window: the one board that is the document, the menu bar, the commands and pieces toolbars, the
// status bar, the shared dialogs and the 100 ms state timer. Its life cycle finishes the program's start-up
// (show handler, then the after-show event) and writes the remaining settings when it closes.
#include <QChar>
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/LazyDialog.h"
#include "app/base/MainWindow.h"
#include "board/QXChessBrd.h"

class QAction;
class QActionGroup;
class QColorDialog;
class QFileDialog;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QScrollArea;
class QStatusBar;
class QTimer;
class QToolButton;
class TBoardWidget;
class TQXSaveDialog;
class TUndoList;

class TfrmCDravik : public QMainWindow, public IMainWindow {
  Q_OBJECT

 public:
  // The creation handler: builds the window and its components, creates the undo list and reads the
  // recent-file lists. The settings are read afterwards, by the program entry.
  explicit TfrmCDravik(QWidget* parent = nullptr);
  ~TfrmCDravik() override;  // the destruction handler

  // ---- Operations offered to the commands ----
  // ---- What the other windows use (IMainWindow) ----
  QWidget& Window() override { return *this; }
  TqxChessBrd* Board() override { return qxChessBrd1.get(); }
  QWidget* BoardPanel() override { return pnlBoard; }
  void UpdateCaption() override;
  void MarkModified() override;
  void AddUndoStep() override;
  void EditEnding() override;
  void EnableOpenFile() override;
  TQXSaveDialog& PictureSaveDialog() override;
  QFileDialog& DiagramSaveDialog() override;
  // CurrentFile := Path, Modified := false; no caption update. Read stamps what the file held when it was
  // read (not Known: a save asks nothing of the file).
  void SetCurrentFile(const std::string& path, const platform::TFileStamp& read = platform::TFileStamp());
  bool CanUndo() const;
  bool CanRedo() const;
  void CentreBoardPanel();
  void UpdateKeyIndicators();
  // The piece on the first selected square in the order a1, b1 .. h1, a2 .. h8, crosses and dots read as 0;
  // 0 when nothing is selected.
  int FirstFocusedPiece() const;
  // Whether the main window itself holds the keyboard focus (some commands act only then).
  bool HoldsFocus() const;

  // ---- Life cycle ----
  void FormShow();
  void WMAfterShow();
  void FormResize();
  bool FormCloseQuery();
  void FormClose();

  // ---- State refresh ----
  void tmrButtonsEnableTimer();
  void mnuFileClick();
  void mnuEditClick();
  void mnuOptionsClick();
  void mnuBrdClick();
  void popBoardPopup();

  // ---- Commands of this window ----
  void mnuOptionsCmdToolbarClick();
  void mnuOptionsPieceToolbarClick();
  void mnuOptionsAnimateClick();
  void mnuOptionsAnimSpeedClick();
  void mnuHelpAboutClick();
  void mnuFilePreviewClick();
  void mnuConfigHeaderClick();
  void mnuConfigBoardClick();
  void mnuConfigFooterClick();
  void mnuFileExitClick();
  void AppHint(const QString& hint);
  void AppMinimize();
  void AppRestore();

  // ---- Board events handled here ----
  void qxChessBrd1Resize(int newWidth, int newHeight);
  void qxChessBrd1PieceStyleChange();

  // ---- Document commands ----
  void OpenChessFile(const std::string& path);
  void mnuFileNewClick();
  void mnuFileOpenClick();
  void mnuFileSaveClick();
  void mnuFileSaveAsClick();
  void mnuFileSaveEPDClick();
  void DropFileTarget1Drop(const std::vector<std::string>& files);
  // Whether a drop of Files opens the first of them (rather than saying why it cannot), and whether Path can
  // name a file at all.
  bool DropOpens(const std::vector<std::string>& files) const;
  static bool IsFileName(const std::string& path);
  // Loads LastOpenedFile into a browser; a failed load is tried once as the other kind.
  void OpenEPDFile();
  void OpenPGNFile();
  void OpenArchiveFile(bool pgn);
  // Yes, No or Cancel (mrYes, mrNo, mrCancel) to the question whether to save the changes.
  int AskSaveChanges();
  // Runs the diagram save dialog (preset from Path when named). True only when the diagram was written:
  // a cancelled dialog and a declined replace both give false. Answered: the question about the file that
  // changed on disk has been answered for this save, so the file chosen is taken as it is now (the replace
  // question is the only one asked of it).
  bool SaveDiagramAs(const std::string& path, bool answered = false);
  // Writes the diagram to Path and makes it the current file; file errors reach the caller. Path must
  // still be what Expected stamps: else the user replaces it, or keeps it and saves elsewhere (Save As).
  // True when the diagram was written.
  bool SaveDiagramTo(const std::string& path, const platform::TFileStamp& expected);
  // The Save command; true when the diagram was written.
  bool SaveCommand();
  // A Reopen item: opens the path the item was built with.
  void FileHistClick(const std::string& path);
  // ---- Board editing commands ----
  void BuildPieceButtonGlyphs();
  void PieceButtonClick(int piece);
  void mnuEditUndoClick();
  void mnuEditRedoClick();
  void mnuBrdDefectClick();
  void mnuBrdDeleteClick();
  void mnuBrdWKClick(int piece);
  void mnuBrdHLClearClick();
  void mnuBrdHLMergeClick();
  void mnuBrdHLUnmergeClick();
  void mnuBrdHLSettingClick(int preset);  // 1..4
  void mnuBrdHLCustomColorClick();
  void mnuBrdSelAllClick();
  void mnuBrdUnselAllClick();
  void spbClearBoardClick();
  void spbStartPosClick();
  void mnuBrdSwitchClick();
  void mnuBrdStyleClick(TPieceStyle style);
  void popDefectClick();
  void popDeleteClick();
  void popWKClick(int piece);
  void popHLClearClick();
  void popHLMergeClick();
  void popHLUnmergeClick();
  void popHLSettingClick(int preset);
  void popHLCustomColorClick();
  void popSelectClick();
  void popUnAllClick();
  void qxChessBrd1LeftClick(TPoint square, bool focused, bool highLighted, bool merged, int piece, int x, int y);
  void qxChessBrd1RightClick(TPoint square, bool focused, bool highLighted, bool merged, int piece, int x, int y);
  void qxChessBrd1Move(TPoint source, TPoint destination, int piece);
  void qxChessBrd1FocusChange();
  void qxChessBrd1Promotion(int& promPiece, bool& cancel);
  void qxChessBrd1MouseDown();
  // Keys typed in the window: the piece letters, Backspace and space act on the selection.
  void FormKeyPress(QChar key);
  // The Delete key empties the selected squares; every key refreshes the lock indicators.
  void FormKeyDown(int key);
  // ---- Picture, clipboard and printing ----
  void spbSaveImgClick();
  void mnuOptionsJPGClick();
  void ImageScalingClick(int index);
  void PrintScalingClick(int index);
  void mnuEditCutClick();
  void spbClipboardClick();
  void mnuEditPasteClick();
  void spbPasteClick();
  void SetClipboardFormat(int format);
  // Empties the clipboard and puts the diagram on it in the current format; false (after its message) when
  // a picture could not be placed.
  bool CopyDiagramToClipboard();
  bool BoardHasPieces() const;  // crosses and dots count
  // Whether the clipboard's text is not empty; asked again only after the clipboard changed.
  bool ClipboardHasText();
  void mnuEditEmptyClick();
  void mnuFilePrintSetupClick();
  void spbPrintClick();
  // ---- File associations, help and tips ----
  void CheckAssociations();
  void HelpQuit();
  void mnuHelpContentsClick();
  void mnuHelpSearchClick();
  void mnuHelpHelpClick();
  void mnuHelpQuickStartClick();
  void TipoftheDay1Click();
  void mnuHelpHomepageClick();
  void mnuHelpEmailClick();
  void mnuOptionsSoundsClick();

  // ---- Components ----
  std::unique_ptr<TqxChessBrd> qxChessBrd1;  // the document
  TBoardWidget* boardView = nullptr;         // the widget that shows qxChessBrd1
  QFrame* Bevel1 = nullptr;
  QWidget* pnlToolbar = nullptr;
  QWidget* pnlFakeCoolBar = nullptr;
  QScrollArea* scbMainArea = nullptr;
  QWidget* pnlBoard = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanels[4] = {};
  QToolButton *spbNew = nullptr, *spbOpenFile = nullptr, *spbSaveEPD = nullptr, *spbSaveImg = nullptr,
              *spbCut = nullptr, *spbClipboard = nullptr, *spbPaste = nullptr, *spbUndo = nullptr, *spbRedo = nullptr,
              *spbPrint = nullptr, *spbPreview = nullptr, *spbStartPos = nullptr, *spbClearBoard = nullptr,
              *spbFlipBoard = nullptr, *spbHeader = nullptr, *spbCustomize = nullptr, *spbFooter = nullptr;
  QToolButton* SpeedButtons[12] = {};  // SpeedButton1 .. SpeedButton12, tags 1..12
  QTimer* tmrButtonsEnable = nullptr;
  // The shared dialogs, each built on its first use (OpenDialog1->..., *QXSaveDialog1).
  TLazyDialog<QFileDialog> OpenDialog1;
  TLazyDialog<QFileDialog> SaveDialog2;
  TLazyDialog<QFileDialog> SaveDlgZDG;
  TLazyDialog<TQXSaveDialog> QXSaveDialog1;  // the picture save dialog
  TLazyDialog<QColorDialog> ColorDialog1;

  // Menus and their items (object names as below).
  QMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuOptions = nullptr, *mnuBrd = nullptr, *mnuConfig = nullptr,
        *mnuHelp = nullptr, *popBoard = nullptr;
  QMenu *mnuFileReopen = nullptr, *mnuEditClipFormat = nullptr, *mnuOptionsImageScale = nullptr,
        *mnuOptionsPrintScale = nullptr, *mnuOptionsToolbars = nullptr;
  QAction *mnuFileNew = nullptr, *mnuFileOpen = nullptr, *mnuFileSave = nullptr, *mnuFileSaveAs = nullptr,
          *mnuFileSaveEPD = nullptr, *mnuFileSaveImg = nullptr, *mnuFilePrintSetup = nullptr, *mnuFilePreview = nullptr,
          *mnuFilePrint = nullptr, *mnuFileExit = nullptr;
  QAction *mnuEditUndo = nullptr, *mnuEditRedo = nullptr, *mnuEditCut = nullptr, *mnuEditCopy = nullptr,
          *mnuEditPaste = nullptr, *mnuEditEmpty = nullptr;
  QAction* mnuEditClipFormats[7] = {};  // Bmp1, Bmp4, Bmp8, BmpT, EPD, Plain, Setup (format 0..6)
  QAction *mnuOptionsAnimate = nullptr, *mnuOptionsAnimSpeed = nullptr, *mnuOptionsJPG = nullptr,
          *mnuOptionsCmdToolbar = nullptr, *mnuOptionsPieceToolbar = nullptr, *mnuOptionsSounds = nullptr;
  QAction* mnuOptionsImageScales[8] = {};
  QAction* mnuOptionsPrintScales[12] = {};
  // One set of board items for the Board menu (index 0) and one for the pop-up (index 1).
  struct BoardItems {
    QAction *Defect = nullptr, *Delete = nullptr, *HLClear = nullptr, *HLMerge = nullptr, *HLUnmerge = nullptr,
            *HLCustomColor = nullptr, *Clear = nullptr, *Switch = nullptr, *StartPos = nullptr, *Smart = nullptr,
            *Hastings = nullptr, *Linares = nullptr, *SelAll = nullptr, *UnselAll = nullptr;
    QAction* HLSettings[4] = {};
    QMenu *HL = nullptr, *InsertWhite = nullptr, *InsertBlack = nullptr, *Style = nullptr;
  } Brd, Pop;
  QAction *popConfigure = nullptr, *popSelect = nullptr, *popUnselect = nullptr;
  QAction *mnuConfigHeader = nullptr, *mnuConfigBoard = nullptr, *mnuConfigFooter = nullptr;
  QAction *mnuHelpContents = nullptr, *mnuHelpSearch = nullptr, *mnuHelpHelp = nullptr, *mnuHelpQuickStart = nullptr,
          *TipoftheDay1 = nullptr, *mnuHelpHomepage = nullptr, *mnuHelpEmail = nullptr, *mnuHelpAbout = nullptr;

  // ---- Fields ----
  TUndoList* UndoList = nullptr;
  bool TryingOtherKind = false;
  // What the current file held when this editor read it or last wrote it.
  platform::TFileStamp CurrentFileStamp;
  std::string HelpFile;  // the program folder + "DRAVIK.HLP"
  // The square last right-clicked and its state as the board reported it.
  TPoint PopupSquare;
  bool PopupFocused = false;
  bool PopupHighlighted = false;
  bool PopupMerged = false;
  int PopupPiece = 0;

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildComponents();
  void BuildToolbars();
  void BuildMenus();
  void BuildBoardItems(QMenu* menu, BoardItems& items, bool popup);
  void ConnectBoard();
  void SetPieceButtonMode(bool pushMode);
  void FitHintPanel();  // status panel 0 := the bar width - 100
  bool AnyPieceButtonDown() const;
  // Paste; with EmptyDoesNothing (the button) an empty clipboard text does nothing.
  void PasteFromClipboard(bool emptyDoesNothing);

  uint64_t clipboardSeen_ = ~uint64_t(0);  // the clipboard change count that clipboardHasText_ belongs to
  bool clipboardHasText_ = false;
  bool shownOnce_ = false;
  bool pieceButtonsPush_ = false;
  bool closing_ = false;
  // Lets pending events run (the board shows a placed piece, a browser window appears) while no other
  // command can start: user input that arrives meanwhile waits and runs afterwards. False when the window
  // was closed or destroyed during the pump; then the caller must not touch it any more.
  bool PumpMessages();
  int pumping_ = 0;
};

// The main window, the application's first window.
extern TfrmCDravik* frmCDravik;
// False until the show handler has applied the stored bounds; resizes before that store nothing.
extern bool TrackGeometry;
// The command-line arguments after the program name; the first is made absolute at start-up.
extern std::vector<std::string> ParamStr;

// Tells the user that a paste got no text: the program that holds the clipboard did not answer in time.
void ClipboardUnanswered();
// Says that the program a dropped thing came from did not hand it over.
void DropUnanswered();

// The event the show handler posts to the window to finish start-up once it is on screen.
constexpr int WM_AFTERSHOW = 1024 + 1;  // WM_USER + 1

#pragma once
// "PGN Auto Dravik": the PGN browser's batch capture. The dialog chooses where diagrams go (numbered picture
// files, numbered diagram files, or the printer with one or several diagrams a page), which positions of each
// checked game become diagrams, and which tags fill the header and footer; Start prepares a run that a timer
// carries out one diagram (or one printed page) a tick.
#include <QDialog>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/CaptureLayout.h"
#include "app/pgn/PGNCapture.h"
#include "board/HeaderFooter.h"
#include "chess/PGNPos.h"
#include "platform/qt/Printing.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class TBitmap;
class TQXProgressBar;

class TfrmPAutoDravik : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPAutoDravik(QWidget* parent = nullptr);
  ~TfrmPAutoDravik() override;

  // ---- Handlers ----
  void FormShow();
  void rbtFileClick();
  void rbtPrinterClick();
  void chkMultDiagramsClick();
  void rbtEntireClick();
  void rbtCustomClick();
  void rbtFixedPosClick();
  void edtPositionsStartChange();
  void chkShowHeadersClick();
  void chkShowFootersClick();
  void btnHExampleClick();
  void btnFExampleClick();
  void btnHFontClick();
  void btnFFontClick();
  void mnuFilePtrSetupClick();
  void btnHelpClick();
  void btnCancelClick();
  void btnStartClick();
  void Timer1Timer();

  // Whether the header's or footer's show box or font was changed while the dialog was open.
  bool BandSettingsChanged() const;

  // ---- State a run reads ----
  int Destination = 0;  // 2 printer, several a page; 1 printer, one a job; 0 pictures; -1 diagram files
  TPositionSelection Selection;
  bool Running() const { return running_; }
  // The header's and footer's texts when the dialog was made.
  std::string SavedHeaderText, SavedFooterText;

  // ---- Components ----
  QTabWidget* PageControl1 = nullptr;
  QGroupBox *gpbTo = nullptr, *gpbOptions = nullptr, *gpbHeader = nullptr, *gpbFooter = nullptr;
  QRadioButton *rbtFile = nullptr, *rbtImageFile = nullptr, *rbtChessFile = nullptr, *rbtPrinter = nullptr;
  QCheckBox *chkMultDiagrams = nullptr, *chkNewPage = nullptr;
  QRadioButton *rbtEntire = nullptr, *rbtCustom = nullptr, *rbtFixedPos = nullptr;
  QLineEdit *edtPositionsStart = nullptr, *edtPositionsEnd = nullptr;
  QCheckBox *CheckBox1 = nullptr, *chkFenStart = nullptr, *chkFenFinal = nullptr;
  QCheckBox *chkShowHeaders = nullptr, *chkShowFooters = nullptr;
  // Event, Site, Date, Move Data, ECO, White, Black, Result, Elo White, Elo Black
  QCheckBox* chkH[10] = {};
  QCheckBox* chkF[10] = {};
  QPushButton *btnHExample = nullptr, *btnHFont = nullptr, *btnFExample = nullptr, *btnFFont = nullptr;
  QFrame* bvlRight = nullptr;  // the bevel at the head of the button column, holding imgIcon
  QLabel *imgIcon = nullptr, *imgDestination = nullptr, *imgFile = nullptr, *imgPrinter = nullptr;
  QLabel *lblExample = nullptr, *lblGame = nullptr, *lblPos = nullptr, *lblPosition = nullptr, *lblStatus = nullptr;
  TQXProgressBar* mpbProgress = nullptr;
  QPushButton *btnHelp = nullptr, *btnCancel = nullptr, *btnStart = nullptr;
  QWidget* runArea = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildComponents();
  void DisableSettings();
  void EnableSettings();
  void SetStatus(const std::string& text);
  void Messages();
  void Wait(unsigned ms);
  TCaptureItems Items(QCheckBox* const boxes[10]) const;
  void BuildHeaderItems();
  void BuildFooterItems();
  void ShowCaptureProgress();
  void SetUpCaptureBoard();
  void MakeCaptureImage(TBitmap& bitmap);
  std::string FileName() const;
  void SaveCurrent(TBitmap& bitmap);
  void SinglePrint(TBitmap& bitmap);
  void PagePrint(TBitmap& bitmap, const TRect& rect);
  // Next game; false when none is left (the tick then finishes the run once its job is ended).
  bool NextGame();
  bool LoadNextCaptureGame(int index);
  bool PositionTaken() const;
  bool AtLastPosition() const;
  void Advance();
  void FinishRun();
  // Ends the run with "Error!" and a box with the failure's words.
  void FailRun(std::exception_ptr error);
  void AbortRun();
  // The run's end: its printed file written (a failure to write it is an error and says why), the status,
  // the counters back, and what the error or the printer has to say.
  void EndRun(const std::string& status, std::exception_ptr error = nullptr);
  void RestartTimer();
  bool AskPictureFile();
  bool AskDiagramFile();
  TCaptureMode Mode() const;
  bool FenGame() const;

  TPGNPos CapturePos;
  THeaderFooterInfo savedHeader_, savedFooter_;
  TCaptureLayout layout_;
  TCaptureNumbering numbering_;
  std::set<std::string> existing_;  // the run's file names taken at its start: replaced as the user agreed
  int CheckedCount = 0;
  int GameNumber = 0;
  int GameIndex = -1;
  const struct TPGNRec* CaptureGame = nullptr;
  int PositionTotal = 0, PositionNumber = 0;
  int64_t CustomTotal = 0, CustomDone = 0;
  std::string TargetFolder, BaseName, TargetExt;
  uint8_t ImageKind = 0, ImageColors = 3;
  bool ImageTransparent = false;
  bool running_ = false;          // between Start and the end of the run
  bool inTick_ = false;           // a tick is working
  bool closePending_ = false;     // a close asked for during a tick
  platform::TPrintRun printRun_;  // a run to the printer: its jobs printed to a file make one file
};

// Opens the capture dialog for the PGN browser's checked games; true when the header's or footer's show box
// or font changed (the caller records the edit once the board's pieces are back).
bool RunPGNAutoDravik();

#pragma once
// The EPD capture: every checked position of the EPD window's list becomes a numbered picture file, a
// numbered diagram file or a printed diagram (one a page, or several a page), with a header and a footer
// from the current texts, the record's description or best move, a custom text, or none. The whole run
// happens inside Start, which lets window messages run between steps so that Cancel can stop it.
#include <QDialog>
#include <stdexcept>
#include <string>

#include "app/capture/CaptureLayout.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TfrmEPD;
class TQXProgressBar;
struct TEPDRec;

// A diagram that does not fit the printer page.
class EDiagramTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Set by Cancel during a run, by closing the dialog and by an error; cleared when a run starts.
extern bool CaptureCancelled;

class TfrmAutoDravik : public QDialog {
  Q_OBJECT
 public:
  // The capture of the checked positions of Browser's list.
  explicit TfrmAutoDravik(TfrmEPD& browser, QWidget* parent = nullptr);

  // ---- Handlers ----
  void FormShow();
  void FormClose();
  void btnStartClick();
  void btnCancelClick();
  void btnHelpClick();
  void rbtFileClick();
  void rbtPrinterClick();
  void mnuFilePtrSetupClick();
  void rbtHeader0Click();
  void rbtHeader3Click();
  void rbtFooter0Click();
  void rbtFooter3Click();

  // The header and footer texts of a run's choices for record Rec: 1 its description, 2 its best move
  // ("W: " or "B: " before it; "White to move" or "Black to move" without one); 0 and 3 leave the text.
  static void SetCaptureTexts(const TEPDRec& rec, int headerChoice, int footerChoice);

  // ---- Components ----
  QTabWidget* pgcSettings = nullptr;
  QRadioButton *rbtFile = nullptr, *rbtImage = nullptr, *rbtDiagram = nullptr, *rbtPrinter = nullptr;
  QCheckBox* chkMultiple = nullptr;
  QLabel* imgDestination = nullptr;
  QWidget *gpbDestination = nullptr, *gpbHeaders = nullptr, *gpbFooters = nullptr;
  QRadioButton* rbtHeader[5] = {};  // current, description, best move, custom, none
  QRadioButton* rbtFooter[5] = {};
  QLineEdit *edtHeaderText = nullptr, *edtFooterText = nullptr;
  QPushButton *btnHelp = nullptr, *btnCancel = nullptr, *btnStart = nullptr;
  QWidget* pnlStatus = nullptr;
  QLabel *lblGameCaption = nullptr, *lblGame = nullptr, *lblStatus = nullptr;
  TQXProgressBar* mpbProgress = nullptr;

  // The layout of the last run (read by tests).
  TCaptureLayout Layout;

 protected:
  void showEvent(class QShowEvent* e) override;
  void closeEvent(class QCloseEvent* e) override;
  void reject() override;  // Escape is Cancel

 private:
  void SetStatus(const char* text);
  void EnableSettings(bool on);
  void Run();
  TfrmEPD& browser_;
  bool running_ = false;
};

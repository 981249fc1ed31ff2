#pragma once
// The print preview: the current diagram on the printer's page at one fifth of its size, with the print
// scale, printer setup and printing at hand. The picture is composed once, when the dialog is made.
#include <QDialog>

#include "platform/qt/Graphics.h"

class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QAction;

// Where a composed picture goes on the printer's page: (10, 10) to its size times the print scale + 10.
TRect DiagramPrintRect(const TBitmap& picture);

// One print job of a composed picture at the print rectangle: begin, stretch, let pending events run, wait
// 25 ms, end. A job already running (started from those events) is not joined, nor is a file written over
// that the user wants kept: nothing is printed then and false is returned. Errors are thrown with the job
// aborted.
bool PrintDiagramJob(const TBitmap& picture);

// Before a job or run: a file that Print to File would write over is written over only when the user says
// so. True to go on.
bool MayPrintOverFile();

// What the printer says once a diagram has gone to it: sent (or, printed to a file, which file was written),
// and when the job waits (a stopped queue), why.
void ReportDiagramSent();

// Tells the user why printed jobs wait (a stopped queue), when they do.
void ReportPrintWaiting();

class TfrmPreview : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPreview(QWidget* parent = nullptr);  // FormCreate: composes PreviewBitmap
  ~TfrmPreview() override;                          // FormDestroy

  void FormShow();
  void SizePreview();
  void DrawPreview();
  void cmbScalingChange(int index);
  void spbPrintClick();
  void mnuFileSetupClick();
  void mnuFileExitClick();

  TBitmap PreviewBitmap;
  TBitmap PageImage;  // what imgPreview shows: the page at one fifth

  QMenuBar* MainMenu1 = nullptr;
  QAction *mnuFileSetup = nullptr, *mnuFilePrint = nullptr, *mnuFileExit = nullptr;
  QToolButton* spbPrint = nullptr;
  QLabel* lblScaling = nullptr;
  QComboBox* cmbScaling = nullptr;
  QPushButton* btnClose = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QLabel* imgPreview = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

#pragma once
// The EPD browser window: the positions of one EPD file in a list with check boxes, the chosen position on the
// editor's board, the position data of each record edited in a side panel (a record the reader found not valid
// is shown greyed and kept as it was read), records deleted, and on closing
// the changed list saved over the file (or the emptied file deleted). It opens the EPD capture for the
// checked positions. Created hidden at start-up, after the main window; the open dispatcher loads the file
// into EPD and shows the window; closing empties it again.
#include <QAbstractTableModel>
#include <QWidget>
#include <string>
#include <vector>

#include "chess/QXEpd.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class QWidget;

// The list's items over the records of a TEPD: texts made on demand, one check mark per item, the item
// order a permutation of the file order. Rows are list indexes.
class TEPDListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // One item per record, in file order, numbered from 1; no item checked.
  void Fill(const TEPD& epd);
  void Clear();
  int Count() const { return int(order_.size()); }
  TEPDRec* Record(int row) const;
  int Number(int row) const;  // the record's number in file order
  int RowOf(const TEPDRec* rec) const;
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  // Mode 0 checks every item, 1 inverts every check mark, 2 unchecks every item.
  void CheckAll(int mode);
  int CheckedCount() const { return checkedCount_; }
  // The first checked row at or after From; -1 when none.
  int NextChecked(int from) const;
  void RemoveAt(int row);
  // One more item for Rec, the record now last in file order, numbered after the last item and listed last.
  void Append(TEPDRec* rec);
  // Column 1 compares the numbers, 2 and 3 the texts without regard to case.
  void SortBy(int column, bool ascending);
  // The record of the row was edited: its texts are shown anew.
  void RowChanged(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Item {
    TEPDRec* Rec;
    int Number;
  };
  std::vector<Item> items_;    // file order
  std::vector<char> checked_;  // by item
  std::vector<int> order_;     // row -> item
  int checkedCount_ = 0;
};

class TfrmEPD : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmEPD(QWidget* parent = nullptr);
  ~TfrmEPD() override;  // writes the column widths
  // The loaded file, filled by the main window's open dispatcher before the window is shown.
  TEPD EPD;

  // Closes the window through its own close, with its question; false when the close was refused (the
  // main window's close query asks this before quitting). On a hidden window it runs the closing steps,
  // which empty the records (the open dispatcher's way out of a failed load).
  bool CloseQuery();
  // The main window's Save as EPD has added Line to the file this window holds; Before is what the file held
  // just before, After what it holds now. The record joins the list (so the window's own save keeps it), and
  // when the file was as this window last read or wrote it, the window takes the file as it is now: the
  // editor's own line is no other program's change.
  void RecordAppended(const std::string& line, const platform::TFileStamp& before, const platform::TFileStamp& after);

  // ---- Published methods ----
  void ClearGameData();
  // Empties the panel's fields and hides the invalid-record note.
  void ClearPanel();
  void SetEPDInfo();
  void ConfigureList(int mode);  // 0 check all, 1 invert, 2 uncheck all
  // ---- Used by the EPD capture ----
  int CheckedPositionCount() const;
  int NextCheckedPosition(int from) const;
  void ShowCurrentPosition();
  bool NoPositionChecked() const;
  TEPDRec* RecordAt(int index) const { return Model->Record(index); }

  // ---- Handlers ----
  void FormShow();
  // The closing steps; false when the close is refused (Cancel, or a failed save or delete).
  bool FormClose();
  void FormResize();
  void lvwEPDChange();
  void lvwEPDColumnClick(int column);
  void chkWhiteToMoveClick();
  void chkCastleClick(QCheckBox* box);
  void chkEPClick();
  void edtGameInfoChange();
  void edtBestMoveChange();
  void edtEPChange();
  void mnpDeleteClick();
  void chkOnTopClick();
  void btnHelpClick();
  void btnAutoDravikClick();

  // ---- Components ----
  TEPDListModel* Model = nullptr;
  QTreeView* lvwEPD = nullptr;
  QGroupBox* gpbGameInfo = nullptr;
  QLabel* lblInvalid = nullptr;  // shown for a record that is not valid
  QWidget* pnlFields = nullptr;  // the fields, disabled for a record that is not valid
  QLineEdit* edtGameInfo = nullptr;
  QCheckBox* chkWhiteToMove = nullptr;
  QCheckBox *chkWhiteKS = nullptr, *chkWhiteQS = nullptr, *chkBlackKS = nullptr, *chkBlackQS = nullptr;
  QCheckBox* chkEP = nullptr;
  QLineEdit* edtEP = nullptr;
  QLineEdit* edtBestMove = nullptr;
  QCheckBox* chkOnTop = nullptr;
  QWidget* pnlButtons = nullptr;
  QPushButton *btnHelp = nullptr, *btnAutoDravik = nullptr, *btnCancel = nullptr;
  QMenu* mnuPopup = nullptr;
  QAction *mnpAll = nullptr, *mnpNone = nullptr, *mnpInvert = nullptr, *mnpDelete = nullptr;

  // ---- State (read by tests) ----
  int ShowCount = 0;
  int SortColumn = 1;
  bool SortAscending = true;
  bool ListReacts = false;
  bool Modified = false;
  TEPDRec* ShownRecord = nullptr;  // the record last put on the board; nullptr when none
  std::string ShownPath;           // the file the window was shown with; saved to and deleted on close
  std::string CaptureHeader, CaptureFooter;
  int PanelTag = 0;        // 1 while the panel is being filled
  bool Capturing = false;  // the capture dialog is open

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Writes the list to Path, which must still be what Expected stamps; should another program have written
  // it meanwhile, the user replaces it, or keeps it and names another file. True when the list was written.
  bool SaveListTo(const std::string& path, const platform::TFileStamp& expected);
  void FillList();
  void ShowRow(int row);
  int SelectedRow() const;
  void SelectRow(int row);
  // The record of the selected item made current, for an edit; nullptr when nothing is selected or the
  // panel is being filled.
  TEPDRec* EditTarget();
  void ReadColumnWidths();
  void WriteColumnWidths();
};

extern TfrmEPD* frmEPD;

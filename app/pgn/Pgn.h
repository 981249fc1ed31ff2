#pragma once
// The PGN browser: the games of one file in a list with check boxes, the chosen game replayed onto the
// editor's board (steps, jumps, animation, autoplay), the move-list window and the batch-capture button.
// Every position it puts on the board becomes the editor's document.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/pgn/uPNGPrint.h"
#include "chess/PGNPos.h"
#include "chess/QXPgn.h"

class TqxChessBrd;

class QCheckBox;
class QHeaderView;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTableView;
class QTimer;
class QToolButton;
class TfrmMoveList;

// The game list over the reader's records: row r shows game Order[r]; the texts are decoded when painted.
// Check marks are kept per game in one array, so sorting carries them along.
class TPGNListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 12;
  explicit TPGNListModel(TPGN& pgn, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Rebuilds the rows from the reader's games in file order, all unchecked.
  void Reload();
  void Clear();
  TPGNRec* Game(int row) const;
  int RowOf(const TPGNRec* game) const;  // -1 when not listed
  // The bytes a row shows in a column (1..11); "" for column 0.
  std::string_view Text(int row, int column) const;
  // Sorts the rows by a column, stably; persistent indexes (the selection) follow their games.
  void Sort(int column, bool ascending);
  // The width in pixels a column has in the list: a cell's text is cut to what it can show (the game keeps its
  // whole tag). Unset, cells are whole.
  std::function<int(int column)> ColumnWidth;

  bool Checked(int row) const;
  void SetChecked(int row, bool on);
  // 0 check all, 1 invert, 2 uncheck all.
  void CheckAll(int mode);
  int CheckedCount() const { return checkedCount_; }
  // The first checked row at or after Row; -1 when none.
  int NextChecked(int row) const;

 private:
  TPGN& pgn_;
  std::vector<int32_t> order_;   // row -> game index
  std::vector<int32_t> rowOf_;   // game index -> row
  std::vector<uint8_t> checks_;  // per game index
  int checkedCount_ = 0;
};

class TfrmPGN : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmPGN(QWidget* parent = nullptr);
  ~TfrmPGN() override;

  // The loaded file, filled by the main window's open dispatcher before the window is shown.
  TPGN PGN;
  // The chosen game's positions.
  TPGNPos PGNPos;
  TLayout Layout;
  TfrmMoveList* MoveListForm = nullptr;

  // Stops a running autoplay and releases its button. Called before the main window's common dialogs open.
  void StopAutoPlay();
  int CheckedGameCount() const;
  bool NoGameChecked() const { return CheckedGameCount() == 0; }
  // The first checked list index at or after Index; -1 when none.
  int NextCheckedGame(int index) const;
  // The game at a list index (as sorted now).
  TPGNRec* ListGame(int index) const;

  void UpdateNavButtonStatus();
  void DisableNavButtons();
  void UpdateList();
  void ConfigureList(int mode);
  void ClearAll();
  void FillMoveList();
  void SelectCurrentMoveCell();
  void ReadColumnWidths();
  void WriteColumnWidths();

  // ---- Handlers ----
  void FormShow();
  void FormClose();
  void lvwPGNColumnClick(int column);
  void lvwPGNChange(int row);
  void spbForwardClick();
  void spbBackClick();
  void spbStartClick();
  void spbEndClick();
  void spbFForwardClick();
  void spbFBackClick();
  void spbAutoMoveClick();
  void tbTimerChange();
  void Timer1Timer();
  void btnHelpClick();
  void btnCancelClick();
  void btnAutoDravikClick();
  void chkOnTopClick();
  void FormResize();
  // Called by the move list when the user picks a cell: shows the position of that move.
  void sgrMovesClick();

  // Runs the capture dialog; true when it changed the header's or footer's show box or font, an edit that is
  // recorded once the board's pieces are back. Without it the button only checks what is listed.
  std::function<bool()> RunAutoDravik;

  // ---- Components ----
  QTableView* lvwPGN = nullptr;
  TPGNListModel* Model = nullptr;
  QToolButton *spbStart = nullptr, *spbFBack = nullptr, *spbBack = nullptr, *spbForward = nullptr,
              *spbFForward = nullptr, *spbEnd = nullptr, *spbAutoMove = nullptr;
  QSlider* tbTimer = nullptr;
  QLabel *Label1 = nullptr, *lblMove = nullptr;
  QCheckBox* chkOnTop = nullptr;
  QWidget* pnlBottom = nullptr;
  QPushButton *btnHelp = nullptr, *btnAutoDravik = nullptr, *btnCancel = nullptr;
  QMenu* mnuPopup = nullptr;
  QTimer* Timer1 = nullptr;

  // Whether a step is running whose animation lets window messages through.
  bool Stepping() const { return stepping_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildComponents();
  void MarkModified();
  void AddUndoStep();
  void ShowCurrent(bool undo, bool selectCell);
  // The board takes the step to the current position, animated when the settings ask for it; false when
  // the board or this window went away while the animation let messages through.
  bool StepBoardForward();
  bool StepBoardBack();
  // Runs an animation with input held off and closes deferred; false when the board or this window is gone.
  bool RunAnimation(const std::function<void(TqxChessBrd&)>& animate);
  // A navigation command: the timer is stopped for the step and afterwards restarted as it was (or autoplay
  // stopped), and closes asked for during the step are carried out.
  void Navigate(const std::function<bool()>& step, bool stopAtEnd);
  void RunPendingCloses();
  bool FirstIsBlack() const;
  void SetNavEnabled(bool prev, bool fback, bool start, bool next, bool fforward, bool end);
  void DecideRareColumns(bool used[3]);
  void SaveBoardPieces();
  void RestoreBoardPieces();

  int ShowCount = 0;
  int SortColumn = 1;
  bool SortAscending = true;
  bool ListReacts = false;
  int LoadedGameIndex = -1;
  const TPGNRec* LoadedGame = nullptr;
  bool stepping_ = false;
  bool closePending_ = false;
  bool closing_ = false;
  int designWidths_[TPGNListModel::kColumns] = {};
  int restoreWidths_[TPGNListModel::kColumns] = {};  // width before a rare column was narrowed
  bool reflagging_ = false;
  bool boardGone_ = false;
  std::vector<QPointer<QWidget>> pendingCloses_;
  std::vector<int32_t> savedPieces_;

 public:
  // The board's saved square codes (for the capture run's restore); test access.
  const std::vector<int32_t>& SavedPieces() const { return savedPieces_; }
};

// Puts a position's 64 square codes on the editor's board; repaints when asked. Nothing for nullptr.
void ShowPositionOnBoard(const TChessPosition* pos, bool repaint);

extern TfrmPGN* frmPGN;

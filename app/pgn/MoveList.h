#pragma once
// The move-list window of the PGN browser: the moves of the chosen game in a grid (a header row with the
// players, then one row per full move) and the Printer menu that prints the game.
#include <QMainWindow>
#include <QAbstractTableModel>
#include <QTableView>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TPGNRec;
class QAction;
class QMenu;
class TfrmPGN;

// The grid's cells over compact arrays: one text per move cell in reading order (row 1 column 1, row 1
// column 2, row 2 column 1, ...) and one move number per row, kept as the file's bytes and turned into
// display text only when a cell is painted or read. No item or string is kept per cell, so a game of a
// million plies costs a few bytes a ply. Model row r and column c are the grid's cell (c + 1, r + 1); the
// headings of row 0 and column 0 are its header data.
class TMoveGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TMoveGridModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  // A fill: Rows rows below the heading row, every cell and row number empty, then the cells and numbers;
  // views see the whole at EndFill (nothing is painted in between).
  void BeginFill(int rows);
  void EndFill();
  // The next move cell in reading order; nothing past the last row.
  void AppendCell(std::string_view bytes);
  // Column 0 of a grid row (1-based): "N." for a number, "" after ClearNumber.
  void SetNumber(int row, int32_t number);
  void ClearNumber(int row);
  // Row 0's heading of column 1 or 2 (UTF-8).
  void SetHeading(int col, const std::string& text);
  // The width in pixels a column has in the grid: a heading is shown cut to what it can show (Heading gives it
  // whole). Unset, headings are shown whole.
  std::function<int(int column)> ColumnWidth;
  // The bytes of a move cell (grid column 1 or 2, row 1 and below); empty past the filled cells.
  std::string_view CellBytes(int col, int row) const;
  std::string NumberText(int row) const;
  std::string Heading(int col) const;
  // The move cells filled so far, and the bytes the cells hold.
  size_t CellCount() const { return ends_.size(); }
  size_t MemoryBytes() const {
    return bytes_.capacity() + ends_.capacity() * sizeof(uint32_t) + numbers_.capacity() * sizeof(int32_t);
  }

 private:
  static constexpr int32_t kNoNumber = INT32_MIN;
  int rows_ = 0;
  bool filling_ = false;
  std::string bytes_;             // the move cells' bytes, one after the other
  std::vector<uint32_t> ends_;    // end of each move cell in bytes_
  std::vector<int32_t> numbers_;  // per row; kNoNumber for an empty heading
  QString headings_[2];
};

// A grid of text cells addressed as (column, row) with one fixed column and one fixed row: cell (0, r) is
// the row's heading, cell (c, 0) the column's heading, the rest are the table's own cells.
class TStringGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TStringGrid(QWidget* parent = nullptr);
  TMoveGridModel& Moves() const { return *moves_; }
  int ColCount() const { return moves_->columnCount() + 1; }
  int RowCount() const { return moves_->rowCount() + 1; }
  std::string Cell(int col, int row) const;  // UTF-8
  // Row 0: cell (0, 0) over the corner, (1, 0) and (2, 0) the column headings.
  void SetHeading(int col, const std::string& text);
  int Col() const { return currentIndex().column() + 1; }
  int Row() const { return currentIndex().row() + 1; }
  void SetCurrentCell(int col, int row);
  void SetColWidth(int col, int w);
  int ClientWidth() const;
  // Whether the focused cell is drawn in the selection colour.
  bool DrawSelected() const { return drawSelected_; }
  void SetDrawSelected(bool on);
  // True while the user's mouse or keys move the current cell (the grid's own handling of them).
  bool UserInput() const { return userInput_ > 0; }

 signals:
  void CurrentCellChanged();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void updateGeometries() override;

 private:
  TMoveGridModel* moves_ = nullptr;
  class QLabel* cornerLabel_ = nullptr;  // shows cell (0, 0) over the corner between the headings
  bool drawSelected_ = true;
  int userInput_ = 0;
  std::string corner_;  // cell (0, 0)
};

class TfrmMoveList : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMoveList(TfrmPGN* owner);

  // Prints the game as a text listing, reading its moves from the grid (which holds that game).
  void PrintGame(const TPGNRec* game);

  void mnuPtrSetupClick();
  void mnuPtrLayoutClick();
  void mnuPtrPrintClick();
  void sgrMovesClick();
  void FormShow();
  // Column 0 is 24 wide, or as wide as its largest number needs; columns 1 and 2 share the rest.
  void SetColumnWidths();

  TStringGrid* sgrMoves = nullptr;
  QMenu* mnuPrinter = nullptr;
  QAction *mnuPtrSetup = nullptr, *mnuPtrLayout = nullptr, *mnuPtrPrint = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TfrmPGN* pgn_;
};

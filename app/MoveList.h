#pragma once
// The move-list window of the PGN browser: the moves of the chosen game in a grid (a header row with the
// players, then one row per full move) and the Printer menu that prints the game.
#include <QMainWindow>
#include <QTableWidget>
#include <string>

struct TPGNRec;
class QAction;
class QMenu;
class TfrmPGN;

// A grid of text cells addressed as (column, row) with one fixed column and one fixed row: cell (0, r) is
// the row's heading, cell (c, 0) the column's heading, the rest are the table's own cells.
class TStringGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TStringGrid(QWidget* parent = nullptr);
  int ColCount() const { return columnCount() + 1; }
  int RowCount() const { return rowCount() + 1; }
  void SetRowCount(int n);
  std::string Cell(int col, int row) const;  // UTF-8
  void SetCell(int col, int row, const std::string& text);
  int Col() const { return currentColumn() + 1; }
  int Row() const { return currentRow() + 1; }
  void SetCurrentCell(int col, int row);
  void SetColWidth(int col, int w);
  int ClientWidth() const;
  // Whether the focused cell is drawn in the selection colour.
  bool DrawSelected() const { return drawSelected_; }
  void SetDrawSelected(bool on);
  // True while the user's mouse or keys move the current cell (the grid's own handling of them).
  bool UserInput() const { return userInput_ > 0; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void updateGeometries() override;

 private:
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
  // Column 0 is 24 wide; columns 1 and 2 share the rest.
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

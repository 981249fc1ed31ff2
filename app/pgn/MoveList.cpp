// The PGN browser's move-list window and the printing of a game.
#include "app/pgn/MoveList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/base/ListColumns.h"
#include "app/base/MainWindow.h"
#include "app/dialogs/Preview.h"
#include "app/base/HourGlass.h"
#include "app/pgn/Pgn.h"
#include "app/pgn/uPNGPrint.h"
#include "chess/QXPgn.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/PrintDialog.h"
#include "platform/qt/Printing.h"

// ---------------------------------------------------------------------------------------------------------
// The grid's cells

TMoveGridModel::TMoveGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int TMoveGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TMoveGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

// Cells are packed end to end in bytes_, and ends_ holds where each one ends, in row-major order.
// Cell (col, row) is counted from 1 and is entry i = (row-1)*2 + (col-1). For example, (2, 3) is i
// = 5 and runs from ends_[4] to ends_[5]. A cell out of range, or not yet appended, reads as
// empty.
std::string_view TMoveGridModel::CellBytes(int col, int row) const {
  if (col < 1 || col > 2 || row < 1 || row > rows_) return {};
  const size_t i = size_t(row - 1) * 2 + size_t(col - 1);
  if (i >= ends_.size()) return {};
  const size_t from = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(from, ends_[i] - from);
}

std::string TMoveGridModel::NumberText(int row) const {
  // A row whose number is kNoNumber shows no number, so a row can start with Black's move and take
  // no number of its own.
  if (row < 1 || row > rows_ || numbers_[row - 1] == kNoNumber) return {};
  return std::to_string(numbers_[row - 1]) + ".";
}

std::string TMoveGridModel::Heading(int col) const {
  return col == 1 || col == 2 ? headings_[col - 1].toStdString() : std::string();
}

QVariant TMoveGridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return platform::FromGameText(CellBytes(index.column() + 1, index.row() + 1));
}

QVariant TMoveGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Horizontal) {
    if (section != 0 && section != 1) return QString();
    // When the view has given a width callback, a heading is cut to its column's current width.
    return ColumnWidth ? platform::CutToWidth(headings_[section], ColumnWidth(section)) : headings_[section];
  }
  // The vertical header's section is 0-based and the model's rows are 1-based, hence the +1.
  return QString::fromStdString(NumberText(section + 1));
}

void TMoveGridModel::BeginFill(int rows) {
  // An unfinished fill is ended first, so each beginResetModel stays paired with one
  // endResetModel.
  if (filling_) EndFill();
  beginResetModel();
  filling_ = true;
  rows_ = std::max(rows, 0);
  // Fresh arrays, so a long game's go back once a short one follows.
  std::string().swap(bytes_);
  std::vector<uint32_t>().swap(ends_);
  ends_.reserve(size_t(rows_) * 2);
  // Every row starts with no number until SetNumber gives it one.
  std::vector<int32_t>(size_t(rows_), kNoNumber).swap(numbers_);
}

void TMoveGridModel::EndFill() {
  if (!filling_) return;
  filling_ = false;
  endResetModel();
}

void TMoveGridModel::AppendCell(std::string_view text) {
  // Appending stops once every cell of the rows_ rows is filled. It also stops when the text would
  // push an offset past what a uint32_t end can hold.
  if (ends_.size() >= size_t(rows_) * 2 || bytes_.size() + text.size() > UINT32_MAX) return;
  bytes_ += text;
  ends_.push_back(uint32_t(bytes_.size()));
  // During a fill the model reset covers all cells. Outside a fill, only the appended cell is
  // reported, at row i/2 and column i%2.
  if (!filling_) {
    const int i = int(ends_.size() - 1);
    const QModelIndex at = index(i / 2, i % 2);
    emit dataChanged(at, at, {Qt::DisplayRole});
  }
}

void TMoveGridModel::SetNumber(int row, int32_t number) {
  // Setting a row to the number it already has sends no header signal.
  if (row < 1 || row > rows_ || numbers_[row - 1] == number) return;
  numbers_[row - 1] = number;
  if (!filling_) emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
}

void TMoveGridModel::ClearNumber(int row) { SetNumber(row, kNoNumber); }

void TMoveGridModel::SetHeading(int col, const std::string& text) {
  if (col != 1 && col != 2) return;
  headings_[col - 1] = QString::fromStdString(text);
  emit headerDataChanged(Qt::Horizontal, col - 1, col - 1);
}

// ---------------------------------------------------------------------------------------------------------
// The grid

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent) {
  moves_ = new TMoveGridModel(this);
  moves_->ColumnWidth = [this](int column) { return columnWidth(column); };
  // An empty fill of 50 rows gives the grid blank rows to show before any game is loaded.
  moves_->BeginFill(50);
  moves_->EndFill();
  setModel(moves_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  setTabKeyNavigation(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(16);
  verticalHeader()->setMinimumSectionSize(10);
  verticalHeader()->setFixedWidth(24);
  verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setFixedHeight(18);
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setHighlightSections(false);
  // The label is drawn over the corner where the two headers meet, which the table view leaves
  // blank. It lets mouse events through to the table below.
  cornerLabel_ = new QLabel(this);
  cornerLabel_->setObjectName("sgrMovesCorner");
  cornerLabel_->setTextFormat(Qt::PlainText);
  cornerLabel_->setIndent(3);
  cornerLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Each move of the current cell is passed on, whether it came from the user or from code. The
  // window tells the two apart with UserInput().
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { emit CurrentCellChanged(); });
}

void TStringGrid::updateGeometries() {
  QTableView::updateGeometries();
  if (cornerLabel_) {
    // Each layout pass puts the label back over the corner and raises it, so it stays on top of
    // the headers.
    cornerLabel_->setGeometry(frameWidth(), frameWidth(), verticalHeader()->width(), horizontalHeader()->height());
    cornerLabel_->raise();
  }
}

// Grid coordinates count the heading row as row 0 and the number column as column 0. The model's
// cells are therefore one row up and one column left.
std::string TStringGrid::Cell(int col, int row) const {
  if (row == 0) return col == 0 ? corner_ : moves_->Heading(col);
  if (col == 0) return moves_->NumberText(row);
  return platform::DisplayText(moves_->CellBytes(col, row));
}

void TStringGrid::SetHeading(int col, const std::string& text) {
  if (col == 0) {
    corner_ = text;
    cornerLabel_->setText(QString::fromStdString(text));
  } else {
    moves_->SetHeading(col, text);
  }
}

void TStringGrid::SetCurrentCell(int col, int row) {
  // The heading row and the number column cannot be made current.
  if (row < 1 || col < 1 || row >= RowCount() || col >= ColCount()) return;
  setCurrentIndex(moves_->index(row - 1, col - 1));
}

void TStringGrid::SetColWidth(int col, int w) {
  // Column 0 is the vertical header, so its width is that header's fixed width. A negative width
  // is raised to 0.
  if (col == 0) verticalHeader()->setFixedWidth(std::max(w, 0));
  else if (col < ColCount()) horizontalHeader()->resizeSection(col - 1, std::max(w, 0));
}

int TStringGrid::ClientWidth() const {
  int w = viewport()->width() + verticalHeader()->width();
  return w;
}

void TStringGrid::SetDrawSelected(bool on) {
  drawSelected_ = on;
  setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
  // Setting the current index again selects it, so the current cell is drawn selected once more
  // after selection was off.
  if (on && currentIndex().isValid()) setCurrentIndex(currentIndex());
}

namespace {
// The counter rises for the length of one event handler, and nested handlers add to it. It is
// above zero only while the user's own key or mouse input is being handled.
struct UserInputScope {
  int& n;
  explicit UserInputScope(int& c) : n(c) { ++n; }
  ~UserInputScope() { --n; }
};
}  // namespace

void TStringGrid::keyPressEvent(QKeyEvent* e) {
  UserInputScope scope(userInput_);
  const int col = Col(), row = Row();
  // Left from the first move column goes to the last column of the row above, and Right from the
  // last column goes to the first move of the row below. Moving through a game therefore runs
  // across the rows like reading.
  if (e->key() == Qt::Key_Left && col == 1 && row > 1) {
    SetCurrentCell(ColCount() - 1, row - 1);
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Right && col == ColCount() - 1 && row < RowCount() - 1) {
    SetCurrentCell(1, row + 1);
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

void TStringGrid::mousePressEvent(QMouseEvent* e) {
  // A right click only switches selection drawing on or off. It does not move the cell and is not
  // counted as user input.
  if (e->button() == Qt::RightButton) {
    SetDrawSelected(!drawSelected_);
    e->accept();
    return;
  }
  UserInputScope scope(userInput_);
  QTableView::mousePressEvent(e);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* e) {
  UserInputScope scope(userInput_);
  QTableView::mouseMoveEvent(e);
}

namespace {

// The window's designed size. It is the size on construction and the narrowest width FormShow will
// place.
const QSize kDesignSize(164, 200);

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The window

TfrmMoveList::TfrmMoveList(TfrmPGN* owner)
    : QMainWindow(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      pgn_(owner) {
  setObjectName("frmMoveList");
  platform::SetHelpContext(this, 3020);
  setWindowTitle("Move List");
  resize(kDesignSize);
  sgrMoves = new TStringGrid(this);
  sgrMoves->setObjectName("sgrMoves");
  setCentralWidget(sgrMoves);
  mnuPrinter = menuBar()->addMenu("&Printer");
  mnuPrinter->setObjectName("mnuPrinter");
  mnuPtrSetup = mnuPrinter->addAction("&Setup", this, [this] { mnuPtrSetupClick(); });
  mnuPtrSetup->setObjectName("mnuPtrSetup");
  mnuPtrLayout = mnuPrinter->addAction("&Layout", this, [this] { mnuPtrLayoutClick(); });
  mnuPtrLayout->setObjectName("mnuPtrLayout");
  mnuPtrPrint = mnuPrinter->addAction("&Print", this, [this] { mnuPtrPrintClick(); });
  mnuPtrPrint->setObjectName("mnuPtrPrint");
  SetColumnWidths();
  connect(sgrMoves, &TStringGrid::CurrentCellChanged, this, [this] {
    // Only the user's own moves through the grid: the browser's commands set the cell themselves. (The
    // grid's window may not be active yet when the press that activates it moves the cell.)
    if (sgrMoves->UserInput()) sgrMovesClick();
  });
}

void TfrmMoveList::SetColumnWidths() {
  // The move numbers only grow down a game, so its last two rows hold the widest (the last may be the result's).
  const int client = sgrMoves->ClientWidth();
  const int rows = sgrMoves->Moves().rowCount();
  int numbers = 24;
  for (int row = std::max(rows - 2, 0); row < rows; ++row)
    numbers = std::max(numbers, SectionWidthToShow(*sgrMoves->verticalHeader(), row));
  sgrMoves->SetColWidth(0, numbers);
  // The two move columns share what remains, less one pixel each. For example, a client of 200 and
  // numbers of 24 give each move column (176/2) - 1 = 87.
  const int w = (client - numbers) / 2 - 1;
  sgrMoves->SetColWidth(1, w);
  sgrMoves->SetColWidth(2, w);
}

void TfrmMoveList::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Only a show that the program asks for places the window. A spontaneous show, such as one the
  // window system sends, keeps the window where it is.
  if (!e->spontaneous()) FormShow();
}

void TfrmMoveList::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  SetColumnWidths();
}

void TfrmMoveList::FormShow() {
  if (!pgn_) return;
  // Right of the PGN window, else left of it, else where it covers the least of it, clear of its title bar
  // and buttons; whole on the screen. Never narrower than designed: a narrower list shows no move whole.
  const QRect p = platform::FrameOf(*pgn_);
  const QSize me = platform::FrameSizeOf(*this);
  // Every candidate position shares this top, which centres the list vertically on the PGN
  // window's frame.
  const int top = p.top() + (p.height() - me.height()) / 2;
  platform::PlaceWindow(*this,
                        {QPoint(p.left() + p.width(), top), QPoint(p.left() - me.width(), top),
                         QPoint(p.left() + (p.width() - me.width()) / 2, top)},
                        {p}, platform::TAvoidOnTop::Yes,
                        minimumSize().expandedTo(minimumSizeHint()).expandedTo(QSize(kDesignSize.width(), 0)),
                        platform::PartsToKeepClear(*pgn_));
  SetColumnWidths();
}

void TfrmMoveList::sgrMovesClick() {
  if (pgn_) pgn_->sgrMovesClick();
}

void TfrmMoveList::mnuPtrSetupClick() {
  HourGlass hg;
  // The main window's printer setup (the one printer object), above this window: showing it stops the
  // autoplay.
  if (pgn_ && pgn_->isVisible()) pgn_->StopAutoPlay();
  platform::Printer().SetupDialog(this);
}

void TfrmMoveList::mnuPtrLayoutClick() {
  if (!pgn_) return;
  TfrmPGNPrint dlg(this);
  dlg.SetLayout(pgn_->Layout);
  dlg.exec();
  // The browser's layout is replaced only when the dialog was accepted.
  if (dlg.Accepted) pgn_->Layout = dlg.GetLayout();
}

void TfrmMoveList::mnuPtrPrintClick() {
  if (pgn_ && pgn_->PGN.Current) PrintGame(pgn_->PGN.Current);
}

// ---------------------------------------------------------------------------------------------------------
// Printing

namespace {

TFont PrinterFont(const TMyFont& f) {
  TFont font;
  font.Name = f.Name;
  font.Size = f.Size;
  font.Style = f.Style;
  font.Color = clBlack;
  return font;
}

std::string WithoutPeriods(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
  return s;
}

}  // namespace

void TfrmMoveList::PrintGame(const TPGNRec* gameRec) {
  if (!gameRec || !pgn_) return;
  // The printed fields come from this copy, not from the browser's current record.
  const TPGNRec game = *gameRec;
  if (!platform::PrintDialog().Execute(this) || !MayPrintOverFile()) return;
  platform::IPrinter& printer = platform::Printer();
  try {
    // Text starts 100 in from the left and 120 down from the top. The bottom limit is ph - 120 for
    // the header lines and ph - 100 for the moves.
    int x = 100, y = 120;
    printer.SetTitle("Chess Dravik PGN game");
    printer.BeginDoc();
    const int pw = printer.PageWidth(), ph = printer.PageHeight();
    platform::IPrinterCanvas* cv = &printer.Canvas();
    // After each new page the canvas is fetched again instead of being kept.
    auto newPage = [&] {
      printer.NewPage();
      cv = &printer.Canvas();
    };
    cv->Font = PrinterFont(pgn_->Layout.HeaderFont);
    cv->Brush.Style = bsClear;

    const std::string caption = pgn_->windowTitle().toStdString();
    const size_t colon = caption.find(':');
    // A caption such as "PGN: a.pgn" splits into the label "PGN: " and the value "a.pgn". Without
    // a colon, the whole caption is the label and the value is empty.
    std::string label = colon == std::string::npos ? caption + " " : caption.substr(0, colon + 1) + " ";
    std::string value = colon == std::string::npos || colon + 2 > caption.size() ? "" : caption.substr(colon + 2);
    // The value column is set by the first label's width alone, 200 past it, and every header line
    // uses it.
    const int V = cv->TextWidth(label) + 200;

    std::vector<std::pair<std::string, std::string>> lines;
    lines.emplace_back(label, value);
    auto tag = [&](const char* name, std::string_view v) {
      if (!v.empty()) lines.emplace_back(name, platform::DisplayText(v));
    };
    tag("Event:", game.Event);
    tag("Site:", game.Site);
    tag("Date:", game.Date);
    tag("Round:", game.Round);
    if (!game.White.empty())
      lines.emplace_back("White:",
                         platform::DisplayText(game.White) + " (" + platform::DisplayText(game.WhiteElo) + ")");
    if (!game.Black.empty())
      lines.emplace_back("Black:",
                         platform::DisplayText(game.Black) + " (" + platform::DisplayText(game.BlackElo) + ")");
    tag("ECO:", game.ECO);
    tag("Result:", game.Result);
    // A line that would cross the bottom margin goes to the top of a new page.
    for (const auto& [l, v] : lines) {
      const int h = cv->TextHeight(l + v);
      if (y + h + 8 < ph - 120) {
        cv->TextOut(x, y, l);
        cv->TextOut(V, y, v);
        y += h + 8;
      } else {
        newPage();
        x = 100;
        cv->TextOut(100, 120, l);
        cv->TextOut(V, 120, v);
        y = 120 + h + 8;
      }
    }

    cv->Font = PrinterFont(pgn_->Layout.BodyFont);
    auto rule = [&] {
      // The pen is saved and restored, so the rule's 3-wide black line leaves the body text's pen
      // as it was.
      const TPen old = cv->Pen;
      cv->Pen.Color = clBlack;
      cv->Pen.Width = 3;
      cv->MoveTo(100, y);
      cv->LineTo(pw - 100, y);
      cv->Pen = old;
    };
    // The rule is drawn only when it fits. The 16-unit gap below it starts a new page instead when
    // there is no room.
    if (y + 8 < ph - 120) {
      y += 8;
      x = 100;
      rule();
    }
    if (y + 16 < ph - 120) {
      y += 16;
    } else {
      newPage();
      y = 120;
    }

    // The grid holds the game's moves only when its positions could be built; otherwise its rows are
    // another game's and only the header is printed.
    const TStringGrid* g = sgrMoves;
    // With the grid disabled, rows is 1, so every move loop below prints nothing.
    const int rows = g->isEnabled() ? g->RowCount() : 1;
    const int layout = pgn_->Layout.Layout;
    if (layout == 0 || layout == 1) {
      int h = 0;
      for (int r = 1; r < rows; ++r) {
        std::string text;
        // "..." in White's column marks a row that starts with Black's move. For example, number
        // "12." with Black's "Nf6" prints as "12... Nf6 ".
        if (g->Cell(1, r) == "...") {
          text = g->Cell(0, r) + ".. " + g->Cell(2, r) + " ";
        } else {
          for (int c = 0; c < 3; ++c) text += g->Cell(c, r) + " ";
        }
        h = cv->TextHeight(text);
        // Layout 0 runs the moves on across each line, starting a new line when one would reach
        // the right margin. Layout 1 prints one row per line.
        if (layout == 0) {
          const int w = cv->TextWidth(text);
          if (x + w + 3 < pw - 100) {
            cv->TextOut(x, y, text);
            x += w + 3;
          } else {
            x = 100;
            if (y + h + 8 < ph - 100) {
              y += h + 8;
              cv->TextOut(100, y, text);
            } else {
              newPage();
              y = 120;
              cv->TextOut(100, 120, text);
            }
            x = 100 + w + 3;
          }
        } else {
          x = 100;
          if (y + h + 8 < ph - 100) {
            cv->TextOut(100, y, text);
          } else {
            newPage();
            y = 120;
            cv->TextOut(100, 120, text);
          }
          y += h + 8;
        }
      }
      // The flowing layout leaves y on its last line's top, so this step moves it below that line.
      if (layout == 0 && rows > 1) y += h + 8;
    } else if (rows > 1) {
      // The number column is as wide as a row of '8's the length of the second-to-last row's
      // number without its period, plus 30. "123." gives "888".
      const std::string templ(WithoutPeriods(g->Cell(0, rows - 2)).size(), '8');
      const int C = cv->TextWidth(templ) + 30;
      const int M = pw / 2;
      const int L = M - C / 2, R = M + C / 2;
      for (int r = 1; r < rows; ++r) {
        const std::string num = WithoutPeriods(g->Cell(0, r));
        const int nx = L + (C - cv->TextWidth(num)) / 2;
        // A fixed sample text sets every move line's height, so all rows are spaced alike.
        const int h = cv->TextHeight("Nf3");
        if (y + h + 8 < ph - 100) {
          cv->TextOut(nx, y, num);
        } else {
          newPage();
          y = 120;
          cv->TextOut(nx, 120, num);
        }
        const std::string white = g->Cell(1, r), black = g->Cell(2, r);
        // White's move is right-aligned against the number column and Black's starts just after
        // it, so the three columns are centred on the page.
        cv->TextOut(L - cv->TextWidth(white), y, white);
        cv->TextOut(R, y, black);
        y += h + 8;
      }
    }

    if (y + 8 < ph - 120) {
      y += 8;
      rule();
    }
    // The closing rule is drawn only when it fits above the bottom limit, and then the document is
    // ended.
    printer.EndDoc();
  } catch (const std::exception& e) {
    // As for a diagram print: the job is dropped and the error's own text shown.
    if (printer.Printing()) printer.Abort();
    platform::Services::Messages().ShowMessage(e.what());
    return;
  }
  // The game goes to the printer without a word, unless it waits there.
  ReportPrintWaiting();
}

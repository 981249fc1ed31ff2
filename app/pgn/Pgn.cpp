// The PGN browser window: the games of a PGN file, replaying the chosen one onto the board.
#include "app/pgn/Pgn.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/base/ListColumns.h"
#include "app/pgn/MoveList.h"
#include "helpers/QXUtil.h"
#include "platform/Desktop.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtHelp.h"

TfrmPGN* frmPGN = nullptr;

namespace {

// Case-insensitive comparison of two texts as C strings (a zero byte ends a text).
int CompareText(std::string_view a, std::string_view b) {
  // Compares only up to the shorter length, folding just ASCII A to Z to lower case; other bytes
  // compare as unsigned values. Example: "abc" against "ABD" meets 'c' < 'd' and gives -1, and
  // "Ab" against "abc" gives -1 because the first text ends first.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = a[i], cb = b[i];
    // A zero byte ends that text here: two ends at once are equal, otherwise the ended text sorts
    // first, so "ab\0x" and "ab" compare equal.
    if (ca == 0 || cb == 0) return ca == cb ? 0 : ca == 0 ? -1 : 1;
    if (ca >= 'A' && ca <= 'Z') ca = ca - 'A' + 'a';
    if (cb >= 'A' && cb <= 'Z') cb = cb - 'A' + 'a';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // Past the common length a text also counts as ended when its next byte is zero, so a
  // zero-padded text equals its shorter form.
  const bool aEnds = a.size() == n || a[n] == 0;
  const bool bEnds = b.size() == n || b[n] == 0;
  if (aEnds && bEnds) return 0;
  return aEnds ? -1 : 1;
}

// Maps a list column to its record tag in the order of kCaptions; column 0 (the check box) and
// column 1 (the number) have no tag text and give an empty view.
std::string_view Field(const TPGNRec& g, int column) {
  switch (column) {
    case 2: return g.White;
    case 3: return g.Black;
    case 4: return g.Event;
    case 5: return g.Site;
    case 6: return g.Date;
    case 7: return g.Result;
    case 8: return g.Round;
    case 9: return g.WhiteElo;
    case 10: return g.BlackElo;
    case 11: return g.ECO;
    default: return {};
  }
}

// One caption per column, indexed by the same column numbers as Field; column 1 shows the game's
// place in the file rather than a tag.
const char* const kCaptions[TPGNListModel::kColumns] = {"",     "Nr.",    "White", "Black",     "Event",     "Site",
                                                        "Date", "Result", "Round", "Elo White", "Elo Black", "ECO"};
// Design widths; the list view's default column width is 50.
const int kDesignWidths[TPGNListModel::kColumns] = {20, 32, 120, 100, 50, 50, 60, 40, 20, 50, 50, 40};

// Glyphs of the navigation buttons: bars and triangles pointing the way they step.
QIcon NavGlyph(int kind) {
  // Draws on a transparent 16×16 pixmap in dark blue; each triangle is 6 pixels wide and 10 high,
  // and kind 6 switches to green for autoplay. Kinds 0 to 5 match the order of the buttons in
  // BuildComponents; any other kind gives an empty icon.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 128));
  auto tri = [&](int x, bool right) {
    QPolygon poly;
    if (right) poly << QPoint(x, 3) << QPoint(x + 6, 8) << QPoint(x, 13);
    else poly << QPoint(x + 6, 3) << QPoint(x, 8) << QPoint(x + 6, 13);
    p.drawPolygon(poly);
  };
  switch (kind) {
    case 0:
      p.drawRect(3, 3, 2, 10);
      tri(6, false);
      break;  // start
    case 1:
      tri(2, false);
      tri(8, false);
      break;                       // fast back
    case 2: tri(5, false); break;  // back
    case 3: tri(5, true); break;   // forward
    case 4:
      tri(2, true);
      tri(8, true);
      break;  // fast forward
    case 5:
      tri(4, true);
      p.drawRect(11, 3, 2, 10);
      break;  // end
    case 6:
      p.setBrush(QColor(0, 128, 0));
      tri(3, true);
      tri(9, true);
      break;  // autoplay
    default: break;
  }
  return QIcon(pm);
}

// Whether the chain goes on at least N steps from Pos along Link: the walk stops there, so a long game's
// buttons cost no walk over all its positions.
bool AtLeastSteps(const TChessPosition* pos, TChessPosition* TChessPosition::*link, int n) {
  // Example: with n = 8 the loop follows eight links and is true only if all eight exist, so a
  // position seven moves from the end gives false although single steps still work.
  for (int i = 0; i < n; ++i) {
    if (!pos || !(pos->*link)) return false;
    pos = pos->*link;
  }
  return true;
}

// The game list is a list of games: Home and End go to the first and the last game, in the column the cursor is
// in (a table's own Home and End go along the row and scroll the list sideways).
class TGameListView : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  // Other cursor moves go to the table as usual; Home and End keep the current column (column 0
  // when there is none) and jump to row 0 or the last row. An empty list gives an invalid index,
  // so the cursor stays.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    if ((action != MoveHome && action != MoveEnd) || !model()) return QTableView::moveCursor(action, modifiers);
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0) return {};
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(action == MoveHome ? 0 : rows - 1, column, rootIndex());
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The game list model

TPGNListModel::TPGNListModel(TPGN& pgn, QObject* parent) : QAbstractTableModel(parent), pgn_(pgn) {}

// A flat table: only the invisible root has rows, one per entry of order_, and no cell has
// children.
int TPGNListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }
int TPGNListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

// Rows are display positions; order_ turns a row into a game index before the record is fetched,
// and a row outside the list gives null.
TPGNRec* TPGNListModel::Game(int row) const {
  if (row < 0 || row >= int(order_.size())) return nullptr;
  return pgn_.Game(order_[row]);
}

// Returns the current display row of a record through rowOf_, which Sort keeps as the inverse of
// order_; a null record, or one not among the file's games, gives -1. The scan costs one Game
// lookup per game before the match.
int TPGNListModel::RowOf(const TPGNRec* game) const {
  if (!game) return -1;
  // The records sit in chunks, so the index is found by walking the links only as a last resort.
  for (int i = 0, n = pgn_.GameCount(); i < n; ++i)
    if (pgn_.Game(i) == game) return rowOf_[i];
  return -1;
}

std::string_view TPGNListModel::Text(int row, int column) const {
  const TPGNRec* g = Game(row);
  if (!g) return {};
  return Field(*g, column);
}

// Check state and number are read through order_[row], so they belong to the game, not the row,
// and follow it through every sort. Column 1 shows the game's 1-based place in the file; tag
// columns are cut to the column width when ColumnWidth is set.
QVariant TPGNListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row(), col = index.column();
  if (row < 0 || row >= int(order_.size())) return {};
  if (role == Qt::CheckStateRole && col == 0) return checks_[order_[row]] ? Qt::Checked : Qt::Unchecked;
  if (role == Qt::DisplayRole) {
    if (col == 1) return order_[row] + 1;
    if (col >= 2)
      return ColumnWidth ? platform::FromGameTextCut(Text(row, col), ColumnWidth(col))
                         : platform::FromGameText(Text(row, col));
  }
  if (role == Qt::TextAlignmentRole && col == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

// Only the check box in column 0 takes edits; the change goes through SetChecked so checkedCount_
// stays right.
bool TPGNListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

QVariant TPGNListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return QString(kCaptions[section]);
  if (role == Qt::TextAlignmentRole) return int((section == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return {};
}

// Column 0 alone is user-checkable; no cell is editable.
Qt::ItemFlags TPGNListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

// Restores file order: row i shows game i, both maps are the identity and every check is cleared.
// Needed after any change to the record set, since order_, rowOf_ and checks_ are all sized by the
// game count.
void TPGNListModel::Reload() {
  beginResetModel();
  const int n = pgn_.GameCount();
  order_.resize(n);
  rowOf_.resize(n);
  for (int i = 0; i < n; ++i) order_[i] = rowOf_[i] = i;
  checks_.assign(n, 0);
  checkedCount_ = 0;
  endResetModel();
}

// Frees the memory of all three maps, not just their contents, and leaves the model with no rows.
void TPGNListModel::Clear() {
  beginResetModel();
  order_.clear();
  order_.shrink_to_fit();
  rowOf_.clear();
  rowOf_.shrink_to_fit();
  checks_.clear();
  checks_.shrink_to_fit();
  checkedCount_ = 0;
  endResetModel();
}

// Reorders rows without a model reset: the persistent indexes (selection, current cell) are noted
// as game numbers first and moved to those games' new rows afterwards, so the selected game stays
// selected. Column 1 sorts by file order, other columns by case-folded tag text; stable_sort keeps
// equal keys in their present order.
void TPGNListModel::Sort(int column, bool ascending) {
  if (order_.empty()) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int32_t> games;
  games.reserve(before.size());
  // Game numbers of the persistent indexes, taken before order_ changes and looked up again
  // through rowOf_ once the sort is done.
  for (const QModelIndex& i : before) games.push_back(order_[i.row()]);
  if (column == 1) {
    if (ascending) std::stable_sort(order_.begin(), order_.end(), [](int32_t a, int32_t b) { return a < b; });
    else std::stable_sort(order_.begin(), order_.end(), [](int32_t a, int32_t b) { return a > b; });
  } else {
    // Each game's text starts as a 16-byte key (lower-cased, zero-padded) kept beside its index, so most
    // comparisons read no record text; only equal keys compare the texts themselves.
    struct Key {
      uint64_t Hi, Lo;
      int32_t Game;
    };
    // keys is indexed by row and text by game number; both have one entry per game, as order_
    // holds each game exactly once.
    std::vector<Key> keys(order_.size());
    std::vector<std::string_view> text(order_.size());
    for (size_t r = 0; r < order_.size(); ++r) {
      const int32_t g = order_[r];
      const std::string_view t = Field(*pgn_.Game(g), column);
      text[g] = t;
      unsigned char b[16] = {};
      // Bytes past a zero byte stay zero, as CompareText treats the zero as the text's end.
      // Example: "Tal" gives 't', 'a', 'l' followed by thirteen zeros.
      for (size_t i = 0; i < 16 && i < t.size() && t[i] != 0; ++i) {
        unsigned char c = t[i];
        b[i] = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
      }
      uint64_t hi = 0, lo = 0;
      // Packing the bytes high first makes integer order equal byte order: "tal" gives a smaller
      // Hi than "tam" because 'l' < 'm'.
      for (int i = 0; i < 8; ++i) hi = hi << 8 | b[i];
      for (int i = 8; i < 16; ++i) lo = lo << 8 | b[i];
      keys[r] = {hi, lo, g};
    }
    auto cmp = [&](const Key& a, const Key& b) {
      if (a.Hi != b.Hi) return a.Hi < b.Hi ? -1 : 1;
      if (a.Lo != b.Lo) return a.Lo < b.Lo ? -1 : 1;
      // Only texts whose first 16 folded bytes agree reach the full comparison.
      return CompareText(text[a.Game], text[b.Game]);
    };
    if (ascending)
      std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return cmp(a, b) < 0; });
    else std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return cmp(a, b) > 0; });
    for (size_t r = 0; r < keys.size(); ++r) order_[r] = keys[r].Game;
  }
  // Rebuilds rowOf_ as the inverse of the new order_, which RowOf and the persistent index mapping
  // below rely on.
  for (size_t r = 0; r < order_.size(); ++r) rowOf_[order_[r]] = int32_t(r);
  QModelIndexList after;
  after.reserve(before.size());
  for (int i = 0; i < before.size(); ++i) after.push_back(index(rowOf_[games[i]], before[i].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A row outside the list reads as unchecked.
bool TPGNListModel::Checked(int row) const { return row >= 0 && row < int(order_.size()) && checks_[order_[row]]; }

// An unchanged state does nothing, so checkedCount_ never counts a game twice.
void TPGNListModel::SetChecked(int row, bool on) {
  if (row < 0 || row >= int(order_.size())) return;
  uint8_t& c = checks_[order_[row]];
  if (bool(c) == on) return;
  c = on;
  checkedCount_ += on ? 1 : -1;
  const QModelIndex i = index(row, 0);
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

// Mode 0 checks every game, mode 2 unchecks every game, and any other value inverts each check;
// the count is rebuilt from scratch, and only column 0 is reported changed.
void TPGNListModel::CheckAll(int mode) {
  if (checks_.empty()) return;
  int count = 0;
  for (uint8_t& c : checks_) {
    c = mode == 0 ? 1 : mode == 2 ? 0 : !c;
    count += c;
  }
  checkedCount_ = count;
  emit dataChanged(index(0, 0), index(int(order_.size()) - 1, 0), {Qt::CheckStateRole});
}

// Scans display rows from row onward (a negative row starts at 0) and returns the first checked
// one, or -1 when none remains; passing the last result plus one gives the next checked row.
int TPGNListModel::NextChecked(int row) const {
  const int n = int(order_.size());
  for (int r = std::max(row, 0); r < n; ++r)
    if (checks_[order_[r]]) return r;
  return -1;
}

// ---------------------------------------------------------------------------------------------------------
// Showing positions

void ShowPositionOnBoard(const TChessPosition* pos, bool repaint) {
  // Copies all 64 squares of the position to the board; with repaint false the board is not
  // redrawn, so an animation can start from what is set here. Does nothing without a position or a
  // main board.
  TqxChessBrd* board = MainBoardIfAny();
  if (!pos || !board) return;
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) board->SetPiece(f, r, pos->Squares[f][r]);
  if (repaint) board->Redraw();
}

// ---------------------------------------------------------------------------------------------------------
// Creation and components

TfrmPGN::TfrmPGN(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("frmPGN");
  setWindowTitle("PGN Archive: ");
  setWindowIcon(QApplication::windowIcon());  // the program's icon, as the EPD window shows it
  BuildComponents();
  // Stays false until FormShow fills the list, so selection changes while it is built load no
  // game; LoadedGameIndex -1 means no game is loaded.
  ListReacts = false;
  LoadedGameIndex = -1;
  // Stored widths replace the design widths that BuildComponents sets, so this has to come after
  // it.
  ReadColumnWidths();
  ReadPrintLayout(Layout);
  ShowCount = 0;
  MoveListForm = new TfrmMoveList(this);
}

TfrmPGN::~TfrmPGN() {
  // RunAnimation installs this window as an application-wide event filter; it is removed first so
  // no event reaches the window while it is torn down.
  qApp->removeEventFilter(this);
  // Destruction at program end: the list's widths and the print layout go back to the store.
  try {
    // Any failure of the store is swallowed, since an exception must not leave a destructor.
    WriteColumnWidths();
    WritePrintLayout(Layout);
  } catch (...) {
  }
  delete MoveListForm;
  MoveListForm = nullptr;
  // The model reads the records: it goes before them.
  lvwPGN->setModel(nullptr);
  delete Model;
  Model = nullptr;
}

void TfrmPGN::BuildComponents() {
  resize(448, 301);
  setMinimumSize(300, 200);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  auto* top = new QWidget(this);
  top->setObjectName("pnlTop");
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(4, 3, 4, 3);
  tl->setSpacing(1);
  struct Nav {
    QToolButton** button;
    const char* name;
    const char* hint;
  } navs[] = {{&spbStart, "spbStart", "Starting Position"},
              {&spbFBack, "spbFBack", "Fast Backward"},
              {&spbBack, "spbBack", "Previous"},
              {&spbForward, "spbForward", "Next"},
              {&spbFForward, "spbFForward", "Fast Forward"},
              {&spbEnd, "spbEnd", "Final Position"}};
  // kind numbers the glyphs in the order of navs, so each button gets its matching NavGlyph; all
  // six start disabled until UpdateNavButtonStatus enables them for a loaded game.
  int kind = 0;
  for (const Nav& n : navs) {
    auto* b = new QToolButton(top);
    b->setObjectName(n.name);
    b->setToolTip(n.hint);
    b->setAutoRaise(true);
    b->setIcon(NavGlyph(kind++));
    b->setFixedSize(25, 25);
    b->setEnabled(false);
    *n.button = b;
    tl->addWidget(b);
  }
  spbAutoMove = new QToolButton(top);
  spbAutoMove->setObjectName("spbAutoMove");
  spbAutoMove->setCheckable(true);
  spbAutoMove->setAutoRaise(true);
  spbAutoMove->setIcon(NavGlyph(6));
  spbAutoMove->setFixedSize(25, 25);
  tl->addSpacing(6);
  tl->addWidget(spbAutoMove);
  tbTimer = new QSlider(Qt::Horizontal, top);
  tbTimer->setObjectName("tbTimer");
  tbTimer->setRange(0, 100);
  // Once FormShow applies it, 75 gives a step interval of (105 − 75) × 50 = 1500 ms; the range 0
  // to 100 spans 5250 ms down to 250 ms.
  tbTimer->setValue(75);
  tbTimer->setSingleStep(5);
  tbTimer->setPageStep(10);
  tbTimer->setTickInterval(25);
  tbTimer->setTickPosition(QSlider::TicksBelow);
  tbTimer->setFixedWidth(90);
  tl->addWidget(tbTimer);
  tl->addSpacing(8);
  Label1 = new QLabel("Last Move:", top);
  Label1->setObjectName("Label1");
  tl->addWidget(Label1);
  lblMove = new QLabel(top);
  lblMove->setObjectName("lblMove");
  lblMove->setTextFormat(Qt::PlainText);
  QFont bold = lblMove->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  lblMove->setFont(bold);
  lblMove->setMinimumWidth(80);
  tl->addWidget(lblMove, 1);
  main->addWidget(top);

  Model = new TPGNListModel(PGN, this);
  lvwPGN = new TGameListView(this);
  lvwPGN->setObjectName("lvwPGN");
  lvwPGN->setModel(Model);
  // Lets data() cut each text to the current width of its column.
  Model->ColumnWidth = [this](int column) { return lvwPGN->columnWidth(column); };
  lvwPGN->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvwPGN->setSelectionMode(QAbstractItemView::SingleSelection);
  lvwPGN->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvwPGN->setShowGrid(false);
  lvwPGN->setWordWrap(false);
  lvwPGN->setTabKeyNavigation(false);
  lvwPGN->verticalHeader()->hide();
  // Every row is as high as the next: no row is measured.
  lvwPGN->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  lvwPGN->verticalHeader()->setDefaultSectionSize(lvwPGN->fontMetrics().height() + 4);
  QHeaderView* h = lvwPGN->horizontalHeader();
  h->setMinimumSectionSize(0);
  h->setSectionsClickable(true);
  h->setHighlightSections(false);
  h->setStretchLastSection(false);
  h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < TPGNListModel::kColumns; ++c) {
    designWidths_[c] = kDesignWidths[c];
    h->resizeSection(c, kDesignWidths[c]);
  }
  lvwPGN->setContextMenuPolicy(Qt::CustomContextMenu);
  main->addWidget(lvwPGN, 1);

  mnuPopup = new QMenu(this);
  mnuPopup->setObjectName("mnuPopup");
  // The three actions check, uncheck or invert every game through ConfigureList; modes 0, 2 and 1
  // match CheckAll.
  QAction* a = mnuPopup->addAction("&Select all Games", this, [this] {
    HourGlass hg;
    ConfigureList(0);
  });
  a->setObjectName("mnuSelectAll");
  a = mnuPopup->addAction("&Unselect all Games", this, [this] {
    HourGlass hg;
    ConfigureList(2);
  });
  a->setObjectName("mnuUnselectAll");
  a = mnuPopup->addAction("&Invert Selection", this, [this] {
    HourGlass hg;
    ConfigureList(1);
  });
  a->setObjectName("mnuInvert");
  connect(lvwPGN, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { mnuPopup->popup(lvwPGN->viewport()->mapToGlobal(p)); });

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName("pnlBottom");
  pnlBottom->setFixedHeight(41);
  chkOnTop = new QCheckBox("&Stay on Top", pnlBottom);
  chkOnTop->setObjectName("chkOnTop");
  chkOnTop->setChecked(true);
  chkOnTop->setGeometry(8, 12, 110, 17);
  btnHelp = new QPushButton("&Help", pnlBottom);
  btnHelp->setObjectName("btnHelp");
  btnAutoDravik = new QPushButton("&Auto Dravik", pnlBottom);
  btnAutoDravik->setObjectName("btnAutoDravik");
  btnCancel = new QPushButton("&Close", pnlBottom);
  btnCancel->setObjectName("btnCancel");
  // The three buttons share one size and row; FormResize sets their left edges.
  for (QPushButton* b : {btnHelp, btnAutoDravik, btnCancel}) b->setGeometry(0, 8, 77, 25);
  // Resizes of the bottom panel reach eventFilter, which places the buttons again.
  pnlBottom->installEventFilter(this);
  main->addWidget(pnlBottom);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // FormShow replaces this with the slider's interval, so it is only the starting value.
  Timer1->setInterval(250);

  connect(spbStart, &QToolButton::clicked, this, [this] { spbStartClick(); });
  connect(spbFBack, &QToolButton::clicked, this, [this] { spbFBackClick(); });
  connect(spbBack, &QToolButton::clicked, this, [this] { spbBackClick(); });
  connect(spbForward, &QToolButton::clicked, this, [this] { spbForwardClick(); });
  connect(spbFForward, &QToolButton::clicked, this, [this] { spbFForwardClick(); });
  connect(spbEnd, &QToolButton::clicked, this, [this] { spbEndClick(); });
  connect(spbAutoMove, &QToolButton::clicked, this, [this] { spbAutoMoveClick(); });
  connect(tbTimer, &QSlider::valueChanged, this, [this] { tbTimerChange(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(chkOnTop, &QCheckBox::clicked, this, [this] { chkOnTopClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnAutoDravik, &QPushButton::clicked, this, [this] { btnAutoDravikClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(h, &QHeaderView::sectionClicked, this, [this](int c) { lvwPGNColumnClick(c); });
  // Reacts only when exactly one row is selected; lvwPGNChange still ignores it unless ListReacts
  // is on and no step runs.
  connect(lvwPGN->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = lvwPGN->selectionModel()->selectedRows();
    if (rows.size() == 1) lvwPGNChange(rows.front().row());
  });
  // Escape closes as the button does; the button keeps its own Alt+C from "&Close".
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, btnCancel, &QPushButton::click);
  // Help context numbers for the window and its controls; btnHelpClick opens the window's context.
  platform::SetHelpContext(this, 3010);
  platform::SetHelpContext(tbTimer, 40286);
  platform::SetHelpContext(chkOnTop, 40315);
  platform::SetHelpContext(btnHelp, 40295);
  platform::SetHelpContext(btnAutoDravik, 40310);
  platform::SetHelpContext(btnCancel, 40300);
}

// ---------------------------------------------------------------------------------------------------------
// Settings store

namespace {
// A hidden section reads as width 0, matching how SetColWidth hides one.
int ColWidth(QHeaderView* h, int c) { return h->isSectionHidden(c) ? 0 : h->sectionSize(c); }
// A width of 0 hides the section; any other width shows it at that width.
void SetColWidth(QHeaderView* h, int c, int w) {
  if (w <= 0) {
    h->hideSection(c);
  } else {
    h->showSection(c);
    h->resizeSection(c, w);
  }
}
}  // namespace

void TfrmPGN::ReadColumnWidths() {
  TSettingsKey reg(RegViewerColsKey, true);
  for (int c = 0; c < TPGNListModel::kColumns; ++c) {
    const std::string name = "PGNCol" + std::to_string(c);
    if (!reg.ValueExists(name)) continue;
    const int w = reg.ReadInteger(name);
    // Stored values outside 1 to 799 are ignored, so a column saved as 0 (hidden) comes back
    // visible at its design width.
    if (w > 0 && w < 800) SetColWidth(lvwPGN->horizontalHeader(), c, w);
  }
}

// Every column is written, hidden ones as 0.
void TfrmPGN::WriteColumnWidths() {
  TSettingsKey reg(RegViewerColsKey, true);
  for (int c = 0; c < TPGNListModel::kColumns; ++c)
    reg.WriteInteger("PGNCol" + std::to_string(c), ColWidth(lvwPGN->horizontalHeader(), c));
}

// ---------------------------------------------------------------------------------------------------------
// Show, list, close

void TfrmPGN::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Shows that come from the window system, such as restoring a minimised window, and the re-show
  // in chkOnTopClick do not rerun FormShow.
  if (e->spontaneous() || reflagging_) return;
  FormShow();
}

void TfrmPGN::FormShow() {
  HourGlass hg;
  // Only the first show places the window over the board; ShowCount wraps to 1, never to 0, so no
  // later show places it again.
  if (ShowCount == 0) PlaceOverBoard(*this);
  if (++ShowCount > 2000000) ShowCount = 1;
  // Same formula as tbTimerChange: (105 − value) × 50 equals 5250 − 50 × value ms.
  Timer1->setInterval((105 - tbTimer->value()) * 50);
  // Matches the file order that Reload gives, so the next click on column 1 sorts descending.
  SortColumn = 1;
  SortAscending = true;
  // The path keeps its case: file names on this system are case-sensitive. It shows as every message shows it.
  setWindowTitle(windowTitle() + platform::FromGameText(LastOpenedFile));
  UpdateList();
  PlayWave("chirt.wav");
  // Turned on only after the list is filled; selecting row 0 just below then goes through
  // lvwPGNChange and loads the first game.
  ListReacts = true;
  lvwPGN->setFocus();
  if (Model->rowCount() > 0) {
    lvwPGN->selectionModel()->setCurrentIndex(Model->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  if (MoveListForm) MoveListForm->show();
}

// Samples at most the first 250 games; a column counts as used when more than a quarter of them
// carry the tag. Example: with 250 sampled, 63 games with an ECO (25.2 %) keep the ECO column and
// 62 (24.8 %) hide it. UpdateList calls it only when there is at least one game.
void TfrmPGN::DecideRareColumns(bool used[3]) {
  // ECO, White Elo, Black Elo
  const int n = PGN.GameCount();
  const int m = std::min(n, 250);
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < m; ++i) {
    const TPGNRec* g = PGN.Game(i);
    if (!g->ECO.empty()) ++counts[0];
    // An Elo counts as present unless it is "?", while an ECO counts when it is not empty.
    if (g->WhiteElo != "?") ++counts[1];
    if (g->BlackElo != "?") ++counts[2];
  }
  for (int k = 0; k < 3; ++k) used[k] = double(counts[k]) / double(m) > 0.25;
}

void TfrmPGN::UpdateList() {
  QHeaderView* h = lvwPGN->horizontalHeader();
  if (PGN.GameCount() > 0) {
    bool used[3];
    DecideRareColumns(used);
    // Columns 11, 9 and 10 are ECO, Elo White and Elo Black, in the order of used[].
    const int cols[3] = {11, 9, 10};
    for (int k = 0; k < 3; ++k) {
      const int c = cols[k];
      if (!used[k]) {
        // The visible width is kept in restoreWidths_ before the column is hidden, and that stored
        // width is reset to 0 once it has reopened the column.
        if (ColWidth(h, c) > 0) restoreWidths_[c] = ColWidth(h, c);
        SetColWidth(h, c, 0);
      } else if (ColWidth(h, c) == 0 && restoreWidths_[c] > 0) {
        // Narrowed for an earlier file: a hidden section has no handle to drag it open again.
        SetColWidth(h, c, restoreWidths_[c]);
        restoreWidths_[c] = 0;
      }
    }
  }
  PGN.FirstGame();
  // Reload follows the column decisions and rebuilds the identity order for the new games.
  Model->Reload();
  // The last row holds the largest number.
  if (Model->rowCount() > 0) FitColumnToCell(*lvwPGN, *h, Model->index(Model->rowCount() - 1, 1));
}

void TfrmPGN::closeEvent(QCloseEvent* e) {
  // A close during a step is deferred; Navigate and Timer1Timer call RunPendingCloses afterwards,
  // which closes the window then.
  if (stepping_) {
    // Carried out once the step has ended.
    closePending_ = true;
    e->ignore();
    return;
  }
  // closing_ keeps FormClose from running again if it leads to another close of this window.
  if (!closing_) {
    closing_ = true;
    FormClose();
    closing_ = false;
  }
  QWidget::closeEvent(e);
}

// Autoplay stops and the loaded game is forgotten before ClearAll frees the records that
// LoadedGame points into.
void TfrmPGN::FormClose() {
  HourGlass hg;
  StopAutoPlay();
  ListReacts = false;
  LoadedGameIndex = -1;
  LoadedGame = nullptr;
  ClearAll();
  if (MoveListForm) MoveListForm->close();
  ProgramSettings.ArchiveOpen = false;
  if (MainWindow()) MainWindow()->EnableOpenFile();
}

void TfrmPGN::ClearAll() {
  // The positions go first, as they were loaded from a record.
  PGNPos.ClearPositions();
  Model->Clear();  // before the records go
  PGN.Clear();
  // With no positions left this disables every navigation button and clears the move label.
  UpdateNavButtonStatus();
  setWindowTitle("PGN Archive: ");
}

void TfrmPGN::ConfigureList(int mode) {
  // ListReacts is off while the checks change, and on again afterwards.
  ListReacts = false;
  Model->CheckAll(mode);
  ListReacts = true;
}

int TfrmPGN::CheckedGameCount() const { return Model->CheckedCount(); }
int TfrmPGN::NextCheckedGame(int index) const { return Model->NextChecked(index); }
TPGNRec* TfrmPGN::ListGame(int index) const { return Model->Game(index); }

// ---------------------------------------------------------------------------------------------------------
// Sorting and choosing

void TfrmPGN::lvwPGNColumnClick(int column) {
  // Column 0 (the check boxes) does not sort. A second click on a column sorted ascending sorts it
  // descending; any other click sorts ascending.
  if (column <= 0) return;
  bool ascending;
  if (column != SortColumn || !SortAscending) ascending = true;
  else ascending = false;
  SortAscending = ascending;
  SortColumn = column;
  Model->Sort(column, ascending);
  // LoadedGameIndex follows the loaded game to its row after the sort.
  const int row = Model->RowOf(LoadedGame);
  if (row >= 0) LoadedGameIndex = row;
}

void TfrmPGN::lvwPGNChange(int row) {
  // Ignored while a step animates and until FormShow enables reactions.
  if (!ListReacts || stepping_) return;
  TPGNRec* game = Model->Game(row);
  // The game record decides, not the row: a sort moves the rows under the remembered index.
  if (!game || game == LoadedGame) return;
  StopAutoPlay();
  LoadedGameIndex = row;
  LoadedGame = game;
  PGNPos.ClearPositions();
  // Called with the positions cleared, so every button is off while the new game loads.
  UpdateNavButtonStatus();
  const QModelIndex idx = Model->index(row, 0);
  // If this reselection emits selectionChanged again, the game is already LoadedGame and the
  // nested call returns at once.
  lvwPGN->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lvwPGN->scrollTo(idx);
  PGN.Current = game;
  // The game's positions load before the board shows the current one.
  PGNPos.LoadGame(game);
  ShowPositionOnBoard(PGNPos.CurrentPos, true);
  MarkModified();
  UpdateNavButtonStatus();
  FillMoveList();
  AddUndoStep();
}

// ---------------------------------------------------------------------------------------------------------
// Navigation

void TfrmPGN::MarkModified() {
  // Without a main window the modified flag is set directly.
  if (MainWindow()) MainWindow()->MarkModified();
  else ProgramSettings.Modified = true;
}

void TfrmPGN::AddUndoStep() {
  if (MainWindow()) MainWindow()->AddUndoStep();
}

// False when no game is loaded.
bool TfrmPGN::FirstIsBlack() const { return PGNPos.FirstPos && !PGNPos.FirstPos->WhiteToMove; }

void TfrmPGN::SetNavEnabled(bool prev, bool fback, bool start, bool next, bool fforward, bool end) {
  spbBack->setEnabled(prev);
  spbFBack->setEnabled(fback);
  spbStart->setEnabled(start);
  spbForward->setEnabled(next);
  spbFForward->setEnabled(fforward);
  spbEnd->setEnabled(end);
}

void TfrmPGN::DisableNavButtons() { SetNavEnabled(false, false, false, false, false, false); }

// Label examples: move number 11 with White to move and last move "Bf8" gives "11... Bf8"; move
// number 1 with Black to move and "e4" gives "1. e4"; a move number of 0 or less shows "-".
void TfrmPGN::UpdateNavButtonStatus() {
  if (!PGNPos.CurrentPos || !PGNPos.FirstPos) {
    DisableNavButtons();
    lblMove->clear();
    return;
  }
  const TChessPosition& cur = *PGNPos.CurrentPos;
  std::string label;
  if (cur.MoveNumber <= 0) {
    label = "-";
  } else {
    label = std::to_string(cur.MoveNumber) + ".";
    if (cur.WhiteToMove) label += "..";
    label += " " + cur.LastMoveText;
  }
  lblMove->setText(platform::FromGameText(label));
  bool prev = false, fback = false, next = false, fforward = false;
  // Each probe steps one way and back, leaving CurrentPos where it was; Start is enabled together
  // with Back, End together with Forward, and the fast buttons need eight steps.
  if (PGNPos.PrevPosition()) {
    PGNPos.NextPosition();
    prev = true;
    fback = AtLeastSteps(PGNPos.CurrentPos, &TChessPosition::Prev, 8);
  }
  if (PGNPos.NextPosition()) {
    PGNPos.PrevPosition();
    next = true;
    fforward = AtLeastSteps(PGNPos.CurrentPos, &TChessPosition::Next, 8);
  }
  SetNavEnabled(prev, fback, prev, next, fforward, next);
}

bool TfrmPGN::event(QEvent* e) {
  // Deactivating the window stops autoplay.
  if (e->type() == QEvent::WindowDeactivate) StopAutoPlay();
  return QWidget::event(e);
}

bool TfrmPGN::eventFilter(QObject* watched, QEvent* e) {
  // Returns false so the panel still handles its own resize.
  if (watched == pnlBottom && e->type() == QEvent::Resize) {
    FormResize();
    return false;
  }
  // The user's input waits in its queue during a step (see RunAnimation); a close asked for by the
  // program itself meanwhile is carried out once the step has ended. A modal window or a pop-up closes at
  // once: one that opened during the step runs its event loop inside the step, which cannot end before that
  // window has closed, and one that the step runs inside of only leaves its loop once the step has returned.
  if (stepping_ && e->type() == QEvent::Close && watched->isWidgetType() && watched != this) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && !w->isModal() && w->windowType() != Qt::Popup) {
      pendingCloses_.push_back(w);
      e->ignore();
      return true;
    }
  }
  return false;
}

// Runs one board animation as a step: stepping_ is set and this window filters every application
// event until it returns. Returns false without a board, when this window is destroyed during the
// animation, or when the board goes away; the callers then skip ShowCurrent.
bool TfrmPGN::RunAnimation(const std::function<void(TqxChessBrd&)>& animate) {
  if (!MainBoardIfAny()) return false;
  TqxChessBrd& board = *MainBoardIfAny();
  // The weak pointer tells afterwards whether the board outlived the messages that the animation
  // runs.
  const std::weak_ptr<void> alive = board.LifeToken();
  QPointer<TfrmPGN> self(this);
  stepping_ = true;
  qApp->installEventFilter(this);
  // Clicks and keys that come while the piece slides wait and then run, in order: nothing changes the
  // game, the list or the board under the animation, and nothing is lost.
  platform::HoldInput hold;
  // End is declared after hold, so it is destroyed first: the filter is removed and stepping_ is
  // false before hold is destroyed.
  struct End {
    QPointer<TfrmPGN>& self;
    ~End() {
      if (!self) return;
      qApp->removeEventFilter(self);
      self->stepping_ = false;
    }
  } end{self};
  animate(board);
  // The window itself may have been destroyed while the animation ran messages; none of its
  // members may be touched then.
  if (!self) return false;
  if (alive.expired()) {
    // The editor's board went away while messages ran: nothing more is shown, autoplay ends.
    boardGone_ = true;
    StopAutoPlay();
    return false;
  }
  return true;
}

// The vector is swapped out first, so closes requested while these run are collected anew instead
// of into the list being walked; this window closes last.
void TfrmPGN::RunPendingCloses() {
  std::vector<QPointer<QWidget>> closes;
  closes.swap(pendingCloses_);
  const bool self = closePending_;
  closePending_ = false;
  for (QPointer<QWidget>& w : closes)
    if (w) w->close();
  if (self) close();
}

// With animation, the board first shows the previous position without a repaint and then animates
// the last move onto it, with the navigation buttons off. Without animation, or at the first
// position, it just shows CurrentPos. CurrentPos must be set.
bool TfrmPGN::StepBoardForward() {
  const TChessPosition* cur = PGNPos.CurrentPos;
  if (BoardSettings.Animate && cur->Prev) {
    const TBoardMove move = cur->LastMove;  // the chain may not be touched once messages run
    DisableNavButtons();
    ShowPositionOnBoard(cur->Prev, false);
    return RunAnimation([&](TqxChessBrd& b) { b.AnimateMove(move); });
  }
  ShowPositionOnBoard(cur, true);
  return true;
}

bool TfrmPGN::StepBoardBack() {
  const TChessPosition* cur = PGNPos.CurrentPos;
  if (BoardSettings.Animate && cur->Next) {
    const TBoardMove move = cur->Next->LastMove;
    // The piece standing on the target square in the position being returned to, handed to the
    // board for the animation; it stays 0 when the target square lies off the board.
    int captured = 0;
    if (move.ToFile >= 0 && move.ToFile < 8 && move.ToRank >= 0 && move.ToRank < 8)
      captured = cur->Squares[move.ToFile][move.ToRank];
    DisableNavButtons();
    ShowPositionOnBoard(cur->Next, false);
    return RunAnimation([&](TqxChessBrd& b) { b.AnimateMoveBack(move, captured); });
  }
  ShowPositionOnBoard(cur, true);
  return true;
}

void TfrmPGN::ShowCurrent(bool undo, bool selectCell) {
  MarkModified();
  UpdateNavButtonStatus();
  if (selectCell) SelectCurrentMoveCell();
  if (undo) AddUndoStep();
}

// Runs one navigation step with the autoplay timer stopped. Finish acts on every exit: it stops
// autoplay when stopAtEnd is set, otherwise restarts the timer only if it was running and the
// board still exists, and then runs the deferred closes. Does nothing while a step is already
// running; ShowCurrent runs only when step returns true and the window still exists.
void TfrmPGN::Navigate(const std::function<bool()>& step, bool stopAtEnd) {
  if (stepping_) return;
  QPointer<TfrmPGN> self(this);
  const bool wasActive = Timer1->isActive();
  Timer1->stop();
  struct Finish {
    QPointer<TfrmPGN>& self;
    bool wasActive, stopAtEnd;
    ~Finish() {
      if (!self) return;
      if (stopAtEnd) self->StopAutoPlay();
      else if (wasActive && !self->boardGone_) self->Timer1->start();
      self->RunPendingCloses();
    }
  } finish{self, wasActive, stopAtEnd};
  if (step() && self) ShowCurrent(true, true);
}

void TfrmPGN::spbForwardClick() {
  // NextPosition fails at the last position, and then the board is left untouched.
  Navigate([this] { return PGNPos.NextPosition() && StepBoardForward(); }, false);
}

void TfrmPGN::spbBackClick() {
  Navigate([this] { return PGNPos.PrevPosition() && StepBoardBack(); }, false);
}

void TfrmPGN::spbStartClick() {
  Navigate(
      [this] {
        // Stops autoplay afterwards through stopAtEnd only for End, since Start leaves moves
        // ahead.
        PGNPos.FirstPosition();
        ShowPositionOnBoard(PGNPos.CurrentPos, true);
        return true;
      },
      false);
}

void TfrmPGN::spbEndClick() {
  Navigate(
      [this] {
        PGNPos.LastPosition();
        ShowPositionOnBoard(PGNPos.CurrentPos, true);
        return true;
      },
      true);
}

void TfrmPGN::spbFForwardClick() {
  Navigate(
      [this] {
        // Moves only when eight further positions exist, the same test that enables the button.
        if (!AtLeastSteps(PGNPos.CurrentPos, &TChessPosition::Next, 8)) return false;
        PGNPos.Forward(8);
        ShowPositionOnBoard(PGNPos.CurrentPos, true);
        return true;
      },
      false);
}

void TfrmPGN::spbFBackClick() {
  Navigate(
      [this] {
        if (!AtLeastSteps(PGNPos.CurrentPos, &TChessPosition::Prev, 8)) return false;
        PGNPos.Backward(8);
        ShowPositionOnBoard(PGNPos.CurrentPos, true);
        return true;
      },
      false);
}

// One autoplay tick: the timer stops during the step and restarts only when the move was shown and
// autoplay is still on. At the last position the autoplay button is unchecked and the timer stays
// stopped.
void TfrmPGN::Timer1Timer() {
  if (stepping_) return;
  Timer1->stop();
  if (!PGNPos.NextPosition()) {
    spbAutoMove->setChecked(false);
    return;
  }
  QPointer<TfrmPGN> self(this);
  const bool shown = StepBoardForward();
  if (!self) return;
  if (shown) ShowCurrent(false, true);
  if (shown && spbAutoMove->isChecked()) Timer1->start();
  RunPendingCloses();
}

void TfrmPGN::StopAutoPlay() {
  Timer1->stop();
  spbAutoMove->setChecked(false);
}

void TfrmPGN::spbAutoMoveClick() {
  if (spbAutoMove->isChecked()) Timer1->start();
  else Timer1->stop();
}

// Example: value 75 gives 5250 − 3750 = 1500 ms, 100 gives 250 ms and 0 gives 5250 ms; a running
// timer restarts with the new interval.
void TfrmPGN::tbTimerChange() {
  const bool wasActive = Timer1->isActive();
  Timer1->stop();
  Timer1->setInterval(5250 - 50 * tbTimer->value());
  if (wasActive) Timer1->start();
}

// ---------------------------------------------------------------------------------------------------------
// The move list

void TfrmPGN::FillMoveList() {
  // Fills the grid two moves per row, White's move in column 1 and Black's in column 2, then the
  // result in the next cell.
  TStringGrid* g = MoveListForm->sgrMoves;
  auto header = [&] {
    MoveListForm->SetColumnWidths();
    g->SetHeading(0, "Nr.");
    const TPGNRec* game = PGN.Current;
    g->SetHeading(1, game ? platform::DisplayText(game->White) : std::string());
    g->SetHeading(2, game ? platform::DisplayText(game->Black) : std::string());
  };
  // With no game loaded the grid stays disabled and only its headings are set.
  g->setEnabled(false);
  header();
  if (!PGNPos.FirstPos) return;
  TMoveGridModel& cells = g->Moves();
  // On every exit the fill is ended and PGNPos returns to the first position, which the walk below
  // moves away from.
  struct Rewind {
    TPGNPos& p;
    TMoveGridModel& cells;
    ~Rewind() {
      cells.EndFill();
      p.FirstPosition();
    }
  } rewind{PGNPos, cells};
  g->setEnabled(true);
  const bool blackFirst = FirstIsBlack();
  // Rows needed: with White first and 5 positions there are 4 moves plus the result, so c = 5 and
  // (5 − 1) / 2 + 1 = 3 rows; with Black first a "..." cell takes White's place, counted by the
  // extra 1.
  const int c = PGNPos.PositionCount() + (blackFirst ? 1 : 0);
  cells.BeginFill((c - 1) / 2 + 1);
  // The cells are filled in reading order, so each move's cell is the next one.
  PGNPos.FirstPosition();
  // r is the row being filled and k the column of the next cell, 1 or 2.
  int r = 1, k = 1;
  if (blackFirst) {
    cells.AppendCell("...");
    k = 2;
  }
  while (PGNPos.NextPosition()) {
    const TChessPosition& p = *PGNPos.CurrentPos;
    cells.SetNumber(r, p.MoveNumber);
    cells.AppendCell(p.LastMoveText);
    if (++k == 3) {
      ++r;
      k = 1;
    }
  }
  cells.AppendCell(PGN.Current ? std::string_view(PGN.Current->Result) : std::string_view());
  // A result that opens a row stands alone in it.
  if (k == 1) cells.ClearNumber(r);
  cells.EndFill();
  header();
  // The first move cell is made current after the headings are set again.
  g->SetCurrentCell(1, 1);
}

void TfrmPGN::SelectCurrentMoveCell() {
  if (!PGNPos.CurrentPos) return;
  // Inverse of the formula in sgrMovesClick. Example: with White first and PositionsBefore() at 3,
  // a = 2 selects column 1 of row 2; with Black first the same value gives a = 3, column 2 of row
  // 2. a is kept at 0 or above.
  int a = PGNPos.PositionsBefore() - 1 + (FirstIsBlack() ? 1 : 0);
  a = std::max(a, 0);
  MoveListForm->sgrMoves->SetCurrentCell(1 + a % 2, 1 + a / 2);
}

void TfrmPGN::sgrMovesClick() {
  if (stepping_ || !PGNPos.FirstPos) return;
  const TStringGrid* g = MoveListForm->sgrMoves;
  // Example: row 2, column 1 with White first gives n = 2 + 1 + 0 = 3, the value
  // SelectCurrentMoveCell turns back into the same cell.
  const int n = 2 * (g->Row() - 1) + 1 + (g->Col() - 1) - (FirstIsBlack() ? 1 : 0);
  PGNPos.GoToPosition(n);
  UpdateNavButtonStatus();
  ShowPositionOnBoard(PGNPos.CurrentPos, true);
  MarkModified();
  AddUndoStep();
}

// ---------------------------------------------------------------------------------------------------------
// Window handling, help, batch capture

void TfrmPGN::chkOnTopClick() {
  // Changing a window flag hides the window in Qt, so the geometry is kept and the window shown
  // again; reflagging_ keeps that show from rerunning FormShow.
  const QRect geo = geometry();
  const bool visible = isVisible();
  reflagging_ = true;
  setWindowFlag(Qt::WindowStaysOnTopHint, chkOnTop->isChecked());
  setGeometry(geo);
  if (visible) show();
  reflagging_ = false;
}

void TfrmPGN::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

// Places the three buttons from the panel's right edge leftwards, 11 pixels before each; a button
// whose left edge would be 0 or less is hidden. Example: a 300-pixel panel with 77-pixel buttons
// puts Close at 212, Auto Dravik at 124 and Help at 36.
void TfrmPGN::FormResize() {
  const int pw = pnlBottom->width();
  auto place = [](QPushButton* b, int left) {
    if (left > 0) {
      b->move(left, b->y());
      b->setVisible(true);
    } else {
      b->setVisible(false);
    }
  };
  const int cancel = pw - btnCancel->width() - 11;
  const int autoD = cancel - btnAutoDravik->width() - 11;
  const int help = autoD - btnHelp->width() - 11;
  place(btnCancel, cancel);
  place(btnAutoDravik, autoD);
  place(btnHelp, help);
}

void TfrmPGN::btnHelpClick() { platform::Help().Context(3010); }

void TfrmPGN::btnCancelClick() { close(); }

void TfrmPGN::SaveBoardPieces() {
  // Always leaves 64 entries, all zero when there is no board, stored as f × 8 + r.
  savedPieces_.assign(64, 0);
  const TqxChessBrd* board = MainBoardIfAny();
  if (!board) return;
  // The raw codes, so crosses and dots come back too.
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) savedPieces_[f * 8 + r] = board->Squares[f][r].Piece;
}

void TfrmPGN::RestoreBoardPieces() {
  // Acts only after SaveBoardPieces has filled the 64 entries.
  if (!MainBoardIfAny() || savedPieces_.size() != 64) return;
  TqxChessBrd& b = *MainBoardIfAny();
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) b.SetPiece(f, r, savedPieces_[f * 8 + r]);
  b.Redraw();
}

void TfrmPGN::btnAutoDravikClick() {
  HourGlass hg;
  // The run needs at least one game in the file and at least one checked game.
  if (PGN.GameCount() < 1) {
    BeepMessageDlg("There are no PGN games in the archive...", platform::mtInformation, platform::mbOKOnly, 0);
    return;
  }
  if (NoGameChecked()) {
    BeepMessageDlg(
        "There are no PGN games selected for auto-capturing...\r\n"
        "You can select games by clicking the boxes in the list.",
        platform::mtInformation, platform::mbOKOnly, 0);
    return;
  }
  SaveBoardPieces();
  bool changed = false;
  {
    // The guard puts the saved pieces back when the block ends, also when RunAutoDravik throws.
    struct Restore {
      TfrmPGN* w;
      ~Restore() { w->RestoreBoardPieces(); }
    } restore{this};
    // When RunAutoDravik is empty nothing runs and changed stays false.
    if (RunAutoDravik) changed = RunAutoDravik();
  }
  // EditEnding runs only when the run reported a change.
  if (changed && MainWindow()) MainWindow()->EditEnding();
}

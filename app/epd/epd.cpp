// The EPD browser window: the positions of an EPD file, the chosen one on the board, its edits and saving.
#include "app/epd/epd.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <numeric>

#include "app/base/TypedLength.h"
#include "app/epd/AutoDravik.h"
#include "app/base/FileProposal.h"
#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/base/ListColumns.h"
#include "app/base/SaveGuard.h"
#include "helpers/QXUtil.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtHelp.h"

TfrmEPD* frmEPD = nullptr;

namespace {

// Lets pending window events run at once, so the board and panel repaint before the next step goes
// on.
void Pump() { platform::Services::Timing().ProcessMessages(); }

// The texts of a record as its line holds them.
std::vector<std::string*> Texts(TEPDRec& rec) {
  // The order is fixed (Id, BestMove, EnPassantSquare, then each operation in turn), because Store
  // compares two of these lists index by index and needs the same field at the same index on both
  // records.
  std::vector<std::string*> texts{&rec.Id, &rec.BestMove, &rec.EnPassantSquare};
  for (std::string& op : rec.Operations) texts.push_back(&op);
  return texts;
}

// Writes an edited text into its field of Rec. A text that reads as it was shown keeps its bytes. A record
// read as Windows-1252 (one of its texts is no valid UTF-8) takes the text in Windows-1252 when that shows
// the same characters; when it does not (a character the code page lacks), every text of the record goes
// to UTF-8, each with the characters it showed, so that the record is one encoding and loses none. Any
// other record takes the text in UTF-8. A record whose texts all show again what was read takes back the
// bytes read, so that its line is written as it was read.
void Store(TEPDRec& rec, std::string TEPDRec::*field, const QString& text) {
  std::string& bytes = rec.*field;
  // An unchanged text returns at once, so the field keeps the exact bytes it was read with.
  if (text == platform::FromGameText(bytes)) return;
  const std::string utf8 = text.toStdString();
  const std::vector<std::string*> texts = Texts(rec);
  // One text that fails the UTF-8 check is enough to treat the whole record as Windows-1252.
  const bool cp1252Record =
      std::any_of(texts.begin(), texts.end(), [](const std::string* t) { return !platform::IsValidUtf8(*t); });
  // The conversion is only tried for such a record; for any other it stays empty and is never
  // used.
  std::string cp1252 = cp1252Record ? platform::Utf8ToCp1252(utf8) : std::string();
  // The conversion is kept only if it reads back as the typed text. A character the code page has
  // survives the round trip; one it lacks does not, and the else branch runs.
  if (cp1252Record && platform::FromGameText(cp1252) == text) {
    bytes = std::move(cp1252);
  } else {
    // Every text is converted before the edited field is written, so the field ends with the new
    // UTF-8 bytes and not a converted form of its old ones.
    if (cp1252Record)
      for (std::string* t : texts) *t = platform::DisplayText(*t);
    bytes = utf8;
  }
  // When the record as read cannot be had, or it holds a different number of texts, the new bytes
  // stand.
  TEPDRec read;
  if (!RecordAsRead(rec, read)) return;
  const std::vector<std::string*> asRead = Texts(read);
  if (asRead.size() != texts.size()) return;
  // One text that shows differently from its read form is enough to keep the new bytes.
  for (size_t i = 0; i < texts.size(); ++i)
    if (platform::FromGameText(*texts[i]) != platform::FromGameText(*asRead[i])) return;
  // For example, typing a character and deleting it again leaves every text showing as read, so
  // all of them take back the file's bytes, even after a change of encoding.
  for (size_t i = 0; i < texts.size(); ++i) *texts[i] = std::move(*asRead[i]);
}

// Each control's help context, for F1.
void SetHelp(QWidget* w, int context) { platform::SetHelpContext(w, context); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The list model

void TEPDListModel::Fill(const TEPD& epd) {
  // The reset framing tells the view to drop all rows and persistent indexes at once. Numbers run
  // from 1 in the file's record order.
  beginResetModel();
  items_.clear();
  int n = 0;
  for (TEPDRec* r = epd.First; r; r = r->Next) items_.push_back({r, ++n});
  // All checks are cleared. checked_ is indexed by item, not by row, so a sort never moves a check
  // to another record.
  checked_.assign(items_.size(), 0);
  order_.resize(items_.size());
  // order_ maps each row to an item; the identity order shows the records in file order until a
  // sort.
  std::iota(order_.begin(), order_.end(), 0);
  checkedCount_ = 0;
  endResetModel();
}

void TEPDListModel::Clear() {
  beginResetModel();
  items_.clear();
  checked_.clear();
  order_.clear();
  checkedCount_ = 0;
  endResetModel();
}

TEPDRec* TEPDListModel::Record(int row) const {
  // A row out of range, including the -1 that SelectedRow gives when nothing is selected, yields
  // null.
  return row >= 0 && row < Count() ? items_[size_t(order_[size_t(row)])].Rec : nullptr;
}

// Gives 0 for a row out of range; FormClose relies on this to fall back to the error's own index.
int TEPDListModel::Number(int row) const {
  return row >= 0 && row < Count() ? items_[size_t(order_[size_t(row)])].Number : 0;
}

// This is a linear search over the rows as shown. It gives -1 for a null record or one not in the
// list.
int TEPDListModel::RowOf(const TEPDRec* rec) const {
  if (!rec) return -1;
  for (int row = 0; row < Count(); ++row)
    if (items_[size_t(order_[size_t(row)])].Rec == rec) return row;
  return -1;
}

bool TEPDListModel::Checked(int row) const {
  return row >= 0 && row < Count() && checked_[size_t(order_[size_t(row)])];
}

void TEPDListModel::SetChecked(int row, bool checked) {
  if (row < 0 || row >= Count()) return;
  char& c = checked_[size_t(order_[size_t(row)])];
  // Setting the same state again returns early, which keeps checkedCount_ equal to the number of
  // checked items.
  if (bool(c) == checked) return;
  c = checked;
  checkedCount_ += checked ? 1 : -1;
  const QModelIndex i = index(row, 0);
  // Only the check box column of this row is repainted.
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

// Mode 0 checks every item, mode 2 unchecks every item and any other value inverts each one. The
// count is rebuilt from scratch instead of being adjusted.
void TEPDListModel::CheckAll(int mode) {
  // The early return on an empty list avoids index(-1, 0) in the signal below.
  if (items_.empty()) return;
  checkedCount_ = 0;
  for (char& c : checked_) {
    c = mode == 0 ? 1 : mode == 2 ? 0 : !c;
    checkedCount_ += c;
  }
  emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
}

int TEPDListModel::NextChecked(int from) const {
  // The search runs in shown row order, so after a sort checked rows are found in sorted order. A
  // negative start begins at row 0, and -1 means none is left.
  for (int row = std::max(from, 0); row < Count(); ++row)
    if (checked_[size_t(order_[size_t(row)])]) return row;
  return -1;
}

void TEPDListModel::RemoveAt(int row) {
  if (row < 0 || row >= Count()) return;
  beginRemoveRows({}, row, row);
  // The item index is taken before the erase, because the later items shift down when it is
  // removed.
  const int item = order_[size_t(row)];
  if (checked_[size_t(item)]) --checkedCount_;
  items_.erase(items_.begin() + item);
  checked_.erase(checked_.begin() + item);
  order_.erase(order_.begin() + row);
  // Item indexes above the removed one drop by one, so every row still points at its own record.
  // For example, order_ {2,0,1} with row 1 (item 0) removed becomes {2,1} and then {1,0}.
  for (int& o : order_)
    if (o > item) --o;
  endRemoveRows();
}

void TEPDListModel::Append(TEPDRec* rec) {
  const int row = Count();
  beginInsertRows({}, row, row);
  // The number is one past the last item's number, not the count, so numbers continue after
  // deletions: with items 1, 2 and 4 left, the new one gets 5. It goes unchecked into the last row
  // whatever the sort.
  items_.push_back({rec, items_.empty() ? 1 : items_.back().Number + 1});
  checked_.push_back(0);
  order_.push_back(int(items_.size()) - 1);
  endInsertRows();
}

void TEPDListModel::SortBy(int column, bool ascending) {
  // Column 0 (the check boxes) and columns out of range do not sort.
  if (column < 1 || column > 3 || items_.empty()) return;
  emit layoutAboutToBeChanged();
  const QModelIndexList before = persistentIndexList();
  std::vector<int> itemsBefore;
  // The item that each persistent index (selection, current row) showed is noted, so those indexes
  // can follow their records to the new rows.
  for (const QModelIndex& i : before) itemsBefore.push_back(order_[size_t(i.row())]);
  std::vector<int> sorted(items_.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  if (column == 1) {
    // The sort starts from file order, not from the current order, so records with equal keys
    // always appear in file order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
      return ascending ? items_[size_t(a)].Number < items_[size_t(b)].Number
                       : items_[size_t(b)].Number < items_[size_t(a)].Number;
    });
  } else {
    // The texts as shown, folded once per item, compared without regard to case.
    std::vector<QString> keys(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
      keys[i] = platform::FromGameText(column == 2 ? items_[i].Rec->Id : items_[i].Rec->BestMove).toCaseFolded();
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
      // The keys are folded already, so a case-sensitive compare makes "abc" and "ABC" equal, and
      // the stable sort keeps such records in file order.
      const int c = QString::compare(keys[size_t(a)], keys[size_t(b)], Qt::CaseSensitive);
      return ascending ? c < 0 : c > 0;
    });
  }
  order_ = std::move(sorted);
  std::vector<int> rowOfItem(items_.size());
  // This is the inverse of order_: the row that each item now occupies.
  for (size_t row = 0; row < order_.size(); ++row) rowOfItem[size_t(order_[row])] = int(row);
  QModelIndexList after;
  for (int k = 0; k < before.size(); ++k)
    after.push_back(index(rowOfItem[size_t(itemsBefore[size_t(k)])], before[k].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

void TEPDListModel::RowChanged(int row) {
  if (row < 0 || row >= Count()) return;
  // Columns 1 to 3 are refreshed after an edit. A row of -1 from an empty selection is ignored.
  emit dataChanged(index(row, 1), index(row, 3), {Qt::DisplayRole});
}

// The list is flat: no index has children.
int TEPDListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TEPDListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TEPDListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const Item& it = items_[size_t(order_[size_t(index.row())])];
  // The check state comes from checked_ through the row's item.
  if (role == Qt::CheckStateRole && index.column() == 0)
    return checked_[size_t(order_[size_t(index.row())])] ? Qt::Checked : Qt::Unchecked;
  if (role == Qt::TextAlignmentRole && index.column() == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
  // An invalid record is grey and carries the tooltip in every column.
  if (!it.Rec->Valid) {
    if (role == Qt::ForegroundRole) return QColor(128, 128, 128);
    if (role == Qt::ToolTipRole) return QString("Not a valid EPD record: it is kept as it was read.");
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 1: return QString::number(it.Number);
    case 2: return platform::FromGameText(it.Rec->Id);
    case 3: return platform::FromGameText(it.Rec->BestMove);
    default: return {};
  }
}

bool TEPDListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  // Any value other than Qt::Checked, partial included, unchecks the row.
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags TEPDListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // Only the first column shows a check box.
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TEPDListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole && section == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  static const char* const captions[] = {"", "Nr.", "Description", "Best Move"};
  return section >= 0 && section < 4 ? QString(captions[section]) : QVariant();
}

// ---------------------------------------------------------------------------------------------------------
// The window

TfrmEPD::TfrmEPD(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("frmEPD");
  setWindowTitle("EPD Archive: ");

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(4, 4, 4, 0);
  outer->addLayout(top, 1);

  // The window owns the model as its Qt child.
  Model = new TEPDListModel(this);
  lvwEPD = new QTreeView(this);
  lvwEPD->setObjectName("lvwEPD");
  lvwEPD->setModel(Model);
  lvwEPD->setRootIsDecorated(false);
  lvwEPD->setUniformRowHeights(true);
  lvwEPD->setItemsExpandable(false);
  lvwEPD->setAllColumnsShowFocus(true);
  lvwEPD->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvwEPD->setSelectionMode(QAbstractItemView::SingleSelection);
  lvwEPD->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvwEPD->setContextMenuPolicy(Qt::CustomContextMenu);
  lvwEPD->header()->setSectionsClickable(true);
  lvwEPD->header()->setSortIndicatorShown(false);
  lvwEPD->header()->setStretchLastSection(false);
  lvwEPD->header()->setSectionsMovable(false);
  // These are the design widths; ReadColumnWidths replaces them with stored widths in range.
  const int widths[] = {20, 32, 90, 70};
  for (int c = 0; c < 4; ++c) lvwEPD->setColumnWidth(c, widths[c]);
  SetHelp(lvwEPD, 40320);
  top->addWidget(lvwEPD, 1);

  gpbGameInfo = new QGroupBox("Position Data:", this);
  gpbGameInfo->setObjectName("gpbGameInfo");
  gpbGameInfo->setFixedWidth(177);
  auto* group = new QVBoxLayout(gpbGameInfo);
  group->setSpacing(3);
  // A record that is not valid EPD is kept as it was read: the fields take no edits then, and this says so.
  lblInvalid = new QLabel("Not a valid EPD record: it is kept as it was read and cannot be edited.", gpbGameInfo);
  lblInvalid->setObjectName("lblInvalid");
  lblInvalid->setWordWrap(true);
  group->addWidget(lblInvalid);
  pnlFields = new QWidget(gpbGameInfo);
  pnlFields->setObjectName("pnlFields");
  group->addWidget(pnlFields, 1);
  auto* panel = new QVBoxLayout(pnlFields);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(3);
  auto label = [&](const char* text, QWidget* buddy) {
    auto* l = new QLabel(text, gpbGameInfo);
    l->setBuddy(buddy);
    panel->addWidget(l);
  };
  edtGameInfo = new QLineEdit(gpbGameInfo);
  edtGameInfo->setObjectName("edtGameInfo");
  LimitTyping(edtGameInfo, 28, DescriptionRefused);
  SetHelp(edtGameInfo, 41000);
  label("Description:", edtGameInfo);
  panel->addWidget(edtGameInfo);
  chkWhiteToMove = new QCheckBox("White to Move", gpbGameInfo);
  chkWhiteToMove->setObjectName("chkWhiteToMove");
  SetHelp(chkWhiteToMove, 41010);
  panel->addWidget(chkWhiteToMove);
  auto* castling = new QGroupBox("Allowed Castling:", gpbGameInfo);
  castling->setObjectName("gpbCastling");
  auto* castLayout = new QVBoxLayout(castling);
  castLayout->setSpacing(1);
  castLayout->setContentsMargins(6, 2, 6, 2);
  auto castleBox = [&](QCheckBox*& box, const char* name, const char* text, int help) {
    box = new QCheckBox(text, castling);
    box->setObjectName(name);
    SetHelp(box, help);
    castLayout->addWidget(box);
    QCheckBox* b = box;
    // The box is captured by value, so each lambda passes its own box, and chkCastleClick chooses
    // the record field from it.
    connect(box, &QCheckBox::toggled, this, [this, b] { chkCastleClick(b); });
  };
  castleBox(chkWhiteKS, "chkWhiteKS", "White King Side", 41020);
  castleBox(chkWhiteQS, "chkWhiteQS", "White Queen Side", 41030);
  castleBox(chkBlackKS, "chkBlackKS", "Black King Side", 41040);
  castleBox(chkBlackQS, "chkBlackQS", "Black Queen Side", 41050);
  panel->addWidget(castling);
  auto* epRow = new QHBoxLayout;
  chkEP = new QCheckBox("En Passent:", gpbGameInfo);
  chkEP->setObjectName("chkEP");
  SetHelp(chkEP, 41060);
  edtEP = new QLineEdit(gpbGameInfo);
  edtEP->setObjectName("edtEP");
  LimitTyping(edtEP, 2);
  edtEP->setFixedWidth(36);
  SetHelp(edtEP, 41070);
  epRow->addWidget(chkEP);
  epRow->addWidget(edtEP);
  epRow->addStretch(1);
  panel->addLayout(epRow);
  edtBestMove = new QLineEdit(gpbGameInfo);
  edtBestMove->setObjectName("edtBestMove");
  LimitTyping(edtBestMove, 14, BestMoveRefused);
  SetHelp(edtBestMove, 41080);
  label("Best Move:", edtBestMove);
  panel->addWidget(edtBestMove);
  panel->addStretch(1);
  top->addWidget(gpbGameInfo);

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName("pnlButtons");
  pnlButtons->setFixedHeight(41);
  outer->addWidget(pnlButtons);
  chkOnTop = new QCheckBox("&Stay on Top", pnlButtons);
  chkOnTop->setObjectName("chkOnTop");
  // The box starts checked, matching the stay-on-top flag the constructor passes to QWidget.
  chkOnTop->setChecked(true);
  chkOnTop->move(8, 12);
  chkOnTop->adjustSize();
  SetHelp(chkOnTop, 40325);
  auto button = [&](QPushButton*& b, const char* name, const char* text, int help) {
    b = new QPushButton(text, pnlButtons);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->resize(75, 25);
    // Only the y position holds; FormResize sets each button's x from the window width.
    b->move(0, 8);
    SetHelp(b, help);
  };
  button(btnHelp, "btnHelp", "&Help", 40337);
  button(btnAutoDravik, "btnAutoDravik", "&Auto Dravik", 40335);
  button(btnCancel, "btnCancel", "&Close", 40330);

  mnuPopup = new QMenu(this);
  mnuPopup->setObjectName("mnuPopup");
  auto item = [&](QAction*& a, const char* name, const char* text) {
    a = mnuPopup->addAction(text);
    a->setObjectName(name);
  };
  item(mnpAll, "mnpAll", "&Select all Positions");
  item(mnpNone, "mnpNone", "&Unselect all Positions");
  item(mnpInvert, "mnpInvert", "&Invert Selection");
  mnuPopup->addSeparator()->setObjectName("N1");
  item(mnpDelete, "mnpDelete", "&Delete");
  // The action is added to the list and uses WidgetWithChildrenShortcut, so Delete removes a
  // record only while the list has the focus.
  mnpDelete->setShortcut(QKeySequence(Qt::Key_Delete));
  mnpDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  lvwEPD->addAction(mnpDelete);

  connect(lvwEPD, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { mnuPopup->popup(lvwEPD->viewport()->mapToGlobal(p)); });
  // A selection change shows the new record unless ListReacts is off.
  connect(lvwEPD->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { lvwEPDChange(); });
  connect(lvwEPD->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvwEPDColumnClick(c); });
  // The modes follow CheckAll: 0 checks all, 2 unchecks all, 1 inverts.
  connect(mnpAll, &QAction::triggered, this, [this] { ConfigureList(0); });
  connect(mnpNone, &QAction::triggered, this, [this] { ConfigureList(2); });
  connect(mnpInvert, &QAction::triggered, this, [this] { ConfigureList(1); });
  connect(mnpDelete, &QAction::triggered, this, [this] { mnpDeleteClick(); });
  connect(chkWhiteToMove, &QCheckBox::toggled, this, [this] { chkWhiteToMoveClick(); });
  connect(chkEP, &QCheckBox::toggled, this, [this] { chkEPClick(); });
  connect(edtGameInfo, &QLineEdit::textChanged, this, [this] { edtGameInfoChange(); });
  connect(edtBestMove, &QLineEdit::textChanged, this, [this] { edtBestMoveChange(); });
  connect(edtEP, &QLineEdit::textChanged, this, [this] { edtEPChange(); });
  connect(chkOnTop, &QCheckBox::toggled, this, [this] { chkOnTopClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnAutoDravik, &QPushButton::clicked, this, [this] { btnAutoDravikClick(); });
  // Close goes through close(), so closeEvent runs FormClose, which can refuse.
  connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });

  // F1 shows the help of the focused control, else the window's.
  SetHelp(this, 3000);

  // The design size, made as large as the panel needs with this platform's controls, its notice shown (as
  // many lines as it takes in the panel's width).
  lblInvalid->hide();
  // The notice is hidden while the layout's minimum is measured, so its wrapped height in the
  // panel's inner width (the fixed 177 less both margins) is added afterwards, with one spacing.
  const QMargins m = gpbGameInfo->contentsMargins() + group->contentsMargins();
  QSize need = outer->minimumSize();
  need.rheight() += lblInvalid->heightForWidth(gpbGameInfo->width() - m.left() - m.right()) + group->spacing();
  // The minimum is at least 300 by 200, and the starting size at least 423 by 282, either one
  // grown to what the layout needs.
  setMinimumSize(300, std::max(200, need.height()));
  resize(std::max(423, need.width()), std::max(282, need.height()));
  ReadColumnWidths();
  // This places the buttons for the starting width before any resize event comes.
  FormResize();
}

TfrmEPD::~TfrmEPD() {
  try {
    // Column widths are saved even when the window never showed.
    WriteColumnWidths();
  } catch (...) {
    // A settings store that cannot be written must not stop the program's end.
  }
  // The list lets go of the records before they are freed: hiding the window still asks for texts.
  Model->Clear();
}

void TfrmEPD::ReadColumnWidths() {
  TSettingsKey reg(RegViewerColsKey, true);
  if (!reg.Opened()) return;
  for (int c = 0; c < 4; ++c) {
    const std::string name = "EPDCol" + std::to_string(c);
    // A width not stored, or one outside 1 to 799, leaves the design width of that column.
    if (!reg.ValueExists(name)) continue;
    const int w = reg.ReadInteger(name);
    if (w > 0 && w < 800) lvwEPD->setColumnWidth(c, w);
  }
}

void TfrmEPD::WriteColumnWidths() {
  TSettingsKey reg(RegViewerColsKey, true);
  if (!reg.Opened()) return;
  // All four widths are written as EPDCol0 to EPDCol3, the names ReadColumnWidths reads.
  for (int c = 0; c < 4; ++c) reg.WriteInteger("EPDCol" + std::to_string(c), lvwEPD->columnWidth(c));
}

// ---- Show ----

void TfrmEPD::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A spontaneous show, such as restoring from a minimise, does not reload the list.
  if (!e->spontaneous()) FormShow();
}

void TfrmEPD::FormShow() {
  HourGlass busy;
  // The sort state goes back to number ascending, which is the order Fill gives.
  SortColumn = 1;
  SortAscending = true;
  // The window is placed over the board only on its first show.
  if (ShowCount == 0) PlaceOverBoard(*this);
  // The counter wraps to 1, never to 0, so the first-show placing cannot happen again.
  if (++ShowCount > 2000000) ShowCount = 1;
  ShownPath = LastOpenedFile;
  setWindowTitle("EPD Archive: " + platform::FromGameText(ShownPath));
  FillList();
  PlayWave("birdie.wav");
  // ListReacts is turned on only after filling, so selection signals during the fill show nothing.
  // Modified is cleared because a fresh list has no edits.
  ListReacts = true;
  Modified = false;
}

void TfrmEPD::FillList() {
  EPD.FirstRecord();
  ListReacts = false;
  Model->Fill(EPD);
  // The last row holds the largest number.
  if (Model->Count() > 0) FitColumnToCell(*lvwEPD, *lvwEPD->header(), Model->index(Model->Count() - 1, 1));
}

// ---- Choosing a position ----

int TfrmEPD::SelectedRow() const {
  const QModelIndexList rows = lvwEPD->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmEPD::SelectRow(int row) {
  const QModelIndex i = Model->index(row, 0);
  // setCurrentIndex with ClearAndSelect fires selectionChanged, and lvwEPDChange acts on it unless
  // ListReacts is off.
  lvwEPD->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lvwEPD->scrollTo(i);
}

void TfrmEPD::lvwEPDChange() {
  if (!ListReacts) return;
  const int row = SelectedRow();
  if (row < 0) return;
  // The record itself is compared: after a sort the same index holds another record.
  if (Model->Record(row) == ShownRecord) return;
  ShowRow(row);
}

void TfrmEPD::ShowRow(int row) {
  ShownRecord = Model->Record(row);
  // ListReacts is off while the row is selected here, so lvwEPDChange does not call ShowRow again
  // for the same row.
  if (lvwEPD->currentIndex().row() != row) {
    const bool reacts = ListReacts;
    ListReacts = false;
    SelectRow(row);
    ListReacts = reacts;
  }
  // Current is set before the board and panel are shown, because both read EPD.Current.
  EPD.Current = ShownRecord;
  // The main window is marked before the board changes, and its undo step is added after the new
  // position is on it.
  if (MainWindow()) MainWindow()->MarkModified();
  ShowCurrentPosition();
  SetEPDInfo();
  if (MainWindow()) MainWindow()->AddUndoStep();
}

void TfrmEPD::ShowCurrentPosition() {
  TqxChessBrd* board = MainBoardIfAny();
  // Nothing happens without a current record or a board. Squares is indexed by file and then by
  // rank.
  if (!EPD.Current || !board) return;
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) board->SetPiece(f, r, EPD.Current->Squares[f][r]);
  board->Redraw();
  Pump();
}

void TfrmEPD::SetEPDInfo() {
  const TEPDRec* rec = EPD.Current;
  if (!rec) return;
  // PanelTag stays 1 while the fields are filled, so the change handlers they fire find no target
  // in EditTarget and write nothing back.
  PanelTag = 1;
  lblInvalid->setVisible(!rec->Valid);
  pnlFields->setEnabled(rec->Valid);
  TTypedLength::Show(edtGameInfo, platform::FromGameText(rec->Id));
  chkWhiteToMove->setChecked(rec->WhiteToMove);
  auto sq = [&](int f, int r) { return int(rec->Squares[f][r]); };
  // A castling box is enabled only when square (4,0) holds code 1 and its corner holds 5, and for
  // black when (4,7) holds 7 and its corner holds 11. Its checked state shows the record's flag
  // even when disabled.
  const bool whiteKing = sq(4, 0) == 1, blackKing = sq(4, 7) == 7;
  chkWhiteKS->setChecked(rec->WhiteCastleShort);
  chkWhiteKS->setEnabled(whiteKing && sq(7, 0) == 5);
  chkWhiteQS->setChecked(rec->WhiteCastleLong);
  chkWhiteQS->setEnabled(whiteKing && sq(0, 0) == 5);
  chkBlackKS->setChecked(rec->BlackCastleShort);
  chkBlackKS->setEnabled(blackKing && sq(7, 7) == 11);
  chkBlackQS->setChecked(rec->BlackCastleLong);
  chkBlackQS->setEnabled(blackKing && sq(0, 7) == 11);
  chkEP->setChecked(rec->EnPassant);
  // With no en passant the field is empty, even if a square text is stored.
  TTypedLength::Show(edtEP, rec->EnPassant ? platform::FromGameText(rec->EnPassantSquare) : QString());
  TTypedLength::Show(edtBestMove, platform::FromGameText(rec->BestMove));
  Pump();
  PanelTag = 0;
}

void TfrmEPD::ClearGameData() {
  EPD.Clear();
  Model->Clear();
  ClearPanel();
  // The fields are enabled again, which undoes the disabling that deleting the last record does.
  pnlFields->setEnabled(true);
}

void TfrmEPD::ClearPanel() {
  edtGameInfo->clear();
  edtEP->clear();
  edtBestMove->clear();
  // These changes reach the handlers, but both callers run this with the list empty, so EditTarget
  // finds no row and no record changes.
  for (QCheckBox* b : {chkWhiteToMove, chkWhiteKS, chkWhiteQS, chkBlackKS, chkBlackQS, chkEP}) b->setChecked(false);
  lblInvalid->hide();
}

// ---- Editing ----

TEPDRec* TfrmEPD::EditTarget() {
  // There is no target while the panel is being filled, with no selected row, or for an invalid
  // record. A found record also becomes EPD.Current.
  if (PanelTag != 0) return nullptr;
  const int row = SelectedRow();
  if (row < 0) return nullptr;
  TEPDRec* rec = Model->Record(row);
  if (!rec || !rec->Valid) return nullptr;  // kept as it was read
  EPD.Current = rec;
  return rec;
}

void TfrmEPD::chkWhiteToMoveClick() {
  if (TEPDRec* r = EditTarget()) {
    r->WhiteToMove = chkWhiteToMove->isChecked();
    Modified = true;
  }
}

void TfrmEPD::chkCastleClick(QCheckBox* box) {
  TEPDRec* r = EditTarget();
  if (!r) return;
  // Any box other than the first three is taken as black queen side.
  bool& field = box == chkWhiteKS   ? r->WhiteCastleShort
                : box == chkWhiteQS ? r->WhiteCastleLong
                : box == chkBlackKS ? r->BlackCastleShort
                                    : r->BlackCastleLong;
  field = box->isChecked();
  Modified = true;
}

void TfrmEPD::chkEPClick() {
  if (TEPDRec* r = EditTarget()) {
    r->EnPassant = chkEP->isChecked();
    // The square field follows the box only when the record takes edits.
    edtEP->setEnabled(chkEP->isChecked());
    Modified = true;
  }
}

void TfrmEPD::edtGameInfoChange() {
  if (TEPDRec* r = EditTarget()) {
    Store(*r, &TEPDRec::Id, edtGameInfo->text());
    // The description and best move appear in the list, so the row is refreshed.
    Model->RowChanged(SelectedRow());
    Modified = true;
  }
}

void TfrmEPD::edtBestMoveChange() {
  if (TEPDRec* r = EditTarget()) {
    Store(*r, &TEPDRec::BestMove, edtBestMove->text());
    Model->RowChanged(SelectedRow());
    Modified = true;
  }
}

void TfrmEPD::edtEPChange() {
  if (TEPDRec* r = EditTarget()) {
    // The square is not a list column, so no row refresh follows.
    Store(*r, &TEPDRec::EnPassantSquare, edtEP->text());
    Modified = true;
  }
}

// ---- Deleting, checking, sorting ----

void TfrmEPD::mnpDeleteClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  // Current is pointed at the selected record before DeleteCurrent, which deletes whatever Current
  // is.
  EPD.Current = Model->Record(row);
  EPD.DeleteCurrent();
  const bool reacts = ListReacts;
  ListReacts = false;
  // The selection is cleared and the row removed with ListReacts off, so no record is shown in
  // between.
  lvwEPD->selectionModel()->clear();
  Model->RemoveAt(row);
  ListReacts = reacts;
  Pump();
  // ShownRecord is cleared before the new selection, so lvwEPDChange sees a change and shows the
  // neighbour. For example, deleting row 4 of 5 selects row 3.
  ShownRecord = nullptr;
  if (Model->Count() > 0) {
    SelectRow(std::min(row, Model->Count() - 1));
  } else {
    // The last record went: the panel shows none and takes no edits.
    ClearPanel();
    pnlFields->setEnabled(false);
  }
  Modified = true;
}

void TfrmEPD::ConfigureList(int mode) {
  HourGlass busy;
  ListReacts = false;
  Model->CheckAll(mode);
  ListReacts = true;
}

void TfrmEPD::lvwEPDColumnClick(int column) {
  if (column <= 0) return;
  // Clicking the same column again flips the direction; another column starts ascending. After
  // number ascending, clicking column 1 gives descending, and clicking column 2 gives ascending.
  const bool ascending = column != SortColumn || !SortAscending;
  SortColumn = column;
  SortAscending = ascending;
  HourGlass busy;
  Model->SortBy(column, ascending);
}

int TfrmEPD::CheckedPositionCount() const { return Model->CheckedCount(); }

int TfrmEPD::NextCheckedPosition(int from) const { return Model->NextChecked(from); }

bool TfrmEPD::NoPositionChecked() const { return Model->CheckedCount() == 0; }

// ---- Closing ----

void TfrmEPD::RecordAppended(const std::string& line, const platform::TFileStamp& before,
                             const platform::TFileStamp& after) {
  TEPDRec* rec = EPD.AddRecord(line);
  // When AddRecord gives null, nothing is listed and the stamp stays.
  if (!rec) return;
  const bool reacts = ListReacts;
  ListReacts = false;
  // The record is appended with ListReacts off, so the selection and the shown record stay as they
  // are.
  Model->Append(rec);
  ListReacts = reacts;
  // The stamp moves on only when it is known and still matches the stamp before the append, so
  // this window's own append is not taken for another program's write. A stamp that already
  // differed stays as it was.
  if (EPD.FileStamp.Known && EPD.FileStamp == before) EPD.FileStamp = after;
}

bool TfrmEPD::CloseQuery() {
  // A hidden window gets no close event: its closing steps run directly (after a failed load they drop the
  // records read so far; nothing was edited, so nothing is asked).
  if (!isVisible()) return FormClose();
  close();
  // Returns whether the window actually closed; FormClose may have refused.
  return !isVisible();
}

void TfrmEPD::closeEvent(QCloseEvent* e) {
  if (!FormClose()) {
    // Ignoring the event keeps the window open with its records.
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

bool TfrmEPD::FormClose() {
  // The capture works on the records: the window keeps them until its dialog is gone.
  if (Capturing) return false;
  HourGlass busy;
  if (Modified) {
    // When records remain, the question is whether to save; when all were deleted, it is whether
    // to delete the file.
    if (EPD.RecordCount() > 0) {
      const int answer =
          BeepMessageDlg("You have made some changes to the EPD file.\r\nDo you want to save these changes?",
                         platform::mtConfirmation, platform::mbYesNoCancel, 0);
      if (answer == platform::mrCancel) return false;
      if (answer == platform::mrYes) {
        try {
          // A save that did not happen keeps the window open.
          if (!SaveListTo(ShownPath, EPD.FileStamp)) return false;
        } catch (const EEPDWriteError& ex) {
          // The record as the list numbers it, so that it can be found there.
          const int number = Model->Number(Model->RowOf(ex.Record));
          platform::Services::Messages().MessageDlg(ex.Text(number > 0 ? number : ex.Index), platform::mtError,
                                                    platform::mbOKOnly, 0);
          return false;
        } catch (const std::exception& ex) {
          // The window stays open with its records, so nothing is lost.
          platform::Services::Messages().MessageDlg(ex.what(), platform::mtError, platform::mbOKOnly, 0);
          return false;
        }
      }
    } else {
      const int answer =
          BeepMessageDlg("You have deleted all positions from the \r\nEPD archive. Do you want to delete the file?",
                         platform::mtConfirmation, platform::mbYesNoCancel, 0);
      if (answer == platform::mrCancel) return false;
      // A file that another program has written since it was read is deleted only when the user says so; one
      // that is gone already (deleted or renamed) needs no deleting.
      const platform::TFileStamp now = platform::StampFile(ShownPath);
      // A stamp that is unknown gives neither gone nor theirs, so Yes deletes the file without the
      // further question.
      const bool gone = now.Known && !now.Exists;
      const bool theirs = EPD.FileStamp.Known && !gone && !(now == EPD.FileStamp);
      const bool remove =
          answer == platform::mrYes &&
          (!theirs ||
           BeepMessageDlg(ShownPath + "\r\nThe file has been changed by another program since it was opened." +
                              "\r\n\r\nDo you want to delete it all the same?",
                          platform::mtWarning, platform::mbYesNo, 0) == platform::mrYes);
      if (remove) {
        if (!gone && !platform::DeleteFile(ShownPath)) {
          // errno is read right after the failed delete, before other calls can change it.
          const int err = errno;
          // A delete that failed but left no file counts as done.
          if (platform::FileExists(ShownPath)) {
            platform::Services::Messages().MessageDlg(platform::FileErrorText(platform::FileErrorCode(err)),
                                                      platform::mtError, platform::mbOKOnly, 0);
            return false;
          }
        }
        // The file is gone: so goes its entry (matched exactly).
        auto& list = ProgramSettings.EPDFiles;
        auto it = std::find(list.begin(), list.end(), ShownPath);
        if (it != list.end()) list.erase(it);
      }
    }
  }
  // These steps run for every close that is not refused.
  ListReacts = false;
  ShownRecord = nullptr;
  Modified = false;
  ClearGameData();
  ProgramSettings.ArchiveOpen = false;
  if (MainWindow()) MainWindow()->EnableOpenFile();
  setWindowTitle("EPD Archive: ");
  return true;
}

bool TfrmEPD::SaveListTo(const std::string& path, const platform::TFileStamp& expected) {
  const TSaveOutcome outcome =
      SaveUnlessChanged(path, expected, [&](const platform::TFileStamp& against) { EPD.SaveToFile(path, against); });
  // Saved gives true; any other outcome except Elsewhere gives false without a dialog.
  if (outcome != TSaveOutcome::Elsewhere) return outcome == TSaveOutcome::Saved;
  // The other program's file stays: the list goes to a file the user names.
  platform::TFileDialog dialog(this);
  dialog.setObjectName("dlgSaveEPDAs");
  dialog.setWindowTitle("Save EPD File As");
  // The overwrite question is asked below instead, with the program's own beep message.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"EPD File (*.epd)", "All Files (*)"});
  ProposeFile(dialog, path);
  std::vector<std::string> files;
  int filter = 1;
  if (!platform::Dialogs().ExecFile(dialog, files, filter) || files.empty()) return false;
  const std::string file = ForceExtension(".EPD", files.front());
  // The stamp is taken before the question, so the save checks the file against what it was when
  // it was chosen.
  const platform::TFileStamp seen = platform::StampFile(file);
  if (platform::FileExists(file) && BeepMessageDlg(file + "\r\nThis file already exists.\r\n\r\nReplace existing file?",
                                                   platform::mtWarning, platform::mbYesNo, 0) != platform::mrYes)
    return false;
  // The recursive call can offer Save As again if this file also changed before the write.
  return SaveListTo(file, seen);
}

// ---- Other handlers ----

void TfrmEPD::chkOnTopClick() {
  const bool visible = isVisible();
  const QRect g = geometry();
  // Changing a window flag hides a visible window, so its geometry is kept and it is shown again.
  setWindowFlag(Qt::WindowStaysOnTopHint, chkOnTop->isChecked());
  if (visible) {
    setGeometry(g);
    show();
  }
}

void TfrmEPD::btnHelpClick() { platform::Help().Context(3000); }

void TfrmEPD::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

void TfrmEPD::FormResize() {
  const int w = width();
  // The buttons are right-aligned with 11-pixel gaps: Close, then Auto Dravik, then Help. At width
  // 423 with 75-wide buttons, they sit at x 337, 251 and 165.
  int left = w - btnCancel->width() - 11;
  for (QPushButton* b : {btnCancel, btnAutoDravik, btnHelp}) {
    if (b != btnCancel) left -= b->width() + 11;
    // A button whose left edge would be at or before 0 is hidden, and so is every button after it,
    // since left only decreases.
    if (left > 0) {
      b->move(left, b->y());
      b->show();
    } else {
      b->hide();
    }
  }
}

void TfrmEPD::btnAutoDravikClick() {
  HourGlass busy;
  if (EPD.RecordCount() < 1) {
    BeepMessageDlg("There are no EPD positions in the archive...", platform::mtInformation, platform::mbOKOnly, 0);
    return;
  }
  if (NoPositionChecked()) {
    BeepMessageDlg(
        "There are no EPD positions selected for auto-capturing...\r\n"
        "You can select positions by clicking the boxes in the list.",
        platform::mtInformation, platform::mbOKOnly, 0);
    return;
  }
  TEPDRec* const current = EPD.Current;
  TqxChessBrd* board = MainBoardIfAny();
  // The raw square codes, so that crosses and dots come back too.
  int saved[8][8] = {};
  if (board)
    for (int f = 0; f < 8; ++f)
      for (int r = 0; r < 8; ++r) saved[f][r] = board->Squares[f][r].Piece;
  // Restore runs on every way out from here, exceptions included, and puts Current and the board
  // back as they were.
  struct Restore {
    TfrmEPD* w;
    TEPDRec* current;
    TqxChessBrd* board;
    int (*saved)[8];
    ~Restore() {
      w->EPD.Current = current;
      if (!board) return;
      for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r) board->SetPiece(f, r, saved[f][r]);
      board->Redraw();
    }
  } restore{this, current, board, saved};
  // Capturing keeps FormClose from clearing the records. EndCapture is declared after the dialog's
  // guards, so the dialog is destroyed before the flag is cleared.
  Capturing = true;
  struct EndCapture {
    bool& flag;
    ~EndCapture() { flag = false; }
  } endCapture{Capturing};
  TfrmAutoDravik dialog(*this, this);  // kept above this stay-on-top window
  // The stored texts are Windows-1252; they are converted to UTF-8 for the edits and back after
  // the dialog.
  dialog.edtHeaderText->setText(QString::fromStdString(platform::Cp1252ToUtf8(CaptureHeader)));
  dialog.edtFooterText->setText(QString::fromStdString(platform::Cp1252ToUtf8(CaptureFooter)));
  // The dialog shows the normal cursor; the wait cursor is set again once it ends.
  QApplication::restoreOverrideCursor();
  dialog.exec();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The texts are kept whether or not a run took place.
  CaptureHeader = platform::Utf8ToCp1252(dialog.edtHeaderText->text().toStdString());
  CaptureFooter = platform::Utf8ToCp1252(dialog.edtFooterText->text().toStdString());
}

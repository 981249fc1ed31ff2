// The board settings dialog: border rings, coordinates, highlight presets, pieces, squares and their pictures.
#include "app/dialogs/BrdSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <sstream>

#include "app/base/BvlImage.h"
#include "app/base/MainWindow.h"
#include "app/base/ColorButton.h"
#include "app/base/GenUtil.h"
#include "app/dialogs/Header.h"
#include "gif/GIFPicture.h"
#include "helpers/QXUtil.h"
#include "helpers/strings.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/JpegRead.h"
#include "platform/qt/QtServices.h"

// The sample pictures live in the library's resources, which must be registered by hand.
static void InitSamples() { Q_INIT_RESOURCE(BrdSet); }

// One entry is picked at random each time the dialog is shown and is written to lblQuote and
// lblQuotee. Both strings are read with QString::fromUtf8, so accented names must stay UTF-8 in
// this source.
const TQuotation Quotations[QuotationCount] = {
    {"The pawns are the soul of chess.", "François-André Danican Philidor"},
    {"Tactics is knowing what to do when there is something to do; strategy is knowing what to do when there "
     "is nothing to do.",
     "Savielly Tartakower"},
    {"The winner of the game is the player who makes the next-to-last mistake.", "Savielly Tartakower"},
    {"The blunders are all there on the board, waiting to be made.", "Savielly Tartakower"},
    {"When you see a good move, look for a better one.", "Emanuel Lasker"},
    {"On the chessboard lies and hypocrisy do not survive long.", "Emanuel Lasker"},
    {"A sacrifice is best refuted by accepting it.", "Wilhelm Steinitz"},
    {"Chess, like love, like music, has the power to make men happy.", "Siegbert Tarrasch"},
    {"Before the endgame, the gods have placed the middle game.", "Siegbert Tarrasch"},
    {"The passed pawn is a criminal, who should be kept under lock and key.", "Aron Nimzowitsch"},
    {"Even a poor plan is better than no plan at all.", "Mikhail Chigorin"},
    {"Play the opening like a book, the middle game like a magician, and the endgame like a machine.",
     "Rudolf Spielmann"},
    {"Chess is 99 percent tactics.", "Richard Teichmann"},
    {"Chess is life.", "Bobby Fischer"},
    {"I don't believe in psychology. I believe in good moves.", "Bobby Fischer"},
    {"Chess is everything: art, science and sport.", "Anatoly Karpov"},
    {"Chess is mental torture.", "Garry Kasparov"},
    {"Chess is the art of analysis.", "Mikhail Botvinnik"},
    {"Chess holds its master in its own bonds, shackling the mind and brain so that the inner freedom of the "
     "very strongest must suffer.",
     "Albert Einstein"},
    {"While all artists are not chess players, all chess players are artists.", "Marcel Duchamp"},
    {"Chess is the touchstone of the intellect.", "Johann Wolfgang von Goethe"},
    {"Of chess it has been said that life is not long enough for it, but that is the fault of life, not chess.",
     "William Ewart Napier"},
    {"Pawn endings are to chess what putting is to golf.", "Cecil Purdy"},
    {"One bad move nullifies forty good ones.", "Israel Albert Horowitz"},
    {"The pin is mightier than the sword.", "Fred Reinfeld"},
    {"Every chess master was once a beginner.", "Irving Chernev"},
    {"Chess is a sea in which a gnat may drink and an elephant may bathe.", "Indian proverb"},
    {"You may learn much more from a game you lose than from a game you win.", "José Raúl Capablanca"},
};

// Tries the numbers 1 to 999 in order, each padded to three places after "lback" for light squares
// or "dback" for dark ones, and returns the first name in the folder that no file has yet. If
// lback001.bmp and lback002.bmp exist, the result is folder/lback003.bmp. When all 999 are taken
// the result is an empty string.
std::string UniqueBackgroundFileName(bool light, const std::string& folder) {
  for (int i = 1; i <= 999; ++i) {
    std::string name = folder + "/" + (light ? "lback" : "dback") + IntToStrPadded(i, 3) + ".bmp";
    if (!platform::FileExists(name)) return name;
  }
  return std::string();
}

// The shorter side becomes 64 and the longer side keeps the aspect ratio, rounded by RoundAway.
// For 640x480: smaller 480, larger 640, other = 64*640/480 = 85.33, rounded to 85, so the result
// is 85x64. A square picture becomes 64x64.
void ShrunkSize(int width, int height, int& newWidth, int& newHeight) {
  const int smaller = std::min(width, height), larger = std::max(width, height);
  const int other = RoundAway(64.0 * double(larger) / double(smaller));
  newWidth = width <= height ? 64 : other;
  newHeight = width <= height ? other : 64;
}

// A negative index, which is what a list or combo with no current item gives, draws nothing.
// Otherwise the rect is filled with the background, a swatch goes at its left, and the text
// follows when there is room.
void DrawShadingItem(TCanvas& canvas, int index, const TRect& rect, const std::string& text, TColor back,
                     TColor listColor, TColor pen) {
  if (index < 0) return;
  const int L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
  canvas.Brush.Color = back;
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(rect);
  // A rect more than 32 pixels wide gets a 30-pixel swatch at its left edge, leaving room for
  // text. A narrower rect is filled almost entirely by the swatch.
  const bool wide = L + 32 < R;
  canvas.Brush.Color = listColor;
  canvas.FrameRect(wide ? TRect(L + 2, T + 2, L + 32, B - 2) : TRect(L + 4, T + 2, R - 4, B - 2));
  const TRect box = wide ? TRect(L + 2, T + 2, L + 32, B - 2) : TRect(L + 2, T + 2, R - 2, B - 2);
  // The swatch: its frame in the pen colour and inside it the item's hatch, also in the pen colour, on the
  // item's background (item 0 a clear brush).
  canvas.Brush.Color = pen;
  canvas.FrameRect(box);
  // The hatch covers only the pixels inside the swatch's one-pixel frame and repeats every 8
  // pixels. For a box from y=2 to y=14, index 1 inks rows 3 and 11. The "& 7" also gives a value
  // from 0 to 7 when x-y is negative, so the diagonal keeps its period across the whole box.
  for (int y = box.Top + 1; y < box.Bottom - 1; ++y)
    for (int x = box.Left + 1; x < box.Right - 1; ++x) {
      bool ink = false;
      // The cases follow the order of ShadingNames: 1 horizontal, 2 vertical, 3 and 4 the two
      // diagonals. Index 0 and any higher index draw no hatch.
      switch (index) {
        case 1: ink = (y & 7) == 3; break;
        case 2: ink = (x & 7) == 3; break;
        case 3: ink = ((x - y) & 7) == 0; break;
        case 4: ink = ((x + y) & 7) == 0; break;
        default: break;
      }
      if (ink) canvas.SetPixels(x, y, pen);
    }
  canvas.Brush.Color = back;
  canvas.Brush.Style = bsSolid;
  // Text is drawn only when the rect is more than 40 pixels wide. It is centred vertically, but
  // top-aligned when it is taller than the rect. With a 16-pixel row and 13-pixel text, y is T+1.
  if (L + 40 < R) {
    const int h = canvas.TextHeight(text);
    const int y = h > B - T ? T : T + (B - T - h) / 2;
    canvas.TextOut(L + 40, y, text);
  }
}

namespace {

// A row's index is its shading value. SetControls selects rows with int(GetLightShading()) and
// btnApplyClick turns rows back with TShading(index), so this order must match TShading and the
// hatch cases in DrawShadingItem.
const char* const ShadingNames[5] = {"None", "Horizontal", "Vertical", "Diagonal 1", "Diagonal 2"};

// Paints the shading lists' items through DrawShadingItem, 16 pixels high.
class ShadingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Each row is drawn into an off-screen bitmap the size of the item, which is then copied onto
  // the painter. An empty rect is skipped before a bitmap is made. Selected rows take the
  // highlight colours for both background and text.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    if (r.width() <= 0 || r.height() <= 0) return;
    TBitmap bmp(r.width(), r.height());
    const bool selected = option.state & QStyle::State_Selected;
    bmp.Canvas().Font.Color = selected ? clHighlightText : clWindowText;
    DrawShadingItem(bmp.Canvas(), index.row(), TRect(0, 0, r.width(), r.height()),
                    index.data().toString().toStdString(), selected ? clHighlight : clWindow, clWindow, clBlack);
    painter->drawImage(r.topLeft(), bmp.ToQImage());
  }
  // The base width gets 40 pixels more for the swatch and the gap before the text, and every row
  // is 16 pixels high.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 40, 16);
  }
};

// A combo box whose closed face shows the chosen item as the list draws it.
class ShadingCombo : public QComboBox {
 public:
  // The delegate is a child of the combo, so it is deleted with it. It draws the rows of the
  // drop-down list.
  explicit ShadingCombo(QWidget* parent) : QComboBox(parent) { setItemDelegate(new ShadingDelegate(this)); }

 protected:
  // The base class paints the frame and arrow first. Then only the edit field area is painted over
  // with the current item, drawn by the same routine as the list. With no current item (-1) the
  // base painting is left as it is.
  void paintEvent(QPaintEvent* e) override {
    QComboBox::paintEvent(e);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() < 0 || r.width() <= 0 || r.height() <= 0) return;
    TBitmap bmp(r.width(), r.height());
    bmp.Canvas().Font.Color = clWindowText;
    DrawShadingItem(bmp.Canvas(), currentIndex(), TRect(0, 0, r.width(), r.height()), currentText().toStdString(),
                    clWindow, clWindow, clBlack);
    QPainter p(this);
    p.drawImage(r.topLeft(), bmp.ToQImage());
  }
};

// The label is placed at x,y and sized to its caption. A buddy lets the caption's "&" mnemonic
// move focus to that widget.
QLabel* Label(QWidget* parent, const char* caption, int x, int y, QWidget* buddy = nullptr) {
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  l->move(x, y);
  l->adjustSize();
  if (buddy) l->setBuddy(buddy);
  return l;
}

// Creates W as a child of parent with an object name and absolute geometry. A help context is
// attached only when help is nonzero.
template <class W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h, int help = 0) {
  auto* widget = new W(parent);
  widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  if (help) platform::SetHelpContext(widget, help);
  return widget;
}

template <class W>
W* MakeText(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h, int help = 0) {
  W* widget = Make<W>(parent, name, x, y, w, h, help);
  widget->setText(QString::fromUtf8(caption));
  return widget;
}

// An up-down with its edit. The edit takes a typed value that lies in the range and on the steps; a digit that
// can lead to no such value is refused as it is typed, and a value left unfinished gives way to the last one
// when the field is left.
class TStepSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  // Non-digits are Invalid, so no minus sign can be typed; every range set through UpDown in this
  // file starts at 0 or above. The allowed values are walked from the minimum by the step: an
  // exact match is Acceptable and a prefix of some value is Intermediate. For border width (1 to
  // 12, step 1), "1" is Acceptable, while "13" matches nothing and is refused.
  QValidator::State validate(QString& text, int&) const override {
    if (text.isEmpty()) return QValidator::Intermediate;
    for (QChar c : text)
      if (c < '0' || c > '9') return QValidator::Invalid;
    const int step = std::max(1, singleStep());
    for (int v = minimum(); v <= maximum(); v += step) {
      const QString allowed = QString::number(v);
      if (allowed == text) return QValidator::Acceptable;
      if (allowed.startsWith(text)) return QValidator::Intermediate;
    }
    return QValidator::Invalid;
  }
};

// Builds a 56x22 TStepSpinBox with the given range and step. The line edit that QAbstractSpinBox
// creates inside it gets its own object name, editName.
QSpinBox* UpDown(QWidget* parent, const char* name, const char* editName, int x, int y, int lo, int hi, int step,
                 int help) {
  QSpinBox* s = Make<TStepSpinBox>(parent, name, x, y, 56, 22, help);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->findChild<QLineEdit*>()->setObjectName(editName);
  return s;
}

// The folder part of the path with any trailing '/' removed, except that a folder of a lone "/" is
// kept.
std::string FolderOf(const std::string& path) {
  std::string folder = platform::ExtractFilePath(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Upper-cases ASCII letters only and leaves every other byte untouched. It is enough for the
// picture extensions compared in LoadSquarePicture.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// A picture stored with the form: "" when it is missing.
std::string Resource(const char* name) {
  // Reads the picture named name from ":/brdset/". If it cannot be opened, an empty string comes
  // back, and each caller skips empty bytes.
  InitSamples();
  QFile f(QString(":/brdset/") + name);
  if (!f.open(QIODevice::ReadOnly)) return std::string();
  const QByteArray b = f.readAll();
  return std::string(b.constData(), size_t(b.size()));
}

// A GIF picture read and drawn by the codec, as a bitmap.
TBitmap GifToBitmap(const std::string& bytes) {
  // When the codec yields no image bitmap, an empty TBitmap is returned instead.
  std::istringstream in(bytes);
  TGIFPicture gif;
  gif.LoadFromStream(in);
  const TBitmap* bmp = gif.ImageBitmap();
  return bmp ? *bmp : TBitmap();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation

TfrmBrdSettings::TfrmBrdSettings(IMainWindow& main) : QDialog(&main.Window()), Main(main) {
  setObjectName("frmBrdSettings");
  setWindowTitle("Customize Board Settings");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The size is fixed because every child below is placed by absolute geometry in the Build
  // functions.
  setFixedSize(436, 386);
  QFont f("MS Sans Serif");
  f.setPointSize(8);
  setFont(f);
  platform::SetHelpContext(this, 2050);

  // The tabs are added in this order. The help context set on each page is what btnHelpClick later
  // reads from the current page.
  PageControl1 = Make<QTabWidget>(this, "PageControl1", 8, 8, 420, 336);
  auto page = [&](QWidget*& w, const char* name, const char* caption, int help) {
    w = new QWidget;
    w->setObjectName(name);
    platform::SetHelpContext(w, help);
    PageControl1->addTab(w, caption);
  };
  page(tsBorders, "tsBorders", "Borders", 2010);
  page(tsCoordinates, "tsCoordinates", "Coordinates", 2050);
  page(tsHighlighting, "tsHighlighting", "Highlighting", 2100);
  page(tsMisc, "tsMisc", "Miscellaneous", 2150);
  page(tsSquares, "tsSquares", "Squares", 2250);
  // The pages must exist before these calls, since each Build function puts its widgets on one of
  // the ts pages.
  BuildBordersPage();
  BuildCoordinatesPage();
  BuildHighlightingPage();
  BuildMiscPage();
  BuildSquaresPage();

  btnHelp = MakeText<QPushButton>(this, "btnHelp", "&Help", 8, 352, 75, 25, 40225);
  btnDefault = MakeText<QPushButton>(this, "btnDefault", "&Defaults", 193, 352, 75, 25, 40230);
  btnCancel = MakeText<QPushButton>(this, "btnCancel", "&Cancel", 273, 352, 75, 25, 40240);
  btnApply = MakeText<QPushButton>(this, "btnApply", "&Apply", 353, 352, 75, 25, 40250);
  // With auto-default off on every button, Enter goes only to Apply, the default button. Apply
  // starts disabled until something is changed.
  for (QPushButton* b : {btnHelp, btnDefault, btnCancel, btnApply}) b->setAutoDefault(false);
  btnApply->setDefault(true);
  btnApply->setEnabled(false);
  connect(btnHelp, &QPushButton::clicked, this, [this]() { btnHelpClick(); });
  connect(btnDefault, &QPushButton::clicked, this, [this]() { btnDefaultClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this]() { btnCancelClick(); });
  connect(btnApply, &QPushButton::clicked, this, [this]() { btnApplyClick(); });

  OpenPictureDialog1 = new platform::TFileDialog(this);
  OpenPictureDialog1->setObjectName("OpenPictureDialog1");
  OpenPictureDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenPictureDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenPictureDialog1->setNameFilters(
      {"Background Images (*.bmp *.jpg *.jpeg)", "Bitmap Images (*.bmp)", "Jpeg Images (*.jpg *.jpeg)"});
  // The picture chooser opens in the folder stored in ProgramSettings.BackGroundPath.
  // ChangePicture updates that folder after each choice.
  platform::SetDialogFolder(*OpenPictureDialog1, ProgramSettings.BackGroundPath);

  // The sample pictures get their sizes here. They are placed later, in FormShow, from those
  // sizes.
  LoadSamplePictures();
  // Loading stays true until FormShow has filled the controls. Meanwhile ImageBoxClick ignores the
  // image check boxes as they are set, so filling them never opens the picture chooser.
  Loading = true;
}

TfrmBrdSettings::~TfrmBrdSettings() = default;

void TfrmBrdSettings::BuildBordersPage() {
  QWidget* p = tsBorders;
  // The six border groups form two columns of three rows. For i=5, x=208 and y=176. Each group is
  // tagged with its index.
  for (int i = 0; i < 6; ++i) {
    const int x = 8 + (i % 2) * 200, y = 8 + (i / 2) * 84;
    const std::string caption = "Border &" + std::to_string(i + 1) + ":";
    gpbBorder[i] = Make<QGroupBox>(p, ("gpbBorder" + std::to_string(i)).c_str(), x, y, 192, 76);
    gpbBorder[i]->setTitle(QString::fromStdString(caption));
    gpbBorder[i]->setProperty("Tag", i);
    ColorButton[i] =
        Make<TColorButton>(gpbBorder[i], ("ColorButton" + std::to_string(i)).c_str(), 100, 18, 60, 25, 40100);
    Label(gpbBorder[i], "Border Color:", 10, 24, ColorButton[i]);
    udwBorderWidth[i] = UpDown(gpbBorder[i], ("udwBorderWidth" + std::to_string(i)).c_str(),
                               ("edtBorderWidth" + std::to_string(i)).c_str(), 100, 46, 1, 12, 1, 40110);
    Label(gpbBorder[i], "Border Width:", 10, 50, udwBorderWidth[i]);
    // Changing any border colour or width marks the dialog changed and enables Apply.
    ColorButton[i]->OnColorChange = [this](TColorButton*) { SetChanged(); };
    connect(udwBorderWidth[i], qOverload<int>(&QSpinBox::valueChanged), this, [this]() { SetChanged(); });
  }
  // Alt+A and Alt+D are Apply's and Defaults': Add takes B, for the border it adds.
  btnAdd = MakeText<QPushButton>(p, "btnAdd", "Add &Border", 240, 268, 75, 25, 40105);
  btnRemove = MakeText<QPushButton>(p, "btnRemove", "&Remove", 324, 268, 75, 25, 40115);
  connect(btnAdd, &QPushButton::clicked, this, [this]() { btnAddClick(); });
  connect(btnRemove, &QPushButton::clicked, this, [this]() { btnRemoveClick(); });
}

void TfrmBrdSettings::BuildCoordinatesPage() {
  QWidget* p = tsCoordinates;
  auto* edges = Make<QGroupBox>(p, "gpbCoordinates", 8, 8, 396, 120);
  edges->setTitle("Show Coordinates:");
  chkNorth = MakeText<QCheckBox>(edges, "chkNorth", "North / Above board", 12, 22, 180, 20, 40020);
  chkWest = MakeText<QCheckBox>(edges, "chkWest", "West / Left from board", 12, 46, 180, 20, 40040);
  chkEast = MakeText<QCheckBox>(edges, "chkEast", "East / Right from board", 200, 46, 190, 20, 40030);
  chkSouth = MakeText<QCheckBox>(edges, "chkSouth", "South / Under board", 12, 70, 180, 20, 40050);
  chkCapitals = MakeText<QCheckBox>(edges, "chkCapitals", "Coordinates in Capitals", 200, 94, 190, 20, 40010);

  auto* font = Make<QGroupBox>(p, "gpbFont", 8, 136, 396, 164);
  font->setTitle("Font:");
  btnFontChange = MakeText<QPushButton>(font, "btnFontChange", "Change", 12, 22, 75, 25, 40060);
  cbtnFontColor = Make<TColorButton>(font, "cbtnFontColor", 200, 22, 60, 25, 40065);
  Label(font, "Font Color:", 130, 28, cbtnFontColor);
  cbtnBackColor = Make<TColorButton>(font, "cbtnBackColor", 200, 54, 60, 25, 40000);
  Label(font, "Back Color:", 130, 60, cbtnBackColor);
  Label(font, "Example:", 12, 88);
  bvlFontExample = Make<QFrame>(font, "bvlFontExample", 12, 104, 372, 50);
  bvlFontExample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  imgExample = Make<TExampleImage>(font, "imgExample", 14, 106, 368, 46);

  // Every edge box and the capitals box go to chkCapitalsClick. It marks the change and redraws
  // the example, whose text depends only on the capitals box.
  for (QCheckBox* c : {chkNorth, chkWest, chkEast, chkSouth, chkCapitals})
    connect(c, &QCheckBox::toggled, this, [this]() { chkCapitalsClick(); });
  connect(btnFontChange, &QPushButton::clicked, this, [this]() { btnFontChangeClick(); });
  cbtnFontColor->OnColorChange = [this](TColorButton*) { cbtnFontColorColorChange(); };
  cbtnBackColor->OnColorChange = [this](TColorButton*) { cbtnBackColorColorChange(); };
}

void TfrmBrdSettings::BuildHighlightingPage() {
  QWidget* p = tsHighlighting;
  // The four highlight presets form a 2x2 grid of groups named Setting 1 to 4. Their values come
  // from BoardSettings, not from the board.
  for (int i = 0; i < 4; ++i) {
    const int x = 8 + (i % 2) * 200, y = 8 + (i / 2) * 76;
    auto* g = Make<QGroupBox>(p, ("gpbSetting" + std::to_string(i + 1)).c_str(), x, y, 192, 68);
    g->setTitle(QString::fromStdString("Setting " + std::to_string(i + 1) + ":"));
    cbtnHLColor[i] = Make<TColorButton>(g, ("cbtnHLColor" + std::to_string(i + 1)).c_str(), 110, 16, 60, 25, 39980);
    Label(g, "Highlight Color:", 10, 22, cbtnHLColor[i]);
    chkHLMerge[i] = MakeText<QCheckBox>(g, ("chkHL" + std::to_string(i + 1) + "Merge").c_str(), "Merge with square", 10,
                                        44, 170, 20, 39990);
    cbtnHLColor[i]->OnColorChange = [this](TColorButton*) { SetChanged(); };
    connect(chkHLMerge[i], &QCheckBox::toggled, this, [this]() { SetChanged(); });
  }
  lblHLExamples = new QLabel("Some highlighting examples:", p);
  lblHLExamples->setObjectName("lblHLExamples");
  lblHLExamples->move(8, 164);
  lblHLExamples->adjustSize();
  bvlHLExamples = Make<QFrame>(p, "bvlHLExamples", 8, 182, 396, 118);
  bvlHLExamples->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // The two example images start at zero size. LoadSamplePictures gives them the size of their
  // pictures, and FormShow centres them in the bevel.
  for (int i = 0; i < 2; ++i)
    imgHLExample[i] = Make<TExampleImage>(p, i ? "imgHLExample2" : "imgHLExample1", 0, 0, 0, 0);
}

void TfrmBrdSettings::BuildMiscPage() {
  QWidget* p = tsMisc;
  gpbPieceStyle = Make<QGroupBox>(p, "gpbPieceStyle", 8, 8, 196, 172);
  gpbPieceStyle->setTitle("&Piece Style:");
  rbtSmart = MakeText<QRadioButton>(gpbPieceStyle, "rbtSmart", "Smart Regular", 12, 30, 110, 20, 40070);
  rbtHastings = MakeText<QRadioButton>(gpbPieceStyle, "rbtHastings", "Hastings", 12, 82, 110, 20, 40090);
  rbtLinares = MakeText<QRadioButton>(gpbPieceStyle, "rbtLinares", "Linares", 12, 134, 110, 20, 40080);
  // The piece-style pictures start empty and without size. They are sized by LoadSamplePictures
  // and stacked in the group by FormShow.
  for (int i = 0; i < 3; ++i)
    imgPieceStyle[i] = Make<TExampleImage>(gpbPieceStyle, ("imgPieceStyle" + std::to_string(i)).c_str(), 0, 0, 0, 0);

  gpbGridLine = Make<QGroupBox>(p, "gpbGridLine", 212, 8, 192, 80);
  gpbGridLine->setTitle("&Gridline Settings:");
  udwGridLineWidth =
      UpDown(gpbGridLine, "udwGridLineWidth", "edtGridLineWidth", 110, 20, 0, MaxGridLineWidth, 1, 40130);
  Label(gpbGridLine, "Gridline Width:", 10, 24, udwGridLineWidth);
  cbtnGridLineColor = Make<TColorButton>(gpbGridLine, "cbtnGridLineColor", 110, 48, 60, 25, 40120);
  Label(gpbGridLine, "Gridline Color:", 10, 54, cbtnGridLineColor);

  gpbOrientation = Make<QGroupBox>(p, "gpbOrientation", 212, 96, 192, 84);
  gpbOrientation->setTitle("&Orientation:");
  rbtWhiteUnder = MakeText<QRadioButton>(gpbOrientation, "rbtWhiteUnder", "White Under", 12, 26, 100, 20, 40210);
  rbtBlackUnder = MakeText<QRadioButton>(gpbOrientation, "rbtBlackUnder", "Black Under", 12, 54, 100, 20, 40220);
  imgOrientation = Make<TExampleImage>(gpbOrientation, "imgOrientation", 0, 0, 0, 0);

  // The quote labels stay empty until FormShow picks a quotation.
  lblQuote = Make<QLabel>(p, "lblQuote", 16, 192, 380, 72);
  lblQuote->setWordWrap(true);
  lblQuote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblQuotee = Make<QLabel>(p, "lblQuotee", 16, 268, 380, 20);
  lblQuotee->setAlignment(Qt::AlignRight | Qt::AlignTop);
  QFont bold = lblQuotee->font();
  bold.setBold(true);
  lblQuotee->setFont(bold);

  // toggled fires both for the button turned off and for the one turned on. SetChanged can be
  // called any number of times with the same result.
  for (QRadioButton* r : {rbtSmart, rbtHastings, rbtLinares, rbtWhiteUnder, rbtBlackUnder})
    connect(r, &QRadioButton::toggled, this, [this]() { SetChanged(); });
  connect(udwGridLineWidth, qOverload<int>(&QSpinBox::valueChanged), this, [this]() { SetChanged(); });
  cbtnGridLineColor->OnColorChange = [this](TColorButton*) { SetChanged(); };
}

void TfrmBrdSettings::BuildSquaresPage() {
  QWidget* p = tsSquares;
  // The square size runs from MinSquareSize to 48 in steps of 2. TStepSpinBox accepts only the
  // typed values reached from the minimum by that step.
  udwSquareSize = UpDown(p, "udwSquareSize", "edtSquareSize", 100, 10, MinSquareSize, 48, 2, 40200);
  Label(p, "&Square Size:", 12, 14, udwSquareSize);
  connect(udwSquareSize, qOverload<int>(&QSpinBox::valueChanged), this, [this]() { SetChanged(); });
  // Each row describes one group: its object names, its help contexts, and whether it is the light
  // side. The loop builds both groups from it and then stores each widget in the matching light or
  // dark member through the conditional assignments.
  struct Side {
    bool light;
    const char *group, *caption, *shading, *shadingColor, *squareColor, *image, *change, *stretch, *preview;
    int hShading, hShadingColor, hSquareColor, hImage, hChange, hStretch;
  } sides[2] = {
      {true, "gpbLightSquares", "&Light Squares:", "cmbLightShading", "cbtnLightShadingColor", "cbtnLightSquareColor",
       "chkLSImage", "btnChangeLS", "chkStretchLight", "bviLightSquare", 40140, 40160, 40180, 40202, 40204, 40193},
      {false, "gpbDarkSquares", "Dar&k Squares:", "cmbDarkShading", "cbtnDarkShadingColor", "cbtnDarkSquareColor",
       "chkDSImage", "btnChangeDS", "chkStretchDark", "bviDarkSquare", 40150, 40170, 40190, 40206, 40208, 40196},
  };
  for (const Side& s : sides) {
    auto* g = Make<QGroupBox>(p, s.group, s.light ? 8 : 210, 42, 194, 228);
    g->setTitle(s.caption);
    QComboBox* shading = new ShadingCombo(g);
    shading->setObjectName(s.shading);
    shading->setGeometry(10, 36, 172, 22);
    platform::SetHelpContext(shading, s.hShading);
    for (const char* n : ShadingNames) shading->addItem(n);
    Label(g, "Shading:", 10, 20, shading);
    auto* shadingColor = Make<TColorButton>(g, s.shadingColor, 110, 66, 60, 25, s.hShadingColor);
    Label(g, "Shading Color:", 10, 72, shadingColor);
    auto* squareColor = Make<TColorButton>(g, s.squareColor, 110, 98, 60, 25, s.hSquareColor);
    Label(g, "Square Color:", 10, 104, squareColor);
    auto* image = MakeText<QCheckBox>(g, s.image, "Background Image", 10, 132, 170, 20, s.hImage);
    auto* change = MakeText<QPushButton>(g, s.change, "Change", 10, 160, 75, 25, s.hChange);
    auto* stretch = MakeText<QCheckBox>(g, s.stretch, "Fit to Square", 10, 194, 100, 20, s.hStretch);
    // The 50x50 preview starts without stretching. SetControls then sets stretching from the
    // board's auto-fit flag.
    auto* preview = Make<TBvlImage>(g, s.preview, 124, 160, 50, 50);
    preview->SetEmptyMessage("(none)");
    preview->SetStretchImage(false);
    const bool light = s.light;
    connect(shading, qOverload<int>(&QComboBox::currentIndexChanged), this, [this]() { SetChanged(); });
    shadingColor->OnColorChange = [this](TColorButton*) { SetChanged(); };
    squareColor->OnColorChange = [this](TColorButton*) { SetChanged(); };
    // The captured flag light tells the shared handlers which side's controls and stored copy to
    // use.
    connect(image, &QCheckBox::toggled, this, [this, light]() { ImageBoxClick(light); });
    connect(change, &QPushButton::clicked, this, [this, light]() { ChangePicture(light); });
    connect(stretch, &QCheckBox::toggled, this,
            [this, light]() { light ? chkStretchLightClick() : chkStretchDarkClick(); });
    (light ? cmbLightShading : cmbDarkShading) = shading;
    (light ? cbtnLightShadingColor : cbtnDarkShadingColor) = shadingColor;
    (light ? cbtnLightSquareColor : cbtnDarkSquareColor) = squareColor;
    (light ? chkLSImage : chkDSImage) = image;
    (light ? btnChangeLS : btnChangeDS) = change;
    (light ? chkStretchLight : chkStretchDark) = stretch;
    (light ? bviLightSquare : bviDarkSquare) = preview;
  }
}

void TfrmBrdSettings::LoadSamplePictures() {
  // The two highlighting samples are GIF pictures read by the program's own codec.
  const char* gifs[2] = {"highlight1.gif", "highlight2.gif"};
  // A sample missing from the resources is skipped, and its image keeps zero size. The GIF samples
  // go through the program's codec, and the bitmaps through TBitmap::LoadFromStream.
  for (int i = 0; i < 2; ++i) {
    const std::string bytes = Resource(gifs[i]);
    if (bytes.empty()) continue;
    const TBitmap bmp = GifToBitmap(bytes);
    imgHLExample[i]->SetBoundsAndPicture(0, 0, bmp.Width(), bmp.Height());
    imgHLExample[i]->Picture() = bmp;
  }
  auto bitmap = [](TExampleImage* img, const char* name) {
    const std::string bytes = Resource(name);
    if (bytes.empty()) return;
    TBitmap bmp;
    bmp.LoadFromStream(bytes);
    img->SetBoundsAndPicture(0, 0, bmp.Width(), bmp.Height());
    img->Picture() = bmp;
  };
  const char* sets[3] = {"smart.bmp", "hastings.bmp", "linares.bmp"};
  for (int i = 0; i < 3; ++i) bitmap(imgPieceStyle[i], sets[i]);
  bitmap(imgOrientation, "orientation.bmp");
}

// ---------------------------------------------------------------------------------------------------------
// Showing

void TfrmBrdSettings::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only a show done by the program runs FormShow. A show from the window system, such as a
  // restore after minimising, is spontaneous and so does not reset the controls the user has
  // edited.
  if (!e->spontaneous()) FormShow();
}

void TfrmBrdSettings::FormShow() {
  CentreOverMainWindow(*this);
  // The coordinate example 2 pixels inside its bevel.
  const QRect bevel = bvlFontExample->geometry();
  // The example picture is sized here, before DrawCoordinateExample. That function draws nothing
  // while the picture has no width or height.
  imgExample->SetBoundsAndPicture(bevel.left() + 2, bevel.top() + 2, bevel.width() - 4, bevel.height() - 4);
  // The highlighting samples side by side: a quarter of the spare width before the first, two between them.
  const QRect hl = bvlHLExamples->geometry();
  const int w0 = imgHLExample[0]->width(), w1 = imgHLExample[1]->width();
  // The spare width is split 1:2:1 around the two samples. With a 396-pixel bevel and samples 150
  // and 170 wide, gap is 19: the first sample goes at left+19 and the second at left+207.
  const int gap = (hl.width() - w0 - w1) / 4;
  imgHLExample[0]->move(hl.left() + gap, hl.top() + (hl.height() - imgHLExample[0]->height()) / 2);
  imgHLExample[1]->move(hl.left() + gap + w0 + 2 * gap, hl.top() + (hl.height() - imgHLExample[1]->height()) / 2);
  // The orientation picture 8 pixels right of "White Under", centred on both buttons.
  const int buttonsMid = (rbtWhiteUnder->geometry().top() + rbtBlackUnder->geometry().bottom() + 1) / 2;
  imgOrientation->move(rbtWhiteUnder->geometry().right() + 1 + 8, buttonsMid - imgOrientation->height() / 2);
  // The piece-set pictures stacked in their group.
  const int ph = imgPieceStyle[0]->height();
  // Six pixels are kept for the group's title. The rest of the height is split into four equal
  // gaps. With a 172-pixel group and 40-pixel pictures, the gap is 11 and the pictures sit at y
  // 17, 68 and 119. Each radio button is centred on its own picture.
  const int pieceGap = (gpbPieceStyle->height() - 3 * ph - 6) / 4;
  for (int i = 0; i < 3; ++i) {
    imgPieceStyle[i]->move(126, 6 + pieceGap + i * (ph + pieceGap));
    QRadioButton* r = i == 0 ? rbtSmart : i == 1 ? rbtHastings : rbtLinares;
    r->move(r->x(), imgPieceStyle[i]->y() + (ph - r->height()) / 2);
  }

  // Filling the controls fires their change handlers, which set Changed and enable Apply. That is
  // why both are reset at the end of this function, after the filling is done.
  SetControls();
  BordersToControls();
  DrawCoordinateExample();

  // QuoteIndex is used directly as an index into Quotations.
  QuoteIndex = platform::Services::Random().Random(QuotationCount);
  lblQuote->setText(QString::fromUtf8(Quotations[QuoteIndex].Text));
  lblQuotee->setText(QString::fromUtf8(Quotations[QuoteIndex].Author));

  Changed = false;
  btnApply->setEnabled(false);
  Loading = false;
}

// The board's own bitmap comes first. When the board has none, the program's stored copy is read
// within SquarePictureBound. When neither exists, the preview is left as it was. The image check
// box shows only whether the board itself has a bitmap.
void TfrmBrdSettings::SetPreviewFromBoard(bool light) {
  TqxChessBrd& b = *Main.Board();
  const TBitmap& onBoard = light ? b.GetLightSquareBitmap() : b.GetDarkSquareBitmap();
  const std::string& copy = light ? ProgramSettings.LightBackgroundFile : ProgramSettings.DarkBackgroundFile;
  TBvlImage* preview = light ? bviLightSquare : bviDarkSquare;
  (light ? chkLSImage : chkDSImage)->setChecked(!onBoard.Empty());
  if (!onBoard.Empty()) {
    preview->SetBitmap(&onBoard);
  } else if (!copy.empty() && platform::FileExists(copy)) {
    TBitmap bmp;
    try {
      bmp.LoadFromFile(copy, TqxChessBrd::SquarePictureBound);
      preview->SetBitmap(&bmp);
    } catch (const std::exception&) {
      preview->SetBitmap(nullptr);  // a copy that no longer reads is no picture
    }
  }
}

void TfrmBrdSettings::SetControls() {
  TqxChessBrd& b = *Main.Board();
  cbtnGridLineColor->SetColor(b.GetGridLineColor());
  udwGridLineWidth->setValue(b.GetGridLineWidth());
  const TCoordenateOrientation o = b.GetCoordenateOrientation();
  chkNorth->setChecked(o & CoordBit(North));
  chkWest->setChecked(o & CoordBit(West));
  chkEast->setChecked(o & CoordBit(East));
  chkSouth->setChecked(o & CoordBit(South));
  chkCapitals->setChecked(b.GetCoordenateInCapitals());
  cbtnBackColor->SetColor(b.GetCoordenateBackColor());
  cbtnFontColor->SetColor(b.GetFont().Color);
  // The example font is a copy of the board's font. Changes to it reach the board only through
  // Apply, and its charset is reset to DEFAULT_CHARSET here.
  ExampleFont = b.GetFont();
  ExampleFont.Charset = DEFAULT_CHARSET;
  DrawCoordinateExample();
  (b.GetPieceStyle() == psHastings  ? rbtHastings
   : b.GetPieceStyle() == psLinares ? rbtLinares
                                    : rbtSmart)
      ->setChecked(true);
  (b.GetView() == vwBlackUnder ? rbtBlackUnder : rbtWhiteUnder)->setChecked(true);
  // The shading value, cast to int, is used as the combo row, following the order of ShadingNames.
  cmbLightShading->setCurrentIndex(int(b.GetLightShading()));
  cmbDarkShading->setCurrentIndex(int(b.GetDarkShading()));
  cbtnLightSquareColor->SetColor(b.GetLightSquares());
  cbtnDarkSquareColor->SetColor(b.GetDarkSquares());
  cbtnLightShadingColor->SetColor(b.GetLightShadingColor());
  cbtnDarkShadingColor->SetColor(b.GetDarkShadingColor());
  SetPreviewFromBoard(true);
  SetPreviewFromBoard(false);
  chkStretchLight->setChecked(b.GetLightSquareAutoFit());
  chkStretchDark->setChecked(b.GetDarkSquareAutoFit());
  bviLightSquare->SetStretchImage(b.GetLightSquareAutoFit());
  bviDarkSquare->SetStretchImage(b.GetDarkSquareAutoFit());
  udwSquareSize->setValue(b.GetSquareSize());
  const TBoardSettings& bs = BoardSettings;
  // The four highlight presets are read from BoardSettings, not from the board.
  const TColor colours[4] = {bs.HLColor1, bs.HLColor2, bs.HLColor3, bs.HLColor4};
  const bool merges[4] = {bs.HLMerge1, bs.HLMerge2, bs.HLMerge3, bs.HLMerge4};
  for (int i = 0; i < 4; ++i) {
    cbtnHLColor[i]->SetColor(colours[i]);
    chkHLMerge[i]->setChecked(merges[i]);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Borders

void TfrmBrdSettings::BordersToControls() {
  // One group is shown for each ring the board has, up to six, and any further rings are not
  // shown. Only TopColor is displayed, and Apply writes the same colour to top and bottom.
  const TBorderArray& rings = Main.Board()->GetBorder();
  for (int i = 0; i < 6; ++i) {
    const bool shown = i < rings.GetCount();
    gpbBorder[i]->setVisible(shown);
    if (!shown) continue;
    TBorderInfo info;
    rings.GetBorder(i, info);
    ColorButton[i]->SetColor(info.TopColor);
    udwBorderWidth[i]->setValue(info.Width);
  }
  UpdateBorderButtons();
}

// Counts the visible groups from the first one on. This relies on the visible groups always being
// a leading run, which Add and Remove keep by showing the next group and hiding the last. isHidden
// is used rather than isVisible because a group on a tab that is not current is not visible even
// when it was not hidden.
int TfrmBrdSettings::CountVisibleBorders() const {
  int n = 0;
  while (n < 6 && !gpbBorder[n]->isHidden()) ++n;
  return n;
}

void TfrmBrdSettings::UpdateBorderButtons() {
  const int n = CountVisibleBorders();
  btnAdd->setEnabled(n < 6);
  btnRemove->setEnabled(n > 0);
}

void TfrmBrdSettings::ShowNextBorder() {
  const int n = CountVisibleBorders();
  // The check n <= 5 keeps the index within the six groups.
  if (n <= 5) gpbBorder[n]->setVisible(true);
}

void TfrmBrdSettings::HideLastBorder() {
  const int n = CountVisibleBorders();
  if (n > 0) gpbBorder[n - 1]->setVisible(false);
}

// The click is marked as a change even when no group was added. The buttons are then enabled again
// to match the new count.
void TfrmBrdSettings::btnAddClick() {
  if (CountVisibleBorders() <= 5) ShowNextBorder();
  SetChanged();
  UpdateBorderButtons();
}

void TfrmBrdSettings::btnRemoveClick() {
  if (CountVisibleBorders() > 0) HideLastBorder();
  SetChanged();
  UpdateBorderButtons();
}

// ---------------------------------------------------------------------------------------------------------
// Coordinates

void TfrmBrdSettings::DrawCoordinateExample() {
  TBitmap& pic = imgExample->Picture();
  const int W = pic.Width(), H = pic.Height();
  // Nothing is drawn until FormShow has sized the picture.
  if (W <= 0 || H <= 0) return;
  TCanvas& c = pic.Canvas();
  c.Font = ExampleFont;
  const std::string text = chkCapitals->isChecked() ? "ABC123" : "abc123";
  // The text is centred and clamped to the left and top edges when it is larger than the picture.
  // With W=368 and text 60 pixels wide, x is 154.
  const int x = std::max(0, (W - c.TextWidth(text)) / 2);
  const int y = std::max(0, (H - c.TextHeight(text)) / 2);
  c.Brush.Color = cbtnBackColor->GetColor();
  c.Brush.Style = bsSolid;
  c.TextRect(TRect(0, 0, W, H), x, y, text);
  imgExample->update();
}

// Only edits mark the dialog changed. FormShow and a successful Apply clear the flag again.
void TfrmBrdSettings::SetChanged() {
  Changed = true;
  btnApply->setEnabled(true);
}

void TfrmBrdSettings::chkCapitalsClick() {
  SetChanged();
  DrawCoordinateExample();
}

void TfrmBrdSettings::cbtnBackColorColorChange() {
  SetChanged();
  DrawCoordinateExample();
}

void TfrmBrdSettings::cbtnFontColorColorChange() {
  SetChanged();
  ExampleFont.Color = cbtnFontColor->GetColor();
  DrawCoordinateExample();
}

void TfrmBrdSettings::btnFontChangeClick() {
  // The font dialog works on a copy, so Cancel leaves ExampleFont and its colour button unchanged.
  TFont font = ExampleFont;
  if (platform::Dialogs().ExecFont(this, font)) {
    ExampleFont = font;
    cbtnFontColor->SetColor(font.Color);
    DrawCoordinateExample();
    SetChanged();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Square pictures

void TfrmBrdSettings::chkStretchLightClick() {
  SetChanged();
  bviLightSquare->SetStretchImage(chkStretchLight->isChecked());
}

void TfrmBrdSettings::chkStretchDarkClick() {
  SetChanged();
  bviDarkSquare->SetStretchImage(chkStretchDark->isChecked());
}

void TfrmBrdSettings::ImageBoxClick(bool light) {
  // Toggles made while the controls are being filled are ignored.
  if (Loading) return;
  TBvlImage* preview = light ? bviLightSquare : bviDarkSquare;
  // Checking the box while the preview is empty opens the chooser at once. Unchecking keeps the
  // preview picture, and Apply then passes no bitmap for that side because the box is off.
  if (preview->GetBitmap().Empty() && (light ? chkLSImage : chkDSImage)->isChecked()) ChangePicture(light);
  SetChanged();
}

bool TfrmBrdSettings::AskShrink(int width, int height, int& newWidth, int& newHeight) {
  // The 64-bit product keeps width*height from overflowing int. Pictures below
  // ShrinkQuestionPixels are taken at full size without asking.
  if ((long long)width * (long long)height < ShrinkQuestionPixels) return false;
  // Answering No leaves newWidth and newHeight as the caller passed them and returns false.
  if (BeepMessageDlg("The image you selected is quite big.\r\nDo you want me to (pre) shrink it?",
                     platform::mtConfirmation, platform::mbYesNo, 0) != platform::mrYes)
    return false;
  ShrunkSize(width, height, newWidth, newHeight);
  return true;
}

void TfrmBrdSettings::ShrinkTo(TBitmap& bitmap, int width, int height) {
  TBitmap small(width, height, bitmap.PixelFormat());
  // The shrunk bitmap keeps the source's pixel format, and it replaces the source once the stretch
  // is done.
  small.Canvas().StretchMode = HALFTONE;  // a photograph keeps its colours: averaged, not ANDed
  StretchBitmapToCanvas(small.Canvas(), TRect(0, 0, width, height), bitmap);
  bitmap = std::move(small);
}

void TfrmBrdSettings::ShrinkIfBig(TBitmap& bitmap) {
  int w = 0, h = 0;
  if (AskShrink(bitmap.Width(), bitmap.Height(), w, h)) ShrinkTo(bitmap, w, h);
}

void TfrmBrdSettings::LoadSquarePicture(const std::string& path, TBitmap& bitmap) {
  const TPictureBound& bound = TqxChessBrd::SquarePictureBound;
  // The extension is upper-cased, so ".bmp", ".Jpg" and ".JPEG" are all recognised.
  const std::string ext = Upper(platform::ExtractFileExt(path));
  if (ext == ".BMP") {
    bitmap.LoadFromFile(path, bound);
    ShrinkIfBig(bitmap);
  } else if (ext == ".JPEG" || ext == ".JPG") {
    // The question comes from the header; the pixels are then decoded at the libjpeg scale that still
    // covers the size they are shrunk to, so a camera photo costs no more than a few shrunk pictures.
    const std::string bytes = platform::ReadWholeFileOrThrow(path);
    const platform::TJpegSize size = platform::ReadJpegSize(bytes, bound);
    // A picture whose data is broken is refused before it is offered the question.
    platform::CheckJpegData(bytes, bound);
    // w and h start at the full size and change only when the user agrees to shrink. Without
    // shrinking, a picture that the bound does not allow is refused as too large before it is
    // decoded.
    int w = size.Width, h = size.Height;
    const bool shrink = AskShrink(size.Width, size.Height, w, h);
    if (!shrink && !bound.Allows(w, h)) throw EPictureTooLarge(bound);
    platform::LoadJpegFromBytes(bytes, bitmap, bound, w, h);
    if (shrink) ShrinkTo(bitmap, w, h);
  }
  // Another kind of file, or a picture without pixels, is no picture.
  if (bitmap.Empty()) throw EInvalidGraphic("no picture");
}

void TfrmBrdSettings::ChangePicture(bool light) {
  bool taken = false;
  try {
    TBitmap bitmap;
    std::vector<std::string> files;
    int filterIndex = 1;
    if (platform::Dialogs().ExecFile(*OpenPictureDialog1, files, filterIndex) && !files.empty()) {
      const std::string& chosen = files.front();
      // The folder is remembered as soon as a file is chosen, even if reading the picture fails
      // afterwards.
      ProgramSettings.BackGroundPath = FolderOf(chosen);
      // The copy's name is this editor's alone: its own folder, made before the picture is read.
      const std::string folder = SquarePictureFolder();
      std::string& copy = light ? ProgramSettings.LightBackgroundFile : ProgramSettings.DarkBackgroundFile;
      // Each side is given a copy name once and then keeps it. Later changes to that side
      // overwrite the same file.
      if (copy.empty()) copy = UniqueBackgroundFileName(light, folder);
      LoadSquarePicture(chosen, bitmap);
      (light ? bviLightSquare : bviDarkSquare)->SetBitmap(&bitmap);
      // The copy is written only after the picture has loaded and shown in the preview. A load
      // that throws leaves the old copy and the preview as they were.
      bitmap.SaveToFile(copy);  // written beside and renamed over the old copy
      taken = true;
    }
  } catch (const EPictureTooLarge&) {
    // More than the board takes: said as such, not as a broken file.
    BeepMessageDlg(TqxChessBrd::SquarePictureBound.TooLargeText("square picture"), platform::mtError,
                   platform::mbOKOnly, 0);
    // Each error is reported and the function returns without touching Apply. The check box that
    // opened the chooser is still marked as a change by ImageBoxClick.
    return;
  } catch (const EInvalidGraphic&) {
    BeepMessageDlg("Invalid image!", platform::mtError, platform::mbOKOnly, 0);
    return;
  } catch (const std::exception& e) {
    BeepMessageDlg(e.what(), platform::mtError, platform::mbOKOnly, 0);
    return;
  }
  // If the chooser was cancelled, Apply stays enabled only when there were earlier unsaved edits.
  btnApply->setEnabled(taken || Changed);
}

// ---------------------------------------------------------------------------------------------------------
// Apply, Defaults, Cancel, Help

void TfrmBrdSettings::SaveHighlightPresets() {
  // Writes the four preset colours and merge flags from BoardSettings. A write that fails throws,
  // and btnApplyClick catches it.
  const TBoardSettings& bs = BoardSettings;
  TSettingsKey reg(RegHighLightKey, true);
  reg.WriteInteger("HLColor1", int32_t(bs.HLColor1));
  reg.WriteInteger("HLColor2", int32_t(bs.HLColor2));
  reg.WriteInteger("HLColor3", int32_t(bs.HLColor3));
  reg.WriteInteger("HLColor4", int32_t(bs.HLColor4));
  reg.WriteBool("HLMerge1", bs.HLMerge1);
  reg.WriteBool("HLMerge2", bs.HLMerge2);
  reg.WriteBool("HLMerge3", bs.HLMerge3);
  reg.WriteBool("HLMerge4", bs.HLMerge4);
}

void TfrmBrdSettings::btnApplyClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard restores the cursor on every way out of this function, exceptions included.
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  TqxChessBrd& b = *Main.Board();
  b.BeginUpdate();
  // The rings are rebuilt from the visible groups in order, so the first group becomes the first
  // ring. Each ring's top and bottom both take the group's colour.
  b.GetBorder().Clear();
  for (int i = 0; i < 6; ++i) {
    if (gpbBorder[i]->isHidden()) continue;
    TBorderInfo ring;
    ring.Width = udwBorderWidth[i]->value();
    ring.TopColor = ring.BottomColor = ColorButton[i]->GetColor();
    b.GetBorder().Add(ring);
  }
  b.EndUpdate();
  std::string storeError;
  {
    struct EndUpdateAgain {
      TqxChessBrd& b;
      ~EndUpdateAgain() { b.EndUpdate(); }
    } guard{b};
    b.SetCoordenateInCapitals(chkCapitals->isChecked());
    b.SetCoordenateBackColor(cbtnBackColor->GetColor());
    // The edges start cleared and each checked box adds its bit. With East and South checked, o
    // ends as CoordBit(East)|CoordBit(South).
    TCoordenateOrientation o = 0;
    b.SetCoordenateOrientation(o);
    const std::pair<QCheckBox*, TCoords> edges[4] = {
        {chkNorth, North}, {chkWest, West}, {chkEast, East}, {chkSouth, South}};
    for (const auto& [box, edge] : edges)
      if (box->isChecked()) b.SetCoordenateOrientation(o |= CoordBit(edge));
    // Only the colour, name, size and the four style bits are taken from the example font. Any
    // other field of the board's font stays as it was.
    TBoardFont font = b.GetFont();
    font.Color = ExampleFont.Color;
    font.Name = ExampleFont.Name;
    font.Size = ExampleFont.Size;
    font.Style = 0;
    for (unsigned bit : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) font.Style |= ExampleFont.Style & bit;
    b.SetFont(font);
    b.SetPieceStyle(rbtHastings->isChecked() ? psHastings : rbtLinares->isChecked() ? psLinares : psSmartReg);
    b.SetGridLineColor(cbtnGridLineColor->GetColor());
    b.SetGridLineWidth(udwGridLineWidth->value());
    b.SetView(rbtBlackUnder->isChecked() ? vwBlackUnder : vwWhiteUnder);
    // A combo with no current row gives -1, and that leaves the board's shading unchanged.
    const int ls = cmbLightShading->currentIndex(), ds = cmbDarkShading->currentIndex();
    if (ls >= 0 && ls <= 4) b.SetLightShading(TShading(ls));
    if (ds >= 0 && ds <= 4) b.SetDarkShading(TShading(ds));
    b.SetLightSquares(cbtnLightSquareColor->GetColor());
    b.SetLightShadingColor(cbtnLightShadingColor->GetColor());
    b.SetDarkSquares(cbtnDarkSquareColor->GetColor());
    b.SetDarkShadingColor(cbtnDarkShadingColor->GetColor());
    for (bool light : {true, false}) {
      const TBitmap& pic = (light ? bviLightSquare : bviDarkSquare)->GetBitmap();
      // A side gets a bitmap only when its box is checked and its preview holds a picture. If the
      // board refuses the bitmap, that side falls back to no picture instead of stopping the
      // apply.
      const bool use = (light ? chkLSImage : chkDSImage)->isChecked() && !pic.Empty();
      try {
        light ? b.SetLightSquareBitmap(use ? &pic : nullptr) : b.SetDarkSquareBitmap(use ? &pic : nullptr);
      } catch (const std::exception&) {
        light ? b.SetLightSquareBitmap(nullptr) : b.SetDarkSquareBitmap(nullptr);
      }
    }
    b.SetLightSquareAutoFit(chkStretchLight->isChecked());
    b.SetDarkSquareAutoFit(chkStretchDark->isChecked());
    b.SetSquareSize(udwSquareSize->value());
    TBoardSettings& bs = BoardSettings;
    // The presets go first into BoardSettings, which SetControls reads the next time the dialog is
    // shown, and are then written to the store.
    bs.HLColor1 = cbtnHLColor[0]->GetColor();
    bs.HLColor2 = cbtnHLColor[1]->GetColor();
    bs.HLColor3 = cbtnHLColor[2]->GetColor();
    bs.HLColor4 = cbtnHLColor[3]->GetColor();
    bs.HLMerge1 = chkHLMerge[0]->isChecked();
    bs.HLMerge2 = chkHLMerge[1]->isChecked();
    bs.HLMerge3 = chkHLMerge[2]->isChecked();
    bs.HLMerge4 = chkHLMerge[3]->isChecked();
    // The board has changed already: a store that cannot be written is reported, and the edit still ends
    // with its mark and undo step.
    try {
      SaveHighlightPresets();
    } catch (const std::exception& e) {
      storeError = e.what();
    }
    Changed = false;
    btnApply->setEnabled(false);
  }
  // The settings are marked modified, and the caption and undo history are updated after the board
  // has taken every value. A store error is shown only after that.
  ProgramSettings.Modified = true;
  Main.UpdateCaption();
  Main.AddUndoStep();
  if (!storeError.empty()) BeepMessageDlg(storeError, platform::mtError, platform::mbOKOnly, 0);
}

void TfrmBrdSettings::btnDefaultClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Only the controls are reset here; the board keeps its settings until Apply. All six borders
  // become black and one pixel wide, and then only the first is shown, two pixels wide.
  for (int i = 0; i < 6; ++i) {
    ColorButton[i]->SetColor(clBlack);
    udwBorderWidth[i]->setValue(1);
    if (i > 0) gpbBorder[i]->setVisible(false);
  }
  gpbBorder[0]->setVisible(true);
  udwBorderWidth[0]->setValue(2);
  UpdateBorderButtons();
  chkNorth->setChecked(false);
  chkWest->setChecked(false);
  chkEast->setChecked(true);
  chkSouth->setChecked(true);
  chkCapitals->setChecked(false);
  cbtnBackColor->SetColor(clWhite);
  ExampleFont = TqxChessBrd::DefaultFont();
  ExampleFont.Name = "MS Sans Serif";
  ExampleFont.Charset = DEFAULT_CHARSET;
  ExampleFont.Color = clBlack;
  ExampleFont.Size = 12;
  ExampleFont.Style = fsBold;
  cbtnFontColor->SetColor(clBlack);
  DrawCoordinateExample();
  const TColor presets[4] = {255, 65280, 128, 32768};
  for (int i = 0; i < 4; ++i) {
    cbtnHLColor[i]->SetColor(presets[i]);
    chkHLMerge[i]->setChecked(false);
  }
  rbtSmart->setChecked(true);
  udwGridLineWidth->setValue(0);
  cbtnGridLineColor->SetColor(clBlack);
  rbtWhiteUnder->setChecked(true);
  udwSquareSize->setValue(36);
  cmbLightShading->setCurrentIndex(0);
  cmbDarkShading->setCurrentIndex(0);
  cbtnLightShadingColor->SetColor(clBlack);
  cbtnDarkShadingColor->SetColor(clBlack);
  cbtnLightSquareColor->SetColor(clWhite);
  cbtnDarkSquareColor->SetColor(12632256);
  // Unchecking the image boxes does not open the chooser, because ImageBoxClick opens it only when
  // a box is checked.
  chkLSImage->setChecked(false);
  chkDSImage->setChecked(false);
  chkStretchLight->setChecked(false);
  chkStretchDark->setChecked(false);
  for (TBvlImage* preview : {bviLightSquare, bviDarkSquare}) {
    preview->SetBitmap(nullptr);
    preview->SetEmptyMessage("(none)");
    preview->SetStretchImage(false);
  }
  QApplication::restoreOverrideCursor();
  // The defaults count as a change, so Apply becomes enabled and can write them to the board.
  SetChanged();
}

// Cancel closes the dialog without undoing anything an earlier Apply already put on the board.
void TfrmBrdSettings::btnCancelClick() { reject(); }

void TfrmBrdSettings::btnHelpClick() {
  // The help topic shown is the one set on the current tab page.
  platform::Help().Context(platform::HelpContextFor(PageControl1->currentWidget()));
}

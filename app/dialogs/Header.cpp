// The header and footer dialog.
#include "app/dialogs/Header.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "app/base/MainWindow.h"
#include "app/base/ColorButton.h"
#include "app/base/GenUtil.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/QtServices.h"

// True means the dialog edits the header, false the footer. FormShow reads it when the dialog is
// shown.
bool HeaderMode = false;
// The band being edited. It is copied from BoardSettings on show and written back only on Apply.
THeaderFooterInfo HeaderWorkingCopy;
bool HeaderChanged = false;

// ---------------------------------------------------------------------------------------------------------
// The example picture

TExampleImage::TExampleImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// The picture gets the widget's size, so paintEvent draws it one to one at (0, 0).
void TExampleImage::SetBoundsAndPicture(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  FPicture.SetSize(width, height);
}

// WA_OpaquePaintEvent means Qt does not clear the widget first, so the window colour is filled
// before the picture; an empty picture shows only that colour.
void TExampleImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (!FPicture.Empty()) p.drawImage(0, 0, FPicture.ToQImage());
}

// Text is centred vertically, or put at 0 when it is taller than the area. Alignment 1 centres it,
// 2 right-aligns it (X goes negative when the text is wider), and anything else, -1 included, is
// left. Example: W 377, H 46, text 100 × 16 gives Y 15, centred X 138 and right X 277.
TPoint HeaderExampleTextPos(int W, int H, int textWidth, int textHeight, int alignment) {
  TPoint pos;
  pos.Y = H < textHeight ? 0 : (H - textHeight) / 2;
  switch (alignment) {
    case 1: pos.X = W < textWidth ? 0 : (W - textWidth) / 2; break;
    case 2: pos.X = W - textWidth; break;
    default: pos.X = 0; break;
  }
  return pos;
}

// Strips bytes at or below space (controls and blanks) from both ends; text made only of such
// bytes gives "".
std::string TrimBandText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (unsigned char)text[b] <= ' ') ++b;
  while (e > b && (unsigned char)text[e - 1] <= ' ') --e;
  return text.substr(b, e - b);
}

// ---------------------------------------------------------------------------------------------------------
// The dialog

namespace {

// adjustSize fits the label to its caption, so only the position is given.
QLabel* Label(QWidget* parent, const char* name, const char* caption, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  l->setObjectName(name);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// With autoDefault off, Enter reaches only the explicit default button (Apply) and not the focused
// button.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h, int help) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, h);
  b->setAutoDefault(false);
  platform::SetHelpContext(b, help);
  return b;
}

}  // namespace

// Apply starts disabled and is enabled by SetChanged.
TfrmHeader::TfrmHeader(IMainWindow& main) : QDialog(&main.Window()), Main(main) {
  setObjectName("frmHeader");
  setWindowTitle("Customise Header Settings");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowContextHelpButtonHint);
  setFixedSize(421, 270);
  QFont f("MS Sans Serif");
  f.setPointSize(8);
  setFont(f);

  // The group's key is S: H and T belong to the text field's label, so one Alt+H (Alt+T) reaches the field.
  gpbHeaderSettings = new QGroupBox("Header &Settings:", this);
  gpbHeaderSettings->setObjectName("gpbHeaderSettings");
  gpbHeaderSettings->setGeometry(8, 6, 405, 220);
  QWidget* g = gpbHeaderSettings;

  chkEnable = new QCheckBox("&Enable Headers", g);
  chkEnable->setObjectName("chkEnable");
  chkEnable->setGeometry(12, 22, 200, 18);
  platform::SetHelpContext(chkEnable, 40340);

  lblHeaderText = Label(g, "lblHeaderText", "&Header Text:", 12, 48);
  edtHeaderText = new QLineEdit(g);
  edtHeaderText->setObjectName("edtHeaderText");
  edtHeaderText->setGeometry(12, 64, 381, 22);
  lblLeftOut = new QLabel(g);
  lblLeftOut->setObjectName("lblLeftOut");
  lblLeftOut->setGeometry(100, 47, 293, 16);
  lblLeftOut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  RestrictToCp1252(edtHeaderText, 64, lblLeftOut);
  lblHeaderText->setBuddy(edtHeaderText);
  platform::SetHelpContext(edtHeaderText, 40350);

  Label1 = Label(g, "Label1", "A&lignment:", 12, 94);
  cmbAlignment = new QComboBox(g);
  cmbAlignment->setObjectName("cmbAlignment");
  cmbAlignment->setGeometry(12, 110, 140, 22);
  cmbAlignment->addItems({"Left Justified", "Centered", "Right Justified"});
  Label1->setBuddy(cmbAlignment);
  platform::SetHelpContext(cmbAlignment, 40360);

  lblPaperColor = Label(g, "lblPaperColor", "&Back Color:", 164, 94);
  cbtnPaperColor = new TColorButton(g);
  cbtnPaperColor->setObjectName("cbtnPaperColor");
  cbtnPaperColor->setGeometry(164, 109, 60, 25);
  lblPaperColor->setBuddy(cbtnPaperColor);
  platform::SetHelpContext(cbtnPaperColor, 40370);

  Button1 = Button(g, "Button1", "&Font Settings", 264, 109, 129, 25, 40380);

  Label2 = Label(g, "Label2", "Example:", 12, 142);
  bvlExample = new QFrame(g);
  bvlExample->setObjectName("bvlExample");
  bvlExample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bvlExample->setGeometry(12, 158, 381, 50);
  imgExample = new TExampleImage(g);
  imgExample->setObjectName("imgExample");

  btnDefaults = Button(this, "btnDefaults", "&Defaults", 8, 236, 75, 25, 40390);
  btnCancel = Button(this, "btnCancel", "&Cancel", 258, 236, 75, 25, 40240);
  btnApply = Button(this, "btnApply", "&Apply", 338, 236, 75, 25, 40400);
  btnApply->setEnabled(false);
  btnApply->setDefault(true);

  // toggled and textChanged also fire when code sets the value, for example in SetControls. That
  // is why FormShow clears the change state only after SetControls.
  connect(chkEnable, &QCheckBox::toggled, this, [this]() { chkEnableClick(); });
  connect(edtHeaderText, &QLineEdit::textChanged, this, [this]() { edtHeaderTextChange(); });
  // The list's own change: a user's choice, not an index set in code.
  connect(cmbAlignment, qOverload<int>(&QComboBox::activated), this, [this]() { edtHeaderTextChange(); });
  cbtnPaperColor->OnColorChange = [this](TColorButton*) { cbtnPaperColorColorChange(); };
  connect(Button1, &QPushButton::clicked, this, [this]() { Button1Click(); });
  connect(btnDefaults, &QPushButton::clicked, this, [this]() { btnDefaultsClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this]() { btnCancelClick(); });
  connect(btnApply, &QPushButton::clicked, this, [this]() { btnApplyClick(); });
}

TfrmHeader::~TfrmHeader() = default;

void TfrmHeader::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

// In footer mode the texts are relabelled and six controls' help contexts move up by one. The
// example image sits 2 px inside the bevel (377 × 46 for its 381 × 50). HeaderChanged and Apply
// are reset at the end because SetControls' value changes have already called SetChanged.
void TfrmHeader::FormShow() {
  if (!HeaderMode) {
    setWindowTitle("Customize Footer Settings");
    gpbHeaderSettings->setTitle("Footer &Settings:");
    chkEnable->setText("&Enable Footers");
    lblHeaderText->setText("Footer &Text:");
    lblHeaderText->adjustSize();
    for (QWidget* w :
         std::initializer_list<QWidget*>{chkEnable, edtHeaderText, cmbAlignment, Button1, btnDefaults, btnApply})
      platform::SetHelpContext(w, platform::HelpContextFor(w) + 1);
  }
  HeaderWorkingCopy = HeaderMode ? BoardSettings.Header : BoardSettings.Footer;
  const QRect bevel = bvlExample->geometry();
  imgExample->SetBoundsAndPicture(bevel.left() + 2, bevel.top() + 2, bevel.width() - 4, bevel.height() - 4);
  SetControls();
  CentreOverMainWindow(*this);
  HeaderChanged = false;
  btnApply->setEnabled(false);
}

// An alignment outside 0..2 leaves the list without a selection (-1), which the example draws
// left-aligned. The back colour comes from the board's coordinate background, not from the band.
void TfrmHeader::SetControls() {
  chkEnable->setChecked(HeaderWorkingCopy.Enabled);
  edtHeaderText->setText(platform::FromCp1252(HeaderWorkingCopy.Text));
  cbtnPaperColor->SetColor(Main.Board()->GetCoordenateBackColor());
  const int a = HeaderWorkingCopy.Alignment;
  cmbAlignment->setCurrentIndex(a >= 0 && a <= 2 ? a : -1);
  HeaderFooterToFont(HeaderWorkingCopy, FontDialog1);
  DrawExample();
}

void TfrmHeader::SetChanged() {
  HeaderChanged = true;
  btnApply->setEnabled(true);
}

void TfrmHeader::chkEnableClick() { SetChanged(); }

void TfrmHeader::edtHeaderTextChange() {
  SetChanged();
  DrawExample();
}

void TfrmHeader::cbtnPaperColorColorChange() {
  SetChanged();
  DrawExample();
}

// The font dialog edits a copy, so Cancel leaves FontDialog1 untouched.
void TfrmHeader::Button1Click() {
  TFont font = FontDialog1;
  if (!platform::Dialogs().ExecFont(this, font)) return;
  FontDialog1 = font;
  SetChanged();
  DrawExample();
}

// Returns before the picture has a size. The rectangle stops one pixel short of W and H, and
// TextRect clips the text to it, so a right-aligned text wider than the picture loses its left
// part.
void TfrmHeader::DrawExample() {
  TBitmap& pic = imgExample->Picture();
  const int W = pic.Width(), H = pic.Height();
  if (W <= 0 || H <= 0) return;
  TCanvas& c = pic.Canvas();
  c.Font = FontDialog1;
  c.Brush.Color = cbtnPaperColor->GetColor();
  c.Brush.Style = bsSolid;
  const TRect r(0, 0, W - 1, H - 1);
  c.FillRect(r);
  const std::string text = platform::ToCp1252(edtHeaderText->text());
  ExampleTextPos = HeaderExampleTextPos(W, H, c.TextWidth(text), c.TextHeight(text), cmbAlignment->currentIndex());
  c.TextRect(r, ExampleTextPos.X, ExampleTextPos.Y, text);
  imgExample->update();
}

// The back colour goes straight to the board. The band is written to BoardSettings last, after its
// text has been trimmed and its font size capped at MaxFontSize. An empty alignment list stores
// -1.
void TfrmHeader::SaveSettings() {
  Main.Board()->SetCoordenateBackColor(cbtnPaperColor->GetColor());
  HeaderWorkingCopy.Enabled = chkEnable->isChecked();
  HeaderWorkingCopy.Text = TrimBandText(platform::ToCp1252(edtHeaderText->text()));
  HeaderWorkingCopy.Alignment = cmbAlignment->currentIndex();
  TFont font = FontDialog1;
  // The diagram file holds at most 72 points; what is shown is what a save keeps.
  if (font.Size > MaxFontSize) font.Size = MaxFontSize;
  FontToHeaderFooter(HeaderWorkingCopy, font);
  (HeaderMode ? BoardSettings.Header : BoardSettings.Footer) = HeaderWorkingCopy;
}

// EditEnding runs only after the band and colour are stored.
void TfrmHeader::btnApplyClick() {
  SaveSettings();
  btnApply->setEnabled(false);
  HeaderChanged = false;
  Main.EditEnding();
}

// Only sets controls and redraws; nothing is stored before Apply.
void TfrmHeader::btnDefaultsClick() {
  chkEnable->setChecked(false);
  edtHeaderText->setText(QString());
  cmbAlignment->setCurrentIndex(0);
  cbtnPaperColor->SetColor(RGB(255, 255, 255));
  FontDialog1.Color = clBlack;
  FontDialog1.Size = 12;
  FontDialog1.Name = "MS Sans Serif";
  FontDialog1.Style = fsBold;
  DrawExample();
}

// The working copy is dropped; anything stored by an earlier Apply stays.
void TfrmHeader::btnCancelClick() { reject(); }

// The game-print layout and its dialog "PGN Print Layout".
#include "app/pgn/uPNGPrint.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

#include "app/base/GenUtil.h"
#include "app/base/MainWindow.h"
#include "platform/Registry.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Graphics.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/Text.h"

namespace {

// True for an empty name and for one made only of spaces and control bytes (each byte at or below
// ' '), so ReadName replaces such a stored name as if it were missing.
bool BlankName(const std::string& s) {
  for (unsigned char c : s)
    if (c > ' ') return false;
  return true;
}

// Reads one integer value; a missing one or one outside [lo, hi] becomes the default, written at once.
int ReadChecked(platform::TRegistry& reg, const char* name, int lo, int hi, int def) {
  if (reg.ValueExists(name)) {
    int v = reg.ReadInteger(name);
    if (v >= lo && v <= hi) return v;
  }
  // An out-of-range value is overwritten too, so the next read finds the default: a stored Layout
  // of 7, with range 0..2, becomes 0 in the store.
  reg.WriteInteger(name, def);
  return def;
}

// The face name under Name; a missing or blank one becomes "Arial", written back at once.
std::string ReadName(platform::TRegistry& reg, const char* name) {
  if (reg.ValueExists(name)) {
    std::string v = reg.ReadString(name);
    if (!BlankName(v)) return v;
  }
  reg.WriteString(name, "Arial");
  return "Arial";
}

// Any stored integer is taken and turned into style bits by IntToFontStyles, without a range
// check; only a missing value becomes 0 and is written.
unsigned ReadStyle(platform::TRegistry& reg, const char* name) {
  if (reg.ValueExists(name)) return IntToFontStyles(reg.ReadInteger(name));
  reg.WriteInteger(name, 0);
  return 0;
}

// Small sketches of the three move layouts: running text, one row per line, three columns.
QPixmap LayoutPicture(int kind) {
  // The 60x60 size matches the labels the dialog shows the sketches in; the transparent fill lets
  // the label's background show around the frame.
  QPixmap pm(60, 60);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(4, 2, 51, 55);
  p.setPen(QPen(Qt::darkGray, 2));
  for (int line = 0; line < 8; ++line) {
    const int y = 8 + line * 6;
    if (kind == 0) {
      p.drawLine(9, y, line == 7 ? 30 : 50, y);
    } else if (kind == 1) {
      p.drawLine(9, y, 18 + (line * 7) % 13, y);
      p.drawLine(22 + (line * 7) % 13, y, 34 + (line * 5) % 9, y);
    } else {
      p.drawLine(14 + line % 3 * 2, y, 25, y);
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(28, y, 31, y);
      p.setPen(QPen(Qt::darkGray, 2));
      p.drawLine(34, y, 42 + (line * 3) % 6, y);
    }
  }
  return pm;
}

}  // namespace

void ReadPrintLayout(TLayout& layout) {
  TSettingsKey reg(RegPGNLayoutKey, true);
  // Each value is checked and defaulted on its own; sizes must lie in 8..100 points, and the
  // defaults 14 and 12 match TLayout's.
  layout.Layout = ReadChecked(reg, "Layout", 0, 2, 0);
  layout.HeaderFont.Size = ReadChecked(reg, "HFSize", 8, 100, 14);
  layout.HeaderFont.Name = ReadName(reg, "HFName");
  layout.HeaderFont.Style = ReadStyle(reg, "HFStyle");
  layout.BodyFont.Size = ReadChecked(reg, "BFSize", 8, 100, 12);
  layout.BodyFont.Name = ReadName(reg, "BFName");
  layout.BodyFont.Style = ReadStyle(reg, "BFStyle");
}

void WritePrintLayout(const TLayout& layout) {
  TSettingsKey reg(RegPGNLayoutKey, true);
  // Values are stored as given; the range checks apply only when ReadPrintLayout reads them back,
  // and styles go through FontStylesToInt, the form ReadStyle reads.
  reg.WriteInteger("Layout", layout.Layout);
  reg.WriteInteger("HFSize", layout.HeaderFont.Size);
  reg.WriteString("HFName", layout.HeaderFont.Name);
  reg.WriteInteger("HFStyle", FontStylesToInt(layout.HeaderFont.Style));
  reg.WriteInteger("BFSize", layout.BodyFont.Size);
  reg.WriteString("BFName", layout.BodyFont.Name);
  reg.WriteInteger("BFStyle", FontStylesToInt(layout.BodyFont.Style));
}

TfrmPGNPrint::TfrmPGNPrint(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPGNPrint");
  platform::SetHelpContext(this, 3030);
  setWindowTitle("PGN Print Layout");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(254, 245);
  // Only OK sets Accepted; Cancel, Esc and the close box leave it false.
  Accepted = false;

  gpbLayout = new QGroupBox("&Layout", this);
  gpbLayout->setObjectName("gpbLayout");
  gpbLayout->setGeometry(8, 6, 238, 110);
  // The pictures start at x 16, 92 and 168; PlacePictures spaces them again from the group box's
  // width when the dialog is shown.
  for (int i = 0; i < 3; ++i) {
    imgLayout[i] = new QLabel(gpbLayout);
    imgLayout[i]->setObjectName(QString("imgLayout%1").arg(i + 1));
    imgLayout[i]->setGeometry(16 + i * 76, 20, 60, 60);
    imgLayout[i]->setPixmap(LayoutPicture(i));
    rbtLayout[i] = new QRadioButton(gpbLayout);
    rbtLayout[i]->setObjectName(QString("rbtLayout%1").arg(i + 1));
    rbtLayout[i]->setGeometry(36 + i * 76, 84, 20, 20);
  }
  rbtLayout[0]->setChecked(true);

  gpbFonts = new QGroupBox("&Fonts:", this);
  gpbFonts->setObjectName("gpbFonts");
  gpbFonts->setGeometry(8, 122, 238, 80);
  Label1 = new QLabel("Header:", gpbFonts);
  Label1->setObjectName("Label1");
  Label1->setGeometry(12, 22, 60, 20);
  btnHeaderFont = new QPushButton(gpbFonts);
  btnHeaderFont->setObjectName("btnHeaderFont");
  btnHeaderFont->setGeometry(76, 18, 150, 25);
  Label2 = new QLabel("Body:", gpbFonts);
  Label2->setObjectName("Label2");
  Label2->setGeometry(12, 50, 60, 20);
  btnBodyFont = new QPushButton(gpbFonts);
  btnBodyFont->setObjectName("btnBodyFont");
  btnBodyFont->setGeometry(76, 46, 150, 25);

  btnOK = new QPushButton("&OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(46, 212, 75, 25);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(133, 212, 75, 25);

  connect(btnHeaderFont, &QPushButton::clicked, this, [this] { FontButtonClick(btnHeaderFont); });
  connect(btnBodyFont, &QPushButton::clicked, this, [this] { FontButtonClick(btnBodyFont); });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    Accepted = true;
    accept();
  });
  // Esc rejects the dialog as Cancel does.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Fills fonts_ with the defaults, so GetLayout has values even if SetLayout is never called; the
  // button texts are set only in showEvent and FontButtonClick.
  SetButtonFont(btnHeaderFont, TLayout().HeaderFont);
  SetButtonFont(btnBodyFont, TLayout().BodyFont);
}

void TfrmPGNPrint::SetButtonFont(QPushButton* button, const TMyFont& font) {
  // The header button uses slot 0 and any other button slot 1; keeping the font as given lets
  // GetLayout return the exact name, size and style.
  fonts_[button == btnHeaderFont ? 0 : 1] = font;
  TFont f;
  f.Name = font.Name;
  f.Size = font.Size;
  f.Style = font.Style;
  button->setFont(f.ToQFont());
}

TMyFont TfrmPGNPrint::ButtonFont(const QPushButton* button) const { return fonts_[button == btnHeaderFont ? 0 : 1]; }

void TfrmPGNPrint::SetLayout(const TLayout& layout) {
  // Any Layout other than 0 or 1 checks the third button, so 5 shows as layout 2.
  rbtLayout[layout.Layout == 0 ? 0 : layout.Layout == 1 ? 1 : 2]->setChecked(true);
  SetButtonFont(btnHeaderFont, layout.HeaderFont);
  SetButtonFont(btnBodyFont, layout.BodyFont);
}

TLayout TfrmPGNPrint::GetLayout() const {
  TLayout l;
  l.Layout = rbtLayout[0]->isChecked() ? 0 : rbtLayout[1]->isChecked() ? 1 : 2;
  l.HeaderFont = ButtonFont(btnHeaderFont);
  l.BodyFont = ButtonFont(btnBodyFont);
  return l;
}

void TfrmPGNPrint::FontButtonClick(QPushButton* button) {
  const TMyFont cur = ButtonFont(button);
  TFont f;
  f.Name = cur.Name;
  f.Size = cur.Size;
  f.Style = cur.Style;
  // A cancelled font dialog leaves the button's font as it was.
  if (!platform::Dialogs().ExecFont(this, f)) return;
  // The colour of the dialog is not taken.
  SetButtonFont(button, TMyFont{f.Name, f.Size, f.Style});
  // The name is held as Windows-1252 bytes, so it is turned into UTF-8 for the text.
  button->setText(QString::fromStdString(platform::Cp1252ToUtf8(f.Name)));
}

void TfrmPGNPrint::PlacePictures() {
  const int w = imgLayout[0]->width();
  // Equal gaps at both ends and between the pictures: a contents width of 236 and pictures 60 wide
  // give a gap of 14 and lefts 14, 88 and 162; each radio button is centred under its picture.
  const int gap = (gpbLayout->contentsRect().width() - 3 * w) / 4;
  int left = gap;
  for (int i = 0; i < 3; ++i) {
    imgLayout[i]->move(left, imgLayout[i]->y());
    rbtLayout[i]->move(left + (w - rbtLayout[i]->width()) / 2, rbtLayout[i]->y());
    left += w + gap;
  }
}

void TfrmPGNPrint::showEvent(QShowEvent* e) {
  btnHeaderFont->setText(QString::fromStdString(platform::Cp1252ToUtf8(ButtonFont(btnHeaderFont).Name)));
  btnBodyFont->setText(QString::fromStdString(platform::Cp1252ToUtf8(ButtonFont(btnBodyFont).Name)));
  // Fitting comes before PlacePictures, so the gaps use the group box's fitted width.
  FitPlacedControlsToFont(*this);
  PlacePictures();
  QDialog::showEvent(e);
  // Centred on the screen, inside its free area.
  if (!e->spontaneous() && screen())
    platform::PlaceWindow(*this, {platform::CentredOver(*this, screen()->availableGeometry())}, {},
                          platform::TAvoidOnTop::No);
}

// The About box and the opening of the Help menu's web and mail addresses.
#include "app/dialogs/About.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "platform/qt/QtHelp.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in a function at file scope.
static void InitIcons() { Q_INIT_RESOURCE(icons); }

void InitIconResources() {
  // The flag makes the resources register once, however many About boxes are made.
  static bool done = false;
  if (!done) InitIcons();
  done = true;
}

namespace {

const char kVersionLine[] = "Chess Dravik 2.21";
const char kNoticeLine[] = "Chess Dravik, version 2.21";

// The name of the program as a picture: dark letters with a light shadow.
QPixmap TextPicture() {
  QFont font("DejaVu Serif");
  font.setPixelSize(26);
  font.setBold(true);
  QFontMetrics fm(font);
  const QString text = "Chess Dravik";
  // A few pixels wider and taller than the text, so the shadow, drawn 2 pixels right and down of
  // the letters, is not clipped.
  QPixmap pm(fm.horizontalAdvance(text) + 8, fm.height() + 6);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(QColor(200, 170, 120));
  // The light shadow is drawn first so the dark letters paint over it.
  p.drawText(QPoint(5, fm.ascent() + 5), text);
  p.setPen(QColor(70, 40, 20));
  p.drawText(QPoint(3, fm.ascent() + 3), text);
  return pm;
}

}  // namespace

TfrmAbout_RZ::TfrmAbout_RZ(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout_RZ");
  platform::SetHelpContext(this, 1020);
  setWindowTitle("About Chess Dravik");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(347, 235);
  InitIconResources();

  imgLogo = new QLabel(this);
  imgLogo->setObjectName("imgLogo");
  imgLogo->setPixmap(QPixmap(":/icons/chess-dravik.png"));
  imgLogo->setGeometry(8, 8, 96, 96);
  imgText = new QLabel(this);
  imgText->setObjectName("imgText");
  imgText->setPixmap(TextPicture());
  imgText->setGeometry(112, 8, 227, 96);
  for (QLabel* pic : {imgLogo, imgText}) {
    pic->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Labels have no click signal, so their mouse releases reach the dialog through eventFilter.
    pic->installEventFilter(this);
  }

  lblInfo2 = new QLabel(this);
  lblInfo2->setObjectName("lblInfo2");
  QFont bold = lblInfo2->font();
  bold.setBold(true);
  lblInfo2->setFont(bold);
  lblRights = new QLabel(this);
  lblRights->setObjectName("lblRights");
  lblURL = new QLabel(this);
  lblURL->setObjectName("lblURL");
  lblURL->setTextFormat(Qt::PlainText);  // the address comes from the settings store
  lblURL->setStyleSheet("color: blue;");
  lblURL->installEventFilter(this);
  // Three text rows 24 pixels apart starting at y = 116: 116, 140 and 164, below the 96-pixel-high
  // pictures.
  int y = 116;
  for (QLabel* l : {lblInfo2, lblRights, lblURL}) {
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    l->setGeometry(8, y, 331, 20);
    y += 24;
  }
  btnOK = new QPushButton("&OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  // Centred horizontally: (347 - 80) / 2 = 133.
  btnOK->setGeometry((347 - 80) / 2, 196, 80, 27);
  connect(btnOK, &QPushButton::clicked, this, &TfrmAbout_RZ::btnOKClick);

  // FormCreate
  lblInfo2->setText(kVersionLine);
  lblRights->setText(kNoticeLine);
  lblURL->setText(QString::fromStdString(ProgramSettings.HomePageURL));
  PlayWave("hit.wav");
}

void TfrmAbout_RZ::FormShow() {
  FitPlacedControlsToFont(*this);
  CentreOverMainWindow(*this);
  lblURL->setCursor(Qt::PointingHandCursor);
  for (QLabel* pic : {imgLogo, imgText}) pic->setAlignment(Qt::AlignCenter);
}

void TfrmAbout_RZ::imgLogoClick() { PlayWave("camra2.wav"); }
void TfrmAbout_RZ::imgTextClick() { PlayWave("wow.wav"); }
void TfrmAbout_RZ::lblURLClick() { OpenLink(ProgramSettings.HomePageURL, "Could not launch browser..."); }
void TfrmAbout_RZ::btnOKClick() { accept(); }

void TfrmAbout_RZ::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Calls FormShow on every show, after the base class's own handling.
  FormShow();
}

bool TfrmAbout_RZ::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (watched == imgLogo) imgLogoClick();
    else if (watched == imgText) imgTextClick();
    else if (watched == lblURL) lblURLClick();
  }
  // The event still goes on to the base filter, so a click is not consumed here.
  return QDialog::eventFilter(watched, e);
}

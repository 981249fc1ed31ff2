// The promotion dialog.
#include "app/dialogs/Promote.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/MainWindow.h"
#include "board/QXChessBrd.h"
#include "platform/qt/Graphics.h"
#include "platform/qt/QtHelp.h"

// Before showing the dialog, the caller must set Piece to the queen's code. A choice then adds its
// offset (queen 0, bishop 1, knight 2, rook 3), so Piece ends as the chosen piece's code.
TfrmPromote::TfrmPromote(TqxChessBrd& board, QWidget* parent) : QDialog(parent), board_(board) {
  setObjectName("frmPromote");
  platform::SetHelpContext(this, 2680);
  setWindowTitle("Promotion");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  grpPromote = new QGroupBox("Promote Pawn to:", this);
  grpPromote->setObjectName("grpPromote");
  auto* row = new QHBoxLayout(grpPromote);
  struct Def {
    QToolButton** target;
    const char* name;
    const char* caption;
    int offset;
  };
  for (const Def& d : {Def{&btnQueen, "btnQueen", "&Queen", 0}, Def{&btnBishop, "btnBishop", "&Bishop", 1},
                       Def{&btnKnight, "btnKnight", "&Knight", 2}, Def{&btnRook, "btnRook", "&Rook", 3}}) {
    auto* b = new QToolButton(grpPromote);
    b->setObjectName(d.name);
    b->setText(d.caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setMinimumSize(64, 60);
    const int offset = d.offset;
    // The offset is captured by value for each button. Piece grows by it, Cancelled is cleared,
    // and the dialog closes as accepted.
    connect(b, &QToolButton::clicked, this, [this, offset]() {
      Piece += offset;
      Cancelled = false;
      accept();
    });
    row->addWidget(b);
    *d.target = b;
  }
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  // Cancel marks the dialog cancelled before rejecting, so the caller can tell it apart from a
  // piece choice.
  connect(btnCancel, &QPushButton::clicked, this, [this]() {
    Cancelled = true;
    reject();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grpPromote);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Glyphs are drawn at each showing, with Piece as it is then, so Piece must be set before show or
// exec.
void TfrmPromote::FormShow() {
  if (QWidget* main = parentWidget()) CentreOver(*this, *main);
  // Each glyph is drawn on fuchsia, which then becomes the transparent part of the button's icon.
  TBitmap glyph(32, 32);
  TCanvas& canvas = glyph.Canvas();
  canvas.Brush.Color = clFuchsia;
  canvas.FillRect(Rect(0, 0, 32, 32));
  // The array order must match the offsets in the constructor, so glyph Piece + i lands on the
  // button that adds i.
  QToolButton* buttons[4] = {btnQueen, btnBishop, btnKnight, btnRook};
  for (int i = 0; i < 4; ++i) {
    board_.DrawPieceGlyph(Piece + i, glyph);
    // The image is converted to ARGB32 so that a pixel can be made transparent. Pixels whose
    // colour part is exactly fuchsia become 0, fully transparent, and every other pixel stays as
    // drawn.
    QImage image = glyph.ToQImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
    }
    buttons[i]->setIcon(QIcon(QPixmap::fromImage(image)));
    // The bitmap is refilled after each glyph, so the next piece is not drawn over the last one.
    canvas.Brush.Color = clFuchsia;
    canvas.FillRect(Rect(0, 0, 32, 32));
  }
}

void TfrmPromote::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only a showing by the program builds the icons; a showing from the window system keeps the
  // ones already made.
  if (!e->spontaneous()) FormShow();
}

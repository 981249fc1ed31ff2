// The bevelled picture frame of the board settings dialog.
#include "app/base/BvlImage.h"

#include <QPaintEvent>
#include <QPainter>

// Opaque, with no system background, because paintEvent covers the whole widget with FPicture.
TBvlImage::TBvlImage(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  resize(20, 20);
}

TBvlImage::~TBvlImage() = default;

void TBvlImage::Invalidate() { update(); }

void TBvlImage::SetBackColor(TColor v) {
  if (v == FBackColor) return;
  FBackColor = v;
  // The back colour is visible only while no bitmap is set, so only then is a repaint needed.
  if (FBitmap.Empty()) Invalidate();
}

void TBvlImage::SetBitmap(const TBitmap* v) {
  // A copy of itself is skipped; a null pointer clears the bitmap.
  if (v && v != &FBitmap) FBitmap = *v;
  else if (!v) FBitmap.Clear();
  Invalidate();
}

void TBvlImage::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  Invalidate();
}

void TBvlImage::SetEmptyMessage(const std::string& v) {
  if (v == FEmptyMessage) return;
  FEmptyMessage = v;
  if (FBitmap.Empty()) Invalidate();
}

void TBvlImage::SetStretchImage(bool v) {
  if (v == FStretchImage) return;
  FStretchImage = v;
  Invalidate();
}

void TBvlImage::SetFont(const TFont& v) {
  if (v == FFont) return;
  FFont = v;
  Invalidate();
}

void TBvlImage::Paint() {
  const int W = width(), H = height();
  // FPicture is rebuilt at the widget's current size on every paint. The frame is drawn first,
  // then the empty message, the stretched bitmap or an unscaled copy inside it.
  FPicture = TBitmap(W, H, pf24bit);
  TCanvas& c = FPicture.Canvas();
  // What a small picture without stretching leaves uncovered shows the dialog colour behind the control.
  c.Brush.Style = bsSolid;
  c.Brush.Color = clBtnFace;
  c.FillRect(TRect(0, 0, W, H));

  TRect r(0, 0, W, H);
  switch (FBorderStyle) {
    case bsBlack:
      c.Brush.Color = clBlack;
      c.FrameRect(r);
      // The black frame is one pixel wide, so the inner rectangle shrinks by one on each side.
      r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
      break;
    case bsSunken: c.Frame3D(r, clBtnShadow, clBtnHighlight, 1); break;
    case bsRaised: c.Frame3D(r, clBtnHighlight, clBtnShadow, 1); break;
  }
  // If the frame leaves no interior, as in a 2x2 widget with a black frame, only the frame is
  // shown.
  if (r.IsEmpty()) return;

  if (FBitmap.Empty()) {
    c.Brush.Color = FBackColor;
    c.FillRect(r);
    c.Font = FFont;
    const TPoint ext = c.TextExtent(FEmptyMessage);
    // Centres the message. For example, an interior 18 wide from left 1 with text 10 wide gives x
    // = 1 + 4 = 5.
    const int x = r.Left + (r.Width() - ext.X) / 2, y = r.Top + (r.Height() - ext.Y) / 2;
    c.TextRect(r, x, y, FEmptyMessage);
  } else if (FStretchImage) {
    c.StretchMode = HALFTONE;  // the square picture as the fitted square shows it
    c.StretchDraw(r, FBitmap);
    c.StretchMode = BLACKONWHITE;
  } else {
    c.CopyMode = SRCCOPY;
    c.CopyRect(r, FBitmap.Canvas(), TRect(0, 0, r.Right - 1, r.Bottom - 1));
  }
}

void TBvlImage::paintEvent(QPaintEvent*) {
  Paint();
  QPainter p(this);
  p.drawImage(0, 0, FPicture.ToQImage());
}

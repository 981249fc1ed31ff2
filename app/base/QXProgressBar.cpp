// The progress bar of the capture dialogs.
#include "app/base/QXProgressBar.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <cstdint>

namespace {
// part × scale / whole to the nearest integer, halves to the even neighbour. The differences are taken in
// 64 bits, so a range spanning the whole integer type does not overflow.
int ScaledShare(int64_t part, int64_t whole, int scale) {
  // Rounds with nearbyint, which halves to even under the default rounding mode: part 1 of whole 8
  // at scale 100 gives 12.5, printed as 12. Callers check ValueInRange first, so whole is above
  // zero.
  return int(std::nearbyint(double(part) * double(scale) / double(whole)));
}
}  // namespace

// Paint fills every pixel of the control, so Qt is told not to clear the background before each
// paint.
TQXProgressBar::TQXProgressBar(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  resize(60, 20);
  FFont.Size = 11;
  FFont.Style = fsBold;
  FFont.Color = clHighlightText;
}

TQXProgressBar::~TQXProgressBar() = default;

void TQXProgressBar::Invalidate() { update(); }

void TQXProgressBar::SetBarColor(TColor v) {
  if (v == FBarColor) return;
  FBarColor = v;
  Invalidate();
}

void TQXProgressBar::SetBackColor(TColor v) {
  if (v == FBackColor) return;
  FBackColor = v;
  Invalidate();
}

void TQXProgressBar::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  Invalidate();
}

void TQXProgressBar::SetProgressDirection(TPBDirection v) {
  if (v == FProgressDirection) return;
  FProgressDirection = v;
  Invalidate();
}

void TQXProgressBar::SetShowPercent(bool v) {
  if (v == FShowPercent) return;
  FShowPercent = v;
  Invalidate();
}

// The step never shows on the bar, so nothing is repainted.
void TQXProgressBar::SetStep(int v) {
  if (v > 0) FStep = v;
}

// A bound that is kept may leave Value outside the new range. ValueInRange then draws no bar, and
// the percentage reads "0 %".
void TQXProgressBar::SetMinValue(int v) {
  if (v >= FMaxValue) return;
  FMinValue = v;
  Invalidate();
}

void TQXProgressBar::SetMaxValue(int v) {
  if (v <= FMinValue) return;
  FMaxValue = v;
  Invalidate();
}

// Clamping stores the bound and repaints. A value already in range repaints only when it changes.
void TQXProgressBar::SetValue(int v) {
  if (v > FMaxValue) {
    FValue = FMaxValue;
    Invalidate();
  } else if (v < FMinValue) {
    FValue = FMinValue;
    Invalidate();
  } else if (v != FValue) {
    FValue = v;
    Invalidate();
  }
}

void TQXProgressBar::SetFont(const TFont& v) {
  if (v == FFont) return;
  FFont = v;
  Invalidate();
}

int TQXProgressBar::BorderWidth(TBorderStyle style) {
  switch (style) {
    case bsSunken2:
    case bsRaised2: return 2;
    case bsSunken1:
    case bsRaised1: return 1;
    default: return 0;
  }
}

std::string TQXProgressBar::PercentText() const {
  // A value at the lower bound also falls here and shows as "0 %".
  if (!ValueInRange()) return "0 %";
  // Example: with range 0..200 and value 3, the share is 300 / 200 = 1.5, which rounds to 2,
  // giving "2 %".
  int64_t part = int64_t(FValue) - FMinValue, whole = int64_t(FMaxValue) - FMinValue;
  return std::to_string(ScaledShare(part, whole, 100)) + " %";
}

void TQXProgressBar::Paint() {
  const int W = width(), H = height();
  FPicture = TBitmap(W, H, pf24bit);
  TCanvas& c = FPicture.Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = FBackColor;
  c.FillRect(TRect(0, 0, W, H));

  if (ValueInRange()) {
    int64_t part = int64_t(FValue) - FMinValue, whole = int64_t(FMaxValue) - FMinValue;
    c.Brush.Color = FBarColor;
    switch (FProgressDirection) {
      case pbRight: c.FillRect(TRect(0, 0, ScaledShare(part, whole, W), H)); break;
      case pbLeft: c.FillRect(TRect(W - ScaledShare(part, whole, W) - 1, 0, W, H)); break;
      case pbDown: c.FillRect(TRect(0, 0, W, ScaledShare(part, whole, H))); break;
      case pbUp: c.FillRect(TRect(0, H - ScaledShare(part, whole, H) - 1, W, H)); break;
    }
  }

  if (FShowPercent) {
    const std::string text = PercentText();
    c.Brush.Style = bsClear;
    c.Font = FFont;
    const TPoint ext = c.TextExtent(text);
    // The text is centred when it leaves a margin on both axes. Otherwise a cramped axis starts at
    // the border width, and TextRect clips the text to the control.
    int x = (W - ext.X) / 2, y = (H - ext.Y) / 2;
    if (x > 0 && y > 0) {
      c.TextOut(x, y, text);
    } else {
      const int bw = BorderWidth(FBorderStyle);
      if (x <= 0) x = bw;
      if (y <= 0) y = bw;
      c.TextRect(TRect(0, 0, W, H), x, y, text);
    }
    // The brush goes back to solid so that the next Paint's background fill is not left
    // transparent.
    c.Brush.Style = bsSolid;
  }

  TRect r(0, 0, W, H);
  // The sunken styles give the top-left edge the shadow colour and the raised styles give it the
  // highlight. The two-pixel styles draw a second ring.
  switch (FBorderStyle) {
    case bsSunken2:
      c.Frame3D(r, clBtnShadow, clBtnHighlight, 1);
      c.Frame3D(r, cl3DDkShadow, cl3DLight, 1);
      break;
    case bsSunken1: c.Frame3D(r, clBtnShadow, clBtnHighlight, 1); break;
    case bsNone: break;
    case bsRaised1: c.Frame3D(r, clBtnHighlight, clBtnShadow, 1); break;
    case bsRaised2:
      c.Frame3D(r, clBtnHighlight, cl3DDkShadow, 1);
      c.Frame3D(r, cl3DLight, clBtnShadow, 1);
      break;
  }
}

// Each paint event re-renders the whole bitmap, whatever region the event names, and then copies
// it in one draw.
void TQXProgressBar::paintEvent(QPaintEvent*) {
  Paint();
  QPainter p(this);
  p.drawImage(0, 0, FPicture.ToQImage());
}

#pragma once
// A progress bar that fills from any of its four sides, prints the percentage in its middle and draws one
// of five borders. It renders the whole control into a bitmap of its own size and copies that once, so it
// is opaque and never flickers. The capture dialogs show their progress with one each.
#include <QWidget>
#include <string>

#include "platform/qt/Graphics.h"

class TQXProgressBar : public QWidget {
  Q_OBJECT

 public:
  enum TBorderStyle { bsSunken2, bsSunken1, bsNone, bsRaised1, bsRaised2 };
  enum TPBDirection { pbRight, pbLeft, pbUp, pbDown };

  // 60 × 20 pixels, range 0..100 at 0, a bold 11-point font in the highlight-text colour.
  explicit TQXProgressBar(QWidget* owner = nullptr);
  ~TQXProgressBar() override;

  TColor GetBarColor() const { return FBarColor; }
  void SetBarColor(TColor v);
  TColor GetBackColor() const { return FBackColor; }
  void SetBackColor(TColor v);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  TPBDirection GetProgressDirection() const { return FProgressDirection; }
  void SetProgressDirection(TPBDirection v);
  bool GetShowPercent() const { return FShowPercent; }
  void SetShowPercent(bool v);
  // Kept for callers that step the bar themselves; values of 0 and below are refused.
  int GetStep() const { return FStep; }
  void SetStep(int v);
  // The range bounds refuse a value that would leave the range empty; neither re-clamps Value.
  int GetMinValue() const { return FMinValue; }
  void SetMinValue(int v);
  int GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int v);
  // Values outside the range are stored as its nearest bound.
  int GetValue() const { return FValue; }
  void SetValue(int v);
  const TFont& GetFont() const { return FFont; }
  void SetFont(const TFont& v);

  // The width of each border style (2, 1 or 0 pixels).
  static int BorderWidth(TBorderStyle style);
  // The percentage text the bar prints for its current value: "0 %" .. "100 %".
  std::string PercentText() const;

  // Asks for a repaint of the whole control.
  virtual void Invalidate();
  // Renders the control into Picture(); paintEvent then copies that picture to the screen.
  void Paint();
  const TBitmap& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool ValueInRange() const { return FMinValue < FValue && FValue <= FMaxValue; }

  TColor FBarColor = clHighlight;
  TColor FBackColor = clBtnFace;
  TBorderStyle FBorderStyle = bsSunken2;
  TPBDirection FProgressDirection = pbRight;
  bool FShowPercent = true;
  int FStep = 1;
  int FMinValue = 0;
  int FMaxValue = 100;
  int FValue = 0;
  TFont FFont;
  TBitmap FPicture;
};

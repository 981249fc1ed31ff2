#pragma once
// A small picture frame: shows a bitmap inside a one-pixel frame, stretched to the frame or cut to it, and a
// centred message while it holds no bitmap. The board settings dialog previews the square backgrounds in
// two of them. It renders into a bitmap of its own size and copies that once (opaque, no flicker).
#include <QWidget>
#include <string>

#include "platform/qt/Graphics.h"

class TBvlImage : public QWidget {
  Q_OBJECT

 public:
  enum TBorderStyle { bsBlack, bsSunken, bsRaised };

  // 20 × 20 pixels, empty, "(none)" on the button-face colour in a raised frame, stretching on.
  explicit TBvlImage(QWidget* owner = nullptr);
  ~TBvlImage() override;

  // Used only while no bitmap is held, so a change then shows at once and is kept silently otherwise.
  TColor GetBackColor() const { return FBackColor; }
  void SetBackColor(TColor v);
  // The control keeps its own copy; nullptr (or an empty bitmap) empties it.
  const TBitmap& GetBitmap() const { return FBitmap; }
  void SetBitmap(const TBitmap* v);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  const std::string& GetEmptyMessage() const { return FEmptyMessage; }
  void SetEmptyMessage(const std::string& v);
  bool GetStretchImage() const { return FStretchImage; }
  void SetStretchImage(bool v);
  const TFont& GetFont() const { return FFont; }
  void SetFont(const TFont& v);

  // Asks for a repaint of the whole control.
  virtual void Invalidate();
  // Renders the control into Picture(); paintEvent then copies that picture to the screen.
  void Paint();
  const TBitmap& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor FBackColor = clBtnFace;
  TBitmap FBitmap;
  TBorderStyle FBorderStyle = bsRaised;
  std::string FEmptyMessage = "(none)";
  bool FStretchImage = true;
  TFont FFont;
  TBitmap FPicture;
};

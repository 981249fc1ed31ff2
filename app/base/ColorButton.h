#pragma once
// A push button that shows a colour swatch and lets the user pick a colour in the colour dialog.
// Setting Color in code fires nothing; OnColorChange fires after every OK of the dialog, also when the
// colour picked is the one already shown. The dialog runs through the dialog service, so tests answer it.
#include <QPushButton>
#include <functional>

#include "platform/Color.h"

class QColorDialog;

class TColorButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TColorButton(QWidget* parent = nullptr);
  ~TColorButton() override;

  TColor GetColor() const { return FColor; }
  void SetColor(TColor v);  // repaints; no event
  // Runs the colour dialog at the present colour; on OK takes the colour and fires OnColorChange.
  void Click();
  // The dialog the button runs (object name "<button name>Dialog"); it always shows the custom colour part.
  QColorDialog& ColorDialog();

  std::function<void(TColorButton* sender)> OnColorChange;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TColor FColor = clBlack;
  QColorDialog* FDialog = nullptr;
};

// ---- Helpers of the settings dialogs that use the button ----
class QLabel;
class QLineEdit;


// Lets an edit hold only characters that Windows-1252 can hold, at most maxLength of them, on one line. Whichever
// way a text arrives (typed, pasted, set), a line break or tab becomes a blank and other control characters go
// (MakeOneLine), the characters it can hold go in and the others are left out; Note, when given, then names each
// character left out since the text was last set by the program or emptied, while the user types on.
void RestrictToCp1252(QLineEdit* edit, int maxLength, QLabel* note = nullptr);

// The colour swatch button of the settings dialogs.
#include "app/dialogs/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"

// The button's own clicked signal runs Click, so the colour dialog opens on mouse and keyboard
// presses alike.
TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
  setMinimumSize(40, 22);
  connect(this, &QPushButton::clicked, this, [this]() { Click(); });
}

TColorButton::~TColorButton() = default;

// Only repaints; it never calls OnColorChange, so setting a colour from code does not count as a
// user change.
void TColorButton::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  update();
}

// The dialog is created on first use and parented to the button, so Qt deletes it with the button.
// Its object name is set again on every call, so it follows the button's current name, e.g.
// "cbtnPaperColor" gives "cbtnPaperColorDialog".
QColorDialog& TColorButton::ColorDialog() {
  if (!FDialog) {
    // Qt's colour dialog always shows its full form with the custom colour editor.
    FDialog = new QColorDialog(this);
    FDialog->setOption(QColorDialog::DontUseNativeDialog);
  }
  FDialog->setObjectName(objectName() + "Dialog");
  return *FDialog;
}

// The dialog starts from the current colour and nothing changes on Cancel. On OK, OnColorChange
// fires even when the same colour was picked, because only SetColor skips equal colours.
void TColorButton::Click() {
  TColor c = FColor;
  if (!platform::Dialogs().ExecColor(ColorDialog(), c)) return;
  SetColor(c);
  if (OnColorChange) OnColorChange(this);
}

// Draws the themed button without text, then a swatch inset 6 px left and right and 5 px top and
// bottom (28 × 12 at the 40 × 22 minimum). The swatch shifts 1 px while pressed, and its frame is
// grey when the button is disabled.
void TColorButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.text.clear();
  p.drawControl(QStyle::CE_PushButton, opt);
  QRect swatch = rect().adjusted(6, 5, -6, -5);
  if (isDown()) swatch.translate(1, 1);
  p.fillRect(swatch, platform::ToQColor(FColor));
  p.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(128, 128, 128));
  p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------------------
// Helpers of the settings dialogs

#include <QLineEdit>
#include <QValidator>

#include "platform/Text.h"

namespace {

class Cp1252Validator : public QValidator {
 public:
  using QValidator::QValidator;
  // Each character is converted UTF-8 → code page 1252 → UTF-8. If any character fails to come
  // back unchanged, the whole input is Invalid, so Qt refuses the keystroke or paste that brought
  // it in.
  State validate(QString& input, int&) const override {
    for (QChar ch : input) {
      const QString one(ch);
      const std::string utf8 = one.toStdString();
      if (platform::Cp1252ToUtf8(platform::Utf8ToCp1252(utf8)) != utf8) return Invalid;
    }
    return Acceptable;
  }
};

}  // namespace

// The validator is parented to the edit, which owns and deletes it.
void RestrictToCp1252(QLineEdit* edit, int maxLength) {
  edit->setMaxLength(maxLength);
  edit->setValidator(new Cp1252Validator(edit));
}

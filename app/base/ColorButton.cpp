// The colour swatch button of the settings dialogs.
#include "app/base/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
  setMinimumSize(40, 22);
  connect(this, &QPushButton::clicked, this, [this]() { Click(); });
}

TColorButton::~TColorButton() = default;

void TColorButton::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  update();
}

QColorDialog& TColorButton::ColorDialog() {
  if (!FDialog) {
    // Qt's colour dialog always shows its full form with the custom colour editor.
    FDialog = new QColorDialog(this);
    FDialog->setOption(QColorDialog::DontUseNativeDialog);
  }
  FDialog->setObjectName(objectName() + "Dialog");
  return *FDialog;
}

void TColorButton::Click() {
  TColor c = FColor;
  if (!platform::Dialogs().ExecColor(ColorDialog(), c)) return;
  SetColor(c);
  if (OnColorChange) OnColorChange(this);
}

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

#include <QLabel>
#include <QLineEdit>
#include <QValidator>

#include "app/base/TypedLength.h"
#include "platform/Text.h"

namespace {

bool HoldsCp1252(QChar ch) {
  if (ch.isSurrogate()) return false;
  const std::string utf8 = QString(ch).toStdString();
  return platform::Cp1252ToUtf8(platform::Utf8ToCp1252(utf8)) == utf8;
}

class Cp1252Validator : public QValidator {
 public:
  Cp1252Validator(QLineEdit* edit, QLabel* note) : QValidator(edit), note_(note) {
    if (!note_) return;
    note_->setTextFormat(Qt::PlainText);
    note_->hide();
    // The edit's own change after a drop shows the kept text; any other text ends the note.
    connect(edit, &QLineEdit::textChanged, note_, [this](const QString& text) {
      if (text != kept_) note_->hide();
    });
  }

  State validate(QString& input, int& pos) const override {
    MakeOneLine(input, pos);
    QString kept, left;
    int keptPos = pos;
    for (int i = 0; i < input.size(); ++i) {
      if (HoldsCp1252(input[i])) {
        kept += input[i];
      } else {
        left += input[i];
        if (i < pos) --keptPos;
      }
    }
    if (left.isEmpty()) return Acceptable;
    input = kept;
    pos = keptPos;
    kept_ = kept;
    if (note_) {
      constexpr int kShown = 24;
      if (left.size() > kShown) left = left.left(kShown) + QChar(0x2026);
      note_->setText("Left out, not in the character set: " + left);
      note_->show();
    }
    return Acceptable;
  }

 private:
  QLabel* note_;
  mutable QString kept_;
};

}  // namespace

void RestrictToCp1252(QLineEdit* edit, int maxLength, QLabel* note) {
  edit->setMaxLength(maxLength);
  edit->setValidator(new Cp1252Validator(edit, note));
}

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
    // The note names what was left out since the text was last set by the dialog or emptied, and stays while
    // the user types on: a letter dropped mid-word would otherwise be named only until the next key. A user's
    // edit signals textEdited before textChanged; a text the dialog sets signals textChanged alone.
    connect(edit, &QLineEdit::textEdited, note_, [this] { edited_ = true; });
    connect(edit, &QLineEdit::textChanged, note_, [this](const QString& text) {
      const bool keep = dropped_ || (edited_ && !text.isEmpty());
      dropped_ = edited_ = false;
      if (keep) return;
      leftOut_.clear();
      note_->hide();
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
    if (note_) {
      // Each character once, in the order first met; a surrogate pair stays one character.
      for (char32_t c : left.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (!leftOut_.contains(one)) leftOut_ += one;
      }
      dropped_ = true;
      constexpr int kShown = 24;
      QString shown = leftOut_;
      if (shown.size() > kShown)
        shown = shown.left(shown[kShown - 1].isHighSurrogate() ? kShown - 1 : kShown) + QChar(0x2026);
      note_->setText("Left out, not in the character set: " + shown);
      note_->show();
    }
    return Acceptable;
  }

 private:
  QLabel* note_;
  mutable QString leftOut_;       // what the note names
  mutable bool dropped_ = false;  // this change left something out
  bool edited_ = false;           // this change is the user's
};

}  // namespace

void RestrictToCp1252(QLineEdit* edit, int maxLength, QLabel* note) {
  edit->setMaxLength(maxLength);
  edit->setValidator(new Cp1252Validator(edit, note));
}

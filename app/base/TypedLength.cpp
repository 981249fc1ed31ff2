// The typing rules of the one-line record fields.
#include "app/base/TypedLength.h"

#include <QLineEdit>
#include <algorithm>

TTypedLength::TTypedLength(QLineEdit* edit, int limit, QString refused)
    : QValidator(edit), limit_(limit), allowed_(limit), refused_(std::move(refused)) {}

namespace {
// Drops the character at i, keeping the cursor on the text after it.
void Drop(QString& input, int& pos, qsizetype i) {
  input.remove(i, 1);
  if (i < pos) --pos;
}
}  // namespace

void MakeOneLine(QString& input, int& pos) {
  for (qsizetype i = input.indexOf("\r\n"); i >= 0; i = input.indexOf("\r\n", i)) Drop(input, pos, i);
  for (QChar& c : input)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  for (qsizetype i = 0; i < input.size();) {
    const char16_t c = input[i].unicode();
    if (c < 0x20 || c == 0x7F)
      Drop(input, pos, i);
    else
      ++i;
  }
}

QValidator::State TTypedLength::validate(QString& input, int& pos) const {
  if (showing_) return Acceptable;
  // No record field holds a control character (a Ctrl+Z even ends the file for its reader).
  MakeOneLine(input, pos);
  for (qsizetype i = 0; i < input.size();) {
    if (refused_.contains(input[i]))
      Drop(input, pos, i);
    else
      ++i;
  }
  const int excess = int(input.size()) - allowed_;
  if (excess <= 0) return Acceptable;
  if (pos < excess) return Invalid;
  input.remove(pos - excess, excess);
  pos -= excess;
  return Acceptable;
}

void TTypedLength::Show(QLineEdit* edit, const QString& text) {
  auto* v = dynamic_cast<TTypedLength*>(const_cast<QValidator*>(edit->validator()));
  if (!v) return edit->setText(text);
  v->allowed_ = std::max(v->limit_, int(text.size()));
  v->showing_ = true;
  edit->setText(text);
  v->showing_ = false;
}

void LimitTyping(QLineEdit* edit, int limit, const QString& refused) {
  edit->setValidator(new TTypedLength(edit, limit, refused));
}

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

// The characters of a text: a surrogate pair is one.
int Characters(const QString& s) {
  int n = 0;
  for (qsizetype i = 0; i < s.size(); ++i, ++n)
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
  return n;
}

void MakeOneLine(QString& input, int& pos) {
  for (qsizetype i = input.indexOf("\r\n"); i >= 0; i = input.indexOf("\r\n", i)) Drop(input, pos, i);
  for (QChar& c : input)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  for (qsizetype i = 0; i < input.size();) {
    const char16_t c = input[i].unicode();
    if (c < 0x20 || c == 0x7F) {
      Drop(input, pos, i);
    } else if (input[i].isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate()) {
      i += 2;
    } else if (input[i].isSurrogate()) {
      Drop(input, pos, i);  // half a character, which no file can hold
    } else {
      ++i;
    }
  }
}

QValidator::State TTypedLength::validate(QString& input, int& pos) const {
  if (showing_) return Acceptable;
  // No record field holds a control character (a Ctrl+Z even ends the file for its reader).
  MakeOneLine(input, pos);
  for (qsizetype i = 0; i < input.size();) {
    if (refused_.contains(input[i])) Drop(input, pos, i);
    else ++i;
  }
  // The limit counts characters, so a character beyond the 16-bit range is cut whole or kept whole.
  int excess = Characters(input) - allowed_;
  if (excess <= 0) return Acceptable;
  qsizetype from = pos;
  for (; excess > 0 && from > 0; --excess) {
    --from;
    if (from > 0 && input[from].isLowSurrogate() && input[from - 1].isHighSurrogate()) --from;
  }
  if (excess > 0) return Invalid;
  input.remove(from, pos - from);
  pos = int(from);
  return Acceptable;
}

void TTypedLength::Show(QLineEdit* edit, const QString& text) {
  auto* v = dynamic_cast<TTypedLength*>(const_cast<QValidator*>(edit->validator()));
  if (!v) return edit->setText(text);
  v->allowed_ = std::max(v->limit_, Characters(text));
  v->showing_ = true;
  edit->setText(text);
  v->showing_ = false;
}

void LimitTyping(QLineEdit* edit, int limit, const QString& refused) {
  edit->setValidator(new TTypedLength(edit, limit, refused));
}

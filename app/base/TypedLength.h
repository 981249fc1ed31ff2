#pragma once
// The typing rules of the one-line record fields (the EPD window's fields, the Save as EPD dialog's).
#include <QString>
#include <QValidator>

class QLineEdit;

// A length limit on what the user types, in characters (one beyond the 16-bit range, an emoji, counts once: it
// is kept or cut whole). A text the window puts into the field is shown whole; the user may shorten or change
// it, but typing or pasting never makes it longer than the limit or than the text was when shown: what would go
// beyond is cut from the inserted text, as a maximum length does. Characters the field cannot hold (control
// characters, half a surrogate pair, and Refused) are dropped from what is typed or pasted, but a pasted line
// break (CR LF, CR or LF) or tab becomes one blank, as the field has one line.
class TTypedLength : public QValidator {
 public:
  TTypedLength(QLineEdit* edit, int limit, QString refused);
  State validate(QString& input, int& pos) const override;
  // Shows Text whole in the field.
  static void Show(QLineEdit* edit, const QString& text);

 private:
  int limit_, allowed_;
  QString refused_;
  bool showing_ = false;
};

// What the record fields refuse besides control characters: nothing escapes a double quote in a description,
// and a ";" or a double quote would end the best move's operand.
inline const QString DescriptionRefused = QStringLiteral("\"");
inline const QString BestMoveRefused = QStringLiteral(";\"");

// What a one-line field makes of a text given to it: a line break (CR LF, CR or LF) or a tab becomes one blank,
// any other control character is dropped, and so is half of a surrogate pair. Pos, a cursor in the text, stays
// before the same character.
void MakeOneLine(QString& input, int& pos);

// The characters of a text: a surrogate pair counts once.
int Characters(const QString& s);

// Puts a TTypedLength on the field.
void LimitTyping(QLineEdit* edit, int limit, const QString& refused = {});

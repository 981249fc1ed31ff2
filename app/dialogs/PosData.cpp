// The position dialog of Save as EPD.
#include "app/dialogs/PosData.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/base/MainWindow.h"
#include "app/base/TypedLength.h"
#include "board/QXChessBrd.h"
#include "chess/QXEpd.h"
#include "platform/Files.h"
#include "platform/qt/QtHelp.h"

namespace {

// A record field: what is typed is bounded by the length, line breaks become blanks so the record stays on its
// line, and neither control characters nor Refused can be typed or pasted.
QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength, const QString& refused = {}) {
  // The edit is parented at once, so the group box owns and deletes it.
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  // setMaxLength covers typing, and LimitTyping holds the same bound for pastes while keeping out
  // control characters and the refused characters.
  LimitTyping(e, maxLength, refused);
  return e;
}

// Each box gets its F1 help topic here, so callers need not set it separately.
QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, int help) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(name);
  platform::SetHelpContext(c, help);
  return c;
}

// Every text copied into the EPD line is passed as UTF-8 through this.
std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// All controls are built here, and Prepare fills them before each showing; Confirmed stays false
// unless OK is pressed.
TfrmPosData::TfrmPosData(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPosData");
  setWindowTitle("Save as EPD");
  // The flags add the context help button, which the help topics set on each control answer to.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowContextHelpButtonHint);

  grpPosInfo = new QGroupBox("Position Info:", this);
  grpPosInfo->setObjectName("grpPosInfo");
  lblGameId = new QLabel("&Game id:", grpPosInfo);
  edtGameId = MakeEdit(grpPosInfo, "edtGameId", 28, DescriptionRefused);
  platform::SetHelpContext(edtGameId, 41000);
  lblGameId->setBuddy(edtGameId);
  chkWhiteToMove = MakeCheck(grpPosInfo, "chkWhiteToMove", "&White to Move", 41010);

  grpCastling = new QGroupBox("Allowed Castling:", grpPosInfo);
  grpCastling->setObjectName("grpCastling");
  chkWhiteKingSide = MakeCheck(grpCastling, "chkWhiteKingSide", "White King Side", 41020);
  chkWhiteQueenSide = MakeCheck(grpCastling, "chkWhiteQueenSide", "White Queen Side", 41030);
  chkBlackKingSide = MakeCheck(grpCastling, "chkBlackKingSide", "Black King Side", 41040);
  chkBlackQueenSide = MakeCheck(grpCastling, "chkBlackQueenSide", "Black Queen Side", 41050);
  auto* castling = new QGridLayout(grpCastling);
  castling->addWidget(chkWhiteKingSide, 0, 0);
  castling->addWidget(chkWhiteQueenSide, 0, 1);
  castling->addWidget(chkBlackKingSide, 1, 0);
  castling->addWidget(chkBlackQueenSide, 1, 1);

  // The square edit stays disabled until the box is ticked, and the toggled connection keeps it in
  // step both ways.
  chkEnPassant = MakeCheck(grpPosInfo, "chkEnPassant", "&En Passent on:", 41060);
  edtEnPassant = MakeEdit(grpPosInfo, "edtEnPassant", 2);
  platform::SetHelpContext(edtEnPassant, 41070);
  edtEnPassant->setEnabled(false);
  edtEnPassant->setMaximumWidth(40);
  connect(chkEnPassant, &QCheckBox::toggled, edtEnPassant, &QWidget::setEnabled);

  lblBestMove = new QLabel("&Best Move:", grpPosInfo);
  edtBestMove = MakeEdit(grpPosInfo, "edtBestMove", 14, BestMoveRefused);
  platform::SetHelpContext(edtBestMove, 41080);
  lblBestMove->setBuddy(edtBestMove);

  auto* info = new QGridLayout(grpPosInfo);
  info->addWidget(lblGameId, 0, 0);
  info->addWidget(edtGameId, 0, 1, 1, 2);
  info->addWidget(chkWhiteToMove, 1, 0, 1, 3);
  info->addWidget(grpCastling, 2, 0, 1, 3);
  info->addWidget(chkEnPassant, 3, 0);
  info->addWidget(edtEnPassant, 3, 1, Qt::AlignLeft);
  info->addWidget(lblBestMove, 4, 0);
  info->addWidget(edtBestMove, 4, 1, 1, 2);

  btnOK = new QPushButton("&OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  platform::SetHelpContext(btnOK, 41090);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  platform::SetHelpContext(btnCancel, 41100);
  // Confirmed is set before accept, so the caller can read it as soon as exec returns.
  connect(btnOK, &QPushButton::clicked, this, [this]() {
    Confirmed = true;
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grpPosInfo);
  layout->addLayout(buttons);
  // The fixed-size constraint makes the window exactly as large as its layout needs and stops the
  // user resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed border
}

// This must run before each showing, since EPDLine reads Placement and the boxes set here.
void TfrmPosData::Prepare(const TqxChessBrd& board) {
  chkWhiteToMove->setChecked(true);
  // Squares are given as file and rank from 0, so (4, 0) is e1 and (7, 7) is h8.
  auto at = [&board](int file, int rank) { return board.PieceAt(TPoint(file, rank)); };
  // Each square is compared with the one piece code that the king, or later the rook, must have
  // there; any other content, empty included, fails the test.
  const bool whiteKing = at(4, 0) == 1, blackKing = at(4, 7) == 7;
  struct Box {
    QCheckBox* box;
    bool home;
  };
  for (const Box& b :
       {Box{chkWhiteKingSide, whiteKing && at(7, 0) == 5}, Box{chkWhiteQueenSide, whiteKing && at(0, 0) == 5},
        Box{chkBlackKingSide, blackKing && at(7, 7) == 11}, Box{chkBlackQueenSide, blackKing && at(0, 7) == 11}}) {
    b.box->setChecked(b.home);
    // A right that the position cannot have is both cleared and disabled, so the user cannot tick
    // it.
    b.box->setEnabled(b.home);
  }
  // GetFENPlacement appends to Placement, so the text of an earlier Prepare is cleared first.
  Placement.clear();
  board.GetFENPlacement(Placement);
}

// Example: white to move, all four rights, no en passant, best move text "e4 e5" and id "x" give
// the placement followed by w KQkq - bm e4; id "x"; and with neither move nor id it ends in -;.
std::string TfrmPosData::EPDLine(const TqxChessBrd& board) const {
  const bool white = chkWhiteToMove->isChecked();
  std::string s = Placement + (white ? " w " : " b ");
  std::string rights;
  if (chkWhiteKingSide->isChecked()) rights += 'K';
  if (chkWhiteQueenSide->isChecked()) rights += 'Q';
  if (chkBlackKingSide->isChecked()) rights += 'k';
  if (chkBlackQueenSide->isChecked()) rights += 'q';
  // FEN writes a lone dash when no side may castle.
  s += rights.empty() ? "-" : rights;
  s += ' ';
  std::string ep = "-";
  const QString text = edtEnPassant->text();
  // Anything but exactly two characters, or an unticked box, leaves the square as "-".
  if (chkEnPassant->isChecked() && text.size() == 2) {
    // Only the file letter is lowercased, so "E6" is written as e6, while the rank digit must be
    // typed as it is.
    const char16_t f = text[0].toLower().unicode(), r = text[1].unicode();
    if (f >= u'a' && f <= u'h') {
      const int file = f - u'a';
      // With white to move the square must be on rank 6, with the black pawn that made the double
      // step just below it on rank index 4. For e6 that is square (4, 4). With black to move the
      // square must be on rank 3, with the pawn on rank index 3.
      const bool pawn =
          white ? r == u'6' && board.PieceAt(TPoint(file, 4)) == 12 : r == u'3' && board.PieceAt(TPoint(file, 3)) == 6;
      if (pawn) ep = {char(f), char(r)};
    }
  }
  s += ep;
  const QString best = edtBestMove->text().trimmed();
  // Only the first word is kept: "Nf3 Nc6" gives " bm Nf3".
  if (!best.isEmpty()) s += " bm " + Utf8(best.left(best.indexOf(' ') < 0 ? best.size() : best.indexOf(' ')));
  const QString id = edtGameId->text().trimmed();
  // The id goes in as typed between quotes; the edit's refused characters keep what it may hold.
  if (!id.isEmpty()) s += "; id \"" + Utf8(id) + "\"";
  return s + ";";
}

void TfrmPosData::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The dialog is centred over its parent only after the base show has sized it.
  if (QWidget* main = parentWidget()) CentreOver(*this, *main);
}

platform::TFileStamp AppendEPDLine(const std::string& path, const std::string& line, platform::TFileStamp* before) {
  // Appended to the file as it is when the line is written: should another program write it between the
  // read and the write, the line goes after what that program wrote, which stays.
  for (int attempt = 0;; ++attempt) {
    std::string data;
    const int code = platform::ReadWholeFile(path, data);
    platform::TFileStamp read = platform::TFileStamp::Of(data);
    // Code 2 from ReadWholeFile stands for a missing file; it becomes an empty file whose stamp is
    // Absent. Any other nonzero code is raised as an error.
    if (code == 2) {
      data.clear();  // a new file
      read = platform::TFileStamp::Absent();
    } else if (code != 0) {
      throw platform::EInOutError(code, platform::FileErrorText(code));
    }
    try {
      const platform::TFileStamp written =
          platform::WriteFileAtomic(path, EPDWithLineAdded(std::move(data), line), 0666, read);
      // Before is written only after the write succeeds, so a thrown error leaves it untouched.
      if (before) *before = read;
      return written;
    } catch (const platform::EFileChanged&) {
      if (attempt >= 20) throw;
    }
  }
}

#pragma once
// The position dialog of Save as EPD: game id, side to move, castling rights, en passant square and best
// move of the position on the board, and the EPD line they make.
#include <QDialog>
#include <string>

#include "platform/Files.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TqxChessBrd;

class TfrmPosData : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPosData(QWidget* parent = nullptr);

  // White to move checked; each castling box checked and enabled exactly while its king and rook stand on
  // their home squares (crosses and dots count as empty); the placement taken from the board.
  void Prepare(const TqxChessBrd& board);
  // The record line (without its line break) from the placement and the controls; the en passant square
  // is kept only when the pawn that made the double step stands on the board.
  std::string EPDLine(const TqxChessBrd& board) const;

  bool Confirmed = false;  // set when OK closes the dialog
  std::string Placement;   // the board's FEN piece placement

  QGroupBox* grpPosInfo = nullptr;
  QLabel* lblGameId = nullptr;
  QLineEdit* edtGameId = nullptr;
  QCheckBox* chkWhiteToMove = nullptr;
  QGroupBox* grpCastling = nullptr;
  QCheckBox* chkWhiteKingSide = nullptr;
  QCheckBox* chkWhiteQueenSide = nullptr;
  QCheckBox* chkBlackKingSide = nullptr;
  QCheckBox* chkBlackQueenSide = nullptr;
  QCheckBox* chkEnPassant = nullptr;
  QLineEdit* edtEnPassant = nullptr;
  QLabel* lblBestMove = nullptr;
  QLineEdit* edtBestMove = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Appends one line and a CR LF to an EPD file (created when missing), starting on a new line when the file
// lacks a final line break, and before the file's end-of-file mark when it has one. The whole file is replaced
// atomically, so a failed write leaves it as it was; should another program write the file meanwhile, the line
// is added to what it wrote. File errors raise platform::EInOutError. Returns what the file holds now; Before, when
// given, gets what it held just before (the file the line was added to).
platform::TFileStamp AppendEPDLine(const std::string& path, const std::string& line,
                                   platform::TFileStamp* before = nullptr);

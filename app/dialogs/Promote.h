#pragma once
// The promotion dialog: which piece a pawn that reaches the last rank becomes.
#include <QDialog>

class QGroupBox;
class QToolButton;
class QPushButton;
class TqxChessBrd;

class TfrmPromote : public QDialog {
  Q_OBJECT
 public:
  // The board draws the four glyphs.
  TfrmPromote(TqxChessBrd& board, QWidget* parent = nullptr);

  int Piece = 2;          // on entry the queen code of the promoting side, on exit the chosen piece
  bool Cancelled = true;  // false only when a piece button closed the dialog

  QGroupBox* grpPromote = nullptr;
  QToolButton* btnQueen = nullptr;
  QToolButton* btnBishop = nullptr;
  QToolButton* btnKnight = nullptr;
  QToolButton* btnRook = nullptr;
  QPushButton* btnCancel = nullptr;

  // Centres the dialog over the main window and draws the glyphs of Piece .. Piece + 3.
  void FormShow();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TqxChessBrd& board_;
};

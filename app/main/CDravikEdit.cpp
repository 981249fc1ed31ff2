// The main window's board editing commands: piece buttons, keys, the Board menu, the board pop-up, the
// board's events, Undo and Redo. Every command that changes the diagram ends with EditEnding.
#include <QApplication>
#include <QColorDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QMenu>
#include <QImage>
#include <QPixmap>
#include <QToolButton>

#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/dialogs/Promote.h"
#include "app/base/uUndoList.h"
#include "board/BoardWidget.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Graphics.h"
#include "platform/qt/QtServices.h"

// Each glyph is drawn on red, which then becomes the transparent part of the button's icon.
void TfrmCDravik::BuildPieceButtonGlyphs() {
  // One 32 by 32 bitmap serves all twelve piece codes; each pass refills it with red first, so
  // nothing of the previous piece is left under the next one.
  TBitmap glyph(32, 32);
  for (int code = 1; code <= 12; ++code) {
    TCanvas& canvas = glyph.Canvas();
    const TColor saved = canvas.Brush.Color;
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(0, 0, 32, 32));
    canvas.Brush.Color = saved;
    qxChessBrd1->DrawPieceGlyph(code, glyph);
    // ARGB32 gives every pixel a 32-bit QRgb with an alpha byte, so each scan line can be read as
    // an array of QRgb and a pixel can be made fully transparent.
    QImage image = glyph.ToQImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      // The mask drops the alpha byte: 0xFFFF0000 & 0xFFFFFF is 0xFF0000, so that pixel becomes 0
      // (transparent black), while a pixel with any green or blue in it stays.
      for (int x = 0; x < image.width(); ++x)
        if ((line[x] & 0xFFFFFF) == 0xFF0000) line[x] = 0;
    }
    // Piece code 1 goes to SpeedButtons[0] and code 12 to SpeedButtons[11], so the list needs at
    // least twelve buttons.
    SpeedButtons[code - 1]->setIcon(QIcon(QPixmap::fromImage(image)));
  }
}

// Puts the piece on every selected square.
void TfrmCDravik::PieceButtonClick(int piece) {
  qxChessBrd1->SetFocusedPiece(piece);
  EditEnding();
}

// Undo and Redo restore the board, header and footer from the list's snapshots; they do not call
// EditEnding.
void TfrmCDravik::mnuEditUndoClick() { UndoList->Undo(*qxChessBrd1, BoardSettings.Header, BoardSettings.Footer); }

void TfrmCDravik::mnuEditRedoClick() { UndoList->Redo(*qxChessBrd1, BoardSettings.Header, BoardSettings.Footer); }

void TfrmCDravik::qxChessBrd1Move(TPoint, TPoint, int) { EditEnding(); }

void TfrmCDravik::qxChessBrd1FocusChange() { EditEnding(); }

// ---- The selection ----

namespace {
// Preset n (1..4) of the highlight colours.
void Preset(int n, TColor& color, bool& merge) {
  // Any n other than 1, 2 or 3 falls to preset 4: 0 or 7 gives HLColor4 and HLMerge4.
  const TBoardSettings& s = BoardSettings;
  switch (n) {
    case 1: color = s.HLColor1, merge = s.HLMerge1; break;
    case 2: color = s.HLColor2, merge = s.HLMerge2; break;
    case 3: color = s.HLColor3, merge = s.HLMerge3; break;
    default: color = s.HLColor4, merge = s.HLMerge4; break;
  }
}

// The colour dialog, starting at its last colour; false on Cancel.
bool ChooseColor(QColorDialog& dialog, TColor& color) {
  // The colour starts as the dialog's current one, which is the colour chosen last time.
  color = platform::FromQColor(dialog.currentColor());
  // The dialog shows the ordinary pointer, not the command's hourglass.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const bool ok = platform::Dialogs().ExecColor(dialog, color);
  QApplication::restoreOverrideCursor();
  return ok;
}
}  // namespace

void TfrmCDravik::mnuBrdDefectClick() {
  qxChessBrd1->SwapFocusedColours();
  EditEnding();
}

void TfrmCDravik::mnuBrdDeleteClick() {
  qxChessBrd1->SetFocusedPiece(0);
  EditEnding();
}

void TfrmCDravik::mnuBrdWKClick(int piece) {
  qxChessBrd1->SetFocusedPiece(piece);
  EditEnding();
}

void TfrmCDravik::mnuBrdHLClearClick() {
  qxChessBrd1->ClearFocusedHighlights();
  EditEnding();
}

void TfrmCDravik::mnuBrdHLMergeClick() {
  qxChessBrd1->SetFocusedMerged(true);
  EditEnding();
}

void TfrmCDravik::mnuBrdHLUnmergeClick() {
  qxChessBrd1->SetFocusedMerged(false);
  EditEnding();
}

// The preset's own merge flag is applied; the third argument false differs from the pop-up's
// custom colour, which keeps each square's flag.
void TfrmCDravik::mnuBrdHLSettingClick(int preset) {
  TColor color;
  bool merge;
  Preset(preset, color, merge);
  qxChessBrd1->HighlightFocused(color, merge, false);
  EditEnding();
}

void TfrmCDravik::mnuBrdHLCustomColorClick() {
  HourGlass wait;
  TColor color;
  // Cancel returns before EditEnding, so the board is untouched and the command ends with no edit.
  if (!ChooseColor(*ColorDialog1, color)) return;
  qxChessBrd1->HighlightFocused(color, false, false);
  EditEnding();
}

// Selecting and unselecting change no pieces or highlights, and neither calls EditEnding.
void TfrmCDravik::mnuBrdSelAllClick() { qxChessBrd1->FocusAll(); }

void TfrmCDravik::mnuBrdUnselAllClick() {
  qxChessBrd1->UnfocusAll();
  qxChessBrd1->Redraw();
}

// ---- The whole board ----

void TfrmCDravik::spbClearBoardClick() {
  HourGlass wait;
  // The selection is dropped first, so no square stays selected on the emptied board.
  qxChessBrd1->UnfocusAll();
  qxChessBrd1->ClearPieces();
  qxChessBrd1->Redraw();
  EditEnding();
}

void TfrmCDravik::spbStartPosClick() {
  // Does nothing unless HoldsFocus() returns true.
  if (!HoldsFocus()) return;
  qxChessBrd1->UnfocusAll();
  qxChessBrd1->SetStartPosition();
  qxChessBrd1->Redraw();
  EditEnding();
}

void TfrmCDravik::mnuBrdSwitchClick() {
  if (!HoldsFocus()) return;
  // Any view other than vwBlackUnder becomes vwBlackUnder, and vwBlackUnder becomes vwWhiteUnder.
  qxChessBrd1->SetView(qxChessBrd1->GetView() == vwBlackUnder ? vwWhiteUnder : vwBlackUnder);
  EditEnding();
}

void TfrmCDravik::mnuBrdStyleClick(TPieceStyle style) {
  HourGlass wait;
  qxChessBrd1->SetPieceStyle(style);
  EditEnding();
}

// ---- The right-clicked square; a selected square hands over to the selection's command ----

void TfrmCDravik::popDefectClick() {
  // On a selected square the Board menu's command runs for the whole selection, EditEnding
  // included, and this one stops.
  if (PopupFocused) return mnuBrdDefectClick();
  qxChessBrd1->SwapPieceColour(PopupSquare);
  qxChessBrd1->Redraw();
  EditEnding();
}

void TfrmCDravik::popDeleteClick() {
  if (PopupFocused) return mnuBrdDeleteClick();
  // Piece code 0 empties the square, as Delete and Backspace do for the selection.
  qxChessBrd1->SetPiece(PopupSquare.X, PopupSquare.Y, 0);
  qxChessBrd1->Redraw();
  EditEnding();
}

void TfrmCDravik::popWKClick(int piece) {
  if (PopupFocused) return mnuBrdWKClick(piece);
  qxChessBrd1->SetPiece(PopupSquare.X, PopupSquare.Y, piece);
  qxChessBrd1->Redraw();
  EditEnding();
}

void TfrmCDravik::popHLClearClick() {
  if (PopupFocused) return mnuBrdHLClearClick();
  qxChessBrd1->ClearHighlight(PopupSquare);
  EditEnding();
}

void TfrmCDravik::popHLMergeClick() {
  if (PopupFocused) return mnuBrdHLMergeClick();
  qxChessBrd1->SetMerged(PopupSquare, true);
  EditEnding();
}

void TfrmCDravik::popHLUnmergeClick() {
  if (PopupFocused) return mnuBrdHLUnmergeClick();
  qxChessBrd1->SetMerged(PopupSquare, false);
  EditEnding();
}

void TfrmCDravik::popHLSettingClick(int preset) {
  if (PopupFocused) return mnuBrdHLSettingClick(preset);
  TColor color;
  bool merge;
  Preset(preset, color, merge);
  qxChessBrd1->HighlightSquare(color, merge, false, PopupSquare);
  EditEnding();
}

// Unlike the Board menu's, this one keeps each square's merge flag, also on the selection.
void TfrmCDravik::popHLCustomColorClick() {
  HourGlass wait;
  TColor color;
  if (!ChooseColor(*ColorDialog1, color)) return;
  if (PopupFocused) qxChessBrd1->HighlightFocused(color, false, true);
  else qxChessBrd1->HighlightSquare(color, false, true, PopupSquare);
  EditEnding();
}

void TfrmCDravik::popSelectClick() {
  // Adds the square to the selection, or takes it out if it is already in it.
  qxChessBrd1->ToggleFocus(PopupSquare);
  qxChessBrd1->Redraw();
}

void TfrmCDravik::popUnAllClick() {
  qxChessBrd1->UnfocusAll();
  qxChessBrd1->Redraw();
}

// ---- Board events ----

// With a piece button down, a click puts that piece on the square; the button stays down.
void TfrmCDravik::qxChessBrd1LeftClick(TPoint square, bool, bool, bool, int, int, int) {
  // A negative coordinate is a click off the squares; while messages are being pumped, no second
  // command starts.
  if (square.X < 0 || square.Y < 0 || pumping_ > 0) return;
  QToolButton* down = nullptr;
  // The first checked button in SpeedButtons decides the piece.
  for (QToolButton* b : SpeedButtons)
    if (b->isChecked()) {
      down = b;
      break;
    }
  if (!down) return;
  // The piece code is read from the button's "tag" property.
  qxChessBrd1->SetPiece(square.X, square.Y, down->property("tag").toInt());
  qxChessBrd1->Redraw();
  // The board shows the new piece before the snapshot is taken.
  if (!PumpMessages()) return;
  EditEnding();
}

// Remembers the square and its state as the board reported them, then opens the pop-up at the click.
void TfrmCDravik::qxChessBrd1RightClick(TPoint square, bool focused, bool highLighted, bool merged, int piece, int x,
                                        int y) {
  // The pop commands read these later: PopupFocused decides whether they act on the selection or
  // on this square alone.
  PopupSquare = square;
  PopupFocused = focused;
  PopupHighlighted = highLighted;
  PopupMerged = merged;
  PopupPiece = piece;
  // x and y are relative to boardView, so they are mapped to screen coordinates for the menu.
  popBoard->popup(boardView->mapToGlobal(QPoint(x, y)));
}

// With a piece button down, a press places a piece instead of starting a move.
void TfrmCDravik::qxChessBrd1MouseDown() { qxChessBrd1->SetMove(!AnyPieceButtonDown()); }

void TfrmCDravik::qxChessBrd1Promotion(int& promPiece, bool& cancel) {
  // Cancelled starts true, so a dialog closed without confirming reports a cancel; promPiece goes
  // in as the proposal and comes back as the choice.
  auto dialog = std::make_unique<TfrmPromote>(*qxChessBrd1, this);
  dialog->Piece = promPiece;
  dialog->Cancelled = true;
  dialog->exec();
  promPiece = dialog->Piece;
  cancel = dialog->Cancelled;
}

// ---- Keys ----

void TfrmCDravik::FormKeyPress(QChar key) {
  // A character's position picks its code: 'K' gives 1, 'p' gives 12, 'X' gives 13 and 'o' gives
  // 16; only the first 16 characters are looked at.
  static const char kPieces[] = "KQBNRPkqbnrpXOxo";
  static const int kCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const char16_t c = key.unicode();
  int code = -1;
  // Backspace gives code 0, which empties the selected squares.
  if (c == u'\b') code = 0;
  else if (c != u' ')
    for (int i = 0; i < 16; ++i)
      if (c == char16_t(kPieces[i])) code = kCodes[i];
  // Keys outside the table, and not space, return before the hourglass shows.
  if (code < 0 && c != u' ') return;
  HourGlass wait;
  // Space only drops the selection, yet still ends with EditEnding.
  if (c == u' ') {
    qxChessBrd1->UnfocusAll();
    qxChessBrd1->Redraw();
  } else {
    qxChessBrd1->SetFocusedPiece(code);
  }
  EditEnding();
}

void TfrmCDravik::FormKeyDown(int key) {
  // Delete empties the selection like Backspace; UpdateKeyIndicators runs after every key, handled
  // or not.
  if (key == Qt::Key_Delete) {
    qxChessBrd1->SetFocusedPiece(0);
    EditEnding();
  }
  UpdateKeyIndicators();
}

void TfrmCDravik::keyPressEvent(QKeyEvent* e) {
  FormKeyDown(e->key());
  const QString text = e->text();
  // FormKeyDown always runs first; FormKeyPress gets only a single character typed without Ctrl or
  // Alt, so Ctrl+K places no king.
  if (text.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) FormKeyPress(text[0]);
  e->accept();
}

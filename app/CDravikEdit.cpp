// The main window's board editing commands: piece buttons, the Board menu, the board pop-up, the board's
// events, Undo and Redo. Every command that changes the diagram ends with EditEnding. The handlers left empty
// here are filled in with the board editing commands.
#include <QIcon>
#include <QMenu>
#include <QImage>
#include <QPixmap>
#include <QToolButton>

#include "app/CDravik.h"
#include "app/GenUtil.h"
#include "app/uUndoList.h"
#include "board/BoardWidget.h"
#include "platform/qt/Graphics.h"

// Each glyph is drawn on red, which then becomes the transparent part of the button's icon.
void TfrmCDravik::BuildPieceButtonGlyphs() {
  TBitmap glyph(32, 32);
  for (int code = 1; code <= 12; ++code) {
    TCanvas& canvas = glyph.Canvas();
    const TColor saved = canvas.Brush.Color;
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(0, 0, 32, 32));
    canvas.Brush.Color = saved;
    qxChessBrd1->DrawPieceGlyph(code, glyph);
    QImage image = glyph.ToQImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if ((line[x] & 0xFFFFFF) == 0xFF0000) line[x] = 0;
    }
    SpeedButtons[code - 1]->setIcon(QIcon(QPixmap::fromImage(image)));
  }
}

void TfrmCDravik::PieceButtonClick(int) {}

void TfrmCDravik::mnuEditUndoClick() { UndoList->Undo(*qxChessBrd1, BoardSettings.Header, BoardSettings.Footer); }

void TfrmCDravik::mnuEditRedoClick() { UndoList->Redo(*qxChessBrd1, BoardSettings.Header, BoardSettings.Footer); }

void TfrmCDravik::qxChessBrd1Move(TPoint, TPoint, int) { EditEnding(); }

void TfrmCDravik::qxChessBrd1FocusChange() { EditEnding(); }

void TfrmCDravik::mnuBrdDefectClick() {}
void TfrmCDravik::mnuBrdDeleteClick() {}
void TfrmCDravik::mnuBrdWKClick(int) {}
void TfrmCDravik::mnuBrdHLClearClick() {}
void TfrmCDravik::mnuBrdHLMergeClick() {}
void TfrmCDravik::mnuBrdHLUnmergeClick() {}
void TfrmCDravik::mnuBrdHLSettingClick(int) {}
void TfrmCDravik::mnuBrdHLCustomColorClick() {}
void TfrmCDravik::mnuBrdSelAllClick() {}
void TfrmCDravik::mnuBrdUnselAllClick() {}
void TfrmCDravik::spbClearBoardClick() {}
void TfrmCDravik::spbStartPosClick() {}
void TfrmCDravik::mnuBrdSwitchClick() {}
void TfrmCDravik::mnuBrdStyleClick(TPieceStyle) {}
void TfrmCDravik::popDefectClick() {}
void TfrmCDravik::popDeleteClick() {}
void TfrmCDravik::popWKClick(int) {}
void TfrmCDravik::popHLClearClick() {}
void TfrmCDravik::popHLMergeClick() {}
void TfrmCDravik::popHLUnmergeClick() {}
void TfrmCDravik::popHLSettingClick(int) {}
void TfrmCDravik::popHLCustomColorClick() {}
void TfrmCDravik::popSelectClick() {}
void TfrmCDravik::popUnAllClick() {}
void TfrmCDravik::qxChessBrd1LeftClick(TPoint, bool, bool, bool, int, int, int) {}
// Remembers the square and its state as the board reported them, then opens the pop-up at the click.
void TfrmCDravik::qxChessBrd1RightClick(TPoint square, bool focused, bool highLighted, bool merged, int piece, int x,
                                        int y) {
  PopupSquare = square;
  PopupFocused = focused;
  PopupHighlighted = highLighted;
  PopupMerged = merged;
  PopupPiece = piece;
  popBoard->popup(boardView->mapToGlobal(QPoint(x, y)));
}
void TfrmCDravik::qxChessBrd1Promotion(int&, bool&) {}

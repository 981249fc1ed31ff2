// Rendering of the diagram and the piece images.
// Placeholder bodies until the renderer is in; they draw nothing.
#include "board/QXChessBrd.h"

void TqxChessBrd::CreateRenderObjects() {}
void TqxChessBrd::Paint(TCanvas& Canvas) {}
void TqxChessBrd::DrawTo(TBitmap& Bitmap, int X, int Y) {}
void TqxChessBrd::DrawPieceGlyph(int Piece, TBitmap& Bitmap) {}
void TqxChessBrd::BuildPieceImages() {}
void TqxChessBrd::DrawSquare(TCanvas& Canvas, const TPoint& Sq) {}
void TqxChessBrd::RenderBoard() {}
void TqxChessBrd::DrawPlainSquare(TCanvas& Canvas, const TPoint& Sq) {}
void TqxChessBrd::DrawShadedSquare(TCanvas& Canvas, const TPoint& Sq) {}
void TqxChessBrd::PrepareSquareBackground(bool Light) {}
void TqxChessBrd::ApplyHighlight(TColor Color, bool Merged) {}
void TqxChessBrd::DrawFocusFrame(TCanvas& Canvas, int Left, int Top) {}
void TqxChessBrd::DrawShadingHatch(TBitmap& Image, TColor Key, TShading Shading) {}
void TqxChessBrd::HatchLine(TBitmap& Image, const TBitmap& Original, TColor Key, TPoint Start, int dx, int dy) {}
void TqxChessBrd::FillWorkBitmap(TBitmap& Image, TColor Color) {}

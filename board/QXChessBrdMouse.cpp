// Mouse input and piece dragging.
// Placeholder bodies until the mouse handling is in; a press hits no square.
#include "board/QXChessBrd.h"

void TqxChessBrd::SquareAt(int X, int Y, TPoint& Sq) const { Sq = TPoint(-1, -1); }
void TqxChessBrd::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {}
void TqxChessBrd::MouseMove(TShiftState Shift, int X, int Y) {}
void TqxChessBrd::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {}
void TqxChessBrd::Click() {}
void TqxChessBrd::DragOver(void* Source, int X, int Y, TDragState State, bool& Accept) {}
void TqxChessBrd::DragDrop(void* Source, int X, int Y) {}
void TqxChessBrd::DragCanceled() {}

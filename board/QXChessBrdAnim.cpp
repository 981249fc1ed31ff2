// Move animation.
// Placeholder bodies until the animation is in; they do nothing.
#include "board/QXChessBrd.h"

void TqxChessBrd::AnimateMove(const TBoardMove& Move) {}
void TqxChessBrd::AnimateMoveBack(const TBoardMove& Move, int CapturedPiece) {}

#pragma once
// One move: made by the move parser and legality check, kept in each position of a game, played by the
// board's move animation.
#include <cstdint>

struct TBoardMove {
  int32_t Piece = 0;           // code 1..12 of the moving piece, colour included
  bool Captured = false;       // the move text marks a capture ("x")
  int32_t PromotionPiece = 0;  // coloured code of the piece promoted to; 0 for none
  bool EnPassant = false;      // captures en passant (set by the legality check)
  char CheckMark = ' ';        // ' ', '+' or '#'
  int32_t FromFile = -1;       // -1 when not given
  int32_t FromRank = -1;
  int32_t ToFile = 0;
  int32_t ToRank = 0;
};

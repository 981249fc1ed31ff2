#pragma once
// One move: made by the move parser and legality check, kept in each position of a game, played by the
// board's move animation. A new record is all zero.
#include <cstdint>

struct TBoardMove {
  int32_t Piece = 0;           // code 1..12 of the moving piece, colour included
  bool Captured = false;       // the move text marks a capture ("x")
  int32_t PromotionPiece = 0;  // coloured code of the piece promoted to; 0 for none
  bool EnPassant = false;      // captures en passant (set by the legality check)
  char CheckMark = 0;          // ' ', '+' or '#' once parsed
  int32_t FromFile = 0;        // -1 when the move text does not give it
  int32_t FromRank = 0;
  int32_t ToFile = 0;
  int32_t ToRank = 0;
};

#pragma once
// Test helper: a position as FEN-like text, for comparing whole positions in one line.
#include <string>

#include "chess/Chess.h"

namespace chesstest {

// Placement, side, castling and en passant fields as FEN writes them.
inline std::string PositionFields(const TChessPosition& p) {
  static const char kChars[] = " KQBNRPkqbnrp";
  std::string s;
  for (int r = 7; r >= 0; --r) {
    int empty = 0;
    for (int f = 0; f < 8; ++f) {
      int code = p.Squares[f][r];
      if (code == 0) {
        ++empty;
        continue;
      }
      if (empty) s += char('0' + empty);
      empty = 0;
      s += (code >= 1 && code <= 12) ? kChars[code] : '?';
    }
    if (empty) s += char('0' + empty);
    if (r) s += '/';
  }
  s += p.WhiteToMove ? " w " : " b ";
  std::string castle;
  if (p.WhiteCastleShort) castle += 'K';
  if (p.WhiteCastleLong) castle += 'Q';
  if (p.BlackCastleShort) castle += 'k';
  if (p.BlackCastleLong) castle += 'q';
  s += castle.empty() ? "-" : castle;
  s += ' ';
  if (p.EnPassant) {
    s += char('a' + p.EnPassantFile);
    s += char('1' + p.EnPassantRank);
  } else {
    s += '-';
  }
  return s;
}

// The four fields plus the half-move clock and the move number as this program counts it.
inline std::string PositionText(const TChessPosition& p) {
  return PositionFields(p) + " " + std::to_string(p.HalfMoveClock) + " " + std::to_string(p.MoveNumber);
}

}  // namespace chesstest

#pragma once
// One position of a replayed game, the legality test of one move against a position, the king attack test
// and the FEN reader. All routines are plain functions on records: none keeps state, shows a message or
// throws to its caller.
//
// Squares are [file][rank], file 0..7 = a..h, rank 0..7 = 1..8; piece codes 0 empty, 1..6 White king, queen,
// bishop, knight, rook, pawn, 7..12 the Black pieces in the same order.
#include <cstdint>
#include <string>
#include <string_view>

#include "chess/BoardMove.h"

// One byte per square keeps a position small (its squares fill one cache line).
using TSquares = int8_t[8][8];

struct TChessPosition {
  int32_t MoveNumber = 0;    // number of the last White move (0 in the initial position)
  std::string LastMoveText;  // the move text that led here; "-" in the first position
  TBoardMove LastMove;       // the move that led here; all zero in the first position
  bool WhiteToMove = false;
  bool WhiteInCheck = false;
  bool BlackInCheck = false;
  bool WhiteCastleShort = false;  // K
  bool WhiteCastleLong = false;   // Q
  bool BlackCastleShort = false;  // k
  bool BlackCastleLong = false;   // q
  bool EnPassant = false;         // an en passant square is set
  int32_t EnPassantFile = 0;      // the square a pawn has just passed over; -1 when none
  int32_t EnPassantRank = 0;
  int32_t HalfMoveClock = 0;
  TSquares Squares = {};
  TChessPosition* Prev = nullptr;
  TChessPosition* Next = nullptr;
};

// Whether Move can be played in Pos by a piece of the side to move (the colour inside Move.Piece only selects
// the kind of piece). On true FromFile and FromRank name the square of the piece that moves and EnPassant is
// set for an en passant capture. On false the source fields and EnPassant may be changed. Codes other than
// 1..12 give true without a test.
bool IsLegalMove(const TChessPosition& Pos, TBoardMove& Move);
bool WhiteKingAttacked(const TChessPosition& Pos);
bool BlackKingAttacked(const TChessPosition& Pos);
// Reads a six-field FEN text into Pos. On false Pos is partly filled and must be discarded. The move, the
// move text and the links of Pos are not touched.
bool FENToPosition(std::string_view FEN, TChessPosition& Pos);

// The building blocks of the test above; all take the position read-only.
void CopySquares(const TChessPosition& Source, TChessPosition& Dest);
// True when the two squares lie on one diagonal and a square strictly between them is occupied.
bool DiagonalBlocked(int X1, int Y1, int X2, int Y2, const TChessPosition& Pos);
// True when the two squares share exactly one of file and rank and a square strictly between is occupied.
bool LineBlocked(int X1, int Y1, int X2, int Y2, const TChessPosition& Pos);
// An empty destination needs a move without "x"; an occupied one needs "x" and a piece of the side not to move.
bool TargetSquareOK(int ToFile, int ToRank, const TChessPosition& Pos, const TBoardMove& Move);
// Plays the move on a copy of the squares and tests the king of the side to move; when it is not attacked,
// stores the source square in Move and gives true.
bool TryMove(int FromFile, int FromRank, int ToFile, int ToRank, int Piece, const TChessPosition& Pos,
             TBoardMove& Move);
bool KingAttacked(const TChessPosition& Pos, bool White);
bool CheckKingMove(const TChessPosition& Pos, TBoardMove& Move);
bool CheckQueenMove(const TChessPosition& Pos, TBoardMove& Move);
bool CheckBishopMove(const TChessPosition& Pos, TBoardMove& Move);
bool CheckKnightMove(const TChessPosition& Pos, TBoardMove& Move);
bool CheckRookMove(const TChessPosition& Pos, TBoardMove& Move);
bool CheckPawnMove(const TChessPosition& Pos, TBoardMove& Move);

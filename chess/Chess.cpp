/*
 * Checks whether a parsed move can be played in a position, and reads a position from FEN.
 * IsLegalMove dispatches on the piece kind to one checker per kind. Each checker vets the
 * destination with TargetSquareOK, finds the source square (using any file or rank hint in the
 * move), and ends in TryMove. TryMove plays the move on a copy of the board and rejects it if the
 * mover's own king is then attacked. A successful check writes the source square back into the
 * move, and the pawn checker may set its en passant flag. FENToPosition fills the board, side to
 * move, rights, clock and number, then the in-check flags that the castling test reads.
 */
#include "chess/Chess.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The unsigned casts turn negative values into large ones, so a single comparison bounds each
// coordinate to 0..7.
inline bool OnBoard(int f, int r) { return unsigned(f) < 8u && unsigned(r) < 8u; }

// Kinds are colourless; a coloured code is the kind for white and kind + 6 for black, as OwnCode
// and the attacker offset below use.
constexpr int kKing = 1, kQueen = 2, kBishop = 3, kKnight = 4, kRook = 5, kPawn = 6;

// Steps are (file, rank). Each set is symmetric, so walking it from a destination finds the
// squares a piece could come from.
constexpr int8_t kKnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int8_t kKingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int8_t kLineSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
constexpr int8_t kDiagonalSteps[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// The code of a piece kind (1..6) for the side to move of Pos.
inline int OwnCode(const TChessPosition& Pos, int kind) { return Pos.WhiteToMove ? kind : kind + 6; }
// Code 0, the empty square, is never an opponent.
inline bool IsOpponent(const TChessPosition& Pos, int code) {
  return Pos.WhiteToMove ? (code >= 7 && code <= 12) : (code >= 1 && code <= 6);
}

// Whether the king of the colour stands attacked on the given squares. The king counted is the last one met
// scanning a1, b1 .. h1, a2 .. h8; without a king the answer is no.
static_assert(std::endian::native == std::endian::little, "the king search reads a file as one word");

bool KingAttackedOn(const TSquares& sq, bool white) {
  const int king = white ? 1 : 7;
  // Each file is eight bytes, rank 1 lowest: find the king file by file a word at a time. Of several kings the
  // one on the highest rank counts, and on that rank the one on the highest file.
  int kf = -1, kr = -1;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  // The pattern repeats the king's code in all eight bytes, so the XOR below leaves a zero byte
  // exactly where the file holds that king.
  const uint64_t pattern = 0x0101010101010101ull * uint64_t(king);
  for (int f = 0; f < 8; ++f) {
    uint64_t word;
    std::memcpy(&word, sq[f], 8);
    const uint64_t x = word ^ pattern;
    // Adding 0x7F to each byte's low seven bits sets its high bit unless those bits are zero, and
    // no carry can reach the next byte; OR-ing in x and kLow7 and then inverting leaves only the
    // high bit of each zero byte.
    const uint64_t zeros = ~(((x & kLow7) + kLow7) | x | kLow7);  // the high bit of every byte equal to king
    if (zeros == 0) continue;
    // The highest set bit gives the highest rank holding the king: a king on rank 5 (index 4) sets
    // bit 39, and 39 >> 3 = 4.
    const int r = (63 - __builtin_clzll(zeros)) >> 3;
    // A tie on rank goes to the later file, because the scan runs from a to h.
    if (r >= kr) {
      kr = r;
      kf = f;
    }
  }
  if (kf < 0) return false;
  const int off = white ? 6 : 0;  // attacker code = kind + off

  // Pawns attacking a white king stand one rank above it, and those attacking a black king one
  // rank below; for a white king on e1 that is a black pawn on d2 or f2.
  const int pr = white ? kr + 1 : kr - 1;
  if (unsigned(pr) < 8u) {
    if (kf > 0 && sq[kf - 1][pr] == kPawn + off) return true;
    if (kf < 7 && sq[kf + 1][pr] == kPawn + off) return true;
  }
  for (const auto& s : kKingSteps) {
    int f = kf + s[0], r = kr + s[1];
    if (OnBoard(f, r) && sq[f][r] == kKing + off) return true;
  }
  for (const auto& s : kKnightSteps) {
    int f = kf + s[0], r = kr + s[1];
    if (OnBoard(f, r) && sq[f][r] == kKnight + off) return true;
  }
  // Each ray stops at its first occupied square, which gives check only if it is a matching
  // slider.
  for (const auto& s : kLineSteps) {
    for (int f = kf + s[0], r = kr + s[1]; OnBoard(f, r); f += s[0], r += s[1]) {
      int p = sq[f][r];
      if (p == 0) continue;
      if (p == kRook + off || p == kQueen + off) return true;
      break;
    }
  }
  for (const auto& s : kDiagonalSteps) {
    for (int f = kf + s[0], r = kr + s[1]; OnBoard(f, r); f += s[0], r += s[1]) {
      int p = sq[f][r];
      if (p == 0) continue;
      if (p == kBishop + off || p == kQueen + off) return true;
      break;
    }
  }
  return false;
}

int Abs(int v) { return v < 0 ? -v : v; }

// Geometry of the sliding pieces and the knight from (f1, r1) to (f2, r2), with the path test that belongs
// to it.
bool LineGeometry(int f1, int r1, int f2, int r2) { return (f1 == f2) != (r1 == r2); }
bool DiagonalGeometry(int f1, int r1, int f2, int r2) { return Abs(f1 - f2) == Abs(r1 - r2) && f1 != f2; }
bool KnightGeometry(int f1, int r1, int f2, int r2) {
  int df = Abs(f1 - f2), dr = Abs(r1 - r2);
  return (df == 1 && dr == 2) || (df == 2 && dr == 1);
}
// Whether the piece on (f1, r1) could reach (f2, r2) by its geometry over an unblocked path; kinds
// other than these four never do.
bool ReachesFrom(int kind, int f1, int r1, int f2, int r2, const TChessPosition& Pos) {
  switch (kind) {
    case kKnight: return KnightGeometry(f1, r1, f2, r2);
    case kBishop: return DiagonalGeometry(f1, r1, f2, r2) && !DiagonalBlocked(f1, r1, f2, r2, Pos);
    case kRook: return LineGeometry(f1, r1, f2, r2) && !LineBlocked(f1, r1, f2, r2, Pos);
    case kQueen:
      if (LineGeometry(f1, r1, f2, r2)) return !LineBlocked(f1, r1, f2, r2, Pos);
      return DiagonalGeometry(f1, r1, f2, r2) && !DiagonalBlocked(f1, r1, f2, r2, Pos);
  }
  return false;
}

// Knight, bishop, rook and queen: one procedure, differing in geometry.
bool CheckPieceMove(int kind, const TChessPosition& Pos, TBoardMove& Move) {
  const int tf = Move.ToFile, tr = Move.ToRank;
  if (!TargetSquareOK(tf, tr, Pos, Move)) return false;
  const int own = OwnCode(Pos, kind);
  // The hints are saved first because every successful TryMove overwrites Move.FromFile and
  // Move.FromRank with the square it tried.
  const int hintFile = Move.FromFile, hintRank = Move.FromRank;

  // With both hints given, the source is fixed and only verified, with no search.
  if (hintFile >= 0 && hintRank >= 0) {
    if (!OnBoard(hintFile, hintRank)) return false;
    if (Pos.Squares[hintFile][hintRank] != own) return false;
    if (!ReachesFrom(kind, hintFile, hintRank, tf, tr, Pos)) return false;
    return TryMove(hintFile, hintRank, tf, tr, own, Pos, Move);
  }

  // Every square from which the piece reaches the destination, found by walking outwards from it; the result
  // does not depend on the order of the candidates.
  int cf[8], cr[8], n = 0;
  auto consider = [&](int f, int r) {
    if (TryMove(f, r, tf, tr, own, Pos, Move)) {
      cf[n] = f;
      cr[n] = r;
      ++n;
    }
  };
  auto slide = [&](const int8_t(*steps)[2], int count) {
    for (int i = 0; i < count; ++i) {
      for (int f = tf + steps[i][0], r = tr + steps[i][1]; OnBoard(f, r); f += steps[i][0], r += steps[i][1]) {
        int p = Pos.Squares[f][r];
        if (p == 0) continue;
        // Only a piece that can legally make the move counts, so a pinned piece never makes a move
        // ambiguous.
        if (p == own) consider(f, r);
        break;
      }
    }
  };
  switch (kind) {
    case kKnight:
      for (const auto& s : kKnightSteps) {
        int f = tf + s[0], r = tr + s[1];
        if (OnBoard(f, r) && Pos.Squares[f][r] == own) consider(f, r);
      }
      break;
    case kBishop: slide(kDiagonalSteps, 4); break;
    case kRook: slide(kLineSteps, 4); break;
    case kQueen:
      slide(kLineSteps, 4);
      slide(kDiagonalSteps, 4);
      break;
  }

  if (n == 0) return false;
  if (n == 1) {
    Move.FromFile = cf[0];
    Move.FromRank = cr[0];
    // With a single hint given, the lone candidate must match it.
    if (hintFile < 0 && hintRank < 0) return true;
    return cf[0] == hintFile || cr[0] == hintRank;
  }
  if (hintFile < 0 && hintRank < 0) return false;  // ambiguous
  int kept = 0, kf = -1, kr = -1;
  for (int i = 0; i < n; ++i) {
    // Filters by the file hint if there is one, else by the rank hint. Example: rooks on a1 and
    // h1, a move to d1 with file hint 0 keeps only a1.
    bool keep = hintFile >= 0 ? cf[i] == hintFile : cr[i] == hintRank;
    if (keep) {
      ++kept;
      kf = cf[i];
      kr = cr[i];
    }
  }
  if (kept != 1) return false;
  Move.FromFile = kf;
  Move.FromRank = kr;
  return true;
}

}  // namespace

// Copies only the board; the side to move, rights and clocks of Dest are left untouched.
void CopySquares(const TChessPosition& Source, TChessPosition& Dest) {
  std::memcpy(Dest.Squares, Source.Squares, sizeof(TSquares));
}

// True when any square strictly between the two holds a code above zero. Squares off the board or
// not on one diagonal give false (not blocked), so callers must test the geometry themselves.
bool DiagonalBlocked(int X1, int Y1, int X2, int Y2, const TChessPosition& Pos) {
  if (!OnBoard(X1, Y1) || !OnBoard(X2, Y2)) return false;
  if (!DiagonalGeometry(X1, Y1, X2, Y2)) return false;
  const int df = X2 > X1 ? 1 : -1, dr = Y2 > Y1 ? 1 : -1;
  for (int f = X1 + df, r = Y1 + dr; f != X2; f += df, r += dr)
    if (Pos.Squares[f][r] > 0) return true;
  return false;
}

bool LineBlocked(int X1, int Y1, int X2, int Y2, const TChessPosition& Pos) {
  if (!OnBoard(X1, Y1) || !OnBoard(X2, Y2)) return false;
  if (!LineGeometry(X1, Y1, X2, Y2)) return false;
  // The step is zero along the shared file or rank.
  const int df = X2 > X1 ? 1 : (X2 < X1 ? -1 : 0), dr = Y2 > Y1 ? 1 : (Y2 < Y1 ? -1 : 0);
  for (int f = X1 + df, r = Y1 + dr; f != X2 || r != Y2; f += df, r += dr)
    if (Pos.Squares[f][r] > 0) return true;
  return false;
}

// An empty destination requires a move not marked as a capture, and an occupied one requires a
// marked capture of an opponent piece; so an unmarked move onto a piece is rejected.
bool TargetSquareOK(int ToFile, int ToRank, const TChessPosition& Pos, const TBoardMove& Move) {
  if (!OnBoard(ToFile, ToRank)) return false;
  const int p = Pos.Squares[ToFile][ToRank];
  if (p == 0) return !Move.Captured;
  return Move.Captured && IsOpponent(Pos, p);
}

// Plays the move on a copy of the board and rejects it if the king of the side to move is then
// attacked; Pos itself is not changed. On success the source square is written into Move.
bool TryMove(int FromFile, int FromRank, int ToFile, int ToRank, int Piece, const TChessPosition& Pos,
             TBoardMove& Move) {
  if (!OnBoard(FromFile, FromRank) || !OnBoard(ToFile, ToRank)) return false;
  TSquares sq;
  std::memcpy(sq, Pos.Squares, sizeof(TSquares));
  sq[ToFile][ToRank] = int8_t(Move.PromotionPiece > 0 ? Move.PromotionPiece : Piece);
  sq[FromFile][FromRank] = 0;
  // The pawn taken en passant stands on the destination file at the capturing pawn's starting
  // rank: when e5 takes d6, d5 is cleared.
  if (Move.EnPassant) sq[ToFile][FromRank] = 0;
  if (KingAttackedOn(sq, Pos.WhiteToMove)) return false;
  Move.FromFile = FromFile;
  Move.FromRank = FromRank;
  return true;
}

bool KingAttacked(const TChessPosition& Pos, bool White) { return KingAttackedOn(Pos.Squares, White); }
bool WhiteKingAttacked(const TChessPosition& Pos) { return KingAttackedOn(Pos.Squares, true); }
bool BlackKingAttacked(const TChessPosition& Pos) { return KingAttackedOn(Pos.Squares, false); }

bool CheckKnightMove(const TChessPosition& Pos, TBoardMove& Move) { return CheckPieceMove(kKnight, Pos, Move); }
bool CheckBishopMove(const TChessPosition& Pos, TBoardMove& Move) { return CheckPieceMove(kBishop, Pos, Move); }
bool CheckRookMove(const TChessPosition& Pos, TBoardMove& Move) { return CheckPieceMove(kRook, Pos, Move); }
bool CheckQueenMove(const TChessPosition& Pos, TBoardMove& Move) { return CheckPieceMove(kQueen, Pos, Move); }

bool CheckKingMove(const TChessPosition& Pos, TBoardMove& Move) {
  const int tf = Move.ToFile, tr = Move.ToRank;
  if (!TargetSquareOK(tf, tr, Pos, Move)) return false;
  const bool white = Pos.WhiteToMove;
  const int own = OwnCode(Pos, kKing);
  const int hintFile = Move.FromFile, hintRank = Move.FromRank;

  // Counts the own kings adjacent to the destination; more than one makes the move ambiguous.
  int kings = 0, kf = -1, kr = -1;
  for (const auto& s : kKingSteps) {
    int f = tf + s[0], r = tr + s[1];
    if (OnBoard(f, r) && Pos.Squares[f][r] == own) {
      ++kings;
      kf = f;
      kr = r;
    }
  }
  if (kings == 1) {
    if (!TryMove(kf, kr, tf, tr, own, Pos, Move)) return false;
    if (hintFile < 0 && hintRank < 0) return true;
    if (hintFile >= 0 && hintRank >= 0) return hintFile == kf && hintRank == kr;
    return hintFile >= 0 ? hintFile == kf : hintRank == kr;
  }
  if (kings > 1) return false;

  // No king next to the destination: only castling remains.
  const int back = white ? 0 : 7;
  const int rook = OwnCode(Pos, kRook);
  // Castling is recognised only as a king move from the e-file of its back rank to the g- or
  // c-file, with both source coordinates given.
  if (hintFile != 4 || hintRank != back || tr != back || (tf != 6 && tf != 2)) return false;
  // The in-check flags are read from Pos as FENToPosition set them; they are not recomputed here.
  if (white ? Pos.WhiteInCheck : Pos.BlackInCheck) return false;
  if (Pos.Squares[4][back] != own) return false;
  const bool kingSide = tf == 6;
  if (kingSide) {
    if (!(white ? Pos.WhiteCastleShort : Pos.BlackCastleShort)) return false;
    if (Pos.Squares[7][back] != rook || Pos.Squares[5][back] != 0 || Pos.Squares[6][back] != 0) return false;
  } else {
    if (!(white ? Pos.WhiteCastleLong : Pos.BlackCastleLong)) return false;
    if (Pos.Squares[0][back] != rook || Pos.Squares[1][back] != 0 || Pos.Squares[2][back] != 0 ||
        Pos.Squares[3][back] != 0)
      return false;
  }
  // The king may not pass over or land on an attacked square; tested with the king alone on each square.
  const int passed = kingSide ? 5 : 3;
  TSquares sq;
  std::memcpy(sq, Pos.Squares, sizeof(TSquares));
  // The king is first taken off its e-file square, because KingAttackedOn tests the king on the
  // highest rank and file. For a move towards d1 or c1, the old king on e1 would otherwise be
  // tested instead.
  sq[4][back] = 0;
  sq[passed][back] = int8_t(own);
  if (KingAttackedOn(sq, white)) return false;
  sq[passed][back] = 0;
  sq[tf][back] = int8_t(own);
  if (KingAttackedOn(sq, white)) return false;
  return true;
}

bool CheckPawnMove(const TChessPosition& Pos, TBoardMove& Move) {
  const bool white = Pos.WhiteToMove;
  const int tf = Move.ToFile, tr = Move.ToRank;
  if (!OnBoard(tf, tr)) return false;
  // A white pawn can only arrive on rank 3 or higher, and a black one on rank 6 or lower.
  if (white ? tr < 2 : tr > 5) return false;
  const int own = OwnCode(Pos, kPawn);
  const int dir = white ? 1 : -1;
  const int from1 = tr - dir;  // the rank one step behind the destination

  if (Move.Captured) {
    const int ff = Move.FromFile;
    // A capture needs the source file, one file beside the destination; the source rank is always
    // one step behind the destination.
    if (ff < 0 || ff > 7 || Abs(ff - tf) != 1) return false;
    if (Pos.Squares[ff][from1] != own) return false;
    const int target = Pos.Squares[tf][tr];
    if (target != 0) {
      if (!IsOpponent(Pos, target)) return false;
      return TryMove(ff, from1, tf, tr, own, Pos, Move);
    }
    // An empty destination can still be captured en passant. The flag is set before TryMove so
    // that TryMove removes the passed pawn.
    if (Pos.EnPassant && Pos.EnPassantFile == tf && Pos.EnPassantRank == tr) {
      Move.EnPassant = true;
      return TryMove(ff, from1, tf, tr, own, Pos, Move);
    }
    return false;
  }

  if (Pos.Squares[tf][tr] != 0) return false;
  const bool sourceGiven = Move.FromFile >= 0;
  // A pawn directly behind the destination is tried first; when one is there, the two-step case
  // cannot apply, since it needs that square empty.
  if (Pos.Squares[tf][from1] == own) {
    if (sourceGiven && (Move.FromFile != tf || Move.FromRank != from1)) return false;
    return TryMove(tf, from1, tf, tr, own, Pos, Move);
  }
  const int from2 = tr - 2 * dir;
  const int startRank = white ? 1 : 6;
  // Example: white to e4 needs a white pawn on e2 and e3 empty.
  if (from2 == startRank && Pos.Squares[tf][from2] == own && Pos.Squares[tf][from1] == 0) {
    if (sourceGiven && (Move.FromFile != tf || Move.FromRank != from2)) return false;
    return TryMove(tf, from2, tf, tr, own, Pos, Move);
  }
  return false;
}

// A code outside 1..12 is returned as legal without any check. Kind 6 falls to the default branch,
// the pawn.
bool IsLegalMove(const TChessPosition& Pos, TBoardMove& Move) {
  int kind;
  if (Move.Piece >= 1 && Move.Piece <= 6) kind = Move.Piece;
  else if (Move.Piece >= 7 && Move.Piece <= 12) kind = Move.Piece - 6;
  else return true;
  // A destination off the board or a promotion to something that is not a piece can never be played.
  if (!OnBoard(Move.ToFile, Move.ToRank)) return false;
  if (Move.PromotionPiece < 0 || Move.PromotionPiece > 12) return false;
  switch (kind) {
    case kKing: return CheckKingMove(Pos, Move);
    case kQueen: return CheckQueenMove(Pos, Move);
    case kBishop: return CheckBishopMove(Pos, Move);
    case kKnight: return CheckKnightMove(Pos, Move);
    case kRook: return CheckRookMove(Pos, Move);
    default: return CheckPawnMove(Pos, Move);
  }
}

// ---- FEN reader ----

namespace {

// A whole decimal integer with an optional sign, within 32 bits.
bool ParseInt(std::string_view s, int32_t& out) {
  // Empty text, a bare sign or any non-digit fails. The running value may reach 2147483648 so that
  // -2147483648 parses, while a positive 2147483648 fails the final range test.
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return false;
  out = int32_t(v);
  return true;
}

int PieceFromFENChar(char c) {
  switch (c) {
    case 'K': return 1;
    case 'Q': return 2;
    case 'B': return 3;
    case 'N': return 4;
    case 'R': return 5;
    case 'P': return 6;
    case 'k': return 7;
    case 'q': return 8;
    case 'b': return 9;
    case 'n': return 10;
    case 'r': return 11;
    case 'p': return 12;
  }
  return 0;
}

}  // namespace

// All six fields are required. The placement is written straight into Pos.Squares, so a failure
// later in the text leaves Pos partly overwritten.
bool FENToPosition(std::string_view FEN, TChessPosition& Pos) {
  const std::string_view text(FEN);
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return false;

  // Piece placement, from a8 rank by rank downwards.
  int file = 0, rank = 7;
  for (size_t i = 0; i < blank; ++i) {
    const char c = text[i];
    if (c >= '1' && c <= '8') {
      const int n = c - '0';
      // A digit may not run past the h-file: '6' after three pieces on a rank fails.
      if (rank < 0 || file + n > 8) return false;
      for (int k = 0; k < n; ++k) Pos.Squares[file++][rank] = 0;
    } else if (c == '/') {
      // A slash is accepted only after exactly eight squares, and the field must end on rank 1
      // after eight squares.
      if (file != 8) return false;
      file = 0;
      --rank;
    } else {
      const int code = PieceFromFENChar(c);
      if (code == 0) return false;
      if (rank < 0 || file >= 8) return false;
      Pos.Squares[file++][rank] = int8_t(code);
    }
  }
  if (rank != 0 || file != 8) return false;

  // Side to move, then exactly one blank.
  size_t i = blank + 1;
  if (i >= text.size()) return false;
  // One character gives the side to move, in either case, and it must be followed by a blank.
  switch (text[i]) {
    case 'w':
    case 'W': Pos.WhiteToMove = true; break;
    case 'b':
    case 'B': Pos.WhiteToMove = false; break;
    default: return false;
  }
  ++i;
  if (i >= text.size() || text[i] != ' ') return false;
  ++i;

  // Castling rights up to the next blank.
  Pos.WhiteCastleShort = Pos.WhiteCastleLong = Pos.BlackCastleShort = Pos.BlackCastleLong = false;
  // Any mix of K, Q, k, q and '-' is accepted, and an empty field (two blanks in a row) leaves all
  // four rights off.
  for (; i < text.size() && text[i] != ' '; ++i) {
    switch (text[i]) {
      case 'K': Pos.WhiteCastleShort = true; break;
      case 'Q': Pos.WhiteCastleLong = true; break;
      case 'k': Pos.BlackCastleShort = true; break;
      case 'q': Pos.BlackCastleLong = true; break;
      case '-': break;
      default: return false;
    }
  }
  if (i >= text.size()) return false;
  ++i;

  // En passant square.
  size_t end = text.find(' ', i);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view ep = text.substr(i, end - i);
  if (ep == "-") {
    Pos.EnPassant = false;
    Pos.EnPassantFile = -1;
    Pos.EnPassantRank = -1;
  } else if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8') {
    Pos.EnPassant = true;
    Pos.EnPassantFile = ep[0] - 'a';
    Pos.EnPassantRank = ep[1] - '1';
  } else {
    return false;
  }

  // Half-move clock and full-move number from the trimmed rest.
  std::string_view rest = end < text.size() ? text.substr(end) : std::string_view();
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
  while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= ' ') rest.remove_suffix(1);
  size_t b = rest.find(' ');
  const std::string_view clock = rest.substr(0, b);
  std::string_view number;
  if (b != std::string_view::npos) {
    number = rest.substr(b + 1);
    number = number.substr(0, number.find(' '));
  }
  int32_t fullMove = 0;
  if (!ParseInt(clock, Pos.HalfMoveClock) || !ParseInt(number, fullMove)) return false;
  // Guards the subtraction below against overflow.
  if (Pos.WhiteToMove && fullMove == std::numeric_limits<int32_t>::min()) return false;
  // MoveNumber counts completed moves: "w ... 0 1" gives 0 and "b ... 0 1" gives 1.
  Pos.MoveNumber = Pos.WhiteToMove ? fullMove - 1 : fullMove;

  // The check flags come from the board alone; CheckKingMove reads them to forbid castling out of
  // check.
  Pos.WhiteInCheck = WhiteKingAttacked(Pos);
  Pos.BlackInCheck = BlackKingAttacked(Pos);
  return true;
}

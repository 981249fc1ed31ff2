// Move legality and the king attack test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chess/Chess.h"

namespace {

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// EXPECT rather than ASSERT, since the helper returns a value: a bad FEN is reported, but the test
// goes on with the position as it stands.
TChessPosition Fen(const std::string& fen) {
  TChessPosition p;
  EXPECT_TRUE(FENToPosition(fen, p)) << fen;
  return p;
}

// "" no coordinate, "b" a file, "1" a rank, "b1" a square.
void Coords(const std::string& s, int32_t& file, int32_t& rank) {
  // -1 marks a part not given; any letter a to h sets the file and any digit 1 to 8 the rank, a
  // later one overriding an earlier, others ignored, so "f3" gives file 5 and rank 2 and "1" gives
  // only rank 0.
  file = rank = -1;
  for (char c : s) {
    if (c >= 'a' && c <= 'h') file = c - 'a';
    if (c >= '1' && c <= '8') rank = c - '1';
  }
}

std::string Square(int file, int rank) {
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return "??";
  return std::string(1, char('a' + file)) + char('1' + rank);
}

// Piece uses the same codes as the position: 1 king, 2 queen, 3 bishop, 4 knight, 5 rook, 6 pawn,
// 7 to 12 the Black ones. Captured stands for the move text's capture mark and must match the
// target square.
struct LegalCase {
  const char* Name;
  const char* Fen;
  int Piece;         // the code the move carries
  const char* From;  // source hint as the move text gives it
  const char* To;
  bool Captured;
  bool Legal;
  const char* Source;  // the source square after a legal move; "" not checked
  bool EnPassant = false;
  int Promotion = 0;
};

// Some rows show rules the move text must keep: a capture needs the mark and a piece to take, a
// pawn capture also needs its source file, a hint must single out exactly one piece, and the king
// reaches g1 or c1 by castling only when e1 is given as the source. ColourOfCodeOnlyNamesKind
// shows White's pawn code moving a Black pawn when Black is to move. NoPiece shows code 0 accepted
// without any test.
const LegalCase kCases[] = {
    // Pawns.
    {"PawnDoubleStep", kStart, 6, "", "e4", false, true, "e2"},
    {"PawnSingleStep", kStart, 6, "", "e3", false, true, "e2"},
    {"PawnThreeRanks", kStart, 6, "", "e5", false, false, ""},
    {"PawnDoubleStepOverPiece", "rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/R1BQKBNR w KQkq - 0 1", 6, "", "e4", false, false,
     ""},
    {"PawnOntoPiece", "rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/R1BQKBNR w KQkq - 0 1", 6, "", "e3", false, false, ""},
    {"PawnSourceOtherFile", kStart, 6, "d2", "e4", false, false, ""},
    {"BlackPawn", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 12, "", "e5", false, true, "e7"},
    {"ColourOfCodeOnlyNamesKind", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 6, "", "e5", false,
     true, "e7"},
    {"PawnCapture", "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 6, "e", "d6", true, true, "e5"},
    {"PawnCaptureWithoutX", "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 6, "", "d6", false, false, ""},
    {"PawnCaptureWithoutSourceFile", "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 6, "", "d6", true, false, ""},
    {"PawnCaptureFromWrongFile", "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 6, "c", "d6", true, false, ""},
    {"PawnCaptureOfEmptySquare", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", 6, "e", "d6", true, false, ""},
    {"EnPassant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", 6, "e", "d6", true, true, "e5", true},
    {"EnPassantWithoutSquare", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", 6, "e", "d6", true, false, ""},
    // Both pawns leave the fifth rank, which opens it for the rook.
    {"EnPassantExposesKing", "8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1", 6, "e", "d6", true, false, ""},
    {"Promotion", "8/4P3/8/8/8/8/8/k3K3 w - - 0 1", 6, "", "e8", false, true, "e7", false, 2},
    // Knights: two reach d2.
    {"KnightsAmbiguous", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "", "d2", false, false, ""},
    {"KnightsFileHint", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "b", "d2", false, true, "b1"},
    {"KnightsRankHint", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "1", "d2", false, true, "b1"},
    {"KnightsOtherFileHint", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "f", "d2", false, true, "f3"},
    {"KnightsHintMatchesNone", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "e", "d2", false, false, ""},
    {"KnightsFullSource", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "f3", "d2", false, true, "f3"},
    {"KnightsFullSourceEmpty", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "c1", "d2", false, false, ""},
    {"KnightSingleWithWrongHint", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "c", "a3", false, false, ""},
    {"KnightSingleWithRightHint", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 4, "b", "a3", false, true, "b1"},
    // A rook pinned on the e-file and a free rook on c7.
    {"PinnedRookLeavesOtherCandidate", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "", "c3", false, true, "c7"},
    {"PinnedRookCannotLeaveLine", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "e3", "c3", false, false, ""},
    {"PinnedRookHintExcludesFreeRook", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "e", "c3", false, false, ""},
    {"PinnedRookAlongLine", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "", "e5", false, true, "e3"},
    {"PinnedRookTakesPinner", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "", "e8", true, true, "e3"},
    {"CaptureWithoutX", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "", "e8", false, false, ""},
    {"XOnEmptySquare", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "", "c3", true, false, ""},
    {"CaptureOwnPiece", "4r2k/2R5/8/8/8/4R3/8/4K3 w - - 0 1", 5, "", "e1", true, false, ""},
    {"RookPathBlocked", "4k3/8/8/8/8/8/8/R1N1K3 w - - 0 1", 5, "", "d1", false, false, ""},
    // Queen and bishop.
    {"QueenDiagonalThroughPiece", "4k3/8/8/8/8/2P5/8/Q3K3 w - - 0 1", 2, "a1", "d4", false, false, ""},
    {"QueenDiagonalFree", "4k3/8/8/8/8/2P5/8/Q3K3 w - - 0 1", 2, "a1", "b2", false, true, "a1"},
    {"QueenLineFullSource", "4k3/8/8/8/8/2P5/8/Q3K3 w - - 0 1", 2, "a1", "a8", false, true, "a1"},
    {"QueenNoGeometry", "4k3/8/8/8/8/2P5/8/Q3K3 w - - 0 1", 2, "a1", "b3", false, false, ""},
    {"BishopDiagonal", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 3, "", "e3", false, true, "c1"},
    {"BishopNotOnDiagonal", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 3, "", "e4", false, false, ""},
    // King moves.
    {"KingTakesRook", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 1, "", "d2", true, true, "e1"},
    {"KingIntoCheck", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 1, "", "d1", false, false, ""},
    {"KingAlongAttackedRank", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 1, "", "e2", false, false, ""},
    {"KingFree", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 1, "", "f1", false, true, "e1"},
    {"KingWrongHint", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 1, "f", "f1", false, false, ""},
    // Castling: the parser hands over e1-g1, e1-c1, e8-g8, e8-c8.
    {"CastleShort", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", 1, "e1", "g1", false, true, "e1"},
    {"CastleShortWithoutRight", "4k3/8/8/8/8/8/8/4K2R w Q - 0 1", 1, "e1", "g1", false, false, ""},
    {"CastleShortWithoutRook", "4k3/8/8/8/8/8/8/4K3 w K - 0 1", 1, "e1", "g1", false, false, ""},
    {"CastleShortThroughAttack", "4kr2/8/8/8/8/8/8/4K2R w K - 0 1", 1, "e1", "g1", false, false, ""},
    {"CastleShortIntoAttack", "4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", 1, "e1", "g1", false, false, ""},
    {"CastleShortRookAttacked", "4k2r/8/8/8/8/8/8/4K2R w K - 0 1", 1, "e1", "g1", false, true, "e1"},
    {"CastleShortOverPiece", "4k3/8/8/8/8/8/8/4KB1R w K - 0 1", 1, "e1", "g1", false, false, ""},
    {"CastleOutOfCheck", "4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", 1, "e1", "g1", false, false, ""},
    {"KingTwoFilesWithoutCastling", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", 1, "", "g1", false, false, ""},
    {"CastleLongB1Attacked", "1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 1, "e1", "c1", false, true, "e1"},
    {"CastleLongIntoAttack", "2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 1, "e1", "c1", false, false, ""},
    {"CastleLongThroughAttack", "3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", 1, "e1", "c1", false, false, ""},
    {"CastleLongOverPiece", "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", 1, "e1", "c1", false, false, ""},
    {"BlackCastleShortThroughAttack", "r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", 7, "e8", "g8", false, false, ""},
    {"BlackCastleLong", "r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", 7, "e8", "c8", false, true, "e8"},
    {"WhiteCastlingSquaresForBlack", "r3k2r/8/8/8/8/8/8/4K2R b Kkq - 0 1", 7, "e1", "g1", false, false, ""},
    // Codes that name no piece are not tested.
    {"NoPiece", kStart, 0, "", "e5", false, true, ""},
};

class Legality : public ::testing::TestWithParam<LegalCase> {};

TEST_P(Legality, Move) {
  const LegalCase& c = GetParam();
  TChessPosition pos = Fen(c.Fen);
  // The copy lets the test show afterwards that the board is unchanged, while IsLegalMove may
  // still fill in the move itself.
  const TChessPosition before = pos;
  TBoardMove m;
  m.Piece = c.Piece;
  m.Captured = c.Captured;
  m.PromotionPiece = c.Promotion;
  m.CheckMark = ' ';
  // An empty hint leaves both source coordinates at -1.
  Coords(c.From, m.FromFile, m.FromRank);
  Coords(c.To, m.ToFile, m.ToRank);
  EXPECT_EQ(IsLegalMove(pos, m), c.Legal);
  // Only legal rows with a Source check the completed move: the source found from the hint, the
  // unchanged target and the en passant flag; KnightsRankHint, for instance, starts from file -1
  // and rank 0 and must come back as b1.
  if (c.Legal && *c.Source) {
    EXPECT_EQ(Square(m.FromFile, m.FromRank), c.Source);
    EXPECT_EQ(Square(m.ToFile, m.ToRank), c.To);
    EXPECT_EQ(m.EnPassant, c.EnPassant);
  }
  // Only the Squares array is compared; the side to move, rights and check flags are not.
  EXPECT_EQ(0, std::memcmp(before.Squares, pos.Squares, sizeof(TSquares))) << "the position changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, Legality, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Legality, CastlingReadsTheCheckFlag) {
  TChessPosition pos = Fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  // The king on e1 is not attacked on the board, so a refusal can come only from the flag.
  pos.WhiteInCheck = true;  // no attacker on the board: the flag alone forbids castling
  TBoardMove m;
  m.Piece = 1;
  // e1 to g1 as numbers: file 4 to file 6 on rank 0.
  m.FromFile = 4;
  m.FromRank = 0;
  m.ToFile = 6;
  m.ToRank = 0;
  EXPECT_FALSE(IsLegalMove(pos, m));
}

TEST(Legality, CoordinatesOffTheBoardAreRefused) {
  TChessPosition pos = Fen(kStart);
  // Values just outside 0 to 7 and far outside it.
  const int32_t bad[] = {-1, 8, 100, -100};
  for (int32_t v : bad) {
    for (int piece = 1; piece <= 6; ++piece) {
      TBoardMove to;
      to.Piece = piece;
      // The target is off the board and no source is hinted.
      to.FromFile = to.FromRank = -1;
      to.ToFile = v;
      to.ToRank = 3;
      EXPECT_FALSE(IsLegalMove(pos, to)) << piece << " to file " << v;
      TBoardMove from;
      from.Piece = piece;
      // Only the pawn gets the capture mark, since it moves from file v to file 4, which a pawn
      // does only by capturing.
      from.Captured = piece == 6;
      from.FromFile = v;
      from.FromRank = 1;
      from.ToFile = 4;
      from.ToRank = 3;
      EXPECT_FALSE(IsLegalMove(pos, from)) << piece << " from file " << v;
    }
  }
}

// White chooses whose king is tested, not whose turn it is.
struct AttackCase {
  const char* Name;
  const char* Fen;
  bool White;
  bool Attacked;
};

// A side with no king is never attacked. With two kings of one colour, only the last met, scanning
// a1 to h1 then up rank by rank, is tested: in TwoKingsLowerFileIgnored that is g1, which the rook
// on a1 cannot reach past c1.
const AttackCase kAttacks[] = {
    {"NoKing", "8/8/8/8/8/8/8/r7 w - - 0 1", true, false},
    {"PawnInFront", "4k3/8/8/8/8/3p4/4K3/8 w - - 0 1", true, true},
    {"PawnBehind", "4k3/8/8/8/8/8/4K3/3p4 w - - 0 1", true, false},
    {"PawnStraightAhead", "4k3/8/8/8/8/4p3/4K3/8 w - - 0 1", true, false},
    {"WhitePawnOnBlackKing", "8/4k3/3P4/8/8/8/8/4K3 w - - 0 1", false, true},
    {"WhitePawnBehindBlackKing", "8/3Pk3/8/8/8/8/8/4K3 w - - 0 1", false, false},
    {"Knight", "4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", true, true},
    {"RookOnFile", "4r2k/8/8/8/8/8/8/4K3 w - - 0 1", true, true},
    {"RookBlocked", "4r2k/8/8/8/4N3/8/8/4K3 w - - 0 1", true, false},
    {"RookOnDiagonal", "7k/8/8/r7/8/8/8/4K3 w - - 0 1", true, false},
    {"BishopOnDiagonal", "7k/8/8/b7/8/8/8/4K3 w - - 0 1", true, true},
    {"QueenOnRank", "7k/8/8/8/8/8/8/q3K3 w - - 0 1", true, true},
    {"QueenOnDiagonalBlocked", "7k/8/8/q7/1n6/8/8/4K3 w - - 0 1", true, false},
    {"OwnPieceNoThreat", "7k/8/8/8/8/8/8/R3K3 w - - 0 1", true, false},
    {"AdjacentKing", "8/8/8/8/8/8/4k3/4K3 w - - 0 1", true, true},
    {"BlackKingByRook", "k6R/8/8/8/8/8/8/4K3 b - - 0 1", false, true},
    // Of two kings of one colour the one met last from a1 rank by rank counts.
    {"TwoKingsHigherRankCounts", "K7/8/8/8/8/8/8/1K5r w - - 0 1", true, false},
    {"TwoKingsHigherFileCounts", "8/8/8/8/8/8/8/K1K4r w - - 0 1", true, true},
    {"TwoKingsLowerFileIgnored", "8/8/8/8/8/8/8/r1K3K1 w - - 0 1", true, false},
};

class Attack : public ::testing::TestWithParam<AttackCase> {};

TEST_P(Attack, King) {
  const AttackCase& c = GetParam();
  TChessPosition pos;
  ASSERT_TRUE(FENToPosition(c.Fen, pos));
  // The general call and the per-colour call must agree on every row.
  EXPECT_EQ(KingAttacked(pos, c.White), c.Attacked);
  EXPECT_EQ(c.White ? WhiteKingAttacked(pos) : BlackKingAttacked(pos), c.Attacked);
}

INSTANTIATE_TEST_SUITE_P(Cases, Attack, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// The FEN reader.
#include <gtest/gtest.h>

#include <string>

#include "chess/Chess.h"
#include "tests/chess/chess_fen_text.h"

namespace {

// Expected is compared only when Ok is true; the check flags default to false, so only the rows in
// check give them.
struct FenCase {
  const char* Name;
  std::string Fen;
  bool Ok;
  const char* Expected;  // chesstest::PositionText of the result when Ok
  bool WhiteInCheck = false;
  bool BlackInCheck = false;
};

// The start placement is shared by the rows that vary only the later fields.
const std::string kPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// The move number read back is the full-move number minus one with White to move and unchanged
// with Black to move: "w 0 1" gives 0, "b 0 1" gives 1, "W 7 30" gives 29. An upper-case side
// letter, extra blanks, trailing text and an empty castling field are accepted; a missing field, a
// bad rank length, digit, piece or letter, or a too-large number is refused.
const FenCase kCases[] = {
    {"StartWhite", kPlacement + " w KQkq - 0 1", true, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"},
    {"StartBlack", kPlacement + " b KQkq - 0 1", true, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"},
    {"UpperCaseSide", kPlacement + " W - - 7 30", true, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 7 29"},
    {"EnPassantSquare", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true,
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
    {"SomeRights", "4k3/8/8/8/8/8/8/4K3 w Kq - 3 12", true, "4k3/8/8/8/8/8/8/4K3 w Kq - 3 11"},
    {"BlanksAroundNumbersAndTail", "4k3/8/8/8/8/8/8/4K3 w - -  5 9 extra \t", true, "4k3/8/8/8/8/8/8/4K3 w - - 5 8"},
    {"EmptyCastlingField", "4k3/8/8/8/8/8/8/4K3 w  - 0 1", true, "4k3/8/8/8/8/8/8/4K3 w - - 0 0"},
    {"WhiteInCheck", "4r1k1/8/8/8/8/8/8/4K3 w - - 0 1", true, "4r1k1/8/8/8/8/8/8/4K3 w - - 0 0", true, false},
    {"BothInCheck", "k6R/8/8/8/8/8/8/4K2r b - - 0 1", true, "k6R/8/8/8/8/8/8/4K2r b - - 0 1", true, true},
    {"BlackInCheck", "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", true, "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", false, true},
    {"EnPassantOffBoard", kPlacement + " w KQkq e9 0 1", false, ""},
    {"EnPassantLongField", kPlacement + " w KQkq e3e 0 1", false, ""},
    {"FourFields", kPlacement + " w KQkq -", false, ""},
    {"FiveFields", kPlacement + " w KQkq - 0", false, ""},
    {"SideOnly", kPlacement + " w", false, ""},
    {"SideThenEnd", kPlacement + " w ", false, ""},
    {"CastlingThenEnd", kPlacement + " w KQkq", false, ""},
    {"PlacementOnly", kPlacement, false, ""},
    {"PlacementAndBlank", kPlacement + " ", false, ""},
    {"Empty", "", false, ""},
    {"NineSquaresInRank", "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ""},
    {"NineEmptyInRank", "rnbqkbnr/pppppppp/81/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ""},
    {"NineRanks", "8/rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ""},
    {"SevenRanks", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ""},
    {"ShortRank", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ""},
    {"ShortLastRank", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", false, ""},
    {"DigitZero", "rnbqkbnr/pppppppp/08/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ""},
    {"DigitNine", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ""},
    {"UnknownPiece", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", false, ""},
    {"BadSide", kPlacement + " x KQkq - 0 1", false, ""},
    {"NoBlankAfterSide", kPlacement + " wKQkq - 0 1", false, ""},
    {"BadCastling", kPlacement + " w KQkx - 0 1", false, ""},
    {"ClockNotNumber", kPlacement + " w KQkq - x 1", false, ""},
    {"NumberNotNumber", kPlacement + " w KQkq - 0 1x", false, ""},
    {"NumberTooBig", kPlacement + " w KQkq - 0 99999999999", false, ""},
};

class Fen : public ::testing::TestWithParam<FenCase> {};

TEST_P(Fen, Read) {
  const FenCase& c = GetParam();
  TChessPosition pos;
  // These fields are set before reading so the test can show the reader leaves them as they were.
  pos.LastMoveText = "keep";
  pos.LastMove.ToFile = 3;
  // ASSERT stops the case here on a wrong result; for rows meant to fail, the position is not
  // examined at all.
  ASSERT_EQ(FENToPosition(c.Fen, pos), c.Ok);
  if (!c.Ok) return;
  EXPECT_EQ(chesstest::PositionText(pos), c.Expected);
  EXPECT_EQ(pos.WhiteInCheck, c.WhiteInCheck);
  EXPECT_EQ(pos.BlackInCheck, c.BlackInCheck);
  EXPECT_EQ(pos.LastMoveText, "keep");
  EXPECT_EQ(pos.LastMove.ToFile, 3);
  // Without an en passant square, both of its coordinates must read as -1.
  if (!pos.EnPassant) {
    EXPECT_EQ(pos.EnPassantFile, -1);
    EXPECT_EQ(pos.EnPassantRank, -1);
  }
}

// Test names come from Name, so every row needs a distinct name that is a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, Fen, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FenSquares, EnPassantFieldGivesFileAndRank) {
  TChessPosition pos;
  ASSERT_TRUE(FENToPosition(kPlacement + " w KQkq e3 0 1", pos));
  EXPECT_TRUE(pos.EnPassant);
  // e3 gives file 4 ('e' minus 'a') and rank 2 ('3' minus '1').
  EXPECT_EQ(pos.EnPassantFile, 4);
  EXPECT_EQ(pos.EnPassantRank, 2);
  // Squares are [file][rank]: the White king on e1, the Black queen on d8.
  EXPECT_EQ(pos.Squares[4][0], 1);
  EXPECT_EQ(pos.Squares[3][7], 8);
  // Codes follow the order in PositionFields: 1 to 6 are the White king, queen, bishop, knight,
  // rook and pawn, 7 to 12 the Black ones, so 6 is the pawn on a2 and 12 the pawn on h7.
  EXPECT_EQ(pos.Squares[0][1], 6);
  EXPECT_EQ(pos.Squares[7][6], 12);
}

}  // namespace

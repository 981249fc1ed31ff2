// Game replay: move parsing, the movetext's tokens, loading games and walking their positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/PGNPos.h"
#include "chess/QXPgn.h"
#include "platform/Doubles.h"
#include "tests/chess/chess_fen_text.h"

namespace {

// A game record with its own text.
struct Game {
  // Rec is filled from these members, not from the constructor's arguments, so whatever Rec keeps
  // of the text refers to strings that live exactly as long as this Game.
  std::string MoveText, Result, Fen;
  TPGNRec Rec;
  Game(std::string moveText, std::string result, std::string fen = "")
      : MoveText(std::move(moveText)), Result(std::move(result)), Fen(std::move(fen)) {
    Rec.MoveText = MoveText;
    Rec.Result = Result;
    Rec.FEN = Fen;
    // A game names a set-up position only when a FEN is given; an empty one means the standard
    // start, which the loading cases below rely on.
    Rec.SetUp = !Fen.empty();
  }
  // A copy would carry a Rec still referring to the source Game's strings, so copying and
  // assignment are removed.
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
};

// Writes a file and rank as two characters, each '-' when outside 0..7, so unset coordinates
// compare as text: (4, 3) gives "e4", (1, -1) gives "b-" and (-1, -1) gives "--".
std::string Square(int file, int rank) {
  std::string s;
  s += file >= 0 && file <= 7 ? char('a' + file) : '-';
  s += rank >= 0 && rank <= 7 ? char('1' + rank) : '-';
  return s;
}

// ---- ParseSAN ----

struct SanCase {
  const char* San;
  bool White;
  bool Ok;
  // Piece and Promotion use the numbering of the expected values below; rows expected to fail keep
  // the defaults of these last fields, which the test never checks.
  int Piece = 0;
  bool Captured = false;
  int Promotion = 0;
  char Check = ' ';
  const char* From = "--";  // source as file and rank, "-" where not given
  const char* To = "";
};

// The parse is checked without a board: a piece move leaves its source unset unless the text names
// it, and castling fills in both of the king's squares from the side alone. "ep" and "e8Q" are
// accepted beside "e8=Q", and a result such as "0-1" fails although "0-0" is castling.
const SanCase kSan[] = {
    {"e4", true, true, 6, false, 0, ' ', "--", "e4"},
    {"e5", false, true, 12, false, 0, ' ', "--", "e5"},
    {"Nf3", true, true, 4, false, 0, ' ', "--", "f3"},
    {"Nbd7", false, true, 10, false, 0, ' ', "b-", "d7"},
    {"N1c3", true, true, 4, false, 0, ' ', "-1", "c3"},
    {"Qh4e1", false, true, 8, false, 0, ' ', "h4", "e1"},
    {"exd5", true, true, 6, true, 0, ' ', "e-", "d5"},
    {"exd6ep", true, true, 6, true, 0, ' ', "e-", "d6"},
    {"e2-e4", true, true, 6, false, 0, ' ', "e2", "e4"},
    {"Rxe8+", true, true, 5, true, 0, '+', "--", "e8"},
    {"Qxf7#", true, true, 2, true, 0, '#', "--", "f7"},
    {"Nf3!?", true, true, 4, false, 0, ' ', "--", "f3"},
    {"Kxf2??", false, true, 7, true, 0, ' ', "--", "f2"},
    {"e8=Q", true, true, 6, false, 2, ' ', "--", "e8"},
    {"e8Q", true, true, 6, false, 2, ' ', "--", "e8"},
    {"e1=N", false, true, 12, false, 10, ' ', "--", "e1"},
    {"bxa8=R+", true, true, 6, true, 5, '+', "b-", "a8"},
    {"gxh1B#", false, true, 12, true, 9, '#', "g-", "h1"},
    {"O-O", true, true, 1, false, 0, ' ', "e1", "g1"},
    {"O-O-O", false, true, 7, false, 0, ' ', "e8", "c8"},
    {"O-O+", false, true, 7, false, 0, '+', "e8", "g8"},
    {"0-0", true, true, 1, false, 0, ' ', "e1", "g1"},
    {"0-0-0+", false, true, 7, false, 0, '+', "e8", "c8"},
    {"e8=K", true, false},
    {"e8=", true, false},
    {"=", true, false},
    {"Q", true, false},
    {"N", false, false},
    {"", true, false},
    {"!?", true, false},
    {"Pe4", true, false},
    {"xe4", true, false},
    {"Ne", true, false},
    {"Nz3", true, false},
    {"N9f3", true, false},
    {"Kf1f2f3", true, false},
    {"0-1", true, false},
};

class San : public ::testing::TestWithParam<SanCase> {};

TEST_P(San, Parse) {
  const SanCase& c = GetParam();
  TBoardMove m;
  ASSERT_EQ(TPGNPos::ParseSAN(c.San, m, c.White), c.Ok);
  // Rows expected to fail stop here, since nothing is promised about the move after a failed
  // parse.
  if (!c.Ok) return;
  EXPECT_EQ(m.Piece, c.Piece);
  EXPECT_EQ(m.Captured, c.Captured);
  EXPECT_EQ(m.PromotionPiece, c.Promotion);
  EXPECT_EQ(m.CheckMark, c.Check);
  // ParseSAN sets en passant for no row, not even "exd6ep".
  EXPECT_FALSE(m.EnPassant);
  EXPECT_EQ(Square(m.FromFile, m.FromRank), c.From);
  EXPECT_EQ(Square(m.ToFile, m.ToRank), c.To);
}

// Cases are named by index because SAN texts contain characters such as '+', '=' and '#' that test
// names may not.
INSTANTIATE_TEST_SUITE_P(Cases, San, ::testing::ValuesIn(kSan),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// ParseSquare sets each coordinate to -1 when it cannot read it, independently of the other, and
// rejects both when text follows the square: "i8" keeps its rank 7 and "a0" its file 0, while
// "a1b" gives -1 for both.
TEST(San, Coordinates) {
  int f, r;
  const struct {
    const char* Text;
    int File, Rank;
  } cases[] = {{"", -1, -1}, {"c", 2, -1},  {"5", -1, 4},  {"x", -1, -1},  {"9", -1, -1},
               {"h8", 7, 7}, {"i8", -1, 7}, {"a0", 0, -1}, {"a1b", -1, -1}};
  for (const auto& c : cases) {
    ParseSquare(c.Text, f, r);
    EXPECT_EQ(f, c.File) << c.Text;
    EXPECT_EQ(r, c.Rank) << c.Text;
  }
}

// ---- the move list ----

struct TokenCase {
  const char* Name;
  const char* MoveText;
  const char* Result;
  bool WhiteFirst;
  // Expected list: each move's number, "." for White or "..." for Black, then its text, separated
  // by single blanks.
  const char* Moves;  // "1.e4 1...e5 2.Nf3"
};

// Numbers are counted afresh from 1 whatever the text writes ("12.e4" becomes 1.e4). Only the
// game's own result ends the list, while other results, "*", comments, variations, glyphs and
// stray tokens are skipped. An unclosed variation or comment swallows the rest of the text.
const TokenCase kTokens[] = {
    {"Plain", "1. e4 e5 2. Nf3 Nc6 1-0 ", "1-0", true, "1.e4 1...e5 2.Nf3 2...Nc6"},
    {"ResultEndsList", "1. e4 1-0 2. d4 d5", "1-0", true, "1.e4"},
    {"OtherResultDoesNotEnd", "1. e4 1-0 e5 * ", "0-1", true, "1.e4 1...e5"},
    {"NumbersJoined", "12.e4 12...Nc6 13.Nf3", "", true, "1.e4 1...Nc6 2.Nf3"},
    {"VariationsCommentsGlyphs",
     "1. e4 (1. d4 d5 (1... Nf6 2. c4) 2. c4) e5 {a comment, with blanks; and (brackets} $1 2. Nf3 $14 *", "*", true,
     "1.e4 1...e5 2.Nf3"},
    {"DoubleBlanks", "1.  e4   e5  2. Nf3", "", true, "1.e4 1...e5 2.Nf3"},
    {"UnclosedVariation", "1. e4 e5 (2. Nf3 Nc6", "", true, "1.e4 1...e5"},
    {"UnclosedComment", "1. e4 {never closed e5 2. Nf3", "", true, "1.e4"},
    {"ZeroCastling", "4. 0-0 Nf6 5. 0-0-0+ 0-0!?", "", true, "1.0-0 1...Nf6 2.0-0-0+ 2...0-0!?"},
    {"ZeroCastlingJoined", "12.0-0 12...0-0-0", "", true, "1.0-0 1...0-0-0"},
    {"BlackFirst", "20... Kd7 21. e4 Ke6", "", false, "1...Kd7 2.e4 2...Ke6"},
    {"OtherTokensSkipped", "1. e4 P - ; e5 ", "", true, "1.e4 1...e5"},
    // A null move takes its side's turn, so the next move is the other side's.
    {"NullMoves", "1. e4 -- 2. Z0 e5 3...--", "", true, "1.e4 1...-- 2.Z0 2...e5 3.--"},
    // Comments, variations and glyphs written against a move are tokens of their own.
    {"WrittenAgainstMoves", "1.e4{good}{also}e5(1...c5 {:(})$2 2.Nf3$1(2.d4)Nc6", "", true,
     "1.e4 1...e5 2.Nf3 2...Nc6"},
    {"OnlyResult", "1-0", "1-0", true, ""},
    {"Empty", "", "", true, ""},
    {"Blanks", "   ", "", true, ""},
    {"LeadingAndTrailingBlanks", "  1. d4  ", "", true, "1.d4"},
};

class Tokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, MoveList) {
  const TokenCase& c = GetParam();
  Game g(c.MoveText, c.Result);
  TPGNPos pgn;
  // The second argument names the side of the first move, so BlackFirst begins at "1...".
  ASSERT_TRUE(pgn.BuildMoveList(&g.Rec, c.WhiteFirst));
  // A freshly built list is positioned on its first move.
  EXPECT_EQ(pgn.CurrentMove, pgn.FirstMove);
  std::string list;
  const TMove* prev = nullptr;
  for (const TMove* m = pgn.FirstMove; m; m = m->Next) {
    // Each Prev link must mirror the Next link that led here, starting from nullptr at the head.
    EXPECT_EQ(m->Prev, prev);
    prev = m;
    if (!list.empty()) list += ' ';
    list += std::to_string(m->Number) + (m->IsWhite ? "." : "...") + std::string(m->SAN);
  }
  EXPECT_EQ(list, c.Moves);
}

INSTANTIATE_TEST_SUITE_P(Cases, Tokens, ::testing::ValuesIn(kTokens),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Tokens, NoGameNoList) {
  TPGNPos pgn;
  // A null record gives no list rather than an empty one.
  EXPECT_FALSE(pgn.BuildMoveList(nullptr, true));
}

// ---- loading games ----

class Replay : public ::testing::Test {
 protected:
  platform::FakeMessages Msgs;
  platform::FakeSound Sound;
  // The fakes are declared before the services that install them, so they are built before them
  // and destroyed after them; Pgn, declared last, is destroyed while both are still installed.
  platform::ScopedService<platform::IMessageService> UseMsgs{Msgs};
  platform::ScopedService<platform::ISoundService> UseSound{Sound};
  TPGNPos Pgn;

  // One entry per position, starting with the "-" of the start position.
  std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (const TChessPosition* p = Pgn.FirstPos; p; p = p->Next) v.push_back(p->LastMoveText);
    return v;
  }
  // Walks to the chain's end; nullptr when no positions are loaded.
  const TChessPosition* Last() {
    const TChessPosition* p = Pgn.FirstPos;
    while (p && p->Next) p = p->Next;
    return p;
  }
};

TEST_F(Replay, FivePositions) {
  Game g("1. e4 e5 2. Nf3 Nc6 1-0 ", "1-0");
  ASSERT_TRUE(Pgn.LoadGame(&g.Rec));
  EXPECT_TRUE(Msgs.Calls.empty());
  // Four moves make five positions: the start and one after each move.
  EXPECT_EQ(Pgn.PositionCount(), 5);
  EXPECT_EQ(Pgn.CurrentPos, Pgn.FirstPos);
  // Loading leaves no move list behind and the view on the start position.
  EXPECT_EQ(Pgn.FirstMove, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"-", "e4", "e5", "Nf3", "Nc6"}));
  std::vector<int> numbers;
  std::string sides;
  const TChessPosition* prev = nullptr;
  for (const TChessPosition* p = Pgn.FirstPos; p; p = p->Next) {
    EXPECT_EQ(p->Prev, prev);
    prev = p;
    numbers.push_back(p->MoveNumber);
    sides += p->WhiteToMove ? 'W' : 'B';
  }
  // A position carries the number of the move that produced it, 0 for the start, and White is to
  // move after each of Black's moves.
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 1, 2, 2}));
  EXPECT_EQ(sides, "WBWBW");
  const TChessPosition& first = *Pgn.FirstPos;
  // The position text ends in this chain's own clock and move number, so the start shows "0 0".
  EXPECT_EQ(chesstest::PositionText(first), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0");
  EXPECT_EQ(first.LastMove.Piece, 0);
  EXPECT_EQ(first.LastMove.ToFile, 0);
  // The last move as the board's animation plays it.
  const TBoardMove& m = Last()->LastMove;
  EXPECT_EQ(m.Piece, 10);
  // Unlike ParseSAN, replay on the board fills in the source square the text left out.
  EXPECT_EQ(Square(m.FromFile, m.FromRank), "b8");
  EXPECT_EQ(Square(m.ToFile, m.ToRank), "c6");
  // The halfmove clock is 2 here: Nf3 and Nc6 follow the last pawn move, e5.
  EXPECT_EQ(chesstest::PositionText(*Last()), "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 2");
}

struct LoadCase {
  const char* Name;
  const char* MoveText;
  const char* Result;
  const char* Fen;    // "" for the standard start
  const char* Final;  // PositionText of the last position
  bool WhiteInCheck = false;
  bool BlackInCheck = false;
};

// Check flags follow the written sign: CheckWithoutSign and PromotionWithoutSign give check
// without '+' and expect neither flag, and CheckedSideMoves clears the flag once the checked side
// replies. A captured rook keeps its right (CapturedRookKeepsRight keeps "q"), a moved rook clears
// its own, and a double step sets the en passant square even when nothing can take.
const LoadCase kLoads[] = {
    {"OnlyResult", "1-0 ", "1-0", "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"},
    {"EmptyGame", "", "", "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"},
    {"FenBlackToMove", "20... Kd7 21. e4", "*", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 20",
     "8/3k4/8/8/4P3/8/8/4K3 b - e3 0 21"},
    {"FenKeepsNumber", "20... Kd7", "*", "4k3/8/8/8/8/8/4P3/4K3 b - - 5 20", "8/3k4/8/8/8/8/4P3/4K3 w - - 6 20"},
    {"PromotionWithSign", "1. e8=Q+", "*", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "4Q2k/8/8/8/8/8/8/4K3 b - - 0 1", false,
     true},
    {"PromotionWithoutSign", "1. e8Q", "*", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "4Q2k/8/8/8/8/8/8/4K3 b - - 0 1"},
    {"BlackPromotesToKnight", "1... exf1=N", "*", "7k/8/8/8/8/8/4p3/4KR2 b - - 0 1", "7k/8/8/8/8/8/8/4Kn2 w - - 0 1"},
    {"EnPassantWithEp", "1. e4 a6 2. e5 d5 3. exd6ep", "*", "",
     "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
    {"EnPassantPlain", "1. e4 a6 2. e5 d5 3. exd6", "*", "",
     "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
    {"CastleWithCheck", "1. O-O+", "*", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "5k2/8/8/8/8/8/8/5RK1 b - - 1 1", false,
     true},
    {"CastleWithZeros", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6", "*", "",
     "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 6 4"},
    {"BothCastleLong", "1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O", "*", "",
     "2kr1bnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/2KR1BNR w - - 8 5"},
    {"RookMovesClearRights", "1. h4 a5 2. Rh3 Ra6", "*", "",
     "1nbqkbnr/1ppppppp/r7/p7/7P/7R/PPPPPPP1/RNBQKBN1 w Qk - 2 2"},
    {"CapturedRookKeepsRight", "1. Rxa8+", "*", "r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1", "R3k3/8/8/8/8/8/8/4K3 b q - 0 1",
     false, true},
    {"Clocks", "1. Nf3 Nf6 2. Nc3 d5 3. Nxd5 Nxd5", "*", "",
     "rnbqkb1r/ppp1pppp/8/3n4/8/5N2/PPPPPPPP/R1BQKB1R w KQkq - 0 3"},
    {"DoubleStepThenOther", "1. e4 Nf6", "*", "", "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 1"},
    {"CheckWithoutSign", "1. e4 f5 2. Qh5", "*", "", "rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2"},
    {"CheckedSideMoves", "1. e4 f5 2. Qh5+ g6", "*", "",
     "rnbqkbnr/ppppp2p/6p1/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR w KQkq - 0 2"},
};

class Load : public Replay, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, Game) {
  const LoadCase& c = GetParam();
  Game g(c.MoveText, c.Result, c.Fen);
  // The first message is printed so a failing case shows why the replay stopped.
  ASSERT_TRUE(Pgn.LoadGame(&g.Rec)) << (Msgs.Calls.empty() ? "" : Msgs.Calls[0].Msg);
  EXPECT_TRUE(Msgs.Calls.empty());
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(chesstest::PositionText(*Last()), c.Final);
  EXPECT_EQ(Last()->WhiteInCheck, c.WhiteInCheck);
  EXPECT_EQ(Last()->BlackInCheck, c.BlackInCheck);
  EXPECT_EQ(Pgn.FirstPos->LastMoveText, "-");
}

INSTANTIATE_TEST_SUITE_P(Cases, Load, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.Name); });

struct FailCase {
  const char* Name;
  const char* MoveText;
  const char* Fen;
  const char* Message;
  // E.g. UnreachableSquare keeps 5: the start and the four moves before Nd5.
  int Positions;  // kept before the bad move
};

// Texts the parser rejects give the general message, while moves that parse but cannot be played
// on the board name themselves; a bad FEN keeps no position at all.
const FailCase kFails[] = {
    {"AmbiguousKnight", "1. Nd2", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Illegal move data: Nd2", 1},
    {"UnreachableSquare", "1. e4 e5 2. Nf3 Nc6 3. Nd5 Nf6", "", "Illegal move data: Nd5", 5},
    {"PromotionToKing", "1. e4 e5 2. e8=K", "", "Illegal move data in PGN archive.", 3},
    {"PromotionWithoutPiece", "1. e4 e5 2. e8=", "", "Illegal move data in PGN archive.", 3},
    {"LoneQueenLetter", "1. Q *", "", "Illegal move data in PGN archive.", 1},
    {"LoneKnightLetter", "1. e4 N e5", "", "Illegal move data in PGN archive.", 2},
    {"SideNotMovingInCheck", "1... Kd7", "4k3/8/8/8/8/8/8/4K2r b - - 0 1", "Illegal move data in PGN archive.", 1},
    {"CastleNotAllowed", "1. 0-0", "", "Illegal move data: 0-0", 1},
    {"KingTwoFiles", "1. Kg1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "Illegal move data: Kg1", 1},
    {"BadFen", "1. e4", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Illegal FEN data in PGN archive.", 0},
};

class Fail : public Replay, public ::testing::WithParamInterface<FailCase> {};

TEST_P(Fail, KeepsPrefix) {
  const FailCase& c = GetParam();
  Game g(c.MoveText, "*", c.Fen);
  // A failed load shows exactly one error box with only an OK button and sounds one hand beep.
  EXPECT_FALSE(Pgn.LoadGame(&g.Rec));
  ASSERT_EQ(Msgs.Calls.size(), 1u);
  EXPECT_EQ(Msgs.Calls[0].Msg, c.Message);
  EXPECT_EQ(Msgs.Calls[0].Type, platform::mtError);
  EXPECT_EQ(Msgs.Calls[0].Buttons, platform::mbOKOnly);
  EXPECT_EQ(Msgs.Calls[0].HelpCtx, 0);
  EXPECT_EQ(Sound.Beeps, std::vector<unsigned>{platform::MB_ICONHAND});
  // The positions replayed before the bad move stay, with the view back on the first.
  EXPECT_EQ(Pgn.PositionCount(), c.Positions);
  EXPECT_EQ(Pgn.CurrentPos, Pgn.FirstPos);
  EXPECT_EQ(Pgn.FirstMove, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fail, ::testing::ValuesIn(kFails),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Replay, NoGame) {
  // A missing record fails quietly, without a message.
  EXPECT_FALSE(Pgn.LoadGame(nullptr));
  EXPECT_TRUE(Msgs.Calls.empty());
}

TEST_F(Replay, NextGameReplacesChain) {
  Game a("1. e4 e5 2. Nf3", "*");
  Game b("1. d4", "*");
  ASSERT_TRUE(Pgn.LoadGame(&a.Rec));
  ASSERT_TRUE(Pgn.LoadGame(&b.Rec));
  // The second load replaces the whole chain instead of appending to it.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"-", "d4"}));
  Pgn.ClearPositions();
  EXPECT_EQ(Pgn.FirstPos, nullptr);
  EXPECT_EQ(Pgn.CurrentPos, nullptr);
  EXPECT_EQ(Pgn.PositionCount(), 0);
}

// Games longer than one block of position records, loaded one after another into the same object.
TEST_F(Replay, LongGamesReuseRecords) {
  std::string text;
  // Each round trip of both knights is four plies that restore the start, so 150 of them give 600
  // plies, 601 positions and a final text equal to the start with clock 600 and number 300.
  for (int i = 1; i <= 150; ++i)
    text += std::to_string(2 * i - 1) + ". Nf3 Nf6 " + std::to_string(2 * i) + ". Ng1 Ng8 ";
  Game longGame(text, "*");
  Game shortGame("1. e4", "*");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Pgn.LoadGame(&longGame.Rec));
    ASSERT_EQ(Pgn.PositionCount(), 601);
    EXPECT_EQ(chesstest::PositionText(*Last()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 600 300");
    int k = 0;
    // With no pawn move or capture the clock only counts up, so it equals the position's index.
    for (const TChessPosition* p = Pgn.FirstPos; p; p = p->Next, ++k) ASSERT_EQ(p->HalfMoveClock, k);
    // Loading a shorter game after a longer one must cut the chain after its own positions, and
    // the second round repeats both loads on the records left over.
    ASSERT_TRUE(Pgn.LoadGame(&shortGame.Rec));
    EXPECT_EQ(Pgn.PositionCount(), 2);
    EXPECT_EQ(Last()->LastMoveText, "e4");
    EXPECT_EQ(Last()->Next, nullptr);
  }
}

// Counts and jumps in a game of many blocks agree with walking the chain step by step, also after a
// failed move and once a longer game's records have gone back.
TEST_F(Replay, JumpsInLongGamesMatchTheChain) {
  std::string text;
  // 700 round trips: 2800 plies and 2801 positions.
  for (int i = 1; i <= 700; ++i)
    text += std::to_string(2 * i - 1) + ". Nf3 Nf6 " + std::to_string(2 * i) + ". Ng1 Ng8 ";
  Game longGame(text, "*");
  // The pawn still on e2 blocks the king, so the load fails after 2801 positions, the same count
  // as the full long game.
  Game broken(text + "1401. Ke2 *", "*");  // stops at the king move, the king's way being blocked
  Game shortGame("1. e4 e5 2. Nf3", "*");
  struct Case {
    const Game* game;
    int positions;
  } cases[] = {{&longGame, 2801}, {&broken, 2801}, {&shortGame, 4}, {&longGame, 2801}};
  for (const Case& c : cases) {
    // The result is not checked, because the broken game fails here while still leaving its
    // prefix.
    Pgn.LoadGame(&c.game->Rec);
    ASSERT_EQ(Pgn.PositionCount(), c.positions);
    std::vector<const TChessPosition*> chain;
    for (const TChessPosition* p = Pgn.FirstPos; p; p = p->Next) chain.push_back(p);
    ASSERT_EQ(int(chain.size()), c.positions);
    // Indexes on either side of 256 and 2048, and at and past the end.
    for (int n : {0, 1, 255, 256, 257, 2047, 2048, c.positions - 1, c.positions, c.positions + 5}) {
      SCOPED_TRACE(n);
      const bool within = n < c.positions;
      EXPECT_EQ(Pgn.GoToPosition(n), within);
      // An index past the end leaves the view on the last position: with 2801 positions, n = 2806
      // lands on index 2800.
      const int at = within ? n : c.positions - 1;
      EXPECT_EQ(Pgn.CurrentPos, chain[at]);
      EXPECT_EQ(Pgn.PositionsBefore(), at);
      EXPECT_EQ(Pgn.PositionsAfter(), c.positions - 1 - at);
    }
    // LastPosition must reach the end from anywhere, here from index 3.
    Pgn.FirstPosition();
    Pgn.Forward(3);
    Pgn.LastPosition();
    EXPECT_EQ(Pgn.CurrentPos, chain.back());
  }
  // Drops the message the broken game raised.
  Msgs.Calls.clear();
}

TEST_F(Replay, Walking) {
  Game g("1. e4 e5 2. Nf3 Nc6", "*");
  ASSERT_TRUE(Pgn.LoadGame(&g.Rec));
  auto at = [&] { return Pgn.CurrentPos->LastMoveText; };

  // At the start there is nothing before, so the call fails and the view stays.
  EXPECT_FALSE(Pgn.PrevPosition());
  EXPECT_EQ(at(), "-");
  // Index 2 is the position after e5, with two positions on each side.
  EXPECT_TRUE(Pgn.GoToPosition(2));
  EXPECT_EQ(at(), "e5");
  EXPECT_EQ(Pgn.PositionsBefore(), 2);
  EXPECT_EQ(Pgn.PositionsAfter(), 2);
  EXPECT_TRUE(Pgn.Forward(2));
  EXPECT_EQ(at(), "Nc6");
  EXPECT_FALSE(Pgn.NextPosition());
  EXPECT_EQ(at(), "Nc6");
  // A zero or negative count returns true without moving: Backward(1) from Nc6 then reaches Nf3,
  // which it would not if Forward(-3) had gone back three.
  EXPECT_TRUE(Pgn.Backward(0));
  EXPECT_TRUE(Pgn.Forward(-3));
  EXPECT_TRUE(Pgn.Backward(1));
  EXPECT_EQ(at(), "Nf3");
  // A step past either end fails but still moves as far as it can, to the first or last position;
  // GoToPosition outside the range does the same.
  EXPECT_FALSE(Pgn.Backward(9));
  EXPECT_EQ(at(), "-");
  EXPECT_FALSE(Pgn.Forward(9));
  EXPECT_EQ(at(), "Nc6");
  EXPECT_FALSE(Pgn.GoToPosition(-1));
  EXPECT_EQ(at(), "-");
  EXPECT_FALSE(Pgn.GoToPosition(5));
  EXPECT_EQ(at(), "Nc6");
  EXPECT_TRUE(Pgn.GoToPosition(0));
  EXPECT_EQ(at(), "-");
  Pgn.LastPosition();
  EXPECT_EQ(at(), "Nc6");
  EXPECT_EQ(Pgn.PositionsAfter(), 0);
  Pgn.FirstPosition();
  EXPECT_EQ(Pgn.PositionsBefore(), 0);

  // Once cleared, both counts are -1, every step fails and LastPosition leaves the view null.
  Pgn.ClearPositions();
  EXPECT_EQ(Pgn.PositionsAfter(), -1);
  EXPECT_EQ(Pgn.PositionsBefore(), -1);
  EXPECT_FALSE(Pgn.NextPosition());
  EXPECT_FALSE(Pgn.PrevPosition());
  EXPECT_FALSE(Pgn.Forward(1));
  Pgn.LastPosition();
  EXPECT_EQ(Pgn.CurrentPos, nullptr);
}

}  // namespace

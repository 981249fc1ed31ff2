// PGN files as servers, books and databases write them: comments that run over lines, comments and
// variations written against a move, tag sections glued to a result, rest-of-line comments, escape lines,
// null moves. Each fixture is read, every game replayed, and the ply count and final position compared with
// what the PGN standard gives; the expected values are checked against pgn-extract where it is installed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/PGNPos.h"
#include "chess/QXPgn.h"
#include "platform/Doubles.h"
#include "tests/chess/chess_fen_text.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A game as a server exports it: a clock comment after every move, the movetext wrapped at 80 columns, so
// that some lines start with the "[" of a clock command.
const char kServerExport[] =
    "[Event \"Rated Blitz game\"]\n"
    "[Site \"https://example.org/abcd1234\"]\n"
    "[Date \"2023.05.14\"]\n"
    "[Round \"-\"]\n"
    "[White \"first_player\"]\n"
    "[Black \"second_player\"]\n"
    "[Result \"0-1\"]\n"
    "[UTCDate \"2023.05.14\"]\n"
    "[WhiteElo \"1843\"]\n"
    "[BlackElo \"1911\"]\n"
    "[TimeControl \"180+0\"]\n"
    "[ECO \"B90\"]\n"
    "[Termination \"Normal\"]\n"
    "\n"
    "1. e4 { [%clk 0:02:59] } c5 { [%clk 0:02:52] } 2. Nf3 { [%clk 0:02:55] } d6 {\n"
    "[%clk 0:02:41] } 3. d4 { [%clk 0:02:48] } cxd4 { [%clk 0:02:38] } 4. Nxd4 {\n"
    "[%clk 0:02:38] } Nf6 { [%clk 0:02:32] } 5. Nc3 { [%clk 0:02:36] } a6 { [%clk\n"
    "0:02:23] } 6. Be3 { [%clk 0:02:31] } e5 { [%clk 0:02:22] } 7. Nb3 { [%clk\n"
    "0:02:23] } Be6 { [%clk 0:02:18] } 8. f3 { [%clk 0:02:12] } Be7 { [%clk 0:02:11]\n"
    "} 9. Qd2 { [%clk 0:02:09] } O-O { [%clk 0:02:01] } 10. O-O-O { [%clk 0:02:03] }\n"
    "Nbd7 { [%clk 0:01:59] } 11. g4 { [%clk 0:01:54] } b5 { [%clk 0:01:54] } 12. g5 {\n"
    "[%clk 0:01:53] } b4 { [%clk 0:01:46] } 13. Ne2 { [%clk 0:01:49] } Ne8 { [%clk\n"
    "0:01:35] } 14. f4 { [%clk 0:01:42] } a5 { [%clk 0:01:32] } 15. f5 { [%clk\n"
    "0:01:32] } a4 { [%clk 0:01:26] } 16. Nbd4 { [%clk 0:01:30] } exd4 { [%clk\n"
    "0:01:17] } 17. Nxd4 { [%clk 0:01:25] } b3 { [%clk 0:01:16] } 18. Kb1 { [%clk\n"
    "0:01:17] } bxc2+ { [%clk 0:01:12] } 19. Nxc2 { [%clk 0:01:06] } Bb3 { [%clk\n"
    "0:01:05] } 20. axb3 { [%clk 0:01:03] } axb3 { [%clk 0:00:55] } 21. Na3 { [%clk\n"
    "0:00:57] } Qa5 { [%clk 0:00:53] } 0-1\n"
    "\n"
    "[Event \"Rated Blitz game\"]\n"
    "[Result \"1-0\"]\n"
    "\n"
    "1. d4 { [%clk 0:03:00] } { [%eval 0.2] } d5 { [%clk 0:03:00] } 2. c4 { [%clk\n"
    "0:02:58] } 1-0\n"
    "\n";

// Plies counts every main-line move replayed, null moves included, which is one less than the
// positions TPGNPos holds.
struct Played {
  int Plies;
  const char* Final;  // placement, side, castling and en passant of the last position
};

// Events and Games list one entry per game in file order, and their sizes must equal the number of
// games in Bytes.
struct Fixture {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Events;  // the Event tag of each game
  std::vector<Played> Games;
  std::string Reference = "";  // the same games as pgn-extract reads them, when it cannot read Bytes
};

// kOpenSicilian is the position after the 42 plies of the first server game. kAfterNf3 and
// kAfterNc6 follow 3 and 4 plies of 1. e4 e5 2. Nf3 Nc6, shared by several fixtures.
const char kOpenSicilian[] = "r3nrk1/3nbppp/3p4/q4PP1/4P3/Np2B3/1P1Q3P/1K1R1B1R w - -";
const char kAfterNf3[] = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -";
const char kAfterNc6[] = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";

std::vector<Fixture> Fixtures() {
  // A minimal tag section ending in an empty line, put in front of games that need no particular
  // tags.
  const std::string tags = "[Event \"g\"]\n[Result \"*\"]\n\n";
  // Only main-line moves count toward the expected plies; comments and variations add none. For
  // example, "1. e4{good}e5(1... c5)2. Nf3 Nc6(2...d6)3. Bb5" gives 5 plies with Black to move.
  // The "Z0" of the null-move fixture is written "--" in its Reference.
  return {
      {"server export with clock comments wrapped at 80 columns",
       kServerExport,
       {"Rated Blitz game", "Rated Blitz game"},
       {{42, kOpenSicilian}, {3, "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq c3"}}},
      {"comment over lines with brackets, parentheses and a semicolon",
       tags + "1. e4 { a comment (with ; and\n[%clk 0:01:00] and ) } e5 2. Nf3 *\n\n",
       {"g"},
       {{3, kAfterNf3}}},
      {"two comments back to back", tags + "1. e4 {a}{b} e5 2. Nf3 *\n\n", {"g"}, {{3, kAfterNf3}}},
      {"comment and variations against moves",
       tags + "1. e4{good}e5(1... c5)2. Nf3 Nc6(2...d6)3. Bb5 *\n",
       {"g"},
       {{5, "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -"}}},
      {"parenthesis in a comment in a variation",
       tags + "1. e4 e5 (1... c5 { :( }) 2. Nf3 Nc6 *\n",
       {"g"},
       {{4, kAfterNc6}}},
      {"tag sections glued to the results",
       "[Event \"A\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0[Event \"B\"]\n[Result \"*\"]\n\n1. d4 d5 *[Termination "
       "\"y\"]\n[Event \"C\"]\n[Result \"*\"]\n\n1. c4 *\n",
       {"A", "B", "C"},
       {{2, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"},
        {2, "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq d6"},
        {1, "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq c3"}}},
      {"rest-of-line comments and escape lines, also before the first tag",
       "; exported by a database\n% escape line\n" + tags +
           "1. e4 ; a comment with 2. d4 and { in it\n% 2. d4\ne5 2. Nf3 ; [Event \"no game\"]\n*\n",
       {"g"},
       {{3, kAfterNf3}},
       tags + "1. e4 { a comment with 2. d4 and in it } e5 2. Nf3 *\n"},
      {"comment before the first tag",
       "{ An opening book\n[with] (notes) }\n" + tags + "1. e4 e5 2. Nf3 *\n",
       {"g"},
       {{3, kAfterNf3}},
       tags + "1. e4 e5 2. Nf3 *\n"},
      {"null moves pass the turn",
       tags + "1. e4 -- 2. d4 Nf6 *\n\n" + tags + "1. e4 e5 2. Z0 Nc6 3. Nf3 *\n",
       {"g", "g"},
       {{4, "rnbqkb1r/pppppppp/5n2/8/3PP3/8/PPP2PPP/RNBQKBNR w KQkq -"},
        {5, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -"}},
       tags + "1. e4 -- 2. d4 Nf6 *\n\n" + tags + "1. e4 e5 2. -- Nc6 3. Nf3 *\n"},
  };
}

class RealWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    Dir = tmp_.Path();
  }
  testutil::TempDir tmp_;
  // Every fixture is written under the same name, so each one overwrites the file of the previous
  // fixture.
  std::string Write(const std::string& bytes, const std::string& name) {
    std::string path = (fs::path(Dir) / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string Dir;
  platform::FakeMessages Msgs;
  platform::FakeSound Sound;
  platform::ScopedService<platform::IMessageService> UseMsgs{Msgs};
  platform::ScopedService<platform::ISoundService> UseSound{Sound};
};

TEST_F(RealWorld, FixturesReplayWhole) {
  // The export's wrapping does put clock commands at the start of lines.
  ASSERT_NE(std::string(kServerExport).find("\n[%clk"), std::string::npos);
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    Msgs.Calls.clear();
    TPGN pgn;
    EXPECT_TRUE(pgn.LoadFromFile(Write(f.Bytes, "f.pgn")));
    // With a wrong game count the per-game indexes would fall out of step with Events and Games,
    // so the fixture is reported once and skipped.
    if (pgn.GameCount() != int(f.Games.size())) {
      ADD_FAILURE() << pgn.GameCount() << " games read, " << f.Games.size() << " in the file";
      continue;
    }
    // One TPGNPos is reused for all games; the per-game ply counts expect each LoadGame to start
    // again from its own game's start.
    TPGNPos replay;
    for (int i = 0; i < pgn.GameCount(); ++i) {
      SCOPED_TRACE("game " + std::to_string(i + 1));
      const TPGNRec* g = pgn.Game(i);
      EXPECT_EQ(g->Event, f.Events[size_t(i)]);
      // When the replay fails, the last message recorded is shown, since it names the move that
      // was refused.
      EXPECT_TRUE(replay.LoadGame(g)) << (Msgs.Calls.empty() ? "" : Msgs.Calls.back().Msg);
      // PositionCount includes the start position, so the plies are one less.
      EXPECT_EQ(replay.PositionCount() - 1, f.Games[size_t(i)].Plies) << g->MoveText;
      // CurrentPos must be the final position before its fields are compared.
      replay.LastPosition();
      EXPECT_EQ(chesstest::PositionFields(*replay.CurrentPos), f.Games[size_t(i)].Final);
    }
    // Checked once per fixture, after all of its games have been replayed.
    EXPECT_TRUE(Msgs.Calls.empty());
  }
}

// Only these three fixed paths are tried, not the search path; an empty result makes the test
// skip.
std::string FindPgnExtract() {
  for (const char* p : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract", "/usr/local/bin/pgn-extract"})
    if (fs::exists(p)) return p;
  return "";
}

TEST_F(RealWorld, ExpectedValuesAgreeWithPgnExtract) {
  const std::string tool = FindPgnExtract();
  if (tool.empty()) GTEST_SKIP() << "pgn-extract not installed";
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    // Reference replaces Bytes when set: for rest-of-line comments, escape lines, a comment before
    // the first tag, and "Z0" null moves it holds the same games in a form the tool reads.
    const std::string in = Write(f.Reference.empty() ? f.Bytes : f.Reference, "ref.pgn");
    const std::string out = (fs::path(Dir) / "ref.epd").string();
    // The output of the previous fixture is removed first, so only positions from this run are
    // read.
    fs::remove(out);
    // -s keeps the tool quiet and --allownullmoves makes it accept "--". Stderr is discarded, and
    // any exit status but zero fails the fixture.
    ASSERT_EQ(std::system((tool + " -s --allownullmoves -Wepd -o " + out + " " + in + " 2>/dev/null").c_str()), 0);
    // One EPD line per position; games end with an empty line.
    std::vector<std::vector<std::string>> games(1);
    std::ifstream epd(out);
    for (std::string line; std::getline(epd, line);) {
      if (line.empty()) {
        if (!games.back().empty()) games.emplace_back();
        continue;
      }
      std::istringstream fields(line);
      std::string a, b, c, d;
      // Only the first four fields are kept, the form of Played::Final; everything after them is
      // dropped.
      fields >> a >> b >> c >> d;
      games.back().push_back(a + " " + b + " " + c + " " + d);
    }
    // The empty line after the last game leaves an empty entry at the end, which is removed here.
    if (games.back().empty()) games.pop_back();
    ASSERT_EQ(games.size(), f.Games.size());
    for (size_t i = 0; i < games.size(); ++i) {
      // The start position is one of the lines, so the plies are the line count minus one.
      EXPECT_EQ(int(games[i].size()) - 1, f.Games[i].Plies) << "game " << i + 1;
      EXPECT_EQ(games[i].back(), f.Games[i].Final) << "game " << i + 1;
    }
  }
}

TEST_F(RealWorld, MovetextKeepsCommentsButNotRestOfLineComments) {
  // What the game list holds: a comment over lines is one piece of movetext; a rest-of-line comment and an
  // escape line are gone; comments before the first move are not kept.
  TPGN pgn;
  // The comment spanning two lines keeps its text, with the line break turned into a single space:
  // "{ over [two] lines }". The "; gone" and "% gone too" lines leave nothing.
  ASSERT_TRUE(
      pgn.LoadFromFile(Write("[Event \"x\"]\n{ before\nthe moves }\n1. e4 { over\n[two] lines } e5 ; gone\n"
                             "% gone too\n2. Nf3 *\n",
                             "m.pgn")));
  ASSERT_EQ(pgn.GameCount(), 1);
  EXPECT_EQ(pgn.First->MoveText, "1. e4 { over [two] lines } e5 2. Nf3 * ");
}

TEST(Counters, FenCountersAtTheirLimitDoNotOverflow) {
  platform::FakeMessages msgs;
  platform::ScopedService<platform::IMessageService> useMsgs(msgs);
  struct Case {
    const char* Fen;
    const char* MoveText;
    int Clock, Number;
  };
  // The first case starts with Black to move at clock 2147483646, so Kd7 brings it to INT_MAX. The
  // test expects the clock and the move number to stay at INT_MAX over the further moves rather
  // than wrap. The second case starts both counters at INT_MAX before a move and a null move.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 b - - 2147483646 2147483647", "1... Kd7 2. Kd2 Ke7 3. Ke2", INT_MAX, INT_MAX},
      {"4k3/8/8/8/8/8/8/4K3 w - - 2147483647 2147483647", "1. Kd2 --", INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fen);
    // The record is built in memory; SetUp with a FEN makes the replay start from that position
    // instead of the initial one.
    TPGNRec rec;
    rec.FEN = c.Fen;
    rec.SetUp = true;
    rec.MoveText = c.MoveText;
    TPGNPos replay;
    ASSERT_TRUE(replay.LoadGame(&rec));
    replay.LastPosition();
    EXPECT_EQ(replay.CurrentPos->HalfMoveClock, c.Clock);
    EXPECT_EQ(replay.CurrentPos->MoveNumber, c.Number);
  }
  EXPECT_TRUE(msgs.Calls.empty());
}

TEST(NullMoves, PassTheTurnAndNothingElse) {
  platform::FakeMessages msgs;
  platform::ScopedService<platform::IMessageService> useMsgs(msgs);
  TPGNRec rec;
  rec.MoveText = "1. e4 -- 2. d4 *";
  rec.Result = "*";
  TPGNPos replay;
  ASSERT_TRUE(replay.LoadGame(&rec));
  ASSERT_EQ(replay.PositionCount(), 4);
  // FirstPos is the start position, its Next follows 1. e4, and the position after that follows
  // the null move.
  const TChessPosition& before = *replay.FirstPos->Next;
  const TChessPosition& after = *before.Next;
  EXPECT_EQ(after.LastMoveText, "--");
  EXPECT_EQ(after.LastMove.Piece, 0);
  EXPECT_EQ(after.LastMove.FromFile, -1);  // nothing for the board to animate
  EXPECT_EQ(after.LastMove.ToFile, -1);
  EXPECT_TRUE(after.WhiteToMove);
  EXPECT_EQ(after.MoveNumber, 1);
  EXPECT_EQ(after.HalfMoveClock, before.HalfMoveClock + 1);
  EXPECT_FALSE(after.EnPassant);  // the en passant chance passes with the turn
  // The board of the null-move position must be identical, byte for byte, to the one before it.
  EXPECT_EQ(std::memcmp(after.Squares, before.Squares, sizeof(TSquares)), 0);
  EXPECT_EQ(replay.FirstPos->Next->Next->Next->MoveNumber, 2);

  // A side in check cannot pass.
  TPGNRec checked;
  checked.MoveText = "1. e4 f5 2. Qh5+ -- *";
  TPGNPos replay2;
  // The test expects the refusal to leave the four positions replayed before the "--": the start
  // and three moves.
  EXPECT_FALSE(replay2.LoadGame(&checked));
  ASSERT_EQ(msgs.Calls.size(), 1u);
  EXPECT_EQ(msgs.Calls[0].Msg, "Illegal move data: --");
  EXPECT_EQ(replay2.PositionCount(), 4);
}

}  // namespace

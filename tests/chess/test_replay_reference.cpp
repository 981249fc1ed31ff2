// Replays the games of a PGN file shipped with pgn-extract and compares every position with the EPD lines
// that pgn-extract writes for the same games. Skipped when pgn-extract or its file is not installed.
//
// The one difference allowed: a rook captured on its corner leaves its side's castling right set here, where
// pgn-extract clears it. Such a right is accepted only while that side has no rook on the corner.
#include <gtest/gtest.h>
#include <stdlib.h>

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

const char* const kCorpus = "/usr/share/pgn-extract/eco.pgn";

std::string FindPgnExtract() {
  for (const char* p : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract", "/usr/local/bin/pgn-extract"})
    if (fs::exists(p)) return p;
  return "";
}

// Runs a shell command; true on exit status 0.
bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// The EPD lines of each game: games are separated by empty lines.
std::vector<std::vector<std::string>> ReadEpdGames(const std::string& path) {
  std::vector<std::vector<std::string>> games;
  std::ifstream in(path);
  std::string line;
  bool open = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      open = false;
      continue;
    }
    if (!open) games.emplace_back();
    open = true;
    // Placement, side, castling, en passant: the first four fields.
    std::istringstream fields(line);
    std::string f[4];
    fields >> f[0] >> f[1] >> f[2] >> f[3];
    games.back().push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[3]);
  }
  return games;
}

// Whether Ours equals the reference, up to castling rights kept after their rook was captured.
bool SameUpToCapturedRooks(const TChessPosition& pos, const std::string& ours, const std::string& ref,
                           std::string& why) {
  if (ours == ref) return true;
  auto cut = [](const std::string& s, int field) {
    std::istringstream in(s);
    std::string f;
    for (int i = 0; i <= field; ++i) in >> f;
    return f;
  };
  for (int i : {0, 1, 3}) {
    if (cut(ours, i) != cut(ref, i)) {
      why = "field " + std::to_string(i) + " differs";
      return false;
    }
  }
  const std::string oc = cut(ours, 2), rc = cut(ref, 2);
  for (char c : rc)
    if (c != '-' && oc.find(c) == std::string::npos) {
      why = std::string("right ") + c + " missing";
      return false;
    }
  for (char c : oc) {
    if (c == '-' || rc.find(c) != std::string::npos) continue;
    int file = (c == 'K' || c == 'k') ? 7 : 0;
    int rank = (c == 'K' || c == 'Q') ? 0 : 7;
    int rook = (c == 'K' || c == 'Q') ? 5 : 11;
    if (pos.Squares[file][rank] == rook) {
      why = std::string("extra right ") + c + " with its rook in place";
      return false;
    }
  }
  return true;
}

struct RefCase {
  const char* Name;
  const char* Extra;  // pgn-extract options that make the games to replay from the corpus
};

class Reference : public ::testing::TestWithParam<RefCase> {
 protected:
  void SetUp() override {
    Tool = FindPgnExtract();
    if (Tool.empty() || !fs::exists(kCorpus)) GTEST_SKIP() << "pgn-extract or " << kCorpus << " not installed";
    ASSERT_FALSE(tmp_.Path().empty());
    Dir = tmp_.Path();
  }
  testutil::TempDir tmp_;
  std::string Tool, Dir;
};

TEST_P(Reference, EveryPositionMatchesPgnExtract) {
  const std::string games = Dir + "/games.pgn", epd = Dir + "/games.epd", log = Dir + "/log.txt";
  // The corpus opens with a comment before its first tag, which is no game; comments are left out.
  ASSERT_TRUE(Shell(Tool + " -s -C " + GetParam().Extra + " -o " + games + " " + kCorpus + " 2>" + log));
  ASSERT_TRUE(Shell(Tool + " -s -Wepd -o " + epd + " " + games + " 2>>" + log));
  const auto expected = ReadEpdGames(epd);

  platform::FakeMessages msgs;
  platform::ScopedService<platform::IMessageService> useMsgs(msgs);
  TPGN pgn;
  ASSERT_TRUE(pgn.LoadFromFile(games));
  ASSERT_EQ(pgn.GameCount(), int(expected.size()));
  ASSERT_GT(expected.size(), 1000u);

  TPGNPos replay;
  int index = 0, positions = 0, fenGames = 0, blackFirst = 0, failures = 0;
  for (const TPGNRec* g = pgn.First; g && failures < 10; g = g->Next, ++index) {
    const std::vector<std::string>& ref = expected[size_t(index)];
    const std::string where = "game " + std::to_string(index + 1) + ": " + std::string(g->MoveText);
    if (!replay.LoadGame(g)) {
      ADD_FAILURE() << where << ": " << (msgs.Calls.empty() ? "" : msgs.Calls.back().Msg);
      ++failures;
      continue;
    }
    if (g->SetUp) ++fenGames;
    if (!replay.FirstPos->WhiteToMove) ++blackFirst;
    if (replay.PositionCount() != int(ref.size())) {
      ADD_FAILURE() << where << ": " << replay.PositionCount() << " positions, reference " << ref.size();
      ++failures;
      continue;
    }
    size_t k = 0;
    for (const TChessPosition* p = replay.FirstPos; p; p = p->Next, ++k) {
      std::string why;
      const std::string ours = chesstest::PositionFields(*p);
      if (!SameUpToCapturedRooks(*p, ours, ref[k], why)) {
        ADD_FAILURE() << where << "\nposition " << k << " after " << p->LastMoveText << ": " << why << "\n ours "
                      << ours << "\n  ref " << ref[k];
        ++failures;
        break;
      }
      ++positions;
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(msgs.Calls.empty());
  EXPECT_GT(positions, 10000);
  if (*GetParam().Extra) {
    EXPECT_GT(fenGames, 1000);
  }
  RecordProperty("positions", positions);
  RecordProperty("black_first", blackFirst);
}

const RefCase kRefCases[] = {
    {"FromStart", ""},
    // Dropping the first plies turns every game into one that starts from a FEN tag.
    {"FenBlackToMove", "--dropply 3"},
    {"FenWhiteToMove", "--dropply 4"},
};

INSTANTIATE_TEST_SUITE_P(Eco, Reference, ::testing::ValuesIn(kRefCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

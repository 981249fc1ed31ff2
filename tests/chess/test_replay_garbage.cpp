// Malformed input never reads outside its text or the board (run under the address sanitizer): truncated
// FEN texts, random move texts and movetexts, move records with coordinates off the board.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "chess/PGNPos.h"
#include "chess/QXPgn.h"
#include "platform/Doubles.h"

namespace {

const std::string kFen = "r3k2r/pp1b1ppp/2n5/3pP3/8/8/PPP2PPP/R3K2R w KQkq d6 12 31";

TEST(Garbage, EveryPrefixOfAFen) {
  for (size_t n = 0; n <= kFen.size(); ++n) {
    // A copy of exactly n bytes on the heap, so a read past its end is caught.
    std::unique_ptr<char[]> bytes(new char[n ? n : 1]);
    std::memcpy(bytes.get(), kFen.data(), n);
    TChessPosition pos;
    bool ok = FENToPosition(std::string_view(bytes.get(), n), pos);
    // The clock and the move number are the last fields: only the whole text (or all but the number's last
    // digit) reads.
    EXPECT_EQ(ok, n >= kFen.size() - 1) << n;
  }
}

std::string RandomText(std::mt19937& rng, const std::string& alphabet, int maxLen) {
  std::uniform_int_distribution<int> len(0, maxLen), pick(0, int(alphabet.size()) - 1);
  std::string s;
  for (int i = len(rng); i > 0; --i) s += alphabet[size_t(pick(rng))];
  return s;
}

TEST(Garbage, RandomMoveTexts) {
  std::mt19937 rng(12345);
  const std::string alphabet = "KQBNROPabcdefgh123456780x=+#-!?ep";
  for (int i = 0; i < 20000; ++i) {
    const std::string s = RandomText(rng, alphabet, 8);
    std::unique_ptr<char[]> bytes(new char[s.size() + 1]);
    std::memcpy(bytes.get(), s.data(), s.size());
    TBoardMove m;
    if (TPGNPos::ParseSAN(std::string_view(bytes.get(), s.size()), m, i % 2 == 0)) {
      if (m.Piece == 0) {  // a null move: no square at all
        EXPECT_TRUE(m.FromFile == -1 && m.FromRank == -1 && m.ToFile == -1 && m.ToRank == -1) << s;
        continue;
      }
      EXPECT_TRUE(m.ToFile >= 0 && m.ToFile < 8 && m.ToRank >= 0 && m.ToRank < 8) << s;
      EXPECT_TRUE(m.Piece >= 1 && m.Piece <= 12) << s;
    }
  }
}

TEST(Garbage, RandomMovetexts) {
  platform::FakeMessages msgs;
  platform::ScopedService<platform::IMessageService> useMsgs(msgs);
  std::mt19937 rng(678);
  const std::string alphabet = "KQBNRO0abcdefgh12345678x=+#-. (){}$*";
  TPGNPos replay;
  int loaded = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = "1. e4 e5 " + RandomText(rng, alphabet, 40);
    std::unique_ptr<char[]> bytes(new char[text.size()]);
    std::memcpy(bytes.get(), text.data(), text.size());
    TPGNRec rec;
    rec.MoveText = std::string_view(bytes.get(), text.size());
    rec.Result = "1-0";
    if (replay.LoadGame(&rec)) ++loaded;
    ASSERT_GE(replay.PositionCount(), 3) << text;  // the opening two moves always stand
  }
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(int(msgs.Calls.size()), 3000 - loaded);
}

TEST(Garbage, MoveRecordsOffTheBoard) {
  TChessPosition pos;
  ASSERT_TRUE(FENToPosition(kFen, pos));
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> coord(-2, 9), piece(-1, 13), promo(-1, 13), flag(0, 1);
  for (int i = 0; i < 20000; ++i) {
    TBoardMove m;
    m.Piece = piece(rng);
    m.Captured = flag(rng);
    m.PromotionPiece = promo(rng);
    m.FromFile = coord(rng);
    m.FromRank = coord(rng);
    m.ToFile = coord(rng);
    m.ToRank = coord(rng);
    const bool onBoard = m.ToFile >= 0 && m.ToFile < 8 && m.ToRank >= 0 && m.ToRank < 8;
    if (IsLegalMove(pos, m) && m.Piece >= 1 && m.Piece <= 12) {
      EXPECT_TRUE(onBoard);
      EXPECT_TRUE(m.FromFile >= 0 && m.FromFile < 8 && m.FromRank >= 0 && m.FromRank < 8);
    }
  }
}

}  // namespace

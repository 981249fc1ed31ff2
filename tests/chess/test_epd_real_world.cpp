// EPD files as test suites and databases write them: quoted operands holding ";", an id as the first
// operation, several best moves, FEN-style move counters; and the writer's output read back to the same
// records, also for files changed at random.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/QXEpd.h"
#include "platform/Doubles.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

class EpdReal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    Dir = tmp_.Path();
    Path = Dir + "/pos.epd";
  }
  // Saving syncs the file to its disk; a memory file system keeps the thousands of saves below quick.
  testutil::TempDir tmp_{testutil::TempDir::InMemory()};
  void Write(const std::string& bytes) { std::ofstream(Path, std::ios::binary) << bytes; }
  std::string ReadBack() {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string Dir, Path;
  platform::FakeMessages Msgs;
  platform::FakeSound Sound;
  platform::ScopedService<platform::IMessageService> UseMsgs{Msgs};
  platform::ScopedService<platform::ISoundService> UseSound{Sound};
};

struct EditCase {
  const char* Name;
  std::string Line;      // one record as read
  const char* BestMove;  // the fields it gives
  const char* Id;
  std::string EditedLine;  // written after the description was set to "new"
};

const char kK[] = "4k3/8/8/8/8/8/8/4K3";

TEST_F(EpdReal, OperandsSurviveReadingAndEditing) {
  const std::string k = kK;
  const EditCase cases[] = {
      {"quoted operand holds a semicolon", k + " w - - bm Kd2; id \"a;b\"; c0 \"x; y\";", "Kd2", "a;b",
       "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"new\"; c0 \"x; y\";"},
      {"id as the first operation", k + " w - - id \"first\"; bm Kd2;", "Kd2", "first",
       "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"new\";"},
      {"id alone", k + " w - - id \"only\";", "", "only", "4k3/8/8/8/8/8/8/4K3 w - -; id \"new\";"},
      {"several best moves", k + " w - - bm Kd2 Ke2; id \"x\";", "Kd2 Ke2", "x",
       "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2 Ke2; id \"new\";"},
      {"best moves with checks, longer than a few characters", k + " w - - bm Qxd8+ Rxd8#;", "Qxd8+ Rxd8#", "",
       "4k3/8/8/8/8/8/8/4K3 w - - bm Qxd8+ Rxd8#; id \"new\";"},
      {"FEN-style counters", k + " b - - 0 2;", "", "", "4k3/8/8/8/8/8/8/4K3 b - - 0 2; id \"new\";"},
      {"NUL byte in an operand", k + " w - - bm Kd2; c0 \"x" + std::string(1, '\0') + "y\";", "Kd2", "",
       "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"new\"; c0 \"x" + std::string(1, '\0') + "y\";"},
      {"quote left open to the end of the line", k + " w - - bm Kd2; c0 \"open; ce 3;", "Kd2", "",
       "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"new\"; c0 \"open; ce 3;\";"},
      {"counters before operations", k + " w - - 3 40 bm Kd2; id \"c\"; ce 12;", "Kd2", "c",
       "4k3/8/8/8/8/8/8/4K3 w - - 3 40 bm Kd2; id \"new\"; ce 12;"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Write(c.Line + "\r\n");
    TEPD epd;
    ASSERT_TRUE(epd.LoadFromFile(Path));
    ASSERT_EQ(epd.RecordCount(), 1);
    EXPECT_TRUE(epd.First->Valid);
    EXPECT_EQ(epd.First->BestMove, c.BestMove);
    EXPECT_EQ(epd.First->Id, c.Id);
    // Unchanged, the record is written as it was read.
    epd.SaveToFile(Path);
    EXPECT_EQ(ReadBack(), c.Line + "\r\n");
    // Edited, it is written from its fields with everything else it held.
    epd.First->Id = "new";
    epd.SaveToFile(Path);
    EXPECT_EQ(ReadBack(), c.EditedLine + "\r\n");
    TEPD again;
    ASSERT_TRUE(again.LoadFromFile(Path));
    ASSERT_EQ(again.RecordCount(), 1);
    EXPECT_EQ(again.First->BestMove, c.BestMove);
    EXPECT_EQ(again.First->Id, "new");
  }
  EXPECT_TRUE(Msgs.Calls.empty());
}

// The fields of a record that a reader gives; AsRead adds what only the text as read determines.
std::string Describe(const TEPDRec& r, bool asRead) {
  std::ostringstream s;
  for (int f = 0; f < 8; ++f)
    for (int k = 0; k < 8; ++k) s << char('a' + r.Squares[f][k]);
  s << " valid " << r.Valid << " white " << r.WhiteToMove << " rights " << r.WhiteCastleShort << r.WhiteCastleLong
    << r.BlackCastleShort << r.BlackCastleLong << " ep " << r.EnPassant << " [" << r.EnPassantSquare << "]";
  s << " bm [" << r.BestMove << "] id [" << r.Id << "] counters [" << r.Counters << "] ops";
  for (const std::string& op : r.Operations) s << " [" << op << "]";
  if (asRead) {
    s << " square " << int(r.EnPassantFile) << int(r.EnPassantRank) << " text [" << r.RecordText << "] source ["
      << r.SourceText << "]";
  }
  return s.str();
}

std::vector<std::string> DescribeAll(const TEPD& epd, bool asRead) {
  std::vector<std::string> v;
  for (const TEPDRec* r = epd.First; r; r = r->Next) v.push_back(Describe(*r, asRead));
  return v;
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= ' ' && c < 127) {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

TEST_F(EpdReal, WhatIsWrittenReadsBackToTheSameRecords) {
  // Real-shaped records changed at random, byte by byte. Of every file that the reader accepts, the saved
  // form must read back to the same records: as saved unchanged (written as read), and as saved from the
  // fields (every record edited).
  const std::string seed =
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#; id \"WAC.001\";\r\n"
      "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"WAC.002\"; c0 \"a; b\";\r\n"
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2 bm exd6; id \"ep\";\r\n"
      "8/8/8/8/8/8/8/K6k b - - id \"first\"; bm Kg2 Kh2; ce 0;\r\n";
  const std::string alphabet = std::string("; \"\r\n\t\0abmid-/wK18x", 20);
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> pickChar(0, int(alphabet.size()) - 1), pickKind(0, 2), pickCount(1, 6);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = seed;
    for (int m = pickCount(rng); m > 0 && !bytes.empty(); --m) {
      const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng);
      const char c = alphabet[size_t(pickChar(rng))];
      switch (pickKind(rng)) {
        case 0: bytes[at] = c; break;
        case 1: bytes.insert(at, 1, c); break;
        default: bytes.erase(at, 1);
      }
    }
    Write(bytes);
    TEPD first;
    if (!first.LoadFromFile(Path)) continue;
    ++accepted;
    SCOPED_TRACE(Printable(bytes));
    const auto asRead = DescribeAll(first, true);
    first.SaveToFile(Path);
    TEPD second;
    ASSERT_TRUE(second.LoadFromFile(Path)) << Printable(ReadBack());
    ASSERT_EQ(DescribeAll(second, true), asRead) << Printable(ReadBack());

    // Every record edited: written from its fields.
    for (TEPDRec* r = first.First; r; r = r->Next) r->SourceText.clear();
    first.SaveToFile(Path);
    TEPD third;
    ASSERT_TRUE(third.LoadFromFile(Path)) << Printable(ReadBack());
    ASSERT_EQ(third.RecordCount(), first.RecordCount());
    const TEPDRec* b = third.First;
    for (const TEPDRec* a = first.First; a; a = a->Next, b = b->Next) {
      if (!a->Valid) continue;  // written from the fields read before the fault
      ASSERT_EQ(Describe(*b, false), Describe(*a, false)) << Printable(ReadBack());
    }
  }
  EXPECT_GT(accepted, 500);
  Msgs.Calls.clear();
}

}  // namespace

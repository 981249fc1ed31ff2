// EPD files: fields, minor and major errors, the sixth minor error, the list, writing and round trips.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/QXEpd.h"
#include "platform/Doubles.h"
#include "platform/Files.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

const char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

class EpdFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    Dir = tmp_.Path();
  }
  testutil::TempDir tmp_;
  std::string PathOf(const std::string& name) { return (fs::path(Dir) / name).string(); }
  std::string Write(const std::string& bytes, const std::string& name = "pos.epd") {
    std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Load(const std::string& bytes) {
    Epd.Clear();
    Msgs.Calls.clear();
    return Epd.LoadFromFile(Write(bytes));
  }
  std::vector<TEPDRec*> Records() {
    std::vector<TEPDRec*> v;
    for (TEPDRec* r = Epd.First; r; r = r->Next) v.push_back(r);
    return v;
  }

  std::string Dir;
  TEPD Epd;
  platform::FakeMessages Msgs;
  platform::FakeSound Sound;
  platform::ScopedService<platform::IMessageService> UseMsgs{Msgs};
  platform::ScopedService<platform::ISoundService> UseSound{Sound};
};

std::string Rights(const TEPDRec& r) {
  std::string s;
  if (r.WhiteCastleShort) s += 'K';
  if (r.WhiteCastleLong) s += 'Q';
  if (r.BlackCastleShort) s += 'k';
  if (r.BlackCastleLong) s += 'q';
  return s;
}

TEST_F(EpdFile, FieldsOfOneRecord) {
  struct Case {
    std::string Line;
    bool Valid;
    std::string Placement;  // as written back
    bool WhiteToMove;
    std::string Rights;
    bool EnPassant;
    std::string Square;
    std::string BestMove;
    std::string Id;
  };
  const std::string ep = "4k3/8/8/3pP3/8/8/8/4K3";  // Black d5, White e5
  const std::string epNoCapture = "4k3/8/8/3p4/8/8/8/4K3";
  const Case cases[] = {
      {std::string(kStart) + " w KQkq - bm e4; id \"Opening test\";", true, kStart, true, "KQkq", false, "", "e4",
       "Opening test"},
      {std::string(kStart) + " B Kq -;", true, kStart, false, "Kq", false, "", "", ""},
      {ep + " w - d6;", true, ep, true, "", true, "d6", "", ""},
      {epNoCapture + " w - d6;", true, epNoCapture, true, "", false, "", "", ""},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 bm exd3;", true, "4k3/8/8/8/3Pp3/8/8/4K3", false, "", true, "d3", "exd3", ""},
      // The best move operand is read whole, every move of it.
      {"8/8/8/8/8/8/8/K6k w - - bm Nxe5+ Qxd8#;", true, "8/8/8/8/8/8/8/K6k", true, "", false, "", "Nxe5+ Qxd8#", ""},
      {"8/8/8/8/8/8/8/K6k w - - bm e4  e5 ;", true, "8/8/8/8/8/8/8/K6k", true, "", false, "", "e4 e5", ""},
      // Minor errors keep what was read before the fault.
      {"8/8/8/8/8/8/8/K6k x - -;", false, "8/8/8/8/8/8/8/K6k", false, "", false, "", "", ""},
      {"8/8/8/8/8/8/8/K6k wK - -;", false, "8/8/8/8/8/8/8/K6k", true, "", false, "", "", ""},
      {"8/8/8/8/8/8/8/K6k w KX -;", false, "8/8/8/8/8/8/8/K6k", true, "K", false, "", "", ""},
      {"8/8/8/8/8/8/8/K6k w - x3;", false, "8/8/8/8/8/8/8/K6k", true, "", false, "", "", ""},
      {epNoCapture + " w - e6;", false, epNoCapture, true, "", false, "", "", ""},             // no pawn in front
      {"8/8/8/8/8/8/8/K6k w - a1;", false, "8/8/8/8/8/8/8/K6k", true, "", false, "", "", ""},  // off the board
      {"7/8/8/8/8/8/8/K6k w - -;", false, "8/8/8/8/8/8/8/8", false, "", false, "", "", ""},    // "/" after 7 files
      {"8/8/8/8/8/8/8 w - -;", false, "8/8/8/8/8/8/8/8", false, "", false, "", "", ""},        // rank 1 missing
      {"8/8/8/8/8/8/8/8/8 w - -;", false, "8/8/8/8/8/8/8/8", false, "", false, "", "", ""},    // below rank 1
      {"44R/8/8/8/8/8/8/8 w - -;", false, "8/8/8/8/8/8/8/8", false, "", false, "", "", ""},    // past file h
      // Short fields: the record ends at its line end.
      {"8/8/8/8/8/8/8/K6k w", false, "8/8/8/8/8/8/8/K6k", true, "", false, "", "", ""},
      {"8/8/8/8/8/8/8/K6k w KQ", false, "8/8/8/8/8/8/8/K6k", true, "KQ", false, "", "", ""},
      {"8/8/8/8/8/8/8/K6k w - d", false, "8/8/8/8/8/8/8/K6k", true, "", false, "", "", ""},
      {"8/8/8/8/8/8/8/K6k w - - bm", true, "8/8/8/8/8/8/8/K6k", true, "", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    ASSERT_TRUE(Load(c.Line + "\r\n"));
    EXPECT_TRUE(Msgs.Calls.empty());
    ASSERT_EQ(Epd.RecordCount(), 1);
    const TEPDRec& r = *Epd.First;
    EXPECT_EQ(r.Valid, c.Valid);
    EXPECT_EQ(EPDPlacement(r), c.Placement);
    EXPECT_EQ(r.WhiteToMove, c.WhiteToMove);
    EXPECT_EQ(Rights(r), c.Rights);
    EXPECT_EQ(r.EnPassant, c.EnPassant);
    EXPECT_EQ(r.EnPassantSquare, c.Square);
    EXPECT_EQ(r.BestMove, c.BestMove);
    EXPECT_EQ(r.Id, c.Id);
  }
}

TEST_F(EpdFile, OperationPieces) {
  // A later " bm" piece adds its moves to the best move, a blank between; " id" takes the text up to a
  // double quote.
  ASSERT_TRUE(Load("8/8/8/8/8/8/8/K6k w - - bm e4; bm d5; id \"say \"hi\"\"; ce 35;\n"));
  const TEPDRec& r = *Epd.First;
  EXPECT_EQ(r.BestMove, "e4 d5");
  EXPECT_EQ(r.Id, "say");
  EXPECT_EQ(r.RecordText, "8/8/8/8/8/8/8/K6k w - - bm e4;");
  EXPECT_EQ(r.EnPassantFile, 0);
  // An id is read whole, however long, and the operands of several id operations are joined by a blank.
  ASSERT_TRUE(Load("8/8/8/8/8/8/8/K6k w - -; id \"" + std::string(400, 'x') + "\";\n"));
  EXPECT_EQ(Epd.First->Id, std::string(400, 'x'));
  ASSERT_TRUE(
      Load("8/8/8/8/8/8/8/K6k w - -; id \"" + std::string(200, 'a') + "\"; id \"" + std::string(200, 'b') + "\";\n"));
  EXPECT_EQ(Epd.First->Id, std::string(200, 'a') + " " + std::string(200, 'b'));
  // Several operations of a kind, in the record's first piece and behind it, edited and saved: each field
  // keeps its parts apart and comes back as it was.
  const struct {
    const char* Line;
    const char* BestMove;
    const char* Id;
  } joined[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - bm Kb7; bm Kb8;", "Kb7 Kb8", ""},
      {"4k3/8/8/8/8/8/8/4K3 w - -; bm Kd2 Ke2; bm Kf2;", "Kd2 Ke2 Kf2", ""},
      {"4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"WAC\"; id \"001\";", "Kd2", "WAC 001"},
      {"4k3/8/8/8/8/8/8/4K3 w - -; id \"one\"; bm Kd2; id \" two \"; bm ;", "Kd2", "one two"},
  };
  for (const auto& c : joined) {
    SCOPED_TRACE(c.Line);
    std::string path = Write(std::string(c.Line) + "\r\n");
    ASSERT_TRUE(Epd.LoadFromFile(path));
    EXPECT_EQ(Epd.First->BestMove, c.BestMove);
    EXPECT_EQ(Epd.First->Id, c.Id);
    Epd.First->WhiteToMove = false;
    Epd.SaveToFile(path);
    TEPD back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.First->BestMove, c.BestMove);
    EXPECT_EQ(back.First->Id, c.Id);
    EXPECT_FALSE(back.First->WhiteToMove);
  }
}

TEST_F(EpdFile, LineEndsAndRecordSeparation) {
  const std::string a = "8/8/8/8/8/8/8/K6k w - - bm Ka2;";
  const std::string b = "8/8/8/8/8/8/8/k6K b - - bm Kb1;";
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"CR LF", a + "\r\n" + b + "\r\n"},
      {"LF", a + "\n" + b},
      {"CR", a + "\r" + b + "\r"},
      {"blank after the last semicolon", a + " \r\n" + b + " \n"},
      {"blank lines and blanks between", "\n\n" + a + "  \n   \n\n" + b + "\n\n"},
      {"byte-order mark", "\xEF\xBB\xBF" + a + "\n" + b + "\n"},
      {"Ctrl+Z ends the file", a + "\n" + b + "\n\x1A" + "garbage"},
      {"two records on one line", a + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Load(c.Bytes));
    auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_TRUE(recs[0]->Valid);
    EXPECT_EQ(recs[0]->BestMove, "Ka2");
    EXPECT_TRUE(recs[1]->Valid);
    EXPECT_EQ(recs[1]->BestMove, "Kb1");
    EXPECT_EQ(recs[1]->Prev, recs[0]);
    EXPECT_EQ(Epd.Current, recs[1]);  // the last record read
  }
}

// Bytes before a placement at the start of a line, and quoted operands that run over a line break: the
// records read as they would without them, and saved unedited they are written as they were read.
TEST_F(EpdFile, OddBytesAndBrokenLinesKeepTheRecords) {
  const std::string kMark = "\xEF\xBB\xBF";
  const std::string a = "8/8/8/8/8/8/8/K6k w - - bm Ka2;";
  const std::string b = "8/8/8/8/8/8/8/k6K b - - bm Kb1;";
  struct Case {
    const char* Name;
    std::string Bytes;
    std::string Operation, Id;  // of the first record
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"NUL at the start of the file", nul + a + "\r\n" + b + "\r\n", "", ""},
      {"NUL at the start of a line", a + "\r\n" + nul + b + "\r\n", "", ""},
      {"form feed at the start of a line", a + "\r\n\f" + b + "\r\n", "", ""},
      {"byte-order mark at the start of a line", a + "\r\n\xEF\xBB\xBF" + b + "\r\n", "", ""},
      {"byte-order mark and NUL at the start of the file", "\xEF\xBB\xBF" + nul + a + "\r\n" + b + "\r\n", "", ""},
      {"quoted operand over CR LF", a + " c0 \"Kubbel 1927, e2 3\r\na8/Q e1/Q\";\r\n" + b + "\r\n",
       "c0 \"Kubbel 1927, e2 3\r\na8/Q e1/Q\"", ""},
      {"quoted operand over LF", a + " c0 \"Kubbel 1927, e2 3\na8/Q e1/Q\";\r\n" + b + "\r\n",
       "c0 \"Kubbel 1927, e2 3\na8/Q e1/Q\"", ""},
      {"description over a line break", a + " id \"two\r\nlines\";\r\n" + b + "\r\n", "", "two\r\nlines"},
      // A quote that nothing closes before the next record still ends with its line.
      {"quote left open", a + " c0 \"open;\r\n" + b + "\r\n", "c0 \"open;\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.Bytes);
    Epd.Clear();
    ASSERT_TRUE(Epd.LoadFromFile(path));
    auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    for (const TEPDRec* r : recs) {
      EXPECT_TRUE(r->Valid);
      EXPECT_EQ(EPDPlacement(*r), "8/8/8/8/8/8/8/" + std::string(r == recs[0] ? "K6k" : "k6K"));
    }
    EXPECT_EQ(recs[0]->BestMove, "Ka2");
    EXPECT_EQ(recs[1]->BestMove, "Kb1");
    EXPECT_EQ(recs[0]->Operations, c.Operation.empty() ? std::vector<std::string>{} : std::vector{c.Operation});
    EXPECT_EQ(recs[0]->Id, c.Id);
    Epd.SaveToFile(path);
    EXPECT_EQ(ReadBack(path), c.Bytes);
    // Each record edited in turn: the other one keeps its bytes, the edited one what it held.
    for (int edited : {0, 1}) {
      ASSERT_TRUE(Load(c.Bytes));
      auto rs = Records();
      const std::string kept = rs[size_t(1 - edited)]->SourceText;
      const std::vector<std::string> ops = rs[0]->Operations;
      rs[size_t(edited)]->BestMove = "Kb2";
      Epd.SaveToFile(path);
      TEPD back;
      ASSERT_TRUE(back.LoadFromFile(path));
      ASSERT_EQ(back.RecordCount(), 2);
      EXPECT_EQ((edited ? back.First->Next : back.First)->BestMove, "Kb2");
      EXPECT_EQ(back.First->Operations, ops);
      EXPECT_EQ(back.First->Id, c.Id);
      EXPECT_NE(ReadBack(path).find(kept + "\r\n"), std::string::npos);
      // A byte-order mark at the top is the file's: it stays there whichever record is edited.
      EXPECT_EQ(ReadBack(path).rfind(kMark, 0) == 0, c.Bytes.rfind(kMark, 0) == 0);
    }
    // And when the first record goes.
    ASSERT_TRUE(Load(c.Bytes));
    Epd.FirstRecord();
    Epd.DeleteCurrent();
    Epd.SaveToFile(path);
    const std::string saved = ReadBack(path);
    EXPECT_EQ(saved.rfind(kMark, 0) == 0, c.Bytes.rfind(kMark, 0) == 0) << saved;
    TEPD back;
    ASSERT_TRUE(back.LoadFromFile(path));
    ASSERT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.First->SourceText, Records()[0]->SourceText);  // a mark of its own stays the record's
  }
}

// A line break inside a placement leaves a record that begins with "/": kept as read, it reads back also
// when it comes to stand first in the file.
TEST_F(EpdFile, ARecordKeptAsReadReadsBackAtTheTopOfTheFile) {
  const std::string path = Write("8/8/8/8/8/8 /\r/8/K6k w - - bm Ka2;\r\n");
  ASSERT_TRUE(Epd.LoadFromFile(path));
  ASSERT_EQ(Epd.RecordCount(), 2);
  Epd.FirstRecord();
  Epd.DeleteCurrent();
  EXPECT_FALSE(Epd.First->Valid);
  Epd.SaveToFile(path);
  EXPECT_EQ(ReadBack(path), "\r\n/8/K6k w - - bm Ka2;\r\n");
  TEPD back;
  ASSERT_TRUE(back.LoadFromFile(path));
  ASSERT_EQ(back.RecordCount(), 1);
  EXPECT_EQ(back.First->SourceText, "/8/K6k w - - bm Ka2;");
}

TEST_F(EpdFile, MajorErrorsEndTheLoad) {
  const std::string good = "8/8/8/8/8/8/8/K6k w - -;\n";
  struct Case {
    const char* Name;
    std::string Bytes;
    int RecordsKept;
  };
  const Case cases[] = {
      {"placement digit 9", good + "9/8/8/8/8/8/8/8 w - -;\n", 2},
      {"placement without a blank", good + "8/8/8/8/8/8/8/8;\n", 2},
      {"placement ends with the line", good + "8/8/8/8/8/8/8/8\n", 2},
      {"operation before the first record", " bm e4;\n" + good, 0},
      {"other first character", "x" + good, 0},
      {"tab before an operation", "8/8/8/8/8/8/8/K6k w - -;\tbm e4;\n", 1},
      {"semicolon alone", good + ";\n", 2},
      {"piece over 1025 characters", good + "8/8/8/8/8/8/8/K6k w - - bm " + std::string(1000, 'a') + ";", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string path = Write(c.Bytes, "bad.epd");
    Epd.Clear();
    Msgs.Calls.clear();
    EXPECT_FALSE(Epd.LoadFromFile(path));
    ASSERT_EQ(Msgs.Calls.size(), 1u);
    EXPECT_EQ(Msgs.Calls[0].Msg, path + " does not seem to\r\n be a valid EPD file.");
    EXPECT_EQ(Msgs.Calls[0].Type, platform::mtError);
    EXPECT_EQ(Msgs.Calls[0].Buttons, platform::mbOKOnly);
    EXPECT_EQ(Epd.RecordCount(), c.RecordsKept);
    if (c.RecordsKept == 2) {
      EXPECT_FALSE(Epd.Current->Valid);  // the record that caused it
    }
  }
  // A piece of exactly 1025 characters is still read.
  std::string rec = "8/8/8/8/8/8/8/K6k w - - bm e4";
  EXPECT_TRUE(Load(rec + std::string(1024 - rec.size(), ' ') + ";"));
}

TEST_F(EpdFile, TheSixthMinorErrorAborts) {
  const std::string bad = "8/8/8/8/8/8/8/K6k x - -;\n";
  const std::string good = "8/8/8/8/8/8/8/K6k w - -;\n";
  std::string five = good;
  for (int i = 0; i < 5; ++i) five += bad;
  ASSERT_TRUE(Load(five + good));
  EXPECT_TRUE(Msgs.Calls.empty());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 7u);
  int invalid = 0;
  for (auto* r : recs) invalid += !r->Valid;
  EXPECT_EQ(invalid, 5);

  std::string path = Write(five + good + bad + good, "six.epd");
  Epd.Clear();
  Msgs.Calls.clear();
  EXPECT_FALSE(Epd.LoadFromFile(path));
  ASSERT_EQ(Msgs.Calls.size(), 1u);
  EXPECT_EQ(Msgs.Calls[0].Msg, path + " does not seem to\r\n be a valid EPD file.");
  EXPECT_EQ(Epd.RecordCount(), 8);  // the record after the sixth fault is not read
  EXPECT_FALSE(Epd.Current->Valid);
}

TEST_F(EpdFile, EmptyAndMissingFiles) {
  for (const char* bytes : {"", "\r\n\r\n", "   \n\t\n"}) {
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(Epd.First, nullptr);
    EXPECT_EQ(Epd.Current, nullptr);
    EXPECT_TRUE(Msgs.Calls.empty());
  }
  EXPECT_FALSE(Epd.LoadFromFile(PathOf("missing.epd")));
  ASSERT_EQ(Msgs.Calls.size(), 1u);
  EXPECT_EQ(Msgs.Calls[0].Msg, "File not found!");
  Msgs.Calls.clear();
  EXPECT_FALSE(Epd.LoadFromFile(Dir));
  ASSERT_EQ(Msgs.Calls.size(), 1u);
  EXPECT_EQ(Msgs.Calls[0].Msg, "Access to file denied. Try again later.");
}

TEST_F(EpdFile, ListOperations) {
  ASSERT_TRUE(Load("8/8/8/8/8/8/8/K6k w - - bm a;\n8/8/8/8/8/8/8/K6k w - - bm b;\n8/8/8/8/8/8/8/K6k w - - bm c;\n"));
  EXPECT_EQ(Epd.RecordCount(), 3);
  Epd.FirstRecord();
  EXPECT_EQ(Epd.PlacementText(), "8/8/8/8/8/8/8/K6k");
  EXPECT_TRUE(Epd.NextRecord());
  Epd.DeleteCurrent();  // the middle one: the next becomes current
  EXPECT_EQ(Epd.Current->BestMove, "c");
  EXPECT_EQ(Epd.First->Next, Epd.Current);
  EXPECT_EQ(Epd.Current->Prev, Epd.First);
  EXPECT_FALSE(Epd.NextRecord());
  Epd.DeleteCurrent();  // the last one: the previous becomes current
  EXPECT_EQ(Epd.Current, Epd.First);
  EXPECT_EQ(Epd.Current->BestMove, "a");
  Epd.DeleteCurrent();  // the only one
  EXPECT_EQ(Epd.First, nullptr);
  EXPECT_EQ(Epd.Current, nullptr);
  Epd.DeleteCurrent();
  EXPECT_EQ(Epd.RecordCount(), 0);
  EXPECT_EQ(Epd.PlacementText(), "");
  EXPECT_FALSE(Epd.NextRecord());
}

// A line added to a file is added to its list as a load of the file would read it: one record at the end, saved
// back as it stands; what is not one record adds nothing.
TEST_F(EpdFile, ALineAddedToTheFileJoinsTheList) {
  ASSERT_TRUE(Load("8/8/8/8/8/8/8/K6k w - - bm a;\r\n8/8/8/8/8/8/8/K6k w - - bm b;\r\n"));
  Epd.FirstRecord();
  TEPDRec* const current = Epd.Current;
  const std::string line = std::string(kStart) + " w KQkq - bm e4; id \"added\"; c0 \"kept\";";
  TEPDRec* added = Epd.AddRecord(line);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Epd.Current, current);
  ASSERT_EQ(Records().size(), 3u);
  EXPECT_EQ(Records().back(), added);
  EXPECT_EQ(added->Prev, Records()[1]);
  EXPECT_EQ(added->Id, "added");
  EXPECT_TRUE(added->Valid);
  for (const char* notOne : {"8/8/8/8/8/8/8/K6k w - -;\r\n8/8/8/8/8/8/8/K6k b - -;", "", "; id \"x\";"})
    EXPECT_EQ(Epd.AddRecord(notOne), nullptr) << notOne;
  EXPECT_EQ(Epd.RecordCount(), 3);
  const std::string path = PathOf("saved.epd");
  Epd.SaveToFile(path);
  EXPECT_EQ(ReadBack(path), "8/8/8/8/8/8/8/K6k w - - bm a;\r\n8/8/8/8/8/8/8/K6k w - - bm b;\r\n" + line + "\r\n");
  TEPD empty;
  ASSERT_NE(empty.AddRecord(line), nullptr);
  EXPECT_EQ(empty.RecordCount(), 1);
  EXPECT_EQ(empty.Current, nullptr);
}

TEST(EpdLine, WrittenFromTheFields) {
  auto make = [](bool white, const char* square, bool ep) {
    TEPDRec r;
    r.Squares[4][0] = 1;   // White king e1
    r.Squares[4][7] = 7;   // Black king e8
    r.Squares[3][4] = 12;  // Black pawn d5
    r.Squares[2][3] = 6;   // White pawn c4
    r.WhiteToMove = white;
    r.EnPassant = ep;
    r.EnPassantSquare = square;
    return r;
  };
  struct Case {
    TEPDRec Rec;
    const char* Line;
  };
  TEPDRec full = make(true, "", false);
  full.WhiteCastleShort = full.BlackCastleLong = true;
  full.BestMove = "  Kf2 Kd2 ";
  full.Id = " Opening \"test\" ";
  TEPDRec idOnly = make(false, "", false);
  idOnly.Id = "x";
  const Case cases[] = {
      {full, "4k3/8/8/3p4/2P5/8/8/4K3 w Kq - bm Kf2 Kd2; id \"Opening \"test\"\";"},
      {idOnly, "4k3/8/8/3p4/2P5/8/8/4K3 b - -; id \"x\";"},
      {make(true, "d6", true), "4k3/8/8/3p4/2P5/8/8/4K3 w - d6;"},
      {make(true, "D6", true), "4k3/8/8/3p4/2P5/8/8/4K3 w - d6;"},
      {make(true, "d6", false), "4k3/8/8/3p4/2P5/8/8/4K3 w - -;"},  // not set
      {make(true, "e6", true), "4k3/8/8/3p4/2P5/8/8/4K3 w - -;"},   // no pawn that made the step
      {make(true, "d3", true), "4k3/8/8/3p4/2P5/8/8/4K3 w - -;"},   // wrong rank for the side
      {make(false, "c3", true), "4k3/8/8/3p4/2P5/8/8/4K3 b - c3;"},
      {make(true, "d", true), "4k3/8/8/3p4/2P5/8/8/4K3 w - -;"},
      {make(true, "i6", true), "4k3/8/8/3p4/2P5/8/8/4K3 w - -;"},
  };
  for (const Case& c : cases) EXPECT_EQ(EPDLine(c.Rec), c.Line);
  EXPECT_EQ(EPDPlacement(TEPDRec{}), "8/8/8/8/8/8/8/8");
}

TEST_F(EpdFile, RecordsMadeInCodeReadBack) {
  TEPDRec* a = new TEPDRec;
  const char* back = "RNBQKBNR";
  for (int f = 0; f < 8; ++f) {
    a->Squares[f][0] = uint8_t(std::string("KQBNRP").find(back[f]) + 1);
    a->Squares[f][1] = 6;
    a->Squares[f][6] = 12;
    a->Squares[f][7] = uint8_t(std::string("KQBNRP").find(back[f]) + 7);
  }
  a->WhiteToMove = true;
  a->WhiteCastleShort = a->WhiteCastleLong = a->BlackCastleShort = a->BlackCastleLong = true;
  a->BestMove = "e4";
  a->Id = "Opening test";
  TEPDRec* b = new TEPDRec;
  b->Squares[0][0] = 1;
  b->Squares[7][7] = 7;
  b->Squares[3][4] = 12;
  b->Squares[4][4] = 6;
  b->WhiteToMove = true;
  b->EnPassant = true;
  b->EnPassantSquare = "d6";
  b->Id = "He said no twice";
  a->Next = b;
  b->Prev = a;
  Epd.First = Epd.Current = a;
  std::string path = PathOf("made.epd");
  Epd.SaveToFile(path);
  EXPECT_EQ(Epd.Current, Epd.First);
  EXPECT_EQ(ReadBack(path), std::string(kStart) +
                                " w KQkq - bm e4; id \"Opening test\";\r\n"
                                "7k/8/8/3pP3/8/8/8/K7 w - d6; id \"He said no twice\";\r\n");
  TEPD back2;
  ASSERT_TRUE(back2.LoadFromFile(path));
  ASSERT_EQ(back2.RecordCount(), 2);
  const TEPDRec* r[] = {back2.First, back2.First->Next};
  const TEPDRec* o[] = {a, b};
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(r[i]->Valid);
    EXPECT_EQ(std::memcmp(r[i]->Squares, o[i]->Squares, 64), 0);
    EXPECT_EQ(r[i]->WhiteToMove, o[i]->WhiteToMove);
    EXPECT_EQ(Rights(*r[i]), Rights(*o[i]));
    EXPECT_EQ(r[i]->EnPassant, o[i]->EnPassant);
    EXPECT_EQ(r[i]->EnPassantSquare, o[i]->EnPassantSquare);
    EXPECT_EQ(r[i]->BestMove, o[i]->BestMove);
  }
  EXPECT_EQ(r[0]->Id, "Opening test");
  EXPECT_EQ(r[1]->Id, "He said no twice");

  // A long description is written whole; one longer than an operation may be goes as several operations,
  // cut at blanks, which the reader joins again.
  const std::string words = std::string(900, 'y') + " and  " + std::string(900, 'z') + " " + std::string(600, 'w');
  for (const std::string& id : {std::string(300, 'x') + "END", words}) {
    b->Id = id;
    Epd.SaveToFile(path);
    TEPD back3;
    ASSERT_TRUE(back3.LoadFromFile(path));
    ASSERT_EQ(back3.RecordCount(), 2);
    EXPECT_EQ(back3.First->Next->Id, id);
  }

  // Nothing escapes a double quote in a description, and a best move longer than a piece does not read:
  // a record that would read back otherwise, or take in the records behind it, is not written, the file
  // stays as it was, and the error names the record and its field.
  const std::string before = ReadBack(path);
  const struct {
    std::string TEPDRec::*Field;
    std::string Value;
    const char* Name;
  } refused[] = {
      {&TEPDRec::Id, "He said \"no\" twice", "Description"},
      {&TEPDRec::Id, "a\"; b", "Description"},
      {&TEPDRec::BestMove, std::string(1100, 'x'), "Best Move"},
      {&TEPDRec::Id, "a " + std::string(1100, 'y'), "Description"},  // no blank to cut it at
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Value.substr(0, 20));
    b->Id.clear();
    b->*c.Field = c.Value;
    try {
      Epd.SaveToFile(path);
      ADD_FAILURE() << "saved";
    } catch (const EEPDWriteError& e) {
      EXPECT_EQ(e.Record, b);
      EXPECT_EQ(e.Field, c.Name);
      EXPECT_EQ(e.Text(7),
                path + " was not saved: the " + c.Name + " of record Nr. 7 would not read back as it stands.");
    }
    EXPECT_EQ(ReadBack(path), before);
    b->BestMove.clear();
  }
}

TEST_F(EpdFile, SavingKeepsWhatTheEditorDidNotChange) {
  const std::string withOps = "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"ops\"; ce 35; pv Kd2 Kd7; c0 \"a; b\";";
  const std::string counters = "4k3/8/8/8/8/8/8/4K3 b - - 0 1;";
  const std::string broken = "4k3/8/8/8/8/8/8/4K3 x - - bm Kd2;";
  // Blanks behind a record's last ";" are part of what it keeps.
  std::string path = Write(withOps + " \n" + counters + "\n" + broken + " \t \n");
  ASSERT_TRUE(Epd.LoadFromFile(path));
  ASSERT_EQ(Epd.RecordCount(), 3);
  EXPECT_FALSE(Epd.First->Next->Next->Valid);
  Epd.SaveToFile(path);
  EXPECT_EQ(ReadBack(path), withOps + " \r\n" + counters + "\r\n" + broken + " \t \r\n");

  // Edited records are written from their fields, their other operations kept.
  Epd.First->BestMove = "Ke2";
  Epd.First->Next->WhiteToMove = true;
  Epd.SaveToFile(path);
  EXPECT_EQ(ReadBack(path),
            "4k3/8/8/8/8/8/8/4K3 w - - bm Ke2; id \"ops\"; ce 35; pv Kd2 Kd7; c0 \"a; b\";\r\n"
            "4k3/8/8/8/8/8/8/4K3 w - - 0 1;\r\n" +
                broken + " \t \r\n");
  TEPD again;
  ASSERT_TRUE(again.LoadFromFile(path));
  ASSERT_EQ(again.RecordCount(), 3);
  EXPECT_EQ(again.First->BestMove, "Ke2");
  EXPECT_EQ(again.First->Id, "ops");
  EXPECT_TRUE(again.First->Next->WhiteToMove);
  // Saving what was read back changes nothing.
  std::string before = ReadBack(path);
  again.SaveToFile(path);
  EXPECT_EQ(ReadBack(path), before);
}

// Behind an end-of-file mark the reader reads nothing; a save keeps all of it, the mark included, byte for
// byte behind the records.
TEST_F(EpdFile, WhatFollowsTheEndOfFileMarkIsKept) {
  const std::string rec = "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2;";
  const std::string edited = "4k3/8/8/8/8/8/8/4K3 b - - bm Kd2;\r\n";
  const struct {
    const char* Name;
    std::string Before;  // the bytes before the mark
    std::string Tail;    // the mark and what follows it
  } cases[] = {
      {"a mark at the end", rec + "\r\n", "\x1A"},
      {"a mark right behind the record", rec, "\x1A"},
      {"a record, a NUL and another mark behind the mark", rec + "\n",
       std::string("\x1A"
                   "8/8/8/8/8/8/8/K6k b - -;\r\n\0\x1A",
                   29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.Before + c.Tail);
    ASSERT_TRUE(Epd.LoadFromFile(path));
    ASSERT_EQ(Epd.RecordCount(), 1);
    EXPECT_EQ(Epd.Tail, c.Tail);
    Epd.First->WhiteToMove = false;
    Epd.SaveToFile(path);
    EXPECT_EQ(ReadBack(path), edited + c.Tail);
    ASSERT_TRUE(Epd.LoadFromFile(path));
    EXPECT_EQ(Epd.RecordCount(), 1);
  }
  // A file without a mark gets none.
  const std::string path = Write(rec + "\r\n");
  ASSERT_TRUE(Epd.LoadFromFile(path));
  EXPECT_TRUE(Epd.Tail.empty());
  Epd.SaveToFile(path);
  EXPECT_EQ(ReadBack(path), rec + "\r\n");
}

TEST_F(EpdFile, AFailedSaveLeavesTheOldFile) {
  std::string path = Write("8/8/8/8/8/8/8/K6k w - -;\r\n");
  ASSERT_TRUE(Epd.LoadFromFile(path));
  EXPECT_THROW(Epd.SaveToFile(PathOf("no/such/folder.epd")), platform::EInOutError);
  // A folder in the way cannot be replaced by the file.
  fs::create_directory(PathOf("folder.epd"));
  EXPECT_THROW(Epd.SaveToFile(PathOf("folder.epd")), platform::EInOutError);
  EXPECT_TRUE(fs::is_directory(PathOf("folder.epd")));
  EXPECT_EQ(ReadBack(path), "8/8/8/8/8/8/8/K6k w - -;\r\n");
  int entries = 0;
  for (auto& e : fs::directory_iterator(Dir)) entries += !e.path().filename().string().empty();
  EXPECT_EQ(entries, 2);  // no temporary file left behind
}

}  // namespace

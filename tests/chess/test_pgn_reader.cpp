// The PGN game list: line ends, tag values, movetext, messages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/QXPgn.h"
#include "platform/Doubles.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory and TPGN list, and the fake services record the error
// boxes and beeps that a load produces in Msgs and Sound, where the tests check them.
class PgnFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means no temporary directory exists; stopping here keeps files from being
    // written relative to the working directory.
    ASSERT_FALSE(tmp_.Path().empty());
    Dir = tmp_.Path();
  }
  testutil::TempDir tmp_;
  // Binary mode keeps CR, LF, NUL and Ctrl+Z bytes exactly as given. The temporary ofstream is
  // closed at the end of the statement, so the file is complete before the path is returned and
  // loaded.
  std::string Write(const std::string& bytes, const std::string& name = "games.pgn") {
    std::string path = (fs::path(Dir) / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Loads Bytes; the error boxes shown are left in Msgs.
  bool Load(const std::string& bytes) { return Pgn.LoadFromFile(Write(bytes)); }

  std::string Dir;
  TPGN Pgn;
  // The fakes are declared before the ScopedService members that take them, so they are
  // constructed first and destroyed last.
  platform::FakeMessages Msgs;
  platform::FakeSound Sound;
  platform::ScopedService<platform::IMessageService> UseMsgs{Msgs};
  platform::ScopedService<platform::ISoundService> UseSound{Sound};
};

// Lines of a file joined with the given line end.
std::string Join(const std::vector<std::string>& lines, const std::string& eol, bool lastEol = true) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    s += lines[i];
    // Every line but the last gets the line end, and the last one gets it only when lastEol is
    // set; {"a","b"} with "\n" gives "a\nb\n", or "a\nb" when lastEol is false.
    if (i + 1 < lines.size() || lastEol) s += eol;
  }
  return s;
}

// The first game has an empty line before its movetext and the second has none. The second also
// lacks Site, White and WhiteElo, so the defaults for missing tags can be checked.
const std::vector<std::string> kTwoGames = {
    "[Event \"Club match\"]",
    "[Site \"Utrecht\"]",
    "[Date \"1999.01.02\"]",
    "[Round \"3\"]",
    "[White \"Alpha, A.\"]",
    "[Black \"Beta, B.\"]",
    "[Result \"1-0\"]",
    "[WhiteElo \"2210\"]",
    "[ECO \"C20\"]",
    "",
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6",
    "8. c3 O-O 1-0",
    "",
    "[Event \"Second\"]",
    "[BlackElo \"1800\"]",
    "[Result \"*\"]",
    "1. d4 *",
};

// A missing Elo tag reads as "?" while a missing Site reads as empty. Movetext lines are joined
// with one space each and end with one, so "…7. Bb3 d6" and "8. c3 O-O 1-0" become one string with
// a trailing blank.
void ExpectTwoGames(TPGN& pgn) {
  ASSERT_EQ(pgn.GameCount(), 2);
  const TPGNRec& g = *pgn.First;
  EXPECT_EQ(g.Event, "Club match");
  EXPECT_EQ(g.Site, "Utrecht");
  EXPECT_EQ(g.Date, "1999.01.02");
  EXPECT_EQ(g.Round, "3");
  EXPECT_EQ(g.White, "Alpha, A.");
  EXPECT_EQ(g.Black, "Beta, B.");
  EXPECT_EQ(g.Result, "1-0");
  EXPECT_EQ(g.WhiteElo, "2210");
  EXPECT_EQ(g.BlackElo, "?");
  EXPECT_EQ(g.ECO, "C20");
  EXPECT_FALSE(g.SetUp);
  EXPECT_EQ(g.MoveText, "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 1-0 ");
  const TPGNRec& h = *g.Next;
  // The games form a doubly linked list: the second points back to the first and ends the list.
  EXPECT_EQ(h.Prev, &g);
  EXPECT_EQ(h.Next, nullptr);
  EXPECT_EQ(h.Event, "Second");
  EXPECT_EQ(h.WhiteElo, "?");
  EXPECT_EQ(h.BlackElo, "1800");
  EXPECT_EQ(h.Site, "");
  EXPECT_EQ(h.MoveText, "1. d4 * ");
}

TEST_F(PgnFile, LineEndsGiveTheSameGames) {
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  std::string padding(300, ' ');  // pushes the first line end past the first 200 bytes
  std::vector<std::string> padded = kTwoGames;
  padded[0] = padding + padded[0];
  // Line i ends with CR LF, LF or CR by i mod 3, so all three kinds occur both between tag lines
  // and inside the movetext.
  std::string mixed;
  for (size_t i = 0; i < kTwoGames.size(); ++i)
    mixed += kTwoGames[i] + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  // Every case must give the same two games with no message: a byte-order mark, NUL as line end, a
  // Ctrl+Z that stops reading even before a further tag line, and blanks and tabs around each line
  // all leave the fields unchanged.
  const Case cases[] = {
      {"CR LF", Join(kTwoGames, "\r\n")},
      {"LF", Join(kTwoGames, "\n")},
      {"CR", Join(kTwoGames, "\r")},
      {"mixed", mixed},
      {"no line end at the end", Join(kTwoGames, "\n", false)},
      {"CR LF after 200 bytes", Join(padded, "\r\n")},
      {"LF after 200 bytes", Join(padded, "\n")},
      {"byte-order mark", "\xEF\xBB\xBF" + Join(kTwoGames, "\r\n")},
      {"NUL ends a line", Join(kTwoGames, std::string(1, '\0'))},
      {"trailing Ctrl+Z", Join(kTwoGames, "\r\n") + "\x1A"},
      {"text after Ctrl+Z is not read", Join(kTwoGames, "\n") + "\x1A" + "garbage\n[Event \"x\"]\n"},
      {"tabs and blanks around lines", Join(kTwoGames, " \t\n\t ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clearing the list and the recorded messages between cases keeps one case's games or messages
    // from being counted in the next.
    Pgn.Clear();
    Msgs.Calls.clear();
    EXPECT_TRUE(Load(c.Bytes));
    EXPECT_TRUE(Msgs.Calls.empty());
    ExpectTwoGames(Pgn);
    EXPECT_EQ(Pgn.Current, Pgn.First);
  }
}

TEST_F(PgnFile, SmallFilesUnder200Bytes) {
  // Both line readers meet files this short; a CR LF file and an LF file give the same game.
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(eol);
    ASSERT_TRUE(Load(Join({"[Event \"E\"]", "1. e4 e5", "2. Nf3"}, eol)));
    ASSERT_EQ(Pgn.GameCount(), 1);
    EXPECT_EQ(Pgn.First->Event, "E");
    EXPECT_EQ(Pgn.First->MoveText, "1. e4 e5 2. Nf3 ");
  }
}

TEST_F(PgnFile, GamesAreSplitAtTagLinesAfterMovetext) {
  // No empty line between games; tag lines with empty lines between them stay one game.
  ASSERT_TRUE(Load("[Event \"A\"]\n1. e4 *\n[Event \"B\"]\n\n\n[Site \"S\"]\n\n1. d4 *\n[Event \"C\"]\n"));
  ASSERT_EQ(Pgn.GameCount(), 3);
  EXPECT_EQ(Pgn.Game(0)->Event, "A");
  EXPECT_EQ(Pgn.Game(1)->Event, "B");
  EXPECT_EQ(Pgn.Game(1)->Site, "S");
  EXPECT_EQ(Pgn.Game(1)->MoveText, "1. d4 * ");
  EXPECT_EQ(Pgn.Game(2)->Event, "C");
  EXPECT_EQ(Pgn.Game(2)->MoveText, "");
  // Game takes a 0-based index and gives nullptr outside 0..GameCount()-1, on both sides.
  EXPECT_EQ(Pgn.Game(3), nullptr);
  EXPECT_EQ(Pgn.Game(-1), nullptr);
}

TEST_F(PgnFile, KnownTagsUnknownTagsAndCase) {
  // Tag names match in any case. Unknown tags such as Annotator, WhiteTitle and PlyCount are
  // skipped without a message.
  ASSERT_TRUE(
      Load("[event \"lower\"]\n[Annotator \"Someone\"]\n[WhiteTitle \"GM\"]\n[WHITE \"Upper\"]\n"
           "[whiteelo \"2500\"]\n[Blackelo \"2400\"]\n[eco \"B01\"]\n[PlyCount \"3\"]\n1. e4 d5 2. exd5\n"));
  const TPGNRec& g = *Pgn.First;
  EXPECT_EQ(g.Event, "lower");
  EXPECT_EQ(g.White, "Upper");
  EXPECT_EQ(g.WhiteElo, "2500");
  EXPECT_EQ(g.BlackElo, "2400");
  EXPECT_EQ(g.ECO, "B01");
  EXPECT_EQ(g.MoveText, "1. e4 d5 2. exd5 ");  // tag lines never reach the movetext
}

TEST_F(PgnFile, SetUpFollowsTheLastOfSetUpAndFen) {
  const std::string fen = "8/8/8/8/8/8/8/K6k w - - 0 1";
  struct Case {
    const char* Tags;
    bool SetUp;
  };
  // The later of SetUp and FEN decides. A FEN tag sets SetUp, SetUp "0" clears it, and only the
  // value "1" sets it, so "yes" leaves it false.
  const Case cases[] = {
      {"[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n", true},
      {"[SetUp \"1\"]\n", true},
      {"[SetUp \"0\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n", true},
      {"[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n[SetUp \"0\"]\n", false},
      {"[SetUp \"yes\"]\n", false},
      {"[Event \"plain\"]\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tags);
    Pgn.Clear();
    ASSERT_TRUE(Load(std::string(c.Tags) + "1. Kb2 *\n"));
    EXPECT_EQ(Pgn.First->SetUp, c.SetUp);
    // The FEN value is compared only in the cases that give a FEN tag.
    if (std::string(c.Tags).find("FEN") != std::string::npos) {
      EXPECT_EQ(Pgn.First->FEN, fen);
    }
  }
}

TEST_F(PgnFile, LongLinesAreAccepted) {
  // One-line movetext of a long game, far beyond 256 characters.
  std::string moves;
  // Each round adds "i. Nf3 Nf6 i... Ng1 ", which is 20 bytes for i = 1 and 24 for three-digit i,
  // so the 400 rounds give a single line of over 9,000 characters.
  for (int i = 1; i <= 400; ++i) moves += std::to_string(i) + ". Nf3 Nf6 " + std::to_string(i) + "... Ng1 ";
  std::string longName(5000, 'x');
  ASSERT_TRUE(Load("[Event \"" + longName + "\"]\r\n" + moves + "\r\n"));
  EXPECT_EQ(Pgn.First->Event, longName);
  // The expected movetext equals moves itself: the line's trailing blank is dropped and the
  // reader's own space is added back after it.
  EXPECT_EQ(Pgn.First->MoveText, moves.substr(0, moves.size() - 1) + " ");
}

TEST_F(PgnFile, EmptyFilesLoadWithoutGames) {
  // The four inputs are an empty file, only blank lines, only a byte-order mark, and a Ctrl+Z
  // before a tag line. Each must load with no game and no message.
  for (const char* bytes : {"", "\n\n\r\n   \n", "\xEF\xBB\xBF", "\x1A[Event \"x\"]"}) {
    Pgn.Clear();
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(Pgn.GameCount(), 0);
    EXPECT_EQ(Pgn.First, nullptr);
    EXPECT_EQ(Pgn.Current, nullptr);
  }
  EXPECT_TRUE(Msgs.Calls.empty());
}

TEST_F(PgnFile, TextBeforeTheFirstTagIsNotPgn) {
  // Movetext before any tag line makes the whole file fail, even though a valid tag section
  // follows later.
  std::string path = Write("\n1. e4 e5\n[Event \"late\"]\n1. d4\n", "bad.pgn");
  EXPECT_FALSE(Pgn.LoadFromFile(path));
  ASSERT_EQ(Msgs.Calls.size(), 1u);
  // The message, with its embedded CR LF, is compared byte for byte.
  EXPECT_EQ(Msgs.Calls[0].Msg, path + " does not seem to\r\n be a valid PGN file.");
  EXPECT_EQ(Msgs.Calls[0].Type, platform::mtError);
  EXPECT_EQ(Msgs.Calls[0].Buttons, platform::mbOKOnly);
  EXPECT_EQ(Msgs.Calls[0].HelpCtx, 0);
  EXPECT_EQ(Pgn.GameCount(), 0);
  ASSERT_FALSE(Sound.Beeps.empty());
  EXPECT_EQ(Sound.Beeps.back(), platform::MB_ICONHAND);
}

TEST_F(PgnFile, FileErrorsShowTheirFixedTexts) {
  struct Case {
    std::string Path;
    const char* Message;
  };
  // An empty path gives the same text as a missing file.
  const Case cases[] = {
      {Dir + "/missing.pgn", "File not found!"},
      {"", "File not found!"},
      {Dir, "Access to file denied. Try again later."},  // exists, but cannot be read as a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    Msgs.Calls.clear();
    EXPECT_FALSE(Pgn.LoadFromFile(c.Path));
    ASSERT_EQ(Msgs.Calls.size(), 1u);
    EXPECT_EQ(Msgs.Calls[0].Msg, c.Message);
    // After a failed load the list stays empty.
    EXPECT_EQ(Pgn.First, nullptr);
  }
}

TEST_F(PgnFile, OnlyRegularFilesAreRead) {
  // A FIFO without a writer would block the open, a device would be read until memory runs out.
  std::string fifo = Dir + "/pipe.pgn";
  // The pipe is created with owner read and write and no writer ever opens it; /dev/zero is a
  // character device. Both must be refused with the access message.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    Msgs.Calls.clear();
    EXPECT_FALSE(Pgn.LoadFromFile(path));
    ASSERT_EQ(Msgs.Calls.size(), 1u);
    EXPECT_EQ(Msgs.Calls[0].Msg, "Access to file denied. Try again later.");
  }
}

TEST_F(PgnFile, LargeFileReadInBlocks) {
  // Larger than one read block: lines cross block ends, and one line is longer than a block.
  std::string bytes;
  int games = 0;
  // 9 << 20 is 9,437,184 bytes of short games, each ending with an empty line, so that many lines
  // cross a block end.
  while (bytes.size() < (size_t(9) << 20)) {
    bytes += "[Event \"G" + std::to_string(games++) + "\"]\r\n[Result \"*\"]\r\n\r\n1. d4 d5 2. c4 *\r\n\r\n";
  }
  // One movetext line of at least 17 MiB, longer than a read block, with its only line end just
  // before the next tag.
  std::string huge;
  while (huge.size() < (size_t(17) << 20)) huge += "1. Nf3 Nf6 2. Ng1 Ng8 ";
  // Dropping the final blank makes the line end in "Ng8", so the expected movetext is huge plus
  // the one space the reader appends.
  huge.pop_back();
  bytes += "[Event \"Huge\"]\n" + huge + "\n[Event \"After\"]\n1. e4";
  ASSERT_TRUE(Load(bytes));
  // The count is every short game plus "Huge" and "After".
  ASSERT_EQ(Pgn.GameCount(), games + 2);
  // Only the first, a middle and the last short game are checked, not all of them.
  for (int i : {0, games / 2, games - 1}) {
    EXPECT_EQ(Pgn.Game(i)->Event, "G" + std::to_string(i));
    EXPECT_EQ(Pgn.Game(i)->MoveText, "1. d4 d5 2. c4 * ");
  }
  EXPECT_EQ(Pgn.Game(games)->MoveText, huge + " ");
  EXPECT_EQ(Pgn.Game(games + 1)->Event, "After");
  // The last game has no line end before the end of the file.
  EXPECT_EQ(Pgn.Game(games + 1)->MoveText, "1. e4 ");
}

TEST_F(PgnFile, WalkingAndClearing) {
  ASSERT_TRUE(Load(Join(kTwoGames, "\n")));
  EXPECT_EQ(Pgn.Current, Pgn.First);
  // NextGame moves to the next game and returns true; at the last game it returns false and leaves
  // Current where it is. FirstGame goes back to the start.
  EXPECT_TRUE(Pgn.NextGame());
  EXPECT_EQ(Pgn.Current, Pgn.Game(1));
  EXPECT_FALSE(Pgn.NextGame());
  EXPECT_EQ(Pgn.Current, Pgn.Game(1));
  Pgn.FirstGame();
  EXPECT_EQ(Pgn.Current, Pgn.First);
  // A second load replaces the list.
  ASSERT_TRUE(Load("[Event \"only\"]\n1. e4\n"));
  ASSERT_EQ(Pgn.GameCount(), 1);
  EXPECT_EQ(Pgn.First->Event, "only");
  Pgn.Clear();
  EXPECT_EQ(Pgn.GameCount(), 0);
  EXPECT_EQ(Pgn.First, nullptr);
  EXPECT_EQ(Pgn.Current, nullptr);
  // On an empty list NextGame returns false.
  EXPECT_FALSE(Pgn.NextGame());
}

TEST(PgnTags, TagIndex) {
  struct Case {
    const char* Line;
    int Index;
  };
  // TagIndex maps the twelve known names, in any case, to 0..11 in the order shown. It gives -1
  // for an unknown name, a line cut off after the name, an empty line, and a line without the
  // opening "[".
  const Case cases[] = {
      {"[Event \"x\"]", 0},
      {"[SITE \"x\"]", 1},
      {"[date \"x\"]", 2},
      {"[Round \"x\"]", 3},
      {"[White \"x\"]", 4},
      {"[WhiteElo \"1\"]", 5},
      {"[Black \"x\"]", 6},
      {"[BlackElo \"1\"]", 7},
      {"[Result \"*\"]", 8},
      {"[SetUp \"1\"]", 9},
      {"[FEN \"x\"]", 10},
      {"[ECO \"A00\"]", 11},
      {"[WhiteTitle \"GM\"]", -1},
      {"[EventDate \"x\"]", -1},
      {"[Annotator \"x\"]", -1},
      {"[Eco", -1},
      {"", -1},
      {"Event \"x\"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TPGN::TagIndex(c.Line), c.Index) << c.Line;
}

TEST(PgnTags, TagValue) {
  struct Case {
    const char* Line;
    const char* Value;
  };
  // The value is the text between the first two quotes, with brace comments removed and everything
  // from ";" dropped. "A {B} C" gives "A  C" with both blanks kept; no quotes, an unclosed quote
  // and an empty value all give "".
  const Case cases[] = {
      {"[Event \"A {B} C\"]", "A  C"},
      {"[Event \"A;B\"]", "A"},
      {"[Event A]", ""},
      {"[Event \"A]", ""},
      {"[Event \"\"]", ""},
      {"[Event \"A\\\"B\"]", "A\\"},  // a backslash escapes nothing
      {"[Event \"A {B\"]", "A "},     // an unclosed comment drops the rest
      {"[Event \"{\"]", ""},
      {"[Event \"x {\" y} z\"]", "x "},  // the value ends at the second quote, inside a comment too
      {"[Event \"a {b\" c\" d}\"]", "a "},
      {"[Event \"caf\xC3\xA9\"]", "caf\xC3\xA9"},  // bytes kept as they are
  };
  for (const Case& c : cases) EXPECT_EQ(TPGN::TagValue(c.Line), c.Value) << c.Line;
}

}  // namespace

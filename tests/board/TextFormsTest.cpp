// Text forms of the position: placement field, setup text and text board.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"
#include "platform/Files.h"

namespace {

using Codes = std::array<int, 64>;  // file-major: a1, a2 .. a8, b1 .. h8

Codes Pieces(const TqxChessBrd& b) {
  Codes c{};
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) c[size_t(f * 8 + r)] = b.Squares[f][r].Piece;
  return c;
}

TqxChessBrd* Board(std::initializer_list<std::pair<const char*, int>> pieces, TqxChessBrd* b) {
  b->ClearPieces();
  for (auto [sq, code] : pieces) b->SetPiece(sq[0] - 'a', sq[1] - '1', code);
  return b;
}

const char kStartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
const char kStartSetup[] =
    "wKe1,Qd1,Bc1,f1,Nb1,g1,Ra1,h1,Pa2,b2,c2,d2,e2,f2,g2,h2/bKe8,Qd8,Bc8,f8,Nb8,g8,Ra8,h8,Pa7,b7,c7,d7,e7,f7,g7,h7";

TEST(TextForms, PlacementWriter) {
  TqxChessBrd b;
  std::string s;
  b.GetFENPlacement(s);
  EXPECT_EQ(s, kStartFen);
  std::string appended = "x";
  Board({{"e4", pcWhiteCross}}, &b)->GetFENPlacement(appended);
  EXPECT_EQ(appended, "x8/8/8/8/8/8/8/8");
  s.clear();
  Board({{"a8", 7}, {"h8", 1}, {"d5", 14}, {"e5", 6}, {"h1", 12}}, &b)->GetFENPlacement(s);
  EXPECT_EQ(s, "k6K/8/8/4P3/8/8/8/7p");
}

TEST(TextForms, PlacementReader) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const std::vector<Case> cases = {
      {kStartFen, true},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true},
      {"8/8/8/8/8/8/8/8\r\n", true},
      {"4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"x\";", true},
      {"8/8/8/8/8/8/8/8x", true},
      {"", false},
      {"8/8/8/8/8/8/8", false},            // seven ranks
      {"8/8/8/8/9/8/8/8", false},          // 9 stops the reading
      {"8/8/8/45/8/8/8/8", false},         // nine squares
      {"8/8/8/ppppppppp/8/8/8/8", false},  // nine squares of pieces
      {"8/8/8/7/8/8/8/8", false},          // a slash after seven squares
      {"8/8/8/0/8/8/8/8", false},
      {"8/8/8/8/8/8/8/8/", false},   // a ninth rank begun
      {"8/8/8/8/8/8/8/8/p", false},  // a square below rank 1
      {"8/8/8/8/8/8/8/7", false},
      // White space before the field, as a web page or a mail gives it, is skipped as the rest after it is.
      {" 8/8/8/8/8/8/8/8", true},
      {"  6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", true},
      {"\t\r\n\v\f\xA0"
       "3k4/8/8/8/8/8/8/3K4 b - -",
       true},
      {" \n 8/8/8/8/8/8/8/7", false},  // skipped white space does not mend a short field
      {" - 8/8/8/8/8/8/8/8", false},   // only white space is skipped
      {"8/8/8/8/8/8/8/4x3", false},
  };
  TqxChessBrd b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    b.SetStartPosition();
    b.SetPiece(4, 4, pcBlackDot);
    b.UnfocusAll();
    b.ToggleFocus(TPoint(0, 0));
    Codes before = Pieces(b);
    int repaints = 0;
    b.OnInvalidate = [&] { ++repaints; };
    EXPECT_EQ(b.SetPlacementFromFEN(c.Text), c.Valid);
    EXPECT_EQ(repaints, 0);
    EXPECT_TRUE(b.Squares[0][0].Focused);  // only pieces change
    if (!c.Valid) {
      EXPECT_EQ(Pieces(b), before);
    }
  }
  b.SetPiece(4, 4, pcBlackDot);
  ASSERT_TRUE(b.SetPlacementFromFEN("8/8/8/8/8/8/8/8"));
  EXPECT_TRUE(b.IsEmpty());  // crosses and dots go as well
  ASSERT_TRUE(b.SetPlacementFromFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
  EXPECT_EQ(b.Squares[4][3].Piece, pcWhitePawn);
  EXPECT_EQ(b.Squares[4][1].Piece, 0);
  EXPECT_EQ(b.Squares[3][7].Piece, pcBlackQueen);
}

// The placement field against a second, independently written one, on random boards.
TEST(TextForms, PlacementMatchesIndependentWriterOnRandomBoards) {
  std::istringstream lines(
      platform::ReadWholeFileOrThrow(std::string(DRAVIK_SOURCE_DIR) + "/tests/board/data/placement_pairs.txt"));
  std::string line;
  int count = 0;
  TqxChessBrd b, back;  // reused: building a board's piece images is not free
  while (std::getline(lines, line)) {
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    std::istringstream nums(line.substr(0, tab));
    std::string fen = line.substr(tab + 1);
    Codes codes{};
    for (int i = 0; i < 64; ++i) {
      nums >> codes[size_t(i)];
      b.Squares[i / 8][i % 8].Piece = codes[size_t(i)];
    }
    std::string s;
    b.GetFENPlacement(s);
    EXPECT_EQ(s, fen) << line;
    back.SetStartPosition();
    ASSERT_TRUE(back.SetPlacementFromFEN(fen)) << fen;
    for (int& c : codes)
      if (c > 12) c = 0;
    EXPECT_EQ(Pieces(back), codes) << fen;
    ++count;
  }
  EXPECT_GE(count, 100);
}

TEST(TextForms, SetupTextWriter) {
  TqxChessBrd b;
  std::string s = "old";
  b.GetSetupText(s);
  EXPECT_EQ(s, kStartSetup);
  Board({{"e1", 1}, {"e8", 7}}, &b)->GetSetupText(s);
  EXPECT_EQ(s, "wKe1/bKe8");
  Board({{"e1", 1}}, &b)->GetSetupText(s);
  EXPECT_EQ(s, "wKe1/b");
  Board({{"c3", 13}, {"d4", 16}}, &b)->GetSetupText(s);
  EXPECT_EQ(s, "w/b");
  Board({}, &b)->GetSetupText(s);
  EXPECT_EQ(s, "");
  // Squares in file-major order, whatever order they were set in; the last square h8 included.
  Board({{"h8", 12}, {"a7", 12}, {"h1", 12}, {"a2", 12}, {"c5", 8}}, &b)->GetSetupText(s);
  EXPECT_EQ(s, "w/bQc5,Pa2,a7,h1,h8");
}

TEST(TextForms, SetupTextReader) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const std::vector<Case> cases = {
      {kStartSetup, true},
      {"wKe1/bKe8", true},
      {"w/bKe8", true},
      {"Position: wKe1,Pa2/bKe8 and more words", true},
      {"12, x; wKe1/bKe8", true},
      {"wKe1,/bKe8", true},
      {"wKe1,Qd1\r\n,Ra1/bKe8\n", true},
      {"we4/bKe8", true},  // no type letter yet: an empty square
      {"wKe1/b", false},
      {"w/b", false},
      {"wKe1/bKe8,", false},  // ends in a comma
      {"wKe1,,Qd1/bKe8", false},
      {"wKe9/bKe8", false},
      {"wKe1Qd1/bKe8", false},
      {"wKe1/cKe8", false},
      {"wKe1/", false},
      {"wKe1e2/bKe8", false},
      {"wKe1/bKe8w", false},
      {"wKx1/bKe8", false},
      {"wK1/bKe8", false},
      {"", false},
      {"Ke1", false},
      {"wKe1/bKe8e", false},       // a last file letter is dropped
      {" \t\r\nwKe1/bKe8", true},  // white space before it
      {"wKe1/bKe8\t \r\n", true},  // and after it
      {"wKe1/bKe8\tQd1", true},    // a tab ends the reading as a space does
      {"wKe1,\tQd1/bKe8", false},
  };
  TqxChessBrd b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    b.SetStartPosition();
    Codes before = Pieces(b);
    EXPECT_EQ(b.SetPlacementFromSetup(c.Text), c.Valid);
    if (!c.Valid) {
      EXPECT_EQ(Pieces(b), before);
    }
  }
  ASSERT_TRUE(b.SetPlacementFromSetup("x wKe1,Pa2,e4/bKe8,Pe4 tail"));
  TqxChessBrd want;
  Board({{"e1", 1}, {"a2", 6}, {"e4", 12}, {"e8", 7}}, &want);  // e4 named twice: the later piece
  EXPECT_EQ(Pieces(b), Pieces(want));
  // What the writer gives for a board with pieces of both colours reads back to the same pieces.
  std::string s;
  TqxChessBrd start;
  start.GetSetupText(s);
  Board({}, &b);
  ASSERT_TRUE(b.SetPlacementFromSetup(s));
  EXPECT_EQ(Pieces(b), Pieces(start));
}

TEST(TextForms, TextBoard) {
  TqxChessBrd b;
  b.SetPiece(3, 3, pcWhiteCross);  // d4: shown empty
  std::string s;
  b.GetBoardText(s);
  const std::string sep = "+---+---+---+---+---+---+---+---+";
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = s.find("\r\n", at)) != std::string::npos; at = nl + 2) lines.push_back(s.substr(at, nl - at));
  lines.push_back(s.substr(at));
  ASSERT_EQ(lines.size(), 18u);  // 17 line ends: separators and rows, then the letters
  EXPECT_EQ(lines[0], sep);
  EXPECT_EQ(lines[1], "| r | n | b | q | k | b | n | r | 8");
  EXPECT_EQ(lines[2], sep);
  EXPECT_EQ(lines[9], "|   |   |   |   |   |   |   |   | 4");
  EXPECT_EQ(lines[15], "| R | N | B | Q | K | B | N | R | 1");
  EXPECT_EQ(lines[16], sep);
  EXPECT_EQ(lines[17], "  a   b   c   d   e   f   g   h  ");

  b.SetView(vwBlackUnder);
  b.SetPiece(0, 0, pcBlackKnight);
  b.GetBoardText(s);
  EXPECT_EQ(s.substr(0, sep.size() + 2), sep + "\r\n");
  EXPECT_NE(s.find("\r\n| R | N | B | K | Q | B | N | n | 1\r\n"), std::string::npos);
  EXPECT_NE(s.find("\r\n| r | n | b | k | q | b | n | r | 8\r\n" + sep + "\r\n  h   g   f   e   d   c   b   a  "),
            std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 2), "  ");
}

}  // namespace

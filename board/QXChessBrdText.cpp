// Text forms of the position: the placement field of FEN and EPD, the setup text (pieces listed by colour
// and type with their squares) and the plain text board. Only piece codes take part; crosses and dots are
// written as empty squares.
#include <array>
#include <cstring>
#include <string_view>

#include "board/QXChessBrd.h"

namespace {

// Index = piece code 0..12.
const char kFenLetters[] = " KQBNRPkqbnrp";
const char kTypeLetters[] = "KQBNRP";  // the setup text's letters, white and black alike

bool IsPiece(int code) { return code >= pcWhiteKing && code <= pcBlackPawn; }

// White space as text copied from a web page or a mail brings it around a position: blanks, tabs, line
// breaks, form feeds and the no-break space (0xA0 in Windows-1252).
bool IsBlank(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0xA0;
}

using WorkBoard = std::array<std::array<int, 8>, 8>;  // [file][rank]

}  // namespace

std::string TqxChessBrd::SquareName(const TPoint& Sq) {
  std::string s;
  s += char('a' + Sq.X);
  s += char('1' + Sq.Y);
  return s;
}

void TqxChessBrd::GetFENPlacement(std::string& S) const {
  for (int r = 7; r >= 0; --r) {
    int empty = 0;
    for (int f = 0; f < 8; ++f) {
      int p = Squares[f][r].Piece;
      if (!IsPiece(p)) {
        ++empty;
        continue;
      }
      if (empty > 0) S += std::to_string(empty);
      empty = 0;
      S += kFenLetters[p];
    }
    if (empty > 0) S += std::to_string(empty);
    if (r > 0) S += '/';
  }
}

bool TqxChessBrd::SetPlacementFromFEN(const std::string& Text) {
  WorkBoard work{};
  int rank = 7, file = 0;
  size_t start = 0;
  while (start < Text.size() && IsBlank(Text[start])) ++start;  // white space before the field is skipped
  for (char ch : std::string_view(Text).substr(start)) {
    const char* letter = ch ? std::strchr(kFenLetters + 1, ch) : nullptr;
    if (letter) {
      if (file > 7 || rank < 0) return false;  // a ninth square, or a square below rank 1
      work[size_t(file)][size_t(rank)] = int(letter - kFenLetters);
      ++file;
    } else if (ch >= '1' && ch <= '8') {
      for (int i = 0; i < ch - '0'; ++i) {
        if (file > 7 || rank < 0) return false;
        ++file;
      }
    } else if (ch == '/' && file == 8) {
      --rank;
      file = 0;
    } else {
      break;  // any other character, a space or an early slash, ends the field
    }
  }
  if (rank != 0 || file != 8) return false;
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) Squares[f][r].Piece = work[size_t(f)][size_t(r)];
  return true;
}

void TqxChessBrd::GetSetupText(std::string& S) const {
  S.clear();
  if (IsEmpty()) return;
  auto section = [&](int firstCode) {
    for (int t = 0; t < 6; ++t) {
      bool first = true;
      TPoint sq(0, 0);
      while (FindPiece(firstCode + t, sq)) {
        if (first) S += kTypeLetters[t];
        first = false;
        S += SquareName(sq) + ",";
        // On to the square after the one found, in file-major order.
        if (++sq.Y > 7) {
          sq.Y = 0;
          if (++sq.X > 7) break;
        }
      }
    }
    if (!S.empty() && S.back() == ',') S.pop_back();
  };
  S.assign(1, 'w');  // not = "w", which GCC 12 takes for an overlapping copy (-Wrestrict)
  section(pcWhiteKing);
  S += "/b";
  section(pcBlackKing);
}

bool TqxChessBrd::SetPlacementFromSetup(const std::string& Text) {
  WorkBoard work{};
  bool started = false, white = true, afterSquare = false;
  int piece = 0;
  const size_t n = Text.size();
  for (size_t i = 0; i < n; ++i) {
    char ch = Text[i];
    if (ch == 'w') {
      if (afterSquare) return false;
      started = true;
      white = true;
    } else if (!started) {
      continue;  // everything before the first "w" is skipped
    } else if (ch == '/') {
      afterSquare = false;
      if (i + 1 >= n || Text[i + 1] != 'b') return false;
      ++i;
      white = false;
    } else if (ch == ',') {
      if (!afterSquare) return false;
      afterSquare = false;
    } else if (const char* t = std::strchr(kTypeLetters, ch); t && ch) {
      if (afterSquare) return false;
      piece = int(t - kTypeLetters) + (white ? pcWhiteKing : pcBlackKing);
    } else if (ch >= 'a' && ch <= 'h') {
      if (afterSquare) return false;
      if (i + 1 >= n) break;  // a file letter at the very end is dropped
      char digit = Text[i + 1];
      if (digit < '1' || digit > '8') return false;
      work[size_t(ch - 'a')][size_t(digit - '1')] = piece;
      afterSquare = true;
      ++i;
    } else if (ch == '\r' || ch == '\n') {
      continue;
    } else if (IsBlank(ch)) {
      break;  // a blank, a tab or the like ends the text as a space does
    } else {
      return false;
    }
  }
  if (!started || !afterSquare) return false;
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) Squares[f][r].Piece = work[size_t(f)][size_t(r)];
  return true;
}

void TqxChessBrd::GetBoardText(std::string& S) const {
  const std::string line = "+---+---+---+---+---+---+---+---+";
  const bool white = FView == vwWhiteUnder;
  S = line + "\r\n";
  for (int row = 0; row < 8; ++row) {
    int r = white ? 7 - row : row;
    S += "|";
    for (int col = 0; col < 8; ++col) {
      int f = white ? col : 7 - col;
      int p = Squares[f][r].Piece;
      S += ' ';
      S += IsPiece(p) ? kFenLetters[p] : ' ';
      S += " |";
    }
    // Appended piece by piece: a chain of temporaries is an overlapping copy to GCC 12 (-Wrestrict).
    S += ' ';
    S += std::to_string(r + 1);
    S += "\r\n";
    S += line;
    S += "\r\n";
  }
  S += white ? "  a   b   c   d   e   f   g   h  " : "  h   g   f   e   d   c   b   a  ";
}

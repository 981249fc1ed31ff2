/*
 * Replays a PGN game record into a chain of positions and lets a caller move along that chain.
 * LoadGame splits the move text into tokens and keeps the move tokens as a linked list of TMove
 * records. It then parses each move with ParseSAN, tests it with IsLegalMove, and plays it with
 * ApplyMove or ApplyNullMove into a new position record linked after the current one. Position
 * records come from fixed-size blocks that are reused from game to game, and a chain that starts
 * at record 0 lets counts and jumps use record indexes instead of walking. Once the positions are
 * built the move list is released, and CurrentPos is left at the first position.
 */
#include "chess/PGNPos.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "helpers/QXUtil.h"
#include "chess/QXPgn.h"

namespace {

// Every byte up to the space counts as blank, tab and newline included; the unsigned cast keeps
// bytes above 127 out of this class.
inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Trims blanks at both ends; an all-blank text becomes empty.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

inline bool EndsSymbol(char c) {
  return IsBlankOrControl(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == '$';
}

// The next token from Index (0-based) of Text, blanks before it skipped; empty at the end of the text. A
// comment "{..}" (braces do not nest) and a variation "(..)" with its nested variations and the comments in
// them are one token each, and so is an annotation glyph "$" with its digits. Other tokens end at a blank or
// where a comment, a variation or a glyph starts ("e4{good}" is the move e4 and a comment). An unclosed
// comment or variation runs to the end of the text. Index moves past the token.
std::string_view NextToken(std::string_view text, size_t& index) {
  while (index < text.size() && IsBlankOrControl(text[index])) ++index;
  const size_t start = index;
  // At the end of the text an empty view comes back, and index stays past the skipped blanks.
  if (start >= text.size()) return {};
  size_t end = start + 1;
  const char c = text[start];
  if (c == '{') {
    size_t close = text.find('}', start + 1);
    end = close == std::string_view::npos ? text.size() : close + 1;
  } else if (c == '(') {
    // Depth starts at 0 and the first pass sees the opening '(' at start, so "(a (b) c)" ends at
    // the last ')', where depth falls back to 0.
    int depth = 0;
    end = text.size();
    for (size_t j = start; j < text.size(); ++j) {
      const char d = text[j];
      if (d == '{') {
        // Parentheses inside a comment do not count.
        size_t close = text.find('}', j + 1);
        // An unclosed comment inside a variation stops the scan, and the variation runs to the end
        // of the text.
        if (close == std::string_view::npos) break;
        j = close;
      } else if (d == '(') {
        ++depth;
      } else if (d == ')' && --depth == 0) {
        end = j + 1;
        break;
      }
    }
  } else if (c == '$') {
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  } else if (c != ')' && c != '}') {
    while (end < text.size() && !EndsSymbol(text[end])) ++end;
  }
  index = end;
  return text.substr(start, end - start);
}

// BuildMoveList acts on only two kinds: tkResult ends the walk and tkMove is kept. All other kinds
// are skipped.
enum TTokenKind {
  tkMoveNumber = 0,
  tkBlackMoveNumber = 1,
  tkMove = 2,
  tkResult = 3,
  tkGlyph = 4,
  tkComment = 5,
  tkOther = 6
};

// A null move: the side to move passes.
bool IsNullMove(std::string_view t) { return t == "--" || t == "Z0"; }

// "0-0" or "0-0-0", possibly followed by check marks and annotation signs.
bool IsZeroCastling(std::string_view t) {
  while (!t.empty() && (t.back() == '+' || t.back() == '#' || t.back() == '!' || t.back() == '?')) t.remove_suffix(1);
  return t == "0-0" || t == "0-0-0";
}

// The kind of a token by its first character. A token that starts with a move number loses that prefix
// (12.e4 is the move e4).
int TokenKind(std::string_view& token, std::string_view result) {
  if (token.empty()) return tkOther;
  if (IsNullMove(token)) return tkMove;
  const char c = token[0];
  switch (c) {
    case '$': return tkGlyph;
    case '(':
    case '{': return tkComment;
    case 'B':
    case 'K':
    case 'N':
    case 'O':
    case 'Q':
    case 'R': return tkMove;
    // A token starting with '0' is a move only when it is zero castling; anything else starting
    // with '0' is tkOther.
    case '0': return IsZeroCastling(token) ? tkMove : tkOther;
  }
  if (c >= 'a' && c <= 'h') return tkMove;
  if (c < '1' || c > '9') return tkOther;
  // Example "12...Nf3": the digit-and-dot run stops at 'N' with n = 5. The rest is not castling,
  // so the prefix is cut and the recursive call sees 'N' and returns tkMove. "12..." is all digits
  // and dots with two dots, so it is tkBlackMoveNumber; "12." is tkMoveNumber.
  if (token == result) return tkResult;
  size_t n = 0;
  size_t lastDot = std::string_view::npos;
  while (n < token.size() && ((token[n] >= '0' && token[n] <= '9') || token[n] == '.')) {
    if (token[n] == '.') lastDot = n;
    ++n;
  }
  // 12.0-0: the zeros after the move number's dot belong to the castling.
  if (lastDot != std::string_view::npos && IsZeroCastling(token.substr(lastDot + 1))) {
    token.remove_prefix(lastDot + 1);
    return tkMove;
  }
  if (n == token.size()) {
    size_t dot = token.find('.');
    return dot != std::string_view::npos && token.find('.', dot + 1) != std::string_view::npos ? tkBlackMoveNumber
                                                                                               : tkMoveNumber;
  }
  token.remove_prefix(n);
  return TokenKind(token, result);
}

// Gives the White codes of Chess.h for a promotion letter and 0 for any other character; ParseSAN
// adds 6 for Black.
int PromotionCode(char c) {
  switch (c) {
    case 'Q': return 2;
    case 'B': return 3;
    case 'N': return 4;
    case 'R': return 5;
  }
  return 0;
}

// Counters read from a FEN can stand at the largest number already; they stay there.
inline int32_t Raised(int32_t n) { return n == INT32_MAX ? n : n + 1; }

// Removes only the first occurrence and does nothing when the character is absent.
void EraseFirst(std::string& s, char c) {
  size_t p = s.find(c);
  if (p != std::string::npos) s.erase(p, 1);
}

// Plays Move (already checked) on Prev into Pos; Pos.LastMove holds Move.
void ApplyMove(const TChessPosition& Prev, TChessPosition& Pos, const TBoardMove& Move) {
  std::memcpy(Pos.Squares, Prev.Squares, sizeof(TSquares));
  auto& sq = Pos.Squares;
  const int ff = Move.FromFile, fr = Move.FromRank, tf = Move.ToFile, tr = Move.ToRank;
  // The unsigned cast turns a negative coordinate into a large value, so one comparison rejects
  // both ends of the range.
  const bool sourceOnBoard = unsigned(ff) < 8u && unsigned(fr) < 8u;
  if (sourceOnBoard) sq[ff][fr] = 0;

  // A king going from e1 to g1 or c1 also moves its rook, from h1 to f1 or from a1 to d1. The test
  // reads the squares only and does not look at the castling rights.
  if (Move.Piece == 1 && ff == 4 && fr == 0 && tr == 0) {
    if (tf == 6) {
      sq[7][0] = 0;
      sq[5][0] = 5;
    } else if (tf == 2) {
      sq[0][0] = 0;
      sq[3][0] = 5;
    }
  } else if (Move.Piece == 7 && ff == 4 && fr == 7 && tr == 7) {
    if (tf == 6) {
      sq[7][7] = 0;
      sq[5][7] = 11;
    } else if (tf == 2) {
      sq[0][7] = 0;
      sq[3][7] = 11;
    }
  }
  // An en passant capture removes the pawn on the destination file and the source rank. Example:
  // White e5xd6 clears sq[3][4], the Black pawn on d5.
  if (Move.EnPassant && Prev.EnPassantFile >= 0 && Prev.EnPassantRank >= 0 && unsigned(fr) < 8u) sq[tf][fr] = 0;
  sq[tf][tr] = int8_t(Move.PromotionPiece > 0 ? Move.PromotionPiece : Move.Piece);

  // MoveNumber counts White moves, so it rises after a White move and stays the same after a Black
  // one.
  if (Prev.WhiteToMove) {
    Pos.WhiteToMove = false;
    Pos.MoveNumber = Raised(Prev.MoveNumber);
  } else {
    Pos.WhiteToMove = true;
    Pos.MoveNumber = Prev.MoveNumber;
  }

  Pos.WhiteInCheck = Pos.BlackInCheck = false;
  // The check flags come from the mark written in the move text, not from an attack test. Only the
  // opponent of the side that moved can be marked.
  if (Move.CheckMark == '+' || Move.CheckMark == '#') {
    if (Prev.WhiteToMove) Pos.BlackInCheck = true;
    else Pos.WhiteInCheck = true;
  }

  Pos.WhiteCastleShort = Prev.WhiteCastleShort;
  Pos.WhiteCastleLong = Prev.WhiteCastleLong;
  Pos.BlackCastleShort = Prev.BlackCastleShort;
  Pos.BlackCastleLong = Prev.BlackCastleLong;
  // A king leaving its start square clears both rights of its side. A rook leaving a corner clears
  // the right on that corner's side.
  switch (Move.Piece) {
    case 1:
      if (ff == 4 && fr == 0) Pos.WhiteCastleShort = Pos.WhiteCastleLong = false;
      break;
    case 5:
      if (ff == 0 && fr == 0) Pos.WhiteCastleLong = false;
      if (ff == 7 && fr == 0) Pos.WhiteCastleShort = false;
      break;
    case 7:
      if (ff == 4 && fr == 7) Pos.BlackCastleShort = Pos.BlackCastleLong = false;
      break;
    case 11:
      if (ff == 0 && fr == 7) Pos.BlackCastleLong = false;
      if (ff == 7 && fr == 7) Pos.BlackCastleShort = false;
      break;
  }

  Pos.EnPassant = false;
  Pos.EnPassantFile = -1;
  Pos.EnPassantRank = -1;
  // A pawn move resets the clock. A two-square advance sets the square passed over: White e2-e4
  // gives file 4, rank 2 (e3), and Black e7-e5 gives rank 5 (e6).
  if (Move.Piece == 6 || Move.Piece == 12) {
    Pos.HalfMoveClock = 0;
    if (ff == tf && (tr - fr == 2 || fr - tr == 2)) {
      Pos.EnPassant = true;
      Pos.EnPassantFile = tf;
      Pos.EnPassantRank = Move.Piece == 6 ? tr - 1 : tr + 1;
    }
  } else {
    // Any other move raises the clock unless it captures.
    Pos.HalfMoveClock = Move.Captured ? 0 : Raised(Prev.HalfMoveClock);
  }
}

// Passes the turn: the squares, the castling rights and the clock's course stay; the en passant chance goes.
void ApplyNullMove(const TChessPosition& Prev, TChessPosition& Pos) {
  // The caller sets LastMove and the links before this call. Copying Prev over Pos would overwrite
  // them, so they are saved first and restored afterwards.
  const TBoardMove move = Pos.LastMove;
  TChessPosition* prev = Pos.Prev;
  TChessPosition* next = Pos.Next;
  Pos = Prev;
  Pos.LastMove = move;
  Pos.Prev = prev;
  Pos.Next = next;
  Pos.WhiteToMove = !Prev.WhiteToMove;
  if (Prev.WhiteToMove) Pos.MoveNumber = Raised(Prev.MoveNumber);
  Pos.WhiteInCheck = Pos.BlackInCheck = false;
  Pos.EnPassant = false;
  Pos.EnPassantFile = -1;
  Pos.EnPassantRank = -1;
  Pos.HalfMoveClock = Raised(Prev.HalfMoveClock);
}

}  // namespace

// Maps a rank digit or a file letter to 0..7 and anything else to -1. '1' and 'a' both give 0, so
// only the caller knows which kind of coordinate it passed.
int CoordValue(char Ch) {
  if (Ch >= '1' && Ch <= '8') return Ch - '1';
  if (Ch >= 'a' && Ch <= 'h') return Ch - 'a';
  return -1;
}

// One character sets only the rank or only the file, as in the source part of "N1f3" or "Nbd7";
// two characters set both. Other lengths, or unreadable characters, leave -1.
void ParseSquare(std::string_view Text, int& File, int& Rank) {
  File = Rank = -1;
  if (Text.size() == 1) {
    const char c = Text[0];
    if (c >= '1' && c <= '8') Rank = CoordValue(c);
    else if (c >= 'a' && c <= 'h') File = CoordValue(c);
  } else if (Text.size() == 2) {
    File = CoordValue(Text[0]);
    Rank = CoordValue(Text[1]);
  }
}

TPGNPos::~TPGNPos() {
  ClearPositions();
  ClearMoves();
}

// Hands out the next record in block order and appends a block of kBlockSize records when every
// existing record is in use. A reused record keeps its old fields unless zeroed is set; otherwise
// only its links are cleared.
TChessPosition* TPGNPos::NewPosition(bool zeroed) {
  const size_t block = FUsed / kBlockSize;
  if (block == FBlocks.size()) FBlocks.emplace_back(new TChessPosition[kBlockSize]);
  TChessPosition* p = &FBlocks[block][FUsed % kBlockSize];
  ++FUsed;
  if (zeroed) {
    *p = TChessPosition();
  } else {
    p->Prev = p->Next = nullptr;
  }
  return p;
}

// No record is freed here: FUsed goes back to 0, so the next game writes over the same records.
void TPGNPos::ClearPositions() {
  FUsed = 0;
  FirstPos = nullptr;
  CurrentPos = nullptr;
  // A long game's records go back; those of a game of ordinary length stay for the next.
  if (FBlocks.size() > kKeptBlocks) FBlocks.resize(kKeptBlocks);
}

void TPGNPos::ClearMoves() {
  FMoves.clear();
  // Swapping with an empty vector releases storage that has grown past the limit; a plain clear
  // would keep it.
  if (FMoves.capacity() > kKeptBlocks * kBlockSize) std::vector<TMove>().swap(FMoves);
  FirstMove = nullptr;
  CurrentMove = nullptr;
}

// Finds the block whose address range holds Pos. std::less gives a total order for pointers into
// different arrays, which plain < does not promise. A record that is not in the blocks, or not
// handed out yet, gives -1.
ptrdiff_t TPGNPos::IndexOf(const TChessPosition* Pos) const {
  if (!Pos || !FirstPos) return -1;
  const std::less<const TChessPosition*> before;
  for (size_t b = 0; b * kBlockSize < FUsed; ++b) {
    const TChessPosition* block = FBlocks[b].get();
    if (!before(Pos, block) && before(Pos, block + kBlockSize)) {
      const size_t i = b * kBlockSize + size_t(Pos - block);
      return i < FUsed ? ptrdiff_t(i) : -1;
    }
  }
  return -1;
}

// The chain of a loaded game lies in the blocks in its own order, from record 0 (FirstPos) to the last one
// handed out, so a position's place among the records is its index in the chain: the counts and jumps below
// need no walk along a long game's chain.
bool TPGNPos::Indexed() const { return FirstPos && FUsed > 0 && FirstPos == &FBlocks[0][0]; }

TChessPosition* TPGNPos::AtIndex(size_t I) const { return &FBlocks[I / kBlockSize][I % kBlockSize]; }

int TPGNPos::PositionCount() const {
  if (Indexed()) return int(FUsed);
  // Without indexing, the count comes from walking the Next links.
  int n = 0;
  for (const TChessPosition* p = FirstPos; p; p = p->Next) ++n;
  return n;
}

void TPGNPos::FirstPosition() { CurrentPos = FirstPos; }

void TPGNPos::LastPosition() {
  // The jump is taken only when CurrentPos is a handed-out record; otherwise the code steps along
  // the Next links.
  if (CurrentPos && Indexed() && IndexOf(CurrentPos) >= 0) {
    CurrentPos = AtIndex(FUsed - 1);
    return;
  }
  while (NextPosition()) {
  }
}

bool TPGNPos::NextPosition() {
  if (!CurrentPos || !CurrentPos->Next) return false;
  CurrentPos = CurrentPos->Next;
  return true;
}

bool TPGNPos::PrevPosition() {
  if (!CurrentPos || !CurrentPos->Prev) return false;
  CurrentPos = CurrentPos->Prev;
  return true;
}

// Stops at the first step that fails and returns false; the current position stays at the last one
// reached. When N is 0 or below, nothing moves and the result is true.
bool TPGNPos::Forward(int N) {
  bool ok = true;
  for (int i = 0; i < N && ok; ++i) ok = NextPosition();
  return ok;
}

bool TPGNPos::Backward(int N) {
  bool ok = true;
  for (int i = 0; i < N && ok; ++i) ok = PrevPosition();
  return ok;
}

// A negative N leaves CurrentPos at the first position and gives false. An N past the end leaves
// CurrentPos at the last position and gives false.
bool TPGNPos::GoToPosition(int N) {
  FirstPosition();
  if (N < 0) return false;
  if (Indexed()) {
    const bool within = size_t(N) < FUsed;
    CurrentPos = AtIndex(within ? size_t(N) : FUsed - 1);
    return within;
  }
  for (int i = 0; i < N; ++i)
    if (!NextPosition()) return false;
  return true;
}

int TPGNPos::PositionsAfter() const {
  if (!CurrentPos) return -1;
  if (Indexed()) {
    const ptrdiff_t i = IndexOf(CurrentPos);
    if (i >= 0) return int(FUsed - 1 - size_t(i));
  }
  int n = 0;
  for (const TChessPosition* p = CurrentPos->Next; p; p = p->Next) ++n;
  return n;
}

int TPGNPos::PositionsBefore() const {
  if (!CurrentPos) return -1;
  if (Indexed()) {
    const ptrdiff_t i = IndexOf(CurrentPos);
    if (i >= 0) return int(i);
  }
  int n = 0;
  for (const TChessPosition* p = CurrentPos->Prev; p; p = p->Prev) ++n;
  return n;
}

// Writes the initial position into the current record only. Its links, LastMove and LastMoveText
// are left as they are.
void TPGNPos::SetStartPosition() {
  TChessPosition* p = CurrentPos;
  if (!p) return;
  static constexpr int8_t kBackRank[8] = {5, 4, 3, 2, 1, 3, 4, 5};
  std::memset(p->Squares, 0, sizeof(TSquares));
  for (int f = 0; f < 8; ++f) {
    p->Squares[f][0] = kBackRank[f];
    p->Squares[f][1] = 6;
    p->Squares[f][6] = 12;
    p->Squares[f][7] = int8_t(kBackRank[f] + 6);
  }
  p->MoveNumber = 0;
  p->WhiteToMove = true;
  p->WhiteInCheck = p->BlackInCheck = false;
  p->WhiteCastleShort = p->WhiteCastleLong = p->BlackCastleShort = p->BlackCastleLong = true;
  p->EnPassant = false;
  p->EnPassantFile = -1;
  p->EnPassantRank = -1;
  p->HalfMoveClock = 0;
}

// Moves are numbered from 1 and alternate colour starting at WhiteFirst; move numbers written in
// the text are skipped unchecked. The number rises after each Black move, so a game that starts
// with Black numbers that move 1 and the White reply 2.
bool TPGNPos::BuildMoveList(const TPGNRec* Game, bool WhiteFirst) {
  if (!Game) return false;
  ClearMoves();
  int32_t number = 1;
  bool isWhite = WhiteFirst;
  const std::string_view text = Trimmed(Game->MoveText);
  size_t index = 0;
  for (;;) {
    std::string_view token = NextToken(text, index);
    // The end, or a last token of one character (it cannot be a move).
    if (token.empty() || (token.size() == 1 && index >= text.size())) break;
    const int kind = TokenKind(token, Game->Result);
    if (kind == tkResult) break;
    if (kind != tkMove) continue;
    TMove& m = FMoves.emplace_back();
    m.Number = number;
    m.SAN = token;
    m.IsWhite = isWhite;
    if (!isWhite) ++number;
    isWhite = !isWhite;
  }
  // The links are set only after the vector stops growing, because emplace_back can move its
  // elements and leave earlier addresses stale.
  for (size_t i = 0; i < FMoves.size(); ++i) {
    FMoves[i].Prev = i > 0 ? &FMoves[i - 1] : nullptr;
    FMoves[i].Next = i + 1 < FMoves.size() ? &FMoves[i + 1] : nullptr;
  }
  FirstMove = FMoves.empty() ? nullptr : &FMoves[0];
  CurrentMove = FirstMove;
  return true;
}

// Source fields stay -1 when the text does not give them, and IsLegalMove then finds the piece. A
// null move gives Piece 0 with every square -1.
bool TPGNPos::ParseSAN(std::string_view SAN, TBoardMove& Move, bool IsWhite) {
  Move.Piece = 0;
  Move.Captured = false;
  Move.EnPassant = false;
  Move.CheckMark = ' ';
  Move.PromotionPiece = 0;

  std::string s;
  s.reserve(SAN.size());
  for (char c : SAN)
    if (c != '!' && c != '?') s += c;

  if (s.find('+') != std::string::npos) {
    Move.CheckMark = '+';
    EraseFirst(s, '+');
  }
  if (s.find('#') != std::string::npos) {
    Move.CheckMark = '#';
    EraseFirst(s, '#');
  }

  if (IsNullMove(s)) {
    Move.FromFile = Move.FromRank = Move.ToFile = Move.ToRank = -1;
    return true;
  }

  // A promotion written without '=' gets one, so "e8Q" becomes "e8=Q". The letter and every '='
  // are then removed, which leaves "e8" for the square parser.
  if (!s.empty() && s.find('=') == std::string::npos && PromotionCode(s.back()) > 0) s.insert(s.size() - 1, 1, '=');
  const size_t eq = s.find('=');
  if (eq != std::string::npos) {
    if (eq + 1 >= s.size()) return false;
    const int code = PromotionCode(s[eq + 1]);
    if (code == 0) return false;
    Move.PromotionPiece = IsWhite ? code : code + 6;
    s.erase(eq + 1, 1);
    std::erase(s, '=');
  }

  // Castling written with zeros reads like castling written with the letter O.
  if (s == "0-0") s = "O-O";
  else if (s == "0-0-0") s = "O-O-O";

  if (s.empty()) return false;
  int piece;
  // 'O' maps to the king because castling is written as a king move.
  switch (s[0]) {
    case 'K':
    case 'O': piece = 1; break;
    case 'Q': piece = 2; break;
    case 'B': piece = 3; break;
    case 'N': piece = 4; break;
    case 'R': piece = 5; break;
    default:
      if (s[0] < 'a' || s[0] > 'h') return false;
      piece = 6;
  }
  Move.Piece = IsWhite ? piece : piece + 6;

  const int back = IsWhite ? 0 : 7;
  if (s == "O-O" || s == "O-O-O") {
    Move.FromFile = 4;
    Move.FromRank = back;
    // "O-O" has three characters and goes to the g-file; "O-O-O" goes to the c-file.
    Move.ToFile = s.size() == 3 ? 6 : 2;
    Move.ToRank = back;
    return true;
  }

  // A pawn move keeps its first letter, because that letter is a square coordinate. "exd5" becomes
  // "ed5" once the 'x' is gone, and "Nbd7" becomes "bd7".
  if (piece != 6) s.erase(0, 1);
  const size_t x = s.find('x');
  if (x != std::string::npos) {
    s.erase(x, 1);
    Move.Captured = true;
  }
  EraseFirst(s, '-');
  // A trailing "ep" is dropped; IsLegalMove sets EnPassant itself.
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "ep") == 0) s.resize(s.size() - 2);

  const std::string_view t(s);
  // Two characters give the destination only. Three add one source coordinate, and four give a
  // full source square, as in "e2-e4" once its hyphen is removed.
  switch (t.size()) {
    case 2:
      Move.FromFile = Move.FromRank = -1;
      ParseSquare(t, Move.ToFile, Move.ToRank);
      return Move.ToFile >= 0 && Move.ToRank >= 0;
    case 3:
      ParseSquare(t.substr(0, 1), Move.FromFile, Move.FromRank);
      ParseSquare(t.substr(1), Move.ToFile, Move.ToRank);
      return Move.ToFile >= 0 && Move.ToRank >= 0 && (Move.FromFile >= 0 || Move.FromRank >= 0);
    case 4:
      ParseSquare(t.substr(0, 2), Move.FromFile, Move.FromRank);
      ParseSquare(t.substr(2), Move.ToFile, Move.ToRank);
      return Move.ToFile >= 0 && Move.ToRank >= 0;
  }
  return false;
}

bool TPGNPos::LoadGame(const TPGNRec* Game) {
  if (!Game) return false;
  ClearPositions();
  bool result = true;
  try {
    TChessPosition* first = NewPosition(true);
    bool whiteFirst = true;
    if (Game->SetUp) {
      // A FEN start position decides which side moves first; without one, White moves first.
      if (!FENToPosition(Game->FEN, *first)) throw EIllegalMoveData("Illegal FEN data in PGN archive.");
      whiteFirst = first->WhiteToMove;
    }
    BuildMoveList(Game, whiteFirst);
    CurrentMove = FirstMove;
    FirstPos = CurrentPos = first;
    // SetStartPosition writes into CurrentPos, so it must come after the assignment above.
    if (!Game->SetUp) SetStartPosition();
    first->LastMoveText.assign(1, '-');

    // A move text that is only the result holds no moves, so the loop is skipped.
    if (Trimmed(Game->MoveText) != Game->Result) {
      for (; CurrentMove; CurrentMove = CurrentMove->Next) {
        const TMove& m = *CurrentMove;
        TBoardMove move;
        if (!ParseSAN(m.SAN, move, m.IsWhite)) throw EIllegalMoveData("Illegal move data in PGN archive.");
        // A position in which the side not to move is marked in check cannot be played on.
        if (m.IsWhite ? CurrentPos->BlackInCheck : CurrentPos->WhiteInCheck)
          throw EIllegalMoveData("Illegal move data in PGN archive.");
        const bool null = move.Piece == 0;
        // A side in check cannot pass.
        if (null && (m.IsWhite ? CurrentPos->WhiteInCheck : CurrentPos->BlackInCheck))
          throw EIllegalMoveData("Illegal move data: " + std::string(m.SAN));
        if (!null && !IsLegalMove(*CurrentPos, move))
          throw EIllegalMoveData("Illegal move data: " + std::string(m.SAN));
        // Every field of a position after a move is written below, so its record needs no clearing first.
        TChessPosition* next = NewPosition(false);
        next->Prev = CurrentPos;
        CurrentPos->Next = next;
        next->LastMove = move;
        if (null) ApplyNullMove(*CurrentPos, *next);
        else ApplyMove(*CurrentPos, *next, move);
        next->LastMoveText.assign(m.SAN);
        CurrentPos = next;
      }
    }
  } catch (const EIllegalMoveData& e) {
    result = false;
    // A failure shows the message and stops the replay. The positions built so far stay linked,
    // and the result is false.
    BeepMessageDlg(e.what(), platform::mtError, platform::mbOKOnly, 0);
  }
  CurrentPos = FirstPos;
  // Each position now holds its own move text, so the move list can be released.
  ClearMoves();
  return result;
}

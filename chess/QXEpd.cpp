#include "chess/QXEpd.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "helpers/QXUtil.h"
#include "platform/Files.h"

namespace {

constexpr char kPieceLetters[] = "KQBNRPkqbnrp";  // codes 1..12
constexpr size_t kMaxPiece = 1025;
constexpr int kMaxMinorErrors = 5;
constexpr size_t kMaxId = 254;  // characters of a description taken from one operation

inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

int PieceCode(char c) {
  const char* p = std::strchr(kPieceLetters, c);
  return c && p ? int(p - kPieceLetters) + 1 : 0;
}

bool StartsRecord(char c) {
  return (c >= '1' && c <= '8') || std::strchr("BKNPQRbknpqr", c) != nullptr || c == '\0' || c == '\n' ||
         c == '\r';
}

// An operation as kept for an edited record (its text without the ";" that ended it), trimmed. A quote left
// open at the end of its line is closed, so that the operation reads back alone when others follow it.
std::string OperationText(std::string_view text) {
  std::string op(Trim(text));
  if (std::count(op.begin(), op.end(), '"') % 2 != 0) op += '"';
  return op;
}

// The moves of a "bm" operand, one blank between them. A double quote or a ";" cannot stand in an unquoted
// operand: the moves end at the first of them.
std::string BestMoves(std::string_view operand) {
  std::string moves;
  bool gap = false;
  for (char c : operand) {
    if (c == '"' || c == ';') break;
    if (IsBlankOrControl(c)) {
      gap = true;
      continue;
    }
    if (gap && !moves.empty()) moves += ' ';
    gap = false;
    moves += c;
  }
  return moves;
}

// The text of an "id" operand: between its double quotes (to the end when the closing one is missing), or
// the unquoted text up to a double quote; at most kMaxId characters of it, trimmed.
std::string IdText(std::string_view operand) {
  operand = Trim(operand);
  if (!operand.empty() && operand.front() == '"') operand.remove_prefix(1);
  operand = operand.substr(0, std::min(operand.find('"'), kMaxId));
  return std::string(Trim(operand));
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The first word of Text after blanks, and the text behind it.
std::string_view Word(std::string_view text, std::string_view& rest) {
  size_t b = 0;
  while (b < text.size() && IsBlankOrControl(text[b])) ++b;
  size_t e = b;
  while (e < text.size() && !IsBlankOrControl(text[e])) ++e;
  rest = text.substr(e);
  return text.substr(b, e - b);
}

// One operation (its text without the ending ";") on Rec: bm and id fill their fields, any other is kept.
void ReadOperation(std::string_view text, TEPDRec& rec) {
  std::string_view operand;
  const std::string_view code = Word(text, operand);
  if (code.empty()) return;
  if (code == "bm") {
    rec.BestMove += BestMoves(operand);
  } else if (code == "id") {
    rec.Id += IdText(operand);
  } else {
    rec.Operations.push_back(OperationText(text));
  }
}

[[noreturn]] void Minor() { throw EMinorEPDError("Illegal file contents."); }

// Reads the fields of one record from Text (which begins with the placement) into Rec. Gives the index
// just behind the en passant field. Throws EMinorEPDError at the first fault of a field and
// EMajorEPDError for a bad placement character.
size_t ParseFields(std::string_view text, TEPDRec& rec) {
  auto at = [&](size_t i) -> int { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; };
  // Placement, from rank 8 file a.
  int file = 0, rank = 7;
  size_t i = 0;
  for (;; ++i) {
    int c = at(i);
    if (c == ' ') break;
    if (c >= '1' && c <= '8') {
      for (int k = 0; k < c - '0'; ++k) {
        if (file > 7) Minor();
        ++file;
      }
    } else if (int code = c > 0 ? PieceCode(char(c)) : 0) {
      if (file > 7) Minor();
      rec.Squares[file][rank] = uint8_t(code);
      ++file;
    } else if (c == '/') {
      if (file != 8 || rank == 0) Minor();
      --rank;
      file = 0;
    } else {
      throw EMajorEPDError("Very illegal file contents.");
    }
  }
  if (rank != 0 || file != 8) Minor();
  // Side to move.
  switch (at(i + 1)) {
    case 'w':
    case 'W':
      rec.WhiteToMove = true;
      break;
    case 'b':
    case 'B':
      rec.WhiteToMove = false;
      break;
    default:
      Minor();
  }
  if (at(i + 2) != ' ') Minor();
  // Castling rights, up to the next blank.
  rec.WhiteCastleShort = rec.WhiteCastleLong = rec.BlackCastleShort = rec.BlackCastleLong = false;
  size_t j = i + 3;
  for (; at(j) != ' '; ++j) {
    switch (at(j)) {
      case 'K': rec.WhiteCastleShort = true; break;
      case 'Q': rec.WhiteCastleLong = true; break;
      case 'k': rec.BlackCastleShort = true; break;
      case 'q': rec.BlackCastleLong = true; break;
      case '-': break;
      default: Minor();
    }
  }
  const size_t castlingEnd = j;
  // En passant square.
  size_t e = j + 1, epEnd;
  int c = at(e);
  if (c == '-') {
    rec.EnPassant = false;
    epEnd = e + 1;
  } else if (c >= 'a' && c <= 'h' && at(e + 1) >= '1' && at(e + 1) <= '8') {
    int f = c - 'a', r = at(e + 1) - '1';
    rec.EnPassantFile = uint8_t(f);
    rec.EnPassantRank = uint8_t(r);
    epEnd = e + 2;
    // The pawn that has just made its double step stands in front of the square.
    int pawnRank = rec.WhiteToMove ? r - 1 : r + 1;
    uint8_t moved = rec.WhiteToMove ? 12 : 6, mine = rec.WhiteToMove ? 6 : 12;
    if (pawnRank < 0 || pawnRank > 7 || rec.Squares[f][pawnRank] != moved) Minor();
    rec.EnPassant = (f > 0 && rec.Squares[f - 1][pawnRank] == mine) || (f < 7 && rec.Squares[f + 1][pawnRank] == mine);
  } else {
    Minor();
  }
  rec.EnPassantSquare = rec.EnPassant ? std::string{char(c), char(at(e + 1))} : std::string();
  return epEnd;
}

}  // namespace

std::string EPDPlacement(const TEPDRec& Rec) {
  std::string s;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int code = Rec.Squares[file][rank];
      if (code >= 1 && code <= 12) {
        if (empty) s += char('0' + empty);
        empty = 0;
        s += kPieceLetters[code - 1];
      } else {
        ++empty;
      }
    }
    if (empty) s += char('0' + empty);
    if (rank > 0) s += '/';
  }
  return s;
}

std::string EPDLine(const TEPDRec& Rec) {
  std::string s = EPDPlacement(Rec);
  s += Rec.WhiteToMove ? " w " : " b ";
  std::string rights;
  if (Rec.WhiteCastleShort) rights += 'K';
  if (Rec.WhiteCastleLong) rights += 'Q';
  if (Rec.BlackCastleShort) rights += 'k';
  if (Rec.BlackCastleLong) rights += 'q';
  s += rights.empty() ? "-" : rights;
  s += ' ';
  const std::string& ep = Rec.EnPassantSquare;
  bool epOk = false;
  if (Rec.EnPassant && ep.size() == 2) {
    char f = ep[0];
    if (f >= 'A' && f <= 'H') f = char(f - 'A' + 'a');
    if (f >= 'a' && f <= 'h') {
      int file = f - 'a';
      epOk = Rec.WhiteToMove ? ep[1] == '6' && Rec.Squares[file][4] == 12 : ep[1] == '3' && Rec.Squares[file][3] == 6;
      if (epOk) {
        s += f;
        s += ep[1];
      }
    }
  }
  if (!epOk) s += '-';
  if (!Rec.Counters.empty()) {
    s += ' ';
    s += Rec.Counters;
  }
  const std::string bm = BestMoves(Rec.BestMove);
  if (!bm.empty()) {
    s += " bm ";
    s += bm;
  }
  std::string_view id = Trim(Rec.Id);
  if (!id.empty()) {
    s += "; id \"";
    s += id;
    s += '"';
  }
  s += ';';
  return s;
}

TEPD::~TEPD() { Clear(); }

void TEPD::Clear() {
  for (TEPDRec* r = First; r;) {
    TEPDRec* next = r->Next;
    delete r;
    r = next;
  }
  First = Current = nullptr;
}

void TEPD::DeleteCurrent() {
  TEPDRec* r = Current;
  if (!r) return;
  if (r->Prev) r->Prev->Next = r->Next;
  else First = r->Next;
  if (r->Next) r->Next->Prev = r->Prev;
  Current = r->Next ? r->Next : r->Prev;
  delete r;
}

int TEPD::RecordCount() const {
  int n = 0;
  for (const TEPDRec* r = First; r; r = r->Next) ++n;
  return n;
}

bool TEPD::NextRecord() {
  if (!Current || !Current->Next) return false;
  Current = Current->Next;
  return true;
}

std::string TEPD::PlacementText() const { return Current ? EPDPlacement(*Current) : std::string(); }

bool TEPD::LoadFromFile(const std::string& FileName) {
  Clear();
  bool result = true;
  int minorErrors = 0;
  std::string data;
  // The current record's text in Data, from its first character to the end of its last operation.
  size_t recStart = 0, recEnd = 0;
  auto finishRecord = [&]() {
    if (!Current) return;
    // Kept as it stands, blanks at its end included: written back, it must read as it did.
    Current->SourceText = data.substr(recStart, recEnd - recStart);
    Current->ReadLine = EPDLine(*Current);
  };
  try {
    data = platform::ReadWholeFileOrThrow(FileName);
    size_t n = data.size();
    if (const void* eof = std::memchr(data.data(), 26, n)) n = size_t(static_cast<const char*>(eof) - data.data());
    size_t p = 0;
    if (n >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;
    while (p < n) {
      // One piece: up to and including the next ";" outside double quotes, and never past a line break
      // that follows its text (which also ends a quote left open), so that blanks behind a record's last
      // ";" cannot take in the next line.
      size_t s = p;
      bool text = false, quoted = false, semicolon = false;
      while (p < n) {
        char c = data[p];
        if (IsLineBreak(c)) {
          if (text) break;
        } else {
          text = true;
          if (c == '"') {
            quoted = !quoted;
          } else if (c == ';' && !quoted) {
            ++p;
            semicolon = true;
            break;
          }
        }
        ++p;
      }
      std::string_view piece(data.data() + s, p - s);
      if (piece.size() > kMaxPiece) throw EMajorEPDError("Very illegal file contents.");
      if (Trim(piece).empty()) continue;
      char first = piece[0];
      if (StartsRecord(first)) {
        size_t skip = 0;
        while (skip < piece.size() && IsBlankOrControl(piece[skip])) ++skip;
        std::string_view recText = piece.substr(skip);
        finishRecord();
        TEPDRec* rec = new TEPDRec;
        rec->Prev = Current;
        if (Current) {
          rec->Next = Current->Next;
          if (rec->Next) rec->Next->Prev = rec;
          Current->Next = rec;
        } else {
          First = rec;
        }
        Current = rec;
        recStart = s + skip;
        recEnd = p;
        rec->Valid = true;
        rec->RecordText = std::string(recText);
        try {
          const size_t epEnd = ParseFields(recText, *rec);
          // Behind the en passant field: FEN-style move counters, then the record's first operation.
          std::string_view rest = recText.substr(epEnd);
          if (semicolon) rest.remove_suffix(1);
          std::string_view afterClock, afterNumber;
          const std::string_view clock = Word(rest, afterClock);
          const std::string_view number = Word(afterClock, afterNumber);
          if (AllDigits(clock) && AllDigits(number)) {
            rec->Counters = std::string(clock) + ' ' + std::string(number);
            rest = afterNumber;
          }
          ReadOperation(rest, *rec);
        } catch (const EMinorEPDError&) {
          rec->Valid = false;
          if (minorErrors >= kMaxMinorErrors) throw EMajorEPDError("Very illegal file contents");
          ++minorErrors;
        } catch (...) {
          rec->Valid = false;
          throw;
        }
      } else if (first == ' ') {
        if (!Current) throw EMajorEPDError("Very illegal file contents.");
        recEnd = p;
        std::string_view op = piece;
        if (semicolon) op.remove_suffix(1);
        ReadOperation(op, *Current);
      } else {
        throw EMajorEPDError("Very illegal file contents.");
      }
    }
    finishRecord();
  } catch (const EMajorEPDError&) {
    finishRecord();
    result = false;
    BeepMessageDlg(FileName + " does not seem to\r\n be a valid EPD file.", platform::mtError,
                   platform::mbOKOnly, 0);
  } catch (const platform::EInOutError& e) {
    result = false;
    BeepMessageDlg(platform::FileErrorText(e.ErrorCode), platform::mtError, platform::mbOKOnly, 0);
  } catch (const std::exception& e) {
    finishRecord();
    result = false;
    BeepMessageDlg(e.what(), platform::mtError, platform::mbOKOnly, 0);
  }
  return result;
}

void TEPD::SaveToFile(const std::string& FileName) {
  std::string out;
  for (const TEPDRec* r = First; r; r = r->Next) {
    std::string line = EPDLine(*r);
    if (!r->SourceText.empty() && line == r->ReadLine) {
      out += r->SourceText;
    } else {
      if (!r->Operations.empty()) {
        line.pop_back();
        for (const std::string& op : r->Operations) line += "; " + op;
        line += ';';
      }
      out += line;
    }
    out += "\r\n";
  }
  platform::WriteFileAtomic(FileName, out);
  Current = First;
}

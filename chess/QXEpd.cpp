#include "chess/QXEpd.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "helpers/QXUtil.h"
#include "platform/Files.h"

namespace {

constexpr char kPieceLetters[] = "KQBNRPkqbnrp";  // codes 1..12
constexpr size_t kMaxPiece = 1025;
constexpr int kMaxMinorErrors = 5;
// The most of a description that one id operation holds: its piece (a blank, "id", a blank, the quoted text
// and the ";") is no longer than a piece may be.
constexpr size_t kMaxIdPart = kMaxPiece - 7;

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

// A placement character: the first character of a record that stands at the start of its piece.
bool StartsRecord(char c) { return (c >= '1' && c <= '8') || (c && std::strchr("BKNPQRbknpqr", c) != nullptr); }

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
// the unquoted text up to a double quote; trimmed, and whole however long it is.
std::string IdText(std::string_view operand) {
  operand = Trim(operand);
  if (!operand.empty() && operand.front() == '"') operand.remove_prefix(1);
  operand = operand.substr(0, operand.find('"'));
  return std::string(Trim(operand));
}

// Where a description longer than one id operation holds is cut into the next: at a blank that stands alone
// between two other characters, as far on as it may be. The reader joins the parts with one blank again, so
// that blank is the one left out. Gives npos when there is no such blank.
size_t IdCut(std::string_view id) {
  for (size_t i = std::min(kMaxIdPart, id.size() - 2); i > 0; --i)
    if (id[i] == ' ' && !IsBlankOrControl(id[i - 1]) && !IsBlankOrControl(id[i + 1])) return i;
  return std::string_view::npos;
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

// Adds the operand of one more operation of a kind to its field, a blank between the two: the moves of two
// bm operations are one list of moves, the texts of two id operations one description.
void Join(std::string& field, const std::string& more) {
  if (more.empty()) return;
  if (!field.empty()) field += ' ';
  field += more;
}

// One operation (its text without the ending ";") on Rec: bm and id fill their fields, any other is kept.
void ReadOperation(std::string_view text, TEPDRec& rec) {
  std::string_view operand;
  const std::string_view code = Word(text, operand);
  if (code.empty()) return;
  if (code == "bm") {
    Join(rec.BestMove, BestMoves(operand));
  } else if (code == "id") {
    Join(rec.Id, IdText(operand));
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
    case 'W': rec.WhiteToMove = true; break;
    case 'b':
    case 'B': rec.WhiteToMove = false; break;
    default: Minor();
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
  // A description longer than one operation holds goes as several, cut at blanks, which the reader joins
  // again. One without such a blank goes whole, and the save's check refuses it.
  for (std::string_view id = Trim(Rec.Id); !id.empty();) {
    const size_t cut = id.size() <= kMaxIdPart ? std::string_view::npos : IdCut(id);
    s += "; id \"";
    s += id.substr(0, cut);
    s += '"';
    id.remove_prefix(cut == std::string_view::npos ? id.size() : cut + 1);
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
  Tail.clear();
  ByteOrderMark = false;
  FileStamp = platform::TFileStamp();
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


namespace {

bool IsByteOrderMark(std::string_view s, size_t i) { return s.substr(i, 3) == "\xEF\xBB\xBF"; }

// What may stand before a record's placement: a line break or another control byte (a NUL, a form feed; not a
// tab), or a byte-order mark. Gives its length at I (in S), 0 for any other byte.
size_t LeadLength(std::string_view s, size_t i) {
  if (IsByteOrderMark(s, i)) return 3;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  return c < ' ' && c != '\t' ? 1 : 0;
}

// Whether the text at I (in S) opens a record: a placement character, or a byte that may stand before one.
bool OpensRecord(std::string_view s, size_t i) { return StartsRecord(s[i]) || LeadLength(s, i) > 0; }

// A double quote left open at a line break (at Break) runs on over it when the next double quote closes it
// within a piece's length of the piece's start (Start), with no ";" before that quote and only blanks between
// it and a ";", a line end or the end of the text. Otherwise the line end closes the quote, as for an operand
// whose writer forgot to close it.
bool QuoteRunsOn(std::string_view data, size_t start, size_t brk) {
  const size_t quote = data.find('"', brk);
  if (quote == std::string_view::npos || quote - start >= kMaxPiece) return false;
  if (data.substr(brk, quote - brk).find(';') != std::string_view::npos) return false;
  size_t k = quote + 1;
  while (k < data.size() && (data[k] == ' ' || data[k] == '\t')) ++k;
  return k == data.size() || data[k] == ';' || IsLineBreak(data[k]);
}

// Reads the records of Data, up to the first Ctrl+Z, into Epd after its current record; Current ends on the
// last record read. Gives the records' texts (SourceText, ReadLine) as it goes; throws EMajorEPDError on a
// fault in the file's structure or its sixth minor error, the records read until then kept.
void ReadRecords(std::string_view data, TEPD& epd) {
  data = data.substr(0, EPDTextEnd(data));
  const size_t n = data.size();
  int minorErrors = 0;
  // The current record's text in Data, from its first character to the end of its last operation.
  size_t recStart = 0, recEnd = 0;
  auto finishRecord = [&]() {
    if (!epd.Current) return;
    // Kept as it stands, blanks at its end included: written back, it must read as it did.
    epd.Current->SourceText = std::string(data.substr(recStart, recEnd - recStart));
    epd.Current->ReadLine = EPDLine(*epd.Current);
  };
  try {
    size_t p = 0;
    while (p < n) {
      // One piece: up to and including the next ";" outside double quotes, and never past a line break
      // that follows its text (which also ends a quote left open, unless the quote runs on over it), so that
      // blanks behind a record's last ";" cannot take in the next line.
      const size_t s = p;
      bool text = false, quoted = false, semicolon = false;
      while (p < n) {
        const char c = data[p];
        if (IsLineBreak(c)) {
          if (text && !(quoted && QuoteRunsOn(data, s, p))) break;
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
      const std::string_view piece = data.substr(s, p - s);
      if (piece.size() > kMaxPiece) throw EMajorEPDError("Very illegal file contents.");
      // What stands before a record's placement: line breaks, control characters (a NUL, a form feed) and
      // byte-order marks, and once one of those was met, blanks. A line break or control character before
      // the text makes the piece a record; a blank alone makes it an operation.
      size_t t = 0, lineStart = 0;
      bool lead = false;
      while (t < piece.size()) {
        const char c = piece[t];
        if (const size_t n = LeadLength(piece, t)) {
          t += n;
          if (IsLineBreak(c)) lineStart = t;
        } else if (lead && (c == ' ' || c == '\t')) {
          ++t;
          continue;
        } else {
          break;
        }
        lead = true;
      }
      if (Trim(piece.substr(t)).empty()) {
        // Blanks behind a record's last ";" on its line are the record's: it is written back with them.
        if (epd.Current && s == recEnd && piece.find_first_of("\r\n") == std::string_view::npos) recEnd = p;
        continue;
      }
      const char first = piece[t];
      // A piece that opens with a placement character or with what may stand before one is a record.
      if (OpensRecord(piece, 0)) {
        // The record's own text starts after its line break, at the first byte that is no blank: the bytes
        // it keeps before the placement read the same wherever the record stands in a written file.
        size_t keep = lineStart;
        while (keep < t && (piece[keep] == ' ' || piece[keep] == '\t')) ++keep;
        const std::string_view recText = piece.substr(t);
        finishRecord();
        TEPDRec* rec = new TEPDRec;
        rec->Prev = epd.Current;
        if (epd.Current) {
          rec->Next = epd.Current->Next;
          if (rec->Next) rec->Next->Prev = rec;
          epd.Current->Next = rec;
        } else {
          epd.First = rec;
        }
        epd.Current = rec;
        recStart = s + keep;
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
        if (!epd.Current) throw EMajorEPDError("Very illegal file contents.");
        recEnd = p;
        std::string_view op = piece;
        if (semicolon) op.remove_suffix(1);
        ReadOperation(op, *epd.Current);
      } else {
        throw EMajorEPDError("Very illegal file contents.");
      }
    }
  } catch (...) {
    finishRecord();
    throw;
  }
  finishRecord();
}

// A record as a save writes it: from its fields (and its other operations), or as it was read when it was not
// edited or is not valid (AsRead): a record the reader could not read whole is never rebuilt from the part it
// read. Line is the record's line from its fields; it is left empty for a record read as not valid.
struct TSavedRecord {
  const TEPDRec* Rec;
  std::string Line;
  bool AsRead;
};

TSavedRecord Saved(const TEPDRec& r) {
  if (!r.SourceText.empty() && !r.Valid) return {&r, {}, true};
  std::string line = EPDLine(r);
  const bool asRead = !r.SourceText.empty() && line == r.ReadLine;
  return {&r, std::move(line), asRead};
}

std::string RecordOutput(const TSavedRecord& s) {
  const TEPDRec& r = *s.Rec;
  if (s.AsRead) return r.SourceText;
  std::string line = s.Line;
  if (!r.Operations.empty()) {
    line.pop_back();
    for (const std::string& op : r.Operations) line += "; " + op;
    line += ';';
  }
  return line;
}

// Whether B, read back from what a save wrote for S, is S's record again: the same fields and operations; for
// one written as it was read also the same text and validity.
bool ReadsBackAs(const TEPDRec& b, const TSavedRecord& s) {
  const TEPDRec& r = *s.Rec;
  if (s.AsRead) {
    if (b.SourceText != r.SourceText || b.Valid != r.Valid) return false;
    if (!r.Valid) return true;
  } else if (!b.Valid) {
    return false;
  }
  return EPDLine(b) == s.Line && b.Operations == r.Operations;
}

// Whether Written, read back, gives the records of List, as many and each the same (ReadsBackAs). Gives the
// number (from 1) of the first record that would come back otherwise (also the first that a refused read
// did not reach), the count plus one for a record too many or a refused read behind the last record, 0
// when all read back.
int FirstRecordNotReadBack(const std::string& written, const std::vector<TSavedRecord>& list) {
  TEPD back;
  bool whole = true;
  try {
    ReadRecords(written, back);
  } catch (const EMajorEPDError&) {
    whole = false;
  }
  int k = 1;
  const TEPDRec* b = back.First;
  for (const TSavedRecord& s : list) {
    if (!b || !ReadsBackAs(*b, s)) return k;
    b = b->Next;
    ++k;
  }
  return b || !whole ? k : 0;
}

// The field of S's record that keeps it from reading back (its name as the EPD window shows it): the first
// without which the record alone would read back. Empty when the record alone reads back, or reads back
// whatever field is left out (its text as a whole, or its place in the file, is at fault).
std::string FieldNotReadBack(const TSavedRecord& s) {
  auto readsBackAlone = [](const TSavedRecord& one) {
    return FirstRecordNotReadBack(RecordOutput(one) + "\r\n", {one}) == 0;
  };
  if (s.AsRead || readsBackAlone(s)) return {};
  const struct {
    std::string TEPDRec::*Field;
    const char* Name;
  } fields[] = {{&TEPDRec::Id, "Description"}, {&TEPDRec::BestMove, "Best Move"}};
  for (const auto& f : fields) {
    if ((s.Rec->*f.Field).empty()) continue;
    TEPDRec without = *s.Rec;
    without.Next = without.Prev = nullptr;
    (without.*f.Field).clear();
    if (readsBackAlone({&without, EPDLine(without), false})) return f.Name;
  }
  return {};
}

}  // namespace

bool RecordAsRead(const TEPDRec& Rec, TEPDRec& AsRead) {
  if (Rec.SourceText.empty() || !Rec.Valid) return false;
  TEPD read;
  try {
    ReadRecords(Rec.SourceText, read);
  } catch (const EMajorEPDError&) {
    return false;
  }
  if (!read.First || read.First->Next || !read.First->Valid) return false;
  AsRead = *read.First;
  AsRead.Next = AsRead.Prev = nullptr;
  return true;
}

std::string EEPDWriteError::Text(const std::string& FileName, int Number, const std::string& Field) {
  return FileName + " was not saved: " + (Field.empty() ? std::string() : "the " + Field + " of ") + "record Nr. " +
         std::to_string(Number) + " would not read back as it stands.";
}

EEPDWriteError::EEPDWriteError(const std::string& FileName, int Index, const TEPDRec* Record, std::string Field)
    : std::runtime_error(Text(FileName, Index, Field)),
      FileName(FileName),
      Index(Index),
      Record(Record),
      Field(std::move(Field)) {}

size_t EPDTextEnd(std::string_view Data) { return std::min(Data.find('\x1A'), Data.size()); }

std::string EPDWithLineAdded(std::string Data, const std::string& Line) {
  const size_t end = EPDTextEnd(Data);
  std::string added;
  if (end > 0 && Data[end - 1] != '\n' && Data[end - 1] != '\r') added = "\r\n";
  added += Line;
  added += "\r\n";
  Data.insert(end, added);
  return Data;
}

TEPDRec* TEPD::AddRecord(const std::string& Line) {
  TEPD scratch;
  try {
    ReadRecords(Line + "\r\n", scratch);
  } catch (const EMajorEPDError&) {
    return nullptr;
  }
  TEPDRec* rec = scratch.First;
  if (!rec || rec->Next) return nullptr;
  scratch.First = scratch.Current = nullptr;
  TEPDRec* last = First;
  while (last && last->Next) last = last->Next;
  rec->Prev = last;
  (last ? last->Next : First) = rec;
  return rec;
}

bool TEPD::LoadFromFile(const std::string& FileName) {
  Clear();
  bool result = true;
  try {
    const std::string data = platform::ReadWholeFileOrThrow(FileName);
    FileStamp = platform::TFileStamp::Of(data);
    Tail = data.substr(EPDTextEnd(data));
    ByteOrderMark = IsByteOrderMark(data, 0);
    ReadRecords(std::string_view(data).substr(ByteOrderMark ? 3 : 0), *this);
  } catch (const EMajorEPDError&) {
    result = false;
    BeepMessageDlg(FileName + " does not seem to\r\n be a valid EPD file.", platform::mtError, platform::mbOKOnly, 0);
  } catch (const platform::EInOutError& e) {
    result = false;
    BeepMessageDlg(platform::FileErrorText(e.ErrorCode), platform::mtError, platform::mbOKOnly, 0);
  } catch (const std::exception& e) {
    result = false;
    BeepMessageDlg(e.what(), platform::mtError, platform::mbOKOnly, 0);
  }
  return result;
}

void TEPD::SaveToFile(const std::string& FileName, const platform::TFileStamp& Expected) {
  std::vector<TSavedRecord> records;
  std::string out;
  for (const TEPDRec* r = First; r; r = r->Next) {
    records.push_back(Saved(*r));
    out += RecordOutput(records.back());
    out += "\r\n";
  }
  // A record kept as read may begin with a byte that starts a record only behind a line break (a "/" where
  // the reader lost a rank to a line break): at the top of the file, an empty line goes before it. So does
  // a byte-order mark of the record's own, which at the top would read as the file's.
  if (!out.empty() && (!OpensRecord(out, 0) || IsByteOrderMark(out, 0))) out.insert(0, "\r\n");
  out += Tail;
  // What is written must read back as these records; else the old file stays.
  if (const int k = FirstRecordNotReadBack(out, records)) {
    // A record too many comes of the last record's text.
    const int index = std::min(k, int(records.size()));
    const TSavedRecord& s = records[size_t(index - 1)];
    throw EEPDWriteError(FileName, index, s.Rec, FieldNotReadBack(s));
  }
  if (ByteOrderMark) out.insert(0, "\xEF\xBB\xBF");
  FileStamp = platform::WriteFileAtomic(FileName, out, 0666, Expected);
  Current = First;
}

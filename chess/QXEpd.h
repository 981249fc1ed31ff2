#pragma once
// The positions of an EPD file: a doubly linked list of TEPDRec records that TEPD owns, read from a file
// and written back. Reading is lenient in two grades: a fault in the side, castling or en passant field of a
// record (a minor error) only marks that record not valid; the sixth minor error of a file and every fault
// in its structure (a major error) end the load with a message.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

class EMinorEPDError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EMajorEPDError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One EPD position. Text is bytes as in the file.
struct TEPDRec {
  uint8_t Squares[8][8] = {};  // piece codes 0..12, [file][rank]
  bool Valid = false;          // no minor error was met while reading the record
  bool WhiteToMove = false;
  bool WhiteCastleShort = false;
  bool WhiteCastleLong = false;
  bool BlackCastleShort = false;
  bool BlackCastleLong = false;
  bool EnPassant = false;     // an en passant capture is possible
  uint8_t EnPassantFile = 0;  // the en passant field as read, 0..7
  uint8_t EnPassantRank = 0;
  std::string EnPassantSquare;  // e.g. "d6" when EnPassant is set, else empty
  std::string BestMove;         // operand of "bm"
  std::string Id;               // operand of "id"
  std::string RecordText;       // the record's first piece as read, from its first character to its ";"
  TEPDRec* Next = nullptr;
  TEPDRec* Prev = nullptr;

  // What saving needs to keep a record as it was read. SourceText is the record's whole text in the file
  // (every operation included, and the control bytes before its placement on its line); while the fields
  // still give ReadLine, the record counts as not edited and SourceText is written unchanged, as it always is
  // for a record that is not valid. An edited record is written from its fields followed by Operations,
  // the operations other than bm and id as read (e.g. "ce 35", "c0 \"comment\""). Records made in code
  // leave all three empty.
  std::string SourceText;
  std::vector<std::string> Operations;
  std::string Counters;  // FEN-style half-move clock and move number behind the en passant field, e.g. "0 2"
  std::string ReadLine;
};

// A save that would write a text its reader does not read back as the same records; nothing was written.
class EEPDWriteError : public std::runtime_error {
 public:
  // Record is the first record that would not come back, Index its place in the list (from 1), Field the
  // name of its field at fault ("Description", "Best Move"), empty when the record as a whole is.
  EEPDWriteError(const std::string& FileName, int Index, const TEPDRec* Record, std::string Field);
  // The message, with the record called by Number (the window's number of the record).
  static std::string Text(const std::string& FileName, int Number, const std::string& Field);
  std::string Text(int Number) const { return Text(FileName, Number, Field); }

  std::string FileName;
  int Index;
  const TEPDRec* Record;
  std::string Field;
};

// The piece placement field of a record: ranks 8 down to 1 separated by "/", runs of empty squares as digits.
std::string EPDPlacement(const TEPDRec& Rec);
// The EPD line of a record built from its fields (placement, side, castling, en passant square, " bm " and
// the best move, "; id " and the quoted description, ";"), without a line end.
std::string EPDLine(const TEPDRec& Rec);
// Rec's fields and operations as its reader read them from its SourceText, into AsRead (not linked); false for
// a record made in code or read as not valid.
bool RecordAsRead(const TEPDRec& Rec, TEPDRec& AsRead);

// Where the text of an EPD file ends: at its first end-of-file mark (Ctrl+Z, which other systems' editors put
// at the end of a text file), behind which the reader reads nothing; the size of Data when it has none.
size_t EPDTextEnd(std::string_view Data);
// Data, the bytes of an EPD file, with Line added as its last record, on a line of its own and ended by CR LF:
// before the end-of-file mark when there is one, the mark and all that follows it kept.
std::string EPDWithLineAdded(std::string Data, const std::string& Line);

class TEPD {
 public:
  TEPDRec* First = nullptr;    // nullptr when the list is empty
  TEPDRec* Current = nullptr;  // the record worked on; the EPD window and the EPD capture set it directly
  // What the file holds from its end-of-file mark on, as read; written back behind the records.
  std::string Tail;
  // The file began with a UTF-8 byte-order mark. The mark is the file's, not its first record's: it is
  // written again at the top, whatever becomes of that record.
  bool ByteOrderMark = false;
  // What the file held when the list was read from it or last written to it (not Known after Clear), so a
  // save can tell whether another program has written the file since.
  platform::TFileStamp FileStamp;

  TEPD() = default;
  ~TEPD();
  TEPD(const TEPD&) = delete;
  TEPD& operator=(const TEPD&) = delete;

  // Reads the file into a new list (records of an earlier load are disposed of); Current is the last record
  // read. On a major error or a file error one error box is shown and false returned; the records read
  // until then stay in the list.
  bool LoadFromFile(const std::string& FileName);
  // Writes every record as one line ending in CR LF, then Tail, replacing the file atomically; Current := First.
  // Records not edited since they were read, and records read as not valid, are written as they were read.
  // The text is read back before it is written: when it would not give the same records, EEPDWriteError
  // is thrown and the file is left as it was. File errors reach the caller as platform::EInOutError; a file
  // that is no longer what Expected stamps is left alone (platform::EFileChanged). FileStamp := what was
  // written.
  void SaveToFile(const std::string& FileName, const platform::TFileStamp& Expected = platform::TFileStamp());
  // Reads Line (one line of an EPD file, without its line end) as one more record at the end of the list, as a
  // load of the file with that line added would have read it; Current stays. Returns the record, or nullptr (and
  // nothing added) when the line is not one record.
  TEPDRec* AddRecord(const std::string& Line);
  // Disposes of every record and forgets Tail and the byte-order mark.
  void Clear();
  // Unlinks and disposes of the current record; the next one becomes current, or the previous one when it
  // was the last. Nothing happens without a current record.
  void DeleteCurrent();
  int RecordCount() const;
  void FirstRecord() { Current = First; }
  // false at the last record (or without a current record); else moves on.
  bool NextRecord();
  // The placement field of the current record; empty when there is none.
  std::string PlacementText() const;
};

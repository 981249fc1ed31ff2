#pragma once
// The game list of a PGN file: one TPGNRec per game with the values of twelve known tags and the game's
// movetext as one string. The reader does not look into the movetext; TPGNPos replays it.
//
// Storage: TPGN reads the whole file into one buffer and keeps every text field of its records as a view
// into that buffer (tag values and movetext are compacted in place while reading), so a large file costs
// little more than its own size. The views stay valid until Clear, the next LoadFromFile or the destructor.
// A record built by hand (tests, callers) may point its fields at any text that outlives the record.
#include <cstddef>
#include <vector>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised for a file whose contents are not PGN; its text is never shown.
class EPGNFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One game of a PGN file. Text is bytes as in the file.
struct TPGNRec {
  std::string_view Event;
  std::string_view Site;
  std::string_view Date;
  std::string_view Round;
  std::string_view Result;  // the replay ends the movetext at a token equal to it
  std::string_view White;
  std::string_view WhiteElo = "?";
  std::string_view Black;
  std::string_view BlackElo = "?";
  std::string_view ECO;
  bool SetUp = false;  // the game starts from its FEN position
  std::string_view FEN;
  std::string_view MoveText;  // every movetext line, each followed by one blank, in file order
  TPGNRec* Next = nullptr;
  TPGNRec* Prev = nullptr;
};

namespace pgn_detail {

// A block of memory that the file's text or the records live in (large pages where the system has them:
// a big file is touched page by page, and small pages make that many times slower).
class TBlock {
 public:
  TBlock() = default;
  explicit TBlock(size_t size);
  TBlock(TBlock&& o) noexcept : FBase(o.FBase), FLen(o.FLen), FData(o.FData) {
    o.FBase = nullptr;
    o.FData = nullptr;
  }
  TBlock& operator=(TBlock&& o) noexcept;
  ~TBlock();
  char* Data() const { return FData; }

 private:
  void* FBase = nullptr;
  size_t FLen = 0;
  char* FData = nullptr;
};

}  // namespace pgn_detail

class TPGN {
 public:
  TPGNRec* First = nullptr;    // first game; nullptr when there is none
  TPGNRec* Current = nullptr;  // the game the caller works on; the PGN window sets it directly

  TPGN() = default;
  ~TPGN();
  TPGN(const TPGN&) = delete;
  TPGN& operator=(const TPGN&) = delete;

  // Reads the file into a new list; on return Current = First. On failure one error box is shown, false is
  // returned and the games read until then stay in the list. Records of an earlier load are disposed of.
  bool LoadFromFile(const std::string& FileName);
  // Disposes of every record; First and Current become nullptr.
  void Clear();
  // The number of games; O(1).
  int GameCount() const { return int(FCount); }
  // The game at a 0-based index, nullptr when out of range; O(1).
  TPGNRec* Game(int Index);
  void FirstGame() { Current = First; }
  // false when the current game has no next one (or there is no current game); else moves on.
  bool NextGame();

  // 0..11 for the known tags (Event, Site, Date, Round, White, WhiteElo, Black, BlackElo, Result, SetUp,
  // FEN, ECO), -1 for any other line. The tag name is compared without regard to case.
  static int TagIndex(std::string_view Line);
  // The text between the first and the second double quote; "{...}" parts are dropped, a ";" outside them
  // ends the value; "" when the line has fewer than two double quotes.
  static std::string TagValue(std::string_view Line);

 private:
  // Chunk k holds kFirstChunk << k records, so small files stay small and large ones need few chunks.
  static constexpr size_t kFirstChunk = 256;
  TPGNRec* NewRecord();

  pgn_detail::TBlock FText;                 // the file's bytes; the records' views point into it
  std::vector<pgn_detail::TBlock> FChunks;  // the records: stable addresses, O(1) index
  size_t FCount = 0;
};

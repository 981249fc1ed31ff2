#pragma once
// The logic of the PGN batch capture without its window: the position selection texts and which positions
// they take, the header and footer texts made from a game's tags, the numbering of the files a run writes,
// and the progress of a run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TChessPosition;
struct TPGNRec;

// Positions a..b (both included) of a selection.
struct TSelectionRange {
  int64_t From = 0, To = 0;
  bool operator==(const TSelectionRange&) const = default;
};

class TPositionSelection {
 public:
  // Counted from the start of a game (1 = the starting position) and from its end (1 = the final position);
  // sorted, without overlaps.
  std::vector<TSelectionRange> Start, End;

  // A selection text: items N, N-, N-M and -M separated by commas, blanks ignored. Items receives the items.
  static bool ValidateSelection(const std::string& text, std::vector<std::string>& items);
  static bool IsValidSelectionItem(std::string_view item);
  // The ranges of the items of a valid text ("N-" ends at 999); a number too large for an integer raises
  // std::runtime_error "'N' is not a valid integer value".
  static std::vector<TSelectionRange> ParseSelection(const std::vector<std::string>& items);

  // Whether position p of a game of P positions is taken.
  bool Taken(int64_t p, int64_t total) const;
  // How many positions of 1..P are taken, each once.
  int64_t CountSelectedPositions(int64_t total) const;
};

// Which tags a band shows.
struct TCaptureItems {
  bool Event = false, Site = false, Date = false, Move = false, ECO = false;
  bool White = false, Black = false, Result = false, WhiteElo = false, BlackElo = false;
  bool Any() const { return Event || Site || Date || Move || ECO || White || Black || Result || WhiteElo || BlackElo; }
};

// The tags a band text is made of (UTF-8 or Windows-1252 bytes, as in the file).
struct TCaptureTags {
  std::string_view Event, Site, Date, White, WhiteElo, Black, BlackElo, ECO, Result;
  // "11... Bf8": the move that led to the position; empty for the starting position.
  std::string MoveData;
};

TCaptureTags CaptureTagsOf(const TPGNRec& game, const TChessPosition* position);
// The move data of a position: its number, "... " with White to move or ". " otherwise, then its move text;
// empty when the number is 0.
std::string CaptureMoveData(const TChessPosition* position);
// The band text, as Windows-1252 bytes: the chosen items joined by ", ".
std::string BuildCaptureText(const TCaptureItems& items, const TCaptureTags& tags);
// The Example button's text: SavedText when no box is checked, else the sample game's.
std::string CaptureExampleText(const TCaptureItems& items, const std::string& savedText);

// What the positions of a run are.
enum class TCaptureMode { Entire, Custom, Fixed };

// File numbers of a run: (game - 1) × Stride + position, written in Width digits. The stride is 500 (10 for
// fixed positions written as pictures) unless a game may have more positions, then the next power of ten
// above its positions; the width is at least 5 (4 for fixed pictures) and takes every digit of the run's
// largest number, so names never repeat in one run.
struct TCaptureNumbering {
  int64_t Stride = 500;
  int Width = 5;
  static TCaptureNumbering For(TCaptureMode mode, bool pictures, int64_t games, int64_t mostPositions);
  int64_t Number(int64_t game, int64_t position) const { return (game - 1) * Stride + position; }
};

// An upper bound of a game's positions from its movetext: the move tokens outside comments and variations,
// plus the starting position.
int64_t PositionBound(std::string_view moveText);

// The progress bar's value: Min + Trunc(((game - 1) / games + done / total / games) × (Max - Min)); a zero
// count stands for no progress.
int CaptureProgressValue(int minValue, int maxValue, int64_t game, int64_t games, int64_t done, int64_t total);

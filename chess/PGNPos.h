#pragma once
// The replay of one game of a PGN file: the movetext is split into tokens, each move is parsed, checked for
// legality against the position before it and played into the next position. The result is a chain of
// positions that the caller walks.
//
// The replay trusts the movetext for what it does not check itself: check flags come only from the "+" and
// "#" marks, and a move is accepted when the piece named can legally reach the square named, with the hints
// the text gives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "chess/Chess.h"

struct TPGNRec;

// A game's moves or FEN cannot be replayed; raised and handled inside TPGNPos::LoadGame.
class EIllegalMoveData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One move of the movetext, kept only while a game is being built.
struct TMove {
  int32_t Number = 0;    // counted from 1, raised after each Black move
  bool IsWhite = false;  // alternates from the side to move of the first position
  std::string_view SAN;  // the move token (a move-number prefix split off); a view into the game's movetext
  TMove* Prev = nullptr;
  TMove* Next = nullptr;
};

// "1".."8" give 0..7, "a".."h" give 0..7, anything else -1.
int CoordValue(char Ch);
// "" → (-1, -1); one character → a rank digit (-1, r) or a file letter (f, -1), else (-1, -1); two characters →
// (CoordValue, CoordValue); longer → (-1, -1).
void ParseSquare(std::string_view Text, int& File, int& Rank);

class TPGNPos {
 public:
  TChessPosition* FirstPos = nullptr;    // first position of the loaded game; nullptr when none is loaded
  TChessPosition* CurrentPos = nullptr;  // the position now shown
  TMove* FirstMove = nullptr;            // first move while a game is being built
  TMove* CurrentMove = nullptr;          // the move being applied while a game is being built

  TPGNPos() = default;
  ~TPGNPos();
  TPGNPos(const TPGNPos&) = delete;
  TPGNPos& operator=(const TPGNPos&) = delete;

  // Builds the chain of positions of Game; CurrentPos = FirstPos afterwards. An earlier chain is disposed of
  // first. A game that cannot be replayed shows one error box and gives false; the positions before the bad
  // move stay in the chain (none when the FEN cannot be read). A nullptr Game gives false without a message.
  // Game must stay alive while the game is being built (the moves refer to its movetext).
  bool LoadGame(const TPGNRec* Game);
  // Disposes of every position; FirstPos and CurrentPos become nullptr. Pointers into the chain become
  // invalid.
  void ClearPositions();
  // Disposes of the move list; FirstMove and CurrentMove become nullptr.
  void ClearMoves();

  int PositionCount() const;
  void FirstPosition();
  void LastPosition();
  // false when there is no current position or it has no next one (nothing changes); else one step on.
  bool NextPosition();
  bool PrevPosition();
  // Up to N single steps, stopping at the first that fails; the result of the last step tried; true for N <= 0.
  bool Forward(int N);
  bool Backward(int N);
  // The first position, then N steps forward; false for N < 0 (the first stays current) or when the chain ends
  // first (the last is current).
  bool GoToPosition(int N);
  // The positions after / before the current one; -1 when there is no current position.
  int PositionsAfter() const;
  int PositionsBefore() const;
  // The standard initial position on the current position record (nothing without one).
  void SetStartPosition();
  // The movetext's moves as a list from FirstMove; false only for a nullptr Game. The list refers to the
  // game's movetext.
  bool BuildMoveList(const TPGNRec* Game, bool WhiteFirst);
  // One move text to a move record.
  static bool ParseSAN(std::string_view SAN, TBoardMove& Move, bool IsWhite);

 private:
  // A record from the blocks, all zero when Zeroed, else with only its links cleared.
  TChessPosition* NewPosition(bool Zeroed);
  // Whether the chain is the one LoadGame laid out in the blocks; a record's index among them (-1 for one
  // that is not handed out); the record at an index below FUsed.
  bool Indexed() const;
  ptrdiff_t IndexOf(const TChessPosition* Pos) const;
  TChessPosition* AtIndex(size_t I) const;

  // Position records are handed out from blocks that are kept between games, so replaying game after game
  // allocates nothing once the longest game so far fits. Beyond kKeptBlocks blocks (a game far longer than
  // most) they go back when the positions are cleared, and so does the move list of such a game.
  static constexpr size_t kBlockSize = 256;
  static constexpr size_t kKeptBlocks = 8;
  std::vector<std::unique_ptr<TChessPosition[]>> FBlocks;
  size_t FUsed = 0;
  std::vector<TMove> FMoves;
};

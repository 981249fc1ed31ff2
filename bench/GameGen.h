#pragma once
// A small, independent legal-move generator that plays random games and writes them in SAN. The benchmark
// uses it to make its seed corpus of valid games; it shares nothing with the chess model it measures.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace gamegen {

struct Move {
  int From = 0, To = 0;
  char Promo = 0;  // 'Q', 'R', 'B', 'N' or 0
  bool Castle = false;
};

struct Board {
  char Sq[64];  // index rank * 8 + file; '.' empty, upper case White, lower case Black
  bool White = true;
  bool WK = true, WQ = true, BK = true, BQ = true;
  int Ep = -1;  // square behind a pawn that has just made a double step
  Board();
};

std::vector<Move> LegalMoves(const Board& b);
bool InCheck(const Board& b, bool white);
// The SAN of a legal move in B, check and mate marks included.
std::string San(const Board& b, const Move& m);
Board Play(const Board& b, const Move& m);

// A random game of at most MaxPlies plies: the movetext (with move numbers, wrapped at 79 columns, ending
// in the result) and the result itself.
struct Game {
  std::string MoveText;
  std::string Result;
};
Game RandomGame(std::mt19937& rng, int maxPlies, bool withComments);
// A game that starts with the given legal moves and goes on at random up to MaxPlies plies; after a move,
// one of Comments follows with odds 1 in CommentOdds (never when 0).
Game PlayOn(std::mt19937& rng, const std::vector<Move>& prefix, int maxPlies, int commentOdds,
            const std::vector<std::string>& comments);

// A game of Plies plies that never ends on its own: no move takes anything and none mates, so the pieces
// stay on the board and go on moving (the result is "*"), as in a long legal game that no rule stops.
Game LongGame(std::mt19937& rng, int plies);

}  // namespace gamegen

/*
 * Generates random legal chess games as PGN move text for benchmarks. A Board holds 64 characters
 * indexed rank*8+file from a1, upper case for White and '.' for empty, together with the side to
 * move, the castling rights and the en passant square; Play returns a new Board and leaves its
 * input unchanged. Pseudo lists moves, LegalMoves drops those that leave the mover in check, and
 * San uses both to write a move. Generate plays a prefix and then moves drawn with the caller's
 * mt19937, appending numbered SAN tokens and the result.
 */
#include "bench/GameGen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace gamegen {

namespace {

// Offsets are (file, rank) steps; the rook and bishop directions are followed until blocked.
constexpr int kKnight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKing[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kRook[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kBishop[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

inline bool On(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
inline bool Mine(char c, bool white) { return c != '.' && (std::isupper(static_cast<unsigned char>(c)) != 0) == white; }
inline char Colored(char upper, bool white) { return white ? upper : char(std::tolower(upper)); }

// Looks outward from S for each kind of attacker. A pawn of ByWhite attacks from one rank behind S
// in its own direction: a white pawn on d3 or f3 attacks e4.
bool Attacked(const Board& b, int s, bool byWhite) {
  int f = s % 8, r = s / 8;
  int pr = byWhite ? r - 1 : r + 1;
  for (int df : {-1, 1})
    if (On(f + df, pr) && b.Sq[pr * 8 + f + df] == Colored('P', byWhite)) return true;
  for (auto& d : kKnight)
    if (On(f + d[0], r + d[1]) && b.Sq[(r + d[1]) * 8 + f + d[0]] == Colored('N', byWhite)) return true;
  for (auto& d : kKing)
    if (On(f + d[0], r + d[1]) && b.Sq[(r + d[1]) * 8 + f + d[0]] == Colored('K', byWhite)) return true;
  // Each ray stops at its first piece; a queen counts on both rook and bishop rays.
  auto ray = [&](const int(*dirs)[2], char piece) {
    for (int i = 0; i < 4; ++i) {
      int ff = f + dirs[i][0], rr = r + dirs[i][1];
      while (On(ff, rr)) {
        char c = b.Sq[rr * 8 + ff];
        if (c != '.') {
          if (c == Colored(piece, byWhite) || c == Colored('Q', byWhite)) return true;
          break;
        }
        ff += dirs[i][0];
        rr += dirs[i][1];
      }
    }
    return false;
  };
  return ray(kRook, 'R') || ray(kBishop, 'B');
}

// Moves may leave the mover's king in check; LegalMoves filters those out.
void Pseudo(const Board& b, std::vector<Move>& out) {
  bool w = b.White;
  for (int s = 0; s < 64; ++s) {
    char c = b.Sq[s];
    if (!Mine(c, w)) continue;
    int f = s % 8, r = s / 8;
    char up = char(std::toupper(static_cast<unsigned char>(c)));
    auto add = [&](int to) { out.push_back({s, to, 0, false}); };
    if (up == 'P') {
      int dir = w ? 1 : -1, last = w ? 7 : 0, start = w ? 1 : 6;
      auto addPawn = [&](int to) {
        // A move to the last rank becomes four moves, one per promotion piece.
        if (to / 8 == last) {
          for (char p : {'Q', 'R', 'B', 'N'}) out.push_back({s, to, p, false});
        } else {
          add(to);
        }
      };
      int one = s + 8 * dir;
      if (On(f, r + dir) && b.Sq[one] == '.') {
        addPawn(one);
        if (r == start && b.Sq[one + 8 * dir] == '.') add(one + 8 * dir);
      }
      for (int df : {-1, 1}) {
        if (!On(f + df, r + dir)) continue;
        int to = (r + dir) * 8 + f + df;
        // Takes an enemy piece or the en passant square; Play sets Ep to -1 when there is none,
        // which matches no square.
        if ((b.Sq[to] != '.' && !Mine(b.Sq[to], w)) || to == b.Ep) addPawn(to);
      }
    } else if (up == 'N' || up == 'K') {
      const int(*d)[2] = up == 'N' ? kKnight : kKing;
      for (int i = 0; i < 8; ++i) {
        int ff = f + d[i][0], rr = r + d[i][1];
        if (On(ff, rr) && !Mine(b.Sq[rr * 8 + ff], w)) add(rr * 8 + ff);
      }
    } else {
      auto slide = [&](const int(*dirs)[2]) {
        for (int i = 0; i < 4; ++i) {
          int ff = f + dirs[i][0], rr = r + dirs[i][1];
          while (On(ff, rr)) {
            char t = b.Sq[rr * 8 + ff];
            if (Mine(t, w)) break;
            add(rr * 8 + ff);
            if (t != '.') break;
            ff += dirs[i][0];
            rr += dirs[i][1];
          }
        }
      };
      if (up == 'R' || up == 'Q') slide(kRook);
      if (up == 'B' || up == 'Q') slide(kBishop);
    }
  }
  // Castling: the king and the squares it crosses are not attacked, the squares between are empty.
  int home = w ? 0 : 56;
  // Queen side needs b, c and d empty but tests only d and c for attack, the squares the king
  // crosses.
  if (b.Sq[home + 4] == Colored('K', w) && !Attacked(b, home + 4, !w)) {
    if ((w ? b.WK : b.BK) && b.Sq[home + 7] == Colored('R', w) && b.Sq[home + 5] == '.' && b.Sq[home + 6] == '.' &&
        !Attacked(b, home + 5, !w) && !Attacked(b, home + 6, !w))
      out.push_back({home + 4, home + 6, 0, true});
    if ((w ? b.WQ : b.BQ) && b.Sq[home] == Colored('R', w) && b.Sq[home + 1] == '.' && b.Sq[home + 2] == '.' &&
        b.Sq[home + 3] == '.' && !Attacked(b, home + 3, !w) && !Attacked(b, home + 2, !w))
      out.push_back({home + 4, home + 2, 0, true});
  }
}

}  // namespace

// Rows run from rank 1 up, so Sq[4] is the white king on e1 and Sq[60] the black king on e8.
Board::Board() {
  std::memcpy(Sq,
              "RNBQKBNR"
              "PPPPPPPP"
              "........"
              "........"
              "........"
              "........"
              "pppppppp"
              "rnbqkbnr",
              64);
}

bool InCheck(const Board& b, bool white) {
  for (int s = 0; s < 64; ++s)
    if (b.Sq[s] == Colored('K', white)) return Attacked(b, s, !white);
  return false;
}

Board Play(const Board& b, const Move& m) {
  Board n = b;
  char c = n.Sq[m.From];
  char up = char(std::toupper(static_cast<unsigned char>(c)));
  // En passant removes the pawn behind the target: White taking on d6 (43) clears d5 (35).
  if (up == 'P' && m.To == b.Ep) n.Sq[m.To + (b.White ? -8 : 8)] = '.';
  n.Sq[m.To] = m.Promo ? Colored(m.Promo, b.White) : c;
  n.Sq[m.From] = '.';
  if (m.Castle) {
    int home = b.White ? 0 : 56;
    if (m.To == home + 6) {
      n.Sq[home + 5] = n.Sq[home + 7];
      n.Sq[home + 7] = '.';
    } else {
      n.Sq[home + 3] = n.Sq[home];
      n.Sq[home] = '.';
    }
  }
  // A double step sets Ep to the square passed over: e2 (12) to e4 (28) gives e3 (20).
  n.Ep = (up == 'P' && (m.To - m.From == 16 || m.From - m.To == 16)) ? (m.From + m.To) / 2 : -1;
  // Moving from or onto a king or rook home square drops the rights it affects, so taking the rook
  // on h8 (63) ends Black's king-side castling.
  auto touch = [&](int s) {
    if (s == 4) n.WK = n.WQ = false;
    if (s == 60) n.BK = n.BQ = false;
    if (s == 0) n.WQ = false;
    if (s == 7) n.WK = false;
    if (s == 56) n.BQ = false;
    if (s == 63) n.BK = false;
  };
  touch(m.From);
  touch(m.To);
  n.White = !b.White;
  return n;
}

std::vector<Move> LegalMoves(const Board& b) {
  std::vector<Move> pseudo, legal;
  Pseudo(b, pseudo);
  for (const Move& m : pseudo)
    if (!InCheck(Play(b, m), b.White)) legal.push_back(m);
  return legal;
}

std::string San(const Board& b, const Move& m) {
  std::string s;
  char up = char(std::toupper(static_cast<unsigned char>(b.Sq[m.From])));
  auto square = [](int sq) { return std::string{char('a' + sq % 8), char('1' + sq / 8)}; };
  bool capture = b.Sq[m.To] != '.' || (up == 'P' && m.To == b.Ep);
  if (m.Castle) {
    s = m.To % 8 == 6 ? "O-O" : "O-O-O";
  } else if (up == 'P') {
    if (capture) s += char('a' + m.From % 8), s += 'x';
    s += square(m.To);
    if (m.Promo) s += '=', s += m.Promo;
  } else {
    s += up;
    // Another legal move of the same piece to the same square needs disambiguation: the file if it
    // differs, else the rank, else the whole square, so knights on b1 and f3 both going to d2 give
    // Nbd2.
    bool other = false, sameFile = false, sameRank = false;
    for (const Move& o : LegalMoves(b)) {
      if (o.To != m.To || o.From == m.From || b.Sq[o.From] != b.Sq[m.From]) continue;
      other = true;
      sameFile |= o.From % 8 == m.From % 8;
      sameRank |= o.From / 8 == m.From / 8;
    }
    if (other) {
      if (!sameFile) s += char('a' + m.From % 8);
      else if (!sameRank) s += char('1' + m.From / 8);
      else s += square(m.From);
    }
    if (capture) s += 'x';
    s += square(m.To);
  }
  Board n = Play(b, m);
  // The opponent is now to move: check with no legal reply adds '#', otherwise '+'.
  if (InCheck(n, n.White)) s += LegalMoves(n).empty() ? '#' : '+';
  return s;
}

namespace {

// A move of B that takes nothing and does not mate; Moves are B's legal moves. Falls back to any move when
// every quiet one mates or none is quiet.
const Move& QuietMove(std::mt19937& rng, const Board& b, const std::vector<Move>& moves) {
  // Quiet means an empty target and no en passant capture. Shuffling makes the first non-mating
  // candidate a random pick; a check that leaves a reply is allowed. Moves must not be empty;
  // Generate stops before that case.
  std::vector<size_t> quiet;
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const bool ep = b.Ep == m.To && std::toupper(static_cast<unsigned char>(b.Sq[m.From])) == 'P';
    if (b.Sq[m.To] == '.' && !ep) quiet.push_back(i);
  }
  std::shuffle(quiet.begin(), quiet.end(), rng);
  for (size_t i : quiet) {
    const Board n = Play(b, moves[i]);
    if (!InCheck(n, n.White) || !LegalMoves(n).empty()) return moves[i];
  }
  return moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)];
}

Game Generate(std::mt19937& rng, const std::vector<Move>& prefix, int maxPlies, int commentOdds,
              const std::vector<std::string>& comments, bool quiet) {
  Game g;
  Board b;
  std::string text, line;
  auto put = [&](const std::string& tok) {
    // A token that would take the line past 79 characters starts a new line; a longer token still
    // gets a line of its own.
    if (!line.empty() && line.size() + 1 + tok.size() > 79) {
      text += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += tok;
  };
  int ply = 0;
  for (const Move& m : prefix) {
    if (ply % 2 == 0) put(std::to_string(ply / 2 + 1) + ".");
    put(San(b, m));
    b = Play(b, m);
    ++ply;
  }
  // After a prefix ending on White's move, Black's move gets a number such as "2..." (after three
  // plies), unless the limit is reached; prefix moves are written even past MaxPlies.
  if (ply % 2 == 1 && ply < maxPlies) put(std::to_string(ply / 2 + 1) + "...");
  g.Result = "*";
  for (; ply < maxPlies; ++ply) {
    std::vector<Move> moves = LegalMoves(b);
    if (moves.empty()) {
      // The side to move has no moves: in check it is mated and loses, so White to move gives 0-1;
      // otherwise the game is drawn.
      g.Result = InCheck(b, b.White) ? (b.White ? "0-1" : "1-0") : "1/2-1/2";
      break;
    }
    const Move& m =
        quiet ? QuietMove(rng, b, moves) : moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)];
    if (ply % 2 == 0) put(std::to_string(ply / 2 + 1) + ".");
    put(San(b, m));
    // With CommentOdds 40, about one move in 40 is followed by a comment drawn from Comments.
    if (!comments.empty() && commentOdds > 0 && std::uniform_int_distribution<int>(0, commentOdds - 1)(rng) == 0)
      put(comments[std::uniform_int_distribution<size_t>(0, comments.size() - 1)(rng)]);
    b = Play(b, m);
  }
  // A game cut off by the ply limit may just have been decided.
  if (g.Result == "*" && LegalMoves(b).empty()) g.Result = InCheck(b, b.White) ? (b.White ? "0-1" : "1-0") : "1/2-1/2";
  put(g.Result);
  // Flushes the last line, so MoveText always ends with a newline.
  text += line + "\n";
  g.MoveText = text;
  return g;
}

}  // namespace

Game PlayOn(std::mt19937& rng, const std::vector<Move>& prefix, int maxPlies, int commentOdds,
            const std::vector<std::string>& comments) {
  return Generate(rng, prefix, maxPlies, commentOdds, comments, false);
}

// Moves come from QuietMove, so a capture or mate is played only when no quiet non-mating move
// exists.
Game LongGame(std::mt19937& rng, int plies) { return Generate(rng, {}, plies, 0, {}, true); }

Game RandomGame(std::mt19937& rng, int maxPlies, bool withComments) {
  static const std::vector<std::string> kComments = {"{ book }", "{ the only move }", "{ time trouble }", "$1", "$2",
                                                     "$6"};
  return PlayOn(rng, {}, maxPlies, withComments ? 40 : 0, kComments);
}

}  // namespace gamegen

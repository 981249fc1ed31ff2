// PGN speed figures. Generates a large PGN file (about 250,000 games, about 100 MB) from a seed corpus
// (the ECO lines of /usr/share/pgn-extract/eco.pgn when present, each continued by random legal moves),
// then measures:
//   - listing the file into TPGN: wall time and the memory it takes (peak and kept);
//   - replaying every game with TPGNPos;
//   - pgn-extract -s validating the same file, run here side by side.
// Build optimised: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BENCH=ON
//                  cmake --build build/bench --target bench_pgn && build/bench/bench/bench_pgn
// Options: --games N (250000), --corpus N (4000), --file PATH (where the big file goes), --keep.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "bench/GameGen.h"
#include "chess/PGNPos.h"
#include "chess/QXPgn.h"
#include "platform/Services.h"

namespace {

// ECO lines as lists of SAN moves, from a PGN file of openings.
std::vector<std::vector<std::string>> ReadEcoLines(const std::string& path) {
  // Returns an empty list when the file cannot be opened, and main then makes purely random games.
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  if (!in) return lines;
  std::string row, moves;
  // Turns the collected movetext into one line of SANs: tokens such as "12." or "3..." and results
  // are dropped, "1.e4" keeps only "e4", and a game with no moves adds nothing.
  auto flush = [&]() {
    std::vector<std::string> sans;
    std::istringstream ss(moves);
    std::string tok;
    while (ss >> tok) {
      if (tok.back() == '.' || tok == "*" || tok == "1-0" || tok == "0-1" || tok == "1/2-1/2") continue;
      size_t dot = tok.rfind('.');
      if (dot != std::string::npos) tok = tok.substr(dot + 1);
      if (!tok.empty()) sans.push_back(tok);
    }
    if (!sans.empty()) lines.push_back(sans);
    moves.clear();
  };
  // A comment is recognised only when a row starts with '{'; one that does not close on that row
  // is skipped up to the row that holds '}'.
  bool inComment = false;
  while (std::getline(in, row)) {
    if (inComment) {
      if (row.find('}') != std::string::npos) inComment = false;
      continue;
    }
    if (!row.empty() && row[0] == '{') {
      inComment = row.find('}') == std::string::npos;
      continue;
    }
    // A tag row ends the previous game's moves, so each game is flushed when the next header
    // starts, and the last one by the flush after the loop.
    if (!row.empty() && row[0] == '[') {
      if (!moves.empty()) flush();
      continue;
    }
    moves += row + " ";
  }
  flush();
  return lines;
}

// Drops trailing check and mate marks, so "Qxf7#" becomes "Qxf7" and lines whose marks differ from
// the generator's still match.
std::string StripMarks(std::string s) {
  while (!s.empty() && (s.back() == '+' || s.back() == '#')) s.pop_back();
  return s;
}

// A game that follows the opening line as far as its moves are legal here, then goes on at random.
gamegen::Game ContinueLine(const std::vector<std::string>& opening, std::mt19937& rng, int plies) {
  using namespace gamegen;
  // Each opening SAN is matched against the generator's SAN of every legal move in the current
  // position; the first SAN that finds no match ends the prefix, and the rest of the line is
  // dropped.
  Board b;
  std::vector<Move> prefix;
  for (const std::string& san : opening) {
    bool found = false;
    for (const Move& m : LegalMoves(b)) {
      if (StripMarks(San(b, m)) == StripMarks(san)) {
        prefix.push_back(m);
        b = Play(b, m);
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  // The game goes on at random up to Plies plies in all, with "{ a comment }" after a move at odds
  // of 1 in 60.
  return PlayOn(rng, prefix, plies, 60, {"{ a comment }"});
}

const char* kSurnames[] = {"Andersen", "Brink",  "Castell", "Dvorak", "Eriksen", "Fabre",        "Gallo",
                           "Hartmann", "Ivanov", "Janssen", "Kovacs", "Larsen",  "Moreau",       "Novak",
                           "Olsen",    "Petrov", "Quist",   "Rossi",  "Santos",  "Tanaka",       "Urban",
                           "Varga",    "Weber",  "Xu",      "Young",  "Zeller",  "M\xC3\xBCller"};

// Counts the error boxes of failed games instead of showing them.
class CountingMessages : public platform::IMessageService {
 public:
  int Count = 0;
  std::string FirstMessage;
  int MessageDlg(const std::string& msg, platform::TMsgDlgType, platform::TMsgDlgButtons, int) override {
    // Every message is counted, and only the first text is kept for the replay report.
    if (Count++ == 0) FirstMessage = msg;
    return platform::mrOk;
  }
  void ShowMessage(const std::string& msg) override { MessageDlg(msg, platform::mtInformation, 0, 0); }
};

}  // namespace

int main(int argc, char** argv) {
  int games = 250000, corpusSize = 4000;
  std::string file = (std::filesystem::temp_directory_path() / "dravik-bench.pgn").string();
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--games" && i + 1 < argc) games = std::atoi(argv[++i]);
    else if (a == "--corpus" && i + 1 < argc) corpusSize = std::atoi(argv[++i]);
    else if (a == "--file" && i + 1 < argc) file = argv[++i];
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--games N] [--corpus N] [--file PATH] [--keep]\n", argv[0]);
      return 2;
    }
  }
#ifndef __OPTIMIZE__
  std::printf("warning: built without optimisation; the figures mean little\n");
#endif

  // Seed corpus.
  auto t0 = bench::Now();
  // A fixed seed, so the corpus, and with it the file, is the same from run to run.
  std::mt19937 rng(20261215);
  auto eco = ReadEcoLines("/usr/share/pgn-extract/eco.pgn");
  std::vector<gamegen::Game> corpus;
  corpus.reserve(size_t(corpusSize));
  for (int i = 0; i < corpusSize; ++i) {
    int plies = std::uniform_int_distribution<int>(14, 56)(rng);
    // Corpus games cycle through the ECO lines, starting again from the first once they run out.
    if (!eco.empty()) corpus.push_back(ContinueLine(eco[size_t(i) % eco.size()], rng, plies));
    else corpus.push_back(gamegen::RandomGame(rng, plies, true));
  }
  std::printf("seed corpus: %d games (%s ECO lines) in %.2f s\n", corpusSize,
              eco.empty() ? "no" : std::to_string(eco.size()).c_str(), bench::Seconds(t0));

  // The big file.
  t0 = bench::Now();
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
      std::perror(file.c_str());
      return 1;
    }
    // A 4 MB write buffer; it is declared before the FILE and outlives the fclose at the end of
    // this block, as setvbuf requires.
    std::vector<char> buf(1 << 22);
    std::setvbuf(out, buf.data(), _IOFBF, buf.size());
    size_t ns = std::size(kSurnames);
    for (int i = 0; i < games; ++i) {
      // Games cycle through the corpus: with 250,000 games and 4,000 seeds, seeds 0 to 1999 appear
      // 63 times and the rest 62.
      const gamegen::Game& g = corpus[size_t(i) % corpus.size()];
      // Header fields take different bit slices of a hash of the index, so they vary from game to
      // game without drawing from the generator.
      unsigned h = unsigned(i) * 2654435761u;
      // Each field stays in a valid range: year 1950 to 2025, month 1 to 12, day 1 to 28, Elo 1800
      // to 2699, ECO A00 to E99.
      std::fprintf(out,
                   "[Event \"Dravik Benchmark Open %d\"]\n[Site \"Town %u\"]\n[Date \"%04u.%02u.%02u\"]\n"
                   "[Round \"%u\"]\n[White \"%s, %c.\"]\n[Black \"%s, %c.\"]\n[Result \"%s\"]\n"
                   "[WhiteElo \"%u\"]\n[BlackElo \"%u\"]\n[ECO \"%c%02u\"]\n\n%s\n",
                   1990 + i % 37, h % 500, 1950 + h % 76, 1 + (h >> 8) % 12, 1 + (h >> 12) % 28, 1 + (h >> 16) % 11,
                   kSurnames[(h >> 3) % ns], char('A' + (h >> 7) % 26), kSurnames[(h >> 11) % ns],
                   char('A' + (h >> 13) % 26), g.Result.c_str(), 1800 + (h >> 5) % 900, 1800 + (h >> 9) % 900,
                   char('A' + (h >> 17) % 5), (h >> 19) % 100, g.MoveText.c_str());
    }
    if (std::fclose(out) != 0) {
      std::perror(file.c_str());
      return 1;
    }
  }
  const double fileMB = double(std::filesystem::file_size(file)) / 1e6;
  std::printf("file: %s, %d games, %.1f MB, written in %.2f s\n", file.c_str(), games, fileMB, bench::Seconds(t0));

  // Listing into TPGN.
  bool ok = true;
  double best = 1e9;
  long peakKB = 0, keptKB = 0;
  int count = 0;
  // Three listings: the best time is kept, while memory comes from the first run only, measured
  // against the figure reset just before it.
  for (int run = 0; run < 3; ++run) {
    TPGN pgn;
    long before = bench::ResetPeakAndRssKB();
    auto t = bench::Now();
    bool loaded = pgn.LoadFromFile(file);
    double s = bench::Seconds(t);
    long after = bench::RssKB(), peak = bench::PeakKB();
    if (!loaded) {
      std::printf("listing FAILED to load\n");
      return 1;
    }
    count = pgn.GameCount();
    best = std::min(best, s);
    if (run == 0) {
      peakKB = peak - before;
      keptKB = after - before;
    }
    std::printf("listing run %d: %.3f s, %d games\n", run + 1, s, count);
  }
  // KB of 1024 bytes become megabytes of 10^6 bytes, the unit of fileMB, so the two can be
  // compared.
  double peakMB = double(peakKB) * 1024 / 1e6, keptMB = double(keptKB) * 1024 / 1e6;
  // Limits: the best listing under 1 s, the first run's peak growth under twice the file size, and
  // every generated game listed.
  bool timeOk = best < 1.0, memOk = peakMB < 2 * fileMB;
  std::printf("LISTING: best %.3f s (limit 1 s) %s; memory peak +%.1f MB, kept +%.1f MB (limit %.1f MB = 2x file) %s\n",
              best, timeOk ? "OK" : "MISSED", peakMB, keptMB, 2 * fileMB, memOk ? "OK" : "MISSED");
  ok = ok && timeOk && memOk && count == games;

  // Replaying every game.
  double replay = -1;
  {
    TPGN pgn;
    if (!pgn.LoadFromFile(file)) return 1;
    CountingMessages msgs;
    // Error boxes from failed games go to the counter only during the replay, and the service is
    // cleared afterwards.
    platform::Services::SetMessages(&msgs);
    TPGNPos pos;
    long positions = 0;
    int failed = 0;
    auto t = bench::Now();
    // Games are walked along the Next links, and positions are summed even when a game fails.
    for (TPGNRec* g = pgn.First; g; g = g->Next) {
      if (!pos.LoadGame(g)) ++failed;
      positions += pos.PositionCount();
    }
    replay = bench::Seconds(t);
    platform::Services::SetMessages(nullptr);
    std::printf("replay: %.3f s for %d games, %ld positions, %d games failed%s%s\n", replay, pgn.GameCount(), positions,
                failed, failed ? "; first message: " : "", msgs.FirstMessage.c_str());
    ok = ok && failed == 0;
  }

  // pgn-extract validating the same file.
  std::string tool = bench::FindProgram("pgn-extract");
  // Without pgn-extract the run fails, because the speed comparison cannot be made.
  if (tool.empty()) {
    std::printf("pgn-extract not found (install package pgn-extract); the comparison is missing\n");
    ok = false;
  } else {
    std::string log = file + ".log";
    // Paths are single-quoted for the shell; the output goes to /dev/null and the diagnostics to
    // the log whose lines are counted below.
    std::string cmd = "'" + tool + "' -s -o/dev/null '" + file + "' 2>'" + log + "'";
    auto t = bench::Now();
    int rc = std::system(cmd.c_str());
    double s = bench::Seconds(t);
    std::printf("pgn-extract -s: %.3f s (exit %d, %zu lines of diagnostics in %s)\n", s, WEXITSTATUS(rc),
                bench::CountLines(log), log.c_str());
    // pgn-extract's time over ours: a replay of 2 s against 7 s gives 3.5, which passes; a replay
    // time that is not positive gives 0, which fails.
    double ratio = replay > 0 ? s / replay : 0;
    bool fast = ratio >= 3.0;
    std::printf("REPLAY: %.3f s against pgn-extract %.3f s: %.1fx faster (needed 3x) %s\n", replay, s, ratio,
                fast ? "OK" : "MISSED");
    ok = ok && fast;
    if (!keep) std::filesystem::remove(log);
  }
  if (!keep) std::filesystem::remove(file);
  // Exit 0 only when the listing, the replay and the comparison all pass.
  return ok ? 0 : 1;
}

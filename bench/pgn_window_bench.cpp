// Speed figures of the PGN browser window (not a test). Opens a large PGN file through the editor's open
// dispatcher (the reader loads the browser's TPGN, then the window is shown) and measures:
//   - opening until the list shows and the first game is on the board, and the memory the window adds to the
//     reader's records;
//   - scrolling the list from the top, page by page (each page painted);
//   - sorting by "White" and by "Nr.";
//   - Select all, Invert, and a walk over all checked games with NextCheckedGame.
//   - one game of 1,000,000 plies (--long-file PATH, written once when missing): the reader and the replay on
//     their own beside the same file opened in the window, time and memory;
// --only many|long runs one of the two files. The file: --file PATH (default: the one bench_pgn writes with --keep);
// when it is missing, 250,000 random games are written there first. Run it with a settings store of its own
// (DRAVIK_REGISTRY=/tmp/x/registry) and XDG folders that may be written (it turns the association question off in the
// store it is given). Build optimised: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BENCH=ON
//                  cmake --build build/bench --target bench_pgn_window
//                  QT_QPA_PLATFORM=offscreen build/bench/bench/bench_pgn_window
#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/pgn/Pgn.h"
#include "chess/PGNPos.h"
#include "chess/QXPgn.h"
#include "platform/Doubles.h"
#include "app/main/ProgramMain.h"
#include "bench/BenchUtil.h"
#include "bench/EditorBench.h"
#include "bench/GameGen.h"

namespace {

bool WriteFile(const std::string& path, int games) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::mt19937 rng(17);
  std::vector<gamegen::Game> corpus;
  for (int i = 0; i < 2000; ++i) corpus.push_back(gamegen::RandomGame(rng, 20 + i % 60, false));
  for (int i = 0; i < games; ++i) {
    const gamegen::Game& g = corpus[size_t(i) % corpus.size()];
    unsigned h = unsigned(i) * 2654435761u;
    std::fprintf(out,
                 "[Event \"Open %d\"]\n[Site \"Town %u\"]\n[Date \"%04u.01.01\"]\n[Round \"%u\"]\n"
                 "[White \"Player %u\"]\n[Black \"Player %u\"]\n[Result \"%s\"]\n[WhiteElo \"%u\"]\n"
                 "[ECO \"B%02u\"]\n\n%s\n",
                 i % 37, h % 500, 1950 + h % 76, 1 + h % 11, (h >> 5) % 9000, (h >> 9) % 9000, g.Result.c_str(),
                 1800 + (h >> 3) % 900, (h >> 19) % 100, g.MoveText.c_str());
  }
  return std::fclose(out) == 0;
}

// One game of Plies plies, written once and kept.
bool WriteLongGame(const std::string& path, int plies) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::mt19937 rng(29);
  const gamegen::Game g = gamegen::LongGame(rng, plies);
  std::fprintf(out,
               "[Event \"Endless\"]\n[Site \"Here\"]\n[Date \"2020.01.01\"]\n[Round \"1\"]\n[White \"Long\"]\n"
               "[Black \"Game\"]\n[Result \"%s\"]\n\n%s\n",
               g.Result.c_str(), g.MoveText.c_str());
  return std::fclose(out) == 0;
}

// What is measured is resident memory, so the heap gives back what a scope freed before the next figure.
long SettledRssKB() {
  malloc_trim(0);
  return bench::ResetPeakAndRssKB();
}

// One long game: the reader and the replay on their own, then the same file opened in the window.
void LongGameCase(const std::string& file) {
  long before = SettledRssKB();
  auto t = bench::Now();
  double read = 0, replay = 0;
  long readerKB = 0, readerPeakKB = 0;
  int plies = 0;
  {
    TPGN pgn;
    if (!pgn.LoadFromFile(file) || pgn.GameCount() < 1) {
      std::printf("long game: %s cannot be read\n", file.c_str());
      return;
    }
    read = bench::Seconds(t);
    auto r = bench::Now();
    TPGNPos pos;
    pos.LoadGame(pgn.Game(0));
    replay = bench::Seconds(r);
    plies = pos.PositionCount() - 1;
    readerKB = bench::RssKB() - before;
    readerPeakKB = bench::PeakKB() - before;
  }
  before = SettledRssKB();
  t = bench::Now();
  frmCDravik->OpenChessFile(file);
  QCoreApplication::processEvents();
  const double open = bench::Seconds(t);
  const long openKB = bench::RssKB() - before, openPeakKB = bench::PeakKB() - before;
  const bool shown = frmPGN->isVisible() && frmPGN->PGNPos.FirstPos;
  // The move list scrolled to its last row and painted there.
  t = bench::Now();
  frmPGN->spbEndClick();
  QCoreApplication::processEvents();
  const double end = bench::Seconds(t);
  std::printf("long game: %d plies (%.1f MB of PGN)%s\n", plies, std::filesystem::file_size(file) / 1048576.0,
              shown ? "" : " NOT SHOWN");
  std::printf("long game: time   reader+replay %.3f s (read %.3f, replay %.3f) | window open %.3f s (%.2fx)\n",
              read + replay, read, replay, open, open / (read + replay));
  std::printf("long game: memory reader+replay %.1f MB (peak %.1f) | window open %.1f MB (peak %.1f, %.2fx)\n",
              readerKB / 1024.0, readerPeakKB / 1024.0, openKB / 1024.0, openPeakKB / 1024.0,
              double(openKB) / double(std::max(readerKB, 1L)));
  // Single steps at the end of the game, the move list following each.
  t = bench::Now();
  for (int i = 0; i < 10; ++i) {
    frmPGN->spbBackClick();
    QCoreApplication::processEvents();
  }
  const double step = bench::Seconds(t) / 10;
  std::printf("long game: Final Position with the move list following %.1f ms; a step back there %.1f ms\n", end * 1e3,
              step * 1e3);
  frmPGN->close();
  QCoreApplication::processEvents();
  malloc_trim(0);
  std::printf("long game: memory kept after the window closed %.1f MB\n", (bench::RssKB() - before) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = (std::filesystem::temp_directory_path() / "dravik-bench.pgn").string();
  std::string longFile = (std::filesystem::temp_directory_path() / "dravik-bench-long.pgn").string();
  bool many = true, longGame = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) {
      file = argv[++i];
    } else if (a == "--long-file" && i + 1 < argc) {
      longFile = argv[++i];
    } else if (a == "--only" && i + 1 < argc &&
               (argv[i + 1] == std::string_view("many") || argv[i + 1] == std::string_view("long"))) {
      const std::string which = argv[++i];
      many = which == "many";
      longGame = which == "long";
    } else {  // an unknown option, or --only with a value it does not know
      std::fprintf(stderr, "usage: %s [--file PATH] [--long-file PATH] [--only many|long]\n", argv[0]);
      return 2;
    }
  }
#ifndef __OPTIMIZE__
  std::printf("warning: built without optimisation; the figures mean little\n");
#endif
  if (longGame && !std::filesystem::exists(longFile)) {
    std::printf("writing %s (one game of 1,000,000 plies) ...\n", longFile.c_str());
    if (!WriteLongGame(longFile, 1000000)) {
      std::perror(longFile.c_str());
      return 1;
    }
  }
  if (many && !std::filesystem::exists(file)) {
    std::printf("writing %s ...\n", file.c_str());
    if (!WriteFile(file, 250000)) {
      std::perror(file.c_str());
      return 1;
    }
  }
  QApplication app(argc, argv);
  // Questions at start-up (file associations, tips) are answered No without a window.
  platform::FakeMessages messages;
  messages.DefaultAnswer = platform::mrNo;
  platform::Services::SetMessages(&messages);
  bench::StartEditorWithoutQuestions();
  BoardSettings.Animate = false;
  if (longGame) LongGameCase(longFile);
  if (!many) {
    FreeApplicationWindows();
    platform::Services::SetMessages(nullptr);
    return 0;
  }

  // The reader alone, for comparison.
  long before = bench::ResetPeakAndRssKB();
  auto t = bench::Now();
  long readerKB = 0;
  double read = 0;
  {
    TPGN pgn;
    if (!pgn.LoadFromFile(file)) return 1;
    read = bench::Seconds(t);
    readerKB = bench::RssKB() - before;
  }
  // Opening through the editor's open dispatcher until the list shows and the first game is on the board.
  before = bench::ResetPeakAndRssKB();
  t = bench::Now();
  frmCDravik->OpenChessFile(file);
  QCoreApplication::processEvents();
  const double open = bench::Seconds(t);
  const long openKB = bench::RssKB() - before;
  std::printf("open: %d games, reader alone %.3f s, open dispatcher until shown %.3f s (first game: %s)\n",
              frmPGN->PGN.GameCount(), read, open, frmPGN->PGNPos.FirstPos ? "on the board" : "NOT LOADED");
  std::printf("memory: reader alone %.1f MB, open with the window %.1f MB (window adds %.1f MB)\n", readerKB / 1024.0,
              openKB / 1024.0, (openKB - readerKB) / 1024.0);

  // Scrolling: 200 pages from the top, each painted at once.
  QTableView* v = frmPGN->lvwPGN;
  frmPGN->resize(800, 600);
  QCoreApplication::processEvents();
  QScrollBar* sb = v->verticalScrollBar();
  const int page = std::max(1, sb->pageStep());
  double worst = 0, total = 0;
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    auto p = bench::Now();
    sb->setValue(std::min(sb->maximum(), i * page));
    v->viewport()->repaint();
    const double s = bench::Seconds(p);
    worst = std::max(worst, s);
    total += s;
    times.push_back(s);
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("scroll: first page %.2f ms, median %.2f ms, 95th %.2f ms, over 16 ms: %d\n", times[0] * 1e3,
              sorted[100] * 1e3, sorted[190] * 1e3,
              int(std::count_if(times.begin(), times.end(), [](double x) { return x > 0.016; })));
  t = bench::Now();
  sb->setValue(sb->maximum());
  v->viewport()->repaint();
  std::printf("scroll: 200 pages of %d rows, worst %.2f ms, mean %.2f ms; jump to the end %.2f ms\n", page, worst * 1e3,
              total / 200 * 1e3, bench::Seconds(t) * 1e3);

  // Sorting.
  t = bench::Now();
  frmPGN->lvwPGNColumnClick(2);
  std::printf("sort by White: %.3f s\n", bench::Seconds(t));
  t = bench::Now();
  frmPGN->lvwPGNColumnClick(1);
  std::printf("sort by Nr.: %.3f s\n", bench::Seconds(t));

  // Bulk checks and the checked walk.
  t = bench::Now();
  frmPGN->ConfigureList(0);
  std::printf("select all: %.2f ms (%d checked)\n", bench::Seconds(t) * 1e3, frmPGN->CheckedGameCount());
  t = bench::Now();
  frmPGN->ConfigureList(1);
  frmPGN->ConfigureList(1);
  std::printf("invert: %.2f ms\n", bench::Seconds(t) * 1e3 / 2);
  t = bench::Now();
  int n = 0;
  for (int i = frmPGN->NextCheckedGame(0); i >= 0; i = frmPGN->NextCheckedGame(i + 1)) ++n;
  std::printf("walk over %d checked games: %.2f ms\n", n, bench::Seconds(t) * 1e3);

  frmPGN->close();
  FreeApplicationWindows();
  platform::Services::SetMessages(nullptr);
  return 0;
}

// Speed figures of the PGN batch capture (not a test). The capture dialog runs as the browser runs it, but
// driven by hand: btnStartClick, then Timer1Timer until the run is over (or enough diagrams are made). The
// waits a run asks for are recorded, not slept (FakeTiming), the file dialogs are answered (FakeDialogs) and
// print jobs go to a printer double (FakePrinter), so the figures are the program's own work.
//   - Start with every game of a 250,000-game file checked: counting, the file numbers' bound over every
//     movetext, the first game loaded;
//   - 1,000 positions of entire games as diagram files, as 24-bit BMP pictures and as 256-colour GIF
//     pictures at 100 %, and the waits recorded per diagram;
//   - a custom selection "From end 1" over 1,000 checked games: the ticks it takes (one a diagram).
// The file: --file PATH (default: a file of its own in the temporary folder); when it is missing, 250,000
// random games are written there first. Settings, caches and output go to a temporary folder of its own.
// Build optimised: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BENCH=ON
//                  cmake --build build/bench --target bench_pgn_capture
//                  build/bench/bench/bench_pgn_capture
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>

#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/pgn/PAutoDravik.h"
#include "app/pgn/Pgn.h"
#include "app/main/ProgramMain.h"
#include "app/dialogs/QXSaveDialog.h"
#include "bench/BenchUtil.h"
#include "bench/EditorBench.h"
#include "bench/GameGen.h"
#include "platform/Doubles.h"
#include "platform/qt/QtDoubles.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const std::string& path, int games) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::mt19937 rng(23);
  std::vector<gamegen::Game> corpus;
  for (int i = 0; i < 2000; ++i) corpus.push_back(gamegen::RandomGame(rng, 20 + i % 80, i % 5 == 0));
  for (int i = 0; i < games; ++i) {
    const gamegen::Game& g = corpus[size_t(i) % corpus.size()];
    const unsigned h = unsigned(i) * 2654435761u;
    std::fprintf(out,
                 "[Event \"Open %d\"]\n[Site \"Town %u\"]\n[Date \"%04u.01.01\"]\n[Round \"%u\"]\n"
                 "[White \"Player %u\"]\n[Black \"Player %u\"]\n[Result \"%s\"]\n[WhiteElo \"%u\"]\n"
                 "[ECO \"B%02u\"]\n\n%s\n",
                 i % 37, h % 500, 1950 + h % 76, 1 + h % 11, (h >> 5) % 9000, (h >> 9) % 9000, g.Result.c_str(),
                 1800 + (h >> 3) % 900, (h >> 19) % 100, g.MoveText.c_str());
  }
  return std::fclose(out) == 0;
}

struct Doubles {
  platform::FakeMessages Messages;
  platform::FakeTiming Timing;
  platform::FakeDialogs Dialogs;
  platform::FakePrinter Printer;
};

unsigned SumOfWaits(const platform::FakeTiming& t, size_t from) {
  return std::accumulate(t.Sleeps.begin() + long(from), t.Sleeps.end(), 0u);
}

// Files in a folder, sorted by name.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> r;
  for (auto& e : fs::directory_iterator(dir)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

std::string Fresh(const std::string& root, const std::string& name) {
  const std::string dir = root + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// CPU seconds of this process: beside the wall time, for a machine that others share.
double CpuNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

const char* Verdict(double value, double target) { return value < target ? "ok" : "OVER"; }

// Entire games into picture or diagram files: Start, then DIAGRAMS ticks, then Cancel.
struct RunFigures {
  double Start = 0, Ticks = 0, StartCpu = 0, TicksCpu = 0;
  int Diagrams = 0;
  unsigned Waits = 0;
  std::vector<std::string> Files;
  std::string Folder;
};

// The bits per pixel of a BMP file; 0 when it cannot be read.
int BmpBits(const std::string& path) {
  unsigned char h[30] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  const size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  return n == sizeof h && h[0] == 'B' && h[1] == 'M' ? h[28] | h[29] << 8 : 0;
}

RunFigures EntireRun(TfrmPAutoDravik& d, Doubles& x, const std::string& folder, const std::string& answer, int filter,
                     int diagrams) {
  RunFigures f;
  d.rbtEntire->setChecked(true);
  x.Messages.Answers.push_back(platform::mrOk);  // the note about the file names
  x.Dialogs.Files.push_back({.Ok = true, .Files = {folder + "/" + answer}, .FilterIndex = filter});
  auto t = bench::Now();
  double c = CpuNow();
  d.btnStartClick();
  f.Start = bench::Seconds(t);
  f.StartCpu = CpuNow() - c;
  if (!d.Running()) return f;
  const size_t waitsFrom = x.Timing.Sleeps.size();
  t = bench::Now();
  c = CpuNow();
  while (d.Running() && f.Diagrams < diagrams) {
    d.Timer1Timer();
    ++f.Diagrams;
  }
  f.Ticks = bench::Seconds(t);
  f.TicksCpu = CpuNow() - c;
  f.Waits = SumOfWaits(x.Timing, waitsFrom);
  d.btnCancelClick();
  f.Files = Names(folder);
  f.Folder = folder;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = (fs::temp_directory_path() / "dravik-capture-bench.pgn").string();
  std::string only;  // one figure alone, for a profiler: start, zdg, bmp, gif or custom
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) {
      file = argv[++i];
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--file PATH] [--only start|zdg|bmp|gif|custom]\n", argv[0]);
      return 2;
    }
  }
  const auto want = [&](const char* what) { return only.empty() || only == what; };
#ifndef __OPTIMIZE__
  std::printf("warning: built without optimisation; the figures mean little\n");
#endif
  if (!fs::exists(file)) {
    std::printf("writing %s ...\n", file.c_str());
    if (!WriteFile(file, 250000)) {
      std::perror(file.c_str());
      return 1;
    }
  }
  // A folder of its own for the settings store, the caches and the run's files.
  std::string root = (fs::temp_directory_path() / "dravik-capture-bench-XXXXXX").string();
  if (!::mkdtemp(root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("DRAVIK_REGISTRY", (root + "/registry").c_str(), 1);
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    setenv(var, (root + "/" + var).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  QApplication app(argc, argv);
  Doubles x;
  x.Messages.DefaultAnswer = platform::mrNo;
  platform::Services::SetMessages(&x.Messages);
  bench::StartEditorWithoutQuestions();
  BoardSettings.Animate = false;
  frmCDravik->OpenChessFile(file);
  QCoreApplication::processEvents();
  if (!frmPGN || frmPGN->PGN.GameCount() == 0) {
    std::fprintf(stderr, "%s: no games listed\n", file.c_str());
    return 1;
  }
  // From here on the run's services are doubled.
  platform::Services::SetTiming(&x.Timing);
  platform::ScopedService<platform::IDialogService> useDialogs(x.Dialogs);
  platform::ScopedService<platform::IPrinter> usePrinter(x.Printer);
  ProgramSettings.ImageScaleIndex = 4;
  ProgramSettings.ImageScaleFactor = ImageScaleFactors[4];  // 100 %

  frmPGN->ConfigureList(0);
  const int games = frmPGN->CheckedGameCount();
  std::printf("%s: %d games listed, %d checked\n", file.c_str(), frmPGN->PGN.GameCount(), games);

  int failures = 0;
  {
    TfrmPAutoDravik d(frmPGN);
    d.FormShow();

    // Start over every game, then 1,000 positions as diagram files.
    d.rbtChessFile->setChecked(true);
    const bool startRun = want("start") || want("zdg");
    const RunFigures zdg =
        startRun ? EntireRun(d, x, Fresh(root, "zdg"), "Z", 1, only == "start" ? 0 : 1000) : RunFigures();
    if (startRun) {
      // The file numbers of the second game start at the stride + 1.
      std::string second;
      for (const std::string& n : zdg.Files)
        if (second.empty() && std::atoll(n.substr(1).c_str()) > 500) second = n;
      std::printf(
          "Start, %d checked games (counts, stride bound, first game): %.3f s (CPU %.3f s)   "
          "target < 1 s   %s\n",
          games, zdg.Start, zdg.StartCpu, Verdict(zdg.Start, 1.0));
      std::printf("  first file %s, first of game 2 %s\n", zdg.Files.empty() ? "-" : zdg.Files[0].c_str(),
                  second.empty() ? "-" : second.c_str());
      failures += zdg.Start >= 1.0;
    }

    // 24-bit BMP pictures.
    d.rbtFile->setChecked(true);
    d.rbtImageFile->setChecked(true);
    frmCDravik->QXSaveDialog1->SetColorIndex(3);
    const RunFigures bmp = want("bmp") ? EntireRun(d, x, Fresh(root, "bmp"), "B.bmp", 3, 1000) : RunFigures();
    // 256-colour GIF pictures at 100 %.
    frmCDravik->QXSaveDialog1->SetColorIndex(2);
    frmCDravik->QXSaveDialog1->SetTransparent(false);
    if (!bmp.Files.empty())
      std::printf("  (BMP run: %d bits per pixel in %s)\n", BmpBits(bmp.Folder + "/" + bmp.Files[0]),
                  bmp.Files[0].c_str());
    const RunFigures gif = want("gif") ? EntireRun(d, x, Fresh(root, "gif"), "G.gif", 1, 1000) : RunFigures();

    struct Row {
      const char* Name;
      const RunFigures& F;
      double Target;
      bool Ran;
    };
    if (want("zdg") || want("bmp") || want("gif")) std::printf("1,000 positions of entire games:\n");
    for (const Row& r : {Row{"diagram files", zdg, 5.0, want("zdg")}, Row{"24-bit BMP", bmp, 10.0, want("bmp")},
                         Row{"256-colour GIF, 100 %", gif, 20.0, want("gif")}}) {
      if (!r.Ran) continue;
      std::printf(
          "  %-22s %4d diagrams, %4zu files: %7.3f s (CPU %7.3f s)   target < %2.0f s   %-4s  "
          "waits %u ms a diagram\n",
          r.Name, r.F.Diagrams, r.F.Files.size(), r.F.Ticks, r.F.TicksCpu, r.Target, Verdict(r.F.Ticks, r.Target),
          r.F.Diagrams ? r.F.Waits / unsigned(r.F.Diagrams) : 0u);
      failures += r.F.Diagrams != 1000 || r.F.Ticks >= r.Target;
    }
  }

  // Custom "From end 1" over the first 1,000 games: one tick a game's final position.
  if (want("custom")) {
    frmPGN->ConfigureList(2);
    for (int row = 0; row < 1000 && row < games; ++row) frmPGN->Model->SetChecked(row, true);
    TfrmPAutoDravik d(frmPGN);
    d.FormShow();
    d.rbtChessFile->setChecked(true);
    d.rbtCustom->setChecked(true);
    d.edtPositionsStart->clear();
    d.edtPositionsEnd->setText("1");
    const std::string folder = Fresh(root, "custom");
    x.Messages.Answers.push_back(platform::mrOk);
    x.Dialogs.Files.push_back({.Ok = true, .Files = {folder + "/C"}, .FilterIndex = 1});
    const auto t = bench::Now();
    d.btnStartClick();
    int ticks = 0;
    while (d.Running() && ticks < 100000) {
      d.Timer1Timer();
      ++ticks;
    }
    const double seconds = bench::Seconds(t);
    const int checked = frmPGN->CheckedGameCount();
    std::printf("custom \"From end 1\", %d checked games: %d ticks (should be %d), %zu files, %.3f s, status \"%s\"\n",
                checked, ticks, checked, Names(folder).size(), seconds, d.lblStatus->text().toStdString().c_str());
    failures += ticks != checked;
  }

  frmPGN->close();
  FreeApplicationWindows();
  platform::Services::SetTiming(nullptr);
  platform::Services::SetMessages(nullptr);
  std::error_code ec;
  fs::remove_all(root, ec);
  std::printf("%s\n", failures ? "some figures miss their targets" : "every figure within its target");
  return failures ? 1 : 0;
}

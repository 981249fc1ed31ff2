// Speed figures of the EPD browser window and the EPD capture (not a test). Measures:
//   - opening a large EPD file (100,000 records by default) through the open dispatcher until the list shows;
//   - sorting by "Description", Select all;
//   - capturing 1,000 checked positions to diagram files, 24-bit BMP pictures and 256-colour GIF pictures at
//     100 %, with the waits recorded by a timing double instead of slept.
// Run it with a settings store of its own (DRAVIK_REGISTRY=/tmp/x/registry) and XDG folders that may be written.
// Build optimised: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BENCH=ON
//                  cmake --build build/bench --target bench_epd
//                  QT_QPA_PLATFORM=offscreen build/bench/bench/bench_epd [--records N]
#include <QApplication>
#include <QRadioButton>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>

#include "app/epd/AutoDravik.h"
#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/main/ProgramMain.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/epd/epd.h"
#include "bench/BenchUtil.h"
#include "bench/EditorBench.h"
#include "chess/QXEpd.h"
#include "platform/Doubles.h"
#include "platform/qt/QtDoubles.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const std::string& path, int records) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::mt19937 rng(23);
  for (int i = 0; i < records; ++i) {
    TEPDRec r;
    r.Squares[4][0] = 1;
    r.Squares[4][7] = 7;
    for (int k = 0; k < 6; ++k) {
      const unsigned sq = rng() % 64;
      static const uint8_t pieces[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12};  // no kings
      if (!r.Squares[sq % 8][sq / 8]) r.Squares[sq % 8][sq / 8] = pieces[rng() % 10];
    }
    r.WhiteToMove = rng() % 2;
    r.Id = "Position " + std::to_string(rng() % 1000000);
    r.BestMove = "Qd" + std::to_string(1 + rng() % 8);
    std::fprintf(out, "%s\r\n", EPDLine(r).c_str());
  }
  return std::fclose(out) == 0;
}

// One capture of the first Count checked positions to Name in Folder: pictures (Filter 1 GIF, 3 BMP) or diagrams.
double Capture(TfrmEPD& w, platform::FakeDialogs& dialogs, platform::FakeTiming& timing, bool pictures,
               const std::string& name, int filter, int colorIndex, size_t& waits) {
  TfrmAutoDravik dlg(w);
  dlg.show();
  dlg.rbtFile->setChecked(true);
  (pictures ? dlg.rbtImage : dlg.rbtDiagram)->setChecked(true);
  dlg.rbtHeader[4]->setChecked(true);
  dlg.rbtFooter[4]->setChecked(true);
  frmCDravik->QXSaveDialog1->SetColorIndex(colorIndex);
  dialogs.Files.push_back({.Ok = true, .Files = {name}, .FilterIndex = filter});
  timing.Sleeps.clear();
  auto t = bench::Now();
  dlg.btnStartClick();
  const double s = bench::Seconds(t);
  waits = size_t(std::accumulate(timing.Sleeps.begin(), timing.Sleeps.end(), 0u));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int records = 100000;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      records = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--records N]\n", argv[0]);
      return 2;
    }
  }
#ifndef __OPTIMIZE__
  std::printf("warning: built without optimisation; the figures mean little\n");
#endif
  const fs::path dir = fs::temp_directory_path() / "dravik-epd-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  const std::string file = (dir / "big.epd").string();
  if (!WriteFile(file, records)) {
    std::perror(file.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  platform::FakeMessages messages;
  messages.DefaultAnswer = platform::mrNo;
  platform::Services::SetMessages(&messages);
  bench::StartEditorWithoutQuestions();

  auto t = bench::Now();
  LastOpenedFile = file;
  frmCDravik->OpenChessFile(file);
  QCoreApplication::processEvents();
  std::printf("open: %d records shown in %.3f s (reader included)\n", frmEPD->Model->Count(), bench::Seconds(t));

  t = bench::Now();
  frmEPD->lvwEPDColumnClick(2);
  std::printf("sort by Description: %.3f s\n", bench::Seconds(t));
  frmEPD->lvwEPDColumnClick(1);
  t = bench::Now();
  frmEPD->ConfigureList(0);
  std::printf("select all: %.2f ms (%d checked)\n", bench::Seconds(t) * 1e3, frmEPD->CheckedPositionCount());

  // 1,000 positions checked for the captures.
  frmEPD->ConfigureList(2);
  for (int i = 0; i < 1000 && i < frmEPD->Model->Count(); ++i) frmEPD->Model->SetChecked(i, true);
  platform::FakeDialogs dialogs;
  platform::ScopedService useDialogs(dialogs);
  platform::FakeTiming timing;
  platform::Services::SetTiming(&timing);
  messages.DefaultAnswer = platform::mrOk;
  ProgramSettings.ImageScaleIndex = 4;
  ProgramSettings.ImageScaleFactor = ImageScaleFactors[4];
  size_t waits = 0;
  const std::string out = (dir / "out").string() + "/";
  double s = Capture(*frmEPD, dialogs, timing, false, out + "Z", 1, 3, waits);
  std::printf("capture 1,000 diagram files: %.2f s (waits recorded: %zu ms)\n", s, waits);
  s = Capture(*frmEPD, dialogs, timing, true, out + "B.bmp", 3, 3, waits);
  std::printf("capture 1,000 24-bit BMP pictures: %.2f s (waits recorded: %zu ms)\n", s, waits);
  s = Capture(*frmEPD, dialogs, timing, true, out + "G.gif", 1, 2, waits);
  std::printf("capture 1,000 256-colour GIF pictures at 100 %%: %.2f s (waits recorded: %zu ms)\n", s, waits);

  platform::Services::SetTiming(nullptr);
  frmEPD->Modified = false;
  frmEPD->close();
  FreeApplicationWindows();
  platform::Services::SetMessages(nullptr);
  fs::remove_all(dir);
  return 0;
}

// Picture file figures (not a test): the default diagram with header and footer, the image scale factor set
// to 3.0 directly (about 984 pixels wide), composed and written into /dev/shm as a 24-bit BMP, a JPEG and a
// 256-colour GIF. Times are the median of several runs and include composing; the GIF's size is printed
// beside what gifsicle -O3 makes of it.
//   bench_picture [diagram.zdg] [repeats]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/GenUtil.h"
#include "bench/BenchUtil.h"
#include "board/QXChessBrd.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const std::string diagram = argc > 1 ? argv[1] : std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";

  TqxChessBrd board;
  InitHeaderFooter(BoardSettings.Header);
  InitHeaderFooter(BoardSettings.Footer);
  if (!board.LoadFromFile(diagram, BoardSettings.Header, BoardSettings.Footer))
    std::fprintf(stderr, "%s not read; the board's defaults are used\n", diagram.c_str());
  BoardSettings.Header.Enabled = true;
  BoardSettings.Header.Text = "White to play and win";
  BoardSettings.Header.Alignment = 1;
  BoardSettings.Footer.Enabled = true;
  BoardSettings.Footer.Text = "Chess Dravik";
  ProgramSettings.ImageScaleIndex = 0;  // anything but 4 resamples
  ProgramSettings.ImageScaleFactor = 3.0f;

  TBitmap probe;
  ComposeDiagramBitmap(board, probe, true, false);
  std::printf("picture %d x %d, %d runs, files in %s\n", probe.Width(), probe.Height(), repeats, dir.c_str());

  struct Kind {
    const char* name;
    uint8_t type, colorIndex;
    const char* file;
  } kinds[] = {{"BMP 24-bit", ftBMP, 3, "/bench_picture.bmp"},
               {"JPEG", ftJPEG, 3, "/bench_picture.jpg"},
               {"GIF 256 colours", ftGIF, 2, "/bench_picture.gif"}};
  std::vector<double> compose;
  for (int i = 0; i < repeats; ++i) {
    auto t = Clock::now();
    TBitmap pic;
    ComposeDiagramBitmap(board, pic, true, false);
    compose.push_back(Ms(t));
  }
  std::printf("%-16s %8.1f ms\n", "compose only", Median(compose));
  for (const Kind& k : kinds) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
      auto t = Clock::now();
      TBitmap pic;
      ComposeDiagramBitmap(board, pic, true, false);
      SaveDiagramImage(board, pic, dir + k.file, k.type, k.colorIndex, false);
      times.push_back(Ms(t));
    }
    std::printf("%-16s %8.1f ms  %9ju bytes\n", k.name, Median(times),
                uintmax_t(std::filesystem::file_size(dir + k.file)));
  }
  const std::string gif = dir + "/bench_picture.gif", opt = dir + "/bench_picture_O3.gif";
  if (!bench::FindProgram("gifsicle").empty() &&
      std::system(("gifsicle -O3 '" + gif + "' -o '" + opt + "'").c_str()) == 0) {
    const double ours = double(std::filesystem::file_size(gif)), theirs = double(std::filesystem::file_size(opt));
    std::printf("GIF %.0f bytes, gifsicle -O3 %.0f bytes: %.2f x\n", ours, theirs, ours / theirs);
    std::filesystem::remove(opt);
  }
  for (const Kind& k : kinds) std::filesystem::remove(dir + k.file);
  return 0;
}

// Diagram file figures (not a test): crafted files of growing size read through the board's reader (the one
// that Open, a drop, the command line, Reopen and the undo history use), with the time and the peak resident
// memory each read takes beside the file's size. The files: many square pictures of which only the last of
// each kind shows, many rings of width 0 (refused past what a border holds), many tiny records.
//   bench_diagram [scale]   (default 1: files of a few MB; 10 makes them ten times longer)
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchUtil.h"
#include "board/QXChessBrd.h"
#include "platform/Doubles.h"
#include "platform/Files.h"
#include "tests/common/DiagramBytes.h"

namespace {

void Measure(const char* kind, size_t records, const std::string& data, const std::string& path) {
  platform::WriteFileAtomic(path, data);
  TqxChessBrd board;
  THeaderFooterInfo header, footer;
  platform::FakeMessages messages;
  platform::ScopedService use(messages);
  const long before = bench::ResetPeakAndRssKB();
  const auto start = bench::Now();
  const bool loaded = board.LoadFromFile(path, header, footer);
  const double seconds = bench::Seconds(start);
  const double peakMB = double(bench::PeakKB() - before) / 1024;
  const double fileMB = double(data.size()) / (1 << 20);
  std::printf("%-34s %10zu %9.1f %9.3f %10.3f %9.1f %7.1f  %s\n", kind, records, fileMB, seconds, seconds / fileMB * 10,
              peakMB, peakMB / fileMB,
              loaded ? "read" : (messages.Calls.empty() ? "refused" : messages.Calls[0].Msg.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const size_t scale = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 1;
  const std::string path = "/dev/shm/bench_diagram.zdg";
  std::printf("%-34s %10s %9s %9s %10s %9s %7s\n", "file", "records", "MB", "s", "s / 10 MB", "peak MB", "x size");
  for (size_t n : {10, 100, 300})
    Measure("pictures 4096 x 4096, RLE8", 2 * n * scale, diagramtest::ManyPictures(n * scale, 4096, 4096), path);
  for (size_t n : {1000, 100000, 1000000})
    Measure("rings of width 0", n * scale, diagramtest::ManyRings(n * scale), path);
  for (size_t n : {100000, 1000000, 10000000 / 7})
    Measure("tiny records of seven kinds", 7 * n * scale, diagramtest::ManyTinyRecords(n * scale), path);
  platform::DeleteFile(path);
  return 0;
}

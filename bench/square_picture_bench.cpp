// Square picture figures (not a test): a large photo chosen in the board settings dialog. The photo is made
// here (smooth shapes with grain, written with the program's own JPEG writer, quality 90) and chosen through
// the dialog's Change button with the picture dialog doubled; the bench times the shrink question from the
// click, the picture from the answer, and the peak memory the choice takes. Beside it, in the same run,
// ImageMagick's `convert in.jpg -resize WxH out.bmp` on the same file when it is installed. Then a crafted
// progressive picture of 3,000 repeated scans beside its 2-scan twin, each chosen the same way.
//   bench_square_picture [width height]   (default 4000 × 3000; 6000 × 4000 is a 24-megapixel camera)
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dialogs/BrdSet.h"
#include "app/base/BvlImage.h"
#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/main/ProgramMain.h"
#include "bench/BenchUtil.h"
#include "bench/EditorBench.h"
#include "board/QXChessBrd.h"
#include "platform/Doubles.h"
#include "platform/Files.h"
#include "platform/qt/JpegRead.h"
#include "platform/qt/JpegWrite.h"
#include "platform/qt/QtDoubles.h"
#include "tests/common/JpegScans.h"

namespace {

namespace fs = std::filesystem;

// Answers the shrink question and notes when it came; every other message is printed.
class TimedMessages : public platform::IMessageService {
 public:
  int Answer = platform::mrYes;
  double AskedAt = -1;  // seconds since Start
  int Errors = 0;
  std::chrono::steady_clock::time_point Start;
  int MessageDlg(const std::string& msg, platform::TMsgDlgType type, platform::TMsgDlgButtons, int) override {
    if (type != platform::mtConfirmation) {
      ++Errors;
      std::printf("  message: %s\n", msg.c_str());
      return platform::mrOk;
    }
    AskedAt = bench::Seconds(Start);
    return Answer;
  }
  void ShowMessage(const std::string& msg) override { std::printf("  message: %s\n", msg.c_str()); }
};

// A photo-like picture: soft gradients, a few discs and a fine grain, so the JPEG is about as large as a
// camera's.
TBitmap MakePhoto(int w, int h) {
  TBitmap bmp(w, h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int((seed >> 24) & 15) - 8;
      const int dx = x - w / 3, dy = y - h / 2;
      const bool disc = dx * int64_t(dx) + dy * int64_t(dy) < int64_t(h / 4) * (h / 4);
      auto clamp = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
      row[x * 3 + 0] = clamp((disc ? 200 : 60 + 120 * y / h) + grain);
      row[x * 3 + 1] = clamp((disc ? 90 : 80 + 100 * x / w) + grain);
      row[x * 3 + 2] = clamp((disc ? 40 : 150 - 90 * y / h + 40 * x / w) + grain);
    }
  }
  return bmp;
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 4000, height = argc > 2 ? std::atoi(argv[2]) : 3000;
  if (width < 64 || height < 64) {
    std::fprintf(stderr, "usage: %s [width height]\n", argv[0]);
    return 2;
  }
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  std::printf("warning: not an optimised build; the figures mean little\n");
#endif
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // In memory where the system has it, so that the figures are the program's and not the disk's.
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / ("bench-square-picture-" + std::to_string(::getpid()));
  fs::create_directories(dir / "prog");
  fs::create_directories(dir / "TEMP");
  setenv("DRAVIK_REGISTRY", (dir / "registry").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "xdg-data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "xdg-config").c_str(), 1);
  QApplication app(argc, argv);
  platform::FakePaths paths;
  paths.Dir = (dir / "prog").string() + "/";
  paths.File = (dir / "prog/dravik").string();
  paths.SysTemp = paths.ProgTemp = (dir / "TEMP").string() + "/";
  platform::Services::SetPaths(&paths);
  TimedMessages messages;
  platform::Services::SetMessages(&messages);
  platform::FakeSound sound;
  platform::Services::SetSound(&sound);
  platform::FakeDialogs dialogs;
  platform::Service<platform::IDialogService>::Set(&dialogs);
  bench::StartEditorWithoutQuestions();

  const std::string photo = (dir / "photo.jpg").string();
  platform::WriteFileAtomic(photo, platform::EncodeJpeg(MakePhoto(width, height), 90));
  int sw = 0, sh = 0;
  ShrunkSize(width, height, sw, sh);
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf("photo %d x %d, %.1f MB JPEG; shrunk to %d x %d; load average %.1f\n", width, height,
              double(fs::file_size(photo)) / 1e6, sw, sh, load);

  {
    // The reader's part of the question: the file read and its header checked (the first read of the file).
    auto t = bench::Now();
    const std::string bytes = platform::ReadWholeFileOrThrow(photo);
    const double read = bench::Seconds(t);
    t = bench::Now();
    platform::ReadJpegSize(bytes, TqxChessBrd::SquarePictureBound);
    std::printf("file read %.1f ms, header read %.1f ms\n", read * 1e3, bench::Seconds(t) * 1e3);
  }
  // Yes three times (each line one choice, so the spread on a busy machine shows), then No.
  for (int answer : {platform::mrYes, platform::mrYes, platform::mrYes, platform::mrNo}) {
    TfrmBrdSettings dialog(*frmCDravik);
    dialog.show();
    QCoreApplication::processEvents();
    dialogs.Files.push_back({.Ok = true, .Files = {photo}, .FilterIndex = 0});
    messages.Answer = answer;
    messages.AskedAt = -1;
    messages.Errors = 0;
    const long before = bench::ResetPeakAndRssKB();
    messages.Start = bench::Now();
    dialog.btnChangeLS->click();
    const double total = bench::Seconds(messages.Start);
    const double afterAnswer = messages.AskedAt < 0 ? total : total - messages.AskedAt;
    const TBitmap& got = dialog.bviLightSquare->GetBitmap();
    const std::string copy = ProgramSettings.LightBackgroundFile;
    const std::string taken =
        messages.Errors ? std::string("refused") : std::to_string(got.Width()) + " x " + std::to_string(got.Height());
    std::printf(
        "%-4s question after %7.1f ms, picture %s %7.1f ms after the answer, peak +%ld MB, "
        "TEMP copy %.2f MB\n",
        answer == platform::mrYes ? "Yes:" : "No:", messages.AskedAt * 1e3, taken.c_str(), afterAnswer * 1e3,
        std::max(0L, bench::PeakKB() - before) / 1024,
        platform::FileExists(copy) ? double(fs::file_size(copy)) / 1e6 : 0.0);
  }

  const std::string convert = bench::FindProgram("convert");
  if (convert.empty()) {
    std::printf("reference: ImageMagick's convert is not installed\n");
  } else {
    const std::string size = std::to_string(sw) + "x" + std::to_string(sh) + "!";
    const std::string out = (dir / "convert.bmp").string();
    auto run = [&](const std::string& options, const char* what) {
      const auto t = bench::Now();
      const int rc =
          std::system((convert + " " + options + " '" + photo + "' -resize " + size + " '" + out + "'").c_str());
      std::printf("reference: convert %s-resize %s: %7.1f ms%s\n", what, size.c_str(), bench::Seconds(t) * 1e3,
                  rc == 0 ? "" : " (failed)");
    };
    run("", "");
    run("-define jpeg:size=" + std::to_string(sw) + "x" + std::to_string(sh), "-define jpeg:size=... ");
  }

  {
    // A crafted progressive picture: the same grey picture in 2 scans and with its last scan repeated to 3,000
    // (a few bytes each), chosen with Yes and No to the shrink question; the reader stops at its scan limit.
    const std::string twin = (dir / "scans2.jpg").string(), crafted = (dir / "scans3000.jpg").string();
    const std::string two = picturetest::TwoScanJpeg(width, height, true);
    platform::WriteFileAtomic(twin, two);
    platform::WriteFileAtomic(crafted, picturetest::WithScans(two, 3000));
    for (int answer : {platform::mrYes, platform::mrNo}) {
      double seconds[2] = {0, 0};
      for (int i = 0; i < 2; ++i) {
        const std::string& file = i ? crafted : twin;
        TfrmBrdSettings dialog(*frmCDravik);
        dialog.show();
        QCoreApplication::processEvents();
        dialogs.Files.push_back({.Ok = true, .Files = {file}, .FilterIndex = 0});
        messages.Answer = answer;
        messages.Errors = 0;
        messages.Start = bench::Now();
        dialog.btnChangeLS->click();
        seconds[i] = bench::Seconds(messages.Start);
        std::printf("%-4s %s scans, %.0f KB: chosen in %7.1f ms, %s\n",
                    answer == platform::mrYes ? "Yes:" : "No:", i ? "3000" : "   2", double(fs::file_size(file)) / 1e3,
                    seconds[i] * 1e3, messages.Errors ? "refused" : "taken");
      }
      std::printf("     3000 scans cost %.2f x the 2-scan twin (at most 3 x)\n",
                  seconds[1] / std::max(seconds[0], 1e-6));
    }
  }

  FreeApplicationWindows();
  platform::Service<platform::IDialogService>::Set(nullptr);
  platform::Services::SetSound(nullptr);
  platform::Services::SetMessages(nullptr);
  platform::Services::SetPaths(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

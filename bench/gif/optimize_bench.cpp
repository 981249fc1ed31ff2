// Frame optimiser figures: an animation of the default diagram after each move of a 40-move game (full
// frames, LZW, no transparency), its size after OptimizeFrames(0x1F) beside what gifsicle -O3 makes of the
// unoptimised file, and the optimiser's time (median of several runs).
//   bench_gif_optimize [diagram.zdg] [repeats]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"
#include "chess/PGNPos.h"
#include "chess/QXPgn.h"
#include "gif/GIFPicture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 40-move game: Fischer - Spassky, Reykjavik 1972, game 6.
const char* kGame =
    "[Event \"World Championship\"]\n[Site \"Reykjavik\"]\n[Date \"1972.07.23\"]\n[Round \"6\"]\n"
    "[White \"Fischer, Robert J.\"]\n[Black \"Spassky, Boris V.\"]\n[Result \"1-0\"]\n\n"
    "1. c4 e6 2. Nf3 d5 3. d4 Nf6 4. Nc3 Be7 5. Bg5 O-O 6. e3 h6 7. Bh4 b6 8. cxd5 Nxd5 9. Bxe7 Qxe7 "
    "10. Nxd5 exd5 11. Rc1 Be6 12. Qa4 c5 13. Qa3 Rc8 14. Bb5 a6 15. dxc5 bxc5 16. O-O Ra7 17. Be2 Nd7 "
    "18. Nd4 Qf8 19. Nxe6 fxe6 20. e4 d4 21. f4 Qe7 22. e5 Rb8 23. Bc4 Kh8 24. Qh3 Nf8 25. b3 a5 26. f5 exf5 "
    "27. Rxf5 Nh7 28. Rcf1 Qd8 29. Qg3 Re7 30. h4 Rbb7 31. e6 Rbc7 32. Qe5 Qe8 33. a4 Qd8 34. R1f2 Qe8 "
    "35. R2f3 Qd8 36. Bd3 Qe8 37. Qe4 Nf6 38. Rxf6 gxf6 39. Rxf6 Kg8 40. Bc4 Kh8 41. Qf4 1-0\n";

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// A missing file gives an empty string.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string diagram = argc > 1 ? argv[1] : std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  const std::string pgnPath = "/tmp/dravik-bench-game.pgn";
  // The game goes through a temporary file so that it passes through the same PGN reader as any
  // other file; if listing or replaying it fails, the run stops with status 1.
  std::ofstream(pgnPath) << kGame;
  TPGN pgn;
  TPGNPos pos;
  if (!pgn.LoadFromFile(pgnPath) || !pos.LoadGame(pgn.Game(0))) {
    std::fprintf(stderr, "the game does not replay\n");
    return 1;
  }
  TqxChessBrd board;
  THeaderFooterInfo header, footer;
  // A diagram file that does not load is only reported; the board then renders with its own
  // defaults.
  if (!board.LoadFromFile(diagram, header, footer)) std::fprintf(stderr, "no diagram file: the board's defaults\n");

  // One full frame per position.
  TGIFPicture original;
  int frames = 0;
  // One frame per position, the start included: the current position's 8 × 8 squares are copied
  // into the board, rendered and appended, and the loop ends when NextPosition reports no further
  // move.
  for (pos.FirstPosition();;) {
    for (int f = 0; f < 8; ++f)
      for (int r = 0; r < 8; ++r) board.SetPiece(f, r, pos.CurrentPos->Squares[f][r]);
    board.RenderBoard();
    TBitmap frame(*board.DiagramBitmap);
    // Frames are converted to 8 bits before AddFrame, which returns the index used for the
    // extension below.
    frame.SetPixelFormat(pf8bit);
    const size_t i = original.AddFrame(frame);
    auto* gce = new TGIFGraphicControlExtension(original.Frame(i));
    original.Frame(i)->Extensions().AppendItem(gce);
    gce->SetDelayTime(100);
    ++frames;
    if (!pos.NextPosition()) break;
  }
  // The frames' tables merged into one global table, as the editor's pictures have it.
  original.CompactColorMaps();
  // The unoptimised file is saved to /tmp so that gifsicle works on exactly the same bytes.
  original.EncoderKind = ekLZW;
  std::ostringstream plain;
  original.SaveToStream(plain);
  const std::string unoptimised = plain.str();
  std::ofstream("/tmp/dravik-bench-anim.gif", std::ios::binary) << unoptimised;

  std::vector<double> times;
  std::string optimised;
  // Each repeat loads the saved unoptimised bytes into a fresh picture, so every run optimises the
  // same full frames; only OptimizeFrames is timed, and the file of the last run is the one
  // compared.
  for (int r = 0; r < repeats; ++r) {
    TGIFPicture copy;
    std::istringstream in(unoptimised);
    copy.LoadFromStream(in);
    copy.EncoderKind = ekLZW;
    const auto t0 = Clock::now();
    copy.OptimizeFrames(0x1F, rdNone);
    times.push_back(Ms(t0));
    std::ostringstream out;
    copy.SaveToStream(out);
    optimised = out.str();
  }
  std::ofstream("/tmp/dravik-bench-anim-opt.gif", std::ios::binary) << optimised;
  // Sorted so that the middle element is the printed median: with 7 repeats, index 3.
  std::sort(times.begin(), times.end());

  // Any failure of the shell command, gifsicle not being installed included, leaves rc non-zero
  // and the reference empty.
  const int rc = std::system("gifsicle -O3 /tmp/dravik-bench-anim.gif -o /tmp/dravik-bench-anim-O3.gif");
  const std::string reference = rc == 0 ? Read("/tmp/dravik-bench-anim-O3.gif") : std::string();
  std::printf("animation: %d frames of %dx%d\n", frames, original.Width(), original.Height());
  std::printf("unoptimised LZW: %zu bytes\n", unoptimised.size());
  std::printf("OptimizeFrames(0x1F) + LZW: %zu bytes, optimiser %.2f ms (median of %d)\n", optimised.size(),
              times[times.size() / 2], repeats);
  // A ratio under 1 means the optimiser's file is smaller than gifsicle's.
  if (!reference.empty())
    std::printf("gifsicle -O3: %zu bytes; ours / gifsicle = %.3f\n", reference.size(),
                double(optimised.size()) / double(reference.size()));
  else std::printf("gifsicle not found\n");
  return 0;
}

// GIF encoding figures: the editor's default diagram rendered at 300 % (or, without it, a synthetic diagram
// of a few colours, 1000 × 1000), reduced as the editor reduces it for 2, 16 and 256 colours, then written
// with our run-length and LZW encoders and with giflib from the same indexed pixels. Times are the median
// of several runs; the sizes are those of the whole file.
//   bench_gif [diagram.zdg] [repeats]
#include <gif_lib.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"
#include "gif/GIFPicture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Takes the vector by value, so sorting leaves the caller's timings in order; with 7 runs it
// returns index 3, the fourth smallest, and with an even count the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Fallback when the diagram file cannot be rendered: 120-pixel squares inside a 20-pixel black
// frame, with round blobs on some squares, so the picture has few colours and long runs.
TBitmap SyntheticDiagram() {
  TBitmap b(1000, 1000, pf24bit);
  const TColor light = RGB(240, 217, 181), dark = RGB(181, 136, 99);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1000; ++x) {
      // Squares alternate by the parity of column plus row: pixel (130, 10) lies in cell (1, 0),
      // which is odd, so it is dark.
      TColor c = ((x / 120 + y / 120) % 2) ? dark : light;
      if (x < 20 || y < 20 || x >= 980 || y >= 980) c = clBlack;
      // round "pieces" in some squares
      const int cx = (x % 120) - 60, cy = (y % 120) - 60;
      // A blob of radius about 37 pixels sits in each cell whose column × 7 + row × 3 is a
      // multiple of 5, such as (0, 0) and (1, 1) but not (0, 1); it is white in odd columns and
      // black in even ones.
      if ((x / 120 * 7 + y / 120 * 3) % 5 == 0 && cx * cx + cy * cy < 1400) c = ((x / 120) % 2) ? clWhite : clBlack;
      b.SetPixel(x, y, c);
    }
  return b;
}

// Returns false when the file does not load or renders empty, and main then uses the synthetic
// picture instead.
bool RenderDefaultDiagram(const std::string& path, TBitmap& out) {
  TqxChessBrd board;
  THeaderFooterInfo header, footer;
  if (!board.LoadFromFile(path, header, footer)) return false;
  board.RenderBoard();
  const TBitmap& d = *board.DiagramBitmap;
  if (d.Empty()) return false;
  const int w = int(d.Width() * 3.0f), h = int(d.Height() * 3.0f);
  out = TBitmap(w, h, pf24bit);
  out.Canvas().StretchDraw(TRect(0, 0, w, h), d);
  return true;
}

// giflib output callback: UserData is the std::string handed to EGifOpen, and returning N tells
// giflib that every byte was taken.
int WriteMem(GifFileType* gif, const GifByteType* buf, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(buf), size_t(n));
  return n;
}

// giflib writing the frame's indexed pixels with the same global table.
std::string GiflibWrite(TGIFPicture& pic) {
  TGIFSubImage* f = pic.Frame(0);
  const TGIFColorMap& map = pic.GlobalColorMap();
  // GIF colour tables hold a power of two entries, and at least two, so the table is padded: with
  // 3 bits and a 5-colour map, 8 entries are written and the last 3 are black.
  const int bits = std::max(1, map.IndexBits());
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  ColorMapObject* cmap = GifMakeMapObject(1 << bits, nullptr);
  for (int i = 0; i < (1 << bits); ++i)
    cmap->Colors[i] = i < map.Count() ? GifColorType{map[i].Red, map[i].Green, map[i].Blue} : GifColorType{0, 0, 0};
  EGifPutScreenDesc(g, f->Width(), f->Height(), bits, 0, cmap);
  // No local table is given, so the frame's indices refer to the global table set just above.
  EGifPutImageDesc(g, 0, 0, f->Width(), f->Height(), false, nullptr);
  // Rows are fed one at a time from the frame's own indexed pixels, so giflib compresses exactly
  // what the RLE and LZW encoders saw.
  for (int y = 0; y < f->Height(); ++y) EGifPutLine(g, f->RowPixels(y), f->Width());
  EGifCloseFile(g, &err);
  GifFreeMapObject(cmap);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Sets offscreen only as a default, so a platform the caller chose is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::string path = argc > 1 ? argv[1] : std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  TBitmap picture;
  const bool rendered = RenderDefaultDiagram(path, picture);
  if (!rendered) picture = SyntheticDiagram();
  std::printf("picture: %s, %d x %d, 24 bits\n", rendered ? "default diagram at 300 %" : "synthetic diagram",
              picture.Width(), picture.Height());

  struct Mode {
    const char* Name;
    TGIFReduceMethod Reduce;
    TGIFDitherKind Dither;
    int Bits;
  };
  const Mode modes[] = {{"2 colours", rdMonochrome, dkNearest, 8},
                        {"16 colours", rdOctree, dkFloydSteinberg, 4},
                        {"256 colours", rdOctree, dkFloydSteinberg, 8}};
  std::printf("%-12s %6s %12s %12s %12s %12s %12s %12s %12s\n", "mode", "colors", "reduce ms", "rle ms", "rle bytes",
              "lzw ms", "lzw bytes", "giflib ms", "giflib bytes");
  bool lzwFaster = true;
  for (const auto& m : modes) {
    std::vector<double> reduceT, rleT, lzwT, gifT;
    size_t rleBytes = 0, lzwBytes = 0, gifBytes = 0;
    int colours = 0;
    for (int r = 0; r < repeats; ++r) {
      // A fresh picture each repeat, so every timed reduction starts from the 24-bit picture; the
      // reduction time covers Assign and CompactColorMaps together.
      TGIFPicture pic;
      pic.ReduceMethod = m.Reduce;
      pic.DitherKind = m.Dither;
      pic.SetColorBits(m.Bits);
      auto t = Clock::now();
      pic.Assign(picture);
      pic.CompactColorMaps();
      reduceT.push_back(Ms(t));
      colours = pic.GlobalColorMap().Count();

      // The RLE encoder, the LZW encoder and giflib all write the same reduced picture, so their
      // sizes differ only by encoder; the byte counts printed are those of the last repeat.
      pic.EncoderKind = ekRLE;
      std::ostringstream rle;
      t = Clock::now();
      pic.SaveToStream(rle);
      rleT.push_back(Ms(t));
      rleBytes = rle.str().size();

      pic.EncoderKind = ekLZW;
      std::ostringstream lzw;
      t = Clock::now();
      pic.SaveToStream(lzw);
      lzwT.push_back(Ms(t));
      lzwBytes = lzw.str().size();

      t = Clock::now();
      const std::string g = GiflibWrite(pic);
      gifT.push_back(Ms(t));
      gifBytes = g.size();
    }
    const double reduce = Median(reduceT), rle = Median(rleT), lzw = Median(lzwT), gif = Median(gifT);
    std::printf("%-12s %6d %12.2f %12.2f %12zu %12.2f %12zu %12.2f %12zu\n", m.Name, colours, reduce, rle, rleBytes,
                lzw, lzwBytes, gif, gifBytes);
    std::printf("%-12s        reduction + encoding: rle %.2f ms, lzw %.2f ms, giflib %.2f ms\n", "", reduce + rle,
                reduce + lzw, reduce + gif);
    // Only a strictly slower median fails, so a tie counts as no slower.
    if (lzw > gif) lzwFaster = false;
  }
  std::printf("our LZW %s giflib on every mode\n", lzwFaster ? "is no slower than" : "is SLOWER than");
  // Exit status 1 when our LZW median is slower than giflib's on any mode, so a script can use the
  // run as a check.
  return lzwFaster ? 0 : 1;
}

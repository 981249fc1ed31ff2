// Rendering of the diagram and the piece images.
#include <QFile>

#include "board/QXChessBrd.h"
#include "platform/qt/Graphics.h"

// The artwork lives in a static library, so its resources are registered by hand (outside any namespace,
// as the resource macro needs).
static void InitArtwork() { Q_INIT_RESOURCE(artwork); }

namespace {

constexpr TColor kMaskColor = 0xFF00FF;   // transparent field of the artwork and the piece images
constexpr TColor kShadingKey = 0xFFFF00;  // colour of the hatch lines in the shaded images
constexpr int kCell = 32;                 // edge of one artwork cell

// One of the artwork sheets compiled into the program.
void LoadArtwork(TBitmap& sheet, const char* name) {
  // The comma expression runs InitArtwork on the first call only; the static is initialised once,
  // so later calls skip the registration.
  static const bool once = (InitArtwork(), true);
  (void)once;
  QFile f(QString(":/artwork/") + name);
  // A sheet missing from the compiled resources throws EInvalidGraphic naming it, before anything
  // is loaded into the sheet.
  if (!f.open(QIODevice::ReadOnly)) throw EInvalidGraphic(std::string("Missing artwork ") + name);
  QByteArray bytes = f.readAll();
  sheet.LoadFromStream(std::string(bytes.constData(), size_t(bytes.size())));
}

// Restores a canvas's brush colour or copy mode when it goes out of scope, also on failure.
struct BrushColorGuard {
  TCanvas& canvas;
  TColor saved;
  // Captures the brush colour at construction; the destructor writes it back even when an
  // exception leaves the scope.
  explicit BrushColorGuard(TCanvas& c) : canvas(c), saved(c.Brush.Color) {}
  ~BrushColorGuard() { canvas.Brush.Color = saved; }
};
// Same pattern for CopyMode. ApplyHighlight switches the square canvas to SRCAND, and without this
// guard every later CopyRect on that canvas would AND as well.
struct CopyModeGuard {
  TCanvas& canvas;
  TCopyMode saved;
  explicit CopyModeGuard(TCanvas& c) : canvas(c), saved(c.CopyMode) {}
  ~CopyModeGuard() { canvas.CopyMode = saved; }
};

}  // namespace

// Creates the six drawing buffers. Every painting method below dereferences them, so this must run
// first; calling it again replaces them with new objects.
void TqxChessBrd::CreateRenderObjects() {
  DiagramBitmap = std::make_shared<TBitmap>();
  SquareBitmap = std::make_shared<TBitmap>();
  HighlightBitmap = std::make_shared<TBitmap>();
  PieceImages = std::make_shared<TImageList>();
  LightShadedImages = std::make_shared<TImageList>();
  DarkShadedImages = std::make_shared<TImageList>();
}

// While UpdateLock is set nothing is drawn, not even the previous diagram. Otherwise the diagram
// is rebuilt on every paint and copied at the origin.
void TqxChessBrd::Paint(TCanvas& Canvas) {
  if (UpdateLock) return;
  RenderBoard();
  Canvas.Draw(0, 0, *DiagramBitmap);
}

// Unlike Paint, this ignores UpdateLock and always rebuilds the diagram before copying it to (X,
// Y).
void TqxChessBrd::DrawTo(TBitmap& Bitmap, int X, int Y) {
  RenderBoard();
  Bitmap.Canvas().Draw(X, Y, *DiagramBitmap);
}

void TqxChessBrd::DrawPieceGlyph(int Piece, TBitmap& Bitmap) {
  if (Piece < 1 || Piece > pcMaxCode) return;
  // Each image is FSquareSize wide with the artwork cell centred in it, so drawing at a negative
  // offset puts the cell at the bitmap's origin. Example: FSquareSize 40 gives offset -4, and the
  // cell's pixels 4..35 land on 0..31.
  int offset = (kCell - FSquareSize) / 2;
  PieceImages->Draw(Bitmap.Canvas(), offset, offset, Piece);
}

void TqxChessBrd::FillWorkBitmap(TBitmap& Image, TColor Color) {
  BrushColorGuard guard(Image.Canvas());
  Image.Canvas().Brush.Color = Color;
  Image.Canvas().FillRect(Rect(0, 0, Image.Width(), Image.Height()));
}

// Walks from Start by (dx, dy) until it leaves the bitmap. A pixel becomes Key only where its 3×3
// neighbourhood in Original is all mask colour (pixels outside the bitmap are ignored), so the
// hatch stays one pixel clear of the artwork. Original is read, not Image, so hatch lines already
// drawn do not block lines that cross them.
void TqxChessBrd::HatchLine(TBitmap& Image, const TBitmap& Original, TColor Key, TPoint Start, int dx, int dy) {
  const int w = Image.Width(), h = Image.Height();
  for (int x = Start.X, y = Start.Y; x >= 0 && x < w && y >= 0 && y < h; x += dx, y += dy) {
    bool clear = true;
    for (int ny = y - 1; ny <= y + 1 && clear; ++ny)
      for (int nx = x - 1; nx <= x + 1 && clear; ++nx)
        if (nx >= 0 && nx < w && ny >= 0 && ny < h && Original.GetPixel(nx, ny) != kMaskColor) clear = false;
    if (clear) Image.SetPixel(x, y, Key);
  }
}

// Lines are four pixels apart. Straight lines start at 2, so a 32-pixel image gets rows or columns
// 2, 6, .., 30. Diagonals are started along the top edge and then down a side edge.
void TqxChessBrd::DrawShadingHatch(TBitmap& Image, TColor Key, TShading Shading) {
  const int w = Image.Width(), h = Image.Height();
  const TBitmap original(Image);
  switch (Shading) {
    case shNone: break;
    case shHorizontal:
      if (h >= 3)
        for (int y = 2; y < h; y += 4) HatchLine(Image, original, Key, Point(0, y), 1, 0);
      break;
    case shVertical:
      if (w >= 3)
        for (int x = 2; x < w; x += 4) HatchLine(Image, original, Key, Point(x, 0), 0, 1);
      break;
    case shDiagonalLR:
      for (int x = 0; x < w; x += 4) HatchLine(Image, original, Key, Point(x, 0), 1, 1);
      for (int y = 4; y < h; y += 4) HatchLine(Image, original, Key, Point(0, y), 1, 1);
      break;
    case shDiagonalRL:
      for (int x = 3; x < w; x += 4) HatchLine(Image, original, Key, Point(x, 0), -1, 1);
      for (int y = 4; y < h; y += 4) HatchLine(Image, original, Key, Point(w - 1, y), -1, 1);
      break;
  }
}

// Fills three image lists that share their indices: 0 is the empty square, 1..12 are the piece
// sheet's cells and 13..16 are those of EXTRA, taken row by row, so sheet cell (row, column)
// becomes image 1 + 6·row + column. The shaded lists add the light or dark hatch around the
// artwork.
void TqxChessBrd::BuildPieceImages() {
  const int S = FSquareSize;
  TBitmap pieceSheet, extraSheet;
  TBitmap image(S, S, pf24bit);
  // The mask colour is what AddMasked treats as transparent. The image is refilled after each add
  // so that no pixels or hatch carry over into the next image.
  FillWorkBitmap(image, kMaskColor);

  for (TImageList* list : {PieceImages.get(), LightShadedImages.get(), DarkShadedImages.get()}) {
    list->Clear();
    list->SetSize(S, S);
  }
  static const char* const kSheets[] = {"SMART", "HASTINGS", "LINARES"};
  // A style beyond psLinares uses the sheet at index psSmartReg. The lists are cleared before the
  // sheets load, so if LoadArtwork throws, all three lists are left empty.
  LoadArtwork(pieceSheet, kSheets[FPieceStyle <= psLinares ? FPieceStyle : psSmartReg]);
  LoadArtwork(extraSheet, "EXTRA");

  // Image 0: the empty square.
  PieceImages->AddMasked(image, kMaskColor);
  DrawShadingHatch(image, kShadingKey, FLightShading);
  LightShadedImages->AddMasked(image, kMaskColor);
  FillWorkBitmap(image, kMaskColor);
  DrawShadingHatch(image, kShadingKey, FDarkShading);
  DarkShadedImages->AddMasked(image, kMaskColor);
  FillWorkBitmap(image, kMaskColor);

  // Each 32-pixel cell is copied centred into the S-pixel image: S = 40 gives offset 4, so the
  // cell covers pixels 4..35 on both axes.
  const int offset = (S - kCell) / 2;
  const TRect target = Bounds(offset, offset, kCell, kCell);
  auto addCells = [&](const TBitmap& sheet, int rows, int columns) {
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) {
        const TRect cell = Bounds(column * kCell, row * kCell, kCell, kCell);
        image.Canvas().CopyRect(target, sheet.Canvas(), cell);
        PieceImages->AddMasked(image, kMaskColor);
        FillWorkBitmap(image, kMaskColor);
        image.Canvas().CopyRect(target, sheet.Canvas(), cell);
        DrawShadingHatch(image, kShadingKey, FLightShading);
        LightShadedImages->AddMasked(image, kMaskColor);
        FillWorkBitmap(image, kMaskColor);
        image.Canvas().CopyRect(target, sheet.Canvas(), cell);
        DrawShadingHatch(image, kShadingKey, FDarkShading);
        DarkShadedImages->AddMasked(image, kMaskColor);
        FillWorkBitmap(image, kMaskColor);
      }
  };
  addCells(pieceSheet, 2, 6);  // images 1..12
  addCells(extraSheet, 2, 2);  // images 13..16
}

// Fills SquareBitmap with the square's background. An empty picture gives the plain colour; with
// auto-fit on, a cached shrink of the whole picture is used; otherwise the picture is copied
// unscaled from its top left corner.
void TqxChessBrd::PrepareSquareBackground(bool Light) {
  const int S = FSquareSize;
  TBitmap& square = *SquareBitmap;
  square.SetSize(S, S);
  const TBitmap& picture = Light ? *FLightSquareBitmap : *FDarkSquareBitmap;
  TCanvas& canvas = square.Canvas();
  if (picture.Empty()) {
    BrushColorGuard guard(canvas);
    canvas.Brush.Color = Light ? FLightSquares : FDarkSquares;
    canvas.FillRect(Rect(0, 0, S, S));
  } else if (Light ? FLightSquareAutoFit : FDarkSquareAutoFit) {
    // A square picture is mostly a photograph: shrunk to the square it keeps its colours (averaged), where
    // the AND of the line-art stretch would band and darken it. Shrinking takes time as the picture's pixels
    // do, so it is done once for the picture and the square's size and format.
    TFittedPicture& fitted = FFittedPicture[Light ? 1 : 0];
    TBitmap& image = fitted.Image;
    // The cache is rebuilt when FSquarePictureChanges differs from the count stored with it, or
    // when the square's size or pixel format no longer matches the cached image.
    if (fitted.Changes != FSquarePictureChanges || image.Width() != S || image.Height() != S ||
        image.PixelFormat() != square.PixelFormat()) {
      image = TBitmap(S, S, square.PixelFormat());
      image.Canvas().StretchMode = HALFTONE;
      image.Canvas().CopyRect(Rect(0, 0, S, S), picture.Canvas(), Rect(0, 0, picture.Width(), picture.Height()));
      fitted.Changes = FSquarePictureChanges;
    }
    canvas.CopyRect(Rect(0, 0, S, S), image.Canvas(), Rect(0, 0, S, S));
  } else {
    // The picture is cropped to S. Example: a 20×50 picture on a 40-pixel square gives w = 20 and
    // h = 40, so the colour fill runs first and the picture then covers the left half.
    const int w = std::min(picture.Width(), S), h = std::min(picture.Height(), S);
    if (w < S || h < S) {
      // Where the picture does not reach, the square shows its own colour.
      BrushColorGuard guard(canvas);
      canvas.Brush.Color = Light ? FLightSquares : FDarkSquares;
      canvas.FillRect(Rect(0, 0, S, S));
    }
    canvas.CopyRect(Rect(0, 0, w, h), picture.Canvas(), Rect(0, 0, w, h));
  }
}

// Merged ANDs Color into the background, so each channel can only darken: a white square shows
// Color, and a black one stays black. Otherwise Color replaces the background. This must follow
// PrepareSquareBackground and come before the piece is drawn.
void TqxChessBrd::ApplyHighlight(TColor Color, bool Merged) {
  const int S = FSquareSize;
  HighlightBitmap->SetSize(S, S);
  FillWorkBitmap(*HighlightBitmap, Color);
  TCanvas& canvas = SquareBitmap->Canvas();
  CopyModeGuard guard(canvas);
  canvas.CopyMode = Merged ? SRCAND : SRCCOPY;
  canvas.CopyRect(Rect(0, 0, S, S), HighlightBitmap->Canvas(), Rect(0, 0, S, S));
}

// Two nested one-pixel rectangles make a two-pixel black frame along the inside of the square's
// edge.
void TqxChessBrd::DrawFocusFrame(TCanvas& Canvas, int Left, int Top) {
  const int S = FSquareSize;
  BrushColorGuard guard(Canvas);
  Canvas.Brush.Color = clBlack;
  Canvas.FrameRect(Rect(Left, Top, Left + S, Top + S));
  Canvas.FrameRect(Rect(Left + 1, Top + 1, Left + S - 1, Top + S - 1));
}

// The order matters: background, then highlight, then the masked piece on top. Only then is the
// square copied to info.Rect, which RenderBoard must already have set.
void TqxChessBrd::DrawPlainSquare(TCanvas& Canvas, const TPoint& Sq) {
  const TSquareInfo& info = Squares[Sq.X][Sq.Y];
  PrepareSquareBackground(info.IsLight);
  if (info.HighLighted) ApplyHighlight(info.HLColor, info.Merged);
  if (info.Piece >= 1 && info.Piece <= pcMaxCode) PieceImages->Draw(SquareBitmap->Canvas(), 0, 0, info.Piece);
  Canvas.Draw(info.Rect.Left, info.Rect.Top, *SquareBitmap);
}

// While copying, BrushCopy replaces every kShadingKey pixel with the brush colour, so the hatch
// appears in FLightShadingColor or FDarkShadingColor.
void TqxChessBrd::DrawShadedSquare(TCanvas& Canvas, const TPoint& Sq) {
  const int S = FSquareSize;
  const TSquareInfo& info = Squares[Sq.X][Sq.Y];
  PrepareSquareBackground(info.IsLight);
  if (info.HighLighted) ApplyHighlight(info.HLColor, info.Merged);
  // A code without an image (only SetFocusedPiece can put one) is drawn as an empty square.
  const int image = info.Piece >= 0 && info.Piece <= pcMaxCode ? info.Piece : 0;
  (info.IsLight ? LightShadedImages : DarkShadedImages)->Draw(SquareBitmap->Canvas(), 0, 0, image);
  BrushColorGuard guard(Canvas);
  Canvas.Brush.Color = info.IsLight ? FLightShadingColor : FDarkShadingColor;
  Canvas.BrushCopy(Rect(info.Rect.Left, info.Rect.Top, info.Rect.Left + S, info.Rect.Top + S), *SquareBitmap,
                   Rect(0, 0, S, S), kShadingKey);
}

// Squares off the board are ignored. The focus frame is drawn on the target canvas after the
// square, so it lies over the piece.
void TqxChessBrd::DrawSquare(TCanvas& Canvas, const TPoint& Sq) {
  if (!OnBoard(Sq)) return;
  const TSquareInfo& info = Squares[Sq.X][Sq.Y];
  const TShading shading = info.IsLight ? FLightShading : FDarkShading;
  if (shading != shNone) DrawShadedSquare(Canvas, Sq);
  else DrawPlainSquare(Canvas, Sq);
  if (info.Focused) DrawFocusFrame(Canvas, info.Rect.Left, info.Rect.Top);
}

void TqxChessBrd::RenderBoard() {
  // Eight squares, seven grid bars, the border on both sides and an S-wide strip for each
  // coordinate side that is switched on. Example: S 40, grid 1, border 4, with coordinates West
  // and South, gives 8 + 320 + 7 + 40 = 375 pixels both ways.
  const int S = FSquareSize, G = FGridLineWidth, B = FBorder->GetWidth();
  const int W = (FCoordenateOrientation & CoordBit(West)) ? S : 0;
  const int E = (FCoordenateOrientation & CoordBit(East)) ? S : 0;
  const int N = (FCoordenateOrientation & CoordBit(North)) ? S : 0;
  const int So = (FCoordenateOrientation & CoordBit(South)) ? S : 0;
  const int width = 2 * B + 8 * S + 7 * G + W + E;
  const int height = 2 * B + 8 * S + 7 * G + N + So;

  TBitmap& diagram = *DiagramBitmap;
  diagram.SetSize(width, height);
  TCanvas& canvas = diagram.Canvas();
  canvas.Brush.Color = FCoordenateBackColor;
  canvas.Brush.Style = bsSolid;
  canvas.Font = FFont;

  // Coordinate strips: one character centred in every cell, drawn opaque and clipped to the cell.
  auto label = [&](const TRect& cell, const std::string& text) {
    const TPoint extent = canvas.TextExtent(text);
    canvas.TextRect(cell, cell.Left + (S - extent.X) / 2, cell.Top + (S - extent.Y) / 2, text);
  };
  // With White under, the top row (i = 0) is rank 8 and the left column is file a; the other view
  // reverses both.
  auto rankText = [&](int i) { return std::string(1, char(FView == vwWhiteUnder ? '8' - i : '1' + i)); };
  auto fileText = [&](int i) {
    char c = char(FView == vwWhiteUnder ? 'a' + i : 'h' - i);
    if (FCoordenateInCapitals) c = char(c - 'a' + 'A');
    return std::string(1, c);
  };
  if (W > 0) {
    canvas.FillRect(Rect(0, 0, W, height));
    for (int i = 0; i < 8; ++i) {
      const int top = B + N + i * (S + G);
      label(Rect(0, top, W, top + S), rankText(i));
    }
  }
  if (E > 0) {
    canvas.FillRect(Rect(width - E, 0, width, height));
    for (int i = 0; i < 8; ++i) {
      const int top = B + N + i * (S + G);
      label(Rect(width - E, top, width, top + S), rankText(i));
    }
  }
  if (N > 0) {
    canvas.FillRect(Rect(W, 0, width - E, N));
    for (int i = 0; i < 8; ++i) {
      const int left = B + W + i * (S + G);
      label(Rect(left, 0, left + S, N), fileText(i));
    }
  }
  if (So > 0) {
    canvas.FillRect(Rect(W, height - So, width - E, height));
    for (int i = 0; i < 8; ++i) {
      const int left = B + W + i * (S + G);
      label(Rect(left, height - So, left + S, height), fileText(i));
    }
  }

  // Border rings, outermost first.
  TRect area = Rect(W, N, width - E, height - So);
  for (int i = FBorder->GetCount() - 1; i >= 0; --i) {
    TBorderInfo ring;
    FBorder->GetBorder(i, ring);
    Frame3D(canvas, area, ring.TopColor, ring.BottomColor, ring.Width);
  }

  // Grid bars between the squares.
  if (G > 0) {
    canvas.Brush.Color = FGridLineColor;
    // Bar i follows the i-th square: with S 40, grid 1, border 4 and a west strip, the first
    // column spans 44..83 and bar 1 starts at x 84.
    for (int i = 1; i <= 7; ++i) {
      const int x = B + W + i * S + (i - 1) * G;
      canvas.FillRect(Rect(x, B + N, x + G, height - B - So));
      const int y = B + N + i * S + (i - 1) * G;
      canvas.FillRect(Rect(B + W, y, width - B - E, y + G));
    }
  }

  // The squares, top row first.
  auto place = [&](int f, int r) {
    TSquareInfo& sq = Squares[f][r];
    int left, top;
    if (FView == vwWhiteUnder) {
      left = B + W + f * (S + G);
      top = B + N + (7 - r) * (S + G);
    } else {
      left = B + W + (7 - f) * (S + G);
      top = B + N + r * (S + G);
    }
    sq.Rect = Rect(left, top, left + S, top + S);
    DrawSquare(canvas, Point(f, r));
  };
  if (FView == vwWhiteUnder) {
    for (int r = 7; r >= 0; --r)
      for (int f = 0; f <= 7; ++f) place(f, r);
  } else {
    for (int r = 0; r <= 7; ++r)
      for (int f = 7; f >= 0; --f) place(f, r);
  }

  // OnResize fires only when the size has changed, with deltas taken from FWidth and FHeight as
  // they stand before SetBounds is called.
  if (OnResize && (width != FWidth || height != FHeight))
    OnResize(this, width, height, width - FWidth, height - FHeight);
  SetBounds(FLeft, FTop, width, height);
}

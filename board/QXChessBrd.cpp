// The board model: construction, properties with their write rules, square operations, update bracket.
#include "board/QXChessBrd.h"

#include <algorithm>

namespace {

// The single border ring a board starts with; the constructor and ResetSettings both add it, so a
// new board and a reset board get the same frame.
const TBorderInfo kDefaultRing{2, clBlack, clBlack};

}  // namespace

// CreateRenderObjects runs first because it makes the image lists that BuildPieceImages fills
// further down. SetStartPosition comes last, after InitSquares has set each square's IsLight.
TqxChessBrd::TqxChessBrd() {
  CreateRenderObjects();
  FBorder = std::make_unique<TBorderArray>(this);
  FBorder->Add(kDefaultRing);
  FDragCursor = -1;
  // The property values start as declared with the fields; the square pictures start empty.
  FDarkSquareBitmap = std::make_shared<TBitmap>();
  FLightSquareBitmap = std::make_shared<TBitmap>();
  // The FFont field is declared without a value, so the constructor sets it here to the same font
  // that ResetSettings restores.
  FFont = DefaultFont();
  FHeight = 292;
  FWidth = 292;
  BuildPieceImages();
  InitSquares();
  SetStartPosition();
}

TqxChessBrd::~TqxChessBrd() = default;

// Resets every record to its defaults, then sets IsLight by the parity of file + rank. For
// example, a1 (0,0) gives 0, which is dark, and b1 (1,0) gives 1, which is light.
void TqxChessBrd::InitSquares() {
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) {
      TSquareInfo& s = Squares[f][r];
      s = TSquareInfo();
      s.IsLight = ((f + r) % 2) == 1;
    }
}

TBoardFont TqxChessBrd::DefaultFont() {
  TBoardFont f;
  f.Name = "MS Sans Serif";
  f.Charset = DEFAULT_CHARSET;
  f.Color = clBlack;
  f.Size = 12;
  f.Style = fsBold;
  return f;
}

// Does nothing while no hook is connected. It does not look at UpdateLock, because Paint is what
// checks the lock.
void TqxChessBrd::Invalidate() {
  if (OnInvalidate) OnInvalidate();
}

// ---- Properties ----

void TqxChessBrd::SetAnimate(bool v) { FAnimate = v; }

// The value is stored as given, with no range check and no repaint.
void TqxChessBrd::SetAnimationSpeed(int v) { FAnimationSpeed = v; }

// This is the setter pattern used below: an unchanged value returns before anything else, so
// writing the same value never causes a repaint.
void TqxChessBrd::SetDarkSquares(TColor v) {
  if (v == FDarkSquares) return;
  FDarkSquares = v;
  Invalidate();
}

void TqxChessBrd::SetLightSquares(TColor v) {
  if (v == FLightSquares) return;
  FLightSquares = v;
  Invalidate();
}

void TqxChessBrd::SetCoordenateBackColor(TColor v) {
  if (v == FCoordenateBackColor) return;
  FCoordenateBackColor = v;
  Invalidate();
}

void TqxChessBrd::SetCoordenateInCapitals(bool v) {
  if (v == FCoordenateInCapitals) return;
  FCoordenateInCapitals = v;
  Invalidate();
}

// Only the four TCoords bits are kept before the comparison. For example, 0x1C becomes 0x0C (East
// and South), which equals the default, so it causes no repaint.
void TqxChessBrd::SetCoordenateOrientation(TCoordenateOrientation v) {
  v &= 0x0F;
  if (v == FCoordenateOrientation) return;
  FCoordenateOrientation = v;
  Invalidate();
}

// Values past shDiagonalRL are ignored. The image lists are rebuilt because the shaded lists
// depend on the shading.
void TqxChessBrd::SetDarkShading(TShading v) {
  if (v == FDarkShading || v > shDiagonalRL) return;
  FDarkShading = v;
  BuildPieceImages();
  Invalidate();
}

void TqxChessBrd::SetLightShading(TShading v) {
  if (v == FLightShading || v > shDiagonalRL) return;
  FLightShading = v;
  BuildPieceImages();
  Invalidate();
}

// The colour is always stored, but it only repaints while a shading is in use, since only then is
// it visible.
void TqxChessBrd::SetDarkShadingColor(TColor v) {
  if (v == FDarkShadingColor) return;
  FDarkShadingColor = v;
  if (FDarkShading != shNone) Invalidate();
}

void TqxChessBrd::SetLightShadingColor(TColor v) {
  if (v == FLightShadingColor) return;
  FLightShadingColor = v;
  if (FLightShading != shNone) Invalidate();
}

// SetSquareBitmap can throw for an oversized picture. It throws before Invalidate and before any
// change, so the board stays as it was.
void TqxChessBrd::SetDarkSquareBitmap(const TBitmap* v) {
  SetSquareBitmap(FDarkSquareBitmap, v);
  Invalidate();
}

void TqxChessBrd::SetLightSquareBitmap(const TBitmap* v) {
  SetSquareBitmap(FLightSquareBitmap, v);
  Invalidate();
}

// Fitting only affects a set picture, so with an empty picture the change is stored without a
// repaint.
void TqxChessBrd::SetDarkSquareAutoFit(bool v) {
  if (v == FDarkSquareAutoFit) return;
  FDarkSquareAutoFit = v;
  if (!DarkSquareBitmapEmpty()) Invalidate();
}

void TqxChessBrd::SetLightSquareAutoFit(bool v) {
  if (v == FLightSquareAutoFit) return;
  FLightSquareAutoFit = v;
  if (!LightSquareBitmapEmpty()) Invalidate();
}

void TqxChessBrd::SetGridLineColor(TColor v) {
  if (v == FGridLineColor) return;
  FGridLineColor = v;
  if (FGridLineWidth > 0) Invalidate();
}

void TqxChessBrd::SetGridLineWidth(int v) {
  // The diagram file holds widths 0..8; a wider grid could not be saved and loaded again.
  if (v == FGridLineWidth || v < 0 || v > MaxGridLineWidth) return;
  FGridLineWidth = v;
  Invalidate();
}

void TqxChessBrd::SetMove(bool v) { FMove = v; }

// The piece images are rebuilt and the board repaints before OnPieceStyleChange fires. The event
// only fires for a real change to a value within range.
void TqxChessBrd::SetPieceStyle(TPieceStyle v) {
  if (v == FPieceStyle || v > psLinares) return;
  FPieceStyle = v;
  BuildPieceImages();
  Invalidate();
  if (OnPieceStyleChange) OnPieceStyleChange(this);
}

void TqxChessBrd::SetSquareSize(TSquareSize v) {
  // The diagram file holds sizes up to 64.
  if (v == FSquareSize || !TakesSquareSize(v)) return;
  FSquareSize = v;
  BuildPieceImages();
  Invalidate();
}

void TqxChessBrd::SetView(TView v) {
  if (v == FView || v > vwBlackUnder) return;
  FView = v;
  Invalidate();
}

// The font is normalised before the comparison. A size of 100 is stored as 72, so writing a font
// that differs from the current one only above 72 points neither changes nor repaints anything.
void TqxChessBrd::SetFont(const TBoardFont& v) {
  TBoardFont f = v;
  f.Size = std::clamp(f.Size, 0, MaxFontSize);
  f.Style &= 0x0F;
  if (f == FFont) return;
  FFont = f;
  Invalidate();
}

// Bounds changes go to OnBoundsChange, not to Invalidate.
void TqxChessBrd::SetBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (OnBoundsChange) OnBoundsChange();
}

void TqxChessBrd::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  Invalidate();
}

// ---- Selection ----

void TqxChessBrd::ToggleFocus(const TPoint& Sq) {
  // OnFocusChange fires even for an off-board square, where nothing changed. This method does not
  // repaint.
  if (OnBoard(Sq)) Squares[Sq.X][Sq.Y].Focused = !Squares[Sq.X][Sq.Y].Focused;
  if (OnFocusChange) OnFocusChange(this);
}

bool TqxChessBrd::IsFocused(const TPoint& Sq) const { return OnBoard(Sq) && Squares[Sq.X][Sq.Y].Focused; }

// The count taken beforehand keeps the event from firing when all 64 squares were already focused.
// The repaint always happens.
void TqxChessBrd::FocusAll() {
  int before = FocusedCount();
  for (auto& file : Squares)
    for (TSquareInfo& s : file) s.Focused = true;
  Invalidate();
  if (before < 64 && OnFocusChange) OnFocusChange(this);
}

// Fires the event only if at least one square was focused. It does not repaint.
void TqxChessBrd::UnfocusAll() {
  int before = FocusedCount();
  for (auto& file : Squares)
    for (TSquareInfo& s : file) s.Focused = false;
  if (before > 0 && OnFocusChange) OnFocusChange(this);
}

int TqxChessBrd::FocusedCount() const {
  int n = 0;
  for (const auto& file : Squares)
    for (const TSquareInfo& s : file) n += s.Focused ? 1 : 0;
  return n;
}

// Returns true when no square is focused, since there is no second piece to differ from the first.
bool TqxChessBrd::FocusedSamePiece() const {
  bool seen = false;
  int piece = 0;
  for (const auto& file : Squares)
    for (const TSquareInfo& s : file) {
      if (!s.Focused) continue;
      if (!seen) {
        seen = true;
        piece = s.Piece;
      } else if (s.Piece != piece) {
        return false;
      }
    }
  return true;
}

// Returns -1 when nothing is focused or the focused squares hold different codes. Otherwise it
// returns the shared code, which is 0 when every focused square is empty; FocusedAllEmpty relies
// on that.
int TqxChessBrd::FocusedPiece() const {
  if (FocusedCount() == 0 || !FocusedSamePiece()) return -1;
  for (const auto& file : Squares)
    for (const TSquareInfo& s : file)
      if (s.Focused) return s.Piece;
  return -1;
}

bool TqxChessBrd::FocusedAllEmpty() const { return FocusedPiece() == 0; }

bool TqxChessBrd::NoFocusedHighlighted() const {
  for (const auto& file : Squares)
    for (const TSquareInfo& s : file)
      if (s.Focused && s.HighLighted) return false;
  return true;
}

// A focused square counts only if it is both highlighted and merged. With nothing focused, both
// this method and AllFocusedUnmerged return true.
bool TqxChessBrd::AllFocusedMerged() const {
  for (const auto& file : Squares)
    for (const TSquareInfo& s : file)
      if (s.Focused && !(s.HighLighted && s.Merged)) return false;
  return true;
}

bool TqxChessBrd::AllFocusedUnmerged() const {
  for (const auto& file : Squares)
    for (const TSquareInfo& s : file)
      if (s.Focused && !(s.HighLighted && !s.Merged)) return false;
  return true;
}

// ---- Pieces ----

void TqxChessBrd::SetPiece(int File, int Rank, int Piece) {
  // Writes only a code within 0..pcMaxCode onto a square within 0..7. Anything else is ignored,
  // and there is no repaint.
  if (File < 0 || File > 7 || Rank < 0 || Rank > 7 || Piece < 0 || Piece > pcMaxCode) return;
  Squares[File][Rank].Piece = Piece;
}

int TqxChessBrd::PieceAt(const TPoint& Sq) const {
  if (!OnBoard(Sq)) return 0;
  int p = Squares[Sq.X][Sq.Y].Piece;
  // Crosses and dots (13..16) read as empty, so a marked square counts as having no piece.
  return (p >= pcWhiteCross && p <= pcBlackDot) ? 0 : p;
}

// Each focused square takes Piece as given and loses its focus. OnFocusChange is not fired.
void TqxChessBrd::SetFocusedPiece(int Piece) {
  for (auto& file : Squares)
    for (TSquareInfo& s : file)
      if (s.Focused) {
        s.Piece = Piece;
        s.Focused = false;
      }
  Invalidate();
}

void TqxChessBrd::ClearPieces() {
  for (auto& file : Squares)
    for (TSquareInfo& s : file) s.Piece = 0;
}

void TqxChessBrd::ClearSquare(const TPoint& Sq) {
  if (OnBoard(Sq)) Squares[Sq.X][Sq.Y].Piece = 0;
}

void TqxChessBrd::SwapPieceColour(const TPoint& Sq) {
  if (!OnBoard(Sq)) return;
  int& p = Squares[Sq.X][Sq.Y].Piece;
  // Pieces move 6 codes between colours, so white rook 5 becomes black rook 11. Marks move 2
  // codes, so white cross 13 becomes black cross 15 and white dot 14 becomes black dot 16. Code 0
  // is left as it is.
  if (p >= pcWhiteKing && p <= pcWhitePawn) p += 6;
  else if (p >= pcBlackKing && p <= pcBlackPawn) p -= 6;
  else if (p == pcWhiteCross || p == pcWhiteDot) p += 2;
  else if (p == pcBlackCross || p == pcBlackDot) p -= 2;
}

void TqxChessBrd::SwapFocusedColours() {
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r)
      if (Squares[f][r].Focused) SwapPieceColour(TPoint(f, r));
  Invalidate();
}

// Rank 0 is White's back rank. Black's back rank reuses the same row plus 6, so White's queen 2
// becomes Black's queen 8 on the same file.
void TqxChessBrd::SetStartPosition() {
  ClearPieces();
  static const int whiteRow[8] = {pcWhiteRook, pcWhiteKnight, pcWhiteBishop, pcWhiteQueen,
                                  pcWhiteKing, pcWhiteBishop, pcWhiteKnight, pcWhiteRook};
  for (int f = 0; f < 8; ++f) {
    Squares[f][0].Piece = whiteRow[f];
    Squares[f][1].Piece = pcWhitePawn;
    Squares[f][6].Piece = pcBlackPawn;
    Squares[f][7].Piece = whiteRow[f] + 6;
  }
}

bool TqxChessBrd::IsEmpty() const {
  for (const auto& file : Squares)
    for (const TSquareInfo& s : file)
      if (s.Piece != 0) return false;
  return true;
}

// The search goes file by file from Sq. In the first file it starts at Sq's rank; in every later
// file it starts at rank 0. Starting from (3,5), it checks d6..d8 and then e1 onward. Sq is both
// the start and the result, so to find the next match the caller moves past a found square. An
// empty board returns false without searching, even when looking for 0.
bool TqxChessBrd::FindPiece(int Piece, TPoint& Sq) const {
  if (IsEmpty() || !OnBoard(Sq)) return false;
  int rank = Sq.Y;
  for (int f = Sq.X; f < 8; ++f) {
    for (int r = rank; r < 8; ++r)
      if (Squares[f][r].Piece == Piece) {
        Sq = TPoint(f, r);
        return true;
      }
    rank = 0;
  }
  return false;
}

// ---- Highlights ----

void TqxChessBrd::HighlightSquare(TColor Color, bool Merged, bool KeepMerge, const TPoint& Sq) {
  // With KeepMerge set, the square keeps its Merged flag and only the colour changes. The repaint
  // happens even for an off-board square.
  if (OnBoard(Sq)) {
    TSquareInfo& s = Squares[Sq.X][Sq.Y];
    s.HighLighted = true;
    s.HLColor = Color;
    if (!KeepMerge) s.Merged = Merged;
  }
  Invalidate();
}

void TqxChessBrd::HighlightFocused(TColor Color, bool Merged, bool KeepMerge) {
  for (auto& file : Squares)
    for (TSquareInfo& s : file)
      if (s.Focused) {
        s.HighLighted = true;
        s.HLColor = Color;
        if (!KeepMerge) s.Merged = Merged;
      }
  Invalidate();
}

namespace {
// Sets the same values a fresh TSquareInfo has, so the colour of an unhighlighted square is white
// again.
void ClearMark(TSquareInfo& s) {
  s.HighLighted = false;
  s.HLColor = clWhite;
  s.Merged = false;
}
}  // namespace

void TqxChessBrd::ClearHighlight(const TPoint& Sq) {
  if (OnBoard(Sq)) ClearMark(Squares[Sq.X][Sq.Y]);
  Invalidate();
}

void TqxChessBrd::ClearFocusedHighlights() {
  for (auto& file : Squares)
    for (TSquareInfo& s : file)
      if (s.Focused) ClearMark(s);
  Invalidate();
}

void TqxChessBrd::ClearAllHighlights() {
  for (auto& file : Squares)
    for (TSquareInfo& s : file) ClearMark(s);
  Invalidate();
}

// Merged only changes how a highlight is drawn, so unhighlighted squares are left as they are.
void TqxChessBrd::SetMerged(const TPoint& Sq, bool Value) {
  if (!OnBoard(Sq) || !Squares[Sq.X][Sq.Y].HighLighted) return;
  Squares[Sq.X][Sq.Y].Merged = Value;
  Invalidate();
}

void TqxChessBrd::SetFocusedMerged(bool Value) {
  for (auto& file : Squares)
    for (TSquareInfo& s : file)
      if (s.Focused && s.HighLighted) s.Merged = Value;
  Invalidate();
}

// ---- Update bracket and reset ----

void TqxChessBrd::BeginUpdate() { UpdateLock = true; }

// There is no nesting: the first EndUpdate unlocks and gives one repaint for everything changed
// within the bracket.
void TqxChessBrd::EndUpdate() {
  UpdateLock = false;
  Invalidate();
}

void TqxChessBrd::Redraw() { Invalidate(); }

// The guard calls EndUpdate on every exit, including when a setter throws, so the board is never
// left locked. Setters whose value is unchanged do nothing.
void TqxChessBrd::ResetSettings() {
  BeginUpdate();
  struct EndGuard {
    TqxChessBrd* b;
    ~EndGuard() { b->EndUpdate(); }
  } guard{this};

  UnfocusAll();
  ClearAllHighlights();
  SetStartPosition();

  FBorder->Clear();
  FBorder->Add(kDefaultRing);

  SetCoordenateOrientation(CoordBit(East) | CoordBit(South));
  SetCoordenateBackColor(clBtnFace);
  SetCoordenateInCapitals(false);

  SetFont(DefaultFont());

  SetPieceStyle(psSmartReg);
  SetView(vwWhiteUnder);
  SetGridLineWidth(0);
  SetGridLineColor(clBlack);
  SetLightShading(shNone);
  SetDarkShading(shNone);
  // Passing nullptr empties the picture and does not throw.
  SetLightSquareBitmap(nullptr);
  SetDarkSquareBitmap(nullptr);
  SetLightSquareAutoFit(false);
  SetDarkSquareAutoFit(false);
  SetLightShadingColor(clBlack);
  SetDarkShadingColor(clBlack);
  SetLightSquares(0xFFFFFF);
  SetDarkSquares(0xC0C0C0);
  SetSquareSize(36);
}

// ---- Square pictures ----

bool TqxChessBrd::DarkSquareBitmapEmpty() const { return FDarkSquareBitmap->Empty(); }
bool TqxChessBrd::LightSquareBitmapEmpty() const { return FLightSquareBitmap->Empty(); }

// The size check comes before any change, so a refused picture leaves Target untouched. Copying
// into the existing bitmap, rather than swapping the pointer, keeps references from the getters
// valid. The equality test skips copying a bitmap onto itself. The counter goes up on every call,
// so a fitted copy recorded under an older count no longer matches.
void TqxChessBrd::SetSquareBitmap(std::shared_ptr<TBitmap>& Target, const TBitmap* Source) {
  if (Source && !SquarePictureBound.Allows(Source->Width(), Source->Height()))
    throw EInvalidGraphicOperation(SquarePictureBound.TooLargeText("square picture"));
  if (!Source) *Target = TBitmap();
  else if (Source != Target.get()) *Target = *Source;
  ++FSquarePictureChanges;
}

#pragma once
// The chess board control: the 64 squares of the diagram (piece code, selection, highlight), the display
// settings (square size, piece set, colours, square pictures, shading, grid, border rings, coordinate strips,
// view), its events, the square operations, the diagram file and the text forms of a position.
//
// The board is a plain object, not a widget. A widget wrapper shows it: it connects OnInvalidate (the
// board asks to be painted again), calls Paint, and feeds mouse and drag input to MouseDown, DragOver,
// DragDrop and DragCanceled. Left, Top, Width and Height are the control's bounds as the wrapper places it;
// every render sets Width and Height to the size of the rendered diagram.
//
// Source files: QXChessBrd.cpp (model and square operations), QXChessBrdFile.cpp (diagram file),
// QXChessBrdText.cpp (text forms), QXChessBrdPaint.cpp (rendering and piece images),
// QXChessBrdMouse.cpp (mouse input and dragging), QXChessBrdAnim.cpp (move animation).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "board/Borders.h"
#include "board/HeaderFooter.h"
#include "chess/BoardMove.h"
#include "helpers/Settings.h"
#include "platform/Color.h"
#include "platform/Files.h"
#include "platform/Geometry.h"
#include "platform/qt/Graphics.h"

class TqxChessBrd;

// Piece codes of a square.
constexpr int pcEmpty = 0;
constexpr int pcWhiteKing = 1, pcWhiteQueen = 2, pcWhiteBishop = 3, pcWhiteKnight = 4, pcWhiteRook = 5, pcWhitePawn = 6;
constexpr int pcBlackKing = 7, pcBlackQueen = 8, pcBlackBishop = 9, pcBlackKnight = 10, pcBlackRook = 11,
              pcBlackPawn = 12;
constexpr int pcWhiteCross = 13, pcWhiteDot = 14, pcBlackCross = 15, pcBlackDot = 16;
constexpr int pcMaxCode = 16;

enum TShading : uint8_t { shNone, shHorizontal, shVertical, shDiagonalLR, shDiagonalRL };
enum TCoords : uint8_t { North, West, East, South };
// A set of TCoords: bit 0 North, bit 1 West, bit 2 East, bit 3 South.
using TCoordenateOrientation = uint8_t;
constexpr TCoordenateOrientation CoordBit(TCoords c) { return TCoordenateOrientation(1u << unsigned(c)); }
enum TPieceStyle : uint8_t { psSmartReg, psHastings, psLinares };
enum TPieceSize : uint8_t { pzSmall, pzLarge };
enum TView : uint8_t { vwWhiteUnder, vwBlackUnder };
// The edge of a square in pixels: an even value 32..64 (construction and the defaults use 36).
using TSquareSize = int;
constexpr int MinSquareSize = 32;
constexpr int MaxSquareSize = 64;
constexpr int MaxGridLineWidth = 8;
constexpr int MaxFontSize = 72;

// Mouse input as the widget wrapper reports it.
enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode { dmManual, dmAutomatic };

// The coordinate font of the board: name, size in points, colour, style bits (fsBold, fsItalic, fsUnderline,
// fsStrikeOut) and character set. A board starts with "MS Sans Serif", 12 points, black, bold, the default
// character set.
using TBoardFont = TFont;

// One square of the board. Its byte layout is also the squares record of the diagram file.
struct TSquareInfo {
  int32_t Piece = 0;     // piece code 0..16
  bool IsLight = false;  // file + rank odd (a1 is dark)
  TRect Rect;            // pixel rectangle in the last rendered diagram (Right, Bottom exclusive)
  bool Focused = false;  // selected
  bool HighLighted = false;
  TColor HLColor = clWhite;  // white while no highlight is set
  bool Merged = false;       // highlight ANDed with the square's background instead of covering it
  bool operator==(const TSquareInfo&) const = default;
};

// The diagram file's own error ("Invalid diagram file.").
class EZDGFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TqxChessBrd {
 public:
  using TNotifyEvent = std::function<void(TqxChessBrd* Sender)>;
  using TMoveEvent = std::function<void(TqxChessBrd* Sender, TPoint Source, TPoint Destination, int Piece)>;
  using TPromotionEvent = std::function<void(TqxChessBrd* Sender, int& PromPiece, bool& Cancel)>;
  using TResizeEvent =
      std::function<void(TqxChessBrd* Sender, int NewWidth, int NewHeight, int DeltaWidth, int DeltaHeight)>;
  using TSquareClickEvent = std::function<void(TqxChessBrd* Sender, TPoint Square, bool Focused, bool HighLighted,
                                               bool Merged, int Piece, int X, int Y)>;
  using TMouseEvent = std::function<void(TqxChessBrd* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
  using TMouseMoveEvent = std::function<void(TqxChessBrd* Sender, TShiftState Shift, int X, int Y)>;
  using TDragOverEvent =
      std::function<void(TqxChessBrd* Sender, void* Source, int X, int Y, TDragState State, bool& Accept)>;
  using TDragDropEvent = std::function<void(TqxChessBrd* Sender, void* Source, int X, int Y)>;
  using TEndDragEvent = std::function<void(TqxChessBrd* Sender, void* Target, int X, int Y)>;
  using TStartDragEvent = std::function<void(TqxChessBrd* Sender)>;

  TqxChessBrd();
  virtual ~TqxChessBrd();
  TqxChessBrd(const TqxChessBrd&) = delete;
  TqxChessBrd& operator=(const TqxChessBrd&) = delete;

  // ---- Fields (in the board's order) ----
  // Piece images: 17 images of SquareSize × SquareSize each, indexed by piece code (0 the empty square).
  std::shared_ptr<TImageList> PieceImages, LightShadedImages, DarkShadedImages;
  // The whole rendered diagram, the work bitmap of one square, the work bitmap of the highlight colour.
  std::shared_ptr<TBitmap> DiagramBitmap, SquareBitmap, HighlightBitmap;
  // [file][rank], both 0..7.
  TSquareInfo Squares[8][8];
  // Drag state: the source square's record when the drag started, the source square, and whether Shift was
  // held (copy instead of move).
  TSquareInfo DragSquare;
  TPoint DragFrom;
  bool DragCopy = false;
  bool DragPending = false;      // a press armed a drag that starts once the pointer moves far enough
  bool DragImageActive = false;  // the drag image is shown
  bool Animating = false;        // an animation runs (guards against re-entry while it pumps messages)
  bool Dragging = false;         // a drag runs: from the first DragOver to the drop or the cancel
  bool DragAccepted = false;     // the last DragOver accepted the drop
  bool DragInside = false;       // the pointer was over the board at the last DragOver
  bool ClickPending = false;     // a left press whose release inside the board, without a drag, is a click
  TPoint DragPressPoint;         // where the press that armed the drag happened
  // How far the pointer must move with the button held before an armed drag begins.
  int DragThreshold = 5;

  // ---- Repaint hook and the control's surface ----
  // Called for every repaint request (the control invalidates itself); the widget wrapper connects it.
  std::function<void()> OnInvalidate;
  // Called when Left, Top, Width or Height changed.
  std::function<void()> OnBoundsChange;
  // Draws a bitmap straight onto the control's surface at (X, Y), outside a paint (drag feedback, frames
  // of a move animation); the widget wrapper connects it.
  std::function<void(const TBitmap& Bitmap, int X, int Y)> OnPaintDirect;
  // Drag image feedback on the parent window, in the parent's client coordinates: the image (its magenta
  // pixels transparent) with its hot spot, then every position, then the end of the drag.
  std::function<void(const TBitmap& Image, TPoint HotSpot)> OnDragImageBegin;
  std::function<void(int X, int Y)> OnDragImageMove;
  std::function<void()> OnDragImageEnd;
  void Invalidate();
  bool GetUpdateLock() const { return UpdateLock; }

  // ---- Published properties ----
  bool GetAnimate() const { return FAnimate; }
  void SetAnimate(bool v);
  int GetAnimationSpeed() const { return FAnimationSpeed; }
  void SetAnimationSpeed(int v);
  // The list belongs to the board; change it through its own methods.
  TBorderArray& GetBorder() { return *FBorder; }
  const TBorderArray& GetBorder() const { return *FBorder; }
  TColor GetDarkSquares() const { return FDarkSquares; }
  void SetDarkSquares(TColor v);
  TColor GetLightSquares() const { return FLightSquares; }
  void SetLightSquares(TColor v);
  TColor GetCoordenateBackColor() const { return FCoordenateBackColor; }
  void SetCoordenateBackColor(TColor v);
  bool GetCoordenateInCapitals() const { return FCoordenateInCapitals; }
  void SetCoordenateInCapitals(bool v);
  TCoordenateOrientation GetCoordenateOrientation() const { return FCoordenateOrientation; }
  void SetCoordenateOrientation(TCoordenateOrientation v);  // bits above 3 are dropped
  TShading GetDarkShading() const { return FDarkShading; }
  void SetDarkShading(TShading v);
  TShading GetLightShading() const { return FLightShading; }
  void SetLightShading(TShading v);
  TColor GetDarkShadingColor() const { return FDarkShadingColor; }
  void SetDarkShadingColor(TColor v);
  TColor GetLightShadingColor() const { return FLightShadingColor; }
  void SetLightShadingColor(TColor v);
  // The square pictures: never null; an empty bitmap when no picture is set. The setters copy the given
  // picture (nullptr empties it) and always repaint. A picture above MaxSquarePictureEdge pixels per edge
  // or MaxSquarePicturePixels pixels is refused (EInvalidGraphicOperation, nothing changes), as the diagram
  // reader refuses it, so that every diagram that saves also loads.
  const TBitmap& GetDarkSquareBitmap() const { return *FDarkSquareBitmap; }
  void SetDarkSquareBitmap(const TBitmap* v);
  const TBitmap& GetLightSquareBitmap() const { return *FLightSquareBitmap; }
  void SetLightSquareBitmap(const TBitmap* v);
  static constexpr int MaxSquarePictureEdge = 4096;
  static constexpr int64_t MaxSquarePicturePixels = int64_t(16) << 20;
  // The same bound for the picture readers, which refuse a larger picture from its header.
  static constexpr TPictureBound SquarePictureBound{MaxSquarePictureEdge, MaxSquarePicturePixels};
  bool DarkSquareBitmapEmpty() const;
  bool LightSquareBitmapEmpty() const;
  bool GetDarkSquareAutoFit() const { return FDarkSquareAutoFit; }
  void SetDarkSquareAutoFit(bool v);
  bool GetLightSquareAutoFit() const { return FLightSquareAutoFit; }
  void SetLightSquareAutoFit(bool v);
  TColor GetGridLineColor() const { return FGridLineColor; }
  void SetGridLineColor(TColor v);
  int GetGridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int v);  // negative values and values above 8 are ignored
  bool GetMove() const { return FMove; }
  void SetMove(bool v);
  TPieceSize GetPieceSize() const { return FPieceSize; }  // set only by the diagram file reader
  TPieceStyle GetPieceStyle() const { return FPieceStyle; }
  void SetPieceStyle(TPieceStyle v);
  TSquareSize GetSquareSize() const { return FSquareSize; }
  void SetSquareSize(TSquareSize v);  // a value that TakesSquareSize refuses is ignored
  // An even value within MinSquareSize..MaxSquareSize.
  static constexpr bool TakesSquareSize(int v) { return v >= MinSquareSize && v <= MaxSquareSize && v % 2 == 0; }
  TView GetView() const { return FView; }
  void SetView(TView v);
  // The coordinate font; a write that changes it repaints. Sizes are kept within 0..72, styles to 4 bits.
  const TBoardFont& GetFont() const { return FFont; }
  void SetFont(const TBoardFont& v);
  // "MS Sans Serif", 12 points, black, bold, default character set.
  static TBoardFont DefaultFont();

  // Inherited control properties.
  int GetLeft() const { return FLeft; }
  int GetTop() const { return FTop; }
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  void SetBounds(int left, int top, int width, int height);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool v);
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }
  int GetDragCursor() const { return FDragCursor; }
  void SetDragCursor(int v) { FDragCursor = v; }
  TDragMode GetDragMode() const { return FDragMode; }
  void SetDragMode(TDragMode v) { FDragMode = v; }

  // ---- Events (an empty function is an unassigned event) ----
  TNotifyEvent OnFocusChange;
  TMoveEvent OnMove;
  TNotifyEvent OnPieceStyleChange;
  TPromotionEvent OnPromotion;
  TResizeEvent OnResize;
  TSquareClickEvent OnRightClick;
  TSquareClickEvent OnLeftClick;
  // Inherited control events.
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TDragDropEvent OnDragDrop;
  TDragOverEvent OnDragOver;
  TEndDragEvent OnEndDrag;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TStartDragEvent OnStartDrag;

  // ---- Selection ----
  void ToggleFocus(const TPoint& Sq);
  bool IsFocused(const TPoint& Sq) const;
  void FocusAll();
  void UnfocusAll();
  int FocusedCount() const;
  bool FocusedSamePiece() const;
  int FocusedPiece() const;
  bool FocusedAllEmpty() const;
  bool NoFocusedHighlighted() const;
  bool AllFocusedMerged() const;
  bool AllFocusedUnmerged() const;

  // ---- Pieces ----
  void SetPiece(int File, int Rank, int Piece);
  int PieceAt(const TPoint& Sq) const;  // crosses and dots read as 0
  void SetFocusedPiece(int Piece);
  void ClearPieces();
  void ClearSquare(const TPoint& Sq);
  void SwapPieceColour(const TPoint& Sq);
  void SwapFocusedColours();
  void SetStartPosition();
  bool IsEmpty() const;
  bool FindPiece(int Piece, TPoint& Sq) const;

  // ---- Highlights ----
  void HighlightSquare(TColor Color, bool Merged, bool KeepMerge, const TPoint& Sq);
  void HighlightFocused(TColor Color, bool Merged, bool KeepMerge);
  void ClearHighlight(const TPoint& Sq);
  void ClearFocusedHighlights();
  void ClearAllHighlights();
  void SetMerged(const TPoint& Sq, bool Value);
  void SetFocusedMerged(bool Value);

  // ---- Update bracket and reset ----
  void BeginUpdate();
  void EndUpdate();
  void Redraw();
  void ResetSettings();

  // ---- Diagram file (QXChessBrdFile.cpp) ----
  // Writes the board with the header and footer as a complete diagram file, atomically. File errors raise
  // platform::EInOutError; a file that is no longer what Expected stamps is left alone (platform::EFileChanged,
  // see WriteFileAtomic). Returns the stamp of what was written.
  platform::TFileStamp SaveToFile(const std::string& FileName, uint16_t Version, const THeaderFooterInfo& Header,
                                  const THeaderFooterInfo& Footer,
                                  const platform::TFileStamp& Expected = platform::TFileStamp());
  // Reads a diagram file. False without a message when the file does not exist; false after one message
  // box when it cannot be read or is not a valid diagram, and then the board, Header and Footer are as they
  // were. True when the whole file was read and applied; then Read (when given) stamps what was read.
  bool LoadFromFile(const std::string& FileName, THeaderFooterInfo& Header, THeaderFooterInfo& Footer,
                    platform::TFileStamp* Read = nullptr);
  // The file image that SaveToFile writes.
  std::string SaveToBytes(uint16_t Version, const THeaderFooterInfo& Header, const THeaderFooterInfo& Footer) const;
  // Reads a file image; raises EZDGFileError (or the bitmap reader's error) before anything is applied.
  void LoadFromBytes(const std::string& Data, THeaderFooterInfo& Header, THeaderFooterInfo& Footer);

  // ---- Text forms (QXChessBrdText.cpp); none of them repaints ----
  void GetFENPlacement(std::string& S) const;
  bool SetPlacementFromFEN(const std::string& Text);
  void GetSetupText(std::string& S) const;
  bool SetPlacementFromSetup(const std::string& Text);
  void GetBoardText(std::string& S) const;
  static std::string SquareName(const TPoint& Sq);

  // ---- Rendering and piece images (QXChessBrdPaint.cpp) ----
  // Nothing while the update lock is set; otherwise RenderBoard, then DiagramBitmap onto Canvas at (0, 0).
  void Paint(TCanvas& Canvas);
  // RenderBoard, then DiagramBitmap onto Bitmap at (X, Y).
  void DrawTo(TBitmap& Bitmap, int X, int Y);
  // Piece image of code 1..16 placed so the 32 × 32 artwork lands at (0, 0) of Bitmap.
  void DrawPieceGlyph(int Piece, TBitmap& Bitmap);
  // Rebuilds the three image lists for the square size, piece set and shadings.
  virtual void BuildPieceImages();
  // Draws one square at its stored Rect.
  void DrawSquare(TCanvas& Canvas, const TPoint& Sq);
  // Renders the whole diagram into DiagramBitmap, rewrites every square's Rect and sizes the control.
  void RenderBoard();

  // ---- Mouse input and dragging (QXChessBrdMouse.cpp) ----
  void SquareAt(int X, int Y, TPoint& Sq) const;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseMove(TShiftState Shift, int X, int Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void Click();
  void DragOver(void* Source, int X, int Y, TDragState State, bool& Accept);
  void DragDrop(void* Source, int X, int Y);
  void DragCanceled();
  // Ends a running drag as cancelled (Escape); nothing when no drag runs.
  void CancelDrag();

  // ---- Move animation (QXChessBrdAnim.cpp) ----
  void AnimateMove(const TBoardMove& Move);
  void AnimateMoveBack(const TBoardMove& Move, int CapturedPiece);
  // Alive while the board exists; code that pumps messages keeps a weak copy to notice its destruction.
  std::weak_ptr<void> LifeToken() const { return FLifeToken; }

 protected:
  // Render helpers (QXChessBrdPaint.cpp).
  void CreateRenderObjects();  // DiagramBitmap, SquareBitmap, HighlightBitmap and the three image lists
  void DrawPlainSquare(TCanvas& Canvas, const TPoint& Sq);
  void DrawShadedSquare(TCanvas& Canvas, const TPoint& Sq);
  void PrepareSquareBackground(bool Light);
  void ApplyHighlight(TColor Color, bool Merged);
  void DrawFocusFrame(TCanvas& Canvas, int Left, int Top);
  void DrawShadingHatch(TBitmap& Image, TColor Key, TShading Shading);
  void HatchLine(TBitmap& Image, const TBitmap& Original, TColor Key, TPoint Start, int dx, int dy);
  void FillWorkBitmap(TBitmap& Image, TColor Color);

  // Diagram file helpers (QXChessBrdFile.cpp).
  friend class TDiagramReader;
  void SetPieceSize(TPieceSize v) { FPieceSize = v; }
  void SetSquareBitmap(std::shared_ptr<TBitmap>& Target, const TBitmap* Source);

 private:
  void InitSquares();
  bool OnBoard(const TPoint& Sq) const { return Sq.X >= 0 && Sq.X < 8 && Sq.Y >= 0 && Sq.Y < 8; }
  // Mouse and animation helpers (QXChessBrdMouse.cpp, QXChessBrdAnim.cpp).
  void RedrawSquareDirect(const TPoint& Sq);
  void EndDragImage();
  TRect BoardArea() const;
  void SlidePiece(TBitmap& Temp, const TRect& Area, int Piece, const TPoint& From, const TPoint& To, bool Forward,
                  const std::weak_ptr<void>& Alive);
  // Renders the diagram and slides Piece from one square to another; false when the board was destroyed
  // while messages were handled.
  bool Slide(int Piece, const TPoint& From, const TPoint& To, bool Forward);
  std::shared_ptr<void> FLifeToken = std::make_shared<int>(0);

  // Property values, in the board's order.
  bool FAnimate = false;
  int FAnimationSpeed = settings::AnimationSpeed.Default;
  std::unique_ptr<TBorderArray> FBorder;
  TColor FDarkSquares = 0xC0C0C0;
  TColor FLightSquares = 0xFFFFFF;
  TColor FCoordenateBackColor = clWhite;
  bool FCoordenateInCapitals = false;
  TCoordenateOrientation FCoordenateOrientation = CoordBit(East) | CoordBit(South);
  TShading FDarkShading = shNone;
  TShading FLightShading = shNone;
  TColor FDarkShadingColor = clBlack;
  TColor FLightShadingColor = clBlack;
  std::shared_ptr<TBitmap> FDarkSquareBitmap;
  std::shared_ptr<TBitmap> FLightSquareBitmap;
  // Counts the changes of the square pictures. A picture fitted to the square is shrunk once for each
  // picture and square size and kept here (dark 0, light 1), not again for every square of every render.
  uint64_t FSquarePictureChanges = 0;
  struct TFittedPicture {
    uint64_t Changes = 0;
    TBitmap Image;
  } FFittedPicture[2];
  bool FDarkSquareAutoFit = false;
  bool FLightSquareAutoFit = false;
  TColor FGridLineColor = clBlack;
  int FGridLineWidth = 0;
  bool FMove = true;
  TPieceSize FPieceSize = pzSmall;
  TSquareSize FSquareSize = 36;
  TPieceStyle FPieceStyle = psSmartReg;
  TView FView = vwWhiteUnder;
  TBoardFont FFont;

  // Painting does nothing while set (BeginUpdate .. EndUpdate; no nesting count).
  bool UpdateLock = false;

  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FShowHint = false;
  int FDragCursor = 0;
  TDragMode FDragMode = dmManual;
};

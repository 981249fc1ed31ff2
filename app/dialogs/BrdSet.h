#pragma once
// The board settings dialog: border rings, coordinates, highlight presets, piece set, grid lines,
// orientation, square size, and for light and dark squares their colour, hatching and background picture,
// on five pages. The controls are the working state: nothing reaches the board, the settings or the settings
// store before Apply; each Apply is one undo step; the dialog stays open until Cancel.
#include <QDialog>
#include <QFileDialog>
#include <string>

#include "platform/qt/Graphics.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TBvlImage;
class TColorButton;
class TExampleImage;
class IMainWindow;

// The name of a free temporary copy of a square picture: folder + "/" + "lback" (light) or "dback" (dark) +
// three digits 001..999 + ".bmp", the first that does not exist; "" when all 999 exist.
std::string UniqueBackgroundFileName(bool light, const std::string& folder);

// The size a picture of Width × Height shrinks to: the smaller side 64, the other in proportion, rounded up.
void ShrunkSize(int width, int height, int& newWidth, int& newHeight);
// Pictures of at least this many pixels bring the shrink question.
constexpr long long ShrinkQuestionPixels = 40000;

// The quotations of the Miscellaneous page.
struct TQuotation {
  const char* Text;
  const char* Author;
};
constexpr int QuotationCount = 28;
extern const TQuotation Quotations[QuotationCount];

// One owner-drawn item of a shading list, drawn on Canvas in Rect (item 0 "None" .. 4 "Diagonal 2"; items
// below 0 are not drawn). Back is the item's background, ListColor the list's colour, Pen the hatch and
// frame colour.
void DrawShadingItem(TCanvas& canvas, int index, const TRect& rect, const std::string& text, TColor back,
                     TColor listColor, TColor pen);

class TfrmBrdSettings : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmBrdSettings(IMainWindow& main);  // FormCreate
  ~TfrmBrdSettings() override;

  void FormShow();
  void FormPaint() { DrawCoordinateExample(); }
  void SetControls();
  void btnApplyClick();
  void btnDefaultClick();
  void btnCancelClick();
  void btnHelpClick();
  void btnAddClick();
  void btnRemoveClick();
  void btnFontChangeClick();
  void btnChangeLSClick() { ChangePicture(true); }
  void btnChangeDSClick() { ChangePicture(false); }
  void chkLSImageClick() { ImageBoxClick(true); }
  void chkDSImageClick() { ImageBoxClick(false); }
  void chkStretchLightClick();
  void chkStretchDarkClick();
  void chkCapitalsClick();  // also the four edge boxes
  void cbtnBackColorColorChange();
  void cbtnFontColorColorChange();
  void SetChanged();  // every other change handler

  // State.
  bool Changed = false;
  bool Loading = true;
  TFont ExampleFont;  // the coordinate example's font
  int QuoteIndex = -1;

  // Borders page.
  QTabWidget* PageControl1 = nullptr;
  QWidget *tsBorders = nullptr, *tsCoordinates = nullptr, *tsHighlighting = nullptr, *tsMisc = nullptr,
          *tsSquares = nullptr;
  QGroupBox* gpbBorder[6] = {};
  TColorButton* ColorButton[6] = {};
  QSpinBox* udwBorderWidth[6] = {};
  QPushButton *btnAdd = nullptr, *btnRemove = nullptr;
  // Coordinates page.
  QCheckBox *chkNorth = nullptr, *chkWest = nullptr, *chkEast = nullptr, *chkSouth = nullptr, *chkCapitals = nullptr;
  QPushButton* btnFontChange = nullptr;
  TColorButton *cbtnFontColor = nullptr, *cbtnBackColor = nullptr;
  QFrame* bvlFontExample = nullptr;
  TExampleImage* imgExample = nullptr;
  // Highlighting page.
  TColorButton* cbtnHLColor[4] = {};
  QCheckBox* chkHLMerge[4] = {};
  QLabel* lblHLExamples = nullptr;
  QFrame* bvlHLExamples = nullptr;
  TExampleImage* imgHLExample[2] = {};
  // Miscellaneous page.
  QGroupBox *gpbPieceStyle = nullptr, *gpbGridLine = nullptr, *gpbOrientation = nullptr;
  QRadioButton *rbtSmart = nullptr, *rbtHastings = nullptr, *rbtLinares = nullptr;
  TExampleImage* imgPieceStyle[3] = {};
  QSpinBox* udwGridLineWidth = nullptr;
  TColorButton* cbtnGridLineColor = nullptr;
  QRadioButton *rbtWhiteUnder = nullptr, *rbtBlackUnder = nullptr;
  TExampleImage* imgOrientation = nullptr;
  QLabel *lblQuote = nullptr, *lblQuotee = nullptr;
  // Squares page.
  QSpinBox* udwSquareSize = nullptr;
  QComboBox *cmbLightShading = nullptr, *cmbDarkShading = nullptr;
  TColorButton *cbtnLightShadingColor = nullptr, *cbtnDarkShadingColor = nullptr, *cbtnLightSquareColor = nullptr,
               *cbtnDarkSquareColor = nullptr;
  QCheckBox *chkLSImage = nullptr, *chkDSImage = nullptr, *chkStretchLight = nullptr, *chkStretchDark = nullptr;
  QPushButton *btnChangeLS = nullptr, *btnChangeDS = nullptr;
  TBvlImage *bviLightSquare = nullptr, *bviDarkSquare = nullptr;
  // Form buttons.
  QPushButton *btnDefault = nullptr, *btnCancel = nullptr, *btnApply = nullptr, *btnHelp = nullptr;
  QFileDialog* OpenPictureDialog1 = nullptr;

  int CountVisibleBorders() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildBordersPage();
  void BuildCoordinatesPage();
  void BuildHighlightingPage();
  void BuildMiscPage();
  void BuildSquaresPage();
  void LoadSamplePictures();
  void DrawCoordinateExample();
  void BordersToControls();
  void ShowNextBorder();
  void HideLastBorder();
  void UpdateBorderButtons();
  // Asks whether a big picture should be shrunk and replaces it by the shrunk one on Yes.
  void ShrinkIfBig(TBitmap& bitmap);
  // The shrink question for a picture of Width × Height (none below ShrinkQuestionPixels); on Yes true,
  // with the size it shrinks to.
  bool AskShrink(int width, int height, int& newWidth, int& newHeight);
  // Replaces the bitmap by its picture stretched to Width × Height.
  void ShrinkTo(TBitmap& bitmap, int width, int height);
  // Reads a chosen BMP or JPEG file within the square pictures' bound, asking the shrink question;
  // raises EPictureTooLarge beyond the bound, EInvalidGraphic for anything that is no picture.
  void LoadSquarePicture(const std::string& path, TBitmap& bitmap);
  void SaveHighlightPresets();
  void ChangePicture(bool light);
  void ImageBoxClick(bool light);
  void SetPreviewFromBoard(bool light);

  IMainWindow& Main;
};

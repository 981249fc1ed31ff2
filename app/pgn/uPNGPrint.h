#pragma once
// The game-print layout (move layout and the two fonts) and its dialog, "PGN Print Layout".
#include <QDialog>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// A font as the layout keeps it: face name, size in points, style bits (1 bold, 2 italic, 4 underline,
// 8 strike-out).
struct TMyFont {
  std::string Name;
  int Size = 0;
  unsigned Style = 0;
  bool operator==(const TMyFont&) const = default;
};

// How a game is printed: the moves as running text (0), one grid row per line (1) or in three columns (2).
struct TLayout {
  int Layout = 0;
  TMyFont HeaderFont{"Arial", 14, 0};
  TMyFont BodyFont{"Arial", 12, 0};
  bool operator==(const TLayout&) const = default;
};

// Reads the layout from the store; missing and invalid values get their defaults, written back at once.
void ReadPrintLayout(TLayout& layout);
// Writes all seven values.
void WritePrintLayout(const TLayout& layout);

class TfrmPGNPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPGNPrint(QWidget* parent = nullptr);

  // True when OK closed the dialog.
  bool Accepted = false;

  // Puts the layout into the controls and takes it back.
  void SetLayout(const TLayout& layout);
  TLayout GetLayout() const;
  // The shared handler of both font buttons: the font dialog starts at the button's font.
  void FontButtonClick(QPushButton* button);

  QGroupBox* gpbLayout = nullptr;
  QGroupBox* gpbFonts = nullptr;
  QLabel* imgLayout[3] = {};
  QRadioButton* rbtLayout[3] = {};
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* btnHeaderFont = nullptr;
  QPushButton* btnBodyFont = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SetButtonFont(QPushButton* button, const TMyFont& font);
  TMyFont ButtonFont(const QPushButton* button) const;
  void PlacePictures();
  TMyFont fonts_[2];  // header, body: the buttons' fonts as chosen
};

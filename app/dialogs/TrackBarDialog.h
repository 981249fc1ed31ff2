#pragma once
// The layout shared by the small settings dialogs of one value (animation speed, JPEG quality): a group with a
// track bar, "low" and "high" under its ends and the value between them, then Defaults, Cancel and Apply
// (Apply the default button, disabled until a change). The dialog's size is fixed to its contents.
#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;

struct TTrackBarDialogParts {
  QSlider* TrackBar = nullptr;
  QLabel* Value = nullptr;
  QPushButton* Defaults = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* Apply = nullptr;
};

// Builds the dialog: its object name and title, the group caption, the bar's range, page step and tick
// interval, and the value label's object name.
TTrackBarDialogParts BuildTrackBarDialog(QDialog& dialog, const char* objectName, const char* title,
                                         const char* group, int minimum, int maximum, int pageStep, int tickInterval,
                                         const char* valueName);

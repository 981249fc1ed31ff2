#pragma once
// The small settings dialogs of one value (animation speed, JPEG quality): a group with a track bar, "low" and
// "high" under its ends and the value between them, then Defaults, Cancel and Apply (Apply the default button,
// disabled until a change). The dialog's size is fixed to its contents. Each show the program makes puts the
// bar at the setting's value (a show by the window manager, after a minimise, keeps what the user set); Apply
// writes the value to its settings field and to the store, where the key is opened only when it exists.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "helpers/Settings.h"

class QLabel;
class QPushButton;
class QSlider;

struct TTrackBarSetting {
  const char* ObjectName;  // the dialog's object name
  const char* Title;
  const char* Group;      // the group's caption
  const char* ValueName;  // the value label's object name
  int HelpContext;
  TIntSetting Setting;  // the value's name in the store, the bar's range and the Defaults button's value
  int PageStep, TickInterval;
  int32_t* Field;                         // the setting in the settings records
  const char* Key;                        // the store's key that holds it, opened only when it exists
  std::function<void(int)> Applied = {};  // what else takes a new value; may be empty
};

class TTrackBarDialog : public QDialog {
  Q_OBJECT
 public:
  TTrackBarDialog(TTrackBarSetting setting, QWidget* parent);

  void FormShow();
  void TrackBar1Change(int position);
  void btnDefaultsClick();
  void btnApplyClick();

  QSlider* TrackBar1 = nullptr;
  QLabel* lblValue = nullptr;
  QPushButton* btnDefaults = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TTrackBarSetting setting_;
  bool loading_ = false;  // the bar is being set to the setting's value, which is no change
};

#pragma once
// The hourglass pointer for the length of a command: shown when made, the earlier pointer back when it goes
// (also when the command ends with an error).
#include <QApplication>

struct HourGlass {
  HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~HourGlass() { QApplication::restoreOverrideCursor(); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;
};

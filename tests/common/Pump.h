#pragma once
// Delivers what has been posted and what the event loop has waiting, a few rounds over, so that what a show,
// a click or a zero timer does has happened when a test looks.
#include <QCoreApplication>

inline void Pump(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

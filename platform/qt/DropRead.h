#pragma once
// Drops from other programs onto the program's windows (the board, the text fields, the colour wells of the
// colour dialog). Qt reads a dragged value from the program it comes from whenever a drop target looks at
// it, with the event loop standing for as long as that program takes; a program that never hands its data
// over would freeze everything at each move of the pointer. Here, while such a drag moves, the targets see
// the types on offer and nothing else (a value looked at is a stand-in). Only a drop that a target takes is
// read, and of it only the value that target looks at, through the clipboard service's bounded reader, at the
// time the drop message carried (a drag source serves only the drop it knows by that time); a program that does
// not answer is reported, and a value it refuses is no drop taken. A drop that no target takes asks the
// program for nothing.
#include <functional>

class QMimeData;

namespace platform {

// Installs the drop reading for every widget of the application; NoAnswer tells the user that the program a
// dropped thing came from did not hand it over. A second call only replaces NoAnswer.
void InstallDropReading(std::function<void()> noAnswer);

// Whether Data is the stand-in for a drag from another program that is still moving: its types are the
// offered ones, its values are not the dragged ones.
bool OffersTypesOnly(const QMimeData* data);

}  // namespace platform

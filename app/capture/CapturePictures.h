#pragma once
// The pictures of both capture dialogs: the destination picture that shows whether the diagrams go to files
// or to the printer, and the program's icon at the head of the PGN capture's button column.
#include <QPixmap>

class QLabel;
class QWidget;

// The picture of a destination: a file or a printer, from the desktop's icon theme with the style's own
// icons as the fallback.
QPixmap CaptureDestinationPicture(const QWidget& dialog, bool printer);
// The program's icon, as the capture dialogs show it.
QPixmap CaptureIconPicture();
// A label for a picture: centred, at least the picture's size.
QLabel* NewPictureLabel(QWidget* parent, const char* name, const QPixmap& picture);

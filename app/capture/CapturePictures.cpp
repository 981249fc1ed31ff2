// The pictures of the capture dialogs.
#include "app/capture/CapturePictures.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QStyle>

namespace {
// Side of the pictures in pixels, also the smallest size NewPictureLabel gives a label.
constexpr int kSize = 32;
}

QPixmap CaptureDestinationPicture(const QWidget& dialog, bool printer) {
  // The theme icon by name when the desktop has one, otherwise the style's standard icon.
  const QIcon icon = printer ? QIcon::fromTheme("document-print", dialog.style()->standardIcon(QStyle::SP_ComputerIcon))
                             : QIcon::fromTheme("document-save", dialog.style()->standardIcon(QStyle::SP_FileIcon));
  return icon.pixmap(kSize, kSize);
}

QPixmap CaptureIconPicture() { return QIcon(":/icons/chess-dravik-32.png").pixmap(kSize, kSize); }

QLabel* NewPictureLabel(QWidget* parent, const char* name, const QPixmap& picture) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  l->setPixmap(picture);
  // expandedTo keeps the label at least 32 × 32 even when the picture is empty or smaller.
  l->setMinimumSize(picture.size().expandedTo(QSize(kSize, kSize)));
  return l;
}

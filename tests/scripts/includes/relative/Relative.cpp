// The chess rules reaching the board control and the Qt part of the platform by paths from their own folder.
#include <sys/stat.h>
#include <QtCore/QString>

#include "chess/Chess.h"
#include "../board/QXChessBrd.h"
#include "./platform/qt/Graphics.h"
#include "chess/../board/Borders.h"
#include "qt/Graphics.h"

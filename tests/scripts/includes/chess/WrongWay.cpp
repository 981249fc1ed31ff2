// The chess rules reaching up into the board control and the Qt part of the platform.
#include <string>
#include <QString>

#include "chess/Chess.h"
#include "helpers/strings.h"
#include "platform/Files.h"
#include "board/QXChessBrd.h"
#include "platform/qt/Graphics.h"

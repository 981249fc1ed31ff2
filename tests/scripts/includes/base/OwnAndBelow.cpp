// Includes of its own folder, of the rooms below the app folders and of the system only.
#include <QWidget>

#include "app/base/GenUtil.h"
#include "board/QXChessBrd.h"
#include "platform/Files.h"

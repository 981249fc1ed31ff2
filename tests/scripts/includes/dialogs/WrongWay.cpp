// A dialog that reaches up into the main window.
#include <QDialog>

#include "app/base/GenUtil.h"
#include "app/dialogs/Header.h"
#include "app/main/CDravik.h"

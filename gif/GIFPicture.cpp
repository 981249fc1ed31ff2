#include "gif/GIFPicture.h"

#include "platform/macos/InputSourceMutex.h"

std::mutex g_tisMutex;

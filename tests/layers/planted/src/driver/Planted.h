#pragma once

// A planted break of the layer rules: the driver reaching into the GUI's audio layer.
#include "driver/sys/AudioTypes.h"
#include "gui/audio/sys/CoreAudio.h"

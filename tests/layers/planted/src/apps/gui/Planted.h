#pragma once

// A planted break of the layer rules: product code including the simulator.
#include "standin/SimulatedComputer.h"

#pragma once

// A planted break of the layer rules: the client reaching into the server.
#include "server/Server.h"

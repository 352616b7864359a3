#pragma once

#include <mutex>

// Serialises every Text Input Source call of the core: copying the current sources, reading a
// source property, creating a source list, selecting a source. The macOS key state, the key
// layout resources and the application's keyboard-language code hold it around those calls
// only, never across key translation, logging, posting or sleeping.
extern std::mutex g_tisMutex;

#pragma once

#include <QString>

class QSettingsProxy;

// The element count of a stored array, entered for reading on the proxy.
// A hand-edited count can be any number; reading a few million empty
// elements would stall the program, so a count above maxElements is cut to
// it with a warning.
int beginReadStoredArray(QSettingsProxy &settings, const QString &name, int maxElements = 1000);

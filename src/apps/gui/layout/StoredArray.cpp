#include "gui/layout/StoredArray.h"

#include "settings/QSettingsProxy.h"

#include <QDebug>

#include <algorithm>

int beginReadStoredArray(QSettingsProxy &settings, const QString &name, int maxElements)
{
  const int stored = settings.beginReadArray(name);
  if (stored > maxElements) {
    qWarning().noquote() << "stored array" << name << "holds" << stored << "elements, reading the first"
                         << maxElements;
  }
  return std::clamp(stored, 0, maxElements);
}

#pragma once

#include <QString>

// The version the GUI program shows and greets the core program and the background service with.
namespace brimlock::gui {

// The version shown to the user, such as "1.0.1".
extern const char kDisplayVersion[];
// Eight lower-case hexadecimal digits naming the sources the program was built from; the core
// program built from the same sources carries the same digits.
extern const char kBuildRevision[];

// "<display version>+<build revision>": the text of the IPC greeting.
inline QString ipcVersionText()
{
  return QStringLiteral("%1+%2").arg(QLatin1String(kDisplayVersion), QLatin1String(kBuildRevision));
}

} // namespace brimlock::gui

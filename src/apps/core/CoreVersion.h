#pragma once

#include <QString>

// The names and versions the core program prints and greets with.
namespace brimlock::core {

// The program's name; also the key of its single-instance segment and the name of its IPC socket.
inline constexpr char kProgramName[] = "tolvane-core";

// The version shown to the user, such as "1.0.1".
extern const char kDisplayVersion[];
// Eight lower-case hexadecimal digits naming the sources the program was built from.
extern const char kBuildRevision[];

inline constexpr int kProtocolMajorVersion = 1;
inline constexpr int kProtocolMinorVersion = 8;

// "<display version>+<build revision>": the GUI's greeting must carry exactly this text.
inline QString ipcVersionText()
{
  return QStringLiteral("%1+%2").arg(QLatin1String(kDisplayVersion), QLatin1String(kBuildRevision));
}

} // namespace brimlock::core

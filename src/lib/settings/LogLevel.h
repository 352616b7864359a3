#pragma once

#include <QObject>
#include <QStringList>

// The log levels of both programs with their two name lists. Carries only
// meta-information: the level enumeration is registered with Qt's meta-type
// system, so its enumerator names ("Info") are its text.
class LogLevel : public QObject
{
  Q_OBJECT

public:
  // Print writes a line unchanged, without time or level; the others are the
  // digit of a core log call's "%z" prefix.
  enum class Level { Print = -1, Fatal = 0, Error = 1, Warning = 2, Info = 3, Debug = 4, Verbose = 5 };
  Q_ENUM(Level)

  // Indexed by the level value 0 to 5; Print has no entry. The option names
  // are the spellings accepted for the "log/level" setting (compared without
  // regard to case).
  static const QStringList m_levelOptions;
  static const QStringList m_levelNames;
};

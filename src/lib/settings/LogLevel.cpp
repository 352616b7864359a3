#include "settings/LogLevel.h"

const QStringList LogLevel::m_levelOptions = {"FATAL", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"};
const QStringList LogLevel::m_levelNames = {"Fatal", "Error", "Warning", "Info", "Debug", "Verbose"};

#include "gui/shell/Logger.h"

#include "settings/Settings.h"

#include <QDateTime>
#include <QStringList>
#include <QTextStream>

namespace brimlock::gui {

namespace {

const QStringList &demotedMessages()
{
  static const QStringList messages{
      QStringLiteral("No functional TLS backend was found"),
      QStringLiteral("No TLS backend is available"),
      QStringLiteral("QSslSocket::connectToHostEncrypted: TLS initialization failed"),
      QStringLiteral("Retrying to obtain clipboard."),
      QStringLiteral("Unable to obtain clipboard."),
  };
  return messages;
}

} // namespace

Logger &Logger::instance()
{
  // Never destroyed: messages may still come while static objects are torn down.
  static Logger *const logger = new Logger;
  return *logger;
}

Logger::Logger() : m_guiDebug(Settings::value(Settings::Log::GuiDebug).toBool())
{
  connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsChanged, this,
          &Logger::settingChanged);
}

bool Logger::isDemoted(const QString &message)
{
  return demotedMessages().contains(message);
}

void Logger::settingChanged(const QString &key)
{
  if (key == Settings::Log::GuiDebug) {
    m_guiDebug = Settings::value(Settings::Log::GuiDebug).toBool();
  }
}

void Logger::handleMessage(QtMsgType type, const QString &location, const QString &message)
{
  if (isDemoted(message)) {
    type = QtDebugMsg;
  }

  QString levelWord;
  FILE *out = stderr;
  switch (type) {
  case QtDebugMsg:
    if (!m_guiDebug) {
      return;
    }
    levelWord = QStringLiteral("DEBUG");
    out = stdout;
    break;
  case QtInfoMsg:
    levelWord = QStringLiteral("INFO");
    out = stdout;
    break;
  case QtWarningMsg:
    levelWord = QStringLiteral("WARNING");
    break;
  case QtCriticalMsg:
    levelWord = QStringLiteral("CRITICAL");
    break;
  case QtFatalMsg:
    levelWord = QStringLiteral("FATAL");
    break;
  }

  emit newLine(printLine(out, levelWord, message, location));
}

QString printLine(FILE *out, const QString &levelWord, const QString &message, const QString &location)
{
  const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
  QString line = QStringLiteral("[%1] %2: %3").arg(time, levelWord, message);
  if (!location.isEmpty()) {
    line += QStringLiteral("\n\t%1").arg(location);
  }
  QTextStream stream(out);
  stream << line << '\n';
  stream.flush();
  return line;
}

} // namespace brimlock::gui

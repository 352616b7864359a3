#include "core/CoreArgParser.h"

#include "core/CoreVersion.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace CoreArgs {
const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Display Help on the command line"));
const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Display version information"));
const QCommandLineOption
    multiInstanceOption(QStringLiteral("new-instance"),
                        QStringLiteral("Skip the check for a running instance, always makes a new instance"));
const QCommandLineOption configOption({QStringLiteral("s"), QStringLiteral("settings")},
                                      QStringLiteral("override configuration file to use"),
                                      QStringLiteral("configFile"));
const QList<QCommandLineOption> options = {helpOption, versionOption, multiInstanceOption, configOption};
} // namespace CoreArgs

namespace {

const QString kNotice = QStringLiteral("Copyright (C) the Tolvane developers.\n"
                                       "Tolvane comes with ABSOLUTELY NO WARRANTY; it is free software that\n"
                                       "you may use, change and pass on under the terms of its licence.");

} // namespace

const QString CoreArgParser::s_headerText =
    QStringLiteral("%1: %2\n")
        .arg(QLatin1String(brimlock::core::kProgramName), QLatin1String(brimlock::core::kDisplayVersion));

CoreArgParser::CoreArgParser(const QStringList &arguments)
{
  m_parser.setApplicationDescription(QStringLiteral("Keyboard and mouse sharing utility"));
  m_parser.addPositionalArgument(QStringLiteral("coremode"),
                                 QStringLiteral("The mode to start in either: server or client"),
                                 QStringLiteral("coremode"));
  m_parser.addOptions(CoreArgs::options);
  m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  m_parser.parse(arguments);

  const QString programName = QLatin1String(brimlock::core::kProgramName);
  m_helpText = m_parser.helpText();
  m_helpText.replace(QStringLiteral("<executable_name>"), programName);
  if (QCoreApplication::instance() != nullptr) {
    // The parser names the program by the path it was started with.
    const QString usage = QStringLiteral("Usage: ");
    m_helpText.replace(usage + QCoreApplication::arguments().constFirst(), usage + programName);
  }
  m_helpText.replace(QStringLiteral("[options] coremode"), QStringLiteral("coremode [options]"));

  m_singleInstanceOnly = !m_parser.isSet(CoreArgs::multiInstanceOption);
}

CoreArgParser::Outcome CoreArgParser::parse()
{
  const QString mode = modeArgument();
  if (mode.isEmpty()) {
    return m_parser.positionalArguments().isEmpty() ? Outcome::MissingMode : Outcome::UnknownMode;
  }
  m_serverMode = mode.compare(QStringLiteral("server"), Qt::CaseInsensitive) == 0;
  m_clientMode = mode.compare(QStringLiteral("client"), Qt::CaseInsensitive) == 0;
  if (!m_serverMode && !m_clientMode) {
    return Outcome::UnknownMode;
  }
  if (m_parser.isSet(CoreArgs::configOption)) {
    const QFileInfo file(settingsFile());
    if (!file.isFile() || !file.isReadable()) {
      return Outcome::UnreadableSettingsFile;
    }
  }
  return Outcome::Run;
}

void CoreArgParser::applySettingsFile() const
{
  if (m_parser.isSet(CoreArgs::configOption)) {
    Settings::setSettingsFile(settingsFile());
  }
}

bool CoreArgParser::help() const
{
  return m_parser.isSet(CoreArgs::helpOption);
}

bool CoreArgParser::version() const
{
  return m_parser.isSet(CoreArgs::versionOption);
}

QString CoreArgParser::modeArgument() const
{
  return m_parser.positionalArguments().value(0);
}

QString CoreArgParser::settingsFile() const
{
  return m_parser.value(CoreArgs::configOption);
}

QString CoreArgParser::helpText() const
{
  return QStringLiteral("%1%2").arg(s_headerText, m_helpText);
}

QString CoreArgParser::versionText() const
{
  static const QString format = QStringLiteral("%1 v%2, protocol v%3.%4\n%5\n");
  return format.arg(QLatin1String(brimlock::core::kProgramName),
                    QLatin1String(brimlock::core::kDisplayVersion),
                    QString::number(brimlock::core::kProtocolMajorVersion),
                    QString::number(brimlock::core::kProtocolMinorVersion), kNotice);
}

QString CoreArgParser::errorText() const
{
  return m_parser.errorText();
}

#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// The options of the core program's command line, in the order the help text lists them.
namespace CoreArgs {
extern const QCommandLineOption helpOption;
extern const QCommandLineOption versionOption;
extern const QCommandLineOption multiInstanceOption;
extern const QCommandLineOption configOption;
extern const QList<QCommandLineOption> options;
} // namespace CoreArgs

// The core program's command line: "server" or "client", help, version, a new instance and a
// settings file. It only reads and reports; the program decides what to print and how to end.
// Main thread only.
class CoreArgParser
{
public:
  // What the command line asks for once the options were understood.
  enum class Outcome {
    Run,                   // a valid mode, and a readable settings file when one was given
    MissingMode,           // no mode word: the help text is the answer
    UnknownMode,           // a mode word that is neither mode (an error)
    UnreadableSettingsFile // the settings file given cannot be read (an error)
  };

  // Parses the arguments (the program path first). An unknown option or a missing option value
  // leaves its text in errorText.
  explicit CoreArgParser(const QStringList &arguments);

  // Decides the mode from the first positional argument, compared without regard to case;
  // further positional arguments are ignored.
  Outcome parse();

  // Makes the settings file given on the command line the one every setting is read from;
  // nothing without the option. Call after parse returned Run and before any setting is read.
  void applySettingsFile() const;

  bool help() const;
  bool version() const;
  bool serverMode() const { return m_serverMode; }
  bool clientMode() const { return m_clientMode; }
  bool singleInstanceOnly() const { return m_singleInstanceOnly; }

  // The first positional argument, empty when there is none.
  QString modeArgument() const;
  // The value of the settings option, empty when it was not given.
  QString settingsFile() const;

  // The header line followed by the parser's help, with the mode before the options.
  QString helpText() const;
  // Program name, display version, protocol version and the notice.
  QString versionText() const;
  // The parser's error for the arguments, empty when they were understood.
  QString errorText() const;

  // "<program name>: <display version>\n".
  static const QString s_headerText;

private:
  QCommandLineParser m_parser;
  QString m_helpText;
  bool m_clientMode = false;
  bool m_serverMode = false;
  bool m_singleInstanceOnly = true;
};

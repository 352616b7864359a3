#pragma once

#include "DevToolsPage.h"
#include "VirtualScreen.h"

#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

class NetworkNamespaces;

// One computer of a whole-system test: the built Tolvane (which starts its own tolvane-core) in a
// network namespace of its own, shown on a virtual X server of its own, on a simulated Mac whose
// scenario and record are files in the computer's folder. The test drives it only as a person
// would: through its page's controls (over the web engine's remote debugging port) and by
// answering its native prompts on the keyboard.
class GuiComputer
{
public:
  GuiComputer(QString name, NetworkNamespaces &namespaces, int ns, QString address);
  ~GuiComputer();
  GuiComputer(const GuiComputer &) = delete;
  GuiComputer &operator=(const GuiComputer &) = delete;

  const QString &name() const { return m_name; }
  // Its address on the link between the computers.
  const QString &address() const { return m_address; }
  QString path(const QString &relative) const;
  bool writeFile(const QString &relative, const QByteArray &text) const;

  // Starts the program with the scenario already written (see writeFile("scenario.jsonl")) and
  // attaches to its page; false with the reason in error().
  bool start(const QString &program, int timeoutMs);
  // The two halves of start: the program started, then its page attached (prompts answered
  // meanwhile).
  bool launch(const QString &program, int timeoutMs);
  bool attachPage(int timeoutMs);
  // Quits the program as the system does (SIGTERM), and ends whatever it left in its namespace;
  // it can then be launched again on the settings it stored. False when it did not end in time.
  bool quit(int timeoutMs);
  // One attempt to attach to its page, without waiting.
  bool tryAttach();
  bool running() const { return m_process.state() == QProcess::Running; }
  // The process started (its descendants are the core and the web engine's processes).
  qint64 processId() const { return m_process.processId(); }
  // Whether its main window (a window not shown for another) is mapped on its screen.
  bool mainWindowShown();
  // A TCP socket of the computer's own network namespace; -1 when none could be made.
  int socketInside();
  DevToolsPage &page() { return m_page; }

  // The native prompts this computer's person answers: a window of that title gets those keys
  // (VirtualScreen::press) whenever it shows. Any other prompt is left alone and reported.
  void answer(const QString &title, const QString &keys) { m_answers.insert(title, keys); }
  // Answers the prompts showing now; called while the test waits for anything.
  void tend();
  // The titles of the prompts shown so far that it had no answer for, and of those answered.
  const QStringList &unknownPrompts() const { return m_unknown; }
  const QStringList &answeredPrompts() const { return m_answered; }

  // The complete lines of the simulated Mac's record (the GUI's and its core's).
  std::vector<QJsonObject> record() const;
  // Types the text on the X keyboard into the main window, where the focus is, as a person
  // would (letters, digits, blanks and the marks ". - : !").
  bool type(const QString &text);
  // Draws the main window into the file; false when it could not.
  bool screenshot(const QString &file);
  // What the program and its core printed last.
  QString logTail(int lines) const;
  const QString &error() const { return m_error; }

private:
  std::optional<VirtualScreen::Window> mainWindow();
  // Ends the processes left in its namespace (a core that outlived its program).
  void endLeftovers();

  QString m_name;
  NetworkNamespaces &m_namespaces;
  int m_ns;
  QString m_address;
  QTemporaryDir m_folder;
  std::unique_ptr<VirtualScreen> m_screen;
  QProcess m_process;
  DevToolsPage m_page;
  QHash<QString, QString> m_answers;
  // When each prompt window was last answered (a prompt still showing is answered again later).
  QHash<unsigned long, qint64> m_answeredAt;
  QStringList m_unknown;
  QStringList m_answered;
  QString m_error;
};

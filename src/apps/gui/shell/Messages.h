#pragma once

#include "settings/Settings.h"

#include <QMessageLogContext>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QMessageBox;
class QWidget;

namespace brimlock::gui::messages {

// The program's Qt message handler: every message goes to the GUI log; critical and fatal ones
// also raise an error box (on the main thread), and a fatal one then ends the process.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// "file:line" of the message's source, or empty when it names no file.
QString fileLine(const QMessageLogContext &context);

// Whether boxes can be answered: a widget application on a real screen. Unattended runs (no
// widget application, or the offscreen and minimal platforms) never wait for a fatal box.
bool isInteractive();

// The error box of a critical or fatal message. A critical box is opened without waiting and
// replaces the previous one; a fatal box is modal. Main thread only.
void showErrorDialog(const QString &message, const QString &location, QtMsgType type);

// Brings the current critical box, if any, above the other windows.
void raiseCriticalDialog();

// One-time hints and prompts, on the given parent.
void showCloseReminder(QWidget *parent);
void showFirstServerStartMessage(QWidget *parent);
// What to try next depends on the mode this computer shares in.
void showFirstConnectedMessage(QWidget *parent, Settings::CoreMode mode);
// True when the client is to be added to the layout. The name is shown as plain text.
bool showNewClientPrompt(QWidget *parent, const QString &clientName);
// True when the user wants update checks.
bool showUpdateCheckOption(QWidget *parent);
// True when the user chose to retry reaching the background service.
bool showDaemonOffline(QWidget *parent);

// The error boxes' state for this run.
struct Errors
{
  // The most recent critical box (open, or closed and not yet replaced).
  static QPointer<QMessageBox> s_criticalMessage;
  // Message texts whose critical box the user answered with Ignore.
  static QStringList s_ignoredErrors;
};

} // namespace brimlock::gui::messages

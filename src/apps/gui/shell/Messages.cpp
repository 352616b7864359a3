#include "gui/shell/Messages.h"

#include "gui/base/GuiVersion.h"
#include "gui/shell/Logger.h"
#include "gui/workspace/SystemTray.h"
#include "gui/workspace/WorkspaceDrawing.h"
#include "gui/workspace/WorkspaceText.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <cstdlib>

namespace brimlock::gui::messages {

QPointer<QMessageBox> Errors::s_criticalMessage;
QStringList Errors::s_ignoredErrors;

namespace {

const QString kVersion = QLatin1String(kDisplayVersion);

// A catalogue text with every "%1" filled with the same argument; a text without one (a button's
// label) is left as it is, where arg would complain in the log of a missing place.
QString catalogue(const char *english, const QString &argument = kAppName)
{
  const QString text = translateWorkspaceText(QString::fromUtf8(english));
  return text.contains(QLatin1String("%1")) ? text.arg(argument) : text;
}

bool onMainThread()
{
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Opens the boxes of critical messages raised on other threads. It lives on the main thread, and
// such a message reaches it as a call invoked by name: the call owns its copies of the texts and
// ends on the main thread. A posted functor would be shared with the raising thread under a count
// kept inside Qt, and destroyed by whichever side lets go last, possibly the raising thread just
// after the main thread has read the texts.
class CriticalBoxes : public QObject
{
  Q_OBJECT

public:
  Q_INVOKABLE void open(const QString &message, const QString &location)
  {
    showErrorDialog(message, location, QtCriticalMsg);
  }
};

// Made by the thread that raises the first critical message off the main thread, and handed to
// the main thread before anything else can see it. Never destroyed: messages may still come
// while static objects are torn down.
CriticalBoxes &criticalBoxes()
{
  static CriticalBoxes *const boxes = [] {
    auto *made = new CriticalBoxes;
    made->moveToThread(QCoreApplication::instance()->thread());
    return made;
  }();
  return *boxes;
}

void information(QWidget *parent, const QString &title, const QString &text,
                 Qt::TextFormat format = Qt::AutoText)
{
  QMessageBox box(QMessageBox::Information, title, QString(), QMessageBox::Ok, parent);
  box.setTextFormat(format);
  box.setText(text);
  box.exec();
}

// A modal box without title and icon with a rejecting and an accepting button; true when the
// accepting one was pressed (Escape and closing count as the rejecting one).
bool question(QWidget *parent, const QString &text, const QString &reject, const QString &accept,
              Qt::TextFormat format)
{
  QMessageBox box(parent);
  box.setTextFormat(format);
  box.setText(text);
  QPushButton *rejectButton = box.addButton(reject, QMessageBox::RejectRole);
  box.addButton(accept, QMessageBox::AcceptRole);
  box.setEscapeButton(rejectButton);
  box.exec();
  return box.clickedButton() != nullptr && box.buttonRole(box.clickedButton()) == QMessageBox::AcceptRole;
}

} // namespace

QString fileLine(const QMessageLogContext &context)
{
  if (context.file == nullptr || *context.file == '\0') {
    return {};
  }
  return QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
}

bool isInteractive()
{
  if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) {
    return false;
  }
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
  if (isNoOpenGLNotice(message)) {
    return;
  }
  const QString location = fileLine(context);
  Logger::instance().handleMessage(type, location, message);

  if (type == QtCriticalMsg && qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr) {
    if (onMainThread()) {
      showErrorDialog(message, location, type);
    } else {
      QMetaObject::invokeMethod(&criticalBoxes(), "open", Qt::QueuedConnection, Q_ARG(QString, message),
                                Q_ARG(QString, location));
    }
  }
  if (type == QtFatalMsg) {
    // A fatal box waits for an answer: only where someone can give it, and only on the main
    // thread, which may be the one that is stuck.
    if (isInteractive() && onMainThread()) {
      showErrorDialog(message, location, type);
    }
    std::abort();
  }
}

void showErrorDialog(const QString &message, const QString &location, QtMsgType type)
{
  const QString title = QStringLiteral("%1 %2").arg(kAppName, QObject::tr("fatal error"));
  // The message may carry text from peers: it is shown as text, never as markup.
  const QString body =
      QObject::tr("<p>Please <a href=\"%1\">report a bug</a> and copy/paste the following error:</p>"
                  "<pre>v%2\n%3\n%4</pre>")
          .arg(kUrlHelp, kVersion, message.toHtmlEscaped(), location.toHtmlEscaped());

  if (type == QtFatalMsg) {
    const QString text =
        QObject::tr("<p>Sorry, a fatal error has occurred and the application must now exit.</p>\n") + body;
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Abort);
    box.setTextFormat(Qt::RichText);
    box.exec();
    return;
  }

  if (Errors::s_ignoredErrors.contains(message)) {
    return;
  }
  delete Errors::s_criticalMessage.data();
  auto *box = new QMessageBox(QMessageBox::Critical, title,
                              QObject::tr("<p>Sorry, a critical error has occurred.</p>\n") + body,
                              QMessageBox::Ok | QMessageBox::Ignore);
  box->setTextFormat(Qt::RichText);
  Errors::s_criticalMessage = box;
  QObject::connect(box, &QMessageBox::finished, box, [message](int result) {
    if (result == QMessageBox::Ignore) {
      Errors::s_ignoredErrors.append(message);
    }
  });
  box->open();
}

void raiseCriticalDialog()
{
  if (Errors::s_criticalMessage) {
    Errors::s_criticalMessage->raise();
  }
}

void showCloseReminder(QWidget *parent)
{
  information(parent, kAppName,
              catalogue("<p>%1 will continue to run in the background and can be accessed via the %1 icon in "
                        "your system notifications area. This setting can be disabled.</p>"));
}

void showFirstServerStartMessage(QWidget *parent)
{
  information(parent, catalogue("%1 Server"),
              catalogue("<p>Great, the %1 server is now running.</p><p>Now you can connect your client "
                        "computers to this server. You should see a prompt here on the server when a new "
                        "client tries to connect.</p>"));
}

void showFirstConnectedMessage(QWidget *parent, Settings::CoreMode mode)
{
  QString text = catalogue("<p>%1 is now connected!</p>");

  if (mode == Settings::CoreMode::Server) {
    text += catalogue("<p>Try moving your mouse to your other computer. Once there, go ahead and type "
                      "something.</p><p>Don't forget, you can copy and paste between computers too.</p>");
  } else {
    text += catalogue("<p>Try controlling this computer remotely.</p>");
  }

  const auto processMode =
      static_cast<Settings::ProcessMode>(Settings::value(Settings::Core::ProcessMode).toInt());
  // Without a tray icon closing the window ends the program: neither sentence about running in
  // the background holds then.
  if (systemTrayAvailable()) {
    if (processMode == Settings::ProcessMode::Desktop &&
        !Settings::value(Settings::Gui::CloseToTray).toBool()) {
      text += catalogue("<p>As you do not have the setting enabled to keep %1 running in the background, "
                        "you'll need to keep this window open or minimized to keep %1 running.</p>");
    } else {
      text += catalogue("<p>You can now close this window and %1 will continue to run in the background. "
                        "This setting can be disabled.</p>");
    }
  }

  information(parent, catalogue("%1 Connected"), text);
}

bool showNewClientPrompt(QWidget *parent, const QString &clientName)
{
  if (Settings::value(Settings::Security::TlsEnabled).toBool() &&
      Settings::value(Settings::Security::CheckPeers).toBool()) {
    information(parent, catalogue("%1 - New Client"),
                catalogue("A new client called '%1' has been accepted. You'll need to add it to your "
                          "server's computer layout.",
                          clientName),
                Qt::PlainText);
    return true;
  }
  return question(parent, catalogue("A new client called '%1' wants to connect", clientName),
                  catalogue("Ignore"), catalogue("Add client"), Qt::PlainText);
}

bool showUpdateCheckOption(QWidget *parent)
{
  const QString url = Settings::value(Settings::Gui::UpdateCheckUrl).toString();
  const QString text =
      translateWorkspaceText(
          QStringLiteral("<p>Would you like to check for updates when %1 starts?</p><p>Checking "
                         "for updates requires an Internet connection.</p><p>URL: "
                         "<pre>%2</pre></p>"))
          .arg(kAppName, url.toHtmlEscaped());
  return question(parent, text, catalogue("No thanks"), catalogue("Check for updates"), Qt::RichText);
}

bool showDaemonOffline(QWidget *parent)
{
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(catalogue("Background service offline"));
  box.setText(catalogue(
      "<p>There was a problem finding the %1 background service (daemon).</p><p>The background service "
      "makes %1 work with UAC prompts and the login screen.</p><p>If don't want to use the background "
      "service and intentionally stopped it, you can prevent it's use by disabling this feature.</p><p>If "
      "you did not stop the background service intentionally, there may be a problem with it. Please retry "
      "or try restarting the %1 service from the Windows services program.</p>"));
  QPushButton *retry = box.addButton(catalogue("Retry"), QMessageBox::AcceptRole);
  QPushButton *ignore = box.addButton(catalogue("Ignore"), QMessageBox::RejectRole);
  QPushButton *disable = box.addButton(catalogue("Disable"), QMessageBox::NoRole);
  box.setEscapeButton(ignore);
  box.exec();

  if (box.clickedButton() == disable) {
    Settings::setValue(Settings::Core::ProcessMode, static_cast<int>(Settings::ProcessMode::Desktop));
    return false;
  }
  return box.clickedButton() == retry;
}

} // namespace brimlock::gui::messages

#include "Messages.moc"

#include "gui/workspace/WorkspaceCommands.h"

#include "gui/audio/IWorkspaceAudio.h"
#include "gui/base/I18N.h"
#include "gui/control/ConnectionSettings.h"
#include "gui/control/CoreProcess.h"
#include "gui/dialogs/TlsUtility.h"
#include "gui/layout/ComputerNameRule.h"
#include "gui/layout/ServerConfig.h"
#include "gui/workspace/IWorkspaceWindow.h"
#include "gui/workspace/WebBridge.h"
#include "gui/workspace/WebConfiguration.h"
#include "gui/workspace/WorkspaceHost.h"
#include "gui/workspace/WorkspaceRules.h"
#include "gui/workspace/WorkspaceText.h"
#include "net/PrivateFile.h"
#include "net/SecureUtils.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace brimlock::gui {

namespace {

const QString kEnabled = QStringLiteral("enabled");

QString message(const char *english)
{
  return translateWorkspaceText(QString::fromUtf8(english));
}

QString text(const QVariantMap &args, const char *name)
{
  return args.value(QString::fromLatin1(name)).toString();
}

void copyToClipboard(const QString &text)
{
  QGuiApplication::clipboard()->setText(text);
}

// Copies the certificate to "<path>.backup-<ms since the epoch>" with mode 0600 and removes the
// oldest backups beyond the limit.
bool backUpCertificate(const QString &path)
{
  QFile current(path);
  if (!current.open(QIODevice::ReadOnly)) {
    return false;
  }
  const QByteArray content = current.readAll();
  if (current.error() != QFileDevice::NoError) {
    return false;
  }
  const QString backup = QStringLiteral("%1.backup-%2").arg(path).arg(QDateTime::currentMSecsSinceEpoch());
  if (writePrivateFile(backup, content) != PrivateFileResult::Written) {
    return false;
  }
  const QFileInfo info(path);
  const QRegularExpression pattern(
      QStringLiteral("^%1\\.backup-(\\d+)$").arg(QRegularExpression::escape(info.fileName())));
  QList<std::pair<qint64, QString>> backups;
  for (const QString &name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden)) {
    const QRegularExpressionMatch match = pattern.match(name);
    if (match.hasMatch()) {
      backups.append({match.captured(1).toLongLong(), info.absoluteDir().filePath(name)});
    }
  }
  std::sort(backups.begin(), backups.end());
  for (qsizetype i = 0; i + WorkspaceCommands::kMaxCertificateBackups < backups.size(); ++i) {
    QFile::remove(backups.at(i).second);
  }
  return true;
}

} // namespace

WorkspaceCommands::WorkspaceCommands(const WorkspaceContext &context, WorkspaceViewState &view,
                                     WebBridge &bridge, std::function<void()> publish)
    : m_context(context), m_view(view), m_bridge(bridge), m_publish(std::move(publish))
{
}

QString WorkspaceCommands::run(const QString &action, const QVariantMap &args)
{
  qInfo().noquote() << "Workspace action:" << action;
  m_state = m_context.core.processState();

  if (action.startsWith(QLatin1String("audio"))) {
    return m_context.audio != nullptr ? m_context.audio->command(action, args)
                                      : QStringLiteral("unavailable");
  }
  if (const QString route = routeFor(action); !route.isEmpty()) {
    m_view.route = route;
    return {};
  }
  if (const Handler handler = handlerFor(action)) {
    return (this->*handler)(args);
  }
  return message("Unknown workspace action.");
}

WorkspaceCommands::Handler WorkspaceCommands::handlerFor(const QString &action)
{
  static const QHash<QString, Handler> handlers = {
      {QStringLiteral("theme"), &WorkspaceCommands::theme},
      {QStringLiteral("navigate"), &WorkspaceCommands::navigate},
      {QStringLiteral("clearHistory"), &WorkspaceCommands::clearHistory},
      {QStringLiteral("regenerateCertificate"), &WorkspaceCommands::regenerateCertificate},
      {QStringLiteral("saveConfiguration"), &WorkspaceCommands::saveConfiguration},
      {QStringLiteral("exportFile"), &WorkspaceCommands::exportFile},
      {QStringLiteral("copyFingerprint"), &WorkspaceCommands::copyFingerprint},
      {QStringLiteral("mode"), &WorkspaceCommands::mode},
      {QStringLiteral("start"), &WorkspaceCommands::start},
      {QStringLiteral("stop"), &WorkspaceCommands::stop},
      {QStringLiteral("restart"), &WorkspaceCommands::restart},
      {QStringLiteral("host"), &WorkspaceCommands::host},
      {QStringLiteral("name"), &WorkspaceCommands::name},
      {QStringLiteral("website"), &WorkspaceCommands::website},
      {QStringLiteral("update"), &WorkspaceCommands::update},
      {QStringLiteral("fingerprint"), &WorkspaceCommands::fingerprint},
      {QStringLiteral("copyIp"), &WorkspaceCommands::copyIp},
      {QStringLiteral("permissions"), &WorkspaceCommands::permissions},
  };
  return handlers.value(action, nullptr);
}

QString WorkspaceCommands::routeFor(const QString &action)
{
  // With the workspace shown, the window's views are routes of the page.
  static const QHash<QString, QString> routes = {
      {QStringLiteral("configureServer"), QStringLiteral("server")},
      {QStringLiteral("configureClient"), QStringLiteral("client")},
      {QStringLiteral("settings"), QStringLiteral("settings")},
      {QStringLiteral("about"), QStringLiteral("about")},
      {QStringLiteral("help"), QStringLiteral("help")},
      {QStringLiteral("export"), QStringLiteral("export")},
  };
  return routes.value(action);
}

QString WorkspaceCommands::theme(const QVariantMap &args)
{
  const QString value = text(args, "value");
  if (value != QLatin1String("light") && value != QLatin1String("dark")) {
    return message("Invalid appearance mode.");
  }
  if (!Settings::isWritable()) {
    return message("The settings file %1 cannot be written. Make it writable, or move it away, then start "
                   "Tolvane again.")
        .arg(Settings::settingsFile());
  }
  Settings::setValue(Settings::Gui::WorkspaceTheme, value);
  Settings::save(false);
  m_context.shell.applyWorkspaceTheme();
  return {};
}

QString WorkspaceCommands::navigate(const QVariantMap &args)
{
  static const QStringList pages = {QStringLiteral("workspace"),   QStringLiteral("server"),
                                    QStringLiteral("client"),      QStringLiteral("settings"),
                                    QStringLiteral("fingerprint"), QStringLiteral("help"),
                                    QStringLiteral("about"),       QStringLiteral("export"),
                                    QStringLiteral("logs"),        QStringLiteral("audio")};
  const QString page = text(args, "page");
  if (!pages.contains(page)) {
    return message("Unknown workspace page.");
  }
  m_view.route = page;
  m_view.newClientPending = page == QLatin1String("server") && !m_view.suggestedClient.isEmpty();
  if (page != QLatin1String("server")) {
    m_view.suggestedClient.clear();
  }
  return {};
}

QString WorkspaceCommands::clearHistory(const QVariantMap & /*args*/)
{
  m_context.core.connection().clearRecentHosts();
  Settings::save(false);
  return {};
}

bool WorkspaceCommands::audioListening() const
{
  return m_context.audio != nullptr && m_context.audio->state().value(QStringLiteral("listening")).toBool();
}

void WorkspaceCommands::setAudioListening(bool listening)
{
  m_context.audio->command(QStringLiteral("audioReceive"), {{kEnabled, listening}});
}

QString WorkspaceCommands::regenerateCertificate(const QVariantMap &args)
{
  if (sharingRuns(m_state)) {
    return message("Stop sharing before regenerating a certificate.");
  }
  if (!args.value(QStringLiteral("confirmed")).toBool()) {
    return message("Confirm certificate regeneration first.");
  }
  const QString path = Settings::value(Settings::Security::Certificate).toString();
  if (QFileInfo::exists(path) && !backUpCertificate(path)) {
    return message("Unable to back up the current certificate.");
  }
  // The audio listener serves the certificate being replaced: it closes for the exchange and
  // listens again afterwards, with the new certificate when there is one.
  const bool listening = audioListening();
  if (listening) {
    setAudioListening(false);
  }
  const bool generated = TlsUtility::generateCertificate();
  if (listening) {
    setAudioListening(true);
  }
  if (!generated) {
    return message("Certificate generation failed. Your previous certificate backup is preserved.");
  }
  m_context.shell.setLocalFingerprint(
      {QCryptographicHash::Sha256,
       TlsUtility::certFingerprint(Settings::value(Settings::Security::Certificate).toString())});
  return {};
}

QString WorkspaceCommands::saveConfiguration(const QVariantMap &args)
{
  const QString scope = text(args, "scope");
  const QVariantMap draft = args.value(QStringLiteral("draft")).toMap();
  const QVariantMap fields = draft.value(QStringLiteral("fields")).toMap();
  const QStringList changed = WebConfiguration::changedFields(fields);

  // The running core holds the address, the interface and the certificate it started with;
  // like the address command and the certificate regeneration, the save leaves them alone then.
  if (sharingRuns(m_state)) {
    for (const QString &key : {ConnectionSettings::serverAddressKey(), Settings::Core::Interface,
                               Settings::Security::Certificate}) {
      if (changed.contains(key)) {
        return message("Stop sharing before changing the server address, network interface or certificate.");
      }
    }
  }
  // The core restarts only for what it reads: a stored value that changed ("core/language" is
  // the GUI's alone) or a changed layout. A save of what is already stored restarts nothing.
  QStringList written;
  const QMetaObject::Connection watch =
      QObject::connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsChanged,
                       [&written](const QString &key) { written.append(key); });
  const ServerConfig layoutBefore = m_context.layout;
  const bool certificateChanged = changed.contains(Settings::Security::Certificate);
  const bool listening = certificateChanged && audioListening();

  const QString result = WebConfiguration::save(m_context.layout, m_context.core.connection(), draft, scope);
  QObject::disconnect(watch);
  if (!result.isEmpty()) {
    return result;
  }
  written.removeAll(Settings::Core::Language);
  const bool restartNeeded = !written.isEmpty() || !(m_context.layout == layoutBefore);
  if (listening) {
    // The listener reopens with the certificate now named.
    setAudioListening(false);
    setAudioListening(true);
  }
  if (scope == QLatin1String("settings")) {
    I18N::setLanguage(Settings::value(Settings::Core::Language).toString());
  }
  if (scope == QLatin1String("server") && m_context.core.mode() == Settings::CoreMode::None) {
    m_context.core.connection().setMode(Settings::CoreMode::Server);
  }
  m_context.shell.applyConfig();
  if (m_context.core.processState() == core::ProcessState::Started && restartNeeded) {
    m_context.core.restart();
  }
  return {};
}

QString WorkspaceCommands::exportFile(const QVariantMap &args)
{
  const QString path = text(args, "path").trimmed();
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
    return message("Enter an absolute path for the configuration file.");
  }
  const QFileInfo info(path);
  if (info.exists() || info.isSymLink()) {
    return message("A file already exists at that path. Choose a new filename.");
  }
  const QString unwritable = message("Unable to write that file. Check the folder and permissions.");
  if (!m_context.layout.textProblem().isEmpty()) {
    return unwritable;
  }
  // One exclusive creation: a file or link that appeared since the check is never written
  // through or over.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return errno == EEXIST ? message("A file already exists at that path. Choose a new filename.")
                           : unwritable;
  }
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    QFile::remove(path);
    return unwritable;
  }
  const bool written = m_context.layout.save(file);
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    QFile::remove(path);
    return unwritable;
  }
  return {};
}

QString WorkspaceCommands::copyFingerprint(const QVariantMap & /*args*/)
{
  copyToClipboard(formatSSLFingerprint(m_context.shell.localFingerprint().digest, true));
  return {};
}

QString WorkspaceCommands::mode(const QVariantMap &args)
{
  if (sharingRuns(m_state)) {
    return message("Stop sharing before changing mode.");
  }
  const QString value = text(args, "value");
  if (value == QLatin1String("server")) {
    m_context.core.connection().setMode(Settings::CoreMode::Server);
  } else if (value == QLatin1String("client")) {
    m_context.core.connection().setMode(Settings::CoreMode::Client);
  } else {
    return message("Unknown sharing mode.");
  }
  return {};
}

QString WorkspaceCommands::start(const QVariantMap & /*args*/)
{
  if (sharingRuns(m_state)) {
    return message("Sharing is already starting or running.");
  }
  if (!m_context.core.connection().canRun()) {
    return message("Choose a sharing mode and enter a server address before connecting.");
  }
  m_context.shell.startCore();
  return {};
}

QString WorkspaceCommands::stop(const QVariantMap & /*args*/)
{
  m_context.shell.stopCore();
  return {};
}

QString WorkspaceCommands::restart(const QVariantMap & /*args*/)
{
  if (m_state != core::ProcessState::Started) {
    return message("Start sharing before restarting.");
  }
  if (!m_context.shell.isAccessibilityTrusted()) {
    return message("Allow accessibility access before restarting.");
  }
  m_context.core.restart();
  return {};
}

QString WorkspaceCommands::host(const QVariantMap &args)
{
  if (sharingRuns(m_state) || m_context.core.mode() != Settings::CoreMode::Client) {
    return message("Stop sharing and choose client mode before editing the address.");
  }
  const QString value = text(args, "value").trimmed();
  if (!value.isEmpty() && !isValidServerAddressList(value)) {
    return message("Enter a host name (letters, digits, hyphens and dots) or an IP address, optionally "
                   "followed by a colon and a port.");
  }
  m_context.core.connection().setServerAddress(value);
  return {};
}

QString WorkspaceCommands::name(const QVariantMap &args)
{
  if (sharingRuns(m_state)) {
    return message("Stop sharing before renaming this computer.");
  }
  const QString value = text(args, "value").trimmed();
  if (!hasComputerNameCharacters(value)) {
    return message("Use 1–255 letters, numbers, dots, underscores or hyphens.");
  }
  if (!hasPlainNameEnds(value)) {
    return message("A computer name cannot begin or end with a dot, underscore or hyphen.");
  }
  if (value == Settings::value(Settings::Core::ComputerName).toString()) {
    return {};
  }
  if (m_context.core.mode() == Settings::CoreMode::Server && m_context.layout.computerExists(value)) {
    return message("A computer with that name already exists.");
  }
  // The server cell takes the new name with the layout stored; a layout whose save refuses the
  // name (an alias of another computer) keeps the old one, and so does the setting.
  const QVariant before = Settings::value(Settings::Core::ComputerName);
  Settings::setValue(Settings::Core::ComputerName, value);
  ServerConfig renamed = m_context.layout;
  renamed.updateServerName();
  if (const QString refused = WebConfiguration::commit(renamed); !refused.isEmpty()) {
    Settings::setValue(Settings::Core::ComputerName, before);
    return refused;
  }
  m_context.layout = renamed;
  Settings::save(false);
  return {};
}

QString WorkspaceCommands::website(const QVariantMap & /*args*/)
{
  m_context.shell.openUrl(QUrl(kUrlApp));
  return {};
}

QString WorkspaceCommands::update(const QVariantMap & /*args*/)
{
  m_context.shell.openGetNewVersionUrl();
  return {};
}

QString WorkspaceCommands::fingerprint(const QVariantMap & /*args*/)
{
  if (TlsUtility::isEnabled()) {
    m_view.route = QStringLiteral("fingerprint");
  }
  return {};
}

QString WorkspaceCommands::copyIp(const QVariantMap & /*args*/)
{
  m_publish();
  copyToClipboard(m_bridge.state().value(QStringLiteral("ip")).toString());
  return {};
}

QString WorkspaceCommands::permissions(const QVariantMap & /*args*/)
{
  m_context.shell.askForAccessibility();
  m_context.shell.openUrl(
      QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")));
  return {};
}

} // namespace brimlock::gui

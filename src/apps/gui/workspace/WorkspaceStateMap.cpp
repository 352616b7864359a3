#include "gui/workspace/WorkspaceStateMap.h"

#include "gui/audio/IWorkspaceAudio.h"
#include "gui/base/GuiVersion.h"
#include "gui/base/NetworkMonitor.h"
#include "gui/control/CoreProcess.h"
#include "gui/dialogs/TlsUtility.h"
#include "gui/layout/ServerConfig.h"
#include "gui/workspace/IWorkspaceWindow.h"
#include "gui/workspace/WebConfiguration.h"
#include "gui/workspace/WorkspaceContext.h"
#include "gui/workspace/WorkspaceHost.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"

#include <QLocale>
#include <QMetaEnum>

namespace brimlock::gui {

namespace {

QVariantMap device(const QString &name, bool local, int index)
{
  return {{QStringLiteral("name"), name}, {QStringLiteral("local"), local}, {QStringLiteral("index"), index}};
}

QVariantList devices(const WorkspaceContext &context, const QVariantMap &configuration)
{
  QVariantList list;
  switch (context.core.mode()) {
  case Settings::CoreMode::Server: {
    if (context.layout.useExternalConfig()) {
      break;
    }
    const ComputerList &cells = context.layout.computers();
    for (int index = 0; index < cells.size(); ++index) {
      if (!cells.at(index).isNull()) {
        list.append(device(cells.at(index).name(), cells.at(index).isServer(), index));
      }
    }
    if (list.isEmpty()) {
      list = configuration.value(QStringLiteral("computers")).toList();
    }
    break;
  }
  case Settings::CoreMode::Client: {
    // This computer in the middle of the third row and its server beside it to the left, in a
    // grid as wide as the page draws it.
    const int columns = std::max(1, Settings::value(Settings::Server::GridWidth).toInt());
    const int local = 2 * columns + columns / 2;
    list.append(device(Settings::value(Settings::Core::ComputerName).toString(), true, local));
    const QString host = context.core.connection().serverAddress();
    if (!host.isEmpty()) {
      list.append(device(host, false, columns / 2 > 0 ? local - 1 : local + columns));
    }
    break;
  }
  case Settings::CoreMode::None:
    break;
  }
  return list;
}

QString localAddress(const WorkspaceContext &context, const QStringList &valid)
{
  const QString configured = Settings::value(Settings::Core::Interface).toString();
  if (!configured.isEmpty()) {
    return configured;
  }
  if (context.core.mode() == Settings::CoreMode::Server &&
      context.core.processState() != core::ProcessState::Stopped) {
    const QString listening = context.core.connection().boundAddress();
    if (!listening.isEmpty()) {
      return listening;
    }
  }
  return valid.isEmpty() ? QString() : valid.first();
}

QString modeName(Settings::CoreMode mode)
{
  switch (mode) {
  case Settings::CoreMode::Client:
    return QStringLiteral("client");
  case Settings::CoreMode::Server:
    return QStringLiteral("server");
  case Settings::CoreMode::None:
    break;
  }
  return QStringLiteral("none");
}

// How the last core ended by itself: empty when there is nothing to tell, else "kind" ("error",
// "crash" or "crashLimit"), "code" (the exit code, or the signal of a crash) and "lines" (the
// error lines it logged, the latest last).
QVariantMap coreExit(const CoreProcess::ExitReport &report)
{
  QString kind;
  switch (report.kind) {
  case CoreProcess::ExitReport::Kind::None:
    return {};
  case CoreProcess::ExitReport::Kind::Error:
    kind = QStringLiteral("error");
    break;
  case CoreProcess::ExitReport::Kind::Crash:
    kind = QStringLiteral("crash");
    break;
  case CoreProcess::ExitReport::Kind::CrashLimit:
    kind = QStringLiteral("crashLimit");
    break;
  }
  return {{QStringLiteral("kind"), kind},
          {QStringLiteral("code"), report.code},
          {QStringLiteral("lines"), report.errorLines}};
}

template <typename Enum> QString keyName(Enum value)
{
  return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value)));
}

} // namespace

QVariantMap buildWorkspaceState(const WorkspaceContext &context, const WorkspaceViewState &view)
{
  const CoreProcess &core = context.core;
  const Settings::CoreMode mode = core.mode();
  const bool started = core.processState() == core::ProcessState::Started;

  QVariantMap configuration = WebConfiguration::snapshot(context.layout);
  configuration.insert(QStringLiteral("suggestedClient"), view.suggestedClient);

  const QStringList valid = NetworkMonitor::validAddresses();
  const QString ip = localAddress(context, valid);

  QStringList clients;
  if (started) {
    clients = view.clients;
    if (mode == Settings::CoreMode::Client && core.connectionState() == core::ConnectionState::Connected) {
      clients.append(core.connection().serverAddress());
    }
  }

  const QByteArray digest = context.shell.localFingerprint().digest;

  return {
      {QStringLiteral("devices"), devices(context, configuration)},
      {QStringLiteral("audio"), context.audio != nullptr ? context.audio->state() : QVariantMap()},
      {QStringLiteral("route"), view.route},
      {QStringLiteral("configuration"), configuration},
      {QStringLiteral("theme"), Settings::value(Settings::Gui::WorkspaceTheme).toString()},
      {QStringLiteral("language"), Settings::value(Settings::Core::Language).toString()},
      {QStringLiteral("systemLocale"), QLocale::system().name()},
      {QStringLiteral("fingerprint"), digest.isEmpty() ? QString() : formatSSLFingerprint(digest, true)},
      {QStringLiteral("exportPath"), QStringLiteral("%1/tolvane-export.conf").arg(Settings::settingsPath())},
      {QStringLiteral("name"), Settings::value(Settings::Core::ComputerName).toString()},
      {QStringLiteral("host"), core.connection().serverAddress()},
      {QStringLiteral("ip"), ip},
      {QStringLiteral("ipAvailable"), !ip.isEmpty() && valid.contains(ip)},
      {QStringLiteral("recentHosts"), core.connection().recentHosts()},
      {QStringLiteral("mode"), modeName(mode)},
      {QStringLiteral("process"), keyName(core.processState())},
      {QStringLiteral("connection"), keyName(core.connectionState())},
      {QStringLiteral("coreExit"), coreExit(core.exitReport())},
      {QStringLiteral("connectionFailure"),
       core.connectionFailure().has_value() ? keyName(*core.connectionFailure()) : QString()},
      {QStringLiteral("updateVersion"), view.updateVersion},
      {QStringLiteral("canStart"), core.connection().canRun()},
      {QStringLiteral("permission"), context.shell.isAccessibilityTrusted()},
      {QStringLiteral("tlsEnabled"), TlsUtility::isEnabled()},
      {QStringLiteral("secure"), view.secure},
      {QStringLiteral("clients"), clients},
      {QStringLiteral("logs"), view.logLines},
      {QStringLiteral("gridWidth"), Settings::value(Settings::Server::GridWidth).toInt()},
      {QStringLiteral("externalConfig"),
       mode == Settings::CoreMode::Server && context.layout.useExternalConfig()},
      {QStringLiteral("version"), QString::fromLatin1(kDisplayVersion)},
  };
}

} // namespace brimlock::gui

#pragma once

#include "gui/workspace/WorkspaceContext.h"
#include "settings/CoreStates.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace brimlock::gui {

class WebBridge;
struct WorkspaceViewState;

// The dispatcher of the workspace page's commands: an action name and its named arguments in,
// an empty text (success) or one sentence for the user in the workspace language out. The
// checks of an action run in a fixed order and the first that fails ends it with nothing
// changed. Audio actions go to the audio feature and return its code. Keeps no state of its
// own; GUI main thread only.
class WorkspaceCommands
{
public:
  // publish rebuilds and hands on the state map (used by "copyIp", which reads it back).
  WorkspaceCommands(const WorkspaceContext &context, WorkspaceViewState &view, WebBridge &bridge,
                    std::function<void()> publish);

  QString run(const QString &action, const QVariantMap &args);

  // How many certificate backups are kept beside the certificate; older ones are removed.
  static constexpr int kMaxCertificateBackups = 5;

private:
  // One action: its arguments in, an empty text or the sentence for the user out.
  using Handler = QString (WorkspaceCommands::*)(const QVariantMap &args);

  // The handler of a page action, or nullptr for a name that is no action.
  static Handler handlerFor(const QString &action);
  // The page route that an action only shows, or an empty text.
  static QString routeFor(const QString &action);

  QString theme(const QVariantMap &args);
  QString navigate(const QVariantMap &args);
  QString clearHistory(const QVariantMap &args);
  QString regenerateCertificate(const QVariantMap &args);
  QString saveConfiguration(const QVariantMap &args);
  QString exportFile(const QVariantMap &args);
  QString copyFingerprint(const QVariantMap &args);
  QString mode(const QVariantMap &args);
  QString start(const QVariantMap &args);
  QString stop(const QVariantMap &args);
  QString restart(const QVariantMap &args);
  QString host(const QVariantMap &args);
  QString name(const QVariantMap &args);
  QString website(const QVariantMap &args);
  QString update(const QVariantMap &args);
  QString fingerprint(const QVariantMap &args);
  QString copyIp(const QVariantMap &args);
  QString permissions(const QVariantMap &args);

  bool audioListening() const;
  void setAudioListening(bool listening);

  WorkspaceContext m_context;
  WorkspaceViewState &m_view;
  WebBridge &m_bridge;
  std::function<void()> m_publish;
  // The process state read when the command began.
  core::ProcessState m_state = core::ProcessState::Stopped;
};

} // namespace brimlock::gui

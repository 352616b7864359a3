#pragma once

#include <QString>
#include <QVariantMap>

namespace brimlock::gui {

// The audio feature as the workspace sees it: a state map published under "audio" and the
// page's audio commands. The feature's owner connects its change notification to
// WorkspaceHost::publish. GUI main thread only.
class IWorkspaceAudio
{
public:
  virtual ~IWorkspaceAudio() = default;

  virtual QVariantMap state() const = 0;
  // Runs one audio action; a short code, empty on success.
  virtual QString command(const QString &action, const QVariantMap &args) = 0;
};

} // namespace brimlock::gui

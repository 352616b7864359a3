#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace brimlock::gui {

// The object the workspace page reaches as "workspace" over the web channel: it reads the
// state map, follows stateChanged and acts only through command. GUI main thread only (the
// channel delivers the page's calls there).
class WebBridge : public QObject
{
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY stateChanged)

public:
  // Runs one page command and returns its result text, empty on success.
  using CommandHandler = std::function<QString(const QString &action, const QVariantMap &args)>;

  WebBridge(CommandHandler handler, QObject *parent);

  QVariantMap state() const { return m_state; }
  // Stores the map and emits stateChanged once when it differs from the one held (deep
  // comparison); returns whether it did.
  bool publish(const QVariantMap &state);

  Q_INVOKABLE QString command(const QString &action, const QVariantMap &args);

signals:
  void stateChanged();

private:
  CommandHandler m_handler;
  QVariantMap m_state;
};

} // namespace brimlock::gui

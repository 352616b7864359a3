#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

namespace brimlock::gui {

// The object the workspace page reaches as "workspace" over the web channel: it reads the
// state map, follows stateChanged and acts only through command. The microphone's level, which
// changes many times a second while the microphone is shared, comes on a message of its own,
// inputLevelChanged, so that the page redraws only its level display and the whole map is not
// sent again for it. GUI main thread only (the channel delivers the page's calls there).
class WebBridge : public QObject
{
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY stateChanged)

public:
  // Runs one page command and returns its result text, empty on success.
  using CommandHandler = std::function<QString(const QString &action, const QVariantMap &args)>;
  // At most one level message in this time (12.5 a second).
  static constexpr int kLevelIntervalMs = 80;

  WebBridge(CommandHandler handler, QObject *parent);

  QVariantMap state() const { return m_state; }
  // Stores the map and emits stateChanged once when it differs from the one held (deep
  // comparison); returns whether it did.
  bool publish(const QVariantMap &state);
  // Passes the microphone's level (0 to 1) on: inputLevelChanged comes at once when the level
  // shown (in whole per cent) changed and none came in the last kLevelIntervalMs, otherwise at
  // the end of that time with the latest level; a level that shows as the last one sent sends
  // nothing.
  void setInputLevel(double level);

  Q_INVOKABLE QString command(const QString &action, const QVariantMap &args);

signals:
  void stateChanged();
  void inputLevelChanged(double level);

private:
  void sendLevel();

  CommandHandler m_handler;
  QVariantMap m_state;
  double m_level = 0;
  double m_sentLevel = 0;
  QTimer m_levelTimer;
};

} // namespace brimlock::gui

#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update service (the URL in "gui/updateCheckUrl") for the newest released version and
// announces it by updateFound when it is newer than this program's. One GET per checkLatest;
// replies are handled from the main thread's event loop, each once.
//
// The reply is the version as plain text: white space around it is dropped, and a reply that is
// empty, longer than kMaxReplySize bytes or not a version text announces nothing.
class VersionChecker : public QObject
{
  Q_OBJECT

public:
  static constexpr qint64 kMaxReplySize = 1024;

  explicit VersionChecker(QObject *parent = nullptr);

  void checkLatest() const;

  // 1 when `latest` is newer than `current`, 0 when the texts are equal, -1 otherwise.
  // A version is "major.minor.patch" with an optional "-stage"; missing or unreadable numbers
  // count as 0.
  static int compareVersions(const QString &current, const QString &latest);
  // The rank of a stage: release (none or "stable") above "rcN" above "beta" above anything else.
  static int getStageVersion(const QString &stage);
  // Whether a reply body names a version at all.
  static bool isVersionText(const QString &text);

signals:
  void updateFound(const QString &version);

public slots:
  void replyFinished(QNetworkReply *reply);

private:
  QNetworkAccessManager *m_network;
};

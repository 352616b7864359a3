#include "gui/base/VersionChecker.h"

#include "gui/base/GuiVersion.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QDebug>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>

namespace {

const QString kVersion = QLatin1String(brimlock::gui::kDisplayVersion);
constexpr int kReleaseRank = std::numeric_limits<int>::max();

struct Version
{
  std::array<int, 3> numbers{};
  int stageRank = kReleaseRank;
};

Version parse(const QString &text)
{
  Version version;
  const QStringList pieces = text.split(QLatin1Char('-'));
  const QStringList numbers = pieces.value(0).split(QLatin1Char('.'));
  for (qsizetype i = 0; i < qsizetype(version.numbers.size()) && i < numbers.size(); ++i) {
    version.numbers[size_t(i)] = numbers.at(i).toInt();
  }
  version.stageRank = VersionChecker::getStageVersion(pieces.value(1));
  return version;
}

} // namespace

VersionChecker::VersionChecker(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
  connect(m_network, &QNetworkAccessManager::finished, this, &VersionChecker::replyFinished,
          Qt::UniqueConnection);
}

void VersionChecker::checkLatest() const
{
  const QString url = Settings::value(Settings::Gui::UpdateCheckUrl).toString();
  qDebug("checking for updates at: %s", qUtf8Printable(url));

  QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("%1 %2 on %3").arg(kAppName, kVersion, QSysInfo::prettyProductName()));
  request.setRawHeader("X-Tolvane-Version", kVersion.toUtf8());
  request.setRawHeader("X-Tolvane-Language", QLocale::system().name().toLocal8Bit());

  QNetworkReply *reply = m_network->get(request);
  // The service is outside the program: a reply far larger than a version text is cut off.
  connect(reply, &QNetworkReply::readyRead, reply, [reply] {
    if (reply->bytesAvailable() > kMaxReplySize) {
      qWarning("version check response is larger than %lld bytes", static_cast<long long>(kMaxReplySize));
      reply->abort();
    }
  });
}

void VersionChecker::replyFinished(QNetworkReply *reply)
{
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

  if (reply->error() != QNetworkReply::NoError) {
    qWarning("version check server error: %s", qUtf8Printable(reply->errorString()));
    qWarning("version check server response: %s",
             qUtf8Printable(QString::fromUtf8(reply->read(kMaxReplySize))));
    qWarning("error checking for updates, http status: %d", status);
    reply->deleteLater();
    return;
  }

  qDebug("version check server success, http status: %d", status);
  const QString body = QString::fromUtf8(reply->read(kMaxReplySize)).trimmed();
  reply->deleteLater();
  qDebug("version check response: %s", qUtf8Printable(body));

  if (body.isEmpty()) {
    qWarning("version check is response is empty");
    return;
  }
  if (!isVersionText(body)) {
    qWarning("version check response is not a version");
    return;
  }

  if (compareVersions(kVersion, body) > 0) {
    qWarning().noquote()
        << QStringLiteral("current version %1 out of date, update available: %2").arg(kVersion, body);
    emit updateFound(body);
  } else {
    qDebug().noquote() << QStringLiteral("current version %1 is upto date").arg(kVersion);
  }
}

bool VersionChecker::isVersionText(const QString &text)
{
  static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.\\d+)*(-[0-9A-Za-z.]+)?$"));
  return text.size() <= 64 && pattern.match(text).hasMatch();
}

int VersionChecker::compareVersions(const QString &current, const QString &latest)
{
  if (current == latest) {
    return 0;
  }
  const Version currentVersion = parse(current);
  const Version latestVersion = parse(latest);
  for (size_t i = 0; i < currentVersion.numbers.size(); ++i) {
    if (latestVersion.numbers[i] != currentVersion.numbers[i]) {
      return latestVersion.numbers[i] > currentVersion.numbers[i] ? 1 : -1;
    }
  }
  if (latestVersion.stageRank != currentVersion.stageRank) {
    return latestVersion.stageRank > currentVersion.stageRank ? 1 : -1;
  }
  return -1;
}

int VersionChecker::getStageVersion(const QString &stage)
{
  if (stage.isEmpty() || stage == QLatin1String("stable")) {
    return kReleaseRank;
  }
  if (stage.startsWith(QLatin1String("rc"), Qt::CaseInsensitive)) {
    qsizetype end = 2;
    while (end < stage.size() && stage.at(end).isDigit() && stage.at(end).unicode() < 128) {
      ++end;
    }
    bool ok = false;
    const long long number = stage.mid(2, end - 2).toInt(&ok);
    // A candidate never ranks with the release, however large its number.
    return static_cast<int>(std::min<long long>(2 + (ok ? number : 0), kReleaseRank - 1));
  }
  if (stage == QLatin1String("beta")) {
    return 1;
  }
  return 0;
}

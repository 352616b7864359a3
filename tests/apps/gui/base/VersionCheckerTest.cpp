#include "gui/base/VersionChecker.h"

#include "GuiTestSupport.h"
#include "settings/Settings.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <QTcpSocket>
#include <memory>

namespace {

TEST(VersionComparison, Table)
{
  struct Case
  {
    const char *current;
    const char *latest;
    int expected;
  };
  const Case cases[] = {
      {"1.0.1", "1.0.1", 0},
      {"1.0.1", "1.0.2", 1},
      {"1.0.1", "1.1.0", 1},
      {"1.0.1", "2.0.0-beta", 1},
      {"1.0.1", "1.0.1-rc1", -1},
      {"1.0.1", "1.0.0", -1},
      {"1.0.1", "1.0.1-stable", -1},
      {"1.0.1", "1.0.2-rc1", 1},
      {"1.0.1", "1.0.2-RC1", 1},
      {"1.0.2-rc1", "1.0.2-rc2", 1},
      {"1.0.2-rc2", "1.0.2", 1},
      {"1.0.2-beta", "1.0.2-rc1", 1},
      {"1.0.2-alpha", "1.0.2-beta", 1},
      {"1.0.2-rc9", "1.0.2-rc10", 1},
      {"1.0.2-rc10", "1.0.2-rc9", -1},
      {"1.0.2", "1.0.2-rc99999999999", -1},
      {"1.10.0", "1.9.9", -1},
      // Missing or unreadable numbers count as 0.
      {"1.0.1", "2", 1},
      {"1.0.1", "1.1", 1},
      {"1.0.0", "1", -1},
      {"1.0.1", "<html>", -1},
      {"1.0.1", "", -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(VersionChecker::compareVersions(QString::fromUtf8(c.current), QString::fromUtf8(c.latest)),
              c.expected)
        << c.current << " vs " << c.latest;
  }
}

TEST(VersionComparison, StageRanks)
{
  struct Case
  {
    const char *stage;
    int rank;
  };
  const Case cases[] = {
      {"", 2147483647},
      {"stable", 2147483647},
      {"Stable", 0},
      {"rc", 2},
      {"rc1", 3},
      {"RC10", 12},
      {"rcx", 2},
      {"rc2b", 4},
      {"beta", 1},
      {"Beta", 0},
      {"alpha", 0},
      {"rc99999999999", 2},
      {"rc2147483647", 2147483646},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(VersionChecker::getStageVersion(QString::fromUtf8(c.stage)), c.rank) << c.stage;
  }
}

// An HTTP service on a loopback port that gives every request one canned answer and keeps the
// requests it got.
class UpdateService
{
public:
  UpdateService()
  {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          m_pending += socket->readAll();
          if (m_pending.contains("\r\n\r\n")) {
            m_requests << m_pending;
            m_pending.clear();
            socket->write(m_answer);
            socket->disconnectFromHost();
          }
        });
      }
    });
  }

  void answer(int status, const QByteArray &body)
  {
    m_answer = "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/version").arg(m_server.serverPort()); }
  const QList<QByteArray> &requests() const { return m_requests; }

private:
  QTcpServer m_server;
  QByteArray m_answer;
  QByteArray m_pending;
  QList<QByteArray> m_requests;
};

class UpdateCheckTest : public GuiTest
{
protected:
  // The service's sockets need the application object, made by the fixture's set-up.
  void SetUp() override
  {
    GuiTest::SetUp();
    m_service = std::make_unique<UpdateService>();
  }

  // Checks once and returns what was announced; the log lines land in `m_log`.
  QStringList check(int status, const QByteArray &body)
  {
    m_service->answer(status, body);
    Settings::setValue(Settings::Gui::UpdateCheckUrl, m_service->url());
    VersionChecker checker;
    QStringList found;
    QObject::connect(&checker, &VersionChecker::updateFound, [&](const QString &v) { found << v; });
    bool finished = false;
    // Queued: the checker's own handler, connected first, has run when this one runs.
    QObject::connect(
        checker.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished, &checker,
        [&] { finished = true; }, Qt::QueuedConnection);
    s_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&UpdateCheckTest::collect);
    checker.checkLatest();
    EXPECT_TRUE(waitFor([&] { return finished; }, 30000));
    qInstallMessageHandler(previous);
    return found;
  }

  static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
  {
    s_log << QStringLiteral("%1 %2").arg(type == QtWarningMsg ? "W"
                                         : type == QtDebugMsg ? "D"
                                                              : "O",
                                         message);
  }

  std::unique_ptr<UpdateService> m_service;
  static QStringList s_log;
};

QStringList UpdateCheckTest::s_log;

TEST_F(UpdateCheckTest, SendsTheProgramAndLanguageHeaders)
{
  check(200, "1.0.1");
  ASSERT_EQ(m_service->requests().size(), 1);
  const QByteArray request = m_service->requests().first();
  EXPECT_TRUE(request.startsWith("GET /api/version HTTP/1.1\r\n")) << request.toStdString();
  EXPECT_TRUE(request.contains("\r\nUser-Agent: Tolvane 1.0.1 on ")) << request.toStdString();
  EXPECT_TRUE(request.contains("\r\nX-Tolvane-Version: 1.0.1\r\n"));
  EXPECT_TRUE(request.contains("\r\nX-Tolvane-Language: " + QLocale::system().name().toLocal8Bit() + "\r\n"));
  EXPECT_TRUE(s_log.contains(QStringLiteral("D current version 1.0.1 is upto date")))
      << s_log.join('\n').toStdString();
}

TEST_F(UpdateCheckTest, AnnouncesANewerVersionTrimmed)
{
  EXPECT_EQ(check(200, "1.0.2\n"), QStringList{QStringLiteral("1.0.2")});
  EXPECT_TRUE(s_log.contains(QStringLiteral("W current version 1.0.1 out of date, update available: 1.0.2")));
  EXPECT_EQ(check(200, " 2.0.0-rc1\r\n"), QStringList{QStringLiteral("2.0.0-rc1")});
}

TEST_F(UpdateCheckTest, AnswersThatAnnounceNothing)
{
  struct Case
  {
    int status;
    QByteArray body;
    const char *warning;
  };
  const Case cases[] = {
      {404, "1.0.2", "W error checking for updates, http status: 404"},
      {500, "", "W error checking for updates, http status: 500"},
      {200, "", "W version check is response is empty"},
      {200, " \n", "W version check is response is empty"},
      {200, "1.0.0", nullptr},
      {200, "<html>9.9.9</html>", "W version check response is not a version"},
      {200, "9.9.9\nX-Injected: 1", "W version check response is not a version"},
      {200, "9.9.9" + QByteArray(4096, ' ') + "\n", "W version check response is larger than 1024 bytes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.body.left(40).toStdString());
    EXPECT_TRUE(check(c.status, c.body).isEmpty());
    if (c.warning != nullptr) {
      EXPECT_TRUE(s_log.contains(QString::fromUtf8(c.warning))) << s_log.join('\n').toStdString();
    }
  }
}

TEST_F(UpdateCheckTest, ANotFoundAnswerLogsThreeWarnings)
{
  check(404, "gone");
  QStringList warnings;
  for (const QString &line : s_log) {
    if (line.startsWith(QStringLiteral("W "))) {
      warnings << line;
    }
  }
  ASSERT_EQ(warnings.size(), 3) << s_log.join('\n').toStdString();
  EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("W version check server error: ")));
  EXPECT_EQ(warnings[1], QStringLiteral("W version check server response: gone"));
  EXPECT_EQ(warnings[2], QStringLiteral("W error checking for updates, http status: 404"));
}

} // namespace

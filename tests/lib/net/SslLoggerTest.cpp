#include "net/SslLogger.h"

#include "LogCapture.h"
#include "MemoryTlsPair.h"
#include "net/SecureUtils.h"
#include "runtime/Log.h"
#include "support/IpcRecorder.h"
#include "support/LogTestEnvironment.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

namespace {

class SslLoggerTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    s_dir = new QTemporaryDir;
    s_pem = s_dir->filePath(QStringLiteral("tolvane.pem"));
    brimlock::generatePemSelfSignedCert(s_pem, 2048);
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }

  void SetUp() override { ERR_clear_error(); }

  static QTemporaryDir *s_dir;
  static QString s_pem;

  LogCapture m_log;
  IpcRecorder m_ipc;
};
QTemporaryDir *SslLoggerTest::s_dir = nullptr;
QString SslLoggerTest::s_pem;

TEST_F(SslLoggerTest, LibraryInformationFollowsTheLogLevel)
{
  const struct
  {
    LogLevel::Level level;
    int versionLines;
    int buildLines;
  } cases[] = {
      {LogLevel::Level::Info, 0, 0}, {LogLevel::Level::Debug, 1, 0}, {LogLevel::Level::Verbose, 1, 4}};
  for (const auto &c : cases) {
    m_log.clear();
    m_log.setFilter(c.level);
    SslLogger::logSecureLibInfo();
    EXPECT_EQ(m_log.matching(QStringLiteral("openssl version: ")).size(), c.versionLines);
    EXPECT_EQ(m_log.matching(QStringLiteral("openssl flags: ")).size() +
                  m_log.matching(QStringLiteral("openssl built on: ")).size() +
                  m_log.matching(QStringLiteral("openssl platform: ")).size() +
                  m_log.matching(QStringLiteral("openssl dir: ")).size(),
              c.buildLines);
  }
}

TEST_F(SslLoggerTest, ReportsTheNegotiatedProtocolNotTheCiphersOldest)
{
  const struct
  {
    int maxVersion;
    const char *cipherList;
    const char *protocol;
    const char *cipherWord;
  } cases[] = {
      {TLS1_3_VERSION, nullptr, "TLSv1.3", "TLSv1.3"},
      // AES256-SHA dates from SSLv3 and its description says so, also on a TLS 1.2 connection.
      {TLS1_2_VERSION, "AES256-SHA", "TLSv1.2", "SSLv3"},
  };
  m_log.setFilter(LogLevel::Level::Debug);
  for (const auto &c : cases) {
    m_log.clear();
    MemoryTlsPair pair(s_pem, c.maxVersion, c.cipherList);
    ASSERT_TRUE(pair.handshake());
    SslLogger::logSecureConnectInfo(pair.server());

    const QStringList cipher = m_log.matching(QStringLiteral("openssl cipher: "));
    ASSERT_EQ(cipher.size(), 1);
    EXPECT_TRUE(cipher.first().contains(QLatin1String(c.cipherWord))) << cipher.first().toStdString();
    EXPECT_FALSE(cipher.first().endsWith(QLatin1Char(' ')));
    EXPECT_TRUE(m_log.has(QStringLiteral("network encryption protocol: ") + QLatin1String(c.protocol)));
    EXPECT_EQ(m_ipc.values(QStringLiteral("secureSocket")).last(), QLatin1String(c.protocol));
  }
}

TEST_F(SslLoggerTest, NoConnectionLogsAndSendsNothing)
{
  m_log.setFilter(LogLevel::Level::Verbose);
  SslLogger::logSecureConnectInfo(nullptr);
  SslLogger::logSecureCipherInfo(nullptr);
  EXPECT_TRUE(m_log.matching(QString()).isEmpty());
  EXPECT_TRUE(m_ipc.values(QStringLiteral("secureSocket")).isEmpty());
}

TEST_F(SslLoggerTest, CipherListsOnlyAtVerbose)
{
  MemoryTlsPair pair(s_pem, TLS1_3_VERSION);
  ASSERT_TRUE(pair.handshake());

  m_log.setFilter(LogLevel::Level::Debug);
  SslLogger::logSecureCipherInfo(pair.server());
  EXPECT_TRUE(m_log.matching(QStringLiteral("ciphers")).isEmpty());

  m_log.setFilter(LogLevel::Level::Verbose);
  SslLogger::logSecureCipherInfo(pair.server());
  EXPECT_TRUE(m_log.has(QStringLiteral("available local ciphers:")));
  EXPECT_TRUE(m_log.has(QStringLiteral("available remote ciphers:")));
  EXPECT_GE(m_log.matching(QStringLiteral("TLS_AES_256_GCM_SHA384")).size(), 2);

  m_log.clear();
  SslLogger::logSecureCipherInfo(pair.client());
  EXPECT_TRUE(m_log.has(QStringLiteral("remote cipher list not available")));
  for (const QString &line : m_log.matching(QStringLiteral("Kx="))) {
    EXPECT_FALSE(line.endsWith(QLatin1Char('\n')));
  }
}

TEST_F(SslLoggerTest, ErrorTakesTheTextAndOneQueuedError)
{
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  ERR_raise(ERR_LIB_SSL, SSL_R_WRONG_VERSION_NUMBER);
  SslLogger::logError("handshake went wrong");
  EXPECT_TRUE(m_log.has(QStringLiteral("ERROR: secure socket error: handshake went wrong")));
  const QStringList library = m_log.matching(QStringLiteral("openssl error: "));
  ASSERT_EQ(library.size(), 1);
  EXPECT_TRUE(library.first().contains(QStringLiteral("0A00010F")));
  EXPECT_NE(ERR_peek_error(), 0u);

  m_log.clear();
  ERR_clear_error();
  SslLogger::logError();
  EXPECT_TRUE(m_log.matching(QString()).isEmpty());
}

TEST_F(SslLoggerTest, ErrorCodesHaveTheirLines)
{
  const struct
  {
    int code;
    const char *line;
  } cases[] = {
      {SSL_ERROR_SSL, "ERROR: tls error occurred (generic failure)"},
      {SSL_ERROR_WANT_READ, "VERBOSE: want to read, error=2, attempt=7"},
      {SSL_ERROR_WANT_WRITE, "VERBOSE: want to write, error=3, attempt=7"},
      {SSL_ERROR_SYSCALL, "ERROR: tls error occurred (system call failure)"},
      {SSL_ERROR_ZERO_RETURN, "DEBUG: tls connection closed"},
      {SSL_ERROR_WANT_CONNECT, "VERBOSE: want to connect, error=7, attempt=7"},
      {SSL_ERROR_WANT_ACCEPT, "VERBOSE: want to accept, error=8, attempt=7"},
      {99, "ERROR: tls error occurred (unknown failure)"},
  };
  m_log.setFilter(LogLevel::Level::Verbose);
  for (const auto &c : cases) {
    m_log.clear();
    SslLogger::logErrorByCode(c.code, 7);
    EXPECT_EQ(m_log.matching(QString()).size(), 1) << c.line;
    EXPECT_TRUE(m_log.has(QLatin1String(c.line))) << c.line;
  }
  m_log.clear();
  SslLogger::logErrorByCode(SSL_ERROR_NONE, 7);
  EXPECT_TRUE(m_log.matching(QString()).isEmpty());
}

} // namespace

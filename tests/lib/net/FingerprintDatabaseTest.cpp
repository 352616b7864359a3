#include "net/FingerprintDatabase.h"

#include "FingerprintSamples.h"

#include "support/FileMode.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

class FingerprintDatabaseTest : public ::testing::Test
{
protected:
  QString path(const QString &name = QStringLiteral("trusted-clients")) const { return m_dir.filePath(name); }

  void writeRaw(const QByteArray &bytes) const
  {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QByteArray readRaw() const
  {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir m_dir;
};

TEST_F(FingerprintDatabaseTest, WriteThenReadGivesTheSameList)
{
  FingerprintDatabase db;
  db.addTrusted(sha256Of('\x01'));
  db.addTrusted(sha1Of('\xfe'));
  ASSERT_TRUE(db.write(path()));

  const QByteArray raw = readRaw();
  EXPECT_EQ(raw.count('\n'), 2);
  EXPECT_TRUE(raw.endsWith('\n'));
  EXPECT_EQ(raw, (sha256Of('\x01').toDbLine() + "\n" + sha1Of('\xfe').toDbLine() + "\n").toUtf8());

  FingerprintDatabase back;
  back.read(path());
  EXPECT_EQ(back.fingerprints(), db.fingerprints());
}

TEST_F(FingerprintDatabaseTest, EmptyListWritesEmptyFile)
{
  writeRaw("old content\n");
  ASSERT_TRUE(FingerprintDatabase().write(path()));
  EXPECT_TRUE(QFile::exists(path()));
  EXPECT_TRUE(readRaw().isEmpty());
}

TEST_F(FingerprintDatabaseTest, ReadsCrLfEmptyLinesAndDropsBadLines)
{
  const QByteArray sha256Hex = QByteArray(32, '\x5a').toHex();
  writeRaw("\r\n"
           "v2:SHA256:" +
           sha256Hex.toUpper() +
           "\r\n"
           "\n"
           "v2:md5:00112233445566778899aabbccddeeff\r\n"
           "AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB\r\n"
           "v2:sha256:" +
           sha256Hex.left(40) + "\r\n");
  FingerprintDatabase db;
  db.read(path());
  ASSERT_EQ(db.fingerprints().size(), 2);
  EXPECT_EQ(db.fingerprints().at(0), sha256Of('\x5a'));
  EXPECT_EQ(db.fingerprints().at(1), sha1Of('\xab'));
}

TEST_F(FingerprintDatabaseTest, ReadingAddsToTheListWithoutRemovingDuplicates)
{
  FingerprintDatabase db;
  db.addTrusted(sha256Of('a'));
  ASSERT_TRUE(db.write(path()));
  db.read(path());
  db.read(path());
  EXPECT_EQ(db.fingerprints().size(), 3);
}

TEST_F(FingerprintDatabaseTest, MissingFileLeavesTheListAsItWas)
{
  FingerprintDatabase db;
  db.addTrusted(sha256Of('a'));
  db.read(path(QStringLiteral("absent")));
  EXPECT_EQ(db.fingerprints().size(), 1);
}

TEST_F(FingerprintDatabaseTest, TrustIsByAlgorithmAndDigest)
{
  FingerprintDatabase db;
  db.addTrusted(sha256Of('a'));
  db.addTrusted(sha256Of('a'));
  EXPECT_EQ(db.fingerprints().size(), 1);
  EXPECT_TRUE(db.isTrusted(sha256Of('a')));
  Fingerprint sameBytesSha1 = sha256Of('a');
  sameBytesSha1.algorithm = QCryptographicHash::Sha1;
  EXPECT_FALSE(db.isTrusted(sameBytesSha1));
  db.clear();
  EXPECT_FALSE(db.isTrusted(sha256Of('a')));
}

TEST_F(FingerprintDatabaseTest, WrittenFileIsOwnerOnlyAndFolderIsCreatedPrivate)
{
  const QString file = m_dir.filePath(QStringLiteral("settings/tls/trusted-servers"));
  FingerprintDatabase db;
  db.addTrusted(sha256Of('a'));
  ASSERT_TRUE(db.write(file));
  EXPECT_EQ(fileMode(file), 0600);
  EXPECT_EQ(fileMode(m_dir.filePath(QStringLiteral("settings/tls"))), 0700);
  EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("settings/tls"))).entryList(QDir::Files),
            QStringList{QStringLiteral("trusted-servers")});
}

TEST_F(FingerprintDatabaseTest, FailedWriteKeepsTheOldFileAndReportsFailure)
{
  FingerprintDatabase old;
  old.addTrusted(sha256Of('a'));
  ASSERT_TRUE(old.write(path()));
  const QByteArray before = readRaw();

  FingerprintDatabase bigger;
  for (char c = 'a'; c <= 'z'; ++c) {
    bigger.addTrusted(sha256Of(c));
  }
  {
    FileSizeLimit diskFull(100);
    EXPECT_FALSE(bigger.write(path()));
  }
  EXPECT_EQ(readRaw(), before);
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("trusted-clients")});
}

TEST_F(FingerprintDatabaseTest, WriteIntoAFolderThatIsAFileFails)
{
  writeRaw("x");
  FingerprintDatabase db;
  db.addTrusted(sha256Of('a'));
  EXPECT_FALSE(db.write(path() + QStringLiteral("/trusted-clients")));
}

TEST_F(FingerprintDatabaseTest, StreamsWithoutTargetAreRefused)
{
  FingerprintDatabase db;
  db.addTrusted(sha256Of('a'));
  QTextStream detached;
  EXPECT_FALSE(db.writeStream(detached));
  db.readStream(detached);

  QFile readOnly(path());
  writeRaw("x");
  ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
  QTextStream readOnlyStream(&readOnly);
  EXPECT_FALSE(db.writeStream(readOnlyStream));

  QString text = sha256Of('b').toDbLine() + QStringLiteral("\n");
  QTextStream fromString(&text);
  db.readStream(fromString);
  EXPECT_EQ(db.fingerprints().size(), 2);
}

} // namespace

// The two forms in which a person compares certificate digests: hexadecimal columns and the
// random-art picture.
#include "net/SecureUtils.h"

#include "support/QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using brimlock::formatSSLFingerprintColumns;
using brimlock::generateFingerprintArt;

QByteArray countingBytes(int count)
{
  QByteArray bytes;
  for (int i = 0; i < count; ++i) {
    bytes.append(static_cast<char>(i));
  }
  return bytes;
}

// The picture's rows without the box.
QStringList fieldRows(const QString &art)
{
  QStringList rows = art.split(QLatin1Char('\n'));
  rows = rows.mid(1, rows.size() - 2);
  for (QString &row : rows) {
    row = row.mid(1, row.size() - 2);
  }
  return rows;
}

TEST(FingerprintColumns, ThirtyTwoBytesMakeFourLinesOfEight)
{
  EXPECT_EQ(formatSSLFingerprintColumns(countingBytes(32)), QStringLiteral("00:01:02:03:04:05:06:07\n"
                                                                           "08:09:0A:0B:0C:0D:0E:0F\n"
                                                                           "10:11:12:13:14:15:16:17\n"
                                                                           "18:19:1A:1B:1C:1D:1E:1F"));
}

TEST(FingerprintColumns, ShortAndUnevenDigests)
{
  struct Case
  {
    QByteArray digest;
    QString text;
  };
  const Case cases[] = {
      {QByteArray(), QString()},
      {QByteArray("\xab", 1), QStringLiteral("AB")},
      {countingBytes(8), QStringLiteral("00:01:02:03:04:05:06:07")},
      {countingBytes(9), QStringLiteral("00:01:02:03:04:05:06:07\n08")},
      {QByteArray(20, '\xfe'),
       QStringLiteral("FE:FE:FE:FE:FE:FE:FE:FE\nFE:FE:FE:FE:FE:FE:FE:FE\nFE:FE:FE:FE")},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(formatSSLFingerprintColumns(c.digest), c.text) << c.digest.toHex().constData();
  }
}

TEST(FingerprintArt, CountingBytesDrawTheKnownPicture)
{
  EXPECT_EQ(generateFingerprintArt(countingBytes(32)), QStringLiteral("╔═════════════════╗\n"
                                                                      "║^^O@@E.          ║\n"
                                                                      "║@@O++..          ║\n"
                                                                      "║o+.. ..          ║\n"
                                                                      "║       .         ║\n"
                                                                      "║        S        ║\n"
                                                                      "║                 ║\n"
                                                                      "║                 ║\n"
                                                                      "║                 ║\n"
                                                                      "║                 ║\n"
                                                                      "╚═════════════════╝"));
}

TEST(FingerprintArt, ZeroBytesWalkIntoTheTopLeftCornerAndStay)
{
  const QStringList rows = fieldRows(generateFingerprintArt(QByteArray(32, '\0')));
  ASSERT_EQ(rows.size(), 9);
  EXPECT_EQ(rows[0], QStringLiteral("E....            "));
  EXPECT_EQ(rows[1], QStringLiteral("     .           "));
  EXPECT_EQ(rows[2], QStringLiteral("      .          "));
  EXPECT_EQ(rows[3], QStringLiteral("       .         "));
  EXPECT_EQ(rows[4], QStringLiteral("        S        "));
}

TEST(FingerprintArt, EveryPictureHasElevenLinesOfNineteenCharacters)
{
  for (const QByteArray &digest :
       {QByteArray(), QByteArray(32, '\xff'), countingBytes(20), countingBytes(255)}) {
    const QString art = generateFingerprintArt(digest);
    EXPECT_FALSE(art.endsWith(QLatin1Char('\n')));
    const QStringList lines = art.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 11);
    for (const QString &line : lines) {
      EXPECT_EQ(line.size(), 19) << line.toStdString();
    }
  }
}

TEST(FingerprintArt, AnEmptyDigestShowsOnlyTheEndMarkInTheCentre)
{
  const QStringList rows = fieldRows(generateFingerprintArt({}));
  for (int y = 0; y < rows.size(); ++y) {
    EXPECT_EQ(rows[y], y == 4 ? QStringLiteral("        E        ") : QString(17, QLatin1Char(' ')));
  }
}

TEST(FingerprintArt, VisitCountsStopAtTheLastSymbol)
{
  // 0x99 steps right-up then left-down twice per byte: the walk paces between two cells, well
  // past fourteen visits each, and ends where it began, so the centre shows the end mark.
  const QStringList rows = fieldRows(generateFingerprintArt(QByteArray(64, '\x99')));
  EXPECT_EQ(rows[3], QStringLiteral("         ^       "));
  EXPECT_EQ(rows[4], QStringLiteral("        E        "));
}

} // namespace

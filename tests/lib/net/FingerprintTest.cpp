#include "net/Fingerprint.h"

#include "FingerprintSamples.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString kDigest64 = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

TEST(FingerprintTest, Sha256LineRoundTrips)
{
  Fingerprint f = sha256Of('\0');
  f.digest = QByteArray::fromHex(kDigest64.toLatin1());
  const QString line = f.toDbLine();
  EXPECT_EQ(line, QStringLiteral("v2:sha256:") + kDigest64);
  EXPECT_EQ(line.size(), 74);
  EXPECT_EQ(Fingerprint::fromDbLine(line), f);
}

struct LineCase
{
  const char *name;
  QString line;
  QCryptographicHash::Algorithm algorithm;
  int digestBytes;
  bool valid;
  friend void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }
};

class FingerprintLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(FingerprintLineTest, Parses)
{
  const LineCase &c = GetParam();
  const Fingerprint f = Fingerprint::fromDbLine(c.line);
  EXPECT_EQ(f.isValid(), c.valid);
  EXPECT_EQ(static_cast<int>(f.algorithm), static_cast<int>(c.algorithm));
  EXPECT_EQ(f.digest.size(), c.digestBytes);
}

const auto kNone = static_cast<QCryptographicHash::Algorithm>(0);
const QString kLegacy = QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D");

INSTANTIATE_TEST_SUITE_P(
    Lines, FingerprintLineTest,
    ::testing::Values(
        LineCase{"current", QStringLiteral("v2:sha256:") + kDigest64, QCryptographicHash::Sha256, 32, true},
        LineCase{"upperCase", QStringLiteral("v2:SHA256:") + kDigest64.toUpper(), QCryptographicHash::Sha256,
                 32, true},
        LineCase{"capitalPrefix", QStringLiteral("V2:sha256:") + kDigest64, kNone, 0, false},
        LineCase{"legacySha1", kLegacy, QCryptographicHash::Sha1, 20, true},
        LineCase{"legacyLowerCase", kLegacy.toLower(), QCryptographicHash::Sha1, 20, true},
        LineCase{"legacyTooShort", kLegacy.left(58), kNone, 0, false},
        LineCase{"sha256With40Digits", QStringLiteral("v2:sha256:") + kDigest64.left(40),
                 QCryptographicHash::Sha256, 20, false},
        LineCase{"md5", QStringLiteral("v2:md5:") + kDigest64.left(32), kNone, 16, false},
        LineCase{"fourParts", QStringLiteral("v2:sha256:") + kDigest64 + QStringLiteral(":x"), kNone, 0,
                 false},
        LineCase{"damagedDigits", QStringLiteral("v2:sha256:") + kDigest64.left(62) + QStringLiteral("zz"),
                 QCryptographicHash::Sha256, 31, false},
        LineCase{"empty", QString(), kNone, 0, false}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST(FingerprintTest, LegacyLineIsWrittenBackInCurrentForm)
{
  const Fingerprint f = Fingerprint::fromDbLine(kLegacy);
  EXPECT_EQ(f.toDbLine(), QStringLiteral("v2:sha1:") + QString(kLegacy).remove(QLatin1Char(':')).toLower());
}

TEST(FingerprintTest, InvalidFingerprintHasNoLine)
{
  EXPECT_TRUE(Fingerprint().toDbLine().isEmpty());
  Fingerprint shortDigest = sha256Of('x');
  shortDigest.digest.chop(1);
  EXPECT_TRUE(shortDigest.toDbLine().isEmpty());
}

TEST(FingerprintTest, TypeNames)
{
  EXPECT_EQ(Fingerprint::typeToString(QCryptographicHash::Sha256), QStringLiteral("sha256"));
  EXPECT_EQ(Fingerprint::typeToString(QCryptographicHash::Sha1), QStringLiteral("sha1"));
  EXPECT_EQ(Fingerprint::typeToString(QCryptographicHash::Md5), QStringLiteral("invalid"));
  EXPECT_EQ(Fingerprint::typeFromString(QStringLiteral("ShA1")), QCryptographicHash::Sha1);
  EXPECT_EQ(Fingerprint::typeFromString(QStringLiteral("md5")), kNone);
}

TEST(FingerprintTest, AlgorithmIsPartOfEquality)
{
  Fingerprint sha1 = sha256Of('a');
  sha1.algorithm = QCryptographicHash::Sha1;
  EXPECT_FALSE(sha1 == sha256Of('a'));
  EXPECT_FALSE(sha256Of('a') == sha256Of('b'));
  EXPECT_TRUE(sha256Of('a') == sha256Of('a'));
}

} // namespace

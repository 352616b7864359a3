#include "settings/SharedMetaTypes.h"
#include "settings/ClientErrorType.h"
#include "settings/Coordinate.h"
#include "settings/CoreStates.h"
#include "settings/LogLevel.h"
#include "settings/Settings.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QMetaEnum>
#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

class SharedMetaTypes : public testing::Test
{
protected:
  void SetUp() override { brimlock::registerSharedMetaTypes(); }
};

TEST_F(SharedMetaTypes, EveryTypeIsFoundByItsRegisteredName)
{
  const QMetaType expected[] = {QMetaType::fromType<Coordinate>(),
                                QMetaType::fromType<brimlock::client::ErrorType>(),
                                QMetaType::fromType<brimlock::core::ProcessState>(),
                                QMetaType::fromType<brimlock::core::ConnectionState>(),
                                QMetaType::fromType<brimlock::core::ConnectionRefusal>(),
                                QMetaType::fromType<LogLevel::Level>(),
                                QMetaType::fromType<LogLevel>(),
                                QMetaType::fromType<Settings::ProcessMode>(),
                                QMetaType::fromType<Settings::CoreMode>(),
                                QMetaType::fromType<Settings>()};
  const char *names[] = {"Coordinate",
                         "brimlock::client::ErrorType",
                         "brimlock::core::ProcessState",
                         "brimlock::core::ConnectionState",
                         "brimlock::core::ConnectionRefusal",
                         "LogLevel::Level",
                         "LogLevel",
                         "Settings::ProcessMode",
                         "Settings::CoreMode",
                         "Settings"};
  for (size_t i = 0; i < std::size(names); ++i) {
    const QMetaType byName = QMetaType::fromName(names[i]);
    ASSERT_TRUE(byName.isValid()) << names[i];
    EXPECT_EQ(byName, expected[i]) << names[i];
    EXPECT_STREQ(expected[i].name(), names[i]);
  }
}

template <typename E> QStringList keysOf()
{
  const QMetaEnum e = QMetaEnum::fromType<E>();
  QStringList keys;
  for (int i = 0; i < e.keyCount(); ++i) {
    keys << QString::fromLatin1(e.key(i)) + "=" + QString::number(e.value(i));
  }
  return keys;
}

TEST_F(SharedMetaTypes, EnumeratorNamesAndValuesAreTheExchangedOnes)
{
  EXPECT_EQ(keysOf<LogLevel::Level>(),
            QStringList({"Print=-1", "Fatal=0", "Error=1", "Warning=2", "Info=3", "Debug=4", "Verbose=5"}));
  EXPECT_EQ(keysOf<Settings::ProcessMode>(), QStringList({"Service=0", "Desktop=1"}));
  EXPECT_EQ(keysOf<Settings::CoreMode>(), QStringList({"None=0", "Client=1", "Server=2"}));
  EXPECT_EQ(keysOf<brimlock::core::ProcessState>(),
            QStringList({"Starting=0", "Started=1", "Stopping=2", "Stopped=3", "RetryPending=4"}));
  EXPECT_EQ(keysOf<brimlock::core::ConnectionState>(),
            QStringList({"Disconnected=0", "Connecting=1", "Connected=2", "Listening=3"}));
  EXPECT_EQ(
      keysOf<brimlock::core::ConnectionRefusal>(),
      QStringList({"IncompatibleVersion=0", "AlreadyConnected=1", "UnknownClient=2", "ProtocolError=3"}));
  EXPECT_EQ(keysOf<brimlock::client::ErrorType>(),
            QStringList({"NoError=0", "AlreadyConnected=1", "HostnameError=2", "GenericError=3"}));
}

TEST_F(SharedMetaTypes, LevelNameListsAreIndexedByLevelAndLeavePrintOut)
{
  EXPECT_EQ(LogLevel::m_levelOptions, QStringList({"FATAL", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"}));
  EXPECT_EQ(LogLevel::m_levelNames, QStringList({"Fatal", "Error", "Warning", "Info", "Debug", "Verbose"}));
  const QMetaEnum e = QMetaEnum::fromType<LogLevel::Level>();
  for (int level = 0; level <= 5; ++level) {
    EXPECT_EQ(LogLevel::m_levelNames.at(level), QString::fromLatin1(e.valueToKey(level)));
  }
  EXPECT_FALSE(LogLevel::m_levelOptions.contains("PRINT", Qt::CaseInsensitive));
}

TEST_F(SharedMetaTypes, LevelTextMatchesItsOptionNameOnlyWithoutRegardToCase)
{
  const QString text = QVariant::fromValue(LogLevel::Level::Info).toString();
  EXPECT_EQ(text, "Info");
  EXPECT_NE(text, LogLevel::m_levelOptions.at(3));
  EXPECT_EQ(text.compare(LogLevel::m_levelOptions.at(3), Qt::CaseInsensitive), 0);
}

TEST_F(SharedMetaTypes, EnumerationsConvertToAndFromTheirKeyNames)
{
  const QVariant fromText(QStringLiteral("Listening"));
  EXPECT_EQ(fromText.value<brimlock::core::ConnectionState>(), brimlock::core::ConnectionState::Listening);
  EXPECT_EQ(QVariant::fromValue(brimlock::core::ProcessState::RetryPending).toString(), "RetryPending");
}

TEST_F(SharedMetaTypes, SameNamedEnumeratorsStayDistinctTypes)
{
  const QVariant refusal = QVariant::fromValue(brimlock::core::ConnectionRefusal::AlreadyConnected);
  const QVariant error = QVariant::fromValue(brimlock::client::ErrorType::AlreadyConnected);
  EXPECT_EQ(refusal.toInt(), 1);
  EXPECT_EQ(error.toInt(), 1);
  EXPECT_NE(refusal.metaType(), error.metaType());
  EXPECT_EQ(refusal.toString(), error.toString());
}

TEST_F(SharedMetaTypes, EnumerationsCompareByValueInVariants)
{
  using brimlock::core::ConnectionState;
  const QVariant connecting = QVariant::fromValue(ConnectionState::Connecting);
  const QVariant connected = QVariant::fromValue(ConnectionState::Connected);
  EXPECT_EQ(QVariant::compare(connecting, connected), QPartialOrdering::Less);
  EXPECT_EQ(connecting, QVariant::fromValue(ConnectionState::Connecting));
  EXPECT_NE(connecting, connected);
}

TEST_F(SharedMetaTypes, EnumerationsStreamAsTheirUnderlyingInteger)
{
  QByteArray data;
  {
    QDataStream out(&data, QIODevice::WriteOnly);
    const LogLevel::Level print = LogLevel::Level::Print;
    ASSERT_TRUE(QMetaType::fromType<LogLevel::Level>().save(out, &print));
  }
  QDataStream raw(data);
  qint32 value = 0;
  raw >> value;
  EXPECT_EQ(value, -1);

  QDataStream in(data);
  LogLevel::Level level = LogLevel::Level::Info;
  ASSERT_TRUE(QMetaType::fromType<LogLevel::Level>().load(in, &level));
  EXPECT_EQ(level, LogLevel::Level::Print);
}

TEST_F(SharedMetaTypes, EnumerationsPrintTheirQualifiedKey)
{
  QString text;
  QDebug(&text).nospace() << brimlock::core::ConnectionState::Connected;
  EXPECT_TRUE(text.contains("Connected")) << text.toStdString();
}

TEST_F(SharedMetaTypes, DefaultCoordinateIsOrigin)
{
  const Coordinate c;
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  const QVariant v = QVariant::fromValue(Coordinate{-120, 240});
  EXPECT_EQ(v.value<Coordinate>().x, -120);
  EXPECT_EQ(v.value<Coordinate>().y, 240);
}

} // namespace

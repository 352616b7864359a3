// A tolvane-core started with the simulated Mac's cross-process hook takes its displays and
// timed input from a scenario file and writes what happened as JSON lines to a record file.
#include "support/LoopbackPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

class StandinScenarioHookTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const char *folder : {"tmp", "home", "config", "state"}) {
      ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromUtf8(folder)));
    }
  }

  void TearDown() override
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(10000);
    }
  }

  QString path(const QString &name) const { return m_root.path() + "/" + name; }

  void write(const QString &name, const QByteArray &text)
  {
    QFile out(path(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text);
  }

  std::vector<QJsonObject> record() const
  {
    std::vector<QJsonObject> lines;
    QFile in(path("record.jsonl"));
    if (!in.open(QIODevice::ReadOnly)) {
      return lines;
    }
    while (!in.atEnd()) {
      const QJsonDocument line = QJsonDocument::fromJson(in.readLine());
      EXPECT_TRUE(line.isObject());
      lines.push_back(line.object());
    }
    return lines;
  }

  QTemporaryDir m_root;
  QProcess m_process;
};

TEST_F(StandinScenarioHookTest, TheCoreReadsTheScenarioAndWritesItsRecord)
{
  write("settings.conf", "[client]\nremoteHost=127.0.0.1:" + QByteArray::number(freeLoopbackPort()) + "\n");
  write("scenario.jsonl",
        "# two displays, then a move and a click\n"
        "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, \"main\": true}\n"
        "{\"display\": 2, \"x\": 1920, \"y\": 0, \"width\": 1280, \"height\": 1024}\n"
        "{\"at\": 0.1, \"move\": [5, 5]}\n"
        "{\"at\": 0.2, \"button\": 0, \"down\": true}\n"
        "not a line of the scenario\n");
  QProcessEnvironment environment;
  environment.insert("PATH", qEnvironmentVariable("PATH"));
  environment.insert("TMPDIR", path("tmp"));
  environment.insert("HOME", path("home"));
  environment.insert("XDG_CONFIG_HOME", path("config"));
  environment.insert("XDG_STATE_HOME", path("state"));
  environment.insert("TOLVANE_STANDIN_SCENARIO", path("scenario.jsonl"));
  environment.insert("TOLVANE_STANDIN_RECORD", path("record.jsonl"));
  m_process.setProcessEnvironment(environment);
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  m_process.start(QStringLiteral(TOLVANE_CORE_PATH), {"client", "-s", path("settings.conf")});
  ASSERT_TRUE(m_process.waitForStarted(30000));

  QElapsedTimer timer;
  timer.start();
  const auto inputs = [this] {
    std::vector<QJsonObject> out;
    for (const QJsonObject &line : record()) {
      if (line.value("event").toString() == "input") {
        out.push_back(line);
      }
    }
    return out;
  };
  while (inputs().size() < 2 && timer.elapsed() < 30000 && m_process.state() == QProcess::Running) {
    m_process.waitForFinished(50);
  }
  const std::vector<QJsonObject> lines = record();
  ASSERT_FALSE(lines.empty()) << m_process.readAll().toStdString();
  EXPECT_EQ(lines.front().value("event").toString(), "started");
  EXPECT_EQ(lines.front().value("displays").toInt(), 2);
  const std::vector<QJsonObject> fed = inputs();
  ASSERT_EQ(fed.size(), 2u) << m_process.readAll().toStdString();
  EXPECT_EQ(fed[0].value("input").toString(), "move");
  EXPECT_DOUBLE_EQ(fed[0].value("at").toDouble(), 0.1);
  EXPECT_EQ(fed[1].value("input").toString(), "button");
  for (const QJsonObject &input : fed) {
    EXPECT_TRUE(input.value("outcome").toString() == "passed" ||
                input.value("outcome").toString() == "swallowed");
  }
}

} // namespace

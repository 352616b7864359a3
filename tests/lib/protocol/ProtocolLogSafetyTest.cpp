#include "protocol/ClipboardChunk.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"

#include "MessagePipe.h"
#include "support/ArchTestEnvironment.h"

#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Collects every line of the log.
class CollectingOutputter : public ILogOutputter
{
public:
  explicit CollectingOutputter(QString *lines) : m_lines(lines) {}
  void open(const QString &) override {}
  void close() override {}
  bool write(LogLevel::Level, const QString &message) override
  {
    *m_lines += message + "\n";
    return true;
  }

private:
  QString *m_lines;
};

class VerboseLog : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_log.pop_front(false); // the console
    m_log.setFilter(LogLevel::Level::Verbose);
    m_log.insert(new CollectingOutputter(&m_lines), true);
  }

  Log m_log{true};
  QString m_lines;
};

TEST_F(VerboseLog, TypedKeysAndClipboardDataNeverReachTheLog)
{
  // The key 0x2F1C (12060) and the text "hunter2" stand for a password.
  MessagePipe pipe;
  const std::string sentLanguage = "en";
  ProtocolUtil::writef(&pipe.m_out, kMsgDKeyDown, 0x2F1C, 0, 0x51, &sentLanguage);
  const std::string secret = "hunter2-clipboard";
  ProtocolUtil::writef(&pipe.m_out, kMsgDClipboard, 0, 1, 2, &secret);
  pipe.transfer();

  char code[4];
  ASSERT_EQ(pipe.m_in.read(code, 4), 4u);
  std::uint16_t key = 0, mask = 0, button = 0;
  std::string language;
  ASSERT_TRUE(ProtocolUtil::readf(&pipe.m_in, kMsgDKeyDown + 4, &key, &mask, &button, &language));
  EXPECT_EQ(key, 0x2F1C);

  ASSERT_EQ(pipe.m_in.read(code, 4), 4u);
  std::string cached;
  ClipboardID id = 0;
  std::uint32_t sequence = 0;
  ClipboardChunkAssemblyState state;
  ClipboardChunk::assemble(&pipe.m_in, cached, id, sequence, state, 100);

  EXPECT_FALSE(m_lines.isEmpty()) << "the reader logs at the verbose level";
  for (const char *secretText : {"12060", "2f1c", "2F1C", "hunter2"}) {
    EXPECT_FALSE(m_lines.contains(secretText)) << secretText << " in:\n" << m_lines.toStdString();
  }
}

} // namespace

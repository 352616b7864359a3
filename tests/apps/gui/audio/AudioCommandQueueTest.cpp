// The audio worker's command queue: posting order kept across both kinds, received media bounded,
// control commands never pushed out, and a stop that discards what waits before it.

#include "gui/audio/AudioCommandQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using brimlock::audio::AudioCommandQueue;

class CommandQueue : public ::testing::Test
{
protected:
  AudioCommandQueue::Command record(std::string name)
  {
    return [this, name] { ran.push_back(name); };
  }

  void runAll()
  {
    for (auto &command : queue.take()) {
      command();
    }
  }

  AudioCommandQueue queue;
  std::vector<std::string> ran;
};

TEST_F(CommandQueue, runsBothKindsInTheOrderTheyWerePosted)
{
  queue.postMedia(record("voice 1"));
  queue.postControl(record("start receiver"));
  queue.postMedia(record("voice 2"));
  queue.postMedia(record("clock"));
  queue.postControl(record("mute"));
  runAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"voice 1", "start receiver", "voice 2", "clock", "mute"}));
  runAll();
  EXPECT_EQ(ran.size(), 5u);
}

TEST_F(CommandQueue, aFloodOfMediaDropsNewMediaButNeverAControlCommand)
{
  queue.postControl(record("start source"));
  for (std::size_t i = 0; i < AudioCommandQueue::kMaxMedia; ++i) {
    EXPECT_TRUE(queue.postMedia(record("voice")));
  }
  EXPECT_FALSE(queue.postMedia(record("dropped voice")));
  EXPECT_TRUE(queue.postControl(record("start receiver")));
  EXPECT_TRUE(queue.postControl(record("set reference session")));
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(queue.postControl(record("mute")));
  }
  EXPECT_EQ(queue.mediaWaiting(), AudioCommandQueue::kMaxMedia);
  EXPECT_EQ(queue.controlWaiting(), 103u);

  runAll();
  ASSERT_EQ(ran.size(), 1 + AudioCommandQueue::kMaxMedia + 102);
  EXPECT_EQ(ran.front(), "start source");
  EXPECT_EQ(ran[AudioCommandQueue::kMaxMedia + 1], "start receiver");
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "dropped voice"), 0);
  // Once taken, media is welcome again.
  EXPECT_TRUE(queue.postMedia(record("voice")));
}

TEST_F(CommandQueue, aStopDiscardsWhatWaitsAndKeepsWhatFollows)
{
  queue.postControl(record("start source"));
  queue.postMedia(record("voice"));
  EXPECT_FALSE(queue.takeStop());
  queue.requestStop();
  queue.postControl(record("start after the stop"));
  EXPECT_TRUE(queue.takeStop());
  EXPECT_FALSE(queue.takeStop());
  runAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"start after the stop"}));
}

TEST_F(CommandQueue, aClosedQueueTakesNothing)
{
  queue.postControl(record("start source"));
  queue.close();
  EXPECT_FALSE(queue.postControl(record("start receiver")));
  EXPECT_FALSE(queue.postMedia(record("voice")));
  runAll();
  EXPECT_TRUE(ran.empty());
}

} // namespace

// The source's mute and resume: what each request and each answer of the worker leads to, and
// the voice generation that keeps packets of before a change from being sent.

#include "gui/audio/session/SourceMute.h"

#include <gtest/gtest.h>

namespace audio_test {
namespace {

using brimlock::audio::SourceMute;
using Step = SourceMute::Step;

TEST(SourceMute, MuteAnswerAndResumeEachRaiseTheGeneration)
{
  SourceMute mute;
  mute.restart();
  const std::uint64_t playing = mute.generation();
  EXPECT_EQ(mute.request(true, true), Step::Mute);
  EXPECT_EQ(mute.generation(), playing + 1);
  EXPECT_EQ(mute.request(true, true), Step::None) << "muting twice mutes once";
  EXPECT_FALSE(mute.acknowledge(4800, true)) << "still muted";
  EXPECT_EQ(mute.nextTimestamp(), 4800u);
  EXPECT_EQ(mute.request(false, true), Step::Resume);
  EXPECT_EQ(mute.generation(), playing + 2);
  EXPECT_EQ(mute.request(false, true), Step::None) << "resumed already";
}

TEST(SourceMute, AnUnmuteBeforeTheAnswerResumesWhenItComes)
{
  SourceMute mute;
  mute.restart();
  ASSERT_EQ(mute.request(true, true), Step::Mute);
  EXPECT_EQ(mute.request(false, true), Step::None) << "nothing to resume from yet";
  EXPECT_TRUE(mute.acknowledge(960, true));
  EXPECT_EQ(mute.request(false, true), Step::Resume);
  EXPECT_EQ(mute.nextTimestamp(), 960u);
}

TEST(SourceMute, WithoutAShareOnlyTheChoiceIsKept)
{
  SourceMute mute;
  EXPECT_EQ(mute.request(true, false), Step::None);
  EXPECT_TRUE(mute.muted());
  EXPECT_EQ(mute.generation(), 0u);
  EXPECT_FALSE(mute.acknowledge(1, false));
  EXPECT_EQ(mute.request(false, false), Step::None);
}

TEST(SourceMute, ARestartPlaysAgainUnderANewGeneration)
{
  SourceMute mute;
  mute.restart();
  ASSERT_EQ(mute.request(true, true), Step::Mute);
  ASSERT_FALSE(mute.acknowledge(1, true));
  const std::uint64_t muted = mute.generation();
  mute.restart();
  EXPECT_FALSE(mute.muted());
  EXPECT_EQ(mute.generation(), muted + 1);
  // The answer to the old mute is gone with it: unmuting resumes nothing.
  EXPECT_EQ(mute.request(false, true), Step::None);
}

} // namespace
} // namespace audio_test

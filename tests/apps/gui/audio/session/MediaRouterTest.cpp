// Which of a media session's rings the worker gets for each kind of session.

#include "gui/audio/session/MediaRouter.h"

#include <gtest/gtest.h>

namespace audio_test {
namespace {

using namespace brimlock::audio;

TEST(MediaRouter, ASessionGetsTheTracksOfItsRolesOnly)
{
  const MediaRings all{std::make_shared<MediaPacketRing>(), std::make_shared<MediaPacketRing>(),
                       std::make_shared<MediaPacketRing>(), std::make_shared<MediaPacketRing>()};
  struct Case
  {
    const char *what;
    SessionRoles roles;
    bool voiceOut, referenceOut, voiceIn, referenceIn;
  };
  const Case cases[] = {
      {"a source's voice recipient", {false, true, false, false, false}, true, false, false, false},
      {"a source's reference peer", {false, false, false, false, true}, false, false, false, true},
      {"a reference peer that also listens", {false, true, false, false, true}, true, false, false, true},
      {"a recipient of the voice", {true, false, true, false, false}, false, false, true, false},
      {"a recipient that sends its playback", {true, false, false, true, false}, false, true, false, false},
      {"a recipient of both", {true, false, true, true, false}, false, true, true, false},
  };
  for (const Case &c : cases) {
    const MediaRings chosen = MediaRouter::ringsFor(c.roles, all);
    EXPECT_EQ(chosen.voiceOut, c.voiceOut ? all.voiceOut : nullptr) << c.what;
    EXPECT_EQ(chosen.referenceOut, c.referenceOut ? all.referenceOut : nullptr) << c.what;
    EXPECT_EQ(chosen.voiceIn, c.voiceIn ? all.voiceIn : nullptr) << c.what;
    EXPECT_EQ(chosen.referenceIn, c.referenceIn ? all.referenceIn : nullptr) << c.what;
  }
}

} // namespace
} // namespace audio_test

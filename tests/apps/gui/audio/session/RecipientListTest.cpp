// The share's recipients as the page reads them, and which of them a share's end keeps.

#include "gui/audio/session/RecipientList.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace audio_test {
namespace {

using namespace brimlock::audio;

QStringList described(const RecipientList &list)
{
  QStringList lines;
  for (const QVariant &entry : list.toList()) {
    const QVariantMap map = entry.toMap();
    lines.append(
        QStringList{map.value("id").toString(), map.value("state").toString(), map.value("reason").toString()}
            .join(' ')
            .trimmed());
  }
  return lines;
}

RecipientList threeRecipients()
{
  RecipientList list;
  list.add("b", "session-b");
  list.add("c", "session-c");
  list.add("d", "session-d");
  list.set("session-b", RecipientState::Listening);
  list.set("session-c", RecipientState::Refused, AudioError::ReceiverBusy);
  list.set("session-d", RecipientState::Lost, AudioError::PeerUnavailable);
  return list;
}

TEST(RecipientList, ShowsEachRecipientInTheOrderChosen)
{
  EXPECT_EQ(described(threeRecipients()),
            (QStringList{"b listening", "c refused receiverBusy", "d lost peerUnavailable"}));
  RecipientList list;
  list.add("e", "session-e");
  list.set("session-unknown", RecipientState::Lost, AudioError::PeerUnavailable);
  EXPECT_EQ(described(list), QStringList{"e waiting"});
}

TEST(RecipientList, AShareThatEndsByItselfKeepsWhoFailed)
{
  RecipientList list = threeRecipients();
  list.shareEnded(AudioError::PeerUnavailable);
  EXPECT_EQ(described(list), (QStringList{"c refused receiverBusy", "d lost peerUnavailable"}));
}

TEST(RecipientList, AStoppedShareForgetsEveryone)
{
  RecipientList list = threeRecipients();
  list.shareEnded(AudioError::None);
  EXPECT_TRUE(list.entries().empty());
}

} // namespace
} // namespace audio_test

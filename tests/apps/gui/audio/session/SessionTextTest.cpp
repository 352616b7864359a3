// The texts of the audio words: every value writes the text the page has always read and reads
// back as itself; any other text is refused.

#include "gui/audio/session/SessionText.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace audio_test {
namespace {

using namespace brimlock::audio;

// Every value of an enumeration whose values run from 0 to `last`.
template <typename Enum> std::vector<Enum> allOf(Enum last)
{
  std::vector<Enum> values;
  for (int i = 0; i <= static_cast<int>(last); ++i)
    values.push_back(static_cast<Enum>(i));
  return values;
}

template <typename Enum, typename Read> void expectRoundTrip(Enum last, Read read)
{
  std::set<QString> texts;
  for (const Enum value : allOf(last)) {
    const QString text = toText(value);
    EXPECT_TRUE(texts.insert(text).second) << "two values share " << text.toStdString();
    EXPECT_EQ(read(text), value) << text.toStdString();
  }
}

TEST(SessionText, EveryValueReadsBackAsItself)
{
  expectRoundTrip(AudioRole::Reference, roleFromText);
  expectRoundTrip(AudioStatus::Monitoring, statusFromText);
  expectRoundTrip(AudioError::CodecUnavailable, errorFromText);
  expectRoundTrip(AudioMode::Headphones, modeFromText);
  expectRoundTrip(RecipientState::Lost, recipientStateFromText);
  expectRoundTrip(ConsentKind::MicrophoneAndReference, consentKindFromText);
}

// The page, the wire and the stored settings hold these texts: they never change.
TEST(SessionText, TextsAreThoseThePageReads)
{
  EXPECT_EQ(toText(AudioRole::Source), "source");
  EXPECT_EQ(toText(AudioRole::Receiver), "receiver");
  EXPECT_EQ(toText(AudioRole::Reference), "reference");
  EXPECT_EQ(toText(AudioStatus::Idle), "idle");
  EXPECT_EQ(toText(AudioStatus::Starting), "starting");
  EXPECT_EQ(toText(AudioStatus::Sharing), "sharing");
  EXPECT_EQ(toText(AudioStatus::Receiving), "receiving");
  EXPECT_EQ(toText(AudioStatus::Monitoring), "monitoring");
  EXPECT_EQ(toText(AudioError::None), "");
  EXPECT_EQ(toText(AudioError::HandshakeFailed), "handshakeFailed");
  EXPECT_EQ(toText(AudioError::RequestRejected), "requestRejected");
  EXPECT_EQ(toText(AudioError::MicrophonePermissionRequired), "microphonePermissionRequired");
  EXPECT_EQ(toText(AudioError::UnknownAudioCommand), "unknownAudioCommand");
  EXPECT_EQ(toText(AudioMode::Speakerphone), "speakerphone");
  EXPECT_EQ(toText(AudioMode::Headphones), "headphones");
  EXPECT_EQ(toText(RecipientState::Waiting), "waiting");
  EXPECT_EQ(toText(ConsentKind::MicrophoneAndReference), "microphoneAndReference");
}

TEST(SessionText, UnknownTextIsRefused)
{
  // Case, spaces and neighbours of real words included.
  for (const QString text : {"Source", "source ", "", "sources", "remote"})
    EXPECT_FALSE(roleFromText(text)) << text.toStdString();
  for (const QString text : {"Idle", "", "paused", "connected"})
    EXPECT_FALSE(statusFromText(text)) << text.toStdString();
  for (const QString text : {"HandshakeFailed", "handshakefailed", "unknown", " "})
    EXPECT_FALSE(errorFromText(text)) << text.toStdString();
  for (const QString text : {"Speakerphone", "", "headset"})
    EXPECT_FALSE(modeFromText(text)) << text.toStdString();
  for (const QString text : {"Waiting", "", "listen"})
    EXPECT_FALSE(recipientStateFromText(text)) << text.toStdString();
  for (const QString text : {"pair", "", "Microphone"})
    EXPECT_FALSE(consentKindFromText(text)) << text.toStdString();
  // The empty error is success, not an unknown code.
  EXPECT_EQ(errorFromText(QString()), AudioError::None);
}

// A code another part names that this program does not know still ends audio with an error, one
// the page words as it words any code it does not know.
TEST(SessionText, AReportedCodeNobodyKnowsIsStillAnError)
{
  EXPECT_EQ(reportedError(u""), AudioError::None);
  EXPECT_EQ(reportedError(u"receiverBusy"), AudioError::ReceiverBusy);
  EXPECT_EQ(reportedError(u"<b>gone</b>"), AudioError::InputStartFailed);
}

} // namespace
} // namespace audio_test

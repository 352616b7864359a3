#include "gui/audio/AudioPipelines.h"

#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/VoiceProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <span>
#include <vector>

namespace brimlock::audio {

namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr std::uint32_t kBlock = 480;
constexpr std::uint32_t kFrame = 960;
constexpr std::uint64_t kBlockNs = 10 * kMs;
constexpr std::uint64_t kFrameNs = 20 * kMs;
// Reference packets: 240 stereo frames, 5 ms.
constexpr std::uint32_t kRefPacketFrames = 240;
constexpr std::uint32_t kRefPacketFloats = kRefPacketFrames * 2;
constexpr std::uint64_t kRefPacketNs = 5 * kMs;
constexpr int kRefPacketBytes = kRefPacketFloats * 2;
constexpr std::size_t kMaxInput48k = 9600;
constexpr std::size_t kMaxRef48k = 8640;
constexpr std::size_t kMaxStoredReferences = 64;
constexpr std::size_t kMaxJitterPackets = 8;
// A voice packet may lead the next frame to play by at most 160 ms.
constexpr std::uint32_t kMaxLead = 7680;
// Ratio change per sample of buffered audio away from the target. 500 ppm of drift between two
// clocks is made up 125 samples from the target: a slow sender is followed at the shortest
// delay too, where the playback queue alone averages 960 samples.
constexpr double kDriftGain = 0.000004;
constexpr std::uint64_t kContinuityTolerance = 2 * kMs;
// A measured clock offset of a reference peer is taken up once it differs from the one in use
// by more than this.
constexpr std::uint64_t kOffsetTolerance = 5 * kMs;
constexpr std::uint64_t kLevelInterval = 50 * kMs;
constexpr std::uint64_t kLate = 1'000'000'000'000'000'000ull;

const QString kSource = QStringLiteral("source");
const QString kReceiver = QStringLiteral("receiver");
const QString kReference = QStringLiteral("reference");
const QString kIdle = QStringLiteral("idle");

bool finite(float x)
{
  return std::isfinite(x);
}

bool wholeHundreds(double rate)
{
  return std::fmod(rate, 100.0) == 0.0;
}

std::int64_t signedDelta(std::uint64_t a, std::uint64_t b)
{
  return static_cast<std::int64_t>(a - b);
}

std::uint64_t magnitude(std::int64_t x)
{
  return x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

// 48 kHz frames since the host clock's origin, modulo 2^32.
std::uint32_t mediaTimestamp(std::uint64_t ns)
{
  return static_cast<std::uint32_t>((ns / kSecond) * 48000 + ((ns % kSecond) * 48000) / kSecond);
}

std::int16_t toSample16(float x)
{
  if (!finite(x)) {
    return 0;
  }
  if (x < -1.0f) {
    return -32767;
  }
  return static_cast<std::int16_t>(std::lround(static_cast<double>(std::min(x, 1.0f)) * 32767.0));
}

} // namespace

struct AudioPipelines::Impl
{
  Impl(std::unique_ptr<AudioBackend> b, std::unique_ptr<ReferenceCapture> c,
       std::unique_ptr<VoiceProcessor> p, IAudioPipelineEvents &e)
      : backend(std::move(b)), capture(std::move(c)), processor(std::move(p)), events(e)
  {
    inputStaging.reserve(2 * InputFrame::kCapacity);
    refStaging.reserve(4 * ReferenceFrame::kCapacity);
  }

  std::unique_ptr<AudioBackend> backend;
  std::unique_ptr<ReferenceCapture> capture;
  std::unique_ptr<VoiceProcessor> processor;
  IAudioPipelineEvents &events;

  std::unique_ptr<InputFrame> inputFrame = std::make_unique<InputFrame>();
  std::unique_ptr<ReferenceFrame> referenceFrame = std::make_unique<ReferenceFrame>();

  bool receiverMuted = false;
  bool minimumSet = false;
  std::uint32_t minimumTimestamp = 0;
  bool sourceActive = false;
  bool echoEnabled = false;
  bool receiverActive = false;
  bool referenceActive = false;
  QString receiverSession;
  QString referenceSession;
  QString referenceOutSession;
  std::uint64_t generation = 0;

  // Source.
  std::deque<float> input48k;
  std::uint64_t blockTime = 0;
  double lastInputRate = 0;
  std::vector<float> inputStaging;
  std::uint64_t expectedInputNs = 0;
  std::uint64_t lastInputAt = 0;
  std::uint64_t sourceStartedAt = 0;
  std::array<float, kFrame> frameBuffer = {};
  std::uint32_t frameFill = 0;
  std::uint32_t voiceTimestamp = 0;
  // The next block starts the second half of a grid slot: packets start only on the first half.
  // Kept apart from the timestamp, since 2^32 is no multiple of 960.
  bool secondHalf = false;
  std::uint32_t frameTimestamp = 0;

  // Reference capture.
  std::vector<float> refStaging;
  std::uint64_t refBlockTime = 0;
  double lastRefRate = 0;
  std::deque<float> ref48k;
  std::uint64_t refPacketTime = 0;
  std::uint64_t refExpectedNs = 0;

  // Reference store and clock.
  std::map<std::uint64_t, std::array<float, kRefPacketFloats>> referenceStore;
  std::uint32_t refClockTimestamp = 0;
  std::uint64_t refClockHostNs = 0;
  std::int64_t refClockOffsetNs = 0;
  bool refClockValid = false;
  std::uint64_t firstReferenceAt = 0;
  std::uint64_t lastCancelledAt = 0;
  std::uint64_t lastReferenceAt = 0;

  // Receiver.
  std::uint64_t lastPacketAt = 0;
  std::uint64_t playoutClock = 0;
  bool jitterValid = false;
  std::uint32_t jitterPrevTimestamp = 0;
  std::uint64_t jitterPrevArrival = 0;
  double jitterNs = 5'000'000.0;
  double smoothedLevel = 1920.0;
  double ratio = 1.0;
  bool packetSeen = false;
  bool playoutStarted = false;
  std::uint64_t receiverStartedAt = 0;
  std::map<std::uint32_t, QByteArray> jitterBuffer;
  std::uint32_t playoutTimestamp = 0;
  std::uint32_t missingCount = 0;

  // Level.
  std::uint64_t lastLevelAt = 0;
  double lastLevel = 0.0;

  // --- Source -----------------------------------------------------------------------------

  void clearSource()
  {
    input48k.clear();
    inputStaging.clear();
    frameFill = 0;
    blockTime = 0;
    lastInputRate = 0;
    expectedInputNs = 0;
    lastInputAt = 0;
  }

  // Moves the voice timestamp to the start of the next grid slot, so that the next packet lies
  // on the grid.
  void alignVoiceTimestamp()
  {
    if (secondHalf) {
      voiceTimestamp += kBlock;
      secondHalf = false;
    }
  }

  void failSource(const QString &error)
  {
    backend->stopInput();
    sourceActive = false;
    events.statusChanged(kSource, kIdle, error);
  }

  void startSource(const QString &inputId, bool referenceEnabled, std::uint64_t gen, bool muteLatched)
  {
    generation = gen;
    if (muteLatched) {
      sourceActive = false;
      return;
    }
    backend->stopInput();
    clearSource();
    alignVoiceTimestamp();
    const QString error = backend->startInput(inputId);
    sourceActive = error.isEmpty();
    echoEnabled = referenceEnabled;
    lastInputAt = sourceStartedAt = audioNowNs();
    firstReferenceAt = lastCancelledAt = lastReferenceAt = 0;
    processor->resetSource();
    events.statusChanged(kSource, sourceActive ? QStringLiteral("starting") : kIdle, error);
  }

  void muteSource()
  {
    sourceActive = false;
    backend->stopInput();
    input48k.clear();
    inputStaging.clear();
    blockTime = 0;
    frameFill = 0;
    processor->resetSource();
    alignVoiceTimestamp();
    events.sourceMuted(voiceTimestamp);
  }

  void inputPump()
  {
    InputFrame &frame = *inputFrame;
    while (sourceActive && backend->popInputFrame(frame)) {
      const double rate = frame.sampleRate;
      if (frame.count == 0 || !(rate >= 8000.0 && rate <= 384000.0) || frame.hostTimeNs == 0) {
        continue;
      }
      if (lastInputRate != 0 && lastInputRate != rate) {
        failSource(QStringLiteral("inputFormatChanged"));
        return;
      }
      lastInputRate = rate;
      if (!wholeHundreds(rate)) {
        failSource(QStringLiteral("inputFormatUnsupported"));
        return;
      }
      if (expectedInputNs != 0) {
        const std::int64_t delta = signedDelta(frame.hostTimeNs, expectedInputNs);
        if (magnitude(delta) <= kContinuityTolerance) {
          if (blockTime != 0 && static_cast<std::int64_t>(blockTime) + delta > 0) {
            blockTime += static_cast<std::uint64_t>(delta);
          }
        } else {
          // A gap or an overlap: what is queued no longer lines up with the device's time.
          input48k.clear();
          inputStaging.clear();
          blockTime = frame.hostTimeNs;
          frameFill = 0;
          processor->resetSource();
        }
      }
      expectedInputNs =
          frame.hostTimeNs + static_cast<std::uint64_t>(static_cast<double>(frame.count) * 1e9 / rate);
      lastInputAt = audioNowNs();
      if (blockTime == 0) {
        blockTime = frame.hostTimeNs;
      }
      inputStaging.insert(inputStaging.end(), frame.samples, frame.samples + frame.count);
      const std::size_t n = static_cast<std::size_t>(rate / 100.0);
      std::array<float, kBlock> block;
      std::size_t used = 0;
      while (inputStaging.size() - used >= n) {
        if (!processor->resampleMono(std::span<const float>(inputStaging.data() + used, n), block)) {
          failSource(QStringLiteral("inputFormatUnsupported"));
          return;
        }
        input48k.insert(input48k.end(), block.begin(), block.end());
        used += n;
      }
      inputStaging.erase(inputStaging.begin(), inputStaging.begin() + static_cast<std::ptrdiff_t>(used));
      if (input48k.size() > kMaxInput48k) {
        input48k.clear();
        blockTime = 0;
        frameFill = 0;
        processor->resetSource();
      }
    }
  }

  void inputWatch(std::uint64_t now)
  {
    if (sourceActive &&
        (!backend->inputFormatValid() || (lastInputAt != 0 && lastInputAt + 250 * kMs < now))) {
      sourceActive = false;
      backend->stopInput();
      input48k.clear();
      events.statusChanged(kSource, kIdle, QStringLiteral("inputUnavailable"));
    }
  }

  // The 480 stereo frames of the reference for the 10 ms starting at local time start.
  bool lookupReference(std::uint64_t start, std::array<float, 2 * kBlock> &far) const
  {
    for (std::uint32_t i = 0; i < kBlock; ++i) {
      const std::uint64_t t = start + static_cast<std::uint64_t>(i) * kSecond / 48000;
      auto entry = referenceStore.upper_bound(t);
      if (entry == referenceStore.begin()) {
        return false;
      }
      --entry;
      const std::uint64_t d = t - entry->first;
      std::uint64_t k = 0;
      if (d * 48000 < kRefPacketFrames * kSecond) {
        k = d * 48000 / kSecond;
      } else if (d <= 5'021'000) {
        k = kRefPacketFrames - 1;
      } else {
        return false;
      }
      far[2 * i] = entry->second[2 * k];
      far[2 * i + 1] = entry->second[2 * k + 1];
    }
    return true;
  }

  // After a lost block in echo mode: true when the reference is gone for good.
  bool referenceLost(std::uint64_t now) const
  {
    return (lastCancelledAt != 0 && lastCancelledAt + 250 * kMs < now) ||
           (lastCancelledAt == 0 && firstReferenceAt != 0 && firstReferenceAt + kSecond < now) ||
           (lastReferenceAt != 0 && lastReferenceAt + 250 * kMs < now) ||
           (lastReferenceAt == 0 && sourceStartedAt + 15 * kSecond < now);
  }

  void emitFrame(std::uint64_t capturedAt);

  void sourceStep(std::uint64_t now)
  {
    std::array<float, kBlock> nearBlock;
    std::array<float, kBlock> out;
    std::array<float, 2 * kBlock> far;
    while (sourceActive && input48k.size() >= kBlock) {
      if (echoEnabled && blockTime + 40 * kMs > now) {
        break;
      }
      std::copy_n(input48k.begin(), kBlock, nearBlock.begin());
      input48k.erase(input48k.begin(), input48k.begin() + kBlock);
      const std::uint64_t t = blockTime;
      bool ok = true;
      if (!echoEnabled) {
        out = nearBlock;
      } else if (!refClockValid || t <= 20 * kMs || !lookupReference(t - 20 * kMs, far)) {
        ok = false;
      } else {
        ok = processor->echoCancel(nearBlock, far, 20, out);
      }
      blockTime += kBlockNs;
      const std::uint32_t ts = voiceTimestamp;
      const bool startsSlot = !secondHalf;
      voiceTimestamp += kBlock;
      secondHalf = !secondHalf;
      for (float &x : out) {
        if (!finite(x)) {
          ok = false;
          break;
        }
        x = std::clamp(x, -1.0f, 1.0f);
      }
      if (!ok) {
        frameFill = 0;
        if (referenceLost(now)) {
          failSource(QStringLiteral("referenceUnavailable"));
          break;
        }
        continue;
      }
      if (echoEnabled) {
        lastCancelledAt = now;
      }
      if (frameFill == 0) {
        if (!startsSlot) {
          // The first half of this slot was lost: a packet starting here would leave the grid.
          continue;
        }
        frameTimestamp = ts;
      }
      std::copy(out.begin(), out.end(), frameBuffer.begin() + frameFill);
      frameFill += kBlock;
      if (frameFill == kFrame) {
        frameFill = 0;
        emitFrame(t - kBlockNs);
      }
    }
    while (!referenceStore.empty() && referenceStore.begin()->first + 300 * kMs < now) {
      referenceStore.erase(referenceStore.begin());
    }
  }

  // --- Reference ----------------------------------------------------------------------------

  void clearReferenceCapture()
  {
    refStaging.clear();
    ref48k.clear();
    refBlockTime = 0;
    lastRefRate = 0;
    refExpectedNs = 0;
    refPacketTime = 0;
  }

  void clearReferenceStore()
  {
    referenceStore.clear();
    refClockHostNs = 0;
    refClockValid = false;
  }

  void setReferenceSession(const QString &id)
  {
    referenceSession = id;
    referenceStore.clear();
    refClockValid = false;
  }

  void referenceClock(const QString &id, std::uint32_t ts, std::uint64_t hostNs, std::int64_t offsetNs)
  {
    if (id != referenceSession) {
      return;
    }
    refClockTimestamp = ts;
    refClockHostNs = hostNs;
    // The offset is measured across the network once a second, and each measurement moves it
    // by the measurement's own error: up to milliseconds on a busy computer. Each move would
    // shift the reference against the microphone by as much, and the echo canceller, whose
    // filter matches the room to a fraction of a sample, would learn the room again every time.
    // So the offset in use follows only moves beyond that error (the clocks' drift adds up to
    // them slowly); smaller ones the canceller's own delay estimate takes up.
    if (!refClockValid || magnitude(offsetNs - refClockOffsetNs) > kOffsetTolerance) {
      refClockOffsetNs = offsetNs;
    }
    refClockValid = true;
  }

  void receiveReference(const QString &id, const QByteArray &packet, std::uint32_t ts)
  {
    if (id != referenceSession || !refClockValid || packet.size() != kRefPacketBytes) {
      return;
    }
    const std::uint64_t now = audioNowNs();
    if (magnitude(refClockOffsetNs) > kLate || refClockHostNs > kLate || now > kLate) {
      return;
    }
    const std::int64_t dt =
        static_cast<std::int64_t>(static_cast<std::int32_t>(ts - refClockTimestamp)) * 1'000'000'000 / 48000;
    const std::int64_t t = static_cast<std::int64_t>(refClockHostNs) - refClockOffsetNs + dt;
    const std::int64_t localNow = static_cast<std::int64_t>(now);
    if (t < 0 || localNow - t > static_cast<std::int64_t>(200 * kMs) ||
        t - localNow > static_cast<std::int64_t>(20 * kMs)) {
      return;
    }
    if (referenceStore.size() >= kMaxStoredReferences &&
        !referenceStore.contains(static_cast<std::uint64_t>(t))) {
      return;
    }
    auto &frames = referenceStore[static_cast<std::uint64_t>(t)];
    const auto *bytes = reinterpret_cast<const unsigned char *>(packet.constData());
    for (std::uint32_t i = 0; i < kRefPacketFloats; ++i) {
      const auto value = static_cast<std::int16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
      frames[i] = static_cast<float>(value) / 32768.0f;
    }
    lastReferenceAt = now;
    if (firstReferenceAt == 0) {
      firstReferenceAt = now;
    }
  }

  void startReference(const QString &outputId, const QString &sessionId)
  {
    referenceOutSession = sessionId;
    // A new capture starts without the previous one's timing or queued sound.
    clearReferenceCapture();
    processor->resetReference();
    const QString error = capture->start(outputId);
    referenceActive = error.isEmpty();
    events.statusChanged(kReference, referenceActive ? QStringLiteral("sharing") : kIdle, error);
  }

  void stopReference(const QString &error)
  {
    referenceActive = false;
    capture->stop();
    clearReferenceCapture();
    events.statusChanged(kReference, kIdle, error);
  }

  void emitReferencePacket();

  void referenceStep()
  {
    if (!referenceActive) {
      return;
    }
    const QString unsupported = QStringLiteral("referenceFormatUnsupported");
    ReferenceFrame &frame = *referenceFrame;
    std::array<float, 2 * kBlock> block;
    while (capture->popFrame(frame)) {
      if (frame.discontinuity) {
        refStaging.clear();
        ref48k.clear();
        refBlockTime = refExpectedNs = refPacketTime = 0;
        processor->resetReference();
      }
      const double rate = frame.sampleRate;
      if (!(rate >= 8000.0 && rate <= 384000.0) || !wholeHundreds(rate) ||
          frame.count > ReferenceFrame::kCapacity || (lastRefRate != 0 && lastRefRate != rate)) {
        stopReference(unsupported);
        return;
      }
      lastRefRate = rate;
      if (refExpectedNs != 0) {
        const std::int64_t delta = signedDelta(frame.hostTimeNs, refExpectedNs);
        if (magnitude(delta) > kContinuityTolerance) {
          stopReference(QStringLiteral("referenceUnavailable"));
          return;
        }
        if (refBlockTime != 0 && static_cast<std::int64_t>(refBlockTime) + delta > 0) {
          refBlockTime += static_cast<std::uint64_t>(delta);
        }
      }
      refExpectedNs =
          frame.hostTimeNs + static_cast<std::uint64_t>(static_cast<double>(frame.count) * 1e9 / rate);
      if (refBlockTime == 0) {
        refBlockTime = frame.hostTimeNs;
      }
      refStaging.insert(refStaging.end(), frame.samples, frame.samples + 2 * frame.count);
      const std::size_t n = static_cast<std::size_t>(rate / 100.0);
      std::size_t used = 0;
      while (refStaging.size() - used >= 2 * n) {
        if (!processor->resampleStereo(std::span<const float>(refStaging.data() + used, 2 * n), block) ||
            refBlockTime > kLate || ref48k.size() > kMaxRef48k ||
            !std::all_of(block.begin(), block.end(), finite)) {
          stopReference(unsupported);
          return;
        }
        const std::uint64_t p = refPacketTime != 0 ? refPacketTime : refBlockTime;
        const std::uint64_t expected = p + (ref48k.size() / 2) * kSecond / 48000;
        const std::int64_t offset = signedDelta(refBlockTime, expected);
        if (magnitude(offset) > kContinuityTolerance) {
          stopReference(unsupported);
          return;
        }
        refPacketTime =
            refPacketTime == 0 ? refBlockTime : refPacketTime + static_cast<std::uint64_t>(offset);
        ref48k.insert(ref48k.end(), block.begin(), block.end());
        used += 2 * n;
        refBlockTime += kBlockNs;
      }
      refStaging.erase(refStaging.begin(), refStaging.begin() + static_cast<std::ptrdiff_t>(used));
      while (ref48k.size() >= kRefPacketFloats) {
        emitReferencePacket();
      }
    }
    if (referenceActive && !capture->healthy()) {
      stopReference(QStringLiteral("referenceUnavailable"));
    }
  }

  // --- Receiver -----------------------------------------------------------------------------

  std::uint64_t targetDelayNs() const
  {
    return static_cast<std::uint64_t>(std::clamp(4.0 * jitterNs + 20'000'000.0, 20'000'000.0, 80'000'000.0));
  }

  void dropPlayout()
  {
    jitterBuffer.clear();
    playoutClock = 0;
  }

  void failReceiver(const QString &error)
  {
    backend->resetOutput(true);
    dropPlayout();
    receiverActive = false;
    events.statusChanged(kReceiver, kIdle, error);
  }

  void startReceiver(const QString &session, const QString &outputId)
  {
    if (receiverActive && session != receiverSession) {
      events.statusChanged(kReceiver, kIdle, QStringLiteral("receiverBusy"));
      return;
    }
    const QString error = backend->startOutput(outputId);
    if (!error.isEmpty()) {
      receiverActive = false;
      events.statusChanged(kReceiver, kIdle, error);
      return;
    }
    const std::uint64_t now = audioNowNs();
    receiverActive = true;
    packetSeen = playoutStarted = false;
    receiverStartedAt = now;
    jitterValid = false;
    jitterNs = 5'000'000.0;
    smoothedLevel = 1920.0;
    ratio = 1.0;
    receiverMuted = minimumSet = false;
    receiverSession = session;
    dropPlayout();
    lastPacketAt = now;
    missingCount = 0;
    // Nothing decoded for an earlier stream is played on this one.
    processor->resetReceiver();
    backend->resetOutput(false);
    events.statusChanged(kReceiver, QStringLiteral("receiving"), QString());
  }

  // Packets behind the next frame to play can never be played: they go, so they cannot fill the
  // buffer.
  void pruneBehindPlayout()
  {
    std::erase_if(jitterBuffer, [this](const auto &entry) {
      return static_cast<std::int32_t>(entry.first - playoutTimestamp) < 0;
    });
  }

  // A packet behind the playout point while playout has nothing of the stream left and makes up
  // frames: the sender is not gone, playout has overtaken it (a sender's clock slower than the
  // drift control can follow, or a stall longer than the delay). Without going back to the
  // stream every later packet would be refused, and the sender taken for gone.
  bool overtaken(std::uint32_t ts)
  {
    const std::int32_t lead = static_cast<std::int32_t>(ts - playoutTimestamp);
    pruneBehindPlayout();
    return lead < 0 && lead >= -static_cast<std::int32_t>(kMaxLead) && jitterBuffer.empty() &&
           missingCount > 0;
  }

  void receiveVoice(const QString &session, const QByteArray &packet, std::uint32_t ts,
                    std::uint64_t queuedAt)
  {
    if (queuedAt + 100 * kMs < audioNowNs()) {
      return;
    }
    if (!receiverActive || receiverMuted || session != receiverSession) {
      return;
    }
    if (minimumSet && static_cast<std::int32_t>(ts - minimumTimestamp) < 0) {
      return;
    }
    bool rejoin = false;
    if (playoutClock != 0 && static_cast<std::uint32_t>(ts - playoutTimestamp) > kMaxLead) {
      if (!overtaken(ts)) {
        return;
      }
      rejoin = true;
    }
    const std::uint64_t arrival = audioNowNs();
    if (jitterValid) {
      const std::int32_t d = static_cast<std::int32_t>(ts - jitterPrevTimestamp);
      if (d >= 1 && d <= 48000 && arrival >= jitterPrevArrival) {
        const double interval = static_cast<double>(arrival - jitterPrevArrival);
        const double s = std::min(std::abs(interval - static_cast<double>(d) * 1e9 / 48000.0), 200'000'000.0);
        jitterNs += (s - jitterNs) / 16.0;
        jitterPrevTimestamp = ts;
        jitterPrevArrival = arrival;
      }
    } else {
      jitterPrevTimestamp = ts;
      jitterPrevArrival = arrival;
      jitterValid = true;
    }
    packetSeen = true;
    if (rejoin) {
      // Playout ran past the stream and made up every frame since: it goes back to this packet,
      // which the next refill plays at once, and holds back the frames after it as a new stream.
      playoutTimestamp = ts;
      playoutClock = audioNowNs() + targetDelayNs();
    }
    if (playoutClock == 0) {
      playoutTimestamp = ts;
      playoutClock = audioNowNs() + targetDelayNs();
      backend->resetOutput(false);
    }
    pruneBehindPlayout();
    if (jitterBuffer.size() >= kMaxJitterPackets) {
      return;
    }
    jitterBuffer.try_emplace(ts, packet);
    lastPacketAt = audioNowNs();
  }

  void muteReceiver(const QString &session, bool muted, std::uint32_t ts)
  {
    if (session != receiverSession) {
      return;
    }
    receiverMuted = muted;
    minimumSet = true;
    minimumTimestamp = ts;
    dropPlayout();
    playoutStarted = false;
    lastPacketAt = audioNowNs();
    processor->resetReceiver();
    backend->resetOutput(muted);
  }

  // When no buffered packet lies on the grid of the next frame (the sender moved its grid), the
  // grid moves to the earliest of them, so that playout goes on from it.
  void reanchor()
  {
    if (jitterBuffer.empty()) {
      return;
    }
    std::uint32_t earliest = std::numeric_limits<std::uint32_t>::max();
    for (const auto &entry : jitterBuffer) {
      const std::uint32_t lead = entry.first - playoutTimestamp;
      if (lead % kFrame == 0) {
        return;
      }
      earliest = std::min(earliest, lead);
    }
    playoutTimestamp += earliest % kFrame;
  }

  // One 20 ms frame into the playback queue; false when it has to wait for its packet or the
  // queue refused it.
  bool refill(std::uint64_t now)
  {
    pruneBehindPlayout();
    reanchor();
    std::array<float, kFrame> pcm;
    QByteArray packet;
    bool fec = false;
    if (auto own = jitterBuffer.find(playoutTimestamp); own != jitterBuffer.end()) {
      packet = std::move(own->second);
      jitterBuffer.erase(own);
      missingCount = 0;
    } else if (auto next = jitterBuffer.find(playoutTimestamp + kFrame); next != jitterBuffer.end()) {
      packet = next->second;
      fec = true;
      ++missingCount;
    } else if (playoutClock > now) {
      return false;
    } else {
      ++missingCount;
    }
    const bool decoded =
        missingCount <= 3 &&
        processor->decode(std::span(reinterpret_cast<const std::uint8_t *>(packet.constData()),
                                    static_cast<std::size_t>(packet.size())),
                          pcm, fec);
    if (!decoded) {
      pcm.fill(0.0f);
    }
    if (!processor->queuePlayback(pcm)) {
      return false;
    }
    playoutTimestamp += kFrame;
    playoutClock += kFrameNs;
    return true;
  }

  void receiverStep(std::uint64_t now)
  {
    if (!receiverActive || receiverMuted) {
      return;
    }
    const bool gone = (packetSeen && (now < lastPacketAt || now - lastPacketAt > 250 * kMs)) ||
                      (!packetSeen && now >= receiverStartedAt && now - receiverStartedAt > 15 * kSecond) ||
                      now < receiverStartedAt;
    if (gone) {
      failReceiver(QStringLiteral("peerUnavailable"));
      return;
    }
    if (playoutClock == 0) {
      return;
    }
    if (!playoutStarted) {
      if (playoutClock > now) {
        return;
      }
      playoutStarted = true;
    }
    std::array<float, kRefPacketFrames> out;
    for (int i = 0; i < 8; ++i) {
      if (backend->outputQueued() > kFrame - 1) {
        return;
      }
      while (processor->playbackQueued() < kBlock) {
        if (!refill(now)) {
          break;
        }
      }
      const double level = static_cast<double>(kFrame * jitterBuffer.size()) +
                           static_cast<double>(processor->playbackQueued());
      const double target = static_cast<double>(targetDelayNs() * 48000 / kSecond + 240);
      smoothedLevel += (level - smoothedLevel) / 256.0;
      const double e = (smoothedLevel - target) * kDriftGain;
      const double desired = e < -0.002 ? 0.998 : 1.0 + std::min(e, 0.002);
      ratio += (desired - ratio) / 32.0;
      if (!processor->playback(out, ratio)) {
        return;
      }
      if (!backend->writeOutput(out.data(), out.size())) {
        failReceiver(QStringLiteral("outputStartFailed"));
        return;
      }
    }
  }

  // --- Whole ----------------------------------------------------------------------------------

  void level(std::uint64_t now)
  {
    if (lastLevelAt + kLevelInterval >= now) {
      return;
    }
    lastLevelAt = now;
    const double current = backend->inputLevel();
    if (current != lastLevel) {
      lastLevel = current;
      events.levelChanged(current);
    }
  }

  void reset()
  {
    backend->stopInput();
    backend->resetOutput(true);
    backend->stopOutput();
    capture->stop();
    receiverActive = referenceActive = sourceActive = false;
    receiverSession.clear();
    clearSource();
    clearReferenceCapture();
    clearReferenceStore();
    dropPlayout();
    processor->reset();
  }
};

void AudioPipelines::Impl::emitFrame(std::uint64_t capturedAt)
{
  const std::vector<std::uint8_t> packet = processor->encode(frameBuffer);
  if (!packet.empty()) {
    events.voiceEncoded(
        QByteArray(reinterpret_cast<const char *>(packet.data()), static_cast<int>(packet.size())),
        frameTimestamp, capturedAt, generation);
  }
}

void AudioPipelines::Impl::emitReferencePacket()
{
  const std::uint64_t c = refPacketTime;
  refPacketTime += kRefPacketNs;
  QByteArray packet(kRefPacketBytes, Qt::Uninitialized);
  auto *bytes = reinterpret_cast<unsigned char *>(packet.data());
  for (std::uint32_t i = 0; i < kRefPacketFloats; ++i) {
    const auto value = static_cast<std::uint16_t>(toSample16(ref48k[i]));
    bytes[2 * i] = static_cast<unsigned char>(value >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(value & 0xff);
  }
  ref48k.erase(ref48k.begin(), ref48k.begin() + kRefPacketFloats);
  events.referenceEncoded(packet, mediaTimestamp(c), c, referenceOutSession);
}

AudioPipelines::AudioPipelines(std::unique_ptr<AudioBackend> backend,
                               std::unique_ptr<ReferenceCapture> capture,
                               std::unique_ptr<VoiceProcessor> processor, IAudioPipelineEvents &events)
    : m_impl(std::make_unique<Impl>(std::move(backend), std::move(capture), std::move(processor), events))
{
}

AudioPipelines::~AudioPipelines()
{
  m_impl->reset();
  m_impl->backend.reset();
  m_impl->capture.reset();
  m_impl->processor.reset();
}

bool AudioPipelines::ready() const
{
  return m_impl->processor->ready();
}

bool AudioPipelines::active() const
{
  return m_impl->sourceActive || m_impl->receiverActive || m_impl->referenceActive;
}

void AudioPipelines::startSource(const QString &inputDeviceId, bool referenceEnabled,
                                 std::uint64_t generation, bool muteLatched)
{
  m_impl->startSource(inputDeviceId, referenceEnabled, generation, muteLatched);
}

void AudioPipelines::startReceiver(const QString &sessionId, const QString &outputDeviceId)
{
  m_impl->startReceiver(sessionId, outputDeviceId);
}

void AudioPipelines::startReference(const QString &outputDeviceId, const QString &sessionId)
{
  m_impl->startReference(outputDeviceId, sessionId);
}

void AudioPipelines::receiveVoice(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp,
                                  std::uint64_t queuedAt)
{
  m_impl->receiveVoice(sessionId, packet, timestamp, queuedAt);
}

void AudioPipelines::receiveReference(const QString &sessionId, const QByteArray &packet,
                                      std::uint32_t timestamp)
{
  m_impl->receiveReference(sessionId, packet, timestamp);
}

void AudioPipelines::referenceClock(const QString &sessionId, std::uint32_t timestamp, std::uint64_t hostNs,
                                    std::int64_t offsetNs)
{
  m_impl->referenceClock(sessionId, timestamp, hostNs, offsetNs);
}

void AudioPipelines::setReferenceSession(const QString &sessionId)
{
  m_impl->setReferenceSession(sessionId);
}

void AudioPipelines::muteReceiver(const QString &sessionId, bool muted, std::uint32_t timestamp)
{
  m_impl->muteReceiver(sessionId, muted, timestamp);
}

void AudioPipelines::muteSource()
{
  m_impl->muteSource();
}

void AudioPipelines::reset()
{
  m_impl->reset();
}

AudioPipelines::ReceiverLevel AudioPipelines::receiverLevel() const
{
  ReceiverLevel level;
  level.packets = m_impl->jitterBuffer.size();
  level.queued = m_impl->processor->playbackQueued();
  level.output = m_impl->backend->outputQueued();
  level.ratio = m_impl->ratio;
  level.targetDelayNs = m_impl->targetDelayNs();
  return level;
}

void AudioPipelines::turn(std::uint64_t now)
{
  m_impl->inputPump();
  m_impl->inputWatch(now);
  m_impl->sourceStep(now);
  m_impl->referenceStep();
  m_impl->receiverStep(now);
  m_impl->level(now);
}

} // namespace brimlock::audio

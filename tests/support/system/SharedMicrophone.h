#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class GuiComputer;

// What a microphone shared from one GUI to another did to a 1 kHz tone, measured from the two
// simulated Macs' records: the source's record says when each sound began at its microphone,
// the recipient's when its recordings began, and its recording of the TolvaneAudio virtual
// microphone holds what arrived.
//  - latency: from the first sample of each tone burst at the source's microphone to the burst's
//    onset (half its amplitude) at the recipient's virtual microphone, over several bursts;
//  - a steady tone's frequency and signal-to-noise ratio there (least-squares sine fits over
//    100 ms segments, the residual as noise; median and worst segment).
struct MicrophoneFigures
{
  std::vector<double> latenciesMs;
  double latencyMedianMs = 0;
  double latencyMaxMs = 0;
  double frequency = 0;
  double snrMedianDb = 0;
  double snrWorstDb = 0;
  // Empty when the figures are complete.
  QString error;
};

namespace shared_microphone {

// The source's scenario lines: silence until the gate's file exists, then the tone until the
// measurement has seen it arrive, a moment's silence, the bursts and the steady tone.
QByteArray sourceScenario(const QString &gate);
// The recipient's: its virtual microphone recorded into "virtual-microphone.wav".
QByteArray recipientScenario();

// Opens the source's gate and measures what the recipient records; waits at most the time.
MicrophoneFigures measure(GuiComputer &source, GuiComputer &recipient, const QString &gate, int timeoutMs);

// How many samples the recipient's virtual microphone has recorded so far.
std::int64_t recorded(GuiComputer &recipient);
// The loudest sample (full scale 1) of the recipient's virtual microphone from `from` on, once
// `count` samples have come after it; -1 when they did not come within the time.
double loudestAfter(GuiComputer &recipient, std::int64_t from, std::int64_t count, int timeoutMs);

} // namespace shared_microphone

// One computer of the end-to-end audio tests: the GUI's audio controller, made as the main
// window makes it, on a simulated audio system of its own that runs in real time, with its own
// settings folder and certificate. Run it inside a network namespace of its own.
//
// Standard input: one JSON object per line.
//   {"action": <page command>, "params": {...}}   runs the command on the controller
//   {"host": "silence"}                           the microphone's signal (see ComputerAudio.h)
//   {"host": "sine", "frequency": Hz, "amplitude": a}
//   {"host": "burst", "frequency": Hz, "amplitude": a, "ms": length}
//   {"host": "record", "ms": length, "path": file}  the driver's microphone, raw 32-bit floats
//   {"host": "speakers", "rms": r, "room": file}  the speakers play speech (r 0: none) and
//                                                 sound into the room of that file (Room.h)
//   {"host": "hear", "room": file, "gain": g, "delayMs": d}  the microphone hears that room
//   {"host": "quit"}                              (so does the end of the input)
// Standard output: one JSON object per line, with a "type":
//   "ready"     {"fingerprint": this computer's peer id}
//   "state"     {"state": the controller's state}, each time it differs from the last one shown
//   "reply"     {"action", "code"} for each page command
//   "burst"     {"startNs"} the CLOCK_MONOTONIC time of a burst's first sample
//   "recorded"  {"path", "startNs", "frames", "rate", "lateMs", "speakersRms", "microphoneRms"}
//               once a recording is written (lateMs: the worst lateness of the IO thread
//               meanwhile; the RMS of what the speakers played and the microphone captured
//               meanwhile)
//   "error"     {"message"} for a line that is not understood

#include "ComputerAudio.h"
#include "ProcessorWaits.h"

#include "gui/audio/AudioController.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"
#include "support/TemporarySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <mutex>

#include <gst/gst.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using audio_host::ComputerAudio;

std::mutex g_outputMutex;

void print(const QJsonObject &object)
{
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
  std::lock_guard lock(g_outputMutex);
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fflush(stdout);
}

class Host
{
public:
  Host(ComputerAudio &audio, brimlock::audio::AudioController &controller)
      : m_audio(audio), m_controller(controller)
  {
  }

  void showState()
  {
    const QJsonObject state = QJsonObject::fromVariantMap(m_controller.state());
    if (state != m_shown) {
      m_shown = state;
      print({{"type", "state"}, {"state", state}});
    }
  }

  // Reads what standard input holds; false once it has ended.
  bool readInput()
  {
    char chunk[4096];
    for (;;) {
      const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (count > 0) {
        m_input.append(chunk, static_cast<qsizetype>(count));
        continue;
      }
      if (count < 0 && errno == EINTR) {
        continue;
      }
      const bool open = count < 0 && errno == EAGAIN;
      for (qsizetype end = m_input.indexOf('\n'); end >= 0 && !m_quit; end = m_input.indexOf('\n')) {
        const QByteArray line = m_input.left(end);
        m_input.remove(0, end + 1);
        if (!line.trimmed().isEmpty()) {
          run(line);
        }
      }
      return open && !m_quit;
    }
  }

  void recorded(const QString &path, const ComputerAudio::Recording &recording)
  {
    QFile file(path);
    const auto bytes = static_cast<qint64>(recording.samples.size() * sizeof(float));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(recording.samples.data()), bytes) != bytes) {
      print({{"type", "error"}, {"message", QStringLiteral("cannot write %1").arg(path)}});
      return;
    }
    print({{"type", "recorded"},
           {"path", path},
           {"startNs", static_cast<double>(recording.startNs)},
           {"frames", static_cast<qint64>(recording.samples.size())},
           {"rate", ComputerAudio::kRate},
           {"lateMs", static_cast<double>(recording.maxLateNs) / 1e6},
           {"speakersRms", recording.speakersRms},
           {"microphoneRms", recording.microphoneRms}});
  }

  QString recordingPath() const { return m_recordingPath; }

private:
  void run(const QByteArray &line)
  {
    QJsonParseError error{};
    const QJsonObject command = QJsonDocument::fromJson(line, &error).object();
    const QString action = command.value("action").toString();
    const QString host = command.value("host").toString();
    const double frequency = command.value("frequency").toDouble();
    const double amplitude = command.value("amplitude").toDouble();
    if (!action.isEmpty()) {
      const QString code = m_controller.command(action, command.value("params").toObject().toVariantMap());
      print({{"type", "reply"}, {"action", action}, {"code", code}});
    } else if (host == QLatin1String("silence")) {
      m_audio.silence();
    } else if (host == QLatin1String("sine")) {
      m_audio.sine(frequency, amplitude);
    } else if (host == QLatin1String("burst")) {
      m_audio.burst(frequency, amplitude, command.value("ms").toInt());
    } else if (host == QLatin1String("record")) {
      m_recordingPath = command.value("path").toString();
      m_audio.record(command.value("ms").toInt());
    } else if (host == QLatin1String("speakers")) {
      m_audio.speakers(command.value("rms").toDouble(), command.value("room").toString().toStdString());
    } else if (host == QLatin1String("hear")) {
      m_audio.hear(command.value("room").toString().toStdString(), command.value("gain").toDouble(),
                   command.value("delayMs").toInt());
    } else if (host == QLatin1String("quit")) {
      m_quit = true;
    } else {
      print({{"type", "error"}, {"message", QString::fromUtf8(line)}});
    }
  }

  ComputerAudio &m_audio;
  brimlock::audio::AudioController &m_controller;
  QJsonObject m_shown;
  QByteArray m_input;
  QString m_recordingPath;
  bool m_quit = false;
};

// What the kernel counts for one thread: its time on a processor and its time runnable but waiting
// for one, in nanoseconds (/proc/thread-self/schedstat, opened on that thread).
struct ThreadTimes
{
  long long ranNs = 0;
  long long waitedNs = 0;
};

ThreadTimes threadTimes(int schedstat)
{
  char text[128] = {};
  ThreadTimes times;
  if (schedstat >= 0 && ::pread(schedstat, text, sizeof text - 1, 0) > 0) {
    std::sscanf(text, "%lld %lld", &times.ranNs, &times.waitedNs);
  }
  return times;
}

} // namespace

int main(int argc, char **argv)
{
  brimlock::keepCryptoStateUntilExit();
  QCoreApplication application(argc, argv);
  TemporarySettings settings;
  if (!settings.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  settings.setUp("tolvane-audio-host");
  // The media framework reads its plug-in registry when it starts, from the home folder's cache,
  // and a fresh home folder has none: it scans every plug-in first, which takes seconds on a busy
  // machine. A computer that shares audio has its registry long since, so this one keeps it
  // beside the program and starts the framework before it reports ready: the scan never eats
  // into a session's time limits.
  if (qEnvironmentVariableIsEmpty("GST_REGISTRY")) {
    qputenv("GST_REGISTRY",
            QDir(QCoreApplication::applicationDirPath()).filePath("gstreamer-registry.bin").toLocal8Bit());
  }
  gst_init(nullptr, nullptr);
  const QString certificate = settings.path("tolvane.pem");
  brimlock::generatePemSelfSignedCert(certificate, 2048);
  Settings::setValue(Settings::Security::Certificate, certificate);

  ComputerAudio audio(TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST);
  auto controller = std::make_unique<brimlock::audio::AudioController>(nullptr);
  Host host(audio, *controller);

  // Recordings are written on the main thread.
  audio.start(
      [](const QJsonObject &report) { print(report); },
      [&host](ComputerAudio::Recording recording) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&host, recording = std::move(recording)] { host.recorded(host.recordingPath(), recording); },
            Qt::QueuedConnection);
      });

  QObject::connect(controller.get(), &brimlock::audio::AudioController::changed,
                   [&host] { host.showState(); });
  ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&host, &input] {
    if (!host.readInput()) {
      input.setEnabled(false);
      QCoreApplication::quit();
    }
  });

  // The main thread sets sessions up and carries their signalling, and a session that does not
  // connect in time ends the share: a main thread held up for 100 ms or more says so on standard error,
  // which the tests show when they fail. It also says how long the thread ran meanwhile and how
  // long it was ready to run but waited for a processor: a thread starved by a busy machine waits
  // nearly all of the hold-up, one that blocked (on a lock, a disk, a full pipe) neither runs nor
  // waits for a processor, and one that was busy runs.
  const int schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  QElapsedTimer sinceStart;
  sinceStart.start();
  qint64 lastTick = 0;
  ThreadTimes lastTimes = threadTimes(schedstat);
  QTimer watch;
  watch.setTimerType(Qt::PreciseTimer);
  QObject::connect(&watch, &QTimer::timeout, [&sinceStart, &lastTick, &lastTimes, schedstat] {
    const qint64 now = sinceStart.elapsed();
    const ThreadTimes times = threadTimes(schedstat);
    if (now - lastTick >= 100) {
      std::fprintf(stderr,
                   "%.3f s: the main thread was held up for %lld ms (it ran for %.1f ms and waited %.1f ms "
                   "for a processor)\n",
                   static_cast<double>(now) / 1000.0, static_cast<long long>(now - lastTick),
                   static_cast<double>(times.ranNs - lastTimes.ranNs) / 1e6,
                   static_cast<double>(times.waitedNs - lastTimes.waitedNs) / 1e6);
    }
    lastTick = now;
    lastTimes = times;
  });
  watch.start(10);
  // The other threads that carry media, the media framework's among them, are watched for waits for
  // a processor too.
  const audio_host::ProcessorWaits waits(
      [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });

  print({{"type", "ready"},
         {"fingerprint", QString::fromLatin1(brimlock::readPemCertificate(certificate).sha256.toHex())}});
  host.showState();
  const int code = QCoreApplication::exec();

  // The controller ends every session and pipeline before the devices go.
  QObject::disconnect(controller.get(), nullptr, nullptr, nullptr);
  controller.reset();
  audio.stop();
  settings.tearDown();
  if (schedstat >= 0) {
    ::close(schedstat);
  }
  return code;
}

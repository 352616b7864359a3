#include "ScenarioHook.h"

#include "SimulatorState.h"
#include "platform/macos/sys/QuartzMouseEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brimlock::standin {

namespace {

namespace sys = macos::sys;

struct Scenario
{
  std::vector<SimulatedDisplay> displays;
  std::uint32_t mainDisplay = 0;
  bool startAfterTap = false;
  std::vector<QJsonObject> inputs;
  AudioScenario audio;
};

// A relative path is the scenario file's folder's.
std::string pathIn(const QDir &folder, const QString &path)
{
  return QDir::cleanPath(folder.absoluteFilePath(path)).toStdString();
}

// A "microphone" value; nothing, with the reason, when it cannot be heard.
std::optional<MicrophoneSound> parseSound(const QJsonValue &value, const QDir &folder, QString &error)
{
  MicrophoneSound sound;
  if (value.toString() == QLatin1String("silence")) {
    return sound;
  }
  const QJsonObject object = value.toObject();
  if (object.contains("tone")) {
    sound.kind = MicrophoneSound::Kind::Tone;
    sound.frequency = object.value("tone").toDouble();
    sound.level = object.value("level").toDouble(sound.level);
    sound.seconds = object.value("seconds").toDouble();
    if (!(sound.frequency > 0 && sound.frequency < 24000) || !(sound.level <= 0) || !(sound.seconds >= 0)) {
      error = QStringLiteral("a tone needs a frequency below 24000 Hz, a level of 0 dB or less and a "
                             "length of 0 seconds or more");
      return std::nullopt;
    }
    return sound;
  }
  if (object.value("wav").isString() && !object.value("wav").toString().isEmpty()) {
    sound.kind = MicrophoneSound::Kind::Wav;
    sound.wav = pathIn(folder, object.value("wav").toString());
    sound.loop = object.value("loop").toBool();
    return sound;
  }
  error = QStringLiteral("the microphone hears \"silence\", a tone or a WAV file");
  return std::nullopt;
}

class Hook
{
public:
  static Hook &instance()
  {
    static Hook hook;
    return hook;
  }

  bool active() const { return m_active; }
  const Scenario &scenario() const { return m_scenario; }

  void start()
  {
    if (!m_recordPath.isEmpty()) {
      m_record = std::fopen(m_recordPath.toLocal8Bit().constData(), "a");
      if (m_record == nullptr) {
        std::fprintf(stderr, "standin hook: cannot write the record file %s\n",
                     m_recordPath.toLocal8Bit().constData());
      }
    }
    write(QJsonObject{{"event", "started"}, {"displays", static_cast<int>(m_startDisplays)}});
    m_recorder = std::thread([this] { recordLoop(); });
    std::thread([this] { feedLoop(); }).detach();
    std::atexit([] { Hook::instance().stop(); });
  }

  void followMicrophone(std::function<void(const MicrophoneSound &)> changed)
  {
    std::lock_guard lock(m_microphoneMutex);
    m_microphoneChanged = std::move(changed);
  }

  void setStartDisplays(std::size_t count) { m_startDisplays = count; }
  // Whether a record file is being written.
  bool writesRecord() const { return m_record != nullptr; }

private:
  Hook()
  {
    m_scenarioPath = qEnvironmentVariable("TOLVANE_STANDIN_SCENARIO");
    m_recordPath = qEnvironmentVariable("TOLVANE_STANDIN_RECORD");
    m_active = !m_scenarioPath.isEmpty() || !m_recordPath.isEmpty();
    if (!m_scenarioPath.isEmpty()) {
      read(m_scenarioPath);
    }
  }

  void read(const QString &path)
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "standin hook: cannot read the scenario file %s\n",
                   path.toLocal8Bit().constData());
      return;
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    int number = 0;
    while (!file.atEnd()) {
      const QByteArray line = file.readLine().trimmed();
      ++number;
      if (line.isEmpty() || line.startsWith('#')) {
        continue;
      }
      const QJsonDocument document = QJsonDocument::fromJson(line);
      if (!document.isObject()) {
        std::fprintf(stderr, "standin hook: scenario line %d is not a JSON object\n", number);
        continue;
      }
      const QJsonObject object = document.object();
      if (object.contains("display")) {
        SimulatedDisplay display;
        display.id = static_cast<std::uint32_t>(object.value("display").toInt());
        display.bounds = {object.value("x").toDouble(), object.value("y").toDouble(),
                          object.value("width").toDouble(), object.value("height").toDouble()};
        if (object.value("main").toBool() || m_scenario.displays.empty()) {
          m_scenario.mainDisplay = display.id;
        }
        m_scenario.displays.push_back(display);
      } else if (object.contains("startAfterTap")) {
        m_scenario.startAfterTap = object.value("startAfterTap").toBool();
      } else if (object.contains("startWhenExists")) {
        m_scenario.inputs.push_back(object);
      } else if (object.contains("at")) {
        QString error;
        if (object.contains("microphone") && !parseSound(object.value("microphone"), folder, error)) {
          std::fprintf(stderr, "standin hook: scenario line %d: %s\n", number,
                       error.toLocal8Bit().constData());
          continue;
        }
        m_scenario.inputs.push_back(object);
      } else if (object.contains("microphone")) {
        QString error;
        const std::optional<MicrophoneSound> sound = parseSound(object.value("microphone"), folder, error);
        if (!sound) {
          std::fprintf(stderr, "standin hook: scenario line %d: %s\n", number,
                       error.toLocal8Bit().constData());
          continue;
        }
        m_scenario.audio.microphone = *sound;
      } else if (object.contains("record")) {
        const QJsonObject record = object.value("record").toObject();
        if (record.value("virtualMicrophone").isString()) {
          m_scenario.audio.recordVirtualMicrophone =
              pathIn(folder, record.value("virtualMicrophone").toString());
        }
        if (record.value("speakers").isString()) {
          m_scenario.audio.recordSpeakers = pathIn(folder, record.value("speakers").toString());
        }
      } else if (object.contains("microphonePermission")) {
        const QString answer = object.value("microphonePermission").toString();
        if (answer == QLatin1String("granted")) {
          m_scenario.audio.permission = AudioScenario::Permission::Granted;
        } else if (answer == QLatin1String("denied")) {
          m_scenario.audio.permission = AudioScenario::Permission::Denied;
        } else if (answer == QLatin1String("unanswered")) {
          m_scenario.audio.permission = AudioScenario::Permission::Unanswered;
        } else {
          std::fprintf(stderr,
                       "standin hook: scenario line %d: the permission is \"granted\", \"denied\" or "
                       "\"unanswered\"\n",
                       number);
        }
      } else {
        std::fprintf(stderr, "standin hook: scenario line %d is not understood\n", number);
      }
    }
  }

public:
  void write(const QJsonObject &object)
  {
    std::lock_guard lock(m_writeMutex);
    if (m_record == nullptr) {
      return;
    }
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_record);
    std::fputc('\n', m_record);
    std::fflush(m_record);
  }

private:
  static double clockMicros(std::chrono::steady_clock::time_point when)
  {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count());
  }

  static QJsonObject describe(const PostedEvent &event)
  {
    switch (event.path) {
    case PostedEvent::Path::Warp:
      return {{"event", "warp"}, {"x", event.x}, {"y", event.y}};
    case PostedEvent::Path::HideCursor:
      return {{"event", "hideCursor"}};
    case PostedEvent::Path::ShowCursor:
      return {{"event", "showCursor"}};
    default:
      break;
    }
    return {{"event", event.path == PostedEvent::Path::Hid ? "hid" : "quartz"},
            {"type", static_cast<double>(event.type)},
            {"keyCode", event.keyCode},
            {"flags", static_cast<double>(event.flags)},
            {"x", event.x},
            {"y", event.y},
            {"button", static_cast<double>(event.button)},
            {"clickState", static_cast<double>(event.clickState)},
            {"deltaX", static_cast<double>(event.deltaX)},
            {"deltaY", static_cast<double>(event.deltaY)},
            {"wheel1", static_cast<double>(event.wheel1)},
            {"wheel2", static_cast<double>(event.wheel2)},
            {"subtype", event.subtype},
            {"data1", static_cast<double>(event.data1)},
            {"data2", static_cast<double>(event.data2)},
            {"clock", clockMicros(event.postedAt)}};
  }

  // At the end of the process every write is over, so the pasteboard is recorded without waiting
  // for it to settle.
  // The events are taken out of the simulator as they are written, so that it holds only those
  // of the last few milliseconds.
  void flushPosted(bool final = false)
  {
    std::lock_guard lock(m_flushMutex);
    std::vector<PostedEvent> posted;
    LockedState()->unwritten.swap(posted);
    for (const PostedEvent &event : posted) {
      write(describe(event));
    }
    recordPasteboard(final);
  }

  // Writes the pasteboard's first item whenever it has changed. A program writes the pasteboard in
  // steps (it clears it, then puts each flavour), so a change is recorded only once two looks in a
  // row have found the same content: a write caught half done is never recorded.
  void recordPasteboard(bool final)
  {
    SimulatedComputer &mac = SimulatedComputer::instance();
    PasteboardLook look{mac.pasteboardChangeCount(), mac.pasteboardFlavours()};
    const bool settled = final || look == m_lastLook;
    m_lastLook = look;
    if (!settled || look == m_recordedLook) {
      return;
    }
    m_recordedLook = std::move(look);
    QJsonObject flavours;
    for (const auto &[name, data] : m_recordedLook.flavours) {
      flavours.insert(QString::fromStdString(name),
                      QString::fromUtf8(data.data(), static_cast<int>(data.size())));
    }
    write(QJsonObject{{"event", "pasteboard"}, {"flavours", flavours}});
  }

  void recordLoop()
  {
    while (!m_stopping) {
      flushPosted();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void feedLoop()
  {
    SimulatedComputer &mac = SimulatedComputer::instance();
    if (m_scenario.startAfterTap) {
      while (!m_stopping && !mac.eventTapEnabled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    auto origin = std::chrono::steady_clock::now();
    for (const QJsonObject &input : m_scenario.inputs) {
      if (input.contains("startWhenExists")) {
        const QString gate = input.value("startWhenExists").toString();
        while (!m_stopping && !QFile::exists(gate)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        origin = std::chrono::steady_clock::now();
        continue;
      }
      const double at = input.value("at").toDouble();
      std::this_thread::sleep_until(origin + std::chrono::duration<double>(at));
      if (m_stopping) {
        return;
      }
      feed(mac, input, at);
    }
  }

  void feed(SimulatedComputer &mac, const QJsonObject &input, double at)
  {
    QJsonObject line{
        {"event", "input"}, {"at", at}, {"clock", clockMicros(std::chrono::steady_clock::now())}};
    sys::EventRef event;
    if (input.contains("move") && input.contains("queued")) {
      feedQueuedMoves(mac, input, line);
      return;
    }
    if (input.contains("move")) {
      const QJsonArray delta = input.value("move").toArray();
      event = mac.makeMouseEvent(sys::kCGEventMouseMoved, delta.at(0).toInt(), delta.at(1).toInt());
      line.insert("input", "move");
    } else if (input.contains("button")) {
      const int number = input.value("button").toInt();
      const bool down = input.value("down").toBool();
      const std::uint32_t type = number == 0 ? (down ? sys::kCGEventLeftMouseDown : sys::kCGEventLeftMouseUp)
                                 : number == 1
                                     ? (down ? sys::kCGEventRightMouseDown : sys::kCGEventRightMouseUp)
                                     : (down ? sys::kCGEventOtherMouseDown : sys::kCGEventOtherMouseUp);
      event = mac.makeMouseEvent(type, 0, 0, number);
      line.insert("input", "button");
    } else if (input.contains("key")) {
      event = mac.makeKeyboardEvent(input.value("down").toBool() ? sys::kCGEventKeyDown : sys::kCGEventKeyUp,
                                    static_cast<std::uint16_t>(input.value("key").toInt()),
                                    static_cast<std::uint64_t>(input.value("flags").toDouble()));
      line.insert("input", "key");
    } else if (input.contains("flags")) {
      event = mac.makeKeyboardEvent(sys::kCGEventFlagsChanged, 0,
                                    static_cast<std::uint64_t>(input.value("flags").toDouble()));
      line.insert("input", "flags");
    } else if (input.contains("wheel")) {
      const QJsonArray lines = input.value("wheel").toArray();
      event = mac.makeScrollEvent(lines.at(0).toInt(), lines.at(1).toInt());
      line.insert("input", "wheel");
    } else if (input.contains("clipboard")) {
      mac.writePasteboardAsOtherProgram(
          {{"public.utf8-plain-text", input.value("clipboard").toString().toStdString()}});
      line.insert("input", "clipboard");
      write(line);
      return;
    } else if (input.contains("microphone")) {
      QString error;
      const std::optional<MicrophoneSound> sound =
          parseSound(input.value("microphone"), QFileInfo(m_scenarioPath).absoluteDir(), error);
      {
        std::lock_guard lock(m_microphoneMutex);
        if (sound && m_microphoneChanged) {
          m_microphoneChanged(*sound);
        }
      }
      line.insert("input", "microphone");
      write(line);
      return;
    } else if (input.contains("trusted")) {
      mac.setAccessibilityTrusted(input.value("trusted").toBool());
      line.insert("input", "trusted");
      write(line);
      return;
    } else {
      line.insert("input", "unknown");
      write(line);
      return;
    }
    const bool passed = mac.feedInput(event) == SimulatedComputer::InputOutcome::Passed;
    line.insert("outcome", passed ? "passed" : "swallowed");
    write(line);
  }

  // A run of equal moves that reach the system at once; each is recorded as an input of its own.
  void feedQueuedMoves(SimulatedComputer &mac, const QJsonObject &input, QJsonObject line)
  {
    const QJsonArray delta = input.value("move").toArray();
    const int count = std::max(input.value("queued").toInt(), 0);
    std::vector<sys::EventRef> events;
    events.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      events.push_back(mac.makeMouseEvent(sys::kCGEventMouseMoved, delta.at(0).toInt(), delta.at(1).toInt()));
    }
    const std::vector<SimulatedComputer::InputOutcome> outcomes = mac.feedInputs(events);
    line.insert("input", "move");
    for (const SimulatedComputer::InputOutcome outcome : outcomes) {
      line.insert("outcome", outcome == SimulatedComputer::InputOutcome::Passed ? "passed" : "swallowed");
      write(line);
    }
  }

  void stop()
  {
    m_stopping = true;
    if (m_recorder.joinable()) {
      m_recorder.join();
    }
    flushPosted(true);
  }

  struct PasteboardLook
  {
    std::uint64_t changeCount = 1;
    std::vector<std::pair<std::string, std::string>> flavours;
    bool operator==(const PasteboardLook &) const = default;
  };

  bool m_active = false;
  QString m_scenarioPath;
  QString m_recordPath;
  std::mutex m_microphoneMutex;
  std::function<void(const MicrophoneSound &)> m_microphoneChanged;
  Scenario m_scenario;
  std::size_t m_startDisplays = 0;
  std::FILE *m_record = nullptr;
  std::mutex m_writeMutex;
  std::mutex m_flushMutex;
  // The pasteboard at the last look, and as last recorded (a fresh Mac's empty one at first).
  PasteboardLook m_lastLook;
  PasteboardLook m_recordedLook;
  std::atomic<bool> m_stopping{false};
  std::thread m_recorder;
};

} // namespace

AudioScenario audioScenario()
{
  return Hook::instance().scenario().audio;
}

void followMicrophoneScenario(std::function<void(const MicrophoneSound &)> changed)
{
  Hook::instance().followMicrophone(std::move(changed));
  // The first use of the simulated Mac starts the hook.
  LockedState started;
}

void writeScenarioRecord(const QJsonObject &line)
{
  Hook::instance().write(line);
}

void applyScenarioHook(SimulatorState &state)
{
  Hook &hook = Hook::instance();
  if (!hook.active()) {
    return;
  }
  const Scenario &scenario = hook.scenario();
  if (!scenario.displays.empty()) {
    state.system.displays = scenario.displays;
    state.system.mainDisplay = scenario.mainDisplay;
    for (const SimulatedDisplay &display : scenario.displays) {
      if (display.id == scenario.mainDisplay) {
        state.system.cursor = {display.bounds.x + display.bounds.width / 2,
                               display.bounds.y + display.bounds.height / 2};
      }
    }
  }
  static std::once_flag started;
  std::call_once(started, [&] {
    hook.setStartDisplays(state.system.displays.size());
    hook.start();
  });
  state.writesRecord = hook.writesRecord();
}

} // namespace brimlock::standin

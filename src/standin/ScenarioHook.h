#pragma once

// The cross-process hook of the simulated Mac, for programs started from outside (tolvane-core,
// Tolvane): what their input and microphone get, and what they did. Only the stand-in reads
// these variables; the system's own code knows nothing of them.
//
// TOLVANE_STANDIN_SCENARIO names a scenario file, TOLVANE_STANDIN_RECORD a record file. Either
// may be given alone. The hook starts when the process first uses the simulated Mac (the core
// does so as soon as its core thread starts, the GUI when its window opens, the GUI's audio when
// it first looks at the audio devices).
//
// Scenario file: JSON lines, one object per line; empty lines and lines starting with '#' are
// skipped, a line that is not such an object is ignored (and reported on stderr).
//   {"display": 1, "x": 0, "y": 0, "width": 1920, "height": 1080, "main": true}
//       The displays replace the built-in one (id 1, 1920 x 1080 at the origin); the main
//       display is the one marked main, else the first. The cursor starts at the main display's
//       centre.
//   {"startAfterTap": true}
//       Input times count from the moment the process's first event tap is running, instead of
//       from the hook's start.
//   {"startWhenExists": "/path/go"}
//       The input after this line waits until that file exists (checked every 10 ms), and its
//       times count from then: a test that starts programs and then drives them from outside
//       lets each part of the input begin once the programs are where it wants them.
//   Timed input, "at" in seconds, fed in file order, each when its time has come:
//   {"at": 0.5, "move": [dx, dy]}                 mouse motion by the deltas (moves the cursor
//                                                  while mouse and cursor are associated)
//   {"at": 0.5, "move": [dx, dy], "queued": 1000}  that many such motions arriving at once, faster
//                                                  than the taps take them: they reach the taps
//                                                  together, each recorded as an input of its own
//                                                  with the clock at which it arrived
//   {"at": 0.6, "button": 0, "down": true}        mouse button by system number (0 left, 1 right, 2
//   middle...)
//   {"at": 0.7, "key": 0, "down": true, "flags": 0}  key by virtual key code, with Quartz flags
//   {"at": 0.8, "flags": 131072}                  modifier flags change (131072 is Shift)
//   {"at": 0.9, "wheel": [vertical, horizontal]}  scroll wheel, in lines
//   {"at": 1.0, "trusted": false}                 accessibility trust given or taken
//   {"at": 1.1, "clipboard": "text"}              another program puts the text on the pasteboard
//   {"at": 2.0, "microphone": ...}                what the microphone hears from then on (below)
//
// Sound (programs with audio, the GUI): a program's simulated Mac has a built-in microphone and
// speakers and the TolvaneAudio driver installed (the bundle TolvaneAudio.driver beside the
// program), and runs their IO in real time, 512 frames at 48 kHz a cycle. Paths are taken from
// the scenario file's folder when relative.
//   {"microphone": "silence"}                     what the microphone hears from the start
//   {"microphone": {"tone": 1000, "level": -20}}   (silence when no line says): a sine of that
//   {"microphone": {"tone": 1000, "level": -20, "seconds": 0.5}}  frequency in Hz whose peak is
//                                                  level dB below full scale (default -20),
//                                                  without end or for that long, then silence;
//   {"microphone": {"wav": "voice.wav", "loop": true}}  or a WAV file (mixed to mono, turned
//                                                  to 48 kHz), once or over and over
//   {"record": {"virtualMicrophone": "mic.wav", "speakers": "speakers.wav"}}
//       records what the driver's virtual microphone gives (mono) and the speakers play
//       (stereo) from the start of the audio IO, 16-bit WAV at 48 kHz, each when named; the
//       files' headers are kept up to date while the program runs
//   {"microphonePermission": "granted" | "denied" | "unanswered"}
//       how the user answers the program's request for the microphone (default "granted"); the
//       permission is not determined until the program asks
//
// Record file: JSON lines, appended as things happen (every 20 ms, and at exit):
//   {"event": "started", "displays": 2}
//       the hook has started with that many displays
//   {"event": "input", "at": 0.5, "input": "move", "outcome": "passed" | "swallowed"}
//       a scenario input and what the event taps did with it ("passed" when no tap saw it);
//       "trusted" inputs have no outcome; "clock" (on this and the posted events) is when it
//       happened, in microseconds of the machine-wide steady clock, comparable between processes
//   {"event": "quartz" | "hid", "type": 1, "keyCode": 0, "flags": 0, "x": 10, "y": 20,
//    "button": 0, "clickState": 1, "deltaX": 0, "deltaY": 0, "wheel1": 0, "wheel2": 0,
//    "subtype": 0, "data1": 0, "data2": 0}
//       an event the process posted or injected, by the Quartz or the HID path
//   {"event": "warp", "x": 10, "y": 20}, {"event": "hideCursor"}, {"event": "showCursor"}
//       cursor changes by the process
//   {"event": "pasteboard", "flavours": {"public.utf8-plain-text": "text"}}
//       the pasteboard's first item, whenever the pasteboard has changed (by anyone); only whole
//       writes are recorded, never a pasteboard caught between its clearing and its new flavours
//   {"event": "audio", "clock": 5000000, "rate": 48000, "cycleFrames": 512, "driver": true}
//       the audio IO started: "clock" is the time of the first sample of the recordings (sample
//       n is n / rate seconds later); "driver" whether the driver was installed
//   {"event": "microphone", "sound": "silence" | "tone" | "wav", "clock": 5010666}
//       the time of the first sample of each sound the microphone hears (from the start too)
//   {"event": "audioError", "message": "..."}
//       a sound or a recording that could not be used (also on stderr)
// Values are numbers except "event", "input", "outcome", "sound", "message" and the pasteboard's
// flavours, and "driver" (a boolean).

#include <QJsonObject>

#include <functional>
#include <string>

namespace brimlock::standin {

struct SimulatorState;

struct MicrophoneSound
{
  enum class Kind { Silence, Tone, Wav };
  Kind kind = Kind::Silence;
  double frequency = 0;
  // dB of the tone's peak below full scale.
  double level = -20;
  // A tone's length; 0 for no end.
  double seconds = 0;
  // An absolute path.
  std::string wav;
  bool loop = false;
};

struct AudioScenario
{
  enum class Permission { Granted, Denied, Unanswered };
  MicrophoneSound microphone;
  // Absolute paths; empty when not recorded.
  std::string recordVirtualMicrophone;
  std::string recordSpeakers;
  Permission permission = Permission::Granted;
};

// What the scenario file says of the sound (the defaults without one).
AudioScenario audioScenario();
// Starts the hook if it has not started, and from now on calls changed, on the hook's thread,
// with the sound of each timed "microphone" line as its time comes.
void followMicrophoneScenario(std::function<void(const MicrophoneSound &)> changed);
// Appends the line to the record file, if one is named.
void writeScenarioRecord(const QJsonObject &line);

// Called with the simulator's lock held whenever the simulated Mac starts afresh: applies the
// scenario's displays to the state and, the first time, starts the hook.
void applyScenarioHook(SimulatorState &state);

} // namespace brimlock::standin

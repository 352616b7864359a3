#pragma once

// The cross-process hook of the simulated Mac, for end-to-end tests that start real processes
// (tolvane-core) and share a keyboard and mouse between them. Only the stand-in reads these
// variables; the system's own code knows nothing of them.
//
// TOLVANE_STANDIN_SCENARIO names a scenario file, TOLVANE_STANDIN_RECORD a record file. Either
// may be given alone. The hook starts when the process first uses the simulated Mac (the core
// does so as soon as its core thread starts).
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
//       Input times count from the moment that file exists (checked every 10 ms, after the tap
//       when both are given): a test that starts programs it then drives from outside lets the
//       input begin once the programs are where it wants them.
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
// Values are numbers except "event", "input", "outcome" and the pasteboard's flavours.

namespace brimlock::standin {

struct SimulatorState;

// Called with the simulator's lock held whenever the simulated Mac starts afresh: applies the
// scenario's displays to the state and, the first time, starts the hook.
void applyScenarioHook(SimulatorState &state);

} // namespace brimlock::standin

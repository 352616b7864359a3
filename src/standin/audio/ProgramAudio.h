#pragma once

// The audio of a program's simulated Mac (a program that is not a test: the GUI), as an ordinary
// Mac has it: the built-in microphone and speakers, the TolvaneAudio driver installed when its
// bundle TolvaneAudio.driver lies beside the program (as the build puts it), the user answering
// the microphone permission when the program asks, and the IO running in real time on a thread
// of its own (standin/audio/AudioIOThread.h). What the microphone hears, what is recorded and
// the user's answer come from the scenario (standin/ScenarioHook.h); a writer thread of its own
// writes the recordings and the record lines, so that the IO thread never waits for a file.
//
// The build links ProgramAudioStart.cpp into the programs only: it has the simulated audio
// system run start on its first use. Tests reset the system instead and set it up themselves.

namespace brimlock::standin {

class ProgramAudio
{
public:
  // Sets the audio up and starts its threads, which stop when the process exits.
  static void start();
};

} // namespace brimlock::standin

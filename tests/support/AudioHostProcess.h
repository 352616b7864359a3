#pragma once

// One simulated computer of the end-to-end audio test and benchmark, run as a child program
// (tolvane-audio-host, tests/apps/gui/audio/host/main.cpp, usually inside a network namespace):
// page commands and the host's orders go in as JSON lines, the controller's state and the
// host's reports come back.
//
// Every wait runs the Qt event loop, so that several hosts are read at once and none of them
// blocks on a full pipe.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class AudioHostProcess
{
public:
  // name: how the diagnostics call this computer.
  explicit AudioHostProcess(QString name);
  // Quits the program if it still runs.
  ~AudioHostProcess();
  AudioHostProcess(const AudioHostProcess &) = delete;
  AudioHostProcess &operator=(const AudioHostProcess &) = delete;

  // Starts the program and waits for its "ready" report; false when none came.
  bool start(const QStringList &line, int milliseconds = 60000);
  // The computer's peer id: the fingerprint of its certificate.
  QString fingerprint() const { return m_fingerprint; }

  // Runs a page command and waits for its reply: the code ("" on success), or "noReply".
  QString command(const QString &action, const QJsonObject &params = {}, int milliseconds = 10000);
  // Sends one of the host's own orders ({"host": ...}); nothing is answered.
  void order(const QJsonObject &order);

  // What the computer's TolvaneAudio microphone gave: 48 kHz samples from the CLOCK_MONOTONIC
  // time startNs on; and the worst lateness of the host's IO thread meanwhile, which tells how
  // busy the machine was.
  struct Recording
  {
    std::int64_t startNs = 0;
    std::vector<float> samples;
    double lateMs = 0;
    // Meanwhile, the RMS of what the computer's speakers played and its microphone captured.
    double speakersRms = 0;
    double microphoneRms = 0;
  };
  // Records the driver's microphone for that long, from the next block on; no samples when the
  // recording did not come.
  Recording record(int milliseconds);
  // The same in two steps, so that other things happen while the computer records: the order,
  // then the wait for what it recorded.
  void startRecording(int milliseconds);
  Recording recording(int milliseconds);
  // Plays one tone burst into the computer's microphone: the CLOCK_MONOTONIC time of its first
  // sample, 0 when the host did not report it.
  std::int64_t burst(double frequency, double amplitude, int milliseconds);

  // The controller's last state shown.
  QJsonObject state() const { return m_state; }
  // Hands each state the controller shows to the observer as it arrives.
  void observeStates(std::function<void(const QJsonObject &)> observer)
  {
    m_stateObserver = std::move(observer);
  }
  // Waits until the state satisfies the condition; whether it did.
  bool waitForState(const std::function<bool(const QJsonObject &)> &condition, int milliseconds = 20000);
  // Waits for the next report of that type (taken from the queue); empty when none came.
  QJsonObject waitForReport(const QString &type, int milliseconds = 20000);

  // Runs the event loop for that long (every host's output is read meanwhile).
  void wait(int milliseconds);

  // Asks the program to quit and waits for its end: its exit code, or -1 when it crashed or
  // did not end in time (it is then killed).
  int quit(int milliseconds = 30000);

  // The name, the last state, each change of the statuses and the error with its time, and the
  // end of what the program wrote to its error output.
  QString diagnostics() const;

private:
  void read();
  bool pumpUntil(const std::function<bool()> &condition, int milliseconds);

  QString m_name;
  QProcess m_process;
  QString m_fingerprint;
  QJsonObject m_state;
  std::function<void(const QJsonObject &)> m_stateObserver;
  QElapsedTimer m_started;
  QString m_lastStatuses;
  QString m_history;
  std::deque<QJsonObject> m_reports;
  QByteArray m_errors;
  QTemporaryDir m_recordings;
  int m_recordingCount = 0;
};

#pragma once

// Measures elapsed seconds on Arch::time(). Not locked: each stopwatch belongs to one thread
// or is guarded by its owner's mutex.
//
// A triggered stopwatch starts stopped at zero and starts by itself at its first getTime.
class Stopwatch
{
public:
  explicit Stopwatch(bool triggered = false);

  // Returns the elapsed time and restarts from zero; a stopped watch stays stopped.
  double reset();
  void stop();
  void start();
  // Stops the watch and arms the trigger.
  void setTrigger();

  double getTime();
  // Never starts the watch.
  double getTime() const;
  bool isStopped() const { return m_stopped; }

private:
  // While running: the clock reading at which the count started. While stopped: the elapsed
  // time itself.
  double m_mark = 0.0;
  bool m_triggered;
  bool m_stopped;
};

#pragma once

// Finding the other computers that accept audio connections, and being found while this one
// accepts them. What it finds is a hint only: it never connects, and trust is decided by
// certificate fingerprint on the control channel. The audio controller starts and stops it and
// publishes its hints; tests put a fake in its place.
//
// Lives on the thread that owns it (the GUI main thread).

#include <QObject>
#include <QVariant>

#include <cstdint>

namespace brimlock::audio {

class IAudioDiscovery : public QObject
{
  Q_OBJECT

public:
  using QObject::QObject;
  ~IAudioDiscovery() override = default;

  // Starts finding and, with a non-zero port (the control channel's), being found; a start while
  // running starts again. Port 0 finds only.
  virtual void start(std::uint16_t port) = 0;
  // Stops being found and forgets what was found; emits changed().
  virtual void stop() = 0;
  // Whether discovery can run on this computer.
  virtual bool available() const = 0;
  // The hints, each a map: "name" (plain text), "host", "port" and "untrusted" (always true).
  virtual QVariantList stateHints() const = 0;

signals:
  // A hint was added, changed or went, or stop() forgot them.
  void changed();
};

} // namespace brimlock::audio

#pragma once

// The system screen saver as the back end controls it.
class IScreenSaver
{
public:
  virtual ~IScreenSaver() = default;

  // Allows the screen saver to run and reports its starts and stops again.
  virtual void enable() = 0;
  // Forbids the screen saver to run and stops reporting it.
  virtual void disable() = 0;
  // Starts the screen saver now.
  virtual void activate() = 0;
  // Stops the screen saver now.
  virtual void deactivate() = 0;
  virtual bool isActive() const = 0;
};

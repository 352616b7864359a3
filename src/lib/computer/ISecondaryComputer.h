#pragma once

#include "computer/MouseTypes.h"
#include "settings/Coordinate.h"

#include <cstdint>

// The injecting side of a computer, used on a client. It holds the wheel
// settings of the injecting side, read once from the settings store when the
// back end is built: a changed setting takes effect with the next back end.
class ISecondaryComputer
{
public:
  ISecondaryComputer();
  virtual ~ISecondaryComputer() = default;

  virtual void fakeMouseButton(ButtonID id, bool press) = 0;
  virtual void fakeMouseMove(int32_t x, int32_t y) = 0;
  virtual void fakeMouseRelativeMove(int32_t dx, int32_t dy) const = 0;
  // The deltas as received; the back end applies inversion and scale.
  virtual void fakeMouseWheel(Coordinate delta) const = 0;

  bool invertYScroll() const { return m_invertYScroll; }
  double yScrollScale() const { return m_yScrollScale; }
  bool invertXScroll() const { return m_invertXScroll; }
  double xScrollScale() const { return m_xScrollScale; }

  // A stored scale is held between these bounds.
  static constexpr double kMinScrollScale = 0.1;
  static constexpr double kMaxScrollScale = 10.0;
  static double clampScrollScale(double scale);

private:
  bool m_invertYScroll = false;
  double m_yScrollScale = 1.0;
  bool m_invertXScroll = false;
  double m_xScrollScale = 1.0;
};

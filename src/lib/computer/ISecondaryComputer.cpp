#include "computer/ISecondaryComputer.h"

#include "settings/Settings.h"

#include <cmath>

ISecondaryComputer::ISecondaryComputer()
    : m_invertYScroll(Settings::value(Settings::Client::InvertYScroll).toBool()),
      m_yScrollScale(clampScrollScale(Settings::value(Settings::Client::YScrollScale).toDouble())),
      m_invertXScroll(Settings::value(Settings::Client::InvertXScroll).toBool()),
      m_xScrollScale(clampScrollScale(Settings::value(Settings::Client::XScrollScale).toDouble()))
{
}

double ISecondaryComputer::clampScrollScale(double scale)
{
  // Text that is no number reads as 0 and ends at the lower bound; so does "nan".
  if (std::isnan(scale) || scale < kMinScrollScale) {
    return kMinScrollScale;
  }
  return scale > kMaxScrollScale ? kMaxScrollScale : scale;
}

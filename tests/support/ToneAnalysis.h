#pragma once

// Measures recorded test tones: the sine that fits a recording best (least squares, over a
// range of frequencies) with the ratio of its power to what it leaves unexplained, the same for
// each short segment of a recording, and the first sample at which a tone burst sets in.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

struct SineFit
{
  double frequency = 0;
  double amplitude = 0;
  // Power of the fitted sine over the power of the residual, in decibels.
  double snrDb = 0;
};

namespace tone_analysis {

// The least-squares fit of a * sin + b * cos + c at one frequency; the residual's mean power.
inline double fitAt(std::span<const float> samples, double rate, double frequency, SineFit *fit = nullptr)
{
  // Normal equations of the three basis functions; the oscillator turns by complex rotation.
  double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, xs = 0, xc = 0, x1 = 0, xx = 0;
  const double step = 2.0 * std::numbers::pi * frequency / rate;
  const double rotCos = std::cos(step);
  const double rotSin = std::sin(step);
  double c = 1.0, s = 0.0;
  for (const float sample : samples) {
    const double x = sample;
    ss += s * s;
    sc += s * c;
    cc += c * c;
    s1 += s;
    c1 += c;
    xs += x * s;
    xc += x * c;
    x1 += x;
    xx += x * x;
    const double nextC = c * rotCos - s * rotSin;
    s = s * rotCos + c * rotSin;
    c = nextC;
  }
  const double n = static_cast<double>(samples.size());
  // Solves [ss sc s1; sc cc c1; s1 c1 n] * [a b k] = [xs xc x1] by Cramer's rule.
  const auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                       double a32, double a33) {
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
  };
  const double d = det3(ss, sc, s1, sc, cc, c1, s1, c1, n);
  if (n == 0 || d == 0) {
    return xx;
  }
  const double a = det3(xs, sc, s1, xc, cc, c1, x1, c1, n) / d;
  const double b = det3(ss, xs, s1, sc, xc, c1, s1, x1, n) / d;
  const double k = det3(ss, sc, xs, sc, cc, xc, s1, c1, x1) / d;
  // The residual's energy: |x|^2 minus what the fitted part explains (least squares).
  const double residual = std::max(xx - (a * xs + b * xc + k * x1), 0.0) / n;
  if (fit != nullptr) {
    fit->frequency = frequency;
    fit->amplitude = std::hypot(a, b);
    const double power = fit->amplitude * fit->amplitude / 2.0;
    fit->snrDb = residual > 0 ? 10.0 * std::log10(power / residual) : 300.0;
  }
  return residual;
}

} // namespace tone_analysis

// The best sine between low and high Hz: a scan in 1 Hz steps, then a golden-section search
// around the best step.
inline SineFit fitSine(std::span<const float> samples, double rate, double low, double high)
{
  double best = low;
  double bestResidual = tone_analysis::fitAt(samples, rate, low);
  for (double f = low + 1.0; f <= high; f += 1.0) {
    const double residual = tone_analysis::fitAt(samples, rate, f);
    if (residual < bestResidual) {
      bestResidual = residual;
      best = f;
    }
  }
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = best - 1.0, b = best + 1.0;
  double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
  double r1 = tone_analysis::fitAt(samples, rate, x1), r2 = tone_analysis::fitAt(samples, rate, x2);
  while (b - a > 1e-4) {
    if (r1 < r2) {
      b = x2;
      x2 = x1;
      r2 = r1;
      x1 = b - ratio * (b - a);
      r1 = tone_analysis::fitAt(samples, rate, x1);
    } else {
      a = x1;
      x1 = x2;
      r1 = r2;
      x2 = a + ratio * (b - a);
      r2 = tone_analysis::fitAt(samples, rate, x2);
    }
  }
  SineFit fit;
  tone_analysis::fitAt(samples, rate, (a + b) / 2.0, &fit);
  return fit;
}

// The best sine of each consecutive segment of `length` samples (a shorter rest is left out). A
// receiver that corrects clock drift plays a steady tone at a slowly changing rate: over short
// segments that change is not counted as noise, while a gap or a click still spoils its segment.
inline std::vector<SineFit> fitSineSegments(std::span<const float> samples, double rate, double low,
                                            double high, std::size_t length)
{
  std::vector<SineFit> fits;
  for (std::size_t start = 0; length > 0 && start + length <= samples.size(); start += length) {
    fits.push_back(fitSine(samples.subspan(start, length), rate, low, high));
  }
  return fits;
}

// The index of the first sample from `from` on whose magnitude reaches threshold; -1 if none.
inline std::ptrdiff_t toneOnset(std::span<const float> samples, std::size_t from, float threshold)
{
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) >= threshold) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

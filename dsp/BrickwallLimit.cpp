/*
 * Evaluates the soft-limit curve one sample at a time. It also applies the curve in place to a
 * block and reports how far the block went past the knee.
 */
#include "BrickwallLimit.h"

#include <cmath>

double BrickwallLimit(double x)
{
  if (x >= -0.5 && x <= 0.5)
    return x;
  if (x >= 2.0)
    return kBrickwallCeiling;
  if (x <= -2.0)
    return -kBrickwallCeiling;
  if (x != x)
    return x; // NaN passes unchanged

  const double m = x < 0.0 ? -x : x;
  // Solves the Bezier's x(t) = m as a quadratic in t; at m = 2 this gives t = 1, so y = K.
  const double t =
      (std::sqrt(kBrickwallKneeSpanSquared + (m - 0.5) * kBrickwallBezierA) + kBrickwallNegKneeSpan) /
      kBrickwallBezierA;
  const double y =
      (1.0 - t) * (1.0 - t) * 0.5 + (2.0 * (1.0 - t) * kBrickwallCeiling + t * kBrickwallCeiling) * t;
  return x < 0.0 ? -y : y;
}

double ApplyBrickwall(double* buf, int n)
{
  double peak = 0.0;
  for (int i = 0; i < n; ++i)
  {
    const double x = buf[i];
    if (x > 0.5)
    {
      peak = x > peak ? x : peak;
      buf[i] = BrickwallLimit(x);
    }
    else if (x < -0.5)
    {
      peak = -x > peak ? -x : peak;
      buf[i] = BrickwallLimit(x);
    }
  }
  // With n <= 0, or with no sample past the knee, peak stays 0 and the -0.5 clamps the result to
  // 0.
  const double over = n > 0 ? peak - 0.5 : -0.5;
  if (over < 0.0)
    return 0.0;
  return over < 1.0 ? over : 1.0;
}

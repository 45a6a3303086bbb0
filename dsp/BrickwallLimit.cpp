#include "BrickwallLimit.h"

#include <cmath>

namespace
{
constexpr double kCeiling = 0.98855309465694;            // 10^(-0.1/20) to 14 digits
constexpr double kNegKneeSpan = -0.48855309465693997;    // -(K - 0.5), added rather than subtracted
constexpr double kKneeSpanSquared = 0.23868412629887295; // (K - 0.5)^2
constexpr double kBezierA = 0.5228938106861201;          // 1.5 - 2 (K - 0.5)
} // namespace

double BrickwallLimit(double x)
{
  if (x >= -0.5 && x <= 0.5)
    return x;
  if (x >= 2.0)
    return kCeiling;
  if (x <= -2.0)
    return -kCeiling;
  if (x != x)
    return x; // NaN passes unchanged

  const double m = x < 0.0 ? -x : x;
  const double t = (std::sqrt(kKneeSpanSquared + (m - 0.5) * kBezierA) + kNegKneeSpan) / kBezierA;
  const double y = (1.0 - t) * (1.0 - t) * 0.5 + (2.0 * (1.0 - t) * kCeiling + t * kCeiling) * t;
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
  const double over = n > 0 ? peak - 0.5 : -0.5;
  if (over < 0.0)
    return 0.0;
  return over < 1.0 ? over : 1.0;
}

#pragma once

// Memoryless soft limiter. Samples within [-0.5, 0.5] pass unchanged (NaN
// too); larger magnitudes follow a quadratic Bezier knee through (0.5, 0.5),
// (K, K), (2, K), leaving the identity with slope 1 and meeting the ceiling
// K = 0.98855309465694 (-0.1 dB) with slope 0 at 2; beyond 2 the output is K.
// The curve is odd. No state, no table: callable on any thread.

// The knee's constants, shared with vector forms of the same curve.
constexpr double kBrickwallCeiling = 0.98855309465694;            // K = 10^(-0.1/20) to 14 digits
constexpr double kBrickwallNegKneeSpan = -0.48855309465693997;    // -(K - 0.5), added rather than subtracted
constexpr double kBrickwallKneeSpanSquared = 0.23868412629887295; // (K - 0.5)^2
constexpr double kBrickwallBezierA = 0.5228938106861201;          // 1.5 - 2 (K - 0.5)

double BrickwallLimit(double x);

// Limits n samples in place. Returns how far the block went past the knee:
// the largest magnitude above 0.5, minus 0.5, clamped to [0, 1]; 0 when no
// sample exceeds 0.5 or n <= 0.
double ApplyBrickwall(double* buf, int n);

#pragma once

// Memoryless soft limiter. Samples within [-0.5, 0.5] pass unchanged (NaN
// too); larger magnitudes follow a quadratic Bezier knee through (0.5, 0.5),
// (K, K), (2, K), leaving the identity with slope 1 and meeting the ceiling
// K = 0.98855309465694 (-0.1 dB) with slope 0 at 2; beyond 2 the output is K.
// The curve is odd. No state, no table: callable on any thread.

double BrickwallLimit(double x);

// Limits n samples in place. Returns how far the block went past the knee:
// the largest magnitude above 0.5, minus 0.5, clamped to [0, 1]; 0 when no
// sample exceeds 0.5 or n <= 0.
double ApplyBrickwall(double* buf, int n);

// Decimal rounding of binary doubles, shared by the readers and the engine.
#pragma once

namespace recon {

// Correct rounding of the exact binary value to n decimals, halves to even
// (0.125 -> 0.12, 2.675 -> 2.67, -0.004 -> -0.0).
double round_to(double x, int decimals);

}  // namespace recon

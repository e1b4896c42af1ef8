// A register quadlet seen as an IEEE 754 single-precision number, both ways, as the Registers page
// shows and takes it.
#pragma once

#include <cstdint>

class QuadletFloat {
  public:
    // The value shown for a quadlet: infinities and not-a-number patterns show as -99999 (negative
    // infinity) or 99999 (everything else with the exponent all ones).
    static double toDouble(std::uint32_t quadlet);
    // The pattern for a typed value. The mantissa is truncated, not rounded; values beyond the single
    // range become infinity, values below it subnormals (or zero), and NaN the quiet NaN pattern.
    static std::uint32_t fromDouble(double value);
};

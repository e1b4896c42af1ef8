/*
 * Converts between a 32-bit register pattern and a double by splitting and joining sign, exponent
 * and fraction arithmetically. Finite nonzero patterns survive the round trip. Negative zero comes
 * back as plain zero, and the infinity and NaN patterns become display numbers that convert to
 * other patterns.
 */
#include "ui/pages/quadletfloat.h"

#include <cmath>

namespace {
constexpr std::uint32_t kSign = 0x80000000u;
constexpr std::uint32_t kInfinity = 0x7F800000u;
constexpr std::uint32_t kQuietNan = 0x7FC00000u;
}  // namespace

double QuadletFloat::toDouble(std::uint32_t quadlet) {
    const bool negative = (quadlet & kSign) != 0;
    const int exponent = static_cast<int>((quadlet >> 23) & 0xFF);
    const std::uint32_t fraction = quadlet & 0x7FFFFF;
    if (exponent == 255) return negative && fraction == 0 ? -99999.0 : 99999.0;
    double magnitude = 0.0;
    if (exponent == 0) {
        if (fraction == 0) return 0.0;
        magnitude = std::ldexp(static_cast<double>(fraction), -149);
    } else {
        // The implied leading one is added, and 150 is the bias 127 plus 23 fraction bits:
        // 0x3F800000 gives 0x800000 * 2^-23 = 1.0.
        magnitude = std::ldexp(static_cast<double>(fraction + 0x800000u), exponent - 150);
    }
    return negative ? -magnitude : magnitude;
}

std::uint32_t QuadletFloat::fromDouble(double value) {
    if (std::isnan(value)) return kQuietNan;
    if (value == 0.0) return 0;
    const std::uint32_t sign = value < 0 ? kSign : 0;
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return sign | kInfinity;
    int x = 0;
    const double m = std::frexp(magnitude, &x);  // magnitude = m * 2^x, m in [0.5, 1)
    const int biased = x + 126;
    if (biased >= 255) return sign | kInfinity;
    if (biased <= 0) {
        // Below the normal range: the fraction counts units of 2^-149, truncated.
        return sign | static_cast<std::uint32_t>(std::trunc(std::ldexp(magnitude, 149)));
    }
    // Scaling m by 2^24 and taking off 2^23 removes the implied leading one: 1.5 has m 0.75 and
    // gives 0x400000.
    const auto fraction = static_cast<std::uint32_t>(std::trunc(m * 16777216.0 - 8388608.0));
    return sign | (static_cast<std::uint32_t>(biased) << 23) | fraction;
}

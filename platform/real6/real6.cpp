/*
 * Converts between long double and the six-byte real. Encode splits the magnitude with frexp,
 * rounds it once to a 40-bit significand and lays out the exponent, fraction and sign bytes.
 * Decode reverses that layout. Max and MinNormal bound what Encode neither refuses nor flushes to
 * zero.
 */
#include "real6.h"

#include <cmath>

namespace kord4::real6 {

bool Encode(long double value, Bytes& out)
{
    if (!std::isfinite(value))
        return false;
    Bytes r{};
    // Both zeros encode as six zero bytes, so the sign of -0 is not kept.
    if (value == 0) {
        out = r;
        return true;
    }
    const bool negative = std::signbit(value);
    int exp2 = 0;
    // |value| = m * 2^exp2 with m in [0.5, 1); the significand with its hidden
    // bit has 40 bits, so scale m by 2^40 and round once.
    const long double m = std::frexp(std::fabs(value), &exp2);
    uint64_t significand = static_cast<uint64_t>(std::nearbyint(std::ldexp(m, FractionBits + 1)));
    int exponent = exp2 - 1 + Bias;
    // nearbyint can round up to exactly 2^40, which is folded into the exponent here. Worked: 20.0
    // = 0.625·2^5 gives significand 2^39+2^37 and exponent 4+129 = 133 (0x85), so the fraction
    // 2^37 puts 0x20 in byte 5.
    if (significand == (uint64_t{1} << (FractionBits + 1))) {
        significand >>= 1;
        ++exponent;
    }
    if (exponent > 255)
        return false;
    if (exponent < 1) {
        out = r;
        return true;
    }
    const uint64_t fraction = significand - (uint64_t{1} << FractionBits);
    r[0] = static_cast<uint8_t>(exponent);
    for (int i = 0; i < 5; ++i)
        r[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
    if (negative)
        r[5] |= 0x80;
    out = r;
    return true;
}

long double Decode(const Bytes& value)
{
    if (value[0] == 0)
        return 0;
    uint64_t fraction = 0;
    for (int i = 4; i >= 0; --i)
        fraction = (fraction << 8) | value[1 + i];
    // Drops bit 7 of byte 5, the sign, from the 40 bits assembled.
    fraction &= (uint64_t{1} << FractionBits) - 1;
    const long double magnitude =
        std::ldexp(1.0L + std::ldexp(static_cast<long double>(fraction), -FractionBits),
                   value[0] - Bias);
    return (value[5] & 0x80) ? -magnitude : magnitude;
}

long double Max() { return std::ldexp(2.0L - std::ldexp(1.0L, -FractionBits), 255 - Bias); }

long double MinNormal() { return std::ldexp(1.0L, 1 - Bias); }

}  // namespace kord4::real6

#include "global_u.h"

#include <cmath>
#include <cstddef>

namespace kord4 {

namespace {
constexpr int Real6Bias = 129;
constexpr int FractionBits = 39;

uint16_t ByteSum(const uint8_t* bytes, std::size_t count)
{
    uint16_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}
}  // namespace

bool ToReal6(Extended value, Real6& out)
{
    if (!std::isfinite(value))
        return false;
    Real6 r{};
    if (value == 0) {
        out = r;
        return true;
    }
    const bool negative = std::signbit(value);
    int exp2 = 0;
    // |value| = m * 2^exp2 with m in [0.5, 1); the significand with its hidden
    // bit has 40 bits, so scale m by 2^40 and round once.
    const Extended m = std::frexp(std::fabs(value), &exp2);
    uint64_t significand = static_cast<uint64_t>(std::nearbyint(std::ldexp(m, FractionBits + 1)));
    int exponent = exp2 - 1 + Real6Bias;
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
    r.bytes[0] = static_cast<uint8_t>(exponent);
    for (int i = 0; i < 5; ++i)
        r.bytes[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
    if (negative)
        r.bytes[5] |= 0x80;
    out = r;
    return true;
}

Real6 MakeReal6(Extended value)
{
    Real6 r;
    if (!ToReal6(value, r))
        ToReal6(NoValue, r);
    return r;
}

Extended FromReal6(const Real6& value)
{
    if (value.bytes[0] == 0)
        return 0;
    uint64_t fraction = 0;
    for (int i = 4; i >= 0; --i)
        fraction = (fraction << 8) | value.bytes[1 + i];
    fraction &= (uint64_t{1} << FractionBits) - 1;
    const Extended magnitude =
        std::ldexp(1.0L + std::ldexp(static_cast<Extended>(fraction), -FractionBits),
                   value.bytes[0] - Real6Bias);
    return (value.bytes[5] & 0x80) ? -magnitude : magnitude;
}

Extended Real6Max()
{
    return std::ldexp(2.0L - std::ldexp(1.0L, -FractionBits), 255 - Real6Bias);
}

Extended Real6MinNormal()
{
    return std::ldexp(1.0L, 1 - Real6Bias);
}

int32_t AppendChecksum(uint8_t* Block, uint16_t Length)
{
    if (!Block || Length < 3)
        return StatusBadArgument;
    const uint16_t sum = ByteSum(Block, Length - 2u);
    Block[Length - 2] = static_cast<uint8_t>(sum & 0xFF);
    Block[Length - 1] = static_cast<uint8_t>(sum >> 8);
    return StatusOk;
}

int32_t VerifyChecksum(const uint8_t* Block, uint16_t Length)
{
    if (!Block || Length < 3)
        return StatusBadArgument;
    const uint16_t sum = ByteSum(Block, Length - 2u);
    if (Block[Length - 2] != (sum & 0xFF) || Block[Length - 1] != (sum >> 8))
        return StatusChecksumError;
    return StatusOk;
}

}  // namespace kord4

// The 6-byte real of the library's interface (Turbo Pascal's Real48): byte 0 the
// exponent with bias 129 (0 means the value 0), bytes 1..5 a 39-bit fraction with
// an implicit leading 1, least significant byte first, bit 7 of byte 5 the sign.
// 20.0 is 85 00 00 00 00 20. The library and the program both convert through here.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kord4::real6 {

using Bytes = std::array<uint8_t, 6>;

inline constexpr int Bias = 129;
inline constexpr int FractionBits = 39;

// Rounds to nearest (ties to even); magnitudes below the smallest normal value
// become 0. Returns false, leaving out untouched, for a value too large or not
// finite.
bool Encode(long double value, Bytes& out);
long double Decode(const Bytes& value);
// The largest and smallest normal magnitudes.
long double Max();
long double MinNormal();

// The value as the 6-byte real holds it: Decode of Encode, without the bytes and
// some ten times faster (sums are rounded at every addition, so it is inline).
// False, leaving out untouched, where Encode refuses. It rounds the significand of
// the 80-bit real (64 bits, the leading one explicit; then the sign and a 15-bit
// exponent with bias 16383) to the 40 bits kept here.
inline bool Round(long double value, long double& out)
{
    static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64,
                  "the x87 80-bit extended real");
    uint64_t significand = 0;
    uint16_t signExponent = 0;
    std::memcpy(&significand, &value, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    const int biased = signExponent & 0x7FFF;
    if (biased == 0x7FFF)
        return false;  // not finite
    if (biased == 0 || significand == 0) {
        out = 0;
        return true;
    }
    int exponent = biased - 16383;
    constexpr int droppedBits = 64 - (FractionBits + 1);
    constexpr uint64_t half = uint64_t{1} << (droppedBits - 1);
    const uint64_t dropped = significand & ((uint64_t{1} << droppedBits) - 1);
    uint64_t kept = significand >> droppedBits;
    if (dropped > half || (dropped == half && (kept & 1) != 0))
        ++kept;
    if (kept == (uint64_t{1} << (FractionBits + 1))) {
        kept >>= 1;
        ++exponent;
    }
    if (exponent + Bias > 255)
        return false;  // too large
    if (exponent + Bias < 1) {
        out = 0;  // below the smallest normal value
        return true;
    }
    significand = kept << droppedBits;
    long double r = 0;
    std::memcpy(&r, &significand, 8);
    const uint16_t se = static_cast<uint16_t>((signExponent & 0x8000) | (exponent + 16383));
    std::memcpy(reinterpret_cast<char*>(&r) + 8, &se, 2);
    out = r;
    return true;
}

}  // namespace kord4::real6

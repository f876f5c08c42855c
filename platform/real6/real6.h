// The 6-byte real of the library's interface (Turbo Pascal's Real48): byte 0 the
// exponent with bias 129 (0 means the value 0), bytes 1..5 a 39-bit fraction with
// an implicit leading 1, least significant byte first, bit 7 of byte 5 the sign.
// 20.0 is 85 00 00 00 00 20. The library and the program both convert through here.
#pragma once

#include <array>
#include <cstdint>

namespace kord4::real6 {

using Bytes = std::array<uint8_t, 6>;

// Rounds to nearest (ties to even); magnitudes below the smallest normal value
// become 0. Returns false, leaving out untouched, for a value too large or not
// finite.
bool Encode(long double value, Bytes& out);
long double Decode(const Bytes& value);

// The largest and smallest normal magnitudes.
long double Max();
long double MinNormal();

}  // namespace kord4::real6

// Types, status codes and marks shared by every unit of the library.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace kord4 {

// Delphi's 80-bit Extended: on x86-64 this is long double with a 64-bit mantissa.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the conversions need the x87 80-bit extended type");
static_assert(std::numeric_limits<Extended>::is_iec559);

// Status codes of the exported interface; 0 is success. Any other non-zero value
// is an error code of the serial exchange layer, passed through unchanged.
inline constexpr int32_t StatusOk = 0;
inline constexpr int32_t StatusNoObject = -199;
inline constexpr int32_t StatusBadArgument = -102;
inline constexpr int32_t StatusDeviceRefused = -101;
inline constexpr int32_t StatusChecksumError = -103;
inline constexpr int32_t StatusWrongDevice = -104;
inline constexpr int32_t StatusCalcFailed = -1;

// Marks a missing or invalid number in every reading, result and record text.
inline constexpr Extended NoValue = 9999.0L;

// In the ADC per-step arrays and pack strings: keep the field's current value.
inline constexpr uint8_t KeepValue = 255;

// The 6-byte real of the library interface (Turbo Pascal Real48):
// byte 0 the exponent with bias 129 (0 means the value 0), bytes 1..5 a 39-bit
// fraction with an implicit leading 1, least significant byte first, bit 7 of
// byte 5 the sign. 20.0 is 85 00 00 00 00 20.
struct Real6 {
    std::array<uint8_t, 6> bytes{};

    friend bool operator==(const Real6&, const Real6&) = default;
};
static_assert(sizeof(Real6) == 6);

// Rounds to nearest (ties to even); magnitudes below the smallest normal Real6
// become 0.
// Returns false, leaving out untouched, for a value too large or not finite.
bool ToReal6(Extended value, Real6& out);
// Convenience for values known to fit: a value that does not fit gives NoValue.
Real6 MakeReal6(Extended value);
Extended FromReal6(const Real6& value);

// The largest and smallest normal magnitudes a Real6 holds.
Extended Real6Max();
Extended Real6MinNormal();

// The instrument's checksum, over its frames and over the ADC block alike: the
// 16-bit wrapping byte sum of all bytes but the last two, stored there low byte
// first. Both answer StatusBadArgument for Length < 3 (no room for a sum);
// VerifyChecksum answers StatusChecksumError where the stored sum differs.
int32_t AppendChecksum(uint8_t* Block, uint16_t Length);
int32_t VerifyChecksum(const uint8_t* Block, uint16_t Length);

}  // namespace kord4

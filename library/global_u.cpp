/*
 * Wraps the real6 codec behind the Real6 interface type and computes the instrument's checksum;
 * AppendChecksum and VerifyChecksum both sum every byte but the last two with ByteSum.
 */
#include "global_u.h"

#include <cstddef>

#include "real6.h"

namespace kord4 {

namespace {

uint16_t ByteSum(const uint8_t* bytes, std::size_t count)
{
    uint16_t sum = 0;
    // The cast wraps the sum modulo 65536: 0xFFFF plus 0x02 gives 0x0001.
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

}  // namespace

bool ToReal6(Extended value, Real6& out) { return real6::Encode(value, out.bytes); }

Real6 MakeReal6(Extended value)
{
    Real6 r;
    // A value that cannot be encoded falls back to NoValue.
    if (!ToReal6(value, r))
        ToReal6(NoValue, r);
    return r;
}

Extended FromReal6(const Real6& value) { return real6::Decode(value.bytes); }

Extended Real6Max() { return real6::Max(); }

Extended Real6MinNormal() { return real6::MinNormal(); }

int32_t AppendChecksum(uint8_t* Block, uint16_t Length)
{
    if (!Block || Length < 3)
        return StatusBadArgument;
    // Example: Length 5 over 01 02 03 sums 6, stored as 06 00.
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
    // The low byte is checked first, then the high byte.
    if (Block[Length - 2] != (sum & 0xFF) || Block[Length - 1] != (sum >> 8))
        return StatusChecksumError;
    return StatusOk;
}

}  // namespace kord4

// Resistance-thermometer characteristics: copper, platinum, nickel and the
// individual characteristics of reference thermometers.
#include "nsh_u.h"

namespace kord4 {

bool RtdDirect(uint8_t, std::span<const Extended>, Extended, Extended&)
{
    return false;
}

bool RtdReverse(uint8_t, std::span<const Extended>, Extended, Extended&)
{
    return false;
}

}  // namespace kord4

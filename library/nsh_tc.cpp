// Thermocouple and unified-signal characteristics.
#include "nsh_u.h"

namespace kord4 {

bool SignalDirect(uint8_t, std::span<const Extended>, Extended, Extended, Extended, Extended&)
{
    return false;
}

bool SignalReverse(uint8_t, std::span<const Extended>, Extended, Extended, Extended, Extended&)
{
    return false;
}

}  // namespace kord4

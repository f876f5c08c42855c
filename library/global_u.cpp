#include "global_u.h"

#include "real6.h"

namespace kord4 {

bool ToReal6(Extended value, Real6& out) { return real6::Encode(value, out.bytes); }

Real6 MakeReal6(Extended value)
{
    Real6 r;
    if (!ToReal6(value, r))
        ToReal6(NoValue, r);
    return r;
}

Extended FromReal6(const Real6& value) { return real6::Decode(value.bytes); }

Extended Real6Max() { return real6::Max(); }

Extended Real6MinNormal() { return real6::MinNormal(); }

}  // namespace kord4

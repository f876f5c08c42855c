// The header's Real6 and numbers: the tests of libkord4.so speak the C interface
// but compute with the library's own Real6 conversions.
#pragma once

#include <cstring>

#include "global_u.h"
#include "kord4.h"

inline Real6 R6(long double x)
{
    const kord4::Real6 r = kord4::MakeReal6(x);
    Real6 c;
    std::memcpy(c.bytes, r.bytes.data(), sizeof c.bytes);
    return c;
}

inline long double Val(const Real6& c)
{
    kord4::Real6 r;
    std::memcpy(r.bytes.data(), c.bytes, sizeof c.bytes);
    return kord4::FromReal6(r);
}

// A type S reference thermocouple described by a table of pairs, as the
// reference-thermometer editor keeps it, and what its readings may be off by.
//
// The thermocouple is perfect: its EMF is the IEC 60584-1 type S reference
// function (NIST ITS-90, mV, reference junction at 0 °C), written out here on its
// own rather than taken from the library under test.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace kord4::test {

inline long double TypeSEmf(long double t)
{
    static constexpr long double Low[] = {
        0.000000000000E+00L,  0.540313308631E-02L, 0.125934289740E-04L,
        -0.232477968689E-07L, 0.322028823036E-10L, -0.331465196389E-13L,
        0.255744251786E-16L,  -0.125068871393E-19L, 0.271443176145E-23L};
    static constexpr long double High[] = {0.132900444085E+01L, 0.334509311344E-02L,
                                           0.654805192818E-05L, -0.164856259209E-08L,
                                           0.129989605174E-13L};
    const long double* c = t <= 1064.18L ? Low : High;
    const int n = t <= 1064.18L ? 9 : 5;
    long double e = 0;
    for (int i = n - 1; i >= 0; --i)
        e = e * t + c[i];
    return e;
}

// The pairs of a calibration at the zinc, aluminium and copper points.
inline constexpr std::array<long double, 3> TypeSPairTemperatures = {419.527L, 660.323L, 1084.62L};

// The 15 values of the editor's table: (EMF, temperature) pairs, the rest 0.
inline std::array<long double, 15> TypeSTable()
{
    std::array<long double, 15> table{};
    for (size_t k = 0; k < TypeSPairTemperatures.size(); ++k) {
        table[2 * k] = TypeSEmf(TypeSPairTemperatures[k]);
        table[2 * k + 1] = TypeSPairTemperatures[k];
    }
    return table;
}

// The true temperatures the tests read, °C.
inline std::vector<long double> TypeSTestTemperatures()
{
    std::vector<long double> t;
    for (int c = 450; c <= 1050; c += 50)
        t.push_back(c);
    return t;
}

// The table method reads T = t_b + (E - E_b) / S from the pair (E_b, t_b) nearest
// in EMF and one table sensitivity S. Its error is the integral of s(t)/S - 1 from
// t_b to T, s the thermocouple's true sensitivity, so it is at most |T - t_b| times
// the largest relative difference between s and S over that stretch. For these
// pairs over 450..1050 °C that difference stays under 6 % (5.2 % at most, at
// 850 °C read from the 660.323 °C pair with the table's 10.5 µV/°C, where the
// true sensitivity is 11.04 µV/°C); 0.05 °C more covers the rounding of the
// instrument's reals and of the cold-junction cubic.
inline long double TypeSTableBound(long double trueC)
{
    const long double e = TypeSEmf(trueC);
    long double nearest = TypeSPairTemperatures[0];
    for (long double tp : TypeSPairTemperatures)
        if (std::fabs(e - TypeSEmf(tp)) < std::fabs(e - TypeSEmf(nearest)))
            nearest = tp;
    return 0.06L * std::fabs(trueC - nearest) + 0.05L;
}

}  // namespace kord4::test

// Constants of the thermocouple reference functions that do not fit the
// polynomial sets of the characteristic table.
#pragma once

#include "global_u.h"

namespace kord4 {

// Type K above 0 °C adds a0·exp(a1·(t − a2)²) to its polynomial (IEC 60584-1:2013,
// NIST Monograph 175); the table has no field for it, so it stays here beside the
// code that evaluates it.
struct KExponentialTerm {
    Extended a0, a1, a2;
};
inline constexpr KExponentialTerm ThermocoupleKExponential{0.118597600000E+00L,
                                                           -0.118343200000E-03L,
                                                           0.126968600000E+03L};

// Codes of types K and B in the characteristic table.
inline constexpr int ThermocoupleCodeK = 20;
inline constexpr int ThermocoupleCodeB = 30;

// Type B's single inverse approximation reads within 0.03 °C of the reference
// function only from about 600 °C up (at 250 °C it reads 39 °C high). Below this
// EMF in mV, where the approximation crosses the reference function (603.26 °C),
// the reading solves the reference function instead, so the two meet without a step.
inline constexpr Extended ThermocoupleBApproximationFrom = 1.8113L;

}  // namespace kord4

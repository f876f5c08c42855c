// The matched-pair check of two resistance thermometers that measure a
// temperature difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "global_u.h"

namespace kord4 {

inline constexpr size_t PairInputsPerPoint = 3;  // R of thermometer 1, R of thermometer 2, t
inline constexpr size_t PairOutputCount = 12;    // 0..5 thermometer 1, 6..11 thermometer 2

// R0 limit (Ω) of the pair's class cls (0 A, 1 B, 2 C) for a thermometer of
// characteristic code 1..19: the tolerance of the same-named resistance-thermometer
// class at 0 °C times the nominal slope R0·A there; 0 where that class is not
// defined for the code (nickel A and B) or the code is not a resistance thermometer.
Extended PairR0Limit(uint8_t code, uint8_t cls);

// Fits each thermometer's characteristic R0·(1 + A·t + B·t²) from 2 or 3 points,
// decides its class by R0 and W100, and evaluates the error of the measured
// difference over the table (Tx[j] − dT[j], Tx[j]). The cable resistance is
// subtracted from the caller's Input in place, once per call.
// Output holds per thermometer: fitted R0, nominal R0, R0 limit of the requested
// class, fitted W100, nominal W100, least W100 of the requested class.
// Output2[j] is the difference error of table entry j (percent of dT[j] when
// inPercent is non-zero, NoValue for dT[j] = 0). On success Verdict holds the three
// texts joined by "|" in Windows-1251; every failure answers StatusCalcFailed with
// Verdict empty.
int32_t ProtocolByPointsPair(uint8_t points, uint8_t code, uint8_t classA, uint8_t classB,
                             uint8_t inPercent, Extended rCable, std::span<const Extended> tx,
                             std::span<const Extended> dT, std::span<const Extended> dev,
                             std::span<Extended> input, std::span<Extended> output,
                             std::span<Extended> output2, std::string& verdict);

}  // namespace kord4

// Tolerance limits of the standard characteristics and the verification of one
// sensor by its recorded temperature points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "global_u.h"

namespace kord4 {

// Permitted deviation L (°C) of a tolerance class at temperature t.
// Codes 1..31: the class tables of ГОСТ 6651-2009 (resistance thermometers, class
// index 0 AA, 1 A, 2 B, 3 C) and of IEC 60584-1 / ГОСТ Р 8.585-2001
// (thermocouples, index 0, 1, 2 for "класс 1", "класс 2", "класс 3"); tRef, TLow and
// THigh are not read. Codes 32..35, any class: the reduced error
// (t − tRef)·100/(THigh − TLow) in percent of span.
// L is NoValue on every failure (class not defined at t, unknown code, empty span).
int32_t ToleranceLimit(uint8_t code, uint8_t cls, Extended& L, Extended t, Extended tRef,
                       Extended tLow, Extended tHigh);

// The instrument's standard uncertainty of a resistance reading, Ω, for a
// thermometer of nominal resistance r0 reading resistance r.
Extended InstrumentResistanceUncertainty(Extended r0, Extended r);

// Inputs per point of ProtocolByPointsRTD.
inline constexpr size_t RtdInputsPerPoint = 12;
inline constexpr size_t RtdOutputsPerPoint = 3;
inline constexpr size_t TcInputsPerPoint = 2;
inline constexpr size_t TcOutputsPerPoint = 5;
inline constexpr size_t SignalInputsPerPoint = 2;
inline constexpr size_t SignalOutputsPerPoint = 2;

// One standard uncertainty (°C) of a resistance-thermometer point, from the
// point's 12 inputs: code 36 the reference thermometer's, codes 1..19 the sensor's
// under test (by that code's record), 0 for any other code or fewer than 12 inputs.
Extended PointUncertainty(uint8_t code, std::span<const Extended> point);

// Whether one point meets a class limit: a resistance thermometer's deviation
// widened by its expanded uncertainty must stay inside ±limit (ends included);
// a thermocouple's or unified output's deviation must stay strictly inside.
bool PointPassesRTD(Extended deviation, Extended uncertainty, Extended limit);
bool PointPassesTC(Extended deviation, Extended limit);
bool PointPassesSignal(Extended reducedError, Extended accuracy);

// The tightest class every point passes, trying classes 0..classCount−1 from the
// tightest and never going back; classCount when none is met.
template <class Passes>
int AchievedClass(size_t points, int classCount, Passes&& passes)
{
    int j = 0;
    for (size_t i = 0; i < points && j < classCount; ++i)
        while (j < classCount && !passes(i, j))
            ++j;
    return j;
}

// "<met or not>/<best class met or none>" in Windows-1251 for achieved class a and
// requested class r, classNames giving the text of each class, tightest first;
// noneSuffix ends the text when a is past the last class (the unified-output
// texts end with ".").
std::string ClassVerdict(int achieved, int requested,
                         std::span<const std::string_view> classNames,
                         std::string_view noneSuffix = {});

// Verification of one sensor by its points. In and Out hold the points one after
// the other (layouts in the per-point constants above); on success Verdict holds
// the two-part text in Windows-1251. A failed argument check answers
// StatusCalcFailed with Out untouched and Verdict empty. A point whose sensor
// reading cannot be converted gets the deviation NoValue and passes no class.
int32_t ProtocolByPointsRTD(uint8_t points, uint8_t code, uint8_t cls,
                            std::span<const Extended> in, std::span<Extended> out,
                            std::string& verdict);
int32_t ProtocolByPointsTC(uint8_t points, uint8_t code, uint8_t cls,
                           std::span<const Extended> in, std::span<Extended> out,
                           std::string& verdict);
int32_t ProtocolByPointsSignal(uint8_t points, uint8_t code, uint8_t cls, Extended tLow,
                               Extended tHigh, std::span<const Extended> in,
                               std::span<Extended> out, std::string& verdict);

}  // namespace kord4

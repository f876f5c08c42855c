// The table of nominal static characteristics and the conversions between a
// sensor's signal and its temperature.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "global_u.h"

namespace kord4 {

inline constexpr int NshRecordCount = 44;

using NshSet = std::array<Extended, 16>;

struct NshRecord {
    std::string Name;  // Windows-1251 bytes
    Extended SignalMin = 0, SignalMax = 0;
    Extended TempMin = 0, TempMax = 0;
    Extended R0 = 0;
    Extended A = 0, B = 0, C = 0;
    Extended D = 0;
    std::array<Extended, 4> InvThreshold{};
    std::array<NshSet, 4> InvCoeffs{};
    std::array<Extended, 4> DirThreshold{};
    std::array<NshSet, 4> DirCoeffs{};
    Extended CurrentLow = 0, CurrentHigh = 0;
    Extended VoltageLow = 0, VoltageHigh = 0;
    Extended Spare1 = 0, Spare2 = 0;
    Extended W100Nominal = 0;
    std::array<Extended, 3> W100Min{};
    std::array<Extended, 6> AccuracyClass{};
};

using NshTable = std::array<NshRecord, NshRecordCount>;

// Fills the table; the library's start-up runs it once before any export.
// Calling it again does nothing.
void InitNshTable();
// Read access by code 0..43 (the table is read-only after InitNshTable).
const NshRecord& Nsh(int code);

// Thermocouple records 20..31: reference functions, inverse approximations and
// the cold-junction cubics (nsh_tc_data.cpp).
void FillThermocoupleRecords(NshTable& table);

// Signal to temperature and back; 0 or StatusCalcFailed, nothing else.
int32_t CalcDirect(uint8_t code, std::span<const Extended> coeffs, Extended signal,
                   Extended tLow, Extended tHigh, Extended& t);
int32_t CalcReverse(uint8_t code, std::span<const Extended> coeffs, Extended t,
                    Extended tLow, Extended tHigh, Extended& signal);

// Numeric helpers shared by the characteristic rules.
Extended IntPower(uint16_t n, Extended x);
Extended EvalCharPolynomial(uint8_t mode, std::span<const Extended> c, Extended p1,
                            Extended p2, Extended p3);
Extended Determinant3(std::span<const Extended> m);

inline constexpr Extended ConvergenceTolerance = 1E-5L;
inline constexpr int IterationLimit = 10000;

// Fixed-point iteration x(k+1) = next(x(k)) from start; false where it diverges,
// runs out of steps or meets a value that is not finite.
bool FixedPointIterate(const std::function<Extended(Extended)>& next, Extended start,
                       Extended& result);

// The rules of each family, dispatched by CalcDirect and CalcReverse after the
// entry checks. A rule returns false where it fails; it may write the out value
// before failing.
// Resistance thermometers: codes 1..19, 36, 37 (nsh_rtd.cpp).
bool RtdDirect(uint8_t code, std::span<const Extended> coeffs, Extended signal, Extended& t);
bool RtdReverse(uint8_t code, std::span<const Extended> coeffs, Extended t, Extended& signal);
// Thermocouples and unified signals: codes 20..35, 38..52, 54..56 (nsh_tc.cpp).
bool SignalDirect(uint8_t code, std::span<const Extended> coeffs, Extended signal,
                  Extended tLow, Extended tHigh, Extended& t);
bool SignalReverse(uint8_t code, std::span<const Extended> coeffs, Extended t,
                   Extended tLow, Extended tHigh, Extended& signal);

}  // namespace kord4

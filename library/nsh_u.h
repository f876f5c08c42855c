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

// The families of characteristic codes. Every rule that depends on what kind of
// sensor a code stands for asks FamilyOf; no other place lists code ranges.
enum class NshFamily : uint8_t {
    None,           // 0, 53, 58..255: no characteristic
    Copper1428,     // ГОСТ 6651-2009 copper, W100 1.428
    Copper1426,     // copper, W100 1.426
    Platinum1391,   // platinum, W100 1.391
    Platinum1385,   // platinum, W100 1.385 (IEC 60751)
    Nickel,         // nickel, W100 1.617
    Thermocouple,   // the standard thermocouple types K, L, J, T, N, R, S, A-1..A-3, B, E
    CurrentOutput,  // unified current outputs 0-5, 4-20, 0-20 mA
    VoltageOutput,  // unified voltage output 0-300 mV
    RtdPolynomial,  // reference resistance thermometer, individual polynomial
    Its90,          // reference resistance thermometer, ITS-90 with deviation function
    TcPolynomial,   // reference thermocouple, individual polynomial
    ThreePoint,     // reference thermocouple by three points
    Sensitivity,    // reference thermocouple pairs and a sensitivity table (direct only)
    Line,           // unified current output by its own two points
    Zero,           // converts to 0
};

struct NshFamilyCodes {
    uint8_t first, last;
    NshFamily family;
};

inline constexpr NshFamilyCodes NshFamilies[] = {
    {1, 4, NshFamily::Copper1428},      {5, 8, NshFamily::Copper1426},
    {9, 13, NshFamily::Platinum1391},   {14, 18, NshFamily::Platinum1385},
    {19, 19, NshFamily::Nickel},        {20, 31, NshFamily::Thermocouple},
    {32, 34, NshFamily::CurrentOutput}, {35, 35, NshFamily::VoltageOutput},
    {36, 36, NshFamily::RtdPolynomial}, {37, 37, NshFamily::Its90},
    {38, 50, NshFamily::TcPolynomial},  {51, 52, NshFamily::ThreePoint},
    {54, 55, NshFamily::Sensitivity},   {56, 56, NshFamily::Line},
    {57, 57, NshFamily::Zero},
};

constexpr NshFamily FamilyOf(uint8_t code)
{
    for (const NshFamilyCodes& f : NshFamilies)
        if (code >= f.first && code <= f.last)
            return f.family;
    return NshFamily::None;
}

constexpr bool IsCopper(uint8_t code)
{
    return FamilyOf(code) == NshFamily::Copper1428 || FamilyOf(code) == NshFamily::Copper1426;
}
constexpr bool IsPlatinum(uint8_t code)
{
    return FamilyOf(code) == NshFamily::Platinum1391 || FamilyOf(code) == NshFamily::Platinum1385;
}
// The resistance thermometers of the standard: the sensors verified by points
// and checked in pairs.
constexpr bool IsStandardResistance(uint8_t code)
{
    return IsCopper(code) || IsPlatinum(code) || FamilyOf(code) == NshFamily::Nickel;
}
// A reference resistance thermometer's own characteristic.
constexpr bool IsReferenceResistance(uint8_t code)
{
    return FamilyOf(code) == NshFamily::RtdPolynomial || FamilyOf(code) == NshFamily::Its90;
}
constexpr bool IsResistance(uint8_t code)
{
    return IsStandardResistance(code) || IsReferenceResistance(code);
}
constexpr bool IsStandardThermocouple(uint8_t code)
{
    return FamilyOf(code) == NshFamily::Thermocouple;
}
constexpr bool IsCurrentOutput(uint8_t code)
{
    return FamilyOf(code) == NshFamily::CurrentOutput;
}
constexpr bool IsUnifiedOutput(uint8_t code)
{
    return FamilyOf(code) == NshFamily::CurrentOutput || FamilyOf(code) == NshFamily::VoltageOutput;
}

// Individual coefficients beyond this magnitude (or not numbers) are refused by
// every rule that takes them.
inline constexpr Extended CoefficientBound = 1E10L;
bool CoefficientsInBounds(std::span<const Extended> coeffs);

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

// The measurement: step sums to averaged step values, the measurement schemes
// that combine them into resistance, thermo-EMF, current or voltage and convert
// it to a temperature, the instrument's internal temperature and the temperature
// correction of its reference values.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "device_measure.h"

#include "adccfg_u.h"
#include "device_u.h"
#include "nsh_u.h"

namespace kord4 {

namespace {

// Characteristic of the instrument's cold-junction sensor.
constexpr uint8_t ColdJunctionCode = 16;  // Pt100
// Individual two-point line of a unified current output.
constexpr uint8_t UnifiedOutputCode = 56;
// Parameters of the table that the measurement reads.
constexpr int ParamUref = 5;
constexpr int ParamSensorR0 = 6;
constexpr int ParamSensorSeries = 7;
constexpr int ParamSensorSupply = 8;
constexpr int ParamFirstCoefficient = 9;  // 9..14: per-°C coefficients of 0..5
constexpr int ParamSensorReference = 15;
constexpr int ParamSensorOff = 16;
// Reference resistors selectable by SupportingResistor (parameters 0..3).
constexpr int ReferenceResistors = 4;

constexpr Extended FallbackTemperature = 20.0L;

// The internal sensor's resistance ratio W to °C: the instrument maker's fit,
// lowest power first.
constexpr Extended SensorFit[7] = {-242.05036234L, 222.01129783L, 29.636114652L,
                                   -13.926676547L, 5.1365329528L, -0.90943345215L,
                                   0.066194888606L};

// Real6 rounding of an intermediate value; false where it does not fit.
bool Round6(Extended x, Extended& out)
{
    Real6 r;
    if (!ToReal6(x, r))
        return false;
    out = FromReal6(r);
    return true;
}

// Inputs of one scheme evaluation, all in 80-bit.
struct SchemeInput {
    std::array<Extended, MaxMeasureSteps> v{};
    bool hasRref = false;  // SupportingResistor of step 0 within the table
    Extended rref = 0;
    Extended uref = 0;
    uint8_t scheme = 0;
    uint8_t code = 0;
    Extended tLow = 0, tHigh = 0, rShunt = 0;
    std::span<const Extended> coeffs;
};

// Temp from a direct conversion; a refused conversion gives NoValue, nothing else.
Extended Direct(uint8_t code, Extended signal, Extended tLow, Extended tHigh,
                std::span<const Extended> coeffs)
{
    Extended t = 0;
    return CalcDirect(code, coeffs, signal, tLow, tHigh, t) == StatusOk ? t : NoValue;
}

// Reference thermocouples (scheme 9): the cold junction of each code, compensated
// by the cold-junction cubic of a standard type, or not at all.
constexpr int NoJunction = -1;
struct ReferenceThermocouple {
    uint8_t code;
    int junctionCode;  // the standard type whose EMF the cold junction adds
};
constexpr ReferenceThermocouple ReferenceThermocouples[] = {
    {38, NoJunction},                 // polynomial, no compensation
    {39, 20}, {40, 21}, {41, 22},     // polynomial compensated as K, L, J
    {42, 23}, {43, 24}, {44, 25},     // T, N, R
    {45, 26}, {46, 27}, {47, 28},     // S, A-1, A-2
    {48, 29}, {49, 30}, {50, 31},     // A-3, B, E
    {51, NoJunction},                 // three points, no compensation
    {52, 26},                         // three points, compensated as S
    // Sensitivity tables; 55 reads type S data but is compensated as A-1, as the
    // instrument has always done.
    {54, 26}, {55, 27},
};

// What a scheme measures, from the step values:
enum class Quantity {
    Resistance,        // Rref·(V0 − V2)/(V1 − V3)
    ResistanceBridge,  // Rref·((V0 − V3) − 2·(V1 − V4))/(V2 − V5)
    Emf,               // Ecj + Uref·(V3 − V5)/(V4 − V5), mV
    Current,           // ±Uref·(V0 − V2)/(V1 − V2)/RShunt, mA
    Voltage,           // ±Uref·(V0 − V2)/(V1 − V2)
};
// Where the cold junction of an EMF comes from.
enum class Junction {
    None,
    SameType,       // the instrument's Pt100, by the cubic of the caller's code
    ByReference,    // as ReferenceThermocouples says for the code
};
// How the value becomes Temp.
enum class Conversion {
    Standard,         // Direct(Code, value, 0, 1, ∅)
    ZeroCoefficient,  // Direct(Code, value, 0, 1, [0.0])
    Range,            // Direct(Code, value, TLow, THigh, ∅)
    Individual,       // Direct(Code, value, 0, 1, Coeffs)
    ReferenceRtd,     // as Individual for a reference resistance thermometer's code, else NoValue
    UnifiedLine,      // Direct(56, value, TLow, THigh, Coeffs), whatever Code is
    Itself,           // Temp is the value
};

struct Scheme {
    uint8_t number;
    Quantity quantity;
    int sign;
    Junction junction;
    Conversion conversion;
};

// The measurement schemes the program sends; 0, 11 and above 13 are not defined.
constexpr Scheme Schemes[] = {
    {1, Quantity::Resistance, 1, Junction::None, Conversion::Standard},
    {2, Quantity::ResistanceBridge, 1, Junction::None, Conversion::Standard},
    {3, Quantity::Resistance, 1, Junction::None, Conversion::Standard},
    {4, Quantity::Emf, 1, Junction::SameType, Conversion::ZeroCoefficient},
    {5, Quantity::Emf, 1, Junction::None, Conversion::ZeroCoefficient},
    {6, Quantity::Current, 1, Junction::None, Conversion::Range},
    {7, Quantity::Voltage, 1, Junction::None, Conversion::Itself},
    {8, Quantity::Resistance, 1, Junction::None, Conversion::ReferenceRtd},
    {9, Quantity::Emf, 1, Junction::ByReference, Conversion::Individual},
    {10, Quantity::Current, 1, Junction::None, Conversion::UnifiedLine},
    {12, Quantity::Current, -1, Junction::None, Conversion::Range},
    {13, Quantity::Voltage, -1, Junction::None, Conversion::Itself},
};

// Thermo-EMF of the cold junction: the instrument's Pt100 (steps 0..2) to its
// temperature, then to EMF by the cold-junction cubic of reverseCode (THigh 1).
bool ColdJunctionEmf(const SchemeInput& in, uint8_t reverseCode, Extended& ecj)
{
    const auto& v = in.v;
    if (!in.hasRref || v[1] - v[2] == 0)
        return false;
    const Extended rcj = in.rref * (v[0] - v[2]) / (v[1] - v[2]);
    Extended tcj = 0;
    if (!std::isfinite(rcj) || CalcDirect(ColdJunctionCode, {}, rcj, 0.0L, 1.0L, tcj) != StatusOk)
        return false;
    return CalcReverse(reverseCode, {}, tcj, 0.0L, 1.0L, ecj) == StatusOk;
}

// The value a scheme measures; false where it has none (a zero denominator, no
// reference, a cold junction that cannot be converted, an arithmetic fault).
bool Measured(const Scheme& scheme, const SchemeInput& in, Extended& value)
{
    const auto& v = in.v;
    // scale·numerator/denominator, evaluated in this order (and a current then
    // divided by the shunt), so every scheme rounds as it always has.
    Extended scale = in.uref, numerator = v[0] - v[2], denominator = v[1] - v[2];
    switch (scheme.quantity) {
    case Quantity::Resistance:
        scale = in.rref, denominator = v[1] - v[3];
        break;
    case Quantity::ResistanceBridge:
        scale = in.rref, numerator = (v[0] - v[3]) - 2 * (v[1] - v[4]), denominator = v[2] - v[5];
        break;
    case Quantity::Emf:
        numerator = v[3] - v[5], denominator = v[4] - v[5];
        break;
    case Quantity::Current:
        if (in.rShunt == 0)
            return false;
        break;
    case Quantity::Voltage:
        break;
    }
    const bool needsRref =
        scheme.quantity == Quantity::Resistance || scheme.quantity == Quantity::ResistanceBridge;
    if (denominator == 0 || (needsRref && !in.hasRref))
        return false;

    Extended ecj = 0;
    if (scheme.junction == Junction::SameType && !ColdJunctionEmf(in, in.code, ecj))
        return false;
    if (scheme.junction == Junction::ByReference) {
        const auto* row = std::find_if(std::begin(ReferenceThermocouples), std::end(ReferenceThermocouples),
                                       [&](const ReferenceThermocouple& r) { return r.code == in.code; });
        if (row == std::end(ReferenceThermocouples))
            return false;
        if (row->junctionCode != NoJunction &&
            !ColdJunctionEmf(in, static_cast<uint8_t>(row->junctionCode), ecj))
            return false;
    }
    Extended measured = scheme.sign * scale * numerator / denominator;
    if (scheme.quantity == Quantity::Current)
        measured /= in.rShunt;
    value = scheme.junction == Junction::None ? measured : ecj + measured;
    return std::isfinite(value);
}

Extended Converted(const Scheme& scheme, const SchemeInput& in, Extended value)
{
    static constexpr Extended ZeroCoeff[1] = {0.0L};
    switch (scheme.conversion) {
    case Conversion::Standard:
        return Direct(in.code, value, 0.0L, 1.0L, {});
    case Conversion::ZeroCoefficient:
        return Direct(in.code, value, 0.0L, 1.0L, ZeroCoeff);
    case Conversion::Range:
        return Direct(in.code, value, in.tLow, in.tHigh, {});
    case Conversion::Individual:
        return Direct(in.code, value, 0.0L, 1.0L, in.coeffs);
    case Conversion::ReferenceRtd:
        return IsReferenceResistance(in.code) ? Direct(in.code, value, 0.0L, 1.0L, in.coeffs) : NoValue;
    case Conversion::UnifiedLine:
        return Direct(UnifiedOutputCode, value, in.tLow, in.tHigh, in.coeffs);
    case Conversion::Itself:
        return value;
    }
    return NoValue;
}

// Returns false where both results are NoValue (a zero denominator, an arithmetic
// fault, no reference, a scheme or code not defined); otherwise value holds the
// physical value and temp the temperature or NoValue.
bool EvaluateScheme(const SchemeInput& in, Extended& value, Extended& temp)
{
    temp = NoValue;
    const auto* scheme = std::find_if(std::begin(Schemes), std::end(Schemes),
                                      [&](const Scheme& s) { return s.number == in.scheme; });
    if (scheme == std::end(Schemes) || !Measured(*scheme, in, value))
        return false;
    temp = Converted(*scheme, in, value);
    return true;
}

}  // namespace

Extended MeanWithoutOutlier(const std::array<Extended, 3>& samples)
{
    const Extended mean = (samples[0] + samples[1] + samples[2]) / 3;
    int dropped = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(samples[i] - mean) > std::fabs(samples[dropped] - mean))
            dropped = i;
    Extended sum = 0;
    for (int i = 0; i < 3; ++i)
        if (i != dropped)
            sum += samples[i];
    return sum / 2;
}

int32_t TDevice::Measure(TADCCfg& Cfg, Real6 Values[MaxMeasureSteps])
{
    if (!Values)
        return SetLastError(StatusBadArgument);
    // A used step averaging 0 readings has no value; refused before any exchange.
    for (int i = 0; i < AdcStepCount; ++i)
        if (Cfg.UseMeasureStep[i] != 0 && Cfg.Steps[i].AmountAverage == 0)
            return SetLastError(StatusBadArgument);

    std::array<uint8_t, AdcBlockMaxLength> block{};
    uint16_t length = 0;
    Cfg.BuildBlock(block, length);
    const uint8_t used = static_cast<uint8_t>(Cfg.UsedStepCount());
    std::array<int32_t, MaxMeasureSteps> sums{};
    const int32_t status =
        MeasureExchange(std::span<const uint8_t>(block.data(), length), used, sums);
    if (status != StatusOk)
        return status;
    int k = 0;
    for (int i = 0; i < AdcStepCount; ++i) {
        if (Cfg.UseMeasureStep[i] == 0)
            continue;
        // A 32-bit sum over at most 254 readings always fits a Real6.
        Values[i] = MakeReal6(static_cast<Extended>(sums[k++]) / Cfg.Steps[i].AmountAverage);
    }
    return StatusOk;
}

int32_t TDevice::GetMeasureValue(TADCCfg& Cfg, uint8_t Scheme, uint8_t Code, const Real6& TLow,
                                 const Real6& THigh, const Real6& RShunt,
                                 std::span<const Extended> Coeffs, Real6& Value, Real6& Temp)
{
    const Real6 noValue = MakeReal6(NoValue);
    // Zeroed on every call: a step the configuration does not use reads as 0, so
    // a scheme over fewer steps (the idle measurement) is still defined.
    Real6 steps[MaxMeasureSteps]{};
    const int32_t status = Measure(Cfg, steps);
    if (status != StatusOk) {
        Value = Temp = noValue;
        return status;
    }

    SchemeInput in;
    for (int i = 0; i < MaxMeasureSteps; ++i)
        in.v[i] = FromReal6(steps[i]);
    // Rref follows step 0's resistor whether or not step 0 is used; a code beyond
    // the four resistors (a pack can carry one) leaves Rref undefined.
    const uint8_t resistor = Cfg.Steps[0].SupportingResistor;
    in.hasRref = resistor < ReferenceResistors;
    if (in.hasRref)
        in.rref = FromReal6(ParamTable[resistor].Corrected);
    in.uref = FromReal6(ParamTable[ParamUref].Corrected);
    in.scheme = Scheme;
    in.code = Code;
    in.tLow = FromReal6(TLow);
    in.tHigh = FromReal6(THigh);
    in.rShunt = FromReal6(RShunt);
    in.coeffs = Coeffs;

    Extended value = NoValue, temp = NoValue;
    Real6 value6, temp6 = noValue;
    // A result beyond the Real6 range counts as an arithmetic fault, like any other.
    if (!EvaluateScheme(in, value, temp) || !ToReal6(value, value6) ||
        (temp != NoValue && !ToReal6(temp, temp6))) {
        Value = Temp = noValue;
        return StatusOk;
    }
    Value = value6;
    Temp = temp6;
    return StatusOk;
}

int32_t TDevice::GetTemperature(Real6& T)
{
    TADCCfg cfg;
    const int32_t loaded = cfg.SetPack(InternalTemperaturePack);
    if (loaded != StatusOk)
        return loaded;
    auto param = [&](int no) { return FromReal6(ParamTable[no].Rec.Value); };
    const Extended r0 = param(ParamSensorR0);
    if (r0 == 0) {
        T = MakeReal6(FallbackTemperature);
        return StatusOk;
    }
    const Extended series = param(ParamSensorSeries);
    const Extended supply = param(ParamSensorSupply);
    const Extended reference = param(ParamSensorReference);
    const bool sensorOff = std::trunc(param(ParamSensorOff)) != 0;

    std::array<Extended, 3> samples{};
    for (Extended& sample : samples) {
        Real6 steps[MaxMeasureSteps]{};
        const int32_t status = Measure(cfg, steps);
        if (status != StatusOk)
            return status;
        const Extended v0 = FromReal6(steps[0]);
        const Extended v1 = FromReal6(steps[1]);
        const Extended v2 = FromReal6(steps[2]);
        if (v1 - v2 == 0) {
            T = MakeReal6(FallbackTemperature);
            return StatusOk;
        }
        Extended x = 0, rt = 0, w = 0;
        bool ok = Round6(reference * (v0 - v2) / (v1 - v2), x);
        if (ok && supply - x == 0) {
            T = MakeReal6(FallbackTemperature);
            return StatusOk;
        }
        ok = ok && Round6(series * x / (supply - x), rt) && Round6(rt / r0, w);
        // A divider reading that overflows the arithmetic says no more about the
        // temperature than a zero denominator: the same fallback.
        if (!ok) {
            T = MakeReal6(FallbackTemperature);
            return StatusOk;
        }
        if (sensorOff) {
            sample = FallbackTemperature;
            continue;
        }
        Extended t = 0;
        for (int i = 6; i >= 0; --i)
            t = t * w + SensorFit[i];
        if (!Round6(t, sample)) {
            T = MakeReal6(FallbackTemperature);
            return StatusOk;
        }
    }

    T = MakeReal6(MeanWithoutOutlier(samples));
    return StatusOk;
}

int32_t TDevice::Correction()
{
    Real6 t;
    const int32_t status = GetTemperature(t);
    if (status != StatusOk)
        return status;
    const Extended dt = FromReal6(t) - FallbackTemperature;
    // Always from the values read at initialisation, so a repeated correction
    // does not accumulate.
    for (int k = 0; k < CorrectedParamCount; ++k) {
        const Extended value = FromReal6(ParamTable[k].Rec.Value);
        const Extended coefficient = FromReal6(ParamTable[ParamFirstCoefficient + k].Rec.Value);
        ParamTable[k].Corrected = MakeReal6(value + coefficient * dt);
    }
    return StatusOk;
}

}  // namespace kord4

// The measurement: step sums to averaged step values, the measurement schemes
// that combine them into resistance, thermo-EMF, current or voltage and convert
// it to a temperature, the instrument's internal temperature and the temperature
// correction of its reference values.
#include <cmath>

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

Extended Finite(Extended x, bool& ok)
{
    if (!std::isfinite(x))
        ok = false;
    return x;
}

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

// Thermo-EMF of the cold junction: the instrument's Pt100 (steps 0..2) to its
// temperature, then to EMF by the cold-junction cubic of reverseCode (THigh 1).
bool ColdJunctionEmf(const SchemeInput& in, uint8_t reverseCode, Extended& ecj)
{
    if (!in.hasRref)
        return false;
    bool ok = true;
    const auto& v = in.v;
    const Extended rcj = Finite(in.rref * (v[0] - v[2]) / (v[1] - v[2]), ok);
    Extended tcj = 0;
    if (!ok || CalcDirect(ColdJunctionCode, {}, rcj, 0.0L, 1.0L, tcj) != StatusOk)
        return false;
    return CalcReverse(reverseCode, {}, tcj, 0.0L, 1.0L, ecj) == StatusOk;
}

// The scheme table. Returns false where both results are NoValue (a zero
// denominator, an arithmetic fault, no reference, a scheme or code not defined);
// otherwise value holds the physical value and temp the temperature or NoValue.
bool EvaluateScheme(const SchemeInput& in, Extended& value, Extended& temp)
{
    static constexpr Extended ZeroCoeff[1] = {0.0L};
    const auto& v = in.v;
    bool ok = true;
    temp = NoValue;
    switch (in.scheme) {
    case 1:
    case 3:
    case 8: {
        const Extended d = v[1] - v[3];
        if (d == 0 || !in.hasRref)
            return false;
        value = Finite(in.rref * (v[0] - v[2]) / d, ok);
        if (!ok)
            return false;
        if (in.scheme != 8)
            temp = Direct(in.code, value, 0.0L, 1.0L, {});
        else if (in.code == 36 || in.code == 37)
            temp = Direct(in.code, value, 0.0L, 1.0L, in.coeffs);
        return true;
    }
    case 2: {
        const Extended d = v[2] - v[5];
        if (d == 0 || !in.hasRref)
            return false;
        value = Finite(in.rref * ((v[0] - v[3]) - 2 * (v[1] - v[4])) / d, ok);
        if (!ok)
            return false;
        temp = Direct(in.code, value, 0.0L, 1.0L, {});
        return true;
    }
    case 4:
    case 5: {
        if (v[4] - v[5] == 0 || (in.scheme == 4 && v[1] - v[2] == 0))
            return false;
        Extended ecj = 0;
        if (in.scheme == 4 && !ColdJunctionEmf(in, in.code, ecj))
            return false;
        value = Finite(ecj + in.uref * (v[3] - v[5]) / (v[4] - v[5]), ok);
        if (!ok)
            return false;
        temp = Direct(in.code, value, 0.0L, 1.0L, ZeroCoeff);
        return true;
    }
    case 6:
    case 10:
    case 12: {
        const Extended d = v[1] - v[2];
        if (d == 0 || in.rShunt == 0)
            return false;
        const Extended sign = in.scheme == 12 ? -1 : 1;
        value = Finite(sign * in.uref * (v[0] - v[2]) / d / in.rShunt, ok);
        if (!ok)
            return false;
        if (in.scheme == 10)
            temp = Direct(UnifiedOutputCode, value, in.tLow, in.tHigh, in.coeffs);
        else
            temp = Direct(in.code, value, in.tLow, in.tHigh, {});
        return true;
    }
    case 7:
    case 13: {
        const Extended d = v[1] - v[2];
        if (d == 0)
            return false;
        const Extended sign = in.scheme == 13 ? -1 : 1;
        value = Finite(sign * in.uref * (v[0] - v[2]) / d, ok);
        temp = value;
        return ok;
    }
    case 9: {
        // Reference thermocouples: the code says whether and by which standard
        // type the cold junction is compensated.
        int reverseCode = -1;  // -1: no compensation
        if (in.code == 38 || in.code == 51)
            reverseCode = -1;
        else if (in.code >= 39 && in.code <= 50)
            reverseCode = in.code - 19;
        else if (in.code == 52)
            reverseCode = 26;
        else if (in.code == 54 || in.code == 55)
            reverseCode = in.code - 28;
        else
            return false;
        if (v[4] - v[5] == 0 || (reverseCode >= 0 && v[1] - v[2] == 0))
            return false;
        Extended ecj = 0;
        if (reverseCode >= 0 && !ColdJunctionEmf(in, static_cast<uint8_t>(reverseCode), ecj))
            return false;
        value = Finite(ecj + in.uref * (v[3] - v[5]) / (v[4] - v[5]), ok);
        if (!ok)
            return false;
        temp = Direct(in.code, value, 0.0L, 1.0L, in.coeffs);
        return true;
    }
    default:
        // Schemes 0, 11 and above 13 are not defined; the program never sends them.
        return false;
    }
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

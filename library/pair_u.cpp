// The matched-pair check.
#include "pair_u.h"

#include <array>
#include <cmath>
#include <string_view>

#include "nsh_u.h"
#include "points_u.h"

namespace kord4 {

namespace {

// A thermometer's own characteristic R(t) = R0·(1 + A·t + B·t²).
struct Fit {
    Extended R0 = 0, A = 0, B = 0, W100 = 0;
};

constexpr std::array<std::string_view, 3> PairClassNames{"A", "B", "C"};

// "основная погрешность КТПР удовлетворяет заданным погрешностям"
constexpr std::string_view DifferenceMeets =
    "\xEE\xF1\xED\xEE\xE2\xED\xE0\xFF \xEF\xEE\xE3\xF0\xE5\xF8\xED\xEE\xF1\xF2\xFC \xCA\xD2"
    "\xCF\xD0 \xF3\xE4\xEE\xE2\xEB\xE5\xF2\xE2\xEE\xF0\xFF\xE5\xF2 \xE7\xE0\xE4\xE0\xED\xED"
    "\xFB\xEC \xEF\xEE\xE3\xF0\xE5\xF8\xED\xEE\xF1\xF2\xFF\xEC";
// "основная погрешность КТПР не удовлетворяет заданным погрешностям"
constexpr std::string_view DifferenceFails =
    "\xEE\xF1\xED\xEE\xE2\xED\xE0\xFF \xEF\xEE\xE3\xF0\xE5\xF8\xED\xEE\xF1\xF2\xFC \xCA\xD2"
    "\xCF\xD0 \xED\xE5 \xF3\xE4\xEE\xE2\xEB\xE5\xF2\xE2\xEE\xF0\xFF\xE5\xF2 \xE7\xE0\xE4\xE0"
    "\xED\xED\xFB\xEC \xEF\xEE\xE3\xF0\xE5\xF8\xED\xEE\xF1\xF2\xFF\xEC";

// The quadratic coefficient assumed for a two-point fit, by family; these are the
// pair's own working values, not the characteristic table's B.
Extended TwoPointB(uint8_t code)
{
    switch (FamilyOf(code)) {
    case NshFamily::Platinum1391:
        return -5.87E-7L;
    case NshFamily::Platinum1385:
        return -5.65E-7L;
    case NshFamily::Nickel:
        return 6.76E-6L;
    default:
        return 0;  // copper
    }
}

// B = c/a of R(t) = a + b·t + c·t² through the thermometer's three points
// (which = 0 or 1 picks its resistance column), by Cramer's rule.
bool ThreePointB(std::span<const Extended> input, size_t which, Extended& B)
{
    std::array<Extended, 9> m{}, ma{}, mc{};
    for (size_t k = 0; k < 3; ++k) {
        const Extended t = input[PairInputsPerPoint * k + 2];
        const Extended r = input[PairInputsPerPoint * k + which];
        m[3 * k] = 1, m[3 * k + 1] = t, m[3 * k + 2] = t * t;
        ma[3 * k] = r, ma[3 * k + 1] = t, ma[3 * k + 2] = t * t;
        mc[3 * k] = 1, mc[3 * k + 1] = t, mc[3 * k + 2] = r;
    }
    const Extended d = Determinant3(m);
    if (d == 0)
        return false;
    const Extended a = Determinant3(ma) / d;
    const Extended c = Determinant3(mc) / d;
    if (a == 0)
        return false;
    B = c / a;
    return true;
}

// R0 and A from points 1 and 2 of one thermometer with its B fixed. A first point at 0 °C
// would divide by zero and is taken 1E-7 °C above it; two equal temperatures are
// pulled apart by 1E-7 °C steps until the system has a solution.
bool FitThermometer(Extended t1, Extended t2, Extended ra, Extended rb, Extended B, Fit& fit)
{
    // Never reached by any pair of real points; it only ends a loop that could
    // otherwise cycle on a degenerate input.
    constexpr int MaxShifts = 10000;
    if (t1 == 0)
        t1 = 1E-7L;
    const auto den = [&] { return 1 - t2 / t1 - B * t1 * t2 + B * t2 * t2; };
    Extended d = den();
    for (int shifts = 0; d == 0; ++shifts) {
        const Extended next = t2 + 1E-7L;
        // Above about 1E12 °C a step of 1E-7 no longer changes the temperature.
        if (next == t2 || shifts >= MaxShifts)
            return false;
        t2 = next;
        d = den();
    }
    fit.B = B;
    fit.R0 = (rb - ra * t2 / t1) / d;
    if (fit.R0 == 0)
        return false;
    fit.A = (ra / fit.R0 - 1) / t1 - B * t1;
    fit.W100 = 1 + 100 * fit.A + 10000 * B;
    return true;
}

// Class 0 A, 1 B, 2 C or 3 (none): first by the deviation of R0, then by W100.
// Written as "not within" so that a fit that is not a number meets no class.
int ThermometerClass(uint8_t code, const Fit& fit)
{
    const NshRecord& rec = Nsh(code);
    int m = 0;
    while (m < 3 && !(std::fabs(fit.R0 - rec.R0) <= PairR0Limit(code, static_cast<uint8_t>(m))))
        ++m;
    while (m < 3 && !(fit.W100 >= rec.W100Min[static_cast<size_t>(m)]))
        ++m;
    return m;
}

// Temperature error of the fitted thermometer against the nominal characteristic
// at t, °C.
bool TemperatureError(uint8_t code, const Fit& fit, Extended t, Extended& delta)
{
    const Extended r = fit.R0 * (1 + fit.A * t + fit.B * t * t);
    Extended nominal = 0;
    if (CalcReverse(code, {}, t, 0, 1, nominal) != StatusOk)
        return false;
    const Extended slope = fit.R0 * (fit.A + 2 * fit.B * t);
    if (slope == 0)
        return false;
    delta = (r - nominal) / slope;
    return true;
}

}  // namespace

Extended PairR0Limit(uint8_t code, uint8_t cls)
{
    // The pair's classes A, B, C are the resistance-thermometer classes of the
    // same names (tolerance indices 1, 2, 3); the permitted deviation at 0 °C in °C
    // becomes ohms through the nominal slope R0·A at 0 °C.
    if (!IsStandardResistance(code) || cls > 2)
        return 0;
    Extended limit = 0;
    if (ToleranceLimit(code, static_cast<uint8_t>(cls + 1), limit, 0, 0, 0, 0) != StatusOk)
        return 0;
    const NshRecord& rec = Nsh(code);
    return limit * rec.R0 * rec.A;
}

int32_t ProtocolByPointsPair(uint8_t points, uint8_t code, uint8_t classA, uint8_t classB,
                             uint8_t inPercent, Extended rCable, std::span<const Extended> tx,
                             std::span<const Extended> dT, std::span<const Extended> dev,
                             std::span<Extended> input, std::span<Extended> output,
                             std::span<Extended> output2, std::string& verdict)
{
    verdict.clear();
    if ((points != 2 && points != 3) || !IsStandardResistance(code) || classA > 2 || classB > 2 ||
        input.size() < 2 * PairInputsPerPoint || output.size() < PairOutputCount ||
        dT.size() < tx.size() || output2.size() < tx.size() || dev.size() < output2.size())
        return StatusCalcFailed;

    for (Extended& v : output)
        v = 0;

    // The cable is in series with both thermometers at every point used; a
    // nine-value array always has its third point corrected, as callers expect.
    for (size_t i : {0, 1, 3, 4})
        input[i] -= rCable;
    const bool thirdPoint = points == 3 && input.size() >= 3 * PairInputsPerPoint;
    if (thirdPoint || input.size() == 3 * PairInputsPerPoint) {
        input[6] -= rCable;
        input[7] -= rCable;
    }

    std::array<Extended, 2> b{TwoPointB(code), TwoPointB(code)};
    if (points == 3) {
        if (!thirdPoint)
            return StatusCalcFailed;
        if (!CoefficientsInBounds(input.first(3 * PairInputsPerPoint)))
            return StatusCalcFailed;
        for (size_t k = 0; k < 2; ++k)
            if (!ThreePointB(input, k, b[k]))
                return StatusCalcFailed;
    }

    std::array<Fit, 2> fit;
    for (size_t k = 0; k < 2; ++k)
        if (!FitThermometer(input[2], input[5], input[k], input[3 + k], b[k], fit[k]))
            return StatusCalcFailed;

    const NshRecord& rec = Nsh(code);
    const std::array<uint8_t, 2> requested{classA, classB};
    std::array<int, 2> achieved{};
    for (size_t k = 0; k < 2; ++k) {
        const auto o = output.subspan(6 * k, 6);
        o[0] = fit[k].R0;
        o[1] = rec.R0;
        o[2] = PairR0Limit(code, requested[k]);
        o[3] = fit[k].W100;
        o[4] = rec.W100Nominal;
        o[5] = rec.W100Min[requested[k]];
        achieved[k] = ThermometerClass(code, fit[k]);
    }

    // Thermometer 1 sits at the cold end (Tx − dT), thermometer 2 at the hot end.
    for (size_t j = 0; j < tx.size(); ++j) {
        Extended cold = 0, hot = 0;
        if (!TemperatureError(code, fit[0], tx[j] - dT[j], cold) ||
            !TemperatureError(code, fit[1], tx[j], hot))
            return StatusCalcFailed;
        Extended error = hot - cold;
        if (inPercent != 0)
            error = dT[j] == 0 ? NoValue : error * 100 / dT[j];
        output2[j] = error;
    }

    // Only the entries computed above are judged, never what the caller left
    // beyond them.
    bool differenceMet = true;
    for (size_t j = 0; j < tx.size(); ++j)
        if (!(std::fabs(output2[j]) <= std::fabs(dev[j])))
            differenceMet = false;

    verdict = ClassVerdict(achieved[0], classA, PairClassNames);
    verdict += '|';
    verdict += ClassVerdict(achieved[1], classB, PairClassNames);
    verdict += '|';
    verdict.append(differenceMet ? DifferenceMeets : DifferenceFails);
    return StatusOk;
}

}  // namespace kord4

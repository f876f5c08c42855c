// Thermocouple and unified-signal characteristics: the rules of codes 20..35,
// 38..52 and 54..56 behind CalcDirect and CalcReverse. EMF in mV, currents in mA,
// temperatures in °C. The entry has already checked TLow, THigh, the signal or
// temperature range and will check the result; every rule still refuses values
// that are not finite, so a NaN can never come out as a success.
#include <cmath>
#include <limits>

#include "nsh_tc_data.h"
#include "nsh_u.h"

namespace kord4 {

namespace {

// Where a thermocouple's logarithmic inverse form shifts the EMF before ln().
struct LogForm {
    uint8_t code;
    Extended offset;
};
constexpr LogForm LogForms[] = {{20, 6.9L}, {23, 6.4L}, {24, 4.4L}, {31, 10}};

// E(t) = Σ c_i·t^i, the power form the individual characteristics are defined by.
Extended PowerSum(std::span<const Extended> c, Extended t)
{
    Extended sum = 0;
    for (size_t i = 0; i < c.size(); ++i)
        sum += c[i] * IntPower(static_cast<uint16_t>(i), t);
    return sum;
}

// The solvers' own evaluations (Horner's scheme: a solver's result need not
// match the power form digit for digit, only solve the same equation).
Extended HornerValue(std::span<const Extended> c, Extended t)
{
    Extended sum = 0;
    for (size_t i = c.size(); i-- > 0;)
        sum = sum * t + c[i];
    return sum;
}

Extended HornerSlope(std::span<const Extended> c, Extended t)
{
    Extended sum = 0;
    for (size_t i = c.size(); i-- > 1;)
        sum = sum * t + static_cast<Extended>(i) * c[i];
    return sum;
}

// ---- standard thermocouples, codes 20..31 ----

// The range s (1..3) of the reference function that holds t; a temperature on a
// boundary belongs to the lower range. Every type's last range reaches to 9999,
// past its standard's end, so only a solver's step beyond that, or one that is not
// a number, finds none (0).
size_t ReferenceRange(const NshRecord& r, Extended t)
{
    for (size_t s = 1; s <= 3; ++s)
        if (r.DirThreshold[s] >= t)
            return s;
    return 0;
}

// Solves the reference function E(t) = e of a type whose reference function is
// polynomial alone (not K) by Newton's method, as a fixed-point iteration from the
// start value. Only the rising branch is taken: where the slope is not positive
// the step is not a number and the iteration fails, so an EMF below the
// characteristic's lowest value (type B: −2.585 µV at 21 °C) has no temperature.
bool SolveReference(const NshRecord& r, Extended e, Extended start, Extended& t)
{
    auto next = [&r, e](Extended x) {
        const size_t s = ReferenceRange(r, x);
        if (s == 0)
            return std::numeric_limits<Extended>::quiet_NaN();
        const Extended slope = HornerSlope(r.DirCoeffs[s], x);
        if (!(slope > 0))
            return std::numeric_limits<Extended>::quiet_NaN();
        return x - (EvalCharPolynomial(1, r.DirCoeffs[s], x, 0, 1) - e) / slope;
    };
    return FixedPointIterate(next, start, t);
}

bool ThermocoupleDirect(uint8_t code, Extended e, Extended& t)
{
    const NshRecord& r = Nsh(code);
    if (code == ThermocoupleCodeB && e < ThermocoupleBApproximationFrom) {
        // The approximation reads high below its joint, and the reference function
        // is convex there, so Newton's steps from its reading fall straight onto
        // the answer.
        const Extended guess = EvalCharPolynomial(1, r.InvCoeffs[0], e, 0, 1);
        return std::isfinite(guess) && SolveReference(r, e, guess, t);
    }
    // and B have one inverse set: their threshold (9999) lies above any EMF
    // the entry lets through.
    if (!(e > r.InvThreshold[0])) {
        uint8_t mode = 1;
        Extended shift = 0;
        for (const LogForm& f : LogForms) {
            if (f.code == code) {
                mode = 2;
                shift = -f.offset;
            }
        }
        // Mode 2 answers NoValue for E + offset <= 0; the entry's result check
        // then refuses it with T holding 9999.
        t = EvalCharPolynomial(mode, r.InvCoeffs[0], e, shift, 1);
    } else {
        t = EvalCharPolynomial(1, r.InvCoeffs[1], e, 0, 1);
    }
    return std::isfinite(t);
}

bool ThermocoupleReverse(uint8_t code, Extended t, Extended tHigh, Extended& e)
{
    const NshRecord& r = Nsh(code);
    if (tHigh != 2) {
        e = EvalCharPolynomial(1, r.DirCoeffs[0], t, 0, 1);
        return std::isfinite(e);
    }
    const size_t s = ReferenceRange(r, t);
    if (s == 0)
        return false;
    e = EvalCharPolynomial(1, r.DirCoeffs[s], t, 0, 1);
    if (code == ThermocoupleCodeK && t > 0) {
        const auto& k = ThermocoupleKExponential;
        const Extended d = t - k.a2;
        e += k.a0 * std::exp(k.a1 * d * d);
    }
    return std::isfinite(e);
}

// ---- unified current and voltage ranges, codes 32..35 ----

bool RangeLimits(uint8_t code, Extended& low, Extended& high)
{
    const NshRecord& r = Nsh(code);
    if (FamilyOf(code) == NshFamily::VoltageOutput) {
        low = r.VoltageLow;
        high = r.VoltageHigh;
    } else {
        low = r.CurrentLow;
        high = r.CurrentHigh;
    }
    return high != low;
}

bool UnifiedDirect(uint8_t code, Extended signal, Extended tLow, Extended tHigh, Extended& t)
{
    Extended low = 0, high = 0;
    if (!RangeLimits(code, low, high))
        return false;
    t = tLow + (tHigh - tLow) * (signal - low) / (high - low);
    return std::isfinite(t);
}

bool UnifiedReverse(uint8_t code, Extended t, Extended tLow, Extended tHigh, Extended& signal)
{
    Extended low = 0, high = 0;
    if (!RangeLimits(code, low, high) || !(tHigh != tLow))
        return false;
    signal = low + (t - tLow) * (high - low) / (tHigh - tLow);
    return std::isfinite(signal);
}

// ---- individual polynomial, codes 38..50 ----

constexpr size_t PolynomialLeastCount = 12;

// Step of the fallback's outward search for a bracket, °C: fine enough that a
// real thermocouple's slope cannot turn over unseen between two samples.
constexpr Extended BracketStep = 10;
// Beyond these temperatures the entry refuses the result anyway.
constexpr Extended SearchLow = -273;
constexpr Extended SearchHigh = 4000;

// Solves Σ c_i·t^i = e where the fixed-point iteration fails (it diverges as soon
// as the slope exceeds twice c1, as for types S and R above a few hundred °C).
// Only the branch through t = 0, where that iteration starts, is searched, and
// only as far as the characteristic stays monotonic (its slope keeps the sign of
// c1 at every sample); a characteristic that turns over before reaching e still
// fails. Newton's method inside a bracket, stopped at the iteration's tolerance.
bool SolveMonotonic(std::span<const Extended> c, Extended e, Extended& t)
{
    const Extended sigma = c[1] > 0 ? 1 : -1;
    auto g = [&](Extended x) { return sigma * (HornerValue(c, x) - e); };
    auto slope = [&](Extended x) { return sigma * HornerSlope(c, x); };

    Extended g0 = g(0);
    if (!std::isfinite(g0))
        return false;
    if (g0 == 0) {
        t = 0;
        return true;
    }
    // g rises along the branch: a negative g(0) puts the root above 0.
    const Extended dir = g0 < 0 ? 1 : -1;
    Extended a = 0, ga = g0;
    Extended lo = 0, hi = 0;
    for (;;) {
        Extended b = a + dir * BracketStep;
        if (b > SearchHigh)
            b = SearchHigh;
        if (b < SearchLow)
            b = SearchLow;
        if (b == a)
            return false;
        const Extended gb = g(b);
        const Extended sb = slope(b);
        if (!std::isfinite(gb) || !std::isfinite(sb) || !(sb > 0))
            return false;
        if ((ga < 0) != (gb < 0) || gb == 0) {
            lo = dir > 0 ? a : b;
            hi = dir > 0 ? b : a;
            break;
        }
        a = b;
        ga = gb;
    }

    Extended x = (lo + hi) / 2;
    for (int step = 0; step < IterationLimit; ++step) {
        const Extended gx = g(x);
        const Extended sx = slope(x);
        if (!std::isfinite(gx) || !std::isfinite(sx))
            return false;
        if (gx == 0) {
            t = x;
            return true;
        }
        if (gx < 0)
            lo = x;
        else
            hi = x;
        Extended next = sx > 0 ? x - gx / sx : lo;
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2;
        const Extended size = std::fabs(next - x);
        x = next;
        if (size <= ConvergenceTolerance) {
            t = x;
            return std::isfinite(t);
        }
    }
    return false;
}

bool PolynomialDirect(std::span<const Extended> c, Extended e, Extended& t)
{
    if (c.size() < PolynomialLeastCount || !CoefficientsInBounds(c) || c[1] == 0)
        return false;
    const Extended c0 = c[0], c1 = c[1];
    auto next = [c, e, c0, c1](Extended x) {
        Extended sum = 0;
        for (size_t i = 2; i < c.size(); ++i)
            sum += (c[i] / c1) * IntPower(static_cast<uint16_t>(i), x);
        return (e - c0) / c1 - sum;
    };
    if (FixedPointIterate(next, 0, t))
        return true;
    return SolveMonotonic(c, e, t);
}

bool PolynomialReverse(std::span<const Extended> c, Extended t, Extended& e)
{
    if (c.size() < PolynomialLeastCount || !CoefficientsInBounds(c))
        return false;
    e = PowerSum(c, t);
    return std::isfinite(e);
}

// ---- three points, codes 51, 52 ----

constexpr size_t ThreePointCount = 6;

// The quadratic E(t) = a + b·t + c·t² through (E1, t1), (E2, t2), (E3, t3).
struct Quadratic {
    Extended a, b, c;
};

bool ThreePointQuadratic(std::span<const Extended> p, Quadratic& q)
{
    const Extended e1 = p[0], t1 = p[1], e2 = p[2], t2 = p[3], e3 = p[4], t3 = p[5];
    const Extended m[9] = {1, t1, t1 * t1, 1, t2, t2 * t2, 1, t3, t3 * t3};
    const Extended d = Determinant3(m);
    if (!(d != 0) || !std::isfinite(d))
        return false;
    const Extended ma[9] = {e1, t1, t1 * t1, e2, t2, t2 * t2, e3, t3, t3 * t3};
    const Extended mb[9] = {1, e1, t1 * t1, 1, e2, t2 * t2, 1, e3, t3 * t3};
    const Extended mc[9] = {1, t1, e1, 1, t2, e2, 1, t3, e3};
    q = {Determinant3(ma) / d, Determinant3(mb) / d, Determinant3(mc) / d};
    return std::isfinite(q.a) && std::isfinite(q.b) && std::isfinite(q.c);
}

bool ThreePointDirect(std::span<const Extended> p, Extended e, Extended& t)
{
    if (p.size() < ThreePointCount || !CoefficientsInBounds(p.first(ThreePointCount)))
        return false;
    Quadratic q{};
    if (!ThreePointQuadratic(p, q) || q.b == 0)
        return false;
    auto next = [q, e](Extended x) { return (e - q.a - q.c * x * x) / q.b; };
    return FixedPointIterate(next, 0, t);
}

bool ThreePointReverse(std::span<const Extended> p, Extended t, Extended& e)
{
    if (p.size() < ThreePointCount || !CoefficientsInBounds(p))
        return false;
    Quadratic q{};
    if (!ThreePointQuadratic(p, q))
        return false;
    e = q.a + q.b * t + q.c * t * t;
    return std::isfinite(e);
}

// ---- sensitivity table, codes 54, 55 (direct only) ----

// Code 54 is the table of a type S reference thermocouple: the measurement adds
// the type S cold junction to it, so it reads the type S sensitivities (record 41).
// Code 55 reads the other table (record 40, type B values); its measurement adds
// the A-1 cold junction, which fits no table, and the program never sends it.
// The pairs' EMF is in mV and the tables are in µV/°C, so k converts µV to mV.
constexpr int SensitivityRecord(uint8_t code)
{
    return code == 54 ? 41 : 40;
}
constexpr Extended SensitivityScale = 1E-3L;

bool SensitivityDirect(uint8_t code, std::span<const Extended> c, Extended e, Extended& t)
{
    if (c.size() < 2)
        return false;
    const size_t pairs = c.size() / 2;
    size_t best = 0;
    Extended bestDistance = std::fabs(e - c[0]);
    for (size_t k = 1; k < pairs; ++k) {
        const Extended emf = c[2 * k], temp = c[2 * k + 1];
        const Extended distance = std::fabs(e - emf);
        if (distance < bestDistance && !(emf == 0 && temp == 0)) {
            best = k;
            bestDistance = distance;
        }
    }
    const Extended eb = c[2 * best], tb = c[2 * best + 1];

    const NshRecord& r = Nsh(SensitivityRecord(code));
    const NshSet& temps = r.InvCoeffs[0];
    const NshSet& sens = r.InvCoeffs[1];
    size_t i = 0;
    while (temps[i] < tb && i + 1 < temps.size() && temps[i + 1] != 0)
        ++i;
    Extended s = sens[i];
    if (i > 0 && tb - temps[i - 1] <= temps[i] - tb)
        s = sens[i - 1];
    if (!(s != 0))
        return false;
    t = tb + (e - eb) / (SensitivityScale * s);
    return std::isfinite(t);
}

// ---- two-point line of a unified output, code 56 ----
// c0, c1 are the two currents and c2, c3 the temperatures at them.

constexpr size_t LineCount = 4;

bool LineDirect(std::span<const Extended> c, Extended current, Extended& t)
{
    if (c.size() < LineCount || !CoefficientsInBounds(c) || c[1] == c[0])
        return false;
    t = c[2] + (c[3] - c[2]) * (current - c[0]) / (c[1] - c[0]);
    return std::isfinite(t);
}

bool LineReverse(std::span<const Extended> c, Extended t, Extended& current)
{
    if (c.size() < LineCount || !CoefficientsInBounds(c) || c[3] == c[2])
        return false;
    current = c[0] + (c[1] - c[0]) * (t - c[2]) / (c[3] - c[2]);
    return std::isfinite(current);
}

}  // namespace

bool SignalDirect(uint8_t code, std::span<const Extended> coeffs, Extended signal,
                  Extended tLow, Extended tHigh, Extended& t)
{
    if (!std::isfinite(signal) || !std::isfinite(tLow) || !std::isfinite(tHigh))
        return false;
    switch (FamilyOf(code)) {
    case NshFamily::Thermocouple:
        return ThermocoupleDirect(code, signal, t);
    case NshFamily::CurrentOutput:
    case NshFamily::VoltageOutput:
        return UnifiedDirect(code, signal, tLow, tHigh, t);
    case NshFamily::TcPolynomial:
        return PolynomialDirect(coeffs, signal, t);
    case NshFamily::ThreePoint:
        return ThreePointDirect(coeffs, signal, t);
    case NshFamily::Sensitivity:
        return SensitivityDirect(code, coeffs, signal, t);
    case NshFamily::Line:
        return LineDirect(coeffs, signal, t);
    default:
        return false;
    }
}

bool SignalReverse(uint8_t code, std::span<const Extended> coeffs, Extended t,
                   Extended tLow, Extended tHigh, Extended& signal)
{
    if (!std::isfinite(t) || !std::isfinite(tLow) || !std::isfinite(tHigh))
        return false;
    switch (FamilyOf(code)) {
    case NshFamily::Thermocouple:
        return ThermocoupleReverse(code, t, tHigh, signal);
    case NshFamily::CurrentOutput:
    case NshFamily::VoltageOutput:
        return UnifiedReverse(code, t, tLow, tHigh, signal);
    case NshFamily::TcPolynomial:
        return PolynomialReverse(coeffs, t, signal);
    case NshFamily::ThreePoint:
        return ThreePointReverse(coeffs, t, signal);
    case NshFamily::Line:
        return LineReverse(coeffs, t, signal);
    default:
        return false;  // a sensitivity table has no reverse conversion
    }
}

}  // namespace kord4

// Resistance-thermometer characteristics: copper, platinum and nickel of
// ГОСТ 6651-2009 (codes 1..19) and the individual characteristics of reference
// thermometers (36 a polynomial, 37 the ITS-90 reference function with a
// deviation function). Resistances in ohms, temperatures in °C.
#include <cmath>
#include <limits>

#include "nsh_u.h"

namespace kord4 {

namespace {

constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();

// Centre of the nickel inverse polynomial above 100 °C: the nominal W100 of the
// standard, deliberately not the branch threshold 1.617186.
constexpr Extended NickelInverseCentre = 1.6172L;

// ITS-90 triple point of water and the ice point, kelvin.
constexpr Extended TripleOfWater = 273.16L;
constexpr Extended IcePoint = 273.15L;
// Below this temperature (the triple point of water, °C) code 37 uses the B function.
constexpr Extended Its90SplitC = 0.01L;

// Σ c[i]·x^i over i = first..last for first ≥ 1: the terms above the constant one,
// the powers built up as IntPower builds them.
Extended HigherTerms(std::span<const Extended> c, size_t first, size_t last, Extended x)
{
    Extended sum = 0;
    Extended power = 1;
    for (size_t i = 1; i <= last && i < c.size(); ++i) {
        power *= x;
        if (i >= first)
            sum += c[i] * power;
    }
    return sum;
}

// ---- standard characteristics ------------------------------------------------

// Copper reverse rule below the threshold: W as a function of t.
Extended CopperLowRatio(const NshRecord& r, Extended t)
{
    return 1 + r.A * t + r.B * t * (t + 6.7L) + r.C * t * t * t;
}

bool CopperDirect(uint8_t code, std::span<const Extended>, Extended resistance, Extended& t)
{
    const NshRecord& r = Nsh(code);
    const Extended w = resistance / r.R0;
    // The W100 1.426 records are linear: their set below W = 1 is (W − 1)/A too.
    if (w <= r.InvThreshold[0]) {
        t = EvalCharPolynomial(1, r.InvCoeffs[0], w, 1, 1);
    } else {
        t = EvalCharPolynomial(1, r.InvCoeffs[1], w, 1, r.A);
    }
    return std::isfinite(t);
}

bool CopperReverse(uint8_t code, std::span<const Extended>, Extended t, Extended& resistance)
{
    const NshRecord& r = Nsh(code);
    resistance = t <= r.DirThreshold[0] ? r.R0 * CopperLowRatio(r, t) : r.R0 * (1 + r.A * t);
    return std::isfinite(resistance);
}

bool PlatinumDirect(uint8_t code, std::span<const Extended>, Extended resistance, Extended& t)
{
    const NshRecord& r = Nsh(code);
    const Extended w = resistance / r.R0;
    t = w <= r.InvThreshold[0] ? EvalCharPolynomial(1, r.InvCoeffs[0], w, 1, 1)
                               : EvalCharPolynomial(3, {}, w, r.A, r.B);
    return std::isfinite(t);
}

bool PlatinumReverse(uint8_t code, std::span<const Extended>, Extended t, Extended& resistance)
{
    const NshRecord& r = Nsh(code);
    Extended w = 1 + r.A * t + r.B * t * t;
    if (t <= r.DirThreshold[0])
        w += r.C * (t - 100) * t * t * t;
    resistance = r.R0 * w;
    return std::isfinite(resistance);
}

bool NickelDirect(uint8_t code, std::span<const Extended>, Extended resistance, Extended& t)
{
    const NshRecord& r = Nsh(code);
    const Extended w = resistance / r.R0;
    t = w <= r.InvThreshold[0] ? EvalCharPolynomial(3, {}, w, r.A, r.B)
                               : EvalCharPolynomial(1, r.InvCoeffs[1], w, NickelInverseCentre, 1);
    return std::isfinite(t);
}

bool NickelReverse(uint8_t code, std::span<const Extended>, Extended t, Extended& resistance)
{
    const NshRecord& r = Nsh(code);
    Extended w = 1 + r.A * t + r.B * t * t;
    if (t > r.DirThreshold[0])
        w += r.C * (t - 100) * t * t;
    resistance = r.R0 * w;
    return std::isfinite(resistance);
}

// ---- code 36: individual polynomial --------------------------------------------
// c0 = R0, c1 = A, c2.. the coefficients of t², t³, ...

bool PolynomialDirect(uint8_t, std::span<const Extended> c, Extended resistance, Extended& t)
{
    if (c.size() < 4 || !CoefficientsInBounds(c) || c[0] == 0 || c[1] == 0)
        return false;
    const Extended linear = (resistance / c[0] - 1) / c[1];
    return FixedPointIterate(
        [&](Extended x) {
            Extended sum = 0;
            Extended power = x;
            for (size_t i = 2; i < c.size(); ++i) {
                power *= x;
                sum += c[i] / c[1] * power;
            }
            return linear - sum;
        },
        0, t);
}

bool PolynomialReverse(uint8_t, std::span<const Extended> c, Extended t, Extended& resistance)
{
    if (c.size() < 4 || !CoefficientsInBounds(c))
        return false;
    // Above 0 °C only c0..c2 count, as the instrument has always computed it, while the
    // direct rule uses every coefficient; kept because the program never calls this rule.
    if (t > 0)
        resistance = c[0] * (1 + c[1] * t + c[2] * t * t);
    else
        resistance = c[0] * (1 + HigherTerms(c, 1, c.size() - 1, t));
    return std::isfinite(resistance);
}

// ---- code 37: ITS-90 with deviation function --------------------------------------
// c0 = R at the triple point of water; c1, c2, c3 = a, b, c above 0 °C; c4, c5 = a, b below.

const NshSet& Its90D() { return Nsh(37).InvCoeffs[0]; }
const NshSet& Its90B() { return Nsh(37).InvCoeffs[1]; }

// Σ set[i]·x^i over i = first..last.
Extended SetSum(const NshSet& set, size_t first, size_t last, Extended x)
{
    return HigherTerms(set, first, last, x) + (first == 0 ? set[0] : 0);
}

// t90 in °C from Wr by the inverse reference function D (0 °C to 961.78 °C).
Extended Its90AboveZero(Extended wr)
{
    return SetSum(Its90D(), 0, 9, (wr - 2.64L) / 1.64L);
}

// T90/273.16 K as the B polynomial of x = (Wr^(1/6) − 0.65)/0.35.
Extended Its90BPolynomial(Extended x)
{
    return SetSum(Its90B(), 0, 15, x);
}

bool Its90Direct(uint8_t, std::span<const Extended> c, Extended resistance, Extended& t)
{
    const size_t n = c.size();
    if (n < 6 || !CoefficientsInBounds(c) || c[0] == 0)
        return false;
    const Extended w = resistance / c[0];
    if (!(w > 0))
        return false;
    if (w >= 1) {
        const Extended wr = w - HigherTerms(c, 1, n - 3, w - 1);
        t = Its90AboveZero(wr);
    } else {
        const Extended wr = w - c[4] * (w - 1) - c[5] * (w - 1) * std::log(w);
        if (!(wr >= 0))
            return false;  // no real sixth root
        const Extended x = (std::pow(wr, 1.0L / 6) - 0.65L) / 0.35L;
        t = TripleOfWater * Its90BPolynomial(x) - IcePoint;
    }
    return std::isfinite(t);
}

// Below 0.01 °C: the exact inverse of Its90Direct's B branch. The B polynomial rises
// monotonically in x over the whole sixth-root domain down to Wr ≈ 0 (beyond −273 °C),
// so bisection over it finds the one root to the last bit; the deviation is then
// removed by a fixed-point iteration that contracts with the (small) deviation slope.
bool Its90ReverseBelowZero(std::span<const Extended> c, Extended t, Extended& resistance)
{
    const Extended target = (t + IcePoint) / TripleOfWater;
    Extended lo = -0.65L / 0.35L * (1 - 1E-4L);  // Wr^(1/6) just above 0
    Extended hi = 1.2L;                           // Wr ≈ 1.23, above the triple point
    if (!(Its90BPolynomial(lo) <= target && target <= Its90BPolynomial(hi)))
        return false;
    for (int i = 0; i < 200; ++i) {
        const Extended mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;  // the bracket is down to adjacent reals
        (Its90BPolynomial(mid) < target ? lo : hi) = mid;
    }
    const Extended root = 0.65L + 0.35L * (lo + (hi - lo) / 2);
    const Extended wr = IntPower(6, root);

    // A reverse call may carry only the four coefficients needed above zero; missing
    // below-zero coefficients count as 0 (no deviation).
    const Extended a = c.size() > 4 ? c[4] : 0;
    const Extended b = c.size() > 5 ? c[5] : 0;
    Extended w = wr;
    const bool ok = FixedPointIterate(
        [&](Extended x) {
            return x > 0 ? wr + a * (x - 1) + b * (x - 1) * std::log(x) : NaN;
        },
        wr, w);
    if (!ok)
        return false;
    resistance = c[0] * w;
    return std::isfinite(resistance);
}

bool Its90Reverse(uint8_t, std::span<const Extended> c, Extended t, Extended& resistance)
{
    const size_t n = c.size();
    if (n < 4 || !CoefficientsInBounds(c) || c[0] == 0)
        return false;
    if (t < Its90SplitC)
        return Its90ReverseBelowZero(c, t, resistance);

    const NshSet& d = Its90D();
    if (d[1] == 0)
        return false;
    Extended wr = 0;
    if (!FixedPointIterate(
            [&](Extended x) {
                return 2.64L + 1.64L * (t - d[0] - SetSum(d, 2, 9, (x - 2.64L) / 1.64L)) / d[1];
            },
            0, wr))
        return false;
    const Extended c0 = c[0];
    return FixedPointIterate(
        [&](Extended r) { return c0 * (wr + HigherTerms(c, 1, n - 3, r / c0 - 1)); },
        10, resistance);
}

// One family's pair of rules; both directions dispatch through the same table, so a
// code can never convert one way by one family and back by another.
using DirectRule = bool (*)(uint8_t code, std::span<const Extended> c, Extended resistance,
                            Extended& t);
using ReverseRule = bool (*)(uint8_t code, std::span<const Extended> c, Extended t,
                             Extended& resistance);
struct RtdRules {
    DirectRule direct;
    ReverseRule reverse;
};

const RtdRules* RulesOf(uint8_t code)
{
    static constexpr RtdRules Copper{CopperDirect, CopperReverse};
    static constexpr RtdRules Platinum{PlatinumDirect, PlatinumReverse};
    static constexpr RtdRules Nickel{NickelDirect, NickelReverse};
    static constexpr RtdRules Polynomial{PolynomialDirect, PolynomialReverse};
    static constexpr RtdRules Its90{Its90Direct, Its90Reverse};
    if (IsCopper(code))
        return &Copper;
    if (IsPlatinum(code))
        return &Platinum;
    switch (FamilyOf(code)) {
    case NshFamily::Nickel:
        return &Nickel;
    case NshFamily::RtdPolynomial:
        return &Polynomial;
    case NshFamily::Its90:
        return &Its90;
    default:
        return nullptr;
    }
}

}  // namespace

bool RtdDirect(uint8_t code, std::span<const Extended> coeffs, Extended signal, Extended& t)
{
    const RtdRules* rules = RulesOf(code);
    return rules != nullptr && rules->direct(code, coeffs, signal, t);
}

bool RtdReverse(uint8_t code, std::span<const Extended> coeffs, Extended t, Extended& signal)
{
    const RtdRules* rules = RulesOf(code);
    return rules != nullptr && rules->reverse(code, coeffs, t, signal);
}

}  // namespace kord4

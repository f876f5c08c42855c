// Resistance-thermometer characteristics through the conversion entry: the
// standard copper, platinum and nickel curves (codes 1..19) and the individual
// characteristics of reference thermometers (36 polynomial, 37 ITS-90).
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nsh_u.h"

using namespace kord4;

namespace {

constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();

struct Result {
    int32_t status;
    Extended value;
};

Result Direct(uint8_t code, std::vector<Extended> coeffs, Extended ohms)
{
    Result r{0, 0};
    r.status = CalcDirect(code, coeffs, ohms, 0, 1, r.value);
    return r;
}

Result Reverse(uint8_t code, std::vector<Extended> coeffs, Extended celsius)
{
    Result r{0, 0};
    r.status = CalcReverse(code, coeffs, celsius, 0, 1, r.value);
    return r;
}

// A reference platinum thermometer: 25.5 Ω at the triple point of water, ideal (no deviation).
const std::vector<Extended> IdealSprt = {25.5L, 0, 0, 0, 0, 0};
// One with typical deviation coefficients above (a, b, c) and below (a, b) 0 °C.
const std::vector<Extended> RealSprt = {25.5L, -1.2E-4L, -1.5E-5L, 0, -1.1E-4L, 1.2E-5L};
// Code 36 shaped like the IEC 60751 curve above 0 °C.
const std::vector<Extended> Pt100Like = {100, 3.9083E-3L, -5.775E-7L, 0};

enum class Dir { Direct, Reverse };
constexpr Extended Exactly = 0;
constexpr int32_t Ok = StatusOk;
constexpr int32_t Bad = StatusCalcFailed;

struct RtdCase {
    const char* what;
    Dir dir;
    uint8_t code;
    std::vector<Extended> coeffs;
    Extended in;
    int32_t status;
    Extended out;
    Extended tolerance;
};

void PrintTo(const RtdCase& c, std::ostream* os) { *os << c.what; }

class RtdEdge : public ::testing::TestWithParam<RtdCase> {};

TEST_P(RtdEdge, Converts)
{
    const RtdCase& c = GetParam();
    const Result r = c.dir == Dir::Direct ? Direct(c.code, c.coeffs, c.in)
                                          : Reverse(c.code, c.coeffs, c.in);
    ASSERT_EQ(r.status, c.status);
    if (c.status != Ok)
        return;
    if (c.tolerance == Exactly)
        EXPECT_EQ(r.value, c.out);
    else
        EXPECT_NEAR(static_cast<double>(r.value), static_cast<double>(c.out),
                    static_cast<double>(c.tolerance));
}

// Copper 10М1 just either side of W = 1: above, t = (W − 1)/A; below, the inverse
// polynomial 233.87·u + 7.937·u² − … (the two differ by 0.05 % in slope).
constexpr Extended U = 1E-3L;
constexpr Extended CopperBelow = 233.87L * -U + 7.937L * U * U - 2.0062L * -U * U * U -
                                 0.3953L * U * U * U * U;

const Dir D = Dir::Direct;
const Dir R = Dir::Reverse;

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, RtdEdge,
    ::testing::Values(
        RtdCase{"Pt100: 100 ohm is 0 C", D, 16, {}, 100, Ok, 0, Exactly},
        RtdCase{"Pt100: 138.5055 ohm by the quadratic root", D, 16, {}, 138.5055L, Ok, 100,
                1E-9L},
        RtdCase{"Pt100: 60.2558 ohm by the polynomial in W-1", D, 16, {}, 60.2558L, Ok, -100,
                0.002L},
        RtdCase{"Pt100: reverse of 100 C", R, 16, {}, 100, Ok, 138.5055L, 1E-12L},
        RtdCase{"Pt100: reverse of -100 C", R, 16, {}, -100, Ok, 60.2558L, 0.00005L},
        RtdCase{"Pt100: beyond the quadratic's real roots", D, 16, {}, 1000, Bad, 0, 0},
        RtdCase{"10M1: 10 ohm is 0 C", D, 1, {}, 10, Ok, 0, Exactly},
        RtdCase{"10M1: W just above 1 is linear", D, 1, {}, 10 * (1 + U), Ok, U / 4.28E-3L,
                1E-12L},
        RtdCase{"10M1: W just below 1 takes the polynomial", D, 1, {}, 10 * (1 - U), Ok,
                CopperBelow, 1E-12L},
        RtdCase{"100H: W = 1.6172 is 100 C by the polynomial", D, 19, {}, 161.72L, Ok, 100,
                1E-12L},
        RtdCase{"100H: reverse of 100 C (lower rule)", R, 19, {}, 100, Ok, 161.7186L, 1E-12L},
        RtdCase{"36: Pt100 shape, direct", D, 36, Pt100Like, 138.5055L, Ok, 100, 1E-5L},
        RtdCase{"36: Pt100 shape, reverse", R, 36, Pt100Like, 100, Ok, 138.5055L, 1E-12L},
        RtdCase{"36: three coefficients fail", D, 36, {100, 3.9083E-3L, -5.775E-7L}, 138.5, Bad,
                0, 0},
        RtdCase{"36: three coefficients fail in reverse", R, 36, {100, 3.9083E-3L, -5.775E-7L},
                100, Bad, 0, 0},
        RtdCase{"36: c0 = 0 fails", D, 36, {0, 3.9083E-3L, 0, 0}, 100, Bad, 0, 0},
        RtdCase{"36: c1 = 0 fails", D, 36, {100, 0, 1E-6L, 0}, 100, Bad, 0, 0},
        RtdCase{"36: coefficient 1E10 is allowed", R, 36, {100, 1E-3L, 0, 1E10L}, 0, Ok, 100,
                Exactly},
        RtdCase{"36: coefficient beyond 1E10 fails", R, 36, {100, 1E-3L, 0, 1.0001E10L}, 0, Bad,
                0, 0},
        RtdCase{"36: NaN coefficient fails", D, 36, {100, 3.9083E-3L, NaN, 0}, 100, Bad, 0, 0},
        RtdCase{"36: a diverging iteration fails", D, 36, {100, 1E-3L, 1, 0}, 200, Bad, 0, 0},
        RtdCase{"37: five coefficients fail in direct", D, 37, {25.5L, 0, 0, 0, 0}, 25.5L, Bad, 0,
                0},
        RtdCase{"37: four coefficients do in reverse", R, 37, {25.5L, 0, 0, 0}, 0.01L, Ok, 25.5L,
                0.00007L},
        RtdCase{"37: five coefficients do in reverse", R, 37, {25.5L, 0, 0, 0, 0}, 0.01L, Ok,
                25.5L, 0.00007L},
        RtdCase{"37: R = c0 is 0.01 C", D, 37, IdealSprt, 25.5L, Ok, 0.01L, 0.00013L},
        RtdCase{"37: c0 = 0 fails", D, 37, {0, 0, 0, 0, 0, 0}, 25.5L, Bad, 0, 0},
        RtdCase{"37: c0 = 0 fails in reverse", R, 37, {0, 0, 0, 0}, 20, Bad, 0, 0},
        RtdCase{"37: W = 0 fails", D, 37, IdealSprt, 0, Bad, 0, 0},
        RtdCase{"37: negative W fails", D, 37, IdealSprt, -1, Bad, 0, 0},
        RtdCase{"37: no sixth root of a negative Wr", D, 37, {25.5L, 0, 0, 0, -5, 0}, 10, Bad, 0,
                0}));

// The nickel branch threshold itself takes the quadratic root (exactly 100 °C there);
// the polynomial would give 99.998 °C.
TEST(RtdEdgeNickel, RatioAtTheThresholdTakesTheQuadraticRoot)
{
    const Extended threshold = Nsh(19).InvThreshold[0];
    Extended ohms = 161.7186L;
    while (ohms / 100 > threshold)
        ohms = std::nextafter(ohms, 0.0L);
    while (ohms / 100 < threshold)
        ohms = std::nextafter(ohms, 1000.0L);
    ASSERT_EQ(ohms / 100, threshold);
    const Result t = Direct(19, {}, ohms);
    ASSERT_EQ(t.status, Ok);
    EXPECT_NEAR(static_cast<double>(t.value), 100, 1E-9);
}

// ---- published values ------------------------------------------------------------------

struct Published {
    const char* source;
    uint8_t code;
    Extended celsius, ohms;
    Extended ohmTolerance;     // half a unit of the last published digit
    Extended celsiusTolerance; // for resistance to temperature
};

// IEC 60751:2008 Pt100 table (4 decimals), the ГОСТ 6651-2009 tables for 100М
// (W100 1.428), 100П and 100Н, which print the standard's equations to 0.01 Ω, and
// its line for W100 1.426 copper, exact at these temperatures. The
// temperature tolerance is the published rounding over the slope plus the inverse
// polynomial's 0.002 °C.
const Published PublishedValues[] = {
    {"IEC 60751 Pt100", 16, -200, 18.5201L, 0.00005L, 0.002L},
    {"IEC 60751 Pt100", 16, -100, 60.2558L, 0.00005L, 0.002L},
    {"IEC 60751 Pt100", 16, 100, 138.5055L, 0.00005L, 0.0002L},
    {"IEC 60751 Pt100", 16, 400, 247.0920L, 0.00005L, 0.0002L},
    {"IEC 60751 Pt100", 16, 850, 390.4811L, 0.00005L, 0.0002L},
    {"GOST 6651 100M", 4, -180, 20.53L, 0.005L, 0.015L},
    {"GOST 6651 100M", 4, -50, 78.46L, 0.0051L, 0.015L},
    {"GOST 6651 100M", 4, 100, 142.80L, 0.005L, 0.015L},
    {"GOST 6651 100M", 4, 200, 185.60L, 0.005L, 0.015L},
    // W100 1.426 copper is the line R0·(1 + 4.26E-3·t) from −50 to 200 °C
    {"GOST 6651 100M (W100 1.426)", 8, -50, 78.70L, 0.00005L, 0.0002L},
    {"GOST 6651 100M (W100 1.426)", 8, -30, 87.22L, 0.00005L, 0.0002L},
    {"GOST 6651 100M (W100 1.426)", 8, -10, 95.74L, 0.00005L, 0.0002L},
    {"GOST 6651 100M (W100 1.426)", 8, 100, 142.60L, 0.00005L, 0.0002L},
    {"GOST 6651 100M (W100 1.426)", 8, 200, 185.20L, 0.00005L, 0.0002L},
    {"GOST 6651 50M (W100 1.426)", 6, -50, 39.35L, 0.00005L, 0.0002L},
    {"GOST 6651 10M (W100 1.426)", 5, -40, 8.296L, 0.00005L, 0.001L},
    {"GOST 6651 100P", 12, -200, 17.24L, 0.005L, 0.015L},
    {"GOST 6651 100P", 12, -100, 59.64L, 0.005L, 0.015L},
    {"GOST 6651 100P", 12, 100, 139.11L, 0.005L, 0.015L},
    {"GOST 6651 100P", 12, 200, 177.04L, 0.005L, 0.015L},
    {"GOST 6651 100P", 12, 600, 317.11L, 0.005L, 0.015L},
    {"GOST 6651 100H", 19, -60, 69.45L, 0.005L, 0.015L},
    {"GOST 6651 100H", 19, 0, 100.00L, 0.005L, 0.015L},
    {"GOST 6651 100H", 19, 100, 161.72L, 0.005L, 0.015L},
    {"GOST 6651 100H", 19, 180, 223.21L, 0.005L, 0.015L},
};

TEST(RtdPublished, BothWays)
{
    for (const auto& p : PublishedValues) {
        const Result r = Reverse(p.code, {}, p.celsius);
        ASSERT_EQ(r.status, Ok) << p.source << " " << static_cast<double>(p.celsius);
        EXPECT_NEAR(static_cast<double>(r.value), static_cast<double>(p.ohms),
                    static_cast<double>(p.ohmTolerance))
            << p.source << " at " << static_cast<double>(p.celsius) << " C";
        const Result t = Direct(p.code, {}, p.ohms);
        ASSERT_EQ(t.status, Ok) << p.source << " " << static_cast<double>(p.ohms);
        EXPECT_NEAR(static_cast<double>(t.value), static_cast<double>(p.celsius),
                    static_cast<double>(p.celsiusTolerance))
            << p.source << " at " << static_cast<double>(p.ohms) << " ohm";
    }
}

// ITS-90 Table 1: Wr of the fixed points of an ideal SPRT. The inverse functions B and
// D reproduce them within 0.1 mK and 0.13 mK.
struct FixedPoint {
    const char* name;
    Extended wr, celsius;
};

const FixedPoint FixedPoints[] = {
    {"Ar", 0.21585975L, -189.3442L}, {"Hg", 0.84414211L, -38.8344L},
    {"Ga", 1.11813889L, 29.7646L},   {"In", 1.60980185L, 156.5985L},
    {"Sn", 1.89279768L, 231.928L},   {"Zn", 2.56891730L, 419.527L},
    {"Al", 3.37600860L, 660.323L},   {"Ag", 4.28642053L, 961.78L},
};

TEST(RtdPublished, Its90FixedPoints)
{
    for (const auto& f : FixedPoints) {
        const Result t = Direct(37, IdealSprt, 25.5L * f.wr);
        ASSERT_EQ(t.status, Ok) << f.name;
        EXPECT_NEAR(static_cast<double>(t.value), static_cast<double>(f.celsius), 0.00013)
            << f.name;
        // And back. The reverse stops its iteration for Wr at a step of 1E-5, which with
        // the function's own 0.13 mK leaves up to 0.7 mK, i.e. 0.7 mK × dWr/dt ≥ 0.0035/K.
        const Result r = Reverse(37, IdealSprt, f.celsius);
        ASSERT_EQ(r.status, Ok) << f.name;
        EXPECT_NEAR(static_cast<double>(r.value / 25.5L), static_cast<double>(f.wr),
                    0.0007 * 0.0035)
            << f.name;
    }
}

// ---- round trips -------------------------------------------------------------------------

struct RoundTrip {
    const char* family;
    std::vector<uint8_t> codes;
    std::vector<Extended> coeffs;
    Extended from, to;
    Extended tolerance;
};

// direct(reverse(t)) over each characteristic's class range. The standard curves'
// inverses are polynomial approximations good to 0.002 °C, except the nickel one above
// 100 °C, which the standard fits to 2.1 mK (its worst, 2.08 mK, is near 102.7 °C).
const RoundTrip RoundTrips[] = {
    {"copper W100 1.428", {1, 2, 3, 4}, {}, -180, 200, 0.002L},
    {"copper W100 1.426", {5, 6, 7, 8}, {}, -50, 200, 0.001L},
    {"platinum W100 1.391", {9, 10, 11, 12}, {}, -196, 660, 0.002L},
    {"platinum 500P (to its 540 C)", {13}, {}, -196, 540, 0.002L},
    {"platinum W100 1.385", {14, 15, 16}, {}, -196, 660, 0.002L},
    {"platinum Pt500 (to its 550 C)", {17}, {}, -196, 550, 0.002L},
    // 1500 Ω, the entry's resistance bound, is Pt1000 at 129.4 °C
    {"platinum Pt1000 (to 1500 ohm)", {18}, {}, -196, 129, 0.002L},
    {"nickel", {19}, {}, -60, 180, 0.0021L},
    {"ITS-90 ideal", {37}, IdealSprt, -200, 960, 0.002L},
    {"ITS-90 with deviation", {37}, RealSprt, -200, 960, 0.002L},
    {"individual polynomial", {36}, {100, 3.9083E-3L, -5.775E-7L, 0}, -196, 660, 0.0001L},
};

TEST(RtdRoundTrip, DirectOfReverseStaysWithinTheInverseError)
{
    constexpr Extended Step = 0.05L;
    for (const auto& rt : RoundTrips) {
        Extended worst = 0, worstAt = 0;
        int worstCode = 0;
        for (uint8_t code : rt.codes) {
            const int count = static_cast<int>(std::lround((rt.to - rt.from) / Step));
            for (int i = 0; i <= count; ++i) {
                const Extended t = rt.from + i * Step;
                const Result r = Reverse(code, rt.coeffs, t);
                ASSERT_EQ(r.status, Ok) << rt.family << " " << static_cast<double>(t);
                const Result back = Direct(code, rt.coeffs, r.value);
                ASSERT_EQ(back.status, Ok) << rt.family << " " << static_cast<double>(t);
                const Extended error = std::fabs(back.value - t);
                if (error > worst) {
                    worst = error;
                    worstAt = t;
                    worstCode = code;
                }
            }
        }
        std::cout << "[ round trip ] " << rt.family << ": largest error "
                  << static_cast<double>(worst) * 1000 << " mK at "
                  << static_cast<double>(worstAt) << " C (code " << worstCode << ")\n";
        EXPECT_LE(worst, rt.tolerance) << rt.family << " at " << static_cast<double>(worstAt);
    }
}

// ---- faults mended -----------------------------------------------------------------------

// The copper 1.426 records once borrowed the 1.428 records' B and C terms and their
// inverse polynomial: a sensor on its nominal line read −49.665 °C at −50 °C (beyond
// class A) and +0.106 °C at −30 °C. The line W = 1 + A·t holds in both directions
// on both sides of 0 °C, and a reading of the line is its temperature exactly.
TEST(RtdMended, Copper1426IsOneLineBothWays)
{
    for (uint8_t code : {5, 6, 7, 8}) {
        const Extended r0 = Nsh(code).R0;
        for (Extended t : {-50.0L, -30.0L, -10.0L, -0.5L, 0.5L, 100.0L, 200.0L}) {
            const Result r = Reverse(code, {}, t);
            ASSERT_EQ(r.status, Ok);
            EXPECT_NEAR(static_cast<double>(r.value), static_cast<double>(r0 * (1 + 4.26E-3L * t)),
                        1E-12)
                << "code " << int(code) << " at " << static_cast<double>(t);
            const Result back = Direct(code, {}, r0 * (1 + 4.26E-3L * t));
            ASSERT_EQ(back.status, Ok);
            EXPECT_NEAR(static_cast<double>(back.value), static_cast<double>(t), 1E-12)
                << "code " << int(code) << " at " << static_cast<double>(t);
        }
    }
}

// The ITS-90 reverse once inverted the above-zero D function at every temperature and
// ignored c4, c5: 0.09 °C wrong at −100 °C, 1.5 °C at −200 °C. Below 0.01 °C it now
// inverts the B function with the below-zero deviation.
TEST(RtdMended, Its90ReverseBelowTriplePointInvertsTheDirectRule)
{
    const std::vector<Extended> deviations[] = {IdealSprt, RealSprt,
                                                {25.5L, 0, 0, 0, 3E-4L, -4E-5L}};
    for (const auto& c : deviations) {
        for (Extended t : {-200.0L, -150.0L, -100.0L, -38.8344L, -1.0L, 0.0L, 0.0099L}) {
            const Result r = Reverse(37, c, t);
            ASSERT_EQ(r.status, Ok) << static_cast<double>(t);
            const Result back = Direct(37, c, r.value);
            ASSERT_EQ(back.status, Ok) << static_cast<double>(t);
            EXPECT_NEAR(static_cast<double>(back.value), static_cast<double>(t), 0.00001)
                << static_cast<double>(t) << " C with c4 = " << static_cast<double>(c[4]);
        }
    }
    // Four coefficients (none for below zero) count as no deviation there.
    const Result four = Reverse(37, {25.5L, 0, 0, 0}, -100);
    const Result six = Reverse(37, IdealSprt, -100);
    ASSERT_EQ(four.status, Ok);
    ASSERT_EQ(six.status, Ok);
    EXPECT_EQ(four.value, six.value);
}

// Kept as the instrument documents it: above 0 °C the reverse rule of code 36 reads only
// c0..c2, while the direct rule reads every coefficient.
TEST(RtdKept, PolynomialReverseAboveZeroUsesThreeCoefficients)
{
    const std::vector<Extended> cubic = {100, 3.9083E-3L, -5.775E-7L, 1E-9L};
    const Result r = Reverse(36, cubic, 100);
    ASSERT_EQ(r.status, Ok);
    EXPECT_NEAR(static_cast<double>(r.value), 138.5055, 1E-9);
    const Result t = Direct(36, cubic, r.value);
    ASSERT_EQ(t.status, Ok);
    EXPECT_LT(t.value, 99.9);  // the cubic term pulls the direct result away
    // below 0 °C both directions use every coefficient
    const Result cold = Reverse(36, cubic, -50);
    ASSERT_EQ(cold.status, Ok);
    const Result back = Direct(36, cubic, cold.value);
    ASSERT_EQ(back.status, Ok);
    EXPECT_NEAR(static_cast<double>(back.value), -50, 1E-4);
}

}  // namespace

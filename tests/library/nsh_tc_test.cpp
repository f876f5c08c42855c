// Thermocouple and unified-signal characteristics (codes 20..35, 38..56), tested
// through CalcDirect and CalcReverse against published tables and worked examples.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nsh_u.h"
#include "type_s_table.h"

using namespace kord4;

namespace {

constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();
constexpr Extended Inf = std::numeric_limits<Extended>::infinity();

// The selector that asks CalcReverse for the full reference function.
constexpr Extended RefHigh = 2;

struct Result {
    int32_t status;
    Extended value;
};

Result Direct(uint8_t code, const std::vector<Extended>& c, Extended signal,
              Extended tLow = 0, Extended tHigh = 1)
{
    Extended t = -1;
    const int32_t s = CalcDirect(code, c, signal, tLow, tHigh, t);
    return {s, t};
}

Result Reverse(uint8_t code, const std::vector<Extended>& c, Extended t,
               Extended tLow = 0, Extended tHigh = 1)
{
    Extended e = -1;
    const int32_t s = CalcReverse(code, c, t, tLow, tHigh, e);
    return {s, e};
}

// ---------------------------------------------------------------------------
// Edge cases of the characteristics, one table.

enum class Dir { Direct, Reverse };

struct EdgeCase {
    const char* what;
    Dir dir;
    uint8_t code;
    std::vector<Extended> coeffs;
    Extended input;
    Extended tLow, tHigh;
    bool ok;
    Extended expected;  // checked only when ok
    Extended tol;
};

const std::vector<Extended> ThreePoints = {0, 0, 4.096L, 100, 8.138L, 200};
const std::vector<Extended> Line = {4, 20, 0, 100};

const EdgeCase EdgeCases[] = {
    {"K 41.276 mV is 1000 °C", Dir::Direct, 20, {}, 41.276L, 0, 1, true, 1000, 0.06L},
    {"K 0 mV is about 0.05 °C by the log form", Dir::Direct, 20, {}, 0, 0, 1, true, 0.05L, 0.01L},
    {"K reverse 1000 °C, full reference", Dir::Reverse, 20, {}, 1000, 0, RefHigh, true, 41.276L, 0.0005L},
    {"K reverse 1000 °C, cold-junction cubic", Dir::Reverse, 20, {}, 1000, 0, 1, true,
     -0.0004134199135788L + 0.039438221500729L * 1000 + 2.6271645021692E-5L * 1E6L -
         1.1016414141628E-7L * 1E9L,
     1E-9L},
    {"K reverse 25 °C by the cubic", Dir::Reverse, 20, {}, 25, 0, 1, true, 1.000L, 0.002L},
    {"K below the log form's pole fails", Dir::Direct, 20, {}, -6.9L, 0, 1, false, 0, 0},
    {"S reverse 1700 °C uses the third range", Dir::Reverse, 26, {}, 1700, 0, RefHigh, true, 17.947L, 0.0005L},
    // Type B from the bottom of its range up to where its inverse approximation
    // takes over, within the 0.03 °C of the standard's own inverse functions.
    {"B 0.29128 mV is 250 °C", Dir::Direct, 30, {}, 0.29128L, 0, 1, true, 250, 0.03L},
    {"B 0.43065 mV is 300 °C", Dir::Direct, 30, {}, 0.43065L, 0, 1, true, 300, 0.03L},
    {"B 0.78653 mV is 400 °C", Dir::Direct, 30, {}, 0.78653L, 0, 1, true, 400, 0.03L},
    {"B 1.24185 mV is 500 °C", Dir::Direct, 30, {}, 1.24185L, 0, 1, true, 500, 0.03L},
    {"B 1.50535 mV is 550 °C", Dir::Direct, 30, {}, 1.50535L, 0, 1, true, 550, 0.03L},
    // Below its range type B's EMF is not monotonic: from 0 at 0 °C it falls to
    // -2.585 µV at 21 °C and is 0 again at 42.13 °C. Only the rising branch is read.
    {"B 0 mV is 42.13 °C, not 0 °C", Dir::Direct, 30, {}, 0, 0, 1, true, 42.1321L, 0.0001L},
    {"B below its least EMF fails", Dir::Direct, 30, {}, -0.0026L, 0, 1, false, 0, 0},
    {"L at 0 mV uses the low set", Dir::Direct, 21, {}, 0, 0, 1, true, -0.0016571118956206L, 1E-15L},
    {"L just above 0 mV uses the high set", Dir::Direct, 21, {}, 1E-9L, 0, 1, true,
     0.02720681485826L + 15.727021995666L * 1E-9L, 1E-12L},
    {"4-20 mA: 12 mA is 50 °C", Dir::Direct, 33, {}, 12, 0, 100, true, 50, 1E-15L},
    {"4-20 mA: 25 °C is 8 mA", Dir::Reverse, 33, {}, 25, 0, 100, true, 8, 1E-15L},
    {"4-20 mA: TLow = THigh fails", Dir::Direct, 33, {}, 12, 50, 50, false, 0, 0},
    {"0-5 mA: 5 mA is the top", Dir::Direct, 32, {}, 5, -50, 150, true, 150, 1E-15L},
    {"0-20 mA: 25 °C of -50..150 is 7.5 mA", Dir::Reverse, 34, {}, 25, -50, 150, true, 7.5L, 1E-15L},
    {"0-300 mV: 75 mV of 0..1000 is 250 °C", Dir::Direct, 35, {}, 75, 0, 1000, true, 250, 1E-13L},
    {"0-300 mV: 250 °C of 0..1000 is 75 mV", Dir::Reverse, 35, {}, 250, 0, 1000, true, 75, 1E-13L},
    {"three points: 6.138 mV", Dir::Direct, 51, ThreePoints, 6.138L, 0, 1, true, 150.35L, 0.01L},
    {"three points: two equal temperatures fail", Dir::Direct, 51, {0, 0, 4.096L, 100, 8.138L, 100},
     6.138L, 0, 1, false, 0, 0},
    {"three points: five coefficients fail", Dir::Direct, 51, {0, 0, 4.096L, 100, 8.138L}, 6.138L,
     0, 1, false, 0, 0},
    {"three points: a seventh coefficient is not looked at by the direct", Dir::Direct, 51,
     {0, 0, 4.096L, 100, 8.138L, 200, 1E11L}, 6.138L, 0, 1, true, 150.35L, 0.01L},
    {"three points: but the reverse checks every coefficient", Dir::Reverse, 51,
     {0, 0, 4.096L, 100, 8.138L, 200, 1E11L}, 100, 0, 1, false, 0, 0},
    {"three points reverse: the quadratic", Dir::Reverse, 52, ThreePoints, 100, 0, 1, true, 4.096L, 1E-12L},
    {"line: 20 mA is 100 °C", Dir::Direct, 56, Line, 20, 0, 1, true, 100, 1E-15L},
    {"line: 50 °C is 12 mA", Dir::Reverse, 56, Line, 50, 0, 1, true, 12, 1E-15L},
    {"line: equal currents fail", Dir::Direct, 56, {4, 4, 0, 100}, 4, 0, 1, false, 0, 0},
    {"line: equal temperatures fail the reverse", Dir::Reverse, 56, {4, 20, 50, 50}, 50, 0, 1, false, 0, 0},
    {"line: TLow, THigh do not enter", Dir::Direct, 56, Line, 12, -100, 900, true, 50, 1E-15L},
    {"sensitivity: one coefficient fails", Dir::Direct, 55, {10}, 10, 0, 1, false, 0, 0},
    {"sensitivity: (0, 0) pairs in the middle are skipped", Dir::Direct, 54,
     {5, 600, 0, 0, 10, 1000}, 0.0115L, 0, 1, true, 600 + (0.0115L - 5) / (0.001L * 10.2L), 1E-9L},
    {"sensitivity: no reverse", Dir::Reverse, 54, {10, 1000}, 1000, 0, 1, false, 0, 0},
};

TEST(ThermocoupleEdgeCases, Table)
{
    for (const EdgeCase& c : EdgeCases) {
        SCOPED_TRACE(c.what);
        const Result r = c.dir == Dir::Direct ? Direct(c.code, c.coeffs, c.input, c.tLow, c.tHigh)
                                              : Reverse(c.code, c.coeffs, c.input, c.tLow, c.tHigh);
        EXPECT_EQ(r.status, c.ok ? StatusOk : StatusCalcFailed);
        if (c.ok) {
            EXPECT_NEAR(static_cast<double>(r.value), static_cast<double>(c.expected),
                        static_cast<double>(c.tol));
        }
    }
}

// Below the logarithm's pole the rule answers NoValue and the result check refuses
// it, leaving 9999 in T.
TEST(ThermocoupleEdgeCases, LogFormPoleLeavesNoValue)
{
    for (auto [code, pole] : {std::pair<uint8_t, Extended>{20, -6.9L}, {23, -6.4L}, {24, -4.4L},
                              {31, -10}}) {
        SCOPED_TRACE(static_cast<int>(code));
        const Result r = Direct(code, {}, pole - 0.001L);
        EXPECT_EQ(r.status, StatusCalcFailed);
        EXPECT_EQ(r.value, NoValue);
    }
}

// ---------------------------------------------------------------------------
// Reference functions against the published tables (NIST SRD 60 / IEC 60584-1
// 1 °C tables in mV; ГОСТ Р 8.585-2001 values for L and A-1..A-3), within the
// tables' own rounding of 0.5 µV. Every range boundary is covered: integer
// boundaries directly, the others (R, S 1064.18 and 1664.5 °C, B 630.615 °C) by
// the table values on both sides.

struct TableValue {
    uint8_t code;
    Extended t;
    Extended mv;
    Extended tol = 0.0005L;
};

const TableValue TableValues[] = {
    // K: ranges -270..0, 0..1372
    {20, -270, -6.458L}, {20, -200, -5.891L}, {20, -100, -3.554L}, {20, -1, -0.039L},
    {20, 0, 0}, {20, 1, 0.039L}, {20, 100, 4.096L}, {20, 500, 20.644L},
    {20, 1000, 41.276L}, {20, 1300, 52.410L}, {20, 1372, 54.886L},
    // L: ranges -200..0, 0..800
    {21, -200, -9.488L}, {21, 0, 0}, {21, 100, 6.862L}, {21, 200, 14.560L},
    {21, 400, 31.492L}, {21, 600, 49.108L}, {21, 800, 66.466L},
    // J: ranges -210..760, 760..1200
    {22, -210, -8.095L}, {22, -100, -4.633L}, {22, 0, 0}, {22, 100, 5.269L},
    {22, 500, 27.393L}, {22, 759, 42.855L}, {22, 760, 42.919L}, {22, 761, 42.983L},
    {22, 1000, 57.953L}, {22, 1200, 69.553L},
    // T: ranges -270..0, 0..400
    {23, -270, -6.258L}, {23, -200, -5.603L}, {23, -1, -0.039L}, {23, 0, 0},
    {23, 1, 0.039L}, {23, 100, 4.279L}, {23, 200, 9.288L}, {23, 300, 14.862L},
    {23, 400, 20.872L},
    // N: ranges -270..0, 0..1300
    {24, -270, -4.345L}, {24, -200, -3.990L}, {24, -1, -0.026L}, {24, 0, 0},
    {24, 1, 0.026L}, {24, 100, 2.774L}, {24, 500, 16.748L}, {24, 1000, 36.256L},
    {24, 1300, 47.513L},
    // R: ranges -50..1064.18, 1064.18..1664.5, 1664.5..1768.1
    {25, -50, -0.226L}, {25, -1, -0.005L}, {25, 0, 0}, {25, 100, 0.647L},
    {25, 600, 5.583L}, {25, 1000, 10.506L}, {25, 1064, 11.361L}, {25, 1065, 11.375L},
    {25, 1300, 14.629L}, {25, 1500, 17.451L}, {25, 1664, 19.732L}, {25, 1665, 19.746L},
    {25, 1700, 20.222L}, {25, 1760, 21.003L}, {25, 1768, 21.101L},
    // S: ranges as R
    {26, -50, -0.236L}, {26, -1, -0.005L}, {26, 0, 0}, {26, 100, 0.646L},
    {26, 300, 2.323L}, {26, 600, 5.239L}, {26, 1000, 9.587L}, {26, 1064, 10.332L},
    {26, 1065, 10.344L}, {26, 1600, 16.777L}, {26, 1664, 17.530L}, {26, 1665, 17.542L},
    {26, 1700, 17.947L}, {26, 1768, 18.693L},
    // A-1: one range 0..2500. At 0 °C the standard's own polynomial gives its c0,
    // 0.716 µV, against the table's 0.000.
    {27, 0, 0, 0.00072L}, {27, 500, 7.908L}, {27, 1000, 16.128L}, {27, 1500, 23.311L},
    {27, 2000, 29.186L}, {27, 2500, 33.640L},
    // A-2: one range 0..1800
    {28, 0, 0}, {28, 300, 4.571L}, {28, 600, 9.707L}, {28, 900, 14.696L},
    {28, 1200, 19.330L}, {28, 1500, 23.515L}, {28, 1800, 27.232L},
    // A-3: one range 0..1800
    {29, 0, 0}, {29, 300, 4.470L}, {29, 600, 9.506L}, {29, 900, 14.411L},
    {29, 1200, 18.981L}, {29, 1500, 23.106L}, {29, 1800, 26.773L},
    // B: ranges 0..630.615, 630.615..1820
    {30, 0, 0}, {30, 100, 0.033L}, {30, 250, 0.291L}, {30, 600, 1.792L},
    {30, 630, 1.975L}, {30, 631, 1.981L}, {30, 1000, 4.834L}, {30, 1500, 10.099L},
    {30, 1800, 13.591L}, {30, 1820, 13.820L},
    // E: ranges -270..0, 0..1000
    {31, -270, -9.835L}, {31, -200, -8.825L}, {31, -100, -5.237L}, {31, -1, -0.059L},
    {31, 0, 0}, {31, 1, 0.059L}, {31, 100, 6.319L}, {31, 500, 37.005L},
    {31, 1000, 76.373L},
};

TEST(ThermocoupleReference, MatchesPublishedTables)
{
    for (const TableValue& v : TableValues) {
        SCOPED_TRACE(std::to_string(v.code) + " at " + std::to_string(static_cast<double>(v.t)));
        const Result r = Reverse(v.code, {}, v.t, 0, RefHigh);
        ASSERT_EQ(r.status, StatusOk);
        EXPECT_NEAR(static_cast<double>(r.value), static_cast<double>(v.mv),
                    static_cast<double>(v.tol));
    }
}

// At a boundary between two ranges both polynomials hold; the one chosen (the
// lower) must meet the next one without a step the tables could show.
TEST(ThermocoupleReference, RangesMeetAtTheirBoundaries)
{
    const struct {
        uint8_t code;
        Extended boundary;
    } boundaries[] = {{20, 0}, {21, 0}, {22, 760}, {23, 0}, {24, 0}, {25, 1064.18L},
                      {25, 1664.5L}, {26, 1064.18L}, {26, 1664.5L}, {30, 630.615L}, {31, 0}};
    for (const auto& b : boundaries) {
        SCOPED_TRACE(std::to_string(b.code) + " at " + std::to_string(static_cast<double>(b.boundary)));
        const Result at = Reverse(b.code, {}, b.boundary, 0, RefHigh);
        const Result above = Reverse(b.code, {}, b.boundary + 1E-9L, 0, RefHigh);
        ASSERT_EQ(at.status, StatusOk);
        ASSERT_EQ(above.status, StatusOk);
        EXPECT_NEAR(static_cast<double>(at.value), static_cast<double>(above.value), 0.0001);
    }
}

// Any THigh other than exactly 2 selects the cold-junction cubic, at every temperature.
TEST(ThermocoupleReference, OtherSelectorsUseTheColdJunctionCubic)
{
    for (uint8_t code = 20; code <= 31; ++code) {
        SCOPED_TRACE(static_cast<int>(code));
        const NshSet& c = Nsh(code).DirCoeffs[0];
        for (Extended tHigh : {1.0L, 2.0L + 1E-15L, 3.0L}) {
            const Result r = Reverse(code, {}, 25, 0, tHigh);
            ASSERT_EQ(r.status, StatusOk);
            EXPECT_EQ(r.value, c[0] + c[1] * 25 + c[2] * 625 + c[3] * 15625);
        }
        // Near the cold junction the cubic stands in for the reference function.
        const Result cubic = Reverse(code, {}, 25, 0, 1);
        const Result reference = Reverse(code, {}, 25, 0, RefHigh);
        EXPECT_NEAR(static_cast<double>(cubic.value), static_cast<double>(reference.value), 0.002);
    }
}

// ---------------------------------------------------------------------------
// The instrument's inverse approximations against the reference function: every
// 0.1 °C of each type's range, split at the ranges of the standard. The bounds are
// the largest errors measured when these approximations were adopted, rounded up;
// a change that makes any type or range worse fails here.

struct InverseRange {
    uint8_t code;
    const char* type;
    Extended from, to;
    double bound;  // °C
};

const InverseRange InverseRanges[] = {
    // The logarithmic forms lose accuracy in the last few degrees above -270 °C,
    // where the EMF hardly changes with temperature.
    {20, "K", -270, 0, 2.87},         {20, "K", 0, 1370, 0.0466},
    {21, "L", -200, 0, 0.0562},       {21, "L", 0, 800, 0.0306},
    {22, "J", -210, 760, 0.163},      {22, "J", 760, 1200, 0.0878},
    {23, "T", -270, 0, 1.58},         {23, "T", 0, 400, 0.0409},
    {24, "N", -270, 0, 2.34},         {24, "N", 0, 1300, 0.0448},
    {25, "R", -50, 1064.18L, 0.189},  {25, "R", 1064.18L, 1664.5L, 0.0887},
    {25, "R", 1664.5L, 1760, 0.107},
    {26, "S", -50, 1064.18L, 0.128},  {26, "S", 1064.18L, 1664.5L, 0.0816},
    {26, "S", 1664.5L, 1760, 0.0982},
    {27, "A-1", 0, 2500, 0.145},
    {28, "A-2", 0, 1800, 0.0889},
    {29, "A-3", 0, 1800, 0.0792},
    // B's single set is poor at the bottom of its range (39 °C at 250 °C): below
    // 1.8113 mV (603.26 °C) the reference function is solved instead.
    {30, "B", 250, 603.2L, 1E-9},     {30, "B", 603.3L, 630.615L, 0.0269},
    {30, "B", 630.615L, 1820, 0.0286},
    {31, "E", -270, 0, 1.78},         {31, "E", 0, 1000, 0.0453},
};

TEST(ThermocoupleInverse, ErrorAgainstReferenceFunctionWithinPinnedBounds)
{
    for (const InverseRange& r : InverseRanges) {
        SCOPED_TRACE(std::string(r.type) + " from " + std::to_string(static_cast<double>(r.from)));
        Extended worst = 0, worstAt = r.from;
        const int steps = static_cast<int>(std::ceil((r.to - r.from) * 10));
        for (int i = 0; i <= steps; ++i) {
            const Extended t = i == steps ? r.to : r.from + i / 10.0L;
            const Result e = Reverse(r.code, {}, t, 0, RefHigh);
            ASSERT_EQ(e.status, StatusOk);
            const Result back = Direct(r.code, {}, e.value);
            ASSERT_EQ(back.status, StatusOk) << "at " << static_cast<double>(t);
            const Extended error = std::fabs(back.value - t);
            if (error > worst) {
                worst = error;
                worstAt = t;
            }
        }
        std::printf("inverse %-3s %9.3f..%9.3f °C: largest error %.6f °C at %.1f °C\n", r.type,
                    static_cast<double>(r.from), static_cast<double>(r.to),
                    static_cast<double>(worst), static_cast<double>(worstAt));
        EXPECT_LE(static_cast<double>(worst), r.bound);
    }
}

// ---------------------------------------------------------------------------
// Individual polynomials, codes 38..50: the NIST S and R functions of -50..1064.18 °C
// entered as a reference thermocouple's coefficients, padded with zeros to 12.

const std::vector<Extended> NistS = {
    0.000000000000E+00L, 0.540313308631E-02L, 0.125934289740E-04L, -0.232477968689E-07L,
    0.322028823036E-10L, -0.331465196389E-13L, 0.255744251786E-16L, -0.125068871393E-19L,
    0.271443176145E-23L, 0, 0, 0};
const std::vector<Extended> NistR = {
    0.000000000000E+00L, 0.528961729765E-02L, 0.139166589782E-04L, -0.238855693017E-07L,
    0.356916001063E-10L, -0.462347666298E-13L, 0.500777441034E-16L, -0.373105886191E-19L,
    0.157716482367E-22L, -0.281038625251E-26L, 0, 0};

// A reference thermocouple wired with reversed polarity: the characteristic falls.
std::vector<Extended> Negated(const std::vector<Extended>& c)
{
    std::vector<Extended> n;
    for (Extended v : c)
        n.push_back(-v);
    return n;
}
const std::vector<Extended> NistSReversed = Negated(NistS);

// The fixed-point map of the polynomial rule, as the characteristic defines it.
std::function<Extended(Extended)> PolynomialMap(const std::vector<Extended>& c, Extended e)
{
    return [c, e](Extended x) {
        Extended sum = 0;
        for (size_t i = 2; i < c.size(); ++i)
            sum += (c[i] / c[1]) * IntPower(static_cast<uint16_t>(i), x);
        return (e - c[0]) / c[1] - sum;
    };
}

bool PlainIterationConverges(const std::vector<Extended>& c, Extended e, Extended& t)
{
    return FixedPointIterate(PolynomialMap(c, e), 0, t);
}

struct PolynomialCase {
    const char* name;
    const std::vector<Extended>* coeffs;
    Extended t;
    bool plainConverges;  // whether the fixed-point iteration alone reaches t
};

const PolynomialCase PolynomialCases[] = {
    {"S 300", &NistS, 300, true},   {"S 600", &NistS, 600, true},
    {"S 1000", &NistS, 1000, false}, {"R 300", &NistR, 300, true},
    {"R 600", &NistR, 600, false},  {"R 1000", &NistR, 1000, false},
    {"S -50", &NistS, -50, true},   {"R 1064.18", &NistR, 1064.18L, false},
    {"S reversed 1000", &NistSReversed, 1000, false},
};

TEST(IndividualPolynomial, ReferenceThermocouplesConvertWhereTheIterationDiverges)
{
    for (const PolynomialCase& p : PolynomialCases) {
        SCOPED_TRACE(p.name);
        const Result e = Reverse(38, *p.coeffs, p.t);
        ASSERT_EQ(e.status, StatusOk);
        Extended plain = 0;
        EXPECT_EQ(PlainIterationConverges(*p.coeffs, e.value, plain), p.plainConverges);
        for (uint8_t code = 38; code <= 50; ++code) {
            const Result t = Direct(code, *p.coeffs, e.value);
            ASSERT_EQ(t.status, StatusOk) << static_cast<int>(code);
            EXPECT_NEAR(static_cast<double>(t.value), static_cast<double>(p.t), 0.001);
            // Where the plain iteration converges its result is kept unchanged.
            if (p.plainConverges) {
                EXPECT_EQ(t.value, plain);
            }
        }
    }
}

// A characteristic that turns over before reaching the EMF has no answer on the
// branch through 0 °C: the fallback must not pick a root past the turn.
TEST(IndividualPolynomial, NonMonotonicCharacteristicStillFails)
{
    // E = t − 0.03 t² + 0.0002 t³ rises to 9.6 at 21 °C, falls to −9.6 at 79 °C,
    // then rises again through 20 near 114 °C.
    const std::vector<Extended> turning = {0, 1, -0.03L, 0.0002L, 0, 0, 0, 0, 0, 0, 0, 0};
    Extended plain = 0;
    ASSERT_FALSE(PlainIterationConverges(turning, 20, plain));
    EXPECT_EQ(Direct(38, turning, 20).status, StatusCalcFailed);
    // Below the turn the branch is monotonic and the answer is found.
    const Result low = Direct(38, turning, 5);
    ASSERT_EQ(low.status, StatusOk);
    EXPECT_NEAR(static_cast<double>(low.value - 0.03L * low.value * low.value +
                                    0.0002L * low.value * low.value * low.value),
                5.0, 1E-4);
}

TEST(IndividualPolynomial, CoefficientChecks)
{
    std::vector<Extended> eleven(NistS.begin(), NistS.begin() + 11);
    std::vector<Extended> flat = NistS;
    flat[1] = 0;
    std::vector<Extended> big = NistS;
    big[11] = 1.00001E10L;
    std::vector<Extended> edge = NistS;
    edge[11] = -1E10L;
    std::vector<Extended> nan = NistS;
    nan[5] = NaN;
    const struct {
        const char* what;
        const std::vector<Extended>* c;
        int32_t direct, reverse;
    } cases[] = {
        {"eleven coefficients", &eleven, StatusCalcFailed, StatusCalcFailed},
        {"c1 = 0 fails the direct only", &flat, StatusCalcFailed, StatusOk},
        {"a coefficient beyond 1E10", &big, StatusCalcFailed, StatusCalcFailed},
        {"-1E10 is still allowed", &edge, StatusOk, StatusOk},
        {"a NaN coefficient", &nan, StatusCalcFailed, StatusCalcFailed},
    };
    // Near 0 °C, where even a coefficient of 1E10 at t^11 adds nothing measurable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Direct(38, *c.c, 5.4E-6L).status, c.direct);
        EXPECT_EQ(Reverse(38, *c.c, 0.001L).status, c.reverse);
    }
}

// ---------------------------------------------------------------------------
// Sensitivity tables, codes 54 and 55: 54 reads record 41 (type S, the type whose
// cold junction its measurement adds), 55 record 40; the pairs are in mV and the
// tables in µV/°C.

TEST(SensitivityTable, RecordAndScaleByCode)
{
    const struct {
        const char* what;
        uint8_t code;
        std::vector<Extended> pairs;
        Extended e;
        Extended expected;
    } cases[] = {
        {"54: S table, 11.5 µV/°C at 1000", 54, {10, 1000}, 10.0115L, 1001},
        {"55: B table, 9.1 µV/°C at 1000", 55, {10, 1000}, 10.0091L, 1001},
        {"54: nearest pair wins", 54, {2, 300, 10, 1000, 15, 1400}, 9.977L, 998},
        {"54: equal distances keep the earlier pair", 54, {9, 900, 11, 1100}, 10,
         900 + 1 / (0.001L * 11.2L)},
        {"54: midway between entries takes the lower", 54, {10, 1050}, 10.0115L, 1051},
        {"54: just above midway takes the upper", 54, {10, 1051}, 10.0118L, 1052},
        {"54: below the table takes the first entry", 54, {1, 100}, 1.0091L, 101},
        {"54: above the table takes the last entry", 54, {20, 1300}, 20.0121L, 1301},
        {"55: past the repeated end takes the last entry", 55, {15, 1600}, 15.0117L, 1601},
        {"54: an odd count ignores the last value", 54, {10, 1000, 99}, 10.0115L, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Direct(c.code, c.pairs, c.e);
        ASSERT_EQ(r.status, StatusOk);
        EXPECT_NEAR(static_cast<double>(r.value), static_cast<double>(c.expected), 1E-9);
    }
}

// A perfect type S thermocouple described by three pairs reads every temperature
// of 450..1050 °C within the table method's own error (type_s_table.h); read
// with the type B table of record 40 it is off by up to a hundred degrees.
TEST(SensitivityTable, ATypeSTableReadsTypeSThermocouplesWithinTheMethodsError)
{
    const auto table = kord4::test::TypeSTable();
    const std::vector<Extended> pairs(table.begin(), table.end());
    for (long double t : kord4::test::TypeSTestTemperatures()) {
        SCOPED_TRACE(static_cast<double>(t));
        const Result r = Direct(54, pairs, kord4::test::TypeSEmf(t));
        ASSERT_EQ(r.status, StatusOk);
        EXPECT_NEAR(static_cast<double>(r.value), static_cast<double>(t),
                    static_cast<double>(kord4::test::TypeSTableBound(t)));
    }
}

// ---------------------------------------------------------------------------
// Every rule refuses values that are not numbers, whether they come through the
// entry or straight from another routine.

TEST(SignalRules, NonFiniteInputsFail)
{
    const std::vector<Extended> threeNaN = {0, 0, NaN, 100, 8.138L, 200};
    const std::vector<Extended> lineInf = {4, Inf, 0, 100};
    const std::vector<Extended> pairsNaN = {NaN, 1000};
    const struct {
        const char* what;
        uint8_t code;
        std::vector<Extended> c;
        Extended x;
    } cases[] = {
        {"K NaN", 20, {}, NaN},        {"S +inf", 26, {}, Inf},
        {"B -inf", 30, {}, -Inf},      {"4-20 NaN", 33, {}, NaN},
        {"poly NaN", 38, NistS, NaN},  {"three points NaN", 51, ThreePoints, NaN},
        {"three points NaN coefficient", 51, threeNaN, 5},
        {"line inf coefficient", 56, lineInf, 12},
        {"sensitivity NaN pair", 55, pairsNaN, 10},
        {"sensitivity NaN EMF", 55, {10, 1000}, NaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Extended out = 0;
        EXPECT_FALSE(SignalDirect(c.code, c.c, c.x, 0, 100, out));
        EXPECT_EQ(Direct(c.code, c.c, c.x, 0, 100).status, StatusCalcFailed);
        if (c.code != 55) {
            EXPECT_FALSE(SignalReverse(c.code, c.c, c.x, 0, 100, out));
            EXPECT_EQ(Reverse(c.code, c.c, c.x, 0, 100).status, StatusCalcFailed);
        }
    }
    Extended out = 0;
    EXPECT_FALSE(SignalDirect(33, {}, 12, 0, NaN, out));
    EXPECT_FALSE(SignalReverse(20, {}, 100, 0, NaN, out));
}

TEST(SignalRules, CodesWithoutASignalRuleFail)
{
    for (int code : {0, 1, 19, 36, 37, 53, 57, 58, 255}) {
        SCOPED_TRACE(code);
        Extended out = 0;
        EXPECT_FALSE(SignalDirect(static_cast<uint8_t>(code), NistS, 1, 0, 1, out));
        EXPECT_FALSE(SignalReverse(static_cast<uint8_t>(code), NistS, 1, 0, 1, out));
    }
}

// Two threads converting with different coefficients never see each other's.
TEST(SignalRules, ConcurrentCallsKeepTheirOwnCoefficients)
{
    auto worker = [](const std::vector<Extended>* c, Extended t, bool* ok) {
        *ok = true;
        for (int i = 0; i < 300; ++i) {
            const Result e = Reverse(38, *c, t);
            const Result back = Direct(38, *c, e.value);
            if (e.status != StatusOk || back.status != StatusOk ||
                std::fabs(back.value - t) > 0.001L)
                *ok = false;
        }
    };
    bool okS = false, okR = false;
    std::thread a(worker, &NistS, 1000.0L, &okS);
    std::thread b(worker, &NistR, 600.0L, &okR);
    a.join();
    b.join();
    EXPECT_TRUE(okS);
    EXPECT_TRUE(okR);
}

}  // namespace

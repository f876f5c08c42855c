// The matched-pair check: fit, classes, difference errors and verdict, through
// the real conversions and the characteristic table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cp1251.h"
#include "nsh_u.h"
#include "pair_u.h"

namespace kord4 {
namespace {

using test::Cp1251;

const std::string Meets = "удовлетворяет заданному классу допуска/удовлетворяет классу ";
const std::string FailsButMeets = "не удовлетворяет заданному классу допуска/удовлетворяет классу ";
const std::string NoClass =
    "не удовлетворяет заданному классу допуска/не удовлетворяет ни одному классу допуска";
const std::string DifferenceMeets =
    "основная погрешность КТПР удовлетворяет заданным погрешностям";
const std::string DifferenceFails =
    "основная погрешность КТПР не удовлетворяет заданным погрешностям";

std::string Verdict(const std::string& first, const std::string& second, bool differenceMet)
{
    return Cp1251(first + "|" + second + "|" + (differenceMet ? DifferenceMeets : DifferenceFails));
}

// The arguments of one call, preset to a nominal Pt100 pair calibrated at 0 and
// 100 °C with an empty error table.
struct PairCall {
    uint8_t points = 2, code = 16, classA = 0, classB = 0, inPercent = 0;
    Extended rCable = 0;
    std::vector<Extended> tx, dT, dev;
    std::vector<Extended> input{100, 100, 0, 138.5055L, 138.5055L, 100};
    std::vector<Extended> output = std::vector<Extended>(12, -1);
    std::vector<Extended> output2;
    std::string verdict = "old";

    int32_t Run()
    {
        return ProtocolByPointsPair(points, code, classA, classB, inPercent, rCable, tx, dT, dev,
                                    input, output, output2, verdict);
    }
    void Table(std::vector<Extended> hot, std::vector<Extended> diff, Extended permitted)
    {
        tx = std::move(hot);
        dT = std::move(diff);
        dev.assign(tx.size(), permitted);
        output2.assign(tx.size(), -1);
    }
};

// A thermometer with R(t) = r0·(1 + a·t + b·t²).
Extended R(Extended r0, Extended a, Extended b, Extended t)
{
    return r0 * (1 + a * t + b * t * t);
}

constexpr Extended Pt100A = 3.9083E-3L, Pt100B = -5.775E-7L;

class PairTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitNshTable(); }
};

TEST_F(PairTest, ArgumentChecksWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void(PairCall&)> change;
    };
    const Case cases[] = {
        {"one point", [](PairCall& c) { c.points = 1; }},
        {"four points", [](PairCall& c) { c.points = 4; }},
        {"code 0", [](PairCall& c) { c.code = 0; }},
        {"code 20", [](PairCall& c) { c.code = 20; }},
        {"class A byte 3", [](PairCall& c) { c.classA = 3; }},
        {"class B byte 3", [](PairCall& c) { c.classB = 3; }},
        {"Input of 5", [](PairCall& c) { c.input.resize(5); }},
        {"Output of 11", [](PairCall& c) { c.output.resize(11); }},
        {"dT shorter than Tx", [](PairCall& c) { c.Table({50, 60}, {10, 10}, 1); c.dT.pop_back(); }},
        {"Output2 shorter than Tx",
         [](PairCall& c) { c.Table({50, 60}, {10, 10}, 1); c.output2.pop_back(); }},
        {"Dev shorter than Output2",
         [](PairCall& c) { c.Table({50, 60}, {10, 10}, 1); c.output2.push_back(0); }},
    };
    for (const Case& c : cases) {
        PairCall call;
        call.rCable = 0.5L;
        c.change(call);
        const std::vector<Extended> input = call.input, output = call.output,
                                    output2 = call.output2;
        EXPECT_EQ(call.Run(), StatusCalcFailed) << c.what;
        EXPECT_EQ(call.verdict, "") << c.what;
        EXPECT_EQ(call.input, input) << c.what;
        EXPECT_EQ(call.output, output) << c.what;
        EXPECT_EQ(call.output2, output2) << c.what;
    }
}

TEST_F(PairTest, NominalPt100FitsItsOwnCharacteristic)
{
    // The first point at exactly 0 °C is taken 1E-7 °C above it, which moves the
    // fitted R0 by about 4E-8 Ω.
    PairCall call;
    call.classB = 1;
    ASSERT_EQ(call.Run(), StatusOk);
    const std::vector<std::pair<size_t, Extended>> expected{
        {0, 100},       {1, 100}, {2, 0.058625L}, {3, 1.385055L}, {4, 1.385},  {5, 1.3845L},
        {6, 100},       {7, 100}, {8, 0.11725L},  {9, 1.385055L}, {10, 1.385}, {11, 1.384L},
    };
    for (const auto& [i, v] : expected)
        EXPECT_NEAR(static_cast<double>(call.output[i]), static_cast<double>(v), 1e-6)
            << "entry " << i;
    EXPECT_EQ(call.verdict, Verdict(Meets + "A", Meets + "A", true));
}

TEST_F(PairTest, R0LimitIsTheClassToleranceAtZeroInOhms)
{
    struct Case {
        uint8_t code, cls;
        Extended ohms;
    };
    const Case cases[] = {
        {16, 0, 0.15L * 100 * 3.9083E-3L},   // A: class A at 0 °C, 0.15 °C
        {16, 1, 0.3L * 100 * 3.9083E-3L},    // B
        {16, 2, 0.6L * 100 * 3.9083E-3L},    // C
        {4, 0, 0.15L * 100 * 4.28E-3L},      // 100М1
        {1, 2, 0.6L * 10 * 4.28E-3L},        // 10М1
        {13, 1, 0.3L * 500 * 3.969E-3L},     // 500П
        {19, 0, 0},                          // nickel has no class A
        {19, 1, 0},                          // nor B
        {19, 2, 0.6L * 100 * 5.4963E-3L},
        {16, 3, 0},
        {20, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(PairR0Limit(c.code, c.cls)), static_cast<double>(c.ohms),
                    1e-15)
            << "code " << int(c.code) << " class " << int(c.cls);
}

TEST_F(PairTest, ClassByR0ThenW100)
{
    struct Case {
        const char* what;
        uint8_t code;
        Extended r0, w100;
        uint8_t requested;
        std::string text;
    };
    const Case cases[] = {
        {"R0 within A", 16, 100.05L, 1.385055L, 0, Meets + "A"},
        {"R0 within B", 16, 100.1L, 1.385055L, 0, FailsButMeets + "B"},
        {"R0 within C, C asked", 16, 99.8L, 1.385055L, 2, Meets + "C"},
        {"R0 off every class", 16, 100.3L, 1.385055L, 2, NoClass},
        {"W100 between A and B", 16, 100, 1.3842L, 1, Meets + "B"},
        {"W100 below C", 16, 100, 1.383L, 2, NoClass},
        {"W100 stage starts where R0 stage ended", 16, 100.1L, 1.385L, 1, Meets + "B"},
        {"copper 100М1", 4, 100.05L, 1.428L, 0, Meets + "A"},
        {"copper 100М1 W100 1.4272", 4, 100, 1.4272L, 0, FailsButMeets + "B"},
        {"nickel reaches C only", 19, 100.01L, 1.6172L, 0, FailsButMeets + "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairCall call;
        call.code = c.code;
        call.classA = c.requested;
        // Thermometer 1 as in the case, thermometer 2 as nominal as the record.
        const Extended nominalR0 = Nsh(c.code).R0;
        call.input = {c.r0, nominalR0, 0, c.r0 * c.w100, nominalR0 * Nsh(c.code).W100Nominal, 100};
        ASSERT_EQ(call.Run(), StatusOk);
        EXPECT_NEAR(static_cast<double>(call.output[0]), static_cast<double>(c.r0), 1e-6);
        // The first point taken 1E-7 °C above 0 moves W100 by W100·A·1E-7.
        EXPECT_NEAR(static_cast<double>(call.output[3]), static_cast<double>(c.w100), 1e-8);
        EXPECT_EQ(call.output[2], PairR0Limit(c.code, c.requested));
        EXPECT_EQ(call.output[5], Nsh(c.code).W100Min[c.requested]);
        const std::string second = c.code == 19 ? FailsButMeets + "C" : Meets + "A";
        EXPECT_EQ(call.verdict, Verdict(c.text, second, true));
    }
}

// The error of one fitted thermometer against the nominal Pt100 above 0 °C,
// worked out here from the ideal two-point fit through (0, 100) and
// (100, 138.5055) with B = −5.65E-7, so A = (0.385055 + 0.00565)/100.
Extended TwoPointError(Extended t)
{
    const Extended b = -5.65E-7L, a = (0.385055L + 0.00565L) / 100;
    return (R(100, a, b, t) - R(100, Pt100A, Pt100B, t)) / (100 * (a + 2 * b * t));
}

TEST_F(PairTest, NominalPt100PairDifferenceErrors)
{
    // Two points: the pair's fixed B differs from the standard's, so the error
    // vanishes only at the calibration points 0 and 100 °C.
    // Tx, dT → error: 50, 50 → −0.00812; 100, 100 → 0; 150, 50 → 0.02508;
    // 200, 10 → 0.01003 °C.
    const std::vector<Extended> tx{50, 100, 150, 200}, dT{50, 100, 50, 10};
    struct Case {
        Extended permitted;
        bool met;
    };
    for (const Case& c : {Case{0.03L, true}, Case{0.02L, false}}) {
        PairCall call;
        call.Table(tx, dT, c.permitted);
        ASSERT_EQ(call.Run(), StatusOk);
        for (size_t j = 0; j < tx.size(); ++j) {
            const Extended expected = TwoPointError(tx[j]) - TwoPointError(tx[j] - dT[j]);
            EXPECT_NEAR(static_cast<double>(call.output2[j]), static_cast<double>(expected), 1e-6)
                << "Tx " << static_cast<double>(tx[j]);
        }
        EXPECT_NEAR(static_cast<double>(call.output2[0]), -0.00812, 1e-5);
        EXPECT_NEAR(static_cast<double>(call.output2[2]), 0.02508, 1e-5);
        EXPECT_EQ(call.verdict, Verdict(Meets + "A", Meets + "A", c.met));
    }

    // Three points: the fit finds the standard's own B and the errors vanish.
    PairCall three;
    three.points = 3;
    three.input = {100, 100, 0, 138.5055L, 138.5055L, 100, 175.856L, 175.856L, 200};
    three.Table(tx, dT, 1e-6L);
    ASSERT_EQ(three.Run(), StatusOk);
    for (size_t j = 0; j < tx.size(); ++j)
        EXPECT_NEAR(static_cast<double>(three.output2[j]), 0, 1e-6);
    EXPECT_NEAR(static_cast<double>(three.output[3]), 1.385055, 1e-8);
    EXPECT_EQ(three.verdict, Verdict(Meets + "A", Meets + "A", true));
}

TEST_F(PairTest, ThreePointsFitEachThermometersOwnCurvature)
{
    // Thermometer 2 has B = −6E-7 and is calibrated at 0, 200 and 100 °C, so its
    // W100 comes only from the third point's curvature: 1 + 0.39 − 0.006.
    const Extended r0 = 100.02L, a = 3.9E-3L, b = -6E-7L;
    const auto input = [&](Extended cable) {
        return std::vector<Extended>{100 + cable,
                                     R(r0, a, b, 0) + cable,
                                     0,
                                     R(100, Pt100A, Pt100B, 200) + cable,
                                     R(r0, a, b, 200) + cable,
                                     200,
                                     R(100, Pt100A, Pt100B, 100) + cable,
                                     R(r0, a, b, 100) + cable,
                                     100};
    };
    struct Case {
        const char* what;
        uint8_t points;
        Extended cable;
        size_t extra;  // values after the ninth
    };
    const Case cases[] = {
        {"three points", 3, 0, 0},
        {"three points with cable", 3, 0.5L, 0},
        // A longer array must get the third point corrected as well.
        {"three points with cable, longer Input", 3, 0.5L, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairCall call;
        call.points = c.points;
        call.classB = 1;
        call.rCable = c.cable;
        call.input = input(c.cable);
        call.input.insert(call.input.end(), c.extra, 7);
        ASSERT_EQ(call.Run(), StatusOk);
        EXPECT_NEAR(static_cast<double>(call.output[6]), static_cast<double>(r0), 1e-6);
        EXPECT_NEAR(static_cast<double>(call.output[9]), 1.384, 1e-8);
        EXPECT_NEAR(static_cast<double>(call.output[3]), 1.385055, 1e-8);
        const std::vector<Extended> corrected = input(0);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(static_cast<double>(call.input[i]), static_cast<double>(corrected[i]), 1e-15)
                << "entry " << i;
        for (size_t i = 9; i < call.input.size(); ++i)
            EXPECT_EQ(call.input[i], 7);
    }

    // The same data with two points use the fixed B and miss the curvature.
    PairCall two;
    two.input = input(0);
    ASSERT_EQ(two.Run(), StatusOk);
    EXPECT_GT(std::fabs(static_cast<double>(two.output[9]) - 1.384), 1e-4);
}

TEST_F(PairTest, CableIsSubtractedInPlaceOnEveryCall)
{
    struct Case {
        uint8_t points;
        size_t size;
        bool thirdCorrected;
    };
    const Case cases[] = {
        {2, 6, false},
        {2, 9, true},   // a nine-value array has always had its third point corrected
        {2, 12, false},
        {3, 9, true},
        {3, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.points) << " points, " << c.size << " values");
        PairCall call;
        call.points = c.points;
        call.rCable = 0.25L;
        call.input = {100.5L, 100.5L, 0, 139, 139, 100};
        call.input.resize(9, 0);
        call.input[6] = call.input[7] = 176.5L;
        call.input[8] = 200;
        call.input.resize(c.size, 1);
        const std::vector<Extended> before = call.input;
        ASSERT_EQ(call.Run(), StatusOk);
        ASSERT_EQ(call.Run(), StatusOk);
        for (size_t i = 0; i < c.size; ++i) {
            const bool corrected = i == 0 || i == 1 || i == 3 || i == 4 ||
                                   ((i == 6 || i == 7) && c.thirdCorrected);
            EXPECT_EQ(call.input[i], corrected ? before[i] - 0.5L : before[i]) << "entry " << i;
        }
    }
}

// Both points at 50 °C: the second is moved up by one step of 1E-7 °C, after which
// the fit through two equal resistances is R0 = R/(1 − B·t1·t2) and A = −B·(t1 + t2),
// with the pair's B of −5.65E-7 for platinum 1.385. Worked by hand:
// R0 = 119.4/(1 + 5.65E-7·50·50.0000001) = 119.4/1.00141250000282 = 119.2315853853 Ω,
// W100 = 1 + 100·A + 10000·B = 1 + 5.65E-12, so neither meets a class.
TEST_F(PairTest, EqualTemperaturesArePulledApart)
{
    PairCall call;
    call.input = {119.4L, 119.4L, 50, 119.4L, 119.4L, 50};
    ASSERT_EQ(call.Run(), StatusOk);
    for (size_t first : {0, 6}) {
        SCOPED_TRACE(first == 0 ? "thermometer 1" : "thermometer 2");
        EXPECT_NEAR(static_cast<double>(call.output[first]), 119.2315853853, 1e-7);
        EXPECT_NEAR(static_cast<double>(call.output[first + 3]), 1.0, 1e-9);
    }
    EXPECT_EQ(call.verdict, Verdict(NoClass, NoClass, true));
}

TEST_F(PairTest, InPercent)
{
    struct Case {
        const char* what;
        Extended tx, dT, permitted;
        Extended expected;
        bool met;
    };
    const Case cases[] = {
        // A zero difference has no relative error.
        {"dT 0", 50, 0, 100, NoValue, false},
        {"dT 0, permitted 9999", 50, 0, 9999, NoValue, true},
        {"dT 0, permitted -9999", 50, 0, -9999, NoValue, true},
        {"percent of dT", 150, 50, 0.06L, TwoPointError(150) - TwoPointError(100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairCall call;
        call.inPercent = 1;
        call.Table({c.tx}, {c.dT}, c.permitted);
        ASSERT_EQ(call.Run(), StatusOk);
        const Extended expected = c.dT == 0 ? c.expected : c.expected * 100 / c.dT;
        EXPECT_NEAR(static_cast<double>(call.output2[0]), static_cast<double>(expected), 1e-6);
        EXPECT_EQ(call.verdict, Verdict(Meets + "A", Meets + "A", c.met));
    }
}

TEST_F(PairTest, OnlyTheComputedDifferenceErrorsAreJudged)
{
    PairCall call;
    call.Table({100}, {100}, 1e-6L);
    // Entries beyond Tx keep what the caller left and do not decide the verdict.
    call.output2 = {-1, 5000, 5000};
    call.dev = {1e-6L, 0, 0};
    ASSERT_EQ(call.Run(), StatusOk);
    EXPECT_EQ(call.output2[1], 5000);
    EXPECT_EQ(call.verdict, Verdict(Meets + "A", Meets + "A", true));
}

TEST_F(PairTest, FailuresAnswerCalcFailedWithAnEmptyVerdict)
{
    struct Case {
        const char* what;
        std::function<void(PairCall&)> setup;
        bool outputCleared;
    };
    const Case cases[] = {
        {"three points, Input of 8",
         [](PairCall& c) { c.points = 3; c.input = {100, 100, 0, 138, 138, 100, 170, 170}; }, true},
        {"three points, entry out of bounds",
         [](PairCall& c) { c.points = 3; c.input = {100, 100, 0, 138, 138, 100, 170, 170, 2E10L}; },
         true},
        {"three points, entry not a number",
         [](PairCall& c) {
             c.points = 3;
             c.input = {100, 100, 0, 138, 138, 100, 170, 170,
                        std::numeric_limits<Extended>::quiet_NaN()};
         },
         true},
        {"three points, two equal temperatures (D = 0)",
         [](PairCall& c) { c.points = 3; c.input = {100, 100, 0, 138, 138, 100, 100.5L, 100.5L, 0}; },
         true},
        // R proportional to t: a = 0, and B = c/a would divide by zero.
        {"three points through R = 0 at 0 °C",
         [](PairCall& c) { c.points = 3; c.input = {1, 100, 10, 2, 138, 20, 3, 170, 30}; }, true},
        {"R0 = 0", [](PairCall& c) { c.input = {1, 100, 1, 2, 138, 2}; }, true},
        // 1E-7 °C no longer changes a temperature this large: no endless loop.
        {"equal temperatures beyond 1E12 °C",
         [](PairCall& c) { c.input = {100, 100, 1E13L, 100, 100, 1E13L}; }, true},
        // Constant resistance: A = B = 0, so R0·(A + 2·B·t) = 0 at every t.
        {"zero slope",
         [](PairCall& c) {
             c.code = 4;
             c.input = {100, 100, 10, 100, 100, 20};
             c.Table({50}, {10}, 1);
         },
         false},
        {"nominal resistance refused",
         [](PairCall& c) { c.Table({50, 5000}, {0, 0}, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairCall call;
        c.setup(call);
        EXPECT_EQ(call.Run(), StatusCalcFailed);
        EXPECT_EQ(call.verdict, "");
        if (c.outputCleared)
            EXPECT_EQ(call.output, std::vector<Extended>(12, 0));
        else
            EXPECT_NE(call.output[0], 0);
    }

    // The refused entry leaves the entries before it written.
    PairCall call;
    call.Table({50, 5000, 60}, {0, 0, 0}, 1);
    ASSERT_EQ(call.Run(), StatusCalcFailed);
    EXPECT_EQ(call.output2[0], 0);
    EXPECT_EQ(call.output2[1], -1);
    EXPECT_EQ(call.output2[2], -1);
}

}  // namespace
}  // namespace kord4

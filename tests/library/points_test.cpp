// Tolerance limits, the uncertainty budget and the verification of one sensor by
// its points, through the real conversions and the characteristic table.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cp1251.h"
#include "nsh_u.h"
#include "points_u.h"

namespace kord4 {
namespace {

using test::Cp1251;

const std::string Meets = "удовлетворяет заданному классу допуска/удовлетворяет классу ";
const std::string FailsButMeets = "не удовлетворяет заданному классу допуска/удовлетворяет классу ";
const std::string NoClass =
    "не удовлетворяет заданному классу допуска/не удовлетворяет ни одному классу допуска";

Extended Below(Extended x)
{
    return std::nextafter(x, -std::numeric_limits<Extended>::infinity());
}

Extended Above(Extended x)
{
    return std::nextafter(x, std::numeric_limits<Extended>::infinity());
}

class PointsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitNshTable(); }
};

// ---- Tolerance table --------------------------------------------------------

struct LimitCase {
    uint8_t code;
    uint8_t cls;
    Extended t;
    bool defined;
    Extended limit;  // read when defined
};

// Every end of every class range of every family, closed ends on and just past
// the end, "<" ends just below (first piece) and on (second piece) the boundary.
const LimitCase LimitCases[] = {
    // copper 1..8: no AA
    {1, 0, 0, false, 0},
    {4, 1, -50, true, 0.25L},
    {4, 1, Below(-50), false, 0},
    {4, 1, 120, true, 0.39L},
    {4, 1, Above(120), false, 0},
    {8, 2, -50, true, 0.55L},
    {8, 2, Below(-50), false, 0},
    {8, 2, 200, true, 1.3L},
    {8, 2, Above(200), false, 0},
    {1, 3, -180, true, 2.4L},
    {1, 3, Below(-180), false, 0},
    {1, 3, 200, true, 2.6L},
    {1, 3, Above(200), false, 0},
    // platinum 9..18
    {16, 0, 100, true, 0.27L},
    {16, 0, -50, true, 0.185L},
    {16, 0, Below(-50), false, 0},
    {16, 0, 250, true, 0.525L},
    {16, 0, Above(250), false, 0},
    {9, 1, -100, true, 0.35L},
    {9, 1, Below(-100), false, 0},
    {9, 1, 450, true, 1.05L},
    {9, 1, Above(450), false, 0},
    {18, 2, -196, true, 1.28L},
    {18, 2, Below(-196), false, 0},
    {18, 2, 660, true, 3.6L},
    {18, 2, Above(660), false, 0},
    {13, 3, -196, true, 2.56L},
    {13, 3, Below(-196), false, 0},
    {13, 3, 660, true, 7.2L},
    {13, 3, Above(660), false, 0},
    // nickel 19: class C only
    {19, 0, 0, false, 0},
    {19, 1, 0, false, 0},
    {19, 2, 0, false, 0},
    {19, 3, -60, true, 1.2L},
    {19, 3, Below(-60), false, 0},
    {19, 3, 180, true, 2.4L},
    {19, 3, Above(180), false, 0},
    // K
    {20, 0, -40, true, 1.5L},
    {20, 0, Below(-40), false, 0},
    {20, 0, Below(375), true, 1.5L},
    {20, 0, 375, true, 1.5L},
    {20, 0, 1300, true, 5.2L},
    {20, 0, 1300.5L, false, 0},
    {20, 0, Above(1300), false, 0},
    {20, 1, -40, true, 2.5L},
    {20, 1, Below(-40), false, 0},
    {20, 1, Below(333.4L), true, 2.5L},
    {20, 1, 333.4L, true, 2.5005L},
    {20, 1, 1300, true, 9.75L},
    {20, 1, Above(1300), false, 0},
    {20, 2, -250, true, 3.75L},
    {20, 2, Below(-250), false, 0},
    {20, 2, Below(-166.7L), true, 2.5005L},
    {20, 2, -166.7L, true, 2.5L},
    {20, 2, 40, true, 2.5L},
    {20, 2, Above(40), false, 0},
    {20, 3, 0, false, 0},
    // N: the K table
    {24, 0, 375, true, 1.5L},
    {24, 0, 1300, true, 5.2L},
    {24, 0, Above(1300), false, 0},
    {24, 1, 333.4L, true, 2.5005L},
    {24, 2, -250, true, 3.75L},
    {24, 2, Below(-250), false, 0},
    {24, 3, 0, false, 0},
    // L
    {21, 0, 0, false, 0},
    {21, 1, -40, true, 2.5L},
    {21, 1, Below(-40), false, 0},
    {21, 1, Below(300), true, 2.5L},
    {21, 1, 300, true, 2.2L},
    {21, 1, 800, true, 4.7L},
    {21, 1, Above(800), false, 0},
    {21, 2, -200, true, 3.5L},
    {21, 2, Below(-200), false, 0},
    {21, 2, Below(-100), true, 2.5L},
    {21, 2, -100, true, 2.5L},
    {21, 2, 100, true, 2.5L},
    {21, 2, Above(100), false, 0},
    // J: classes 1 and 2 only
    {22, 0, -40, true, 1.5L},
    {22, 0, Below(-40), false, 0},
    {22, 0, Below(375), true, 1.5L},
    {22, 0, 375, true, 1.5L},
    {22, 0, 750, true, 3.0L},
    {22, 0, Above(750), false, 0},
    {22, 1, -40, true, 2.5L},
    {22, 1, Below(333.4L), true, 2.5L},
    {22, 1, 333.4L, true, 2.5005L},
    {22, 1, 900, true, 6.75L},
    {22, 1, Above(900), false, 0},
    {22, 2, 0, false, 0},
    // T
    {23, 0, -40, true, 0.5L},
    {23, 0, Below(-40), false, 0},
    {23, 0, Below(125), true, 0.5L},
    {23, 0, 125, true, 0.5L},
    {23, 0, 350, true, 1.4L},
    {23, 0, Above(350), false, 0},
    {23, 1, -40, true, 1},
    {23, 1, Below(135), true, 1},
    {23, 1, 135, true, 1.0125L},
    {23, 1, 400, true, 3},
    {23, 1, Above(400), false, 0},
    {23, 2, -200, true, 3},
    {23, 2, Below(-200), false, 0},
    {23, 2, Below(-66), true, 0.99L},
    {23, 2, -66, true, 1},
    {23, 2, 40, true, 1},
    {23, 2, Above(40), false, 0},
    // R, S
    {25, 0, 0, true, 1},
    {25, 0, Below(0), false, 0},
    {25, 0, Below(1100), true, 1},
    {25, 0, 1100, true, 1},
    {25, 0, 1600, true, 2.5L},
    {25, 0, Above(1600), false, 0},
    {26, 1, 0, true, 1.5L},
    {26, 1, Below(0), false, 0},
    {26, 1, Below(600), true, 1.5L},
    {26, 1, 600, true, 1.5L},
    {26, 1, 1600, true, 4},
    {26, 1, Above(1600), false, 0},
    {26, 2, 1000, false, 0},
    //
    {27, 0, 1500, false, 0},
    {27, 1, 1000, true, 5},
    {27, 1, Below(1000), false, 0},
    {27, 1, 2500, true, 12.5L},
    {27, 1, Above(2500), false, 0},
    {28, 2, 1000, true, 7},
    {28, 2, Below(1000), false, 0},
    {29, 2, 2500, true, 17.5L},
    {29, 2, Above(2500), false, 0},
    // B
    {30, 0, 1000, false, 0},
    {30, 1, 600, true, 1.5L},
    {30, 1, Below(600), false, 0},
    {30, 1, 1800, true, 4.5L},
    {30, 1, Above(1800), false, 0},
    {30, 2, 600, true, 4},
    {30, 2, Below(600), false, 0},
    {30, 2, Below(800), true, 4},
    {30, 2, 800, true, 4},
    {30, 2, 1800, true, 9},
    {30, 2, Above(1800), false, 0},
    // E
    {31, 0, -40, true, 1.5L},
    {31, 0, Below(-40), false, 0},
    {31, 0, 375, true, 1.5L},
    {31, 0, 800, true, 3.2L},
    {31, 0, Above(800), false, 0},
    {31, 1, 333.4L, true, 2.5005L},
    {31, 1, 900, true, 6.75L},
    {31, 1, Above(900), false, 0},
    {31, 2, -200, true, 3},
    {31, 2, Below(-200), false, 0},
    {31, 2, Below(-166.7L), true, 2.5005L},
    {31, 2, -166.7L, true, 2.5L},
    {31, 2, 40, true, 2.5L},
    {31, 2, Above(40), false, 0},
    // codes without a table, class indices above 3, no number
    {0, 0, 0, false, 0},
    {36, 0, 0, false, 0},
    {255, 1, 0, false, 0},
    {16, 4, 0, false, 0},
    {20, 4, 0, false, 0},
    {16, 1, std::numeric_limits<Extended>::quiet_NaN(), false, 0},
};

TEST(ToleranceLimitTest, EveryRangeEdgeOfEveryFamily)
{
    for (const LimitCase& c : LimitCases) {
        SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " class " << int(c.cls)
                                          << " t " << static_cast<double>(c.t));
        Extended L = 0;
        // tRef, TLow, THigh are not read for codes 1..31.
        const int32_t status = ToleranceLimit(c.code, c.cls, L, c.t, 1e6L, 5, 5);
        if (c.defined) {
            EXPECT_EQ(status, StatusOk);
            EXPECT_NEAR(static_cast<double>(L), static_cast<double>(c.limit), 1e-12);
        } else {
            EXPECT_EQ(status, StatusCalcFailed);
            EXPECT_EQ(L, NoValue);
        }
    }
}

struct ReducedCase {
    uint8_t code;
    uint8_t cls;
    Extended t, tRef, tLow, tHigh;
    bool ok;
    Extended percent;
};

TEST(ToleranceLimitTest, UnifiedOutputsGiveTheReducedErrorForAnyClass)
{
    const ReducedCase cases[] = {
        {33, 0, 55, 50, 0, 100, true, 5},
        {32, 200, 45, 50, -100, 100, true, -2.5L},
        {34, 5, 50, 50, 0, 1, true, 0},
        {35, 9, 10, 0, 0, 400, true, 2.5L},
        {33, 0, 55, 50, 100, 100, false, 0},  // no span
        {33, 0, 55, 50, 100, 0, false, 0},    // reversed span
    };
    for (const ReducedCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " class " << int(c.cls));
        Extended L = 0;
        const int32_t status = ToleranceLimit(c.code, c.cls, L, c.t, c.tRef, c.tLow, c.tHigh);
        EXPECT_EQ(status, c.ok ? StatusOk : StatusCalcFailed);
        EXPECT_NEAR(static_cast<double>(L), static_cast<double>(c.ok ? c.percent : NoValue),
                    1e-15);
    }
}

// ---- Uncertainty budget -----------------------------------------------------

TEST(UncertaintyTest, InstrumentResistanceUncertaintyByR0)
{
    struct Case {
        Extended r0, r, u;
    };
    const Case cases[] = {
        {-1, 100, 0},
        {0, 100, 0},
        {Above(0), 1, 0.000646875000169L},
        {30, 35, 0.000646875000169L},
        {Above(30), 35, 0.001L + 1E-5L * 35},
        {300, 400, 0.005L},
        {Above(300), 400, 0.03L},
        {1000, 3000, 0.03L},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstrumentResistanceUncertainty(c.r0, c.r), c.u)
            << "R0 " << static_cast<double>(c.r0);
}

// A Pt100 under test at 100 °C in a thermostat (calibrator kind 1) beside a 25 Ω
// reference thermometer.
constexpr std::array<Extended, 12> BudgetPoint{
    138.5L,  // 0 R of the sensor, Ω
    100,     // 1 reference temperature
    99.9L,   // 2 previous reference temperature
    0.01L,   // 3 standard deviation of the sensor
    1,       // 4 calibrator kind
    0.02L,   // 5 calibrator gradient
    0.03L,   // 6 second calibrator contribution
    0.04L,   // 7 expanded uncertainty of the reference
    25,      // 8 R0 of the reference, Ω
    0.005L,  // 9 half-width of a further reference contribution
    35,      // 10 R of the reference, Ω
    0.006L,  // 11 standard deviation of the reference
};

// The budget worked by hand:
// reference: w = |99.9 − 100|/(2·√3) = 0.0288675134594813
//   X_ref = 25·(0.003985 − 2·5.8E-7·100) = 0.096725 Ω/°C
//   u(R) for R0 = 25 Ω: 0.000646875000169 Ω, v = u(R)/(3·X_ref) = 0.00222925820683725
//   U_ref² = 0.006² + w² + (0.04/2)² + v² + (0.005/√3)² = 0.00128263625881942
// sensor: X = 100·(3.9083E-3 − 2·5.775E-7·100) = 0.37928 Ω/°C
//   u(R) for R0 = 100 Ω: 0.001 + 1E-5·138.5 = 0.002385 Ω, u(R)/(3·X) = 0.00209607677705126
//   a = 0.02/√3, b = 0.03/√3
//   U_s² = 0.01² + 0.00209607677705126² + a² + b² = 0.000537726871188627
// expanded: 2·√(U_ref² + U_s²) = 0.0853314275049479 °C
TEST_F(PointsTest, UncertaintyBudgetWorkedByHand)
{
    EXPECT_NEAR(static_cast<double>(PointUncertainty(36, BudgetPoint)),
                std::sqrt(0.00128263625881942), 1e-9);
    EXPECT_NEAR(static_cast<double>(PointUncertainty(16, BudgetPoint)),
                std::sqrt(0.000537726871188627), 1e-9);

    std::array<Extended, 3> out{};
    std::string verdict;
    ASSERT_EQ(ProtocolByPointsRTD(1, 16, 0, BudgetPoint, out, verdict), StatusOk);
    EXPECT_NEAR(static_cast<double>(out[2]), 0.0853314275049479, 1e-9);
}

TEST_F(PointsTest, UncertaintyDependsOnTheCalibratorKind)
{
    struct Case {
        const char* what;
        uint8_t code;
        Extended kind;
        Extended referenceR0;
        Extended expected;
    };
    const Case cases[] = {
        // A fixed-point cell's own uncertainty replaces the reference budget and
        // the calibrator terms of the sensor vanish.
        {"cell 5, reference", 36, 5, 25, 0.015L},
        {"cell 6.9, reference", 36, 6.9L, 25, 0.015L},
        {"cell 5, sensor", 16, 5, 25, 0.0102173155894928L},
        // The zero point keeps the reference budget but drops the calibrator terms.
        {"zero point, sensor", 16, 7, 25, 0.0102173155894928L},
        {"zero point, reference", 36, 7, 25, 0.0358139115263806L},
        {"kind 7.5 counts as 7", 16, 7.5L, 25, 0.0102173155894928L},
        // No reference R0: its resistance term is left out instead of dividing by 0.
        {"no reference R0", 36, 1, 0, 0.0357444634407438L},
        {"thermocouple code", 20, 1, 25, 0},
        {"kind not a number", 16, std::numeric_limits<Extended>::quiet_NaN(), 25,
         0.0231889385524354L},
    };
    for (const Case& c : cases) {
        std::array<Extended, 12> p = BudgetPoint;
        p[4] = c.kind;
        p[8] = c.referenceR0;
        EXPECT_NEAR(static_cast<double>(PointUncertainty(c.code, p)),
                    static_cast<double>(c.expected), 1e-9)
            << c.what;
    }
    EXPECT_EQ(PointUncertainty(16, std::span(BudgetPoint).first(11)), 0) << "short point";
}

// The slope X = R0·(A + 2·B·t) of a W100 1.426 copper sensor is its line's R0·A at
// every temperature: at −50 °C 0.426 Ω/°C, where the borrowed 1.428 B once made it
// 0.4322 Ω/°C. 100М2 at −50 °C reads 78.70 Ω: u(R) = 0.001 + 1E-5·78.70 Ω, and
//   U_s² = 0.01² + (u(R)/(3·0.426))² + (0.02² + 0.03²)/3.
TEST_F(PointsTest, Copper1426UncertaintyTakesTheSlopeOfItsLine)
{
    std::array<Extended, 12> p = BudgetPoint;
    p[0] = 78.70L;
    p[1] = -50;
    EXPECT_NEAR(static_cast<double>(PointUncertainty(8, p)), 0.023136302994761052, 1e-12);
}

// ---- Class decision ---------------------------------------------------------

TEST(ClassDecisionTest, ExactLimitPassesOnlyResistanceThermometers)
{
    // Binary-exact values so that deviation + uncertainty equals the limit.
    EXPECT_TRUE(PointPassesRTD(0.25L, 0.5L, 0.75L));
    EXPECT_TRUE(PointPassesRTD(-0.25L, 0.5L, 0.75L));
    EXPECT_FALSE(PointPassesRTD(0.25L, Above(0.5L), 0.75L));
    EXPECT_FALSE(PointPassesRTD(-0.25L, Above(0.5L), 0.75L));
    EXPECT_FALSE(PointPassesRTD(0, 0, NoValue));
    EXPECT_FALSE(PointPassesRTD(NoValue, 0, 1e6L));

    EXPECT_FALSE(PointPassesTC(0.75L, 0.75L));
    EXPECT_FALSE(PointPassesTC(-0.75L, 0.75L));
    EXPECT_TRUE(PointPassesTC(Below(0.75L), 0.75L));
    EXPECT_FALSE(PointPassesTC(0, NoValue));
    EXPECT_FALSE(PointPassesTC(NoValue, 1e6L));

    EXPECT_FALSE(PointPassesSignal(0.25L, 0.25L));
    EXPECT_TRUE(PointPassesSignal(-0.125L, 0.25L));
    EXPECT_FALSE(PointPassesSignal(NoValue, 1e6L));
}

TEST(ClassDecisionTest, AchievedClassIsTheFirstEveryPointPasses)
{
    struct Case {
        const char* what;
        std::vector<std::vector<bool>> passes;  // per point, per class
        int expected;
    };
    const Case cases[] = {
        {"all pass the tightest", {{1, 1, 1}, {1, 1, 1}}, 0},
        {"one point looser", {{1, 1, 1}, {0, 1, 1}}, 1},
        // A looser class is never given back: point 1 passes class 0 but not 2.
        {"never goes back", {{0, 0, 1}, {1, 0, 0}}, 3},
        {"none", {{0, 0, 0}, {1, 1, 1}}, 3},
        {"last point decides", {{1, 1, 1}, {1, 1, 1}, {0, 0, 1}}, 2},
    };
    for (const Case& c : cases) {
        const int a = AchievedClass(c.passes.size(), 3, [&](size_t i, int j) {
            return static_cast<bool>(c.passes[i][static_cast<size_t>(j)]);
        });
        EXPECT_EQ(a, c.expected) << c.what;
    }
}

// ---- The three routines -----------------------------------------------------

// The verdict cases are worked out by hand, apart from the library: the sensor's
// signal from the standard's equation at the temperature it reads, the expected
// temperature by the standard's inverse function, the class limit by its formula.

// One point of a resistance thermometer, compared in a fixed-point cell whose
// expanded uncertainty is 0.035 °C.
std::array<Extended, 12> CellPoint(Extended resistance, Extended tRef)
{
    return {resistance, tRef, tRef, 0, 5, 0, 0.035L, 0, 0, 0, 0, 0};
}

// A resistance point and the three outputs it must give.
struct RtdPoint {
    Extended resistance, tRef;
    Extended deviation;  // sensor temperature − reference
    Extended limit;      // of the requested class at tRef, NoValue where it is not defined
    Extended expanded;   // 2·√(uRef² + uSensor²)
};

struct RtdVerdictCase {
    const char* what;
    uint8_t code, cls;
    std::vector<RtdPoint> points;
    std::string verdict;
};

// Resistances of ГОСТ 6651-2009: Pt100 R = 100·(1 + A·t + B·t² + C·(t − 100)·t³ below
// 0 °C) with A = 3.9083E-3, B = −5.775E-7, C = −4.183E-12; 100М R = 100·(1 + 4.28E-3·t)
// above 0 °C; 100Н R = 100·(1 + 5.4963E-3·t + 6.7556E-6·t²) up to 100 °C. Back to
// temperature: the root of the quadratic above 0 °C (the linear form for copper), the
// standard's inverse polynomial in W − 1 below (255.819, 9.1455, −2.92363, 1.7909), which
// puts −100.6 °C at −100.6002325. Limits: AA 0.1 + 0.0017·|t|, A 0.15 + 0.002·|t|,
// B 0.3 + 0.005·|t|, C 0.6 + 0.01·|t|. Expanded uncertainty: the cell's 0.035/2 and the
// instrument's u(R) = 0.001 + 1E-5·R over 3·R0·(A + 2·B·t), e.g. at 138.5244639 Ω and
// 100 °C: 0.0023852/(3·0.37928) = 0.0020963, U = 2·√(0.0175² + 0.0020963²) = 0.0352502.
TEST_F(PointsTest, ResistanceThermometerVerdicts)
{
    const RtdVerdictCase cases[] = {
        {"Pt100 0.05 above at 100 °C, AA asked", 16, 0,
         {{138.5244638556L, 100, 0.0499999999L, 0.27L, 0.0352502164L}}, Meets + "AA"},
        {"Pt100 0.05 above at 100 °C, C asked", 16, 3,
         {{138.5244638556L, 100, 0.0499999999L, 1.6L, 0.0352502164L}}, Meets + "AA"},
        {"Pt100 0.3 above at 100 °C", 16, 0,
         {{138.6192788025L, 100, 0.3L, 0.27L, 0.0352504147L}}, FailsButMeets + "A"},
        {"the worst point decides", 16, 1,
         {{100, 0, 0, 0.15L, 0.0351658730L}, {138.6192788025L, 100, 0.3L, 0.35L, 0.0352504147L}},
         Meets + "A"},
        {"below the reference, B", 16, 2,
         {{60.0126207518L, -100, -0.6002324895L, 0.8L, 0.0351002614L}}, Meets + "B"},
        {"AA not defined at 300 °C", 16, 0,
         {{212.0515L, 300, 0, NoValue, 0.0354839945L}}, FailsButMeets + "A"},
        {"copper never reaches AA", 4, 0, {{121.4L, 50, 0, NoValue, 0.0351744966L}},
         FailsButMeets + "A"},
        {"copper A asked", 4, 1, {{121.4L, 50, 0, 0.25L, 0.0351744966L}}, Meets + "A"},
        {"nickel has class C only", 19, 3, {{129.1704L, 50, 0, 1.1L, 0.0350874304L}}, Meets + "C"},
        {"10 °C off", 16, 3, {{142.292525L, 100, 10, 1.6L, 0.0352581552L}}, NoClass},
    };
    for (const RtdVerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Extended> in;
        for (const RtdPoint& p : c.points) {
            const auto point = CellPoint(p.resistance, p.tRef);
            in.insert(in.end(), point.begin(), point.end());
        }
        std::vector<Extended> out(3 * c.points.size(), -1);
        std::string verdict = "old";
        ASSERT_EQ(ProtocolByPointsRTD(static_cast<uint8_t>(c.points.size()), c.code, c.cls, in,
                                      out, verdict),
                  StatusOk);
        EXPECT_EQ(verdict, Cp1251(c.verdict));
        for (size_t i = 0; i < c.points.size(); ++i) {
            SCOPED_TRACE(i);
            const RtdPoint& p = c.points[i];
            EXPECT_NEAR(static_cast<double>(out[3 * i]), static_cast<double>(p.deviation), 1e-9);
            EXPECT_NEAR(static_cast<double>(out[3 * i + 1]), static_cast<double>(p.limit), 1e-12);
            EXPECT_NEAR(static_cast<double>(out[3 * i + 2]), static_cast<double>(p.expanded), 1e-10);
        }
    }
}

// A thermocouple point and the outputs it must give.
struct TcPoint {
    Extended emf, tRef;
    Extended temperature;  // of the sensor, by the type's inverse approximation
    Extended limit;        // of the requested class at tRef, NoValue where it is not defined
    Extended nominal;      // the reference function at tRef
};

struct TcVerdictCase {
    const char* what;
    uint8_t code, cls;
    std::vector<TcPoint> points;
    std::string verdict;
};

// EMF of IEC 60584-1 (the NIST ITS-90 reference functions, K with its exponential term
// above 0 °C) at the temperature the sensor reads; its temperature by the type's
// inverse approximation (K above 8.138 mV, J and S above their thresholds, T above
// 0 mV: a power series in E; K below: a series in ln(E + 6.9)), which carries the
// approximation's own error (K at 500.5 °C reads 500.4944). Limits: K class 1
// 1.5 below 375 °C, 0.004·|t| above; class 3 0.015·|t| below −166.7 °C; T class 1
// 0.5; S class 2 1.5 below 600 °C, 0.0025·|t| above.
TEST_F(PointsTest, ThermocoupleVerdicts)
{
    const TcVerdictCase cases[] = {
        {"K 0.5 above at 500 °C", 20, 2,
         {{20.66560074L, 500, 500.4943693598L, NoValue, 20.64428639L}}, Meets + "1"},
        {"K 2 above at 100 °C", 20, 0,
         {{4.178935948L, 100, 102.018959638L, 1.5L, 4.0962302187L}}, FailsButMeets + "2"},
        {"K 0.5 above at -200.5 °C", 20, 2,
         {{-5.891403592L, -200.5L, -200.0464912458L, 3.0075L, -5.8990097643L}}, Meets + "3"},
        {"K at 1300 °C", 20, 0,
         {{52.410274713L, 1300, 1300.0044525752L, 5.2L, 52.4102747133L}}, Meets + "1"},
        {"K at 1300.5 °C", 20, 2,
         {{52.427738669L, 1300.5L, 1300.5043561006L, NoValue, 52.4277386688L}}, NoClass},
        {"J at -100 °C", 22, 1,
         {{-4.63252368L, -100, -99.9877570307L, NoValue, -4.6325236797L}}, NoClass},
        {"J at 800 °C reaches class 2 only", 22, 0,
         {{45.494394256L, 800, 799.9797935051L, NoValue, 45.4943942559L}}, FailsButMeets + "2"},
        {"T 0.3 above at 100 °C", 23, 0,
         {{4.292557377L, 100, 100.3216985429L, 0.5L, 4.2785186158L}}, Meets + "1"},
        {"S two points", 26, 1,
         {{2.323041916L, 300, 300.0303099025L, 1.5L, 2.3230419156L},
          {9.592867715L, 1000, 1000.4826789111L, 2.5L, 9.5870976569L}},
         Meets + "1"},
    };
    for (const TcVerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Extended> in;
        for (const TcPoint& p : c.points) {
            in.push_back(p.emf);
            in.push_back(p.tRef);
        }
        std::vector<Extended> out(5 * c.points.size(), -1);
        std::string verdict = "old";
        ASSERT_EQ(ProtocolByPointsTC(static_cast<uint8_t>(c.points.size()), c.code, c.cls, in,
                                     out, verdict),
                  StatusOk);
        EXPECT_EQ(verdict, Cp1251(c.verdict));
        for (size_t i = 0; i < c.points.size(); ++i) {
            SCOPED_TRACE(i);
            const TcPoint& p = c.points[i];
            const auto o = std::span(out).subspan(5 * i, 5);
            EXPECT_NEAR(static_cast<double>(o[3]), static_cast<double>(p.temperature), 1e-8);
            EXPECT_NEAR(static_cast<double>(o[0]), static_cast<double>(p.temperature - p.tRef), 1e-8);
            EXPECT_NEAR(static_cast<double>(o[1]), static_cast<double>(p.limit), 1e-12);
            EXPECT_NEAR(static_cast<double>(o[2]), static_cast<double>(p.nominal), 1e-9);
            EXPECT_NEAR(static_cast<double>(o[4]), static_cast<double>(p.emf - p.nominal), 1e-9);
        }
    }
}

TEST_F(PointsTest, ThermocoupleNominalEmfIsTheReferenceFunction)
{
    const std::array<Extended, 2> in{41.3L, 1000};
    std::array<Extended, 5> out{};
    std::string verdict;
    ASSERT_EQ(ProtocolByPointsTC(1, 20, 0, in, out, verdict), StatusOk);
    EXPECT_NEAR(static_cast<double>(out[2]), 41.276, 0.0005);
    EXPECT_NEAR(static_cast<double>(out[4]), 0.024, 0.0005);
}

struct SignalCase {
    const char* what;
    uint8_t code, cls;
    Extended tLow, tHigh;
    std::vector<std::array<Extended, 2>> points;  // current, reference temperature
    std::vector<Extended> reduced;               // expected reduced errors, %
    Extended accuracy;                           // of the requested class, %
    std::string verdict;
};

TEST_F(PointsTest, UnifiedOutputVerdicts)
{
    const SignalCase cases[] = {
        {"4-20 exact", 33, 5, 0, 100, {{4, 0}, {12, 50}}, {0, 0}, 2, Meets + "0.10 %."},
        {"4-20 0.3 %", 33, 0, 0, 100, {{4, 0}, {12.048L, 50}}, {0, 0.3L}, 0.1L,
         FailsButMeets + "0.50 %."},
        {"4-20 0.2 % first", 33, 2, 0, 100, {{12.032L, 50}, {4, 0}}, {0.2L, 0}, 0.5L,
         Meets + "0.25 %."},
        {"0-20 1.4 %", 34, 3, 0, 100, {{0, 0}, {10.28L, 50}}, {0, 1.4L}, 1,
         FailsButMeets + "1.50 %."},
        {"0-5 10 %", 32, 5, 0, 100, {{0, 0}, {3, 50}}, {0, 10}, 2, NoClass + "."},
        {"0-5 over -50..150", 32, 1, -50, 150, {{1.25L, 0}, {2.5L, 50}}, {0, 0}, 0.25L,
         Meets + "0.10 %."},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Extended> in;
        for (const auto& p : c.points)
            in.insert(in.end(), p.begin(), p.end());
        std::vector<Extended> out(2 * c.points.size(), -1);
        std::string verdict = "old";
        ASSERT_EQ(ProtocolByPointsSignal(static_cast<uint8_t>(c.points.size()), c.code, c.cls,
                                         c.tLow, c.tHigh, in, out, verdict),
                  StatusOk);
        EXPECT_EQ(verdict, Cp1251(c.verdict));
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(out[2 * i]), static_cast<double>(c.reduced[i]), 1e-9);
            EXPECT_EQ(out[2 * i + 1], c.accuracy);
        }
    }
}

// An open circuit or a missing reading (NoValue) must never pass a class, least
// of all at a reference near 0 °C where a reading taken as 0 °C would look perfect.
TEST_F(PointsTest, FailedConversionPassesNoClass)
{
    struct Case {
        const char* what;
        Extended reading;
    };
    const Case readings[] = {{"NoValue", NoValue}, {"open circuit", 1E6L}};
    for (const Case& r : readings) {
        SCOPED_TRACE(r.what);
        std::string verdict;

        const auto rtdIn = CellPoint(r.reading, 0);
        std::array<Extended, 3> rtdOut{};
        ASSERT_EQ(ProtocolByPointsRTD(1, 16, 3, rtdIn, rtdOut, verdict), StatusOk);
        EXPECT_EQ(rtdOut[0], NoValue);
        EXPECT_EQ(verdict, Cp1251(NoClass));

        const std::array<Extended, 2> tcIn{r.reading, 0};
        std::array<Extended, 5> tcOut{};
        ASSERT_EQ(ProtocolByPointsTC(1, 20, 2, tcIn, tcOut, verdict), StatusOk);
        EXPECT_EQ(tcOut[0], NoValue);
        EXPECT_EQ(tcOut[3], NoValue);
        EXPECT_EQ(verdict, Cp1251(NoClass));

        // The zero of a 4-20 mA output: a good point at 100 °C beside it.
        const std::array<Extended, 4> signalIn{r.reading, 0, 20, 100};
        std::array<Extended, 4> signalOut{};
        ASSERT_EQ(ProtocolByPointsSignal(2, 33, 5, 0, 100, signalIn, signalOut, verdict),
                  StatusOk);
        EXPECT_EQ(signalOut[0], NoValue);
        EXPECT_EQ(signalOut[2], 0);
        EXPECT_EQ(verdict, Cp1251(NoClass + "."));
    }
}

TEST_F(PointsTest, ArgumentChecksWriteNothing)
{
    using Call = std::function<int32_t(std::span<Extended>, std::string&)>;
    const std::vector<Extended> in(40, 0);
    const auto rtd = [&](uint8_t points, uint8_t code, uint8_t cls, size_t inSize,
                         size_t outSize) -> Call {
        return [=, &in](std::span<Extended> out, std::string& v) {
            return ProtocolByPointsRTD(points, code, cls, std::span(in).first(inSize),
                                       out.first(outSize), v);
        };
    };
    const auto tc = [&](uint8_t points, uint8_t code, uint8_t cls, size_t inSize,
                        size_t outSize) -> Call {
        return [=, &in](std::span<Extended> out, std::string& v) {
            return ProtocolByPointsTC(points, code, cls, std::span(in).first(inSize),
                                      out.first(outSize), v);
        };
    };
    const auto signal = [&](uint8_t points, uint8_t code, uint8_t cls, Extended tLow,
                            Extended tHigh, size_t inSize, size_t outSize) -> Call {
        return [=, &in](std::span<Extended> out, std::string& v) {
            return ProtocolByPointsSignal(points, code, cls, tLow, tHigh,
                                          std::span(in).first(inSize), out.first(outSize), v);
        };
    };
    struct Case {
        const char* what;
        Call call;
    };
    const Case cases[] = {
        {"RTD no points", rtd(0, 16, 0, 12, 3)},
        {"RTD code 0", rtd(1, 0, 0, 12, 3)},
        {"RTD code 20", rtd(1, 20, 0, 12, 3)},
        {"RTD class 4", rtd(1, 16, 4, 12, 3)},
        {"RTD short In", rtd(2, 16, 0, 23, 6)},
        {"RTD short Out", rtd(2, 16, 0, 24, 5)},
        {"TC no points", tc(0, 20, 0, 2, 5)},
        {"TC code 19", tc(1, 19, 0, 2, 5)},
        {"TC code 32", tc(1, 32, 0, 2, 5)},
        {"TC class 3", tc(1, 20, 3, 2, 5)},
        {"TC short In", tc(2, 20, 0, 3, 10)},
        {"TC short Out", tc(2, 20, 0, 4, 9)},
        {"Signal one point", signal(1, 33, 0, 0, 100, 2, 2)},
        {"Signal code 31", signal(2, 31, 0, 0, 100, 4, 4)},
        {"Signal code 35", signal(2, 35, 0, 0, 100, 4, 4)},
        {"Signal class 6", signal(2, 33, 6, 0, 100, 4, 4)},
        {"Signal THigh = TLow", signal(2, 33, 0, 100, 100, 4, 4)},
        {"Signal THigh < TLow", signal(2, 33, 0, 100, 0, 4, 4)},
        {"Signal short In", signal(2, 33, 0, 0, 100, 3, 4)},
        {"Signal short Out", signal(2, 33, 0, 0, 100, 4, 3)},
    };
    for (const Case& c : cases) {
        std::vector<Extended> out(12, 123);
        std::string verdict = "old";
        EXPECT_EQ(c.call(out, verdict), StatusCalcFailed) << c.what;
        EXPECT_EQ(verdict, "") << c.what;
        EXPECT_EQ(out, std::vector<Extended>(12, 123)) << c.what;
    }
}

}  // namespace
}  // namespace kord4

// The measurement against the instrument simulator on a pseudo-terminal:
// scripted step sums in, step values, scheme results, internal temperature and
// corrected references out. Expected values were worked out by hand from the
// formulas and the published characteristics (IEC 60751 for Pt100, IEC 60584-1
// for type K, the cold-junction cubics and inverse approximations of the
// characteristic table), not by running the library.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "adccfg_u.h"
#include "device_measure.h"
#include "device_u.h"
#include "instrument_sim.h"
#include "nsh_u.h"

using namespace kord4;
using kord4::sim::Fault;
using kord4::sim::InstrumentSimulator;

namespace {

constexpr Extended None = NoValue;

// The instrument's parameters 0..17 as the simulator holds them: resistors 16,
// 100, 1000, 50 Ohm; reference voltages 1200 and 2000 mV; the internal sensor
// (1000 Ohm at 0 °C, 1000 Ohm in series, 2.5 V supply and reference); per-°C
// coefficients chosen as powers of two so that the corrected values are exact.
constexpr Extended Params[ParamCount] = {
    16, 100, 1000, 50, 1200, 2000, 1000, 1000, 2.5,
    0x1p-10L, 0x1p-9L, 0x1p-6L, 0x1p-7L, 0x1p-5L, 0x1p-4L, 2.5, 0, 12345};

// Internal-temperature step sums (8 readings averaged; ground at 1000) for
// sensor temperatures of about 20.0, 21.0, 21.1, 21.2, 22.0 and 25.0 °C.
const std::vector<int32_t> Sensor20 = {557042842, 1073749824, 8000};
const std::vector<int32_t> Sensor21 = {558006403, 1073749824, 8000};
const std::vector<int32_t> Sensor21_1 = {558102545, 1073749824, 8000};
const std::vector<int32_t> Sensor21_2 = {558198648, 1073749824, 8000};
const std::vector<int32_t> Sensor22 = {558966077, 1073749824, 8000};
const std::vector<int32_t> Sensor25 = {561822024, 1073749824, 8000};
// Reference voltage equal to ground: the divider has no denominator.
const std::vector<int32_t> SensorDead = {5000, 8000, 8000};
// Divider output equal to the supply: P8 - x = 0.
const std::vector<int32_t> SensorAtSupply = {1073749824, 1073749824, 8000};

Extended Value(const Real6& r)
{
    return FromReal6(r);
}

void ExpectNear(const Real6& actual, Extended expected, Extended tolerance, const char* what)
{
    if (expected == None) {
        EXPECT_EQ(Value(actual), None) << what;
        return;
    }
    EXPECT_NEAR(static_cast<double>(Value(actual)), static_cast<double>(expected),
                static_cast<double>(tolerance))
        << what;
}

class Measurement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.SetCOMN(sim.PortName().c_str()), StatusOk);
        device.ReplyTimeoutMs = 1000;
        device.ResultTimeoutMs = 2000;
    }

    // Loads the parameters into the simulator and initialises from it.
    void Initialise(const Extended (&params)[ParamCount] = Params)
    {
        for (int no = 0; no < ParamCount; ++no)
            sim.SetParameter(static_cast<uint8_t>(no), 0, params[no]);
        ASSERT_EQ(device.Initialize(), StatusOk);
    }

    // All six steps used, averaging 1, step 0 on the 100 Ohm resistor (Rref 100).
    static TADCCfg SixSteps(uint8_t resistor = 1)
    {
        TADCCfg cfg;
        const uint8_t r[] = {resistor};
        cfg.SetSupportingResistor(r);
        return cfg;
    }

    InstrumentSimulator sim;
    TDevice device;
};

// ---- step values -------------------------------------------------------------

TEST_F(Measurement, SumsAreDividedByTheAveragingCount)
{
    TADCCfg cfg;
    const uint8_t averages[] = {8, 8, 8, 253, 1, 3};
    ASSERT_EQ(cfg.SetAmountAverage(averages), StatusOk);
    sim.SetStepSums({1000, -8, 1001, 2147483647, -2147483647 - 1, 7});
    Real6 values[6];
    ASSERT_EQ(device.Measure(cfg, values), StatusOk);
    const Extended expected[6] = {125, -1, 125.125L, 2147483647.0L / 253, -2147483648.0L,
                                  7.0L / 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(static_cast<double>(Value(values[i])), static_cast<double>(expected[i]),
                    std::fabs(static_cast<double>(expected[i])) * 1e-11)
            << "step " << i;
    // The instrument got the configuration's own block.
    std::array<uint8_t, AdcBlockMaxLength> block{};
    uint16_t length = 0;
    cfg.BuildBlock(block, length);
    EXPECT_EQ(sim.LastAdcBlock(), std::vector<uint8_t>(block.begin(), block.begin() + length));
}

TEST_F(Measurement, UnusedStepsAreNotWritten)
{
    TADCCfg cfg;
    const uint8_t flags[] = {1, 0, 1, 0, 0, 0};
    ASSERT_EQ(cfg.SetUseMeasureStep(flags), StatusOk);
    sim.SetStepSums({11, 22});
    const Real6 marker = MakeReal6(-77);
    Real6 values[6] = {marker, marker, marker, marker, marker, marker};
    ASSERT_EQ(device.Measure(cfg, values), StatusOk);
    EXPECT_EQ(sim.LastAdcBlock().size(), 1u + 2 * 9 + 2);
    const Extended expected[6] = {11, -77, 22, -77, -77, -77};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Value(values[i]), expected[i]) << "step " << i;
}

TEST_F(Measurement, AveragingOverNoReadingIsRefusedBeforeAnyExchange)
{
    Initialise();
    const int before = sim.Measurements();
    struct Case {
        const char* name;
        std::array<uint8_t, 6> flags;
        int32_t status;
    } cases[] = {
        {"step 4 used with averaging 0", {1, 1, 1, 1, 1, 1}, StatusBadArgument},
        {"step 4 not used", {1, 1, 1, 1, 0, 1}, StatusOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADCCfg cfg = SixSteps();
        ASSERT_EQ(cfg.SetUseMeasureStep(c.flags), StatusOk);
        const uint8_t averages[] = {255, 255, 255, 255, 0};
        ASSERT_EQ(cfg.SetAmountAverage(averages), StatusOk);
        Real6 value, temp;
        sim.SetStepSums({2, 1});
        const int measured = sim.Measurements();
        EXPECT_EQ(device.GetMeasureValue(cfg, 7, 0, {}, {}, {}, {}, value, temp), c.status);
        if (c.status != StatusOk) {
            EXPECT_EQ(sim.Measurements(), measured);
            EXPECT_EQ(Value(value), None);
            EXPECT_EQ(Value(temp), None);
        }
    }
    EXPECT_EQ(sim.Measurements(), before + 1);
}

// ---- the schemes -----------------------------------------------------------------

struct SchemeCase {
    const char* name;
    uint8_t scheme;
    uint8_t code;
    std::vector<int32_t> sums;  // steps 0..5
    Extended value;
    Extended temp;
    Extended tempTolerance = 1e-9L;
    std::vector<Extended> coeffs = {};
    Extended tLow = 0, tHigh = 1, rShunt = 0;
};

// Thermocouple sums: a Pt100 cold junction of 109.73466 Ohm (25.0000097 °C) on
// steps 0..2 and 3.096 mV on steps 3..5 (Uref 2000 mV).
const std::vector<int32_t> Junction25 = {10973466, 10000000, 0, 3096, 2000000, 0};
// EMF of the cold junction at 25.0000097 °C by the cubics of K, S and E.
constexpr Extended EcjK = 1.00024097295936L;
constexpr Extended EcjS = 0.14266834337627L;
constexpr Extended EcjE = 1.49520496574119L;
// E(t) = 0.04 t, as twelve polynomial coefficients and as three points.
const std::vector<Extended> Linear12 = {0, 0.04L, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<Extended> Linear3Points = {0, 0, 4, 100, 8, 200};
// Current and voltage sums: (V0 - V2) / (V1 - V2) = 0.6.
const std::vector<int32_t> Ratio06 = {700000, 1100000, 100000, 0, 0, 0};

// Rref 100 Ohm (parameter 1), Uref 2000 mV (parameter 5), no correction.
const SchemeCase SchemeCases[] = {
    {"1: Pt100 at 100 °C", 1, 16, {1485055, 1100000, 100000, 100000, 0, 0}, 138.5055L, 100, 1e-6L},
    {"2: four-wire, Pt100 at 0 °C", 2, 16, {1200000, 60000, 1000000, 100000, 10000, 0}, 100, 0},
    {"3: 10M1 at 0 °C", 3, 1, {100000, 1000000, 0, 0, 0, 0}, 10, 0},
    // The type K inverse approximation reads 4.096241 mV as 100.0156 °C.
    {"4: type K, cold junction at 25 °C", 4, 20, Junction25, EcjK + 3.096L, 100.0155993966L, 1e-6L},
    {"5: type K, 4.09623 mV", 5, 20, {0, 0, 0, 409623, 200000000, 0}, 4.09623L, 100.0153336553L, 1e-6L},
    {"6: 4-20 mA over 100 Ohm", 6, 33, Ratio06, 12, 50, 1e-9L, {}, 0, 100, 100},
    {"7: voltage in both results", 7, 0, Ratio06, 1200, 1200},
    {"8: code 36, Pt100 polynomial", 8, 36, {1385055, 1000000, 0, 0, 0, 0}, 138.5055L, 100, 1e-4L,
     {100, 3.9083E-3L, -5.775E-7L, 0}},
    {"8: code 37 at the triple point", 8, 37, {1000000, 1000000, 0, 0, 0, 0}, 100, 0.01L, 1e-5L,
     {100, 0, 0, 0, 0, 0}},
    {"8: code 16 has no temperature", 8, 16, {1385055, 1000000, 0, 0, 0, 0}, 138.5055L, None},
    {"9: code 38, no cold junction", 9, 38, {0, 0, 0, 4000, 2000000, 0}, 4, 100, 1e-6L, Linear12},
    {"9: code 51, no cold junction", 9, 51, {0, 0, 0, 4000, 2000000, 0}, 4, 100, 1e-4L, Linear3Points},
    {"9: code 39, type K junction", 9, 39, Junction25, EcjK + 3.096L, (EcjK + 3.096L) / 0.04L, 1e-4L,
     Linear12},
    {"9: code 50, type E junction", 9, 50, Junction25, EcjE + 3.096L, (EcjE + 3.096L) / 0.04L, 1e-4L,
     Linear12},
    {"9: code 52, type S junction", 9, 52, Junction25, EcjS + 3.096L, (EcjS + 3.096L) / 0.04L, 1e-4L,
     Linear3Points},
    // A single calibration pair at the measured EMF: the temperature is its own.
    {"9: code 54, type S junction", 9, 54, Junction25, EcjS + 3.096L, 1000, 1e-6L,
     {EcjS + 3.096L, 1000}},
    {"9: code 53 is not a reference thermocouple", 9, 53, Junction25, None, None},
    {"9: code 20 is not a reference thermocouple", 9, 20, Junction25, None, None},
    {"10: unified output whatever the code", 10, 1, Ratio06, 12, 50, 1e-9L, {4, 20, 0, 100}, 0, 100, 100},
    {"12: reversed current", 12, 33, Ratio06, -12, -100, 1e-9L, {}, 0, 100, 100},
    {"13: reversed voltage", 13, 0, Ratio06, -1200, -1200},
    {"0: not a scheme", 0, 16, Ratio06, None, None},
    {"11: not a scheme", 11, 16, Ratio06, None, None},
    {"14: not a scheme", 14, 16, Ratio06, None, None},
    {"255: not a scheme", 255, 16, Ratio06, None, None},

    // Zero denominators: both results NoValue.
    {"1: V1 = V3", 1, 16, {5, 7, 0, 7, 0, 0}, None, None},
    {"2: V2 = V5", 2, 16, {5, 7, 3, 0, 0, 3}, None, None},
    {"3: V1 = V3", 3, 16, {5, 7, 0, 7, 0, 0}, None, None},
    {"4: V1 = V2", 4, 20, {10973466, 9, 9, 3096, 2000000, 0}, None, None},
    {"4: V4 = V5", 4, 20, {10973466, 10000000, 0, 3096, 9, 9}, None, None},
    {"5: V4 = V5", 5, 20, {0, 0, 0, 3096, 9, 9}, None, None},
    {"6: V1 = V2", 6, 33, {5, 9, 9, 0, 0, 0}, None, None, 0, {}, 0, 100, 100},
    {"6: RShunt 0", 6, 33, Ratio06, None, None, 0, {}, 0, 100, 0},
    {"7: V1 = V2", 7, 0, {5, 9, 9, 0, 0, 0}, None, None},
    {"8: V1 = V3", 8, 36, {5, 7, 0, 7, 0, 0}, None, None},
    {"9: code 38, V4 = V5", 9, 38, {0, 0, 0, 4000, 9, 9}, None, None, 0, Linear12},
    {"9: code 39, V1 = V2", 9, 39, {10973466, 9, 9, 3096, 2000000, 0}, None, None, 0, Linear12},
    {"10: RShunt 0", 10, 1, Ratio06, None, None, 0, {4, 20, 0, 100}, 0, 100, 0},
    {"12: RShunt 0", 12, 33, Ratio06, None, None, 0, {}, 0, 100, 0},
    {"13: V1 = V2", 13, 0, {5, 9, 9, 0, 0, 0}, None, None},

    // Conversions that fail.
    {"1: code 0 keeps R", 1, 0, {1485055, 1100000, 100000, 100000, 0, 0}, 138.5055L, None},
    {"4: 400 mV beyond type K keeps E", 4, 20, {10973466, 10000000, 0, 400000, 2000000, 0},
     EcjK + 400, None},
    {"4: cold junction of 2000 Ohm", 4, 20, {20000000, 1000000, 0, 3096, 2000000, 0}, None, None},
    {"4: code 53 has no cold-junction EMF", 4, 53, Junction25, None, None},
    {"10: coefficients refused keep I", 10, 1, Ratio06, 12, None, 0, {4, 4, 0, 100}, 0, 100, 100},
};

TEST_F(Measurement, SchemeTable)
{
    Initialise();
    for (const auto& c : SchemeCases) {
        SCOPED_TRACE(c.name);
        TADCCfg cfg = SixSteps();
        sim.SetStepSums(c.sums);
        const int measured = sim.Measurements();
        Real6 value, temp;
        ASSERT_EQ(device.GetMeasureValue(cfg, c.scheme, c.code, MakeReal6(c.tLow),
                                         MakeReal6(c.tHigh), MakeReal6(c.rShunt), c.coeffs, value,
                                         temp),
                  StatusOk);
        // The measurement is made whatever the scheme then makes of it.
        EXPECT_EQ(sim.Measurements(), measured + 1);
        ExpectNear(value, c.value, std::fabs(c.value) * 1e-11L + 1e-12L, "Value");
        ExpectNear(temp, c.temp, c.tempTolerance, "Temp");
    }
}

TEST_F(Measurement, ReferenceFollowsStepZerosResistor)
{
    Initialise();
    struct Case {
        const char* name;
        uint8_t scheme;
        std::array<uint8_t, 6> flags;
        uint8_t resistor;
        std::vector<int32_t> sums;  // by used step
        Extended value;
    } cases[] = {
        {"16 Ohm", 1, {1, 1, 1, 1, 1, 1}, 0, {1000, 1000, 0, 0}, 16},
        {"1000 Ohm", 1, {1, 1, 1, 1, 1, 1}, 2, {1000, 1000, 0, 0}, 1000},
        {"external 50 Ohm", 1, {1, 1, 1, 1, 1, 1}, 3, {1000, 1000, 0, 0}, 50},
        // Step 0 unused: its resistor still picks Rref, and V0 reads 0.
        {"step 0 unused", 1, {0, 1, 1, 1, 0, 0}, 2, {1000000, -500000, 0}, 500},
        // The idle measurement: scheme 2 over step 0 alone has V2 = V5 = 0.
        {"idle measurement", 2, {1, 0, 0, 0, 0, 0}, 0, {12345}, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADCCfg cfg = SixSteps(c.resistor);
        ASSERT_EQ(cfg.SetUseMeasureStep(c.flags), StatusOk);
        sim.SetStepSums(c.sums);
        Real6 value, temp;
        ASSERT_EQ(device.GetMeasureValue(cfg, c.scheme, 0, {}, {}, {}, {}, value, temp), StatusOk);
        EXPECT_EQ(Value(value), c.value);
        EXPECT_EQ(Value(temp), None);
    }
}

TEST_F(Measurement, ResistorCodeBeyondTheTableHasNoReference)
{
    Initialise();
    // Only a pack can carry a resistor code above 3.
    auto tokens = std::string("|1|1|1|1|1|1|6|6|0|0|0|9|0|0|1|1|1|");
    TADCCfg cfg;
    for (int i = 1; i < 6; ++i)
        tokens += "0|0|0|0|0|0|1|1|1|";
    tokens += "255|0|";  // checksum made afresh
    ASSERT_EQ(cfg.SetPack(tokens), StatusOk);
    ASSERT_EQ(cfg.Steps[0].SupportingResistor, 9);
    struct Case {
        uint8_t scheme;
        uint8_t code;
        std::vector<int32_t> sums;
        Extended value;
    } cases[] = {
        {1, 16, {1485055, 1100000, 100000, 100000, 0, 0}, None},
        {2, 16, {1200000, 60000, 1000000, 100000, 10000, 0}, None},
        {8, 36, {1385055, 1000000, 0, 0, 0, 0}, None},
        {4, 20, Junction25, None},
        {9, 39, Junction25, None},
        // Schemes without Rref are unaffected.
        {5, 20, {0, 0, 0, 409623, 200000000, 0}, 4.09623L},
        {7, 0, Ratio06, 1200},
        {9, 38, {0, 0, 0, 4000, 2000000, 0}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << int(c.scheme) << " code " << int(c.code));
        sim.SetStepSums(c.sums);
        Real6 value, temp;
        ASSERT_EQ(device.GetMeasureValue(cfg, c.scheme, c.code, {}, MakeReal6(1), {}, Linear12,
                                         value, temp),
                  StatusOk);
        ExpectNear(value, c.value, 1e-9L, "Value");
        if (c.value == None) {
            EXPECT_EQ(Value(temp), None);
        }
    }
}

TEST_F(Measurement, WithoutInitialisationTheReferencesAreZero)
{
    TADCCfg cfg = SixSteps();
    struct Case {
        uint8_t scheme;
        uint8_t code;
        Extended value, temp;
    } cases[] = {
        // R = 0: Pt100 by its polynomial in W - 1 = -1:
        // -255.819 + 9.1455 + 2.92363 + 1.7909.
        {1, 16, 0, -241.95897L},
        {7, 0, 0, 0},
        {6, 33, 0, -25},  // I = 0 on a 4-20 mA range of 0..100 °C
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.scheme));
        sim.SetStepSums({1485055, 1100000, 100000, 100000, 0, 0});
        Real6 value, temp;
        ASSERT_EQ(device.GetMeasureValue(cfg, c.scheme, c.code, {}, MakeReal6(100), MakeReal6(100),
                                         {}, value, temp),
                  StatusOk);
        EXPECT_EQ(Value(value), c.value);
        ExpectNear(temp, c.temp, 1e-9L, "Temp");
    }
}

TEST_F(Measurement, ResultBeyondTheRealRangeIsNoValue)
{
    Extended params[ParamCount];
    std::copy(std::begin(Params), std::end(Params), params);
    params[5] = 1E37L;  // Uref: the voltage below then exceeds the Real6 range
    Initialise(params);
    TADCCfg cfg = SixSteps();
    sim.SetStepSums({1073741824, 1, 0, 0, 0, 0});
    Real6 value, temp;
    ASSERT_EQ(device.GetMeasureValue(cfg, 7, 0, {}, {}, {}, {}, value, temp), StatusOk);
    EXPECT_EQ(Value(value), None);
    EXPECT_EQ(Value(temp), None);
}

TEST_F(Measurement, ExchangeFailures)
{
    Initialise();
    device.ReplyTimeoutMs = 200;
    device.ResultTimeoutMs = 200;
    struct Case {
        Fault fault;
        int32_t status;  // 0: any non-zero status
    } cases[] = {
        {Fault::WrongValueCount, StatusDeviceRefused},
        {Fault::ShortData, StatusDeviceRefused},
        {Fault::OtherNumber, StatusWrongDevice},
        {Fault::Silence, 0},
        // A sum changed on the line is no value, however believable.
        {Fault::CorruptResultData, StatusChecksumError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sim::FaultName(c.fault)));
        sim.SetFault(c.fault);
        sim.SetStepSums(Ratio06);
        TADCCfg cfg = SixSteps();
        Real6 value = MakeReal6(1), temp = MakeReal6(1);
        const int32_t status = device.GetMeasureValue(cfg, 7, 0, {}, {}, {}, {}, value, temp);
        if (c.status != 0)
            EXPECT_EQ(status, c.status);
        else
            EXPECT_NE(status, StatusOk);
        EXPECT_EQ(Value(value), None);
        EXPECT_EQ(Value(temp), None);
    }
}

// ---- internal temperature and correction ---------------------------------------------

TEST(InternalTemperature, OutlierIsDropped)
{
    struct Case {
        std::array<Extended, 3> samples;
        Extended expected;
    } cases[] = {
        {{21.0L, 21.2L, 25.0L}, 21.1L},  // mean 22.4, 25.0 farthest
        {{25.0L, 21.0L, 21.2L}, 21.1L},
        {{20.0L, 21.0L, 22.0L}, 21.5L},  // 20 and 22 equally far: the first goes
        {{22.0L, 21.0L, 20.0L}, 20.5L},
        {{20.0L, 20.0L, 20.0L}, 20.0L},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(MeanWithoutOutlier(c.samples)),
                    static_cast<double>(c.expected), 1e-15);
}

TEST_F(Measurement, InternalTemperature)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> samples;
        Extended p6, p16;
        Extended expected;
        int measurements;
    } cases[] = {
        {"21.0, 21.2, 25.0", {Sensor21, Sensor21_2, Sensor25}, 1000, 0, 21.1L, 3},
        {"20.0, 21.0, 22.0", {Sensor20, Sensor21, Sensor22}, 1000, 0, 21.5L, 3},
        {"no sensor (parameter 6 = 0)", {}, 0, 0, 20, 0},
        {"sensor switched off", {Sensor25, Sensor25, Sensor25}, 1000, 1, 20, 3},
        {"switch 1.9 truncates to 1", {Sensor25, Sensor25, Sensor25}, 1000, 1.9L, 20, 3},
        {"dead divider in the second sample", {Sensor25, SensorDead}, 1000, 0, 20, 2},
        {"divider at its supply", {SensorAtSupply}, 1000, 0, 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Extended params[ParamCount];
        std::copy(std::begin(Params), std::end(Params), params);
        params[6] = c.p6;
        params[16] = c.p16;
        Initialise(params);
        // Exactly the measurements expected, so none is left over for the next case.
        for (const auto& sums : c.samples)
            sim.QueueStepSums(sums);
        sim.SetStepSums({});
        const int before = sim.Measurements();
        Real6 t;
        ASSERT_EQ(device.GetTemperature(t), StatusOk);
        EXPECT_NEAR(static_cast<double>(Value(t)), static_cast<double>(c.expected), 1e-5);
        EXPECT_EQ(sim.Measurements() - before, c.measurements);
        // The fixed configuration: steps 0..2 on inputs 2, 3 and 5.
        if (c.measurements > 0) {
            const auto block = sim.LastAdcBlock();
            ASSERT_EQ(block.size(), 1u + 3 * 9 + 2);
            EXPECT_EQ(block[0], 3);
            EXPECT_EQ(block[1 + 5], 2);
            EXPECT_EQ(block[10 + 5], 3);
            EXPECT_EQ(block[19 + 5], 5);
        }
    }
}

TEST_F(Measurement, CorrectionStartsFromTheValuesEveryTime)
{
    Initialise();
    // 21.1 °C: each reference moves by its coefficient times 1.1 °C.
    const Extended expected[CorrectedParamCount] = {
        16 + 0x1p-10L * 1.1L,   100 + 0x1p-9L * 1.1L,  1000 + 0x1p-6L * 1.1L,
        50 + 0x1p-7L * 1.1L,    1200 + 0x1p-5L * 1.1L, 2000 + 0x1p-4L * 1.1L};
    std::array<Real6, CorrectedParamCount> first{};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (int i = 0; i < 3; ++i)
            sim.QueueStepSums(Sensor21_1);
        ASSERT_EQ(device.Correction(), StatusOk);
        for (int k = 0; k < CorrectedParamCount; ++k) {
            Real6 v;
            ASSERT_EQ(device.GetCorrectParamValue(static_cast<uint8_t>(k), v), StatusOk);
            EXPECT_NEAR(static_cast<double>(Value(v)), static_cast<double>(expected[k]), 1e-6)
                << k;
            if (pass == 0)
                first[k] = v;
            else
                EXPECT_EQ(v, first[k]) << "a second correction moved parameter " << k;
            Real6 raw;
            ASSERT_EQ(device.GetParamValue(static_cast<uint8_t>(k), raw), StatusOk);
            EXPECT_EQ(Value(raw), Params[k]);
        }
    }
}

TEST_F(Measurement, CorrectionWithoutSensorRestoresTheValues)
{
    Initialise();
    for (int i = 0; i < 3; ++i)
        sim.QueueStepSums(Sensor25);
    ASSERT_EQ(device.Correction(), StatusOk);
    Real6 moved;
    ASSERT_EQ(device.GetCorrectParamValue(1, moved), StatusOk);
    ASSERT_NE(Value(moved), Params[1]);

    // The sensor's R0 gone from the table (a re-initialisation would reset the
    // corrected values itself and hide what the correction does).
    device.ParamTable[6].Rec.Value = MakeReal6(0);
    const int before = sim.Measurements();
    ASSERT_EQ(device.Correction(), StatusOk);
    EXPECT_EQ(sim.Measurements(), before);
    for (int k = 0; k < CorrectedParamCount; ++k) {
        Real6 v;
        ASSERT_EQ(device.GetCorrectParamValue(static_cast<uint8_t>(k), v), StatusOk);
        EXPECT_EQ(Value(v), Params[k]) << k;
    }
}

TEST_F(Measurement, FailedTemperatureChangesNothing)
{
    Initialise();
    device.ReplyTimeoutMs = 200;
    device.ResultTimeoutMs = 200;
    for (int i = 0; i < 3; ++i)
        sim.QueueStepSums(Sensor25);
    ASSERT_EQ(device.Correction(), StatusOk);
    std::array<Real6, CorrectedParamCount> before{};
    for (int k = 0; k < CorrectedParamCount; ++k)
        device.GetCorrectParamValue(static_cast<uint8_t>(k), before[k]);

    sim.SetFault(Fault::WrongValueCount);
    const Real6 marker = MakeReal6(-5);
    Real6 t = marker;
    EXPECT_EQ(device.GetTemperature(t), StatusDeviceRefused);
    EXPECT_EQ(t, marker);
    EXPECT_EQ(device.Correction(), StatusDeviceRefused);
    for (int k = 0; k < CorrectedParamCount; ++k) {
        Real6 v;
        device.GetCorrectParamValue(static_cast<uint8_t>(k), v);
        EXPECT_EQ(v, before[k]) << k;
    }
}

// ---- end to end ------------------------------------------------------------------------

// Initialise, correct at an internal temperature of 21.1 °C, then measure a
// Pt100 (scheme 3) and a type K thermocouple with its cold junction on the
// instrument's Pt100 at 25 °C (scheme 4), both at 100.00 °C. The sums were made
// with the corrected references (Rref 100.0021484, Uref 2000.06875 mV), the
// IEC 60751 Pt100 curve and the IEC 60584-1 type K reference function:
// R(100 °C) = 138.5055 Ohm, R(25 °C) = 109.7346563 Ohm,
// E(100 °C) - E(25 °C) = 4.0962302 - 1.0002424 = 3.0959879 mV.
TEST_F(Measurement, EndToEndPt100AndTypeK)
{
    Initialise();
    for (int i = 0; i < 3; ++i)
        sim.QueueStepSums(Sensor21_1);
    ASSERT_EQ(device.Correction(), StatusOk);

    TADCCfg pt100 = SixSteps();
    const uint8_t fourSteps[] = {1, 1, 1, 1, 0, 0};
    ASSERT_EQ(pt100.SetUseMeasureStep(fourSteps), StatusOk);
    sim.SetStepSums({1487160531, 1073742824, 1000, 1000});
    Real6 value, temp;
    ASSERT_EQ(device.GetMeasureValue(pt100, 3, 16, {}, {}, {}, {}, value, temp), StatusOk);
    EXPECT_NEAR(static_cast<double>(Value(value)), 138.5055, 1e-6);
    EXPECT_NEAR(static_cast<double>(Value(temp)), 100.00, 0.01);

    TADCCfg typeK = SixSteps();
    sim.SetStepSums({1178241586, 1073741824, 0, 1662089, 1073741824, 0});
    ASSERT_EQ(device.GetMeasureValue(typeK, 4, 20, {}, {}, {}, {}, value, temp), StatusOk);
    // E = cubic(25.0000001 °C) + 3.0959879 mV = 4.0962290 mV.
    EXPECT_NEAR(static_cast<double>(Value(value)), 4.096229017525, 1e-8);
    // The characteristic's inverse approximation reads the reference EMF of
    // 100 °C as 100.0153 °C; that is the characteristic's own deviation, the
    // measurement chain adds nothing to it.
    EXPECT_NEAR(static_cast<double>(Value(temp)), 100.015309862, 1e-4);
    EXPECT_NEAR(static_cast<double>(Value(temp)), 100.00, 0.02);
}

}  // namespace

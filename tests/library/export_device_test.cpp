// The instrument through libkord4.so, against the simulator on a pseudo-terminal:
// the program's own sequence of calls (connection, initialisation, correction,
// a channel measured with a configuration from a pack string, parameters, EEPROM,
// a new instrument number), and the protocol's statuses passed on unchanged.
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "export_real6.h"
#include "global_u.h"
#include "instrument_sim.h"
#include "kord4.h"

namespace {

using kord4::sim::Fault;
using kord4::sim::InstrumentSimulator;

// Resistance by scheme 1 on channel 3 (code 2): steps 0..3 measure the sensor
// and the 100-ohm reference resistor (voltage inputs 0 and 1) with the current
// forward and reversed (current code 2, polarity bit 3); gain x8, 25 Hz, 40 ms
// pause, 4 skipped readings, no averaging.
constexpr const char* ChannelPack =
    "|1|1|1|1|0|0|4|6|31|27|2|0|2|0|8|4|1|31|27|2|0|2|1|8|4|1|31|27|2|0|10|0|8|4|1|31|27|2|0|10|"
    "1|8|4|1|31|27|2|0|2|0|8|4|1|31|27|2|0|2|0|8|4|1|218|1|";

// The instrument's sensor constants for a sensor ratio W of exactly 1: the
// divider gives x = P15 = 1, Rt = P7·x/(P8 − x) = 1000 = P6.
constexpr int32_t SensorSums[3] = {8000, 8000, 0};  // eight readings averaged

class ExportDevice : public ::testing::Test {
protected:
    InstrumentSimulator sim;
    DeviceHandle dev = KORD_Device_Create();
    AdcCfgHandle cfg = KORD_ADCCfg_Create();

    void SetUp() override
    {
        ASSERT_EQ(KORD_Device_SetTieParameters(dev, sim.PortName().c_str(), 9600, 1), StatusOk);
    }
    void TearDown() override
    {
        EXPECT_EQ(KORD_ADCCfg_Free(&cfg), StatusOk);
        EXPECT_EQ(KORD_Device_Free(&dev), StatusOk);
    }

    // Reference resistors 0..3, value 4, Uref, sensor constants, coefficients,
    // switch and serial number, as a calibrated instrument holds them.
    void LoadInstrument()
    {
        const long double values[16] = {100,   1000, 10000, 15,    1.25L, 2.5L,  1000,  1000,
                                        2,     0.001L, 0.002L, 0.003L, 0.004L, 0.005L, 0.006L, 1};
        for (uint8_t n = 0; n < 16; ++n)
            sim.SetParameter(n, 45000 + n, values[n]);
        sim.SetParameter(16, 45016, 0);
        sim.SetParameter(17, 45017, 123456);
    }

    long double Param(uint8_t n, bool corrected = false)
    {
        Real6 v{};
        const int32_t s = corrected ? KORD_Device_GetCorrectParamValue(dev, n, &v)
                                    : KORD_Device_GetParamValue(dev, n, &v);
        EXPECT_EQ(s, StatusOk);
        return Val(v);
    }
};

TEST_F(ExportDevice, ConnectionSetTogether)
{
    char name[KORD_TEXT_BUFFER_SIZE];
    char* p = name;
    uint16_t baud = 0;
    uint8_t number = 0;
    ASSERT_EQ(KORD_Device_GetCOMN(dev, &p), StatusOk);
    EXPECT_EQ(std::string(name), sim.PortName());
    EXPECT_EQ(KORD_Device_GetBaudRate(dev, &baud), StatusOk);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(KORD_Device_GetNumber(dev, &number), StatusOk);
    EXPECT_EQ(number, 1);

    // The program's connection probe: parameter 17, the serial number.
    sim.SetParameter(17, 7, 123456);
    ParamRecord rec{};
    ASSERT_EQ(KORD_Device_ReadParameter(dev, 17, &rec), StatusOk);
    EXPECT_EQ(rec.Code, 7.0);
    EXPECT_EQ(Val(rec.Value), 123456.0L);
}

TEST_F(ExportDevice, InitializeReadsTheParameterTable)
{
    LoadInstrument();
    ASSERT_EQ(KORD_Device_Initialize(dev), StatusOk);
    for (uint8_t n = 0; n < 18; ++n) {
        SCOPED_TRACE(static_cast<int>(n));
        EXPECT_EQ(Param(n), sim.ParameterValue(n));
    }
    // Without a correction the corrected values are the values read.
    for (uint8_t n = 0; n < 6; ++n)
        EXPECT_EQ(Param(n, true), Param(n));
}

TEST_F(ExportDevice, CorrectionUsesTheInternalTemperature)
{
    LoadInstrument();
    ASSERT_EQ(KORD_Device_Initialize(dev), StatusOk);
    sim.SetStepSums({SensorSums[0], SensorSums[1], SensorSums[2]});

    // t(W = 1): the sensor fit's coefficients summed, about -0.036 °C.
    const long double fitAtOne = 0.066194888606L - 0.90943345215L + 5.1365329528L -
                                 13.926676547L + 29.636114652L + 222.01129783L - 242.05036234L;
    Real6 t = R6(99);
    ASSERT_EQ(KORD_Device_GetTemperature(dev, &t), StatusOk);
    EXPECT_NEAR(static_cast<double>(Val(t)), static_cast<double>(fitAtOne), 1e-9);
    EXPECT_EQ(sim.Measurements(), 3);

    ASSERT_EQ(KORD_Device_Correction(dev), StatusOk);
    EXPECT_EQ(sim.Measurements(), 6);
    for (uint8_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(static_cast<int>(k));
        const long double expected = Param(k) + Param(9 + k) * (Val(t) - 20);
        EXPECT_NEAR(static_cast<double>(Param(k, true)), static_cast<double>(expected),
                    1e-9 * static_cast<double>(Param(k)));
        EXPECT_NE(Param(k, true), Param(k));
    }
}

TEST_F(ExportDevice, ChannelMeasuredWithAPackConfiguration)
{
    LoadInstrument();
    ASSERT_EQ(KORD_Device_Initialize(dev), StatusOk);
    ASSERT_EQ(KORD_ADCCfg_SetPack(cfg, ChannelPack), StatusOk);
    std::array<uint8_t, 6> channel{}, used{};
    ASSERT_EQ(KORD_ADCCfg_GetMeasureChannel(cfg, channel.data(), 5), StatusOk);
    ASSERT_EQ(KORD_ADCCfg_GetUseMeasureStep(cfg, used.data(), 5), StatusOk);
    EXPECT_EQ(channel, (std::array<uint8_t, 6>{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(used, (std::array<uint8_t, 6>{1, 1, 1, 1, 0, 0}));

    // Sensor 138.5055 ohm against the 100-ohm reference, current forward and reversed.
    sim.SetStepSums({692528, 500000, -692527, -500000});

    // Step values in place; the entries of the two unused steps stay the caller's.
    Real6 values[6];
    for (Real6& v : values)
        v = R6(-7);
    ASSERT_EQ(KORD_Device_Measure(dev, cfg, values, 5), StatusOk);
    EXPECT_EQ(Val(values[0]), 692528.0L);
    EXPECT_EQ(Val(values[1]), 500000.0L);
    EXPECT_EQ(Val(values[2]), -692527.0L);
    EXPECT_EQ(Val(values[3]), -500000.0L);
    EXPECT_EQ(Val(values[4]), -7.0L);
    EXPECT_EQ(Val(values[5]), -7.0L);
    const std::vector<uint8_t> block = sim.LastAdcBlock();
    ASSERT_EQ(block.size(), 1u + 4 * 9 + 2);
    EXPECT_EQ(block[0], 4);
    for (int step = 0; step < 4; ++step)
        EXPECT_EQ(block[1 + 9 * step + 2], 2) << "channel byte of step " << step;

    // Scheme 1, Pt100 (code 16): R = Rref (V0 - V2) / (V1 - V3) = 138.5055 ohm, 100 °C.
    Real6 value{}, temp{};
    ASSERT_EQ(KORD_Device_GetMeasureValue(dev, cfg, 1, 16, R6(0), R6(1), R6(0), nullptr, -1,
                                          &value, &temp),
              StatusOk);
    EXPECT_NEAR(static_cast<double>(Val(value)), 138.5055, 1e-9);
    EXPECT_NEAR(static_cast<double>(Val(temp)), 100.0, 1e-6);
    EXPECT_EQ(sim.Measurements(), 2);
}

TEST_F(ExportDevice, ParameterWrittenAndReadBack)
{
    ParamRecord rec{};
    rec.Code = 45123;
    rec.Value = R6(99.5L);
    ASSERT_EQ(KORD_Device_WriteParameter(dev, 3, rec), StatusOk);
    EXPECT_EQ(sim.ParameterCode(3), 45123);
    EXPECT_EQ(sim.ParameterValue(3), 99.5L);

    ParamRecord back{};
    ASSERT_EQ(KORD_Device_ReadParameter(dev, 3, &back), StatusOk);
    EXPECT_EQ(back.Code, 45123.0);
    EXPECT_EQ(Val(back.Value), 99.5L);
}

TEST_F(ExportDevice, EepromWrittenAndReadBack)
{
    std::vector<uint8_t> data(90);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(3 * i + 1);
    ASSERT_EQ(KORD_Device_WriteEEPROM(dev, 100, data.data(), static_cast<uint16_t>(data.size())),
              StatusOk);
    const std::vector<uint8_t> memory = sim.Eeprom();
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 100, memory.begin() + 190), data);

    std::vector<uint8_t> read(90, 0);
    uint16_t count = 90;
    ASSERT_EQ(KORD_Device_ReadEEPROM(dev, 100, read.data(), &count), StatusOk);
    EXPECT_EQ(count, 90);
    EXPECT_EQ(read, data);

    // The instrument has 1000 bytes.
    count = 20;
    EXPECT_EQ(KORD_Device_ReadEEPROM(dev, 990, read.data(), &count), StatusDeviceRefused);
}

TEST_F(ExportDevice, NumberChanged)
{
    ASSERT_EQ(KORD_Device_ChangeNumber(dev, 5), StatusOk);
    EXPECT_EQ(sim.Number(), 5);
    uint8_t number = 0;
    ASSERT_EQ(KORD_Device_GetNumber(dev, &number), StatusOk);
    EXPECT_EQ(number, 5);
    ParamRecord rec{};
    EXPECT_EQ(KORD_Device_ReadParameter(dev, 17, &rec), StatusOk);
}

enum class Op { ReadParameter, WriteParameter, ChangeNumber };

struct FaultCase {
    Fault fault;
    Op op;
    int32_t expected;
};

class ExportDeviceFault : public ExportDevice, public ::testing::WithParamInterface<FaultCase> {};

// The protocol's refusals reach the caller unchanged; a refused read leaves the
// caller's record, a refused change of number the number, as they were.
TEST_P(ExportDeviceFault, StatusPassedOn)
{
    sim.SetFault(GetParam().fault);
    ParamRecord rec{};
    rec.Code = 1;
    rec.Value = R6(2);
    uint8_t number = 0;
    switch (GetParam().op) {
    case Op::ReadParameter:
        EXPECT_EQ(KORD_Device_ReadParameter(dev, 3, &rec), GetParam().expected);
        EXPECT_EQ(rec.Code, 1.0);
        EXPECT_EQ(Val(rec.Value), 2.0L);
        break;
    case Op::WriteParameter:
        EXPECT_EQ(KORD_Device_WriteParameter(dev, 3, rec), GetParam().expected);
        break;
    case Op::ChangeNumber:
        EXPECT_EQ(KORD_Device_ChangeNumber(dev, 9), GetParam().expected);
        EXPECT_EQ(KORD_Device_GetNumber(dev, &number), StatusOk);
        EXPECT_EQ(number, 1);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExportDeviceFault,
    ::testing::Values(FaultCase{Fault::BadHeaderChecksum, Op::ReadParameter, StatusChecksumError},
                      FaultCase{Fault::BadDataChecksum, Op::ReadParameter, StatusChecksumError},
                      FaultCase{Fault::OtherNumber, Op::ReadParameter, StatusWrongDevice},
                      FaultCase{Fault::NonZeroStatus, Op::WriteParameter, StatusDeviceRefused},
                      FaultCase{Fault::WrongReplyCode, Op::ChangeNumber, StatusDeviceRefused}),
    [](const auto& info) {
        std::string name;
        for (char ch : kord4::sim::FaultName(info.param.fault))
            if (ch != '-')
                name += ch;
        return name;
    });

}  // namespace

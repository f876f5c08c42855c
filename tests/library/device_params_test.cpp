// The parameter table: initialisation from the instrument, the getters, and
// the rule that only an initialisation changes the table.
#include <gtest/gtest.h>

#include "device_fixture.h"

using namespace kord4;
using namespace kord4::test;

namespace {

// Values of one instrument, each of the three stored forms represented.
constexpr long double InstrumentValues[ParamCount] = {
    15.0021L, 150.013L, 999.87L, 100.5L, 2499.1L, 2500.2L, 100.04L, 1000.0L, 2500.0L,
    3.9e-6L, -4.1e-6L, 2.0e-5L, 0.0L, 1.5e-6L, -2.25e-6L, 2501.0L, 1.0L, 654321.0L,
};

// Parameters 16 and 17 get the scale added, all the others are multiplied by it. With scale 2 and
// codeBase 200, parameter 3 becomes 201.0 with code 203, and parameter 17 becomes 654323.0 with
// code 217.
void LoadInstrument(sim::InstrumentSimulator& sim, long double scale, int32_t codeBase)
{
    for (uint8_t no = 0; no < ParamCount; ++no) {
        long double v = no >= 16 ? InstrumentValues[no] + scale : InstrumentValues[no] * scale;
        sim.SetParameter(no, codeBase + no, v);
    }
}

// Every entry must carry the simulator's code and value. GetParamValue must return the stored
// record value. For the first CorrectedParamCount entries the corrected value must equal the raw
// value.
TEST(DeviceParams, InitializeFillsAllEighteenEntries)
{
    SimulatedDevice link;
    LoadInstrument(link.sim, 1, 45000);
    ASSERT_EQ(link.dev.Initialize(), 0);
    for (uint8_t no = 0; no < ParamCount; ++no) {
        SCOPED_TRACE("parameter " + std::to_string(no));
        const ParamEntry& e = link.dev.ParamTable[no];
        EXPECT_EQ(double(e.Rec.Code), 45000.0 + no);
        // The instrument's own reading of what it stores, decoded independently.
        EXPECT_EQ(FromReal6(e.Rec.Value), link.sim.ParameterValue(no));
        Real6 v;
        ASSERT_EQ(link.dev.GetParamValue(no, v), 0);
        EXPECT_EQ(v, e.Rec.Value);
        if (no < CorrectedParamCount) {
            ASSERT_EQ(link.dev.GetCorrectParamValue(no, v), 0);
            EXPECT_EQ(v, e.Rec.Value) << "without a correction, corrected = value";
        }
    }
    // Exactly one request per parameter: a clean start makes no repeated reads.
    EXPECT_EQ(link.sim.Requests().size(), 18u);
}

// A first start fills the table from codeBase 100. The instrument is then reloaded from codeBase
// 200 and only the requests matched by the predicate are corrupted. The second start must update
// the entries read before the failure and leave every later entry as the first start set it.
TEST(DeviceParams, FailingReadOfNineKeepsTheRestOld)
{
    SimulatedDevice link;
    LoadInstrument(link.sim, 1, 100);
    ASSERT_EQ(link.dev.Initialize(), 0);
    const auto old = link.dev.ParamTable;

    LoadInstrument(link.sim, 2, 200);
    link.sim.SetFault(sim::Fault::BadDataChecksum);
    // The predicate picks requests with 6 and 9 at offsets 2 and 3. The request count below shows
    // these are the reads of parameter 9.
    link.sim.SetFaultWhen([](std::span<const uint8_t> r) { return r[2] == 6 && r[3] == 9; });
    EXPECT_EQ(link.dev.Initialize(), StatusChecksumError);

    for (uint8_t no = 0; no < ParamCount; ++no) {
        SCOPED_TRACE("parameter " + std::to_string(no));
        const ParamEntry& e = link.dev.ParamTable[no];
        // Parameters 0 to 8 were read before parameter 9 failed, so they hold the new codes.
        if (no <= 8) {
            EXPECT_EQ(double(e.Rec.Code), 200.0 + no);
            EXPECT_EQ(FromReal6(e.Rec.Value), link.sim.ParameterValue(no));
        } else {
            EXPECT_EQ(double(e.Rec.Code), double(old[no].Rec.Code));
            EXPECT_EQ(e.Rec.Value, old[no].Rec.Value);
        }
        if (no < CorrectedParamCount) {
            // Whether an entry was refreshed or kept, its corrected value still follows its raw
            // value.
            EXPECT_EQ(e.Corrected, e.Rec.Value);
        }
    }
    // 18 requests from the first start, 9 clean reads (0 to 8), then 3 attempts at parameter 9: 30
    // in all.
    EXPECT_EQ(link.sim.Requests().size(), 18u + 9u + 3u)
        << "parameter 9 read three times, no read after it";
}

// A line that corrupts every seventh reply: each corrupted parameter reply is read
// again (twice at most), so the table fills; once the start failed here every time.
TEST(DeviceParams, ACorruptedParameterReplyIsReadAgain)
{
    struct Case {
        const char* what;
        int every;
        int32_t status;
        size_t requests;
    };
    // In the first case, 20 replies come back and only replies 7 and 14 are corrupted, so the 18
    // parameters need 2 extra reads. In the second case every read of parameter 4 fails: 4 clean
    // reads (0 to 3) plus 3 attempts make 7, and the start ends with a checksum error.
    const Case cases[] = {
        {"every 7th reply: replies 7 and 14 read again", 7, StatusOk, 18 + 2},
        {"every reply of parameter 4: three reads, then the end", 1, StatusChecksumError, 4 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedDevice link;
        LoadInstrument(link.sim, 1, 300);
        link.sim.SetFault(sim::Fault::BadDataChecksum);
        if (c.every == 1)
            link.sim.SetFaultWhen([](std::span<const uint8_t> r) { return r[2] == 6 && r[3] == 4; });
        link.sim.SetFaultEvery(c.every);
        EXPECT_EQ(link.dev.Initialize(), c.status);
        EXPECT_EQ(link.sim.Requests().size(), c.requests);
        // The table is checked only when the start succeeded; after the failing case its contents
        // are not specified here.
        for (uint8_t no = 0; c.status == StatusOk && no < ParamCount; ++no) {
            EXPECT_EQ(double(link.dev.ParamTable[no].Rec.Code), 300.0 + no) << int(no);
        }
    }
}

TEST(DeviceParams, SerialNumberFromItsThreeBytes)
{
    SimulatedDevice link;
    // Four code bytes, then the three value bytes of parameter 17, taken low byte first: 0x39 +
    // 0x30·256 = 12345.
    link.sim.SetParameterBytes(17, {0, 0, 0, 0, 0x39, 0x30, 0x00});
    ParamRecord rec;
    ASSERT_EQ(link.dev.ReadParameter(17, rec), 0);
    EXPECT_EQ(FromReal6(rec.Value), 12345.0L);

    ASSERT_EQ(link.dev.Initialize(), 0);
    Real6 v;
    ASSERT_EQ(link.dev.GetParamValue(17, v), 0);
    EXPECT_EQ(FromReal6(v), 12345.0L);
}

// Each case gives the raw reply for one parameter. Parameters 0, 5, 9 and 15 carry four code bytes
// and a six-byte real, parameter 16 one value byte, and parameter 17 three value bytes. Case 9
// shows the code is a signed 32-bit number taken low byte first. Case 15 shows a zero exponent
// byte gives 0 whatever the mantissa bytes hold.
TEST(DeviceParams, ReadTakesEachStoredForm)
{
    struct Case {
        uint8_t no;
        std::vector<uint8_t> bytes;  // as the instrument sends them
        double code;
        long double value;
    };
    const Case cases[] = {
        {0, {0x10, 0, 0, 0, 0x85, 0x20, 0, 0, 0}, 16, 20.0L},
        {5, {0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0x48, 0, 0, 0}, -1, 100.0L},
        {9, {0, 0, 0, 0x80, 0x82, 0xA0, 0, 0, 0}, -2147483648.0, -2.5L},
        {15, {1, 0, 0, 0, 0x00, 0x55, 0x55, 0x55, 0x55}, 1, 0.0L},
        {16, {2, 0, 0, 0, 0xFF}, 2, 255.0L},
        {17, {3, 0, 0, 0, 0xFF, 0xFF, 0xFF}, 3, 16777215.0L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("parameter " + std::to_string(c.no));
        SimulatedDevice link;
        link.sim.SetParameterBytes(c.no, c.bytes);
        // Preset to 99 so that a read that left the record untouched would fail the checks.
        ParamRecord rec{99, MakeReal6(99)};
        ASSERT_EQ(link.dev.ReadParameter(c.no, rec), 0);
        EXPECT_EQ(double(rec.Code), c.code);
        EXPECT_EQ(FromReal6(rec.Value), c.value);
    }
}

// WriteParameter changes only the instrument: the table, raw and corrected, stays as the last
// start left it until Initialize reads it again.
TEST(DeviceParams, WriteLeavesTheTableUntilTheNextInitialisation)
{
    SimulatedDevice link;
    LoadInstrument(link.sim, 1, 0);
    ASSERT_EQ(link.dev.Initialize(), 0);
    const auto before = link.dev.ParamTable;

    const ParamRecord fresh{46001.0, MakeReal6(150.125L)};
    ASSERT_EQ(link.dev.WriteParameter(1, fresh), 0);
    EXPECT_EQ(link.sim.ParameterCode(1), 46001);
    EXPECT_EQ(link.sim.ParameterValue(1), 150.125L);
    for (uint8_t no = 0; no < ParamCount; ++no) {
        EXPECT_EQ(link.dev.ParamTable[no].Rec.Value, before[no].Rec.Value);
        EXPECT_EQ(link.dev.ParamTable[no].Corrected, before[no].Corrected);
    }

    ASSERT_EQ(link.dev.Initialize(), 0);
    EXPECT_EQ(double(link.dev.ParamTable[1].Rec.Code), 46001.0);
    EXPECT_EQ(FromReal6(link.dev.ParamTable[1].Rec.Value), 150.125L);
    EXPECT_EQ(FromReal6(link.dev.ParamTable[1].Corrected), 150.125L);
}

TEST(DeviceParams, WrittenValuesReachTheInstrumentInItsOwnForm)
{
    struct Case {
        uint8_t no;
        long double written;
        long double stored;  // as the instrument decodes it
    };
    // Parameter 16 rounds half to even (2.5 gives 2, 3.5 gives 4), while parameter 17 drops the
    // fraction (99999.99 gives 99999). -0.00390625 is -2^-8, so parameter 9 holds it exactly.
    const Case cases[] = {
        {0, 15.0L, 15.0L},      {2, 1000.0L, 1000.0L}, {9, -0.00390625L, -0.00390625L},
        {16, 2.5L, 2.0L},       {16, 3.5L, 4.0L},      {16, 0.4L, 0.0L},
        {17, 99999.99L, 99999}, {17, 0.0L, 0.0L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("parameter " + std::to_string(c.no) + " written as " + std::to_string(double(c.written)));
        SimulatedDevice link;
        ASSERT_EQ(link.dev.WriteParameter(c.no, {1, MakeReal6(c.written)}), 0);
        EXPECT_EQ(link.sim.ParameterValue(c.no), c.stored);
    }
}

TEST(DeviceParams, GettersRefuseIndicesOutsideTheTable)
{
    // A default-constructed TDevice needs no link for the getters.
    TDevice dev;
    Real6 v = MakeReal6(42);
    // Index 18 is past the table, and index 6 is past the corrected entries; both are refused
    // without writing V.
    EXPECT_EQ(dev.GetParamValue(18, v), StatusBadArgument);
    EXPECT_EQ(dev.GetCorrectParamValue(6, v), StatusBadArgument);
    EXPECT_EQ(FromReal6(v), 42.0L);
    EXPECT_EQ(dev.GetParamValue(17, v), 0);
    EXPECT_EQ(FromReal6(v), 0.0L) << "a new object's table is zero";
}

}  // namespace

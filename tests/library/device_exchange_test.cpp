// The instrument exchange against the simulator: every injected fault ends in
// its status with the port closed, a refused reply leaves what callers rely on
// (the frame received, their record, the sums), short replies are refused, and a
// late reply is never taken for the next command's answer.
#include <gtest/gtest.h>
#include <thread>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "device_fixture.h"
#include "wait_until.h"

using namespace kord4;
using namespace kord4::test;
using sim::Fault;

namespace {

// One row of the fault table: the command RunOp runs, the fault the simulator injects, the reply
// header that fault hits, the status the call must return, and a note that PrintTo adds to the
// test name.
struct FaultCase {
    Op op;
    Fault fault;
    int header;  // which reply header a header fault hits (-1 the first)
    int32_t status;
    const char* why;
};

// Each row runs as its own test instance. A status of 0 marks a clean exchange or a fault the
// command tolerates: a parameter read accepts any reply code, and an EEPROM read fills missing
// data with zeros. The ShortData notes give different data lengths for parameters 3, 16 and 17 (9,
// 5 and 7 bytes), so each length is checked on its own.
const FaultCase FaultCases[] = {
    {Op::ReadParam, Fault::None, -1, 0, "clean exchange"},
    {Op::ReadParam, Fault::BadHeaderChecksum, -1, StatusChecksumError, ""},
    {Op::ReadParam, Fault::BadDataChecksum, -1, StatusChecksumError, "parameter data is tested"},
    {Op::ReadParam, Fault::OtherNumber, -1, StatusWrongDevice, ""},
    {Op::ReadParam, Fault::WrongReplyCode, -1, 0, "a parameter read takes any reply code"},
    {Op::ReadParam, Fault::ShortData, -1, StatusDeviceRefused, "8 of 9 data bytes"},
    {Op::ReadParam16, Fault::ShortData, -1, StatusDeviceRefused, "4 of 5 data bytes"},
    {Op::ReadParam17, Fault::ShortData, -1, StatusDeviceRefused, "6 of 7 data bytes"},
    {Op::ReadParam, Fault::TruncatedReply, -1, QX_ERR_TIMEOUT, "the serial layer's own code"},
    {Op::ReadParam, Fault::Silence, -1, QX_ERR_TIMEOUT, ""},
    {Op::ReadParam, Fault::LateReply, -1, QX_ERR_TIMEOUT, ""},

    {Op::WriteParam, Fault::None, -1, 0, "clean exchange"},
    {Op::WriteParam, Fault::BadHeaderChecksum, 0, StatusChecksumError, "first header"},
    {Op::WriteParam, Fault::BadHeaderChecksum, 1, StatusChecksumError, "second header"},
    {Op::WriteParam, Fault::BadDataChecksum, -1, StatusChecksumError, "status block"},
    {Op::WriteParam, Fault::OtherNumber, 1, StatusWrongDevice, ""},
    {Op::WriteParam, Fault::WrongReplyCode, 0, StatusDeviceRefused, "5 expected"},
    {Op::WriteParam, Fault::WrongReplyCode, 1, StatusDeviceRefused, "9 expected"},
    {Op::WriteParam, Fault::NonZeroStatus, -1, StatusDeviceRefused, ""},
    {Op::WriteParam, Fault::ShortData, -1, StatusDeviceRefused, "a status block without its status byte"},
    {Op::WriteParam, Fault::TruncatedReply, -1, QX_ERR_TIMEOUT, ""},
    {Op::WriteParam, Fault::Silence, -1, QX_ERR_TIMEOUT, ""},

    {Op::ChangeNumber, Fault::NonZeroStatus, -1, StatusDeviceRefused, ""},
    {Op::ChangeNumber, Fault::OtherNumber, 0, StatusWrongDevice, ""},
    {Op::ChangeNumber, Fault::Silence, -1, QX_ERR_TIMEOUT, ""},

    {Op::ReadEeprom, Fault::None, -1, 0, "clean exchange"},
    {Op::ReadEeprom, Fault::WrongReplyCode, -1, StatusDeviceRefused, "4 expected"},
    {Op::ReadEeprom, Fault::BadDataChecksum, -1, StatusChecksumError, ""},
    {Op::ReadEeprom, Fault::ShortData, -1, 0, "missing EEPROM bytes read as 0"},
    {Op::ReadEeprom, Fault::TruncatedReply, -1, QX_ERR_TIMEOUT, ""},

    {Op::WriteEeprom, Fault::None, -1, 0, "clean exchange"},
    {Op::WriteEeprom, Fault::NonZeroStatus, -1, StatusDeviceRefused, ""},
    {Op::WriteEeprom, Fault::WrongReplyCode, 1, StatusDeviceRefused, ""},

    {Op::Measure, Fault::None, -1, 0, "clean exchange"},
    {Op::Measure, Fault::BadHeaderChecksum, 1, StatusChecksumError, "results header"},
    {Op::Measure, Fault::BadDataChecksum, -1, StatusChecksumError, "the results are tested too"},
    {Op::Measure, Fault::CorruptResultData, -1, StatusChecksumError,
     "a sum changed on the line under the checksum the instrument sent"},
    {Op::Measure, Fault::OtherNumber, 1, StatusWrongDevice, ""},
    {Op::Measure, Fault::WrongReplyCode, 0, StatusDeviceRefused, "5 expected"},
    {Op::Measure, Fault::WrongReplyCode, 1, StatusDeviceRefused, "4 expected"},
    {Op::Measure, Fault::WrongValueCount, -1, StatusDeviceRefused, "3 values for 2 steps"},
    {Op::Measure, Fault::ShortData, -1, StatusDeviceRefused, "8 of 9 data bytes"},
    {Op::Measure, Fault::TruncatedReply, -1, QX_ERR_TIMEOUT, ""},
    {Op::Measure, Fault::Silence, -1, QX_ERR_TIMEOUT, ""},
    {Op::Measure, Fault::LateReply, -1, QX_ERR_TIMEOUT, ""},
};

// googletest calls this to print a failing row; Describe names the header only when it is 0 or
// more.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << Describe(c.op, c.fault, c.header) << ": " << c.why;
}

class DeviceFaults : public ::testing::TestWithParam<FaultCase> {};

// Every row checks three things: the expected status, the port closed afterwards, and LastError
// reset, including on refused and timed-out exchanges.
TEST_P(DeviceFaults, EachInjectedFaultGivesItsStatusAndLeavesThePortClosed)
{
    const FaultCase& c = GetParam();
    SimulatedDevice link;
    // Parameter 3 and two step sums are stored so clean rows have a record and results to return.
    // The two sums match the two steps of TwoStepBlock that RunOp measures with.
    link.sim.SetParameter(3, 1, 150.0L);
    link.sim.SetStepSums({1000, -2000});
    // 3 × 150 = 450 ms, well past the 150 ms reply time-out, so a LateReply row answers only after
    // the command has given up.
    link.sim.SetLateDelay(std::chrono::milliseconds(3 * ShortTimeoutMs));
    link.sim.SetFault(c.fault, c.header);

    EXPECT_EQ(RunOp(link.dev, c.op), c.status);
    EXPECT_EQ(link.OpenOnPort(), 1) << "port left open";
    // Even rows with a nonzero status must end with LastError at 0, so the failure shows only in
    // the returned value.
    EXPECT_EQ(link.dev.LastError, 0) << "LastError ends with the close";
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceFaults, ::testing::ValuesIn(FaultCases));

TEST(DeviceFault, ReplyFromAnotherNumberIsKeptInRxFrame)
{
    SimulatedDevice link;
    link.sim.SetFault(Fault::OtherNumber);
    ParamRecord rec;
    ASSERT_EQ(link.dev.ReadParameter(3, rec), StatusWrongDevice);
    // The reply came from number 2, while the object still has its start number 1. Its header is
    // kept in RxFrame anyway, so a caller can see who answered; byte 2 holds the 4 the simulator
    // sent.
    EXPECT_EQ(link.dev.RxFrame[1], 2);
    EXPECT_EQ(link.dev.RxFrame[2], 4);
}

TEST(DeviceFault, RefusedReadLeavesTheCallersRecord)
{
    const ParamRecord before{42.0, MakeReal6(7)};
    // The three faults are data too short, data failing its checksum, and no reply at all. A fresh
    // link for each fault keeps one fault's state out of the next.
    for (Fault f : {Fault::ShortData, Fault::BadDataChecksum, Fault::Silence}) {
        SCOPED_TRACE(std::string(sim::FaultName(f)));
        SimulatedDevice link;
        link.sim.SetParameter(3, 1, 150.0L);
        link.sim.SetFault(f);
        ParamRecord rec = before;
        EXPECT_NE(link.dev.ReadParameter(3, rec), 0);
        // Neither the code nor the value may be overwritten by a refused reply.
        EXPECT_EQ(double(rec.Code), double(before.Code));
        EXPECT_EQ(rec.Value, before.Value);
    }
}

TEST(DeviceFault, ShortMeasurementReplyLeavesTheSums)
{
    SimulatedDevice link;
    link.sim.SetStepSums({1000, -2000});
    link.sim.SetFault(Fault::ShortData);
    // Sentinels fill all six given slots, including those past the two measured steps, to show
    // that a refused reply writes none of them.
    std::array<int32_t, MaxMeasureSteps> sums{11, 22, 33, 44, 55, 66};
    EXPECT_EQ(link.dev.MeasureExchange(TwoStepBlock(), 2, sums), StatusDeviceRefused);
    EXPECT_EQ(sums, (std::array<int32_t, MaxMeasureSteps>{11, 22, 33, 44, 55, 66}));
}

// A reply that comes after its command gave up must not answer the next command,
// neither when it is already waiting as that command opens the port, nor when it
// is still on its way as the command is called (a command that sent its request
// at once would read the old reply as its own).
TEST(DeviceExchange, LateReplyIsNotTakenByTheNextCommand)
{
    struct Case {
        const char* what;
        std::chrono::milliseconds lateBy;  // after the request, the reply starts
        bool waitForIt;                    // the next command only once it has arrived
    };
    // In the first case, 3 × 150 = 450 ms has the stale reply fully queued before the second read
    // starts. In the second, 150 × 3 / 2 = 225 ms lets the first read time out near 150 ms, and
    // the reply starts about 75 ms later, while the second read is already running.
    const Case cases[] = {
        {"already waiting", std::chrono::milliseconds(3 * ShortTimeoutMs), true},
        {"still on its way", std::chrono::milliseconds(ShortTimeoutMs * 3 / 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedDevice link;
        // Parameter 4 gets a different code and value from parameter 3, so the checks below catch
        // a second read that delivers the stale reply to parameter 3.
        link.sim.SetParameter(3, 3, 150.0L);
        link.sim.SetParameter(4, 4, 2500.0L);
        link.sim.SetLateDelay(c.lateBy);
        link.sim.SetFault(Fault::LateReply);
        // The late reply is injected only for requests whose byte 2 is 6 and byte 3 is 3. The
        // parameter 3 read is answered late, and the parameter 4 read, which must succeed, is
        // answered normally.
        link.sim.SetFaultWhen([](std::span<const uint8_t> r) { return r[2] == 6 && r[3] == 3; });

        ParamRecord rec;
        ASSERT_EQ(link.dev.ReadParameter(3, rec), QX_ERR_TIMEOUT);
        if (c.waitForIt) {
            // The reply to parameter 3 (20 bytes) now waits in the terminal's input
            // queue, looked at through a second descriptor that reads nothing.
            ASSERT_TRUE(link.sim.WaitForLateReplies(std::chrono::seconds(30)));
            // A second, read-only descriptor: O_NOCTTY keeps the terminal from becoming the
            // controlling terminal, and O_NONBLOCK keeps open from waiting. FIONREAD reports
            // queued bytes without consuming them, so the reply stays for the next command to
            // face.
            const int look = open(link.sim.PortName().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
            ASSERT_GE(look, 0);
            EXPECT_TRUE(test::WaitUntil([&] {
                int waiting = 0;
                return ioctl(look, FIONREAD, &waiting) == 0 && waiting >= 20;
            }));
            close(look);
        }

        // The second read must deliver parameter 4's own record, code 4 and 2500, not the 3 and
        // 150 of the stale reply.
        ASSERT_EQ(link.dev.ReadParameter(4, rec), 0);
        EXPECT_EQ(double(rec.Code), 4.0);
        EXPECT_EQ(FromReal6(rec.Value), 2500.0L);
    }
}

TEST(DeviceExchange, MeasurementSumsInStepOrder)
{
    SimulatedDevice link;
    link.sim.SetStepSums({123456789, -5});
    std::array<int32_t, MaxMeasureSteps> sums{};
    ASSERT_EQ(link.dev.MeasureExchange(TwoStepBlock(), 2, sums), 0);
    EXPECT_EQ(sums[0], 123456789);
    EXPECT_EQ(sums[1], -5);
    EXPECT_EQ(link.sim.LastAdcBlock(), TwoStepBlock());
}

TEST(DeviceExchange, MeasurementWaitsTheLongTimeOutForResults)
{
    SimulatedDevice link;
    // Results arrive 2 × 150 = 300 ms after the request: past the 150 ms reply time-out but inside
    // the 1500 ms result time-out. Success therefore shows that the results wait uses
    // ResultTimeoutMs.
    link.sim.SetResultDelay(std::chrono::milliseconds(2 * ShortTimeoutMs));
    link.dev.ResultTimeoutMs = 10 * ShortTimeoutMs;  // the reply time-out alone would expire
    std::array<int32_t, MaxMeasureSteps> sums{};
    EXPECT_EQ(link.dev.MeasureExchange(TwoStepBlock(), 2, sums), 0);
}

TEST(DeviceExchange, ChangeNumberTakesEffectOnlyOnSuccess)
{
    SimulatedDevice link;
    // Parameter 17 is stored so there is a record to read under the new number.
    link.sim.SetParameter(17, 0, 12345);
    ASSERT_EQ(link.dev.ChangeNumber(9), 0);
    EXPECT_EQ(link.dev.Number(), 9);
    EXPECT_EQ(link.sim.Number(), 9);
    ParamRecord rec;
    ASSERT_EQ(link.dev.ReadParameter(17, rec), 0);
    // Byte 1 of the last request carries 9, so requests after the change go to the new number.
    EXPECT_EQ(link.sim.Requests().back()[1], 9);

    // The simulator refuses the second change, and the object must keep 9 rather than take 12.
    link.sim.SetFault(Fault::NonZeroStatus);
    EXPECT_EQ(link.dev.ChangeNumber(12), StatusDeviceRefused);
    EXPECT_EQ(link.dev.Number(), 9);
}

TEST(DeviceExchange, EepromRoundTripInChunks)
{
    SimulatedDevice link;
    std::vector<uint8_t> data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(3 * i + 1);
    ASSERT_EQ(link.dev.WriteEEPROM(900, data.data(), 100), 0);
    auto eeprom = link.sim.Eeprom();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), eeprom.begin() + 900));

    std::vector<uint8_t> back(100, 0);
    uint16_t count = 100;
    ASSERT_EQ(link.dev.ReadEEPROM(900, back.data(), count), 0);
    // count comes back as the number of bytes delivered, all 100 here.
    EXPECT_EQ(count, 100);
    EXPECT_EQ(back, data);
}

TEST(DeviceExchange, FailedEepromChunkReportsTheBytesDelivered)
{
    SimulatedDevice link;
    link.sim.SetFault(Fault::Silence);
    // The third request (address 980) stays unanswered.
    link.sim.SetFaultWhen([](std::span<const uint8_t> r) { return r[3] == (980 & 0xFF); });
    std::vector<uint8_t> back(100);
    uint16_t count = 100;
    EXPECT_EQ(link.dev.ReadEEPROM(900, back.data(), count), QX_ERR_TIMEOUT);
    // The 80 bytes from 900 up to 980 arrived before the silent request, and count reports them
    // alongside the time-out.
    EXPECT_EQ(count, 80);
}

TEST(DeviceExchange, ShortEepromDataReadsAsZero)
{
    SimulatedDevice link;
    const uint8_t stored[3] = {7, 8, 9};
    link.sim.SetEeprom(10, stored);
    // The short reply lacks the last of the three stored bytes. The read still succeeds, and the
    // missing byte is written as 0 over the 0xEE sentinel rather than left as it was.
    link.sim.SetFault(Fault::ShortData);
    uint8_t back[3] = {0xEE, 0xEE, 0xEE};
    uint16_t count = 3;
    ASSERT_EQ(link.dev.ReadEEPROM(10, back, count), 0);
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[1], 8);
    EXPECT_EQ(back[2], 0);
}

TEST(DeviceExchange, RefusalsBeforeAnyExchange)
{
    SimulatedDevice link;
    ParamRecord rec{5.0, MakeReal6(1)};
    uint8_t buffer[8] = {};
    uint16_t count = 1;
    // Parameter 18 is refused, though 16 and 17 are read in the fault table, and the caller's
    // record keeps its code.
    EXPECT_EQ(link.dev.ReadParameter(18, rec), StatusDeviceRefused);
    EXPECT_EQ(double(rec.Code), 5.0);
    EXPECT_EQ(link.dev.WriteParameter(18, rec), StatusDeviceRefused);
    // A read at 1000 and a two-byte write at 999 both reach past 999, the last address
    // EepromRoundTripInChunks writes. The refused read sets count to 0.
    EXPECT_EQ(link.dev.ReadEEPROM(1000, buffer, count), StatusDeviceRefused);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(link.dev.WriteEEPROM(999, buffer, 2), StatusDeviceRefused);
    // A NaN code is reported as a bad argument, not as a refusal.
    rec.Code = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(link.dev.WriteParameter(3, rec), StatusBadArgument);
    // No request reached the simulator, so every refusal above happens before anything is sent.
    EXPECT_TRUE(link.sim.Requests().empty());
}

TEST(DeviceExchange, PortFailuresPassTheSerialLayersCode)
{
    TDevice dev;
    ParamRecord rec;
    dev.SetCOMN("/nonexistent/tty");
    EXPECT_EQ(dev.ReadParameter(0, rec), QX_ERR_OPEN);
    dev.BaudRate = 12345;
    // The path still does not exist, yet the baud rate error is returned, so the baud rate is
    // checked before the port is opened.
    EXPECT_EQ(dev.ReadParameter(0, rec), QX_ERR_BAUD_RATE);
}

TEST(DevicePortName, FullLinuxNamesUpTo255Bytes)
{
    TDevice dev;
    EXPECT_EQ(dev.COMN, "COM1");
    // 5 + 250 = 255 bytes is accepted. One byte more is refused, and the previous name stays.
    const std::string longest = "/dev/" + std::string(250, 'x');
    EXPECT_EQ(dev.SetCOMN(longest.c_str()), 0);
    EXPECT_EQ(dev.COMN, longest);
    EXPECT_EQ(dev.SetCOMN((longest + "y").c_str()), StatusBadArgument);
    EXPECT_EQ(dev.COMN, longest);
    EXPECT_EQ(dev.SetCOMN(nullptr), StatusBadArgument);
    EXPECT_EQ(dev.SetCOMN("/dev/ttyUSB0"), 0);
    EXPECT_EQ(dev.COMN, "/dev/ttyUSB0");
}

}  // namespace

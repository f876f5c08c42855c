// The instrument simulator spoken to in raw bytes (hand-written frames through
// the serial layer, not the library's frame code), so that its own view of the
// protocol is checked independently of the library's.
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "instrument_sim.h"
#include "qx_com.h"

namespace {

using namespace std::chrono_literals;
using kord4::sim::Fault;
using kord4::sim::InstrumentSimulator;
using Bytes = std::vector<uint8_t>;

// Appends the 16-bit sum of all bytes, low byte first, as every header and data block carries it.
// The read of parameter 17, {0xAA, 0x01, 0x06, 0x11, 0, 0, 0}, sums to 0xC2 and gets 0xC2, 0x00.
Bytes Sealed(Bytes b)
{
    unsigned sum = 0;
    for (uint8_t x : b)
        sum += x;
    b.push_back(static_cast<uint8_t>(sum & 0xFF));
    b.push_back(static_cast<uint8_t>((sum >> 8) & 0xFF));
    return b;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// True when the last two of the n bytes at p hold the sum of the bytes before them, low byte
// first; n must be at least 2.
bool SumOk(const uint8_t* p, std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < n; ++i)
        sum += p[i];
    return p[n - 2] == (sum & 0xFF) && p[n - 1] == ((sum >> 8) & 0xFF);
}

constexpr uint32_t PatientMs = 30000;

// The workstation's end of the line, in raw bytes.
struct Line {
    // The handle is made before the constructor's body opens it; a failed open is recorded as a
    // test failure, and the test goes on.
    QX_HANDLE h = QX_CreateCOM();
    explicit Line(const std::string& port) { EXPECT_EQ(QX_OpenCOM(h, port.c_str()), QX_OK); }
    ~Line() { QX_FreeCOM(&h); }

    // Sends the request and collects what arrives until `want` bytes or the time-out,
    // which only a reply that never comes waits out: a loaded machine may be slow.
    Bytes Ask(const Bytes& request, uint16_t want, uint32_t timeoutMs = PatientMs)
    {
        EXPECT_EQ(QX_TransmitBlock(h, request.data(), static_cast<uint16_t>(request.size())), QX_OK);
        return Collect(want, timeoutMs);
    }
    // The buffer starts at want bytes, and length comes back as the count received; the resize
    // makes a short or missing reply show as a shorter or empty vector.
    Bytes Collect(uint16_t want, uint32_t timeoutMs)
    {
        Bytes reply(want);
        uint16_t length = want;
        QX_SetTimeout(h, timeoutMs);
        QX_ReceiveBlock(h, reply.data(), &length);
        reply.resize(length);
        return reply;
    }
};

TEST(SimulatorDeviceFloat, HandMadeVectors)
{
    struct Case {
        long double value;
        std::array<uint8_t, 5> bytes;
    };
    // Each case pairs a value with its five bytes. As the cases show, 0.5, 1, 3 and 20 take 0x80,
    // 0x81, 0x82 and 0x85 as first byte, and 0 is five zero bytes. The last case reaches the
    // lowest bit of the fifth byte.
    const Case cases[] = {
        {20.0L, {0x85, 0x20, 0x00, 0x00, 0x00}},   {100.0L, {0x87, 0x48, 0x00, 0x00, 0x00}},
        {1.0L, {0x81, 0x00, 0x00, 0x00, 0x00}},    {0.5L, {0x80, 0x00, 0x00, 0x00, 0x00}},
        {-2.5L, {0x82, 0xA0, 0x00, 0x00, 0x00}},   {0.0L, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {15.0L, {0x84, 0x70, 0x00, 0x00, 0x00}},   {1000.0L, {0x8A, 0x7A, 0x00, 0x00, 0x00}},
        {3.0L, {0x82, 0x40, 0x00, 0x00, 0x00}},    {-0.75L, {0x80, 0xC0, 0x00, 0x00, 0x00}},
        {1.0L + 0x1p-31L, {0x81, 0x00, 0x00, 0x00, 0x01}},
    };
    // Checked both ways, so encoding and decoding each agree with the hand-made bytes and not
    // merely with one another.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(kord4::sim::EncodeDeviceFloat(c.value), c.bytes);
        EXPECT_EQ(kord4::sim::DecodeDeviceFloat(c.bytes), c.value);
    }
}

TEST(Simulator, AnswersAParameterReadByteForByte)
{
    InstrumentSimulator sim;
    sim.SetParameter(17, 7, 12345);
    Line line(sim.PortName());
    // Code 0x06 reads parameter 0x11 = 17; the header's sum is 0xC2.
    const Bytes reply = line.Ask({0xAA, 0x01, 0x06, 0x11, 0x00, 0x00, 0x00, 0xC2, 0x00}, 18);
    // The header has code 4, N = 7 in byte 5 and sum 0xC7. The data is code 7, three zero bytes,
    // 12345 as 0x39 0x30 0x00, and its sum 0x70 = 7 + 0x39 + 0x30.
    EXPECT_EQ(reply, (Bytes{0xAA, 0x01, 0x04, 0x11, 0x00, 0x07, 0x00, 0xC7, 0x00,  // header, N = 7
                            0x07, 0x00, 0x00, 0x00, 0x39, 0x30, 0x00, 0x70, 0x00}));
}

TEST(Simulator, DropsBadFramesAndFindsTheNextStart)
{
    InstrumentSimulator sim;
    sim.SetParameter(1, 0, 150);
    Line line(sim.PortName());
    const Bytes bad{0xAA, 0x01, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};  // checksum 0
    const Bytes good = Sealed({0xAA, 0x01, 0x06, 0x01, 0x00, 0x00, 0x00});
    // Two stray bytes, the bad frame, then the good one; only the good frame is answered and
    // recorded, and only the bad one counts as rejected.
    const Bytes reply = line.Ask(Join(Join({0x13, 0x37}, bad), good), 20);
    ASSERT_EQ(reply.size(), 20u);
    // Byte 2 of a reply header is its code, 4 for a parameter's value.
    EXPECT_EQ(reply[2], 4);
    EXPECT_EQ(sim.RejectedFrames(), 1);
    EXPECT_EQ(sim.Requests(), std::vector<Bytes>{good});
}

// Nothing answers a request for another number: the first bytes that come are the
// answer to the instrument's own request sent after it.
TEST(Simulator, IgnoresRequestsForOtherNumbers)
{
    InstrumentSimulator sim;
    sim.SetNumber(4);
    Line line(sim.PortName());
    // Byte 1 of a request names the instrument's number, here 5 against the simulator's 4.
    const Bytes other = Sealed({0xAA, 0x05, 0x06, 0x01, 0x00, 0x00, 0x00});
    const Bytes own = Sealed({0xAA, 0x04, 0x06, 0x02, 0x00, 0x00, 0x00});
    const Bytes reply = line.Ask(Join(other, own), 20);
    ASSERT_EQ(reply.size(), 20u);
    EXPECT_EQ(reply[1], 4);
    EXPECT_EQ(reply[3], 2) << "the answer to parameter 2, not to the other number's 1";
    EXPECT_EQ(sim.Requests(), (std::vector<Bytes>{other, own}));
}

TEST(Simulator, ParameterWriteLengthFollowsTheParameterNumber)
{
    InstrumentSimulator sim;
    Line line(sim.PortName());
    // Parameter 16 carries 5 data bytes although byte 5 says 9; a read of it
    // follows in the same transmission and must be seen as a request of its own.
    const Bytes write = Join(Sealed({0xAA, 0x01, 0x07, 0x10, 0xA5, 0x09, 0x00}), Sealed({3, 0, 0, 0, 2}));
    const Bytes read = Sealed({0xAA, 0x01, 0x06, 0x10, 0x00, 0x00, 0x00});
    // The write's reply is 21 bytes: a header with code 5, a second header with code 9, and a
    // 3-byte status block whose first byte is at 18. The read's reply is 16: a header with N = 5,
    // then five data bytes and their sum.
    const Bytes reply = line.Ask(Join(write, read), 9 + 9 + 3 + 9 + 7);
    ASSERT_EQ(reply.size(), 37u);
    EXPECT_EQ(reply[2], 5);
    EXPECT_EQ(reply[11], 9);
    EXPECT_EQ(reply[18], 0) << "status: done";
    // Byte 5 of the read's header, which starts at 21.
    EXPECT_EQ(reply[21 + 5], 5) << "N of parameter 16";
    // The fifth data byte of the read, the value 2 just written.
    EXPECT_EQ(reply[30 + 4], 2);
    EXPECT_EQ(sim.ParameterValue(16), 2.0L);
    EXPECT_EQ(sim.ParameterCode(16), 3);
    // The table has no entry 18 to read.
    EXPECT_EQ(sim.ParameterValue(18), 0.0L);
    EXPECT_EQ(sim.ParameterCode(18), 0);
}

TEST(Simulator, WritesNeedTheGuardByte)
{
    InstrumentSimulator sim;
    sim.SetParameter(0, 1, 15);
    Line line(sim.PortName());
    // Byte 4 is 0 where the accepted write in ParameterWriteLengthFollowsTheParameterNumber has
    // 0xA5. The data 0x85 0x20 is 20.0 in the device's float, so a refused write leaves 15.
    const Bytes write = Join(Sealed({0xAA, 0x01, 0x07, 0x00, 0x00, 0x09, 0x00}),
                             Sealed({9, 0, 0, 0, 0x85, 0x20, 0, 0, 0}));
    const Bytes reply = line.Ask(write, 21);
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_EQ(reply[18], 1) << "status: refused";
    EXPECT_EQ(sim.ParameterValue(0), 15.0L);

    // A renumbering with the same zero guard byte is refused too, and the number stays 1.
    const Bytes renumber = Sealed({0xAA, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00});
    EXPECT_EQ(line.Ask(renumber, 21)[18], 1);
    EXPECT_EQ(sim.Number(), 1);
}

TEST(Simulator, ChangeOfNumberAnswersFromTheOldOne)
{
    InstrumentSimulator sim;
    Line line(sim.PortName());
    // Code 0x08: byte 3 is the new number and byte 4 the guard.
    const Bytes reply = line.Ask(Sealed({0xAA, 0x01, 0x08, 0x06, 0xA5, 0x00, 0x00}), 21);
    ASSERT_EQ(reply.size(), 21u);
    // Both reply headers, at bytes 0 and 9, still carry the old number 1.
    EXPECT_EQ(reply[1], 1);
    EXPECT_EQ(reply[10], 1);
    EXPECT_EQ(reply[18], 0);
    EXPECT_EQ(sim.Number(), 6);
}

TEST(Simulator, EepromWriteThenRead)
{
    InstrumentSimulator sim;
    Line line(sim.PortName());
    // Bytes 3 and 4 give address 0x03E5 = 997, and byte 5 gives the count of 3.
    const Bytes write = Join(Sealed({0xAA, 0x01, 0x02, 0xE5, 0x03, 0x03, 0x00}), Sealed({7, 8, 9}));  // 997
    EXPECT_EQ(line.Ask(write, 21)[18], 0);
    // A read gives the address the same way but the count in byte 6; its reply is a 9-byte header
    // with N = 3, then three bytes and their sum.
    const Bytes reply = line.Ask(Sealed({0xAA, 0x01, 0x03, 0xE5, 0x03, 0x00, 0x03}), 14);
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(reply[2], 4);
    EXPECT_EQ(reply[5], 3);
    EXPECT_EQ((Bytes{reply[9], reply[10], reply[11]}), (Bytes{7, 8, 9}));
    // The third byte written lands at 997 + 2.
    EXPECT_EQ(sim.Eeprom()[999], 9);
    // Past the end: the instrument refuses.
    const Bytes past = Join(Sealed({0xAA, 0x01, 0x02, 0xE6, 0x03, 0x03, 0x00}), Sealed({1, 2, 3}));
    // Bytes 998 to 1000 are refused, where 997 to 999 were taken.
    EXPECT_EQ(line.Ask(past, 21)[18], 1);
}

// The measurement block is the value count then the steps, sealed. The header, code 1, carries the
// block's length without its sum in byte 5: 1 + 18 = 19 for two steps.
Bytes MeasureRequest(const Bytes& steps, uint8_t count)
{
    Bytes block = Sealed(Join({count}, steps));
    return Join(Sealed({0xAA, 0x01, 0x01, 0x00, 0x00, static_cast<uint8_t>(block.size() - 2), 0x00}), block);
}

const Bytes TwoSteps{0x1F, 0x1B, 0, 1, 0, 2, 8, 4, 8,   // voltage input 2
                     0x1F, 0x1B, 0, 1, 0, 5, 8, 4, 8};  // voltage input 5

// The result block starts at byte 18 with the value count; sum k is a little-endian int32 at 19 +
// 4k, so sum 1 is at 23.
int32_t SumAt(const Bytes& reply, int k)
{
    const std::size_t at = 18 + 1 + 4 * k;
    return static_cast<int32_t>(uint32_t(reply[at]) | uint32_t(reply[at + 1]) << 8 |
                                uint32_t(reply[at + 2]) << 16 | uint32_t(reply[at + 3]) << 24);
}

TEST(SimulatorMeasurement, SumsKeptBlockAndDelay)
{
    InstrumentSimulator sim;
    Line line(sim.PortName());
    // Standing sums answer every measurement; queued ones are used first and once each, as the
    // checks below show.
    sim.SetStepSums({100, -200, 300});
    sim.QueueStepSums({1, 2});
    sim.SetResultDelay(60ms);

    const Bytes request = MeasureRequest(TwoSteps, 2);
    const auto start = std::chrono::steady_clock::now();
    // 9 bytes for the header with code 5, 9 for the header with code 4, and 11 for the count, two
    // sums and their checksum.
    Bytes reply = line.Ask(request, 9 + 9 + 11);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    ASSERT_EQ(reply.size(), 29u);
    EXPECT_EQ(reply[2], 5);
    EXPECT_EQ(reply[11], 4);
    EXPECT_EQ(reply[14], 9) << "N = 1 + 4 x 2";
    EXPECT_EQ(reply[18], 2) << "value count";
    EXPECT_TRUE(SumOk(&reply[18], 11));
    EXPECT_EQ(SumAt(reply, 0), 1) << "queued sums first";
    EXPECT_EQ(SumAt(reply, 1), 2);
    // The block the simulator saw is the request without its 9-byte header.
    EXPECT_EQ(sim.LastAdcBlock(), Bytes(request.begin() + 9, request.end()));

    sim.SetResultDelay(0ms);
    reply = line.Ask(request, 29);
    EXPECT_EQ(SumAt(reply, 0), 100) << "then the standing ones";
    EXPECT_EQ(SumAt(reply, 1), -200);

    // Byte 5 of each step is its voltage input, 2 and 5 in TwoSteps.
    sim.SetSumFunction([](int, std::span<const uint8_t, 9> step) { return 1000 * step[5]; });
    reply = line.Ask(request, 29);
    EXPECT_EQ(SumAt(reply, 0), 2000) << "from the step's voltage input";
    EXPECT_EQ(SumAt(reply, 1), 5000);
    // One per request made above.
    EXPECT_EQ(sim.Measurements(), 3);
}

TEST(SimulatorMeasurement, PacedRepliesTakeAtLeastTheirWireTime)
{
    InstrumentSimulator sim;
    sim.SetPacing(9600);
    Line line(sim.PortName());
    const Bytes request = Sealed({0xAA, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(line.Ask(request, 20).size(), 20u);
    // 9 request and 20 reply bytes of 10 bits each at 9600 Bd.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(29 * 10 * 1'000'000 / 9600));
}

// Checks a whole parameter-read reply (header and 9 data bytes): whether its
// header and its data block each carry the right checksum.
std::function<void(const Bytes&)> ReplySums(bool headerOk, bool dataOk)
{
    // A parameter-read reply is a 9-byte header, then nine data bytes and their sum.
    return [=](const Bytes& r) {
        ASSERT_EQ(r.size(), 20u);
        EXPECT_EQ(SumOk(r.data(), 9), headerOk);
        EXPECT_EQ(SumOk(r.data() + 9, 11), dataOk);
    };
}

// What each fault does to the reply of a parameter read (or of the command it
// belongs to), seen in the raw bytes.
TEST(SimulatorFaults, EachSwitchChangesTheReplyAsNamed)
{
    const Bytes readParam = Sealed({0xAA, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00});
    const Bytes writeParam = Join(Sealed({0xAA, 0x01, 0x07, 0x00, 0xA5, 0x09, 0x00}),
                                  Sealed({0, 0, 0, 0, 0x85, 0x20, 0, 0, 0}));
    const Bytes measure = MeasureRequest(TwoSteps, 2);
    struct Case {
        Fault fault;
        const Bytes* request;
        uint16_t full;  // the reply's length without the fault
        std::function<void(const Bytes&)> check;
        // 0xFFFF means the whole reply is read alone; otherwise next follows in the same
        // transmission, and arrives is how much of the faulty reply reaches the line.
        uint16_t arrives = 0xFFFF;  // what comes of it when less than that
    };
    const Case cases[] = {
        {Fault::None, &readParam, 20, ReplySums(true, true)},
        {Fault::BadHeaderChecksum, &readParam, 20, ReplySums(false, true)},
        {Fault::BadDataChecksum, &readParam, 20, ReplySums(true, false)},
        {Fault::OtherNumber, &readParam, 20, [](const Bytes& r) {
             ASSERT_EQ(r.size(), 20u);
             EXPECT_EQ(r[1], 2);
             EXPECT_TRUE(SumOk(r.data(), 9));
         }},
        {Fault::WrongReplyCode, &readParam, 20, [](const Bytes& r) {
             ASSERT_EQ(r.size(), 20u);
             EXPECT_NE(r[2], 4);
             EXPECT_TRUE(SumOk(r.data(), 9));
         }},
        {Fault::ShortData, &readParam, 19, [](const Bytes& r) {
             ASSERT_EQ(r.size(), 19u);
             EXPECT_EQ(r[5], 8);
             EXPECT_TRUE(SumOk(r.data(), 9));
             EXPECT_TRUE(SumOk(r.data() + 9, 10));
         }},
        {Fault::TruncatedReply, &readParam, 20, [](const Bytes& r) { EXPECT_EQ(r.size(), 9u + 5u); },
         9 + 5},
        {Fault::Silence, &readParam, 20, [](const Bytes& r) { EXPECT_TRUE(r.empty()); }, 0},
        {Fault::LateReply, &readParam, 20, [](const Bytes& r) { EXPECT_EQ(r.size(), 20u); }},
        {Fault::NonZeroStatus, &writeParam, 21, [](const Bytes& r) {
             ASSERT_EQ(r.size(), 21u);
             EXPECT_EQ(r[18], 1);
             EXPECT_TRUE(SumOk(r.data() + 18, 3));
         }},
        {Fault::WrongValueCount, &measure, 29, [](const Bytes& r) {
             ASSERT_EQ(r.size(), 29u);
             EXPECT_EQ(r[18], 3);
             EXPECT_TRUE(SumOk(r.data() + 18, 11));
         }},
        // One bit of the first sum flipped, the checksum left as made: the data
        // no longer matches it, the headers are whole.
        {Fault::CorruptResultData, &measure, 29, [](const Bytes& r) {
             ASSERT_EQ(r.size(), 29u);
             EXPECT_TRUE(SumOk(r.data(), 9));
             EXPECT_TRUE(SumOk(r.data() + 9, 9));
             EXPECT_EQ(r[18], 2);
             EXPECT_FALSE(SumOk(r.data() + 18, 11));
             Bytes fixed(r.begin() + 18, r.end());
             // Offset 3 of the block is the third byte of the first sum; restoring its 0x10 bit
             // makes the stored checksum hold again.
             fixed[3] ^= 0x10;
             EXPECT_TRUE(SumOk(fixed.data(), 11));
         }},
        {Fault::CorruptResultData, &readParam, 20, ReplySums(true, true)},
        // The sign bit of the first sum (0 here) flipped and the block sealed again:
        // every checksum holds, the reading is far from any the instrument can give.
        {Fault::CorruptValidResult, &measure, 29, [](const Bytes& r) {
             ASSERT_EQ(r.size(), 29u);
             EXPECT_TRUE(SumOk(r.data(), 9));
             EXPECT_TRUE(SumOk(r.data() + 9, 9));
             EXPECT_EQ(r[18], 2);
             EXPECT_TRUE(SumOk(r.data() + 18, 11));
             // The first sum's four bytes, little-endian, have only bit 31 set.
             EXPECT_EQ((Bytes{r.begin() + 19, r.begin() + 23}), (Bytes{0, 0, 0, 0x80}));
         }},
        {Fault::CorruptValidResult, &readParam, 20, ReplySums(true, true)},
    };
    // A request the faults leave alone, read after a reply cut short or missing: the
    // bytes that come before its answer are all the faulty reply had.
    const Bytes next = Sealed({0xAA, 0x01, 0x06, 0x02, 0x00, 0x00, 0x00});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kord4::sim::FaultName(c.fault)));
        InstrumentSimulator sim;
        sim.SetFault(c.fault);
        sim.SetLateDelay(300ms);
        // The fault hits every request except next, so next's answer can mark where the faulty
        // reply ended.
        sim.SetFaultWhen([&](std::span<const uint8_t> r) { return !std::equal(next.begin(), next.end(), r.begin(), r.end()); });
        Line line(sim.PortName());
        const auto sent = std::chrono::steady_clock::now();
        if (c.arrives == 0xFFFF) {
            c.check(line.Ask(*c.request, c.full));
        } else {
            // The faulty reply's bytes then next's 20, so a reply cut short or missing cannot
            // stall the read.
            Bytes r = line.Ask(Join(*c.request, next), static_cast<uint16_t>(c.arrives + 20));
            ASSERT_EQ(r.size(), c.arrives + 20u);
            // Byte 3 of next's answer header names parameter 2.
            EXPECT_EQ(r[c.arrives + 3], 2) << "then the next request's answer";
            r.resize(c.arrives);
            c.check(r);
        }
        if (c.fault == Fault::LateReply) {
            EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms) << "the reply came late";
            // Lets the delayed replies still pending finish before the simulator is destroyed at
            // the end of the iteration.
            EXPECT_TRUE(sim.WaitForLateReplies(std::chrono::milliseconds(PatientMs)));
        }
    }
}

TEST(SimulatorFaults, AFaultEveryNthReplyHitsOnlyThoseReplies)
{
    const Bytes readParam = Sealed({0xAA, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00});
    InstrumentSimulator sim;
    sim.SetFault(Fault::BadDataChecksum);
    // With a fault on every third reply, the third and sixth of seven reads lose their data
    // checksum.
    sim.SetFaultEvery(3);
    Line line(sim.PortName());
    std::vector<bool> whole;
    for (int i = 0; i < 7; ++i) {
        const Bytes r = line.Ask(readParam, 20);
        ASSERT_EQ(r.size(), 20u);
        whole.push_back(SumOk(r.data() + 9, 11));
    }
    EXPECT_EQ(whole, (std::vector<bool>{true, true, false, true, true, false, true}));
}

TEST(SimulatorFaults, NamesRoundTrip)
{
    for (Fault f : kord4::sim::AllFaults) {
        Fault back = Fault::None;
        // Every fault name must parse back to its own fault.
        ASSERT_TRUE(kord4::sim::ParseFault(kord4::sim::FaultName(f), back));
        EXPECT_EQ(back, f);
    }
    Fault f;
    EXPECT_FALSE(kord4::sim::ParseFault("bad-everything", f));
}

TEST(SimulatorProgram, PrintsItsPortAndAnswersOnTheLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("kord4-port");
    QProcess program;
    // By the checks below: number 2, parameter 17 with value 4242 and code 3, and a link path for
    // the port.
    program.start(QStringLiteral(KORD4_BINARY_DIR "/tools/simulator/kord4-sim"),
                  {"--number", "2", "--param", "17=4242@3", "--link", link});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(program.waitForReadyRead(5000));
    // The program's first line of output is the pseudo-terminal it answers on.
    const std::string port = program.readLine().trimmed().toStdString();
    EXPECT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
    EXPECT_EQ(std::filesystem::read_symlink(link.toStdString()).string(), port);
    {
        Line line(link.toStdString());
        // Byte 1 addresses number 2; byte 9 of the reply is the parameter's code, and bytes 13 to
        // 15 are its value.
        const Bytes reply = line.Ask(Sealed({0xAA, 0x02, 0x06, 0x11, 0x00, 0x00, 0x00}), 18);
        ASSERT_EQ(reply.size(), 18u);
        EXPECT_EQ(reply[9], 3);
        EXPECT_EQ(reply[13] | reply[14] << 8 | reply[15] << 16, 4242);
    }
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link.toStdString())) << "link removed at exit";
}

TEST(SimulatorProgram, RefusesBadOptions)
{
    // An unknown fault, parameter 18 (which the table lacks), a bad sum list and an unknown option
    // must each end with exit code 2.
    for (QStringList args : {QStringList{"--fault", "everything"}, QStringList{"--param", "18=1"},
                             QStringList{"--sums", "1,x"}, QStringList{"--nonsense"}}) {
        QProcess program;
        program.start(QStringLiteral(KORD4_BINARY_DIR "/tools/simulator/kord4-sim"), args);
        ASSERT_TRUE(program.waitForFinished(5000)) << args.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), 2) << args.join(' ').toStdString();
    }
}

}  // namespace

// Line resynchronisation: after any failed exchange, the next command on the same
// line reads its own reply, never the rest (or a late copy) of the failed one.
//
// The simulator paces its replies at 9600 Bd, as the instrument does, so a reply
// refused at its first header is still arriving when the call returns. For every
// fault switch, a failing command is followed at once by a read of another
// parameter against the now healthy simulator; the read must return that
// parameter's own record. A stale reply would give parameter 3's record, or a
// measurement's results taken for a record.
#include <gtest/gtest.h>

#include "device_fixture.h"

using namespace kord4;
using namespace kord4::test;
using sim::Fault;

namespace {

constexpr uint32_t LineBaud = 9600;
// Within the one reply time-out a failed call listens for the rest of its reply.
constexpr auto LateDelay = std::chrono::milliseconds(ShortTimeoutMs * 4 / 3);
// The instrument's own measuring time, shorter than a reply time-out.
constexpr auto MeasuringTime = std::chrono::milliseconds(ShortTimeoutMs / 3);

struct ResyncCase {
    Op op;
    Fault fault;
    int header;  // which reply header a header fault hits (-1 the first)
    const char* why;
};

const ResyncCase ResyncCases[] = {
    {Op::ReadParam, Fault::None, -1, "a clean exchange first"},
    {Op::ReadParam, Fault::BadHeaderChecksum, -1, "the data block is still on the wire"},
    {Op::WriteParam, Fault::BadHeaderChecksum, 0, "header 9 and the status block follow"},
    {Op::WriteParam, Fault::BadHeaderChecksum, 1, "the status block follows"},
    {Op::Measure, Fault::BadHeaderChecksum, 0, "the results follow after the measuring time"},
    {Op::Measure, Fault::BadHeaderChecksum, 1, "the results' data block follows"},
    {Op::ReadParam, Fault::BadDataChecksum, -1, "a whole reply, refused at its end"},
    {Op::ReadParam, Fault::OtherNumber, -1, "another instrument's data block follows"},
    {Op::WriteParam, Fault::WrongReplyCode, 0, "header 9 and the status block follow"},
    {Op::ReadEeprom, Fault::WrongReplyCode, -1, "the EEPROM bytes follow"},
    {Op::Measure, Fault::WrongReplyCode, 0, "the results follow after the measuring time"},
    {Op::WriteParam, Fault::NonZeroStatus, -1, "a whole reply saying not done"},
    {Op::Measure, Fault::WrongValueCount, -1, "a whole reply with a count too many"},
    {Op::Measure, Fault::CorruptResultData, -1, "a whole reply whose results fail their checksum"},
    {Op::ReadParam, Fault::ShortData, -1, "a record one byte short"},
    {Op::WriteParam, Fault::ShortData, -1, "a status block without its status byte"},
    {Op::ReadParam, Fault::TruncatedReply, -1, "the data block stops half-way"},
    {Op::ReadParam, Fault::Silence, -1, "nothing at all"},
    {Op::ReadParam, Fault::LateReply, -1, "the whole reply after the call gave up"},
    {Op::Measure, Fault::LateReply, -1, "the whole measurement after the call gave up"},
};

void PrintTo(const ResyncCase& c, std::ostream* os)
{
    *os << Describe(c.op, c.fault, c.header) << ": " << c.why;
}

class LineResync : public ::testing::TestWithParam<ResyncCase> {};

TEST_P(LineResync, ImmediateRetryReadsItsOwnReply)
{
    const ResyncCase& c = GetParam();
    SimulatedDevice link;
    link.sim.SetPacing(LineBaud);
    link.sim.SetParameter(3, 3, 150.0L);
    link.sim.SetParameter(4, 4, 2500.0L);
    link.sim.SetStepSums({1000, -2000});
    link.sim.SetResultDelay(MeasuringTime);
    link.sim.SetLateDelay(LateDelay);
    link.sim.SetFault(c.fault, c.header);

    RunOp(link.dev, c.op);
    link.sim.SetFault(Fault::None);

    ParamRecord rec;
    ASSERT_EQ(link.dev.ReadParameter(4, rec), 0);
    EXPECT_EQ(double(rec.Code), 4.0);
    EXPECT_EQ(FromReal6(rec.Value), 2500.0L);
    EXPECT_EQ(link.OpenOnPort(), 1) << "port left open";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, LineResync, ::testing::ValuesIn(ResyncCases), [](const auto& info) {
    // The description with every run of other characters as one "_".
    std::string name;
    for (char ch : Describe(info.param.op, info.param.fault, info.param.header)) {
        if (std::isalnum(static_cast<unsigned char>(ch)))
            name += ch;
        else if (name.back() != '_')
            name += '_';
    }
    return name;
});

}  // namespace

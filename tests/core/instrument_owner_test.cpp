// The instrument's one owner: a job that holds the line keeps every other job off
// it, every way a claim goes releases it, and the exchange flag of the status bar
// shows runs and services.
#include <gtest/gtest.h>

#include <utility>

#include "instrument_owner.h"

namespace kord4 {
namespace {

using Holder = InstrumentOwner::Holder;

TEST(InstrumentOwner, OneHolderAtATimeAndWhatItShows)
{
    struct Case {
        Holder first;
        Holder second;
        uint8_t exchangeOn;  // while the first holds
        bool runOn;
    };
    const Case cases[] = {
        {Holder::Starting, Holder::Service, 1, false},
        {Holder::Starting, Holder::Run, 1, false},
        {Holder::Run, Holder::Service, 1, true},
        {Holder::Run, Holder::Calibration, 1, true},
        {Holder::Service, Holder::Run, 1, false},
        {Holder::Service, Holder::Service, 1, false},
        {Holder::Calibration, Holder::Run, 0, false},
        {Holder::Calibration, Holder::Service, 0, false},
        {Holder::Calibration, Holder::Calibration, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.first) << " then " << int(c.second));
        InstrumentOwner owner;
        EXPECT_FALSE(owner.Busy());
        EXPECT_EQ(owner.ExchangeOn(), 0);
        {
            const InstrumentClaim held = owner.Claim(c.first);
            ASSERT_TRUE(held);
            EXPECT_TRUE(owner.Busy());
            EXPECT_EQ(owner.Current(), c.first);
            EXPECT_EQ(owner.ExchangeOn(), c.exchangeOn);
            EXPECT_EQ(owner.RunOn(), c.runOn);
            // The second job does not start beside the first, and its empty claim
            // releases nothing when it goes.
            {
                const InstrumentClaim refused = owner.Claim(c.second);
                EXPECT_FALSE(refused);
            }
            EXPECT_EQ(owner.Current(), c.first);
        }
        // The first claim went: the line is free for the second.
        EXPECT_FALSE(owner.Busy());
        EXPECT_EQ(owner.ExchangeOn(), 0);
        EXPECT_TRUE(owner.Claim(c.second));
    }
}

TEST(InstrumentOwner, EveryWayAClaimEndsReleasesTheLine)
{
    InstrumentOwner owner;
    // Released by hand, twice: the second release is none.
    InstrumentClaim a = owner.Claim(Holder::Service);
    a.Release();
    a.Release();
    EXPECT_FALSE(owner.Busy());
    // Moved on: the new holder releases, the old one holds nothing.
    InstrumentClaim b = owner.Claim(Holder::Run);
    InstrumentClaim c = std::move(b);
    EXPECT_FALSE(b);
    b.Release();
    EXPECT_TRUE(owner.RunOn());
    // Replaced by another claim of the same holder variable.
    c = InstrumentClaim{};
    EXPECT_FALSE(owner.Busy());
    // Gone with an exception.
    try {
        const InstrumentClaim d = owner.Claim(Holder::Calibration);
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(owner.Busy());
    // Nobody claims for no one.
    EXPECT_FALSE(owner.Claim(Holder::None));
    // A run goes from starting to on as the same claim; an empty claim becomes nothing.
    InstrumentClaim run = owner.Claim(Holder::Starting);
    EXPECT_FALSE(owner.RunOn());
    EXPECT_TRUE(run.Become(Holder::Run));
    EXPECT_TRUE(owner.RunOn());
    EXPECT_FALSE(InstrumentClaim{}.Become(Holder::Run));
    run.Release();
    EXPECT_FALSE(owner.Busy());
}

}  // namespace
}  // namespace kord4

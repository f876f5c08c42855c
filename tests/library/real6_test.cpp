/*
 * Checks the conversion between Extended and the six-byte Real6 record: exact round trips, the
 * byte layout, rounding, and the limits. The layout the tests pin down puts a biased exponent
 * (bias 129) in byte 0, with 0 meaning zero. It puts the sign in the top bit of byte 5 and 39
 * fraction bits below it. Rounding is to nearest with ties to even, and it can carry into the
 * exponent. Values too large or not finite are refused and leave the target untouched, while
 * values below the smallest normal become zero.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "global_u.h"

using namespace kord4;

namespace {

struct RoundTrip {
    Extended value;
};

class Real6RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Real6RoundTrip, ValueSurvivesExactly)
{
    Real6 r;
    ASSERT_TRUE(ToReal6(GetParam().value, r));
    EXPECT_EQ(FromReal6(r), GetParam().value);
}

// Each value needs no more than 39 fraction bits, and its exponent lies in -128..126, so it must
// come back bit for bit.
INSTANTIATE_TEST_SUITE_P(Values, Real6RoundTrip,
    ::testing::Values(RoundTrip{0}, RoundTrip{1}, RoundTrip{-1}, RoundTrip{20}, RoundTrip{-20},
                      RoundTrip{100}, RoundTrip{0.5L}, RoundTrip{1024}, RoundTrip{0x1p-100L},
                      RoundTrip{0x1p100L}, RoundTrip{9999}, RoundTrip{0.25L},
                      RoundTrip{std::ldexp(2.0L - std::ldexp(1.0L, -39), 126)},  // largest
                      RoundTrip{std::ldexp(1.0L, -128)},                          // smallest normal
                      RoundTrip{-std::ldexp(1.0L, -128)}));

TEST(Real6, TwentyHasTheFormatsBytes)
{
    Real6 r;
    ASSERT_TRUE(ToReal6(20.0L, r));
    // 20 = 1.25·2^4, so the exponent byte is 4+129 = 133 = 0x85. The fraction .01 in binary sets
    // bit 5 of byte 5, just below the sign bit.
    EXPECT_EQ(r.bytes, (std::array<uint8_t, 6>{0x85, 0, 0, 0, 0, 0x20}));
    EXPECT_EQ(r, MakeReal6(20));
    // Setting only the top bit of byte 5 flips the sign and leaves the magnitude as it was.
    r.bytes[5] |= 0x80;
    EXPECT_EQ(FromReal6(r), -20.0L);
}

TEST(Real6, RoundsToNearestAndCarriesIntoTheExponent)
{
    struct Case {
        Extended in;
        Extended expected;
    } cases[] = {
        // 39 fraction bits: 1 + 2^-40 is halfway (ties to even stays at 1),
        // 1 + 3*2^-41 is above half and rounds up one unit.
        {1.0L + std::ldexp(1.0L, -40), 1.0L},
        {1.0L + 3 * std::ldexp(1.0L, -41), 1.0L + std::ldexp(1.0L, -39)},
        // All fraction bits set plus more than half a unit: next power of two.
        {2.0L - std::ldexp(1.0L, -41), 2.0L},
        {-(2.0L - std::ldexp(1.0L, -41)), -2.0L},
        {0.1L, 0.1L},  // checked against the tolerance below
    };
    for (const auto& c : cases) {
        Real6 r;
        ASSERT_TRUE(ToReal6(c.in, r));
        EXPECT_NEAR(static_cast<double>(FromReal6(r)), static_cast<double>(c.expected),
                    std::ldexp(1.0, -40))
            << static_cast<double>(c.in);
    }
    Real6 two;
    ASSERT_TRUE(ToReal6(2.0L - std::ldexp(1.0L, -41), two));
    // The carry makes the value 1·2^1, so the exponent byte is 1+129 = 130 and every fraction byte
    // is zero.
    EXPECT_EQ(two.bytes, (std::array<uint8_t, 6>{130, 0, 0, 0, 0, 0}));
}

TEST(Real6, RefusesWhatDoesNotFitAndFlushesTinyValues)
{
    Real6 r = MakeReal6(5);
    const Real6 before = r;
    EXPECT_FALSE(ToReal6(std::ldexp(1.0L, 127), r));
    // Rounding carries this value to 2^127, which would need exponent byte 256, so it is refused
    // just like 2^127 itself.
    EXPECT_FALSE(ToReal6(std::ldexp(2.0L - std::ldexp(1.0L, -41), 126), r));  // rounds past the top
    EXPECT_FALSE(ToReal6(NAN, r));
    EXPECT_FALSE(ToReal6(INFINITY, r));
    EXPECT_EQ(r, before);

    // 2^-129 is half the smallest normal (exponent byte 1). It is accepted but becomes zero, which
    // is marked by exponent byte 0.
    ASSERT_TRUE(ToReal6(std::ldexp(1.0L, -129), r));
    EXPECT_EQ(FromReal6(r), 0.0L);
    EXPECT_EQ(r.bytes[0], 0);
}

TEST(Real6, LimitsMatchTheFormat)
{
    EXPECT_EQ(Real6Max(), std::ldexp(2.0L - std::ldexp(1.0L, -39), 126));
    EXPECT_EQ(Real6MinNormal(), std::ldexp(1.0L, -128));
}

}  // namespace

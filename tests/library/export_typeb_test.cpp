// Type B thermocouple (code 30) EMF to temperature through the exported
// conversion, against the IEC 60584-1:2013 reference function computed here from
// its published coefficients, independently of the library's own copy.
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#include "kord4.h"

namespace {

constexpr uint8_t TypeB = 30;

// IEC 60584-1:2013 = NIST ITS-90 (NIST Monograph 175, SRD 60 allcoeff.tab), mV;
// BLow for 0..630.615 °C, BHigh for 630.615..1820 °C.
constexpr long double BLow[] = {0.000000000000E+00L,  -0.246508183460E-03L, 0.590404211710E-05L,
                                -0.132579316360E-08L, 0.156682919010E-11L,  -0.169445292400E-14L,
                                0.629903470940E-18L};
constexpr long double BHigh[] = {-0.389381686210E+01L, 0.285717474700E-01L,  -0.848851047850E-04L,
                                 0.157852801640E-06L,  -0.168353448640E-09L, 0.111097940130E-12L,
                                 -0.445154310330E-16L, 0.989756408210E-20L,  -0.937913302890E-24L};
constexpr long double BBoundary = 630.615L;

template <size_t N>
long double PowerSum(const long double (&c)[N], long double t)
{
    long double sum = 0, power = 1;
    for (long double ci : c) {
        sum += ci * power;
        power *= t;
    }
    return sum;
}

long double ReferenceEmf(long double t)
{
    return t <= BBoundary ? PowerSum(BLow, t) : PowerSum(BHigh, t);
}

struct Reading {
    int32_t status;
    long double t;
};

Reading Read(long double emf)
{
    long double t = -1;
    const int32_t status = KORD_DirectCalculation(TypeB, emf, 0, 1, nullptr, -1, &t);
    return {status, t};
}

// The whole declared range, 250..1820 °C, reads within the 0.03 °C that the
// standard's own inverse functions promise.
TEST(ExportTypeB, ReadsTheReferenceFunctionOverItsWholeRange)
{
    long double worst = 0, worstAt = 0, worstSigned = 0;
    for (int t = 250; t <= 1820; t += 5) {
        const Reading r = Read(ReferenceEmf(t));
        ASSERT_EQ(r.status, 0) << "at " << t << " °C";
        const long double error = r.t - t;
        if (std::fabs(error) > worst) {
            worst = std::fabs(error);
            worstSigned = error;
            worstAt = t;
        }
    }
    std::printf("type B 250..1820 °C every 5 °C: largest error %+.6Lf °C at %.0Lf °C\n",
                worstSigned, worstAt);
    EXPECT_LE(worst, 0.03L) << "at " << static_cast<double>(worstAt) << " °C";
}

// Where the solved reading meets the inverse approximation the reading must rise
// with the EMF without a step: every 0.1 µV from 590 to 620 °C.
TEST(ExportTypeB, ReadingRisesWithoutAStepThroughTheJoint)
{
    const long double from = ReferenceEmf(590), to = ReferenceEmf(620);
    const long double step = 1E-7L;  // mV, a few hundredths of a millidegree
    const Reading first = Read(from);
    ASSERT_EQ(first.status, 0);
    long double previous = first.t, largest = 0, largestAt = from;
    for (long double e = from + step; e <= to; e += step) {
        const Reading r = Read(e);
        ASSERT_EQ(r.status, 0) << static_cast<double>(e) << " mV";
        const long double rise = r.t - previous;
        ASSERT_GT(rise, 0) << static_cast<double>(e) << " mV";
        if (rise > largest) {
            largest = rise;
            largestAt = e;
        }
        previous = r.t;
    }
    std::printf("type B 590..620 °C every 0.1 µV: largest rise %.3Le °C at %.7Lf mV\n", largest,
                largestAt);
    EXPECT_LT(largest, 1E-4L);
}

// From the joint up the inverse approximation is kept as it was: the same
// readings, to the last bit, as before the bottom of the range was solved.
TEST(ExportTypeB, ReadingsFromTheJointUpAreUnchanged)
{
    const struct {
        long double emf, t;
    } rows[] = {
        {1.8113L, 603.254587991013128401L},   {1.82L, 604.703311846512709948L},
        {1.975L, 630.046253949817313622L},    {2.5L, 710.104912813044532871L},
        {4.834L, 999.954782054706350525L},    {10.099L, 1500.00263609919154206L},
        {13.82L, 1819.99532131050959949L},    {16, 2012.78914423829093661L},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<double>(row.emf));
        const Reading r = Read(row.emf);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.t, row.t);
    }
}

}  // namespace

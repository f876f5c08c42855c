// The characteristic table, the conversion entry (argument checks, dispatch, result
// checks, status) and the numeric helpers the characteristic rules share.
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nsh_u.h"

using namespace kord4;

namespace {

// A quiet NaN and an infinity of Extended, used as hostile signals, coefficients and range ends.
constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();
constexpr Extended Inf = std::numeric_limits<Extended>::infinity();

// ---- characteristic table ---------------------------------------------------------

TEST(NshTable, NamesAreWindows1251Bytes)
{
    // Names are given as escaped bytes. A hex escape takes every hex digit that follows, so "\xCC"
    // "1" is split into two literals; written together as "\xCC1" it would be one escape.
    struct Case {
        int code;
        std::string name;
    } cases[] = {
        {0, "Nil NSH"},
        {1, "10\xCC" "1"},   // Cyrillic М
        {8, "100\xCC" "2"},
        {12, "100\xCF"},     // Cyrillic П
        {16, "Pt100"},
        {19, "100\xCD"},     // Cyrillic Н, not Latin H
        {20, "\xD5\xC0(K)"},
        {33, "4-20\xEC\xC0"},
        {37, "\xCE\xE1\xF0.R2"},
        {41, "\xCE\xE1\xF0.\xD2\xD1" "3S"},
        {43, "User"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Nsh(c.code).Name, c.name) << "code " << c.code;
}

// Every coefficient field of a record, for the checks that they are all zero.
std::vector<Extended> Coefficients(const NshRecord& r)
{
    // The scalar fields come first, then every array in declaration order. Each position in the
    // vector therefore means the same field for every record, and two records compare field by
    // field.
    std::vector<Extended> v = {r.R0, r.A, r.B, r.C, r.D, r.CurrentLow, r.CurrentHigh,
                               r.VoltageLow, r.VoltageHigh, r.Spare1, r.Spare2, r.W100Nominal};
    // The generic lambda takes any range with begin and end, so fixed arrays of any length and
    // each row of the nested coefficient sets flatten the same way.
    auto add = [&v](const auto& range) { v.insert(v.end(), range.begin(), range.end()); };
    add(r.InvThreshold);
    add(r.DirThreshold);
    for (const auto& set : r.InvCoeffs)
        add(set);
    for (const auto& set : r.DirCoeffs)
        add(set);
    add(r.W100Min);
    add(r.AccuracyClass);
    return v;
}

TEST(NshTable, NameOnlyRecordsCarryNoCoefficients)
{
    // ASSERT stops the whole test at the first nonzero coefficient of a name-only record.
    for (int code : {0, 36, 38, 39, 42, 43}) {
        for (Extended v : Coefficients(Nsh(code)))
            ASSERT_EQ(v, 0) << "code " << code;
    }
    // D, Spare1 and Spare2 must be zero for every code from 0 to NshRecordCount - 1.
    for (int code = 0; code < NshRecordCount; ++code) {
        EXPECT_EQ(Nsh(code).D, 0) << "code " << code;
        EXPECT_EQ(Nsh(code).Spare1, 0);
        EXPECT_EQ(Nsh(code).Spare2, 0);
    }
}

TEST(NshTable, ResistanceRecordsShareTheirFamilyData)
{
    struct Case {
        int code;
        Extended r0, a, w100, firstInverse;
    } cases[] = {
        {1, 10, 4.28E-3L, 1.428L, 233.87L},  {4, 100, 4.28E-3L, 1.428L, 233.87L},
        // the 1.426 records are linear: their set below W = 1 is 1/A as above it
        {7, 53, 4.26E-3L, 1.426L, 1 / 4.26E-3L},  {10, 46, 3.969E-3L, 1.391L, 251.903L},
        {13, 500, 3.969E-3L, 1.391L, 251.903L}, {18, 1000, 3.9083E-3L, 1.385L, 255.819L},
        // nickel: W100 values of the platinum 1.385 records, inverse set in InvCoeffs[1]
        {19, 100, 5.4963E-3L, 1.385L, 0},
    };
    for (const auto& c : cases) {
        const NshRecord& r = Nsh(c.code);
        EXPECT_EQ(r.R0, c.r0) << "code " << c.code;
        EXPECT_EQ(r.A, c.a) << "code " << c.code;
        EXPECT_EQ(r.W100Nominal, c.w100) << "code " << c.code;
        // Exact equality: the table must hold these literals. For code 7 that is the long double
        // value of 1 / 4.26E-3L.
        EXPECT_EQ(r.InvCoeffs[0][1], c.firstInverse) << "code " << c.code;
    }
    // no B or C term for the linear 1.426 copper, the 1.428 ones for its own records
    for (int code = 5; code <= 8; ++code) {
        EXPECT_EQ(Nsh(code).B, 0) << "code " << code;
        EXPECT_EQ(Nsh(code).C, 0) << "code " << code;
        EXPECT_EQ(Nsh(code).InvCoeffs[0][2], 0) << "code " << code;
    }
    // Code 4 has nonzero B and C, while codes 5 to 8 have none, so these checks fix where the two
    // copper groups divide.
    EXPECT_EQ(Nsh(4).B, -6.2032E-7L);
    EXPECT_EQ(Nsh(4).C, 8.5154E-10L);
    EXPECT_EQ(Nsh(19).InvThreshold[0], 1.617186L);
    EXPECT_EQ(Nsh(19).DirThreshold[0], 100);
    EXPECT_EQ(Nsh(19).InvCoeffs[1][3], 4.4876L);
}

TEST(NshTable, SignalAndTableRecords)
{
    EXPECT_EQ(Nsh(33).CurrentLow, 4);
    EXPECT_EQ(Nsh(33).CurrentHigh, 20);
    EXPECT_EQ(Nsh(34).AccuracyClass[5], 2);
    EXPECT_EQ(Nsh(35).VoltageHigh, 300);
    EXPECT_EQ(Nsh(35).AccuracyClass[0], 0);
    // twelve entries in the first sensitivity table, the last two repeating 1400, 1500
    EXPECT_EQ(Nsh(40).InvCoeffs[0][10], 1400);
    // Index 12 of the first set is zero, which ends the twelve entries at indices 0 to 11.
    EXPECT_EQ(Nsh(40).InvCoeffs[1][11], 11.7L);
    EXPECT_EQ(Nsh(40).InvCoeffs[0][12], 0);
    EXPECT_EQ(Nsh(41).InvCoeffs[1][9], 12.1L);
    // The second sensitivity table of code 41 ends after index 9.
    EXPECT_EQ(Nsh(41).InvCoeffs[0][10], 0);
}

// The whole table as one reader sees it: where each record lives and what it holds.
struct TableView {
    // Record addresses are kept, so equal views prove that every thread read the same storage, not
    // merely equal contents.
    std::vector<const NshRecord*> where;
    std::vector<std::string> names;
    std::vector<std::vector<Extended>> contents;
    friend bool operator==(const TableView&, const TableView&) = default;
};

TableView ReadWholeTable()
{
    TableView view;
    for (int code = 0; code < NshRecordCount; ++code) {
        const NshRecord& r = Nsh(code);
        view.where.push_back(&r);
        view.names.push_back(r.Name);
        std::vector<Extended> c = Coefficients(r);
        // The signal and temperature limits follow the coefficients, so the view also covers every
        // record's bounds.
        c.insert(c.end(), {r.SignalMin, r.SignalMax, r.TempMin, r.TempMax});
        view.contents.push_back(std::move(c));
    }
    return view;
}

// The program converts from its worker threads from the start: the table is built
// once, whole, by whichever thread comes first, and later calls of InitNshTable
// neither rebuild nor move it. Nothing in this test process has touched the table
// before the threads race to it.
TEST(NshTable, BuiltOnceWholeWhicheverThreadComesFirst)
{
    constexpr int Threads = 8;
    std::vector<TableView> seen(Threads);
    std::vector<std::thread> readers;
    for (int i = 0; i < Threads; ++i)
        readers.emplace_back([&seen, i] { seen[static_cast<size_t>(i)] = ReadWholeTable(); });
    for (auto& t : readers)
        t.join();
    for (int i = 1; i < Threads; ++i)
        EXPECT_TRUE(seen[static_cast<size_t>(i)] == seen[0]) << "thread " << i << " saw another table";

    const TableView& first = seen[0];
    EXPECT_EQ(first.names[16], "Pt100");
    EXPECT_EQ(first.contents[16][0], 100) << "R0 of Pt100";
    // Sample values taken after the race show that the table the threads agreed on is filled in,
    // not all zeros.
    EXPECT_EQ(Nsh(37).InvCoeffs[0][0], 439.932854L) << "ITS-90 D0";

    // Two explicit initialisations after the race must leave the addresses, names and contents
    // exactly as the threads saw them.
    InitNshTable();
    InitNshTable();
    EXPECT_TRUE(ReadWholeTable() == first) << "InitNshTable rebuilt or moved the table";
}

// ---- conversion entry -----------------------------------------------------------------

enum class Dir { Direct, Reverse };

// A resistance polynomial (code 36) that maps ±1500 Ω onto 50 °C and −250 °C, to
// reach the resistance bounds with a rule that succeeds there.
const std::vector<Extended> Wide36 = {1000, 0.01L, 0, 0};
// One that maps 410.05 Ω onto 4000.5 °C, and one that maps −94 Ω onto −273.5 °C.
const std::vector<Extended> Hot36 = {10, 0.01L, 0, 0};
// The expected values fit t = (R / c0 - 1) / c1 with the higher terms zero. For Wide36, 1500 /
// 1000 = 1.5 gives 0.5 / 0.01 = 50. For Hot36, 410.05 / 10 = 41.005 gives 4000.5. For Cold36, -94
// / 1000 gives -1.094 / 0.004 = -273.5. In reverse, Wide36 at 50.0001 gives 1000 * 1.500001 =
// 1500.001.
const std::vector<Extended> Cold36 = {1000, 0.004L, 0, 0};

struct EntryCase {
    const char* what;
    Dir dir;
    uint8_t code;
    std::vector<Extended> coeffs;
    Extended in, tLow, tHigh;
    int32_t status;
    // out is compared on failures too, so each case also fixes what a refused call leaves in out.
    Extended out;        // expected out value (also on failure)
    Extended tolerance;  // 0: exact
};

// Lets gtest name a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, ChecksDispatchAndStatus)
{
    const EntryCase& c = GetParam();
    // Cases that expect 0 after a failure show the entry wrote out, since 12345 would otherwise
    // remain.
    Extended out = 12345;  // the entry must overwrite it
    const int32_t status =
        c.dir == Dir::Direct ? CalcDirect(c.code, c.coeffs, c.in, c.tLow, c.tHigh, out)
                             : CalcReverse(c.code, c.coeffs, c.in, c.tLow, c.tHigh, out);
    EXPECT_EQ(status, c.status);
    if (c.tolerance == 0)
        EXPECT_EQ(out, c.out);
    else
        EXPECT_NEAR(static_cast<double>(out), static_cast<double>(c.out),
                    static_cast<double>(c.tolerance));
}

// Short aliases keep each case on a line or two. Bad is the single failure status the entry gives.
constexpr int32_t Ok = StatusOk;
constexpr int32_t Bad = StatusCalcFailed;
const Dir D = Dir::Direct;
const Dir R = Dir::Reverse;

// Code 57 converts to 0 and ignores its signal, so the range-end cases test TLow and THigh apart
// from any characteristic. Zero TLow and THigh fail even for code 16, because their span is below
// 1E-10. Result bounds behave in two ways. A direct result outside -273 to 4000 fails but keeps
// the computed T. A reverse input temperature outside that range fails with 0. A reverse signal
// beyond its family bound fails but keeps the computed signal.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Entry,
    ::testing::Values(
        // ends of the unified range, checked for every code (57 converts to 0)
        EntryCase{"TLow -275 fails", D, 57, {}, 1, -275, 1, Bad, 0, 0},
        EntryCase{"THigh 9999 fails", D, 57, {}, 1, 0, 9999, Bad, 0, 0},
        EntryCase{"TLow -274.999 and THigh 9998.999 pass", D, 57, {}, 1, -274.999L, 9998.999L,
                  Ok, 0, 0},
        EntryCase{"span of exactly 1E-10 passes", D, 57, {}, 1, 0, 1E-10L, Ok, 0, 0},
        EntryCase{"span below 1E-10 fails", D, 57, {}, 1, 0, 0.99E-10L, Bad, 0, 0},
        EntryCase{"THigh below TLow fails", D, 57, {}, 1, 1, 0, Bad, 0, 0},
        EntryCase{"NaN TLow fails", D, 57, {}, 1, NaN, 1, Bad, 0, 0},
        EntryCase{"NaN THigh fails", D, 57, {}, 1, 0, NaN, Bad, 0, 0},
        EntryCase{"reverse: TLow -275 fails", R, 57, {}, 1, -275, 1, Bad, 0, 0},
        EntryCase{"reverse: THigh 9999 fails", R, 57, {}, 1, 0, 9999, Bad, 0, 0},
        EntryCase{"reverse: span of exactly 1E-10 passes", R, 57, {}, 1, 0, 1E-10L, Ok, 0, 0},
        EntryCase{"reverse: span below 1E-10 fails", R, 57, {}, 1, 0, 0.99E-10L, Bad, 0, 0},
        EntryCase{"ends checked for a resistance code too", D, 16, {}, 100, 0, 0, Bad, 0, 0},

        // signal bounds by family, closed
        EntryCase{"1500 ohm passes", D, 36, Wide36, 1500, 0, 1, Ok, 50, 1E-12L},
        EntryCase{"-1500 ohm passes", D, 36, Wide36, -1500, 0, 1, Ok, -250, 1E-12L},
        EntryCase{"1500.001 ohm fails", D, 36, Wide36, 1500.001L, 0, 1, Bad, 0, 0},
        EntryCase{"-1500.001 ohm fails", D, 36, Wide36, -1500.001L, 0, 1, Bad, 0, 0},
        EntryCase{"NaN resistance fails", D, 16, {}, NaN, 0, 1, Bad, 0, 0},
        EntryCase{"infinite resistance fails", D, 16, {}, Inf, 0, 1, Bad, 0, 0},
        EntryCase{"320 mV passes", D, 35, {}, 320, 0, 300, Ok, 320, 1E-12L},
        EntryCase{"320.001 mV fails", D, 35, {}, 320.001L, 0, 300, Bad, 0, 0},
        EntryCase{"-320.001 mV fails for a thermocouple", D, 20, {}, -320.001L, 0, 1, Bad, 0, 0},
        EntryCase{"32 mA passes", D, 34, {}, 32, 0, 20, Ok, 32, 1E-12L},
        EntryCase{"32.001 mA fails", D, 34, {}, 32.001L, 0, 20, Bad, 0, 0},
        EntryCase{"-32.001 mA fails for a line", D, 56, {0, 1, 0, 1}, -32.001L, 0, 1, Bad, 0, 0},

        // codes without a rule, and 57
        EntryCase{"code 57 ignores the signal", D, 57, {}, 1E30L, 0, 1, Ok, 0, 0},
        EntryCase{"code 57 ignores even NaN and coefficients", D, 57, {NaN, 5}, NaN, 0, 1, Ok,
                  0, 0},
        EntryCase{"reverse code 57", R, 57, {1, 2, 3}, 1000, 0, 1, Ok, 0, 0},
        EntryCase{"code 0 fails", D, 0, {}, 1, 0, 1, Bad, 0, 0},
        EntryCase{"reverse code 0 fails", R, 0, {}, 1, 0, 1, Bad, 0, 0},
        EntryCase{"code 53 fails", D, 53, {1, 1, 1, 1}, 1, 0, 1, Bad, 0, 0},
        EntryCase{"reverse code 53 fails", R, 53, {1, 1, 1, 1}, 100, 0, 1, Bad, 0, 0},
        EntryCase{"reverse code 54 fails", R, 54, {}, 1000, 0, 1, Bad, 0, 0},
        EntryCase{"reverse code 55 fails", R, 55, {}, 1000, 0, 1, Bad, 0, 0},
        EntryCase{"code 58 fails", D, 58, {}, 1, 0, 1, Bad, 0, 0},
        EntryCase{"reverse code 58 fails", R, 58, {}, 1, 0, 1, Bad, 0, 0},
        EntryCase{"code 255 fails", D, 255, {}, 1, 0, 1, Bad, 0, 0},

        // result bounds
        EntryCase{"direct 4000.5 fails and keeps T", D, 36, Hot36, 410.05L, 0, 1, Bad, 4000.5L,
                  1E-9L},
        EntryCase{"direct 4000 passes", D, 36, Hot36, 410, 0, 1, Ok, 4000, 1E-9L},
        EntryCase{"direct below -273 fails and keeps T", D, 36, Cold36, -94, 0, 1, Bad,
                  -273.5L, 1E-9L},
        EntryCase{"reverse of -273.5 fails with 0", R, 57, {}, -273.5L, 0, 1, Bad, 0, 0},
        EntryCase{"reverse of -273 passes", R, 57, {}, -273, 0, 1, Ok, 0, 0},
        EntryCase{"reverse of 4000 passes", R, 57, {}, 4000, 0, 1, Ok, 0, 0},
        EntryCase{"reverse of 4000.5 fails with 0", R, 36, Wide36, 4000.5L, 0, 1, Bad, 0, 0},
        EntryCase{"reverse of NaN fails", R, 57, {}, NaN, 0, 1, Bad, 0, 0},
        EntryCase{"reverse to 1500 ohm passes", R, 36, Wide36, 50, 0, 1, Ok, 1500, 1E-9L},
        EntryCase{"reverse to -1500 ohm passes", R, 36, Wide36, -250, 0, 1, Ok, -1500, 1E-9L},
        EntryCase{"reverse beyond 1500 ohm fails", R, 36, Wide36, 50.0001L, 0, 1, Bad,
                  1500.001L, 1E-9L},
        EntryCase{"reverse to 320 mV passes", R, 35, {}, 320, 0, 300, Ok, 320, 1E-12L},
        EntryCase{"reverse beyond 320 mV fails", R, 35, {}, 320.01L, 0, 300, Bad, 320.01L,
                  1E-9L},
        EntryCase{"reverse to 32 mA passes", R, 34, {}, 32, 0, 20, Ok, 32, 1E-12L},
        EntryCase{"reverse beyond 32 mA fails", R, 34, {}, 32.01L, 0, 20, Bad, 32.01L, 1E-9L}));

// Whatever goes in, the entry answers 0 or StatusCalcFailed, and a success carries a
// finite value inside the result bounds.
TEST(Entry, AnswersOnlyTheTwoStatusesForAnyInput)
{
    // The sets mix empty, realistic, NaN, infinite, zero and huge coefficients. Their lengths of
    // 0, 6, 12 and 14 test how each rule copes with short or long lists.
    const std::vector<std::vector<Extended>> coefficientSets = {
        {},
        {100, 0.0039083L, -5.775E-7L, 0, 0, 0},
        {25.5L, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN},
        {Inf, -Inf, 0, 1E10L, -1E10L, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1E10L, 1E10L, 1E10L, 1E10L, 1E10L, 1E10L, 1E10L, 1E10L, 1E10L, 1E10L, 1E10L, 1E10L},
    };
    const Extended inputs[] = {0, 1, -1, 0.01L, 100, 320, -320, 1500, -1500, 4000, -273,
                               1E30L, NaN, Inf, -Inf};
    // Every uint8_t code is tried, including codes with no rule, always with TLow 0 and THigh 1.
    for (int code = 0; code < 256; ++code) {
        for (const auto& coeffs : coefficientSets) {
            for (Extended in : inputs) {
                Extended t = 0, signal = 0;
                const int32_t d = CalcDirect(static_cast<uint8_t>(code), coeffs, in, 0, 1, t);
                const int32_t r = CalcReverse(static_cast<uint8_t>(code), coeffs, in, 0, 1, signal);
                ASSERT_TRUE(d == StatusOk || d == StatusCalcFailed) << code;
                ASSERT_TRUE(r == StatusOk || r == StatusCalcFailed) << code;
                // Even a failed call must leave finite values in t and signal, so NaN or infinity
                // never reach the caller.
                ASSERT_TRUE(std::isfinite(t)) << code;
                ASSERT_TRUE(std::isfinite(signal)) << code;
                if (d == StatusOk) {
                    // These are the same closed result bounds the table cases test at their edges.
                    ASSERT_TRUE(-273 <= t && t <= 4000) << code;
                }
                if (r == StatusOk && code != 57) {
                    ASSERT_TRUE(-1500 <= signal && signal <= 1500) << code;
                }
            }
        }
    }
}

// Calls with different individual coefficients from many threads at once must give
// exactly what the same calls give one at a time.
TEST(Entry, ReentrantAcrossThreads)
{
    struct Call {
        uint8_t code;
        std::vector<Extended> coeffs;
        Extended signal;
    };
    // The calls mix codes read only from the table (16 and 5) with codes that take individual
    // coefficients (36 and 37). Any state shared between coefficient sets would show up as a
    // mismatch.
    const std::vector<Call> calls = {
        {16, {}, 138.5055L},
        {5, {}, 80},
        {36, {100, 0.0039083L, -5.775E-7L, 0}, 150},
        {36, {50, 0.00428L, 1E-7L, 0}, 60},
        {37, {25.5L, 1E-4L, -2E-5L, 0, -1E-4L, 1E-5L}, 20},
        {37, {25.5L, 0, 0, 0, 0, 0}, 60},
    };
    // The reference results come from one single-threaded pass before any thread starts.
    std::vector<Extended> expected;
    for (const auto& c : calls) {
        Extended t = 0;
        ASSERT_EQ(CalcDirect(c.code, c.coeffs, c.signal, 0, 1, t), StatusOk);
        expected.push_back(t);
    }
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < mismatches.size(); ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 200; ++round) {
                // Each thread starts at its own index and cycles through all six calls for 200
                // rounds, so at any moment the threads are running different codes and
                // coefficients. Each thread counts into its own element of mismatches.
                const size_t i = (k + static_cast<size_t>(round)) % calls.size();
                Extended t = 0;
                if (CalcDirect(calls[i].code, calls[i].coeffs, calls[i].signal, 0, 1, t) !=
                        StatusOk ||
                    t != expected[i])
                    ++mismatches[k];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

// ---- numeric helpers -------------------------------------------------------------------

TEST(Helpers, IntPower)
{
    struct Case {
        uint16_t n;
        Extended x, expected;
    } cases[] = {
        {0, 5, 1}, {0, 0, 1}, {1, -3, -3}, {3, -2, -8}, {10, 2, 1024}, {2, 0.5L, 0.25L},
    };
    // The exponent comes first, then the base. Any base to the power 0 gives 1, 0 included.
    for (const auto& c : cases)
        EXPECT_EQ(IntPower(c.n, c.x), c.expected) << c.n << " " << static_cast<double>(c.x);
}

TEST(Helpers, EvalCharPolynomial)
{
    // The coefficients {1, 2, 3} are evaluated as 1 + 2u + 3u². In mode 1, u = (5 - 1) / 2 = 2
    // gives 17. In mode 2 the polynomial is taken in ln u, so u = e gives 6 and u = 1 gives 1.
    // Mode 0 and any unknown mode give 0.
    const std::vector<Extended> c = {1, 2, 3};
    struct Case {
        const char* what;
        uint8_t mode;
        Extended p1, p2, p3;
        Extended expected;  // NaN: not finite
    } cases[] = {
        {"mode 1 in u = (P1-P2)/P3", 1, 5, 1, 2, 1 + 2 * 2 + 3 * 4},
        {"mode 2 in ln u", 2, std::exp(1.0L), 0, 1, 1 + 2 + 3},
        {"mode 2 at u = 1", 2, 1, 0, 1, 1},
        {"mode 2 with u = 0 gives NoValue", 2, 1, 1, 1, NoValue},
        {"mode 2 with u < 0 gives NoValue", 2, 0, 1, 1, NoValue},
        // root for t >= 0 of P3·t² + P2·t + 1 − P1 = 0: t² + 2t − 3 = 0 → 1
        {"mode 3 quadratic root", 3, 4, 2, 1, 1},
        {"mode 3 with a negative discriminant", 3, -10, 0, 1, NaN},
        {"mode 3 with P3 = 0", 3, 2, 1, 0, NaN},
        {"mode 1 with P3 = 0", 1, 2, 1, 0, NaN},
        {"unknown mode", 4, 5, 1, 2, 0},
        {"mode 0", 0, 5, 1, 2, 0},
    };
    for (const auto& k : cases) {
        const Extended v = EvalCharPolynomial(k.mode, c, k.p1, k.p2, k.p3);
        // A NaN expectation only requires a value that is not finite. NoValue is compared as a
        // number.
        if (std::isnan(k.expected))
            EXPECT_FALSE(std::isfinite(v)) << k.what;
        else
            EXPECT_NEAR(static_cast<double>(v), static_cast<double>(k.expected), 1E-15) << k.what;
    }
}

TEST(Helpers, Determinant3)
{
    // Determinant3 reads a flat list of nine values. Lists of eight or ten give 0 rather than a
    // value from the wrong number of entries.
    const std::vector<Extended> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<Extended> m = {2, -3, 1, 2, 0, -1, 1, 4, 5};  // det = 49
    const std::vector<Extended> singular = {1, 2, 3, 2, 4, 6, 7, 8, 9};
    const std::vector<Extended> eight = {1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<Extended> ten = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(Determinant3(identity), 1);
    // Expanding along the first row: 2 * (0 * 5 - (-1) * 4) + 3 * (2 * 5 - (-1) * 1) + 1 * (2 * 4
    // - 0 * 1) = 8 + 33 + 8 = 49.
    EXPECT_EQ(Determinant3(m), 49);
    // The second row is twice the first, so the result must be exactly 0.
    EXPECT_EQ(Determinant3(singular), 0);
    EXPECT_EQ(Determinant3(eight), 0);
    EXPECT_EQ(Determinant3(ten), 0);
}

// Formulas injected into the iteration. Whole steps of 1 until x reaches `last`,
// then one step of 1E-6: the iteration ends on step `last` + 1.
template <int Last>
Extended CountUp(Extended x)
{
    // CountUp<9999> from 0 takes 9999 whole steps, and its 10000th call moves only 1E-6, which
    // ends the iteration on call 10000. CountUp<10000> would need call 10001, so the limit is
    // 10000 calls.
    return x < Last ? x + 1 : x + 1E-6L;
}

struct IterationCase {
    const char* what;
    Extended (*formula)(Extended);
    Extended start;
    bool converges;
    int steps;  // formula calls expected
};

TEST(Helpers, FixedPointIterate)
{
    // Growth means a larger step than the one before. 2x + 1 steps by 1 and then by 2, so it fails
    // on call 2. The capped counter repeats steps of 1, then returns 5 again with a zero step on
    // call 6. NaN fails on call 1. The infinity case returns 1, then Inf.
    const IterationCase cases[] = {
        {"converges on step 10000", CountUp<9999>, 0, true, 10000},
        {"needs step 10001: fails", CountUp<10000>, 0, false, 10001},
        {"already at the fixed point", [](Extended x) { return x; }, 3, true, 1},
        {"a step of exactly the tolerance ends it", [](Extended) { return ConvergenceTolerance; },
         0, true, 1},
        {"contraction", [](Extended x) { return x / 2 + 1; }, 0, true, 18},
        {"growing step fails", [](Extended x) { return 2 * x + 1; }, 0, false, 2},
        {"equal steps are not growth", [](Extended x) { return x < 5 ? x + 1 : 5; }, 0, true, 6},
        {"NaN fails", [](Extended) { return NaN; }, 0, false, 1},
        {"infinity fails", [](Extended x) { return x > 0 ? Inf : 1; }, 0, false, 2},
    };
    for (const auto& c : cases) {
        int calls = 0;
        // A failed iteration must leave result untouched, which the -777 sentinel shows.
        Extended result = -777;
        const bool ok = FixedPointIterate(
            [&](Extended x) {
                ++calls;
                return c.formula(x);
            },
            c.start, result);
        EXPECT_EQ(ok, c.converges) << c.what;
        EXPECT_EQ(calls, c.steps) << c.what;
        if (!ok) {
            EXPECT_EQ(result, -777) << c.what;
        }
    }
    Extended result = 0;
    ASSERT_TRUE(FixedPointIterate(CountUp<9999>, 0, result));
    // The result is the value from the last formula call, 9999 + 1E-6, not the input to that call.
    EXPECT_EQ(result, 9999 + 1E-6L);
    ASSERT_TRUE(FixedPointIterate([](Extended x) { return x / 2 + 1; }, 0, result));
    // x / 2 + 1 converges toward 2, its fixed point.
    EXPECT_NEAR(static_cast<double>(result), 2, 1E-5);
}

}  // namespace

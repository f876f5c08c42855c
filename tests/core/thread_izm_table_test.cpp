// What the measurement run sends for each row and in which order it visits the
// rows, without the instrument: the scheme, characteristic code and coefficients
// of every kind of row, and the row sequences of the three modes.
#include <gtest/gtest.h>

#include <limits>

#include "model_fixture.h"
#include "thread_izm.h"

namespace kord4::test {
namespace {

// ---- channels under test -------------------------------------------------------------

TEST(SchemeAndCode, ChannelsUnderTestCountThroughTheFourLists)
{
    // Each case names a channel's kind and its characteristic index nsh, the ComplFunc and
    // inversion flags, and the scheme and code SchemeAndCode must give. The code counts through
    // the four lists: resistance gives nsh + 1 (15 gives 16), thermocouple 20 + nsh (11 gives 31),
    // current 32 + nsh (2 gives 34) and voltage 35 + nsh.
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t nsh;
        bool complFunc;
        bool invert;
        uint8_t scheme;
        uint8_t code;
    };
    const Case cases[] = {
        {"2-wire 10M1", 1, 0, false, false, 1, 1},
        {"3-wire Pt100", 2, 15, false, false, 2, 16},
        {"4-wire 100H, the last resistance code", 3, 18, false, false, 3, 19},
        {"thermocouple K", 4, 0, false, false, 4, 20},
        {"thermocouple E at 0 °C", 5, 11, false, false, 5, 31},
        {"current 0-5 mA", 6, 0, false, false, 6, 32},
        {"current 0-20 mA", 6, 2, false, false, 6, 34},
        {"voltage 0-300 mV", 7, 0, false, false, 7, 35},
        // The inversion box counts only with ComplFunc, and only for current and voltage.
        {"current inverted", 6, 1, true, true, 12, 33},
        {"voltage inverted", 7, 0, true, true, 13, 35},
        {"current, box ticked without ComplFunc", 6, 1, false, true, 6, 33},
        {"current, ComplFunc without the box", 6, 1, true, false, 6, 33},
        {"resistance with the box ticked", 3, 15, true, true, 3, 16},
        {"thermocouple with the box ticked", 4, 0, true, true, 4, 20},
        // A characteristic outside its list names none: the value is measured, the
        // temperature is not (255 would wrap to 0, 19 "100H" or 31 type E).
        {"resistance not set", 1, 255, false, false, 1, 0},
        {"resistance one beyond its list", 2, 19, false, false, 2, 0},
        {"thermocouple not set", 4, 255, false, false, 4, 0},
        {"thermocouple one beyond its list", 5, 12, false, false, 5, 0},
        {"current not set", 6, 255, false, false, 6, 0},
        {"current one beyond its list", 6, 3, false, false, 6, 0},
        {"inverted current not set", 6, 255, true, true, 12, 0},
        {"voltage not set", 7, 255, false, false, 7, 0},
        {"voltage one beyond its list", 7, 1, false, false, 7, 0},
    };
    // Each case gets a fresh snapshot with only kind and nsh set and no thermometer. Every row
    // must be accepted, and a channel row never carries coefficients: only the reference rows
    // below fill coeffs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChanSnapshot ch;
        ch.kind = c.kind;
        ch.nsh = c.nsh;
        const MeasureSetup s = SchemeAndCode(ch, nullptr, c.complFunc, c.invert);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.scheme, c.scheme);
        EXPECT_EQ(s.code, c.code);
        EXPECT_TRUE(s.coeffs.empty());
    }
}

// Kind 0 is the reference-thermometer row, so it is refused without a thermometer. It is also
// refused with a thermometer of kind 0 or 11, which lie outside the 8, 9 and 10 that
// ReferenceSetup accepts.
TEST(SchemeAndCode, RowsThatNameNothingMeasurableAreRefused)
{
    struct Case {
        const char* name;
        uint8_t kind;
        bool withTerm;
        uint8_t termKind;
    };
    const Case cases[] = {
        {"kind 0 without its thermometer", 0, false, 0},
        {"kind 8, beyond the channel kinds", 8, false, 0},
        {"kind 250", 250, false, 0},
        {"kind 255 (not in the kind list)", 255, false, 0},
        {"a thermometer of no known kind", 0, true, 0},
        {"a thermometer of kind 11", 0, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChanSnapshot ch;
        ch.kind = c.kind;
        ch.nsh = 0;
        // The snapshot is built in every case, but it is passed only when withTerm is set, so the
        // first four cases see a null thermometer.
        TermSnapshot t;
        t.kind = c.termKind;
        EXPECT_FALSE(SchemeAndCode(ch, c.withTerm ? &t : nullptr, false, false).ok);
    }
}

// ---- reference thermometers ---------------------------------------------------------------

class ReferenceSetup : public ::testing::Test {
protected:
    ModelStandIns m;
    // The thermometer is added while the fixture's members are initialised, before SetUp runs, so
    // SetUp can fill its arrays.
    TTerm& term = m.AddThermometer(QString::fromUtf8("Эталон"), TermResistance);

    // Each array gets its own run of values: polynomial 100+i (12 values), deviation 200+i and
    // threePoints 300+i (6 each), and table 400+i (15 values). An expected coeffs vector therefore
    // shows which array SchemeAndCode copied.
    void SetUp() override
    {
        for (int i = 0; i < 12; ++i)
            term.polynomial[static_cast<size_t>(i)] = 100 + i;
        for (int i = 0; i < 6; ++i) {
            term.deviation[static_cast<size_t>(i)] = 200 + i;
            term.threePoints[static_cast<size_t>(i)] = 300 + i;
        }
        for (int i = 0; i < 15; ++i)
            term.table[static_cast<size_t>(i)] = 400 + i;
        // Record order: Imin, Tmin, Imax, Tmax.
        term.unified = {4, 0, 20, 100};
    }
};

TEST_F(ReferenceSetup, KindsMethodsAndCompensationGiveTheLibrarysCodes)
{
    // The Values enum names the thermometer array a case expects in coeffs; None means the code
    // converts nothing and no coefficients are sent.
    enum class Values { None, Polynomial, Deviation, ThreePoints, Table, Unified };
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t method;
        bool compensation;
        uint8_t tcType;
        uint8_t scheme;
        uint8_t code;
        Values values;
    };
    // Resistance gives code 36 for a polynomial and 37 for a deviation function. A thermocouple
    // polynomial gives 39 + type when compensated (type 11 gives 50) and 38 when not.
    // Uncompensated three points or a table give 51. A type index outside 0..11 gives 0.
    const Case cases[] = {
        {"resistance, polynomial", 8, 0, true, 0, 8, 36, Values::Polynomial},
        {"resistance, ITS-90 deviation function", 8, 1, true, 0, 8, 37, Values::Deviation},
        {"resistance, three points: value only", 8, 2, true, 0, 8, 0, Values::None},
        {"resistance, table: value only", 8, 3, true, 0, 8, 0, Values::None},
        {"resistance, a method beyond the tabs", 8, 7, true, 0, 8, 0, Values::None},
        {"thermocouple K polynomial, compensated", 9, 0, true, 0, 9, 39, Values::Polynomial},
        {"thermocouple E polynomial, compensated", 9, 0, true, 11, 9, 50, Values::Polynomial},
        {"thermocouple polynomial, uncompensated", 9, 0, false, 5, 9, 38, Values::Polynomial},
        // 39 + 255 would wrap to 38, the uncompensated polynomial.
        {"thermocouple polynomial, type not set", 9, 0, true, 255, 9, 0, Values::Polynomial},
        {"thermocouple polynomial, type beyond the list", 9, 0, true, 12, 9, 0, Values::Polynomial},
        {"thermocouple, deviation method: value only", 9, 1, true, 0, 9, 0, Values::None},
        // Code 52 adds a type S cold junction: three points of another type are
        // measured as their EMF, compensated by the type's own junction (39 + type
        // with no polynomial, which the library converts to no temperature).
        {"thermocouple S, three points compensated", 9, 2, true, 6, 9, 52, Values::ThreePoints},
        {"thermocouple K, three points compensated: EMF only", 9, 2, true, 0, 9, 39, Values::None},
        {"thermocouple N, three points compensated: EMF only", 9, 2, true, 4, 9, 43, Values::None},
        {"thermocouple R, three points compensated: EMF only", 9, 2, true, 5, 9, 44, Values::None},
        {"thermocouple E, three points compensated: EMF only", 9, 2, true, 11, 9, 50, Values::None},
        {"three points compensated, type not set: nothing known", 9, 2, true, 255, 9, 0, Values::None},
        {"thermocouple K, three points uncompensated", 9, 2, false, 0, 9, 51, Values::ThreePoints},
        {"thermocouple, table compensated", 9, 3, true, 6, 9, 54, Values::Table},
        {"thermocouple, table uncompensated", 9, 3, false, 6, 9, 51, Values::Table},
        // Code 54 holds type S sensitivities and a type S cold junction: a table of
        // another type is measured as its compensated EMF, not converted with them.
        {"thermocouple R, table compensated: EMF only", 9, 3, true, 5, 9, 44, Values::None},
        {"thermocouple K, table compensated: EMF only", 9, 3, true, 0, 9, 39, Values::None},
        {"table compensated, type beyond the list: nothing known", 9, 3, true, 12, 9, 0, Values::None},
        {"thermocouple R, table uncompensated", 9, 3, false, 5, 9, 51, Values::Table},
        {"unified output", 10, 0, true, 0, 10, 56, Values::Unified},
        {"unified output, any method", 10, 3, false, 0, 10, 56, Values::Unified},
    };
    // Every case rewrites the same thermometer and then takes a new snapshot with
    // TermSnapshot::Of, so the snapshot holds this case's kind, method, junction flag and type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        term.kind = c.kind;
        term.method = c.method;
        term.coldJunction = c.compensation;
        term.tcType = c.tcType;
        const TermSnapshot t = TermSnapshot::Of(term);
        ChanSnapshot ch;
        ch.kind = 0;
        ch.term = 0;
        // Neither the inversion nor the channel's own characteristic counts here.
        ch.nsh = 3;
        // Both flags are passed as true, so every expected scheme and code here also shows that
        // ComplFunc and the inversion box leave reference rows unchanged.
        const MeasureSetup s = SchemeAndCode(ch, &t, true, true);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.scheme, c.scheme);
        EXPECT_EQ(s.code, c.code);
        std::vector<long double> expected;
        switch (c.values) {
        case Values::None: break;
        case Values::Polynomial: expected.assign(term.polynomial.begin(), term.polynomial.end()); break;
        case Values::Deviation: expected.assign(term.deviation.begin(), term.deviation.end()); break;
        case Values::ThreePoints:
            expected.assign(term.threePoints.begin(), term.threePoints.end());
            break;
        case Values::Table: expected.assign(term.table.begin(), term.table.end()); break;
        // The record order {Imin, Tmin, Imax, Tmax} = {4, 0, 20, 100} is sent with both currents
        // first: {4, 20, 0, 100}.
        case Values::Unified: expected = {4, 20, 0, 100}; break;
        }
        EXPECT_EQ(s.coeffs, expected);
    }
}

// The two points of a unified output go to the library as currents first: read in
// record order (Imin, Tmin, Imax, Tmax) every reference of this kind reads wrong.
TEST_F(ReferenceSetup, UnifiedOutputConvertsThroughTheLibraryInItsOrder)
{
    // The fixture's unified output is 4..20 mA over 0..100 °C, so the conversion is linear. For
    // example, 12 mA gives (12 − 4) / 16 × 100 = 50 °C.
    term.kind = TermUnified;
    const TermSnapshot t = TermSnapshot::Of(term);
    ChanSnapshot ch;
    ch.term = 0;
    const MeasureSetup s = SchemeAndCode(ch, &t, false, false);
    ASSERT_EQ(s.code, 56);
    struct Case {
        long double current;
        long double temperature;
    };
    for (const Case& c : {Case{4, 0}, Case{12, 50}, Case{20, 100}}) {
        long double out = 0;
        // The library takes the coefficients with the index of the last one, not their count: size
        // 4 is passed as 3.
        ASSERT_EQ(KORD_DirectCalculation(s.code, c.current, 0, 1, s.coeffs.data(),
                                         static_cast<int32_t>(s.coeffs.size()) - 1, &out),
                  0);
        EXPECT_NEAR(static_cast<double>(out), static_cast<double>(c.temperature), 1e-9);
    }
    // The record order would put 50 °C at 12 mA somewhere else entirely.
    long double wrong = 0;
    // The same four numbers in record order, converted at 12 mA, must land more than 1 °C away
    // from 50 °C.
    const long double recordOrder[] = {4, 0, 20, 100};
    ASSERT_EQ(KORD_DirectCalculation(56, 12, 0, 1, recordOrder, 3, &wrong), 0);
    EXPECT_GT(std::fabs(static_cast<double>(wrong) - 50), 1);
}

// ---- readings the instrument can give ------------------------------------------------------

// The ends of the instrument's ranges, widened by its error limit there: 0.03 Ω at
// both ends of 0…1500 Ω, 0.152 mV at ±300 mV, 0.004 mA at ±30 mA.
TEST(InstrumentRange, ReadingsBeyondTheInstrumentsRangesAreRefused)
{
    // NaN and infinity must be refused. NoValue, the mark for no reading, is accepted as it
    // stands.
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char* what;
        uint8_t scheme;
        long double value;
        bool possible;
    };
    // The cases group schemes 1, 2, 3 and 8 as resistance, 4, 7, 9 and 13 as voltage, and 6, 10
    // and 12 as current. Scheme 11 accepts even 1E6. A current of −12 mA passes on scheme 6, so
    // the current limit is checked by magnitude.
    const Case cases[] = {
        {"Pt100 at 25 °C", 2, 109.73466L, true},
        {"a shorted 2-wire input, a little below 0", 1, -0.03L, true},
        {"below 0 by more than the error", 1, -0.0301L, false},
        {"the corrupted reading of a line", 3, -25.13921L, false},
        {"the reference's resistance at the top", 8, 1500.03L, true},
        {"beyond 1500 Ω and its error", 8, 1500.031L, false},
        {"a sign bit flipped on the line", 2, -21365.1L, false},
        {"thermocouple EMF", 4, 41.276L, true},
        {"reference thermocouple at the voltage limit", 9, 300.152L, true},
        {"beyond the voltage limit", 9, 300.153L, false},
        {"voltage, negative end", 7, -300.152L, true},
        {"inverted voltage beyond the range", 13, -300.2L, false},
        {"current 12 mA", 6, 12, true},
        {"current output wired the other way", 6, -12, true},
        {"inverted current", 12, -12, true},
        {"current at 30 mA and its error", 10, 30.004L, true},
        {"current beyond it", 10, 30.0041L, false},
        {"current beyond it, negative", 12, -30.0041L, false},
        {"no value is no reading the line changed", 2, NoValue, true},
        {"not a number", 2, nan, false},
        {"an infinite current", 6, std::numeric_limits<long double>::infinity(), false},
        {"a scheme the library does not define", 11, 1E6L, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadingInInstrumentRange(c.scheme, c.value), c.possible);
    }
}

// ---- row order ------------------------------------------------------------------------------

// The rows a run visits from its start (the reference row when there is one).
std::vector<int> Walk(int mode, int reference, int count, std::vector<int>* passEnds = nullptr)
{
    // ChanCount + 1 is passed to NextRow as the row count; the expected walks only ever visit rows
    // 1 to 16.
    const int rows = ChanCount + 1;
    RowWalk walk;
    walk.row = reference != 0 ? reference : 1;
    std::vector<int> seq;
    // The row is recorded before it is stepped past. When NextRow reports that a step completed a
    // pass, the index of that step goes to passEnds.
    for (int i = 0; i < count; ++i) {
        seq.push_back(walk.row);
        if (NextRow(walk, mode, reference, rows) && passEnds != nullptr)
            passEnds->push_back(i);
    }
    return seq;
}

// Range includes both ends and counts in either direction: Range(16, 4) gives 16, 15, …, 4, and
// Range(5, 5) gives {5}.
std::vector<int> Range(int from, int to)
{
    std::vector<int> r;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        r.push_back(i);
    return r;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The survey (mode 0) sweeps 1..16 upward each time, visiting the reference first and skipping its
// own place; mode 1 walks the same way. The thermocouple mode (2) reverses at each end, visiting
// the reference at each turn. With the reference in row 3 that is 3, 1, 2, 4..16, 3, 16..4, 2, 1,
// 3. Without a reference, rows 16 and 1 are each visited twice in a row at the turn.
TEST(RowOrder, TheThreeModesWalkTheTableAsDescribed)
{
    struct Case {
        const char* name;
        int mode;
        int reference;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"survey without a reference", 0, 0, Join({Range(1, 16), Range(1, 16), {1, 2}})},
        {"survey with the reference in row 3", 0, 3,
         Join({{3}, Range(1, 2), Range(4, 16), {3}, Range(1, 2), Range(4, 16), {3, 1}})},
        {"resistance mode with the reference in row 5", 1, 5,
         Join({{5}, Range(1, 4), Range(6, 16), {5, 1}})},
        {"survey with the reference in the last row", 0, 16, Join({{16}, Range(1, 15), {16, 1}})},
        {"thermocouple mode with the reference in row 3", 2, 3,
         Join({{3}, Range(1, 2), Range(4, 16), {3}, Range(16, 4), Range(2, 1), {3, 1, 2}})},
        {"thermocouple mode without a reference", 2, 0,
         Join({Range(1, 16), Range(16, 1), Range(1, 16), {16}})},
        {"thermocouple mode with the reference in row 1", 2, 1,
         Join({{1}, Range(2, 16), {1}, Range(16, 2), {1, 2}})},
        {"thermocouple mode with the reference in row 16", 2, 16,
         Join({{16}, Range(1, 15), {16}, Range(15, 1), {16, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The walk is asked for exactly as many steps as expected, so a walk that is too short or
        // too long shows as a mismatch.
        EXPECT_EQ(Walk(c.mode, c.reference, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST(RowOrder, APassEndsWhenTheWalkReturnsToItsStart)
{
    std::vector<int> ends;
    // In the survey with reference 3, each pass is 16 steps and ends on row 16, at steps 15 and
    // 31.
    Walk(0, 3, 32, &ends);
    // Steps 0..15 are 3, 1, 2, 4..16: the pass ends on the last row.
    EXPECT_EQ(ends, (std::vector<int>{15, 31}));
    // Walk only appends to passEnds, so the list is cleared before the second walk.
    ends.clear();
    // In the thermocouple mode each sweep is a pass. Steps 0..15 run up to row 16 and steps 16..31
    // run back down to row 1, so the pass ends fall at the same indices as in the survey.
    Walk(2, 0, 40, &ends);
    EXPECT_EQ(ends, (std::vector<int>{15, 31}));
}

}  // namespace
}  // namespace kord4::test

// The reference tracker on a hand clock: what Init takes from the chooser, how the
// samples follow each other, and the reference and deviation it answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "izm_fixture.h"

namespace kord4::test {
namespace {

constexpr long double NV = NoValue;

// One operation on the tracker, at a number of seconds since the case's start.
struct Op {
    enum Kind { Init, Add, At, Samples } kind = Init;
    double sec = 0;
    // Init: the chooser (items after the manual one, the selected index; with `raw`
    // one item of that text and no reference behind it), the manual temperature,
    // and what it gives.
    QStringList references;
    int selected = 0;
    bool raw = false;
    long double manual = 0;
    int row = 0;
    int termIndex = -1;
    // Add: the sample; At: x, and the reference and deviation expected.
    long double temp = 0;
    long double reference = 0;
    long double deviation = 0;
    // Samples: the newer and older temperature a point takes.
    long double newer = 0;
    long double older = 0;
};

Op Make(Op::Kind kind, double sec)
{
    Op o;
    o.kind = kind;
    o.sec = sec;
    return o;
}

Op InitOp(double sec, QStringList refs, int selected, long double manual, int row, int index)
{
    Op o = Make(Op::Init, sec);
    o.references = std::move(refs);
    o.selected = selected;
    o.manual = manual;
    o.row = row;
    o.termIndex = index;
    return o;
}
// An item the measurement page did not make: whatever its text says, it names no
// reference row.
Op RawInit(double sec, int selected, const QString& text, long double manual, int row, int index)
{
    Op o = Make(Op::Init, sec);
    o.raw = true;
    o.references = {text};
    o.selected = selected;
    o.manual = manual;
    o.row = row;
    o.termIndex = index;
    return o;
}
Op AddOp(double sec, long double t)
{
    Op o = Make(Op::Add, sec);
    o.temp = t;
    return o;
}
Op AtOp(double sec, long double x, long double reference, long double deviation)
{
    Op o = Make(Op::At, sec);
    o.temp = x;
    o.reference = reference;
    o.deviation = deviation;
    return o;
}
Op SamplesOp(long double newer, long double older)
{
    Op o = Make(Op::Samples, 0);
    o.newer = newer;
    o.older = older;
    return o;
}

struct TrackerCase {
    const char* name;
    std::vector<Op> ops;
};

const QString Tsp = QStringLiteral("ТСП-1");
const QString Etalon = QStringLiteral("Эталон №2");

// Thermometers: 0 "ТСП-1", 1 "Эталон №2", 2 "TX", 3 "Tx".
const std::vector<TrackerCase> Cases = {
    {"extrapolation 20.00 / 20.10, at 10:01:30",
     {InitOp(0, {"ТСП-1 (03)"}, 1, 0, 3, 0), AddOp(0, 20.00L), AddOp(60, 20.10L),
      AtOp(90, 20.20L, 20.15L, 0.05L), AtOp(60, 20.10L, 20.10L, 0), SamplesOp(20.10L, 20.00L)}},
    {"one sample: the reference at any time",
     {InitOp(0, {"ТСП-1 (03)"}, 1, 0, 3, 0), AddOp(0, 20.00L), AtOp(0, 20.30L, 20.00L, 0.30L),
      AtOp(3600, 19.5L, 20.00L, -0.5L), SamplesOp(20.00L, 20.00L)}},
    {"manual 25.5",
     {InitOp(0, {"ТСП-1 (03)"}, 0, 25.5L, 0, -1), AtOp(5, 26.0L, 25.5L, 0.5L),
      AtOp(600, NV, 25.5L, NV), SamplesOp(25.5L, 25.5L), AddOp(700, 25.75L),
      AtOp(800, 25.0L, 25.75L, -0.75L)}},
    {"manual NoValue",
     {InitOp(0, {}, 0, NV, 0, -1), AtOp(5, 20.0L, NV, NV)}},
    {"first reference reading fails to convert",
     {InitOp(0, {"ТСП-1 (03)"}, 1, 0, 3, 0), AtOp(0, 20.0L, NV, NV), SamplesOp(NV, NV),
      AddOp(1, NV), AtOp(2, 20.0L, NV, NV), AddOp(60, 20.10L), AtOp(61, 20.2L, 20.10L, NV),
      AddOp(120, 20.20L), AtOp(180, 20.25L, 20.30L, -0.05L)}},
    {"a failed reading after good ones",
     {InitOp(0, {"ТСП-1 (03)"}, 1, 0, 3, 0), AddOp(0, 20.0L), AddOp(60, NV),
      AtOp(90, 20.0L, NV, NV)}},
    {"two samples at one instant: deviation 0 (kept)",
     {InitOp(0, {"ТСП-1 (03)"}, 1, 0, 3, 0), AddOp(10, 20.0L), AddOp(10, 20.5L),
      AtOp(30, 21.0L, 20.0L, 0), AtOp(30, NV, 20.0L, 0)}},
    {"name with a blank and row 03",
     {InitOp(0, {"ТСП-1 (02)", "Эталон №2 (03)"}, 2, 0, 3, 1)}},
    // A reference row names a thermometer the list lacks: no known entry. Before,
    // here and in the two rows with an empty name and a doubled row number, -1:
    // the manual reference.
    {"name not in the list",
     {InitOp(0, {"Нет такого (05)"}, 1, 0, 5, UnknownEntry), AddOp(0, 30.0L), AtOp(1, 30.5L, 30.0L, 0.5L)}},
    {"names differing in case: exact first, then any case",
     {InitOp(0, {"Tx (04)"}, 1, 0, 4, 3), InitOp(1, {"TX (04)"}, 1, 0, 4, 2),
      InitOp(2, {"тсп-1 (04)"}, 1, 0, 4, 0)}},
    {"row 16 and row 01",
     {InitOp(0, {"ТСП-1 (16)"}, 1, 0, 16, 0), InitOp(1, {"ТСП-1 (01)"}, 1, 0, 1, 0)}},
    {"items without a reference give the manual reference, whatever their texts",
     {RawInit(0, 1, "ТСП-1 (03)", 21, 0, -1), RawInit(1, 1, "ТСП-1 (3)", 22, 0, -1),
      RawInit(2, 1, "ТСП-1(03)", 23, 0, -1), RawInit(3, 1, "", 24, 0, -1),
      RawInit(4, -1, "", 25, 0, -1), AtOp(5, 26, 25, 1)}},
    {"the manual item is never a reference row",
     {InitOp(0, {"ТСП-1 (03)"}, 0, 21, 0, -1), AtOp(2, 21.5L, 21, 0.5L)}},
    {"an empty name before the row",
     {InitOp(0, {" (07)"}, 1, 0, 7, UnknownEntry)}},
    {"a name that reads like a reference row itself",
     {InitOp(0, {"ТСП-1 (05) (07)"}, 1, 0, 7, UnknownEntry)}},
    {"Init after a change of reference",
     {InitOp(0, {"ТСП-1 (03)", "Эталон №2 (05)"}, 1, 0, 3, 0), AddOp(0, 20.0L),
      AddOp(60, 20.1L), AtOp(90, 20.0L, 20.15L, -0.15L),
      // to the manual reference: the typed value at once
      InitOp(100, {"ТСП-1 (03)", "Эталон №2 (05)"}, 0, 30.0L, 0, -1),
      AtOp(110, 30.2L, 30.0L, 0.2L),
      // to another row: nothing until that row is read, then its one sample
      InitOp(120, {"ТСП-1 (03)", "Эталон №2 (05)"}, 2, 30.0L, 5, 1), AtOp(121, 40.0L, NV, NV),
      SamplesOp(NV, NV), AddOp(130, 40.0L), AtOp(135, 40.5L, 40.0L, 0.5L),
      SamplesOp(40.0L, 40.0L), AddOp(190, 40.6L), AtOp(220, 41.0L, 40.9L, 0.1L),
      SamplesOp(40.6L, 40.0L),
      // and back to the first row: its old samples are not used
      InitOp(230, {"ТСП-1 (03)", "Эталон №2 (05)"}, 1, 0, 3, 0), AtOp(231, 20.0L, NV, NV),
      AddOp(240, 21.0L), AtOp(250, 21.0L, 21.0L, 0), SamplesOp(21.0L, 21.0L)}},
};

// Sample times are days off a clock, good to about a microsecond; an extrapolation
// over a minute carries that much.
void ExpectValue(long double expected, long double actual, const char* what)
{
    if (expected == NV)
        EXPECT_EQ(actual, NV) << what;
    else
        EXPECT_NEAR(static_cast<double>(actual), static_cast<double>(expected), 1e-8) << what;
}

TEST(TermEx, CasesOnHandClock)
{
    IzmStandIns f;
    f.AddThermometer(Tsp, TermResistance);
    f.AddThermometer(Etalon, TermResistance);
    f.AddThermometer("TX", TermResistance);
    f.AddThermometer("Tx", TermResistance);
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0, 0));
    for (const TrackerCase& c : Cases) {
        SCOPED_TRACE(c.name);
        TTermEx tracker;
        for (size_t i = 0; i < c.ops.size(); ++i) {
            const Op& op = c.ops[i];
            SCOPED_TRACE("operation " + std::to_string(i));
            f.clock.Set(start.addMSecs(std::llround(op.sec * 1000)));
            const double now = f.clock.Now();
            ASSERT_NE(now, 0.0);
            switch (op.kind) {
            case Op::Init: {
                ReferenceChoice chooser;
                if (op.raw) {
                    QComboBox* cb = f.State().izm.cbIzm1;
                    cb->clear();
                    cb->addItem(QStringLiteral("Реперная темп-ра"));
                    cb->addItem(op.references[0]);
                    cb->setCurrentIndex(op.selected);
                    chooser = ChosenReference(cb);
                } else {
                    chooser = f.Chooser(op.references, op.selected);
                }
                tracker.Init(f.State(), chooser, op.manual, now);
                EXPECT_EQ(tracker.referenceRow, op.row);
                EXPECT_EQ(tracker.TermIndex(f.State()), op.termIndex);
                EXPECT_EQ(tracker.sampleCount, op.row == 0 ? 2 : 0);
                break;
            }
            case Op::Add:
                tracker.AddSample(op.temp, now);
                break;
            case Op::At: {
                long double reference = -1;
                long double deviation = -1;
                tracker.ReferenceAt(reference, deviation, op.temp, now);
                ExpectValue(op.reference, reference, "reference");
                ExpectValue(op.deviation, deviation, "deviation");
                break;
            }
            case Op::Samples:
                ExpectValue(op.newer, tracker.NewerTemperature(), "newer sample");
                ExpectValue(op.older, tracker.OlderTemperature(), "older sample");
                break;
            }
        }
    }
}

// The created tracker holds nothing: no reference row, no thermometer, NoValue.
TEST(TermEx, Created)
{
    IzmStandIns f;
    const TTermEx tracker;
    EXPECT_EQ(tracker.referenceRow, 0);
    EXPECT_EQ(tracker.TermIndex(f.State()), -1);
    EXPECT_EQ(tracker.sampleCount, 0);
    EXPECT_EQ(tracker.sampleTime[0], 0.0);
    EXPECT_EQ(tracker.sampleTime[1], 0.0);
    EXPECT_EQ(tracker.sampleTemp[0], NV);
    EXPECT_EQ(tracker.sampleTemp[1], NV);
    long double r = 0, d = 0;
    tracker.ReferenceAt(r, d, 20, f.clock.Now());
    EXPECT_EQ(r, NV);
    EXPECT_EQ(d, NV);
}

// The system clock's monotonic time: days since 1899 as the wall clock shows them at
// start, never 0.0, never stepping back.
TEST(TermEx, SystemClockNeverReadsZero)
{
    SystemClock clock;
    const double a = clock.Now();
    const double b = clock.Now();
    EXPECT_GT(a, 40000.0);
    EXPECT_GE(b, a);
    EXPECT_NEAR(a, DaysSince1899(clock.Wall()), 1.0 / 86400);
}

}  // namespace
}  // namespace kord4::test

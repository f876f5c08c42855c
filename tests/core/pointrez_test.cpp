// Recording a point: what Capture takes from the channels and the tracker copy,
// that a point keeps naming its own thermometer and calibrator while the lists
// change, and the point-side half of saving and opening a project on a real file.
// The ToText lines of the captures are left in artifacts/point-texts.txt.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <vector>

#include "inifile.h"
#include "izm_fixture.h"

namespace kord4::test {
namespace {

constexpr long double NV = NoValue;

const QString Tsp = QStringLiteral("ТСП-1");
const QString Ets = QStringLiteral("ЭТС-100 №7");
const QString Cal1 = QStringLiteral("Калибратор 1");

// Two thermometers, two calibrators, and three channels: 1 a resistance thermometer
// (ticked), 2 a thermocouple (not ticked), 3 bound to the second thermometer (ticked).
class Bench : public IzmStandIns {
public:
    Bench()
    {
        AddThermometer(Tsp, TermResistance);
        AddThermometer(Ets, TermResistance);
        AddCalibrator(QStringLiteral("ДЛ-1"), 1, true);
        AddCalibrator(Cal1, CalibratorUser, true);
        SetChannel(1, 1, QStringLiteral("ТС-1"), "101", 15, 1, 107.79L, 20.2L, 0.05L, 0.0004L);
        SetChannel(2, 4, QStringLiteral("ТП-1"), "202", 0, 1, 0.8L, 20.1L, -0.05L, 0.001L);
        BindChannel(3, Ets, 107.9L, 20.15L, 0.0002L);
        Tick(1);
        Tick(2, false);
        Tick(3);
        ChooseCalibrator(Cal1);
    }

    // The run's tracker as it hands it over: Init by the chooser, then samples at
    // seconds since 10:00.
    void Track(const QStringList& references, int selected, long double manual,
               std::initializer_list<std::pair<double, long double>> samples)
    {
        TTermEx tracker;
        tracker.Init(State(), Chooser(references, selected), manual, clock.Now());
        for (const auto& [sec, t] : samples)
            tracker.AddSample(t, At(sec));
        State().TermEx = tracker;
    }
    // Init again on an existing tracker copy (the reference changed during the run).
    void Retrack(const QStringList& references, int selected, long double manual,
                 std::initializer_list<std::pair<double, long double>> samples)
    {
        TTermEx& tracker = *State().TermEx;
        tracker.Init(State(), Chooser(references, selected), manual, clock.Now());
        for (const auto& [sec, t] : samples)
            tracker.AddSample(t, At(sec));
    }
    double At(double sec) const
    {
        ManualClock c(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
        c.Advance(sec);
        return c.Now();
    }
};

const QStringList Reference3 = {QStringLiteral("ЭТС-100 №7 (03)")};

// A point text with empty channel results between its reference fields.
QString PointLine(const QString& head, const QString& tail)
{
    return "|" + head + "|" + QString(ChanCount, '|') + tail + "|";
}

struct CaptureCase {
    const char* name;
    std::function<void(Bench&, TPointRez&)> record;
    long double ref;
    long double prev;
    long double refValue;
    long double refSd;
    int term;
    int calibrator;
    bool read = true;  // a run has read the channels: the tracker is there
};

void ExpectReal(long double expected, long double actual, const char* what)
{
    if (expected == NV)
        EXPECT_EQ(actual, NV) << what;
    else
        EXPECT_NEAR(static_cast<double>(actual), static_cast<double>(expected), 1e-12) << what;
}

std::vector<CaptureCase> CaptureCases()
{
    return {
        {"manual 25",
         [](Bench& b, TPointRez& p) {
             b.Track(Reference3, 0, 25, {});
             p.Capture();
         },
         25, 25, NV, 0, -1, -1},
        {"reference row 3, two samples, a calibrator",
         [](Bench& b, TPointRez& p) {
             b.Track(Reference3, 1, 0, {{0, 20.0L}, {60, 20.1L}});
             p.Capture();
         },
         20.1L, 20.0L, 107.9L, 0.0002L, 1, 1},
        {"one sample since the reference changed",
         [](Bench& b, TPointRez& p) {
             b.Track(Reference3, 0, 30, {});
             b.Retrack(Reference3, 1, 0, {{90, 20.0L}});
             p.Capture();
         },
         20.0L, 20.0L, 107.9L, 0.0002L, 1, 1},
        {"no sample since the reference changed",
         [](Bench& b, TPointRez& p) {
             b.Track(Reference3, 0, 30, {});
             b.Retrack(Reference3, 1, 0, {});
             p.Capture();
         },
         NV, NV, 107.9L, 0.0002L, 1, 1},
        {"calibrator chooser on \"-\"",
         [](Bench& b, TPointRez& p) {
             b.ChooseCalibrator("-");
             b.Track(Reference3, 1, 0, {{0, 20.0L}, {60, 20.1L}});
             p.Capture();
         },
         20.1L, 20.0L, 107.9L, 0.0002L, 1, -1},
        // No run since the opening: no channel has a reading, so none is measured
        // and none has a value. Before, the ticked rows counted as measured: the
        // bound reference's row as "0;1;0;0;0;0;0", a measured 0.
        {"no tracker: the reference fields keep their values",
         [](Bench& b, TPointRez& p) {
             ASSERT_FALSE(b.State().TermEx.has_value());
             p.FromText(PointLine("21|0", "1|20.9|107|0.0001"));
             p.Capture();
         },
         21, 20.9L, 107, 0.0001L, 0, 1, false},
        {"a new point with no run since the opening",
         [](Bench& b, TPointRez& p) {
             ASSERT_FALSE(b.State().TermEx.has_value());
             p.Capture();
         },
         NV, 0, NV, NV, -1, -1, false},
        {"reference row 16, the last channel",
         [](Bench& b, TPointRez& p) {
             b.BindChannel(16, Ets, 108.2L, 21.0L, 0.0003L);
             b.Tick(16);
             b.Track({QStringLiteral("ЭТС-100 №7 (16)")}, 1, 0, {{0, 21.0L}, {60, 21.1L}});
             p.Capture();
         },
         21.1L, 21.0L, 108.2L, 0.0003L, 1, 1},
        {"the reference value as the reference row's channel holds it now",
         [](Bench& b, TPointRez& p) {
             b.Track(Reference3, 1, 0, {{0, 20.0L}, {60, 20.1L}});
             b.SetChannel(3, 0, "", "", NotSet, NotSet, NV, NV, NV, NV);
             p.Capture();
         },
         20.1L, 20.0L, NV, NV, 1, 1},
    };
}

TEST(PointCapture, Cases)
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    QFile file(dir + "/point-texts.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream out(&file);

    for (const CaptureCase& c : CaptureCases()) {
        SCOPED_TRACE(c.name);
        Bench b;
        TPointRez p(b.State(), QStringLiteral("Точка №1"));
        c.record(b, p);
        ExpectReal(c.ref, p.refTemperature, "reference temperature");
        ExpectReal(c.prev, p.prevRefTemperature, "previous reference temperature");
        ExpectReal(c.refValue, p.refValue, "reference value");
        ExpectReal(c.refSd, p.refSdMean, "reference SD of the mean");
        EXPECT_EQ(p.TermIndex(), c.term);
        EXPECT_EQ(p.CalibratorIndex(), c.calibrator);

        // The channels: a ticked one and an unticked one copied whole (the unticked
        // with measured 0), the bound reference with its kind 0 only; without a
        // reading the descriptions alone, nothing measured and no value.
        if (!c.read) {
            for (const auto& r : p.results) {
                SCOPED_TRACE(r->number);
                EXPECT_FALSE(r->measured);
                for (long double v : {r->value, r->temperature, r->deviation, r->sdMean})
                    EXPECT_EQ(v, NV);
            }
            EXPECT_EQ(p.results[0]->serial, "101");
            EXPECT_EQ(p.results[2]->ToText(), "0;0;0;9999;9999;9999;9999");
            out << "# " << c.name << '\n' << p.ToText() << '\n';
            continue;
        }
        const TChanRez& r1 = *p.results[0];
        EXPECT_TRUE(r1.measured);
        EXPECT_EQ(r1.kind, 1);
        EXPECT_EQ(r1.name, QStringLiteral("ТС-1"));
        EXPECT_EQ(r1.serial, "101");
        EXPECT_EQ(r1.nsh, 15);
        EXPECT_EQ(r1.cls, 1);
        EXPECT_EQ(r1.tMin, "-50");
        EXPECT_EQ(r1.tMax, "200");
        EXPECT_EQ(r1.length, "120");
        EXPECT_EQ(r1.value, 107.79L);
        EXPECT_EQ(r1.temperature, 20.2L);
        EXPECT_EQ(r1.deviation, 0.05L);
        EXPECT_EQ(r1.sdMean, 0.0004L);
        const TChanRez& r2 = *p.results[1];
        EXPECT_FALSE(r2.measured);
        EXPECT_EQ(r2.kind, 4);
        EXPECT_EQ(r2.value, 0.8L);
        EXPECT_EQ(r2.deviation, -0.05L);
        const TChanRez& r3 = *p.results[2];
        EXPECT_TRUE(r3.measured);
        EXPECT_EQ(r3.kind, 0);
        EXPECT_TRUE(r3.name.isEmpty());
        const TChanRez& r4 = *p.results[3];
        EXPECT_FALSE(r4.measured);
        EXPECT_EQ(r4.kind, 0);

        out << "# " << c.name << '\n' << p.ToText() << '\n';
    }
}

// A channel that is "-" when a point is recorded over an older one keeps the older
// result's description and values but has kind 0, so the page shows it as not
// measured.
TEST(PointCapture, DashChannelOverAnOlderPoint)
{
    Bench b;
    b.Track(Reference3, 1, 0, {{0, 20.0L}, {60, 20.1L}});
    TPointRez p(b.State(), QStringLiteral("Точка №1"));
    p.Capture();
    p.results[0]->included = true;
    p.ShowInForm();
    EXPECT_TRUE(b.Rez().hasCheckBox(1, ColRezCheck));
    EXPECT_EQ(b.Rez().text(1, ColRezSerial), "101");

    b.SetChannel(1, 0, "", "", NotSet, NotSet, NV, NV, NV, NV);
    p.Capture();
    const TChanRez& r = *p.results[0];
    EXPECT_EQ(r.kind, 0);
    EXPECT_TRUE(r.measured);
    EXPECT_TRUE(r.included);
    EXPECT_EQ(r.name, QStringLiteral("ТС-1"));
    EXPECT_EQ(r.serial, "101");
    EXPECT_EQ(r.value, 107.79L);
    EXPECT_EQ(r.sdMean, 0.0004L);
    p.ShowInForm();
    EXPECT_FALSE(b.Rez().hasCheckBox(1, ColRezCheck));
    EXPECT_TRUE(b.Rez().text(1, ColRezSerial).isEmpty());
    EXPECT_TRUE(p.ToText().startsWith("|20.1|1|0;1;1;107.79;20.2;0.05;0.0004|"));
}

// ---- saving and opening a project ------------------------------------------

// What a project file holds of the lists and points, written through the ini
// layer as the project writer does: the check marks under the entries' names in
// list order, then the points' check marks and texts.
void WriteProject(const QString& path, const AppState& s, const std::vector<QString>& texts,
                  const std::vector<int>& numbers)
{
    IniFile ini(path.toStdString());
    ini.EraseSection("Exemplary Thermometers");
    for (const auto& t : s.TermList)
        ini.WriteBool("Exemplary Thermometers", t->name.toStdString(), t->inUse);
    ini.EraseSection("Calibrators");
    for (const auto& c : s.CalibrList)
        ini.WriteBool("Calibrators", c->name.toStdString(), true);
    ini.EraseSection("Measure Results");
    for (int n : numbers)
        ini.WriteBool("Measure Results", "Point" + std::to_string(n) + "On", true);
    for (size_t i = 0; i < texts.size(); ++i)
        ini.WriteString("Measure Results", "Point" + std::to_string(numbers[i]),
                        texts[i].toStdString());
    ini.UpdateFile();
}

// Opening: points named by their place, read from their texts against the names
// the file saved.
std::vector<std::unique_ptr<TPointRez>> OpenPoints(AppState& s, const QString& path,
                                                   bool withNames = true)
{
    const IniFile ini(path.toStdString());
    const SavedEntryNames saved = ReadSavedEntryNames(ini);
    std::vector<std::unique_ptr<TPointRez>> points;
    int n = 0;
    for (const QString& text : ReadPointTexts(ini)) {
        points.push_back(std::make_unique<TPointRez>(s, QStringLiteral("Точка №%1").arg(++n)));
        points.back()->FromText(text, withNames ? &saved : nullptr);
    }
    return points;
}

// ---- a point and the tracker name their own entries -----------------------

// Thermometers A, B, C and calibrators K1, K2, K3; a point recorded with B in row 3
// and K2, and the run's tracker copy bound to B.
class Entries : public IzmStandIns {
public:
    Entries()
    {
        for (const char* n : {"A", "B", "C"})
            AddThermometer(n, TermResistance);
        for (const char* n : {"K1", "K2", "K3"})
            AddCalibrator(n, CalibratorUser, true);
        BindChannel(3, "B", 100.4L, 1.1L, 0.0001L);
        Tick(3);
        ChooseCalibrator("K2");
        TTermEx tracker;
        tracker.Init(State(), Chooser({"B (03)"}, 1), 0, clock.Now());
        tracker.AddSample(1.0L, clock.Now());
        State().TermEx = tracker;
        point = std::make_unique<TPointRez>(State(), QStringLiteral("Точка №1"));
        point->Capture();
    }
    std::unique_ptr<TPointRez> point;
};

TEST(PointEntries, ListChangesKeepTheEntry)
{
    struct Case {
        const char* name;
        std::function<void(Entries&)> change;
        int term;
        int calibrator;
        const char* edRez2;
    };
    const Case cases[] = {
        {"nothing changes", [](Entries&) {}, 1, 1, "K2"},
        {"a thermometer inserted before", [](Entries& e) { e.InsertThermometer(0, "Z"); }, 2, 1,
         "K2"},
        {"a calibrator inserted before", [](Entries& e) { e.InsertCalibrator(0, "K0"); }, 1, 2, "K2"},
        {"entries added after", [](Entries& e) {
             e.InsertThermometer(3, "D");
             e.InsertCalibrator(3, "K4");
         }, 1, 1, "K2"},
        {"a thermometer deleted before", [](Entries& e) { e.DeleteThermometer(0); }, 0, 1, "K2"},
        {"a calibrator deleted before", [](Entries& e) { e.DeleteCalibrator(0); }, 1, 0, "K2"},
        {"its own thermometer deleted", [](Entries& e) { e.DeleteThermometer(1); }, -2, 1, "K2"},
        // Before, "-": shown as if taken without a calibrator.
        {"its own calibrator deleted", [](Entries& e) { e.DeleteCalibrator(1); }, 1, -2, "**********"},
        {"both renamed", [](Entries& e) {
             e.RenameThermometer(1, "B-2");
             e.RenameCalibrator(1, "K2-new");
         }, 1, 1, "K2-new"},
        {"saved, lists changed, opened", [](Entries& e) {
             QTemporaryDir dir;
             const QString path = dir.path() + "/p.prj";
             WriteProject(path, e.State(), {e.point->ToText()}, {1});
             e.InsertThermometer(0, "Z");
             e.InsertCalibrator(0, "K0");
             e.DeleteThermometer(3);
             e.point = std::move(OpenPoints(e.State(), path).front());
         }, 2, 2, "K2"},
        {"deleted before and inserted before", [](Entries& e) {
             e.DeleteThermometer(0);
             e.InsertThermometer(0, "Y");
             e.InsertThermometer(0, "X");
             e.DeleteCalibrator(2);
             e.DeleteCalibrator(0);
         }, 2, 0, "K2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries e;
        ASSERT_EQ(e.point->TermIndex(), 1);
        ASSERT_EQ(e.point->CalibratorIndex(), 1);
        c.change(e);
        EXPECT_EQ(e.point->TermIndex(), c.term);
        EXPECT_EQ(e.point->CalibratorIndex(), c.calibrator);
        EXPECT_EQ(e.State().TermEx->TermIndex(e.State()), c.term);
        const QStringList fields = e.point->ToText().split('|');
        ASSERT_EQ(fields.size(), 24);
        EXPECT_EQ(fields[2], QString::number(c.term));
        EXPECT_EQ(fields[19], QString::number(c.calibrator));
        e.point->ShowInForm();
        EXPECT_EQ(e.State().rez.edRez2->text(), QString::fromUtf8(c.edRez2));
        // A point recorded after the change takes the tracker's entry where it is now.
        TPointRez later(e.State(), "later");
        later.Capture();
        EXPECT_EQ(later.TermIndex(), c.term);
    }
}

TEST(PointEntries, SaveAndOpenAcrossChangedLists)
{
    IzmStandIns f;
    AppState& s = f.State();
    for (const char* n : {"A", "B", "C"})
        f.AddThermometer(n, TermResistance);
    for (const char* n : {"K1", "K2", "K3"})
        f.AddCalibrator(n, CalibratorUser, true);
    QTemporaryDir dir;
    const QString path = dir.path() + "/проект.prj";

    // Points naming B and K3, C and no calibrator, the manual reference, and a
    // position beyond every list.
    const struct { int term; int calibrator; } recorded[] = {{1, 2}, {2, -1}, {-1, -1}, {7, 9}};
    std::vector<QString> texts;
    for (const auto& r : recorded) {
        TPointRez p(s, "P");
        p.refTemperature = 20;
        p.SetTermIndex(r.term);
        p.SetCalibratorIndex(r.calibrator);
        texts.push_back(p.ToText());
    }
    // Saved under the numbers 1, 2, 3, 4 and a fifth after a gap.
    texts.push_back(texts[0]);
    WriteProject(path, s, texts, {1, 2, 3, 4, 6});

    // The settings' lists change before the project is opened again.
    f.InsertThermometer(0, "Z");
    f.DeleteThermometer(3);  // C
    f.InsertCalibrator(0, "K0");
    f.DeleteCalibrator(1);  // K1
    ASSERT_EQ(s.TermList[2]->name, "B");
    ASSERT_EQ(s.CalibrList[2]->name, "K3");

    auto points = OpenPoints(s, path);
    ASSERT_EQ(points.size(), 5u);  // the gap does not end the points
    EXPECT_EQ(points[4]->name, QStringLiteral("Точка №5"));
    // A position past the names the file saved names no entry: UnknownEntry.
    const struct { int term; int calibrator; } opened[] = {
        {2, 2}, {-2, -1}, {-1, -1}, {UnknownEntry, UnknownEntry}, {2, 2}};
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i]->TermIndex(), opened[i].term);
        EXPECT_EQ(points[i]->CalibratorIndex(), opened[i].calibrator);
    }
    // By position alone the first point would now name A and K2.
    auto byPosition = OpenPoints(s, path, false);
    EXPECT_EQ(s.TermList[static_cast<size_t>(byPosition[0]->TermIndex())]->name, "A");

    // Saved again with the lists as they are and opened after a rename: still B.
    std::vector<QString> again;
    for (const auto& p : points)
        again.push_back(p->ToText());
    WriteProject(path, s, again, {1, 2, 3, 4, 5});
    f.InsertThermometer(0, "Y");
    points = OpenPoints(s, path);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0]->TermIndex(), 3);
    EXPECT_EQ(s.TermList[3]->name, "B");
    EXPECT_EQ(points[0]->CalibratorIndex(), 2);
    EXPECT_EQ(points[1]->TermIndex(), -2);
}

// A project without the two name sections (or with fewer names than its positions
// need): positions are taken against the current lists; names differing only in
// letter case bind the exact one first.
TEST(PointEntries, OpenWithoutSavedNames)
{
    IzmStandIns f;
    AppState& s = f.State();
    for (const char* n : {"T1", "t1", "T2"})
        f.AddThermometer(n, TermResistance);
    f.AddCalibrator("K1", CalibratorUser, true);
    TPointRez p(s, "P");
    p.FromText(PointLine("20|2", "0|20|1|0"), nullptr);
    EXPECT_EQ(p.TermIndex(), 2);
    const SavedEntryNames none;
    p.FromText(PointLine("20|1", "0|20|1|0"), &none);
    EXPECT_EQ(p.TermIndex(), 1);
    EXPECT_EQ(p.CalibratorIndex(), 0);
    const SavedEntryNames some{{"T2", "t1"}, {}};
    p.FromText(PointLine("20|1", "0|20|1|0"), &some);
    EXPECT_EQ(p.TermIndex(), 1);  // "t1", not "T1"
    p.FromText(PointLine("20|2", "0|20|1|0"), &some);
    EXPECT_EQ(p.TermIndex(), UnknownEntry);  // beyond the saved names: not the current entry 2
    const SavedEntryNames cased{{"T2", "T1X", "t2"}, {}};
    p.FromText(PointLine("20|2", "0|20|1|0"), &cased);
    EXPECT_EQ(p.TermIndex(), 2);  // "t2" matches "T2" but for letter case
}

// Every point key present is read, in number order: a missing or empty number
// leaves no later point behind.
TEST(PointEntries, PointTextsAreEveryPointKeyInNumberOrder)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/p.prj";
    {
        IniFile ini(path.toStdString());
        ini.WriteString("Measure Results", "Point1", "|1|");
        ini.WriteString("Measure Results", "Point2", "|2|");
        ini.WriteString("Measure Results", "Point3", "");
        ini.WriteString("Measure Results", "Point4", "|4|");
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadPointTexts(IniFile(path.toStdString())), QStringList({"|1|", "|2|", "|4|"}));
    EXPECT_TRUE(ReadPointTexts(IniFile((dir.path() + "/missing.prj").toStdString())).isEmpty());
}

// A position that names no entry of the list it refers to (the names the same file
// saved, else the current list) reads as no known entry (UnknownEntry, never -1,
// which claims the manual reference or no calibrator) and the text does not read
// whole; -1 (none), -2 (an entry deleted since the recording) and -3 (no known
// entry), as a save writes them, read as they stand. The thermometer list is A, B,
// C; the calibrators K1, K2.
TEST(PointEntries, PositionsThatNameNoEntryReadAsNone)
{
    IzmStandIns f;
    AppState& s = f.State();
    for (const char* n : {"A", "B", "C"})
        f.AddThermometer(n, TermResistance);
    for (const char* n : {"K1", "K2"})
        f.AddCalibrator(n, CalibratorUser, true);
    const SavedEntryNames bothSaved{{"C", "B"}, {"K2"}};
    constexpr int UE = UnknownEntry;
    struct Case {
        const char* name;
        const char* term;
        const char* calibrator;
        const SavedEntryNames* saved;
        int termIndex, calibratorIndex;
        bool whole;        // FromText's answer
        bool wholeByText;  // IsWholeText's, which knows no list
        // Before: 257 read as 1 (the byte it wraps to), -129 as 127; a position past
        // the list stayed as read and was saved again, naming whichever entry came
        // to stand there; a position past the saved names took the current list's.
        // Later each read and was saved as -1.
    };
    const Case cases[] = {
        {"257 wraps to no entry", "257", "0", nullptr, UE, 0, false, false},
        {"-129 wraps to no entry", "1", "-129", nullptr, 1, UE, false, false},
        {"-3 no known entry", "-3", "-3", &bothSaved, UE, UE, true, true},
        {"-4 is no position", "-4", "0", nullptr, UE, 0, false, false},
        {"2147483648 is no number of the texts", "2147483648", "0", nullptr, UE, 0, false, false},
        {"past the current lists: 3, 40, 127, 255", "3", "40", nullptr, UE, UE, false, true},
        {"127 and 255", "127", "255", nullptr, UE, UE, false, true},
        {"past the saved names: the current list does not stand in", "2", "1", &bothSaved, UE, UE, false, true},
        {"the saved names bind by name", "1", "0", &bothSaved, 1, 1, true, true},
        {"-1 none and -2 deleted since", "-2", "-1", &bothSaved, DeletedEntry, -1, true, true},
        {"-2 without saved names", "-1", "-2", nullptr, -1, DeletedEntry, true, true},
        {"the current lists' last entries", "2", "1", nullptr, 2, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = "|20|" + QString::fromUtf8(c.term) + "|";
        for (int n = 0; n < ChanCount; ++n)
            text += "0;0;0;0;0;0;0|";
        text += QString::fromUtf8(c.calibrator) + "|20|100|0.001|";
        TPointRez p(s, "P");
        EXPECT_EQ(p.FromText(text, c.saved), c.whole);
        EXPECT_EQ(TPointRez::IsWholeText(text), c.wholeByText);
        EXPECT_EQ(p.TermIndex(), c.termIndex);
        EXPECT_EQ(p.CalibratorIndex(), c.calibratorIndex);
        // What the point writes back reads whole.
        EXPECT_TRUE(TPointRez::IsWholeText(p.ToText()));
    }
}

}  // namespace
}  // namespace kord4::test

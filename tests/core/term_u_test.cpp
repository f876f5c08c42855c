// The reference thermometer: its record text, the editor page it is shown on and
// read from (offscreen stand-ins), and the unified output's coefficients as the
// library reads them.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "model_fixture.h"
#include "text.h"

namespace kord4 {
namespace {

using test::ModelTest;

// Many expected texts are Cyrillic, so each literal is decoded from UTF-8 explicitly rather than
// left to an implicit conversion.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The 20 fields of a record line.
QStringList Fields(const QString& record)
{
    // A record both starts and ends with '|', so the split yields an empty first and last piece:
    // "|a|b|" gives "", "a", "b", "", and removing both ends leaves the fields "a", "b".
    QStringList f = record.split('|');
    f.removeFirst();
    f.removeLast();
    return f;
}

// Every field different from a new thermometer's.
void FillDistinct(TTerm& t)
{
    // The name holds ';' and '=', and the round trip below checks that it comes back whole.
    t.name = U("Эталон; a=b");
    t.inUse = true;
    t.kind = TermThermocouple;
    t.grade = "1";
    t.type = U("ППО");
    t.number = "77";
    t.method = MethodThreePoints;
    // Every value is offset from zero (1.5, 2.5, ...; -0.25, -0.5, ...; 0.125, 10.125, ...), so no
    // list entry can pass for a new record's 0.
    for (size_t i = 0; i < t.polynomial.size(); ++i)
        t.polynomial[i] = 1.5L + i;
    for (size_t i = 0; i < t.deviation.size(); ++i)
        t.deviation[i] = -0.25L * (i + 1);
    for (size_t i = 0; i < t.threePoints.size(); ++i)
        t.threePoints[i] = 10.0L * i + 0.125L;
    t.unified = {4, -50, 20, 150};
    for (size_t i = 0; i < t.table.size(); ++i)
        t.table[i] = 1E-6L * (i + 1);
    t.resistor = 3;
    // NotSet and the extreme -1E15 are checked after the round trip, so they must be written and
    // read back exactly.
    t.current = NotSet;
    t.cable = "12";
    t.defaultAdc = false;
    t.coldJunction = false;
    t.tcType = 6;
    t.ue = 0.02L;
    t.at = -1E15L;
}

TEST_F(ModelTest, NewThermometerText)
{
    TTerm t(state, U("Новый"));
    // The expected text has 20 fields between bars: the six- and twelve-value lists are joined by
    // ';', and the 15-value list appears as the second run of zeros.
    EXPECT_EQ(t.ToText(), U("|Новый|0|0||||0|0;0;0;0;0;0;0;0;0;0;0;0|0;0;0;0;0;0|0;0;0;0;0;0|0;0;0;0|0|0|00|1|1|0|"
                            "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0|0|0|"));
    // A record that was never read from text starts out marked as modified.
    EXPECT_TRUE(t.modified);
}

TEST_F(ModelTest, ThermometerTextRoundTrip)
{
    TTerm a(state, "A");
    FillDistinct(a);
    TTerm b(state, "B");
    // A complete read clears the modified mark. The final check shows that the copy keeps its own
    // ADC configuration object instead of taking a's.
    ASSERT_TRUE(b.FromText(a.ToText()));
    EXPECT_EQ(b.ToText(), a.ToText());
    EXPECT_FALSE(b.modified);
    EXPECT_EQ(b.name, U("Эталон; a=b"));
    EXPECT_EQ(b.current, NotSet);
    EXPECT_EQ(b.at, -1E15L);
    EXPECT_NE(b.adcCfg, a.adcCfg);
}

struct FieldCase {
    // This is 1-based, like TTerm::FieldCaption, so the test replaces Fields()[field - 1].
    int field;              // 1..20
    const char* text;       // put in its place
    bool ok;
    const char* readAs;     // the field as written back, when ok
};

// A field that cannot be read keeps the thermometer's value and is named; every other
// field is taken, before and after it (a settings file edited by hand loses no more
// than the field it spoiled). The modified mark is cleared only by a whole read.
TEST_F(ModelTest, ThermometerTextKeepsEveryReadableField)
{
    // Length and syntax errors fail: 11 or 13 values where 12 are expected, a non-number, a
    // trailing ';', "1.0" or "1.5.0". Out-of-range integers wrap to a byte: -1 gives 255, and 266
    // gives 10 (266 - 256). For field 2, "2" is nonzero and is written back as 1, but "256" wraps
    // to 0 first. Blanks around a list are trimmed, and a decimal comma reads as a point.
    const FieldCase cases[] = {
        {8, "1;2;3;4;5;6;7;8;9;10;11", false, nullptr},
        {8, "1;2;3;4;5;6;7;8;9;10;11;12;13", false, nullptr},
        {9, "1;2;3;4;5;x", false, nullptr},
        {11, "4;0;20;100;", false, nullptr},  // a surplus ";"
        {3, "x", false, nullptr},
        {2, "", false, nullptr},
        {7, "1.0", false, nullptr},
        {19, "1.5.0", false, nullptr},
        {20, "", false, nullptr},
        {12, "-1", true, "255"},
        {2, "2", true, "1"},
        {2, "256", true, "0"},  // the byte is 0
        {17, "-1", true, "255"},
        {3, "266", true, "10"},
        {18, " 1;2;3;4;5;6;7;8;9;10;11;12;13;14;1E-300 ", true, "1;2;3;4;5;6;7;8;9;10;11;12;13;14;1E-300"},
        // A decimal comma, as a Russian hand writes it.
        {8, "25,5;3,9083E-3;-5,775E-7;0;0;0;0;0;0;0;0;0", true,
         "25.5;0.0039083;-5.775E-7;0;0;0;0;0;0;0;0;0"},
        {19, "0,02", true, "0.02"},
    };
    TTerm source(state, "S");
    FillDistinct(source);
    const QStringList sourceFields = Fields(source.ToText());
    for (const FieldCase& c : cases) {
        TTerm t(state, "T");
        t.tcType = 11;
        const QStringList before = Fields(t.ToText());
        QStringList fields = sourceFields;
        // Only the one field under test is replaced. The record is rebuilt with a bar at each end,
        // so Fields() and FromText see the usual framing.
        fields[c.field - 1] = c.text;
        const QString text = "|" + fields.join('|') + "|";

        QStringList unread;
        EXPECT_EQ(t.FromText(text, &unread), c.ok) << c.field << ": " << c.text;
        // A new record starts modified, and only a complete read clears the mark, so the mark
        // remains exactly when the read failed.
        EXPECT_EQ(t.modified, !c.ok);
        // A failed read names exactly one field here, by its caption.
        EXPECT_EQ(unread.size(), c.ok ? 0 : 1) << unread.join(", ").toStdString();
        if (!c.ok) {
            EXPECT_EQ(unread.value(0), TTerm::FieldCaption(c.field));
        }
        const QStringList after = Fields(t.ToText());
        // Each field other than the spoiled one must match the source. The spoiled field shows
        // readAs when it was read, and otherwise the target's own earlier value.
        for (int i = 0; i < 20; ++i) {
            QString expected = sourceFields[i];
            if (i == c.field - 1)
                expected = c.ok ? U(c.readAs) : before[i];
            EXPECT_EQ(after[i], expected) << "case " << c.field << " " << c.text << ", field " << i + 1;
        }
    }
}

TEST_F(ModelTest, ThermometerTextEnds)
{
    TTerm source(state, "S");
    FillDistinct(source);
    const QString text = source.ToText();

    TTerm t(state, "T");
    const QString fresh = t.ToText();
    // Text with no bar at all fails and leaves every field unchanged. The record stays marked as
    // modified.
    EXPECT_FALSE(t.FromText("no bar at all"));
    EXPECT_EQ(t.ToText(), fresh);
    EXPECT_TRUE(t.modified);

    // Anything before the first bar is skipped, and anything after the twentieth field is ignored,
    // so the read still succeeds.
    EXPECT_TRUE(t.FromText("ignored" + text + "more|fields|"));
    EXPECT_EQ(t.ToText(), text);

    TTerm cut(state, "T");
    QStringList unread;
    // Without its closing bar, field 20 is incomplete. It keeps a fresh record's "0", and its
    // caption is the only entry in unread.
    EXPECT_FALSE(cut.FromText(text.left(text.size() - 1), &unread));  // aт lacks its "|"
    QStringList expected = Fields(text);
    expected[19] = "0";
    EXPECT_EQ(Fields(cut.ToText()), expected);
    EXPECT_EQ(unread, QStringList(TTerm::FieldCaption(20)));

    // A record cut after its sixth field names every field it lacks.
    TTerm shorter(state, "T");
    // The same unread list is passed again and ends up with exactly 14 entries, so FromText
    // replaces the list instead of appending to it. Fields 7 through 20 are reported in order.
    EXPECT_FALSE(shorter.FromText("|" + Fields(text).mid(0, 6).join('|') + "|", &unread));
    EXPECT_EQ(unread.size(), 14);
    EXPECT_EQ(unread.value(0), TTerm::FieldCaption(7));
}

// ---- the editor page ------------------------------------------------------------

class TermForm : public ModelTest {
protected:
    // The cable chooser holds "07" and "01"; the form cases below use "07" so that the shown cable
    // reads back.
    void SetUp() override { m.SetCables({"07", "01"}); }

    TTerm& Selected(const QString& name, uint8_t kind)
    {
        TTerm& t = m.AddThermometer(name, kind, true);
        return t;
    }
    // Show, read back into a fresh record of the same thermometer, compare.
    QString ShownAndReadBack(TTerm& t)
    {
        t.ShowInForm();
        t.ReadFromForm();
        return t.ToText();
    }
};

struct FormCase {
    const char* name;
    uint8_t kind, method;
};

TEST_F(TermForm, ShownThermometerReadsBackUnchanged)
{
    // There is one case for each of the four method tabs. The unified case also checks that the
    // kind read back from the page stays TermUnified.
    const FormCase cases[] = {
        {"resistance, polynomial", TermResistance, MethodPolynomial},
        {"resistance, dW", TermResistance, MethodDeviation},
        {"thermocouple, three points", TermThermocouple, MethodThreePoints},
        {"thermocouple, table", TermThermocouple, MethodTable},
        {"unified output stays kind 10", TermUnified, MethodPolynomial},
    };
    for (const FormCase& c : cases) {
        TTerm& t = Selected(U(c.name), c.kind);
        FillDistinct(t);
        t.name = U(c.name);
        t.kind = c.kind;
        t.method = c.method;
        // The current, cable and aт values are ones the page can display, so showing and reading
        // back must reproduce the record text exactly.
        t.current = 2;
        t.cable = "07";  // a cable of the chooser, aт within the editor's range
        t.at = 0.005L;
        const QString before = t.ToText();
        EXPECT_EQ(ShownAndReadBack(t), before) << c.name;
        // The tab that is shown and the single marked tab both follow the method index.
        EXPECT_EQ(state.term.pc->currentIndex(), c.method) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(MethodIcon(state.term.pc, i), i == c.method ? 1 : 0) << c.name;
    }
}

TEST_F(TermForm, ShowInFormFillsThePageQuietlyAndSetsTheView)
{
    TTerm& t = Selected("T", TermResistance);
    FillDistinct(t);
    t.kind = TermUnified;
    const TermometrControls& p = state.term;
    // Each spy watches one editor control. ShowInForm must fill them all without emitting a change
    // signal, so every count stays 0.
    QSignalSpy kind(p.cb01, &QComboBox::currentIndexChanged);
    QSignalSpy resistor(p.cb03, &QComboBox::currentIndexChanged);
    QSignalSpy grade(p.ed02, &QLineEdit::textChanged);
    QSignalSpy ue(p.ed05, &QDoubleSpinBox::valueChanged);
    QSignalSpy adc(p.ChBx01, &QCheckBox::toggled);
    QSignalSpy tab(p.pc, &QTabWidget::currentChanged);

    t.ShowInForm();
    EXPECT_EQ(p.cb01->currentIndex(), 2);
    EXPECT_EQ(p.ed01->text(), t.name);
    EXPECT_EQ(p.ed03->text(), U("ППО"));
    EXPECT_EQ(p.cb03->currentIndex(), 3);
    // NotSet is 255 as a byte and has no entry in its chooser.
    EXPECT_EQ(p.cb04->currentIndex(), -1) << "255 shows as no selection";
    EXPECT_EQ(p.cb05->currentIndex(), 6);
    EXPECT_EQ(p.cb02->currentIndex(), 0) << "cable 12 is not in the list";
    EXPECT_FALSE(p.ChBx01->isChecked());
    EXPECT_DOUBLE_EQ(p.ed05->value(), 0.02);
    // Grid row 1 holds (Imin, Tmin) and row 2 holds (Imax, Tmax), taken from unified {4, -50, 20,
    // 150}.
    EXPECT_EQ(p.asgMinMax->text(1, 1), "4");
    EXPECT_EQ(p.asgMinMax->text(1, 2), "-50");
    EXPECT_EQ(p.asgMinMax->text(2, 1), "20");
    EXPECT_EQ(p.asgMinMax->text(2, 2), "150");
    // Row 12 shows polynomial[11], which FillDistinct set to 1.5 + 11 = 12.5.
    EXPECT_EQ(p.asgPolinom->text(12, 1), "12.5");
    // Signals are silent, yet the kind handler is called exactly once directly so that the page
    // still arranges itself for the kind.
    EXPECT_EQ(m.cb01ChangeCalls, 1);
    for (QSignalSpy* spy : {&kind, &resistor, &grade, &ue, &adc, &tab})
        EXPECT_EQ(spy->count(), 0) << "showing is no edit";
}

TEST_F(TermForm, EditorKeepsTwelveDigits)
{
    TTerm& t = Selected("T", TermResistance);
    t.polynomial[0] = 100.0123456789012L;
    t.polynomial[2] = -5.775E-7L;
    t.deviation[1] = 2.0L / 3;
    t.ShowInForm();
    // The editor shows 12 significant digits. Reading back stores the rounded 100.012345679, while
    // -5.775E-7 already fits and survives exactly.
    EXPECT_EQ(state.term.asgPolinom->text(1, 1), "100.012345679");
    EXPECT_EQ(state.term.asgMTS90->text(2, 1), "0.666666666667");
    t.ReadFromForm();
    EXPECT_EQ(t.polynomial[0], 100.012345679L);
    EXPECT_EQ(t.polynomial[2], -5.775E-7L);
    EXPECT_EQ(FormatGeneral(t.deviation[1]), "0.666666666667");
}

TEST_F(TermForm, UnifiedLimitsAreReadForKindTenOnly)
{
    const TermometrControls& p = state.term;
    TTerm& u = Selected("U", TermUnified);
    u.unified = {4, 0, 20, 100};
    u.ShowInForm();
    p.asgMinMax->setText(1, 1, "0");
    // A cell that holds no number leaves its limit at the previous value (0 here). The other three
    // cells are taken, giving {0, 0, 5, 150.5}.
    p.asgMinMax->setText(1, 2, "x");  // no number: Tmin keeps its value
    p.asgMinMax->setText(2, 1, "5");
    p.asgMinMax->setText(2, 2, "150.5");
    u.ReadFromForm();
    EXPECT_EQ(u.kind, TermUnified);
    EXPECT_EQ(u.unified, (std::array<long double, 4>{0, 0, 5, 150.5L}));

    // The page shows no limits for a resistance thermometer: whatever the hidden grid
    // holds, the stored ones stay.
    TTerm& r = Selected("R", TermResistance);
    // This case checks both that the Deviation tab is marked for the method and that limits typed
    // into the hidden grid are ignored.
    r.method = MethodDeviation;
    r.unified = {1.25L, 2, 3, 4};
    r.ShowInForm();
    p.asgMinMax->setText(1, 1, "9");
    r.ReadFromForm();
    EXPECT_EQ(MethodIcon(p.pc, MethodDeviation), 1);
    EXPECT_EQ(r.method, MethodDeviation);
    EXPECT_EQ(r.unified, (std::array<long double, 4>{1.25L, 2, 3, 4}));
}

TEST_F(TermForm, CableChooser)
{
    const TermometrControls& p = state.term;
    TTerm& t = Selected("T", TermUnified);
    t.cable = "07";
    t.ShowInForm();
    EXPECT_EQ(p.cb02->currentText(), U("токовый кабель № 07"));

    t.cable = "99";
    t.ShowInForm();
    // A cable that is missing from the chooser shows entry 0 and does not add an item.
    EXPECT_EQ(p.cb02->currentIndex(), 0);
}

// Reading the page back is no edit: a stored cable or code that the choosers cannot
// show stays as stored (and reaches the bound channels as stored) until the operator
// picks another entry.
struct ReadBackCase {
    const char* name;
    std::vector<const char*> cables;  // the cable table
    const char* cable;                // stored
    uint8_t resistor, tcType;         // stored
    std::vector<int> picks;           // the operator's picks in cb02, each read back
    const char* cableAfter;
    uint8_t resistorAfter, tcTypeAfter;
};

TEST_F(TermForm, AReadBackKeepsWhatTheEditorCannotShow)
{
    // The last pick case shows that returning to entry 0, which was already shown for the stored
    // "03", counts once the operator has moved away from it. Picking 1 and then 0 gives "01".
    const ReadBackCase cases[] = {
        {"a cable the table lacks", {"01", "04"}, "03", 1, 0, {}, "03", 1, 0},
        {"an empty cable", {"01", "04"}, "", 1, 0, {}, "", 1, 0},
        {"no cables at all", {}, "03", 1, 0, {}, "03", 1, 0},
        {"a cable the table holds", {"01", "04"}, "04", 1, 0, {}, "04", 1, 0},
        {"the operator picks another cable", {"01", "04"}, "03", 1, 0, {1}, "04", 1, 0},
        {"the operator picks another cable and then the first", {"01", "04"}, "03", 1, 0, {1, 0}, "01", 1, 0},
        {"a resistor and a type beyond their lists", {"01"}, "01", 9, 40, {}, "01", 9, 40},
        {"unset codes", {"01"}, "01", NotSet, NotSet, {}, "01", NotSet, NotSet},
    };
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cable table is rebuilt for each case: it is cleared, each cable is written to the
        // settings file's cable section and saved, the table is reloaded, and the chooser is
        // refilled from its titles.
        m.SetCables({});
        for (const char* cable : c.cables) {
            IniFile more(state.SettingsPath().toStdString());
            more.WriteString(CableSection, cable, "0.00000");
            more.UpdateFile();
        }
        LoadCurrentCables(state);
        state.term.cb02->clear();
        state.term.cb02->addItems(state.lists.CableTitleItems);

        // Both lists are emptied so that "U" becomes the only thermometer, and Selected() puts it
        // in the first check-list entry.
        state.TermList.clear();
        state.clbTerm->clear();
        TTerm& t = Selected("U", TermUnified);
        t.cable = c.cable;
        t.resistor = c.resistor;
        t.tcType = c.tcType;
        // Channel 3 names "U", so it is bound to the thermometer. Its cable starts as the stored
        // one, so any change on read-back would show there.
        m.Channel(3).FromText("|0|||-1|0|0|0|0|-1|-1|-1|-1||||0|0|00|U|0|");
        m.Channel(3).cable = c.cable;
        t.ShowInForm();
        t.ReadFromForm();
        for (int pick : c.picks) {
            state.term.cb02->setCurrentIndex(pick);
            t.ReadFromForm();
        }
        EXPECT_EQ(t.cable, U(c.cableAfter));
        EXPECT_EQ(t.resistor, c.resistorAfter);
        EXPECT_EQ(t.tcType, c.tcTypeAfter);
        EXPECT_EQ(m.Channel(3).cable, U(c.cableAfter)) << "the bound channel";
        // A second showing and reading changes nothing more.
        t.ShowInForm();
        t.ReadFromForm();
        EXPECT_EQ(t.cable, U(c.cableAfter));
    }
}

TEST_F(TermForm, MethodIsTheFirstMarkedTab)
{
    const TermometrControls& p = state.term;
    TTerm& t = Selected("T", TermThermocouple);
    // Method 7 has no tab, so no tab is marked, and the read-back leaves 7 unchanged.
    t.method = 7;  // no tab: none marked, and the method stays
    t.ShowInForm();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MethodIcon(p.pc, i), 0);
    t.ReadFromForm();
    EXPECT_EQ(t.method, 7);

    // A marked tab counts while the view hides it.
    SetMethodIcon(p.pc, MethodTable, 1);
    p.pc->setTabVisible(MethodTable, false);
    t.ReadFromForm();
    EXPECT_EQ(t.method, MethodTable);
    SetMethodIcon(p.pc, MethodDeviation, 1);
    t.ReadFromForm();
    EXPECT_EQ(t.method, MethodDeviation);
}

// Table rows 1..7 carry the library's (EMF, temperature) pairs, values 0..13; value
// 14 has no cell.
TEST_F(TermForm, TableMethodPairs)
{
    const TermometrControls& p = state.term;
    TTerm& t = Selected("T", TermThermocouple);
    for (size_t i = 0; i < t.table.size(); ++i)
        t.table[i] = static_cast<long double>(i) + 0.5L;
    t.ShowInForm();
    for (int r = 1; r <= 7; ++r) {
        EXPECT_EQ(p.asgTable->text(r, 1), QString::number(2 * (r - 1) + 0.5)) << r;
        EXPECT_EQ(p.asgTable->text(r, 2), QString::number(2 * (r - 1) + 1.5)) << r;
    }
    EXPECT_EQ(p.asgTable->text(8, 1), "0") << "rows 8..15 are not used";
    // Row 2 column 1 is table[2]. Row 8 is never read, so the typed 99 is lost and table[14] keeps
    // 14.5.
    p.asgTable->setText(2, 1, "-1.25");
    p.asgTable->setText(8, 1, "99");
    t.ReadFromForm();
    EXPECT_EQ(t.table[2], -1.25L);
    EXPECT_EQ(t.table[3], 3.5L);
    EXPECT_EQ(t.table[14], 14.5L);
}

TEST_F(TermForm, GridsThatLackARowGiveZero)
{
    TTerm& t = Selected("T", TermThermocouple);
    t.threePoints = {1, 2, 3, 4, 5, 6};
    t.polynomial.fill(7);
    // Too few rows: the three-point grid has rows for entries 0-3 only, and the polynomial grid
    // for entries 0-3 only. Every entry without a cell reads back as 0.
    Grid shortPoints(3, 3);  // rows 1 and 2 only
    Grid shortPolynomial(5, 2);
    state.term.asg3Points = &shortPoints;
    state.term.asgPolinom = &shortPolynomial;
    t.ShowInForm();
    t.ReadFromForm();
    EXPECT_EQ(t.threePoints, (std::array<long double, 6>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(t.polynomial[3], 7);
    EXPECT_EQ(t.polynomial[4], 0);
    EXPECT_EQ(t.polynomial[11], 0);
    // The short grids are locals, so the pointers are cleared before the grids go out of scope.
    state.term.asg3Points = nullptr;
    state.term.asgPolinom = nullptr;
}

TEST_F(TermForm, InUseFollowsItsOwnCheckListEntry)
{
    TTerm& a = Selected("A", TermResistance);
    TTerm& b = Selected("B", TermResistance);
    // A is the first check-list entry and B the second. Each record takes its inUse flag from its
    // own entry, regardless of its earlier value.
    state.clbTerm->item(0)->setCheckState(Qt::Unchecked);
    state.clbTerm->item(1)->setCheckState(Qt::Checked);
    a.inUse = true;
    b.inUse = false;
    a.ShowInForm();
    a.ReadFromForm();
    b.ShowInForm();
    b.ReadFromForm();
    EXPECT_FALSE(a.inUse);
    EXPECT_TRUE(b.inUse);
}

TEST_F(TermForm, MeasuringParametersReachTheBoundChannels)
{
    TTerm& t = Selected("R", TermResistance);
    m.AddThermometer("r", TermResistance);
    // Channels 2 and 5 name "R" and channel 7 names "r". Only the exact name receives the
    // resistor, current and cable, and those rows of the channel grid are redrawn.
    const char* bound = "|0|||-1|0|0|0|0|-1|-1|-1|-1||||0|0|00|R|0|";
    for (int n : {2, 5})
        m.Channel(n).FromText(bound);
    m.Channel(7).FromText("|0|||-1|0|0|0|0|-1|-1|-1|-1||||0|0|00|r|0|");

    t.resistor = 2;
    t.current = 6;
    t.cable = "07";
    t.ShowInForm();
    t.ReadFromForm();
    for (int n : {2, 5}) {
        EXPECT_EQ(m.Channel(n).ToText(), "|0|||-1|0|0|0|0|-1|-1|-1|-1||||2|6|07|R|0|") << n;
        EXPECT_EQ(m.Chan().text(n, ColResistor), U("1000 Ом")) << "row redrawn";
        EXPECT_EQ(m.Chan().text(n, ColCurrent), U("3.0 мА"));
    }
    EXPECT_EQ(m.Channel(7).ToText(), "|0|||-1|0|0|0|0|-1|-1|-1|-1||||0|0|00|r|0|") << "names compare exactly";
}

// ---- the unified output through the library ------------------------------------

TEST_F(ModelTest, UnifiedOutputInTheLibrarysOrder)
{
    TTerm t(state, "U");
    t.kind = TermUnified;
    // UnifiedCoefficients reorders the record's {Imin, Tmin, Imax, Tmax} into {Imin, Imax, Tmin,
    // Tmax}, giving {4, 20, 0, 100}.
    t.unified = {4, 0, 20, 100};  // Imin, Tmin, Imax, Tmax as the record holds them
    const std::array<long double, 4> c = t.UnifiedCoefficients();
    EXPECT_EQ(c, (std::array<long double, 4>{4, 20, 0, 100}));
    struct {
        long double mA, degrees;
    } const points[] = {{4, 0}, {12, 50}, {20, 100}, {2, -12.5L}};
    for (const auto& p : points) {
        long double temperature = 0;
        ASSERT_EQ(KORD_DirectCalculation(56, p.mA, 0, 1, c.data(), 3, &temperature), 0);
        EXPECT_NEAR(static_cast<double>(temperature), static_cast<double>(p.degrees), 1e-12) << p.mA;
    }
    // Handed over in record order the line runs through the wrong points.
    long double wrong = 0;
    // In record order, the line runs from 4 mA at 20° to 0 mA at 100°, so 12 mA gives 20 + (12 -
    // 4) × 80 / (0 - 4) = -140.
    ASSERT_EQ(KORD_DirectCalculation(56, 12, 0, 1, t.unified.data(), 3, &wrong), 0);
    EXPECT_NEAR(static_cast<double>(wrong), -140, 1e-12);
}

}  // namespace
}  // namespace kord4

// The measuring channel: its record text, its row of the channel table (offscreen on
// the real grid) and the ADC configuration it loads for a run (on the library's real
// configurations).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model_fixture.h"

namespace kord4 {
namespace {

using test::ModelTest;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// ---- record text ----------------------------------------------------------------

TEST_F(ModelTest, NewChannelText)
{
    // A fresh channel writes twenty bar-separated fields with a bar at each end: kind 0, empty
    // texts, some codes 0 and others -1 for unset, cable 00 and resistance 0.
    EXPECT_EQ(m.Channel(5).ToText(), "|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|");
}

// One parse step. The channel is first set from before, then text is parsed over it, so each case
// shows which fields a parse overwrites and which keep their earlier value.
struct ParseCase {
    const char* name;
    const char* before;  // the channel's record before the parse
    const char* text;    // parsed
    const char* after;   // the channel's record after it
};

TEST_F(ModelTest, ChannelTextParsesEveryFieldToItsDefault)
{
    const char* fresh = "|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|";
    // Worked examples. In "modulo 256", 260 becomes 4, 511 becomes 255 (written -1) and -256
    // becomes 0. In "bad numbers", "256" in the ninth field wraps to 0, and "1,5,0" is no number,
    // so the resistance becomes 0. A missing field is written back as -1, even the cable, unlike
    // the 0 and 00 of a fresh record. Text before the first bar and after the twentieth field is
    // ignored.
    const ParseCase cases[] = {
        {"the default text keeps the remembered values", "|1|||-1|3|1|0|0|-1|1|2|3||||-1|-1|00||0|",
         DefaultChannelText, "|0|||-1|3|1|0|0|-1|1|2|3||||-1|-1|00||0|"},
        {"a fourth field without its closing bar: it and every later one missing", fresh,
         "|4|Имя|12|3", "|4|Имя|12|-1|-1|-1|-1|-1|-1|-1|-1|-1||||-1|-1|-1||0|"},
        {"no bar at all: every field missing", fresh, "4", "|0|||-1|-1|-1|-1|-1|-1|-1|-1|-1||||-1|-1|-1||0|"},
        {"an empty text", fresh, "", "|0|||-1|-1|-1|-1|-1|-1|-1|-1|-1||||-1|-1|-1||0|"},
        {"bad numbers: kind 0, codes 255, remembered 0, resistance 0; 99 keeps",
         "|1|||-1|3|1|2|0|-1|1|2|3||||-1|-1|00||0|",
         "|x|||abc|99|x|-1|99|256|99|x|99||||1|2|07||1,5,0|",
         "|0|||-1|3|0|-1|0|0|1|0|3||||1|2|07||0|"},
        {"a decimal comma in the resistance, as a Russian hand writes it", fresh,
         "|1|||-1|3|1|2|0|-1|1|2|3||||-1|-1|00||1,5|", "|1|||-1|3|1|2|0|-1|1|2|3||||-1|-1|00||1.5|"},
        {"modulo 256 and signed codes", fresh, "|260|||-2|0|0|0|0|511|0|0|0||||-256|255|00||0|",
         "|4|||-2|0|0|0|0|-1|0|0|0||||0|-1|00||0|"},
        {"text after the last field is not read", fresh, "junk|1|a|b|0|0|0|0|0|0|0|0|0|x|y|z|0|0|01|T|2.5|more|",
         "|1|a|b|0|0|0|0|0|0|0|0|0|x|y|z|0|0|01|T|2.5|"},
    };
    // Channel 3 serves every case. Each case first sets it to its before record and asserts that
    // this record round-trips; otherwise values remembered from the previous case would decide the
    // after record.
    for (const ParseCase& c : cases) {
        TChan& ch = m.Channel(3);
        ch.FromText(U(c.before));
        ASSERT_EQ(ch.ToText(), U(c.before)) << c.name;
        // FromText reports success for every case, however short or malformed the text.
        EXPECT_TRUE(ch.FromText(U(c.text))) << c.name;
        EXPECT_EQ(ch.ToText(), U(c.after)) << c.name;
    }
}

TEST_F(ModelTest, ChannelTextRoundTrip)
{
    // These records survive parse and write unchanged: a serial with leading zeros, ";" and "="
    // inside a name, a decimal comma in a text field, kind 250, a cable of -1, and resistances
    // with twelve decimals or in exponent form. The exact comparison means ToText gives back the
    // same digits, not a reformatted number.
    const char* texts[] = {
        "|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|",
        "|3|ТС Pt100 №7; a=b|0042|15|15|2|1|0|1|1|-1|3|-50|500,5|120|1|3|07||100.123456789012|",
        "|6|Датчик=1|;|1|15|2|1|0|1|1|2|3|0|100|80|-1|-1|07||0|",
        "|250|a|b|-1|-1|-1|-1|-1|-1|-1|-1|-1||||-1|-1|-1|Эталон ПТС|1E-6|",
    };
    for (const char* t : texts) {
        // Channel 9 is reused without reset. Each of these texts is complete, so the previous one
        // leaves no trace, as the exact comparison shows.
        TChan& ch = m.Channel(9);
        ch.FromText(U(t));
        EXPECT_EQ(ch.ToText(), U(t));
    }
}

// ---- the channel-table row ------------------------------------------------------

struct ShowCase {
    const char* name;
    // Codes set straight on the record. NotSet marks an unset code; in the second resistance case
    // those cells keep "old".
    uint8_t kind, nsh, cls, resistor, current;
    const char* cable;
    // Shown in the last column with five decimals: 100.5 appears as "100.50000".
    long double resistance;
    QStringList cols;  // columns 1..11 after ShowInGrid over cells holding "old"
};

// Every test here works on row 3 of the channel grid, with cables 07 and 01 loaded, and reads the
// row back as text.
class ChannelRow : public ModelTest {
protected:
    static constexpr int Row = 3;

    // Cables are loaded before each test because a current row's last column is chosen from this
    // list. The cases below expect 01 as the list's first entry.
    void SetUp() override { m.SetCables({"07", "01"}); }

    // Overwrites every cell from the kind column to the last. Any cell ShowInGrid does not touch
    // keeps the marker text and shows up in the comparison.
    void FillRow(const QString& text)
    {
        for (int c = ColKind; c < ChanColCount; ++c)
            m.Chan().setText(Row, c, text);
    }
    // Writes cols[0] into column 1 and so on, matching the 1..11 numbering of the case tables;
    // column 0 is never written.
    void SetRow(const QStringList& cols)
    {
        for (int c = 0; c < cols.size(); ++c)
            m.Chan().setText(Row, c + 1, cols[c]);
    }
    // Drops column 0, so element 0 is the kind column, as in ShowCase::cols.
    QStringList Shown() const { return m.RowTexts(Row).mid(1); }
};

TEST_F(ChannelRow, ShowInGridByKind)
{
    m.AddThermometer("A", TermResistance, true);  // makes KindItems longer than eight
    const QString o = "old";
    // Worked example of the first case: nsh 15 shows as "Pt100", cls 1 as "класс A", resistor 1 as
    // "150 Ом" and current 3 as "1.0 мА". Thermocouple and current kinds blank the resistor,
    // current and resistance columns whatever the codes. A current row puts the cable in the last
    // column and falls back to the first list entry for 99. Kind 8 shows "-" although KindItems
    // now has an entry at index 8, so a code of 8 or more is not looked up among thermometer
    // names.
    const ShowCase cases[] = {
        {"resistance", 1, 15, 1, 1, 3, "00", 100.5L,
         {U("сопрот.2xW"), "N", "S", "Pt100", U("класс A"), "0", "100", "80", U("150 Ом"), U("1.0 мА"), "100.50000"}},
        {"resistance, codes outside their lists leave the cells", 3, NotSet, 9, NotSet, 8, "00", 0,
         {U("сопрот.4xW"), "N", "S", o, o, "0", "100", "80", o, o, "0.00000"}},
        {"thermocouple", 4, 2, 1, 1, 3, "00", 5,
         {U("термопара"), "N", "S", U("ЖК(J)"), U("класс 2"), "0", "100", "80", "", "", ""}},
        {"thermocouple with compensation", 5, 11, 0, NotSet, NotSet, "00", 0,
         {U("термопара 0"), "N", "S", U("ХК(E)"), U("класс 1"), "0", "100", "80", "", "", ""}},
        {"current", 6, 1, 1, NotSet, NotSet, "07", 0,
         {U("ток"), "N", "S", U("4-20мА"), "0.25%", "0", "100", "80", "", "", U("каб. 07")}},
        {"current, cable not in the list: the first entry", 6, 0, 0, NotSet, NotSet, "99", 0,
         {U("ток"), "N", "S", U("0-5мА"), "0.10%", "0", "100", "80", "", "", U("каб. 01")}},
        {"voltage leaves the range cells", 7, 0, 3, 1, 1, "00", 7,
         {U("напряжение"), "N", "S", U("0-300мВ"), "", o, o, o, "", "", ""}},
        {"none", 0, 1, 1, 1, 1, "00", 7, {"-", "", "", "", "", "", "", "", "", "", ""}},
        {"kind 8 is no thermometer's name", 8, 1, 1, 1, 1, "00", 7, {"-", "", "", "", "", "", "", "", "", "", ""}},
        {"kind 250 shows as none", 250, 1, 1, 1, 1, "00", 7, {"-", "", "", "", "", "", "", "", "", "", ""}},
    };
    for (const ShowCase& c : cases) {
        // Each case starts from a row of "old", so the expected "old" cells are exactly those this
        // case's ShowInGrid leaves alone.
        FillRow(o);
        TChan& ch = m.Channel(Row);
        ch.kind = c.kind;
        ch.name = "N";
        ch.serial = "S";
        ch.nsh = c.nsh;
        ch.cls = c.cls;
        ch.resistor = c.resistor;
        ch.current = c.current;
        ch.cable = c.cable;
        ch.resistance = c.resistance;
        ch.tMin = "0";
        ch.tMax = "100";
        ch.length = "80";
        // ShowInGrid reports success for every kind, including the unknown 8 and 250.
        EXPECT_TRUE(ch.ShowInGrid()) << c.name;
        EXPECT_EQ(Shown(), c.cols) << c.name;
        EXPECT_EQ(ch.kind, c.kind) << "the record keeps the byte: " << c.name;
    }
}

TEST_F(ChannelRow, CurrentRowWithoutCablesKeepsTheCableCell)
{
    // With an empty cable list the unbound current row leaves the cable cell as it was. A bound
    // unified-output row instead writes an empty cell
    // (BoundCableNotInTheListShowsTheFirstOrNothing).
    m.SetCables({});
    FillRow("old");
    TChan& ch = m.Channel(Row);
    ch.FromText("|6|N|S|1|0|0|1|0|1|-1|-1|1|0|100|80|-1|-1|07||0|");
    ch.ShowInGrid();
    EXPECT_EQ(m.Chan().text(Row, ColCable), "old");
}

struct ReadCase {
    const char* name;
    QStringList cols;  // columns 1..11
    const char* text;  // the channel's record after ReadFromGrid
};

TEST_F(ChannelRow, ReadFromGridByKind)
{
    // The ticked thermometer A follows the eight fixed kind names, so reading "A" from the kind
    // column gives kind 8, as the last case expects.
    m.AddThermometer("A", TermResistance, true);
    // Worked examples: "сопрот.3xW" reads as kind 2, between the 1 and 3 that ShowInGridByKind
    // shows as 2xW and 4xW. A kind text not in the list gives 255, written unsigned in the first
    // field. The cable prefix "каб. " is five characters, so "12345678" yields characters six and
    // seven, "67". In the thermocouple case x, y and z in the resistor, current and resistance
    // columns read back as -1, -1 and 0: the kind decides which columns are read.
    const ReadCase cases[] = {
        {"resistance",
         {U("сопрот.3xW"), "N", "S", "Pt100", U("класс A"), "0", "100", "80", U("150 Ом"), U("1.0 мА"), "12.50000"},
         "|2|N|S|15|15|0|0|0|1|1|-1|-1|0|100|80|1|3|00||12.5|"},
        {"resistance, texts outside the lists and no number",
         {U("сопрот.2xW"), "N", "S", "Pt 100", "", "", "", "", "", "x", "abc"},
         "|1|N|S|-1|-1|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|"},
        {"thermocouple",
         {U("термопара"), "N", "S", U("ХК(L)"), U("класс 2"), "-50", "400", "120", "x", "y", "z"},
         "|4|N|S|1|0|1|0|0|1|-1|1|-1|-50|400|120|-1|-1|00||0|"},
        {"current",
         {U("ток"), "N", "S", U("0-20мА"), "2.00%", "0", "100", "", "", "", U("каб. 07")},
         "|6|N|S|2|0|0|2|0|5|-1|-1|5|0|100||-1|-1|07||0|"},
        {"current, a cable cell of another text: its two characters after the prefix",
         {U("ток"), "N", "S", U("0-20мА"), "2.00%", "0", "100", "", "", "", "12345678"},
         "|6|N|S|2|0|0|2|0|5|-1|-1|5|0|100||-1|-1|67||0|"},
        {"voltage", {U("напряжение"), "N", "S", U("0-300мВ"), "", "1", "2", "3", "", "", ""},
         "|7|N|S|0|0|0|0|0|-1|-1|-1|-1|1|2|3|-1|-1|00||0|"},
        {"none", {"-", "N", "S", "", "", "", "", "", "", "", ""}, "|0|N|S|-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|"},
        {"a text that is no kind", {U("сопротивление"), "N", "S", "Pt100", "", "", "", "", "", "", ""},
         "|255|N|S|-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|"},
        {"a ticked thermometer's name while it is chosen", {"A", "N", "S", "", "", "", "", "", "", "", ""},
         "|8|N|S|-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|"},
    };
    // Each case starts from the fresh record. Fields the row does not supply read back at their
    // fresh values, such as the cable 00 of every non-current kind.
    for (const ReadCase& c : cases) {
        TChan& ch = m.Channel(Row);
        ch.FromText("|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|");
        SetRow(c.cols);
        // ReadFromGrid reports success even for a kind text it cannot place.
        EXPECT_TRUE(ch.ReadFromGrid()) << c.name;
        EXPECT_EQ(ch.ToText(), U(c.text)) << c.name;
    }
}

TEST_F(ChannelRow, ShownRowsReadBackToTheSameRecord)
{
    // Each record holds only what its kind shows. Thermocouple and current rows carry -1 resistor
    // and current codes and a 0 resistance, because those cells are shown empty and an empty cell
    // reads back as -1 or 0.
    const char* texts[] = {
        "|1|ТС-1|001|15|15|0|0|0|1|1|-1|-1|-50|200|80|1|3|00||100.5|",
        "|3|ТС-2|002|18|18|0|0|0|3|3|-1|-1|0|100|60|2|1|00||0|",
        "|4|ТП-1|003|0|0|0|0|0|2|-1|2|-1|0|1000|250|-1|-1|00||0|",
        "|5|ТП-2|004|5|0|5|0|0|1|-1|1|-1|0|1300|400|-1|-1|00||0|",
        "|6|ИП|005|1|0|0|1|0|3|-1|-1|3|0|150|100|-1|-1|07||0|",
    };  // a voltage row leaves its range cells (ShowInGridByKind)
    for (const char* t : texts) {
        // Blank cells rather than "old", so columns the kind leaves untouched read back as empty.
        FillRow("");
        TChan& shown = m.Channel(Row);
        shown.FromText(U(t));
        shown.ShowInGrid();
        // The record is wiped between show and read, so any field that differs from the fresh
        // record can only have come back through the grid.
        shown.FromText(U("|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|"));
        shown.ReadFromGrid();
        EXPECT_EQ(shown.ToText(), U(t));
    }
}

// ---- bound reference thermometers --------------------------------------------------

struct BoundCase {
    // Kind of the thermometer the row is bound to; the channel record itself stays at kind 0.
    uint8_t kind;
    uint8_t resistor, current;  // the channel's codes
    int lastMerged;       // last column of the merged name cell
    const char* caption;  // the reference kind's long name
    QStringList tail;     // the columns after the merged cell
};

TEST_F(ChannelRow, BoundThermometerRowsMergeTheirName)
{
    const BoundCase cases[] = {
        {TermResistance, 2, 1, 8, "эталонный термометр - сопротивление", {U("1000 Ом"), U("0.2 мА"), ""}},
        // Unset codes: three empty cells, each still a cell of its own.
        {TermResistance, NotSet, NotSet, 8, "эталонный термометр - сопротивление", {"", "", ""}},
        {TermThermocouple, 2, 1, 11, "эталонный термометр - термопара", {}},
        {TermUnified, 2, 1, 10, "эталонный термометр - унифицированный токовый выход", {U("каб. 07")}},
    };
    for (const BoundCase& c : cases) {
        // The name embeds kind and resistor, so every case adds a new thermometer and
        // TermList.back() is the one this row binds to.
        const QString name = U("Эталон ") + QString::number(c.kind) + "/" + QString::number(c.resistor);
        m.AddThermometer(name, c.kind, true);
        FillRow("old");
        TChan& ch = m.Channel(Row);
        ch.FromText("|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|");
        ch.termName = name;
        ch.resistor = c.resistor;
        ch.current = c.current;
        ch.cable = "07";
        ASSERT_EQ(ch.BoundThermometer(), m.State().TermList.back().get());
        ch.ShowInGrid();

        // Merged cell text: the thermometer name, then its kind's long name in parentheses.
        EXPECT_EQ(m.Chan().text(Row, ColKind), name + " (" + U(c.caption) + ")") << c.kind;
        // Every column from the kind column through lastMerged reports the kind column as its
        // merge origin. A resistance thermometer merges through column 8, leaving resistor,
        // current and resistance as cells of their own.
        for (int col = ColKind; col <= c.lastMerged; ++col)
            EXPECT_EQ(m.Chan().mergeOrigin(Row, col), QPoint(ColKind, Row)) << c.kind << " col " << col;
        // Past the merge each cell is its own origin, and tail[0] belongs to column lastMerged +
        // 1. A thermocouple merges through column 11, the last, so its tail is empty.
        for (int col = c.lastMerged + 1; col < ChanColCount; ++col) {
            EXPECT_EQ(m.Chan().mergeOrigin(Row, col), QPoint(col, Row)) << c.kind << " col " << col;
            EXPECT_EQ(m.Chan().text(Row, col), c.tail[col - c.lastMerged - 1]) << c.kind << " col " << col;
        }
        // Column 0 never joins the merge.
        EXPECT_EQ(m.Chan().mergeOrigin(Row, ColChanNo), QPoint(ColChanNo, Row));
    }
}

TEST_F(ChannelRow, BoundRowsReadOnlyTheirMeasuringParameters)
{
    TTerm& rt = m.AddThermometer("R", TermResistance, false);  // unticked, still bound by name
    m.AddThermometer("P", TermThermocouple, true);
    m.AddThermometer("U", TermUnified, true);
    // A channel of kind 3 bound to R, with resistor 1, current 3 and resistance 5.
    const char* before = "|3|N|S|15|15|0|0|0|1|1|-1|-1|0|100|80|1|3|00|R|5|";
    TChan& ch = m.Channel(Row);

    ch.FromText(before);
    ch.ShowInGrid();
    m.Chan().setText(Row, ColResistor, U("1000 Ом"));
    m.Chan().setText(Row, ColCurrent, U("0.2 мА"));
    // Reading the bound row sets kind to 0 and takes resistor 2 and current 1 from the two cells
    // just edited. Fields 2 to 15, the binding and the resistance 5 stay as they were.
    ch.ReadFromGrid();
    EXPECT_EQ(ch.ToText(), "|0|N|S|15|15|0|0|0|1|1|-1|-1|0|100|80|2|1|00|R|5|");
    EXPECT_EQ(rt.resistor, 0) << "the thermometer takes nothing from the row";

    ch.FromText(before);
    // No ShowInGrid here, so the row still holds the cells written for R. A thermocouple binding
    // still reads both codes as -1.
    ch.termName = "P";
    ch.ReadFromGrid();
    EXPECT_EQ(ch.ToText(), "|0|N|S|15|15|0|0|0|1|1|-1|-1|0|100|80|-1|-1|00|P|5|");

    ch.FromText(before);
    ch.termName = "U";
    ch.ShowInGrid();
    // The unified-output binding reads only the cable cell, 01, back into the record.
    m.Chan().setText(Row, ColCable, U("каб. 01"));
    ch.ReadFromGrid();
    EXPECT_EQ(ch.ToText(), "|0|N|S|15|15|0|0|0|1|1|-1|-1|0|100|80|-1|-1|01|U|5|");
}

TEST_F(ChannelRow, BoundCableNotInTheListShowsTheFirstOrNothing)
{
    m.AddThermometer("U", TermUnified, true);
    TChan& ch = m.Channel(Row);
    ch.termName = "U";
    ch.cable = "99";
    // Cable 99 is not in the list, so the first entry, 01, is shown.
    ch.ShowInGrid();
    EXPECT_EQ(m.Chan().text(Row, ColCable), U("каб. 01"));
    m.SetCables({});
    // With no cables at all, the bound cable cell is emptied rather than left as it was.
    ch.ShowInGrid();
    EXPECT_EQ(m.Chan().text(Row, ColCable), "");
}

TEST_F(ChannelRow, ReleasedOrUnknownBindingShowsTheChannelsOwnKind)
{
    m.AddThermometer("R", TermResistance, true);
    TChan& ch = m.Channel(Row);
    // Bound to R, the name cell is merged across the row, as the assertion on column 5 checks.
    ch.FromText("|4|N|S|0|0|0|0|0|0|-1|0|-1|0|100|80|-1|-1|00|R|0|");
    ch.ShowInGrid();
    ASSERT_EQ(m.Chan().mergeOrigin(Row, 5), QPoint(ColKind, Row));

    ch.termName = "Нет такого";  // e.g. renamed away
    // A name that no thermometer carries resolves to -1.
    EXPECT_EQ(ch.BoundTerm(), -1);
    // Showing again draws the channel's own thermocouple row from its record, with nsh 0 as
    // "ХА(K)", and undoes every merge of the earlier display.
    ch.ShowInGrid();
    EXPECT_EQ(Shown(), (QStringList{U("термопара"), "N", "S", U("ХА(K)"), U("класс 1"), "0", "100", "80", "", "", ""}));
    for (int col = ColKind; col < ChanColCount; ++col)
        EXPECT_EQ(m.Chan().mergeOrigin(Row, col), QPoint(col, Row)) << col;
}

// A thermometer just added has no kind yet: its name, nothing merged, nothing to index.
TEST_F(ChannelRow, BoundThermometerWithoutKind)
{
    // Kind 0: not yet a resistance, thermocouple or unified thermometer.
    m.AddThermometer("New", 0, true);
    TChan& ch = m.Channel(Row);
    ch.termName = "New";
    FillRow("old");
    ch.ShowInGrid();
    EXPECT_EQ(Shown(), (QStringList{"New", "", "", "", "", "", "", "", "", "", ""}));
    // ConfigureADC succeeds without picking any configuration for a kind-0 thermometer.
    EXPECT_EQ(ch.ConfigureADC(), 0);
}

TEST_F(ChannelRow, ClearKeepsTheRememberedValues)
{
    TChan& ch = m.Channel(Row);
    ch.FromText("|1|N|S|15|15|2|1|0|1|1|2|3|0|100|80|1|3|00||5|");
    ch.ShowInGrid();
    EXPECT_TRUE(ch.Clear());
    // Clear resets kind, name, serial, fields 4 and 9, the texts 0, 100 and 80, the resistor,
    // current and resistance. It keeps fields 5 to 8, 10 to 12 and the cable 00.
    EXPECT_EQ(ch.ToText(), "|0|||-1|15|2|1|0|-1|1|2|3||||-1|-1|00||0|");
    // Clear also redraws the row as kind none.
    EXPECT_EQ(Shown(), (QStringList{"-", "", "", "", "", "", "", "", "", "", ""}));
}

// ---- ADC configuration ---------------------------------------------------------

using Steps = std::array<uint8_t, 6>;

// Reads all six steps through a library getter, called with 5 like every get and set here with
// six-element buffers. A nonzero return fails the test, but the zeroed array is still returned.
Steps Read(int32_t (*get)(AdcCfgHandle, uint8_t*, int32_t), AdcCfgHandle cfg)
{
    Steps s{};
    EXPECT_EQ(get(cfg, s.data(), 5), 0);
    return s;
}

// The same value in all six steps, used for setters and for expected results.
Steps All(uint8_t v) { return {v, v, v, v, v, v}; }

// The pack text is compared before and after a call to show that nothing in the configuration
// changed.
QString PackOf(AdcCfgHandle cfg)
{
    char buf[KORD_TEXT_BUFFER_SIZE] = {};
    char* p = buf;
    KORD_ADCCfg_GetPack(cfg, &p);
    return QString::fromLatin1(buf);
}

class ChannelAdc : public ModelTest {
protected:
    // Every shared configuration carries its entry as the pause before the step
    // (100 + entry), reference resistor 3 and a current byte of 9 (polarity minus,
    // 0.2 mA) in every step; the thermometer's own one a pause of 200.
    void SetUp() override
    {
        // Entry e gets pause 100 + e, so the pause a channel ends with names the shared entry it
        // copied: 103 means entry 3.
        for (size_t e = 0; e < state.AdcCfg.size(); ++e)
            Mark(state.AdcCfg[e], static_cast<uint8_t>(100 + e));
    }
    // ASSERT inside this void helper leaves the helper on failure; the test goes on and reports
    // its own expectations.
    static void Mark(AdcCfgHandle cfg, uint8_t pause, uint8_t polarityCurrent = 9)
    {
        ASSERT_EQ(KORD_ADCCfg_SetPauseBeforeMeasure(cfg, All(pause).data(), 5), 0);
        ASSERT_EQ(KORD_ADCCfg_SetSupportingResistor(cfg, All(3).data(), 5), 0);
        ASSERT_EQ(KORD_ADCCfg_SetValuePolarityCurrent(cfg, All(polarityCurrent).data(), 5), 0);
    }
};

struct AdcCase {
    const char* name;
    uint8_t kind;
    // Channel number counted from 1. Every step's measure channel must become number - 1.
    int number;
    // The channel's codes; NotSet marks an unset one.
    uint8_t resistor, current;
    uint8_t pause;          // which configuration the channel took (0: none)
    uint8_t expResistor;    // per step afterwards
    uint8_t expCurrent;
};

TEST_F(ChannelAdc, UnboundKinds)
{
    // Worked examples. Kinds 1 to 7 take entries 0, 1, 2, 3, 3, 4, 5 (pauses 100 to 105). Kinds 1
    // to 3 write the resistor code into every step and replace the low three bits of byte 9:
    // current 2 gives 8 + 2 = 10, current 7 gives 15. Kinds 4 to 7 keep the entry's resistor 3 and
    // byte 9. Current 255 masked to three bits would give 15, yet 9 stays. An unset resistor
    // leaves 3 while current 4 still gives 12.
    const AdcCase cases[] = {
        {"kind 1: resistor and current in every step, polarity kept", 1, 1, 1, 2, 100, 1, 10},
        {"kind 2", 2, 2, 0, 0, 101, 0, 8},
        {"kind 3", 3, 16, 2, 7, 102, 2, 15},
        {"kind 4", 4, 4, 1, 2, 103, 3, 9},
        {"kind 5, channel 12: the thermocouple entry, nothing else changed", 5, 12, 1, 2, 103, 3, 9},
        {"kind 6", 6, 6, 1, 2, 104, 3, 9},
        {"kind 7", 7, 7, 1, 2, 105, 3, 9},
        {"unset current 255 leaves 9 (no wrap to 7)", 1, 1, 1, NotSet, 100, 1, 9},
        {"current 8 is no current code: 9 stays", 2, 1, 1, 8, 101, 1, 9},
        {"unset resistor keeps the pack's", 3, 1, NotSet, 4, 102, 3, 12},
    };
    for (const AdcCase& c : cases) {
        // A standalone channel whose own configuration is marked with pause 1 and byte 0. Copying
        // a shared entry must overwrite both.
        TChan ch(state, static_cast<uint8_t>(c.number));
        Mark(ch.adcCfg, 1, 0);
        ch.kind = c.kind;
        ch.resistor = c.resistor;
        ch.current = c.current;
        EXPECT_EQ(ch.ConfigureADC(), 0) << c.name;
        EXPECT_EQ(Read(KORD_ADCCfg_GetPauseBeforeMeasure, ch.adcCfg), All(c.pause)) << c.name;
        // Channel 12, for example, measures channel 11 in every step.
        EXPECT_EQ(Read(KORD_ADCCfg_GetMeasureChannel, ch.adcCfg), All(static_cast<uint8_t>(c.number - 1)))
            << c.name;
        EXPECT_EQ(Read(KORD_ADCCfg_GetSupportingResistor, ch.adcCfg), All(c.expResistor)) << c.name;
        EXPECT_EQ(Read(KORD_ADCCfg_GetValuePolarityCurrent, ch.adcCfg), All(c.expCurrent)) << c.name;
    }
}

// Only the current bits change, step by step; the polarity of each step stays.
TEST_F(ChannelAdc, CurrentReplacesBitsZeroToTwoOfEachStep)
{
    // Bit 3 (value 8) is set in 8, 15 and 9, and clear in 0, 7 and 1.
    const Steps mixed{0, 7, 8, 15, 9, 1};
    ASSERT_EQ(KORD_ADCCfg_SetValuePolarityCurrent(state.AdcCfg[0], mixed.data(), 5), 0);
    TChan ch(state, 1);
    ch.kind = 1;
    ch.resistor = 0;
    ch.current = 5;
    ASSERT_EQ(ch.ConfigureADC(), 0);
    // Current 5 keeps each step's bit 3: 0, 7 and 1 become 5, while 8, 15 and 9 become 13.
    EXPECT_EQ(Read(KORD_ADCCfg_GetValuePolarityCurrent, ch.adcCfg), (Steps{5, 5, 13, 13, 13, 5}));

    // ConfigureADC copies entry 0 again before applying the codes. With the current unset, the
    // channel gets the mixed bytes back instead of keeping the previous call's 5s and 13s.
    ch.current = NotSet;
    ASSERT_EQ(ch.ConfigureADC(), 0);
    EXPECT_EQ(Read(KORD_ADCCfg_GetValuePolarityCurrent, ch.adcCfg), mixed);
}

TEST_F(ChannelAdc, NoneAndKindsAboveSevenChangeNothing)
{
    // 0 is none; the other values lie past kind 7.
    for (uint8_t kind : {0, 8, 9, 10, 250, 255}) {
        TChan ch(state, 2);
        Mark(ch.adcCfg, 1, 0);
        const QString before = PackOf(ch.adcCfg);
        ch.kind = kind;
        ch.resistor = 1;
        ch.current = 1;
        EXPECT_EQ(ch.ConfigureADC(), 0) << int(kind);
        // Comparing whole packs shows that neither the measure channel nor the codes 1 and 1 were
        // written.
        EXPECT_EQ(PackOf(ch.adcCfg), before) << int(kind);
    }
}

TEST_F(ChannelAdc, BoundThermometers)
{
    TTerm& r = m.AddThermometer("R", TermResistance);
    TTerm& own = m.AddThermometer("Own", TermResistance);
    // With defaultAdc false, the thermometer's own configuration is used instead of a shared
    // entry. Here it is marked with pause 200 and byte 1.
    own.defaultAdc = false;
    Mark(own.adcCfg, 200, 1);
    m.AddThermometer("P", TermThermocouple);
    m.AddThermometer("U", TermUnified);
    (void)r;
    struct BoundAdcCase {
        const char* term;
        uint8_t pause, expResistor, expCurrent;
    } const cases[] = {
        {"R", 106, 2, 11},   // shared entry 6, the channel's resistor 2 and current 3
        {"Own", 200, 2, 3},  // its own configuration (current byte 1: polarity plus)
        {"P", 107, 3, 9},    // entry 7, no resistor or current
        {"U", 108, 3, 9},    // entry 8
    };
    // Each case takes a fresh channel 4, so every step measures channel 3. For R, byte 9 with
    // current 3 gives 11; for Own, byte 1 has bit 3 clear, so 3 results.
    for (const BoundAdcCase& c : cases) {
        TChan ch(state, 4);
        ch.termName = c.term;
        ch.resistor = 2;
        ch.current = 3;
        EXPECT_EQ(ch.ConfigureADC(), 0) << c.term;
        EXPECT_EQ(Read(KORD_ADCCfg_GetPauseBeforeMeasure, ch.adcCfg), All(c.pause)) << c.term;
        EXPECT_EQ(Read(KORD_ADCCfg_GetMeasureChannel, ch.adcCfg), All(3)) << c.term;
        EXPECT_EQ(Read(KORD_ADCCfg_GetSupportingResistor, ch.adcCfg), All(c.expResistor)) << c.term;
        EXPECT_EQ(Read(KORD_ADCCfg_GetValuePolarityCurrent, ch.adcCfg), All(c.expCurrent)) << c.term;
    }
}

TEST_F(ChannelAdc, BoundThermometerReturnsTheLibrarysFirstFailure)
{
    m.AddThermometer("P", TermThermocouple);
    // Entry 7 is the one a thermocouple binding copies (pause 107 in BoundThermometers). Once it
    // is freed, the library call on it fails.
    KORD_ADCCfg_Free(&state.AdcCfg[7]);
    TChan ch(state, 4);
    Mark(ch.adcCfg, 1, 0);
    ch.termName = "P";
    // ConfigureADC passes the library's status back instead of 0.
    EXPECT_EQ(ch.ConfigureADC(), StatusNoObject);
    EXPECT_EQ(Read(KORD_ADCCfg_GetMeasureChannel, ch.adcCfg), All(0)) << "stopped before the channel";
}

}  // namespace
}  // namespace kord4

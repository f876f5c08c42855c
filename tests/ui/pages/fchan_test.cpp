// The channel table on the real page, offscreen, with the operator played by QTest:
// who may edit which cell with which editor, the defaults a choice fills in, the
// validation of typed values, bound reference thermometers, the pop-up commands,
// block changes and the points they drop, and the section "Channels" on disk.
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "chan_izm_fixture.h"
#include "cp1251.h"
#include "file_rights.h"
#include "inifile.h"
#include "project_pages.h"

namespace kord4::test {
namespace {

using Pages = PageSet<>;

// The kind list's texts in order, so that Kinds[k] is the text of kind k. "-" at index 0 is the
// empty kind: choosing it blanks columns 1..11 of the row.
const QStringList Kinds = {"-", U("сопрот.2xW"), U("сопрот.3xW"), U("сопрот.4xW"), U("термопара"),
                           U("термопара 0"), U("ток"), U("напряжение")};

// A reference thermometer of the list, ticked, with its measuring parameters.
TTerm& Reference(Pages& p, const char* name, uint8_t kind, uint8_t resistor = 1, uint8_t current = 3,
                 const char* cable = "00")
{
    // The measuring fields are set on the returned reference before any row is bound to it. This
    // way a bound row shows these codes from the first choice on.
    TTerm& t = p.m.AddThermometer(U(name), kind);
    t.resistor = resistor;
    t.current = current;
    t.cable = cable;
    return t;
}

// The kind minus 8 picks the caption. Kind 8 (used for TermResistance below) therefore gives
// "ЭТС-1 (эталонный термометр - сопротивление)" for CaptionOf("ЭТС-1", 8), 9 the thermocouple
// caption and 10 the current-output caption.
QString CaptionOf(const char* name, int kind)
{
    const char* captions[] = {"эталонный термометр - сопротивление", "эталонный термометр - термопара",
                              "эталонный термометр - унифицированный токовый выход"};
    return U(name) + " (" + U(captions[kind - 8]) + ")";
}

// ---- creation and layout ---------------------------------------------------------------------

TEST(ChannelTable, ANewTableShowsTheChannelsAndDashesInItsLook)
{
    // Every test builds its own page set, so choices and remembered values never carry over
    // between tests.
    Pages p;
    Grid& g = p.Chan();
    // The page registers its grid in the shared state, which other pages reach it through.
    EXPECT_EQ(p.State().asgChan, &g);
    // One header row plus the sixteen channels, and the channel-number column plus eleven
    // parameter columns.
    ASSERT_EQ(g.rowCount(), 17);
    ASSERT_EQ(g.columnCount(), 12);
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.fixedCols(), 1);
    // This format is why column 11 shows numbers such as "0.00000" and "12.50000" elsewhere.
    EXPECT_EQ(g.floatFormat(), "%.5f");
    const QStringList headers = {U("Кан."), U("Вид"), U("Наимен."), U("№"), U("НСХ"), U("Класс доп."),
                                 U("Тmin"), "Tmax", U("Длина"), U("Опор. сопр."), U("Ток"),
                                 U("Кабель / R, Ом")};
    EXPECT_EQ(p.RowTexts(0), headers);
    // The two headings are compared by their first code point, because a Cyrillic "Т" and a Latin
    // "T" look the same in the text list above.
    EXPECT_EQ(headers[6].at(0).unicode(), 0x0422);  // Cyrillic "Т"
    EXPECT_EQ(headers[7].at(0).unicode(), 'T');
    for (int c = 0; c < 12; ++c)
        EXPECT_TRUE(g.cellLook(0, c).font.bold()) << c;
    // The columns' own widths, each widened where its bold heading needs more.
    const int widths[] = {34, 104, 64, 45, 65, 75, 42, 42, 48, 81, 46};
    // The metrics come from the bold header font, since the heading's width decides how far a
    // column is widened.
    const QFontMetrics headings(g.cellLook(0, 0).font);
    int sum = 0;
    for (int c = 0; c < 11; ++c) {
        // Four pixels are added to the heading's width. A heading 110 pixels wide therefore widens
        // column 1 from 104 to 114, while a narrower one leaves it at 104.
        const int need = headings.size(0, headers[c]).width() + 4;
        EXPECT_EQ(g.columnWidth(c), std::max(widths[c], need)) << c;
        sum += g.columnWidth(c);
    }
    // The last column takes whatever width the first eleven leave in the viewport, but never less
    // than 40 pixels.
    EXPECT_EQ(g.columnWidth(11), std::max(40, g.viewport()->width() - sum));
    // The sixteen channel rows share the viewport height in seventeenths, rounded. A 340-pixel
    // viewport gives 20 per row.
    const int h = qRound(g.viewport()->height() / 17.0);
    for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(g.rowHeight(r), h);
        // The channel number is padded to two digits, so row 1 shows "01" and row 16 shows "16".
        EXPECT_EQ(p.RowTexts(r), QStringList({QString("%1").arg(r, 2, 10, QChar('0')), "-", "", "", "", "",
                                             "", "", "", "", "", ""}));
        EXPECT_EQ(g.cellAlignment(r, 1), Qt::AlignLeft | Qt::AlignVCenter);
        EXPECT_EQ(g.cellAlignment(r, 2), Qt::AlignCenter);
    }
    // The header row takes the remainder, so all seventeen rows add up to the viewport exactly.
    // With 345 pixels, h is round(20.29) = 20 and the header gets 345 - 320 = 25.
    EXPECT_EQ(g.rowHeight(0), g.viewport()->height() - 16 * h);
    EXPECT_EQ(g.cellAlignment(0, 1), Qt::AlignCenter);
    // The copy buffer starts empty, which is why the pop-up menu's Paste is disabled until a
    // channel is copied.
    EXPECT_TRUE(p.chan->ChannelCopyText.isEmpty());

    // At every resize the rows share the height and the last column the width.
    p.window->resize(2600, 600);
    // Processing events lets the resize reach the grid before its sizes are measured again.
    QApplication::processEvents();
    const int h2 = qRound(g.viewport()->height() / 17.0);
    // The height must really change, otherwise the checks that follow would pass with the old
    // layout.
    EXPECT_NE(h2, h);
    EXPECT_EQ(g.rowHeight(5), h2);
    // sum still holds the first eleven widths: those stay fixed on a resize, and only the last
    // column grows.
    EXPECT_EQ(g.columnWidth(11), std::max(40, g.viewport()->width() - sum));
}

// ---- edit rights and editors -----------------------------------------------------------------

enum class Ed { None, Text, Number, List };

// What a click opened on a cell. Items are filled only when the editor is a list.
struct EditorSeen {
    Ed kind = Ed::None;
    QStringList items;
};

// Clicks the cell, then looks for a list editor first and a line editor second, and finally
// presses Escape. Escape closes the editor without a choice, so the next probe starts with no
// editor open and the cell keeps its text.
EditorSeen EditorOf(Pages& p, int row, int col)
{
    EditorSeen seen;
    Grid& g = p.Chan();
    p.Click(g, row, col);
    // editorCell is in (column, row) order. Matching it against the clicked cell avoids counting
    // an editor that opened on another cell, such as a merge origin.
    if (g.isEditing() && g.editorCell() == QPoint(col, row)) {
        if (QComboBox* box = p.OpenList()) {
            seen.kind = Ed::List;
            for (int i = 0; i < box->count(); ++i)
                seen.items << box->itemText(i);
        } else if (QLineEdit* line = p.OpenLine()) {
            // A line editor with a validator is counted as a number editor, one without as a plain
            // text editor.
            seen.kind = line->validator() ? Ed::Number : Ed::Text;
        }
    }
    p.Escape();
    return seen;
}

TEST(ChannelTable, EachKindOpensItsEditorsAndListsOnlyWhereItMayBeEdited)
{
    Pages p;
    // The expected items come from the shared lists, so the table follows the data rather than
    // copies of it.
    const DataLists& l = p.State().lists;
    // Row k + 1 takes kind k.
    for (int k = 1; k < 8; ++k)
        ASSERT_TRUE(p.Choose(k + 1, 1, Kinds[k]));
    // These are the classes offered for 10M1, the characteristic a resistance kind starts with. It
    // has no "класс AA", unlike Pt100 in the next test.
    const QStringList resistanceClasses = {U("класс A"), U("класс B"), U("класс C")};  // 10M1
    // The thermocouple default ХА(K) offers the whole thermocouple class list.
    const QStringList thermocoupleClasses = l.ThermocoupleClassItems;                  // ХА(K)

    struct Expect {
        Ed kind;
        QStringList items;
    };
    const Expect none{Ed::None, {}}, text{Ed::Text, {}};
    // The kind list opens in column 1 for every kind, including the empty kind of row 1.
    const Expect kindList{Ed::List, l.KindItems};
    // Per kind 0..7, columns 1..11.
    const std::vector<std::vector<Expect>> table = {
        {kindList, none, none, none, none, none, none, none, none, none, none},
        {kindList, text, text, {Ed::List, l.ResistanceNshItems}, {Ed::List, resistanceClasses}, text, text,
         text, {Ed::List, l.ResistorItems}, {Ed::List, l.CurrentItems}, {Ed::Number, {}}},
        {kindList, text, text, {Ed::List, l.ResistanceNshItems}, {Ed::List, resistanceClasses}, text, text,
         text, {Ed::List, l.ResistorItems}, {Ed::List, l.CurrentItems}, {Ed::Number, {}}},
        {kindList, text, text, {Ed::List, l.ResistanceNshItems}, {Ed::List, resistanceClasses}, text, text,
         text, {Ed::List, l.ResistorItems}, {Ed::List, l.CurrentItems}, {Ed::Number, {}}},
        {kindList, text, text, {Ed::List, l.ThermocoupleNshItems}, {Ed::List, thermocoupleClasses}, text,
         text, text, none, none, none},
        {kindList, text, text, {Ed::List, l.ThermocoupleNshItems}, {Ed::List, thermocoupleClasses}, text,
         text, text, none, none, none},
        {kindList, text, text, {Ed::List, l.CurrentOutputItems}, {Ed::List, l.AccuracyItems}, text, text,
         text, none, none, {Ed::List, l.CableItems}},
        {kindList, text, text, none, none, text, text, text, none, none, none},
    };
    // Kind k sits in row k + 1, as set up above, so row 1 is the kind "-".
    for (int k = 0; k < 8; ++k)
        for (int col = 1; col <= 11; ++col) {
            SCOPED_TRACE(testing::Message() << "kind " << k << ", column " << col);
            const EditorSeen seen = EditorOf(p, k + 1, col);
            // Column 0 holds the channel number and has no entry in the table, hence col - 1.
            const Expect& e = table[static_cast<size_t>(k)][static_cast<size_t>(col - 1)];
            EXPECT_EQ(seen.kind, e.kind);
            // Only lists have items to compare; text and number editors are checked by their kind
            // alone.
            if (e.kind == Ed::List) {
                EXPECT_EQ(seen.items, e.items);
            }
        }
    // Column 0 and the header never; during a run nothing at all.
    EXPECT_EQ(EditorOf(p, 2, 0).kind, Ed::None);
    EXPECT_EQ(EditorOf(p, 0, 2).kind, Ed::None);
    // During a run, the edit-right check itself is asked for every cell, besides the clicks below.
    p.SetRunning(true);
    for (int k = 0; k < 8; ++k)
        for (int col = 1; col <= 11; ++col)
            EXPECT_FALSE(p.chan->asgChanCanEditCell(k + 1, col)) << k << ", " << col;
    EXPECT_EQ(EditorOf(p, 2, 1).kind, Ed::None);
    EXPECT_EQ(EditorOf(p, 2, 2).kind, Ed::None);
}

TEST(ChannelTable, TheClassListFollowsTheCharacteristic)
{
    struct Case {
        const char* kind;
        const char* nsh;
        QStringList classes;
    };
    const Case cases[] = {
        {"сопрот.2xW", "100H", {U("класс C")}},
        {"сопрот.2xW", "Pt100", {U("класс AA"), U("класс A"), U("класс B"), U("класс C")}},
        {"сопрот.4xW", "50M1", {U("класс A"), U("класс B"), U("класс C")}},
        {"термопара", "ХК(L)", {U("класс 2"), U("класс 3")}},
        {"термопара 0", "ЖК(J)", {U("класс 1"), U("класс 2")}},
        {"термопара", "ХК(E)", {U("класс 1"), U("класс 2"), U("класс 3")}},
    };
    // A fresh page per case keeps the characteristic chosen in one case from being remembered by
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nsh);
        Pages p;
        ASSERT_TRUE(p.Choose(4, 1, U(c.kind)));
        // Choosing the characteristic through its list runs the same path as an operator does,
        // before the class list is read.
        ASSERT_TRUE(p.Choose(4, 4, U(c.nsh)));
        // ListOf opens the list editor on the cell and returns its items.
        EXPECT_EQ(p.ListOf(4, 5), c.classes);
    }
    // A cell that holds no characteristic of the kind offers every class.
    Pages p;
    ASSERT_TRUE(p.Choose(4, 1, U("сопрот.2xW")));
    // setText writes past the editor, leaving a text that is none of the kind's characteristics.
    p.Chan().setText(4, 4, "");
    // With no characteristic to go by, the resistance kind offers all four classes, from AA to C.
    EXPECT_EQ(p.ListOf(4, 5).size(), 4);
    ASSERT_TRUE(p.Choose(5, 1, U("термопара")));
    p.Chan().setText(5, 4, "");
    // The thermocouple kind then offers its three classes.
    EXPECT_EQ(p.ListOf(5, 5).size(), 3);
}

// ---- choices ------------------------------------------------------------------------------------

TEST(ChannelTable, AKindChoiceFillsTheChannelsDefaults)
{
    struct Case {
        int kind;
        QStringList row;  // columns 1..11 of channel 7 when fresh
    };
    // The name is "Demo " plus the channel number, and the number is three digits, "007" for
    // channel 7. The current kind shows "каб. 01" although the cables were set as "03", "01", so
    // the default is not simply the first cable listed.
    const Case cases[] = {
        {1, {U("сопрот.2xW"), "Demo 7", "007", "10M1", U("класс A"), "0", "0", "0", U("15 Ом"), U("2.0 мА"),
             "0.00000"}},
        {2, {U("сопрот.3xW"), "Demo 7", "007", "10M1", U("класс A"), "0", "0", "0", U("15 Ом"), U("2.0 мА"),
             "0.00000"}},
        {4, {U("термопара"), "Demo 7", "007", U("ХА(K)"), U("класс 1"), "0", "0", "0", "", "", ""}},
        {5, {U("термопара 0"), "Demo 7", "007", U("ХА(K)"), U("класс 1"), "0", "0", "0", "", "", ""}},
        {6, {U("ток"), "Demo 7", "007", U("0-5мА"), "0.10%", "0", "0", "0", "", "", U("каб. 01")}},
        {7, {U("напряжение"), "Demo 7", "007", U("0-300мВ"), "", "0", "0", "0", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Pages p;
        // The cables are set before the choice so the current kind has a cable to fill in.
        p.m.SetCables({"03", "01"});
        ASSERT_TRUE(p.Choose(7, 1, Kinds[c.kind]));
        // mid(1) drops the channel-number column, which no choice touches.
        EXPECT_EQ(p.RowTexts(7).mid(1), c.row);
    }
}

TEST(ChannelTable, AKindChoiceRestoresWhatTheChannelRememberedForThatKind)
{
    Pages p;
    p.m.SetCables({"01", "05"});
    TChan& ch = p.Channel(3);
    // Remembered from an earlier project: Pt100 class B, a "ХК(L)" thermocouple of
    // class 1 (which that type does not offer), "4-20мА" of "1.00%", cable 05.
    ch.FromText("|0|Sensor|S-1|-1|15|1|1|0|-1|2|0|3||||2|6|05||12.5|");
    // tMin and tMax are set on the channel model directly, after the record is read.
    ch.tMin = "-50";
    ch.tMax = "150";
    // ShowInGrid puts the model into the row, so the kind choice that follows starts from these
    // texts.
    ch.ShowInGrid();
    ASSERT_TRUE(p.Choose(3, 1, U("сопрот.4xW")));
    EXPECT_EQ(p.RowTexts(3).mid(1), QStringList({U("сопрот.4xW"), "Sensor", "S-1", "Pt100", U("класс B"), "-50",
                                                 "150", "0", U("1000 Ом"), U("3.0 мА"), "12.50000"}));
    ASSERT_TRUE(p.Choose(3, 1, U("термопара")));
    // The remembered class 1 is not offered for ХК(L), so the row shows class 2 instead.
    EXPECT_EQ(p.RowTexts(3).mid(4, 2), QStringList({U("ХК(L)"), U("класс 2")}));
    // A new characteristic is chosen before leaving the kind, to show that leaving stores the
    // current texts.
    ASSERT_TRUE(p.Choose(3, 4, U("ПП(S)")));
    ASSERT_TRUE(p.Choose(3, 1, U("ток")));
    EXPECT_EQ(p.RowTexts(3).mid(4, 2), QStringList({U("4-20мА"), "1.00%"}));
    EXPECT_EQ(p.Chan().text(3, 11), U("каб. 05"));
    // The thermocouple's texts were remembered on leaving it: back to them.
    ASSERT_TRUE(p.Choose(3, 1, U("термопара")));
    EXPECT_EQ(p.RowTexts(3).mid(4, 2), QStringList({U("ПП(S)"), U("класс 2")}));
    // "-" blanks the row's cells, but the channel still remembers its values per kind, as the
    // pop-up menu test shows again.
    ASSERT_TRUE(p.Choose(3, 1, "-"));
    EXPECT_EQ(p.RowTexts(3).mid(1), QStringList({"-", "", "", "", "", "", "", "", "", "", ""}));
    // A remembered class the characteristic forbids gives the next it allows; the
    // channel remembers that.
    TChan& fresh = p.Channel(4);
    // The index into lastNsh and lastCls is the kind's group, so a resistance kind reads these two
    // values.
    fresh.lastNsh[GroupResistance] = 18;  // 100H: C only
    fresh.lastCls[GroupResistance] = 1;
    ASSERT_TRUE(p.Choose(4, 1, U("сопрот.2xW")));
    EXPECT_EQ(p.Chan().text(4, 5), U("класс C"));
    // The substituted class is written back, so lastCls goes from 1 to 3.
    EXPECT_EQ(fresh.lastCls[GroupResistance], 3);
}

TEST(ChannelTable, ChangingTheWiringKeepsEveryOtherCell)
{
    Pages p;
    ASSERT_TRUE(p.Choose(2, 1, U("сопрот.2xW")));
    ASSERT_TRUE(p.Choose(2, 4, "Pt100"));
    ASSERT_TRUE(p.Type(2, 2, "TS-1"));
    // The comma is taken as a decimal point, and the cell then shows the number in the table's
    // five-place format.
    ASSERT_TRUE(p.Type(2, 11, "108,5"));
    const QStringList before = p.RowTexts(2);
    ASSERT_TRUE(p.Choose(2, 1, U("сопрот.4xW")));
    QStringList after = p.RowTexts(2);
    EXPECT_EQ(after[1], U("сопрот.4xW"));
    // Once the kind text is put back, the whole row must match, so the name, characteristic and
    // typed number all stayed.
    after[1] = before[1];
    EXPECT_EQ(after, before);
}

TEST(ChannelTable, ACharacteristicOrClassChoiceSetsTheClassResistorAndCurrent)
{
    struct Case {
        const char* kind;
        const char* startNsh;
        const char* startClass;
        const char* choose;  // characteristic (column 4), or class when byClass
        bool byClass;
        QStringList expect;  // columns 4, 5, 9, 10
    };
    // A characteristic choice can change the class: Pt100 class A to 100H gives class C, the only
    // class 100H allows. A class choice can change the current: Pt10 gives 0.5 мА in class AA and
    // 2.0 мА in class B. The thermocouple rows leave the resistor and current cells empty.
    const Case cases[] = {
        {"сопрот.2xW", "Pt100", "класс A", "100H", false, {"100H", U("класс C"), U("150 Ом"), U("1.0 мА")}},
        {"сопрот.2xW", "Pt100", "класс AA", "Pt1000", false,
         {"Pt1000", U("класс AA"), U("1000 Ом"), U("0.2 мА")}},
        {"сопрот.2xW", "Pt100", "класс AA", "Pt10", false, {"Pt10", U("класс AA"), U("15 Ом"), U("0.5 мА")}},
        {"сопрот.3xW", "Pt100", "класс AA", "50M1", false, {"50M1", U("класс A"), U("150 Ом"), U("1.0 мА")}},
        {"сопрот.3xW", "Pt100", "класс B", "500П", false, {U("500П"), U("класс B"), U("1000 Ом"), U("0.2 мА")}},
        {"сопрот.3xW", "Pt100", "класс A", "класс AA", true, {"Pt100", U("класс AA"), U("15 Ом"), U("0.5 мА")}},
        {"сопрот.3xW", "Pt10", "класс AA", "класс B", true, {"Pt10", U("класс B"), U("15 Ом"), U("2.0 мА")}},
        {"термопара", "ХА(K)", "класс 3", "ЖК(J)", false, {U("ЖК(J)"), U("класс 1"), "", ""}},
        {"термопара", "ХА(K)", "класс 1", "ХК(L)", false, {U("ХК(L)"), U("класс 2"), "", ""}},
        {"термопара", "ХА(K)", "класс 2", "ХК(L)", false, {U("ХК(L)"), U("класс 2"), "", ""}},
        {"термопара 0", "ХА(K)", "класс 3", "ПП(S)", false, {U("ПП(S)"), U("класс 1"), "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startNsh << " " << c.startClass << " -> " << c.choose);
        Pages p;
        ASSERT_TRUE(p.Choose(5, 1, U(c.kind)));
        // The starting characteristic and class are written past the editors, so only the chosen
        // cell's change is seen.
        p.Chan().setText(5, 4, U(c.startNsh));
        p.Chan().setText(5, 5, U(c.startClass));
        // byClass picks column 5 for a class choice, otherwise column 4 for a characteristic.
        ASSERT_TRUE(p.Choose(5, c.byClass ? 5 : 4, U(c.choose)));
        const QStringList row = p.RowTexts(5);
        EXPECT_EQ(QStringList({row[4], row[5], row[9], row[10]}), c.expect);
    }
    // An empty class cell matches a type that excludes no class.
    Pages p;
    ASSERT_TRUE(p.Choose(5, 1, U("термопара")));
    // With no class in the cell, МК(T) takes class 1.
    p.Chan().setText(5, 5, "");
    ASSERT_TRUE(p.Choose(5, 4, U("МК(T)")));
    EXPECT_EQ(p.Chan().text(5, 5), U("класс 1"));
}

TEST(ChannelTable, ACurrentRowWithoutCablesHasAnEmptyCableCell)
{
    Pages p;  // no current cables in the settings file
    ASSERT_TRUE(p.Choose(6, 1, U("сопрот.2xW")));
    // A resistance row holds a number in column 11, so the change to the current kind below must
    // actually empty it.
    ASSERT_EQ(p.Chan().text(6, 11), "0.00000");
    ASSERT_TRUE(p.Choose(6, 1, U("ток")));
    EXPECT_EQ(p.Chan().text(6, 11), "");
    // Without cables in the settings, the cable list has no items.
    EXPECT_TRUE(p.ListOf(6, 11).isEmpty());
}

// ---- typed entries ----------------------------------------------------------------------------

TEST(ChannelTable, TypedEntriesAreValidatedAsTheColumnAsks)
{
    struct Case {
        int col;
        const char* typed;
        const char* cell;  // nullptr: refused, the cell keeps its text
    };
    // The cases show each column's rule. Column 6 turns a comma into a dot and keeps leading
    // spaces, but refuses a trailing space, an incomplete exponent and "." alone. Column 11
    // rewrites the number as "%.5f", so "-1.5e3" gives "-1500.00000". "-" empties a cell. A kind's
    // text gives back the column's default: "0", "Demo 9" or "009". Names refuse "|" and "Ω".
    const Case cases[] = {
        {6, "12,5", "12.5"},        {6, " -1.5e3", " -1.5e3"}, {6, "1,2,3", nullptr}, {6, "", nullptr},
        {6, "1e", nullptr},         {6, "12.5 ", nullptr},     {6, ".", nullptr},     {6, "abc", nullptr},
        {6, "-", ""},               {7, "напряжение", "0"},
        {8, "+250", "+250"},        {8, "2.5E+2", "2.5E+2"},   {11, "12,5", "12.50000"},
        {11, "-1.5e3", "-1500.00000"}, {11, "1e", nullptr},    {11, ".", nullptr},   {11, "-", ""},
        {2, "ток", "Demo 9"},          {2, "12.5 ", "12.5 "},
        {2, "a|b", nullptr},        {2, "Ω-sensor", nullptr},
        {3, "термопара", "009"},       {3, "-", ""},
        {3, " N 17 ", " N 17 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " typed \"" << c.typed << "\"");
        Pages p;
        // Row 9 takes the 3-wire resistance kind, under which every column tested here opens an
        // editor.
        ASSERT_TRUE(p.Choose(9, 1, U("сопрот.3xW")));
        const QString old = p.Chan().text(9, c.col);
        // The recorded calls are cleared so that only this entry's notices are counted.
        p.link.Reset();
        const bool taken = p.Type(9, c.col, U(c.typed));
        // Type reports whether the entry was taken. A refused entry must leave the old text in
        // place.
        EXPECT_EQ(taken, c.cell != nullptr);
        EXPECT_EQ(p.Chan().text(9, c.col), c.cell ? U(c.cell) : old);
        // Fault 1: an entry that changed the cell changes the project.
        const bool changed = c.cell != nullptr && U(c.cell) != old;
        EXPECT_EQ(p.link.Count("SetProjectModified"), changed ? 1 : 0);
    }
}

TEST(ChannelTable, EveryChoiceOrEntryThatChangesACellChangesTheProject)
{
    struct Case {
        const char* name;
        std::function<void(Pages&)> act;
        int modified;  // SetProjectModified calls
    };
    const Case cases[] = {
        {"a kind", [](Pages& p) { p.Choose(2, 1, U("сопрот.2xW")); }, 1},
        {"a characteristic", [](Pages& p) { p.Choose(3, 4, "Pt100"); }, 1},
        {"a class", [](Pages& p) { p.Choose(3, 5, U("класс B")); }, 1},
        {"a resistor", [](Pages& p) { p.Choose(3, 9, U("1000 Ом")); }, 1},
        {"a typed name", [](Pages& p) { p.Type(3, 2, "TS-3"); }, 1},
        {"the same name typed", [](Pages& p) { p.Type(3, 2, "Demo 3"); }, 0},
        {"a refused number", [](Pages& p) { p.Type(3, 6, "1e"); }, 0},
        {"a list closed without a choice", [](Pages& p) { p.ListOf(3, 4); }, 0},
        {"a thermometer of no known kind", [](Pages& p) { p.Choose(2, 1, U("Новый")); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pages p;
        // A thermometer of kind 0 is added so that "Новый" is in the kind list for the last case.
        p.m.AddThermometer(U("Новый"), 0);
        ASSERT_TRUE(p.Choose(3, 1, U("сопрот.3xW")));
        p.State().PrjState = 1;
        p.link.Reset();
        c.act(p);
        EXPECT_EQ(p.link.Count("SetProjectModified"), c.modified);
    }
}

// A "|" or a line break inside a field would split or end the channel's record, so such texts must
// never reach it.
TEST(ChannelTable, ARecordBreakingTextNeverEntersTheChannelsRecord)
{
    Pages p;
    ASSERT_TRUE(p.Choose(2, 1, U("термопара")));
    for (const QString& bad : {QString("a|b"), QString("line\nbreak"), QString("cr\rhere"), U("Ω")}) {
        for (int col : {2, 3, 6}) {
            QString text = bad;
            bool valid = true;
            // valid starts true, so a false afterwards means the validator refused the text for
            // that column.
            p.chan->asgChanCellValidate(2, col, text, valid);
            EXPECT_FALSE(valid) << col;
        }
    }
    // Pasted, the same texts change nothing either.
    p.Chan().setCurrentCell(2, 2);
    // The tab splits the paste into columns 2 and 3. Both parts are refused, so the name and
    // number stay as they were.
    p.Chan().pasteText("x|y\tS|N");
    EXPECT_EQ(p.Chan().text(2, 2), "Demo 2");
    EXPECT_EQ(p.Chan().text(2, 3), "002");
    // The row is read into the model and its record is parsed again into a fresh channel. An equal
    // record shows that no stray separator got in.
    p.Channel(2).ReadFromGrid();
    TChan copy(p.State(), 2);
    copy.FromText(p.Channel(2).ToText());
    EXPECT_EQ(copy.ToText(), p.Channel(2).ToText());
}

TEST(ChannelTable, AnEntryEmptiesTheRowsValuesOnTheMeasurementPage)
{
    Pages p;
    ASSERT_TRUE(p.Choose(4, 1, U("термопара")));
    // The measurement page's rows are built first, so that row 4 is there to fill.
    p.izm->RefreshRows();
    Grid& t = p.Table();
    // Row 4 gets values in columns 5..8 and a tick in column 9. Row 5 gets one value as a control
    // that must stay.
    for (int c = 5; c <= 8; ++c)
        t.setText(4, c, "1.00000");
    t.setChecked(4, 9, true);
    t.setText(5, 5, "2.00000");
    // The entry is refused, yet the row's values are still cleared.
    ASSERT_FALSE(p.Type(4, 6, "x"));  // even a refused entry
    for (int c = 5; c <= 8; ++c)
        EXPECT_EQ(t.text(4, c), "") << c;
    EXPECT_FALSE(t.isChecked(4, 9));
    EXPECT_EQ(t.text(5, 5), "2.00000");
}

// ---- bound reference thermometers -------------------------------------------------------

TEST(ChannelTable, BoundRowsOfEachKindMergeTheirNameAndPassTheirParameters)
{
    struct Case {
        const char* name;
        uint8_t kind;
        int lastName;               // the merged cell spans columns 1..lastName
        std::vector<int> editable;  // columns that open an editor besides the merged cell
    };
    // A resistance thermometer merges columns 1..8 and leaves the resistor and current editable. A
    // thermocouple merges all eleven columns. A current-output thermometer merges columns 1..10
    // and leaves the cable editable.
    const Case cases[] = {
        {"ЭТС-1", TermResistance, 8, {9, 10}},
        {"ТПП-1", TermThermocouple, 11, {}},
        {"ИП-1", TermUnified, 10, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pages p;
        p.m.SetCables({"01", "02", "07"});
        TTerm& t = Reference(p, c.name, c.kind, 1, 3, "02");
        // Two rows are bound to the same thermometer, so a parameter changed on one row must show
        // on the other.
        ASSERT_TRUE(p.Choose(3, 1, U(c.name)));
        ASSERT_TRUE(p.Choose(5, 1, U(c.name)));
        Grid& g = p.Chan();
        EXPECT_EQ(p.Channel(3).termName, U(c.name));
        EXPECT_EQ(g.text(3, 1), CaptionOf(c.name, c.kind));
        for (int col = 2; col <= c.lastName; ++col) {
            EXPECT_EQ(g.text(3, col), U(c.name)) << col;
            EXPECT_EQ(g.mergeOrigin(3, col), QPoint(1, 3)) << col;
        }
        // The cell right after the merged span is its own origin again.
        if (c.lastName < 11) {
            EXPECT_EQ(g.mergeOrigin(3, c.lastName + 1), QPoint(c.lastName + 1, 3));
        }
        for (int col = 1; col <= 11; ++col) {
            const bool opens = col == 1 || std::count(c.editable.begin(), c.editable.end(), col) > 0;
            // Cells covered by the merge are skipped; the merged cell is probed through column 1.
            if (g.mergeOrigin(3, col) != QPoint(col, 3))
                continue;
            EXPECT_EQ(EditorOf(p, 3, col).kind != Ed::None, opens) << col;
        }
        p.link.Reset();
        if (c.kind == TermResistance) {
            // The thermometer's resistor code 1 shows as "150 Ом" and its current code 3 as "1.0
            // мА".
            EXPECT_EQ(g.text(3, 9), U("150 Ом"));
            EXPECT_EQ(g.text(3, 10), U("1.0 мА"));
            EXPECT_EQ(g.text(3, 11), "");
            ASSERT_TRUE(p.Choose(3, 10, U("0.5 мА")));
            // Choosing "0.5 мА" on row 3 stores current code 2 in the thermometer, and row 5 shows
            // it as well.
            EXPECT_EQ(t.current, 2);
            EXPECT_EQ(g.text(5, 10), U("0.5 мА"));
            ASSERT_TRUE(p.Choose(5, 9, U("1000 Ом")));
            EXPECT_EQ(t.resistor, 2);
            EXPECT_EQ(g.text(3, 9), U("1000 Ом"));
            // A text that is no entry becomes the thermometer's own.
            QString typed = "x";
            bool valid = false;
            p.chan->asgChanCellValidate(3, 9, typed, valid);
            EXPECT_TRUE(valid);
            EXPECT_EQ(typed, U("1000 Ом"));
        } else if (c.kind == TermUnified) {
            EXPECT_EQ(g.text(3, 11), U("каб. 02"));
            ASSERT_TRUE(p.Choose(3, 11, U("каб. 07")));
            EXPECT_EQ(t.cable, "07");
            EXPECT_EQ(g.text(5, 11), U("каб. 07"));
        }
        if (c.kind != TermThermocouple) {
            EXPECT_TRUE(t.modified);
            // The resistance case makes two parameter choices and the current-output case one, and
            // each gives one notice.
            EXPECT_EQ(p.link.Count("SetProjectModified"), c.kind == TermResistance ? 2 : 1);
            // The rows read back give the thermometer's codes to their channels.
            p.Channel(5).ReadFromGrid();
            // Reading row 5 back gives the channel the thermometer's resistor code, or NotSet
            // where the kind has none.
            EXPECT_EQ(p.Channel(5).resistor, c.kind == TermResistance ? 2 : NotSet);
            EXPECT_EQ(p.Channel(5).cable, c.kind == TermUnified ? "07" : "02");
        }
    }
}

TEST(ChannelTable, TheEditorShowsAChangedParameterOfTheSelectedThermometer)
{
    Pages p;
    TTerm& t = Reference(p, "ЭТС-1", TermResistance);
    // The thermometer is selected in the thermometer list, so its editors on the other page show
    // its values.
    p.State().clbTerm->setCurrentRow(0);
    ASSERT_TRUE(p.Choose(2, 1, U("ЭТС-1")));
    const int before = p.m.cb01ChangeCalls;
    // The list's "2.0 мА" is current code 5, and the same index appears in the thermometer
    // editor's cb04.
    ASSERT_TRUE(p.Choose(2, 10, U("2.0 мА")));
    EXPECT_EQ(t.current, 5);
    EXPECT_EQ(p.State().term.cb04->currentIndex(), 5);
    // The change handler on the thermometer page ran at least once more.
    EXPECT_GT(p.m.cb01ChangeCalls, before);
}

TEST(ChannelTable, ABoundRowsKindListOpensOnTheNameAndGivesTheCaptionBackWhenClosed)
{
    Pages p;
    Reference(p, "ЭТС-1", TermResistance);
    ASSERT_TRUE(p.Choose(3, 1, U("ЭТС-1")));
    Grid& g = p.Chan();
    // A click inside the merged span opens the kind list on its origin, column 1.
    p.Click(g, 3, 4);  // inside the merged cell
    ASSERT_TRUE(g.isEditing());
    QComboBox* box = p.OpenList();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), U("ЭТС-1"));
    // While the list is open, column 1 holds the bare name in place of the caption.
    EXPECT_EQ(g.text(3, 1), U("ЭТС-1"));
    // Fault 3: the list closed without a choice leaves the caption, so the
    // measurement page offers the reference.
    p.Escape();
    EXPECT_EQ(g.text(3, 1), CaptionOf("ЭТС-1", 8));
    // The measurement rows are rebuilt from the channel table, so the reference's restored caption
    // decides what the list offers.
    p.izm->RefreshRows();
    EXPECT_EQ(p.Izm().cbIzm1->count(), 2);
    // The entry the cell showed is no choice either.
    p.Click(g, 3, 1);
    box = p.OpenList();
    ASSERT_NE(box, nullptr);
    // Activating the entry that is already shown closes the editor as a choice would, but changes
    // nothing.
    emit box->activated(box->currentIndex());
    EXPECT_FALSE(g.isEditing());
    EXPECT_EQ(g.text(3, 1), CaptionOf("ЭТС-1", 8));
    EXPECT_EQ(p.link.Count("SetProjectModified"), 1);  // the binding only
    // During a run the click leaves the caption alone.
    p.SetRunning(true);
    // During a run, no editor opens, so the caption is never swapped for the bare name.
    p.Click(g, 3, 1);
    EXPECT_FALSE(g.isEditing());
    EXPECT_EQ(g.text(3, 1), CaptionOf("ЭТС-1", 8));
    p.SetRunning(false);
    // Choosing a kind releases the row.
    ASSERT_TRUE(p.Choose(3, 1, U("термопара")));
    EXPECT_TRUE(p.Channel(3).termName.isEmpty());
    // Releasing the row undoes the merge, and the kind's defaults come back: "Demo 3" and ХА(K).
    EXPECT_EQ(g.mergeOrigin(3, 4), QPoint(4, 3));
    EXPECT_EQ(g.text(3, 2), "Demo 3");
    EXPECT_EQ(g.text(3, 4), U("ХА(K)"));
}

TEST(ChannelTable, ABindingIsDecidedByTheExactName)
{
    Pages p;
    // A thermometer named like a characteristic, and one whose name differs in case.
    Reference(p, "Pt100", TermResistance);
    Reference(p, "эталон", TermThermocouple);
    // A thermometer named "Pt100" is in the kind list, and choosing it binds the row rather than
    // reading as a characteristic.
    ASSERT_TRUE(p.Choose(2, 1, "Pt100"));
    EXPECT_EQ(p.Chan().text(2, 1), CaptionOf("Pt100", 8));
    // Changing the kind of a bound row whose name cells read like a characteristic
    // still releases it and fills the kind's defaults.
    ASSERT_TRUE(p.Choose(2, 1, U("сопрот.2xW")));
    EXPECT_TRUE(p.Channel(2).termName.isEmpty());
    EXPECT_EQ(p.Chan().text(2, 2), "Demo 2");
    // A channel whose stored name matches only without regard to case is not bound.
    TChan& ch = p.Channel(4);
    // The stored record names "ЭТАЛОН", while the list holds "эталон".
    ch.FromText(U("|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00|ЭТАЛОН|0|"));
    ch.ShowInGrid();
    EXPECT_EQ(p.Chan().text(4, 1), "-");
    // The unbound row has kind "-", so its name cell is not editable.
    EXPECT_FALSE(p.chan->asgChanCanEditCell(4, 2));
}

TEST(ChannelTable, AThermometerOfNoKnownKindNeverTakesACaption)
{
    Pages p;
    Reference(p, "Новый", 0);  // its kind not set yet
    // 42 is outside the three known kinds, 8 to 10.
    Reference(p, "Чужой", 42);
    // The choice's result is not checked; only the row's state afterwards is.
    p.Choose(2, 1, U("Новый"));
    EXPECT_EQ(p.Chan().text(2, 1), "-");
    EXPECT_TRUE(p.Channel(2).termName.isEmpty());
    // Bound by a stored channel text: the row shows the name, only the kind opens.
    TChan& ch = p.Channel(5);
    // A record read from text can bind a row to a thermometer whose kind no choice would accept.
    ch.FromText(U("|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00|Чужой|0|"));
    ch.ShowInGrid();
    EXPECT_EQ(p.Chan().text(5, 1), U("Чужой"));
    EXPECT_TRUE(p.chan->asgChanCanEditCell(5, 1));
    EXPECT_FALSE(p.chan->asgChanCanEditCell(5, 2));
    p.Click(p.Chan(), 5, 1);
    // Escape here leaves the bare name, as no caption exists for this kind.
    p.Escape();
    EXPECT_EQ(p.Chan().text(5, 1), U("Чужой"));
    ASSERT_TRUE(p.Choose(2, 1, U("термопара")));  // a choice elsewhere re-captions every row
    EXPECT_EQ(p.Chan().text(5, 1), U("Чужой"));
}

// ---- pop-up menu ---------------------------------------------------------------------------

QMenu* OpenChannelMenu(Pages& p, int row)
{
    // A right click on column 0. Processing events lets the menu appear before its visibility is
    // checked.
    p.chan->asgChanRightClickCell(row, 0, p.Chan().mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    // The menu is returned only when it is actually showing; a refused click gives nullptr.
    return p.chan->pmChan->isVisible() ? p.chan->pmChan : nullptr;
}

TEST(ChannelTable, ThePopUpMenuCopiesPastesAndClearsAChannel)
{
    Pages p;
    ASSERT_TRUE(p.Choose(2, 1, U("сопрот.4xW")));
    ASSERT_TRUE(p.Choose(2, 4, "Pt100"));
    ASSERT_TRUE(p.Type(2, 2, "TS-2"));
    p.link.Reset();

    // Only over the channel numbers, never during a run.
    p.chan->asgChanRightClickCell(2, 1, QPoint(10, 10));
    EXPECT_FALSE(p.chan->pmChan->isVisible());
    p.SetRunning(true);
    EXPECT_EQ(OpenChannelMenu(p, 2), nullptr);
    p.SetRunning(false);

    QMenu* menu = OpenChannelMenu(p, 2);
    ASSERT_NE(menu, nullptr);
    // Nothing has been copied yet, so Paste is off. Row 2 has a kind, so Clear is on.
    EXPECT_FALSE(p.chan->pmChanPaste->isEnabled());
    EXPECT_TRUE(p.chan->pmChanClear->isEnabled());
    p.chan->pmChanCopy->trigger();
    menu->hide();
    // Copy stores the channel's record text, ready to be pasted.
    EXPECT_EQ(p.chan->ChannelCopyText, p.Channel(2).ToText());

    menu = OpenChannelMenu(p, 6);
    ASSERT_NE(menu, nullptr);
    // Row 6 is empty, so it can take the paste but has nothing to clear.
    EXPECT_TRUE(p.chan->pmChanPaste->isEnabled());
    EXPECT_FALSE(p.chan->pmChanClear->isEnabled());
    p.chan->pmChanPaste->trigger();
    menu->hide();
    QStringList pasted = p.RowTexts(6), copied = p.RowTexts(2);
    // The rows may differ only in their channel numbers, so that cell is taken out of the
    // comparison.
    pasted[0] = copied[0];
    EXPECT_EQ(pasted, copied);
    // Only the paste notified; the copy is not a change.
    EXPECT_EQ(p.link.Count("SetProjectModified"), 1);

    // Clearing keeps what the channel remembers: the kind brings Pt100 back.
    menu = OpenChannelMenu(p, 2);
    p.chan->pmChanClear->trigger();
    menu->hide();
    EXPECT_EQ(p.RowTexts(2).mid(1), QStringList({"-", "", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(p.link.Count("SetProjectModified"), 2);
    ASSERT_TRUE(p.Choose(2, 1, U("сопрот.2xW")));
    // Clearing kept the remembered characteristic, so the resistance kind brings Pt100 back.
    EXPECT_EQ(p.Chan().text(2, 4), "Pt100");

    // The copy survives clearing the table (closing the project, a new one).
    p.chan->ClearAll();
    for (int r = 1; r <= 16; ++r)
        EXPECT_EQ(p.Chan().text(r, 1), "-");
    EXPECT_FALSE(p.chan->ChannelCopyText.isEmpty());
    EXPECT_EQ(p.link.Count("pmIzmClick"), 0);
}

// ---- block changes and the points -------------------------------------------------------

TEST(ChannelTable, OnlyAnOperatorsBlockChangeDropsTheRecordedPoints)
{
    Pages p;
    Reference(p, "ЭТС-1", TermResistance);
    ASSERT_TRUE(p.Choose(2, 1, U("сопрот.2xW")));
    ASSERT_TRUE(p.Choose(3, 1, U("термопара")));
    // Two recorded points, which only an operator's block change may drop.
    p.RecordPoints(2);
    p.link.Reset();

    // Everything but a block change leaves the points.
    ASSERT_TRUE(p.Choose(4, 1, U("ЭТС-1")));
    ASSERT_TRUE(p.Choose(2, 4, "Pt500"));
    ASSERT_TRUE(p.Type(2, 2, "TS"));
    ASSERT_FALSE(p.Type(2, 6, "x"));
    // A record copied between channels in code is not an operator's change, so it must not drop
    // the points.
    p.Channel(5).FromText(p.Channel(2).ToText());
    p.Channel(5).ShowInGrid();
    QMenu* menu = OpenChannelMenu(p, 2);
    p.chan->pmChanCopy->trigger();
    menu->hide();
    menu = OpenChannelMenu(p, 6);
    p.chan->pmChanPaste->trigger();
    menu->hide();
    QTemporaryDir dir;
    ProjectPages project;
    project.channels = p.chan;
    // Saving and loading the project go through the same channel table and must leave the points
    // alone.
    ASSERT_TRUE(project.Save(p.State(), dir.filePath("p.prj")));
    ASSERT_TRUE(p.chan->LoadFromFile(dir.filePath("p.prj")));
    p.izm->RefreshRows();
    p.chan->ClearAll();
    EXPECT_EQ(p.link.Count("pmIzmClick"), 0);

    // An operator's Ctrl+V over a block: one call, with the grid as sender.
    ASSERT_TRUE(p.Choose(2, 1, U("сопрот.2xW")));
    ASSERT_TRUE(p.Choose(3, 1, U("сопрот.2xW")));
    p.link.Reset();
    // Two rows of two tab-separated cells. Pasted at (2, 2), they cover rows 2..3 and columns
    // 2..3.
    QApplication::clipboard()->setText("A\t1\nB\t2\n");
    Grid& g = p.Chan();
    g.setCurrentCell(2, 2);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(g.text(2, 2), "A");
    EXPECT_EQ(g.text(3, 3), "2");
    // The whole block gives one point command, not one per cell.
    EXPECT_EQ(p.link.Count("pmIzmClick"), 1);
    ASSERT_EQ(p.link.senders.size(), 1u);
    EXPECT_EQ(p.link.senders[0], &g);
    EXPECT_EQ(p.link.Count("SetProjectModified"), 1);
    // The project notice comes after the point command.
    EXPECT_EQ(p.link.calls.back(), "SetProjectModified");

    // Delete over a selection: text and number cells only, each as if typed.
    p.link.Reset();
    const QString nsh = g.text(2, 4);
    // Rows 2..3, columns 2..11: text, list and number cells together.
    g.setRangeSelected(QTableWidgetSelectionRange(2, 2, 3, 11), true);
    QTest::keyClick(&g, Qt::Key_Delete);
    EXPECT_EQ(g.text(2, 2), "");
    EXPECT_EQ(g.text(2, 4), nsh);  // a list cell takes no block change
    EXPECT_EQ(g.text(2, 6), "0");      // an empty range is no number
    EXPECT_EQ(g.text(2, 11), "0.00000");
    EXPECT_EQ(p.link.Count("pmIzmClick"), 1);

    // Without points, or while the main window closes, no point command.
    p.RecordPoints(0);
    p.link.Reset();
    g.setCurrentCell(2, 2);
    p.chan->asgChan->pasteText("C");
    EXPECT_EQ(p.link.Count("pmIzmClick"), 0);
    EXPECT_EQ(p.link.Count("SetProjectModified"), 1);
    p.RecordPoints(1);
    // While the main window closes, even a real change sends no notice at all.
    p.State().Closing = 1;
    p.link.Reset();
    p.chan->asgChan->pasteText("D");
    EXPECT_EQ(g.text(2, 2), "D");
    EXPECT_TRUE(p.link.calls.empty());
    p.State().Closing = 0;
    // Nothing changed: no notice at all.
    p.chan->asgChan->pasteText("D");
    EXPECT_TRUE(p.link.calls.empty());
}

// ---- the section "Channels" -----------------------------------------------------------------

TEST(ChannelTable, TheSectionIsWrittenInTheFilesCodePageAndReadBackAsShown)
{
    // The file goes to the artifacts so it can be looked at after the test.
    const QString path = ArtifactFile("channels-section.prj");
    QFile::remove(path);
    QStringList shown;
    {
        Pages p;
        Reference(p, "ЭТС-1", TermResistance, 1, 3);
        ASSERT_TRUE(p.Choose(7, 1, U("сопрот.3xW")));
        ASSERT_TRUE(p.Choose(3, 1, U("ЭТС-1")));
        ProjectPages project;
        project.channels = p.chan;
        ASSERT_TRUE(project.Save(p.State(), path));
        for (int r = 1; r <= 16; ++r)
            shown << p.RowTexts(r);
    }
    // The section is expected with CRLF line endings, after the "[Channels]" line.
    std::string expected = "[Channels]\r\n";
    for (int i = 1; i <= 16; ++i) {
        std::string line = "|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|";
        // Row 3 carries the thermometer's resistor 1, current 3 and name, where an empty row has
        // -1, -1 and no name.
        if (i == 3)
            line = "|0|||-1|0|0|0|0|-1|-1|-1|-1||||1|3|00|ЭТС-1|0|";
        if (i == 7)
            line = "|2|Demo 7|007|0|0|0|0|0|1|1|-1|-1|0|0|0|0|5|00||0|";
        expected += "Chan" + std::to_string(i) + "=" + line + "\r\n";
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The expected text is converted to the file's code page and compared with the bytes of the
    // section alone.
    EXPECT_EQ(SectionBytes(f.readAll().toStdString(), "Channels"), Cp1251(expected));
    f.close();

    Pages fresh;
    // The same thermometer is added before loading, so row 3 binds and merges again.
    Reference(fresh, "ЭТС-1", TermResistance, 1, 3);
    ASSERT_TRUE(fresh.chan->LoadFromFile(path));
    QStringList loaded;
    for (int r = 1; r <= 16; ++r)
        loaded << fresh.RowTexts(r);
    EXPECT_EQ(loaded, shown);
    // The merge is restored up to column 8, as for a resistance thermometer.
    EXPECT_EQ(fresh.Chan().mergeOrigin(3, 8), QPoint(1, 3));
}

TEST(ChannelTable, TheSectionGoesIntoAnOpenProjectFileWithItsOtherSections)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("project.prj").toStdString();
    {
        IniFile ini(path);
        ini.WriteString("Common", "ActivePage", "4");
        // A stale key in the section must not survive the save.
        ini.WriteString("Channels", "Stale", "x");
        ini.UpdateFile();
    }
    Pages p;
    ASSERT_TRUE(p.Choose(1, 1, U("ток")));
    IniFile ini(path);
    // SaveToFile writes into the already open file object, and the caller writes the remaining
    // sections and the file itself.
    p.chan->SaveToFile(ini);
    ini.WriteString("Graph", "Left", "0");
    ini.UpdateFile();
    const IniFile back(path);
    // The section keeps its place between the other sections.
    EXPECT_EQ(back.ReadSections(), (std::vector<std::string>{"Common", "Channels", "Graph"}));
    EXPECT_FALSE(back.ValueExists("Channels", "Stale"));
    EXPECT_EQ(back.ReadSection("Channels").size(), 16u);
    // Channel 1 with the current kind. The parser gives -1 where a field is absent.
    EXPECT_EQ(back.ReadString("Channels", "Chan1", ""), "|6|Demo 1|001|0|0|0|0|0|0|-1|-1|0|0|0|0|-1|-1|||0|");

    // A key that is missing gives the parser's defaults (its cable "-1").
    Pages q;
    ASSERT_TRUE(q.Choose(2, 1, U("термопара")));
    IniFile partial(path);
    // The key is deleted from the object in memory only; the file is not rewritten.
    partial.DeleteKey("Channels", "Chan2");
    q.chan->LoadFromFile(partial);
    EXPECT_EQ(q.Chan().text(2, 1), "-");
    // The missing record leaves channel 2 with the parser's defaults, while channel 1 is still
    // read from the file.
    EXPECT_EQ(q.Channel(2).cable, "-1");
    EXPECT_EQ(q.Chan().text(1, 1), U("ток"));
}

TEST(ChannelTable, AFolderThatCannotBeWrittenGivesTheWriteErrorToTheCaller)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder that can be read but not written.
    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);
    Pages p;
    ProjectPages project;
    project.channels = p.chan;
    {
        WithoutFileOverride asAnyone;
        // The write error reaches the caller as an IniWriteError instead of being swallowed.
        EXPECT_THROW(project.Save(p.State(), folder + "/project.prj"), IniWriteError);
    }
    // Write rights are given back so the temporary folder can be removed.
    chmod(folder.toLocal8Bit().constData(), 0755);
    // The failed save leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(folder + "/project.prj"));
}

// ---- the picture ---------------------------------------------------------------------------------

TEST(ChannelTable, Screenshot)
{
    Pages p;
    p.m.SetCables({"01", "02"});
    Reference(p, "ЭТС-1", TermResistance, 1, 3);
    Reference(p, "ТПП-1", TermThermocouple);
    // Rows 1..7 take the seven kinds other than "-".
    const QStringList kinds = Kinds.mid(1);
    for (int k = 0; k < kinds.size(); ++k)
        ASSERT_TRUE(p.Choose(k + 1, 1, kinds[k]));
    // Rows 9 and 10 are bound, so the picture also shows a merged caption for each of the two
    // thermometers.
    ASSERT_TRUE(p.Choose(9, 1, U("ЭТС-1")));
    ASSERT_TRUE(p.Choose(10, 1, U("ТПП-1")));
    // The page is drawn at 780 by 400 pixels into the named picture.
    PageScreenshot(p.chan, QSize(780, 400), "channels-page.png");
    EXPECT_EQ(p.Chan().text(9, 1), CaptionOf("ЭТС-1", 8));
}

}  // namespace
}  // namespace kord4::test

// The live measurement page and the large-value windows on the real page, offscreen:
// the rows rebuilt from the channel table with the reference and calibrator
// choosers, the measure boxes and the modes, the value menu and the big-digit
// windows, and a short run against the instrument simulator that writes into them.
#include <QClipboard>
#include <QFontInfo>
#include <QMenu>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

#include "chan_izm_fixture.h"
#include "run_fixture.h"

namespace kord4::test {
namespace {

using Pages = PageSet<>;

// The two cell colours ExpectRowLook compares against: White for a row that has a box and is
// ticked, Grey for every other row.
const QColor White(Qt::white);
const QColor Grey(0xE3, 0xE3, 0xE3);

// A sensor of the kind on the channel table's row, through the operator's choice.
void Sensor(Pages& p, int row, const char* kind)
{
    // ASSERT_TRUE inside a void helper ends only this helper, not the calling test, so a failed
    // choice shows up as a failure tagged with the kind while the caller keeps running.
    ASSERT_TRUE(p.Choose(row, 1, U(kind))) << kind;
}

// Returns the thermometer by reference so a caller can change it further. Its name is what the
// tests later choose on column 1 of the channel table to bind a row to it.
TTerm& Reference(Pages& p, const char* name, uint8_t kind = TermResistance)
{
    TTerm& t = p.m.AddThermometer(U(name), kind);
    t.resistor = 1;
    t.current = 3;
    return t;
}

// Enters the page as the main window does when no run is on.
void Enter(Pages& p)
{
    // The order matters: the rows are rebuilt from the channel table first, then each channel
    // reads back the ticks the rebuild left, and only then does the mode check run against those
    // ticks.
    p.izm->RefreshRows();
    for (const auto& ch : p.State().ChanList)
        ch->ReadFromGrid();
    p.izm->CheckModeConsistency();
}

// This is a template so that both PageSet<> and PageSet<RunStandIns> can use it; a row counts as
// ticked by its column-1 box.
template <class P>
bool Ticked(P& p, int row)
{
    return p.Table().isChecked(row, 1);
}

// Checks a row's whole look at once. Column 1 has a box or not, and its tick. Column 9 has a ready
// box only on a boxed, ticked row. Columns 3..9 are white exactly in that case and grey otherwise.
// For example, box=true and ticked=false gives no column-9 box and all grey.
void ExpectRowLook(Pages& p, int row, bool box, bool ticked)
{
    Grid& t = p.Table();
    EXPECT_EQ(t.hasCheckBox(row, 1), box) << "row " << row;
    // A tick is only compared where a box exists; a row without a box has no tick to read.
    if (box) {
        EXPECT_EQ(t.isChecked(row, 1), ticked) << "row " << row;
    }
    const bool white = box && ticked;
    EXPECT_EQ(t.hasCheckBox(row, 9), white) << "row " << row;
    for (int c = 3; c <= 9; ++c)
        EXPECT_EQ(t.cellColor(row, c), white ? White : Grey) << "row " << row << ", column " << c;
}

// Maps the radio buttons to 2 (rb03), 1 (rb02) or 0. rb01 itself is never read: 0 is simply the
// answer when neither of the other two is checked.
int Mode(Pages& p)
{
    const IzmControls& z = p.Izm();
    return z.rb03->isChecked() ? 2 : z.rb02->isChecked() ? 1 : 0;
}

void ClickMode(Pages& p, int mode)
{
    // Chooses the button by the same 0/1/2 numbering that Mode reads back.
    QRadioButton* rb = mode == 2 ? p.Izm().rb03 : mode == 1 ? p.Izm().rb02 : p.Izm().rb01;
    // On the indicator: the button answers clicks on its indicator and caption only.
    QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(6, rb->height() / 2));
    // A click that misses the indicator leaves the button unchecked, and the test stops here
    // rather than checking a mode that never changed.
    ASSERT_TRUE(rb->isChecked());
}

// ---- creation and layout ---------------------------------------------------------------------

TEST(MeasurementPage, TheTableHasItsHeadersWidthsAndLook)
{
    Pages p;
    Grid& t = p.Table();
    EXPECT_EQ(p.Izm().asgIzm, &t);
    // 17 rows, made of one header row and 16 channel rows, and 10 columns. Of these, one row and
    // three columns are fixed.
    ASSERT_EQ(t.rowCount(), 17);
    ASSERT_EQ(t.columnCount(), 10);
    EXPECT_EQ(t.fixedRows(), 1);
    EXPECT_EQ(t.fixedCols(), 3);
    EXPECT_EQ(t.floatFormat(), "%.5f");
    const QStringList headers = {"", "", U("Кан."), U("№"), U("НСХ"), U("Значение"), U("Откл. НСХ,°С"),
                                 U("СКО(1),°С"), U("Др-ф,°С/мин"), U("Гот.")};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(t.text(0, c), headers[c]);
        EXPECT_TRUE(t.cellLook(0, c).font.bold()) << c;
    }
    EXPECT_EQ(headers[6].back().unicode(), 0x0421);  // "°С": a Cyrillic "С"
    EXPECT_TRUE(t.hasCheckBox(0, 1));
    EXPECT_TRUE(t.isChecked(0, 1));
    // Fixed widths for columns 0..8, which add up to 521. Column 9 takes the rest of the viewport,
    // but never less than 17: a 600-pixel viewport gives it 79, and a 530-pixel one gives it 17.
    const int widths[] = {14, 19, 36, 34, 60, 77, 101, 77, 103};
    int sum = 0;
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(t.columnWidth(c), widths[c]) << c;
        sum += widths[c];
    }
    EXPECT_EQ(t.columnWidth(9), std::max(17, t.viewport()->width() - sum));
    // Every data row gets the viewport height divided by 17 and rounded, and the header row takes
    // what is left over. A height of 350 gives 21 per row and 350 − 336 = 14 for the header.
    const int h = qRound(t.viewport()->height() / 17.0);
    for (int r = 1; r <= 16; ++r) {
        // Each channel number is zero-padded to two digits, so row 1 reads "01" and row 16 reads
        // "16".
        EXPECT_EQ(t.text(r, 2), QString("%1").arg(r, 2, 10, QChar('0')));
        EXPECT_EQ(t.rowHeight(r), h);
        for (int c = 0; c < 10; ++c) {
            EXPECT_EQ(t.cellAlignment(r, c), Qt::AlignCenter);
            // Only the value, deviation, SD and drift columns (5..8) are bold in data rows.
            EXPECT_EQ(t.cellLook(r, c).font.bold(), c >= 5 && c <= 8) << r << ", " << c;
        }
        // The page's own alignment callback must report centre for column 3 as well, not just the
        // grid.
        EXPECT_FALSE(p.izm->asgIzmGetAlignment(r, 3) != Qt::AlignCenter);
    }
    EXPECT_EQ(t.rowHeight(0), t.viewport()->height() - 16 * h);
    EXPECT_EQ(p.izm->CalibratorIndex, 0);
    EXPECT_FALSE(p.izm->ModeGuard);
    EXPECT_FALSE(p.Izm().rowMarker.isNull());
    // Nothing is typed into it, not even by block changes.
    t.setCurrentCell(3, 5);
    // Neither a paste nor an editor can put text into a value cell.
    t.pasteText("12");
    EXPECT_EQ(t.text(3, 5), "");
    EXPECT_FALSE(t.openEditor(3, 5));
}

// ---- rows and choosers ------------------------------------------------------------------------

TEST(MeasurementPage, ANewProjectShowsGreyRowsWithoutBoxesAndBareChoosers)
{
    Pages p;
    // The link is reset so that only calls made by RefreshRows are recorded.
    p.link.Reset();
    p.izm->RefreshRows();
    for (int r = 1; r <= 16; ++r)
        ExpectRowLook(p, r, false, false);
    // With no thermometers bound, the reference chooser holds only the manual item, and the
    // calibrator chooser holds only "-".
    EXPECT_EQ(p.Izm().cbIzm1->count(), 1);
    EXPECT_EQ(p.Izm().cbIzm1->currentText(), U("Реперная темп-ра"));
    EXPECT_EQ(p.Izm().cbIzm2->count(), 1);
    EXPECT_EQ(p.Izm().cbIzm2->currentText(), "-");
    // RefreshRows notifies the reference choice exactly once, with cbIzm1 as the sender.
    ASSERT_EQ(p.link.calls, std::vector<std::string>{"ReferenceChoiceChanged"});
    EXPECT_EQ(p.link.senders[0], p.Izm().cbIzm1);
}

TEST(MeasurementPage, RowsFollowTheChannelTableWhenRefreshed)
{
    Pages p;
    Sensor(p, 2, "термопара");
    ASSERT_TRUE(p.Choose(2, 4, U("ПП(S)")));
    ASSERT_TRUE(p.Type(2, 3, "T-2"));
    ExpectRowLook(p, 2, false, false);  // not before the page is entered
    p.izm->RefreshRows();
    ExpectRowLook(p, 2, true, true);
    // A freshly ticked row has a ready box in column 9, but it starts unticked.
    EXPECT_FALSE(p.Table().isChecked(2, 9));
    EXPECT_EQ(p.Table().text(2, 3), "T-2");
    EXPECT_EQ(p.Table().text(2, 4), U("ПП(S)"));

    // An unticked row stays unticked; values of a sensor row stay, of a "-" row go.
    p.Click(p.Table(), 2, 1);
    ASSERT_FALSE(Ticked(p, 2));
    Sensor(p, 4, "ток");
    p.izm->RefreshRows();
    // Row 4 is a sensor row, so its value survives the next refresh. Row 6 is still "-", so its
    // stale text is wiped.
    p.Table().setText(4, 5, "4.00000");
    p.Table().setText(6, 5, "stale");
    p.izm->RefreshRows();
    ExpectRowLook(p, 2, true, false);
    ExpectRowLook(p, 4, true, true);
    EXPECT_EQ(p.Table().text(4, 5), "4.00000");
    EXPECT_EQ(p.Table().text(6, 5), "");

    // Back to "-": the box goes.
    ASSERT_TRUE(p.Choose(4, 1, "-"));
    p.izm->RefreshRows();
    ExpectRowLook(p, 4, false, false);
    EXPECT_EQ(p.Table().text(4, 5), "");
}

TEST(MeasurementPage, BoundReferenceRowsAreMergedAndOfferedAsReferences)
{
    Pages p;
    Reference(p, "ЭТС-1");
    Reference(p, "ЭТС-2");
    Sensor(p, 1, "сопрот.2xW");
    ASSERT_TRUE(p.Choose(3, 1, U("ЭТС-1")));
    ASSERT_TRUE(p.Choose(5, 1, U("ЭТС-2")));
    // The first refresh gives row 5 a box to click. The second refresh then drops the unticked row
    // 5 from the reference chooser.
    p.izm->RefreshRows();
    p.Click(p.Table(), 5, 1);  // row 5 unticked
    p.izm->RefreshRows();
    Grid& t = p.Table();
    EXPECT_EQ(t.text(3, 3), U("ЭТС-1"));
    EXPECT_EQ(t.text(3, 4), U("ЭТС-1"));
    // In a reference row, column 4 merges into column 3, so the name spans both cells. mergeOrigin
    // answers (column, row), which is why the origin is QPoint(3, 3). Columns 5..9 stay unmerged
    // and are their own origins.
    EXPECT_EQ(t.mergeOrigin(3, 4), QPoint(3, 3));
    for (int c = 5; c <= 9; ++c)
        EXPECT_EQ(t.mergeOrigin(3, c), QPoint(c, 3)) << c;
    ExpectRowLook(p, 3, true, true);
    ExpectRowLook(p, 5, true, false);
    const QComboBox* cb = p.Izm().cbIzm1;
    // The chooser holds two items: item 0 is the manual reference, and item 1 is ЭТС-1 alone,
    // because ЭТС-2's row is unticked.
    ASSERT_EQ(cb->count(), 2);
    EXPECT_EQ(cb->itemText(1), U("ЭТС-1 (03)"));
    EXPECT_TRUE(cb->itemText(1).endsWith("(03)"));
    // The readers take the item's row and name from its data, never from its text.
    EXPECT_EQ(ReferenceOfItem(cb, 1).row, 3);
    EXPECT_EQ(ReferenceOfItem(cb, 1).name, U("ЭТС-1"));
    EXPECT_EQ(ReferenceOfItem(cb, 0).row, 0);

    // The chosen reference stays chosen by its text; one that is gone gives item 0.
    p.Izm().cbIzm1->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand, as a
    // user's pick would emit it.
    emit p.Izm().cbIzm1->activated(1);
    p.izm->RefreshRows();
    EXPECT_EQ(p.Izm().cbIzm1->currentIndex(), 1);
    // Unticking row 3 removes the only remaining reference, so the refresh falls back to item 0.
    p.Click(t, 3, 1);
    p.izm->RefreshRows();
    EXPECT_EQ(p.Izm().cbIzm1->count(), 1);
    EXPECT_EQ(p.Izm().cbIzm1->currentIndex(), 0);
    // Released, the row is a sensor row again.
    ASSERT_TRUE(p.Choose(3, 1, U("сопрот.3xW")));
    p.izm->RefreshRows();
    // Once the row is rebound to a sensor kind, column 4 is its own cell again and shows the
    // sensor's own text.
    EXPECT_EQ(t.mergeOrigin(3, 4), QPoint(4, 3));
    EXPECT_EQ(t.text(3, 4), "10M1");
}

TEST(MeasurementPage, TheCalibratorChoiceIsCarriedOverByItsName)
{
    struct Case {
        const char* name;
        bool untickFirst;      // the list loses the entry before the chosen one
        bool untickChosen;     // the chosen calibrator itself goes
        int index;             // remembered index afterwards
        const char* selected;  // cbIzm2 afterwards
    };
    const Case cases[] = {
        {"unchanged list", false, false, 2, "ДЛ-2"},
        {"an earlier entry gone", true, false, 1, "ДЛ-2"},
        {"the calibrator gone", false, true, 0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pages p;
        // Two ticked calibrators, numbered 1 and 2. Item 0 of cbIzm2 is "-", so the second
        // calibrator ends up at item 2.
        p.m.AddCalibrator("", 1, true);
        p.m.AddCalibrator("", 2, true);
        Reference(p, "ЭТС-1");
        ASSERT_TRUE(p.Choose(2, 1, U("ЭТС-1")));
        p.izm->RefreshRows();
        // The operator picks the reference, then the second calibrator.
        QComboBox* cb1 = p.Izm().cbIzm1;
        QComboBox* cb2 = p.Izm().cbIzm2;
        cb1->setCurrentIndex(1);
        emit cb1->activated(1);
        ASSERT_EQ(cb2->itemText(2), U("ДЛ-2"));
        cb2->setCurrentIndex(2);
        emit cb2->activated(2);
        // CalibratorIndex remembers the chooser index. Tracing the cases: unticking the first
        // calibrator shifts ДЛ-2 from 2 to 1, while unticking ДЛ-2 itself leaves index 0 and "-".
        ASSERT_EQ(p.izm->CalibratorIndex, 2);

        QListWidget* clb = p.State().clbCalibr;
        // The page only sees the calibrators ticked in clbCalibr, and it sees them only after
        // RebuildCalibratorItems and a refresh.
        if (c.untickFirst)
            clb->item(0)->setCheckState(Qt::Unchecked);
        if (c.untickChosen)
            clb->item(1)->setCheckState(Qt::Unchecked);
        RebuildCalibratorItems(p.State());
        p.izm->RefreshRows();
        EXPECT_EQ(p.izm->CalibratorIndex, c.index);
        EXPECT_EQ(cb2->currentText(), U(c.selected));
        // A point takes the calibrator from the item's data.
        EXPECT_EQ(CalibratorPosition(p.State(), ChosenCalibrator(p.State(), cb2)),
                  c.untickChosen ? -1 : CalibratorNamed(p.State(), U("ДЛ-2")));
        // Back to the manual reference and again to the thermometer: the point
        // would be recorded with the same calibrator.
        cb1->setCurrentIndex(0);
        emit cb1->activated(0);
        // Switching to the manual reference resets the calibrator chooser to "-". Going back to
        // the thermometer restores the remembered name.
        EXPECT_EQ(cb2->currentIndex(), 0);
        cb1->setCurrentIndex(1);
        emit cb1->activated(1);
        EXPECT_EQ(cb2->currentText(), U(c.selected));
    }
}

TEST(MeasurementPage, WithTheManualReferenceTheCalibratorChooserIsLeftWithoutSelection)
{
    Pages p;
    p.m.AddCalibrator("", 1, true);
    // The page leaves it unselected; the main window's handler then shows item 0.
    p.link.cbIzm1Hook = [&p] { EXPECT_EQ(p.Izm().cbIzm2->currentIndex(), -1); };
    p.izm->RefreshRows();
    EXPECT_EQ(p.Izm().cbIzm2->currentIndex(), 0);
}

// ---- modes ---------------------------------------------------------------------------------------

TEST(MeasurementPage, AModeSelectsTheRowsThatFitIt)
{
    struct Case {
        int mode;
        std::vector<int> ticked;  // rows of kinds 1, 4, 6, 7, 3 and a bound thermometer on 8
    };
    // Rows 1..5 are 2-wire resistance, thermocouple, current, voltage and 4-wire resistance, and
    // row 8 is a bound thermocouple reference. Mode 0 ticks every boxed row. Mode 1 ticks the
    // resistance rows and the reference. Mode 2 ticks thermocouple, voltage and the reference. The
    // current row is ticked only in mode 0.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 8}},
        {1, {1, 5, 8}},
        {2, {2, 4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Pages p;
        Reference(p, "ТПП-1", TermThermocouple);
        const char* kinds[] = {"сопрот.2xW", "термопара", "ток", "напряжение", "сопрот.4xW"};
        for (int r = 1; r <= 5; ++r)
            Sensor(p, r, kinds[r - 1]);
        ASSERT_TRUE(p.Choose(8, 1, U("ТПП-1")));
        Enter(p);
        // Some rows are unticked first, so a ticked row afterwards is the mode's work and not a
        // leftover.
        for (int r : {1, 3, 5})
            p.Click(p.Table(), r, 1);  // some unticked first
        // PrjState is set to 1 so the test can see SelectChannelsForMode reset it to 0.
        p.State().PrjState = 1;
        p.link.Reset();
        p.izm->SelectChannelsForMode(c.mode);
        for (int r = 1; r <= 16; ++r) {
            // Only rows 1..5 and the bound row 8 have boxes; the other rows stay grey without one.
            const bool box = r <= 5 || r == 8;
            const bool ticked = std::count(c.ticked.begin(), c.ticked.end(), r) > 0;
            ExpectRowLook(p, r, box, ticked);
        }
        EXPECT_EQ(p.State().PrjState, 0);
        EXPECT_EQ(p.link.calls, std::vector<std::string>{"UpdateStatus"});
    }
}

TEST(MeasurementPage, TheModeFollowsTheTickedChannels)
{
    struct Case {
        const char* name;
        std::vector<const char*> kinds;  // rows 1.., "*" a bound reference
        int start;
        int end;
    };
    const Case cases[] = {
        {"resistance rows keep ТС", {"сопрот.2xW", "сопрот.3xW"}, 1, 1},
        {"resistance rows leave ТП for ТС", {"сопрот.2xW", "ток"}, 2, 1},
        {"thermocouples and voltage leave ТС for ТП", {"термопара 0", "напряжение"}, 1, 2},
        {"a mix leaves ТС for Опрос", {"сопрот.2xW", "термопара"}, 1, 0},
        {"a mix leaves ТП for Опрос", {"термопара", "сопрот.4xW"}, 2, 0},
        {"current outputs only: Опрос", {"ток", "ток"}, 2, 0},
        {"only references: Опрос", {"*"}, 1, 0},
        {"references do not count", {"*", "термопара"}, 2, 2},
        {"Опрос stays whatever is ticked", {"сопрот.2xW", "термопара"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pages p;
        Reference(p, "ЭТ");
        int row = 1;
        for (const char* kind : c.kinds)
            ASSERT_TRUE(p.Choose(row++, 1, std::string(kind) == "*" ? U("ЭТ") : U(kind)));
        p.izm->RefreshRows();
        for (const auto& ch : p.State().ChanList)
            ch->ReadFromGrid();
        const IzmControls& z = p.Izm();
        (c.start == 2 ? z.rb03 : c.start == 1 ? z.rb02 : z.rb01)->setChecked(true);
        std::vector<bool> before;
        for (int r = 1; r <= 16; ++r)
            before.push_back(Ticked(p, r));
        // The check may only move the mode. The loop below proves that no row's tick changed, and
        // ModeGuard must be clear afterwards.
        p.izm->CheckModeConsistency();
        EXPECT_EQ(Mode(p), c.end);
        EXPECT_FALSE(p.izm->ModeGuard);
        for (int r = 1; r <= 16; ++r)
            EXPECT_EQ(Ticked(p, r), before[static_cast<size_t>(r - 1)]) << r;
    }
}

TEST(MeasurementPage, ThePagesOwnModeSwitchLeavesTheOperatorsNextClickAlone)
{
    Pages p;
    Reference(p, "ЭТ");
    Sensor(p, 1, "сопрот.2xW");
    Sensor(p, 2, "термопара");
    ASSERT_TRUE(p.Choose(3, 1, U("ЭТ")));
    Enter(p);
    ClickMode(p, 2);  // the operator: "Поверка ТП"
    // The link counts the operator's clicks on the mode buttons. Mode 2 leaves the resistance row
    // unticked.
    ASSERT_EQ(p.link.modeClicks, 1);
    ASSERT_FALSE(Ticked(p, 1));
    ASSERT_TRUE(Ticked(p, 2));
    // Ticking the resistance row mixes the kinds: the page switches to "Опрос"
    // without re-selecting rows.
    p.Click(p.Table(), 1, 1);
    EXPECT_EQ(Mode(p), 0);
    EXPECT_TRUE(Ticked(p, 1));
    EXPECT_TRUE(Ticked(p, 2));
    EXPECT_FALSE(p.izm->ModeGuard);
    // The page's own switch to "Опрос" is not counted as a mode click.
    EXPECT_EQ(p.link.modeClicks, 1);
    // The operator's next click is his.
    ClickMode(p, 1);
    // A stuck guard would swallow this click, but the count stays 0 and the switch to mode 1
    // re-selects rows as usual.
    EXPECT_EQ(p.link.swallowedModeClicks, 0);
    EXPECT_EQ(Mode(p), 1);
    EXPECT_TRUE(Ticked(p, 1));
    EXPECT_FALSE(Ticked(p, 2));
    // The bound reference row stays ticked under "Поверка ТС" as well.
    EXPECT_TRUE(Ticked(p, 3));
}

// ---- clicks on the measure boxes ---------------------------------------------------------

TEST(MeasurementPage, ARowsBoxTogglesItsRowAndChecksTheMode)
{
    Pages p;
    Sensor(p, 1, "термопара");
    Sensor(p, 2, "сопрот.2xW");
    Enter(p);
    ClickMode(p, 1);  // "Поверка ТС": the thermocouple row unticked
    ASSERT_FALSE(Ticked(p, 1));
    Grid& t = p.Table();
    // Row 2 is given a value and a ready tick so the test can see that unticking clears both.
    t.setText(2, 5, "1.00000");
    t.setChecked(2, 9, true);
    p.State().PrjState = 1;
    p.link.Reset();

    p.Click(t, 2, 1);
    ExpectRowLook(p, 2, true, false);
    // Unticking also empties the row's value cell and resets PrjState to 0.
    EXPECT_EQ(t.text(2, 5), "");
    EXPECT_EQ(p.State().PrjState, 0);
    EXPECT_EQ(p.link.calls, std::vector<std::string>{"UpdateStatus"});
    EXPECT_EQ(Mode(p), 1);  // unticking checks nothing

    p.Click(t, 1, 1);  // a thermocouple alone under "Поверка ТС"
    ExpectRowLook(p, 1, true, true);
    EXPECT_FALSE(t.isChecked(1, 9));
    // A lone thermocouple ticked under "Поверка ТС" moves the mode to "Поверка ТП".
    EXPECT_EQ(Mode(p), 2);

    // Other columns, rows without a box: nothing. During a run: taken.
    p.link.Reset();
    // Column 3, and row 7 which has no box, cause no calls at all.
    p.Click(t, 1, 3);
    p.Click(t, 7, 1);
    EXPECT_TRUE(p.link.calls.empty());
    p.SetRunning(true);
    p.Click(t, 1, 1);
    EXPECT_FALSE(Ticked(p, 1));
    // While a run is on, the click still reaches the page and calls UpdateStatus once, but the
    // row's tick does not come back.
    EXPECT_EQ(p.link.Count("UpdateStatus"), 1);
}

TEST(MeasurementPage, TheHeaderBoxTicksOrUnticksEveryRow)
{
    Pages p;
    Sensor(p, 1, "термопара");
    Sensor(p, 2, "сопрот.2xW");
    Sensor(p, 4, "ток");
    Enter(p);
    ClickMode(p, 1);
    Grid& t = p.Table();
    // Deviation texts are set here so the test can show that unticking clears them.
    for (int r : {1, 2, 4})
        t.setText(r, 6, "0.10000");

    p.link.Reset();
    p.Click(t, 0, 1);  // untick: every row, and the mode is not checked
    EXPECT_FALSE(t.isChecked(0, 1));
    for (int r : {1, 2, 4}) {
        ExpectRowLook(p, r, true, false);
        EXPECT_EQ(t.text(r, 6), "");
    }
    ExpectRowLook(p, 3, false, false);
    EXPECT_EQ(Mode(p), 1);
    // The header box goes through the row rebuild, so the reference choice is notified before the
    // status update.
    EXPECT_EQ(p.link.calls, (std::vector<std::string>{"ReferenceChoiceChanged", "UpdateStatus"}));

    p.Click(t, 0, 1);  // tick: every row; the mix leaves "Поверка ТС"
    EXPECT_TRUE(t.isChecked(0, 1));
    for (int r : {1, 2, 4})
        ExpectRowLook(p, r, true, true);
    EXPECT_EQ(Mode(p), 0);
    EXPECT_EQ(p.State().PrjState, 0);

    // During a run the header still rebuilds the rows.
    p.SetRunning(true);
    p.link.Reset();
    p.Click(t, 0, 1);
    EXPECT_EQ(p.link.Count("ReferenceChoiceChanged"), 1);
    // During a run, the header click still changes row 1, from ticked to unticked.
    EXPECT_FALSE(Ticked(p, 1));
}

// ---- the value menu ----------------------------------------------------------------------------

TEST(MeasurementPage, TheValueMenuOpensOverValuesAndOffersAWindowWithTheAdditionalFunctions)
{
    struct Case {
        int col;
        const char* text;
        bool complFunc;
        bool menu;
        bool windowItem;
    };
    // Read case by case, the menu opens on columns 5..8 only when the text is neither empty nor
    // "-". Its window items appear only when ComplFunc is on, and never on column 7.
    const Case cases[] = {
        {5, "12.34567", true, true, true},   {6, "-0.01000", true, true, true},
        {7, "0.00100", true, true, false},   {8, "0.00200", true, true, true},
        {5, "12.34567", false, true, false}, {8, "0.00200", false, true, false},
        {5, "-", true, false, false},        {6, "", true, false, false},
        {4, "Pt100", true, false, false},    {9, "x", true, false, false},
        {3, "1001", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " \"" << c.text << "\" ComplFunc "
                                        << c.complFunc);
        Pages p;
        p.State().ComplFunc = c.complFunc;
        p.Table().setText(4, c.col, U(c.text));
        // A real right press at the cell's centre, followed by processEvents, so the popup has
        // time to show.
        QTest::mousePress(p.Table().viewport(), Qt::RightButton, {},
                          p.Table().visualRect(p.Table().model()->index(4, c.col)).center());
        QApplication::processEvents();
        EXPECT_EQ(p.izm->pmIzm->isVisible(), c.menu);
        if (c.menu) {
            // PopupCell is stored as (column, row), so cell (row 4, column 5) reads QPoint(5, 4).
            EXPECT_EQ(p.izm->PopupCell, QPoint(c.col, 4));
            EXPECT_TRUE(p.izm->N1->isVisible());
            EXPECT_EQ(p.izm->N2->isVisible(), c.windowItem);
            EXPECT_EQ(p.izm->N3->isVisible(), c.windowItem);
        }
        // The menu is hidden so that the next case starts with no popup visible.
        p.izm->pmIzm->hide();
    }
    // Not in the header row either.
    Pages p;
    // asgIzmRightClickCell takes row first; row 0 is the header, where no menu opens.
    p.izm->asgIzmRightClickCell(0, 5, QPoint(5, 5));
    EXPECT_FALSE(p.izm->pmIzm->isVisible());
}

TEST(MeasurementPage, TheCopyItemPutsTheCellsTextOnTheClipboard)
{
    Pages p;
    p.Table().setText(6, 7, "0.01234");
    p.izm->asgIzmRightClickCell(6, 7, QPoint(5, 5));
    ASSERT_TRUE(p.izm->pmIzm->isVisible());
    // The clipboard is cleared first, so the text can only have come from N1.
    QApplication::clipboard()->clear();
    p.izm->N1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "0.01234");
    p.izm->pmIzm->hide();
}

TEST(MeasurementPage, TheWindowItemShowsTheChannelsWindowTitledByTheColumn)
{
    struct Case {
        int col;
        int mode;
        const char* title;
    };
    // The title follows the column: value column 5 gives mode 0, deviation column 6 gives mode 1,
    // drift column 8 gives mode 2.
    const Case cases[] = {
        {5, 0, "КАНАЛ 12 : Значение"},
        {6, 1, "КАНАЛ 12 : Откл. от НСХ"},
        {8, 2, "КАНАЛ 12 : Дрейф"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Pages p;
        p.State().ComplFunc = true;
        // Gives every channel a large-value window; without this, N3 has no window to show.
        GiveLargeValueWindows(p.State());
        p.Table().setText(12, c.col, "3.14159");
        p.izm->asgIzmRightClickCell(12, c.col, QPoint(5, 5));
        ASSERT_TRUE(p.izm->N3->isVisible());
        p.izm->N3->trigger();
        p.izm->pmIzm->hide();
        // The window shown belongs to channel 12, the row the menu was opened on.
        auto* w = static_cast<TfrmLargeValues*>(p.Channel(12).largeValues.get());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->IsShown());
        EXPECT_EQ(w->DisplayMode(), c.mode);
        EXPECT_EQ(w->Title(), U(c.title));
        EXPECT_EQ(w->ValueText(), "3.14159");
        // Again from another column: the title is made anew.
        p.Table().setText(12, 5, "1.00000");
        // Setting PopupCell by hand and calling N3Click follows the same path as the menu item
        // does.
        p.izm->PopupCell = QPoint(5, 12);
        p.izm->N3Click();
        EXPECT_EQ(w->Title(), U("КАНАЛ 12 : Значение"));
        EXPECT_EQ(w->DisplayMode(), 0);
    }
    // A channel without a window: nothing.
    Pages p;
    p.Table().setText(2, 5, "1.00000");
    p.izm->PopupCell = QPoint(5, 2);
    p.izm->N3Click();
    // With no window given, N3Click creates none, and the channel's window stays null.
    EXPECT_EQ(p.Channel(2).largeValues, nullptr);
}

// ---- the large-value window --------------------------------------------------------------------

TEST(LargeValueWindow, ItsPanelsAndFieldsAndClosingOnlyHides)
{
    TfrmLargeValues w;
    // The default size, and a closed state with display mode 0, before the window is shown.
    EXPECT_EQ(w.size(), QSize(535, 240));
    EXPECT_FALSE(w.shown);
    EXPECT_EQ(w.displayMode, 0);
    EXPECT_TRUE(w.isWindow());
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.Panel1->height(), 41);
    EXPECT_EQ(w.Panel3->height(), 20);
    // Panel2 fills the height between the other two panels: 240 − 41 − 20 = 179.
    EXPECT_EQ(w.Panel2->height(), 240 - 41 - 20);
    EXPECT_EQ(w.Panel1->font().pixelSize(), 33);
    EXPECT_TRUE(w.Panel1->font().bold());
    EXPECT_TRUE(w.Panel1->font().underline());
    EXPECT_EQ(w.Panel2->font().pixelSize(), 80);
    EXPECT_TRUE(w.Panel2->font().bold());
    EXPECT_EQ(w.Panel2->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_TRUE(w.Panel3->text().isEmpty());
    // Showing the window sets the shown flag.
    EXPECT_TRUE(w.shown);
    w.close();
    EXPECT_FALSE(w.isVisible());
    // Closing clears the flag, and the window object stays alive to be shown again.
    EXPECT_FALSE(w.shown);
    // The channel's window is the channel's: it shows it again titled by its number.
    AppState state;
    TChan ch(state, 9);
    ch.largeValues = std::make_unique<TfrmLargeValues>();
    ch.ShowLargeValues();
    // ShowLargeValues titles the window with the channel number alone.
    EXPECT_EQ(ch.largeValues->Title(), U("КАНАЛ 9"));
    EXPECT_TRUE(ch.largeValues->IsShown());
    static_cast<TfrmLargeValues*>(ch.largeValues.get())->close();
    EXPECT_FALSE(ch.largeValues->IsShown());
    // After a close, the same window comes back on the next ShowLargeValues.
    ch.ShowLargeValues();
    EXPECT_TRUE(ch.largeValues->IsShown());
}

TEST(LargeValueWindow, Screenshot)
{
    AppState state;
    TChan ch(state, 1);
    ch.largeValues = std::make_unique<TfrmLargeValues>();
    ch.ShowLargeValues();
    auto* w = static_cast<TfrmLargeValues*>(ch.largeValues.get());
    // Appends the column part of the title, as the window item does for column 5.
    w->SetTitle(w->Title() + U(" : Значение"));
    w->SetValueText("25.01234");
    QApplication::processEvents();
    const QImage image = w->grab().toImage();
    EXPECT_EQ(image.size(), QSize(535, 240));
    EXPECT_TRUE(image.save(ArtifactFile("large-value-window.png")));
    EXPECT_EQ(w->Title(), U("КАНАЛ 1 : Значение"));
    // The value fits its panel.
    const QFontMetrics metrics(w->Panel2->font());
    // The widest expected value text, drawn in Panel2's font, must fit within the 535-pixel width.
    EXPECT_LT(metrics.horizontalAdvance("-100.00000"), 535);
}

// ---- screenshots of the pages --------------------------------------------------------------

TEST(MeasurementPage, Screenshot)
{
    Pages p;
    p.State().ComplFunc = true;
    Reference(p, "ЭТС-1");
    Sensor(p, 1, "сопрот.4xW");
    ASSERT_TRUE(p.Choose(1, 4, "Pt100"));
    Sensor(p, 2, "сопрот.4xW");
    ASSERT_TRUE(p.Choose(2, 4, "Pt100"));
    ASSERT_TRUE(p.Choose(3, 1, U("ЭТС-1")));
    Sensor(p, 4, "термопара");
    Sensor(p, 6, "ток");
    Enter(p);
    // Rows 4 and 6 are unticked, so only rows 1..3 carry values in the shot.
    p.Click(p.Table(), 4, 1);  // the thermocouple and the current output unticked
    p.Click(p.Table(), 6, 1);
    Grid& t = p.Table();
    // Rows 1..3 hold the value, deviation, SD and drift texts for columns 5..8.
    const char* values[][4] = {{"109.73500", "0.01204", "0.00310", "0.00120"},
                               {"109.72100", "-0.02410", "0.00280", "-"},
                               {"109.72900", "0.00000", "0.00150", "0.00080"}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 5; c <= 8; ++c)
            t.setText(r, c, values[r - 1][c - 5]);
    t.setChecked(1, 9, true);
    t.setChecked(3, 9, true);
    // The marker sits on row 2, as it does on the row a run is reading.
    t.setCellImage(2, 0, p.Izm().rowMarker);
    PageScreenshot(p.izm, QSize(580, 400), "measurement-page.png");
}

// ---- a short run against the simulator -------------------------------------------------------

long double Pt100(long double t) { return 100 * (1 + 3.9083e-3L * t - 5.775e-7L * t * t); }

// R = 150 Ω × V0 / V1: the used steps of a resistance measurement.
std::vector<int32_t> ResistanceSums(long double ohms)
{
    // The first sum is ohms × 100000, rounded. With the fixed second sum of 15000000, 150 × V0/V1
    // gives the resistance back. For example, 108 Ω gives 10800000, and 10800000 / 15000000 × 150
    // = 108. The remaining steps are zero.
    return {static_cast<int32_t>(std::llround(ohms * 100000)), 15000000, 0, 0, 0, 0};
}

TEST(MeasurementRun, TheRunWritesIntoTheRealPageAndAShownWindow)
{
    PageSet<RunStandIns> p;
    RunStandIns& m = p.m;
    p.State().ComplFunc = true;
    GiveLargeValueWindows(p.State());
    for (int n = 1; n <= 3; ++n) {
        m.SetSensor(n, "сопрот.4xW", "TS", QString("100%1").arg(n), "Pt100");
        // The sums are indexed from 0. Channels 1..3 are given Pt100 resistances at 21, 22 and 23
        // °C.
        m.SetSums(n - 1, ResistanceSums(Pt100(20 + n)));
    }
    p.izm->RefreshRows();
    // Row 3 is unticked, so the run must leave channel 3 unread and its row empty.
    p.Click(p.Table(), 3, 1);  // row 3 unticked
    ASSERT_FALSE(Ticked(p, 3));
    Grid& t = p.Table();
    // A placeholder value is put in so the window item can show channel 1's window before the run
    // starts.
    t.setText(1, 5, "0.00000");
    p.izm->PopupCell = QPoint(5, 1);
    p.izm->N3Click();
    auto* window = static_cast<TfrmLargeValues*>(p.Channel(1).largeValues.get());
    ASSERT_TRUE(window->IsShown());

    // On every reading shown, the marker is on the row shown.
    std::vector<int> markedRows, shownRows;
    // Runs on each reading shown. It records the channel, and the rows carrying the marker at that
    // moment. Once channels 1 and 2 have three readings each, it sets the stop flag.
    m.onValues = [&](int channel) {
        shownRows.push_back(channel);
        for (int r = 1; r <= 16; ++r)
            if (t.hasCellImage(r, 0))
                markedRows.push_back(r);
        if (m.Readings(1) >= 3 && m.Readings(2) >= 3)
            p.State().IzmThread->StopFlag = 1;
    };
    ThreadIzm& run = m.Start();
    ASSERT_TRUE(m.WaitForEnd(run));
    // The callback is cleared after the run, so its captured references are no longer used.
    m.onValues = nullptr;

    // Each reading's row carries the marker, and no other row does.
    EXPECT_EQ(markedRows, shownRows);
    EXPECT_EQ(std::count(shownRows.begin(), shownRows.end(), 3), 0);
    // A value is "-" or a number with exactly five decimals, such as "108.18140".
    const QRegularExpression number("^-?[0-9]+\\.[0-9]{5}$");
    for (int r = 1; r <= 2; ++r) {
        for (int c = 5; c <= 8; ++c) {
            const QString text = t.text(r, c);
            EXPECT_TRUE(text == "-" || number.match(text).hasMatch()) << r << ", " << c << ": "
                                                                      << text.toStdString();
        }
        EXPECT_TRUE(t.hasCheckBox(r, 9));
        EXPECT_EQ(t.cellColor(r, 5), White);
    }
    // Channel 1's value must match the Pt100 resistance at 21 °C to within 1e-4.
    EXPECT_NEAR(t.text(1, 5).toDouble(), static_cast<double>(Pt100(21)), 1e-4);
    for (int c = 5; c <= 8; ++c)
        EXPECT_EQ(t.text(3, c), "") << c;
    EXPECT_FALSE(t.hasCheckBox(3, 9));
    // The shown window carries exactly the text of channel 1's value cell.
    EXPECT_EQ(window->ValueText(), t.text(1, 5));
    // When the run ends, the marker is gone from every row.
    for (int r = 1; r <= 16; ++r)
        EXPECT_FALSE(t.hasCellImage(r, 0));
}

}  // namespace
}  // namespace kord4::test

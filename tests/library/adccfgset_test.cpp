// The ADC configuration dialog driven offscreen with QTest: modes, editing, colours,
// hints, closing, clearing and the ".adc" files on disk.
#include "adccfgset_u.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QHelpEvent>
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <iostream>
#include <random>
#include <set>

#include "cp1251.h"
#include "not_a_file.h"
#include "seeded_damage.h"

using kord4::AdcField;
using kord4::TADCCfg;
using kord4::TfADCCfgSet;

namespace {

using Editor = TfADCCfgSet::CellEditor;

// A configuration whose steps all differ, with every code inside its list.
TADCCfg VariedConfig()
{
    TADCCfg cfg;
    // Each of the six steps takes every field from its index i, so no two steps match and every
    // code stays inside its list. For example, i = 1 gives GainFactor 6, FilterFrequency 2,
    // MeasureChannel 4 and ValuePolarityCurrent 1 + 8 = 9.
    for (int i = 0; i < 6; ++i) {
        auto& s = cfg.Steps[static_cast<size_t>(i)];
        // Bits 0 and 1 of i set the two ADC flags. For example, i = 2 gives UnsetADC 0 and
        // AutoCalibrationADC 1, and i = 5 gives 1 and 0.
        s.UnsetADC = i & 1;
        s.AutoCalibrationADC = (i >> 1) & 1;
        s.UnsetFilter = i == 2;
        s.InputBuffer = i != 3;
        s.StateCurrent = i == 5;
        s.GainFactor = static_cast<uint8_t>(7 - i);
        s.FilterFrequency = static_cast<uint8_t>(i + 1);
        s.MeasureChannel = static_cast<uint8_t>(i + 3);
        s.SupportingResistor = static_cast<uint8_t>(i % 4);
        // Odd steps add 8 to the current code. The hint cases read 8 + 2 as "-" and 7 as "+", so
        // steps 1, 3 and 5 show minus polarity.
        s.ValuePolarityCurrent = static_cast<uint8_t>(i + 8 * (i % 2));
        s.VoltageChannel = static_cast<uint8_t>(6 - i);
        s.PauseBeforeMeasure = static_cast<uint8_t>(10 + i);
        s.AmountMeasurements = static_cast<uint8_t>(2 + i);
        s.AmountAverage = static_cast<uint8_t>(5 + i);
    }
    // Steps 0, 1, 3 and 5 are measured, which is why the pack begins "|1|1|0|1|0|1|4|".
    cfg.UseMeasureStep = {1, 1, 0, 1, 0, 1};
    return cfg;
}

// Every test gets a fresh configuration, dialog and temporary folder. SetUp replaces the dialog's
// file choosers, questions and messages with recorders, so no modal box ever blocks a run.
class AdcDialogTest : public ::testing::Test {
protected:
    // Prepare and Execute are handed this object, and GridToObject, Clear and loading write back
    // into it. Tests therefore reassign it in place and read it after each action.
    TADCCfg cfg = VariedConfig();
    TfADCCfgSet dlg;
    // QTemporaryDir removes the folder and every file the tests wrote into it when the fixture is
    // destroyed.
    QTemporaryDir dir;
    // Every message the dialog would show, in the order it showed them. The file tests expect
    // exactly one entry for each refusal.
    std::vector<QString> reports;
    // The answer given to every yes/no question. The clear test sets it to false first to prove
    // that a refusal changes nothing.
    bool confirmAnswer = true;
    // The path both fake file choosers return. An empty path acts as a cancelled chooser.
    QString chosenFile;
    QString askedFolder, askedFilter;

    // The prompts must be replaced before any test shows or runs the dialog, since Execute, Clear
    // and the file commands all go through them.
    void SetUp() override
    {
        // One recorder serves both the open and the save chooser. It keeps the folder and filter
        // it was offered, which the save test checks.
        auto choose = [this](QWidget*, const QString& folder, const QString& filter) {
            askedFolder = folder;
            askedFilter = filter;
            return chosenFile;
        };
        dlg.prompts.openFileName = choose;
        dlg.prompts.saveFileName = choose;
        dlg.prompts.confirm = [this](QWidget*, const QString&) { return confirmAnswer; };
        dlg.prompts.report = [this](QWidget*, const QString& message) { reports.push_back(message); };
    }

    // The window must be exposed before clicks, visualRect, tooltips or grabs give real geometry.
    // A failed ASSERT here only leaves Show, as gtest's fatal assertions do in helpers, and the
    // test then goes on.
    void Show(uint8_t mode)
    {
        dlg.Prepare(cfg, "Термосопротивления 2-х пров.", mode);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    // Row 0 is the header row and column 0 holds the captions, so step n sits in column n + 1.
    QModelIndex Index(int row, int col) const { return dlg.SG->model()->index(row, col); }
    QString Text(int row, int col) const { return dlg.SG->item(row, col)->text(); }

    // Clicks the centre of the cell's visual rectangle on the viewport, the widget the view takes
    // mouse events on, as a real mouse would.
    void Click(int row, int col)
    {
        QTest::mouseClick(dlg.SG->viewport(), Qt::LeftButton, {},
                          dlg.SG->visualRect(Index(row, col)).center());
    }

    // Returns the widget the view holds on that cell after the click. That is null where the click
    // opened no editor, as on a tick box or a locked row.
    QWidget* OpenEditor(int row, int col)
    {
        Click(row, col);
        return dlg.SG->indexWidget(Index(row, col));
    }

    // Types a number into a cell as the operator does and presses Enter.
    void Type(int row, int col, const QString& text)
    {
        // qobject_cast gives null when the editor is a list or is missing. The ASSERT then stops
        // Type before it dereferences the pointer.
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(row, col));
        ASSERT_NE(edit, nullptr) << "row " << row << " opened no number editor";
        // The editor opens holding the current value. It is cleared so that the typed text
        // replaces that value rather than adding to it.
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        // The view commits an entry finished with Enter through a queued call.
        QCoreApplication::processEvents();
    }

    // Picks an entry from a row's drop-down list by its text, as a user would.
    void Choose(int row, int col, const QString& text)
    {
        auto* combo = qobject_cast<QComboBox*>(OpenEditor(row, col));
        ASSERT_NE(combo, nullptr) << "row " << row << " opened no list";
        const int at = combo->findText(text);
        ASSERT_GE(at, 0);
        // setCurrentIndex alone does not emit activated, since Qt sends that only for a user's
        // choice. The signal is emitted by hand so that the dialog takes the choice.
        combo->setCurrentIndex(at);
        emit combo->activated(at);
    }

    // Samples what was actually painted, not the colour the model asks for. The pixel is 3 px
    // inside the cell's top-left corner, away from the grid line and the centred text.
    QColor PaintedColor(int row, int col)
    {
        const QImage image = dlg.SG->viewport()->grab().toImage();
        const QRect cell = dlg.SG->visualRect(Index(row, col));
        return image.pixelColor(cell.topLeft() + QPoint(3, 3));
    }

    // The write is checked with EXPECT so the path still comes back. The QFile closes when it goes
    // out of scope, so the bytes are on disk before the dialog reads them.
    QString WriteFile(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// Row 0, the step-number header, is skipped, so the set holds only the setting rows 1 up to
// RowCount - 1.
std::set<int> VisibleRows(const TfADCCfgSet& dlg)
{
    std::set<int> rows;
    for (int r = 1; r < TfADCCfgSet::RowCount; ++r)
        if (!dlg.SG->isRowHidden(r))
            rows.insert(r);
    return rows;
}

// Both ends are included, less any row in except. For example, Range(1, 16, {11, 13}) holds 14
// rows.
std::set<int> Range(int from, int to, std::set<int> except = {})
{
    std::set<int> rows;
    for (int r = from; r <= to; ++r)
        if (!except.count(r))
            rows.insert(r);
    return rows;
}

// ---- modes ---------------------------------------------------------------------------

struct ModeCase {
    // A mode of 4 or above behaves the same; case 200 checks a value far past the known modes.
    uint8_t mode;
    std::set<int> visible;
    std::set<int> editable;  // among the visible rows
};

TEST_F(AdcDialogTest, ModesShowAndLockTheirRows)
{
    // Mode 0 hides the current-value and resistor rows 11 and 13, and mode 3 also hides rows 1, 3
    // and 8. Modes 1 to 3 lock every row not in their editable set, and mode 4 or above shows and
    // opens all 16.
    const ModeCase cases[] = {
        {0, Range(1, 16, {11, 13}), Range(1, 16, {11, 13})},
        {1, Range(1, 16, {11, 13}), {4, 5, 6, 7, 9, 10, 14, 15, 16}},
        {2, {2, 4, 5, 6, 7, 9, 10, 14, 15, 16}, {4, 5, 6, 7, 9, 10, 14, 15, 16}},
        {3, Range(1, 16, {1, 3, 8, 11, 13}), {4, 5, 6, 7, 9, 10, 12, 14, 15, 16}},
        {4, Range(1, 16), Range(1, 16)},
        {200, Range(1, 16), Range(1, 16)},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        Show(c.mode);
        EXPECT_EQ(VisibleRows(dlg), c.visible);
        // A click on a visible cell opens its editor or ticks its box only where the
        // mode allows it.
        std::set<int> editable;
        // Column 2 (step 1) is probed in each visible row. A row counts as editable if the click
        // opened an editor or flipped its tick.
        for (int row : c.visible) {
            const bool wasChecked = dlg.IsChecked(row, 2);
            QWidget* editor = OpenEditor(row, 2);
            if (editor != nullptr || dlg.IsChecked(row, 2) != wasChecked)
                editable.insert(row);
            // Escape closes an editor without committing, and a second click undoes a flipped
            // tick, so later rows see the grid as prepared.
            if (editor != nullptr)
                QTest::keyClick(editor, Qt::Key_Escape);
            else if (dlg.IsChecked(row, 2) != wasChecked)
                Click(row, 2);
            // SGCanEditCell must agree with what the click actually did, row by row.
            EXPECT_EQ(dlg.SGCanEditCell(row, 2), editable.count(row) == 1) << "row " << row;
        }
        EXPECT_EQ(editable, c.editable);
        // Locked rows read grey, editable ones in the window-text colour.
        for (int row : c.visible)
            EXPECT_EQ(dlg.SGGetCellColor(row, 1).text == dlg.palette().color(QPalette::WindowText),
                      c.editable.count(row) == 1) << "row " << row;
        // The dialog is hidden before the next Show so that qWaitForWindowExposed waits for a new
        // exposure.
        dlg.hide();
    }
}

// Only the actions' enabled states are read, so Prepare suffices and the window is never shown.
TEST_F(AdcDialogTest, FileCommandsOnlyInMode0)
{
    for (uint8_t mode : {0, 1, 2, 3, 4}) {
        dlg.Prepare(cfg, "", mode);
        for (QAction* a : {dlg.miSave, dlg.miLoad, dlg.tbSave, dlg.tbLoad})
            EXPECT_EQ(a->isEnabled(), mode == 0) << "mode " << int(mode);
        for (QAction* a : {dlg.miClear, dlg.tbClear, dlg.miHints, dlg.tbHints, dlg.miExit})
            EXPECT_TRUE(a->isEnabled());
    }
}

// The window must size itself to its rows. The viewport holds exactly 6 × 80 + 163 = 643 px of
// columns and 22 px per shown row, so neither scroll bar gets any range.
TEST_F(AdcDialogTest, WindowFitsTheVisibleRowsWithoutScrollBars)
{
    std::map<int, int> heights;
    for (uint8_t mode : {0, 2, 4}) {
        SCOPED_TRACE(int(mode));
        Show(mode);
        // The extra 1 counts header row 0, which also takes 22 px.
        const int visible = static_cast<int>(VisibleRows(dlg).size()) + 1;  // with the headers
        EXPECT_EQ(dlg.width(), 6 * 80 + 163 + 2 * 3 + 4);
        EXPECT_EQ(dlg.SG->viewport()->height(), 22 * visible);
        EXPECT_EQ(dlg.SG->viewport()->width(), 6 * 80 + 163);
        EXPECT_EQ(dlg.SG->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(dlg.SG->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(dlg.SG->columnWidth(0), 163);
        EXPECT_EQ(dlg.SG->rowHeight(5), 22);
        heights[mode] = dlg.height();
        dlg.hide();
    }
    // Mode 0 shows 14 rows and mode 2 shows 10, so the heights differ by 4 × 22 = 88 px. Mode 4
    // shows all 16, so it is 2 × 22 = 44 px taller than mode 0.
    EXPECT_EQ(heights[0] - heights[2], 4 * 22);  // mode 2 hides four more rows
    EXPECT_EQ(heights[4] - heights[0], 2 * 22);
}

// ---- grid and configuration -----------------------------------------------------------

TEST_F(AdcDialogTest, GridShowsTheConfigurationAndGivesItBackWhole)
{
    // Column 3 holds step 2 (i = 2): unused, VoltageChannel 6 - 2 = 4 shown as "Напр. 0", and
    // MeasureChannel 5 shown one higher as "6". It also has InputBuffer ticked, GainFactor 5 as
    // "32", FilterFrequency 3 as "25 Hz", and no minus bit, hence "+".
    Show(0);
    // Step 2 (column 3) of the varied configuration.
    EXPECT_FALSE(dlg.IsChecked(1, 3));
    EXPECT_EQ(Text(2, 3), "Напр. 0");
    EXPECT_EQ(Text(3, 3), "6");
    EXPECT_TRUE(dlg.IsChecked(6, 3));
    EXPECT_EQ(Text(9, 3), "32");
    EXPECT_EQ(Text(10, 3), "25 Hz");
    EXPECT_EQ(Text(11, 3), "0.5 мА");
    EXPECT_EQ(Text(12, 3), "+");
    EXPECT_EQ(Text(13, 3), "1000 Ом");
    EXPECT_EQ(Text(14, 3), "12");
    // The header row numbers the steps from 1, so step 2 shows "3".
    EXPECT_EQ(Text(0, 3), "3");
    EXPECT_EQ(Text(16, 0), "Число усреднений");

    // Mode 0 hides the current and resistor rows; their fields still come back.
    const TADCCfg before = cfg;
    // The configuration is wiped before GridToObject so that equality proves every field came from
    // the grid. That includes the fields of the rows mode 0 hides.
    cfg = TADCCfg{};
    dlg.GridToObject();
    EXPECT_EQ(cfg.Steps, before.Steps);
    EXPECT_EQ(cfg.UseMeasureStep, before.UseMeasureStep);
}

TEST_F(AdcDialogTest, CodeBeyondItsListShowsAnEmptyCell)
{
    // Both codes are past the end of their lists (GainFactor 9, VoltageChannel 7). Mode 4 shows
    // every row, so the blank cells can be read.
    cfg.Steps[0].GainFactor = 9;
    cfg.Steps[0].VoltageChannel = 7;
    Show(4);
    EXPECT_EQ(Text(9, 1), "");
    EXPECT_EQ(Text(2, 1), "");
    // A blank cell also has no hint, since the hint follows the cell text.
    EXPECT_EQ(dlg.SGGridHint(9, 1), "");
}

struct HintCase {
    int row;
    // A set field names which field of step 0 the case writes. An empty one writes step 0's
    // UseMeasureStep flag.
    std::optional<AdcField> field;  // of step 0; nullopt: its UseMeasureStep flag
    uint8_t value;
    const char* cell;
    const char* hint;
};

TEST_F(AdcDialogTest, HintsFollowTheCellText)
{
    const HintCase cases[] = {
        {1, std::nullopt, 0, "", "Выкл"},
        {5, AdcField::AutoCalibrationADC, 1, "", "Вкл"},
        {2, AdcField::VoltageChannel, 2, "Терм. R ", "Термометр сопротивления"},
        {2, AdcField::VoltageChannel, 6, "Опорн. R", "Опорное сопротивление"},
        {3, AdcField::MeasureChannel, 15, "16", "Канал 16"},
        {9, AdcField::GainFactor, 7, "128", "Коэф. усиления 128"},
        {10, AdcField::FilterFrequency, 0, "5 Hz", "Частота фильтра 5 Hz"},
        {11, AdcField::ValuePolarityCurrent, 2, "0.5 мА", "Значение тока 0.5 мА"},
        {12, AdcField::ValuePolarityCurrent, 8 + 2, "-", "Минусовая полярность тока"},
        {12, AdcField::ValuePolarityCurrent, 7, "+", "Плюсовая полярность тока"},
        {13, AdcField::SupportingResistor, 3, "Внешн.", "Внешнее опорное сопротивление"},
        {13, AdcField::SupportingResistor, 1, "150 Ом", "Опорное сопротивление 150 Ом"},
        {14, AdcField::PauseBeforeMeasure, 200, "200", "Пауза перед измерением 200"},
        {15, AdcField::AmountMeasurements, 3, "3", "Пропущенных измерений 3"},
        {16, AdcField::AmountAverage, 254, "254", "Число усреднений 254"},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.hint);
        cfg = TADCCfg{};
        (c.field ? cfg.Steps[0][*c.field] : cfg.UseMeasureStep[0]) = c.value;
        // Text and hints are grid contents, so the dialog is prepared without being shown.
        dlg.Prepare(cfg, "", 4);
        EXPECT_EQ(Text(c.row, 1), QString::fromUtf8(c.cell));
        EXPECT_EQ(dlg.SGGridHint(c.row, 1), QString::fromUtf8(c.hint));
    }
    // The header row and the caption column carry no hints.
    EXPECT_EQ(dlg.SGGridHint(0, 1), "");
    EXPECT_EQ(dlg.SGGridHint(5, 0), "");
}

TEST_F(AdcDialogTest, HintsButtonAndMenuItemFollowEachOther)
{
    // Hints start off, and the tool button and the menu item share one checked state. The button's
    // tooltip names that state.
    Show(0);
    EXPECT_FALSE(dlg.HintsOn());
    EXPECT_EQ(dlg.tbHints->toolTip(), "Подсказки [выкл]");
    dlg.tbHints->trigger();
    EXPECT_TRUE(dlg.HintsOn());
    EXPECT_TRUE(dlg.miHints->isChecked());
    EXPECT_EQ(dlg.tbHints->toolTip(), "Подсказки [вкл]");
    // With hints on, resting the mouse on a cell shows its hint.
    auto hover = [&](int row, int col) {
        const QPoint at = dlg.SG->visualRect(Index(row, col)).center();
        QHelpEvent help(QEvent::ToolTip, at, dlg.SG->viewport()->mapToGlobal(at));
        QApplication::sendEvent(dlg.SG->viewport(), &help);
    };
    hover(9, 2);
    EXPECT_TRUE(QToolTip::isVisible());
    // Step 1 has GainFactor 7 - 1 = 6, which reads as "64".
    EXPECT_EQ(QToolTip::text(), "Коэф. усиления 64");
    dlg.miHints->trigger();
    hover(9, 2);
    // QToolTip can hide after a delay, so the check waits up to 2 s for it to go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    EXPECT_FALSE(dlg.HintsOn());
    EXPECT_FALSE(dlg.tbHints->isChecked());
    EXPECT_EQ(dlg.tbHints->toolTip(), "Подсказки [выкл]");
}

TEST_F(AdcDialogTest, UntickingAStepGreysItsColumnAtOnce)
{
    Show(0);
    // Step 3 (column 4) is used in the varied configuration, so its rows start in their used
    // colours: green for row 5.
    ASSERT_TRUE(dlg.IsChecked(1, 4));
    EXPECT_EQ(dlg.SGGetCellColor(5, 4).background, QColor(227, 255, 227));
    EXPECT_EQ(PaintedColor(5, 4), QColor(227, 255, 227));

    // One click unticks step 3 and marks the dialog changed. Its value rows then turn grey at
    // once, and its used row a darker grey.
    Click(1, 4);
    EXPECT_FALSE(dlg.IsChecked(1, 4));
    EXPECT_EQ(dlg.Changed(), 1);
    for (int row = 2; row <= 16; ++row)
        EXPECT_EQ(dlg.SGGetCellColor(row, 4).background, QColor(234, 234, 234)) << row;
    EXPECT_EQ(dlg.SGGetCellColor(1, 4).background, QColor(216, 216, 216));
    // Step 4 was unused from the start and step 5 still is used; their columns show that only the
    // clicked column was repainted.
    EXPECT_EQ(dlg.SGGetCellColor(5, 5).background, QColor(234, 234, 234));  // step 4 unused before
    EXPECT_EQ(dlg.SGGetCellColor(5, 6).background, QColor(227, 255, 227));
    // The grab shows the new colour right after the click, with no events processed in between.
    EXPECT_EQ(PaintedColor(5, 4), QColor(234, 234, 234));
}

TEST_F(AdcDialogTest, CellColoursAndFontsByRow)
{
    struct Case {
        int row;
        QColor used;
    };
    const Case cases[] = {
        {1, {216, 216, 216}},  {2, {255, 227, 227}},  {13, {255, 227, 227}},
        {3, {255, 255, 227}},  {11, {255, 255, 227}}, {12, {255, 255, 227}},
        {4, {227, 255, 227}},  {8, {227, 255, 227}},  {9, {227, 227, 255}},
        {10, {227, 227, 255}}, {14, {215, 255, 255}}, {16, {215, 255, 255}},
    };
    // With a default configuration, column 2 shows each row group's colour for a used step. Groups
    // include the voltage and resistor rows, the channel and current rows, and the count rows from
    // 14 on.
    cfg = TADCCfg{};
    dlg.Prepare(cfg, "", 4);
    for (const Case& c : cases)
        EXPECT_EQ(dlg.SGGetCellColor(c.row, 2).background, c.used) << c.row;
    // The used row is bold and value rows use 11 px type. The captions are bold and left aligned,
    // the headers use 12 px, and values are centred.
    EXPECT_TRUE(dlg.SGGetCellColor(1, 2).font.bold());
    EXPECT_FALSE(dlg.SGGetCellColor(2, 2).font.bold());
    EXPECT_EQ(dlg.SGGetCellColor(2, 2).font.pixelSize(), 11);
    EXPECT_TRUE(dlg.SGGetCellColor(2, 0).font.bold());
    EXPECT_EQ(dlg.SGGetCellColor(0, 2).font.pixelSize(), 12);
    EXPECT_EQ(dlg.SGGetAlignment(2, 0) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(dlg.SGGetAlignment(2, 3) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// ---- editing --------------------------------------------------------------------------

struct EntryCase {
    int row;
    const char* typed;
    // The text the cell must show after Enter: either the typed number or the old value kept.
    const char* shown;  // the cell afterwards
    bool changed;
};

TEST_F(AdcDialogTest, NumbersOutsideTheirRangeAreRefused)
{
    // The channel takes 1 to 16 and the pause 1 to 254. Empty or unchanged entries are kept and do
    // not count as a change, and the letter in "7a" never reaches the editor, so 7 is stored.
    const EntryCase cases[] = {
        // Step 0 holds channel 4, pause 10, 2 skipped and 5 averaged.
        {3, "17", "4", false},    {3, "0", "4", false},    {3, "16", "16", true},
        {3, "", "4", false},      {3, "4", "4", false},    {14, "0", "10", false},
        {14, "255", "10", false}, {14, "254", "254", true}, {14, "1", "1", true},
        {15, "999", "2", false},  {16, "7a", "7", true},  // letters never reach the cell
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " typed " << c.typed);
        // Each case starts from a fresh copy, so an accepted entry cannot shift the next case's
        // starting value.
        cfg = VariedConfig();
        Show(0);
        Type(c.row, 1, c.typed);
        EXPECT_EQ(Text(c.row, 1), c.shown);
        EXPECT_EQ(dlg.Changed(), c.changed ? 1 : 0);
        dlg.hide();
    }
    // Rows 14..16 take 254, which the field setters would not store.
    cfg = VariedConfig();
    Show(0);
    Type(16, 2, "254");
    dlg.GridToObject();
    EXPECT_EQ(cfg.Steps[1].AmountAverage, 254);
}

TEST_F(AdcDialogTest, DropDownsOfferExactlyTheirTexts)
{
    Show(4);
    // These are the drop-down rows: voltage, gain, filter, current value, polarity and resistor.
    // Each must list exactly RowItems and accept no free text.
    for (int row : {2, 9, 10, 11, 12, 13}) {
        auto* combo = qobject_cast<QComboBox*>(OpenEditor(row, 1));
        ASSERT_NE(combo, nullptr) << row;
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, dlg.RowItems(row)) << row;
        EXPECT_FALSE(combo->isEditable());
        // Escape closes the list without committing, which is why Changed is still 0 after all six
        // rows.
        QTest::keyClick(combo, Qt::Key_Escape);
    }
    EXPECT_EQ(dlg.RowItems(11),
              (QStringList{"0.1 мА", "0.2 мА", "0.5 мА", "1.0 мА", "1.5 мА", "2.0 мА", "3.0 мА", "4.0 мА"}));
    EXPECT_EQ(dlg.Changed(), 0);

    Choose(13, 1, "Внешн.");
    EXPECT_EQ(Text(13, 1), "Внешн.");
    EXPECT_EQ(dlg.Changed(), 1);
}

TEST_F(AdcDialogTest, PasteFillsOnlyValidEditableCells)
{
    // In mode 1, rows 15 and 16 are editable. The pasted block starts at row 15, column 1, so its
    // two lines fill columns 1 to 3 of rows 15 and 16.
    Show(1);
    QApplication::clipboard()->setText("5\t300\t7\n1.5 мА\t8\t9");
    dlg.SG->setCurrentCell(15, 1);
    QTest::keyClick(dlg.SG, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(15, 1), "5");
    // 300 is out of range for the skipped-measurements row, so step 1 keeps 2 + 1 = 3. The next
    // cell in the same line is still filled.
    EXPECT_EQ(Text(15, 2), "3");  // 300 refused
    EXPECT_EQ(Text(15, 3), "7");
    EXPECT_EQ(Text(16, 2), "8");
    EXPECT_EQ(dlg.Changed(), 1);
}

// ---- closing --------------------------------------------------------------------------

// Runs Execute with `during` acting on the shown dialog; returns the modal result.
int RunDialog(TfADCCfgSet& dlg, TADCCfg& cfg, uint8_t mode, uint8_t& changed,
              const std::function<void()>& during)
{
    // Execute blocks in its own loop, so the test's actions are queued to run once that loop
    // starts. If the dialog is still visible afterwards, the run is failed and the dialog hidden,
    // so Execute can return and the test does not hang.
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        during();
        if (dlg.isVisible()) {
            ADD_FAILURE() << "the dialog did not close";
            dlg.hide();
        }
    });
    // Execute returns the dialog's result code and writes the changed flag through its last
    // argument.
    return dlg.Execute(cfg, "АЦП", mode, changed);
}

TEST_F(AdcDialogTest, EveryWayOfClosingReturnsCancel)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    // Six ways of closing: the two buttons, the menu item, its Alt+X shortcut, Escape, and closing
    // the window.
    const Case cases[] = {
        {"Ok", [&] { QTest::mouseClick(dlg.btnOk, Qt::LeftButton); }},
        {"Отмена", [&] { QTest::mouseClick(dlg.btnCancel, Qt::LeftButton); }},
        {"Выход", [&] { dlg.miExit->trigger(); }},
        {"Alt+X", [&] {
             dlg.activateWindow();
             // Alt+X reaches the menu shortcut only in the active window, so the test waits for
             // activation before the key.
             ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
             QTest::keyClick(&dlg, Qt::Key_X, Qt::AltModifier);
         }},
        {"Escape", [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }},
        {"window close", [&] { dlg.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 77 is a value Execute must overwrite. It proves that changed is set even when nothing
        // was edited.
        uint8_t changed = 77;
        EXPECT_EQ(RunDialog(dlg, cfg, 0, changed, c.close), 2);
        EXPECT_EQ(changed, 0);
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST_F(AdcDialogTest, OkStoresTheEditsAndReportsAChange)
{
    uint8_t changed = 0;
    // Three edits, then Ok. Step 1's average becomes 200, and step 0's gain is chosen as "128",
    // which is code 7, the value step 0 already holds. Step 5's calibration tick flips from 0 to
    // 1.
    const int result = RunDialog(dlg, cfg, 0, changed, [&] {
        Type(16, 2, "200");
        Choose(9, 1, "128");
        Click(5, 6);  // AutoCalibrationADC of step 5: 1 -> 0 (i = 5: (5 >> 1) & 1 = 0 -> 1)
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    });
    // The result is 2 here as for every other close; the edits show only in cfg and in changed.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(cfg.Steps[1].AmountAverage, 200);
    EXPECT_EQ(cfg.Steps[0].GainFactor, 7);
    EXPECT_EQ(cfg.Steps[5].AutoCalibrationADC, 1);
    // Everything not edited is as it was.
    TADCCfg expected = VariedConfig();
    expected.Steps[1].AmountAverage = 200;
    expected.Steps[0].GainFactor = 7;
    expected.Steps[5].AutoCalibrationADC = 1;
    EXPECT_EQ(cfg.Steps, expected.Steps);
}

TEST_F(AdcDialogTest, CancelLeavesTheConfigurationAsItWas)
{
    uint8_t changed = 0;
    // The edits still set changed to 1, but Cancel writes none of them back into cfg.
    RunDialog(dlg, cfg, 0, changed, [&] {
        Type(16, 2, "200");
        Click(1, 1);
        QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(changed, 1);
    const TADCCfg before = VariedConfig();
    EXPECT_EQ(cfg.Steps, before.Steps);
    EXPECT_EQ(cfg.UseMeasureStep, before.UseMeasureStep);
}

TEST(AdcDialogCaption, CaptionArrivesAsWindows1251)
{
    // The byte string and nullptr are converted by the static member, so no dialog is needed.
    EXPECT_EQ(TfADCCfgSet::CaptionFromCp1251("\xD2\xD1 3-\xF5 \xEF\xF0\xEE\xE2."), "ТС 3-х пров.");
    EXPECT_EQ(TfADCCfgSet::CaptionFromCp1251(nullptr), "");
    // The byte Windows-1251 leaves undefined, as Windows converts it.
    EXPECT_EQ(TfADCCfgSet::CaptionFromCp1251("a\x98"), "a" + QString(QChar(0x98)));
}

// ---- clear ----------------------------------------------------------------------------

TEST_F(AdcDialogTest, ClearResetsByMode)
{
    // Modes 1..3 keep which steps are used and how they are wired, and zero the rest.
    const auto keepsWiring = [](const TADCCfg& before, const TADCCfg& after) {
        // The used-step flags must match, as must each step's channel, resistor, current and
        // voltage codes and all five switch flags. The value fields must be zero.
        EXPECT_EQ(after.UseMeasureStep, before.UseMeasureStep);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const auto& b = before.Steps[i];
            const auto& a = after.Steps[i];
            EXPECT_EQ(a.MeasureChannel, b.MeasureChannel);
            EXPECT_EQ(a.SupportingResistor, b.SupportingResistor);
            EXPECT_EQ(a.ValuePolarityCurrent, b.ValuePolarityCurrent);
            EXPECT_EQ(a.VoltageChannel, b.VoltageChannel);
            for (auto f : {AdcField::UnsetADC, AdcField::AutoCalibrationADC, AdcField::UnsetFilter,
                           AdcField::InputBuffer, AdcField::StateCurrent})
                EXPECT_EQ(a[f], b[f]);
            EXPECT_EQ(a.GainFactor, 0);
            EXPECT_EQ(a.FilterFrequency, 0);
            EXPECT_EQ(a.PauseBeforeMeasure, 0);
            EXPECT_EQ(a.AmountMeasurements, 0);
            EXPECT_EQ(a.AmountAverage, 0);
        }
    };
    struct Case {
        uint8_t mode;
        std::function<void(const TADCCfg& before, TADCCfg& after)> check;
    };
    const Case cases[] = {
        {0, [](const TADCCfg&, TADCCfg& after) {
             TADCCfg zero;
             for (auto& s : zero.Steps)
                 s = kord4::TADCStep{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
             EXPECT_EQ(after.Steps, zero.Steps);
             EXPECT_EQ(after.UseMeasureStep, (std::array<uint8_t, 6>{1, 1, 1, 1, 1, 1}));
             EXPECT_EQ(after.GetPack(),
                       "|1|1|1|1|1|1|6|6|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0"
                       "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|6|0|");
         }},
        {1, keepsWiring},
        {2, keepsWiring},
        {3, keepsWiring},
        {4, [](const TADCCfg& before, TADCCfg& after) { EXPECT_EQ(after.Steps, before.Steps); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        cfg = VariedConfig();
        const TADCCfg before = cfg;
        Show(c.mode);
        // The tool button is tried with the question refused, then the menu item with it accepted,
        // so both actions and both answers are covered.
        confirmAnswer = false;
        dlg.tbClear->trigger();
        EXPECT_EQ(cfg.Steps, before.Steps) << "refusing the question changes nothing";
        confirmAnswer = true;
        dlg.miClear->trigger();
        c.check(before, cfg);
        EXPECT_EQ(dlg.Changed(), c.mode <= 3 ? 1 : 0);
        // The grid must show the cleared value at once: step 0's average in row 16.
        EXPECT_EQ(Text(16, 1), QString::number(cfg.Steps[0].AmountAverage)) << "grid refreshed";
        dlg.hide();
    }
}

// ---- files ----------------------------------------------------------------------------

TEST_F(AdcDialogTest, SavedFileLoadsBackToTheSamePack)
{
    Show(0);
    // The save goes to the path the chooser returns. The chooser is offered the application's
    // folder and the ";;"-separated filter.
    chosenFile = dir.filePath("rtd.adc");
    dlg.tbSave->trigger();
    EXPECT_EQ(askedFolder, QCoreApplication::applicationDirPath());
    EXPECT_EQ(askedFilter, "Конфигурация АЦП (*.adc);;Все файлы (*.*)");
    const std::string pack = cfg.GetPack();
    QFile f(chosenFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The new file holds exactly the section line, then the key with the pack, each ended by CRLF.
    // Saving leaves Changed at 0.
    EXPECT_EQ(f.readAll().toStdString(), "[KORD ADC Configuration]\r\nADCCfg=" + pack + "\r\n");
    EXPECT_EQ(dlg.Changed(), 0);

    cfg = TADCCfg{};
    // Prepare rebinds the dialog to the wiped configuration. The load then reads the same chosen
    // path back into it.
    dlg.Prepare(cfg, "", 0);
    dlg.miLoad->trigger();
    EXPECT_EQ(cfg.GetPack(), pack);
    // Step 0's MeasureChannel 3 shows as "4", which proves the grid was refreshed from the loaded
    // pack.
    EXPECT_EQ(Text(3, 1), "4");
    EXPECT_EQ(dlg.Changed(), 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(AdcDialogTest, CancelledFileDialogDoesNothing)
{
    Show(0);
    // An empty path acts as a cancelled chooser: no file is made, nothing changes and nothing is
    // reported.
    chosenFile.clear();
    dlg.miSave->trigger();
    dlg.tbLoad->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(dlg.Changed(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(AdcDialogTest, FileThatIsNoPackLeavesTheConfigurationAndSaysSo)
{
    const std::string good = VariedConfig().GetPack();
    std::string badSum = good;
    badSum.replace(badSum.size() - 3, 2, "99");  // "...|<sum lo>|<sum hi>|" -> wrong high byte
    // The varied configuration measures steps 0, 1, 3 and 5: "|1|1|0|1|0|1|4|…".
    ASSERT_EQ(good.substr(0, 15), "|1|1|0|1|0|1|4|");
    // Returns a copy of the pack with one character replaced. For example, index 5 is step 2's
    // flag and index 13 is the used-step count.
    const auto changed = [](std::string pack, size_t at, char to) {
        pack[at] = to;
        return pack;
    };
    // The pack is built with a 254 average and then has its text changed to 255, so only the
    // reading of that token can refuse it.
    TADCCfg averaging254 = VariedConfig();
    averaging254.Steps[0].AmountAverage = 254;
    std::string kept = averaging254.GetPack();
    kept.replace(kept.find("|254|"), 5, "|255|");
    // Wraps a pack in the section line and the key, ended by CRLF unless another ending is given.
    const auto file = [](const std::string& pack, const char* end = "\r\n") {
        return QByteArray("[KORD ADC Configuration]\r\nADCCfg=") + QByteArray::fromStdString(pack) + end;
    };
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"no key", QByteArray("[KORD ADC Configuration]\r\nOther=1\r\n")},
        {"cut off", QByteArray("[KORD ADC Configuration]\r\nADCCfg=") + QByteArray::fromStdString(good.substr(0, 60))},
        {"wrong checksum", QByteArray("[KORD ADC Configuration]\r\nADCCfg=") + QByteArray::fromStdString(badSum)},
        {"words", QByteArray("[KORD ADC Configuration]\r\nADCCfg=|a|b|\r\n")},
        // The step flags stand outside the checksum: a flag that disagrees with the
        // count beside it is damage.
        {"step 2's flag flipped from 0 to 1", file(changed(good, 5, '1'))},
        {"the step count flipped from 4 to 5", file(changed(good, 13, '5'))},
        // Damage a save would not give back: a flag that reads as used but is written
        // "1", a control byte after the last bar, a token that reads as "keep".
        {"a flag 1 flipped to 5", file(changed(good, 1, '5'))},
        {"a byte after the last bar", file(good, "\x0C\r\n")},
        {"an averaging 254 flipped to 255", file(kept)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        cfg = TADCCfg{};
        const std::string before = cfg.GetPack();
        Show(0);
        // "no file" points at a name never written, so the failure to open must be reported like
        // any damage.
        const QString path = c.file ? WriteFile("bad.adc", *c.file) : dir.filePath("absent.adc");
        EXPECT_FALSE(dlg.LoadFromFile(path));
        EXPECT_EQ(cfg.GetPack(), before);
        // The wiped configuration's channel shows as "1". It must still show "1" after the refused
        // load.
        EXPECT_EQ(Text(3, 1), "1");
        EXPECT_EQ(dlg.Changed(), 0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].contains("не содержит конфигурации АЦП")) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(path));
        dlg.hide();
    }
}

// A pack holds whole numbers only: a token spelt as a number no reading can give
// ("nan", "inf", "1e400"), or as a real at all ("1e-400", "6.0"), is damage wherever
// it stands (a step flag, the used-step count, a block byte), refused with the
// configuration as it was. It was so before; the row shows the rule holds here too.
TEST_F(AdcDialogTest, ATokenThatIsNoWholeNumberRefusesTheFile)
{
    const std::string good = VariedConfig().GetPack();
    // The token at a position: 0 the first step flag, 6 the used-step count, 10 a
    // byte of the block.
    const auto spoiled = [&](int token, const char* text) {
        // Walks to the token-th bar-separated token. Tokens of one character start at 2k + 1, so
        // token 6 starts at index 13, the used-step count.
        size_t from = 1;
        for (int i = 0; i < token; ++i)
            from = good.find('|', from) + 1;
        std::string pack = good;
        // Only the token's own characters are replaced; the bars around it stay.
        pack.replace(from, good.find('|', from) - from, text);
        return QByteArray("[KORD ADC Configuration]\r\nADCCfg=") + QByteArray::fromStdString(pack) + "\r\n";
    };
    // Every spelling is tried at a step flag, at the used-step count and at a block byte.
    for (const int token : {0, 6, 10}) {
        for (const char* text : {"nan", "inf", "1e400", "-inf", "INFINITY", "-1e400", "1e-400", "6.0", "1e0"}) {
            SCOPED_TRACE(std::to_string(token) + ": " + text);
            reports.clear();
            cfg = TADCCfg{};
            const std::string before = cfg.GetPack();
            Show(0);
            const QString path = WriteFile("number.adc", spoiled(token, text));
            EXPECT_FALSE(dlg.LoadFromFile(path));
            EXPECT_EQ(cfg.GetPack(), before);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_TRUE(reports[0].contains("Файл не содержит конфигурации АЦП")) << reports[0].toStdString();
            dlg.hide();
        }
    }
}

// Files with more or other lines than the dialog writes: a file that still holds
// its pack whole loads it, and a save into it gives back every line as it stood; one
// whose key or section no longer reads is refused and told, and a save into it
// writes the pack beside its lines, which stay.
TEST_F(AdcDialogTest, AFileWithOtherLinesKeepsThemThroughALoadAndASave)
{
    const TADCCfg held = VariedConfig();
    const std::string pack = TADCCfg(held).GetPack();
    const std::string section = "[KORD ADC Configuration]\r\n";
    const std::string key = "ADCCfg=" + pack + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    // The first five files still hold the section and key whole, so they load. The last three
    // break the key or the section and must be refused.
    const Case cases[] = {
        {"a note, another section, a stray line",
         "; stand 2\r\n" + section + key + "Operator=Petrov\r\n[Other]\r\nx=1\r\nstray\r\n", true},
        {"the key doubled", section + key + key, true},
        {"the section doubled", section + section + key, true},
        {"the key in other letter case", section + "ADCCFG=" + pack + "\r\n", true},
        {"LF line ends", "[KORD ADC Configuration]\nADCCfg=" + pack + "\n", true},
        {"a damaged key", section + "ADCCfe=" + pack + "\r\n", false},
        {"a damaged section header", "[KORD ADC Configuratiom]\r\n" + key, false},
        {"the = lost", section + "ADCCfg" + pack + "\r\n", false},
    };
    const QString path = dir.filePath("other.adc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("other.adc", QByteArray::fromStdString(c.bytes));
        cfg = TADCCfg{};
        const TADCCfg before = cfg;
        dlg.Prepare(cfg, "", 0);
        reports.clear();
        // The file is rewritten for each case before the load, so the save from the previous case
        // cannot leak in.
        ASSERT_EQ(dlg.LoadFromFile(path), c.loads);
        EXPECT_EQ(reports.size(), c.loads ? 0u : 1u);
        const TADCCfg& expected = c.loads ? held : before;
        EXPECT_TRUE(cfg.Steps == expected.Steps && cfg.UseMeasureStep == expected.UseMeasureStep);
        // A save follows every load, refused or not. When the file loaded, its lines must come
        // back unchanged; otherwise every old line must stay, with the pack added.
        ASSERT_TRUE(dlg.SaveToFile(path));
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const std::vector<std::string> lines = kord4::test::LineTexts(saved.readAll().toStdString());
        const std::vector<std::string> old = kord4::test::LineTexts(c.bytes);
        if (c.loads) {
            EXPECT_EQ(lines, old);
        } else {
            // Every old line in order, and the pack saved.
            size_t at = 0;
            for (const std::string& line : old) {
                while (at < lines.size() && lines[at] != line)
                    ++at;
                EXPECT_LT(at, lines.size()) << "lost: " << line;
                ++at;
            }
            EXPECT_NE(std::find(lines.begin(), lines.end(), "ADCCfg=" + cfg.GetPack()), lines.end());
        }
    }
}

// Seeded: an ADC configuration file as the dialog saves it, with a note above it,
// each copy with one damage (a flipped bit, a lost byte, a doubled line, a damaged
// section header, a line cut off with the rest). A copy either loads the very
// configuration the sound file holds, and a save into it gives back every line of
// it; or it is refused and told, the configuration as it was.
TEST_F(AdcDialogTest, ADamagedFileLoadsWhatItHeldAndGivesBackEveryLineOrIsRefused)
{
    using namespace kord4::test;
    // 40 copies per damage form. The seed is fixed, so every run damages the same bytes.
    constexpr int CopiesPerForm = 40;
    const TADCCfg held = VariedConfig();
    const std::string sound =
        Cp1251("; ТС, стенд 2") + "\r\n[KORD ADC Configuration]\r\nADCCfg=" + TADCCfg(held).GetPack() + "\r\n";
    const QString path = dir.filePath("damaged.adc");
    std::mt19937 rng(DamageSeed(46));
    // A summary only; each wrong copy has already failed an EXPECT below.
    std::map<std::string, int> wrong;  // copies loaded with another configuration or a line lost, by form
    for (const Damage form : AllDamages) {
        for (int k = 0; k < CopiesPerForm; ++k) {
            const DamagedCopy copy =
                Damaged(sound, form, rng, [](size_t, std::string_view line) { return line.front() == '['; });
            SCOPED_TRACE(copy.what);
            WriteFile("damaged.adc", QByteArray::fromStdString(copy.bytes));
            cfg = TADCCfg{};
            const TADCCfg before = cfg;
            dlg.Prepare(cfg, "", 0);
            reports.clear();
            bool right = true;
            // A loaded copy must give exactly the configuration the sound file held, report
            // nothing, and survive a save with all its lines as they stood.
            if (dlg.LoadFromFile(path)) {
                right = cfg.Steps == held.Steps && cfg.UseMeasureStep == held.UseMeasureStep;
                EXPECT_TRUE(right) << "loaded another configuration: " << cfg.GetPack();
                EXPECT_TRUE(reports.empty());
                EXPECT_TRUE(dlg.SaveToFile(path));
                QFile saved(path);
                EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
                const std::vector<std::string> lines = LineTexts(saved.readAll().toStdString());
                EXPECT_EQ(lines, LineTexts(copy.bytes));
                right = right && lines == LineTexts(copy.bytes);
            } else {
                EXPECT_EQ(reports.size(), 1u);
                EXPECT_TRUE(cfg.Steps == before.Steps && cfg.UseMeasureStep == before.UseMeasureStep);
            }
            if (!right)
                ++wrong[DamageName(form)];
        }
    }
    for (const auto& [form, copies] : wrong)
        std::cout << "copies loaded wrong or not given back: " << form << " - " << copies << " of " << CopiesPerForm << '\n';
}

// "Загрузить из файла..." and "Сохранить в файл..." given a named pipe or the zero
// device: refused at once with the file's name and the reason, the configuration and
// what stands at the name as they were. A wait on the pipe is released by a watchdog
// and an endless read meets a ceiling, so that such a fault fails the row.
TEST_F(AdcDialogTest, APathThatIsNoRegularFileIsRefusedAtOnce)
{
    enum class Kind { Pipe, Zero };
    const struct Case {
        const char* name;
        bool save;
        Kind kind;
    } cases[] = {
        {"load from a named pipe", false, Kind::Pipe},
        {"load from a link to /dev/zero", false, Kind::Zero},
        {"save into a named pipe", true, Kind::Pipe},
        // Made in the test's folder: a save that wrongly replaced it harms nothing else.
        {"save into a zero device", true, Kind::Zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const QString path = dir.filePath("special.adc");
        // encodeName gives the path's bytes for the POSIX calls and the test helpers.
        const std::string p = QFile::encodeName(path).toStdString();
        // Removes whatever the previous case left at the name, since mkfifo and symlink fail on an
        // existing path.
        QFile::remove(path);
        // A named pipe, a zero device node for saves, or a symbolic link to /dev/zero for loads.
        // errno explains a failure.
        const bool made = c.kind == Kind::Pipe ? kord4::test::MakePipe(p)
                          : c.save            ? kord4::test::MakeZeroDevice(p)
                                              : ::symlink("/dev/zero", p.c_str()) == 0;
        ASSERT_TRUE(made) << std::strerror(errno);
        // Checks that the special node still stands at the name after the command, so a save that
        // replaced it is caught.
        const auto stands = [&] {
            return c.kind == Kind::Pipe ? kord4::test::IsPipe(p)
                   : c.save            ? kord4::test::IsCharacterDevice(p)
                                       : QFileInfo(path).symLinkTarget() == "/dev/zero";
        };
        Show(0);
        const std::string before = cfg.GetPack();
        chosenFile = path;
        // Watches the pipe during the command. Released reports whether it had to open the pipe to
        // free a blocked open.
        kord4::test::PipeWatchdog watchdog({p});
        QElapsedTimer took;
        {
            // The ceiling covers only the command, from the trigger to the end of this block.
            const kord4::test::MemoryCeiling ceiling;
            took.start();
            (c.save ? dlg.tbSave : dlg.tbLoad)->trigger();
        }
        std::cout << c.name << ": " << static_cast<double>(took.nsecsElapsed()) / 1e6 << " ms to the message\n";
        watchdog.Stop();
        EXPECT_FALSE(watchdog.Released()) << "waited on the named pipe";
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].contains(path)) << reports[0].toStdString();
        // The message must name the path and end with the reason the file was refused.
        EXPECT_TRUE(reports[0].endsWith(QString::fromUtf8("\nПричина: это не обычный файл"))) << reports[0].toStdString();
        EXPECT_EQ(cfg.GetPack(), before);
        EXPECT_EQ(dlg.Changed(), 0);
        EXPECT_TRUE(stands()) << "replaced";
        dlg.hide();
    }
}

TEST_F(AdcDialogTest, UnwritableFileIsReportedNotThrown)
{
    Show(0);
    // The folder does not exist, so the open fails. The failure must come back as false and a
    // message, not as an exception.
    EXPECT_FALSE(dlg.SaveToFile(dir.filePath("no/such/folder/x.adc")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].startsWith("Не удалось записать конфигурацию АЦП"));
    // The reason in Russian, whatever the locale.
    EXPECT_TRUE(reports[0].endsWith(QString::fromUtf8("\nПричина: папка не найдена"))) << reports[0].toStdString();
}

TEST_F(AdcDialogTest, SaveKeepsTheRestOfAnExistingFile)
{
    // The file holds a note line, the section and an old key.
    const QString path = WriteFile("x.adc", "; lab copy\r\n[KORD ADC Configuration]\r\nADCCfg=|old|\r\n");
    Show(0);
    ASSERT_TRUE(dlg.SaveToFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The save replaces only the key's value; the note and the section stay as they were.
    EXPECT_EQ(f.readAll().toStdString(),
              "; lab copy\r\n[KORD ADC Configuration]\r\nADCCfg=" + cfg.GetPack() + "\r\n");
}

// ---- texts and picture ----------------------------------------------------------------

TEST_F(AdcDialogTest, MenusToolBarAndButtonsCarryTheirTexts)
{
    EXPECT_EQ(dlg.miFile->title(), "Файл");
    EXPECT_EQ(dlg.miHelp->title(), "Помощь");
    EXPECT_EQ(dlg.miSave->text(), "Сохранить в файл...");
    EXPECT_EQ(dlg.miLoad->text(), "Загрузить из файла...");
    EXPECT_EQ(dlg.miClear->text(), "Очистить");
    EXPECT_EQ(dlg.miExit->text(), "Выход");
    // Alt+X is the same shortcut the closing test presses.
    EXPECT_EQ(dlg.miExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_EQ(dlg.miHints->text(), "Подсказки");
    EXPECT_TRUE(dlg.miHints->isCheckable());
    EXPECT_EQ(dlg.tbSave->toolTip(), "Сохранить в файл...");
    EXPECT_EQ(dlg.tbLoad->toolTip(), "Загрузить из файла...");
    EXPECT_EQ(dlg.tbClear->toolTip(), "Очистить");
    EXPECT_EQ(dlg.btnOk->text(), "Ok");
    EXPECT_EQ(dlg.btnCancel->text(), "Отмена");
    const QStringList captions = {"Исп. для измерения", "Измеряемое напряжение", "Номер канала КОРД",
        "Сброс АЦП", "Самокалибровка АЦП", "Сброс фильтра АЦП", "Входной ОУ", "Ток (вкл/выкл)",
        "Коэф. усиления", "Частота фильтра", "Значение тока", "Полярность тока", "Опорный резистор",
        "Пауза перед изм., x5ms", "Пропущенных измерений", "Число усреднений"};
    // Rows 1 to 16 carry these captions in order; the header row's caption cell is blank.
    for (int r = 1; r <= 16; ++r)
        EXPECT_EQ(Text(r, 0), captions[r - 1]);
    EXPECT_EQ(Text(0, 0), "");
    // This is the bar-separated form, while the save test shows the chooser being handed the Qt
    // ";;" form.
    EXPECT_EQ(TfADCCfgSet::FileFilter, "Конфигурация АЦП (*.adc)|*.adc|Все файлы (*.*)|*.*");
}

TEST_F(AdcDialogTest, ScreenshotOfMode0)
{
    // Mode 0 with the varied configuration gives a grid with every colour of a used and an unused
    // step.
    cfg = VariedConfig();
    Show(0);
    EXPECT_EQ(dlg.windowTitle(), "Термосопротивления 2-х пров.");
    // The picture goes to the build tree's artifacts folder; mkpath creates it when it is missing.
    const QString folder = QString(KORD4_BINARY_DIR) + "/artifacts";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(dlg.grab().save(folder + "/adccfgset-mode0.png"));
}

}  // namespace

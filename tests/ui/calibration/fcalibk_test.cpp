// The current-cable dialog offscreen: its cable list against the settings file,
// writing a value, deleting cables (and refusing to), its own settings section, the
// refresh of the cable users at close, help and the ADC dialog, and its picture.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "calib_fixture.h"
#include "help.h"

namespace kord4::test {
namespace {

// Drives the current-cable calibration dialog from K() and checks what it shows and what it leaves
// in the settings file at state.SettingsPath(). The helpers read the grid from row 1 down (row 0
// holds the headers), list the entries of the cable chooser cb1 and tell whether a value cell is
// drawn bold. Delete right-clicks column 0 and triggers N1 only when that click made N1 visible.
// Bytes and SetBytes read and overwrite the whole file, so tests can compare exact bytes, and
// BreakSettingsFile makes the file unreadable and unwritable. Each test seeds cables with
// SetCableValues, calls Show, then acts; the tests expect close to rewrite the dialog's section
// and refresh the cable lists.
class CableDialogTest : public CalibTest {
protected:
    QStringList GridColumn(int col)
    {
        QStringList texts;
        // The loop starts at 1 to skip the header row. With no cables the grid still keeps one
        // empty data row, so this returns one empty string rather than an empty list.
        for (int r = 1; r < K().asgCalib->rowCount(); ++r)
            texts << K().asgCalib->text(r, col);
        return texts;
    }
    QStringList ComboItems()
    {
        QStringList items;
        for (int i = 0; i < K().cb1->count(); ++i)
            items << K().cb1->itemText(i);
        return items;
    }
    bool Bold(int row) { return K().asgCalib->cellLook(row, 1).font.bold(); }
    // Right click on a cell, then the delete item when it is offered.
    bool Delete(int row)
    {
        K().asgCalibRightClickCell(row, 0);
        // The tests expect N1 to be visible only after a right click on a data row that holds a
        // cable while no job runs. False therefore means no delete was offered for that row.
        if (!K().N1->isVisible())
            return false;
        K().N1->trigger();
        return true;
    }
    std::string Bytes() const
    {
        QFile f(state.SettingsPath());
        // When the file cannot be opened, for example after BreakSettingsFile, this returns the
        // marker "<missing>" instead of failing.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
    }
    void SetBytes(const std::string& bytes)
    {
        QFile f(state.SettingsPath());
        // Truncate lets shorter bytes replace the file without leaving a tail of the old content.
        // The ASSERT returns only from this helper, not from the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // The settings file replaced by a folder of its name: it can be neither read nor written.
    void BreakSettingsFile()
    {
        QFile::remove(state.SettingsPath());
        // The remove must come first: mkpath cannot make a folder where a file of that name still
        // stands.
        ASSERT_TRUE(QDir().mkpath(state.SettingsPath()));
    }
};

TEST_F(CableDialogTest, ShowingListsTheCablesWithTheirStoredValues)
{
    // The cables are seeded out of order and with one non-number value. The dialog lists them
    // sorted, so 04 lands in the last row.
    SetCableValues({{"04", "0.25"}, {"01", "0.5"}, {"02", "не число"}});
    TfrmCalibK& k = K();
    Show(k);

    EXPECT_EQ(k.CableNumbers, QStringList({"01", "02", "04"}));
    EXPECT_EQ(ComboItems(), QStringList({U8("Токовый кабель № 01"), U8("Токовый кабель № 02"),
                                         U8("Токовый кабель № 04")}));
    EXPECT_EQ(GridColumn(0), QStringList({U8("№ 01"), U8("№ 02"), U8("№ 04")}));
    // A value that is no number shows as 0.
    EXPECT_EQ(GridColumn(1), QStringList({"0.50000", "0.00000", "0.25000"}));
    EXPECT_EQ(k.asgCalib->text(0, 0), U8("Токовый кабель"));
    EXPECT_EQ(k.asgCalib->text(0, 1), U8("Значение"));
    EXPECT_EQ(k.cb1->currentIndex(), 0);
    // Only the row of the chosen cable is bold: cb1 index 0 maps to grid row 1.
    EXPECT_TRUE(Bold(1));
    EXPECT_FALSE(Bold(2));
    // The trailing spaces are part of every status text the dialog sets.
    EXPECT_EQ(k.spCalib->text(), U8("Чтение параметров завершено   "));
    EXPECT_EQ(k.edit2->text(), "0");
    EXPECT_TRUE(k.edit2->isReadOnly());
    EXPECT_FALSE(k.btnWrite->isEnabled());
    // cb3 offers four resistor choices and cb2 offers eight.
    EXPECT_EQ(k.cb3->itemText(0), U8("№ 1 (15 Ом)"));
    EXPECT_EQ(k.cb3->count(), 4);
    EXPECT_EQ(k.cb2->count(), 8);
    EXPECT_EQ(k.asgCalibGetAlignment(2, 0), Qt::AlignCenter);
    EXPECT_EQ(k.windowTitle(), U8("Калибровка токовых кабелей"));
}

TEST_F(CableDialogTest, TheStoredStateSelectsTheCableAndTheAverage)
{
    struct Case {
        const char* active;
        int selected;
    };
    // CurrentCableActive is read as a cb1 index. With three cables, "2" selects the third cable,
    // in grid row 3. "3" and "7" fall past the end, "-1" falls below it and "x" is not a number;
    // each of these falls back to index 0.
    const Case cases[] = {{"2", 2}, {"3", 0}, {"7", 0}, {"-1", 0}, {"x", 0}};
    SetCableValues({{"01", "0.5"}, {"02", "0.6"}, {"04", "0.25"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        {
            IniFile ini(state.SettingsPath().toStdString());
            ini.WriteString(CalibCableSection, "CurrentCableActive", c.active);
            // Average is read into spin2 on every showing, whatever the active value is.
            ini.WriteString(CalibCableSection, "Average", "7");
            ini.UpdateFile();
        }
        TfrmCalibK& k = K();
        Show(k);
        EXPECT_EQ(k.cb1->currentIndex(), c.selected);
        EXPECT_TRUE(Bold(c.selected + 1));
        EXPECT_EQ(k.spin2->value(), 7);
        // A clean showing leaves the section to be rewritten, the ADC untouched.
        EXPECT_TRUE(k.StateChanged);
        EXPECT_FALSE(k.AdcChanged);
        k.close();
    }
}

// The close rewrites the section with its two keys; every other line the section
// held stays (a key of its own given twice behind ";"), and a second showing and
// close writes the same bytes.
TEST_F(CableDialogTest, ACleanShowingRewritesItsSectionAtCloseAndKeepsWhatItDoesNotWrite)
{
    // Worked example: "Average=10.0" comes back as "Average=10" because the dialog writes spin2's
    // integer. When the section already holds Average a second time, that second copy is kept but
    // turned into a comment with ";".
    const struct Case {
        const char* name;
        const char* more;  // lines of the section after its two keys
        const char* kept;  // what the close writes after them
    } cases[] = {
        {"only its own keys", "", ""},
        {"a key it does not write", "Stale=1\r\n", "Stale=1\r\n"},
        {"a comment", "; shunt changed 12.03\r\n", "; shunt changed 12.03\r\n"},
        {"its own key given twice", "Average=7\r\n", ";Average=7\r\n"},
    };
    SetCableValues({{"01", "0.5"}, {"02", "0.6"}});
    // This is the file as SetCableValues wrote it. Each case appends its section behind these
    // bytes, so the comparison also proves the cable section is left byte for byte.
    const std::string cables = Bytes();
    const std::string header = std::string("\r\n[") + CalibCableSection + "]\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With two cables, CurrentCableActive=1 selects index 1 and is written back as 1.
        SetBytes(cables + header + "CurrentCableActive=1\r\nAverage=10.0\r\n" + c.more);
        TfrmCalibK& k = K();
        Show(k);
        EXPECT_TRUE(k.close());
        EXPECT_FALSE(k.isVisible());
        const std::string first = Bytes();
        EXPECT_EQ(first, cables + header + "CurrentCableActive=1\r\nAverage=10\r\n" + c.kept);
        Show(k);
        EXPECT_TRUE(k.close());
        // A second pass must not change the kept lines again; for example, ";Average=7" is not
        // commented out a second time.
        EXPECT_EQ(Bytes(), first) << "a second close";
    }
}

TEST_F(CableDialogTest, WithoutCablesItMeasuresButOffersNothingToWriteOrDelete)
{
    TfrmCalibK& k = K();
    Show(k);
    // Even without cables the grid keeps its header row plus one empty data row.
    ASSERT_EQ(k.asgCalib->rowCount(), 2);
    EXPECT_EQ(k.asgCalib->text(1, 0), "");
    EXPECT_EQ(k.cb1->count(), 0);
    EXPECT_FALSE(Delete(1));

    k.cb3->setCurrentIndex(1);
    // With these sums and resistor choice 1 the calibration yields 0.6, as the next check shows.
    m.SetSums({5, 1001, 1, 1, 0, 0});
    Calibrate(k);

    EXPECT_EQ(k.edit2->text(), "0.6");
    EXPECT_EQ(k.spCalib->text(), U8("Калибровка успешно завершена   "));
    // No cable, no key to write under.
    EXPECT_FALSE(k.btnWrite->isEnabled());
    // The button is forced on to prove that the write itself refuses without a chosen cable. No
    // job starts, and no cable section is created.
    k.btnWrite->setEnabled(true);
    k.btnWrite->click();
    EXPECT_FALSE(k.JobRunning());
    EXPECT_FALSE(IniFile(state.SettingsPath().toStdString()).SectionExists(CableSection));
}

TEST_F(CableDialogTest, WritingStoresTheShownValueAsARealOfTheInterface)
{
    struct Case {
        long double result;  // as a calibration leaves it in the result box
        const char* shown;
        const char* stored;  // the shown value rounded to a Real6, 15 digits
        const char* cell;
    };
    // The second case shows that the displayed text, not the full long double, is what gets
    // stored. 0.1234567 is shown as 0.12346, and 0.12346 is what becomes the Real6.
    const Case cases[] = {
        {0.6L, "0.6", "0.600000000000364", "0.60000"},
        {0.1234567L, "0.12346", "0.123460000000023", "0.12346"},
    };
    SetCableValues({{"01", "0.5"}, {"04", "0.25"}});
    TfrmCalibK& k = K();
    Show(k);
    // Cables sort as 01, 04, so index 1 is cable 04 in grid row 2.
    k.cb1->setCurrentIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        k.edit2->SetValue(c.result);
        EXPECT_EQ(k.edit2->text(), c.shown);
        // No calibration has run here, so the button is switched on by hand before each Write.
        k.btnWrite->setEnabled(true);

        Write(k);

        EXPECT_EQ(k.spCalib->text(), U8("Параметр успешно сохранен   "));
        EXPECT_EQ(SettingsValue(CableSection, "04"), c.stored);
        EXPECT_EQ(SettingsValue(CableSection, "01"), "0.5");
        EXPECT_EQ(k.asgCalib->text(2, 1), c.cell);
        EXPECT_TRUE(k.btnWrite->isEnabled());
    }

    // A file that cannot be written leaves the grid as it was.
    BreakSettingsFile();
    k.edit2->SetValue(0.7L);
    Write(k);
    EXPECT_EQ(k.spCalib->text(), U8("Параметр не сохранен, ошибка!   "));
    // The cell keeps 0.12346, the value of the last successful write.
    EXPECT_EQ(k.asgCalib->text(2, 1), "0.12346");
}

TEST_F(CableDialogTest, AValueNotAboveZeroIsNotWritten)
{
    SetCableValues({{"01", "0.5"}});
    TfrmCalibK& k = K();
    Show(k);
    // No signal on the cable: the calibration gives 0.
    m.SetSums({1, 1001, 1, 1, 0, 0});
    Calibrate(k);
    EXPECT_EQ(k.edit2->text(), "0");
    // The button is on, so the refusal that follows comes from the value check, not from a
    // disabled button.
    ASSERT_TRUE(k.btnWrite->isEnabled());

    k.btnWrite->click();

    EXPECT_FALSE(k.JobRunning());
    EXPECT_EQ(k.spCalib->text(), U8("Параметр не записан: недопустимое значение   "));
    EXPECT_EQ(SettingsValue(CableSection, "01"), "0.5");
}

TEST_F(CableDialogTest, AFileThatCannotBeReadIsReported)
{
    SetCableValues({{"01", "0.5"}});
    BreakSettingsFile();
    TfrmCalibK& k = K();
    Show(k);
    // A read error leaves the value cell empty rather than showing 0.
    EXPECT_EQ(k.spCalib->text(), U8("Чтение параметров прервано, ошибка!   "));
    EXPECT_EQ(k.asgCalib->text(1, 1), "");
}

TEST_F(CableDialogTest, DeletingCables)
{
    SetCableValues({{"01", "0.5"}, {"02", "0.6"}, {"04", "0.25"}});
    TfrmCalibK& k = K();
    Show(k);
    // Cable 04 is chosen first so the test can show that deleting another cable still resets the
    // choice to index 0 and disables writing.
    k.cb1->setCurrentIndex(2);

    // Only a data row with a cable offers the item.
    k.asgCalibRightClickCell(0, 0);
    EXPECT_FALSE(k.N1->isVisible());
    // Any column of a data row offers the item. PopupCableRow records which row N1 will act on.
    k.asgCalibRightClickCell(2, 1);
    ASSERT_TRUE(k.N1->isVisible());
    EXPECT_EQ(k.N1->text(), U8("Удалить токовый кабель № 02"));
    EXPECT_EQ(k.PopupCableRow, 2);
    k.N1->trigger();

    EXPECT_EQ(k.spCalib->text(), U8("Параметр удален   "));
    EXPECT_EQ(SettingsValue(CableSection, "02"), "<none>");
    EXPECT_EQ(k.CableNumbers, QStringList({"01", "04"}));
    EXPECT_EQ(GridColumn(0), QStringList({U8("№ 01"), U8("№ 04")}));
    EXPECT_EQ(GridColumn(1), QStringList({"0.50000", "0.25000"}));
    EXPECT_EQ(ComboItems(), QStringList({U8("Токовый кабель № 01"), U8("Токовый кабель № 04")}));
    // Deleting a cable also rebuilds the shared lists in state.lists, both the short labels and
    // the titles.
    EXPECT_EQ(state.lists.CableItems, QStringList({U8("каб. 01"), U8("каб. 04")}));
    EXPECT_EQ(state.lists.CableTitleItems,
              QStringList({U8("токовый кабель № 01"), U8("токовый кабель № 04")}));
    EXPECT_EQ(k.cb1->currentIndex(), 0);
    EXPECT_TRUE(Bold(1));
    EXPECT_FALSE(k.btnWrite->isEnabled());

    // The last cable leaves its row, emptied.
    ASSERT_TRUE(Delete(1));
    ASSERT_TRUE(Delete(1));
    EXPECT_EQ(k.asgCalib->rowCount(), 2);
    EXPECT_EQ(GridColumn(0), QStringList({""}));
    EXPECT_EQ(GridColumn(1), QStringList({""}));
    EXPECT_EQ(k.cb1->count(), 0);
    EXPECT_FALSE(Delete(1));
    EXPECT_FALSE(IniFile(state.SettingsPath().toStdString()).ValueExists(CableSection, "01"));

    // A file that cannot be written keeps the cable everywhere.
    EXPECT_TRUE(k.close());
    SetCableValues({{"01", "0.5"}});
    Show(k);
    BreakSettingsFile();
    ASSERT_TRUE(Delete(1));
    EXPECT_EQ(k.spCalib->text(), U8("Параметр не удален, ошибка!   "));
    EXPECT_EQ(k.CableNumbers, QStringList({"01"}));
    EXPECT_EQ(k.cb1->count(), 1);
}

TEST_F(CableDialogTest, ACableInUseOrAJobRunningKeepsTheCable)
{
    struct Case {
        const char* what;
        std::function<void()> use;
        bool kept;
    };
    // Per these cases, a kind-6 channel naming the cable keeps it. So does the cable column of a
    // kind-6 row alone, or a unified-output thermometer, directly or through a bound channel. A
    // resistance thermometer or a kind-7 channel naming it does not keep it.
    const Case cases[] = {
        {"a current channel", [this] {
             TChan& c = m.Channel(3);
             c.kind = 6;
             c.cable = "02";
         }, true},
        {"a current channel's table row", [this] {
             m.Channel(5).kind = 6;
             m.Chan().setText(5, ColCable, U8("каб. 02"));
         }, true},
        {"a channel bound to a thermometer with a current output", [this] {
             TTerm& term = m.AddThermometer(U8("ЭТ-1"), TermUnified);
             term.cable = "01";
             TChan& c = m.Channel(7);
             c.termName = term.name;
             c.cable = "02";
         }, true},
        {"a thermometer with a current output", [this] {
             m.AddThermometer(U8("ЭТ-2"), TermUnified).cable = "02";
         }, true},
        {"a resistance thermometer that names the cable", [this] {
             m.AddThermometer(U8("ЭТС-3"), TermResistance).cable = "02";
         }, false},
        {"a voltage channel that names the cable", [this] {
             TChan& c = m.Channel(9);
             c.kind = 7;
             c.cable = "02";
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Channels, table cells and thermometers are cleared so that one case's use of 02 cannot
        // keep the cable in the next case.
        for (auto& chan : state.ChanList)
            chan->Clear();
        for (int r = 1; r <= ChanCount; ++r)
            m.Chan().setText(r, ColCable, QString());
        state.TermList.clear();
        state.clbTerm->clear();
        SetCableValues({{"01", "0.5"}, {"02", "0.6"}});
        c.use();
        TfrmCalibK& k = K();
        Show(k);

        // Grid row 2 holds cable 02.
        ASSERT_TRUE(Delete(2));

        // Comparing the stored text proves that a kept cable's value is untouched, not just
        // present.
        EXPECT_EQ(SettingsValue(CableSection, "02") == "0.6", c.kept);
        EXPECT_EQ(k.CableNumbers.contains("02"), c.kept);
        EXPECT_EQ(k.spCalib->text(), U8(c.kept ? "Параметр не удален: кабель используется   "
                                               : "Параметр удален   "));
        k.close();
    }

    // While a job runs the item is not offered, and the command does nothing.
    SetCableValues({{"01", "0.5"}, {"02", "0.6"}});
    TfrmCalibK& k = K();
    Show(k);
    m.SetSums({5, 1001, 1, 1, 0, 0});
    // The gate holds the calibration job mid-run, so the delete is tried while the job runs. The
    // queued Yes answers the prompt that starting the calibration raises.
    m.gate.Arm(0, 1);
    m.prompts.answers.push_back(QMessageBox::Yes);
    k.btnCalib->click();
    ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
    k.asgCalibRightClickCell(2, 0);
    EXPECT_FALSE(k.N1->isVisible());
    // The handler is called directly with a row set because the menu item is hidden; it must still
    // refuse.
    k.PopupCableRow = 2;
    k.N1Click();
    EXPECT_EQ(k.CableNumbers, QStringList({"01", "02"}));
    // Once released, the job finishes, and cable 02 must still be stored.
    m.gate.Release();
    ASSERT_TRUE(WaitForJob(k));
    EXPECT_EQ(SettingsValue(CableSection, "02"), "0.6");
}

TEST_F(CableDialogTest, ClosingRefreshesEveryUserOfTheCableLists)
{
    SetCableValues({{"01", "0.5"}, {"04", "0.25"}});
    // The thermometer page's cable chooser is seeded with the current titles, so its refresh at
    // close can be seen.
    state.term.cb02->clear();
    state.term.cb02->addItems(state.lists.CableTitleItems);
    TTerm& term = m.AddThermometer(U8("ЭТ-1"), TermUnified);
    term.cable = "04";
    state.clbTerm->setCurrentRow(0);
    TChan& chan = m.Channel(2);
    chan.kind = 6;
    chan.cable = "01";
    // ShowInGrid writes "каб. 01" into the channel table; the refresh must keep it.
    chan.ShowInGrid();

    TfrmCalibK& k = K();
    Show(k);
    // A cable added behind the dialog's back, as the new-cable dialog writes it.
    {
        IniFile ini(state.SettingsPath().toStdString());
        ini.WriteString(CableSection, "02", "0.00000");
        ini.UpdateFile();
    }
    // Close re-reads the cable section, so 02, written behind the dialog's back, joins every list
    // in sorted place.
    EXPECT_TRUE(k.close());

    const QStringList titles = {U8("токовый кабель № 01"), U8("токовый кабель № 02"),
                                U8("токовый кабель № 04")};
    EXPECT_EQ(state.lists.CableTitleItems, titles);
    QStringList chooser;
    for (int i = 0; i < state.term.cb02->count(); ++i)
        chooser << state.term.cb02->itemText(i);
    EXPECT_EQ(chooser, titles);
    // The selected thermometer is shown again with its own cable.
    EXPECT_EQ(state.term.cb02->currentText(), U8("токовый кабель № 04"));
    EXPECT_EQ(m.Chan().text(2, ColCable), U8("каб. 01"));
    EXPECT_EQ(chan.cable, "01");
}

TEST_F(CableDialogTest, HelpOpensItsTopic)
{
    TfrmCalibK& k = K();
    Show(k);
    k.btnHelp->click();
    // The help window is made on the first click.
    ASSERT_NE(k.Help(), nullptr);
    EXPECT_EQ(k.Help()->CurrentTopic(), "currentcalibration");
    EXPECT_TRUE(k.Help()->isVisible());
    // The topic must exist as a file on disk, not only as a name.
    EXPECT_TRUE(QFileInfo(k.Help()->TopicPath("currentcalibration")).isFile());
}

TEST_F(CableDialogTest, TheAdcDialogGetsTheChoicesAndGivesBackItsChanges)
{
    // The ADC button is shown only when the link reports the ADC menu as visible.
    m.link.adcMenuVisible = true;
    TfrmCalibK& k = K();
    Show(k);
    ASSERT_TRUE(k.btnSetADC->isVisible());
    k.spin1->setValue(5);
    k.cb3->setCurrentIndex(2);
    k.cb2->setCurrentIndex(6);
    // The library's dialog, closed as soon as it shows.
    QTimer closer;
    // The library's dialog is modal and would block the click, so the timer closes any modal
    // widget other than the dialog under test.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != &k)
            modal->close();
    });
    closer.start(20);
    k.btnSetADC->click();
    closer.stop();

    std::array<uint8_t, 6> steps{};
    AdcCfgHandle cfg = state.CalibAdcCfg[2];
    // Every step receives the same values. spin1 5 becomes channel 4, one less; cb3 index 2
    // becomes resistor 2; cb2 index 6 becomes 6.
    ASSERT_EQ(KORD_ADCCfg_GetMeasureChannel(cfg, steps.data(), 5), 0);
    EXPECT_EQ(steps, (std::array<uint8_t, 6>{4, 4, 4, 4, 4, 4}));
    ASSERT_EQ(KORD_ADCCfg_GetSupportingResistor(cfg, steps.data(), 5), 0);
    EXPECT_EQ(steps, (std::array<uint8_t, 6>{2, 2, 2, 2, 2, 2}));
    ASSERT_EQ(KORD_ADCCfg_GetValuePolarityCurrent(cfg, steps.data(), 5), 0);
    EXPECT_EQ(steps, (std::array<uint8_t, 6>{6, 6, 6, 6, 6, 6}));
}

TEST_F(CableDialogTest, ChoicesReachTheConfigurationKeepingThePolarity)
{
    TfrmCalibK& k = K();
    AdcCfgHandle cfg = state.CalibAdcCfg[2];
    // Steps 1 and 3 measure with the minus polarity (bit 3).
    const uint8_t polarity[6] = {0, 8 + 5, 0, 8 + 1, 0, 0};
    // cb2 index 3 sets the low bits of every step to 3 at close. Bit 3 survives where it was set,
    // so 8+5 becomes 8+3, and 0 becomes 3.
    ASSERT_EQ(KORD_ADCCfg_SetValuePolarityCurrent(cfg, polarity, 5), 0);
    Show(k);
    k.spin1->setValue(16);
    k.cb3->setCurrentIndex(1);
    k.cb2->setCurrentIndex(3);
    EXPECT_TRUE(k.AdcChanged);
    // The close pushes the changed choices into the configuration, because AdcChanged is set.
    EXPECT_TRUE(k.close());

    std::array<uint8_t, 6> steps{};
    ASSERT_EQ(KORD_ADCCfg_GetValuePolarityCurrent(cfg, steps.data(), 5), 0);
    EXPECT_EQ(steps, (std::array<uint8_t, 6>{3, 8 + 3, 3, 8 + 3, 3, 3}));
    ASSERT_EQ(KORD_ADCCfg_GetMeasureChannel(cfg, steps.data(), 5), 0);
    // spin1 16 is stored as channel 15, one less, as with 5 and 4 above.
    EXPECT_EQ(steps[5], 15);

    // The next showing takes them back from the configuration.
    k.spin1->setValue(1);
    k.cb3->setCurrentIndex(0);
    k.cb2->setCurrentIndex(0);
    // Show reads the choices back from the configuration, overriding the values set just before.
    Show(k);
    EXPECT_EQ(k.spin1->value(), 16);
    EXPECT_EQ(k.cb3->currentIndex(), 1);
    EXPECT_EQ(k.cb2->currentIndex(), 3);
}

TEST_F(CableDialogTest, Picture)
{
    SetCableValues({{"01", "0.5"}, {"02", "0.6"}, {"04", "0.25"}, {"07", "1.2"}});
    m.link.adcMenuVisible = true;
    TfrmCalibK& k = K();
    Show(k);
    k.cb1->setCurrentIndex(1);
    // cb1Change is called directly so the bold row follows the choice before the picture is taken.
    k.cb1Change(k.cb1);
    k.cb3->setCurrentIndex(1);
    k.spin2->setValue(4);
    m.SetSums({5, 1001, 1, 1, 0, 0});
    Calibrate(k);
    QCoreApplication::processEvents();  // pending layouts, before the picture
    const QString dir = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(k.grab().save(dir + "/calib-cable.png"));
}

}  // namespace
}  // namespace kord4::test

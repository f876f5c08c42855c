// The new-cable dialog offscreen over the current-cable dialog: the number it
// proposes, what it refuses, and everywhere the new cable appears.
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "calib_fixture.h"

namespace kord4::test {
namespace {

class CableAddTest : public CalibTest {
protected:
    // Stores the given cable numbers and values, then shows the calibration dialog that the
    // new-cable dialog works over.
    TfrmCalibK& Shown(std::initializer_list<std::pair<const char*, const char*>> cables)
    {
        SetCableValues(cables);
        TfrmCalibK& k = K();
        Show(k);
        return k;
    }
    // Opens the dialog (as "Новый токовый кабель" does, without its event loop).
    void Open()
    {
        cableAdd->show();
        QCoreApplication::processEvents();
    }
    // Types the number and presses OK.
    void Enter(const QString& number)
    {
        cableAdd->Edit1->setText(number);
        cableAdd->btnOk->click();
    }
    QStringList GridColumn(int col)
    {
        QStringList texts;
        // Starts at row 1 because row 0 is the grid's header.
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
};

TEST_F(CableAddTest, ProposesTheLowestFreeNumber)
{
    struct Case {
        std::vector<const char*> stored;
        QString proposed;
    };
    std::vector<const char*> all;
    // All numbers are pushed before any c_str pointer is taken, so growth of the vector cannot
    // invalidate the pointers held in `all`.
    static std::vector<std::string> numbers;
    numbers.clear();
    for (int n = 1; n <= 99; ++n)
        numbers.push_back(CableNumberText(n).toStdString());
    for (const std::string& n : numbers)
        all.push_back(n.c_str());
    // Numbers are stored with two digits but proposed without a leading zero. With 01, 02 and 04
    // stored, the lowest free number is 3. With all 99 taken, the edit is left empty.
    const Case cases[] = {
        {{"01", "02", "04"}, "3"},
        {{}, "1"},
        {{"02"}, "1"},
        // Every number taken: nothing to propose.
        {all, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed.toStdString());
        {
            IniFile ini(state.SettingsPath().toStdString());
            ini.EraseSection(CableSection);
            for (const char* key : c.stored)
                ini.WriteString(CableSection, key, "0.5");
            ini.UpdateFile();
            LoadCurrentCables(state);
        }
        TfrmCalibK& k = K();
        Show(k);
        Open();
        EXPECT_EQ(cableAdd->Edit1->text(), c.proposed);
        EXPECT_EQ(cableAdd->windowTitle(), U8("Номер токового кабеля"));
        cableAdd->btnCancel->click();
        EXPECT_FALSE(cableAdd->isVisible());
        // Closed so that the next case shows the dialog again on the newly loaded cables.
        k.close();
    }
}

TEST_F(CableAddTest, RefusesNoNumberAndAnExistingOne)
{
    struct Case {
        QString typed;
        const char* message;
    };
    // 0 counts as no number. "4" and "04" both match the stored 04, so typed numbers are compared
    // after padding to two digits.
    const Case cases[] = {
        {"", "Номер токового кабеля не задан!"},
        {"0", "Номер токового кабеля не задан!"},
        {"4", "Токовый кабель с таким номером уже существует!"},
        {"04", "Токовый кабель с таким номером уже существует!"},
    };
    TfrmCalibK& k = Shown({{"01", "0.5"}, {"04", "0.25"}});
    const QByteArray before = m.SettingsBytes();
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        m.prompts.messages.clear();
        Enter(c.typed);
        ASSERT_EQ(m.prompts.messages.size(), 1u);
        EXPECT_EQ(m.prompts.messages[0].caption, U8("Ошибка!"));
        EXPECT_EQ(m.prompts.messages[0].text, U8(c.message));
        // A refused number leaves the dialog open, and the stored cables and settings bytes stay
        // unchanged.
        EXPECT_TRUE(cableAdd->isVisible());
    }
    EXPECT_EQ(k.CableNumbers, QStringList({"01", "04"}));
    EXPECT_EQ(m.SettingsBytes(), before);

    // All 99 taken: OK without a number asks for one.
    cableAdd->btnCancel->click();
    k.close();
    {
        IniFile ini(state.SettingsPath().toStdString());
        for (int n = 1; n <= 99; ++n)
            ini.WriteString(CableSection, CableNumberText(n).toStdString(), "0.5");
        ini.UpdateFile();
        LoadCurrentCables(state);
    }
    Show(k);
    Open();
    m.prompts.messages.clear();
    // The proposed number is empty here, so OK alone gives the "not set" message.
    cableAdd->btnOk->click();
    ASSERT_EQ(m.prompts.messages.size(), 1u);
    EXPECT_EQ(m.prompts.messages[0].text, U8("Номер токового кабеля не задан!"));
    EXPECT_TRUE(cableAdd->isVisible());
}

TEST_F(CableAddTest, ANewCableTakesItsPlaceEverywhere)
{
    TfrmCalibK& k = Shown({{"01", "0.5"}, {"02", "0.6"}, {"04", "0.25"}});
    Open();
    Enter("3");

    EXPECT_FALSE(cableAdd->isVisible());
    // The new cable 3 goes into its sorted place between 02 and 04, not at the end.
    EXPECT_EQ(k.CableNumbers, QStringList({"01", "02", "03", "04"}));
    EXPECT_EQ(ComboItems(), QStringList({U8("Токовый кабель № 01"), U8("Токовый кабель № 02"),
                                         U8("Токовый кабель № 03"), U8("Токовый кабель № 04")}));
    // Index 2 is the new 03, so the combo selects the cable just added.
    EXPECT_EQ(k.cb1->currentIndex(), 2);
    EXPECT_EQ(GridColumn(0), QStringList({U8("№ 01"), U8("№ 02"), U8("№ 03"), U8("№ 04")}));
    EXPECT_EQ(GridColumn(1), QStringList({"0.50000", "0.60000", "0.00000", "0.25000"}));
    // Row 3 holds 03, and its new zero value is the one shown in bold.
    EXPECT_TRUE(k.asgCalib->cellLook(3, 1).font.bold());
    EXPECT_FALSE(k.asgCalib->cellLook(4, 1).font.bold());
    EXPECT_EQ(state.lists.CableItems,
              QStringList({U8("каб. 01"), U8("каб. 02"), U8("каб. 03"), U8("каб. 04")}));
    EXPECT_EQ(state.lists.CableTitleItems.at(2), U8("токовый кабель № 03"));
    EXPECT_EQ(SettingsValue(CableSection, "03"), "0.00000");
    EXPECT_EQ(k.spCalib->text(), U8("Был добавлен новый токовый кабель   "));
    EXPECT_FALSE(k.btnWrite->isEnabled());
    EXPECT_TRUE(k.edit2->isReadOnly());
    EXPECT_TRUE(k.StateChanged);

    // 5 becomes 05; a second 5 is refused.
    Open();
    Enter("5");
    EXPECT_EQ(SettingsValue(CableSection, "05"), "0.00000");
    EXPECT_EQ(k.CableNumbers.last(), "05");
    Open();
    m.prompts.messages.clear();
    Enter("5");
    ASSERT_EQ(m.prompts.messages.size(), 1u);
    EXPECT_EQ(m.prompts.messages[0].text, U8("Токовый кабель с таким номером уже существует!"));
    cableAdd->btnCancel->click();
}

TEST_F(CableAddTest, TheFirstCableFillsTheEmptyRow)
{
    TfrmCalibK& k = Shown({});
    // An empty table has the header and one empty row. The first cable fills that row instead of
    // adding one.
    ASSERT_EQ(k.asgCalib->rowCount(), 2);
    Open();
    Enter("12");
    EXPECT_EQ(k.asgCalib->rowCount(), 2);
    EXPECT_EQ(GridColumn(0), QStringList({U8("№ 12")}));
    EXPECT_EQ(GridColumn(1), QStringList({"0.00000"}));
    EXPECT_EQ(k.cb1->currentText(), U8("Токовый кабель № 12"));
    EXPECT_EQ(SettingsValue(CableSection, "12"), "0.00000");
}

TEST_F(CableAddTest, AFileThatCannotBeWrittenIsReportedAfterTheListsChanged)
{
    TfrmCalibK& k = Shown({{"01", "0.5"}});
    // A directory put at the settings path makes the write fail.
    QFile::remove(state.SettingsPath());
    ASSERT_TRUE(QDir().mkpath(state.SettingsPath()));
    Open();
    Enter("2");
    // The write error shows in spCalib, yet CableNumbers already holds 02 and the dialog has
    // closed.
    EXPECT_EQ(k.spCalib->text(), U8("Ошибка записи в файл   "));
    EXPECT_EQ(k.CableNumbers, QStringList({"01", "02"}));
    EXPECT_FALSE(cableAdd->isVisible());
}

TEST_F(CableAddTest, OpenedByTheNewCableButton)
{
    TfrmCalibK& k = Shown({{"01", "0.5"}});
    QString proposed;
    // The button runs the dialog's own event loop; the operator types 7 over the
    // proposed number and presses Enter.
    QTimer::singleShot(0, [&] {
        proposed = cableAdd->Edit1->text();
        QTest::keyClicks(cableAdd->Edit1, "7", Qt::NoModifier);
        QTest::keyClick(cableAdd->Edit1, Qt::Key_Return);
    });
    k.btnNew->click();
    // The result is 07, not 27, so the typed 7 replaced the proposed 2 in the edit.
    EXPECT_EQ(proposed, "2");
    EXPECT_EQ(k.CableNumbers, QStringList({"01", "07"}));
    EXPECT_EQ(SettingsValue(CableSection, "07"), "0.00000");
}

TEST_F(CableAddTest, Picture)
{
    Shown({{"01", "0.5"}, {"02", "0.6"}, {"04", "0.25"}});
    Open();
    QCoreApplication::processEvents();  // pending layouts, before the picture
    const QString dir = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(cableAdd->grab().save(dir + "/calib-cable-new.png"));
}

}  // namespace
}  // namespace kord4::test

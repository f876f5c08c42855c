// The vocabulary's pick lists, the current cables of the settings file, the list
// splitter and the rule for texts that may stand in a record.
#include <gtest/gtest.h>

#include <QFile>

#include "model_fixture.h"

namespace kord4 {
namespace {

using test::ModelTest;

TEST_F(ModelTest, CreateDataListsFillsTheFixedListsAndOnlyTheKindsHead)
{
    m.AddThermometer("A", TermResistance, true);
    // Builds only the fixed lists. The ticked thermometer A is not added here, so KindItems stays
    // at its eight fixed names.
    CreateDataLists(state);
    const DataLists& l = state.lists;
    EXPECT_EQ(l.KindItems.size(), 8);
    EXPECT_EQ(l.KindItems.first(), "-");
    EXPECT_EQ(l.CalibratorItems, QStringList{"-"});
    EXPECT_EQ(l.ResistanceNshItems.size(), 19);
    EXPECT_EQ(l.ThermocoupleNshItems.size(), 12);
    EXPECT_EQ(l.CurrentItems.last(), QString::fromUtf8("4.0 мА"));

    // After FreeDataLists the lists are empty, not reset to their fixed entries.
    FreeDataLists(state);
    EXPECT_TRUE(state.lists.KindItems.isEmpty());
    EXPECT_TRUE(state.lists.CurrentItems.isEmpty());
}

TEST_F(ModelTest, CheckedThermometersAndCalibratorsFollowTheFixedHead)
{
    m.AddThermometer("A", TermResistance, true);
    m.AddThermometer("B", TermResistance, false);
    m.AddThermometer(QString::fromUtf8("Эталон C"), TermThermocouple, true);
    // A second call must not append the names again; the lists are rebuilt from scratch.
    RebuildThermometerItems(state);
    RebuildThermometerItems(state);  // rebuilt, not appended to
    QStringList kinds;
    for (const char* k : ChannelKindNames)
        kinds << QString::fromUtf8(k);
    // The fixed head, then ticked thermometers in list order; the unticked B is left out.
    EXPECT_EQ(state.lists.KindItems, kinds + QStringList({"A", QString::fromUtf8("Эталон C")}));

    // The unticked calibrator is left out. A ticked one with an empty name is listed under the
    // text expected for its code 7; a user calibrator is listed under its own name.
    m.AddCalibrator("", 1, false);
    m.AddCalibrator("", 7, true);
    m.AddCalibrator("Мой", CalibratorUser, true);
    RebuildCalibratorItems(state);
    EXPECT_EQ(state.lists.CalibratorItems,
              (QStringList{"-", QString::fromUtf8("Нулевая точка"), QString::fromUtf8("Мой")}));
}

struct CableCase {
    const char* name;
    std::initializer_list<const char*> keys;  // in file order
    QStringList numbers;                      // in list order
};

TEST_F(ModelTest, CurrentCablesAreTheSortedKeysOfTheSettingsFile)
{
    const CableCase cases[] = {
        {"file order 10, 02, 01", {"10", "02", "01"}, {"01", "02", "10"}},
        {"case ignored", {"1b", "1A", "1a"}, {"1A", "1a", "1b"}},
        {"duplicates stay", {"03", "01", "03"}, {"01", "03", "03"}},
        {"no cables", {}, {}},
        // A second header of the section: its keys are read once, the first holds.
        {"the section twice", {"01", "02", "[Current Cable Values]", "02", "03"}, {"01", "02", "03"}},
    };
    for (const CableCase& c : cases) {
        // The settings file is then overwritten whole through QFile, so every case starts from
        // exactly its own body.
        IniFile ini(state.SettingsPath().toStdString());
        ini.EraseSection(CableSection);
        // Written by hand: WriteString would replace a duplicate key.
        std::string body = "[Current Cable Values]\r\n";
        for (const char* key : c.keys)
            body += key[0] == '[' ? std::string(key) + "\r\n" : std::string(key) + "=0.00000\r\n";
        QFile f(state.SettingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.data(), static_cast<qint64>(body.size()));
        f.close();

        // The keys come back sorted without regard to case, duplicates kept. Each key becomes a
        // short "каб. " item and a long title item at the same index.
        LoadCurrentCables(state);
        QStringList cables, titles;
        for (const QString& n : c.numbers) {
            cables << QString::fromUtf8("каб. ") + n;
            titles << QString::fromUtf8("токовый кабель № ") + n;
        }
        EXPECT_EQ(state.lists.CableItems, cables) << c.name;
        EXPECT_EQ(state.lists.CableTitleItems, titles) << c.name;
    }
}

TEST_F(ModelTest, NoSettingsFileGivesEmptyCableLists)
{
    m.SetCables({"01"});
    ASSERT_FALSE(state.lists.CableItems.isEmpty());
    // With the file gone, LoadCurrentCables empties lists that held a cable before rather than
    // keeping them.
    ASSERT_TRUE(QFile::remove(state.SettingsPath()));
    LoadCurrentCables(state);
    EXPECT_TRUE(state.lists.CableItems.isEmpty());
    EXPECT_TRUE(state.lists.CableTitleItems.isEmpty());
}

struct SplitCase {
    const char* text;
    QStringList parts;
};

TEST(SplitList, Cases)
{
    // One trailing ";" ends the last part and adds nothing. So ";" gives one empty part, "A;;B"
    // keeps its empty middle part and "" gives none.
    const SplitCase cases[] = {
        {"COM1;COM2;", {"COM1", "COM2"}},
        {"/dev/ttyS0", {"/dev/ttyS0"}},
        {"", {}},
        {"A;;B", {"A", "", "B"}},
        {";", {""}},
        {";A", {"", "A"}},
    };
    for (const SplitCase& c : cases) {
        // SplitList appends to the list it is given, so "kept" must stay in front of the parts.
        QStringList list{"kept"};
        SplitList(QString::fromUtf8(c.text), list);
        EXPECT_EQ(list, QStringList{"kept"} + c.parts) << c.text;
    }
}

struct RecordTextCase {
    const char* text;
    bool allowed;
};

TEST(IsRecordText, RefusesWhatWouldBreakOrChangeTheRecord)
{
    // "|" separates record fields and CR or LF would end the line. The other refusals are
    // characters outside Windows-1251.
    const RecordTextCase cases[] = {
        {"", true},
        {"Эталон ПТС-10 №123", true},
        {"a;b=c [x] \"q\" 1,5", true},  // ";" and "=" are safe inside a text field
        {"Ёё Її Ўў € ° ± №", true},     // all in Windows-1251
        {"a|b", false},
        {"a\rb", false},
        {"a\nb", false},
        {"R=100 Ω", false},
        {"ß", false},
        {"\xC2\x98", false},  // U+0098: the byte Windows-1251 leaves unused
        {"😀", false},
    };
    for (const RecordTextCase& c : cases)
        EXPECT_EQ(IsRecordText(QString::fromUtf8(c.text)), c.allowed) << c.text;
    EXPECT_FALSE(IsRecordText(QString(QChar(0xD800))));  // a lone surrogate
}

// The idle configuration is a pack the library takes as it stands (checksum
// included) and gives back unchanged.
TEST(DefaultAdcPack, IsAValidPackWithStepZeroOnly)
{
    AdcCfgHandle cfg = KORD_ADCCfg_Create();
    ASSERT_EQ(KORD_ADCCfg_SetPack(cfg, DefaultAdcPack), 0);
    char buf[KORD_TEXT_BUFFER_SIZE] = {};
    char* p = buf;
    ASSERT_EQ(KORD_ADCCfg_GetPack(cfg, &p), 0);
    EXPECT_STREQ(buf, DefaultAdcPack);
    uint8_t used[6] = {}, voltage[6] = {};
    KORD_ADCCfg_GetUseMeasureStep(cfg, used, 5);
    KORD_ADCCfg_GetVoltageChannel(cfg, voltage, 5);
    // Only step 0 is enabled.
    EXPECT_EQ(std::vector<uint8_t>(used, used + 6), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(voltage[0], 5);
    KORD_ADCCfg_Free(&cfg);
}

}  // namespace
}  // namespace kord4

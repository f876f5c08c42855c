// The ADC packs in the settings file: the order they are stored in, and how a load
// hands each key to its configuration, on real files and real configurations.
#include <gtest/gtest.h>

#include "func_adc_u.h"
#include "func_term_u.h"
#include "settings_fixture.h"

namespace kord4 {
namespace {

using test::ChannelOf;
using test::KeyValues;
using test::PackFor;
using test::SetChannel;
using test::SettingsTest;

// Turns a UTF-8 literal into a QString, for names holding Cyrillic.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr int Empty = -1;    // the key holds no pack
constexpr int Refused = -2;  // the key holds a pack whose checksum is wrong
constexpr int Before = 15;   // what every configuration measures before a load

// One key line: a pack measuring the channel, or an empty or broken one.
QString Line(const QString& key, int channel)
{
    // Empty leaves the value blank. Refused alters one field of the channel-1 pack so the library
    // rejects it. Any other number gives a valid pack measuring that channel.
    QString pack;
    if (channel == Refused) {
        pack = QString::fromStdString(PackFor(1));
        pack.replace("|30|0|", "|31|0|");
    } else if (channel != Empty) {
        pack = QString::fromStdString(PackFor(static_cast<uint8_t>(channel)));
    }
    return key + "=" + pack + "\r\n";
}

QString SectionText(const char* name, const std::vector<std::pair<const char*, int>>& keys)
{
    // A header line, then one key line per pair in the given order. Duplicates are kept, since the
    // text is built by hand.
    QString text = QString("[%1]\r\n").arg(name);
    for (const auto& [key, channel] : keys)
        text += Line(U(key), channel);
    return text;
}

// The nine and three shared packs, element i measuring channel i and 9 + i.
QString AllShared()
{
    // Each of the twelve shared configurations gets a pack measuring a distinct channel, so
    // ChannelOf tells which line each configuration took.
    return SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 0}, {"Thermoelement 2", 1}, {"Thermoelement 3", 2},
                    {"Thermoelement 4", 3}, {"Thermoelement 5", 4}, {"Thermoelement 6", 5},
                    {"Thermoelement 7", 6}, {"Thermoelement 8", 7}, {"Thermoelement 9", 8}})
           + SectionText(CalibrationAdcSection, {{"Calibration 1", 9}, {"Calibration 2", 10}, {"Calibration 3", 11}});
}

using Channels9 = std::array<int, 9>;
using Channels3 = std::array<int, 3>;
// Expected channels when every configuration received the pack of its own key.
constexpr Channels9 InOrder9 = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr Channels3 InOrder3 = {9, 10, 11};

struct LoadCase {
    const char* name;
    // Full text of the settings file for the case.
    QString file;
    // Thermometers added in this order before the load.
    QStringList thermometers;
    Channels9 shared;
    Channels3 calibration;
    std::vector<int> own;  // per thermometer
    // Expected return of LoadADCConfigs. Every case expecting true leaves no configuration at
    // Before, and every case expecting false leaves at least one.
    bool result;
};

TEST_F(SettingsTest, LoadHandsEachPackToTheConfigurationItsKeyNames)
{
    // Worked examples. "Thermoelemnt 3" names no element and stands third; no other key names
    // element 3, so it takes that pack. The calibration key "x" stands first, but "Calibration 1"
    // is named later, so its pack 14 is used nowhere. In "a key given twice", the second
    // "Thermoelement 3" line is dropped, and "Thermoelement 4", though fifth, still fills element
    // 4. Thermometer keys get no position rule: with key "X", thermometer A keeps Before.
    const LoadCase cases[] = {
        {"renamed keys in their order",
         SectionText(ThermoelementsAdcSection, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4},
                                            {"f", 5}, {"g", 6}, {"h", 7}, {"i", 8}})
             + SectionText(CalibrationAdcSection, {{"x", 9}, {"y", 10}, {"z", 11}}),
         {}, InOrder9, InOrder3, {}, true},
        // The keys say which element a pack is for: a doubled line is no pack of the
        // next element.
        {"keys in another order, each to the element it names",
         SectionText(ThermoelementsAdcSection, {{"Thermoelement 9", 8}, {"Thermoelement 8", 7}, {"Thermoelement 7", 6},
                                            {"Thermoelement 6", 5}, {"Thermoelement 5", 4}, {"Thermoelement 4", 3},
                                            {"Thermoelement 3", 2}, {"Thermoelement 2", 1}, {"Thermoelement 1", 0}})
             + SectionText(CalibrationAdcSection, {{"Calibration 3", 11}, {"Calibration 1", 9}, {"Calibration 2", 10}}),
         {}, InOrder9, InOrder3, {}, true},
        {"a key given twice: the first holds and the later keys keep their elements",
         SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 0}, {"Thermoelement 2", 1}, {"Thermoelement 3", 2},
                                            {"Thermoelement 3", 14}, {"Thermoelement 4", 3}, {"Thermoelement 5", 4},
                                            {"Thermoelement 6", 5}, {"Thermoelement 7", 6}, {"Thermoelement 8", 7},
                                            {"Thermoelement 9", 8}})
             + SectionText(CalibrationAdcSection, {{"Calibration 1", 9}, {"Calibration 1", 14}, {"Calibration 2", 10},
                                               {"Calibration 3", 11}}),
         {}, InOrder9, InOrder3, {}, true},
        {"a damaged key takes the element of its position that no key names",
         SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 0}, {"Thermoelement 2", 1}, {"Thermoelemnt 3", 2},
                                            {"Thermoelement 4", 3}, {"Thermoelement 5", 4}, {"Thermoelement 6", 5},
                                            {"Thermoelement 7", 6}, {"Thermoelement 8", 7}, {"Thermoelement 9", 8}})
             + SectionText(CalibrationAdcSection, {{"x", 14}, {"Calibration 1", 9}, {"Calibration 2", 10},
                                               {"Calibration 3", 11}}),
         {}, InOrder9, InOrder3, {}, true},
        {"eight keys: the ninth keeps its configuration",
         SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 0}, {"Thermoelement 2", 1},
                                            {"Thermoelement 3", 2}, {"Thermoelement 4", 3},
                                            {"Thermoelement 5", 4}, {"Thermoelement 6", 5},
                                            {"Thermoelement 7", 6}, {"Thermoelement 8", 7}})
             + SectionText(CalibrationAdcSection, {{"Calibration 1", 9}, {"Calibration 2", 10}}),
         {}, {0, 1, 2, 3, 4, 5, 6, 7, Before}, {9, 10, Before}, {}, false},
        {"an empty pack is refused and the rest stay in place",
         SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 0}, {"Thermoelement 2", 1},
                                            {"Thermoelement 3", 2}, {"Thermoelement 4", Empty},
                                            {"Thermoelement 5", 4}, {"Thermoelement 6", 5},
                                            {"Thermoelement 7", 6}, {"Thermoelement 8", 7},
                                            {"Thermoelement 9", 8}})
             + SectionText(CalibrationAdcSection, {{"Calibration 1", 9}, {"Calibration 2", 10},
                                               {"Calibration 3", 11}}),
         {}, {0, 1, 2, Before, 4, 5, 6, 7, 8}, InOrder3, {}, false},
        {"a pack the library refuses",
         SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 0}, {"Thermoelement 2", 1},
                                            {"Thermoelement 3", Refused}, {"Thermoelement 4", 3},
                                            {"Thermoelement 5", 4}, {"Thermoelement 6", 5},
                                            {"Thermoelement 7", 6}, {"Thermoelement 8", 7},
                                            {"Thermoelement 9", 8}})
             + SectionText(CalibrationAdcSection, {{"Calibration 1", 9}, {"Calibration 2", 10},
                                               {"Calibration 3", 11}}),
         {}, {0, 1, Before, 3, 4, 5, 6, 7, 8}, InOrder3, {}, false},
        {"no sections at all", "", {}, {Before, Before, Before, Before, Before, Before, Before,
                                        Before, Before},
         {Before, Before, Before}, {}, false},
        {"every thermometer its own pack",
         AllShared() + SectionText(ThermometersAdcSection, {{"A", 12}, {"B", 13}}),
         {"A", "B"}, InOrder9, InOrder3, {12, 13}, true},
        {"a thermometer without a key keeps its configuration; too few keys",
         AllShared() + SectionText(ThermometersAdcSection, {{"A", 12}, {"C", 13}}),
         {"A", "B", "C"}, InOrder9, InOrder3, {12, Before, 13}, false},
        {"a key that names no thermometer is skipped; a thermometer without a key keeps its configuration",
         AllShared() + SectionText(ThermometersAdcSection, {{"X", 12}, {"B", 13}}),
         {"A", "B"}, InOrder9, InOrder3, {Before, 13}, false},
        {"a thermometer finds its key wherever it stands",
         AllShared() + SectionText(ThermometersAdcSection, {{"X", 11}, {"Y", 12}, {"A", 13}}),
         {"A"}, InOrder9, InOrder3, {13}, true},
        {"a thermometer's key given twice: the first holds",
         AllShared() + SectionText(ThermometersAdcSection, {{"A", 12}, {"A", 14}, {"B", 13}}),
         {"A", "B"}, InOrder9, InOrder3, {12, 13}, true},
        {"a key in another letter case",
         AllShared() + SectionText(ThermometersAdcSection, {{"ЭТАЛОН 1", 12}, {"эталон 2", 13}}),
         {U("Эталон 2"), U("Эталон 1")}, InOrder9, InOrder3, {13, 12}, true},
        {"an empty thermometer pack is refused",
         AllShared() + SectionText(ThermometersAdcSection, {{"A", Empty}, {"B", 13}}),
         {"A", "B"}, InOrder9, InOrder3, {Before, 13}, false},
        {"names equal but for letter case, each at its own position",
         AllShared() + SectionText(ThermometersAdcSection, {{"Эталон", 12}, {"ЭТАЛОН", 13}}),
         {U("Эталон"), U("ЭТАЛОН")}, InOrder9, InOrder3, {12, 13}, true},
        // Such a name is no longer given; an older file may hold one, and its key reads
        // back without the blanks.
        {"a name with blanks at its ends",
         AllShared() + SectionText(ThermometersAdcSection, {{"Эталон", 12}}),
         {U(" Эталон ")}, InOrder9, InOrder3, {12}, true},
        // A section that stands twice is read once: of a key both hold, the first.
        {"a second shared section",
         SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 0}, {"Thermoelement 2", 1},
                                            {"Thermoelement 3", 2}, {"Thermoelement 4", 3},
                                            {"Thermoelement 5", 4}})
             + SectionText(CalibrationAdcSection, {{"Calibration 1", 9}, {"Calibration 2", 10},
                                               {"Calibration 3", 11}})
             + SectionText(ThermoelementsAdcSection, {{"Thermoelement 1", 14}, {"Thermoelement 2", 14},
                                                  {"Thermoelement 3", 14}, {"Thermoelement 4", 14},
                                                  {"Thermoelement 5", 14}, {"Thermoelement 6", 5},
                                                  {"Thermoelement 7", 6}, {"Thermoelement 8", 7},
                                                  {"Thermoelement 9", 8}}),
         {}, InOrder9, InOrder3, {}, true},
        {"a second thermometers' section",
         AllShared() + SectionText(ThermometersAdcSection, {{"A", 12}})
             + SectionText(ThermometersAdcSection, {{"A", 14}, {"B", 13}}),
         {"A", "B"}, InOrder9, InOrder3, {12, 13}, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both thermometer lists are emptied, so each case holds only its own thermometers.
        state.TermList.clear();
        state.clbTerm->clear();
        for (const QString& n : c.thermometers)
            m.AddThermometer(n, TermResistance, false);
        // Every configuration starts at channel 15, which no pack here measures, so one the load
        // leaves alone still reads 15.
        for (AdcCfgHandle h : state.AdcCfg)
            SetChannel(h, Before);
        for (AdcCfgHandle h : state.CalibAdcCfg)
            SetChannel(h, Before);
        for (const auto& t : state.TermList)
            SetChannel(t->adcCfg, Before);
        // The case's text becomes the settings file that LoadADCConfigs reads under
        // SettingsFileName.
        WriteSettings(c.file);

        EXPECT_EQ(LoadADCConfigs(state, SettingsFileName), c.result);

        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(ChannelOf(state.AdcCfg[i]), c.shared[i]) << "AdcCfg " << i;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(ChannelOf(state.CalibAdcCfg[i]), c.calibration[i]) << "CalibAdcCfg " << i;
        // Checked first, so the loop below never indexes past either list.
        ASSERT_EQ(state.TermList.size(), c.own.size());
        for (size_t i = 0; i < c.own.size(); ++i)
            EXPECT_EQ(ChannelOf(state.TermList[i]->adcCfg), c.own[i]) << "thermometer " << i;
    }
}

TEST_F(SettingsTest, SaveWritesTheSharedPacksThenOnePerThermometerInListOrder)
{
    // Each configuration measures a distinct channel: shared 0 to 8, calibration 9 to 11,
    // thermometers 12 to 14.
    for (uint8_t i = 0; i < 9; ++i)
        SetChannel(state.AdcCfg[i], i);
    for (uint8_t i = 0; i < 3; ++i)
        SetChannel(state.CalibAdcCfg[i], static_cast<uint8_t>(9 + i));
    // Added in the order B, ЭТАЛОН, A; the saved section keeps this order rather than sorting.
    SetChannel(m.AddThermometer("B", TermResistance).adcCfg, 12);
    SetChannel(m.AddThermometer(U("ЭТАЛОН"), TermThermocouple).adcCfg, 13);
    SetChannel(m.AddThermometer("A", TermUnified).adcCfg, 14);
    // The file already holds a Thermoelements section with a stale key, and a Program section.
    WriteSettings("[Thermoelements ADC Config]\r\nold=1\r\n[Program]\r\nAutoNew=0\r\n");

    EXPECT_TRUE(SaveADCConfigs(state, SettingsFileName));

    KeyValues shared;
    for (uint8_t i = 0; i < 9; ++i)
        shared.emplace_back("Thermoelement " + std::to_string(i + 1), PackFor(i));
    // The section holds just the nine new keys; the stale "old" line is gone.
    EXPECT_EQ(Section(ThermoelementsAdcSection), shared);
    EXPECT_EQ(Section(CalibrationAdcSection),
              (KeyValues{{"Calibration 1", PackFor(9)}, {"Calibration 2", PackFor(10)},
                         {"Calibration 3", PackFor(11)}}));
    EXPECT_EQ(Section(ThermometersAdcSection),
              (KeyValues{{"B", PackFor(12)}, {"ЭТАЛОН", PackFor(13)}, {"A", PackFor(14)}}));
    // The existing sections keep their places, with Program between them. The two new sections
    // follow at the end.
    EXPECT_EQ(IniFile(Path().toStdString()).ReadSections(),
              (std::vector<std::string>{ThermoelementsAdcSection, "Program", CalibrationAdcSection,
                                        ThermometersAdcSection}));

    // A thermometer whose pack cannot be had still has its line, empty.
    KORD_ADCCfg_Free(&state.TermList[1]->adcCfg);
    // The save reports failure, yet still writes the other thermometers' lines.
    EXPECT_FALSE(SaveADCConfigs(state, SettingsFileName));
    EXPECT_EQ(Section(ThermometersAdcSection),
              (KeyValues{{"B", PackFor(12)}, {"ЭТАЛОН", ""}, {"A", PackFor(14)}}));
}

// A name from an older file that cannot stand as a key as it is ("[" at its start
// would read back as a section, "=" would split the key) is written escaped: every
// thermometer keeps its own pack through any number of closes and starts, and the
// file keeps its size.
TEST_F(SettingsTest, NamesThatCannotStandAsKeysKeepTheirPacks)
{
    const struct {
        const char* name;
        std::vector<const char*> thermometers;
    } cases[] = {
        {"a name beginning with \"[\"", {"A", "[B", "C"}},
        {"a name holding \"=\"", {"A=1", "B"}},
        {"a name beginning with \";\" and one with \"%\"", {";B", "100%", "C"}},
        {"a name that is a section header", {"[Program]", "X"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.TermList.clear();
        state.clbTerm->clear();
        // Each case starts from an empty settings file.
        WriteSettings("");
        // Each thermometer's configuration measures its own channel from 12 up, in list order.
        uint8_t channel = 12;
        for (const char* name : c.thermometers)
            SetChannel(m.AddThermometer(U(name), TermResistance).adcCfg, channel++);
        ASSERT_TRUE(SaveADCConfigs(state, SettingsFileName));
        // The bytes of the first save, compared after each later save.
        const std::string first = Bytes();
        // Two rounds of load and save. Before each load every thermometer is set to Before, so a
        // correct channel afterwards can only come from its own line.
        for (int close = 0; close < 2; ++close) {
            for (const auto& t : state.TermList)
                SetChannel(t->adcCfg, Before);
            EXPECT_TRUE(LoadADCConfigs(state, SettingsFileName));
            for (size_t i = 0; i < state.TermList.size(); ++i)
                EXPECT_EQ(ChannelOf(state.TermList[i]->adcCfg), static_cast<int>(12 + i)) << c.thermometers[i];
            ASSERT_TRUE(SaveADCConfigs(state, SettingsFileName));
            EXPECT_EQ(Bytes(), first) << "a close rewrites the file as it was";
        }
        // A name such as "[Program]" creates no section of its own; only the three ADC sections
        // exist.
        EXPECT_EQ(IniFile(Path().toStdString()).ReadSections(),
                  (std::vector<std::string>{ThermoelementsAdcSection, CalibrationAdcSection, ThermometersAdcSection}));
    }
}

// Keys that earlier versions wrote as the names stood are still found.
TEST_F(SettingsTest, AnOlderFilesKeyIsFoundAsItStands)
{
    m.AddThermometer(U("T%41"), TermResistance);
    m.AddThermometer(U("TA"), TermResistance);
    WriteSettings(AllShared() + SectionText(ThermometersAdcSection, {{"T%41", 12}, {"TA", 13}}));
    // "T%41" and "TA" each receive the pack of their own line. The key "T%41" is matched to the
    // thermometer of exactly that name and is not taken as any other name.
    EXPECT_TRUE(LoadADCConfigs(state, SettingsFileName));
    EXPECT_EQ(ChannelOf(state.TermList[0]->adcCfg), 12);
    EXPECT_EQ(ChannelOf(state.TermList[1]->adcCfg), 13);
}

}  // namespace
}  // namespace kord4

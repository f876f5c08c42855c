// The settings file as a whole: a file as earlier versions wrote it, read and
// stored back; stores that land whole or not at all; packs that keep their places
// when one of them cannot be had; thermometers whose names differ only in letter
// case. The files a person should look at are kept under artifacts/lists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "func_adc_u.h"
#include "func_term_u.h"
#include "settings_fixture.h"

namespace kord4 {
namespace {

using test::ChannelOf;
using test::KeyValues;
using test::NewPack;
using test::PackFor;
using test::SetChannel;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class SettingsFileTest : public test::SettingsTest {
protected:
    // A first start: no settings file, both lists loaded, one thermometer added at 0
    // and one user calibrator at 7 without edits, element i of AdcCfg measuring
    // channel i, of CalibAdcCfg channel 9 + i, the thermometer's own channel 15; then
    // the three stores, the ADC one answering whether every pack was had.
    bool StoreFirstStart(bool withoutElement3)
    {
        EXPECT_FALSE(QFile::exists(Path()));
        LoadThermometers(state, SettingsFileName);
        LoadCalibrators(state, SettingsFileName);
        AddThermometer(state, 0);
        AddCalibrator(state, 7);
        for (uint8_t i = 0; i < 9; ++i)
            SetChannel(state.AdcCfg[i], i);
        for (uint8_t i = 0; i < 3; ++i)
            SetChannel(state.CalibAdcCfg[i], static_cast<uint8_t>(9 + i));
        SetChannel(state.TermList[0]->adcCfg, 15);
        if (withoutElement3)
            KORD_ADCCfg_Free(&state.AdcCfg[3]);
        EXPECT_TRUE(SaveThermometers(state, SettingsFileName));
        EXPECT_TRUE(SaveCalibrators(state, SettingsFileName));
        return SaveADCConfigs(state, SettingsFileName);
    }

    // The checked-in file in the settings folder.
    void PutOriginalFile()
    {
        original = test::ReadBytes(KORD4_TEST_DATA_DIR "/settings/kord4.ini");
        ASSERT_GT(original.size(), 1000u);
        test::WriteBytes(Path(), original);
    }

    std::string original;
};

TEST_F(SettingsFileTest, FirstStartStoresBothListsAndEveryPack)
{
    EXPECT_TRUE(StoreFirstStart(false));
    KeepAsArtefact("kord4.ini");

    const KeyValues terms = Section(TermSection);
    ASSERT_EQ(terms.size(), 1u);
    EXPECT_EQ(terms[0].first, "Thermometer 0");
    EXPECT_EQ(QString::fromStdString(terms[0].second), state.TermList[0]->ToText());
    EXPECT_TRUE(terms[0].second.starts_with("|Термометр 1|0|8|")) << terms[0].second;

    KeyValues calibrators;
    const char* const builtIn[] = {"ДЛ-1", "ДЛ-2", "ДЛ-3", "ДЛ-4", "TTB", "Ga", "Нулевая точка"};
    for (int kind = 1; kind <= 7; ++kind)
        calibrators.emplace_back("Prescribed " + std::to_string(kind),
                                 "|" + std::string(builtIn[kind - 1]) + "|0|0|0;0;0;0|");
    calibrators.emplace_back("Calibrator 7", "|Калибратор 1|0|0|0;0;0;0|");
    EXPECT_EQ(Section(CalibrSection), calibrators);

    KeyValues shared;
    for (uint8_t i = 0; i < 9; ++i)
        shared.emplace_back("Thermoelement " + std::to_string(i + 1), PackFor(i));
    EXPECT_EQ(Section(ThermoelementsAdcSection), shared);
    EXPECT_EQ(Section(CalibrationAdcSection),
              (KeyValues{{"Calibration 1", PackFor(9)}, {"Calibration 2", PackFor(10)},
                         {"Calibration 3", PackFor(11)}}));
    EXPECT_EQ(Section(ThermometersAdcSection), (KeyValues{{"Термометр 1", PackFor(15)}}));

    // On disk as earlier versions wrote it.
    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find(test::ToCp1251("Thermometer 0=|Термометр 1|") ), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
    size_t lineFeeds = 0, crlfs = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        lineFeeds += bytes[i] == '\n';
        crlfs += bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r';
    }
    EXPECT_EQ(lineFeeds, crlfs);
}

TEST_F(SettingsFileTest, APackThatCannotBeHadKeepsItsKeyAndTheOthersTheirPlaces)
{
    // Leaving out the key of a pack that could not be had moved every later pack one
    // element early at the next load: thermocouples measured with the current-output
    // configuration.
    EXPECT_FALSE(StoreFirstStart(true));
    KeepAsArtefact("failed-pack.ini");
    const KeyValues shared = Section(ThermoelementsAdcSection);
    ASSERT_EQ(shared.size(), 9u);
    EXPECT_EQ(shared[3], (std::pair<std::string, std::string>{"Thermoelement 4", ""}));
    EXPECT_EQ(shared[4].second, PackFor(4));

    test::ModelStandIns next;  // the next start, on the same settings folder
    AppState& again = next.State();
    again.settingsDir = state.settingsDir;
    LoadThermometers(again, SettingsFileName);
    EXPECT_FALSE(LoadADCConfigs(again, SettingsFileName));
    for (uint8_t i = 0; i < 9; ++i) {
        if (i != 3) {
            EXPECT_EQ(ChannelOf(again.AdcCfg[i]), i) << "AdcCfg " << int(i);
        }
    }
    std::array<char, KORD_TEXT_BUFFER_SIZE> buffer{};
    char* text = buffer.data();
    ASSERT_EQ(KORD_ADCCfg_GetPack(again.AdcCfg[3], &text), StatusOk);
    EXPECT_EQ(std::string(buffer.data()), NewPack()) << "element 3 keeps its defaults";
    for (uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(ChannelOf(again.CalibAdcCfg[i]), 9 + i);
    ASSERT_EQ(again.TermList.size(), 1u);
    EXPECT_EQ(ChannelOf(again.TermList[0]->adcCfg), 15);
}

TEST_F(SettingsFileTest, NamesEqualButForLetterCaseKeepTheirPacksApart)
{
    // The ini file compares keys without case, so writing key by key gave the second
    // thermometer's pack to the first one's key, and the load gave the first thermometer
    // the second's pack and the second none.
    WriteSettings(U("[Exemplary Termometers]\r\n"
                    "Thermometer 0=|Эталон|0|8|1|ПТС-10|11|0|\r\n"
                    "Thermometer 1=|ЭТАЛОН|0|8|1|ПТС-10|12|0|\r\n"
                    "\r\n[Exemplary Thermometers ADC Config]\r\n")
                  + U("Эталон=") + QString::fromStdString(PackFor(1)) + "\r\n"
                  + U("ЭТАЛОН=") + QString::fromStdString(PackFor(2)) + "\r\n");
    LoadThermometers(state, SettingsFileName);
    LoadADCConfigs(state, SettingsFileName);  // false: the shared sections are missing
    ASSERT_EQ(Names(state.TermList), (QStringList{U("Эталон"), U("ЭТАЛОН")}));
    EXPECT_EQ(ChannelOf(state.TermList[0]->adcCfg), 1);
    EXPECT_EQ(ChannelOf(state.TermList[1]->adcCfg), 2);

    SaveADCConfigs(state, SettingsFileName);
    KeepAsArtefact("case-names.ini");
    EXPECT_EQ(Section(ThermometersAdcSection),
              (KeyValues{{"Эталон", PackFor(1)}, {"ЭТАЛОН", PackFor(2)}}));
    const std::string stored = Bytes();

    test::ModelStandIns next;
    AppState& again = next.State();
    again.settingsDir = state.settingsDir;
    LoadThermometers(again, SettingsFileName);
    EXPECT_TRUE(LoadADCConfigs(again, SettingsFileName));
    EXPECT_EQ(ChannelOf(again.TermList[0]->adcCfg), 1);
    EXPECT_EQ(ChannelOf(again.TermList[1]->adcCfg), 2);
    SaveThermometers(again, SettingsFileName);
    SaveADCConfigs(again, SettingsFileName);
    EXPECT_EQ(Section(ThermometersAdcSection),
              (KeyValues{{"Эталон", PackFor(1)}, {"ЭТАЛОН", PackFor(2)}}));
    EXPECT_EQ(Section(TermSection).size(), 2u);
}

TEST_F(SettingsFileTest, AnEarlierVersionsFileLoadsAndStoresBackUnchanged)
{
    PutOriginalFile();
    // As at start-up: the cable chooser from the file, both lists with their first
    // entries shown, then the packs.
    LoadCurrentCables(state);
    state.term.cb02->clear();
    state.term.cb02->addItems(state.lists.CableTitleItems);
    LoadThermometers(state, SettingsFileName);
    state.clbTerm->setCurrentRow(0);
    SwitchThermometer(state, 0, -1);
    LoadCalibrators(state, SettingsFileName);
    state.clbCalibr->setCurrentRow(0);
    SwitchCalibrator(state, 0, -1);
    EXPECT_TRUE(LoadADCConfigs(state, SettingsFileName));

    EXPECT_EQ(Names(state.TermList), (QStringList{U("Эталон ПТС-10 №123"), U("ППО №7"), U("Термометр 1")}));
    const TTerm& pts = *state.TermList[0];
    EXPECT_EQ(pts.type, U("ПТС-10"));
    EXPECT_EQ(pts.polynomial[1], 0.0039083L);
    EXPECT_EQ(pts.method, MethodDeviation);
    EXPECT_EQ(state.TermList[1]->threePoints[5], 1084.62L);
    EXPECT_EQ(state.TermList[2]->kind, TermUnified);
    ASSERT_EQ(state.CalibrList.size(), 8u);
    EXPECT_EQ(state.CalibrList[7]->name, U("Калибратор КС-100"));
    EXPECT_EQ(state.CalibrList[7]->kind, CalibratorUser);
    EXPECT_EQ(state.CalibrList[5]->values[0], 29.7646L);
    for (uint8_t i = 0; i < 9; ++i)
        EXPECT_EQ(ChannelOf(state.AdcCfg[i]), i + 1);
    for (uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(ChannelOf(state.CalibAdcCfg[i]), 10 + i);
    for (uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(ChannelOf(state.TermList[i]->adcCfg), 13 + i);

    // As at closing.
    EXPECT_TRUE(SaveThermometers(state, SettingsFileName));
    EXPECT_TRUE(SaveCalibrators(state, SettingsFileName));
    EXPECT_TRUE(SaveADCConfigs(state, SettingsFileName));
    const IniFile before(KORD4_TEST_DATA_DIR "/settings/kord4.ini");
    const IniFile after(Path().toStdString());
    ASSERT_EQ(after.ReadSections(), before.ReadSections());
    for (const std::string& section : before.ReadSections()) {
        SCOPED_TRACE(section);
        EXPECT_EQ(after.ReadSectionValues(section), before.ReadSectionValues(section));
    }
    EXPECT_EQ(Bytes(), original) << "the same bytes, Windows-1251 and CRLF";
}

// A reference thermometer's record edited by hand: a decimal comma reads as a point;
// a field that still cannot be read is named with its record, the record's other
// fields are kept, and the stores write the line back as the file holds it until the
// thermometer is edited.
TEST_F(SettingsFileTest, AHandEditedThermometerLosesNoField)
{
    const struct {
        const char* name;
        int field;          // 1..20 of "Thermometer 0"
        const char* text;   // put in its place
        const char* damage; // what the load names; empty when the record reads whole
    } cases[] = {
        {"a decimal comma in the polynomial", 8, "25,5;0,0039083;-5,775E-7;0;0;0;0;0;0;0;0;0", ""},
        {"a polynomial that still cannot be read", 8, "25.5.5;0.0039083;-5.775E-7;0;0;0;0;0;0;0;0;0",
         "термометр «Эталон ПТС-10 №123» - полином"},
        {"two fields in words", 13, "три", "термометр «Эталон ПТС-10 №123» - ток, Uэ"},
        {"a record cut after its polynomial", 9, nullptr,
         "термометр «Эталон ПТС-10 №123» - функция отклонения dW, три точки, унифицированный выход и еще 9"},
    };
    PutOriginalFile();
    const std::string pristine = Section("Exemplary Termometers")[0].second;
    const std::string next = Section("Exemplary Termometers")[1].second;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList fields = QString::fromStdString(pristine).split('|');
        if (c.text == nullptr) {
            fields = fields.mid(0, c.field);
        } else {
            fields[c.field] = U(c.text);
            if (c.field == 13)
                fields[19] = U("ноль целых");
        }
        const std::string line = fields.join('|').toStdString() + (c.text == nullptr ? "|" : "");
        {
            IniFile ini(Path().toStdString());
            ini.WriteString("Exemplary Termometers", "Thermometer 0", line);
            ini.UpdateFile();
        }
        QStringList damage;
        LoadThermometers(state, SettingsFileName, &damage);
        // As at start-up: the first entry shown on the editor.
        state.clbTerm->setCurrentRow(0);
        SwitchThermometer(state, 0, -1);
        EXPECT_EQ(damage.join("; "), U(c.damage));
        const TTerm& t = *state.TermList[0];
        EXPECT_EQ(t.name, U("Эталон ПТС-10 №123"));
        EXPECT_FALSE(t.modified) << "loaded, not edited";
        if (c.field != 8) {
            EXPECT_EQ(t.polynomial[0], 25.5L);
            EXPECT_EQ(t.polynomial[2], -5.775E-7L);
        }
        if (c.field != 9) {
            EXPECT_EQ(t.deviation[0], 25.54961L) << "the fields after a bad one are read";
            EXPECT_EQ(t.resistor, 1);
            EXPECT_EQ(t.cable, "01");
        }
        if (c.field == 8 && c.damage[0] == '\0') {
            EXPECT_EQ(t.polynomial[0], 25.5L);
            EXPECT_EQ(t.polynomial[1], 0.0039083L);
        }

        // A store without an edit writes the record back as the file holds it.
        SaveThermometers(state, SettingsFileName);
        EXPECT_EQ(Section("Exemplary Termometers")[0].second, line);
        EXPECT_EQ(Section("Exemplary Termometers")[1].second, next);

        // An edit writes the thermometer as the program holds it, from then on.
        state.TermList[0]->ue = 0.05L;
        state.TermList[0]->modified = true;
        SaveThermometers(state, SettingsFileName);
        state.TermList[0]->modified = false;
        SaveThermometers(state, SettingsFileName);
        EXPECT_EQ(Section("Exemplary Termometers")[0].second, state.TermList[0]->ToText().toStdString());
        test::WriteBytes(Path(), original);
    }
}

// The closing stores in one save: the lists and the packs written into one file
// object reach the disc only with its one write, and give the file that a save per
// store gives.
TEST_F(SettingsFileTest, TheStoresGoToTheDiscInOneSave)
{
    PutOriginalFile();
    LoadThermometers(state, SettingsFileName);
    LoadCalibrators(state, SettingsFileName);
    LoadADCConfigs(state, SettingsFileName);
    AddThermometer(state, 3);
    AddCalibrator(state, 8);

    IniFile settings(Path().toStdString());
    SaveThermometers(state, settings);
    SaveCalibrators(state, settings);
    EXPECT_TRUE(SaveADCConfigs(state, settings));
    EXPECT_EQ(Bytes(), original) << "nothing on the disc before the write";
    settings.UpdateFile();
    const std::string once = Bytes();
    EXPECT_EQ(Section(TermSection).size(), 4u);

    test::WriteBytes(Path(), original);
    EXPECT_TRUE(SaveThermometers(state, SettingsFileName));
    EXPECT_TRUE(SaveCalibrators(state, SettingsFileName));
    EXPECT_TRUE(SaveADCConfigs(state, SettingsFileName));
    EXPECT_EQ(Bytes(), once);
}

// A settings file that exists but cannot be read is not replaced by what the stores
// have: the refusal says why in the operator's language, as every other write error.
TEST_F(SettingsFileTest, AFileThatCouldNotBeReadIsNotReplaced)
{
    ASSERT_TRUE(QDir().mkpath(Path()));  // a folder where the file should be
    LoadThermometers(state, SettingsFileName);
    AddThermometer(state, 0);
    try {
        SaveThermometers(state, SettingsFileName);
        ADD_FAILURE() << "the store replaced a file it could not read";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.Reason(), "файл не удалось прочитать, поэтому он не заменен");
    }
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

// ---- a store lands whole or not at all ---------------------------------------------

using Store = bool (*)(AppState&, const QString&);

class StoreRefusedTest : public SettingsFileTest {
protected:
    // Every store, with the file in place and a change to write, raises the write error
    // and leaves the file as it was, with nothing beside it.
    void ExpectEveryStoreRefused(const std::function<std::shared_ptr<void>()>& condition)
    {
        PutOriginalFile();
        LoadThermometers(state, SettingsFileName);
        LoadCalibrators(state, SettingsFileName);
        LoadADCConfigs(state, SettingsFileName);
        // Each store has more to write than the file holds.
        AddThermometer(state, 3);
        AddCalibrator(state, 8);
        const std::pair<const char*, Store> stores[] = {
            {"SaveThermometers", &SaveThermometers},
            {"SaveCalibrators", &SaveCalibrators},
            {"SaveADCConfigs", &SaveADCConfigs},
        };
        for (const auto& [name, store] : stores) {
            SCOPED_TRACE(name);
            bool raised = false;
            {
                const std::shared_ptr<void> held = condition();
                try {
                    store(state, SettingsFileName);
                } catch (const IniWriteError&) {
                    raised = true;
                }
            }
            EXPECT_TRUE(raised);
            EXPECT_EQ(Bytes(), original);
            EXPECT_EQ(QDir(state.settingsDir).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"kord4.ini"});
        }
        // Once the file may be written, the same stores land.
        for (const auto& [name, store] : stores)
            store(state, SettingsFileName);
        EXPECT_EQ(Section(TermSection).size(), 4u);
    }
};

TEST_F(StoreRefusedTest, ReadOnlySettingsFolder)
{
    state.SettingsPath();  // the folder exists
    {
        test::UnwritableFolder probe(state.settingsDir);
        if (!probe.Ready())
            GTEST_SKIP() << "this machine cannot make a folder unwritable";
    }
    ExpectEveryStoreRefused([this] {
        return std::make_shared<test::UnwritableFolder>(state.settingsDir);
    });
}

TEST_F(StoreRefusedTest, DiscFullWhileWriting)
{
    // Room for no more than the file holds now: a store written key by key would get
    // its erase and first keys onto the disc before running out.
    ExpectEveryStoreRefused([this] { return std::make_shared<test::FullDisc>(original.size()); });
}

}  // namespace
}  // namespace kord4

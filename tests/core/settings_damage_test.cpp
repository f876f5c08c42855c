// A damaged settings file through a start and a close with no edit: every line comes
// back as it stood, behind ";", or taken whole (the same key in the same section with
// the same value), and what came back only behind ";" was told at the start. A table
// of named damages, kept for a person to read in artifacts/lists/damaged-settings.txt,
// and the same rule on seeded damaged copies of the suite's own sound files.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <cstdlib>
#include <random>
#include <span>

#include "func_adc_u.h"
#include "func_term_u.h"
#include "given_back.h"
#include "seeded_damage.h"
#include "settings_fixture.h"

namespace kord4 {
namespace {

using test::AllDamages;
using test::CompareGivenBack;
using test::Damaged;
using test::DamagedCopy;
using test::DamageCopies;
using test::DamageSeed;
using test::GivenBack;

using test::ChannelOf;
using test::FromCp1251;
using test::PackFor;
using test::SetChannel;
using test::ToCp1251;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// ---- a start and a close -----------------------------------------------------------

// What the start does with the settings file, on stand-ins of its pages: the file read
// once, both lists loaded with their first entries shown, then the packs, and what a
// close would not give back kept; the message pane's word on the file.
QString StartOn(AppState& state)
{
    LoadCurrentCables(state);
    state.term.cb02->clear();
    state.term.cb02->addItems(state.lists.CableTitleItems);
    const IniFile settings(state.SettingsPath().toStdString());
    SettingsReading reading;
    LoadThermometers(state, settings, reading);
    if (state.clbTerm->count() > 0) {
        state.clbTerm->setCurrentRow(0);
        SwitchThermometer(state, 0, -1);
    }
    LoadCalibrators(state, settings, reading);
    state.clbCalibr->setCurrentRow(0);
    SwitchCalibrator(state, 0, -1);
    LoadADCConfigs(state, settings, reading);
    return SettingsDamageText(KeepUntakenSettings(state, settings, reading));
}

// What the close writes: the lists and the packs in one save.
void CloseOn(AppState& state)
{
    IniFile settings(state.SettingsPath().toStdString());
    SaveThermometers(state, settings);
    SaveCalibrators(state, settings);
    SaveADCConfigs(state, settings);
    settings.UpdateFile();
}

// One run of the program on its settings folder: a start and a close. The program's
// state stands in for a fresh one: its lists are loaded anew and its shared
// configurations begin with the library's defaults.
struct ProgramRun {
    QString told;
    std::string after;  // the file's bytes after the close
};

ProgramRun StartAndClose(AppState& state)
{
    const auto renew = [](std::span<AdcCfgHandle> handles) {
        for (AdcCfgHandle& h : handles) {
            KORD_ADCCfg_Free(&h);
            h = KORD_ADCCfg_Create();
        }
    };
    renew(state.AdcCfg);
    renew(state.CalibAdcCfg);
    ProgramRun run;
    run.told = StartOn(state);
    CloseOn(state);
    run.after = test::ReadBytes(state.SettingsPath());
    return run;
}

// ---- the table of damaged files -----------------------------------------------------

// One line per damaged file for a person to read: the damage, what the start told,
// and how many lines of the file a close gave back or kept and told.
class DamageList {
public:
    DamageList()
    {
        const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts/lists");
        QDir().mkpath(dir);
        file_.setFileName(dir + "/damaged-settings.txt");
        file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    void Add(const char* name, const QString& told, size_t back, size_t lines, bool settled)
    {
        const QString line = QStringLiteral("%1: \"%2\"; lines given back or kept and told: %3 of %4; %5\n")
                                 .arg(U(name), told)
                                 .arg(back)
                                 .arg(lines)
                                 .arg(settled ? QStringLiteral("the next start and close write the same bytes")
                                              : QStringLiteral("the next start and close write other bytes"));
        file_.write(line.toUtf8());
        file_.flush();
    }

private:
    QFile file_;
};

DamageList& Damaged()
{
    static DamageList list;
    return list;
}

struct DamageCase {
    const char* name;
    const char* from;  // replaced in the installation's file (UTF-8 text) ...
    const char* to;    // ... by this
    const char* told;  // the start's word on the file
    std::function<void(AppState&)> check = nullptr;  // the model after the start
};

class DamagedSettingsTest : public test::SettingsTest {
protected:
    std::string Installation() const { return test::ReadBytes(KORD4_TEST_DATA_DIR "/settings/kord4.ini"); }
};

// A pack's fields, for a field changed in place.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(DamagedSettingsTest, EveryLineOfADamagedFileComesBackOrIsKeptAndTold)
{
    const DamageCase cases[] = {
        {"nothing", "", "", ""},
        {"\"Thermoelement 3=\" given twice", "Thermoelement 3=",
         "Thermoelement 3=|1|1|1|1|1|1|6|6|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|"
         "3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|42|0|\r\nThermoelement 3=",
         "Файл настроек поврежден: пропущено ключей - 1 (Thermoelement 3)",
         [](AppState& s) {
             for (uint8_t i = 0; i < 9; ++i)
                 EXPECT_EQ(ChannelOf(s.AdcCfg[i]), i + 1) << "thermoelement " << i + 1;
         }},
        {"one damaged field of \"Calibration 1=\"", "Calibration 1=|1|1|1|1|1|1|6|6|0|0|10|0|0|0|1|",
         "Calibration 1=|1|1|1|1|1|1|6|6|0|0|10|0|0|4|1|",
         "Файл настроек поврежден, не прочитано: настройки АЦП «Calibration 1» (в файле записи остаются как были)"},
        {"one damaged field of \"Thermoelement 1=\"", "Thermoelement 1=|1|1|1|1|1|1|6|6|",
         "Thermoelement 1=|1|1|1|1|1|1|6|7|",
         "Файл настроек поврежден, не прочитано: настройки АЦП «Thermoelement 1» (в файле записи остаются как были)",
         [](AppState& s) { EXPECT_EQ(ChannelOf(s.AdcCfg[1]), 2); }},
        {"the \"=\" of \"Calibrator 7=\" flipped", "Calibrator 7=|", "Calibrator 75|",
         "Файл настроек поврежден: пропущено строк - 1",
         [](AppState& s) { EXPECT_EQ(s.CalibrList.size(), 7u); }},
        {"\"Prescribed 3=\" read as \"Prescribmd 3=\"", "Prescribed 3=", "Prescribmd 3=",
         "Файл настроек поврежден: пропущено ключей - 1 (Prescribmd 3)",
         [](AppState& s) {
             ASSERT_EQ(s.CalibrList.size(), 8u);
             EXPECT_EQ(s.CalibrList[2]->name, U("ДЛ-3"));
             EXPECT_EQ(s.CalibrList[7]->name, U("Калибратор КС-100"));
         }},
        {"\"[Exemplary Termometers]\" read as \"[Exemplary Trmometers]\"", "[Exemplary Termometers]",
         "[Exemplary Trmometers]",
         "Файл настроек поврежден: неизвестных разделов - 1 ([Exemplary Trmometers]); пропущено ключей - 3 "
         "(Эталон ПТС-10 №123, ППО №7, Термометр 1)",
         [](AppState& s) { EXPECT_TRUE(s.TermList.empty()); }},
        {"\"[Calibrators]\" no longer a header", "[Calibrators]", "[Calibrators]x",
         "Файл настроек поврежден: пропущено строк - 1; пропущено ключей - 8 (Prescribed 1, Prescribed 2, "
         "Prescribed 3, …)",
         [](AppState& s) {
             EXPECT_EQ(s.TermList.size(), 3u);
             EXPECT_EQ(s.CalibrList.size(), 7u);
         }},
        // Read in the order of their numbers, the thermometers are written back as 0, 1
        // and 2: "Thermometer 2" then holds another record.
        {"a thermometer's key renumbered", "Thermometer 1=", "Thermometer 7=",
         "Файл настроек поврежден: пропущено ключей - 2 (Thermometer 7, Thermometer 2)",
         [](AppState& s) {
             ASSERT_EQ(s.TermList.size(), 3u);
             EXPECT_EQ(s.TermList[2]->name, U("ППО №7"));
         }},
        {"a second \"Prescribed 5=\"", "Prescribed 6=", "Prescribed 5=|TTB-2|0|0|0;0;0;0|\r\nPrescribed 6=",
         "Файл настроек поврежден: пропущено ключей - 1 (Prescribed 5)",
         [](AppState& s) {
             ASSERT_EQ(s.CalibrList.size(), 8u);
             EXPECT_EQ(s.CalibrList[4]->name, "TTB");
         }},
        {"a comment and a key of no known form among the packs", "Calibration 2=",
         "; the reference resistor's\r\nCalibratoin 9=7\r\nCalibration 2=",
         "Файл настроек поврежден: пропущено ключей - 1 (Calibratoin 9)",
         [](AppState& s) { EXPECT_EQ(ChannelOf(s.CalibAdcCfg[1]), 11); }},
        // A line with no key is named by its text. Before, the start kept such a line
        // and told nothing of it.
        {"a line with no key among the calibrators", "Calibrator 7=", "=5\r\nCalibrator 7=",
         "Файл настроек поврежден: пропущено ключей - 1 (=5)"},
        {"a line with no key among the packs", "Calibration 2=", " = 5 \r\nCalibration 2=",
         "Файл настроек поврежден: пропущено ключей - 1 (= 5)"},
        // A long line is named by its start.
        {"a pack whose key is lost", "Calibration 2=", "=",
         "Файл настроек поврежден: пропущено ключей - 1 (=|1|1|1|1|1|1|6|6|0|0|11|0|0|0|1…)"},
        {"a thermometer's record cut", "|0.00035;0;5.858;630.63;10.575;1084.62|0;0;0;0|0|0|00|1|1|6|", "|0.00035;0;5.8",
         "Файл настроек поврежден, не прочитано: термометр «ППО №7» - три точки, унифицированный выход, ток и еще 7 "
         "(в файле записи остаются как были)"},
        // The file compares keys without letter case: such a key still names its
        // thermometer, and is written back as it stands.
        {"a thermometer's pack key in another letter case", "ППО №7=|", "ппо №7=|", "",
         [](AppState& s) { EXPECT_EQ(ChannelOf(s.TermList[1]->adcCfg), 14); }},
        {"a thermometer's pack under a name no thermometer has", "ППО №7=|", "ППО №8=|",
         "Файл настроек поврежден: пропущено ключей - 1 (ППО №8)",
         [](AppState& s) { EXPECT_EQ(ChannelOf(s.TermList[1]->adcCfg), 0); }},
    };
    const std::string installation = Installation();
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged =
            c.from[0] == '\0' ? installation : ReplaceFirst(installation, ToCp1251(U(c.from)), ToCp1251(U(c.to)));
        test::WriteBytes(Path(), damaged);

        test::ModelStandIns program;
        AppState& s = program.State();
        s.settingsDir = state.settingsDir;
        const QString told = StartOn(s);
        EXPECT_EQ(told, U(c.told));
        if (c.check)
            c.check(s);
        CloseOn(s);
        const std::string after = Bytes();
        const GivenBack back = CompareGivenBack(damaged, after);
        EXPECT_EQ(back.lost, std::vector<std::string>{});
        EXPECT_EQ(test::KeysMadeTwice(damaged, after), std::vector<std::string>{});
        if (back.asComments > 0) {
            EXPECT_FALSE(told.isEmpty()) << "a line kept only as a comment goes untold";
        }
        // The next start finds the file as the close left it, and its close writes the
        // same bytes.
        const ProgramRun again = StartAndClose(s);
        EXPECT_EQ(again.after, after) << "the next start told: " << again.told.toStdString();
        Damaged().Add(c.name, told, back.Back(!told.isEmpty()), back.lines, again.after == after);
    }
}

// ---- an edit between the start and the close --------------------------------------------

// A kept line meets a key the operator's edit makes the close write: the close writes
// the key once, and the next start finds nothing the program did itself.
TEST_F(DamagedSettingsTest, AKeptLineNeverStandsBesideAKeyTheCloseNowWrites)
{
    const struct Case {
        const char* name;
        const char* from;  // replaced in the installation's file (UTF-8 text) ...
        const char* to;    // ... by this
        std::function<void(AppState&)> edit;
        const char* key;   // the key the close writes once in `section`
        const char* section;
    } cases[] = {
        {"a pack for no thermometer, then a thermometer of its name added", "[KTPR Protocol]",
         "Термометр 2=|1|1|1|1|1|1|6|6|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|3|"
         "0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|42|0|\r\n\r\n[KTPR Protocol]",
         [](AppState& s) {
             AddThermometer(s, static_cast<int>(s.TermList.size()));
             ASSERT_EQ(s.TermList.back()->name, U("Термометр 2"));
         },
         "Термометр 2", ThermometersAdcSection},
    };
    const std::string installation = Installation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(Path(), ReplaceFirst(installation, ToCp1251(U(c.from)), ToCp1251(U(c.to))));
        test::ModelStandIns program;
        AppState& s = program.State();
        s.settingsDir = state.settingsDir;
        StartOn(s);
        c.edit(s);
        CloseOn(s);
        const std::string closed = Bytes();
        const IniFile file(Path().toStdString());
        size_t live = 0;
        for (const auto& [key, value] : file.ReadSectionValues(c.section))
            live += SameNameIgnoringCase(key, c.key);
        EXPECT_EQ(live, 1u);

        const ProgramRun next = StartAndClose(s);
        EXPECT_EQ(next.told, QString());
        EXPECT_EQ(next.after, closed);
    }
}

// ---- seeded damaged copies -----------------------------------------------------------

// The sound files of the suite: the installation's, one a first start wrote, and one
// with thermometers whose names differ only in letter case.
std::vector<std::string> SoundFiles(const QString& settingsDir)
{
    std::vector<std::string> files{test::ReadBytes(KORD4_TEST_DATA_DIR "/settings/kord4.ini")};
    {
        test::ModelStandIns program;
        AppState& s = program.State();
        s.settingsDir = settingsDir;
        QFile::remove(s.SettingsPath());
        LoadThermometers(s, SettingsFileName);
        LoadCalibrators(s, SettingsFileName);
        AddThermometer(s, 0);
        AddThermometer(s, 1);
        AddCalibrator(s, 7);
        for (uint8_t i = 0; i < 9; ++i)
            SetChannel(s.AdcCfg[i], i);
        for (uint8_t i = 0; i < 3; ++i)
            SetChannel(s.CalibAdcCfg[i], static_cast<uint8_t>(9 + i));
        SetChannel(s.TermList[0]->adcCfg, 14);
        SetChannel(s.TermList[1]->adcCfg, 15);
        CloseOn(s);
        files.push_back(test::ReadBytes(s.SettingsPath()));
    }
    files.push_back(ToCp1251(U("[Exemplary Termometers]\r\n"
                               "Thermometer 0=|Эталон|0|8|1|ПТС-10|11|0|\r\n"
                               "Thermometer 1=|ЭТАЛОН|0|8|1|ПТС-10|12|0|\r\n"
                               "\r\n[Exemplary Thermometers ADC Config]\r\n")
                             + U("Эталон=") + QString::fromStdString(PackFor(1)) + "\r\n" + U("ЭТАЛОН=")
                             + QString::fromStdString(PackFor(2)) + "\r\n"));
    return files;
}

// KORD4_DAMAGE_SEED and KORD4_DAMAGE_COPIES give another seed and number of copies.
TEST_F(DamagedSettingsTest, SeededDamagedCopiesLoseNoLineAndKeepNoneUntold)
{
    const uint32_t seed = DamageSeed(4604);
    const int copies = DamageCopies(200);
    std::mt19937 rng(seed);
    const auto header = [](size_t, std::string_view line) { return line.front() == '['; };
    // In a folder in memory where the machine has one: every close flushes the file to
    // the disc, which is no part of the rule and would take most of the time.
    QTemporaryDir inMemory(QStringLiteral("/dev/shm/kord4-settings-XXXXXX"));
    if (inMemory.isValid())
        state.settingsDir = inMemory.path();
    const std::vector<std::string> sound = SoundFiles(state.settingsDir);
    test::ModelStandIns program;
    AppState& s = program.State();
    s.settingsDir = state.settingsDir;
    size_t losing = 0, untold = 0, settled = 0;
    for (int n = 0; n < copies; ++n) {
        const size_t file = static_cast<size_t>(n / 5) % sound.size();
        const DamagedCopy damaged = Damaged(sound[file], AllDamages[n % 5], rng, header);
        SCOPED_TRACE("copy " + std::to_string(n) + " of file " + std::to_string(file) + ": " + damaged.what);
        test::WriteBytes(Path(), damaged.bytes);
        const ProgramRun run = StartAndClose(s);
        const GivenBack back = CompareGivenBack(damaged.bytes, run.after);
        EXPECT_EQ(back.lost, std::vector<std::string>{}) << "told: " << run.told.toStdString();
        EXPECT_EQ(test::KeysMadeTwice(damaged.bytes, run.after), std::vector<std::string>{});
        losing += !back.lost.empty();
        if (back.asComments > 0 && run.told.isEmpty()) {
            ++untold;
            ADD_FAILURE() << "a line kept only as a comment goes untold";
        }
        // The file settles: the next start and close write the same bytes.
        const ProgramRun again = StartAndClose(s);
        EXPECT_EQ(again.after, run.after) << "the next start told: " << again.told.toStdString();
        settled += again.after == run.after;
    }
    std::printf("%d damaged copies (seed %u): %zu lost a line, %zu kept one untold, %zu gave the same bytes at the "
                "next close\n",
                copies, seed, losing, untold, settled);
}

}  // namespace
}  // namespace kord4

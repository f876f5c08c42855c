// The numbers of the program's files through the real window: a project opened with
// "Открыть" and the settings file read at the start, each with one number spelt as
// a number no reading can give ("nan", "inf", "1e400", …) or as one too small for a
// double ("1e-400"). What the program takes is finite: the reader's default, or the
// number as the 80-bit real holds it; and the opening tells each number it refused.
// Every row's outcome goes to <build>/artifacts/file-numbers.txt.
#include <QFile>
#include <algorithm>
#include <cmath>
#include <functional>

#include "calibr_u.h"
#include "fill_project.h"
#include "ktpr_u.h"
#include "settings_sections.h"
#include "term_u.h"
#include "text.h"

namespace kord4::test {
namespace {

// The spellings of each row: four that are no finite number of a double's range,
// in several cases and signs, and one too small for a double.
const char* const NotNumbers[] = {"nan", "inf", "1e400", "-inf", "INFINITY", "-1e400", "NaN"};
constexpr const char* TooSmall = "1e-400";

std::string C(const char* utf8) { return Cp1251(utf8); }

// The value of the key in the section, replaced; or, when `field` is given, only that
// field of it (fields after the first "|", separated by "|"; `item` the item of a
// ";"-joined field).
void Replace(std::string& bytes, const char* section, const char* key, const std::string& value, int field = -1,
             int item = 0)
{
    const size_t from = bytes.find(C(section));
    ASSERT_NE(from, std::string::npos) << section;
    const size_t at = bytes.find("\r\n" + C(key) + "=", from);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t start = at + 2 + C(key).size() + 1;
    const size_t end = bytes.find("\r\n", start);
    if (field < 0) {
        bytes.replace(start, end - start, value);
        return;
    }
    size_t f = bytes.find('|', start) + 1;
    for (int i = 0; i < field; ++i)
        f = bytes.find('|', f) + 1;
    size_t fieldEnd = bytes.find('|', f);
    ASSERT_LT(fieldEnd, end) << key << " has no field " << field;
    for (int i = 0; i < item; ++i)
        f = bytes.find(';', f) + 1;
    const size_t itemEnd = std::min(bytes.find(';', f), fieldEnd);
    bytes.replace(f, itemEnd - f, value);
}

class FileNumbersTest : public MainTest {
public:
    FileNumbersTest()
    {
        // Begun anew by the program's first test.
        static const bool begun = QFile::remove(ArtifactPath("file-numbers.txt")) || true;
        (void)begun;
    }
    // One line of the artifact: the file kind, the number as spelt, what was read and
    // what the program told.
    static void Note(const char* kind, const std::string& text, const QString& read, const QString& told)
    {
        QFile list(ArtifactPath("file-numbers.txt"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text));
        list.write(QStringLiteral("%1 | %2 | read %3 | told: %4\n")
                       .arg(QString::fromUtf8(kind), QString::fromStdString(text), read, told)
                       .toUtf8());
    }
};

QString Shown(long double v) { return QString::fromStdString(FormatGeneral(v)); }

// A project's numbers: each row spoils one number of the sound project the window
// saved, opens the copy and reads what the window took.
TEST_F(FileNumbersTest, AProjectsNumberReadsFiniteAndARefusedOneIsTold)
{
    CopyInstallationSettings();
    TfrmMain& w = Start();
    FillProject(*this, w);
    const QString sound = docs + "/sound.prj";
    prompts.saveNames = {sound};
    w.MenuFileClick(w.miFile03);
    const std::string soundBytes = FileBytes(sound).toStdString();
    ASSERT_FALSE(soundBytes.empty());

    // The spin box that shows a number takes it within its own range.
    const auto within = [](const QAbstractSpinBox* box, long double v) -> long double {
        if (const auto* d = qobject_cast<const QDoubleSpinBox*>(box))
            return std::clamp(static_cast<double>(v), d->minimum(), d->maximum());
        if (const auto* i = qobject_cast<const QSpinBox*>(box))
            return std::clamp(static_cast<double>(v), static_cast<double>(i->minimum()),
                              static_cast<double>(i->maximum()));
        return v;
    };
    struct Row {
        const char* kind;
        const char* section;
        const char* key;
        int field;  // -1: the whole value
        std::function<long double(TfrmMain&, MainTest&)> read;
        long double defaultValue;  // what a refused number reads as
        const char* told;          // a part of the opening's message for a refused number
        // "1e-400": what it reads as (NAN: the default, as for a refused one) and what
        // is told of it (nullptr: nothing).
        long double tooSmall;
        const char* toldTooSmall;
        std::function<const QAbstractSpinBox*(TfrmMain&)> box = nullptr;  // the spin box that shows it
    };
    const long double asRefused = std::numeric_limits<long double>::quiet_NaN();
    const Row rows[] = {
        {"проект: [Common] dR", "[Common]", "dR", -1,
         [](TfrmMain& m, MainTest&) { return m.frmSettings->edSet16->value(); }, 0,
         "значений, которые будут записаны иначе, - 1 (dR)", 0, "значений, которые будут записаны иначе, - 1 (dR)",
         [](TfrmMain& m) { return m.frmSettings->edSet16; }},
        {"проект: [Measuring] Drift", "[Measuring]", "Drift", -1,
         [](TfrmMain& m, MainTest&) { return m.seIzm1->value(); }, 0.5,
         "значений, которые будут записаны иначе, - 1 (Drift)", 0,
         "значений, которые будут записаны иначе, - 1 (Drift)", [](TfrmMain& m) { return m.seIzm1; }},
        {"проект: [Measuring] TemperConst", "[Measuring]", "TemperConst", -1,
         [](TfrmMain& m, MainTest&) { return m.edIzm01_->value(); }, 0,
         "значений, которые будут записаны иначе, - 1 (TemperConst)", 0,
         "значений, которые будут записаны иначе, - 1 (TemperConst)", [](TfrmMain& m) { return m.edIzm01_; }},
        {"проект: [Measuring] Average", "[Measuring]", "Average", -1,
         [](TfrmMain& m, MainTest&) { return m.seIzm3->value(); }, 1,
         "значений, которые будут записаны иначе, - 1 (Average)", asRefused,
         "значений, которые будут записаны иначе, - 1 (Average)", [](TfrmMain& m) { return m.seIzm3; }},
        {"проект: [Channels] Chan1, сопротивление", "[Channels]", "Chan1", 19,
         [](TfrmMain&, MainTest& t) { return t.Channel(1).resistance; }, 0,
         "каналов прочитано не полностью - 1 (Chan1)", 0, "(Chan1)"},
        {"проект: [Channels] Chan1, Тmin", "[Channels]", "Chan1", 12,
         [](TfrmMain&, MainTest& t) {
             long double v = NoValue;
             ParseRecordReal(t.Channel(1).tMin.toStdString(), v);
             return v;
         },
         NoValue, "каналов прочитано не полностью - 1 (Chan1)", 1e-400L, nullptr},
        {"проект: [Measure Results] Point1, t эт", "[Measure Results]", "Point1", 0,
         [](TfrmMain&, MainTest& t) { return t.State().PointList.front()->refTemperature; }, NoValue,
         "точек прочитано не полностью - 1 (Точка №1)", 1e-400L,
         // A point text changed by hand no longer matches its sensors' fingerprint.
         "точек с описанием датчиков другого текста - 1 (Точка №1)"},
        {"проект: [Graph] ChanState1", "[Graph]", "ChanState1", -1,
         [](TfrmMain& m, MainTest&) { return m.frmGrafik->ChanItems[0]->isChecked() ? 1 : 0; }, 0,
         "значений, которые будут записаны иначе, - 1 (ChanState1)", asRefused,
         "значений, которые будут записаны иначе, - 1 (ChanState1)"},
    };
    const QString copy = docs + "/copy.prj";
    for (const Row& row : rows) {
        std::vector<const char*> texts(std::begin(NotNumbers), std::end(NotNumbers));
        texts.push_back(TooSmall);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(row.kind) + ": " + text);
            const bool tooSmall = text == TooSmall;
            std::string bytes = soundBytes;
            Replace(bytes, row.section, row.key, text, row.field);
            w.CloseProject();
            WriteBytes(copy, QByteArray::fromStdString(bytes));
            prompts.openNames = {copy};
            w.MenuFileClick(w.miFile02);
            const QString told = w.spMessage->text();
            const long double read = row.read(w, *this);
            Note(row.kind, text, Shown(read), told);

            EXPECT_TRUE(std::isfinite(read)) << Shown(read).toStdString();
            long double expected = tooSmall && !std::isnan(row.tooSmall) ? row.tooSmall : row.defaultValue;
            if (row.box)
                expected = within(row.box(w), expected);
            EXPECT_EQ(read, expected) << Shown(read).toStdString();
            const char* phrase = tooSmall ? row.toldTooSmall : row.told;
            if (phrase != nullptr)
                EXPECT_TRUE(told.contains(U(phrase))) << told.toStdString();
            else
                EXPECT_EQ(told, U("Открыт проект - copy.prj"));
        }
    }
}

// The settings file's numbers: each row spoils one number of the installation's
// settings file and starts the window on it.
TEST_F(FileNumbersTest, ASettingsNumberReadsFiniteAndARefusedOneIsToldAtTheStart)
{
    CopyInstallationSettings();
    const std::string installation = FileBytes(SettingsFile()).toStdString();
    struct Row {
        const char* kind;
        const char* section;
        const char* key;
        int field;  // -1: the whole value
        int item;   // of a ";"-joined field
        std::function<long double(MainTest&)> read;
        long double defaultValue;  // what a refused number reads as
        const char* told;          // a part of the start's message for a refused number
        long double tooSmall;      // what "1e-400" reads as; nothing is told of it
        bool whole = false;        // a whole number (a pack's token too): "1e-400" is refused
    };
    const Row rows[] = {
        {"kord4.ini: термометр, полином R0", "[Exemplary Termometers]", "Thermometer 0", 7, 0,
         [](MainTest& t) { return t.State().TermList[0]->polynomial[0]; }, 0,
         "термометр «Эталон ПТС-10 №123» - полином", 1e-400L},
        {"kord4.ini: термометр, Uэ", "[Exemplary Termometers]", "Thermometer 0", 18, 0,
         [](MainTest& t) { return t.State().TermList[0]->ue; }, 0, "термометр «Эталон ПТС-10 №123» - Uэ", 1e-400L},
        {"kord4.ini: калибратор, значения", "[Calibrators]", "Calibrator 7", 3, 1,
         [](MainTest& t) { return t.State().CalibrList.back()->values[1]; }, 0,
         "калибратор «Калибратор КС-100» - значения", 1e-400L},
        {"kord4.ini: настройки АЦП", "[Thermoelements ADC Config]", "Thermoelement 1", 10, 0,
         [](MainTest&) { return 0; }, 0, "настройки АЦП «Thermoelement 1»", 0, true},
        {"kord4.ini: [Current Cable Values] 01", "[Current Cable Values]", "01", -1, 0,
         [](MainTest&) { return 0; }, 0, "токовый кабель «01»", 0},
        {"kord4.ini: [KTPR Protocol] R", "[KTPR Protocol]", "R", -1, 0,
         [](MainTest& t) {
             KtprParams p;
             LoadKtprParams(t.SettingsFile(), p);
             return p.R;
         },
         0, "протокол КТПР - R", 1e-400L},
        {"kord4.ini: [Calibration Resistor] ExemplaryResValue", "[Calibration Resistor]", "ExemplaryResValue", -1, 0,
         [](MainTest&) { return 0; }, 0, "калибровка опорных сопротивлений - ExemplaryResValue", 0},
        {"kord4.ini: [Program] AutoNew", "[Program]", "AutoNew", -1, 0,
         [](MainTest& t) { return t.State().PrjState != 2 ? 1 : 0; }, 1, "настройки программы - AutoNew", 1, true},
    };
    for (const Row& row : rows) {
        std::vector<const char*> texts(std::begin(NotNumbers), std::end(NotNumbers));
        texts.push_back(TooSmall);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(row.kind) + ": " + text);
            const bool tooSmall = text == TooSmall;
            // The installation's file with the numbers it lacks: the pair's cable
            // resistance and a reference resistor's calibration.
            std::string bytes = installation;
            bytes.insert(bytes.find("[KTPR Protocol]\r\n") + 17, "R=0.25\r\n");
            bytes += "\r\n[Calibration Resistor]\r\nExemplaryResValue=100\r\nAverage=5\r\n";
            Replace(bytes, row.section, row.key, text, row.field, row.item);
            WriteBytes(SettingsFile(), QByteArray::fromStdString(bytes));
            main.reset();
            TfrmMain& w = Start();
            const QString told = w.spMessage->text();
            const long double read = row.read(*this);
            Note(row.kind, text, Shown(read), told);

            EXPECT_TRUE(std::isfinite(read)) << Shown(read).toStdString();
            const bool refused = !tooSmall || row.whole;
            EXPECT_EQ(read, refused ? row.defaultValue : row.tooSmall) << Shown(read).toStdString();
            if (refused)
                EXPECT_TRUE(told.contains(U("Файл настроек поврежден")) && told.contains(U(row.told)))
                    << told.toStdString();
            else
                EXPECT_FALSE(told.contains(U("Файл настроек"))) << told.toStdString();
        }
    }
}

}  // namespace
}  // namespace kord4::test

// Damaged copies of a sound project, opened through "Открыть" and saved under a new
// name through "Сохранить проект как…", as an operator would: every line of the copy
// is in the saved file as it stood, behind ";" or taken whole (the same key and value
// in the same section), a line kept only as a comment was told, no key stands twice
// that the copy held once, and the saved file opened and saved again gives the same
// bytes. First the forms
// of damage met so far, each with what the opening must say of it; then the rule
// itself on seeded copies (KORD4_DAMAGE_SEED and KORD4_DAMAGE_COPIES give another seed
// and number), whose damages are listed in <build>/artifacts/damaged-projects-seeded.txt.
#include <functional>
#include <random>

#include "fill_project.h"
#include "given_back.h"
#include "calibr_u.h"
#include "main_fixture.h"
#include "pointrez_u.h"
#include "seeded_damage.h"

namespace kord4::test {
namespace {

class ProjectDamageTest : public MainTest {
public:
    // The sound project: the window filled and saved by the program itself.
    TfrmMain& StartWithSoundProject()
    {
        CopyInstallationSettings();
        TfrmMain& w = Start();
        FillProject(*this, w);
        prompts.saveNames = {sound};
        w.MenuFileClick(w.miFile03);
        EXPECT_EQ(State().PrjState, 1);
        soundBytes = FileBytes(sound).toStdString();
        return w;
    }

    struct Outcome {
        QString told;  // the opening's message
        std::string saved;
        GivenBack back;
        std::vector<std::string> twice;  // keys the save made stand twice
        QString toldAgain;               // the message of the saved file's opening
        std::string savedAgain;          // and its save
    };
    // The bytes opened through the File menu and saved under a new name.
    Outcome OpenAndSaveAs(TfrmMain& w, const std::string& bytes)
    {
        w.CloseProject();
        WriteBytes(copy, QByteArray::fromStdString(bytes));
        QFile::remove(savedAs);
        prompts.openNames = {copy};
        w.MenuFileClick(w.miFile02);
        Outcome o;
        o.told = w.spMessage->text();
        prompts.saveNames = {savedAs};
        w.MenuFileClick(w.miFile04);
        EXPECT_EQ(State().PrjFileName, savedAs);
        o.saved = FileBytes(savedAs).toStdString();
        o.back = CompareGivenBack(bytes, o.saved);
        o.twice = KeysMadeTwice(bytes, o.saved);
        // What was saved, opened and saved again.
        w.CloseProject();
        QFile::remove(savedAgain);
        prompts.openNames = {savedAs};
        w.MenuFileClick(w.miFile02);
        o.toldAgain = w.spMessage->text();
        prompts.saveNames = {savedAgain};
        w.MenuFileClick(w.miFile04);
        EXPECT_EQ(State().PrjFileName, savedAgain);
        o.savedAgain = FileBytes(savedAgain).toStdString();
        return o;
    }

    static bool ToldDamage(const QString& told) { return told.contains(U(". Файл")); }

    QString sound = docs + "/sound.prj";
    QString copy = docs + "/copy.prj";
    QString savedAs = docs + "/saved.prj";
    QString savedAgain = docs + "/saved-again.prj";
    std::string soundBytes;
    std::string saved;  // the last save's bytes
    QString told;       // the last opening's message
};

std::string C(const char* utf8) { return Cp1251(utf8); }

// The line that begins with `start` ("\r\n" and its first characters).
std::string LineOf(const std::string& bytes, const std::string& start)
{
    const size_t at = bytes.find(start);
    return at == std::string::npos ? std::string() : bytes.substr(at + 2, bytes.find("\r\n", at + 2) - at - 2);
}

// Each line of the damaged file as it stood, behind ";" or taken whole; one kept
// only as a comment told; no key made to stand twice; a second save the same bytes.
void ExpectEveryLineBack(const ProjectDamageTest::Outcome& o)
{
    const GivenBack& back = o.back;
    const QString& told = o.told;
    for (const std::string& key : o.twice)
        ADD_FAILURE() << "a key the save made stand twice: " << Cp1251ToUtf8(key);
    EXPECT_EQ(o.savedAgain, o.saved) << "the saved file opened and saved again; its opening told: "
                                     << o.toldAgain.toStdString();
    for (const std::string& line : back.lost)
        ADD_FAILURE() << "lost: " << QString::fromStdString(Cp1251ToUtf8(line)).left(120).toStdString();
    if (back.asComments > 0) {
        EXPECT_TRUE(told.contains(U(". Файл")))
            << back.asComments << " lines kept only as comments, nothing told: " << told.toStdString() << "; "
            << QString::fromStdString(Cp1251ToUtf8(back.commented.front())).left(120).toStdString();
    }
}

TEST_F(ProjectDamageTest, EveryNamedFormOfDamageComesBackOrIsTold)
{
    const auto replace = [](const char* from, const char* to) {
        return [from = C(from), to = C(to)](std::string& bytes) {
            const size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes.replace(at, from.size(), to);
        };
    };
    const auto after = [](const char* line, const char* added) {
        return [line = C(line), added = C(added)](std::string& bytes) {
            const size_t at = bytes.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            bytes.insert(at + line.size(), added);
        };
    };
    // The line of a section starting with `prefix`, changed by `edit`.
    const auto inLine = [](const char* section, const char* prefix, std::function<void(std::string&)> edit) {
        return [section = C(section), prefix = C(prefix), edit](std::string& bytes) {
            const size_t from = bytes.find(section);
            ASSERT_NE(from, std::string::npos) << section;
            const size_t at = bytes.find("\r\n" + prefix, from);
            ASSERT_NE(at, std::string::npos) << prefix;
            const size_t end = bytes.find("\r\n", at + 2);
            std::string line = bytes.substr(at + 2, end - at - 2);
            edit(line);
            bytes.replace(at + 2, end - at - 2, line);
        };
    };
    const struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* told;  // a part of the opening's message; nullptr: no damage told
        std::function<void(ProjectDamageTest&)> check = nullptr;
    } cases[] = {
        {"a key [Common] does not know", after("[Common]\r\n", "Batch=7\r\n"), "пропущено ключей - 1 (Batch)"},
        {"a key [Graph] does not know", after("[Graph]\r\n", "Zoom=2\r\n"), "пропущено ключей - 1 (Zoom)"},
        // A line with no key is named by its text; before, it was named "()".
        {"a line with no key", after("[Common]\r\n", "=5\r\n"), "пропущено ключей - 1 (=5)"},
        {"a damaged key of [Common]", replace("TempCorrect=5", "JTempCorrect=10"),
         "пропущено ключей - 1 (JTempCorrect)"},
        {"a damaged colour key", replace("ColorForChan8=clNavy", "ColorFrChan8=clBlue"),
         "пропущено ключей - 1 (ColorFrChan8)"},
        {"a damaged state key", replace("ChanState16=0", "ChanStae16=0"), "пропущено ключей - 1 (ChanStae16)"},
        {"a boolean of another number", replace("3D=0", "3D=2"), "значений, которые будут записаны иначе, - 1 (3D)"},
        {"a byte after a header", replace("[Channels]\r\n", "[Channels]x\r\n"),
         "пропущено строк - 1, пропущено ключей - 16 (Chan1, Chan2, Chan3, …)"},
        {"a byte before a header", replace("[Measuring]", "x[Measuring]"), "пропущено строк - 1"},
        {"a channel's kind of 200", inLine("[Channels]", "Chan1=", [](std::string& l) { l.replace(6, 1, "200"); }),
         "(Chan1"},
        {"a resistor of 40 and a current of -7", replace("|1|3|00||100.25|", "|40|-7|00||100.25|"), "(Chan1"},
        {"a port this machine lacks", replace("COMPort=/dev/ttyS0", "COMPort=/fev/ttyS0"),
         "значений, которые будут записаны иначе, - 1 (COMPort)"},
        {"a channel state that is no number", replace("ChanState15=0", "ChanState15=°"), "(ChanState15)"},
        {"a boolean that is no number", replace("AutoSave=1", "AutoSave=±"), "(AutoSave)"},
        {"an empty point tick", replace("Point1On=1", "Point1On="), "(Point1On)"},
        {"an empty channel state", replace("Channel 13=0", "Channel 13="), "(Channel 13)"},
        // The copy takes no place of its own: the points keep their calibrator.
        {"a calibrator named twice", after("\r\nДЛ-1=0\r\n", "ДЛ-1=0\r\n"), "пропущено ключей - 1 (ДЛ-1)",
         [](ProjectDamageTest& t) {
             for (const auto& p : t.State().PointList)
                 EXPECT_EQ(t.State().CalibrList[static_cast<size_t>(p->CalibratorIndex())]->name,
                           U("Калибратор КС-100"));
         }},
        // Under the ini rules the same key as the first: a copy, which moves no point
        // onto the next entry and is no entry the settings lack. Before, it took a
        // position of its own, so every point named the next entry ("Нулевая точка"),
        // and it was told as a calibrator the settings do not hold.
        {"a calibrator named twice, the second in other letter case", after("\r\nДЛ-1=0\r\n", "дл-1=0\r\n"),
         "пропущено ключей - 1 (дл-1)",
         [](ProjectDamageTest& t) {
             EXPECT_FALSE(t.told.contains(U("нет в настройках"))) << t.told.toStdString();
             for (const auto& p : t.State().PointList)
                 EXPECT_EQ(t.State().CalibrList[static_cast<size_t>(p->CalibratorIndex())]->name,
                           U("Калибратор КС-100"));
         }},
        {"a damaged description of a live point",
         inLine("[Measure Results Sensors]", "Point1=", [](std::string& l) { l[l.find(';')] = ':'; }),
         "точек прочитано не полностью - 1 (Точка №1)"},
        {"a damaged point text", inLine("[Measure Results]", "Point2=", [](std::string& l) { l[l.find('|', 3)] = '}'; }),
         "точек прочитано не полностью - 1 (Точка №2)"},
        {"a second description of one point",
         [](std::string& bytes) {
             const size_t at = bytes.find("\r\nPoint1=", bytes.find("[Measure Results Sensors]"));
             const size_t end = bytes.find("\r\n", at + 2);
             bytes.insert(end, bytes.substr(at, end - at));
         },
         "пропущено ключей - 1 (Point1)"},
        // A byte Windows-1251 has no character for ("ё" of "Пётр" with a bit flipped)
        // comes back as the same byte.
        {"a comment holding a byte Windows-1251 lacks",
         [](std::string& bytes) { bytes.insert(bytes.find("[Graph]"), C(";поверитель П") + "\x98" + C("тр\r\n")); },
         nullptr},
        // The old text goes behind ";": left as it stood, the next opening would read
        // the point twice.
        {"a gap in the point numbers",
         inLine("[Measure Results]", "Point3=", [](std::string& l) { l.replace(0, 6, "Point5"); }),
         "точек перенумеровано - 1 (Point5 → Точка №3)"},
        // The points that named it keep naming it: the positions stay as they stood.
        {"a reference thermometer the settings lack",
         after("[Exemplary Thermometers]\r\n", "ЭТС-7 чужой=1\r\n"),
         "эталонных термометров, которых нет в настройках, - 1 (ЭТС-7 чужой)",
         [](ProjectDamageTest& t) {
             for (const auto& p : t.State().PointList)
                 EXPECT_EQ(p->TermIndex(), DeletedEntry);
             EXPECT_EQ(LineOf(t.saved, "\r\nPoint1=|"), LineOf(t.soundBytes, "\r\nPoint1=|"));
         }},
    };
    TfrmMain& w = StartWithSoundProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = soundBytes;
        c.damage(bytes);
        const Outcome o = OpenAndSaveAs(w, bytes);
        if (c.told == nullptr)
            EXPECT_EQ(o.told, U("Открыт проект - copy.prj"));
        else
            EXPECT_TRUE(o.told.contains(U(c.told))) << o.told.toStdString();
        ExpectEveryLineBack(o);
        saved = o.saved;
        told = o.told;
        if (c.check)
            c.check(*this);
    }
}

// The rule itself: seeded damaged copies of the suite's sound projects (the filled
// window's, and the hand-made file once the program has saved it) come back whole or
// told. A fixed seed and number here; another seed finds the next form.
TEST_F(ProjectDamageTest, SeededDamagedCopiesComeBackOrAreTold)
{
    const uint32_t seed = DamageSeed(46);
    const int copies = DamageCopies(120);
    std::mt19937 random(seed);
    const auto header = [](size_t, std::string_view line) { return line.front() == '['; };

    TfrmMain& w = StartWithSoundProject();
    std::vector<std::pair<const char*, std::string>> sounds = {{"filled window", soundBytes}};
    // The hand-made file as the program saves it: comments, a name the settings
    // lack, lines kept as they stood.
    w.CloseProject();
    prompts.openNames = {QStringLiteral(KORD4_TEST_DATA_DIR) + "/project/handmade.prj"};
    w.MenuFileClick(w.miFile02);
    prompts.saveNames = {docs + "/handmade-saved.prj"};
    w.MenuFileClick(w.miFile04);
    sounds.emplace_back("hand-made file", FileBytes(docs + "/handmade-saved.prj").toStdString());

    QFile list(ArtifactPath("damaged-projects-seeded.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    list.write(QStringLiteral("seed %1, %2 copies\n").arg(seed).arg(copies).toUtf8());
    int wrong = 0, same = 0;
    for (int i = 0; i < copies; ++i) {
        const auto& [name, bytes] = sounds[static_cast<size_t>(i / std::size(AllDamages)) % sounds.size()];
        const DamagedCopy d = Damaged(bytes, AllDamages[i % std::size(AllDamages)], random, header);
        SCOPED_TRACE(std::string(name) + ": " + d.what);
        const Outcome o = OpenAndSaveAs(w, d.bytes);
        const bool told = ToldDamage(o.told);
        const bool whole = o.back.lost.empty() && (o.back.asComments == 0 || told) && o.twice.empty();
        wrong += whole ? 0 : 1;
        same += o.savedAgain == o.saved ? 1 : 0;
        // A copy that failed stays for a person to look at.
        if (!whole || o.savedAgain != o.saved)
            WriteBytes(ArtifactPath(QStringLiteral("damaged-project-%1.prj").arg(i)), QByteArray::fromStdString(d.bytes));
        ExpectEveryLineBack(o);
        list.write(QStringLiteral("%1: %2; \"%3\"; lines given back or kept and told: %4 of %5; second save: %6\n")
                       .arg(QString::fromUtf8(name), QString::fromStdString(d.what), o.told)
                       .arg(o.back.Back(told))
                       .arg(o.back.lines)
                       .arg(o.savedAgain == o.saved ? QStringLiteral("the same bytes") : QStringLiteral("other bytes"))
                       .toUtf8());
    }
    list.write(QStringLiteral("copies that lost a line, kept one untold or made a key stand twice: %1 of %2\n")
                   .arg(wrong)
                   .arg(copies)
                   .toUtf8());
    list.write(QStringLiteral("copies whose saved file, opened and saved again, gave the same bytes: %1 of %2\n")
                   .arg(same)
                   .arg(copies)
                   .toUtf8());
    std::printf("%d damaged copies (seed %u): %d lost a line, kept one untold or made a key stand twice; %d gave the "
                "same bytes at a second save\n",
                copies, seed, wrong, same);
}

}  // namespace
}  // namespace kord4::test

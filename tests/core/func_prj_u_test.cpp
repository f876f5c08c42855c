// Opening a project into the model without its pages: what the core reads of the
// project file itself.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

#include "func_prj_u.h"
#include "given_back.h"
#include "model_fixture.h"
#include "not_a_file.h"
#include "pointrez_u.h"
#include "point_text.h"
#include "protocol_fixture.h"
#include "seeded_damage.h"

namespace kord4::test {
namespace {

// The pages of a project without their windows: of "Common" the page shown, which
// the core reads itself; the channel records as the channel table reads and writes
// them; nothing of "Graph".
class NoPages : public ProjectForms {
public:
    explicit NoPages(AppState* state = nullptr) : state_(state) {}
    void SaveCommon(IniFile& project) override { project.WriteInteger(ProjectCommonSection, "ActivePage", page); }
    void SaveChannels(IniFile& project) override
    {
        if (state_ != nullptr)
            for (size_t i = 0; i < state_->ChanList.size(); ++i) {
                TChan& chan = *state_->ChanList[i];
                chan.ReadFromGrid();
                project.WriteString(ProjectChannelsSection, "Chan" + std::to_string(i + 1), chan.ToText().toStdString());
            }
    }
    void SaveGraph(IniFile&) override {}
    void LoadCommon(const IniFile&) override {}
    // A file without channels leaves the channels a test set up.
    void LoadChannels(const IniFile& project) override
    {
        if (state_ != nullptr && project.SectionExists(ProjectChannelsSection))
            for (size_t i = 0; i < state_->ChanList.size(); ++i) {
                TChan& chan = *state_->ChanList[i];
                chan.FromText(
                    QString::fromStdString(project.ReadString(ProjectChannelsSection, "Chan" + std::to_string(i + 1), "")));
                chan.ShowInGrid();
            }
    }
    void LoadGraph(const IniFile&) override {}
    void RefreshRows() override {}
    void SetCalibratorChoice(int) override {}
    void ModeClicked() override {}
    void SetResultsVisible(bool) override {}
    void ShowProjectCaption(const QString&) override {}
    void ShowPage(int index) override { page = index; }
    // The name the operator gives in the save dialog; empty: the dialog is cancelled.
    QString ChooseProjectName() override
    {
        ++asked;
        return chosenName;
    }
    // Whether the operator lets a save replace a file changed since it was read.
    bool ReplaceChangedFile(const QString&) override
    {
        ++askedToReplace;
        return replaceChanged;
    }
    void TellNotOpened(const QString& fileName, const QString& reason) override
    {
        notOpened = fileName + ": " + reason;
    }

    int page = 1;
    QString chosenName;
    int asked = 0;
    bool replaceChanged = false;
    int askedToReplace = 0;
    QString notOpened;  // what a refused opening told

private:
    AppState* state_;
};

// A thermometer's tick in a project is a boolean as the ini file reads one: what
// IniFile::ReadBool makes of the same key, with an unticked default.
TEST(LoadProject, TicksReadAsTheIniFileReadsABoolean)
{
    const char* values[] = {"1", "0", "-1", "+1", "7", "+-1", "4294967296", "2147483648", "1.0", "yes", ""};
    ModelStandIns m;
    std::string file = "[Exemplary Thermometers]\r\n";
    for (size_t i = 0; i < std::size(values); ++i) {
        const QString name = QString("T%1").arg(i);
        m.AddThermometer(name, TermResistance, true);
        file += name.toStdString() + "=" + values[i] + "\r\n";
    }
    const QString path = m.configHome.filePath("ticks.prj");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.data(), static_cast<qint64>(file.size()));
    out.close();

    NoPages pages;
    ASSERT_TRUE(LoadProject(m.State(), pages, path));
    const IniFile ini(path.toStdString());
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        const bool ticked = ini.ReadBool("Exemplary Thermometers", "T" + std::to_string(i), false);
        EXPECT_EQ(m.State().clbTerm->item(static_cast<int>(i))->checkState(),
                  ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// A named pipe or the zero device is no project: the opening refuses it at once, says
// why, and leaves the state as it was (no file name, no project, no watch of it).
TEST(LoadProject, APathThatIsNoRegularFileOpensNothing)
{
    const struct {
        const char* name;
        bool pipe;
    } cases[] = {{"a named pipe", true}, {"a link to /dev/zero", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelStandIns m;
        const QString path = m.configHome.filePath("special.prj");
        const std::string p = QFile::encodeName(path).toStdString();
        ASSERT_TRUE(c.pipe ? kord4::test::MakePipe(p) : ::symlink("/dev/zero", p.c_str()) == 0);
        const QString nameBefore = m.State().PrjFileName;
        const int stateBefore = m.State().PrjState;
        NoPages pages;
        kord4::test::PipeWatchdog watchdog({p});
        bool opened = true;
        {
            const kord4::test::MemoryCeiling ceiling;
            opened = LoadProject(m.State(), pages, path);
        }
        watchdog.Stop();
        EXPECT_FALSE(watchdog.Released()) << "waited on the named pipe";
        EXPECT_FALSE(opened);
        EXPECT_EQ(pages.notOpened, path + QString::fromUtf8(": это не обычный файл"));
        EXPECT_EQ(m.State().PrjFileName, nameBefore);
        EXPECT_EQ(m.State().PrjState, stateBefore);
        EXPECT_FALSE(m.State().ProjectWatch.ChangedElsewhere(p));
    }
}

// ---- points: every key read, what was skipped told ---------------------------------

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

void WriteFile(const QString& path, const std::string& bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A project open on the stand-ins: the message it showed, its points' reference
// temperatures and ticks.
class Project : public ProtocolStandIns {
public:
    Project() : pages(&State()) { State().ShowMessage = [this](const QString& text) { message = text; }; }

    // A whole point text with this reference temperature.
    std::string PointText(long double t)
    {
        TPointRez p(State(), "p");
        p.refTemperature = t;
        p.prevRefTemperature = t;
        return p.ToText().toStdString();
    }
    void Close()
    {
        State().PointList.clear();
        State().rez.clbRez->clear();
    }
    void Open(const QString& path)
    {
        Close();
        ASSERT_TRUE(LoadProject(State(), pages, path));
    }
    std::vector<long double> Temperatures()
    {
        std::vector<long double> t;
        for (const auto& p : State().PointList)
            t.push_back(p->refTemperature);
        return t;
    }
    std::vector<bool> Ticks()
    {
        std::vector<bool> t;
        for (int i = 0; i < State().rez.clbRez->count(); ++i)
            t.push_back(State().rez.clbRez->item(i)->checkState() == Qt::Checked);
        return t;
    }
    QStringList PointNames()
    {
        QStringList names;
        for (const auto& p : State().PointList)
            names << p->name;
        return names;
    }

    NoPages pages;
    QString message;
};

struct OpenCase {
    const char* name;
    std::string file;  // bytes on disk; "@n" stands for a whole point text of n °C,
                       // "$n" for the sensors' descriptions of that text
    std::vector<long double> temperatures;
    std::vector<bool> ticks;
    const char* told;       // after "Открыт проект - p.prj"
    const char* toldAgain;  // after a save over the file and another opening
    std::vector<std::string> kept = {};  // lines the save keeps as they stood ("@n", "$n" as above)
};

// One line per damaged project for a person to read: the case, what the opening told,
// the points before and after a save and a reopening, and for each kind of save (in
// place, under a new name, over another project) how many of the lines the opening
// could not read the saved file still holds, and how many lines of the file a save
// replaced it took in.
class DamageList {
public:
    DamageList()
    {
        const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts");
        QDir().mkpath(dir);
        file_.setFileName(dir + "/damaged-projects.txt");
        file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    struct Saves {
        QString inPlace, newName, overAnother;  // "kept k of n", "taken in t"
        QString givenBack;                      // "lines given back or kept and told: n of n"
    };
    void Add(const char* name, const QString& told, size_t before, size_t after, const Saves& saves = {})
    {
        QString line = QStringLiteral("%1: \"%2\"; points %3, after a save and reopening %4")
                           .arg(QString::fromUtf8(name), told)
                           .arg(before)
                           .arg(after);
        if (!saves.inPlace.isEmpty())
            line += QStringLiteral("; saved in place: %1; saved under a new name: %2; saved over another project: %3")
                        .arg(saves.inPlace, saves.newName, saves.overAnother);
        if (!saves.givenBack.isEmpty())
            line += "; " + saves.givenBack;
        file_.write((line + "\n").toUtf8());
    }

private:
    QFile file_;
};

// One list for every test of this program, begun anew at its first use.
DamageList& Damaged()
{
    static DamageList list;
    return list;
}

// Lines of the file, CRLF ends, for a look-up of whole lines.
std::string FileLines(const QString& path)
{
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly))
        return {};
    return "\r\n" + saved.readAll().toStdString();
}

bool HasLine(const std::string& lines, const std::string& line)
{
    return lines.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(LoadProject, ReadsEveryPointKeyAndTellsWhatItHadToSkip)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string results = "[Measure Results]\r\n";
    const std::string sensors = "[Measure Results Sensors]\r\n";
    std::string channels;
    for (int n = 0; n < ChanCount; ++n)
        channels += "0;0;0;0;0;0;0|";
    const std::string farPosition = "|5|300|" + channels + "-1|5|9999|0|";
    const std::string surplus = "|20|0|" + channels + "5|7|19.9875|108.142857142857|0.008|";
    const std::string channel = "|3|TSP-1|A-101|15|15|0|0|0|1|1|0|0|-50|100|250|1|3|07||100.5|";
    std::string shifted = channel;
    shifted[shifted.find("|100|")] = '}';  // one bit of "|" flipped
    const OpenCase cases[] = {
        {"a whole file", results + "ProtocolKTPR=0\r\nPoint1On=1\r\nPoint2On=0\r\nPoint1=@1\r\nPoint2=@2\r\n",
         {1, 2}, {true, false}, "", ""},
        // A gap in the numbering closes: the points' lines under their old numbers stay
        // as comments.
        {"no Point1", results + "Point2On=1\r\nPoint3On=0\r\nPoint2=@2\r\nPoint3=@3\r\n", {2, 3}, {true, false},
         ". Файл поврежден: точек перенумеровано - 2 (Point2 → Точка №1, Point3 → Точка №2)", "",
         {";Point2On=1", ";Point3On=0", ";Point2=@2", ";Point3=@3"}},
        {"numbers 1, 2 and 4", results + "Point4On=1\r\nPoint1=@1\r\nPoint2=@2\r\nPoint4=@4\r\n", {1, 2, 4},
         {false, false, true}, ". Файл поврежден: точек перенумеровано - 1 (Point4 → Точка №3)", "",
         {";Point4On=1", ";Point4=@4"}},
        {"keys out of order", results + "Point3=@3\r\nPoint1=@1\r\n", {1, 3}, {false, false},
         ". Файл поврежден: точек перенумеровано - 1 (Point3 → Точка №2)", "", {";Point3=@3"}},
        {"an empty point text", results + "Point1=@1\r\nPoint2=\r\nPoint3=@3\r\n", {1, 3}, {false, false},
         ". Файл поврежден: точек перенумеровано - 1 (Point3 → Точка №2), значений, которые будут записаны иначе, - 1 "
         "(Point2)", "",
         {";Point2=", ";Point3=@3"}},
        {"a number given twice: the first key holds", results + "Point1On=1\r\nPoint1On=0\r\nPoint1=@1\r\nPoint1=@9\r\n",
         {1}, {true}, ". Файл поврежден: пропущено ключей - 2 (Point1On, Point1)", "", {";Point1On=0", ";Point1=@9"}},
        {"a UTF-8 byte-order mark", bom + results + "Point1On=1\r\nPoint1=@1\r\n", {1}, {true}, "", ""},
        {"a line that is no key", results + "Point1=@1\r\n|0;0;0|\r\n", {1}, {false},
         ". Файл поврежден: пропущено строк - 1", ". Файл поврежден: пропущено строк - 1", {"|0;0;0|"}},
        {"a cut point text", results + "Point1=|5|-1|\r\nPoint2=@2\r\n", {5, 2}, {false, false},
         ". Файл поврежден: точек прочитано не полностью - 1 (Точка №1)", "", {";Point1=|5|-1|"}},
        {"a field too many before the last fields", results + "Point1=" + surplus + "\r\n", {20}, {false},
         ". Файл поврежден: точек прочитано не полностью - 1 (Точка №1)", "", {";Point1=" + surplus}},
        {"a position out of range", results + "Point1=" + farPosition + "\r\n", {5}, {false},
         ". Файл поврежден: точек прочитано не полностью - 1 (Точка №1)", "", {";Point1=" + farPosition}},
        // Channel 1 holds no sensor, so it has no box to tick.
        {"channel 17 and mode 5",
         "[Measuring]\r\nMeasureType=5\r\n[Measure Channels State]\r\nChannel 1=1\r\nChannel 17=1\r\n", {}, {},
         ". Файл поврежден: пропущено ключей - 1 (Channel 17), значений, которые будут записаны иначе, - 2 "
         "(MeasureType, Channel 1)",
         ". Файл поврежден: пропущено ключей - 1 (Channel 17)", {";MeasureType=5", ";Channel 1=1", "Channel 17=1"}},
        {"a tick of no point and a line before the sections",
         "stray=1\r\n" + results + "Point1=@1\r\nPoint7On=1\r\n", {1}, {false},
         ". Файл поврежден: пропущено строк - 1, пропущено ключей - 1 (Point7On)",
         ". Файл поврежден: пропущено строк - 1", {"stray=1"}},
        // A flipped bit in the section's name hides the points; the section and the
        // sensors of its points stay in the file for a hand to mend.
        {"a flipped bit in \"[Measure Results]\"",
         "[Measure Resultq]\r\nProtocolKTPR=1\r\nPoint1=@1\r\nPoint2=@2\r\n" + sensors + "Point1=$1\r\nPoint2=$2\r\n",
         {}, {}, ". Файл поврежден: неизвестных разделов - 1 ([Measure Resultq])",
         ". Файл поврежден: неизвестных разделов - 1 ([Measure Resultq])",
         {"[Measure Resultq]", "Point1=@1", ";Point1=$1", ";Point2=$2"}},
        {"a second [Common] and [Measure Results]",
         "[Common]\r\nActivePage=2\r\n" + results + "Point1On=1\r\nPoint1=@1\r\n[Common]\r\nActivePage=3\r\n" +
             results + "Point2=@2\r\nPoint3=@3\r\n",
         {1, 2, 3}, {true, false, false},
         ". Файл поврежден: повторенных разделов - 2 ([Common], [Measure Results]), пропущено ключей - 1 (ActivePage)", "",
         {";ActivePage=3"}},
        {"CR-only line ends", results + "Point1On=1\rPoint1=@1\rPoint2=@2\r", {1, 2}, {true, false}, "", ""},
        // The shifted fields bind the channel to a thermometer "100.5" and give it the
        // range "-50}100", which a save keeps as the table shows it: no run or protocol
        // can take it, so every opening tells it until it is mended (before, the saved
        // file opened with nothing told).
        {"a flipped \"|\" in a channel", "[Channels]\r\nChan1=" + channel + "\r\nChan3=" + shifted + "\r\n", {}, {},
         ". Файл поврежден: каналов прочитано не полностью - 1 (Chan3), каналов с эталонным термометром, которого "
         "нет в настройках, - 1 (Chan3 «100.5»)",
         ". Файл поврежден: каналов прочитано не полностью - 1 (Chan3)", {";Chan3=" + shifted}},
        {"\"Point2\" read as \"Poiot2\"", results + "Point1=@1\r\nPoiot2=@2\r\n", {1}, {false},
         ". Файл поврежден: пропущено ключей - 1 (Poiot2)", "", {";Poiot2=@2"}},
        {"unknown keys of the measuring sections and a comment",
         "[Measuring]\r\nDrift=0.5\r\nDrfit=0.1\r\n;by hand\r\n", {}, {},
         ". Файл поврежден: пропущено ключей - 1 (Drfit)", ". Файл поврежден: пропущено ключей - 1 (Drfit)",
         {"Drfit=0.1", ";by hand"}},
        {"an empty file", "", {}, {}, ". Файл не содержит проекта", ""},
        {"no section of a project", "[Settings]\r\nx=1\r\n", {}, {},
         ". Файл не содержит проекта. Файл поврежден: неизвестных разделов - 1 ([Settings])",
         ". Файл поврежден: неизвестных разделов - 1 ([Settings])", {"[Settings]", "x=1"}},
        {"\"NAN\" and \"INF\" are no temperatures", results + "Point1=@nan\r\nPoint2=@inf\r\nPoint3=@3\r\n",
         {NoValue, NoValue, 3}, {false, false, false},
         ". Файл поврежден: точек прочитано не полностью - 2 (Точка №1, Точка №2)", "",
         {";Point1=@nan", ";Point2=@inf"}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project m;
        const QString path = m.configHome.filePath("p.prj");
        // "@n" and "$n" up to the line's end (or the next "@").
        const auto expand = [&](std::string bytes) {
            for (size_t at = bytes.find_first_of("@$"); at != std::string::npos; at = bytes.find_first_of("@$")) {
                const size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
                const long double t = std::stold(bytes.substr(at + 1, end - at - 1));
                TPointRez p(m.State(), "p");
                p.refTemperature = t;
                p.prevRefTemperature = t;
                bytes.replace(at, end - at, (bytes[at] == '@' ? p.ToText() : p.SensorsText()).toStdString());
            }
            return bytes;
        };
        WriteFile(path, expand(c.file));

        m.Open(path);
        const size_t before = m.Temperatures().size();
        EXPECT_EQ(m.Temperatures(), c.temperatures);
        EXPECT_EQ(m.Ticks(), c.ticks);
        EXPECT_EQ(m.message, U("Открыт проект - p.prj") + U(c.told));
        const QString told = m.message;
        QStringList names;
        for (size_t i = 1; i <= c.temperatures.size(); ++i)
            names << U("Точка №") + QString::number(i);
        EXPECT_EQ(m.PointNames(), names);

        // Saved over its own file, under a new name and over another project that a
        // damage of its own left lines in, and opened again: every point stays, what
        // could not be read stays as it stood, nothing of the replaced file comes in,
        // and the rest of the file reads whole now.
        const std::string other =
            "stray line of the other file\r\n[Measure Resultz]\r\nPoint1=@77\r\n[Measure Results]\r\n"
            "Point1=@78\r\nPoint2=|78|\r\n[Measuring]\r\n;the other file's comment\r\nDrfot=7\r\n"
            "[Measure Results Sensors]\r\nPoint5=$79\r\n";
        const std::vector<std::string> otherLines = {
            "stray line of the other file", "[Measure Resultz]", "Point1=@77", "Point1=@78", ";Point2=|78|",
            ";the other file's comment", "Drfot=7", "Point5=$79"};
        struct SaveTo {
            const char* name;
            QString file;
            bool overAnother;
        } saves[] = {{"in place", path, false},
                     {"under a new name", m.configHome.filePath("q.prj"), false},
                     {"over another project", m.configHome.filePath("other.prj"), true}};
        QString results[3];
        QString givenBack;
        for (size_t i = 0; i < std::size(saves); ++i) {
            const SaveTo& to = saves[i];
            SCOPED_TRACE(to.name);
            if (i > 0) {
                WriteFile(path, expand(c.file));
                m.Open(path);
            }
            if (to.overAnother)
                WriteFile(to.file, expand(other));
            // A file that held no project is replaced only under a name the
            // operator gives it.
            m.pages.chosenName = to.file;
            m.pages.asked = 0;
            ASSERT_TRUE(SaveProject(m.State(), m.pages, to.file, m.configHome.path()));
            EXPECT_EQ(m.pages.asked, i == 0 && U(c.told).contains(U("не содержит проекта")) ? 1 : 0);
            const std::string bytes = FileLines(to.file);
            int kept = 0;
            for (const std::string& line : c.kept) {
                const bool there = HasLine(bytes, expand(line));
                EXPECT_TRUE(there) << line;
                kept += there ? 1 : 0;
            }
            results[i] = QStringLiteral("kept %1 of %2").arg(kept).arg(c.kept.size());
            // Every line of the damaged file is in the saved one as it stood, behind
            // ";" or taken whole, and one kept only as a comment was told.
            const GivenBack back = CompareGivenBack(expand(c.file), bytes.substr(2));
            const bool toldDamage = told != U("Открыт проект - p.prj");
            for (const std::string& line : back.lost)
                ADD_FAILURE() << "lost: " << line;
            if (back.asComments > 0) {
                EXPECT_TRUE(toldDamage) << back.asComments << " lines kept only as comments, nothing told";
            }
            if (i == 0)
                givenBack = QStringLiteral("lines given back or kept and told: %1 of %2")
                                .arg(back.Back(toldDamage))
                                .arg(back.lines);
            if (to.overAnother) {
                int taken = 0;
                for (const std::string& line : otherLines) {
                    const bool there = HasLine(bytes, expand(line));
                    EXPECT_FALSE(there) << line;
                    taken += there ? 1 : 0;
                }
                results[i] += QStringLiteral(", lines of the other file taken in %1").arg(taken);
            }
            m.Open(to.file);
            EXPECT_EQ(m.Temperatures(), c.temperatures);
            EXPECT_EQ(m.Ticks(), c.ticks);
            EXPECT_EQ(m.message, U("Открыт проект - ") + QFileInfo(to.file).fileName() + U(c.toldAgain));
        }
        if (*c.told != '\0')
            Damaged().Add(c.name, told, before, m.Temperatures().size(),
                          {results[0], results[1], results[2], givenBack});
    }
}

// A file that gives no project at all says why, and "Сохранить" replaces it only
// under a name the operator gives: a missing file is simply written, a picture or the
// settings file opened by mistake is asked a name for, and a file that could not be
// read is never replaced, whatever name it is given.
TEST(LoadProject, AFileThatGaveNoProjectIsNotReplacedUnasked)
{
    const std::string settings =
        "[Program]\r\nAutoNew=1\r\n[Calibrators]\r\nPrescribed 1=|ДЛ-1||0|0|0|0|0|\r\n"
        "Calibrator 8=|КС-100||0|0|0|0|0|\r\n";
    const std::string picture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "\x01\x02\xff\xfe";
    const struct Case {
        const char* name;
        std::optional<std::string> bytes;  // nullopt: no file; "/" a folder
        const char* told;
        bool asked;            // "Сохранить" asks for a name
        bool sameNameRefused;  // given the same name, the save is refused
    } cases[] = {
        {"a missing file", std::nullopt, ". Файл не найден", false, false},
        {"a folder, which no read can take", "/", ". Файл не удалось прочитать", true, true},
        {"a picture", picture, ". Файл не содержит проекта. Файл поврежден: пропущено строк - 4", true, false},
        {"the settings file", settings,
         ". Файл не содержит проекта. Файл поврежден: неизвестных разделов - 1 ([Program]), калибраторов, которых "
         "нет в настройках, - 2 (Prescribed 1, Calibrator 8)",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project m;
        const QString path = m.configHome.filePath("x.prj");
        if (c.bytes == "/")
            ASSERT_TRUE(QDir().mkpath(path));
        else if (c.bytes)
            WriteFile(path, *c.bytes);
        const auto bytes = [&] { return FileLines(path); };
        const std::string before = bytes();
        m.Open(path);
        EXPECT_EQ(m.message, U("Открыт проект - x.prj") + U(c.told));

        // Cancelled: nothing written.
        m.pages.chosenName.clear();
        const bool saved = SaveProject(m.State(), m.pages, path, m.configHome.path());
        EXPECT_EQ(m.pages.asked, c.asked ? 1 : 0);
        EXPECT_EQ(saved, !c.asked);
        if (c.asked) {
            EXPECT_EQ(bytes(), before);
        }
        if (!c.asked)
            continue;
        // The same name given in the dialog: replaced on the operator's word, never
        // a file that could not be read.
        m.pages.chosenName = path;
        if (c.sameNameRefused) {
            try {
                SaveProject(m.State(), m.pages, path, m.configHome.path());
                ADD_FAILURE() << "replaced";
            } catch (const IniWriteError& e) {
                EXPECT_EQ(e.Reason(), "файл не удалось прочитать, поэтому он не заменен");
            }
            EXPECT_TRUE(QFileInfo(path).isDir());
        } else {
            EXPECT_TRUE(SaveProject(m.State(), m.pages, path, m.configHome.path()));
            // What the opening kept of it goes with the project.
            EXPECT_NE(bytes().find("[Measure Results]"), std::string::npos);
        }
    }
}

// A save replaces a file that a second start of the program (another process, which
// writes the file behind this one's back) saved since this project read or last wrote
// it only when the operator says so; this window's own saves, one after another, ask
// nothing. A change is one of the file's bytes, not of its time: a backup program's
// touch asks nothing, and a rewrite of the same size with its time put back asks.
TEST(LoadProject, AFileChangedSinceItWasReadIsReplacedOnlyWhenTheOperatorSaysSo)
{
    enum class Other { None, Saves, Touches, RewritesTimeBack };
    const struct Case {
        const char* name;
        Other other;      // what happens to the file between this window's two saves
        bool answer;      // the operator's answer, when asked
        bool asked;
        bool saved;
        std::vector<long double> inFile;  // the points the file holds afterwards
    } cases[] = {
        {"two saves of this window", Other::None, false, false, true, {10, 30}},
        {"another window saved: the operator keeps its work", Other::Saves, false, true, false, {10, 20}},
        {"another window saved: the operator replaces it", Other::Saves, true, true, true, {10, 30}},
        {"touched by a backup program", Other::Touches, false, false, true, {10, 30}},
        {"rewritten at the same size, its time put back: kept", Other::RewritesTimeBack, false, true, false, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project first;
        const QString path = first.configHome.filePath("shared.prj");
        WriteFile(path, "[Measure Results]\r\nPoint1=" + first.PointText(10) + "\r\n");
        first.Open(path);
        ASSERT_TRUE(SaveProject(first.State(), first.pages, path, first.configHome.path()));
        const std::filesystem::path file = path.toStdString();
        const auto was = std::filesystem::last_write_time(file);
        if (c.other == Other::Saves) {
            Project second;
            second.Open(path);
            second.AddPoint(20, 20, 0, 0);
            const QString elsewhere = second.configHome.filePath("elsewhere.prj");
            ASSERT_TRUE(SaveProject(second.State(), second.pages, elsewhere, second.configHome.path()));
            WriteFile(path, FileLines(elsewhere).substr(2));
        }
        if (c.other == Other::Touches)
            std::filesystem::last_write_time(file, was + std::chrono::hours(30));
        if (c.other == Other::RewritesTimeBack) {
            // The same project under the ini rules, in another hand's letter case.
            std::string bytes = FileLines(path).substr(2);
            const size_t at = bytes.find("[Measure Results]");
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 17, "[MEASURE RESULTS]");
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes.data(), static_cast<qint64>(bytes.size()));
            out.close();
            std::filesystem::last_write_time(file, was);
        }
        first.AddPoint(30, 30, 0, 0);
        first.pages.replaceChanged = c.answer;
        EXPECT_EQ(SaveProject(first.State(), first.pages, path, first.configHome.path()), c.saved);
        EXPECT_EQ(first.pages.askedToReplace, c.asked ? 1 : 0);
        first.Open(path);
        EXPECT_EQ(first.Temperatures(), c.inFile);
    }
}

// A point recorded after the opening never costs a hidden point its sensors: the
// description that a live point's number takes is kept as a comment, and once a hand
// has brought the hidden point back, the opening finds its description by its
// fingerprint.
TEST(LoadProject, ALivePointNeverDropsTheSensorsOfAHiddenPoint)
{
    struct Case {
        const char* name;
        std::string file;  // "@n" a point text of n °C, "$n" its sensors (channel 1's serial "H-n")
        bool record;       // a point recorded after the opening, channel 1's serial "L"
        std::vector<std::string> keptAs;  // lines of the saved file
        std::function<void(IniFile&, const std::function<std::string(const char*)>&)> mend;
        std::vector<QString> serials;  // channel 1 of each point after the mending
    };
    const std::string sensors = "[Measure Results Sensors]\r\n";
    const Case cases[] = {
        {"a flipped bit in \"[Measure Results]\" and a point recorded",
         "[Measure Resultq]\r\nPoint1=@1\r\nPoint2=@2\r\n" + sensors + "Point1=$1\r\nPoint2=$2\r\n", true,
         {"[Measure Resultq]", "Point1=@1", "Point2=@2", ";Point1=$1", ";Point2=$2"},
         [](IniFile& ini, const auto& text) {
             ini.EraseSection("Measure Resultq");
             ini.WriteString(ResultsSection, "Point2", text("@1"));
             ini.WriteString(ResultsSection, "Point3", text("@2"));
         },
         {"L", "H-1", "H-2"}},
        {"\"Point2\" read as \"Poiot2\": its successor takes number 2",
         "[Measure Results]\r\nPoint1=@1\r\nPoiot2=@2\r\nPoint3=@3\r\n" + sensors +
             "Point1=$1\r\nPoint2=$2\r\nPoint3=$3\r\n",
         false, {";Poiot2=@2", ";Point2=$2", "Point2=$3"},
         // The hand gives the commented text a number of its own.
         [](IniFile& ini, const auto& text) { ini.WriteString(ResultsSection, "Point4", text("@2")); },
         {"H-1", "H-3", "H-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project m;
        const auto text = [&](const char* token) {
            const long double t = std::stold(token + 1);
            TPointRez p(m.State(), "p");
            p.refTemperature = t;
            p.prevRefTemperature = t;
            p.results[0]->serial = QStringLiteral("H-%1").arg(static_cast<int>(t));
            return (token[0] == '@' ? p.ToText() : p.SensorsText()).toStdString();
        };
        const auto expand = [&](std::string bytes) {
            for (size_t at = bytes.find_first_of("@$"); at != std::string::npos; at = bytes.find_first_of("@$")) {
                const size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
                bytes.replace(at, end - at, text(bytes.substr(at, end - at).c_str()));
            }
            return bytes;
        };
        const QString path = m.configHome.filePath("p.prj");
        WriteFile(path, expand(c.file));
        m.Open(path);
        if (c.record) {
            TPointRez& live = m.AddPoint(50, 50, 0, 0);
            live.results[0]->serial = "L";
        }
        const QString& saved = path;
        ASSERT_TRUE(SaveProject(m.State(), m.pages, saved, m.configHome.path()));
        const std::string bytes = FileLines(saved);
        for (const std::string& line : c.keptAs)
            EXPECT_TRUE(HasLine(bytes, expand(line))) << line;

        IniFile ini(saved.toStdString());
        c.mend(ini, [&](const char* token) { return text(token); });
        ini.UpdateFile();
        m.Open(saved);
        std::vector<QString> serials;
        for (const auto& p : m.State().PointList)
            serials.push_back(p->results[0]->serial);
        EXPECT_EQ(serials, c.serials);
        EXPECT_FALSE(m.message.contains(U("другого текста"))) << m.message.toStdString();
    }
}

// A point deleted before a save over the project's own file stays deleted: three
// points, the second deleted, save, close, open gives the first and the third,
// named anew.
TEST(LoadProject, APointDeletedBeforeASaveStaysDeleted)
{
    Project m;
    const QString path = m.configHome.filePath("three.prj");
    WriteFile(path, "[Measure Results]\r\nPoint1On=1\r\nPoint2On=1\r\nPoint3On=0\r\nPoint1=" + m.PointText(10) +
                        "\r\nPoint2=" + m.PointText(20) + "\r\nPoint3=" + m.PointText(30) + "\r\n");
    m.Open(path);
    ASSERT_EQ(m.Temperatures(), (std::vector<long double>{10, 20, 30}));
    AppState& s = m.State();
    s.PointList.erase(s.PointList.begin() + 1);
    delete s.rez.clbRez->takeItem(1);

    ASSERT_TRUE(SaveProject(s, m.pages, path, m.configHome.path()));
    m.Open(path);
    EXPECT_EQ(m.Temperatures(), (std::vector<long double>{10, 30}));
    EXPECT_EQ(m.Ticks(), (std::vector<bool>{true, false}));
    EXPECT_EQ(m.PointNames(), QStringList({U("Точка №1"), U("Точка №2")}));
    const IniFile ini(path.toStdString());
    EXPECT_FALSE(ini.ValueExists(ResultsSection, "Point3"));
}

// Thermometer and calibrator names that cannot stand as keys keep their ticks and
// do not break the file into sections of their own.
TEST(LoadProject, NamesThatCannotStandAsKeysKeepTheirTicks)
{
    Project m;
    for (const char* name : {"[B", "A=1", "C"})
        m.AddThermometer(U(name), TermResistance, std::string(name) != "C");
    m.AddCalibrator(U("[K"), CalibratorUser, true);
    const QString path = m.configHome.filePath("names.prj");
    m.State().PointList.push_back(std::make_unique<TPointRez>(m.State(), "p"));
    m.State().PointList.back()->SetTermIndex(0);
    m.State().PointList.back()->SetCalibratorIndex(0);
    ASSERT_TRUE(SaveProject(m.State(), m.pages, path, m.configHome.path()));

    for (int i = 0; i < 3; ++i)
        m.State().clbTerm->item(i)->setCheckState(i == 2 ? Qt::Checked : Qt::Unchecked);
    m.State().clbCalibr->item(0)->setCheckState(Qt::Unchecked);
    m.Open(path);
    EXPECT_EQ(m.State().clbTerm->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(m.State().clbTerm->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(m.State().clbTerm->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(m.State().clbCalibr->item(0)->checkState(), Qt::Checked);
    ASSERT_EQ(m.State().PointList.size(), 1u);
    EXPECT_EQ(m.State().PointList[0]->TermIndex(), 0);
    EXPECT_EQ(m.State().PointList[0]->CalibratorIndex(), 0);
    EXPECT_EQ(m.message, U("Открыт проект - names.prj"));
    const auto sections = IniFile(path.toStdString()).ReadSections();
    EXPECT_EQ(sections, (std::vector<std::string>{ProjectCommonSection, ProjectChannelsSection, ProjectTermSection,
                                                  ProjectCalibrSection, MeasuringSection, ChannelsStateSection,
                                                  ResultsSection, PointSensorsSection}));
}

// A name of a project's list given again further down, in any letter case (a doubled
// line, a hand's copy): under the ini rules the same key as the first, so it takes no
// position, every point keeps naming its entry, and it is told as a key given twice,
// never as an entry the settings lack. Seeded copies; KORD4_DAMAGE_SEED and
// KORD4_DAMAGE_COPIES give another seed and number.
TEST(LoadProject, ANameGivenAgainInAnyLetterCaseMovesNoPoint)
{
    Project m;
    const char* terms[] = {"ЭТС-100 №1021", "ППО №7", "Эталон ПТС-10", "ТСП-5071 э"};
    const char* calibrators[] = {"КС-100 №5", "Термостат ТП-1", "Dry-block A"};
    for (const char* name : terms)
        m.AddThermometer(U(name), TermResistance, true);
    for (const char* name : calibrators)
        m.AddCalibrator(U(name), CalibratorUser, true);
    std::vector<std::pair<int, int>> recorded;
    for (int i = 0; i < 6; ++i) {
        m.State().PointList.push_back(std::make_unique<TPointRez>(m.State(), "p"));
        m.State().PointList.back()->refTemperature = i;
        m.State().PointList.back()->SetTermIndex(i % 4);
        m.State().PointList.back()->SetCalibratorIndex(i % 3);
        recorded.emplace_back(i % 4, i % 3);
    }
    const QString path = m.configHome.filePath("lists.prj");
    ASSERT_TRUE(SaveProject(m.State(), m.pages, path, m.configHome.path()));
    const std::string sound = FileLines(path).substr(2);

    std::mt19937 rng(DamageSeed(4049));
    const int copies = DamageCopies(60);
    for (int n = 0; n < copies; ++n) {
        const bool ofTerms = rng() % 2 == 0;
        const std::string header = ofTerms ? "[Exemplary Thermometers]\r\n" : "[Calibrators]\r\n";
        // Where each name line of the section starts, and where the section ends.
        std::vector<size_t> starts{sound.find(header) + header.size()};
        while (starts.back() < sound.size() && sound[starts.back()] != '[' && sound[starts.back()] != '\r')
            starts.push_back(sound.find("\r\n", starts.back()) + 2);
        const size_t count = starts.size() - 1;
        ASSERT_GE(count, ofTerms ? std::size(terms) : std::size(calibrators));
        const size_t original = rng() % count;
        const std::string line = sound.substr(starts[original], starts[original + 1] - starts[original]);
        // Letters of the name in another case, each with even odds; the value as it stood.
        QString copy = QString::fromStdString(Cp1251ToUtf8(line));
        const qsizetype eq = copy.indexOf('=');
        for (qsizetype i = 0; i < eq; ++i)
            if (rng() % 2 == 0)
                copy[i] = copy[i].isUpper() ? copy[i].toLower() : copy[i].toUpper();
        const size_t at = starts[original + 1 + rng() % (count - original)];
        std::string bytes = sound;
        bytes.insert(at, Utf8ToCp1251(copy.toStdString()));
        SCOPED_TRACE(copy.toStdString() + " after line " + std::to_string(original + 1) + " of " + header);
        WriteFile(path, bytes);

        m.Open(path);
        EXPECT_FALSE(m.message.contains(U("нет в настройках"))) << m.message.toStdString();
        EXPECT_TRUE(m.message.contains(U("пропущено ключей - 1 ("))) << m.message.toStdString();
        ASSERT_EQ(m.State().PointList.size(), recorded.size());
        for (size_t i = 0; i < recorded.size(); ++i) {
            EXPECT_EQ(m.State().PointList[i]->TermIndex(), recorded[i].first) << "point " << i + 1;
            EXPECT_EQ(m.State().PointList[i]->CalibratorIndex(), recorded[i].second) << "point " << i + 1;
        }
    }
}

// ---- points keep the sensors they were recorded with ----------------------------------

// What another program made of the saved file before it is opened again.
enum class Between {
    Nothing,
    NoDescriptions,   // a project of an earlier version: no sensors' section
    FirstPointGone,   // an earlier version deleted point 1 and saved: its points
                      // renumbered, the sensors' section kept as it was
    ValueChanged,     // a digit of point 1's text changed (damage or a hand)
};

struct SensorEdit {
    const char* name;
    std::function<void(TChan&)> edit;
    Between between;
    size_t points;          // opened
    bool sameProtocol;
    const char* artefacts;  // base name, or nullptr
    const char* serial;     // of channel 1 at the first point opened
    const char* told;       // after "Открыт проект - reload.prj"
};

TEST(LoadProject, PointsKeepTheSensorsTheyWereRecordedWith)
{
    const SensorEdit cases[] = {
        {"serial and class", [](TChan& c) { c.serial = "Z-999"; c.cls = 2; }, Between::Nothing, 2, true,
         "points-reload", "A-101", ""},
        {"serial", [](TChan& c) { c.serial = "Z-999"; }, Between::Nothing, 2, true, nullptr, "A-101", ""},
        {"class", [](TChan& c) { c.cls = 2; }, Between::Nothing, 2, true, nullptr, "A-101", ""},
        {"characteristic", [](TChan& c) { c.nsh = 11; }, Between::Nothing, 2, true, nullptr, "A-101", ""},
        {"range and length", [](TChan& c) { c.tMin = "0"; c.tMax = "150"; c.length = "60"; }, Between::Nothing,
         2, true, nullptr, "A-101", ""},
        // Without descriptions the points take the channels as they are now, as always.
        {"an older project", [](TChan& c) { c.serial = "Z-999"; }, Between::NoDescriptions, 2, false, nullptr,
         "Z-999", ""},
        // The descriptions of a text are found under another number, and told.
        {"points an earlier version renumbered", [](TChan& c) { c.serial = "Z-999"; }, Between::FirstPointGone, 1,
         false, nullptr, "A-101", ". Файл поврежден: описаний датчиков под другим номером - 1 (Point2)"},
        // A point text that no longer matches its descriptions keeps the sensors
        // recorded, and the opening says so.
        {"a changed digit in a point text", [](TChan& c) { c.serial = "Z-999"; }, Between::ValueChanged, 2, false,
         nullptr, "A-101", ". Файл поврежден: точек с описанием датчиков другого текста - 1 (Точка №1)"},
    };
    for (const SensorEdit& c : cases) {
        SCOPED_TRACE(c.name);
        Project m;
        AppState& s = m.State();
        TTerm& t = m.AddThermometer(U("ЭТС-100 №1021"), TermResistance);
        t.type = U("ЭТС-100");
        t.number = "1021";
        t.grade = "2";
        t.polynomial[0] = 100.0123L;
        t.ue = 0.02L;
        t.at = 0.004L;
        TCalibrat& cal = m.AddCalibrator(U("Термостат ТП-1"), CalibratorUser, true);
        cal.values = {0.01L, 0.0002L, 0.005L, 0.0001L};
        cal.accuracyClass = 1;

        TChan& chan = m.Channel(1);
        chan.kind = 3;
        chan.name = U("ТСП-1; 5% «ремонт»");
        chan.serial = "A-101";
        chan.nsh = 15;
        chan.cls = 1;
        chan.tMin = "-50";
        chan.tMax = "300";
        chan.length = "80";
        chan.ShowInGrid();
        const long double values[] = {100.04377L, 138.59311L};
        const long double temps[] = {0.012L, 100.031L};
        for (int k = 0; k < 2; ++k) {
            TPointRez& p = m.AddPoint(temps[k], temps[k], 0, 0, 100.017L + k, 0.0011L);
            for (const auto& r : p.results)
                r->FillFromChannel();
            TChanRez& r = *p.results[0];
            r.value = values[k];
            r.sdMean = 0.0005L;
            r.measured = true;
            r.included = true;
        }
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const QString before = m.KeepArtefact(c.artefacts ? QString(c.artefacts) + "-before.xlsx"
                                                          : QStringLiteral("points-reload-scratch-before.xlsx"));

        // The channel is edited after the recording; the points are kept.
        c.edit(chan);
        chan.ShowInGrid();
        const QString path = m.configHome.filePath("reload.prj");
        ASSERT_TRUE(SaveProject(s, m.pages, path, m.configHome.path()));
        if (c.between != Between::Nothing) {
            IniFile ini(path.toStdString());
            if (c.between == Between::NoDescriptions) {
                ini.EraseSection(PointSensorsSection);
            } else if (c.between == Between::ValueChanged) {
                std::string first = ini.ReadString(ResultsSection, "Point1", "");
                const size_t at = first.find("100.04377");
                ASSERT_NE(at, std::string::npos) << first;
                first[at + 6] = '7';
                ini.WriteString(ResultsSection, "Point1", first);
            } else {
                const std::string second = ini.ReadString(ResultsSection, "Point2", "");
                ini.DeleteKey(ResultsSection, "Point2");
                ini.DeleteKey(ResultsSection, "Point2On");
                ini.WriteString(ResultsSection, "Point1", second);
            }
            ini.UpdateFile();
        }
        m.Open(path);
        ASSERT_EQ(s.PointList.size(), c.points);
        EXPECT_EQ(m.message, U("Открыт проект - reload.prj") + U(c.told));
        const QString told = m.message;
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const QString after = m.KeepArtefact(c.artefacts ? QString(c.artefacts) + "-after.xlsx"
                                                         : QStringLiteral("points-reload-scratch-after.xlsx"));

        const auto books = ReadWorkbooks({before, after});
        ASSERT_EQ(books.size(), 2u);
        ASSERT_TRUE(books[0].error.isEmpty()) << books[0].error.toStdString();
        ASSERT_TRUE(books[1].error.isEmpty()) << books[1].error.toStdString();
        EXPECT_FALSE(books[0].cells.empty());
        if (c.sameProtocol) {
            ExpectSheet(books[1].cells, books[0].cells, "after the reopening");
        } else {
            EXPECT_NE(books[1].cells, books[0].cells);
        }
        EXPECT_EQ(s.PointList[0]->results[0]->serial, QString(c.serial));

        if (*c.told != '\0') {
            // Saved and opened again, the point keeps the sensors it was recorded with.
            ASSERT_TRUE(SaveProject(s, m.pages, path, m.configHome.path()));
            m.Open(path);
            EXPECT_EQ(m.message, U("Открыт проект - reload.prj"));
            EXPECT_EQ(s.PointList[0]->results[0]->serial, QString(c.serial));
            Damaged().Add(c.name, told, c.points, s.PointList.size());
        }
    }
}

// ---- numbers no reading can give, positions that name no entry -------------------------

// A project listing thermometers "ЭТС-100 №1021" and "ППО №7" and calibrators
// "ДЛ-1" and "Термостат ТП-1", whose point 1 names the second of each with one
// field of its text given, and whose point 2 is whole.
struct AbsurdPoint {
    const char* name;
    int field;  // of the point text's 22
    std::string text;
    std::function<void(const TPointRez&)> expect;  // the point as opened
};

// Opens the project, saves it in place and opens it again: the point reads as no
// value or no known entry, is told, and keeps its line as it stood beside the point
// as read, which reads whole; the reopening has nothing more to tell and reads the
// point as the first did, and a second save gives the same bytes.
void ExpectReadAsNoneAndTold(const AbsurdPoint& c)
{
    SCOPED_TRACE(c.name);
    Project m;
    m.AddThermometer(U("ЭТС-100 №1021"), TermResistance, true);
    m.AddThermometer(U("ППО №7"), TermResistance, true);
    m.AddCalibrator(U("ДЛ-1"), 1, true);
    m.AddCalibrator(U("Термостат ТП-1"), CalibratorUser, true);
    TPointRez sound(m.State(), "p");
    sound.refTemperature = 20.012L;
    sound.prevRefTemperature = 20.01L;
    sound.refValue = 107.8L;
    sound.refSdMean = 0.001L;
    sound.SetTermIndex(1);
    sound.SetCalibratorIndex(1);
    sound.results[0]->FromText("3;1;1;107.81;20.04;0.028;0.002");
    const QString whole = sound.ToText();
    QStringList fields = whole.mid(1, whole.size() - 2).split('|');
    ASSERT_EQ(fields.size(), 22);
    fields[c.field] = QString::fromStdString(c.text);
    const std::string damaged = ("|" + fields.join('|') + "|").toStdString();
    const std::string file = "[Exemplary Thermometers]\r\nЭТС-100 №1021=1\r\nППО №7=1\r\n"
                             "[Calibrators]\r\nДЛ-1=1\r\nТермостат ТП-1=1\r\n"
                             "[Measure Results]\r\nPoint1On=1\r\nPoint2On=1\r\nPoint1=" +
                             damaged + "\r\nPoint2=" + whole.toStdString() + "\r\n";
    const QString path = m.configHome.filePath("p.prj");
    WriteFile(path, Utf8ToCp1251(file));
    m.Open(path);
    EXPECT_EQ(m.message, U("Открыт проект - p.prj. Файл поврежден: точек прочитано не полностью - 1 (Точка №1)"));
    ASSERT_EQ(m.State().PointList.size(), 2u);
    c.expect(*m.State().PointList[0]);
    EXPECT_EQ(m.State().PointList[1]->ToText(), whole);

    ASSERT_TRUE(SaveProject(m.State(), m.pages, path, m.configHome.path()));
    const std::string bytes = FileLines(path);
    EXPECT_TRUE(HasLine(bytes, ";Point1=" + damaged)) << bytes;
    EXPECT_TRUE(HasLine(bytes, "Point1=" + m.State().PointList[0]->ToText().toStdString())) << bytes;
    m.Open(path);
    EXPECT_EQ(m.message, U("Открыт проект - p.prj"));
    c.expect(*m.State().PointList[0]);
    ASSERT_TRUE(SaveProject(m.State(), m.pages, path, m.configHome.path()));
    EXPECT_EQ(FileLines(path), bytes);
}

// Before, the numbers opened as spelt (1E400 °C) with nothing told; 257, -129 and
// 300 were told but read as thermometer 1 ("ППО №7", the byte 257 wraps to),
// calibrator 127 and thermometer 44, and the save wrote that back as a whole text
// ("|1|" for "|257|"), which the next opening took without a word. Later they read
// as -1, the manual reference or no calibrator, and the save wrote "|-1|": the next
// opening took a point of unknown reference for one of the manual reference.
TEST(LoadProject, AbsurdNumbersAndPositionsReadAsNoneAndAreTold)
{
    const auto noValue = [](long double TPointRez::*field) {
        return [field](const TPointRez& p) { EXPECT_EQ(p.*field, NoValue); };
    };
    const AbsurdPoint cases[] = {
        {"t эт 1E400", 0, "1E400", noValue(&TPointRez::refTemperature)},
        {"previous t эт -1E4000", 19, "-1E4000", noValue(&TPointRez::prevRefTemperature)},
        {"the reference's resistance of 40 digits", 20, "1234567890123456789012345678901234567890",
         noValue(&TPointRez::refValue)},
        {"the reference's SD of the mean 1E30", 21, "1E30", noValue(&TPointRez::refSdMean)},
        {"channel 1's value 1E400 and deviation -1E400", 2, "3;1;1;1E400;20;-1E400;0.002",
         [](const TPointRez& p) {
             EXPECT_EQ(p.results[0]->value, NoValue);
             EXPECT_EQ(p.results[0]->deviation, NoValue);
             EXPECT_EQ(p.results[0]->temperature, 20);
         }},
        {"thermometer 257", 1, "257", [](const TPointRez& p) { EXPECT_EQ(p.TermIndex(), UnknownEntry); }},
        {"calibrator -129", 18, "-129", [](const TPointRez& p) { EXPECT_EQ(p.CalibratorIndex(), UnknownEntry); }},
        {"thermometer 300", 1, "300", [](const TPointRez& p) { EXPECT_EQ(p.TermIndex(), UnknownEntry); }},
    };
    for (const AbsurdPoint& c : cases)
        ExpectReadAsNoneAndTold(c);
}

// A position within 0..255 that names no entry of the list the file saved reads as
// no known entry and is told; the line stays as it stood. Before, 2, 40 and 127
// stayed as read and were saved again, naming whichever entry came to stand there;
// later they read and were saved as -1, none.
TEST(LoadProject, PositionsPastTheSavedListsAreTold)
{
    const AbsurdPoint cases[] = {
        {"thermometer 2, past the saved names", 1, "2",
         [](const TPointRez& p) { EXPECT_EQ(p.TermIndex(), UnknownEntry); }},
        {"calibrator 40", 18, "40", [](const TPointRez& p) { EXPECT_EQ(p.CalibratorIndex(), UnknownEntry); }},
        {"calibrator 127", 18, "127", [](const TPointRez& p) { EXPECT_EQ(p.CalibratorIndex(), UnknownEntry); }},
    };
    for (const AbsurdPoint& c : cases)
        ExpectReadAsNoneAndTold(c);
}

// The protocol of a project whose file holds absurd numbers, as a flipped bit leaves
// them: point 2 with t эт "1E400" and the previous t эт "-1E4000", point 3 with the
// second sensor's resistance of 40 digits. Kept as absurd-numbers-protocol.xlsx.
// Before, the opening told nothing and the protocol printed t эт "1E400", the
// deviations "-1E400", the uncertainties "INF" and the resistance
// "1.23456789012E39", and failed both sensors on them.
// Thermometer "ЭТ" (ЭТС-100 №101, 2-го разряда) and two Pt100 sensors on channels 1
// and 2; the texts of three points taken with "ЭТ" at 0.01, 50 and 100 °C, split
// into their fields (the first and the last empty) for a test to change.
std::vector<QStringList> ThreePointFields(Project& m)
{
    TTerm& t = m.AddThermometer(U("ЭТ"), TermResistance, true);
    t.type = U("ЭТС-100");
    t.number = "101";
    t.grade = "2";
    t.polynomial[0] = 100;
    t.ue = 0.01L;
    t.at = 0.002L;
    for (int n = 1; n <= 2; ++n) {
        TChan& c = m.Channel(n);
        c.kind = 3;
        c.name = U("ТСП-") + QString::number(n);
        c.serial = "A-10" + QString::number(n);
        c.nsh = 15;
        c.cls = 2;
        c.tMin = "-50";
        c.tMax = "200";
        c.length = "80";
        c.ShowInGrid();
    }
    const long double temps[] = {0.01L, 50, 100};
    std::vector<QStringList> points;
    for (int k = 0; k < 3; ++k) {
        TPointRez p(m.State(), "p");
        p.refTemperature = temps[k];
        p.prevRefTemperature = temps[k] + 0.002L;
        p.refValue = 100 * (1 + 3.9083E-3L * temps[k] - 5.775E-7L * temps[k] * temps[k]);
        p.refSdMean = 0.001L;
        p.SetTermIndex(0);
        for (int n = 1; n <= 2; ++n) {
            const long double at = temps[k] + 0.03L * n;
            p.results[static_cast<size_t>(n - 1)]->FromText(
                QStringLiteral("3;1;1;%1;%2;%3;0.002")
                    .arg(GeneralText(100 * (1 + 3.9083E-3L * at - 5.775E-7L * at * at)), GeneralText(at),
                         GeneralText(0.03L * n)));
        }
        points.push_back(p.ToText().split('|'));
    }
    return points;
}

// The project file of ThreePointFields' points, every point ticked.
void WriteThreePoints(const QString& path, const std::vector<QStringList>& points)
{
    std::string file = "[Exemplary Thermometers]\r\nЭТ=1\r\n[Measure Results]\r\n";
    for (size_t k = 1; k <= points.size(); ++k)
        file += "Point" + std::to_string(k) + "On=1\r\n";
    for (size_t k = 1; k <= points.size(); ++k)
        file += "Point" + std::to_string(k) + "=" + points[k - 1].join('|').toStdString() + "\r\n";
    WriteFile(path, Utf8ToCp1251(file));
}

TEST(LoadProject, AProtocolFromAbsurdNumbersShowsStars)
{
    Project m;
    std::vector<QStringList> points = ThreePointFields(m);
    points[1][1] = "1E400";
    points[1][20] = "-1E4000";
    points[2][4].replace(QRegularExpression("^(3;1;1;)[^;]*"), "\\11234567890123456789012345678901234567890");
    const QString path = m.configHome.filePath(U("абсурд.prj"));
    WriteThreePoints(path, points);
    m.Open(path);
    EXPECT_EQ(m.message,
              U("Открыт проект - абсурд.prj. Файл поврежден: точек прочитано не полностью - 2 (Точка №2, Точка №3)"));
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
    const QString kept = m.KeepArtefact("absurd-numbers-protocol.xlsx");
    const ReadBack b = ReadWorkbook(kept);
    ASSERT_TRUE(b.error.isEmpty()) << b.error.toStdString();
    const SheetCells& c = b.cells;
    ExpectNoAbsurdCell(c);
    // One reference line (R = 0): blocks at rows 29, 34, 39; the verdicts from row 46.
    EXPECT_EQ(c.at("D34"), QStringLiteral("**********"));
    for (int col = 5; col <= 6; ++col) {
        for (int row = 31; row <= 33; ++row)
            EXPECT_NE(c.at(workbook::ToA1(row, col)), QStringLiteral("**********")) << row << " " << col;
        for (int row = 36; row <= 38; ++row)
            EXPECT_EQ(c.at(workbook::ToA1(row, col)), QStringLiteral("**********")) << row << " " << col;
    }
    EXPECT_EQ(c.at("F40"), QStringLiteral("**********"));
    EXPECT_NE(c.at("E40"), QStringLiteral("**********"));
    EXPECT_EQ(c.at("B46"), U("Сер. №A-101 - не поверен во всех точках: нет результата в точке 2"));
    EXPECT_EQ(c.at("B47"), U("Сер. №A-102 - не поверен во всех точках: нет результата в точках 2, 3"));
}

// A project whose point 2 holds thermometer position 257 (a damaged byte): the
// protocol names point 2 not verified, shows stars for its reference and outputs,
// and lists "Реперная температура" only when a point was taken with the manual
// reference. Kept as unknown-reference-protocol.xlsx (and, with point 3 taken
// with the manual reference, unknown-and-manual-reference-protocol.xlsx). Before,
// 257 read as -1: point 2 was verified against the manual reference, "Реперная
// температура" was listed and the conclusion named no point.
TEST(LoadProject, AProtocolNamesAPointWithoutAKnownReferenceNotVerified)
{
    struct Case {
        const char* name;
        const char* point3;  // point 3's thermometer position
        const char* artefact;
    };
    const Case cases[] = {
        {"point 2 holds 257", "0", "unknown-reference-protocol.xlsx"},
        {"point 2 holds 257, point 3 the manual reference", "-1", "unknown-and-manual-reference-protocol.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project m;
        std::vector<QStringList> points = ThreePointFields(m);
        points[1][ThermometerField + 1] = "257";
        points[2][ThermometerField + 1] = c.point3;
        const QString path = m.configHome.filePath("p.prj");
        WriteThreePoints(path, points);
        m.Open(path);
        EXPECT_EQ(m.message, U("Открыт проект - p.prj. Файл поврежден: точек прочитано не полностью - 1 (Точка №2)"));
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const ReadBack b = ReadWorkbook(m.KeepArtefact(c.artefact));
        ASSERT_TRUE(b.error.isEmpty()) << b.error.toStdString();
        const SheetCells& cells = b.cells;
        const bool manual = QString::fromUtf8(c.point3) == "-1";
        // The reference lines from B14; one more (R = 1) with the manual reference.
        EXPECT_EQ(cells.at("B14"), U("Эталонный термометр ЭТС-100, №101, 2-го разряда"));
        int lines = 0;
        for (const auto& [cell, text] : cells)
            lines += text == U("Реперная температура") ? 1 : 0;
        EXPECT_EQ(lines, manual ? 1 : 0);
        if (manual) {
            EXPECT_EQ(cells.at("B15"), U("Реперная температура"));
        }
        const int R = manual ? 1 : 0;
        // Point 2's block at row 34 + R: its t эт and both sensors' outputs.
        EXPECT_EQ(cells.at(workbook::ToA1(R + 34, 4)), QStringLiteral("**********"));
        for (int col = 5; col <= 6; ++col) {
            for (int row = R + 36; row <= R + 38; ++row) {
                EXPECT_EQ(cells.at(workbook::ToA1(row, col)), QStringLiteral("**********")) << row << " " << col;
                EXPECT_NE(cells.at(workbook::ToA1(row - 5, col)), QStringLiteral("**********")) << row - 5;
                EXPECT_NE(cells.at(workbook::ToA1(row + 5, col)), QStringLiteral("**********")) << row + 5;
            }
        }
        EXPECT_EQ(cells.at(workbook::ToA1(R + 46, 2)),
                  U("Сер. №A-101 - не поверен во всех точках: нет результата в точке 2"));
        EXPECT_EQ(cells.at(workbook::ToA1(R + 47, 2)),
                  U("Сер. №A-102 - не поверен во всех точках: нет результата в точке 2"));
    }
}

}  // namespace
}  // namespace kord4::test

// The workstation end to end, as the README's walk-through "Trying it against the
// simulator" has a new user do it, with the same values, through the main window's own
// controls: the program built as its main block builds it, on a first start (no
// settings file), the simulator's own program on a pseudo-terminal behind a link
// listed in KORD4_EXTRA_PORTS and chosen on the settings page. A reference thermometer
// is added and bound to a channel, two sensors and the reference are measured at two
// temperatures (the simulator restarted with other sums between them), two points
// recorded, the log written, the project saved and the protocol made; then the files
// must agree with each other (tests/ui/main/e2e_check.py).
//
// Left in <build>/artifacts: e2e-log.txt, e2e-main-window.png, e2e-project.prj,
// e2e-protocol.xlsx, e2e-check.txt (what the checker found), and
// protocol-pdf/e2e.pdf when LibreOffice is there. The run is also made under
// LC_ALL=C and under LANG=en_US.UTF-8 (main_e2e.cmake), each leaving its files in
// the folder KORD4_E2E_ARTIFACTS names under the artefacts: the dates of the log and
// the protocol do not depend on the locale.
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTabBar>

#include "data_u.h"
#include "fchan_u.h"
#include "main_sim_fixture.h"
#include "protocol_pdf.h"

namespace kord4::test {
namespace {

// The walk-through's values. The simulator gives every channel the resistance
// 150 Ω × S0 / S1: a Pt100 at 25 °C, then at 100 °C.
struct Point {
    const char* sums;
    const char* ohms;         // "Значение" of every measured row
    const char* temperature;  // the reference's "Температура"
};
const Point Points[] = {{"1170503,1600000", "109.73466", "25.00000"},
                        {"13850550,15000000", "138.50550", "100.00000"}};

// The reference thermometer as the editor's controls take it: the first one added is
// "Термометр 1"; a Pt100 by its polynomial, read through the 150 Ω reference at 1.0 mA.
const QString Reference = U("Термометр 1");
const char* const Polynomial[] = {"100", "3.9083E-3", "-5.775E-7"};  // R0, A, B
struct Sensor {
    int channel;
    const char* name;
    const char* serial;
};
const Sensor Sensors[] = {{1, "ТС-1", "10501"}, {2, "ТС-2", "10502"}};
// The sensors' range and length.
const char* const TMin = "-50";
const char* const TMax = "200";
const char* const Length = "120";
// The instrument's number beside "Измерительная система".
const char* const SystemNumber = "1507";
constexpr int ReferenceChannel = 3;

// The simulator's own program, started and stopped as the walk-through does it,
// replying at the instrument's rate.
class SimulatorProgram {
public:
    static constexpr const char* Baud = "9600";

    ~SimulatorProgram() { Stop(); }
    bool Start(const QString& link, const char* sums)
    {
        process_.start(QStringLiteral(KORD4_SIMULATOR), {"--link", link, "--baud", Baud, "--sums", sums});
        // It prints its pseudo-terminal once the link is made.
        return process_.waitForStarted(30000) && process_.waitForReadyRead(30000);
    }
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
};

class EndToEndTest : public MainTest {
protected:
    EndToEndTest()
    {
        // A first start: no settings file, so the program makes a new project and
        // knows no reference thermometer.
        setenv(QX_ExtraPortsVariable, Port().toLocal8Bit().constData(), 1);
        QDir().mkpath(QFileInfo(LogFile()).absolutePath());
        for (const QString& name : {LogFile(), ProjectFile(), ProtocolFile(), ScreenFile()})
            QFile::remove(name);
    }
    ~EndToEndTest() override
    {
        main.reset();
        sim.Stop();
        unsetenv(QX_ExtraPortsVariable);
    }

    // The link the simulator makes to its pseudo-terminal, the port the operator chooses.
    QString Port() const { return root.path() + "/kord4-port"; }
    // The artefacts of this run: in a folder of their own for a run in another locale.
    static QString RunArtifact(const QString& name)
    {
        const QString folder = qEnvironmentVariable("KORD4_E2E_ARTIFACTS");
        return ArtifactPath(folder.isEmpty() ? name : folder + "/" + name);
    }
    static QString LogFile() { return RunArtifact("e2e-log.txt"); }
    static QString ProjectFile() { return RunArtifact("e2e-project.prj"); }
    static QString ProtocolFile() { return RunArtifact("e2e-protocol.xlsx"); }
    static QString ScreenFile() { return RunArtifact("e2e-main-window.png"); }

    // As the main block: the window, its dialogs, centred and shown. The settings
    // folder is the one XDG_CONFIG_HOME names; the documents folder a temporary one.
    TfrmMain& StartProgram()
    {
        MainOptions o;
        o.documentsDir = docs;
        o.prompts = &prompts;
        o.clock = &runClock;
        o.programDir = QStringLiteral(KORD4_BINARY_DIR) + "/ui";
        main = std::make_unique<TfrmMain>(o);
        TfrmMain& w = *main;
        w.CreateDialogs();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            w.move(screen->availableGeometry().center() - w.rect().center());
        w.show();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
        return w;
    }

    void ClickTab(TfrmMain& w, int page)
    {
        QTabBar* bar = w.pcMain->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        QApplication::processEvents();
        ASSERT_EQ(w.pcMain->currentIndex(), page);
    }

    // What the walk-through says the operator sees at a point: every measured row
    // shows the point's resistance, the sensors no deviation, every row is ready and
    // the reference reads the point's temperature.
    static bool ReadyAt(TfrmMain& w, const Point& p)
    {
        const Grid& g = *w.frmIzmer->asgIzm;
        for (const Sensor& s : Sensors)
            if (g.text(s.channel, 6) != "0.00000")
                return false;
        for (int row : {1, 2, ReferenceChannel})
            if (g.text(row, 5) != p.ohms || !g.isChecked(row, 9))
                return false;
        return w.edIzm01->text().trimmed() == p.temperature;
    }

    // "Вкл.", ready at the point, "Записать", "Выкл.".
    void MeasurePoint(TfrmMain& w, const Point& p, size_t recorded)
    {
        Click(w.btnIzmGo);
        ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));
        ASSERT_TRUE(WaitUntil([&] { return ReadyAt(w, p); }, 120000))
            << w.spMessage->text().toStdString() << " " << w.frmIzmer->asgIzm->text(1, 5).toStdString()
            << " " << w.edIzm01->text().toStdString();
        Click(w.btnIzmWrite);
        ASSERT_EQ(State().PointList.size(), recorded);
        if (recorded == std::size(Points)) {
            // The measurement page during the run, as the operator sees it with the
            // window widened to show the ready boxes.
            w.resize(1000, 560);
            QApplication::processEvents();
            EXPECT_TRUE(w.grab().save(ScreenFile()));
        }
        Click(w.btnIzmGo);
        ASSERT_TRUE(WaitUntil([&] {
            const ThreadIzm* run = State().IzmThread.get();
            return run != nullptr && run->Ended() && run->isFinished() && !w.IsRunning();
        }));
        EXPECT_EQ(w.spMessage->text(), U("Измерение завершено"));
    }

    SteppingClock runClock;
    SimulatorProgram sim;
};

TEST_F(EndToEndTest, TwoSensorsVerifiedAtTwoPoints)
{
    // ---- 1. The simulator at 25 °C, the program ----
    ASSERT_TRUE(sim.Start(Port(), Points[0].sums));
    TfrmMain& w = StartProgram();
    ASSERT_EQ(State().PrjState, 0) << "a new project at start";
    ASSERT_EQ(w.pcMain->currentIndex(), 0);
    ASSERT_TRUE(State().TermList.empty());
    QString shownWorkbook;
    w.ExcelApp.setOpener([&shownWorkbook](const QString& path, QObject*, workbook::Application::Answer answer) {
        shownWorkbook = path;
        answer(workbook::Opening{});
    });

    // ---- 2. The settings page: port and connection, verifier, conditions, log file ----
    TfrmSettings& set = *w.frmSettings;
    ASSERT_TRUE(ChooseByKeys(set.cbCOM, Port())) << "the simulator's port is offered";
    Click(set.btnSetCheckTie);
    ASSERT_TRUE(WaitUntil([&] { return set.edSet10->text() == "Ok"; })) << set.edSet10->text().toStdString();
    TypeInto(set.edSet01, U("Петров Пётр Петрович"));
    TypeInto(set.edSet02, U("ООО «Термоконтроль»"));
    TypeInto(set.edSet03, "21.5");
    TypeInto(set.edSet04, "752");
    TypeInto(set.edSet05, "48");
    TypeInto(set.edSet09, SystemNumber);
    prompts.saveNames = {LogFile()};
    Click(set.edSet14Button);
    ASSERT_EQ(set.edSet14->text(), LogFile());
    Click(set.ChBxRezSave2);
    ASSERT_TRUE(set.ChBxRezSave2->isChecked());

    // ---- 3. The reference thermometer: added, described, ticked ----
    ClickTab(w, 1);
    w.clbTerm->setFocus();
    QTest::keyClick(w.clbTerm, Qt::Key_Insert);
    ASSERT_EQ(w.clbTerm->count(), 1);
    ASSERT_EQ(w.clbTerm->item(0)->text(), Reference);
    TfrmTermometr& term = *w.frmTermometr;
    ASSERT_EQ(term.ed01->text(), Reference);
    ASSERT_TRUE(ChooseByKeys(term.cb01, U("Термометр сопротивления")));
    TypeInto(term.ed02, "1");
    TypeInto(term.ed03, U("ЭТС-100"));
    TypeInto(term.ed04, "1215");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(TypeInCell(*term.asgPolinom, i + 1, 1, Polynomial[i])) << i;
    ASSERT_TRUE(ChooseByKeys(term.cb03, U("150 Ом")));
    ASSERT_TRUE(ChooseByKeys(term.cb04, U("1.0 мА")));
    ClickTick(w.clbTerm, 0);
    ASSERT_EQ(w.clbTerm->item(0)->checkState(), Qt::Checked);

    // ---- 4. The channel table: two Pt100 sensors, the reference on channel 3 ----
    ClickTab(w, 3);
    Grid& chan = *w.frmChannels->asgChan;
    for (const Sensor& s : Sensors) {
        SCOPED_TRACE(s.channel);
        const int r = s.channel;
        ASSERT_TRUE(ChooseInCell(chan, r, ColKind, U("сопрот.4xW")));
        ASSERT_TRUE(TypeInCell(chan, r, ColName, U(s.name)));
        ASSERT_TRUE(TypeInCell(chan, r, ColSerial, s.serial));
        ASSERT_TRUE(ChooseInCell(chan, r, ColNsh, "Pt100"));
        ASSERT_TRUE(ChooseInCell(chan, r, ColClass, U("класс A")));
        ASSERT_TRUE(TypeInCell(chan, r, ColTMin, TMin));
        ASSERT_TRUE(TypeInCell(chan, r, ColTMax, TMax));
        ASSERT_TRUE(TypeInCell(chan, r, ColLength, Length));
        ASSERT_TRUE(ChooseInCell(chan, r, ColResistor, U("150 Ом")));
        ASSERT_TRUE(ChooseInCell(chan, r, ColCurrent, U("1.0 мА")));
    }
    ASSERT_TRUE(ChooseInCell(chan, ReferenceChannel, ColKind, Reference));
    EXPECT_EQ(chan.text(ReferenceChannel, ColKind), Reference + U(" (эталонный термометр - сопротивление)"));
    EXPECT_EQ(chan.text(ReferenceChannel, ColResistor), U("150 Ом"));
    EXPECT_EQ(chan.text(ReferenceChannel, ColCurrent), U("1.0 мА"));

    // ---- 5. The run: a point at 25 °C, the simulator restarted, a point at 100 °C ----
    ClickTab(w, 4);
    Grid& izm = *w.frmIzmer->asgIzm;
    for (int r : {1, 2, ReferenceChannel})
        ASSERT_TRUE(izm.isChecked(r, 1)) << r;
    ASSERT_TRUE(ChooseByKeys(w.cbIzm1, Reference + " (03)"));
    ASSERT_TRUE(w.edIzm01->isVisibleTo(&w));
    ASSERT_NO_FATAL_FAILURE(MeasurePoint(w, Points[0], 1));
    sim.Stop();
    ASSERT_TRUE(sim.Start(Port(), Points[1].sums));
    ASSERT_NO_FATAL_FAILURE(MeasurePoint(w, Points[1], 2));
    Click(w.btnRezToFile);
    EXPECT_TRUE(QFileInfo::exists(LogFile()));

    // ---- 6. The results page, the project, the protocol ----
    ClickTab(w, 5);
    Grid& rez = *w.frmRezults->asgRez;
    for (const Sensor& s : Sensors)
        ClickCell(rez, s.channel, 0);
    for (const Sensor& s : Sensors)
        ASSERT_TRUE(rez.isChecked(s.channel, 0)) << s.channel;
    QTest::mouseClick(w.clbRez->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    ASSERT_TRUE(w.pmRez->isVisible());
    QTest::mouseClick(w.pmRez, Qt::LeftButton, {}, w.pmRez->actionGeometry(w.pmRez01).center());
    QApplication::processEvents();
    for (int i = 0; i < w.clbRez->count(); ++i)
        ASSERT_EQ(w.clbRez->item(i)->checkState(), Qt::Checked);

    prompts.saveNames = {ProjectFile()};
    w.miFile04->trigger();
    ASSERT_EQ(State().PrjState, 1);
    ASSERT_TRUE(QFileInfo::exists(ProjectFile()));

    // The protocol lasts beside its project, named after it, and the pane says where.
    Click(w.btnRezProtocol);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text.toStdString();
    ASSERT_FALSE(shownWorkbook.isEmpty());
    EXPECT_EQ(QFileInfo(shownWorkbook).absolutePath(), QFileInfo(ProjectFile()).absolutePath());
    EXPECT_TRUE(QFileInfo(shownWorkbook).fileName().startsWith("e2e-project-resistance-"))
        << shownWorkbook.toStdString();
    EXPECT_EQ(w.spMessage->text(), U("Протокол сохранён в файле ") + shownWorkbook);
    ASSERT_TRUE(QFile::rename(shownWorkbook, ProtocolFile()));

    w.close();
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(State().Closing, 1);
    EXPECT_EQ(Program("PrjLast"), ProjectFile());

    // ---- the files agree ----
    QProcess check;
    // The run's clock starts on 2 March 2026 and stays within the day.
    check.start("/usr/bin/python3", {QStringLiteral(KORD4_SOURCE_DIR) + "/tests/ui/main/e2e_check.py",
                                     LogFile(), ProjectFile(), ProtocolFile(), "02.03.2026"});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString report = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    QFile out(RunArtifact("e2e-check.txt"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(report.toUtf8());
    EXPECT_EQ(check.exitCode(), 0) << report.toStdString();

    // Printed, the protocol of two sensors at two points is one page, its title whole.
    if (!qEnvironmentVariableIsEmpty("KORD4_E2E_ARTIFACTS"))
        return;
    const PrintedProtocol printed = PrintProtocol(ProtocolFile(), "e2e");
    if (!printed.notice.isEmpty()) {
        std::cout << "[  NOTICE  ] " << printed.notice.toStdString() << std::endl;
        return;
    }
    EXPECT_EQ(printed.pages, 1) << printed.pdf.toStdString();
    EXPECT_TRUE(OnOneLine(printed.firstPage, U("ПРОТОКОЛ поверки термопреобразователей сопротивления")))
        << printed.firstPage.join("\n").toStdString();
}

// The README's walk-through gives the values this test uses, so that whoever follows
// it sees what the test saw.
TEST(EndToEndWalkThrough, ReadmeGivesTheTestsValues)
{
    QFile file(QStringLiteral(KORD4_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    const qsizetype from = readme.indexOf("## Trying it against the simulator");
    ASSERT_GE(from, 0);
    const QString walk = readme.mid(from, readme.indexOf("\n## ", from) - from);
    QStringList values = {Reference, Reference + " (03)", U("150 Ом"), U("1.0 мА"), U("сопрот.4xW"),
                          "Pt100", U("класс A"), TMin, TMax, Length,
                          U("Измерительная система КОРД № ") + SystemNumber,
                          QStringLiteral("--baud ") + SimulatorProgram::Baud};
    for (const char* c : Polynomial)
        values << c;
    for (const Point& p : Points)
        values << p.sums << p.ohms << p.temperature;
    for (const Sensor& s : Sensors)
        values << U(s.name) << s.serial;
    for (const QString& v : values)
        EXPECT_TRUE(walk.contains(v)) << v.toStdString();
}

}  // namespace
}  // namespace kord4::test

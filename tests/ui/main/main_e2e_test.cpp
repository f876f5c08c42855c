// The workstation end to end, driven through the main window's own controls: the
// program built as its main block builds it, on a settings file with a reference
// resistance thermometer in a temporary configuration folder, the instrument
// simulator on a pseudo-terminal listed in KORD4_EXTRA_PORTS and chosen on the
// settings page. Two sensors and the reference are measured at two temperatures,
// two points recorded, the log written, the project saved and the protocol made;
// then the files must agree with each other (tests/ui/main/e2e_check.py).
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

const QString Reference = U("ЭТС-100 №1215");
// The reference resistance thermometer: a platinum one with the Callendar-Van Dusen
// coefficients of IEC 60751 (R0 100 Ω), 150 Ω reference resistor, 1.0 mA.
const QString ReferenceLine =
    U("|ЭТС-100 №1215|0|8|1|ЭТС-100|1215|0|100;0.0039083;-5.775E-7;0;0;0;0;0;0;0;0;0|"
      "0;0;0;0;0;0|0;0;0;0;0;0|0;0;0;0|1|3|00|1|1|0|0;0;0;0;0;0;0;0;0;0;0;0;0;0;0|0.02|0.01|");

// The two temperatures of the verification and how far each sensor is off.
constexpr long double Point1 = 0;
constexpr long double Point2 = 100;
struct Sensor {
    int channel;
    const char* name;
    const char* serial;
    long double offset;  // °C
};
const Sensor Sensors[] = {{1, "ТС-1", "10501", 0.040L}, {2, "ТС-2", "10502", -0.070L}};
constexpr int ReferenceChannel = 3;

class EndToEndTest : public SimMainTest {
protected:
    EndToEndTest()
    {
        // The installation's settings (calibrators, ADC packs, cables) with one
        // reference thermometer of its own; the program starts with a new project.
        CopyInstallationSettings();
        IniFile ini(SettingsFile().toStdString());
        ini.EraseSection("Exemplary Termometers");
        ini.WriteString("Exemplary Termometers", "Thermometer 0", ReferenceLine.toStdString());
        ini.EraseSection("Exemplary Thermometers ADC Config");
        ini.WriteString("Program", "AutoNew", "1");
        ini.WriteString("Program", "AutoLoadLast", "0");
        ini.UpdateFile();
        QDir().mkpath(QFileInfo(LogFile()).absolutePath());
        for (const QString& name : {LogFile(), ProjectFile(), ProtocolFile(), ScreenFile()})
            QFile::remove(name);
    }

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

    // Every sensor and the reference at t °C from the next reading on.
    void SetTemperature(long double t)
    {
        for (const Sensor& s : Sensors)
            SetOhms(s.channel, Pt100(t + s.offset));
        SetOhms(ReferenceChannel, Pt100(t));
    }

    void ClickTab(TfrmMain& w, int page)
    {
        QTabBar* bar = w.pcMain->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        QApplication::processEvents();
        ASSERT_EQ(w.pcMain->currentIndex(), page);
    }

    // The three measured rows show the resistances of t °C and are ready.
    bool ReadyAt(TfrmMain& w, long double t)
    {
        const Grid& g = *w.frmIzmer->asgIzm;
        const auto near = [&g](int row, long double ohms) {
            bool ok = false;
            const double shown = g.text(row, 5).toDouble(&ok);
            return ok && std::fabs(shown - static_cast<double>(ohms)) < 1e-3 && g.isChecked(row, 9);
        };
        for (const Sensor& s : Sensors)
            if (!near(s.channel, Pt100(t + s.offset)))
                return false;
        return near(ReferenceChannel, Pt100(t));
    }
};

TEST_F(EndToEndTest, TwoSensorsVerifiedAtTwoPoints)
{
    SetTemperature(Point1);
    TfrmMain& w = StartProgram();
    ASSERT_EQ(State().PrjState, 0) << "a new project at start";
    ASSERT_EQ(w.pcMain->currentIndex(), 0);
    ASSERT_EQ(State().TermList.size(), 1u);
    QString shownWorkbook;
    w.ExcelApp.setOpener([&shownWorkbook](const QString& path) {
        shownWorkbook = path;
        return workbook::Opening{};
    });

    // ---- 1. The settings page: verifier, conditions, port, log file ----
    TfrmSettings& set = *w.frmSettings;
    TypeInto(set.edSet01, U("Петров Пётр Петрович"));
    TypeInto(set.edSet02, U("ООО «Термоконтроль»"));
    TypeInto(set.edSet03, "21.5");
    TypeInto(set.edSet04, "752");
    TypeInto(set.edSet05, "48");
    TypeInto(set.edSet09, "1507");
    ASSERT_TRUE(ChooseByKeys(set.cbCOM, Port())) << "the simulator's port is offered";
    prompts.saveNames = {LogFile()};
    Click(set.edSet14Button);
    ASSERT_EQ(set.edSet14->text(), LogFile());
    Click(set.ChBxRezSave2);
    ASSERT_TRUE(set.ChBxRezSave2->isChecked());

    // ---- 2. The reference ticked, the channel table ----
    ClickTab(w, 1);
    ClickTick(w.clbTerm, 0);
    ASSERT_EQ(w.clbTerm->item(0)->checkState(), Qt::Checked);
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
        ASSERT_TRUE(TypeInCell(chan, r, ColTMin, "-50"));
        ASSERT_TRUE(TypeInCell(chan, r, ColTMax, "200"));
        ASSERT_TRUE(TypeInCell(chan, r, ColLength, "120"));
        ASSERT_TRUE(ChooseInCell(chan, r, ColResistor, U("150 Ом")));
        ASSERT_TRUE(ChooseInCell(chan, r, ColCurrent, U("1.0 мА")));
    }
    ASSERT_TRUE(ChooseInCell(chan, ReferenceChannel, ColKind, Reference));
    EXPECT_EQ(chan.text(ReferenceChannel, ColResistor), U("150 Ом"));

    // ---- 3. The run: two points ----
    ClickTab(w, 4);
    Grid& izm = *w.frmIzmer->asgIzm;
    for (int r : {1, 2, 3})
        ASSERT_TRUE(izm.isChecked(r, 1)) << r;
    ASSERT_TRUE(ChooseByKeys(w.cbIzm1, Reference + " (03)"));
    ASSERT_TRUE(w.edIzm01->isVisibleTo(&w));

    Click(w.btnIzmGo);
    ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return ReadyAt(w, Point1); }, 120000)) << w.spMessage->text().toStdString();
    Click(w.btnIzmWrite);
    ASSERT_EQ(State().PointList.size(), 1u);

    SetTemperature(Point2);
    ASSERT_TRUE(WaitUntil([&] { return ReadyAt(w, Point2); }, 120000)) << w.spMessage->text().toStdString();
    Click(w.btnIzmWrite);
    ASSERT_EQ(State().PointList.size(), 2u);
    EXPECT_EQ(w.edIzm01->text().trimmed(), "100.00000");
    // The measurement page during the run, as the operator sees it with the window
    // widened to show the ready boxes.
    w.resize(1000, 560);
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(ScreenFile()));

    Click(w.btnIzmGo);
    ASSERT_TRUE(WaitForRunEnd(w));
    EXPECT_EQ(w.spMessage->text(), U("Измерение завершено"));
    Click(w.btnRezToFile);
    EXPECT_TRUE(QFileInfo::exists(LogFile()));

    // ---- 4. The results page, the project, the protocol ----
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

}  // namespace
}  // namespace kord4::test

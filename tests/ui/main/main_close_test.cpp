// Closing the main window: during a measurement run and during a slowed connection
// test against the simulated instrument, with a worker the exchange flag no longer
// shows, with a settings file or a project that cannot be written, and on SIGTERM.
#include <QMessageBox>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTest>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <span>
#include <sys/stat.h>

#include "calibr_u.h"
#include "close_signals.h"
#include "fprset_u.h"
#include "file_rights.h"
#include "func_term_u.h"
#include "given_back.h"
#include "instrument_sim.h"
#include "main_fixture.h"
#include "qx_com.h"
#include "term_u.h"
#include "text.h"
#include "thread_izm.h"
#include "wait_until.h"

namespace kord4::test {
namespace {

using namespace std::chrono_literals;
using Button = QMessageBox::StandardButton;

const char* const Q2 = "Текущий проект был изменен. Сохранить изменения?";
const char* const Q3 = "Обмен с прибором будет прекращен. Продолжить?";

// The close's question as the operator sees it, a real message box, modal until
// answered: once it is up the signal comes `times` times; a box still up 10 s after
// is answered No here, so that a failing case ends. `up` tells whether the box came
// up, `since` runs from the signals.
Button AskWithSignalsWhileUp(QWidget* window, const QString& text, int signal, int times, bool& up,
                             QElapsedTimer& since)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        if (!up) {
            up = true;
            since.start();
            for (int i = 0; i < times; ++i)
                ::raise(signal);
        } else if (since.elapsed() > 10000) {
            box->done(QMessageBox::No);
        }
    });
    poll.start(10);
    return Prompts().Ask(window, U(ApplicationTitle), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

bool IsSerialNumberRead(std::span<const uint8_t> request)
{
    return request.size() > 3 && request[2] == 6 && request[3] == 17;
}

class CloseTest : public MainTest {
protected:
    CloseTest()
    {
        simulator.SetParameter(1, 0, 150.0L);
        simulator.SetParameter(17, 0, 230417);
        setenv(QX_ExtraPortsVariable, simulator.PortName().c_str(), 1);
        InstallationWithoutProject();
    }
    ~CloseTest() override
    {
        main.reset();
        unsetenv(QX_ExtraPortsVariable);
    }

    // A new project on the simulator's port with two resistance thermometers ticked
    // for measuring; the window shown.
    TfrmMain& StartOnSimulator()
    {
        TfrmMain& w = Start();
        w.NewProject();
        const int port = w.frmSettings->cbCOM->findText(QString::fromStdString(simulator.PortName()));
        EXPECT_GE(port, 0);
        w.frmSettings->cbCOM->setCurrentIndex(port);
        for (int n : {1, 2}) {
            SetChannel(n, U("|1|ТСП|00") + QString::number(n) + "|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|");
        }
        w.frmIzmer->RefreshRows();
        w.show();
        QApplication::processEvents();
        return w;
    }

    // The closing handler through the window's own close, as "Выход" does.
    bool Close(TfrmMain& w)
    {
        w.show();
        w.MenuFileClick(w.miFile07);
        QApplication::processEvents();
        return w.isHidden() && w.frmChannels == nullptr;
    }

    void ExpectSettingsWritten(const QString& lastProject)
    {
        const IniFile ini = Settings();
        EXPECT_EQ(QString::fromStdString(ini.ReadString("Program", "PrjLast", "<none>")), lastProject);
        EXPECT_EQ(ini.ReadSection("Exemplary Termometers").size(), 3u);
        EXPECT_EQ(ini.ReadSection("Calibrators").size(), 8u);
        EXPECT_EQ(ini.ReadSection("Thermoelements ADC Config").size(), 9u);
        EXPECT_EQ(ini.ReadSection("Calibration ADC Config").size(), 3u);
        EXPECT_EQ(ini.ReadSection("Exemplary Thermometers ADC Config").size(), 3u);
    }

    QStringList Questions() const
    {
        QStringList texts;
        for (const auto& q : prompts.questions)
            texts << q.text;
        return texts;
    }

    sim::InstrumentSimulator simulator;
};

TEST_F(CloseTest, DuringARunNoKeepsItYesJoinsThenAsksToSave)
{
    TfrmMain& w = StartOnSimulator();
    ASSERT_TRUE(StartIzmThread(State()));
    ThreadIzm* run = State().IzmThread.get();
    ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));
    EXPECT_EQ(w.btnIzmGo->text(), U("Выкл."));
    // During the run the project commands are off.
    EXPECT_FALSE(w.miFile02->isEnabled());
    EXPECT_FALSE(w.tbtnClose->isEnabled());

    prompts.answers = {QMessageBox::No};
    EXPECT_FALSE(Close(w));
    EXPECT_EQ(Questions(), QStringList{U(Q3)});
    EXPECT_EQ(prompts.lastDefault, QMessageBox::Yes);
    // The run goes on: it still reads the instrument.
    simulator.ClearRequests();
    EXPECT_TRUE(WaitUntil([&] { return simulator.Requests().size() > 2; }));
    EXPECT_TRUE(run->isRunning());
    EXPECT_EQ(State().instrument.ExchangeOn(), 1);

    prompts.questions.clear();
    prompts.answers = {QMessageBox::Yes, QMessageBox::No};
    // Joined before the question about the project: the run had ended through its end.
    bool joinedAtQ2 = false;
    prompts.onAsk = [&](const QString& text) {
        if (text == U(Q2))
            joinedAtQ2 = run->isFinished() && run->Ended() && State().instrument.ExchangeOn() == 0 &&
                         w.spMessage->text() == U("Измерение завершено");
    };
    EXPECT_TRUE(Close(w));
    EXPECT_EQ(Questions(), (QStringList{U(Q3), U(Q2)}));
    EXPECT_TRUE(joinedAtQ2);
    prompts.onAsk = nullptr;
    EXPECT_EQ(State().Closing, 1);
    EXPECT_EQ(w.frmChannels, nullptr);
    EXPECT_EQ(State().Device, nullptr);
    ExpectSettingsWritten(docs + "/noname.prj");
}

// The run started as the operator starts it, with "Вкл.": closed at the press (the
// run not yet shown) and while it reads. No keeps the window and the run; Yes stops
// and joins the run before anything is freed, then asks about the project.
TEST_F(CloseTest, DuringARunStartedWithTheStartButton)
{
    for (bool atThePress : {true, false}) {
        SCOPED_TRACE(atThePress ? "at the press" : "while it reads");
        prompts.questions.clear();
        TfrmMain& w = StartOnSimulator();
        w.ShowPage(4);
        QApplication::processEvents();
        QTest::mouseClick(w.btnIzmGo, Qt::LeftButton);
        ThreadIzm* run = State().IzmThread.get();
        ASSERT_NE(run, nullptr);
        if (!atThePress) {
            ASSERT_TRUE(WaitUntil([&] { return w.btnIzmGo->text() == U("Выкл."); }));
        }

        prompts.answers = {QMessageBox::No};
        EXPECT_FALSE(Close(w));
        EXPECT_EQ(Questions(), QStringList{U(Q3)});
        ASSERT_TRUE(WaitUntil([&] { return w.btnIzmGo->text() == U("Выкл."); }));
        simulator.ClearRequests();
        EXPECT_TRUE(WaitUntil([&] { return simulator.Requests().size() > 2; }));
        EXPECT_TRUE(run->isRunning());

        prompts.questions.clear();
        prompts.answers = {QMessageBox::Yes, QMessageBox::No};
        bool joinedAtQ2 = false;
        prompts.onAsk = [&](const QString& text) {
            if (text == U(Q2))
                joinedAtQ2 = run->isFinished() && run->Ended() && State().instrument.ExchangeOn() == 0 &&
                             w.frmChannels != nullptr && State().Device != nullptr;
        };
        EXPECT_TRUE(Close(w));
        EXPECT_EQ(Questions(), (QStringList{U(Q3), U(Q2)}));
        EXPECT_TRUE(joinedAtQ2);
        prompts.onAsk = nullptr;
        EXPECT_EQ(State().Device, nullptr);
        main.reset();
    }
}

TEST_F(CloseTest, DuringASlowedConnectionTest)
{
    TfrmMain& w = StartOnSimulator();
    simulator.SetLateDelay(1500ms);
    simulator.SetFault(sim::Fault::LateReply);
    simulator.SetFaultWhen([](std::span<const uint8_t> r) { return IsSerialNumberRead(r); });
    w.frmSettings->btnSetCheckTieClick();
    ASSERT_TRUE(w.frmSettings->ServicesRunning());
    EXPECT_FALSE(w.btnIzmGo->isEnabled());

    prompts.answers = {QMessageBox::No};
    EXPECT_FALSE(Close(w));
    EXPECT_TRUE(w.frmSettings->ServicesRunning());

    prompts.questions.clear();
    prompts.answers = {QMessageBox::Yes, QMessageBox::No};
    bool joinedAtQ2 = false;
    prompts.onAsk = [&](const QString& text) {
        if (text == U(Q2))
            joinedAtQ2 = !w.frmSettings->ServicesRunning() && State().instrument.ExchangeOn() == 0 &&
                         w.frmSettings->edSet10->text() == "Ok";
    };
    EXPECT_TRUE(Close(w));
    EXPECT_EQ(Questions(), (QStringList{U(Q3), U(Q2)}));
    EXPECT_TRUE(joinedAtQ2);
    prompts.onAsk = nullptr;
    EXPECT_EQ(State().instrument.ExchangeOn(), 0);
    EXPECT_EQ(w.frmSettings, nullptr);
    ExpectSettingsWritten(docs + "/noname.prj");
    EXPECT_TRUE(simulator.WaitForLateReplies(3000ms));
}

// A worker that has already cleared the exchange flag (or not yet set it) is joined
// all the same, without the question about the exchange.
TEST_F(CloseTest, WorkerThatTheFlagNoLongerShowsIsJoined)
{
    TfrmMain& w = StartOnSimulator();
    LoadProject(State(), w, docs + "/none.prj");  // an unmodified project: no Q2
    simulator.SetLateDelay(800ms);
    simulator.SetFault(sim::Fault::LateReply);
    simulator.SetFaultWhen([](std::span<const uint8_t> r) { return IsSerialNumberRead(r); });
    // An initialisation that holds no claim on the instrument.
    w.frmSettings->InitializeThread = std::make_unique<ThreadInitialize>(
        *w.frmSettings, State().Device, ReadDeviceConnection(State()));
    w.frmSettings->InitializeThread->start();
    ASSERT_EQ(State().instrument.ExchangeOn(), 0);
    EXPECT_TRUE(Close(w));
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(w.frmSettings, nullptr);
    EXPECT_TRUE(simulator.WaitForLateReplies(3000ms));
}

TEST_F(CloseTest, SettingsFileThatCannotBeWritten)
{
    TfrmMain& w = Start();
    const QString project = docs + "/saved.prj";
    LoadProject(State(), w, project);
    const QByteArray before = FileBytes(SettingsFile());
    const QByteArray folder = QFile::encodeName(settingsDir);
    chmod(folder.constData(), 0555);
    {
        const WithoutFileOverride asAnyone;
        // No: the window stays open, the operator told which file and why.
        prompts.answers = {QMessageBox::No};
        EXPECT_FALSE(Close(w));
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_TRUE(prompts.questions[0].text.contains(SettingsFile()));
        // The reason in the operator's words: the folder may not be written.
        EXPECT_TRUE(prompts.questions[0].text.contains(U("нет прав на запись")))
            << prompts.questions[0].text.toStdString();
        EXPECT_EQ(prompts.lastDefault, QMessageBox::No);
        EXPECT_TRUE(w.spMessage->text().startsWith(U("Настройки не сохранены")));
        EXPECT_NE(w.frmChannels, nullptr);
        EXPECT_EQ(State().Closing, 0);
        // Yes: closed without the settings.
        prompts.answers = {QMessageBox::Yes};
        EXPECT_TRUE(Close(w));
    }
    chmod(folder.constData(), 0755);
    EXPECT_EQ(FileBytes(SettingsFile()), before);
}

TEST_F(CloseTest, ProjectThatCannotBeSavedKeepsTheWindowOpen)
{
    TfrmMain& w = Start();
    const QString folder = docs + "/ro";
    const QString project = folder + "/p.prj";
    LoadProject(State(), w, project);
    w.frmSettings->edSet01->setText(U("изменено"));
    chmod(QFile::encodeName(docs).constData(), 0777);
    QDir().mkpath(folder);
    chmod(QFile::encodeName(folder).constData(), 0555);
    {
        const WithoutFileOverride asAnyone;
        prompts.answers = {QMessageBox::Yes};
        EXPECT_FALSE(Close(w));
    }
    chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(State().PrjState, 0);
    EXPECT_EQ(State().PrjFileName, project);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains(project));
    // The operator's No to the question discards the changes knowingly.
    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(Close(w));
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_EQ(Program("PrjLast"), project);
}

TEST_F(CloseTest, TerminationSignalClosesAsExitDoes)
{
    TfrmMain& w = Start();
    const QString project = docs + "/signal.prj";
    LoadProject(State(), w, project);
    w.show();
    ASSERT_TRUE(CloseOnTerminationSignals(&w));
    ::raise(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 5000));
    EXPECT_EQ(State().Closing, 1);
    EXPECT_EQ(Program("PrjLast"), project);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
}

// A dialog open over the window is closed first; the window then closes after it.
TEST_F(CloseTest, TerminationSignalDuringAModalDialog)
{
    TfrmMain& w = Start();
    w.CreateDialogs();
    LoadProject(State(), w, docs + "/signal.prj");
    w.show();
    ASSERT_TRUE(CloseOnTerminationSignals(&w));
    bool dialogShown = false;
    // The signal comes once the dialog is up, inside its own event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w.frmPrSet == nullptr || !w.frmPrSet->isVisible())
            return;
        poll.stop();
        dialogShown = true;
        ::raise(SIGINT);
    });
    poll.start(10);
    w.MenuFileClick(w.tbtnProgSet);  // modal until the signal closes it
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 5000));
    EXPECT_EQ(State().Closing, 1);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
}

// A settings file that cannot be written during a close the system asked for: the
// program ends without the settings and says so on standard error, whether the
// signal came while the question about it was up or closed the window itself.
TEST_F(CloseTest, TerminationWithSettingsFileThatCannotBeWritten)
{
    const struct {
        const char* name;
        int signal;
        bool duringQuestion;  // else the signal itself closes the window
    } cases[] = {
        {"SIGTERM while the question is up", SIGTERM, true},
        {"SIGINT while the question is up", SIGINT, true},
        {"SIGTERM closes the window", SIGTERM, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationWithoutProject();
        TfrmMain& w = Start();
        LoadProject(State(), w, docs + "/signal.prj");
        w.show();
        ASSERT_TRUE(CloseOnTerminationSignals(&w));
        const QByteArray before = FileBytes(SettingsFile());
        const QByteArray folder = QFile::encodeName(settingsDir);
        chmod(folder.constData(), 0555);
        prompts.questions.clear();
        bool questionUp = false;
        bool questionEnded = false;
        QElapsedTimer sinceSignal;
        if (c.duringQuestion) {
            // The signal comes twice once the question is up.
            prompts.onAsk = [&](const QString& text) {
                const Button answer = AskWithSignalsWhileUp(&w, text, c.signal, 2, questionUp, sinceSignal);
                questionEnded = sinceSignal.isValid() && sinceSignal.elapsed() <= 10000;
                prompts.answers = {answer};
            };
        }
        testing::internal::CaptureStderr();
        {
            const WithoutFileOverride asAnyone;
            if (c.duringQuestion) {
                w.MenuFileClick(w.miFile07);
            } else {
                ::raise(c.signal);
            }
            EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 10000));
        }
        const std::string told = testing::internal::GetCapturedStderr();
        chmod(folder.constData(), 0755);
        prompts.onAsk = nullptr;
        EXPECT_EQ(questionUp, c.duringQuestion);
        EXPECT_EQ(questionEnded, c.duringQuestion);
        if (!c.duringQuestion) {
            EXPECT_TRUE(prompts.questions.empty());
        }
        EXPECT_EQ(State().Closing, 1);
        EXPECT_EQ(FileBytes(SettingsFile()), before);
        EXPECT_NE(told.find(SettingsFile().toStdString()), std::string::npos) << told;
        EXPECT_NE(QString::fromStdString(told).indexOf(U("без сохранения настроек")), -1) << told;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
        main.reset();
    }
}

// Starting and closing without an edit changes no setting: a kind-10 reference whose
// cable the cable table lacks keeps it (and so do the channels bound to it), and a
// thermometer whose name begins with "[" keeps its ADC pack where it belongs; the
// file is the same after every further start and close.
// The channel every step of a configuration measures (-1 when they differ).
int MeasuredChannel(AdcCfgHandle h)
{
    std::array<uint8_t, 6> values{};
    if (KORD_ADCCfg_GetMeasureChannel(h, values.data(), 5) != StatusOk)
        return -1;
    for (uint8_t v : values)
        if (v != values[0])
            return -1;
    return values[0];
}

TEST_F(CloseTest, StartAndCloseChangeNoSetting)
{
    {
        IniFile ini(SettingsFile().toStdString());
        ini.EraseSection("Current Cable Values");
        ini.WriteString("Current Cable Values", "01", "0.1234");
        ini.WriteString("Current Cable Values", "04", "0.5");
        ini.EraseSection("Exemplary Termometers");
        const std::string zeros12 = "0;0;0;0;0;0;0;0;0;0;0;0", zeros6 = "0;0;0;0;0;0",
                          zeros15 = "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0";
        ini.WriteString("Exemplary Termometers", "Thermometer 0",
                        "|[Old|0|8|1|ПТС|7|0|" + zeros12 + "|" + zeros6 + "|" + zeros6 +
                            "|0;0;0;0|1|3|01|0|1|0|" + zeros15 + "|0|0|");
        ini.WriteString("Exemplary Termometers", "Thermometer 1",
                        "|U|0|10|1|ИП|5|0|" + zeros12 + "|" + zeros6 + "|" + zeros6 + "|4;0;20;100|0|0|03|0|1|0|" +
                            zeros15 + "|0|0|");
        ini.WriteString("Exemplary Termometers", "Thermometer 2",
                        "|C|0|8|1|ПТС|8|0|" + zeros12 + "|" + zeros6 + "|" + zeros6 + "|0;0;0;0|1|3|01|0|1|0|" +
                            zeros15 + "|0|0|");
        ini.EraseSection("Exemplary Thermometers ADC Config");
        ini.UpdateFile();
    }
    QByteArray previous;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        TfrmMain& w = Start();
        ASSERT_EQ(State().TermList.size(), 3u);
        if (run == 1) {
            // Each thermometer's own configuration measures a channel of its own.
            for (uint8_t i = 0; i < 3; ++i) {
                std::array<uint8_t, 6> values;
                values.fill(static_cast<uint8_t>(12 + i));
                ASSERT_EQ(KORD_ADCCfg_SetMeasureChannel(State().TermList[i]->adcCfg, values.data(), 5), StatusOk);
            }
        } else {
            for (uint8_t i = 0; i < 3; ++i)
                EXPECT_EQ(MeasuredChannel(State().TermList[i]->adcCfg), 12 + i) << "thermometer " << int(i);
        }
        ASSERT_TRUE(Close(w));
        main.reset();
        const IniFile ini = Settings();
        const auto terms = ini.ReadSectionValues("Exemplary Termometers");
        ASSERT_EQ(terms.size(), 3u);
        EXPECT_EQ(QString::fromStdString(terms[1].second).split('|').value(14), "03");
        EXPECT_EQ(ini.ReadSection("Exemplary Thermometers ADC Config").size(), 3u);
        for (const std::string& section : ini.ReadSections())
            EXPECT_EQ(section.find("Old"), std::string::npos) << section;
        const QByteArray now = FileBytes(SettingsFile());
        if (run > 1) {
            EXPECT_EQ(now, previous) << "a start and a close rewrite the file as it was";
        }
        previous = now;
    }
}

// A settings file edited by hand, in Windows-1251 or saved by an editor in UTF-8:
// a decimal comma reads as a point, a field that still cannot be read is told at
// start with its record, a record the operator did not edit is written back as the
// file holds it, and a file in UTF-8 is read as such and written back in
// Windows-1251, with what that code page lacks told at start.
TEST_F(CloseTest, SettingsFileEditedByHandIsToldAndLosesNothingUntold)
{
    const char* const pts = "Эталон ПТС-10 №123";
    const struct {
        const char* name;
        const char* from;   // replaced in the installation's file (UTF-8 text) ...
        const char* to;     // ... by this
        bool utf8;          // the file saved in UTF-8 without a byte-order mark
        const char* told;   // what the message pane says of the settings file
        const char* line;   // "Thermometer 0" after the close, a part of it
    } cases[] = {
        {"a decimal comma", "25.5;0.0039083;-5.775E-7", "25,5;0,0039083;-5,775E-7", false, "",
         "|25,5;0,0039083;-5,775E-7;"},
        {"a polynomial that cannot be read", "25.5;0.0039083;-5.775E-7", "25.5.5;0.0039083;-5.775E-7", false,
         "Файл настроек поврежден, не прочитано: термометр «Эталон ПТС-10 №123» - полином (в файле записи "
         "остаются как были)",
         "|25.5.5;0.0039083;-5.775E-7;"},
        {"UTF-8 without the mark", "ПТС-10", "ИТС-10", true, "", "|Эталон ИТС-10 №123|"},
        {"UTF-8 with a character Windows-1251 lacks", "|ПТС-10|123|", "|Ω-10|123|", true,
         "Файл настроек: знаков, которых нет в кодировке Windows-1251, - 1 (прочитаны и будут записаны как «?»)",
         "|?-10|123|"},
        // Two files joined by hand: the calibrators once, each section written once, the
        // second copies of its keys kept behind ";".
        {"a second [Calibrators]", "[KTPR Protocol]",
         "[Calibrators]\r\nPrescribed 1=|ДЛ-1|0|0|0.03;0.0003;0.02;0|\r\n"
         "Prescribed 2=|ДЛ-2|1|1|0.05;0.0005;0.04;0.0001|\r\nPrescribed 3=|ДЛ-3|0|0|0;0;0;0|\r\n"
         "Prescribed 4=|ДЛ-4|0|0|0;0;0;0|\r\nPrescribed 5=|TTB|0|0|0.01;0.0002;0;0|\r\n"
         "Prescribed 6=|Ga|0|0|29.7646;0.0005;0;0|\r\nPrescribed 7=|Нулевая точка|0|0|0;0;0;0|\r\n"
         "Calibrator 7=|Калибратор КС-100|0|1|0.05;0.001;0.04;0.0005|\r\n\r\n[KTPR Protocol]",
         false,
         "Файл настроек поврежден: повторенных разделов - 1 ([Calibrators]); пропущено ключей - 8 (Prescribed 1, "
         "Prescribed 2, Prescribed 3, …)",
         "|Эталон ПТС-10 №123|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationWithoutProject();
        QString text = QStringDecoder("windows-1251").decode(FileBytes(SettingsFile()));
        ASSERT_TRUE(text.contains(U(c.from)));
        text.replace(U(c.from), U(c.to));
        WriteBytes(SettingsFile(), c.utf8 ? text.toUtf8() : QByteArray::fromStdString(Cp1251(text.toStdString())));

        TfrmMain& w = Start();
        EXPECT_EQ(w.spMessage->text(), U(c.told));
        ASSERT_EQ(State().TermList.size(), 3u);
        QStringList calibrators;
        for (const auto& calibrator : State().CalibrList)
            calibrators << calibrator->name;
        EXPECT_EQ(calibrators, (QStringList{U("ДЛ-1"), U("ДЛ-2"), U("ДЛ-3"), U("ДЛ-4"), "TTB", "Ga",
                                            U("Нулевая точка"), U("Калибратор КС-100")}));
        const TTerm& t = *State().TermList[0];
        EXPECT_EQ(t.name, QString(U(pts)).replace(U(c.from), U(c.to)));
        EXPECT_EQ(t.deviation[0], 25.54961L) << "the fields after a bad one are read";
        EXPECT_EQ(t.cable, "01");
        if (QString(c.to).startsWith("25,")) {
            EXPECT_EQ(t.polynomial[0], 25.5L);
        }
        // Every pack found its thermometer, whatever the file's code.
        EXPECT_EQ(MeasuredChannel(t.adcCfg), 13);
        ASSERT_TRUE(Close(w));
        main.reset();

        const QByteArray bytes = FileBytes(SettingsFile());
        EXPECT_FALSE(IsUtf8Text(bytes.toStdString())) << "written back in Windows-1251";
        EXPECT_EQ(Settings().RepeatedSections(), std::vector<std::string>{});
        const QString after = QStringDecoder("windows-1251").decode(bytes);
        const QString line = QString::fromStdString(Settings().ReadString("Exemplary Termometers", "Thermometer 0", ""));
        EXPECT_TRUE(line.contains(U(c.line))) << line.toStdString();
        EXPECT_TRUE(after.contains(QString(U(pts)).replace(U(c.from), U(c.to)).replace(U("Ω"), "?")));
    }
}

// Files that earlier versions wrote keep a thermometer's ADC pack under its bare name,
// also a name that begins with "[": such a key line is no section header, so that
// thermometer and every one after it keep their packs, and the file settles after
// the first close.
TEST_F(CloseTest, PackKeysThatEarlierVersionsWroteKeepTheirPacks)
{
    const struct {
        const char* name;  // of the first thermometer
        const char* key;   // its pack's key as the older file has it
    } cases[] = {
        {"[Old] 7", "[Old] 7"},
        {"[Old]", "[Old]"},
        {"[Old] 7", "%5BOld] 7"},  // as this program writes it
    };
    const std::string zeros12 = "0;0;0;0;0;0;0;0;0;0;0;0", zeros6 = "0;0;0;0;0;0",
                      zeros15 = "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0";
    const auto record = [&](const std::string& name) {
        return "|" + name + "|0|8|1|ПТС|7|0|" + zeros12 + "|" + zeros6 + "|" + zeros6 + "|0;0;0;0|1|3|01|0|1|0|" +
               zeros15 + "|0|0|";
    };
    const auto packFor = [](uint8_t channel) {
        AdcCfgHandle h = KORD_ADCCfg_Create();
        std::array<uint8_t, 6> values;
        values.fill(channel);
        EXPECT_EQ(KORD_ADCCfg_SetMeasureChannel(h, values.data(), 5), StatusOk);
        std::array<char, KORD_TEXT_BUFFER_SIZE> buffer{};
        char* text = buffer.data();
        EXPECT_EQ(KORD_ADCCfg_GetPack(h, &text), StatusOk);
        KORD_ADCCfg_Free(&h);
        return std::string(buffer.data());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        InstallationWithoutProject();
        {
            IniFile ini(SettingsFile().toStdString());
            ini.WriteSectionValues("Exemplary Termometers", {{"Thermometer 0", record(c.name)},
                                                             {"Thermometer 1", record("Next")},
                                                             {"Thermometer 2", record("Last")}});
            ini.WriteSectionValues("Exemplary Thermometers ADC Config",
                                   {{c.key, packFor(12)}, {"Next", packFor(13)}, {"Last", packFor(14)}});
            ini.UpdateFile();
        }
        QByteArray previous;
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            TfrmMain& w = Start();
            ASSERT_EQ(State().TermList.size(), 3u);
            EXPECT_EQ(State().TermList[0]->name, U(c.name));
            for (uint8_t i = 0; i < 3; ++i)
                EXPECT_EQ(MeasuredChannel(State().TermList[i]->adcCfg), 12 + i) << "thermometer " << int(i);
            ASSERT_TRUE(Close(w));
            main.reset();
            const IniFile ini = Settings();
            EXPECT_EQ(ini.ReadSection("Exemplary Thermometers ADC Config").size(), 3u);
            for (const std::string& section : ini.ReadSections())
                EXPECT_EQ(section.find("Old"), std::string::npos) << section;
            const QByteArray now = FileBytes(SettingsFile());
            if (run > 1) {
                EXPECT_EQ(now, previous) << "a further start and close leave the file as it was";
            }
            previous = now;
        }
    }
}

// A damaged settings file through the program's start and close with no edit: every
// line comes back as it stood, behind ";" or with the same key and value, the start
// tells what the close would not give back as it stood, and the next start and close
// leave the file as it is.
TEST_F(CloseTest, DamagedSettingsFileLosesNoLineAndTellsWhatItKeeps)
{
    const struct {
        const char* name;
        const char* from;  // replaced in the installation's file (UTF-8 text) ...
        const char* to;    // ... by this
        const char* told;  // the message pane after the start
        const char* toldAgain;  // ... and after the next one
        int thermometers;
        int calibrators;
    } cases[] = {
        {"\"Thermoelement 3=\" given twice", "Thermoelement 4=",
         "Thermoelement 3=|1|1|1|1|1|1|6|6|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|0|0|"
         "3|0|0|0|1|1|1|0|0|3|0|0|0|1|1|1|42|0|\r\nThermoelement 4=",
         "Файл настроек поврежден: пропущено ключей - 1 (Thermoelement 3)", "", 3, 8},
        {"one damaged field of \"Calibration 1=\"", "Calibration 1=|1|1|1|1|1|1|6|6|0|0|10|0|0|0|1|",
         "Calibration 1=|1|1|1|1|1|1|6|6|0|0|10|0|0|4|1|",
         "Файл настроек поврежден, не прочитано: настройки АЦП «Calibration 1» (в файле записи остаются как были)",
         "Файл настроек поврежден, не прочитано: настройки АЦП «Calibration 1» (в файле записи остаются как были)",
         3, 8},
        {"the \"=\" of \"Calibrator 7=\" flipped", "Calibrator 7=|", "Calibrator 75|",
         "Файл настроек поврежден: пропущено строк - 1", "Файл настроек поврежден: пропущено строк - 1", 3, 7},
        {"\"Prescribed 3=\" read as \"Prescribmd 3=\"", "Prescribed 3=", "Prescribmd 3=",
         "Файл настроек поврежден: пропущено ключей - 1 (Prescribmd 3)", "", 3, 8},
        {"\"[Exemplary Termometers]\" read as \"[Exemplary Trmometers]\"", "[Exemplary Termometers]",
         "[Exemplary Trmometers]",
         "Файл настроек поврежден: неизвестных разделов - 1 ([Exemplary Trmometers]); пропущено ключей - 3 "
         "(Эталон ПТС-10 №123, ППО №7, Термометр 1)",
         "Файл настроек поврежден: неизвестных разделов - 1 ([Exemplary Trmometers])", 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationWithoutProject();
        {
            // The last project is none: a close with no project open writes it so.
            IniFile ini(SettingsFile().toStdString());
            ini.WriteString("Program", "PrjLast", "");
            ini.UpdateFile();
        }
        QString text = QStringDecoder("windows-1251").decode(FileBytes(SettingsFile()));
        ASSERT_TRUE(text.contains(U(c.from)));
        text.replace(text.indexOf(U(c.from)), static_cast<qsizetype>(U(c.from).size()), U(c.to));
        const QByteArray damaged = QByteArray::fromStdString(Cp1251(text.toStdString()));
        WriteBytes(SettingsFile(), damaged);

        TfrmMain& w = Start();
        EXPECT_EQ(w.spMessage->text(), U(c.told));
        EXPECT_EQ(State().TermList.size(), static_cast<size_t>(c.thermometers));
        EXPECT_EQ(State().CalibrList.size(), static_cast<size_t>(c.calibrators));
        // Each thermocouple kind measures with its own configuration.
        for (uint8_t i = 0; i < 9; ++i)
            EXPECT_EQ(MeasuredChannel(State().AdcCfg[i]), i + 1) << "Thermoelement " << i + 1;
        ASSERT_TRUE(Close(w));
        main.reset();
        const QByteArray closed = FileBytes(SettingsFile());
        const GivenBack back = CompareGivenBack(damaged.toStdString(), closed.toStdString());
        EXPECT_EQ(back.lost, std::vector<std::string>{});

        // What stays as it stood is told at every start; a comment is not, nor a key
        // of a section the start reads whole, which the close wrote behind ";".
        TfrmMain& again = Start();
        EXPECT_EQ(again.spMessage->text(), U(c.toldAgain));
        ASSERT_TRUE(Close(again));
        main.reset();
        EXPECT_EQ(FileBytes(SettingsFile()), closed) << "the next start and close leave the file as it is";
    }
}

// Two starts of the program on one settings file: the second one closes first and
// writes its lists; the first one's close then replaces them only when the operator
// says so after a question that tells it, and a close that SIGTERM asked for, with
// nobody to answer, leaves them. The program's own saves in between ask nothing. A
// change is a change of the file's bytes: a backup program's touch asks nothing, a
// rename at the same size with the old time put back asks, and so it does after the
// file was opened as a project by mistake.
TEST_F(CloseTest, SettingsFileAnotherProgramChangedIsReplacedOnlyWhenAsked)
{
    enum class Other {
        None,
        Saves,              // its own calibrator, saved as this program saves
        Touches,            // a new time, the same bytes
        RenamesTimeBack,    // "КС-100" renamed "КС-200" in place, the time put back
        RenamesThenOpened,  // the same, then "Открыть" takes the file as a project
    };
    const struct {
        const char* name;
        Other other;              // what another program does to the file after this start
        bool ownSave;             // this program saves its thermometers in between
        std::vector<Button> answers;
        int signal;               // a termination signal closes the window (0: the operator)
        bool duringQuestion;      // ... while the question is up
        bool replaced;
    } cases[] = {
        {"the other program's file, Yes", Other::Saves, false, {QMessageBox::Yes}, 0, false, true},
        {"the other program's file, No", Other::Saves, false, {QMessageBox::No}, 0, false, false},
        {"the other program's file after an own save, No", Other::Saves, true, {QMessageBox::No}, 0, false, false},
        {"the other program's file, SIGTERM", Other::Saves, false, {}, SIGTERM, false, false},
        {"the other program's file, SIGINT while the question is up", Other::Saves, false, {}, SIGINT, true, false},
        {"only its own save", Other::None, true, {}, 0, false, true},
        {"touched by a backup program", Other::Touches, false, {}, 0, false, true},
        {"renamed at the same size, its time put back, No", Other::RenamesTimeBack, false, {QMessageBox::No}, 0,
         false, false},
        {"renamed, then opened as a project by mistake, No", Other::RenamesThenOpened, false, {QMessageBox::No}, 0,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationWithoutProject();
        TfrmMain& w = Start();
        const QString project = docs + "/first.prj";
        LoadProject(State(), w, project);
        w.show();
        if (c.ownSave) {
            State().TermList[1]->modified = true;
            State().TermList[1]->ue = 0.25L;
            ASSERT_TRUE(SaveThermometers(State(), SettingsFileName));
        }
        QByteArray other = FileBytes(SettingsFile());
        const std::filesystem::path settingsPath = SettingsFile().toStdString();
        const auto was = std::filesystem::last_write_time(settingsPath);
        if (c.other == Other::Touches)
            std::filesystem::last_write_time(settingsPath, was + std::chrono::hours(30));
        if (c.other == Other::RenamesTimeBack || c.other == Other::RenamesThenOpened) {
            ASSERT_NE(other.indexOf(Cp1251("КС-100").c_str()), -1);
            other.replace(Cp1251("КС-100").c_str(), Cp1251("КС-200").c_str());
            WriteBytes(SettingsFile(), other);
            std::filesystem::last_write_time(settingsPath, was);
        }
        if (c.other == Other::RenamesThenOpened)
            LoadProject(State(), w, SettingsFile());
        const bool otherChanged = c.other == Other::Saves || c.other == Other::RenamesTimeBack ||
                                  c.other == Other::RenamesThenOpened;
        if (c.other == Other::Saves) {
            // The other program's close: its own calibrator, saved as this one saves (a
            // file beside it renamed over it).
            other.replace(Cp1251("Calibrator 7=").c_str(),
                          Cp1251("Calibrator 7=|Калибратор другого окна|0|0|0;0;0;0|\r\nCalibrator 8=").c_str());
            QSaveFile save(SettingsFile());
            ASSERT_TRUE(save.open(QIODevice::WriteOnly));
            save.write(other);
            ASSERT_TRUE(save.commit());
        }
        prompts.questions.clear();
        prompts.answers = {c.answers.begin(), c.answers.end()};
        bool questionUp = false;
        if (c.signal != 0) {
            ASSERT_TRUE(CloseOnTerminationSignals(&w));
        }
        if (c.duringQuestion) {
            // The signal comes once the question is up.
            prompts.onAsk = [&](const QString& text) {
                QElapsedTimer since;
                prompts.answers = {AskWithSignalsWhileUp(&w, text, c.signal, 1, questionUp, since)};
            };
        }
        testing::internal::CaptureStderr();
        if (c.signal != 0 && !c.duringQuestion) {
            ::raise(c.signal);
        } else {
            w.MenuFileClick(w.miFile07);
        }
        EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        const std::string told = testing::internal::GetCapturedStderr();
        prompts.onAsk = nullptr;
        if (c.signal != 0) {
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                std::signal(signal, SIG_DFL);
        }
        EXPECT_EQ(State().Closing, 1);
        EXPECT_EQ(questionUp, c.duringQuestion);

        const bool asked = otherChanged && (c.signal == 0 || c.duringQuestion);
        EXPECT_EQ(prompts.questions.size(), asked ? 1u : 0u);
        if (asked && !prompts.questions.empty()) {
            EXPECT_TRUE(prompts.questions[0].text.contains(SettingsFile()));
            EXPECT_TRUE(prompts.questions[0].text.contains(U("изменен другой программой")))
                << prompts.questions[0].text.toStdString();
            EXPECT_EQ(prompts.lastDefault, QMessageBox::No);
        }
        const IniFile after = Settings();
        if (c.replaced) {
            EXPECT_EQ(Program("PrjLast"), project);
            EXPECT_EQ(after.ReadString("Calibrators", "Calibrator 8", "<none>"), "<none>");
            EXPECT_TRUE(told.empty()) << told;
        } else {
            EXPECT_EQ(FileBytes(SettingsFile()), other) << "the other program's save stays whole";
            EXPECT_NE(told.find(SettingsFile().toStdString()), std::string::npos) << told;
            EXPECT_NE(QString::fromStdString(told).indexOf(U("без сохранения настроек - ")), -1) << told;
            EXPECT_NE(QString::fromStdString(told).indexOf(U(SettingsChangedElsewhereReason)), -1) << told;
        }
        main.reset();
    }
}

}  // namespace
}  // namespace kord4::test

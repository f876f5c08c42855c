// Closing the main window: during a measurement run and during a slowed connection
// test against the simulated instrument, with a worker the exchange flag no longer
// shows, with a settings file or a project that cannot be written, and on SIGTERM.
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <span>
#include <sys/stat.h>

#include "close_signals.h"
#include "fprset_u.h"
#include "file_rights.h"
#include "instrument_sim.h"
#include "main_fixture.h"
#include "qx_com.h"
#include "thread_izm.h"
#include "wait_until.h"

namespace kord4::test {
namespace {

using namespace std::chrono_literals;
using Button = QMessageBox::StandardButton;

const char* const Q2 = "Текущий проект был изменен. Сохранить изменения?";
const char* const Q3 = "Обмен с прибором будет прекращен. Продолжить?";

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
    EXPECT_EQ(State().ExchangeOn.load(), 1);

    prompts.questions.clear();
    prompts.answers = {QMessageBox::Yes, QMessageBox::No};
    // Joined before the question about the project: the run had ended through its end.
    bool joinedAtQ2 = false;
    prompts.onAsk = [&](const QString& text) {
        if (text == U(Q2))
            joinedAtQ2 = run->isFinished() && run->Ended() && State().ExchangeOn == 0 &&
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
                joinedAtQ2 = run->isFinished() && run->Ended() && State().ExchangeOn == 0 &&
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
            joinedAtQ2 = !w.frmSettings->ServicesRunning() && State().ExchangeOn == 0 &&
                         w.frmSettings->edSet10->text() == "Ok";
    };
    EXPECT_TRUE(Close(w));
    EXPECT_EQ(Questions(), (QStringList{U(Q3), U(Q2)}));
    EXPECT_TRUE(joinedAtQ2);
    prompts.onAsk = nullptr;
    EXPECT_EQ(State().ExchangeOn.load(), 0);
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
    ASSERT_TRUE(w.frmSettings->StartInitialize());
    State().ExchangeOn = 0;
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
        // The reason as the system gives it, in the operator's language.
        EXPECT_TRUE(prompts.questions[0].text.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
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
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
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
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace kord4::test

// "Протокол" on the real window with the desktop's own opener, its helpers played by
// scripts on the test's PATH: the command returns while they still work, and a close
// ("Выход" or a termination signal) meanwhile ends at once, ends the query with
// whatever it started, leaves an xdg-open that runs the spreadsheet program to run,
// and shows no message of an opening nobody is there to read.
#include <QAction>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "close_signals.h"
#include "fake_desktop.h"
#include "main_sim_fixture.h"

namespace kord4::test {
namespace {

// Sends SIGTERM to this process as soon as a helper has written its process id,
// that is, while the window would be waiting for it.
class SignalWhenStarted {
public:
    SignalWhenStarted(const FakeDesktop& desktop, const QString& pidFile)
        : thread_([this, &desktop, pidFile] {
              while (!stop_ && desktop.Pid(pidFile) <= 0)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (stop_)
                  return;
              sent.start();
              ::kill(::getpid(), SIGTERM);
              done_ = true;
          })
    {
    }
    ~SignalWhenStarted()
    {
        stop_ = true;
        thread_.join();
    }
    bool Sent() const { return done_; }
    QElapsedTimer sent;

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class ProtocolCloseTest : public SimMainTest {
protected:
    ProtocolCloseTest() { InstallationWithoutProject(); }
    ~ProtocolCloseTest() override
    {
        main.reset();
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }

    // A saved project with one Pt100 point at 25 °C ticked for the protocol, the
    // results page shown.
    TfrmMain& WithPoint()
    {
        WriteCp1251(docs + "/saved.prj", "[Common]\nActivePage=0\n");
        TfrmMain& w = Start();
        LoadProject(State(), w, docs + "/saved.prj");
        EXPECT_EQ(State().PrjState, 1);
        w.show();
        RecordPointForProtocol(w, State());
        return w;
    }
};

TEST_F(ProtocolCloseTest, CloseDuringTheDesktopsOpeningEndsAtOnce)
{
    enum class Helper { QueryHangs, OpenerStays };
    const struct {
        const char* name;
        Helper helper;
        bool bySignal;  // else "Выход"
    } cases[] = {
        {"Выход while xdg-mime does not answer", Helper::QueryHangs, false},
        {"SIGTERM while xdg-mime does not answer", Helper::QueryHangs, true},
        {"SIGTERM while xdg-open runs the program", Helper::OpenerStays, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        if (c.helper == Helper::QueryHangs) {
            desktop.Hanging("xdg-mime");
        } else {
            desktop.Script("xdg-mime", "echo libreoffice-calc.desktop\n");
            desktop.StaysRunning();
        }
        const QString pidFile = c.helper == Helper::QueryHangs ? "xdg-mime.pid" : "xdg-open.pid";
        TfrmMain& w = WithPoint();
        // The helpers' time outlasts the generous wait for the close below: a window
        // that waited for them could close only after it.
        w.ExcelApp.setOpener(workbook::Application::DesktopOpener(120000, 120000));
        ASSERT_TRUE(CloseOnTerminationSignals(&w));
        prompts.messages.clear();

        std::unique_ptr<SignalWhenStarted> signal;
        if (c.bySignal)
            signal = std::make_unique<SignalWhenStarted>(desktop, pidFile);
        QElapsedTimer command;
        command.start();
        QTest::mouseClick(w.btnRezProtocol, Qt::LeftButton);
        const qint64 commandMs = command.elapsed();
        // Before, the window waited here for xdg-mime's 10 s and then told that no
        // program opens spreadsheets.
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text.toStdString();
        EXPECT_FALSE(QDir(docs).entryList({"saved-resistance-*.xlsx"}, QDir::Files).isEmpty());

        QElapsedTimer closing;
        if (!c.bySignal) {
            ASSERT_TRUE(WaitUntil([&] { return StateOf(desktop.Pid(pidFile)) == ProcessState::Running; }));
            prompts.answers.push_back(QMessageBox::No);
            closing.start();
            w.miFile07->trigger();
            EXPECT_TRUE(prompts.answers.empty()) << "the close asked about the recorded point";
        }
        ASSERT_TRUE(WaitUntil([&] { return !w.isVisible(); })) << "the window is still open";
        const qint64 closeMs = c.bySignal ? signal->sent.elapsed() : closing.elapsed();
        EXPECT_LT(closeMs, 60000) << "the close waited for the desktop's helper";
        std::cout << "[ figures  ] " << c.name << ": the command returned after " << commandMs
                  << " ms, the window closed " << closeMs << " ms after the close was asked" << std::endl;
        if (c.bySignal) {
            EXPECT_TRUE(signal->Sent());
            signal.reset();
        }
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text.toStdString();

        const pid_t helper = desktop.Pid(pidFile);
        if (c.helper == Helper::QueryHangs) {
            // Ended with what it started, and reaped: no zombie stays behind.
            EXPECT_TRUE(WaitUntil([&] { return StateOf(helper) == ProcessState::Gone; }));
            EXPECT_TRUE(WaitUntil([&] { return StateOf(desktop.Pid("child.pid")) != ProcessState::Running; }));
        } else {
            // The user's spreadsheet program stays, and is reaped when it ends.
            EXPECT_EQ(StateOf(helper), ProcessState::Running);
            desktop.Stop();
            EXPECT_TRUE(WaitUntil([&] { return desktop.OpenerEndedOnItsOwn(); }));
        }
        main.reset();
    }
}

// Calls an opening's held answer when the window is asked to close, before the
// window's own close handler runs: the answer leaves the desktop just then.
class AnswerOnClose : public QObject {
public:
    AnswerOnClose(workbook::Application::Answer answer, workbook::Opening opening)
        : answer_(std::move(answer)), opening_(std::move(opening))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close && answer_) {
            answer_(opening_);
            answer_ = nullptr;
        }
        return false;
    }
    bool Answered() const { return !answer_; }

private:
    workbook::Application::Answer answer_;
    workbook::Opening opening_;
};

// A signalled close during a run waits for the run in an event loop: an opening's
// answer that comes meanwhile is not shown, since nobody is there to read it and its
// message box would hold the close.
TEST_F(ProtocolCloseTest, AnAnswerDuringASignalledCloseIsNotShown)
{
    TfrmMain& w = WithPoint();
    workbook::Application::Answer held;
    w.ExcelApp.setOpener([&held](const QString&, QObject*, workbook::Application::Answer answer) {
        held = std::move(answer);
    });
    QTest::mouseClick(w.btnRezProtocol, Qt::LeftButton);
    ASSERT_TRUE(held);

    const int port = w.frmSettings->cbCOM->findText(Port());
    ASSERT_GE(port, 0);
    w.frmSettings->cbCOM->setCurrentIndex(port);
    SetChannel(1, U("|1|ТСП|001|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
    SetOhms(1, Pt100(25));
    w.frmIzmer->RefreshRows();
    ASSERT_TRUE(StartIzmThread(State()));
    ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));

    AnswerOnClose answer(std::move(held), {workbook::Opening::NoHandler, QString()});
    w.installEventFilter(&answer);
    ASSERT_TRUE(CloseOnTerminationSignals(&w));
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return !w.isVisible(); })) << "the window is still open";
    EXPECT_TRUE(answer.Answered());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text.toStdString();
    w.removeEventFilter(&answer);
    main.reset();
}

// The command returns at once, whatever the desktop does, and its answer is told
// over the window when it comes; the window's own timers go on meanwhile.
TEST_F(ProtocolCloseTest, TheDesktopsAnswerIsToldWhenItComes)
{
    enum class Query { FailsAtOnce, AnswersWhenLetGo, Hangs };
    const struct {
        const char* name;
        Query query;
        const char* reason;
    } cases[] = {
        {"xdg-mime fails at once", Query::FailsAtOnce,
         "в системе нет программы для таблиц .xlsx (установите LibreOffice Calc)"},
        // It can answer only once the command has returned: a window that waited for
        // it would have given up first.
        {"xdg-mime names no program once the command has returned", Query::AnswersWhenLetGo,
         "в системе нет программы для таблиц .xlsx (установите LibreOffice Calc)"},
        {"xdg-mime does not answer", Query::Hangs, "программа открытия файлов не ответила"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        if (c.query == Query::FailsAtOnce)
            desktop.Script("xdg-mime", "exit 1\n");
        else if (c.query == Query::AnswersWhenLetGo)
            desktop.Script("xdg-mime", desktop.UntilStopped() + "echo ''\n");
        else
            desktop.Hanging("xdg-mime");
        TfrmMain& w = WithPoint();
        // The silent helper's time, short: it never answers by itself.
        if (c.query == Query::Hangs)
            w.ExcelApp.setOpener(workbook::Application::DesktopOpener(500));
        prompts.messages.clear();
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);

        QElapsedTimer command;
        command.start();
        QTest::mouseClick(w.btnRezProtocol, Qt::LeftButton);
        const qint64 commandMs = command.elapsed();
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text.toStdString();
        if (c.query == Query::AnswersWhenLetGo)
            desktop.Stop();
        int ticksBeforeAnswer = -1;
        ASSERT_TRUE(WaitUntil([&] {
            ticksBeforeAnswer = ticks;
            return !prompts.messages.empty();
        }));
        std::cout << "[ figures  ] " << c.name << ": the command returned after " << commandMs
                  << " ms, the answer was told after " << command.elapsed() << " ms" << std::endl;
        const QStringList saved = QDir(docs).entryList({"saved-resistance-*.xlsx"}, QDir::Files);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(prompts.messages.front().text, U("Протокол сохранён в файле %1, но не открыт: %2")
                                                     .arg(QDir(docs).filePath(saved.front()), U(c.reason)));
        if (c.query == Query::Hangs) {
            EXPECT_GT(ticksBeforeAnswer, 0) << "the window waited for the silent helper";
        }
        EXPECT_EQ(prompts.messages.size(), 1u);
        main.reset();
        QFile::remove(QDir(docs).filePath(saved.front()));
    }
}

}  // namespace
}  // namespace kord4::test

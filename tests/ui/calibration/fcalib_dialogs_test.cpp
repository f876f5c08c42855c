// The three self-calibration dialogs offscreen: their controls in each state, the
// close rules, "Записать", the reference dialogs' own rules (the external resistor,
// the exemplary value, the instrument the settings page names), their settings
// sections and ADC choices, and their pictures.
#include <QDir>
#include <QTest>
#include <thread>
#include <csignal>
#include <atomic>
#include <chrono>

#include "calib_fixture.h"
#include "close_signals.h"
#include "help.h"
#include "text.h"

namespace kord4::test {
namespace {

using sim::Fault;

// Selects one of the three dialogs; Dialog, Inputs, Ready and Name each map it onto their own
// answer.
enum class Which { Cable, Resistor, Voltage };

// Adds to CalibTest the helpers the dialog tests share, so each test can run the same steps over
// the cable, resistor and voltage dialogs.
class DialogsTest : public CalibTest {
protected:
    // K, R and V make their dialog on the first call and return that same object afterwards, so
    // calls with the same Which reach one dialog through every test step.
    TfrmCalibFrame& Dialog(Which w)
    {
        switch (w) {
        case Which::Cable: return K();
        case Which::Resistor: return R();
        case Which::Voltage: return V();
        }
        // Reached only for a value outside the three enumerators; it keeps every path returning a
        // reference.
        return K();
    }
    // The inputs a job disables, by dialog.
    QList<QWidget*> Inputs(Which w)
    {
        // The lists differ with the dialog's widgets: only the cable dialog has cb3 and btnNew and
        // lacks edit1, and the voltage dialog has no cb2 (it is null there).
        switch (w) {
        case Which::Cable:
            return {K().cb1, K().spin1, K().cb2, K().cb3, K().spin2, K().btnSetADC, K().btnNew};
        case Which::Resistor:
            return {R().cb1, R().spin1, R().edit1, R().cb2, R().spin2, R().btnSetADC};
        case Which::Voltage:
            return {V().cb1, V().spin1, V().edit1, V().spin2, V().btnSetADC};
        }
        return {};
    }
    // The dialog shown and idle, able to calibrate and to write.
    TfrmCalibFrame& Ready(Which w)
    {
        // The cable dialog's lists come from the current cables in the settings file, so they are
        // written and reloaded before the dialog is shown.
        if (w == Which::Cable)
            SetCableValues({{"01", "0.5"}, {"02", "0.6"}});
        TfrmCalibFrame& d = Dialog(w);
        Show(d);
        // The exemplary values are set after Show, because a showing reads them back from the
        // dialog's settings section.
        if (w == Which::Resistor)
            R().edit1->SetValue(100);
        if (w == Which::Voltage)
            V().edit1->SetValue(300);
        // SetSums also drops any queued sums, so every calibration from here on gets these; for
        // the voltage V1 (3) differs from V2 (1), unlike the zero case further down.
        m.SetSums(w == Which::Voltage ? std::vector<int32_t>{4, 3, 1, 0, 0, 0}
                                      : std::vector<int32_t>{5, 1001, 1, 1, 0, 0});
        return d;
    }
    // The user's choice of an entry of cb1.
    static void Choose(TfrmCalibFrame& d, int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction,
        // so the signal is emitted by hand to reach the dialog's handler.
        d.cb1->setCurrentIndex(index);
        emit d.cb1->activated(index);
    }
    static const char* Name(Which w)
    {
        // Only used to label SCOPED_TRACE output.
        return w == Which::Cable ? "cable" : w == Which::Resistor ? "resistor" : "voltage";
    }
    void SavePicture(QWidget& w, const char* name)
    {
        QCoreApplication::processEvents();  // pending layouts, before the picture
        // Pictures go under the build tree's artifacts directory, made here if it does not exist
        // yet.
        const QString dir = QString(KORD4_BINARY_DIR) + "/artifacts";
        QDir().mkpath(dir);
        // grab renders the widget to a pixmap; a failed save is only an EXPECT failure, so the
        // test goes on.
        EXPECT_TRUE(w.grab().save(dir + "/" + name));
    }
};

// ---- states -------------------------------------------------------------------------------

TEST_F(DialogsTest, EachJobTogglesTheControlsAndTheEndTogglesThemBack)
{
    // Each state leaves one kind of job running when its case ends.
    enum class State { Reading, Calibrating, Writing };
    // Set before the loop, and so before any dialog is made, so every dialog made here sees it.
    m.link.adcMenuVisible = true;
    // Nine runs over three dialog objects: the same dialog goes through all three states, closed
    // at the end of each.
    for (Which w : {Which::Cable, Which::Resistor, Which::Voltage}) {
        for (State s : {State::Reading, State::Calibrating, State::Writing}) {
            SCOPED_TRACE(std::string(Name(w)) + ", state " + std::to_string(static_cast<int>(s)));
            TfrmCalibFrame& d = Dialog(w);
            switch (s) {
            case State::Reading:
                if (w == Which::Cable)
                    SetCableValues({{"01", "0.5"}});
                // Every showing starts reading; the controls toggle before the job runs.
                d.show();
                break;
            // The gate, which the simulator's sum function passes on every step, holds the
            // simulator thread inside the calibration measurement; Yes is queued first because the
            // click asks the start question.
            case State::Calibrating:
                Ready(w);
                m.gate.Arm(0, 1);
                m.prompts.answers.push_back(QMessageBox::Yes);
                d.btnCalib->click();
                ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
                break;
            // Nothing holds a write, so the check below relies on the click having started the job
            // and it not having ended yet.
            case State::Writing:
                Ready(w);
                d.edit2->SetValue(0.75);
                // A fresh showing leaves the write button disabled, so it is enabled by hand to
                // start a write.
                d.btnWrite->setEnabled(true);
                d.btnWrite->click();
                break;
            }
            ASSERT_TRUE(d.JobRunning());
            for (QWidget* input : Inputs(w))
                EXPECT_FALSE(input->isEnabled()) << input->metaObject()->className();
            // The calibrate button is hidden only while calibrating, yet disabled only in the
            // other two jobs; cancel and the progress bar show only during a calibration.
            const bool calibrating = s == State::Calibrating;
            EXPECT_EQ(d.btnCalib->isVisible(), !calibrating);
            EXPECT_EQ(d.btnCalib->isEnabled(), calibrating);
            EXPECT_EQ(d.btnCancel->isVisible(), calibrating);
            EXPECT_EQ(d.pbCalib->isVisible(), calibrating);
            // The write button is not checked while reading.
            if (s != State::Reading) {
                EXPECT_FALSE(d.btnWrite->isEnabled());
            }
            // Whatever the job, the result box is read-only, and close and help stay usable so
            // they can warn and show help.
            EXPECT_TRUE(d.edit2->isReadOnly());
            EXPECT_TRUE(d.btnClose->isEnabled());
            EXPECT_TRUE(d.btnHelp->isEnabled());

            // Lets a held calibration go on so the job can end.
            m.gate.Release();
            ASSERT_TRUE(WaitForJob(d));
            // Every input is enabled again and the dialog is back to its idle look.
            for (QWidget* input : Inputs(w))
                EXPECT_TRUE(input->isEnabled()) << input->metaObject()->className();
            EXPECT_TRUE(d.btnCalib->isVisible());
            EXPECT_TRUE(d.btnCalib->isEnabled());
            EXPECT_TRUE(d.btnCancel->isHidden());
            EXPECT_TRUE(d.pbCalib->isHidden());
            // Closed so the next state begins with a new showing and its read job.
            d.close();
        }
    }
}

TEST_F(DialogsTest, NoWayOfClosingEndsAJob)
{
    for (Which w : {Which::Cable, Which::Resistor, Which::Voltage}) {
        SCOPED_TRACE(Name(w));
        if (w == Which::Cable)
            SetCableValues({{"01", "0.5"}});
        TfrmCalibFrame& d = Dialog(w);

        // Reading, right after showing: the close button, the window's close and Esc.
        m.prompts.messages.clear();
        // The messages are cleared first so the count below covers only this dialog's three
        // attempts.
        d.show();
        ASSERT_TRUE(d.JobRunning());
        // Three ways to close: the button, close() (which returns false when the close is refused)
        // and Esc; each gives the same warning.
        d.btnClose->click();
        EXPECT_FALSE(d.close());
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(m.prompts.messages.size(), 3u);
        for (const auto& shown : m.prompts.messages) {
            EXPECT_EQ(shown.caption, U8("Внимание!"));
            EXPECT_EQ(shown.text, U8("Выход невозможен. Дождитесь окончания чтения/записи коэффициентов."));
        }
        ASSERT_TRUE(WaitForJob(d));

        // Calibrating.
        m.prompts.messages.clear();
        // The gate holds the calibration so the two attempts below fall while it runs.
        Ready(w);
        m.gate.Arm(0, 1);
        m.prompts.answers.push_back(QMessageBox::Yes);
        d.btnCalib->click();
        ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.close());
        EXPECT_TRUE(d.isVisible());
        // During a calibration the warning's text names the calibration instead of the reading or
        // writing.
        ASSERT_EQ(m.prompts.messages.size(), 2u);
        EXPECT_EQ(m.prompts.messages[0].text, U8("Выход невозможен. Дождитесь окончания калибровки."));
        m.gate.Release();
        ASSERT_TRUE(WaitForJob(d));
        // The status keeps its trailing spaces as the status line shows it.
        EXPECT_EQ(d.spCalib->text(), U8("Калибровка успешно завершена   "));

        // Idle, Esc closes.
        QTest::keyClick(&d, Qt::Key_Escape);
        // Once idle, Esc closes without another warning, so the count stays at 2.
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(m.prompts.messages.size(), 2u);
    }
}

// SIGTERM, SIGINT or SIGHUP while a calibration runs (a logout, a shutdown): the
// close that the signal makes stops the job at its next stop point and the dialog
// closes, with no warning that nobody is there to read.
TEST_F(DialogsTest, ATerminationSignalStopsAJobAndClosesWithoutAWarning)
{
    // Four cases; the resistor dialog is tried with both SIGINT and SIGHUP.
    const struct {
        Which which;
        int signal;
    } cases[] = {
        {Which::Cable, SIGTERM}, {Which::Resistor, SIGINT}, {Which::Voltage, SIGTERM}, {Which::Resistor, SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.which));
        // A new main window per case, with the signal handlers put on it and asserted to succeed.
        QWidget window;
        ASSERT_TRUE(CloseOnTerminationSignals(&window));
        window.show();
        // Over the main window and modal, as the program shows it.
        TfrmCalibFrame& shown = Dialog(c.which);
        // Passing the current flags keeps the dialog a top-level window over its parent; setParent
        // also hides it, so the showing in Ready really shows it and starts its read.
        shown.setParent(&window, shown.windowFlags());
        shown.setWindowModality(Qt::ApplicationModal);
        TfrmCalibFrame& d = Ready(c.which);
        m.prompts.messages.clear();
        m.gate.Arm(0, 1);
        m.prompts.answers.push_back(QMessageBox::Yes);
        d.btnCalib->click();
        ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
        // The instrument answers once the job was asked to stop; a close that never
        // asks lets it go on after a while, so that the test fails instead of hanging.
        std::atomic<bool> askedToStop{false};
        // Polls the job's stop flag every 10 ms for at most 2000 rounds, about 20 s, and then
        // releases the gate either way, so the measurement ends only after a stop was asked or at
        // that limit.
        std::thread instrument([&] {
            for (int i = 0; i < 2000 && !askedToStop; ++i) {
                askedToStop = d.JobState().stopRequested.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m.gate.Release();
        });
        ::raise(c.signal);
        // Both are needed: the dialog hidden and its job ended.
        const bool closed = WaitUntil([&] { return !d.isVisible() && !d.JobRunning(); });
        // Joined before the checks so the thread never outlives the locals it refers to.
        instrument.join();
        // The default handlers come back so the next case, and later tests, start without this
        // case's handlers.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(askedToStop);
        // gtest evaluates the streamed message only on failure, so front() runs only when the list
        // is not empty.
        EXPECT_TRUE(m.prompts.messages.empty()) << m.prompts.messages.front().text.toStdString();
        EXPECT_FALSE(state.instrument.Busy());
        // Detached before the local window is destroyed, since a QWidget deletes its children and
        // this dialog is owned by the test fixture.
        d.setParent(nullptr);
    }
}

// A dialog freed while its calibration runs (the program ending): the job is
// stopped and joined before any part of the dialog goes, whichever dialog it is;
// here a dialog with one part more than the reference-resistor dialog, which looks
// at the job when it goes.
TEST_F(DialogsTest, AJobEndsBeforeAnyPartOfItsDialogGoes)
{
    // Records, when it is destroyed, whether the dialog's job is still running.
    struct Probe {
        const TfrmCalibFrame* dialog = nullptr;
        bool* jobOnAtItsEnd = nullptr;
        ~Probe() { *jobOnAtItsEnd = dialog->JobRunning(); }
    };
    // Members of a derived class are destroyed before any base-class destructor runs, so the probe
    // reads false only if the job was stopped by then.
    class ProbedDialog : public TfrmCalibR {
    public:
        ProbedDialog(MainLink& link, bool* jobOn) : TfrmCalibR(link) { probe = {this, jobOn}; }
        Probe probe;
    };
    // Starts true so that a probe which never ran leaves the test failing.
    bool jobOnAtProbesEnd = true;
    auto d = std::make_unique<CalibDialog<ProbedDialog>>(m.link, &jobOnAtProbesEnd);
    Show(*d);
    d->edit1->SetValue(100);
    // Averaging 3 for the calibration.
    d->spin2->setValue(3);
    m.SetSums({5, 1001, 1, 1, 0, 0});
    m.gate.Arm(0, 1);
    m.prompts.answers.push_back(QMessageBox::Yes);
    d->btnCalib->click();
    ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
    // The measurement goes on; the dialog goes before the job's end reached it.
    m.gate.Release();
    // Relies on the job not yet having ended after the release.
    ASSERT_TRUE(d->JobRunning());
    d.reset();
    EXPECT_FALSE(jobOnAtProbesEnd);
    EXPECT_FALSE(state.instrument.Busy());
}

TEST_F(DialogsTest, TheStopQuestionAnsweredNoLetsTheCalibrationFinish)
{
    TfrmCalibFrame& d = Ready(Which::Resistor);
    // Averaging 2 for this calibration.
    d.spin2->setValue(2);
    m.gate.Arm(0, 1);
    m.prompts.answers.push_back(QMessageBox::Yes);
    d.btnCalib->click();
    ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
    // No to the stop question leaves the job running and the cancel button enabled.
    m.prompts.answers.push_back(QMessageBox::No);
    d.btnCancel->click();
    EXPECT_TRUE(d.btnCancel->isEnabled());
    ASSERT_EQ(m.prompts.questions.size(), 2u);
    EXPECT_EQ(m.prompts.questions[0].caption, U8("Запрос подтверждения"));
    EXPECT_EQ(m.prompts.questions[0].text, U8("Начать калибровку опорного сопротивления?"));
    EXPECT_EQ(m.prompts.questions[1].text, U8("Прервать калибровку опорного сопротивления?"));
    m.gate.Release();
    ASSERT_TRUE(WaitForJob(d));
    EXPECT_EQ(d.spCalib->text(), U8("Калибровка успешно завершена   "));
    // Both calibration blocks reached the instrument, so the refused stop did not cut the
    // calibration short.
    EXPECT_EQ(m.CalibrationMeasurements(), 2);

    // No to the first question starts nothing.
    m.prompts.answers.push_back(QMessageBox::No);
    d.btnCalib->click();
    EXPECT_FALSE(d.JobRunning());
}

// ---- "Записать" -----------------------------------------------------------------------------

TEST_F(DialogsTest, WriteButtonFollowsResultsAndChoices)
{
    // Cable dialog: only a successful calibration (or a write) enables it.
    {
        // Each step starts from the state the one before left.
        TfrmCalibK& k = static_cast<TfrmCalibK&>(Ready(Which::Cable));
        EXPECT_FALSE(k.btnWrite->isEnabled());
        Calibrate(k);
        EXPECT_TRUE(k.btnWrite->isEnabled());
        // Choosing another entry disables the write until that entry is calibrated.
        Choose(k, 1);
        EXPECT_FALSE(k.btnWrite->isEnabled());
        Calibrate(k);
        Write(k);
        EXPECT_TRUE(k.btnWrite->isEnabled());
        // These sums make the calibration fail, and a failure disables the write.
        m.SetSums({5, 7, 1, 7, 0, 0});
        Calibrate(k);
        EXPECT_FALSE(k.btnWrite->isEnabled());
    }
    // Voltage dialog: the same; the read job leaves it alone.
    {
        // For the voltage dialog, the result box stays read-only even after a calibration or a
        // write.
        TfrmCalibU& u = static_cast<TfrmCalibU&>(Ready(Which::Voltage));
        EXPECT_FALSE(u.btnWrite->isEnabled());
        Calibrate(u);
        EXPECT_TRUE(u.btnWrite->isEnabled());
        EXPECT_TRUE(u.edit2->isReadOnly());
        Choose(u, 0);
        EXPECT_FALSE(u.btnWrite->isEnabled());
        Calibrate(u);
        Write(u);
        EXPECT_TRUE(u.btnWrite->isEnabled());
        EXPECT_TRUE(u.edit2->isReadOnly());
    }
    // Resistor dialog: the external resistor may always be written.
    {
        TfrmCalibR& r = static_cast<TfrmCalibR&>(Ready(Which::Resistor));
        // Expected write button and result-box editability after each act; the acts build on each
        // other in order.
        struct Step {
            const char* what;
            std::function<void()> act;
            bool enabled;
            bool editable;
        };
        // Index 3 is the external resistor № 4, editable and writable from the moment it is
        // chosen; a failed calibration disables only its write.
        const Step steps[] = {
            {"shown with № 1", [] {}, false, false},
            {"№ 4 chosen", [&] { Choose(r, 3); }, true, true},
            {"№ 4 calibrated", [&] { Calibrate(r); }, true, true},
            {"№ 4 failed", [&] { m.SetSums({5, 7, 1, 7, 0, 0}); Calibrate(r); }, false, true},
            {"№ 2 chosen", [&] { Choose(r, 1); }, false, false},
            {"№ 2 calibrated", [&] { m.SetSums({5, 1001, 1, 1, 0, 0}); Calibrate(r); }, true, false},
            {"№ 2 written", [&] { Write(r); }, true, false},
            {"№ 3 chosen", [&] { Choose(r, 2); }, false, false},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.act();
            EXPECT_EQ(r.btnWrite->isEnabled(), s.enabled);
            EXPECT_EQ(!r.edit2->isReadOnly(), s.editable);
        }
    }
}

TEST_F(DialogsTest, TheExternalResistorStartsFromItsStoredValue)
{
    TfrmCalibR& r = static_cast<TfrmCalibR&>(Ready(Which::Resistor));
    // Another resistor's result in the box.
    Choose(r, 1);
    Calibrate(r);
    EXPECT_EQ(r.edit2->text(), "0.4");

    Choose(r, 3);
    // Choosing № 4 replaces it with its stored value, parameter 3, which the simulator holds as
    // 500.
    EXPECT_EQ(r.edit2->text(), "500");
    // Typed and written as parameter 3 without a calibration.
    r.edit2->setText("512.123456");
    emit r.edit2->editingFinished();
    EXPECT_EQ(r.edit2->text(), "512.12346");
    Write(r);
    EXPECT_EQ(r.spCalib->text(), U8("Параметр успешно записан   "));
    EXPECT_NEAR(static_cast<double>(m.sim.ParameterValue(3)), 512.12346, 1e-6);
    // The table row of № 4 follows the written value.
    EXPECT_EQ(r.asgCalib->text(4, 1), "512.12346");

    // Nothing read: the box says 0, which is refused.
    r.close();
    // Fails every read of parameter 0, so this showing reads nothing.
    m.sim.SetFaultWhen([](std::span<const uint8_t> q) { return IsParameterRead(q, 0); });
    m.sim.SetFault(Fault::BadDataChecksum);
    Show(r);
    m.sim.SetFault(Fault::None);
    Choose(r, 3);
    EXPECT_EQ(r.edit2->text(), "0");
    EXPECT_TRUE(r.btnWrite->isEnabled());
    // Cleared so the empty list below proves that the refused write sent nothing.
    m.sim.ClearRequests();
    r.btnWrite->click();
    EXPECT_FALSE(r.JobRunning());
    EXPECT_EQ(r.spCalib->text(), U8("Параметр не записан: недопустимое значение   "));
    EXPECT_TRUE(m.sim.Requests().empty());
    // The refused write left the value written earlier.
    EXPECT_NEAR(static_cast<double>(m.sim.ParameterValue(3)), 512.12346, 1e-6);

    // Shown again with № 4 in the configuration: the read fills the box.
    r.close();
    Show(r);
    // № 4 stays chosen through the configuration, and the new read refills the box.
    EXPECT_EQ(r.cb1->currentIndex(), 3);
    EXPECT_EQ(r.edit2->text(), "512.12346");
    EXPECT_TRUE(r.btnWrite->isEnabled());
    EXPECT_FALSE(r.edit2->isReadOnly());
}

TEST_F(DialogsTest, AVoltageOfZeroIsNotWritten)
{
    TfrmCalibU& u = static_cast<TfrmCalibU&>(Ready(Which::Voltage));
    m.SetSums({4, 1, 1, 0, 0, 0});  // V1 = V2: nothing measured
    Calibrate(u);
    // A zero result is still shown and still enables the write button, which is why the click must
    // be checked.
    EXPECT_EQ(u.edit2->text(), "0");
    ASSERT_TRUE(u.btnWrite->isEnabled());
    m.sim.ClearRequests();
    u.btnWrite->click();
    EXPECT_FALSE(u.JobRunning());
    EXPECT_EQ(u.spCalib->text(), U8("Параметр не записан: недопустимое значение   "));
    EXPECT_TRUE(m.sim.Requests().empty());
}

TEST_F(DialogsTest, NoCalibrationWithoutAnExemplaryValue)
{
    for (Which w : {Which::Resistor, Which::Voltage}) {
        // Zero, a negative value and 0.000001 are all refused before any question or request.
        for (long double exemplary : {0.0L, -5.0L, 0.000001L}) {
            SCOPED_TRACE(std::string(Name(w)) + " " + std::to_string(static_cast<double>(exemplary)));
            // TfrmCalibReference is the base of both reference dialogs and holds their edit1.
            TfrmCalibReference& d = static_cast<TfrmCalibReference&>(Ready(w));
            d.edit1->SetValue(exemplary);
            m.prompts.questions.clear();
            m.sim.ClearRequests();
            d.btnCalib->click();
            EXPECT_FALSE(d.JobRunning());
            EXPECT_TRUE(m.prompts.questions.empty());
            EXPECT_EQ(d.spCalib->text(), U8("Калибровка невозможна: не задано образцовое значение   "));
            EXPECT_TRUE(m.sim.Requests().empty());
            // Closed so the next Ready shows the dialog afresh and reads again.
            d.close();
        }
    }
}

// ---- which instrument -------------------------------------------------------------------------

TEST_F(DialogsTest, ReadsAndWritesGoToTheInstrumentTheSettingsPageNames)
{
    // The instrument handle last talked to another instrument on another port.
    sim::InstrumentSimulator other;
    // The other instrument's references 0..5 are all 77, so any read or write reaching it is
    // visible.
    for (uint8_t p = 0; p < 6; ++p)
        other.SetParameter(p, 0, 77.0L);
    // The device handle now points at the other port; the page's cbCOM still names the fixture's
    // simulator.
    ASSERT_EQ(KORD_Device_SetCOMN(state.Device, other.PortName().c_str()), 0);

    TfrmCalibR& r = R();
    Show(r);
    // 15.00000 comes from the fixture's simulator, so the read took the page's port.
    EXPECT_EQ(r.asgCalib->text(1, 1), "15.00000");
    Choose(r, 3);
    r.edit2->SetValue(480.5);
    Write(r);
    EXPECT_NEAR(static_cast<double>(m.sim.ParameterValue(3)), 480.5, 1e-6);
    EXPECT_NEAR(static_cast<double>(other.ParameterValue(3)), 77.0, 1e-9);

    TfrmCalibU& u = V();
    // Pointed at the other port again before the voltage dialog's read and write.
    ASSERT_EQ(KORD_Device_SetCOMN(state.Device, other.PortName().c_str()), 0);
    Show(u);
    EXPECT_EQ(u.asgCalib->text(2, 1), "300.00000");
    u.edit2->SetValue(299.5);
    // No calibration ran here, so the write button is enabled by hand.
    u.btnWrite->setEnabled(true);
    Write(u);
    EXPECT_NEAR(static_cast<double>(m.sim.ParameterValue(5)), 299.5, 1e-6);
    EXPECT_NEAR(static_cast<double>(other.ParameterValue(5)), 77.0, 1e-9);
    EXPECT_TRUE(other.Requests().empty());

    // A connection the page cannot give ends the job with its status.
    m.SetPort(QString(KORD_PORT_NAME_MAX + 1, 'x'));
    u.edit2->SetValue(299.75);
    Write(u);
    EXPECT_EQ(u.spCalib->text(), U8("Параметр не записан, ошибка: -102 (недопустимый параметр)   "));
    u.close();
    // The next showing's read fails the same way and leaves the table cell empty.
    Show(u);
    EXPECT_EQ(u.spCalib->text(), U8("Чтение коэффициентов прервано, ошибка: -102 (недопустимый параметр)   "));
    EXPECT_EQ(u.asgCalib->text(1, 1), "");
    EXPECT_NEAR(static_cast<double>(m.sim.ParameterValue(5)), 299.5, 1e-6);
}

// ---- sections and configurations --------------------------------------------------------------

TEST_F(DialogsTest, ReferenceDialogsKeepTheirValuesInTheirSections)
{
    struct Case {
        Which which;
        const char* section;
        const char* key;
    };
    // Each reference dialog with its section and its exemplary-value key.
    const Case cases[] = {{Which::Resistor, "Calibration Resistor", "ExemplaryResValue"},
                          {Which::Voltage, "Calibration Voltage", "ExemplaryVoltageValue"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        TfrmCalibReference& d = static_cast<TfrmCalibReference&>(Dialog(c.which));
        Show(d);
        // A clean showing changes nothing: closing writes no section.
        EXPECT_FALSE(d.StateChanged);
        EXPECT_FALSE(d.AdcChanged);
        EXPECT_TRUE(d.close());
        EXPECT_EQ(SettingsValue(c.section, c.key), "<none>");

        // A key of the section the dialog does not write stays through its rewrite.
        {
            // A key the dialog does not own, put in by hand before the next rewrite.
            IniFile ini(state.SettingsPath().toStdString());
            ini.WriteString(c.section, "Note", "by hand");
            ini.UpdateFile();
        }
        Show(d);
        d.edit1->SetValue(99.875);
        d.spin2->setValue(12);
        EXPECT_TRUE(d.StateChanged);
        EXPECT_TRUE(d.close());
        EXPECT_EQ(SettingsValue(c.section, c.key), "99.875");
        EXPECT_EQ(SettingsValue(c.section, "Average"), "12");
        EXPECT_EQ(SettingsValue(c.section, "Note"), "by hand");

        // The widgets are changed without a close, so the next showing must bring back the stored
        // 99.875 and 12 and clear StateChanged.
        d.edit1->SetValue(0);
        d.spin2->setValue(1);
        Show(d);
        EXPECT_EQ(d.edit1->text(), "99.875");
        EXPECT_EQ(d.spin2->value(), 12);
        EXPECT_FALSE(d.StateChanged);
        d.close();
    }
}

// The numbers the dialogs read from their sections of the settings file: what is
// no finite number of a double's range is the reader's default (the exemplary value
// and a cable's value 0, the averagings 1), and the averagings are rounded within
// the spin box's range 1..100. Before, "nan" and "inf" were read (the exemplary
// value showed "NAN", and qRound of NaN or of 1e300, undefined, chose the
// averagings), and "1e-400" gave the default.
TEST_F(DialogsTest, TheirNumbersReadFiniteOrAsTheirDefaults)
{
    struct Case {
        const char* text;
        const char* value;  // the exemplary value and the cable's value as read; nullptr: not looked at
        int average;
    };
    // Large finite values only clamp the averaging: 1e300 to 100, -1e300 to 1; "7,4" reads as 7.4
    // (averaging 7) and 12.5 rounds to 13.
    const Case cases[] = {
        {"nan", "0", 1},          {"-NaN", "0", 1},        {"inf", "0", 1},    {"-inf", "0", 1},
        {"INFINITY", "0", 1},     {"1e400", "0", 1},       {"-1e400", "0", 1}, {"1e-400", "0", 1},
        {"1e300", nullptr, 100},  {"-1e300", nullptr, 1},  {"250", "250", 100}, {"7,4", "7.4", 7},
        {"12.5", "12.5", 13},
    };
    // The cable dialog has no exemplary key; its value is the cable "01" in the table.
    const std::pair<Which, const char*> dialogs[] = {{Which::Resistor, "ExemplaryResValue"},
                                                     {Which::Voltage, "ExemplaryVoltageValue"},
                                                     {Which::Cable, nullptr}};
    for (const auto& [which, exemplary] : dialogs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(which)) + ": " + c.text);
            const char* section = which == Which::Cable      ? CalibCableSection
                                  : which == Which::Resistor ? CalibResistorSection
                                                             : CalibVoltageSection;
            // Every run writes the same text as cable 01's value, so the cable case reads it from
            // there.
            SetCableValues({{"01", c.text}});
            {
                IniFile ini(state.SettingsPath().toStdString());
                ini.WriteString(section, "Average", c.text);
                if (exemplary != nullptr)
                    ini.WriteString(section, exemplary, c.text);
                ini.UpdateFile();
            }
            TfrmCalibFrame& d = Dialog(which);
            Show(d);
            EXPECT_EQ(d.spin2->value(), c.average);
            // The table formats the number, so both sides are parsed and compared as doubles
            // instead of as text.
            if (c.value != nullptr && which == Which::Cable) {
                long double shown = -1;
                ASSERT_TRUE(ParseStrictNumber(K().asgCalib->text(1, 1).toStdString(), shown));
                long double expected = 0;
                ASSERT_TRUE(ParseRecordReal(c.value, expected));
                EXPECT_EQ(static_cast<double>(shown), static_cast<double>(expected)) << K().asgCalib->text(1, 1).toStdString();
            } else if (c.value != nullptr) {
                EXPECT_EQ(static_cast<TfrmCalibReference&>(d).edit1->text(), c.value);
            }
            d.close();
        }
    }
}

TEST_F(DialogsTest, TheChosenReferenceComesBackThroughTheConfiguration)
{
    TfrmCalibR& r = R();
    Show(r);
    // The choice of № 3, its input 9 and the ADC entry 4 are configuration, and the activated
    // signal marks AdcChanged.
    Choose(r, 2);
    r.spin1->setValue(9);
    r.cb2->setCurrentIndex(4);
    emit r.cb2->activated(4);
    EXPECT_TRUE(r.AdcChanged);
    EXPECT_TRUE(r.close());
    // Closing after only these choices writes no exemplary value.
    EXPECT_EQ(SettingsValue(CalibResistorSection, "ExemplaryResValue"), "<none>");
    // Chosen back to № 1 before showing, so the showing has to restore № 3 from the configuration.
    Choose(r, 0);
    Show(r);
    EXPECT_EQ(r.cb1->currentIndex(), 2);
    EXPECT_EQ(r.spin1->value(), 9);
    EXPECT_EQ(r.cb2->currentIndex(), 4);
    EXPECT_FALSE(r.AdcChanged);
    r.close();

    // Voltage № 2 sets step 1's input to 3 and leaves every other step's input.
    AdcCfgHandle cfg = state.CalibAdcCfg[1];
    const uint8_t inputs[6] = {1, 4, 0, 6, 5, 2};
    ASSERT_EQ(KORD_ADCCfg_SetVoltageChannel(cfg, inputs, 5), 0);
    TfrmCalibU& u = V();
    Show(u);
    EXPECT_EQ(u.cb1->currentIndex(), 0);
    Choose(u, 1);
    EXPECT_TRUE(u.close());
    std::array<uint8_t, 6> steps{};
    ASSERT_EQ(KORD_ADCCfg_GetVoltageChannel(cfg, steps.data(), 5), 0);
    // Only step 1 changed, from 4 to 3.
    EXPECT_EQ(steps, (std::array<uint8_t, 6>{1, 3, 0, 6, 5, 2}));
    // Any step-1 input other than 4 shows voltage № 2.
    for (uint8_t input : {uint8_t{4}, uint8_t{2}, uint8_t{3}}) {
        // Step 0 gets 255 and step 1 the input under test; only input 4 shows voltage № 1.
        const uint8_t step1[2] = {255, input};
        ASSERT_EQ(KORD_ADCCfg_SetVoltageChannel(cfg, step1, 1), 0);
        Show(u);
        EXPECT_EQ(u.cb1->currentIndex(), input == 4 ? 0 : 1) << int(input);
        u.close();
    }
}

TEST_F(DialogsTest, CreatedAsTheirTablesSay)
{
    // Checked straight after creation, without a showing, so no read has filled the table yet.
    TfrmCalibR& r = R();
    EXPECT_EQ(r.windowTitle(), U8("Калибровка опорных сопротивлений"));
    EXPECT_EQ(r.btnClose->text(), "Ok");
    EXPECT_EQ(r.asgCalib->rowCount(), 5);
    EXPECT_EQ(r.asgCalib->text(0, 0), U8("Опорное сопротивление"));
    // Row captions are indented by 14 spaces.
    EXPECT_EQ(r.asgCalib->text(1, 0), QString(14, ' ') + U8("№1 (15 Ом)"));
    EXPECT_EQ(r.asgCalib->text(4, 0), QString(14, ' ') + U8("№4 (внешнее)"));
    EXPECT_EQ(r.asgCalib->text(2, 1), "0.00000");
    EXPECT_EQ(r.asgCalibGetAlignment(1, 0), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(r.asgCalibGetAlignment(0, 0), Qt::AlignCenter);
    EXPECT_EQ(r.asgCalibGetAlignment(1, 1), Qt::AlignCenter);
    EXPECT_TRUE(r.asgCalib->cellLook(1, 1).font.bold());
    EXPECT_EQ(r.cb1->itemText(3), U8("сопротивление №4 (внешнее)"));
    EXPECT_EQ(r.cb2->count(), 8);
    EXPECT_FALSE(r.StateChanged);
    EXPECT_FALSE(r.AdcChanged);

    TfrmCalibU& u = V();
    EXPECT_EQ(u.windowTitle(), U8("Калибровка опорных напряжений"));
    EXPECT_EQ(u.btnClose->text(), U8("Закрыть"));
    EXPECT_EQ(u.asgCalib->rowCount(), 3);
    EXPECT_EQ(u.asgCalib->text(0, 0), U8("Опорное напряжение"));
    EXPECT_EQ(u.asgCalib->text(2, 0), U8("№ 2 (0-300 мВ)"));
    EXPECT_EQ(u.cb1->itemText(0), U8("напряжение № 1 (0-30 мВ)"));
    // The voltage dialog has no ADC choice, so its cb2 is null.
    EXPECT_EQ(u.cb2, nullptr);

    // Each dialog's help button opens its own help topic.
    for (auto [dialog, topic] : {std::pair<TfrmCalibFrame*, const char*>{&r, "resistancecalibration"},
                                 {&u, "voltagecalibration"}}) {
        dialog->btnHelp->click();
        ASSERT_NE(dialog->Help(), nullptr);
        EXPECT_EQ(dialog->Help()->CurrentTopic(), topic);
    }
}

TEST_F(DialogsTest, Pictures)
{
    m.link.adcMenuVisible = true;
    // Parameter 10 and the sensor at 25 °C change the resistor result, here shown as 149.9995.
    m.sim.SetParameter(10, 0, 0.0001L);
    m.SensorAt25C();
    TfrmCalibR& r = static_cast<TfrmCalibR&>(Ready(Which::Resistor));
    Choose(r, 1);
    r.spin1->setValue(3);
    r.spin2->setValue(5);
    m.SetSums({3, 2, 0, 0, 0, 0});
    Calibrate(r);
    EXPECT_EQ(r.edit2->text(), "149.9995");
    SavePicture(r, "calib-resistor.png");

    TfrmCalibU& u = static_cast<TfrmCalibU&>(Ready(Which::Voltage));
    Choose(u, 1);
    u.spin2->setValue(3);
    // Every step of configuration 1 averages twice.
    const uint8_t twice[6] = {2, 2, 2, 2, 2, 2};
    ASSERT_EQ(KORD_ADCCfg_SetAmountAverage(state.CalibAdcCfg[1], twice, 5), 0);
    // Parameter 6 = 0 takes the internal sensor away again, and the flag is cleared before the
    // voltage calibration.
    m.sim.SetParameter(6, 0, 0.0L);
    state.DeviceInitialized = 0;
    Calibrate(u);
    EXPECT_EQ(u.edit2->text(), "200");
    SavePicture(u, "calib-voltage.png");
}

}  // namespace
}  // namespace kord4::test

// Every command the operator can start, from every control that starts it (menu
// item, tool-bar button, hot key, pop-up item, the pages' buttons, and the handler
// called as any other control would call it), in every state of the instrument's
// owner: no project, a project, a run starting (the press of "Вкл." has claimed the
// instrument and copied the lists, the run's first update has not yet come), a
// measurement run, a service of the settings page, a calibration job. What happens
// is checked against the one gate's table of commands by project state and owner;
// where a command is refused during a run, the run keeps running and the project
// stays.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <set>

#include "fcalib_frame.h"
#include "fchan_u.h"
#include "fterm_u.h"
#include "grid.h"
#include "help.h"
#include "main_sim_fixture.h"
#include "term_u.h"

namespace kord4::test {
namespace {

using Button = QMessageBox::StandardButton;

enum class Situation { NoProject, Project, Starting, Run, Service, Calibration };
constexpr int SituationCount = 6;
const char* Name(Situation s)
{
    switch (s) {
    case Situation::NoProject: return "no project";
    case Situation::Project: return "project";
    case Situation::Starting: return "run starting";
    case Situation::Run: return "run";
    case Situation::Service: return "service";
    case Situation::Calibration: return "calibration job";
    }
    return "?";
}

// R: the command runs; X: it is refused and changes nothing; -: no such case.
enum Outcome { R, X, N };

struct Row {
    const char* command;
    const char* control;
    std::function<void(TfrmMain&)> start;
    // No project, project, run starting, run, service, calibration job.
    Outcome outcome[SituationCount];
    // What the operator answers when the command runs.
    std::function<void(HookedPrompts&, Situation)> script;
};

void Key(TfrmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // From the page control: no edit box takes the key for itself.
    w.pcMain->tabBar()->setFocus();
    QTest::keyClick(&w, key, modifiers);
    QApplication::processEvents();
}

void NoAnswer(HookedPrompts&, Situation) {}
// The first question (close the project?) answered No.
void CloseAnsweredNo(HookedPrompts& p, Situation s)
{
    if (s != Situation::NoProject)
        p.answers = {QMessageBox::No};
}
void OpenCancelled(HookedPrompts& p, Situation s)
{
    if (s == Situation::NoProject)
        p.openNames = {""};
    else
        p.answers = {QMessageBox::No};
}
void NameCancelled(HookedPrompts& p, Situation) { p.saveNames = {""}; }
// Exit: saving the modified project cancelled, or the exchange question answered No
// (a calibration job is no exchange: the saving question comes).
void ExitKept(HookedPrompts& p, Situation s)
{
    if (s == Situation::Project || s == Situation::Calibration)
        p.answers = {QMessageBox::Cancel};
    else if (s != Situation::NoProject)
        p.answers = {QMessageBox::No};
}
void AnsweredNo(HookedPrompts& p, Situation) { p.answers = {QMessageBox::No}; }

// A click on the icon of the method tab that is not marked: it marks that method
// where the editor may be edited, else it only shows the tab.
void ClickUnmarkedMethodIcon(TfrmMain& w)
{
    w.ShowPage(1);
    MethodTabs* pc = w.frmTermometr->pc;
    const int target = MethodIcon(pc, 0) != 0 ? 1 : 0;
    QTest::mouseClick(pc->bar(), Qt::LeftButton, Qt::NoModifier, pc->bar()->iconRect(target).center());
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {"New", "menu", [](TfrmMain& w) { w.miFile01->trigger(); }, {R, R, X, X, X, R}, CloseAnsweredNo},
        {"New", "tool bar", [](TfrmMain& w) { w.tbtnNew->click(); }, {R, R, X, X, X, R}, CloseAnsweredNo},
        {"New", "Ctrl+N", [](TfrmMain& w) { Key(w, Qt::Key_N, Qt::ControlModifier); }, {R, R, X, X, X, R}, CloseAnsweredNo},
        {"New", "handler", [](TfrmMain& w) { w.MenuFileClick(w.miFile01); }, {R, R, X, X, X, R}, CloseAnsweredNo},
        {"Open", "menu", [](TfrmMain& w) { w.miFile02->trigger(); }, {R, R, X, X, X, R}, OpenCancelled},
        {"Open", "tool bar", [](TfrmMain& w) { w.tbtnOpen->click(); }, {R, R, X, X, X, R}, OpenCancelled},
        {"Open", "Ctrl+O", [](TfrmMain& w) { Key(w, Qt::Key_O, Qt::ControlModifier); }, {R, R, X, X, X, R}, OpenCancelled},
        {"Open", "settings page \"...\"", [](TfrmMain& w) { w.frmSettings->edSet12Button->click(); }, {R, R, X, X, X, R}, OpenCancelled},
        {"Open", "handler", [](TfrmMain& w) { w.MenuFileClick(w.tbtnOpen); }, {R, R, X, X, X, R}, OpenCancelled},
        {"Save", "menu", [](TfrmMain& w) { w.miFile03->trigger(); }, {X, R, R, R, R, R}, NameCancelled},
        {"Save", "tool bar", [](TfrmMain& w) { w.tbtnSave->click(); }, {X, R, R, R, R, R}, NameCancelled},
        {"Save", "Ctrl+S", [](TfrmMain& w) { Key(w, Qt::Key_S, Qt::ControlModifier); }, {X, R, R, R, R, R}, NameCancelled},
        {"Save", "handler", [](TfrmMain& w) { w.MenuFileClick(w.miFile03); }, {X, R, R, R, R, R}, NameCancelled},
        {"Save as", "menu", [](TfrmMain& w) { w.miFile04->trigger(); }, {X, R, R, R, R, R}, NameCancelled},
        {"Save as", "handler", [](TfrmMain& w) { w.MenuFileClick(w.miFile04); }, {X, R, R, R, R, R}, NameCancelled},
        {"Close", "menu", [](TfrmMain& w) { w.miFile05->trigger(); }, {X, R, X, X, X, R}, CloseAnsweredNo},
        {"Close", "tool bar", [](TfrmMain& w) { w.tbtnClose->click(); }, {X, R, X, X, X, R}, CloseAnsweredNo},
        {"Close", "Ctrl+X", [](TfrmMain& w) { Key(w, Qt::Key_X, Qt::ControlModifier); }, {X, R, X, X, X, R}, CloseAnsweredNo},
        {"Close", "handler", [](TfrmMain& w) { w.MenuFileClick(w.tbtnClose); }, {X, R, X, X, X, R}, CloseAnsweredNo},
        {"Program settings", "menu", [](TfrmMain& w) { w.miFile06->trigger(); }, {R, R, R, R, R, R}, NoAnswer},
        {"Program settings", "tool bar", [](TfrmMain& w) { w.tbtnProgSet->click(); }, {R, R, R, R, R, R}, NoAnswer},
        {"Exit", "menu", [](TfrmMain& w) { w.miFile07->trigger(); }, {R, R, R, R, R, R}, ExitKept},
        {"Exit", "tool bar", [](TfrmMain& w) { w.tbtnExit->click(); }, {R, R, R, R, R, R}, ExitKept},
        {"Exit", "Alt+X", [](TfrmMain& w) { Key(w, Qt::Key_X, Qt::AltModifier); }, {R, R, R, R, R, R}, ExitKept},
        {"Reference resistors", "menu", [](TfrmMain& w) { w.miCalibItems[0]->trigger(); }, {X, R, X, X, X, X}, NoAnswer},
        {"Reference voltages", "menu", [](TfrmMain& w) { w.miCalibItems[1]->trigger(); }, {X, R, X, X, X, X}, NoAnswer},
        {"Current cables", "menu", [](TfrmMain& w) { w.miCalibItems[2]->trigger(); }, {X, R, X, X, X, X}, NoAnswer},
        {"Current cables", "handler", [](TfrmMain& w) { w.MenuCalibClick(w.miCalibItems[2]); }, {X, R, X, X, X, X}, NoAnswer},
        {"ADC settings", "menu", [](TfrmMain& w) { w.miADCItems[0]->trigger(); }, {R, R, X, X, X, R}, NoAnswer},
        {"ADC settings", "handler", [](TfrmMain& w) { w.ADCMenuClick(w.miADCItems[0]); }, {R, R, X, X, X, R}, NoAnswer},
        {"Help", "menu", [](TfrmMain& w) { w.miHelp01->trigger(); }, {R, R, R, R, R, R}, NoAnswer},
        {"Help", "tool bar", [](TfrmMain& w) { w.tbtnHelp->click(); }, {R, R, R, R, R, R}, NoAnswer},
        {"Help", "F10", [](TfrmMain& w) { Key(w, Qt::Key_F10, Qt::NoModifier); }, {R, R, R, R, R, R}, NoAnswer},
        {"About", "menu", [](TfrmMain& w) { w.miHelp02->trigger(); }, {R, R, R, R, R, R}, NoAnswer},
        // The lists are refused from the press of "Вкл." to the end of the run only:
        // a service or a calibration job leaves them alone.
        {"Add thermometer", "pop-up", [](TfrmMain& w) { w.pmTermAdd->trigger(); }, {R, R, X, X, R, R}, NoAnswer},
        {"Add thermometer", "Ins", [](TfrmMain& w) { QTest::keyClick(w.clbTerm, Qt::Key_Insert); }, {R, R, X, X, R, R}, NoAnswer},
        {"Add calibrator", "pop-up", [](TfrmMain& w) { w.pmCalibrAdd->trigger(); }, {R, R, X, X, R, R}, NoAnswer},
        {"Add calibrator", "Ins", [](TfrmMain& w) { QTest::keyClick(w.clbCalibr, Qt::Key_Insert); }, {R, R, X, X, R, R}, NoAnswer},
        // The settings page's services; without a project the page is hidden.
        {"Connection test", "button", [](TfrmMain& w) { w.frmSettings->btnSetCheckTie->click(); }, {N, R, X, X, X, X}, NoAnswer},
        {"Connection test", "handler", [](TfrmMain& w) { w.frmSettings->btnSetCheckTieClick(); }, {N, R, X, X, X, X}, NoAnswer},
        {"Initialisation", "button", [](TfrmMain& w) { w.frmSettings->btnSetInitialize->click(); }, {N, R, X, X, X, X}, NoAnswer},
        {"Initialisation", "handler", [](TfrmMain& w) { w.frmSettings->btnSetInitializeClick(); }, {N, R, X, X, X, X}, NoAnswer},
        // During a run the button is the stop; without a project its page is hidden.
        // Starting, the press has disabled it.
        {"Start", "button", [](TfrmMain& w) { w.btnIzmGo->click(); }, {N, R, X, N, X, X}, NoAnswer},
        {"Start", "handler", [](TfrmMain& w) { w.btnIzmGoClick(); }, {N, R, X, N, X, X}, NoAnswer},
        // The channel page, from the press of "Вкл." on the run's: without a project
        // it is hidden; during the run its button is disabled.
        {"Clear channels", "button", [](TfrmMain& w) { w.btnChanClear->click(); }, {N, R, X, X, R, R}, AnsweredNo},
        {"Clear channels", "handler", [](TfrmMain& w) { w.btnChanClearClick(); }, {N, R, X, X, R, R}, AnsweredNo},
        {"Edit channel", "cell click", [](TfrmMain& w) { w.frmChannels->asgChanClickCell(1, 1); }, {N, R, X, X, R, R}, NoAnswer},
        // The thermometer editor's method: marked only while no exchange runs.
        {"Mark method", "tab icon", ClickUnmarkedMethodIcon, {R, R, X, X, X, R}, NoAnswer},
    };
    return rows;
}

class OperatorGuardsTest : public SimMainTest {
protected:
    // What a command can leave behind.
    struct Footprint {
        size_t questions = 0;
        size_t fileDialogs = 0;
        int prjState = 0;
        QString file;
        bool windowOpen = true;
        int dialogs = 0;  // modal dialogs shown
        int adcDialogs = 0;
        bool help = false;
        size_t thermometers = 0;
        size_t calibrators = 0;
        const ThreadIzm* run = nullptr;
        bool services = false;  // a service thread made
        bool channelEditor = false;  // an editor of the channel table open
        int markedMethod = -1;  // the thermometer editor's marked method tab
        bool operator==(const Footprint&) const = default;
    };

    Footprint Now(TfrmMain& w)
    {
        Footprint f;
        f.questions = prompts.questions.size();
        f.fileDialogs = prompts.fileDialogs.size();
        f.prjState = State().PrjState;
        f.file = State().PrjFileName;
        f.windowOpen = w.isVisible();
        f.dialogs = static_cast<int>(dialogsShown.size());
        f.adcDialogs = adcDialogs;
        f.help = w.Help() != nullptr && w.Help()->isVisible();
        f.thermometers = State().TermList.size();
        f.calibrators = State().CalibrList.size();
        f.run = State().IzmThread.get();
        f.services = w.frmSettings != nullptr && (w.frmSettings->CheckTieThread != nullptr ||
                                                  w.frmSettings->InitializeThread != nullptr);
        f.channelEditor = w.frmChannels != nullptr && w.frmChannels->asgChan->isEditing();
        if (w.frmTermometr != nullptr)
            for (int i = 0; i < w.frmTermometr->pc->count() && f.markedMethod < 0; ++i)
                if (MethodIcon(w.frmTermometr->pc, i) != 0)
                    f.markedMethod = i;
        return f;
    }

    // The window in the situation, shown and active.
    TfrmMain& Enter(Situation s)
    {
        if (s == Situation::NoProject)
            WriteSettings("[Program]\nAutoNew=0\n");
        else
            QFile::remove(SettingsFile());
        TfrmMain& w = s == Situation::NoProject ? Start() : StartOnSimulator();
        w.CreateDialogs();
        w.showAdcDialog = [this](AdcCfgHandle, const QString&, uint8_t) {
            ++adcDialogs;
            return 0;
        };
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        if (s == Situation::Run) {
            w.ShowPage(4);
            w.btnIzmGo->click();
            EXPECT_TRUE(WaitUntil([&] { return w.btnIzmGo->text() == U("Выкл."); }));
            EXPECT_TRUE(w.IsRunning());
        } else if (s == Situation::Starting) {
            // As the press of "Вкл." holds it until the run's first update.
            service = State().instrument.Claim(InstrumentOwner::Holder::Starting);
            w.UpdateStatus();
            w.SetIzmGoEnabled(false);
        } else if (s == Situation::Service) {
            // As the settings page's connection test holds it.
            service = State().instrument.Claim(InstrumentOwner::Holder::Service);
            w.UpdateStatus();
            w.SetIzmGoEnabled(false);
        } else if (s == Situation::Calibration) {
            // As a calibration dialog's job holds it.
            service = State().instrument.Claim(InstrumentOwner::Holder::Calibration);
            w.UpdateStatus();
        }
        return w;
    }

    // Closes each modal dialog once its job, if any, has ended.
    void WatchDialogs()
    {
        watcher = std::make_unique<QTimer>();
        QObject::connect(watcher.get(), &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog == nullptr)
                return;
            if (auto* calib = qobject_cast<TfrmCalibFrame*>(dialog); calib != nullptr && calib->JobRunning())
                return;
            dialogsShown.insert(dialog);
            dialog->reject();
        });
        watcher->start(5);
    }

    void Leave(TfrmMain& w)
    {
        service.Release();
        if (w.frmSettings != nullptr) {
            EXPECT_TRUE(WaitUntil([&] { return !w.frmSettings->ServicesRunning(); }));
        }
        if (State().IzmThread != nullptr && w.IsRunning()) {
            w.btnIzmGoClick();
            EXPECT_TRUE(WaitForRunEnd(w));
        }
        watcher.reset();
        main.reset();
        dialogsShown.clear();
        adcDialogs = 0;
        prompts.answers.clear();
        prompts.openNames.clear();
        prompts.saveNames.clear();
    }

    // The owner's state of the situation where no job of its own holds it.
    InstrumentClaim service;
    std::unique_ptr<QTimer> watcher;
    std::set<QDialog*> dialogsShown;
    int adcDialogs = 0;
};

TEST_F(OperatorGuardsTest, EveryCommandFromEveryControlInEverySituation)
{
    const Situation situations[SituationCount] = {Situation::NoProject, Situation::Project,
                                                  Situation::Starting,  Situation::Run,
                                                  Situation::Service,   Situation::Calibration};
    for (const Row& row : Rows()) {
        for (int i = 0; i < SituationCount; ++i) {
            const Outcome expected = row.outcome[i];
            if (expected == N)
                continue;
            const Situation s = situations[i];
            SCOPED_TRACE(std::string(row.command) + " from " + row.control + ", " + Name(s));
            TfrmMain& w = Enter(s);
            WatchDialogs();
            prompts.questions.clear();
            prompts.fileDialogs.clear();
            if (expected == R)
                row.script(prompts, s);
            const Footprint before = Now(w);

            row.start(w);
            // A modal dialog is closed by the watcher before start() returns; a run's
            // start shows itself through its first update.
            if (s == Situation::Project && std::string(row.command) == "Start") {
                EXPECT_TRUE(WaitUntil([&] { return w.btnIzmGo->text() == U("Выкл."); }));
            }
            const Footprint after = Now(w);

            EXPECT_EQ(after == before, expected == X);
            // The operator was asked exactly what the script answers.
            EXPECT_TRUE(prompts.answers.empty());
            EXPECT_TRUE(prompts.openNames.empty());
            EXPECT_TRUE(prompts.saveNames.empty());
            if (expected == X) {
                EXPECT_EQ(after.file, before.file);
                EXPECT_EQ(after.prjState, before.prjState);
            }
            if (s == Situation::Run) {
                // The run goes on, with its page, its stop button and its project.
                EXPECT_TRUE(w.IsRunning());
                EXPECT_FALSE(State().IzmThread->Ended());
                EXPECT_EQ(w.btnIzmGo->text(), U("Выкл."));
                EXPECT_TRUE(w.btnIzmGo->isEnabled());
                EXPECT_TRUE(w.pcMain->isTabVisible(4));
                EXPECT_EQ(State().PrjFileName, before.file);
                EXPECT_NE(State().PrjState, 2);
            }
            Leave(w);
        }
    }
}

}  // namespace
}  // namespace kord4::test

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
#include <QGroupBox>
#include <QTimer>
#include <functional>
#include <set>

#include "calibr_u.h"
#include "fcalib_frame.h"
#include "fcalibrat_u.h"
#include "fchan_u.h"
#include "fterm_u.h"
#include "func_term_u.h"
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
    // What the command needs to leave a trace, made before the situation is entered
    // (a thermometer to edit, a point to delete, a saved project to mark modified).
    std::function<void(TfrmMain&)> prepare = {};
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

// A saved project: whatever marks it modified shows.
void Saved(TfrmMain& w)
{
    if (w.State().PrjState == 0) {
        w.State().PrjState = 1;
        w.UpdateStatus();
    }
}
// The first measured row unticked, so that a mode's selection shows.
void FirstRowUnticked(TfrmMain& w)
{
    if (w.frmIzmer->asgIzm->hasCheckBox(1, IzmColMeasure))
        w.frmIzmer->asgIzm->setChecked(1, IzmColMeasure, false);
}
// A recorded point, selected in the point list (a project only).
void PointSelected(TfrmMain& w)
{
    if (w.State().PrjState == 2)
        return;
    w.frmRezults->RecordPoint();
    w.frmRezults->SetResultsVisible(true);
    w.lbIzm1->setCurrentRow(0);
}
// A recorded point in a saved project: showing it marks the project.
void PointSaved(TfrmMain& w)
{
    PointSelected(w);
    Saved(w);
}
// A recorded point that is not chosen for the protocol: "Протокол" tells so.
void PointNotChosen(TfrmMain& w)
{
    PointSelected(w);
    for (int i = 0; i < w.clbRez->count(); ++i)
        w.clbRez->item(i)->setCheckState(Qt::Unchecked);
}
// A thermometer selected in the editor, stored: an edit marks it.
void ThermometerShown(TfrmMain& w)
{
    AddThermometer(w.State(), 0);
    for (const auto& t : w.State().TermList)
        t->modified = false;
}
// A calibrator selected on its page.
void CalibratorShown(TfrmMain& w)
{
    if (w.State().CalibrList.empty())
        AddCalibrator(w.State(), 0);
    w.clbCalibr->setCurrentRow(0);
    w.clbCalibrClick();
    for (const auto& c : w.State().CalibrList)
        c->modified = false;
}
// A name pasted into the first channel's name cell (a block change of the table).
void PasteChannelName(TfrmMain& w)
{
    Grid& g = *w.frmChannels->asgChan;
    g.setCurrentIndex(g.model()->index(1, ColName));
    g.pasteText(QStringLiteral("ТС-9"));
}
void ThermometerCellTyped(TfrmMain& w)
{
    QString text = "1";
    bool valid = false;
    w.frmTermometr->asgCellValidate(w.frmTermometr->asgPolinom, 1, 1, text, valid);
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
        // The settings page's services; without a project the page is hidden and
        // there is no connection to test.
        {"Connection test", "button", [](TfrmMain& w) { w.frmSettings->btnSetCheckTie->click(); }, {X, R, X, X, X, X}, NoAnswer},
        {"Connection test", "handler", [](TfrmMain& w) { w.frmSettings->btnSetCheckTieClick(); }, {X, R, X, X, X, X}, NoAnswer},
        {"Initialisation", "button", [](TfrmMain& w) { w.frmSettings->btnSetInitialize->click(); }, {X, R, X, X, X, X}, NoAnswer},
        {"Initialisation", "handler", [](TfrmMain& w) { w.frmSettings->btnSetInitializeClick(); }, {X, R, X, X, X, X}, NoAnswer},
        // The settings page's fields belong to the project: without one a change
        // marks nothing.
        {"Settings field", "typed", [](TfrmMain& w) { QTest::keyClicks(w.frmSettings->edSet01, "x"); }, {X, R, R, R, R, R}, NoAnswer, Saved},
        {"Settings field", "handler", [](TfrmMain& w) { w.frmSettings->Change(); }, {X, R, R, R, R, R}, NoAnswer, Saved},
        // During a run the button is the stop. Without a project its page is hidden
        // and there is nothing to measure.
        {"Start", "button", [](TfrmMain& w) { w.btnIzmGo->click(); }, {X, R, X, N, X, X}, NoAnswer},
        {"Start", "handler", [](TfrmMain& w) { w.btnIzmGoClick(); }, {X, R, X, N, X, X}, NoAnswer},
        // The channel page, from the press of "Вкл." on the run's: without a project
        // it is hidden and refused; during the run its button is disabled.
        {"Clear channels", "button", [](TfrmMain& w) { w.btnChanClear->click(); }, {X, R, X, X, R, R}, AnsweredNo},
        {"Clear channels", "handler", [](TfrmMain& w) { w.btnChanClearClick(); }, {X, R, X, X, R, R}, AnsweredNo},
        {"Edit channel", "cell click", [](TfrmMain& w) { w.frmChannels->asgChanClickCell(1, 1); }, {X, R, X, X, R, R}, NoAnswer},
        // A block change of the table drops the recorded points, which describe the
        // channels as they were; it follows the table's own rights.
        {"Drop points", "paste", PasteChannelName, {X, R, X, X, R, R}, NoAnswer, PointSelected},
        {"Drop points", "handler", [](TfrmMain& w) { w.pmIzmClick(w.frmChannels->asgChan); }, {X, R, X, X, R, R}, NoAnswer, PointSelected},
        // The thermometer editor's method: marked only while no exchange runs.
        {"Mark method", "tab icon", ClickUnmarkedMethodIcon, {R, R, X, X, X, R}, NoAnswer},
        // The rest of the thermometer editor and the calibrator page: edited while no
        // exchange runs, as their groups are enabled.
        {"Clear coefficients", "button", [](TfrmMain& w) { w.frmTermometr->btnPolinomClear->click(); }, {R, R, X, X, X, R}, AnsweredNo},
        {"Clear coefficients", "handler", [](TfrmMain& w) { w.frmTermometr->BtnClick(w.frmTermometr->btnPolinomClear); }, {R, R, X, X, X, R}, AnsweredNo},
        {"Thermometer kind", "handler", [](TfrmMain& w) { w.frmTermometr->cb01Change(w.frmTermometr->cb01); }, {R, R, X, X, X, R}, NoAnswer, ThermometerShown},
        {"Thermometer cable", "handler", [](TfrmMain& w) { w.frmTermometr->cbChange(w.frmTermometr->cb03); }, {R, R, X, X, X, R}, NoAnswer, ThermometerShown},
        {"Thermometer number", "handler", [](TfrmMain& w) { w.frmTermometr->edChange(w.frmTermometr->ed04); }, {R, R, X, X, X, R}, NoAnswer, ThermometerShown},
        {"Thermometer coefficient", "cell", ThermometerCellTyped, {R, R, X, X, X, R}, NoAnswer, ThermometerShown},
        {"Thermometer ADC", "handler", [](TfrmMain& w) { w.frmTermometr->btnACPClick(); }, {R, R, X, X, X, R}, NoAnswer, ThermometerShown},
        {"Rename thermometer", "button", [](TfrmMain& w) { w.frmTermometr->ed01Button->click(); }, {R, R, X, X, X, R}, NoAnswer, ThermometerShown},
        {"Rename thermometer", "handler", [](TfrmMain& w) { w.frmTermometr->ed01ButtonClick(); }, {R, R, X, X, X, R}, NoAnswer, ThermometerShown},
        {"Passport values", "button", [](TfrmMain& w) { w.frmCalibrat->btnPasp01->click(); }, {R, R, X, X, X, R}, NoAnswer, CalibratorShown},
        {"Passport values", "handler", [](TfrmMain& w) { w.frmCalibrat->btnPaspClick(w.frmCalibrat->btnPasp02); }, {R, R, X, X, X, R}, NoAnswer, CalibratorShown},
        {"Calibrator class", "handler", [](TfrmMain& w) { w.frmCalibrat->cbChange(w.frmCalibrat->cb02); }, {R, R, X, X, X, R}, NoAnswer, CalibratorShown},
        {"Calibrator gradient", "handler", [](TfrmMain& w) { w.frmCalibrat->edChange(w.frmCalibrat->ned01); }, {R, R, X, X, X, R}, NoAnswer, CalibratorShown},
        {"Rename calibrator", "handler", [](TfrmMain& w) { w.frmCalibrat->ed01ButtonClick(); }, {R, R, X, X, X, R}, NoAnswer, CalibratorShown},
        // The settings page's dialogs: its page is hidden without a project; a run
        // or a job leaves them alone.
        {"Access level", "button", [](TfrmMain& w) { w.frmSettings->edSet13Button->click(); }, {X, R, R, R, R, R}, NoAnswer},
        {"Access level", "handler", [](TfrmMain& w) { w.frmSettings->edSet13ButtonClick(); }, {X, R, R, R, R, R}, NoAnswer},
        {"Additional information", "button", [](TfrmMain& w) { w.frmSettings->btnInfo->click(); }, {X, R, R, R, R, R}, NoAnswer},
        {"Additional information", "handler", [](TfrmMain& w) { w.frmSettings->btnInfoClick(); }, {X, R, R, R, R, R}, NoAnswer},
        {"Log file", "button", [](TfrmMain& w) { w.frmSettings->edSet14Button->click(); }, {X, R, R, R, R, R}, NameCancelled},
        {"Log file", "handler", [](TfrmMain& w) { w.frmSettings->edSet141ButtonClick(); }, {X, R, R, R, R, R}, NameCancelled},
        // The measurement page (hidden without a project). The measure boxes are
        // taken during a run too: the run reads them at every step.
        {"Measure boxes", "header box", [](TfrmMain& w) { w.frmIzmer->asgIzmClickCell(0, IzmColMeasure); }, {X, R, R, R, R, R}, NoAnswer},
        {"Measure boxes", "row box", [](TfrmMain& w) { w.frmIzmer->asgIzmClickCell(1, IzmColMeasure); }, {X, R, R, R, R, R}, NoAnswer},
        // The mode is the run's from the press of "Вкл." on.
        {"Mode", "button", [](TfrmMain& w) { w.rb02->click(); }, {X, R, X, X, R, R}, NoAnswer},
        {"Mode", "handler", [](TfrmMain& w) { w.rbIzmClick(); }, {X, R, X, X, R, R}, NoAnswer, FirstRowUnticked},
        // The measuring parameters beside the table are the project's; a run takes
        // them at its next step.
        {"Measuring parameter", "spin button", [](TfrmMain& w) { w.seIzm2->stepBy(1); }, {X, R, R, R, R, R}, NoAnswer, Saved},
        {"Measuring parameter", "handler", [](TfrmMain& w) { w.IzmChange(w.seIzm1); }, {X, R, R, R, R, R}, NoAnswer, Saved},
        // A reference chosen during a run is taken at the run's next step.
        {"Reference", "handler", [](TfrmMain& w) { w.cbIzmChange(w.cbIzm1); }, {X, R, R, R, R, R}, NoAnswer, Saved},
        {"Calibrator of the point", "handler", [](TfrmMain& w) { w.cbIzmChange(w.cbIzm2); }, {X, R, R, R, R, R}, NoAnswer, Saved},
        // Points are recorded during a run above all.
        {"Record point", "button", [](TfrmMain& w) { w.btnIzmWrite->click(); }, {X, R, R, R, R, R}, NoAnswer},
        {"Record point", "pop-up", [](TfrmMain& w) { w.pmIzmWrite->trigger(); }, {X, R, R, R, R, R}, NoAnswer},
        {"Record point", "handler", [](TfrmMain& w) { w.pmIzmClick(w.btnIzmWrite); }, {X, R, R, R, R, R}, NoAnswer},
        {"Delete point", "pop-up", [](TfrmMain& w) { w.pmIzmDelete->trigger(); }, {X, R, R, R, R, R}, AnsweredNo, PointSelected},
        {"Delete point", "handler", [](TfrmMain& w) { w.pmIzmClick(w.pmIzmDelete); }, {X, R, R, R, R, R}, AnsweredNo, PointSelected},
        {"Clear points", "button", [](TfrmMain& w) { w.btnIzmClear->click(); }, {X, R, R, R, R, R}, AnsweredNo},
        {"Clear points", "pop-up", [](TfrmMain& w) { w.pmIzmClear->trigger(); }, {X, R, R, R, R, R}, AnsweredNo},
        {"Clear points", "handler", [](TfrmMain& w) { w.pmIzmClick(w.btnIzmClear); }, {X, R, R, R, R, R}, AnsweredNo},
        {"Log", "button", [](TfrmMain& w) { w.btnRezToFile->click(); }, {X, R, R, R, R, R}, NameCancelled},
        {"Log", "handler", [](TfrmMain& w) { w.btnRezClick(w.btnRezToFile); }, {X, R, R, R, R, R}, NameCancelled},
        // The results page: a recorded point shown, and a protocol of the recorded
        // points, in any state of the instrument.
        {"Show point", "handler", [](TfrmMain& w) { w.clbRezClick(); }, {X, R, R, R, R, R}, NoAnswer, PointSaved},
        {"Protocol", "button", [](TfrmMain& w) { w.btnRezProtocol->click(); }, {X, R, R, R, R, R}, NoAnswer, PointNotChosen},
        {"Protocol", "handler", [](TfrmMain& w) { w.btnRezClick(w.btnRezProtocol); }, {X, R, R, R, R, R}, NoAnswer, PointNotChosen},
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
        size_t messages = 0;
        size_t points = 0;
        std::vector<int> measureBoxes;  // per row: -1 none, 0 unticked, 1 ticked
        int mode = -1;
        int modifiedThermometers = 0;
        int modifiedCalibrators = 0;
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
        f.messages = prompts.messages.size();
        f.points = State().PointList.size();
        // The pages are gone once the window has closed.
        if (w.frmIzmer != nullptr) {
            const Grid& izm = *w.frmIzmer->asgIzm;
            for (int r = 0; r < izm.rowCount(); ++r)
                f.measureBoxes.push_back(izm.hasCheckBox(r, IzmColMeasure) ? izm.isChecked(r, IzmColMeasure) : -1);
        }
        f.mode = w.rb01->isChecked() ? 0 : w.rb02->isChecked() ? 1 : w.rb03->isChecked() ? 2 : -1;
        for (const auto& t : State().TermList)
            f.modifiedThermometers += t->modified ? 1 : 0;
        for (const auto& c : State().CalibrList)
            f.modifiedCalibrators += c->modified ? 1 : 0;
        return f;
    }

    // The window in the situation, shown and active.
    TfrmMain& Enter(Situation s, const std::function<void(TfrmMain&)>& prepare)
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
        w.frmTermometr->showAdcDialog = w.showAdcDialog;
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        if (prepare)
            prepare(w);
        if (s == Situation::Run) {
            w.ShowPage(4);
            w.btnIzmGo->click();
            EXPECT_TRUE(WaitUntil([&] { return w.btnIzmGo->text() == U("Выкл."); }));
            EXPECT_TRUE(w.IsRunning());
        } else if (s == Situation::Starting) {
            // As the press of "Вкл." holds it until the run's first update.
            service = State().instrument.Claim(InstrumentOwner::Holder::Starting);
            w.UpdateStatus();
        } else if (s == Situation::Service) {
            // As the settings page's connection test holds it.
            service = State().instrument.Claim(InstrumentOwner::Holder::Service);
            w.UpdateStatus();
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
        prompts.messages.clear();
    }

    // The owner's state of the situation where no job of its own holds it.
    InstrumentClaim service;
    std::unique_ptr<QTimer> watcher;
    std::set<QDialog*> dialogsShown;
    int adcDialogs = 0;
};

const Situation Situations[SituationCount] = {Situation::NoProject, Situation::Project,
                                              Situation::Starting,  Situation::Run,
                                              Situation::Service,   Situation::Calibration};

TEST_F(OperatorGuardsTest, EveryCommandFromEveryControlInEverySituation)
{
    const Situation* situations = Situations;
    for (const Row& row : Rows()) {
        for (int i = 0; i < SituationCount; ++i) {
            const Outcome expected = row.outcome[i];
            if (expected == N)
                continue;
            const Situation s = situations[i];
            SCOPED_TRACE(std::string(row.command) + " from " + row.control + ", " + Name(s));
            TfrmMain& w = Enter(s, row.prepare);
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
            // Without a project only "Новый проект" (or an opening) makes one.
            if (s == Situation::NoProject && std::string(row.command) != "New") {
                EXPECT_EQ(after.prjState, 2);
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

// A control is enabled exactly when the gate allows its command, in every situation:
// no page, thread or job enables or disables it by a rule of its own.
TEST_F(OperatorGuardsTest, EveryCommandControlIsEnabledAsTheGateSays)
{
    struct Control {
        const char* name;
        Command command;
        std::function<bool(TfrmMain&)> enabled;
        // The control is also on, whatever the gate says (the mode the run measures in).
        std::function<bool(TfrmMain&)> alsoOn = {};
    };
    const std::vector<Control> controls = {
        {"New", Command::NewProject, [](TfrmMain& w) { return w.miFile01->isEnabled() && w.tbtnNew->isEnabled(); }},
        {"Open", Command::OpenProject,
         [](TfrmMain& w) { return w.miFile02->isEnabled() && w.tbtnOpen->isEnabled() && w.frmSettings->edSet12Button->isEnabled(); }},
        {"Save", Command::SaveProject, [](TfrmMain& w) { return w.miFile03->isEnabled() && w.tbtnSave->isEnabled(); }},
        {"Calibration", Command::Calibration, [](TfrmMain& w) { return w.miCalibItems[0]->isEnabled(); }},
        {"Thermometer editor", Command::EditThermometer, [](TfrmMain& w) { return w.frmTermometr->gb1->isEnabled(); }},
        {"Calibrator page", Command::EditCalibrator, [](TfrmMain& w) { return w.frmCalibrat->gb1->isEnabled(); }},
        {"Connection group", Command::EditConnection, [](TfrmMain& w) { return w.frmSettings->gbConnection->isEnabled(); }},
        {"Connection test", Command::Services, [](TfrmMain& w) { return w.frmSettings->btnSetCheckTie->isEnabled(); }},
        {"Initialisation", Command::Services, [](TfrmMain& w) { return w.frmSettings->btnSetInitialize->isEnabled(); }},
        {"Access level", Command::ChooseAccess, [](TfrmMain& w) { return w.frmSettings->edSet13Button->isEnabled(); }},
        {"Additional information", Command::EditInfo, [](TfrmMain& w) { return w.frmSettings->btnInfo->isEnabled(); }},
        {"Log file", Command::ChooseLogFile, [](TfrmMain& w) { return w.frmSettings->edSet14Button->isEnabled(); }},
        {"Clear channels", Command::EditChannels, [](TfrmMain& w) { return w.btnChanClear->isEnabled(); }},
        {"Start", Command::StartRun, [](TfrmMain& w) { return w.btnIzmGo->isEnabled(); },
         [](TfrmMain& w) { return w.Allowed(Command::StopRun); }},
        {"Опрос", Command::ChooseMode, [](TfrmMain& w) { return w.rb01->isEnabled(); },
         [](TfrmMain& w) { return w.rb01->isChecked(); }},
        {"Поверка ТС", Command::ChooseMode, [](TfrmMain& w) { return w.rb02->isEnabled(); },
         [](TfrmMain& w) { return w.rb02->isChecked(); }},
        {"Reference", Command::ChooseReference, [](TfrmMain& w) { return w.cbIzm1->isEnabled(); }},
        {"Record point", Command::EditPoints,
         [](TfrmMain& w) { return w.btnIzmWrite->isEnabled() && w.pmIzmWrite->isEnabled(); }},
        {"Clear points", Command::EditPoints,
         [](TfrmMain& w) { return w.btnIzmClear->isEnabled() && w.pmIzmClear->isEnabled(); }},
        {"Delete point", Command::EditPoints, [](TfrmMain& w) { return w.pmIzmDelete->isEnabled(); }},
        {"Log", Command::WriteLog, [](TfrmMain& w) { return w.btnRezToFile->isEnabled(); }},
        {"Protocol", Command::Protocol, [](TfrmMain& w) { return w.btnRezProtocol->isEnabled(); }},
        {"КТПР", Command::Protocol, [](TfrmMain& w) { return w.chbxRezKTPR->isEnabled(); }},
    };
    const auto check = [&](TfrmMain& w) {
        for (const Control& c : controls) {
            SCOPED_TRACE(c.name);
            const bool on = w.Allowed(c.command) || (c.alsoOn && c.alsoOn(w));
            EXPECT_EQ(c.enabled(w), on);
        }
    };
    for (const Situation s : Situations) {
        SCOPED_TRACE(Name(s));
        // With a point, chosen: "Протокол" and "Удалить точку" have something to do.
        TfrmMain& w = Enter(s, PointSelected);
        check(w);
        if (s == Situation::Run) {
            // The stop asked, and the run ended through its stop update.
            w.btnIzmGo->click();
            EXPECT_FALSE(w.btnIzmGo->isEnabled());
            check(w);
            EXPECT_TRUE(WaitForRunEnd(w));
            EXPECT_TRUE(w.btnIzmGo->isEnabled());
            check(w);
        }
        Leave(w);
    }
}

// The mode buttons during a run show the mode it measures in: a row ticked that does
// not fit that mode switches them only once the run has ended.
TEST_F(OperatorGuardsTest, DuringARunTheModeButtonsShowTheRunsMode)
{
    TfrmMain& w = StartOnSimulator();
    SetChannel(3, U("|4|ТП|003|3|3|3|1|0|1|1|-1|-1|-50|200|250|-1|-1|00||0|"));
    w.frmIzmer->RefreshRows();
    w.ShowPage(4);
    w.rb02->click();  // "Поверка ТС": the thermocouple row unticked
    ASSERT_TRUE(w.rb02->isChecked());
    ASSERT_FALSE(w.frmIzmer->asgIzm->isChecked(3, IzmColMeasure));
    w.btnIzmGo->click();
    ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));

    // The thermocouple ticked beside the resistance rows fits no verification.
    w.frmIzmer->asgIzmClickCell(3, IzmColMeasure);
    EXPECT_TRUE(w.frmIzmer->asgIzm->isChecked(3, IzmColMeasure));
    EXPECT_TRUE(w.IsRunning());
    EXPECT_TRUE(w.rb02->isChecked());
    EXPECT_FALSE(w.rb01->isChecked());

    // The stop as the button asks it (a run that has ended by itself meanwhile is
    // not started again).
    State().IzmThread->StopFlag = 1;
    ASSERT_TRUE(WaitForRunEnd(w));
    EXPECT_TRUE(w.rb01->isChecked());
    EXPECT_TRUE(w.rb01->isEnabled() && w.rb02->isEnabled() && w.rb03->isEnabled());
    // The rows stay as ticked: the switch selects nothing.
    for (int row = 1; row <= 3; ++row)
        EXPECT_TRUE(w.frmIzmer->asgIzm->isChecked(row, IzmColMeasure)) << row;
}

}  // namespace
}  // namespace kord4::test

// The main window's lists and commands: the thermometer and calibrator lists with
// their pop-up menus and ticks, the page change, the measurement page's start
// button, parameters, reference choosers, modes and point commands, the results
// page's point list, protocol and log, the channel page's clear button, the
// calibration, ADC and help menus, and the table of the instrument's error limits.
//
// Whether a command may run is the one gate's answer (command_gate.h): from the
// press of "Вкл." on the run holds the lists and channels it copied, and from its
// start update to its stop update the start button stops it (its caption "Выкл."
// follows that).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "about_u.h"
#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "check_list.h"
#include "data_u.h"
#include "fcalibk_u.h"
#include "fcalibr_u.h"
#include "fcalibrat_u.h"
#include "fcalibu_u.h"
#include "fchan_u.h"
#include "fizm_u.h"
#include "fktpr_u.h"
#include "frez_u.h"
#include "fset_u.h"
#include "fterm_u.h"
#include "func_term_u.h"
#include "help.h"
#include "inifile.h"
#include "log_u.h"
#include "look_u.h"
#include "main_protocol.h"
#include "main_u.h"
#include "pointrez_u.h"
#include "prompts.h"
#include "reason.h"
#include "term_u.h"
#include "thread_izm.h"

namespace kord4 {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

const char* const Attention = "Внимание!";
const char* const StoppingText = "Завершение измерения...";
const char* const LogFilter = "Текстовый файл (*.txt)|*.txt";
const char* const HelpContents = "index";

// The page of the measurement table.
constexpr int MeasurementPage = 4;
// User calibrators go after the seven built-in ones.
constexpr int FirstUserCalibrator = BuiltInCalibratorCount;

}  // namespace

// ---- wiring ---------------------------------------------------------------------------

void TfrmMain::ConnectHandlers()
{
    // The lists.
    connect(clbTerm, &CheckListBox::itemClick, this, [this] { clbTermClick(); });
    connect(clbCalibr, &CheckListBox::itemClick, this, [this] { clbCalibrClick(); });
    connect(clbTerm, &CheckListBox::mouseDown, this, &TfrmMain::clbTermMouseDown);
    connect(clbCalibr, &CheckListBox::mouseDown, this, &TfrmMain::clbCalibrMouseDown);
    connect(clbTerm, &CheckListBox::keyDown, this, [this](int key) { clbTermKeyDown(key); });
    connect(clbCalibr, &CheckListBox::keyDown, this, [this](int key) { clbCalibrKeyDown(key); });
    connect(clbTerm, &CheckListBox::clickCheck, this, &TfrmMain::clbTermClickCheck);
    connect(clbCalibr, &CheckListBox::clickCheck, this, &TfrmMain::clbCalibrClickCheck);
    for (QAction* a : {pmTermAdd, pmTermDelete, pmCalibrAdd, pmCalibrDelete})
        connect(a, &QAction::triggered, this, [this, a] { PopupClick(a); });

    // A page the window shows itself (ShowPage) is no change of the operator's.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (!showingPage_)
            pcMainChange(index);
    });

    // The measurement page.
    connect(btnIzmGo, &QPushButton::clicked, this, [this] { btnIzmGoClick(); });
    for (QComboBox* b : {cbIzm1, cbIzm2})
        connect(b, &QComboBox::activated, this, [this, b] { cbIzmChange(b); });
    connect(seIzm1, &FloatSpinEdit::edited, this, [this] { IzmChange(seIzm1); });
    connect(seIzm2, &SpinEdit::edited, this, [this] { IzmChange(seIzm2); });
    connect(seIzm3, &SpinEdit::edited, this, [this] { IzmChange(seIzm3); });
    connect(chbxIzm1, &QCheckBox::clicked, this, [this] { IzmChange(chbxIzm1); });
    connect(edIzm01_, &NumericEdit::edited, this, [this] { IzmChange(edIzm01_); });
    // A click on the mode already chosen changes nothing: Qt reports it as a click
    // all the same, so the mode is remembered when the button goes down.
    for (QRadioButton* rb : {rb01, rb02, rb03}) {
        connect(rb, &QRadioButton::pressed, this, [this, rb] { modeBeforeClick_ = rb->isChecked(); });
        connect(rb, &QRadioButton::clicked, this, [this] {
            if (!std::exchange(modeBeforeClick_, false))
                rbIzmClick();
        });
    }
    for (QAction* a : {pmIzmDelete, pmIzmWrite, pmIzmClear})
        connect(a, &QAction::triggered, this, [this, a] { pmIzmClick(a); });
    // "Удалить точку" follows the point chosen; the mode chosen stays enabled in a run.
    connect(lbIzm1, &QListWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    for (QRadioButton* rb : {rb01, rb02, rb03})
        connect(rb, &QRadioButton::toggled, this, [this] { UpdateCommands(); });
    for (QPushButton* b : {btnIzmWrite, btnIzmClear})
        connect(b, &QPushButton::clicked, this, [this, b] { pmIzmClick(b); });
    connect(lbIzm1, &QListWidget::customContextMenuRequested, this, &TfrmMain::lbIzm1Popup);
    connect(btnRezToFile, &QPushButton::clicked, this, [this] { btnRezClick(btnRezToFile); });

    // The results page.
    connect(clbRez, &CheckListBox::itemClick, this, [this] { clbRezClick(); });
    connect(clbRez, &CheckListBox::mouseDown, this, &TfrmMain::clbRezMouseDown);
    for (QAction* a : {pmRez01, pmRez02})
        connect(a, &QAction::triggered, this, [this, a] { pmRezClick(a); });
    connect(btnRezProtocol, &QPushButton::clicked, this, [this] { btnRezClick(btnRezProtocol); });

    // The channel page.
    connect(btnChanClear, &QPushButton::clicked, this, [this] { btnChanClearClick(); });

    // The menus.
    for (QAction* a : miCalibItems)
        connect(a, &QAction::triggered, this, [this, a] { MenuCalibClick(a); });
    for (QAction* a : miADCItems)
        connect(a, &QAction::triggered, this, [this, a] { ADCMenuClick(a); });
    for (QAction* a : {miHelp01, miHelp02})
        connect(a, &QAction::triggered, this, [this, a] { MenuHelpClick(a); });
    connect(tbtnHelp, &QToolButton::clicked, this, [this] { MenuHelpClick(tbtnHelp); });
}

bool TfrmMain::IsRunning() const { return state_->instrument.RunOn(); }

// ---- the thermometer and calibrator lists ------------------------------------------------

void TfrmMain::ReportListNotStored(const QString& what, const std::exception& error)
{
    QString file = state_->SettingsPath();
    QString reason;
    if (const auto* e = dynamic_cast<const IniWriteError*>(&error)) {
        file = QString::fromStdString(e->FileName().string());
        reason = QString::fromStdString(e->Reason());
    } else {
        reason = QString::fromStdString(ExceptionReason(error));
    }
    ReportFileFailure(what, file, reason);
}

void TfrmMain::StoreModifiedThermometers()
{
    AppState& s = *state_;
    try {
        SaveThermometers(s, SettingsFileName);
    } catch (const std::exception& e) {
        // The marks stay: the list is stored again at the next chance.
        ReportListNotStored(U("Список эталонных термометров не сохранен"), e);
        return;
    }
    for (const auto& t : s.TermList)
        t->modified = false;
}

void TfrmMain::StoreModifiedCalibrators()
{
    AppState& s = *state_;
    try {
        SaveCalibrators(s, SettingsFileName);
    } catch (const std::exception& e) {
        ReportListNotStored(U("Список калибраторов не сохранен"), e);
        return;
    }
    for (const auto& c : s.CalibrList)
        c->modified = false;
}

void TfrmMain::clbTermClick()
{
    AppState& s = *state_;
    const int selected = clbTerm->currentRow();
    if (selected == s.CurTerm)
        return;
    const int old = s.CurTerm;
    SwitchThermometer(s, selected, old);
    const bool oldValid = old >= 0 && old < static_cast<int>(s.TermList.size());
    if (oldValid && s.TermList[static_cast<size_t>(old)]->modified)
        StoreModifiedThermometers();
    s.CurTerm = selected;
}

void TfrmMain::clbCalibrClick()
{
    AppState& s = *state_;
    const int selected = clbCalibr->currentRow();
    if (selected == s.CurCalibr)
        return;
    const int old = s.CurCalibr;
    SwitchCalibrator(s, selected, old);
    const bool oldValid = old >= 0 && old < static_cast<int>(s.CalibrList.size());
    if (oldValid && s.CalibrList[static_cast<size_t>(old)]->modified)
        StoreModifiedCalibrators();
    s.CurCalibr = selected;
}

void TfrmMain::ListPopup(Qt::MouseButton button, const QPoint& position, QListWidget* list,
                         QMenu* menu, QAction* remove, void (TfrmMain::*choose)())
{
    if (button != Qt::RightButton || !Allowed(Command::EditLists))
        return;
    if (QListWidgetItem* item = list->itemAt(position)) {
        list->setCurrentItem(item);
        remove->setEnabled(true);
        (this->*choose)();
    } else {
        remove->setEnabled(false);
    }
    menu->popup(list->viewport()->mapToGlobal(position));
}

void TfrmMain::clbTermMouseDown(Qt::MouseButton button, const QPoint& position)
{
    ListPopup(button, position, clbTerm, pmTerm, pmTermDelete, &TfrmMain::clbTermClick);
}

void TfrmMain::clbCalibrMouseDown(Qt::MouseButton button, const QPoint& position)
{
    ListPopup(button, position, clbCalibr, pmCalibr, pmCalibrDelete, &TfrmMain::clbCalibrClick);
}

void TfrmMain::clbTermKeyDown(int key)
{
    if (key == Qt::Key_Insert)
        PopupClick(pmTermAdd);
    else if (key == Qt::Key_Delete)
        PopupClick(pmTermDelete);
}

void TfrmMain::clbCalibrKeyDown(int key)
{
    if (key == Qt::Key_Insert)
        PopupClick(pmCalibrAdd);
    else if (key == Qt::Key_Delete)
        PopupClick(pmCalibrDelete);
}

void TfrmMain::PopupClick(QObject* sender)
{
    // Quietly refused during a run (the editors and lists are the run's) and while
    // another add or delete of the lists has not returned.
    if (!Allowed(Command::EditLists) || listCommandRunning_)
        return;
    AppState& s = *state_;
    const bool terms = sender == pmTermAdd || sender == pmTermDelete;
    const bool calibrators = sender == pmCalibrAdd || sender == pmCalibrDelete;
    if (!terms && !calibrators)
        return;
    QAction* add = terms ? pmTermAdd : pmCalibrAdd;
    QAction* remove = terms ? pmTermDelete : pmCalibrDelete;
    QListWidget* list = terms ? static_cast<QListWidget*>(clbTerm) : clbCalibr;
    const bool adding = sender == add;

    // The command's own state refuses a second one until it has returned (a key
    // reaches here whatever the menu shows); its items are hidden meanwhile and
    // afterwards the add item shows as before, the delete item after an add, or as
    // before after a delete.
    listCommandRunning_ = true;
    struct Returned {
        bool& running;
        ~Returned() { running = false; }
    } returned{listCommandRunning_};
    const bool addVisible = add->isVisible();
    const bool removeVisible = remove->isVisible();
    add->setVisible(false);
    remove->setVisible(false);
    const int selected = list->currentRow();
    if (adding) {
        int position = list->count() > 0 ? selected + 1 : 0;
        if (calibrators && list->count() > 0)
            position = std::max(position, FirstUserCalibrator);
        if (terms)
            AddThermometer(s, position);
        else
            AddCalibrator(s, position);
    } else if (selected >= 0) {
        // Deleted without a question, as the lists always were.
        if (terms)
            DeleteThermometer(s, selected);
        else
            DeleteCalibrator(s, selected);
    }
    add->setVisible(addVisible);
    remove->setVisible(adding || removeVisible);
}

namespace {

// Sets an item's tick back as it was before the operator's click.
void TickBack(QListWidget* list, int row)
{
    if (QListWidgetItem* item = list->item(row))
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace

void TfrmMain::clbTermClickCheck(int row)
{
    AppState& s = *state_;
    QListWidgetItem* item = clbTerm->item(row);
    if (item == nullptr)
        return;
    // Without a project nothing takes part; during a run the thermometers are the
    // run's. Refused without a word.
    if (s.PrjState == 2 || !Allowed(Command::EditLists)) {
        TickBack(clbTerm, row);
        return;
    }
    if (item->checkState() != Qt::Checked) {
        // The channels that measured through this thermometer lose it (their
        // remembered characteristics and classes stay).
        const QString name = item->text();
        for (const auto& ch : s.ChanList) {
            if (ch->termName != name)
                continue;
            ch->FromText(QString::fromUtf8(DefaultChannelText));
            ch->ShowInGrid();
            SetProjectModified();
        }
        // The selection stays on the entry the editor shows: the editor and every
        // store of it go by the selection, so a selection moved elsewhere would write
        // the shown thermometer over another one.
    }
    RebuildThermometerItems(s);
}

void TfrmMain::clbCalibrClickCheck(int row)
{
    AppState& s = *state_;
    if (clbCalibr->item(row) == nullptr)
        return;
    if (s.PrjState == 2 || !Allowed(Command::EditLists)) {
        TickBack(clbCalibr, row);
        return;
    }
    // As with the thermometers, the selection stays with the calibrator page.
    SetProjectModified();
    RebuildCalibratorItems(s);
}

// ---- the page change ----------------------------------------------------------------------

void TfrmMain::pcMainChange(int index)
{
    AppState& s = *state_;
    if (QWidget* page = pcMain->widget(index))
        page->setFocus();

    const int term = clbTerm->currentRow();
    if (term >= 0 && term < static_cast<int>(s.TermList.size()) &&
        s.TermList[static_cast<size_t>(term)]->modified) {
        s.TermList[static_cast<size_t>(term)]->ReadFromForm();
        StoreModifiedThermometers();
    }
    const int calibrator = clbCalibr->currentRow();
    if (calibrator >= 0 && calibrator < static_cast<int>(s.CalibrList.size()) &&
        s.CalibrList[static_cast<size_t>(calibrator)]->modified) {
        s.CalibrList[static_cast<size_t>(calibrator)]->ReadFromForm();
        StoreModifiedCalibrators();
    }

    // The rows are the run's from the press of "Вкл." on.
    if (index == MeasurementPage && Allowed(Command::EditChannels)) {
        frmIzmer->RefreshRows();
        for (const auto& ch : s.ChanList)
            ch->ReadFromGrid();
        frmIzmer->CheckModeConsistency();
    }
    // Any page change marks a saved project modified, as it always has.
    if (s.PrjState == 1)
        SetProjectModified();
}

// ---- the measurement page -------------------------------------------------------------------

void TfrmMain::btnIzmGoClick()
{
    AppState& s = *state_;
    if (Allowed(Command::StopRun)) {
        btnIzmGo->setIcon(s.izm.ilIzmOnOff[2]);
        ShowMessage(U(StoppingText));
        if (s.IzmThread)
            s.IzmThread->StopFlag = 1;
        // The button is off until the run's stop update.
        UpdateCommands();
        return;
    }
    // The run claims the instrument at the press, as the settings page's services
    // do: a second press, a service button or a calibration item before the run has
    // started finds it in use, and the button is off until the run's start update.
    if (!Allowed(Command::StartRun))
        return;
    StartIzmThread(s);
    UpdateCommands();
}

void TfrmMain::cbIzmChange(QObject* sender)
{
    if (Allowed(Command::ChooseReference))
        ReferenceChoiceChanged(sender);
}

void TfrmMain::ReferenceChoiceChanged(QObject* sender)
{
    AppState& s = *state_;
    if (sender == cbIzm1) {
        ShowReferenceControls(cbIzm1->currentIndex() != 0);
    } else if (sender == cbIzm2) {
        if (frmIzmer)
            frmIzmer->CalibratorIndex = cbIzm2->currentIndex();
    } else {
        return;
    }
    if (s.IzmThread)
        s.IzmThread->RefChanged = 1;
    SetProjectModified();
}

void TfrmMain::ShowReferenceControls(bool reference)
{
    edIzm01->setVisible(reference);
    edIzm01_->setVisible(!reference);
    QPalette p = cbIzm2->palette();
    if (reference) {
        edIzm01->clear();
        p.setColor(QPalette::Button, palette().color(QPalette::Base));
        if (frmIzmer)
            cbIzm2->setCurrentIndex(frmIzmer->CalibratorIndex < cbIzm2->count()
                                        ? frmIzmer->CalibratorIndex
                                        : -1);
    } else {
        cbIzm2->setCurrentIndex(cbIzm2->count() > 0 ? 0 : -1);
        p.setColor(QPalette::Button, palette().color(QPalette::Button));
    }
    cbIzm2->setPalette(p);
    // A calibrator goes only with a reference thermometer.
    referenceShown_ = reference;
    UpdateCommands();
}

void TfrmMain::IzmChange(QObject*)
{
    if (Allowed(Command::EditMeasuring))
        SetProjectModified();
}

void TfrmMain::rbIzmClick()
{
    if (frmIzmer == nullptr)
        return;
    if (frmIzmer->ModeGuard) {
        frmIzmer->ModeGuard = false;
        return;
    }
    if (Allowed(Command::ChooseMode))
        SelectRowsForMode();
}

void TfrmMain::SelectRowsForMode()
{
    if (frmIzmer != nullptr)
        frmIzmer->SelectChannelsForMode(rb03->isChecked() ? 2 : rb02->isChecked() ? 1 : 0);
}

bool TfrmMain::PointChosen() const
{
    const int s = lbIzm1->currentRow();
    return s >= 0 && s < lbIzm1->count() - 1 && static_cast<size_t>(s) < state_->PointList.size() &&
           lbIzm1->item(s)->isSelected();
}

void TfrmMain::lbIzm1Popup(const QPoint& position)
{
    UpdateCommands();
    pmIzm->popup(lbIzm1->viewport()->mapToGlobal(position));
}

void TfrmMain::pmIzmClick(QObject* sender)
{
    AppState& s = *state_;
    // The channel table drops the points after a block change of its own.
    const bool channels = frmChannels != nullptr && sender == frmChannels->asgChan;
    if (!Allowed(channels ? Command::DropPoints : Command::EditPoints))
        return;
    const auto ask = [this](const char* text) {
        return state_->prompts->Ask(this, U(Attention), U(text),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    if (sender == pmIzmDelete) {
        if (PointChosen() && ask("Удалить выбранную запись?")) {
            frmRezults->DeletePoint();
            SetProjectModified();
        }
    } else if (sender == pmIzmWrite || sender == btnIzmWrite) {
        frmRezults->RecordPoint();
        SetProjectModified();
    } else if (sender == pmIzmClear || sender == btnIzmClear) {
        if (ask("Удалить все записи?")) {
            frmRezults->ClearPoints();
            SetProjectModified();
        }
    } else if (channels) {
        frmRezults->ClearPoints();
        SetProjectModified();
    }
    frmRezults->SetResultsVisible(!s.PointList.empty());
}

// ---- the results page and the log -----------------------------------------------------------

void TfrmMain::clbRezClick()
{
    AppState& s = *state_;
    if (!Allowed(Command::ShowPoint))
        return;
    const int selected = clbRez->currentRow();
    if (selected >= 0 && selected < static_cast<int>(s.PointList.size()))
        s.PointList[static_cast<size_t>(selected)]->ShowInForm();
    SetProjectModified();
}

void TfrmMain::clbRezMouseDown(Qt::MouseButton button, const QPoint& position)
{
    if (button == Qt::RightButton)
        pmRez->popup(clbRez->viewport()->mapToGlobal(position));
}

void TfrmMain::pmRezClick(QObject* sender)
{
    if (sender != pmRez01 && sender != pmRez02)
        return;
    // Which points go into the protocol; the project is not marked modified.
    const Qt::CheckState state = sender == pmRez01 ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < clbRez->count(); ++i)
        clbRez->item(i)->setCheckState(state);
}

void TfrmMain::btnRezClick(QObject* sender)
{
    AppState& s = *state_;
    if (sender == btnRezProtocol && Allowed(Command::Protocol)) {
        if (frmKTPR == nullptr)
            frmKTPR = new TfrmKTPR(s, this);
        RecordExcel(s, ExcelApp, ExcelBook, *frmKTPR);
    } else if (sender == btnRezToFile && Allowed(Command::WriteLog)) {
        QLineEdit* file = s.set.edSet14;
        if (!RemoveBlanks(file->text()).isEmpty()) {
            WriteMeasurementLog(s, file->text());
            return;
        }
        const QString name = s.prompts->SaveFileName(this, U("Файл результатов"), documentsDir_,
                                                      QtFileFilter(U(LogFilter)), "txt");
        if (name.isEmpty())
            return;
        file->setText(name);
        WriteMeasurementLog(s, name);
    }
}

// ---- the channel page -----------------------------------------------------------------------

void TfrmMain::btnChanClearClick()
{
    // The run reads the channels it copied at its start and fills their rows.
    if (!Allowed(Command::EditChannels))
        return;
    if (state_->prompts->Ask(this, U(Attention), U("Очистить таблицу настройки каналов?"),
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
        return;
    frmChannels->ClearAll();
    SetProjectModified();
}

// ---- the menus ------------------------------------------------------------------------------

void TfrmMain::MenuCalibClick(QObject* sender)
{
    AppState& s = *state_;
    if (!Allowed(Command::Calibration))
        return;
    if (frmCalibR == nullptr || frmCalibU == nullptr || frmCalibK == nullptr)
        CreateDialogs();
    if (sender == miCalibItems[0]) {
        frmCalibR->exec();
    } else if (sender == miCalibItems[1]) {
        frmCalibU->exec();
    } else if (sender == miCalibItems[2]) {
        // The cable dialog lists the cables the thermometers use: the editor's last
        // changes first.
        const int selected = clbTerm->currentRow();
        if (selected >= 0 && selected < static_cast<int>(s.TermList.size()))
            s.TermList[static_cast<size_t>(selected)]->ReadFromForm();
        frmCalibK->exec();
    }
}

void TfrmMain::ADCMenuClick(QObject* sender)
{
    AppState& s = *state_;
    if (!Allowed(Command::AdcSettings))
        return;
    for (size_t i = 0; i < miADCItems.size(); ++i) {
        if (sender != miADCItems[i])
            continue;
        // The shared configuration is edited in place and stored at close; the
        // dialog's answer changes nothing here.
        showAdcDialog(s.AdcCfg[i], U(AdcDialogCaptions[i]), s.AccessLevel);
        return;
    }
}

void TfrmMain::MenuHelpClick(QObject* sender)
{
    if ((sender == miHelp01 || sender == tbtnHelp) && Allowed(Command::Help)) {
        if (help_ == nullptr)
            help_ = new HelpWindow(state_->programDir + "/help", this);
        if (!help_->ShowTopic(U(HelpContents)))
            state_->prompts->Tell(this, U(ApplicationTitle),
                                  U("Не найдена помощь: ") + help_->TopicPath(U(HelpContents)),
                                  QMessageBox::Warning);
    } else if (sender == miHelp02 && Allowed(Command::About)) {
        if (frmAbout == nullptr)
            frmAbout = new TfrmAbout(this);
        frmAbout->exec();
    }
}

}  // namespace kord4

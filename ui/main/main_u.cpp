#include "main_u.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>

#include "about_u.h"
#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "clock.h"
#include "close_signals.h"
#include "data_u.h"
#include "faccess_u.h"
#include "fcable_add_u.h"
#include "fcalibk_u.h"
#include "fcalibr_u.h"
#include "fcalibrat_u.h"
#include "fcalibu_u.h"
#include "fchan_u.h"
#include "fgrafik_u.h"
#include "fizm_u.h"
#include "fktpr_u.h"
#include "flargevalues_u.h"
#include "fprset_u.h"
#include "frez_u.h"
#include "fset_u.h"
#include "fterm_u.h"
#include "func_adc_u.h"
#include "func_prj_u.h"
#include "func_term_u.h"
#include "grid.h"
#include "help.h"
#include "inifile.h"
#include "ktpr_u.h"
#include "look_u.h"
#include "pointrez_u.h"
#include "prompts.h"
#include "reason.h"
#include "term_u.h"
#include "thread_izm.h"
#include "unsaved_project.h"

namespace kord4 {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

const char* const Attention = "Внимание!";
const char* const CloseQuestion = "Закрыть текущий проект?";
const char* const SaveQuestion = "Текущий проект был изменен. Сохранить изменения?";
const char* const StopExchangeQuestion = "Обмен с прибором будет прекращен. Продолжить?";
const char* const ProjectFilter = "Проект (*.prj)|*.prj";

QString FolderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

}  // namespace

// ---- creation -------------------------------------------------------------------------

TfrmMain::TfrmMain(const MainOptions& options, QWidget* parent)
    : QMainWindow(parent), state_(std::make_unique<AppState>())
{
    FormCreate(options);
}

TfrmMain::~TfrmMain()
{
    if (!tornDown_) {
        StopWorkers();
        TearDown();
    }
}

void TfrmMain::Progress(int percent) const
{
    if (progress_)
        progress_(percent);
}

int TfrmMain::AccessLevelOfArguments(const QStringList& arguments, const QString& settingsFile)
{
    // Exactly one argument, "-" and the word; anything more or else gives nothing.
    if (arguments.size() != 1 || !arguments.front().startsWith('-'))
        return -1;
    return CheckAccessWord(arguments.front().mid(1), settingsFile).level;
}

void TfrmMain::FormCreate(const MainOptions& options)
{
    AppState& s = *state_;
    progress_ = options.progress;
    quitOnClose_ = options.quitOnClose;
    if (!options.settingsDir.isEmpty())
        s.settingsDir = options.settingsDir;
    if (options.prompts != nullptr)
        s.prompts = options.prompts;
    if (options.clock != nullptr)
        s.clock = options.clock;
    documentsDir_ = options.documentsDir;
    if (documentsDir_.isEmpty()) {
        documentsDir_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documentsDir_.isEmpty() || !QDir(documentsDir_).exists())
            documentsDir_ = QDir::homePath();
    }
    s.SetProjectModified = [this] { SetProjectModified(); };
    s.UpdateStatus = [this] { UpdateStatus(); };
    s.UpdateCommands = [this] { UpdateCommands(); };
    s.ShowMessage = [this](const QString& text) { ShowMessage(text); };

    // "." for the whole run, whatever the desktop's regional settings say now or later;
    // before any control exists, since each takes the locale it is made with.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    setLocale(QLocale::c());
    BuildControls();
    ConnectHandlers();
    showAdcDialog = [](AdcCfgHandle cfg, const QString& caption, uint8_t mode) {
        uint8_t changed = 0;
        const std::string text = Utf8ToCp1251(caption.toStdString());
        return KORD_ADCCfg_ShowModal(cfg, text.c_str(), mode, &changed);
    };

    // The caption and the program's folder.
    s.Closing = 0;
    setWindowTitle(MainCaption());
    s.programDir = options.programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                : options.programDir;

    // The access word on the command line.
    const int level = AccessLevelOfArguments(options.arguments, s.SettingsPath());
    s.AccessLevel = level >= 0 ? static_cast<uint8_t>(level) : 2;
    SetAdcMenuVisible(level >= 0);

    // The tool bar's hints, the parameters' height, the dialogs' first folder.
    tbtnNew->setToolTip(U("Новый проект (Ctrl+N)"));
    tbtnOpen->setToolTip(U("Открыть проект (Ctrl+O)"));
    tbtnSave->setToolTip(U("Сохранить проект (Ctrl+S)"));
    // The hint has always shown a Cyrillic "С"; the command's own shortcut is Ctrl+X.
    tbtnClose->setToolTip(U("Закрыть проект (Ctrl+С)"));
    tbtnProgSet->setToolTip(U("Настройка"));
    tbtnHelp->setToolTip(U("Помощь (F10)"));
    tbtnExit->setToolTip(U("Выход (Alt+X)"));
    for (QAbstractSpinBox* se : {static_cast<QAbstractSpinBox*>(seIzm1),
                                 static_cast<QAbstractSpinBox*>(seIzm2),
                                 static_cast<QAbstractSpinBox*>(seIzm3)})
        se->setFixedHeight(22);
    lastDialogFolder_ = documentsDir_;

    // The settings file, read once for the lists and packs; a close replaces what
    // another program saved there since only after a question.
    // Watched before it is read: a change in between asks at the close, never loses
    // anything.
    s.SettingsWatch.Take(s.SettingsPath().toStdString());
    const IniFile settings(s.SettingsPath().toStdString());
    // What the settings file holds that cannot be read is told once the start is done.
    SettingsReading settingsRead;

    // The pick lists, the thermometer and calibrator lists and their editor pages.
    CreateDataLists(s);
    frmTermometr = new TfrmTermometr(*this, pnlTerm);
    Progress(7);
    s.TermList.clear();
    clbTerm->clear();
    LoadThermometers(s, settings, settingsRead);
    s.CurTerm = -1;
    if (clbTerm->count() > 0) {
        const QSignalBlocker quiet(clbTerm);
        clbTerm->setCurrentRow(0);
        SwitchThermometer(s, 0, -1);
        s.CurTerm = 0;
    }
    RebuildThermometerItems(s);

    frmCalibrat = new TfrmCalibrat(*this, pnlCalibr);
    Progress(15);
    s.CalibrList.clear();
    clbCalibr->clear();
    LoadCalibrators(s, settings, settingsRead);
    s.CurCalibr = -1;
    if (clbCalibr->count() > 0) {
        const QSignalBlocker quiet(clbCalibr);
        clbCalibr->setCurrentRow(0);
        SwitchCalibrator(s, 0, -1);
        s.CurCalibr = 0;
    }
    RebuildCalibratorItems(s);

    // The error limits, the channels and the other pages.
    FillKordTable();
    frmChannels = new TfrmChannels(*this, pnlChan);
    s.CreateChannels();
    // The installation's channel table: the settings file's own "Channels".
    frmChannels->LoadFromFile(s.SettingsPath());
    Progress(20);
    frmIzmer = new TfrmIzmer(*this, pnlIzm03);
    frmChannels->SetMeasurementPage(frmIzmer);
    frmIzmer->RefreshRows();
    Progress(25);
    frmRezults = new TfrmRezults(*this, pnlRez02);
    s.PointList.clear();
    frmSettings = new TfrmSettings(*this, pnlSet);
    frmSettings->FillPortLists();
    frmSettings->LoadFromFile(s.SettingsPath());
    frmSettings->ShowAccessLevel();
    Progress(30);
    frmGrafik = new TfrmGrafik(*this, pnlGraf);

    // No project yet, nothing exchanging: the commands and panes as that allows.
    s.PrjState = 2;
    UpdateStatus();
    UpdateAdcControls();
    ShowPage(1);
    lbIzm1->setCurrentRow(0);

    // The instrument and the shared ADC configurations.
    s.Device = KORD_Device_Create();
    for (AdcCfgHandle& h : s.AdcCfg)
        h = KORD_ADCCfg_Create();
    for (AdcCfgHandle& h : s.CalibAdcCfg)
        h = KORD_ADCCfg_Create();
    LoadADCConfigs(s, settings, settingsRead);
    // What the close would not give back of the lists' and packs' sections is kept
    // for it, and told.
    const SettingsDamage settingsDamage = KeepUntakenSettings(s, settings, settingsRead);

    // The start-up options of the settings file.
    Progress(40);
    const char* program = ProgramSection;
    const bool autoNew = settings.ReadBool(program, "AutoNew", true);
    const bool autoLoad = settings.ReadBool(program, "AutoLoad", false);
    const bool autoLoadLast = settings.ReadBool(program, "AutoLoadLast", false);
    s.ComplFunc = settings.ReadBool(program, "ComplFunc", false);
    if (s.ComplFunc)
        GiveLargeValueWindows(s);
    chbxIzmInvert->setVisible(s.ComplFunc);
    const auto existing = [](const QString& file) {
        return !file.isEmpty() && QFileInfo(file).isFile();
    };
    if (autoLoad) {
        const QString file = QString::fromStdString(settings.ReadString(program, "PrjLoad", ""));
        if (existing(file))
            LoadProject(s, *this, file);
    }
    if (autoLoadLast) {
        const QString file = QString::fromStdString(settings.ReadString(program, "PrjLast", ""));
        if (existing(file)) {
            // The last project replaces the named one: loading over an open project
            // would keep its points beside the new ones.
            if (s.PrjState != 2)
                CloseProject();
            LoadProject(s, *this, file);
        }
    }
    if (s.PrjState == 2 && autoNew)
        NewProject();
    if (settings.ReadBool(program, "AutoRead", false) && s.PrjState != 2)
        frmSettings->StartInitialize();
    if (const QString damage = SettingsDamageText(settingsDamage); !damage.isEmpty()) {
        const QString before = spMessage->text();
        ShowMessage(before.isEmpty() ? damage : before + ". " + damage);
    }
    if (settings.Unreadable()) {
        // Else the empty lists would be the first word, and the close's failure to
        // write the file (which it never replaces unasked) the second.
        const QString file = s.SettingsPath();
        const QString reason = QString::fromStdString(settings.ReadFailure().reason);
        const QString told =
            U("Файл настроек не прочитан, список термометров пуст, калибраторы только встроенные - ") + file + ": " +
            reason;
        const QString before = spMessage->text();
        ShowMessage(before.isEmpty() ? told : before + ". " + told);
        startWarningLine_ = told;
        startWarning_ = U("Файл настроек не удалось прочитать, поэтому список эталонных термометров пуст, "
                          "в списке калибраторов только встроенные, а остальные настройки взяты по "
                          "умолчанию.\n\n") +
                        U("Файл: ") + file + "\n" + U("Причина: ") + reason + "\n\n" +
                        U("При закрытии программы этот файл не будет заменен.");
    }

    clockTimer_ = new QTimer(this);
    connect(clockTimer_, &QTimer::timeout, this, [this] { ShowClock(); });
    clockTimer_->start(1000);
    ShowClock();
}

void TfrmMain::CreateDialogs(const std::function<void(int)>& progress)
{
    const auto step = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    // The additional-information, access and rename dialogs are made by the pages
    // that show them, each time; their places in the order stay.
    if (frmKTPR == nullptr)
        frmKTPR = new TfrmKTPR(*state_, this);
    step(45);
    if (frmCalibR == nullptr)
        frmCalibR = new CalibDialog<TfrmCalibR>(*this, this);
    step(55);
    if (frmCalibU == nullptr)
        frmCalibU = new CalibDialog<TfrmCalibU>(*this, this);
    step(65);
    if (frmCalibK == nullptr)
        frmCalibK = new CalibDialog<TfrmCalibK>(*this, this);
    step(75);
    if (frmAbout == nullptr)
        frmAbout = new TfrmAbout(this);
    step(80);
    step(85);
    if (frmPrSet == nullptr)
        frmPrSet = new TfrmPrSet(*this, this);
    step(90);
    step(95);
    if (frmCableAdd == nullptr)
        frmCableAdd = new TfrmCableAdd(*this, *frmCalibK);  // the current-cable dialog's
    step(100);
}

void TfrmMain::ShowClock()
{
    if (csClock != nullptr)
        csClock->setText(state_->clock->Wall().toString("h:mm:ss"));
    // The settings page's clock and date follow the same tick.
    if (frmSettings != nullptr)
        frmSettings->ShowClock();
}

QString TfrmMain::NonameProjectPath() const
{
    return QDir(documentsDir_).filePath(QString::fromUtf8(NonameProject));
}

// ---- state and status -----------------------------------------------------------------

void TfrmMain::SetProjectModified()
{
    if (state_->PrjState != 0) {
        state_->PrjState = 0;
        UpdateStatus();
    }
}

void TfrmMain::UpdateStatus()
{
    if (QThread::currentThread() != thread()) {
        // The window's controls belong to the main thread.
        QMetaObject::invokeMethod(this, [this] { UpdateStatus(); }, Qt::QueuedConnection);
        return;
    }
    const AppState& s = *state_;
    const bool exchange = ExchangeOn(s) != 0;
    UpdateCommands();

    const int prj = s.PrjState <= 2 ? s.PrjState : 2;
    gsExchangeGlyph->setPixmap(ilStatus[exchange ? 2 : 3].pixmap(13, 13));
    gsExchangeStatus->setText(exchange ? U("Идет обмен") : U("Нет обмена"));
    QPalette p = gsExchangeStatus->palette();
    p.setColor(QPalette::WindowText, exchange ? QColor(Qt::blue)
                                              : palette().color(QPalette::WindowText));
    gsExchangeStatus->setPalette(p);

    switch (prj) {
    case 0:
    case 1:
        gsProjectGlyph->setPixmap(ilStatus[prj].pixmap(13, 13));
        gsProjectStatus->setText(prj == 0 ? U("Текущий проект изменен") : U("Текущий проект сохранен"));
        for (int i = 0; i < pcMain->count(); ++i)
            pcMain->setTabVisible(i, true);
        break;
    default: {
        gsProjectGlyph->clear();
        gsProjectStatus->setText(U("Нет открытого проекта"));
        ShowPage(1);
        for (int i = 0; i < pcMain->count(); ++i)
            pcMain->setTabVisible(i, i == 1 || i == 2);
        // Without a project nothing takes part; the lists' tick handlers do not run.
        for (QListWidget* list : {clbTerm, clbCalibr}) {
            const QSignalBlocker quiet(list);
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Unchecked);
        }
        break;
    }
    }
}

void TfrmMain::UpdateCommands()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { UpdateCommands(); }, Qt::QueuedConnection);
        return;
    }
    if (tornDown_)
        return;
    // A menu item and its tool-bar button (and so its hot key) together.
    const auto enable = [this](Command command, QAction* item, QToolButton* button) {
        const bool on = Allowed(command);
        item->setEnabled(on);
        if (button != nullptr)
            button->setEnabled(on);
    };
    enable(Command::NewProject, miFile01, tbtnNew);
    enable(Command::OpenProject, miFile02, tbtnOpen);
    enable(Command::SaveProject, miFile03, tbtnSave);
    enable(Command::SaveProjectAs, miFile04, nullptr);
    enable(Command::CloseProject, miFile05, tbtnClose);
    for (QAction* a : miCalibItems)
        enable(Command::Calibration, a, nullptr);
    for (QAction* a : miADCItems)
        enable(Command::AdcSettings, a, nullptr);

    // The pages' groups and buttons.
    if (frmTermometr)
        frmTermometr->SetEditEnabled(Allowed(Command::EditThermometer));
    if (frmSettings) {
        frmSettings->SetConnectionEnabled(Allowed(Command::EditConnection));
        frmSettings->SetServicesEnabled(Allowed(Command::Services));
        frmSettings->edSet12Button->setEnabled(Allowed(Command::OpenProject));
        frmSettings->edSet13Button->setEnabled(Allowed(Command::ChooseAccess));
        frmSettings->btnInfo->setEnabled(Allowed(Command::EditInfo));
        frmSettings->edSet14Button->setEnabled(Allowed(Command::ChooseLogFile));
    }
    if (frmCalibrat)
        frmCalibrat->SetEditable(Allowed(Command::EditCalibrator));
    btnChanClear->setEnabled(Allowed(Command::EditChannels));

    // The measurement page. The mode chosen stays enabled during a run: clicking it
    // changes nothing, and it shows which mode the run measures in.
    btnIzmGo->setEnabled(Allowed(Command::StartRun) || Allowed(Command::StopRun));
    const bool mode = Allowed(Command::ChooseMode);
    for (QRadioButton* rb : {rb01, rb02, rb03})
        rb->setEnabled(mode || rb->isChecked());
    const bool reference = Allowed(Command::ChooseReference);
    cbIzm1->setEnabled(reference);
    // A calibrator goes only with a reference thermometer.
    cbIzm2->setEnabled(reference && referenceShown_);
    const bool points = Allowed(Command::EditPoints);
    for (QPushButton* b : {btnIzmWrite, btnIzmClear})
        b->setEnabled(points);
    for (QAction* a : {pmIzmWrite, pmIzmClear})
        a->setEnabled(points);
    // "Удалить точку" only for a point: with "Новая запись" or nothing selected
    // there is nothing to delete, and nothing is asked.
    pmIzmDelete->setEnabled(points && PointChosen());
    btnRezToFile->setEnabled(Allowed(Command::WriteLog));

    // The results page.
    const bool protocol = Allowed(Command::Protocol);
    btnRezProtocol->setEnabled(protocol);
    chbxRezKTPR->setEnabled(protocol);
}

bool TfrmMain::Allowed(Command command) const { return kord4::Allowed(*state_, command); }

void TfrmMain::UpdateAdcControls()
{
    const bool v = AdcMenuVisible();
    if (frmSettings) {
        frmSettings->lblTempCorrect->setVisible(v);
        frmSettings->seTempCorrect->setVisible(v);
        frmSettings->lblTempCorrectUnit->setVisible(v);
    }
    if (frmTermometr) {
        frmTermometr->btnACP->setVisible(v);
        frmTermometr->ChBx01->setVisible(v);
    }
}

void TfrmMain::SetAdcMenuVisible(bool visible)
{
    adcMenuVisible_ = visible;
    miADC->menuAction()->setVisible(visible);
}

void TfrmMain::ShowMessage(const QString& text)
{
    if (spMessage != nullptr) {
        spMessage->setText(text);
        spMessage->setToolTip(text);
    }
}

int TfrmMain::ActivePage() const { return pcMain->currentIndex(); }

void TfrmMain::OpenProject() { MenuFileClick(tbtnOpen); }

// ---- what the project file asks of the pages -------------------------------------------

void TfrmMain::SaveCommon(IniFile& project) { frmSettings->SaveToFile(project); }
void TfrmMain::SaveChannels(IniFile& project) { frmChannels->SaveToFile(project); }
void TfrmMain::SaveGraph(IniFile& project) { frmGrafik->SaveToFile(project); }
void TfrmMain::LoadCommon(const IniFile& project) { frmSettings->LoadFromFile(project); }
void TfrmMain::LoadChannels(const IniFile& project) { frmChannels->LoadFromFile(project); }
void TfrmMain::LoadGraph(const IniFile& project) { frmGrafik->LoadFromFile(project); }
void TfrmMain::RefreshRows() { frmIzmer->RefreshRows(); }
void TfrmMain::SetCalibratorChoice(int index) { frmIzmer->CalibratorIndex = index; }
void TfrmMain::SetResultsVisible(bool visible) { frmRezults->SetResultsVisible(visible); }
void TfrmMain::ShowProjectCaption(const QString& fileName) { setWindowTitle(MainCaption(fileName)); }

void TfrmMain::ShowPage(int index)
{
    if (index < 0 || index >= pcMain->count())
        return;
    // A page the window shows is no change of the operator's.
    showingPage_ = true;
    if (!pcMain->isTabVisible(index))
        pcMain->setTabVisible(index, true);
    pcMain->setCurrentIndex(index);
    showingPage_ = false;
}

QString TfrmMain::ChooseProjectName()
{
    const QString name = state_->prompts->SaveFileName(this, U("Сохранить проект как"),
                                                       lastDialogFolder_,
                                                       QtFileFilter(U(ProjectFilter)), "prj");
    if (!name.isEmpty())
        lastDialogFolder_ = FolderOf(name);
    return name;
}

bool TfrmMain::ReplaceChangedFile(const QString& fileName)
{
    // Nobody may be there to answer a close that the system asked for: what another
    // window saved is not replaced unasked.
    bool replace = false;
    if (!TerminationRequested(this)) {
        replace = state_->prompts->Ask(this, U(Attention),
                                       U("Файл ") + fileName +
                                           U(" изменен другой программой или другим окном после того, как "
                                             "проект был открыт или сохранен.\n\nЗаменить его текущим "
                                             "проектом? Записанное в файл другой программой будет потеряно."),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes &&
                  !TerminationRequested(this);
    }
    if (!replace)
        ShowMessage(U("Проект не сохранен - файл ") + QFileInfo(fileName).fileName() +
                    U(" изменен другой программой"));
    return replace;
}

void TfrmMain::TellNotOpened(const QString& fileName, const QString& reason)
{
    ReportFileFailure(U("Проект не открыт"), fileName, reason);
}

// ---- the project commands -------------------------------------------------------------------

void TfrmMain::ReportFileFailure(const QString& what, const QString& file, const QString& reason)
{
    ShowMessage(what + " - " + file + ": " + reason);
    state_->prompts->Tell(this, U(ApplicationTitle),
                          what + "\n\n" + U("Файл: ") + file + "\n" + U("Причина: ") + reason,
                          QMessageBox::Critical);
}

bool TfrmMain::SaveCommand(const QString& fileName)
{
    // No exception may leave a command: the operator is told and the project stays
    // as it was, modified and open.
    try {
        return SaveProject(*state_, *this, fileName, documentsDir_);
    } catch (const IniWriteError& e) {
        ReportFileFailure(U("Проект не сохранен"), QString::fromStdString(e.FileName().string()),
                         QString::fromStdString(e.Reason()));
    } catch (const std::exception& e) {
        ReportFileFailure(U("Проект не сохранен"), fileName, QString::fromStdString(ExceptionReason(e)));
    }
    return false;
}

bool TfrmMain::AskCloseCurrent()
{
    return state_->prompts->Ask(this, U(Attention), U(CloseQuestion),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                QMessageBox::Yes) == QMessageBox::Yes;
}

bool TfrmMain::AskToSave()
{
    const auto answer = state_->prompts->Ask(
        this, U(Attention), U(SaveQuestion), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    // A save that fails or whose name dialog is cancelled keeps the project: No is
    // the operator's one way of discarding it.
    if (answer == QMessageBox::Yes)
        return SaveCommand(state_->PrjFileName);
    return true;
}

bool TfrmMain::SaveAtClose()
{
    if (!TerminationRequested(this)) {
        // Yes with the save done, or the operator's No: the close goes on.
        if (AskToSave())
            return true;
        if (!TerminationRequested(this))
            return false;
    }
    // Ended by the signal, in the question, its name dialog or the save's own
    // questions and messages.
    KeepUnsavedProject();
    return true;
}

void TfrmMain::KeepUnsavedProject()
{
    AppState& s = *state_;
    const auto tell = [](const QString& text) {
        std::fprintf(stderr, "%s\n", (U("kord4: закрыта по сигналу завершения; ") + text).toLocal8Bit().constData());
    };
    const QString project = s.PrjFileName.isEmpty() ? NonameProjectPath() : s.PrjFileName;
    try {
        const IniFile file = ProjectFile(s, *this, project.toStdString());
        const std::string content = ProjectContent(file);
        if (content == newProjectContent_)
            return;
        // An opened or saved project whose file still holds it: showing another page
        // is no work to keep, and every logout would leave a copy beside it.
        if (s.ProjectWatch.Watches(project.toStdString()) && FileHolds(project.toStdString(), content))
            return;
        const std::filesystem::path kept = WriteUnsavedCopy(project, s.clock->Wall(), file.FileBytes(), documentsDir_);
        tell(U("несохраненный проект записан в новый файл - ") + QString::fromStdString(kept.string()));
    } catch (const IniWriteError& e) {
        tell(U("несохраненный проект не удалось записать - ") + QString::fromStdString(e.FileName().string()) +
             ": " + QString::fromStdString(e.Reason()));
    } catch (const std::exception& e) {
        tell(U("несохраненный проект не удалось записать - ") + project + ": " +
             QString::fromStdString(ExceptionReason(e)));
    }
}

void TfrmMain::MenuFileClick(QObject* sender)
{
    const AppState& s = *state_;
    const struct {
        Command command;
        QObject* item;
        QObject* button;
    } senders[] = {
        {Command::NewProject, miFile01, tbtnNew},
        {Command::OpenProject, miFile02, tbtnOpen},
        {Command::SaveProject, miFile03, tbtnSave},
        {Command::SaveProjectAs, miFile04, nullptr},
        {Command::CloseProject, miFile05, tbtnClose},
        {Command::ProgramSettings, miFile06, tbtnProgSet},
        {Command::Exit, miFile07, tbtnExit},
    };
    const auto found = std::find_if(std::begin(senders), std::end(senders), [sender](const auto& e) {
        return sender != nullptr && (sender == e.item || sender == e.button);
    });
    // Whatever started it: a disabled menu item's twin elsewhere is refused too.
    if (found == std::end(senders) || !Allowed(found->command))
        return;
    switch (found->command) {
    case Command::NewProject:
        if (s.PrjState == 2) {
            NewProject();
        } else if (AskCloseCurrent() && (s.PrjState != 0 || AskToSave())) {
            CloseProject();
            NewProject();
        }
        break;
    case Command::OpenProject:
        OpenCommand();
        break;
    case Command::SaveProject:
        SaveCommand(s.PrjFileName);
        break;
    case Command::SaveProjectAs: {
        const QString name = ChooseProjectName();
        if (!name.isEmpty())
            SaveCommand(name);
        break;
    }
    case Command::CloseProject:
        if (s.PrjState != 2 && AskCloseCurrent() && (s.PrjState != 0 || AskToSave()))
            CloseProject();
        break;
    case Command::ProgramSettings:
        if (frmPrSet == nullptr)
            frmPrSet = new TfrmPrSet(*this, this);
        frmPrSet->exec();
        break;
    case Command::Exit:
        close();
        break;
    default:
        break;
    }
}

void TfrmMain::OpenCommand()
{
    const AppState& s = *state_;
    if (s.PrjState != 2) {
        if (!AskCloseCurrent() || (s.PrjState == 0 && !AskToSave()))
            return;
        CloseProject();
    }
    const QString name = state_->prompts->OpenFileName(this, U("Открыть проект"), lastDialogFolder_,
                                                       QtFileFilter(U(ProjectFilter)));
    if (name.isEmpty())
        return;
    lastDialogFolder_ = FolderOf(name);
    LoadProject(*state_, *this, name);
}

void TfrmMain::NewProject()
{
    AppState& s = *state_;
    s.PrjFileName = NonameProjectPath();
    s.PrjKept = {};
    s.ProjectWatch.Forget();
    SettingsControls& c = s.set;
    c.edSet12->setText(s.PrjFileName);
    frmSettings->FillPortLists();
    c.edSet07->setText(U("КОРД"));
    c.edSet10->clear();
    c.edSet11->clear();
    c.edSet15->clear();
    seIzm1->setValue(0.01);
    seIzm2->setValue(1);
    seIzm3->setValue(10);
    edIzm01_->setValue(0);
    ShowPage(0);
    setWindowTitle(MainCaption(s.PrjFileName));
    ShowMessage(U("Создан новый проект - ") + QString::fromUtf8(NonameProject));
    s.PrjState = 0;
    UpdateStatus();
    newProjectContent_ = ProjectContent(ProjectFile(s, *this, s.PrjFileName.toStdString()));
}

void TfrmMain::CloseProject()
{
    AppState& s = *state_;
    setEnabled(false);
    frmSettings->ResetToDefaults();
    frmChannels->ClearAll();
    frmGrafik->ResetDefaults();
    frmIzmer->ClearValues();
    frmIzmer->RefreshRows();
    frmRezults->ClearPoints();
    frmRezults->SetResultsVisible(false);
    ShowMessage(U("Проект ") + QFileInfo(s.PrjFileName).fileName() + U(" закрыт"));
    s.PrjFileName.clear();
    s.PrjKept = {};
    s.ProjectWatch.Forget();
    // The last run's readings belong to the project it measured: a point of the next
    // one holds none until a run of its own has read them.
    s.TermEx.reset();
    setWindowTitle(MainCaption());
    s.set.edSet12->clear();
    s.PrjState = 2;
    UpdateStatus();
    RebuildThermometerItems(s);
    setEnabled(true);
}

// ---- closing --------------------------------------------------------------------------------

void TfrmMain::StopWorkers()
{
    AppState& s = *state_;
    if (s.IzmThread && s.IzmThread->isRunning()) {
        ShowMessage(U("Прекращение измерений..."));
        repaint();
        s.IzmThread->StopAndWait();
    }
    if (frmSettings)
        frmSettings->WaitForServices();
}

bool TfrmMain::StoreSettings()
{
    AppState& s = *state_;
    const QString settingsFile = s.SettingsPath();
    // The system asked the program to end (SIGTERM, SIGINT, SIGHUP), before or while a
    // question about the settings is up: nobody may be there to answer, so it ends
    // without the settings and says so where a service manager or terminal keeps it.
    const auto endWithoutSettings = [](const QString& file, const QString& reason) {
        std::fprintf(stderr, "%s\n",
                     (U("kord4: закрыта по сигналу завершения без сохранения настроек - ") + file + ": " + reason)
                         .toLocal8Bit()
                         .constData());
        return true;
    };

    // Another program, or a second start of this one, saved the settings file since
    // this start read it (or this program last wrote it): its lists are not replaced
    // unasked. No closes without writing the settings.
    if (s.SettingsWatch.ChangedElsewhere(settingsFile.toStdString())) {
        const QString reason = U(SettingsChangedElsewhereReason);
        if (TerminationRequested(this))
            return endWithoutSettings(settingsFile, reason);
        const auto answer = s.prompts->Ask(
            this, U(ApplicationTitle),
            U("Файл настроек изменен другой программой (или другим окном этой программы) после того, "
              "как эта программа его прочитала.\n\n") +
                U("Файл: ") + settingsFile + "\n\n" +
                U("Заменить в нем списки термометров и калибраторов, настройки АЦП и последний проект "
                  "теми, что в этом окне? То, что записала туда другая программа, будет потеряно.\n\n") +
                U("Нет - закрыть программу без сохранения настроек."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (TerminationRequested(this))
            return endWithoutSettings(settingsFile, reason);
        if (answer != QMessageBox::Yes) {
            std::fprintf(stderr, "%s\n",
                         (U("kord4: закрыта без сохранения настроек - ") + settingsFile + ": " + reason)
                             .toLocal8Bit()
                             .constData());
            return true;
        }
    }

    try {
        // One save: the file gets all of it or, as the message below says, none.
        IniFile settings(settingsFile.toStdString());
        SaveThermometers(s, settings);
        SaveCalibrators(s, settings);
        SaveADCConfigs(s, settings);
        settings.WriteString(ProgramSection, "PrjLast", s.PrjFileName.toStdString());
        settings.UpdateFile();
        return true;
    } catch (const IniWriteError& e) {
        const QString file = QString::fromStdString(e.FileName().string());
        const QString reason = QString::fromStdString(e.Reason());
        ShowMessage(U("Настройки не сохранены - ") + file + ": " + reason);
        if (TerminationRequested(this))
            return endWithoutSettings(file, reason);
        const auto answer = s.prompts->Ask(
            this, U(ApplicationTitle),
            U("Не удалось записать файл настроек: списки термометров и калибраторов, "
              "настройки АЦП и последний проект не сохранены.\n\n") +
                U("Файл: ") + file + "\n" + U("Причина: ") + reason + "\n\n" +
                U("Закрыть программу без сохранения настроек?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (TerminationRequested(this))
            return endWithoutSettings(file, reason);
        return answer == QMessageBox::Yes;
    }
}

bool TfrmMain::FormClose()
{
    if (closing_ || tornDown_)
        return false;  // a second request while the first one asks its questions
    closing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{closing_};
    AppState& s = *state_;

    // A close the system asked for stops the exchange unasked.
    if (ExchangeOn(s) == 1 && !TerminationRequested(this)) {
        if (s.prompts->Ask(this, U(Attention), U(StopExchangeQuestion), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Yes) != QMessageBox::Yes &&
            !TerminationRequested(this))
            return false;
    }
    // Whatever the flag said: a worker that has not yet set it, or has cleared it
    // but not yet returned, still uses what is freed below.
    StopWorkers();

    if (s.PrjState == 0 && !SaveAtClose())
        return false;
    if (frmChannels && frmChannels->asgChan->isEditing())
        frmChannels->asgChan->closeEditor(false);
    if (!StoreSettings())
        return false;

    FreeDataLists(s);
    s.Closing = 1;
    TearDown();
    return true;
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (startWarning_.isEmpty())
        return;
    // After the window has come up and painted, above it; on standard error too, for
    // the session's log.
    QTimer::singleShot(0, this, [this, text = startWarning_, line = startWarningLine_] {
        if (tornDown_)
            return;
        std::fprintf(stderr, "%s\n", (U("kord4: ") + line).toLocal8Bit().constData());
        state_->prompts->Tell(this, U(ApplicationTitle), text, QMessageBox::Warning);
    });
    startWarning_.clear();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Nobody is there to read how a protocol's opening went, and its message must not
    // come up in the middle of the close.
    if (TerminationRequested(this))
        ExcelApp.EndOpenings();
    if (tornDown_ || FormClose()) {
        event->accept();
        if (quitOnClose_)
            QCoreApplication::quit();
    } else {
        event->ignore();
    }
}

void TfrmMain::TearDown()
{
    AppState& s = *state_;
    tornDown_ = true;
    // A protocol's opening answers to the results page, which goes below.
    ExcelApp.EndOpenings();
    if (clockTimer_)
        clockTimer_->stop();
    // A help window of its own stays open no longer than the program's main window.
    if (help_)
        help_->close();
    s.IzmThread.reset();
    // The dialogs first: they use the configurations and lists freed below.
    const auto drop = [](auto*& form) {
        delete form;
        form = nullptr;
    };
    drop(frmKTPR);
    drop(frmCalibR);
    drop(frmCalibU);
    drop(frmCalibK);
    drop(frmAbout);
    drop(frmPrSet);
    frmCableAdd = nullptr;  // a child of the current-cable dialog
    s.Closing = 1;
    drop(frmChannels);
    drop(frmIzmer);
    drop(frmGrafik);
    s.TermList.clear();
    drop(frmTermometr);
    drop(frmCalibrat);
    // Channels (with their large-value windows and configurations), points, the
    // shared configurations and the instrument.
    s.FreeAll();
    drop(frmRezults);
    drop(frmSettings);
}

}  // namespace kord4

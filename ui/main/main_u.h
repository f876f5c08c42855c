// The main window: it owns the state of the run (lists, channels, points, library
// handles), docks the seven pages, holds the controls that tie them together, keeps
// one project at a time through the File menu and tool bar, shows the project and
// exchange state in its status bar, and ends the program when it closes.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "check_list.h"
#include "command_gate.h"
#include "func_prj_u.h"
#include "kord4.h"
#include "look_u.h"
#include "main_link.h"
#include "workbook.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QPoint;
class QToolBar;
class QToolButton;

namespace kord4 {

class AppState;
class Clock;
class Grid;
class HelpWindow;
class Prompts;
class TfrmAbout;
class TfrmCableAdd;
class TfrmCalibK;
class TfrmCalibR;
class TfrmCalibU;
class TfrmCalibrat;
class TfrmChannels;
class TfrmGrafik;
class TfrmIzmer;
class TfrmKTPR;
class TfrmPrSet;
class TfrmRezults;
class TfrmSettings;
class TfrmTermometr;

// The application's title, as message boxes of the program's own carry it.
inline constexpr const char* ApplicationTitle = "КЛВ - версия 4.22";
// Why a close leaves the settings file as another program saved it.
inline constexpr const char* SettingsChangedElsewhereReason = "файл изменен другой программой после запуска";

// The captions of the ADC dialog by item of the ADC menu (configuration i of AdcCfg).
inline constexpr const char* AdcDialogCaptions[9] = {
    "Настройка АЦП термопреобразователя сопротивления 2xW",
    "Настройка АЦП термопреобразователя сопротивления 3xW",
    "Настройка АЦП термопреобразователя сопротивления 4xW",
    "Настройка АЦП термоэлектрического преобразователя",
    "Настройка АЦП термопреобразователя с токовым выходом",
    "Настройка АЦП измерения напряжения",
    "Настройка АЦП эталонного термометра сопротивления ТС",
    "Настройка АЦП эталонной термопары ТП",
    "Настройка АЦП эталонного термометра с унифицированным токовым выходом ИП",
};

// What the main block, or a test, gives the main window before it is built.
struct MainOptions {
    // The command line after Qt's own options, without the program's path.
    QStringList arguments;
    // Folders: empty gives the user's configuration folder (settings file) and the
    // user's documents folder ("noname.prj" and the file dialogs' first folder).
    QString settingsDir;
    QString documentsDir;
    // Where the help topics (help/) and protocol templates (plug-ins/) lie: empty
    // gives the executable's folder.
    QString programDir;
    // Seams: nil keeps the real message boxes and dialogs, and the system clock.
    Prompts* prompts = nullptr;
    Clock* clock = nullptr;
    // The splash form's bar, in percent.
    std::function<void(int)> progress;
    // The program ends when the window has closed (the main block's window).
    bool quitOnClose = false;
};

class TfrmMain : public QMainWindow, public MainLink, public ProjectForms {
    Q_OBJECT

public:
    // Builds the window and every long-lived object of the run, then applies the
    // start-up options of the settings file (FormCreate).
    explicit TfrmMain(const MainOptions& options = {}, QWidget* parent = nullptr);
    // Stops every worker and frees pages, lists and handles (without saving) when the
    // window was not closed through its closing handler.
    ~TfrmMain() override;

    // The dialogs of the main window, created by the main block after the window,
    // each moving the splash bar on.
    void CreateDialogs(const std::function<void(int)>& progress = {});

    // ---- the project commands and state ----
    // The File menu's items and the tool bar's buttons.
    void MenuFileClick(QObject* sender);
    void NewProject();
    void CloseProject();
    // The closing handler; false keeps the window open.
    bool FormClose();
    // The level 0..3 that the command line names: exactly one argument, "-" and a
    // level word of the settings file's section "Access"; -1 for anything else.
    static int AccessLevelOfArguments(const QStringList& arguments, const QString& settingsFile);

    // ---- MainLink ----
    AppState& State() override { return *state_; }
    void SetProjectModified() override;
    void UpdateStatus() override;
    void pmIzmClick(QObject* sender) override;
    void ReferenceChoiceChanged(QObject* chooser) override;
    void OpenProject() override;
    void UpdateAdcControls() override;
    bool AdcMenuVisible() const override { return adcMenuVisible_; }
    void SetAdcMenuVisible(bool visible) override;
    void ShowMessage(const QString& text) override;
    int ActivePage() const override;

    // ---- ProjectForms ----
    void SaveCommon(IniFile& project) override;
    void SaveChannels(IniFile& project) override;
    void SaveGraph(IniFile& project) override;
    void LoadCommon(const IniFile& project) override;
    void LoadChannels(const IniFile& project) override;
    void LoadGraph(const IniFile& project) override;
    void RefreshRows() override;
    void SetCalibratorChoice(int index) override;
    void ModeClicked() override { SelectRowsForMode(); }
    void SetResultsVisible(bool visible) override;
    void ShowProjectCaption(const QString& fileName) override;
    void ShowPage(int index) override;
    QString ChooseProjectName() override;
    bool ReplaceChangedFile(const QString& fileName) override;
    void TellNotOpened(const QString& fileName, const QString& reason) override;

    // ---- the lists and commands of the window (main_lists.cpp) ----
    // The thermometer and calibrator lists: item chosen, mouse button down, key
    // down, the pop-up menus' items, tick changed by the operator.
    void clbTermClick();
    void clbCalibrClick();
    void clbTermMouseDown(Qt::MouseButton button, const QPoint& position);
    void clbCalibrMouseDown(Qt::MouseButton button, const QPoint& position);
    void clbTermKeyDown(int key);
    void clbCalibrKeyDown(int key);
    void PopupClick(QObject* sender);
    void clbTermClickCheck(int row);
    void clbCalibrClickCheck(int row);
    // The operator changed the page.
    void pcMainChange(int index);
    // The measurement page.
    void btnIzmGoClick();
    // The reference and calibrator choosers (cbIzm1, cbIzm2).
    void cbIzmChange(QObject* sender);
    void IzmChange(QObject* sender);
    void rbIzmClick();
    void ShowReferenceControls(bool reference);
    // The point list's pop-up menu at a place of lbIzm1 ("Удалить точку" only while
    // a point is selected).
    void lbIzm1Popup(const QPoint& position);
    // The results page and the log.
    void clbRezClick();
    void clbRezMouseDown(Qt::MouseButton button, const QPoint& position);
    void pmRezClick(QObject* sender);
    void btnRezClick(QObject* sender);
    // The channel page.
    void btnChanClearClick();
    // The calibration, ADC and help menus (and the tool bar's help button).
    void MenuCalibClick(QObject* sender);
    void ADCMenuClick(QObject* sender);
    void MenuHelpClick(QObject* sender);
    // The error-limit table.
    Qt::Alignment asgKORDGetAlignment(int row, int col) const;
    Qt::Edges asgKORDGetCellBorder(int row, int col) const;
    bool asgKORDCanEditCell(int row, int col) const;
    void asgKORDResize();

    // A measurement run is on (the instrument owner's RunOn).
    bool IsRunning() const;
    // Whether the command may run now (the one gate, command_gate.h). Every handler
    // of a command asks there, whatever started it, so a direct call is refused
    // where the command's controls are disabled.
    bool Allowed(Command command) const;
    // The enabled state of every command's controls, from the gate: the one place
    // that enables or disables them (UpdateStatus runs it; so does every change the
    // gate's answer follows: the owner, the project state, the points, a stop asked).
    void UpdateCommands();
    // Shows the ADC dialog (the library's own) for a configuration; tests replace it.
    std::function<int32_t(AdcCfgHandle cfg, const QString& caption, uint8_t mode)> showAdcDialog;
    // The help window, once "Помощь" opened it.
    HelpWindow* Help() const { return help_; }

    // The file name a new project starts with, in the documents folder.
    QString NonameProjectPath() const;
    // The folder the next Open or Save as dialog starts in: the folder of the last
    // file chosen in one of the main window's file dialogs.
    QString LastDialogFolder() const { return lastDialogFolder_; }
    // The clock pane's text now ("h:mm:ss").
    void ShowClock();

    // ---- the pages ----
    TfrmSettings* frmSettings = nullptr;
    TfrmTermometr* frmTermometr = nullptr;
    TfrmCalibrat* frmCalibrat = nullptr;
    TfrmChannels* frmChannels = nullptr;
    TfrmIzmer* frmIzmer = nullptr;
    TfrmRezults* frmRezults = nullptr;
    TfrmGrafik* frmGrafik = nullptr;
    // Dialogs of the main window (nil until CreateDialogs).
    TfrmKTPR* frmKTPR = nullptr;
    TfrmCalibR* frmCalibR = nullptr;
    TfrmCalibU* frmCalibU = nullptr;
    TfrmCalibK* frmCalibK = nullptr;
    TfrmAbout* frmAbout = nullptr;
    TfrmPrSet* frmPrSet = nullptr;
    TfrmCableAdd* frmCableAdd = nullptr;
    // The spreadsheet program for the whole run and the latest protocol's workbook.
    workbook::Application ExcelApp;
    std::shared_ptr<workbook::Workbook> ExcelBook;

    // ---- menus and tool bar ----
    QMenu* miFile = nullptr;
    QAction* miFile01 = nullptr;  // "Новый проект"
    QAction* miFile02 = nullptr;  // "Открыть проект"
    QAction* miFile03 = nullptr;  // "Сохранить проект"
    QAction* miFile04 = nullptr;  // "Сохранить проект как..."
    QAction* miFile05 = nullptr;  // "Закрыть проект"
    QAction* miFile06 = nullptr;  // "Настройка"
    QAction* miFile07 = nullptr;  // "Выход"
    QMenu* miCalib = nullptr;
    std::array<QAction*, 3> miCalibItems{};  // miCalib01..03
    QMenu* miADC = nullptr;
    std::array<QAction*, 9> miADCItems{};
    QMenu* miHelp = nullptr;
    QAction* miHelp01 = nullptr;  // "Помощь"
    QAction* miHelp02 = nullptr;  // "О Программе..."
    QToolBar* tbMain = nullptr;
    QToolButton* tbtnNew = nullptr;
    QToolButton* tbtnOpen = nullptr;
    QToolButton* tbtnSave = nullptr;
    QToolButton* tbtnClose = nullptr;
    QToolButton* tbtnProgSet = nullptr;
    QToolButton* tbtnHelp = nullptr;
    QToolButton* tbtnExit = nullptr;

    // ---- status bar sbMain ----
    QLabel* csClock = nullptr;
    QLabel* gsProjectGlyph = nullptr;
    QLabel* gsProjectStatus = nullptr;
    QLabel* gsExchangeGlyph = nullptr;
    QLabel* gsExchangeStatus = nullptr;
    QLabel* spMessage = nullptr;
    // 13 × 13: 0 project modified, 1 project saved, 2 exchange running, 3 no exchange.
    std::array<QIcon, 4> ilStatus;

    // ---- pages and panels ----
    QTabWidget* pcMain = nullptr;
    QWidget* pnlSet = nullptr;
    QWidget* pnlTerm = nullptr;
    QWidget* pnlCalibr = nullptr;
    QWidget* pnlChan = nullptr;
    QWidget* pnlIzm03 = nullptr;
    QWidget* pnlRez02 = nullptr;
    QWidget* pnlGraf = nullptr;

    // ---- the main window's own controls of pages 1..5 ----
    CheckListBox* clbTerm = nullptr;
    QMenu* pmTerm = nullptr;
    QAction* pmTermAdd = nullptr;
    QAction* pmTermDelete = nullptr;
    CheckListBox* clbCalibr = nullptr;
    QMenu* pmCalibr = nullptr;
    QAction* pmCalibrAdd = nullptr;
    QAction* pmCalibrDelete = nullptr;
    Grid* asgKORD = nullptr;
    QPushButton* btnChanClear = nullptr;
    FloatSpinEdit* seIzm1 = nullptr;
    SpinEdit* seIzm2 = nullptr;
    SpinEdit* seIzm3 = nullptr;
    QCheckBox* chbxIzm1 = nullptr;
    QComboBox* cbIzm1 = nullptr;
    QLineEdit* edIzm01 = nullptr;
    NumericEdit* edIzm01_ = nullptr;
    QComboBox* cbIzm2 = nullptr;
    QListWidget* lbIzm1 = nullptr;
    QMenu* pmIzm = nullptr;
    QAction* pmIzmDelete = nullptr;  // "Удалить точку"
    QAction* pmIzmWrite = nullptr;   // "Записать точку"
    QAction* pmIzmClear = nullptr;   // "Очистить всё"
    QPushButton* btnIzmWrite = nullptr;
    QPushButton* btnIzmClear = nullptr;
    QRadioButton* rb01 = nullptr;
    QRadioButton* rb02 = nullptr;
    QRadioButton* rb03 = nullptr;
    QCheckBox* chbxIzmInvert = nullptr;
    QPushButton* btnRezToFile = nullptr;
    QPushButton* btnIzmGo = nullptr;
    CheckListBox* clbRez = nullptr;
    QMenu* pmRez = nullptr;
    QAction* pmRez01 = nullptr;  // "Выбрать все точки"
    QAction* pmRez02 = nullptr;  // "Очистить выбранное"
    QPushButton* btnRezProtocol = nullptr;
    QCheckBox* chbxRezKTPR = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildPages();
    void FillKordTable();
    void ConnectHandlers();
    // A right press on the thermometer or calibrator list outside a run: the entry
    // under it chosen (as a click would), its pop-up menu shown, "delete" only over
    // an entry.
    void ListPopup(Qt::MouseButton button, const QPoint& position, QListWidget* list, QMenu* menu,
                   QAction* remove, void (TfrmMain::*choose)());
    // The operator's command found the settings file unwritable: he is told which
    // list was not stored and why.
    void ReportListNotStored(const QString& what, const std::exception& error);
    // Stores the thermometer or calibrator list when the selected entry was changed.
    void StoreModifiedThermometers();
    void StoreModifiedCalibrators();
    // The rows of the mode chosen in rb01..rb03 ticked (the mode handler's work,
    // also for a project being opened).
    void SelectRowsForMode();
    // A recorded point (not "Новая запись") is selected in the point list.
    bool PointChosen() const;
    void FormCreate(const MainOptions& options);
    void Progress(int percent) const;

    // A save of the project that tells the operator why it failed; false also when
    // the name dialog was cancelled.
    bool SaveCommand(const QString& fileName);
    // Whether to save the modified project, and the save; false when the command
    // stops there.
    bool AskToSave();
    bool AskCloseCurrent();
    // The close's question about the modified project, and its save. When the system
    // asks the program to end (SIGTERM, SIGINT, SIGHUP), before or while it asks, what the
    // project holds goes to a new file instead. False when the window stays open.
    bool SaveAtClose();
    // A project the operator could not be asked about, written beside its own file
    // unless it holds no more than a new project or its file, opened or last saved,
    // still holds it; what became of it on standard error.
    void KeepUnsavedProject();
    void OpenCommand();
    // Every worker that uses the instrument, the channels or the pages stopped and
    // joined, serving their calls to the main thread meanwhile.
    void StopWorkers();
    // The lists, ADC packs and last project into the settings file; false when it
    // could not be written and the operator keeps the window open. A file that another
    // program changed since the start is replaced only when the operator says so.
    bool StoreSettings();
    void TearDown();
    // A project or list file that could not be written or opened: what was not done,
    // the file and why, in the message pane and a box.
    void ReportFileFailure(const QString& what, const QString& file, const QString& reason);

    std::unique_ptr<AppState> state_;
    QString documentsDir_;
    // What a new project holds (ProjectContent), taken as NewProject made it.
    std::string newProjectContent_;
    QString lastDialogFolder_;
    std::function<void(int)> progress_;
    QTimer* clockTimer_ = nullptr;
    bool adcMenuVisible_ = false;
    bool quitOnClose_ = false;
    bool closing_ = false;    // the closing handler runs (its questions may be open)
    bool tornDown_ = false;   // pages, lists and handles are freed
    bool showingPage_ = false;
    // A warning of the start that the operator must see, shown once the window is up,
    // and its line for standard error.
    QString startWarning_;
    QString startWarningLine_;
    // An add or delete of the thermometer or calibrator list has not yet returned.
    bool listCommandRunning_ = false;
    // The mode button the operator pressed was the one already chosen.
    bool modeBeforeClick_ = false;
    // A reference thermometer is chosen (ShowReferenceControls): the calibrator
    // chooser may be used.
    bool referenceShown_ = false;
    HelpWindow* help_ = nullptr;
};

}  // namespace kord4

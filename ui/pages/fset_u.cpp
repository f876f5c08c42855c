/*
 * Builds the settings page: the verifier's common data, the connection settings, the project and
 * access fields, and the result-saving options. It hands its control pointers to the shared state.
 * It writes and reads the project's common section through IniFile. Two services run on worker
 * threads: the connection check and the instrument initialisation. Each claims the instrument in
 * BeginService, posts its status back to CheckTieDone or InitializeDone, and there gives the claim
 * up through EndService. Operator edits mark the project modified through Change, but only while
 * the command gate allows editing the page.
 */
#include "fset_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "app_state.h"
#include "call_and_wait.h"
#include "command_gate.h"
#include "clock.h"
#include "data_u.h"
#include "faccess_u.h"
#include "fset_info_u.h"
#include "inifile.h"
#include "look_u.h"
#include "main_link.h"
#include "prompts.h"
#include "qx_com.h"
#include "status_text.h"

namespace kord4 {

namespace {

// The offered rates in rising order; DefaultBaudItem indexes this array, so both must change
// together.
const char* const BaudRates[] = {"300", "600", "1200", "2400", "4800", "9600", "19200"};
constexpr int DefaultBaudItem = 5;  // "9600"

// Indexed by the state's AccessLevel; ShowAccessLevel shows "отсутствует" for any level from 4 up.
const char* const AccessLevelNames[] = {"полный", "ограниченный", "минимальный", "специальный"};

// The colours SetResultText gives the check and initialisation result fields: blue for "Ok", red
// for an error.
const QColor OkColor = Qt::blue;
const QColor ErrorColor = Qt::red;

// Qt's toStdString gives UTF-8 and fromStdString reads UTF-8, so the ini file's strings round-trip
// as UTF-8.
std::string U8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The baud rates offered, "9600" chosen.
void FillBaudRates(QComboBox* box)
{
    // Cleared first because FillPortLists calls this again, and the items would otherwise be added
    // twice.
    box->clear();
    for (const char* b : BaudRates)
        box->addItem(QString::fromLatin1(b));
    box->setCurrentIndex(DefaultBaudItem);
}

// Selects the item equal to the text; else the first item, when there is one.
void SelectItemOrFirst(QComboBox* box, const QString& text)
{
    // An exact, case-sensitive match: a stored "com3" does not select an offered "COM3" and falls
    // to the first item.
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With an empty box the index is -1, which leaves nothing selected.
    box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

// Titles are UTF-8 literals; the group belongs to parent.
QGroupBox* Group(const char* title, QWidget* parent)
{
    return new QGroupBox(QString::fromUtf8(title), parent);
}

}  // namespace

// ---- services ---------------------------------------------------------------

ThreadCheckTie::ThreadCheckTie(TfrmSettings& page, DeviceHandle device,
                               const DeviceConnection& connection)
    : page_(page), device_(device), connection_(connection)
{
}

// The probe runs only if the connection settings were applied; otherwise the status of
// ApplyDeviceConnection is what the page shows.
void ThreadCheckTie::run()
{
    int32_t status = ApplyDeviceConnection(device_, connection_);
    if (status == StatusOk) {
        // The serial-number parameter serves as the probe; its value is not used.
        ParamRecord rec{};
        status = KORD_Device_ReadParameter(device_, 17, &rec);
    }
    // The page pointer and the status are captured by value, so the posted call does not use the
    // thread object's members.
    TfrmSettings* page = &page_;
    Notify(page, [page, status] { page->CheckTieDone(status); });
}

ThreadInitialize::ThreadInitialize(TfrmSettings& page, DeviceHandle device,
                                   const DeviceConnection& connection)
    : page_(page), device_(device), connection_(connection)
{
}

// Three steps, each only when the one before returned StatusOk; the first failing status is the
// one reported.
void ThreadInitialize::run()
{
    ParamRecord rec{};
    int32_t status = ApplyDeviceConnection(device_, connection_);
    if (status == StatusOk)
        status = KORD_Device_Initialize(device_);
    if (status == StatusOk)
        status = KORD_Device_ReadParameter(device_, 17, &rec);
    // Serial stays 0 on any failure; InitializeDone then does not use it.
    const long double serial = status == StatusOk ? FromReal6(rec.Value) : 0;
    TfrmSettings* page = &page_;
    Notify(page, [page, status, serial] { page->InitializeDone(status, serial); });
}

// ---- the page ---------------------------------------------------------------------

TfrmSettings::TfrmSettings(MainLink& link, QWidget* parentPanel)
    : QWidget(parentPanel), link_(link)
{
    // Must come before the pointers are copied into the state, or the state would receive null
    // pointers.
    BuildControls();

    // The state holds plain pointers to this page's controls; the destructor resets them when the
    // page goes.
    SettingsControls& c = link_.State().set;
    c.edSet01 = edSet01;
    c.edSet02 = edSet02;
    c.edSet03 = edSet03;
    c.edSet04 = edSet04;
    c.cbPressure = cbPressure;
    c.edSet05 = edSet05;
    c.edSet07 = edSet07;
    c.edSet09 = edSet09;
    c.edSet10 = edSet10;
    c.edSet11 = edSet11;
    c.edSet12 = edSet12;
    c.edSet13 = edSet13;
    c.edSet14 = edSet14;
    c.edSet15 = edSet15;
    c.edSet16 = edSet16;
    c.edSet17 = edSet17;
    c.edSet18 = edSet18;
    c.cbCOM = cbCOM;
    c.cbBaudRate = cbBaudRate;
    c.seAddr = seAddr;
    c.seTempCorrect = seTempCorrect;
    c.ChBxRezSave1 = ChBxRezSave1;
    c.seRezSave = seRezSave;
    c.ChBxRezSave2 = ChBxRezSave2;

    // Text and spin changes run also when code sets them (the initialisation writes
    // edSet09 and so marks the project); combo boxes only on the operator's choice.
    for (QLineEdit* e : {edSet01, edSet02, edSet03, edSet04, edSet05, edSet07, edSet09})
        connect(e, &QLineEdit::textChanged, this, [this] { Change(); });
    for (QComboBox* b : {cbPressure, cbCOM, cbBaudRate})
        connect(b, &QComboBox::activated, this, [this] { Change(); });
    // valueChanged fires on setValue as well, so loading a project or resetting defaults runs
    // Change for these too.
    for (QSpinBox* s : {seAddr, seTempCorrect, seRezSave})
        connect(s, &QSpinBox::valueChanged, this, [this] { Change(); });
    connect(ChBxRezSave1, &QCheckBox::toggled, this, [this] {
        ChBxRezSaveClick(ChBxRezSave1);
        Change();  // the AutoSave tick is stored with the project
    });
    // Only the periodic box is written to the project by SaveToFile, so the continuous box does
    // not call Change.
    connect(ChBxRezSave2, &QCheckBox::toggled, this, [this] { ChBxRezSaveClick(ChBxRezSave2); });

    connect(btnSetCheckTie, &QPushButton::clicked, this, [this] { btnSetCheckTieClick(); });
    connect(btnSetInitialize, &QPushButton::clicked, this, [this] { btnSetInitializeClick(); });
    connect(edSet12Button, &QToolButton::clicked, this, [this] { edSet12ButtonClick(); });
    connect(edSet13Button, &QToolButton::clicked, this, [this] { edSet13ButtonClick(); });
    // edSet14's button opens the log-file prompt in edSet141ButtonClick.
    connect(edSet14Button, &QToolButton::clicked, this, [this] { edSet141ButtonClick(); });
    connect(btnInfo, &QToolButton::clicked, this, [this] { btnInfoClick(); });

    // The main window's clock tick shows the time here too (ShowClock).
    ShowClock();
    // Mode 1 leaves both boxes unticked and the minutes spin disabled.
    SetAutoSaveMode(1);

    FillPanel(parentPanel, this);
    show();
}

// The services are joined before the state loses its control pointers, so their posted results
// still find the controls.
TfrmSettings::~TfrmSettings()
{
    WaitForServices();
    // Everything but AdditionalInfo is reset: that text is project data, not a control, and
    // SaveToFile still writes it after the page is gone.
    SettingsControls& c = link_.State().set;
    const QString info = c.AdditionalInfo;
    c = SettingsControls{};
    c.AdditionalInfo = info;
}

void TfrmSettings::BuildControls()
{
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    // The stretch factors split the width 11:9 between the left column and the right column.
    top->addLayout(left, 11);
    top->addLayout(right, 9);

    // ---- " Общие данные " ----
    auto* gbCommon = Group(" Общие данные ", this);
    auto* g = new QGridLayout(gbCommon);
    csSetTime = new QLabel(gbCommon);
    csSetDate = new QLabel(gbCommon);
    auto* clockRow = new QHBoxLayout;
    clockRow->addWidget(Label("Время", gbCommon));
    clockRow->addWidget(csSetTime);
    clockRow->addSpacing(16);
    clockRow->addWidget(Label("Дата", gbCommon));
    clockRow->addWidget(csSetDate);
    clockRow->addStretch(1);
    g->addLayout(clockRow, 0, 0, 1, 2);
    edSet01 = new QLineEdit(gbCommon);
    edSet02 = new QLineEdit(gbCommon);
    g->addWidget(Label("ФИО поверителя", gbCommon), 1, 0);
    g->addWidget(edSet01, 1, 1);
    g->addWidget(Label("Кем представлен", gbCommon), 2, 0);
    g->addWidget(edSet02, 2, 1);

    auto* gbConditions = Group(" Условия поверки ", gbCommon);
    auto* gc = new QGridLayout(gbConditions);
    edSet03 = new QLineEdit(gbConditions);
    edSet04 = new QLineEdit(gbConditions);
    cbPressure = new QComboBox(gbConditions);
    // The index is stored as "PressureUnite": 0 for mm Hg, 1 for kPa.
    cbPressure->addItems({QString::fromUtf8("мм.рт.ст."), QString::fromUtf8("кПа")});
    cbPressure->setCurrentIndex(0);
    edSet05 = new QLineEdit(gbConditions);
    gc->addWidget(Label("Температура окружающей среды, °C", gbConditions), 0, 0);
    gc->addWidget(edSet03, 0, 1, 1, 2);
    gc->addWidget(Label("Атмосферное давление", gbConditions), 1, 0);
    gc->addWidget(edSet04, 1, 1);
    gc->addWidget(cbPressure, 1, 2);
    gc->addWidget(Label("Относительная влажность, %", gbConditions), 2, 0);
    gc->addWidget(edSet05, 2, 1, 1, 2);
    gc->setColumnStretch(1, 1);
    edSet04->setMinimumWidth(60);
    g->addWidget(gbConditions, 3, 0, 1, 2);

    edSet07 = new QLineEdit(gbCommon);
    edSet09 = new QLineEdit(gbCommon);
    btnInfo = new QToolButton(gbCommon);
    btnInfo->setText("...");
    btnInfo->setToolTip(QString::fromUtf8("Дополнительные сведения"));
    auto* systemRow = new QHBoxLayout;
    systemRow->addWidget(edSet07, 2);
    systemRow->addWidget(Label("номер", gbCommon));
    systemRow->addWidget(edSet09, 1);
    systemRow->addWidget(btnInfo);
    // The project keeps these texts in Windows-1251.
    for (QLineEdit* e : {edSet01, edSet02, edSet03, edSet04, edSet05, edSet07, edSet09})
        e->setValidator(new Cp1251Validator(e));
    g->addWidget(Label("Измерительная система", gbCommon), 4, 0);
    g->addLayout(systemRow, 4, 1);

    // Hidden: the instrument's error limits, kept with the project.
    edSet16 = new QDoubleSpinBox(gbCommon);
    edSet17 = new QDoubleSpinBox(gbCommon);
    edSet18 = new QDoubleSpinBox(gbCommon);
    for (QDoubleSpinBox* s : {edSet16, edSet17, edSet18}) {
        // Hidden: no display to round for, so a project's values pass unchanged.
        s->setDecimals(15);
        // The range is wide enough that setValue does not clamp a stored limit.
        s->setRange(-1e9, 1e9);
        s->setVisible(false);
    }
    left->addWidget(gbCommon);
    left->addStretch(1);

    // ---- " Настройки связи " ----
    gbConnection = Group(" Настройки связи ", this);
    auto* gn = new QGridLayout(gbConnection);
    cbCOM = new QComboBox(gbConnection);
    cbCOM->setMinimumContentsLength(12);
    gn->addWidget(Label("COM-порт", gbConnection), 0, 0);
    gn->addWidget(cbCOM, 0, 1, 1, 2);
    lblBaudRate = Label("Скорость обмена", gbConnection);
    cbBaudRate = new QComboBox(gbConnection);
    gn->addWidget(lblBaudRate, 1, 0);
    gn->addWidget(cbBaudRate, 1, 1, 1, 2);
    lblAddr = Label("Адрес прибора", gbConnection);
    seAddr = new QSpinBox(gbConnection);
    seAddr->setRange(0, 255);
    seAddr->setValue(1);
    gn->addWidget(lblAddr, 2, 0);
    gn->addWidget(seAddr, 2, 1, 1, 2);
    // Hidden, but still saved, loaded and reset, so a project keeps its rate and address.
    for (QWidget* w : std::initializer_list<QWidget*>{lblBaudRate, cbBaudRate, lblAddr, seAddr})
        w->setVisible(false);
    lblTempCorrect = Label("Темпер. коррекция", gbConnection);
    seTempCorrect = new QSpinBox(gbConnection);
    seTempCorrect->setRange(0, 255);
    // 5 minutes is also the default in LoadFromFile and ResetToDefaults.
    seTempCorrect->setValue(5);
    lblTempCorrectUnit = Label("мин", gbConnection);
    gn->addWidget(lblTempCorrect, 3, 0);
    gn->addWidget(seTempCorrect, 3, 1);
    gn->addWidget(lblTempCorrectUnit, 3, 2);
    edSet15 = new QLineEdit(gbConnection);
    // Filled only by the services' results, never by the operator.
    edSet15->setReadOnly(true);
    gn->addWidget(Label("Заводской номер", gbConnection), 4, 0);
    gn->addWidget(edSet15, 4, 1, 1, 2);
    btnSetCheckTie = new QPushButton(QString::fromUtf8("Проверка связи"), gbConnection);
    edSet10 = new QLineEdit(gbConnection);
    edSet10->setReadOnly(true);
    gn->addWidget(btnSetCheckTie, 5, 0);
    gn->addWidget(edSet10, 5, 1, 1, 2);
    btnSetInitialize = new QPushButton(QString::fromUtf8("Чтение EEPROM"), gbConnection);
    edSet11 = new QLineEdit(gbConnection);
    edSet11->setReadOnly(true);
    gn->addWidget(btnSetInitialize, 6, 0);
    gn->addWidget(edSet11, 6, 1, 1, 2);
    right->addWidget(gbConnection);

    // ---- " Настройки программы и проекта " ----
    auto* gbProgram = Group(" Настройки программы и проекта ", this);
    auto* gp = new QGridLayout(gbProgram);
    edSet12 = new QLineEdit;
    edSet12Button = new QToolButton;
    edSet13 = new QLineEdit;
    edSet13Button = new QToolButton;
    gp->addWidget(Label("Текущий проект", gbProgram), 0, 0);
    gp->addWidget(MakeButtonEdit(edSet12, edSet12Button, gbProgram), 0, 1);
    gp->addWidget(Label("Доступ к настройкам АЦП", gbProgram), 1, 0);
    gp->addWidget(MakeButtonEdit(edSet13, edSet13Button, gbProgram), 1, 1);
    right->addWidget(gbProgram);

    // ---- " Сохранение результатов " ----
    auto* gbSave = Group(" Сохранение результатов ", this);
    auto* gs = new QGridLayout(gbSave);
    edSet14 = new QLineEdit;
    edSet14Button = new QToolButton;
    gs->addWidget(Label("Файл", gbSave), 0, 0);
    gs->addWidget(MakeButtonEdit(edSet14, edSet14Button, gbSave), 0, 1, 1, 3);
    ChBxRezSave1 = new QCheckBox(QString::fromUtf8("каждые "), gbSave);
    seRezSave = new QSpinBox(gbSave);
    // Minutes between saves, 1 to 99; the default 1 matches LoadFromFile and ResetToDefaults.
    seRezSave->setRange(1, 99);
    seRezSave->setValue(1);
    ChBxRezSave2 = new QCheckBox(QString::fromUtf8("непрерывно"), gbSave);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(ChBxRezSave1);
    saveRow->addWidget(seRezSave);
    saveRow->addWidget(Label("мин", gbSave));
    saveRow->addSpacing(16);
    saveRow->addWidget(ChBxRezSave2);
    saveRow->addStretch(1);
    gs->addLayout(saveRow, 1, 0, 1, 4);
    right->addWidget(gbSave);
    right->addStretch(1);

    // Done last, after cbBaudRate exists; FillPortLists repeats it.
    FillBaudRates(cbBaudRate);
}

void TfrmSettings::ShowClock()
{
    // The time comes from the state's clock object rather than directly from the system clock.
    const QDateTime now = link_.State().clock->Wall();
    csSetTime->setText(now.toString("hh:mm:ss"));
    // The workstation's Russian date, as the log and the protocols write it.
    csSetDate->setText(now.toString("dd.MM.yyyy"));
}

// ---- files ---------------------------------------------------------------------

void TfrmSettings::SaveToFile(IniFile& ini)
{
    // The section is erased first so that keys no longer written do not stay in the file.
    const std::string s = CommonSection;
    const SettingsControls& c = link_.State().set;
    ini.EraseSection(s);
    // Stored here, but this page's LoadFromFile does not read it.
    ini.WriteInteger(s, "ActivePage", link_.ActivePage());
    ini.WriteString(s, "FIO", U8(edSet01->text()));
    ini.WriteString(s, "Org", U8(edSet02->text()));
    ini.WriteString(s, "Temper", U8(edSet03->text()));
    ini.WriteString(s, "Press", U8(edSet04->text()));
    ini.WriteString(s, "Humid", U8(edSet05->text()));
    ini.WriteString(s, "System", U8(edSet07->text()));
    ini.WriteFloat(s, "dR", edSet16->value());
    ini.WriteFloat(s, "dU", edSet17->value());
    ini.WriteFloat(s, "dI", edSet18->value());
    ini.WriteString(s, "AdditionalInfo", U8(c.AdditionalInfo));
    ini.WriteInteger(s, "PressureUnite", cbPressure->currentIndex());
    ini.WriteString(s, "Number", U8(edSet09->text()));
    // Port and rate are stored as their texts, which LoadFromFile matches against the offered
    // items.
    ini.WriteString(s, "COMPort", U8(cbCOM->currentText()));
    ini.WriteString(s, "BaudRate", U8(cbBaudRate->currentText()));
    ini.WriteInteger(s, "Address", seAddr->value());
    ini.WriteInteger(s, "TempCorrect", seTempCorrect->value());
    ini.WriteString(s, "FileSave", U8(edSet14->text()));
    // Only the periodic tick is stored; continuous mode is not saved.
    ini.WriteBool(s, "AutoSave", ChBxRezSave1->isChecked());
    ini.WriteInteger(s, "SaveTime", seRezSave->value());
}

bool TfrmSettings::LoadFromFile(const QString& fileName)
{
    const IniFile ini(fileName.toStdString());
    return LoadFromFile(ini);
}

// Always returns true. Each missing key takes the default shown, the same values ResetToDefaults
// sets.
bool TfrmSettings::LoadFromFile(const IniFile& ini)
{
    const std::string s = CommonSection;
    // Each setText fires textChanged and so Change; whether that marks the project depends on the
    // command gate.
    edSet01->setText(Q(ini.ReadString(s, "FIO", "")));
    edSet02->setText(Q(ini.ReadString(s, "Org", "")));
    edSet03->setText(Q(ini.ReadString(s, "Temper", "")));
    edSet04->setText(Q(ini.ReadString(s, "Press", "")));
    edSet05->setText(Q(ini.ReadString(s, "Humid", "")));
    edSet07->setText(Q(ini.ReadString(s, "System", "")));
    edSet16->setValue(ini.ReadFloat(s, "dR", 0));
    edSet17->setValue(ini.ReadFloat(s, "dU", 0));
    edSet18->setValue(ini.ReadFloat(s, "dI", 0));
    link_.State().set.AdditionalInfo = Q(ini.ReadString(s, "AdditionalInfo", ""));
    // setCurrentIndex set by code does not fire activated, so the combo boxes do not call Change
    // here.
    cbPressure->setCurrentIndex(ini.ReadInteger(s, "PressureUnite", 0));
    edSet09->setText(Q(ini.ReadString(s, "Number", "")));
    // A port or baud rate this machine does not offer (a project from another
    // machine, or none stored) selects the first item, without a message; for the
    // baud rate that is "300".
    SelectItemOrFirst(cbCOM, Q(ini.ReadString(s, "COMPort", "")));
    SelectItemOrFirst(cbBaudRate, Q(ini.ReadString(s, "BaudRate", "")));
    seAddr->setValue(ini.ReadInteger(s, "Address", 1));
    seTempCorrect->setValue(ini.ReadInteger(s, "TempCorrect", 5));
    edSet14->setText(Q(ini.ReadString(s, "FileSave", "")));
    // A true value fires toggled: ChBxRezSaveClick calls SetAutoSaveMode(2), which unticks
    // continuous mode and enables the minutes spin.
    ChBxRezSave1->setChecked(ini.ReadBool(s, "AutoSave", false));
    seRezSave->setValue(ini.ReadInteger(s, "SaveTime", 1));
    return true;
}

// ---- page routines ------------------------------------------------------------------

bool TfrmSettings::FillPortLists()
{
    // Refilling resets the rate to "9600" whatever was chosen before.
    FillBaudRates(cbBaudRate);

    QX_HANDLE port = QX_CreateCOM();
    // A zero-filled buffer, so the text ends within the buffer. The address of its pointer goes to
    // the search call.
    std::vector<char> buffer(QX_PortListBuffer, '\0');
    char* text = buffer.data();
    const int32_t status = QX_SearchAvailableCOMPorts(port, 0, this, &text);
    // The port object is freed whether or not the search succeeded.
    QX_FreeCOM(&port);
    if (status != QX_OK)
        return false;  // the previous list stays
    QStringList ports;
    // The list comes back in Windows-1251 and is converted before it is split into port names.
    SplitList(Q(Cp1251ToUtf8(std::string_view(buffer.data()))), ports);
    cbCOM->clear();
    cbCOM->addItems(ports);
    if (cbCOM->count() > 0)
        cbCOM->setCurrentIndex(0);
    return true;
}

void TfrmSettings::ShowAccessLevel()
{
    const uint8_t level = link_.State().AccessLevel;
    // A name shows only while the ADC menu is visible and the level is 0 to 3.
    if (link_.AdcMenuVisible() && level < std::size(AccessLevelNames))
        edSet13->setText(QString::fromUtf8(AccessLevelNames[level]));
    else
        edSet13->setText(QString::fromUtf8("отсутствует"));
}

// The serial number and the two result fields are left as they are.
void TfrmSettings::ResetToDefaults()
{
    for (QLineEdit* e : {edSet01, edSet02, edSet03, edSet04, edSet05, edSet07, edSet09})
        e->clear();
    edSet16->setValue(0);
    edSet17->setValue(0);
    edSet18->setValue(0);
    seAddr->setValue(1);
    seTempCorrect->setValue(5);
    // If the box was ticked, this fires toggled and leads to SetAutoSaveMode(1).
    ChBxRezSave1->setChecked(false);
    seRezSave->setValue(1);
    cbPressure->setCurrentIndex(0);
    link_.State().set.AdditionalInfo.clear();
    if (cbCOM->count() > 0)
        cbCOM->setCurrentIndex(0);
    cbBaudRate->setCurrentIndex(DefaultBaudItem);
}

void TfrmSettings::SetConnectionEnabled(bool enabled) { gbConnection->setEnabled(enabled); }

void TfrmSettings::SetServicesEnabled(bool enabled)
{
    btnSetCheckTie->setEnabled(enabled);
    btnSetInitialize->setEnabled(enabled);
}

// Mode 1 is no autosave, 2 is every N minutes, and 3 is continuous. For example, mode 2 ticks box
// 1, unticks box 2 and enables the spin.
void TfrmSettings::SetAutoSaveMode(int mode)
{
    // The boxes' handlers run when code sets them; the mode asked for is the one
    // that stands at the end.
    settingMode_ = true;
    // The toggled handlers still run: ChBxRezSaveClick returns early, but box 1's lambda still
    // calls Change.
    ChBxRezSave1->setChecked(mode == 2);
    ChBxRezSave2->setChecked(mode == 3);
    seRezSave->setEnabled(mode == 2);
    settingMode_ = false;
}

// ---- handlers ------------------------------------------------------------------------

void TfrmSettings::Change()
{
    // Every path that marks the project from this page goes through this gate.
    if (Allowed(link_.State(), Command::EditSettingsPage))
        link_.SetProjectModified();
}

void TfrmSettings::ChBxRezSaveClick(QCheckBox* sender)
{
    // Stops the recursion that SetAutoSaveMode's own setChecked calls would start.
    if (settingMode_)
        return;
    // Ticking one box selects its mode and unticks the other; unticking it falls back to mode 1.
    if (sender == ChBxRezSave1)
        SetAutoSaveMode(ChBxRezSave1->isChecked() ? 2 : 1);
    else if (sender == ChBxRezSave2)
        SetAutoSaveMode(ChBxRezSave2->isChecked() ? 3 : 1);
}

bool TfrmSettings::ServicesRunning() const
{
    // A missing thread object counts as not running. A finished one stays until the next start
    // replaces it.
    return (CheckTieThread && CheckTieThread->isRunning()) ||
           (InitializeThread && InitializeThread->isRunning());
}

void TfrmSettings::WaitForServices()
{
    // The services only post their results: they are joined with no event loop
    // running (the page may be going with its window), and their results shown.
    JoinWorker(CheckTieThread.get(), this);
    JoinWorker(InitializeThread.get(), this);
}

bool TfrmSettings::BeginService(DeviceConnection& connection)
{
    // A second press, or a press queued before the first one disabled the buttons,
    // finds the instrument taken and starts nothing. A thread whose results are in
    // but that has not yet returned still owns its thread object.
    AppState& state = link_.State();
    // The same check runs in StartInitialize; here it also covers the check button.
    if (!Allowed(state, Command::Services) || ServicesRunning())
        return false;
    // If another holder has the instrument, the claim comes back empty and nothing is started. The
    // claim lasts until EndService.
    service_ = state.instrument.Claim(InstrumentOwner::Holder::Service);
    if (!service_)
        return false;
    // The connection is read only after the claim succeeds, from the state as it stands at the
    // press.
    connection = ReadDeviceConnection(state);
    // The start button, the connection group and the services follow the owner.
    link_.UpdateStatus();
    return true;
}

void TfrmSettings::EndService()
{
    // Released before UpdateStatus, so the status update sees the instrument free.
    service_.Release();
    link_.UpdateStatus();
}

void TfrmSettings::btnSetCheckTieClick()
{
    DeviceConnection connection;
    if (!BeginService(connection))
        return;
    // The previous result is cleared so a stale "Ok" does not stay. make_unique replaces a
    // finished thread object; ServicesRunning has ruled out a running one.
    edSet10->clear();
    CheckTieThread = std::make_unique<ThreadCheckTie>(*this, link_.State().Device, connection);
    CheckTieThread->start();
}

bool TfrmSettings::StartInitialize()
{
    DeviceConnection connection;
    // Checked before the message, so a refused press shows nothing. BeginService can still fail on
    // the claim after the message is shown.
    if (!Allowed(link_.State(), Command::Services) || ServicesRunning())
        return false;
    link_.ShowMessage(QString::fromUtf8("Производится инициализация прибора..."));
    if (!BeginService(connection))
        return false;
    edSet11->clear();
    InitializeThread = std::make_unique<ThreadInitialize>(*this, link_.State().Device, connection);
    InitializeThread->start();
    return true;
}

void TfrmSettings::btnSetInitializeClick() { StartInitialize(); }

// Runs from the posted call; EndService must follow on both outcomes, or the instrument stays
// claimed.
void TfrmSettings::CheckTieDone(int32_t status)
{
    if (status == StatusOk)
        SetResultText(edSet10, "Ok", OkColor);
    else
        SetResultText(edSet10, QString::fromUtf8("Ошибка:") + StatusText(status), ErrorColor);
    EndService();
}

void TfrmSettings::InitializeDone(int32_t status, long double serialNumber)
{
    if (status == StatusOk) {
        link_.ShowMessage(QString::fromUtf8("Инициализация успешно завершена"));
        // A successful initialisation is recorded in the shared state.
        link_.State().DeviceInitialized = 1;
        SetResultText(edSet11, "Ok", OkColor);
        // The same text goes to edSet09, and its textChanged marks the project.
        edSet15->setText(GeneralText(serialNumber));
        edSet09->setText(edSet15->text());  // marks the project through its change
    } else {
        SetResultText(edSet11, QString::fromUtf8("Ошибка:") + StatusText(status), ErrorColor);
        // Only the serial field is cleared; edSet09 keeps its last number.
        edSet15->clear();
        link_.ShowMessage(QString::fromUtf8("Ошибка инициализации: ") + StatusText(status));
    }
    EndService();
}

void TfrmSettings::edSet12ButtonClick() { link_.OpenProject(); }

void TfrmSettings::edSet13ButtonClick()
{
    if (!Allowed(link_.State(), Command::ChooseAccess))
        return;
    // The dialog gets a callback so the access field updates while the dialog is open.
    TfrmAccess dialog(link_, [this] { ShowAccessLevel(); }, this);
    dialog.exec();
}

void TfrmSettings::edSet141ButtonClick()
{
    if (!Allowed(link_.State(), Command::ChooseLogFile))
        return;
    const QFileInfo current(edSet14->text());
    QString folder = current.absolutePath();
    // An empty field or a missing folder starts the prompt in the Documents folder.
    if (edSet14->text().isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString chosen = link_.State().prompts->SaveFileName(
        this, QString::fromUtf8("Файл результатов"), folder,
        QtFileFilter(QString::fromUtf8("Текстовый файл (*.txt)|*.txt")), "txt");
    if (chosen.isEmpty())
        return;
    // Made absolute before the comparison; choosing the current file again changes nothing and
    // does not mark the project.
    const QString name = QFileInfo(chosen).absoluteFilePath();
    if (name == edSet14->text())
        return;
    edSet14->setText(name);
    Change();  // the log file is stored with the project
}

void TfrmSettings::btnInfoClick()
{
    if (!Allowed(link_.State(), Command::EditInfo))
        return;
    QString& info = link_.State().set.AdditionalInfo;
    const QString before = info;
    // The dialog edits the text through a reference; the copy taken before it opens tells whether
    // anything changed.
    auto* dialog = new TfrmSetInfo(info, this);  // frees itself when closed
    dialog->exec();
    if (info != before)
        Change();
}

}  // namespace kord4

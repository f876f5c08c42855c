/*
 * The current-cable dialog of the calibration frame. It lists the cables named in the state's
 * CableItems and fills their stored values in a reading job. It calibrates the chosen cable
 * against a reference resistor and stores the result under the cable's key in a writing job. It
 * deletes a cable from the grid's popup menu when no channel or thermometer uses it. Grid row r,
 * cb1 entry r-1 and CableNumbers[r-1] name the same cable, and FormShow and N1Click keep the three
 * aligned. Closing reloads the cables and refreshes every place that shows them.
 */
#include "fcalibk_u.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "app_state.h"
#include "chan_u.h"
#include "data_u.h"
#include "fcable_add_u.h"
#include "grid.h"
#include "inifile.h"
#include "keep_rule.h"
#include "main_link.h"
#include "reading_window_u.h"
#include "term_u.h"

namespace kord4 {

const char* const TfrmCalibK::WrittenText = "Параметр успешно сохранен   ";
const char* const TfrmCalibK::NotWrittenText = "Параметр не сохранен, ошибка!   ";
const char* const TfrmCalibK::ReadingText = "Чтение параметров из файла...   ";
const char* const TfrmCalibK::ReadText = "Чтение параметров завершено   ";
const char* const TfrmCalibK::ReadFailedText = "Чтение параметров прервано, ошибка!   ";
const char* const TfrmCalibK::DeletedText = "Параметр удален   ";
const char* const TfrmCalibK::NotDeletedText = "Параметр не удален, ошибка!   ";
const char* const TfrmCalibK::InUseText = "Параметр не удален: кабель используется   ";

namespace {

// Turns the UTF-8 literals of this file into Qt strings.
QString U(const char* text) { return QString::fromUtf8(text); }

// Passed to the frame as adcIndex.
constexpr int AdcIndexCable = 2;  // CalibAdcCfg element of this dialog
constexpr int ColumnValue = 1;
constexpr const char* CableComboPrefix = "Токовый кабель № ";
constexpr const char* CableRowPrefix = "№ ";

}  // namespace

// True when a channel that measures through a cable names this number, either in its own cable
// field or in its channel-table cell, or when a unified thermometer names it.
bool CableInUse(const AppState& state, const QString& number)
{
    // The channel table's cable cell shows the number after CablePrefix.
    const QString entry = QString::fromUtf8(CablePrefix) + number;
    for (const auto& chan : state.ChanList) {
        const TTerm* term = chan->BoundThermometer();
        // A bound thermometer decides by its kind; a channel without one counts when its own kind
        // is 6.
        const bool throughCable = term != nullptr ? term->kind == TermUnified : chan->kind == 6;
        if (!throughCable)
            continue;
        // The table may show a choice its channel has not read yet.
        if (chan->cable == number ||
            (state.asgChan != nullptr && state.asgChan->text(chan->number, ColCable) == entry))
            return true;
    }
    for (const auto& term : state.TermList)
        if (term->kind == TermUnified && term->cable == number)
            return true;
    return false;
}

// ---- the dialog ---------------------------------------------------------------------

TfrmCalibK::TfrmCalibK(MainLink& link, QWidget* parent)
    : TfrmCalibFrame(link, AdcIndexCable,
                     {"токового кабеля", "Калибровка токового кабеля...   ", "currentcalibration",
                      "Настройка АЦП термопреобразователя сопротивления"},
                     parent)
{
    // BuildControls makes cb2 and cb3 before they become the frame's choosers, and FormCreate
    // fills them afterwards.
    BuildControls();
    resistorChoice = cb3;
    currentChoice = cb2;
    FormCreate();
}

TfrmCalibK::~TfrmCalibK() { FormDestroy(); }

void TfrmCalibK::FormDestroy()
{
    // No job may still post notices once the cable numbers are gone.
    WaitForJob();
    CableNumbers.clear();
}

void TfrmCalibK::BuildControls()
{
    setWindowTitle(U("Калибровка токовых кабелей"));
    cb2 = new QComboBox(this);
    cb3 = new QComboBox(this);
    btnNew = new QPushButton(U("Новый токовый кабель"), this);
    btnNew->setAutoDefault(false);

    auto* inputs = new QFormLayout;
    inputs->addRow(U("Токовый кабель"), cb1);
    inputs->addRow(U("Канал подключения токового кабеля"), spin1);
    inputs->addRow(U("Опорное сопротивление"), cb3);
    inputs->addRow(U("Величина измерительного тока"), cb2);
    inputs->addRow(U("Количество усреднений при калибровке"), spin2);
    BuildFrame(inputs, U("Результат, Ом"), btnNew);
    asgCalib->setText(0, 0, U("Токовый кабель"));
    asgCalib->setText(0, ColumnValue, U("Значение"));
    asgCalib->setColumnWidth(0, 120);
    asgCalib->setColumnWidth(ColumnValue, 100);
    FitGridWidth(true);
    cb1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cb1->setMinimumContentsLength(18);
    // Every cell of the grid is centred.
    asgCalib->getAlignment = [this](int row, int col) { return asgCalibGetAlignment(row, col); };

    PopupMenu = new QMenu(this);
    N1 = PopupMenu->addAction(QString());
    // Hidden until a right-click on a cable row offers it; the menu pops up only then.
    N1->setVisible(false);
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(asgCalib, &Grid::cellRightClick, this, [this](int row, int col, const QPoint& at) {
        asgCalibRightClickCell(row, col);
        if (N1->isVisible())
            PopupMenu->popup(at);
    });

    connect(btnNew, &QPushButton::clicked, this, [this] { BtnClick(btnNew); });
    // activated fires only on a user's choice, so code that sets cb1's index calls cb1Change
    // itself.
    connect(cb1, &QComboBox::activated, this, [this] { cb1Change(cb1); });
    for (QComboBox* cb : {cb2, cb3})
        connect(cb, &QComboBox::activated, this, [this, cb] { Changed(cb); });
    for (QSpinBox* spin : {spin1, spin2})
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { Changed(spin); });
    connect(edit2, &QLineEdit::textChanged, this, [this] { Changed(edit2); });
    resize(700, 340);
}

void TfrmCalibK::FormCreate()
{
    CableNumbers.clear();
    btnSetADC->setVisible(link_.AdcMenuVisible());
    const DataLists& l = State().lists;
    cb2->clear();
    cb2->addItems(l.CurrentItems);
    cb2->setCurrentIndex(0);
    cb3->clear();
    for (int i = 0; i < l.ResistorItems.size(); ++i)
        cb3->addItem(QString("№ %1 (%2)").arg(i + 1).arg(l.ResistorItems[i]));
    cb3->setCurrentIndex(0);
    AdcChanged = false;
    StateChanged = false;
}

void TfrmCalibK::FormShow()
{
    btnSetADC->setVisible(link_.AdcMenuVisible());
    SetStatus(QString());
    edit2->SetValue(0);

    const QStringList& cables = State().lists.CableItems;
    // Each CableItems entry starts with CablePrefix; the cable number is the rest.
    const int prefix = QString::fromUtf8(CablePrefix).size();
    CableNumbers.clear();
    for (const QString& item : cables)
        CableNumbers << item.mid(prefix);
    {
        GridUpdate update(asgCalib);
        // The grid always keeps at least one data row: 3 cables give 4 rows, no cable gives 2 rows
        // with an empty data row.
        asgCalib->setRowCount(1 + std::max<qsizetype>(1, CableNumbers.size()));
        for (int row = 1; row < asgCalib->rowCount(); ++row) {
            const bool cable = row - 1 < CableNumbers.size();
            asgCalib->setText(row, 0, cable ? U(CableRowPrefix) + CableNumbers[row - 1] : QString());
            asgCalib->setText(row, ColumnValue, QString());
        }
    }
    cb1->clear();
    for (const QString& number : CableNumbers)
        cb1->addItem(U(CableComboPrefix) + number);
    // Without cables, cb1 has no selection (-1).
    cb1->setCurrentIndex(cb1->count() > 0 ? 0 : -1);
    cb1Change(cb1);

    // Picks the saved cable and the saved average; a failure is only reported.
    if (!LoadState())
        SetStatus(U(LoadStateFailedText) + SettingsFileName + "   ");
    if (ShowAdcSettings() != StatusOk) {
        SetStatus(U(LoadAdcFailedText));
    } else {
        // Rewrites the dialog's section at close even when nothing changed.
        cb1Change(cb1);
        AdcChanged = false;
    }
    const QString fileName = State().SettingsPath();
    // The job gets copies, so it reads neither CableNumbers nor the settings while it runs.
    const QStringList numbers = CableNumbers;
    StartJob(CalibJob::Reading, [this, fileName, numbers] { ReadCableValues(fileName, numbers); });
}

void TfrmCalibK::BtnClick(QAbstractButton* sender)
{
    if (sender == btnNew) {
        // The add dialog is modal and is refused while a job runs.
        if (!JobRunning() && frmCableAdd != nullptr)
            frmCableAdd->exec();
        return;
    }
    TfrmCalibFrame::BtnClick(sender);
}

void TfrmCalibK::cb1Change(QObject*)
{
    ShowSelection();
    // A value shown for the newly chosen cable was not measured for it, so it cannot be written.
    edit2->setReadOnly(true);
    SetWritable(false);
    Changed(cb1);
}

void TfrmCalibK::Changed(QObject* sender)
{
    // The channel, resistor and current belong to the ADC configuration; the average and the
    // chosen cable belong to the dialog's own section; other senders change nothing.
    if (sender == cb3 || sender == spin1 || sender == cb2)
        AdcChanged = true;
    else if (sender == spin2 || sender == cb1)
        StateChanged = true;
}

Qt::Alignment TfrmCalibK::asgCalibGetAlignment(int, int) const { return Qt::AlignCenter; }

void TfrmCalibK::asgCalibRightClickCell(int row, int col)
{
    // A delete during a job would change the lists the job reads.
    const bool offer = !JobRunning() && row >= 1 && row < asgCalib->rowCount() && col >= 0 &&
                       col < asgCalib->columnCount() && !asgCalib->text(row, 0).isEmpty() &&
                       row - 1 < CableNumbers.size();
    // Only a data row with a number text inside CableNumbers is offered, so the empty placeholder
    // row gets no menu.
    N1->setVisible(offer);
    if (offer) {
        N1->setText(U("Удалить токовый кабель № ") + CableNumbers[row - 1]);
        // The action runs after the menu closes, so the row is kept until then.
        PopupCableRow = row;
    }
}

void TfrmCalibK::N1Click()
{
    const int row = PopupCableRow;
    // Checked again because a job may have started, or the list changed, while the menu was open.
    if (JobRunning() || row < 1 || row > CableNumbers.size())
        return;
    const QString number = CableNumbers[row - 1];
    // Its channels and thermometers would silently measure through another cable.
    if (CableInUse(State(), number)) {
        SetStatus(U(InUseText));
        return;
    }
    // The key is removed from the file first; the grid and the lists change only after that
    // succeeds.
    try {
        IniFile ini(State().SettingsPath().toStdString());
        ini.DeleteKey(CableSection, number.toStdString());
        ini.UpdateFile();
    } catch (const IniWriteError&) {
        SetStatus(U(NotDeletedText));
        return;
    }
    // For the last cable, row 1 is blanked rather than removed, which keeps the placeholder row
    // that FormShow makes.
    if (asgCalib->rowCount() == 2) {
        asgCalib->setText(1, 0, QString());
        asgCalib->setText(1, ColumnValue, QString());
    } else {
        asgCalib->removeRow(row);
    }
    // Row r holds index r-1: deleting row 3 removes cb1 entry 2 and CableNumbers[2].
    const int index = row - 1;
    cb1->removeItem(index);
    CableNumbers.removeAt(index);
    DataLists& l = State().lists;
    // Each state list is guarded separately, so a shorter list is left as it is.
    if (index < l.CableItems.size())
        l.CableItems.removeAt(index);
    if (index < l.CableTitleItems.size())
        l.CableTitleItems.removeAt(index);
    if (cb1->count() > 0)
        cb1->setCurrentIndex(0);
    cb1Change(cb1);
    SetStatus(U(DeletedText));
}

// ---- the frame's parts ----------------------------------------------------------------

QList<QWidget*> TfrmCalibK::JobInputs() const
{
    // btnSetADC and btnNew are disabled too, so neither the configuration nor the cable list
    // changes under a job.
    return {cb1, spin1, cb2, cb3, spin2, btnSetADC, btnNew};
}

int32_t TfrmCalibK::ReadReferences(const CalibInputs& in, CalibReferences& refs) const
{
    Real6 value{};
    const int32_t status =
        KORD_Device_GetCorrectParamValue(in.device, static_cast<uint8_t>(in.adc.choice), &value);
    refs.reference = FromReal6(value);
    return status;
}

long double TfrmCalibK::Result(const CalibInputs& in, const CalibReferences&, long double sum) const
{
    // The mean of the N addends, rounded to Real6: a sum of 30 with N = 3 gives 10. The references
    // are not used.
    return RoundToReal6(sum / in.average);
}

// Without a cable there is no key to store the value under.
bool TfrmCalibK::CanWrite() const { return cb1->count() > 0; }

void TfrmCalibK::StartWrite(long double value)
{
    const int index = cb1->currentIndex();
    // Without a selected cable, no job starts.
    if (index < 0 || index >= CableNumbers.size())
        return;
    const QString fileName = State().SettingsPath();
    // The number and the grid index are captured, so the job reads neither cb1 nor CableNumbers.
    const QString number = CableNumbers[index];
    StartJob(CalibJob::Writing, [this, fileName, number, index, value] {
        WriteCableValue(fileName, number, index, value);
    });
}

// ---- the settings file ------------------------------------------------------------------

void TfrmCalibK::WriteCableValue(const QString& fileName, const QString& number, int index,
                                 long double value)
{
    try {
        IniFile ini(fileName.toStdString());
        // The cable's number is the key, and the value is written as general text.
        ini.WriteString(CableSection, number.toStdString(), GeneralText(value).toStdString());
        ini.UpdateFile();
    } catch (const IniWriteError&) {
        // On failure only the status changes, and the grid keeps its old value.
        Say(U(NotWrittenText));
        return;
    }
    // The grid changes on the main thread, in row index + 1.
    OnMain([this, index, value] {
        SetStatus(U(WrittenText));
        asgCalib->setFloat(index + 1, ColumnValue, value);
    });
}

void TfrmCalibK::ReadCableValues(const QString& fileName, const QStringList& numbers)
{
    Say(U(ReadingText));
    // The file is read once; each value reaches the grid through its own notice.
    const IniFile ini(fileName.toStdString());
    if (ini.Unreadable()) {
        Say(U(ReadFailedText));
    } else {
        for (int i = 0; i < numbers.size(); ++i) {
            // A cable without a key shows 0.
            const long double value = ini.ReadFloat(CableSection, numbers[i].toStdString(), 0.0);
            OnMain([this, i, value] { asgCalib->setFloat(i + 1, ColumnValue, value); });
        }
        Say(U(ReadText));
    }
}

bool TfrmCalibK::SaveState()
{
    try {
        IniFile ini(State().SettingsPath().toStdString());
        // Only the two keys are written, and any other line of the section stays.
        RewriteSection(ini, CalibCableSection, [&](IniFile& f) {
            f.WriteInteger(CalibCableSection, "CurrentCableActive", cb1->currentIndex());
            // The average is stored as a float; LoadState reads it back as one and ShowAverage
            // rounds it.
            f.WriteFloat(CalibCableSection, "Average", spin2->value());
        });
        ini.UpdateFile();
    } catch (const IniWriteError&) {
        return false;
    }
    // Cleared only after the file was written, so a failed save is tried again at the next close.
    StateChanged = false;
    return true;
}

bool TfrmCalibK::LoadState()
{
    const IniFile ini(State().SettingsPath().toStdString());
    if (ini.Unreadable())
        return false;
    int active = ini.ReadInteger(CalibCableSection, "CurrentCableActive", 0);
    // A saved index outside the list falls back to the first cable: a saved 5 with 3 cables
    // selects entry 0.
    if (active < 0 || active >= cb1->count())
        active = 0;
    // With no cables, cb1 keeps no selection.
    if (cb1->count() > 0)
        cb1->setCurrentIndex(active);
    ShowSelection();
    ShowAverage(ini.ReadFloat(CalibCableSection, "Average", 1.0));
    StateChanged = false;
    return true;
}

// ---- closing ------------------------------------------------------------------------

void TfrmCalibK::Closing()
{
    // Everything that lists or uses the cables follows what this dialog changed.
    AppState& state = State();
    // Rebuilds the state's cable lists from what this dialog wrote or deleted.
    LoadCurrentCables(state);
    if (QComboBox* cb02 = state.term.cb02) {
        // The blocker keeps the refill of the thermometer form's combo from firing its handlers.
        const QSignalBlocker quiet(cb02);
        cb02->clear();
        cb02->addItems(state.lists.CableTitleItems);
    }
    if (state.clbTerm != nullptr) {
        const int row = state.clbTerm->currentRow();
        // The thermometer selected in the list is shown again, so its cable choice reflects the
        // new list.
        if (row >= 0 && row < static_cast<int>(state.TermList.size()))
            state.TermList[static_cast<size_t>(row)]->ShowInForm();
    }
    for (const auto& chan : state.ChanList) {
        // Each channel takes its table choice and then shows itself again with the reloaded
        // cables.
        chan->ReadFromGrid();
        chan->ShowInGrid();
    }
}

}  // namespace kord4

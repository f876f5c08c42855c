/*
 * Holds the part the reference-resistor and reference-voltage self-calibration dialogs share, and
 * the resistor dialog itself. A dialog is built in two steps: its constructor calls
 * BuildReferenceControls, then FormCreate. FormShow loads the settings section, shows the ADC
 * settings, then starts a Reading job. On the job's thread, ReadReferenceParams reads each
 * instrument parameter and hands the value to the grid through OnMain. StartWrite starts a Writing
 * job, whose WriteReferenceParam stores one parameter and updates its row. ReadReferences and
 * Result give the frame what it needs to turn a measurement into a value referred to 20 °C, and
 * TfrmCalibR adds the external resistor, whose value may be typed in.
 */
#include "fcalibr_u.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "app_state.h"
#include "clock.h"
#include "data_u.h"
#include "grid.h"
#include "inifile.h"
#include "keep_rule.h"
#include "main_link.h"
#include "reading_window_u.h"
#include "status_text.h"
#include "text.h"

namespace kord4 {

const char* const TfrmCalibReference::ReadingText = "Чтение коэффициентов из прибора...   ";
const char* const TfrmCalibReference::ReadText = "Чтение коэффициентов завершено   ";
const char* const TfrmCalibReference::ReadFailedText = "Чтение коэффициентов прервано, ошибка: ";
const char* const TfrmCalibReference::WritingText = "Запись коэффициента в прибор...   ";
const char* const TfrmCalibReference::WrittenText = "Параметр успешно записан   ";
const char* const TfrmCalibReference::NotWrittenText = "Параметр не записан, ошибка: ";
const char* const TfrmCalibReference::NoExemplaryText =
    "Калибровка невозможна: не задано образцовое значение   ";

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The grid's value column; column 0 holds the row titles.
constexpr int ColumnValue = 1;
// The instrument keeps the temperature coefficient of reference parameter p
// (0..5) as parameter p + 9.
constexpr int CoefficientOffset = 9;
// Passed to the frame as this dialog's adcIndex.
constexpr int AdcIndexResistor = 0;

}  // namespace

// ---- the reference dialogs' common part ----------------------------------------------

TfrmCalibReference::TfrmCalibReference(MainLink& link, int adcIndex, const CalibTexts& texts,
                                       QWidget* parent, int firstParam, const char* section,
                                       const char* exemplaryKey)
    : TfrmCalibFrame(link, adcIndex, texts, parent),
      firstParam_(firstParam),
      section_(section),
      exemplaryKey_(exemplaryKey)
{
    // Made here, before any derived constructor runs, because BuildReferenceControls places edit1
    // in the form layout.
    edit1 = new CalibNumberEdit(this);
}

// The grid gets one title row plus one row per title. paramCount_ comes from choices, so the
// reading job reads choices.size() parameters from firstParam_ on. For the resistor dialog that is
// 4 choices, parameters 0..3, rows 1..4; for the voltage dialog it is 2 choices, parameters 4 and
// 5, rows 1 and 2.
void TfrmCalibReference::BuildReferenceControls(const QStringList& choices,
                                                const QStringList& rowTitles,
                                                const QString& choiceLabel,
                                                const QString& channelLabel,
                                                const QString& exemplaryLabel,
                                                const QString& resultLabel,
                                                const QString& gridTitle, bool withCurrent)
{
    cb1->addItems(choices);
    auto* inputs = new QFormLayout;
    inputs->addRow(choiceLabel, cb1);
    inputs->addRow(channelLabel, spin1);
    inputs->addRow(exemplaryLabel, edit1);
    // Only the resistor dialog asks for a current; a change of it counts as an ADC change in
    // Changed.
    if (withCurrent) {
        cb2 = new QComboBox(this);
        inputs->addRow(U("Величина измерительного тока"), cb2);
        connect(cb2, &QComboBox::activated, this, [this] { Changed(cb2); });
    }
    inputs->addRow(U("Количество усреднений при калибровке"), spin2);
    BuildFrame(inputs, resultLabel, nullptr);

    asgCalib->setRowCount(1 + static_cast<int>(rowTitles.size()));
    asgCalib->setText(0, 0, gridTitle);
    asgCalib->setText(0, ColumnValue, U("Значение"));
    for (int i = 0; i < rowTitles.size(); ++i)
        asgCalib->setText(i + 1, 0, rowTitles[i]);
    // Column 0 is as wide as the widest title, the header's included, plus a 16-pixel margin.
    int titleWidth = asgCalib->fontMetrics().horizontalAdvance(gridTitle);
    for (const QString& title : rowTitles)
        titleWidth = std::max(titleWidth, asgCalib->fontMetrics().horizontalAdvance(title));
    asgCalib->setColumnWidth(0, titleWidth + 16);
    asgCalib->setColumnWidth(ColumnValue, 100);
    FitGridWidth(false);
    asgCalib->getAlignment = [this](int row, int col) { return asgCalibGetAlignment(row, col); };
    paramCount_ = static_cast<int>(choices.size());

    // QComboBox::activated fires only on a user's choice, so the setCurrentIndex calls in
    // FormCreate and ShowAdcSettings do not mark anything changed.
    connect(cb1, &QComboBox::activated, this, [this] { cb1Change(cb1); });
    // valueChanged also fires when the code sets a value, which is why FormCreate, FormShow and
    // LoadState clear the flags after filling the controls.
    for (QSpinBox* spin : {spin1, spin2})
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { Changed(spin); });
    connect(edit1, &QLineEdit::textChanged, this, [this] { Changed(edit1); });
    connect(edit2, &QLineEdit::textChanged, this, [this] { Changed(edit2); });
}

// The flags are cleared last, so the setters above leave no pending change. cb2 is refilled from
// the state object's current list.
void TfrmCalibReference::FormCreate()
{
    SetStatus(QString());
    btnSetADC->setVisible(link_.AdcMenuVisible());
    cb1->setCurrentIndex(0);
    if (cb2 != nullptr) {
        cb2->clear();
        cb2->addItems(State().lists.CurrentItems);
        cb2->setCurrentIndex(0);
    }
    for (int row = 1; row < asgCalib->rowCount(); ++row)
        asgCalib->setFloat(row, ColumnValue, 0);
    ShowSelection();
    AdcChanged = false;
    StateChanged = false;
}

void TfrmCalibReference::FormShow()
{
    btnSetADC->setVisible(link_.AdcMenuVisible());
    SetStatus(QString());
    // The result starts at 0, and the value cells stay blank until the reading job fills them.
    edit2->SetValue(0);
    for (int row = 1; row < asgCalib->rowCount(); ++row)
        asgCalib->setText(row, ColumnValue, QString());
    if (!LoadState())
        SetStatus(U(LoadStateFailedText) + SettingsFileName + "   ");
    // When the ADC settings cannot be shown, cb1Change is not called and the status names the
    // failure. Otherwise AdcChanged is reset, because cb1Change sets it through Changed(cb1).
    if (ShowAdcSettings() != StatusOk) {
        SetStatus(U(LoadAdcFailedText));
    } else {
        cb1Change(cb1);
        AdcChanged = false;
    }
    // The handle and the connection are taken here, on the main thread, and captured by value, so
    // the worker does not read the state object.
    const DeviceHandle device = State().Device;
    const DeviceConnection connection = ReadDeviceConnection(State());
    StartJob(CalibJob::Reading,
             [this, device, connection] { ReadReferenceParams(device, connection); });
}

Qt::Alignment TfrmCalibReference::asgCalibGetAlignment(int row, int col) const
{
    return row >= 1 && col == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
}

// Choice, channel and current are ADC inputs and set AdcChanged. The exemplary value and the
// number of averages belong to the settings section that SaveState writes, so they set
// StateChanged. Any other sender sets neither flag.
void TfrmCalibReference::Changed(QObject* sender)
{
    if (sender == cb1 || sender == spin1 || (cb2 != nullptr && sender == cb2))
        AdcChanged = true;
    else if (sender == edit1 || sender == spin2)
        StateChanged = true;
}

// Rounded to Real6 precision, the form in which the instrument stores values.
long double TfrmCalibReference::ExemplaryValue() const { return RoundToReal6(edit1->Value()); }

QString TfrmCalibReference::CalibrationRefusal() const
{
    // Without an exemplary value the result would be 0 and could be written.
    return ExemplaryValue() > 0 ? QString() : U(NoExemplaryText);
}

// A failed temperature read returns before refs is touched. The coefficient is parameter
// ParamOf(choice) + 9: resistor entry 2 is parameter 2, so its coefficient is parameter 11;
// voltage entry 1 is parameter 5, so its coefficient is parameter 14. If the coefficient read
// fails, refs.coefficient stays 0, but the failing status is still returned.
int32_t TfrmCalibReference::ReadReferences(const CalibInputs& in, CalibReferences& refs) const
{
    Real6 value{};
    int32_t status = KORD_Device_GetTemperature(in.device, &value);
    if (status != StatusOk)
        return status;
    refs.reference = in.exemplary;
    refs.temperature = FromReal6(value);
    refs.coefficient = 0;
    // Cleared before reuse, so the coefficient read does not start from the temperature's value.
    value = Real6{};
    status = KORD_Device_GetParamValue(
        in.device, static_cast<uint8_t>(ParamOf(in.adc.choice) + CoefficientOffset), &value);
    if (status == StatusOk)
        refs.coefficient = FromReal6(value);
    return status;
}

// Nothing starts while cb1 has no selection. The parameter and the record are built on the main
// thread and captured by value for the worker.
void TfrmCalibReference::StartWrite(long double value)
{
    const int index = cb1->currentIndex();
    if (index < 0)
        return;
    ParamRecord record{};
    // The instrument keeps the date of its references' last write.
    record.Code = DaysSince1899(State().clock->Wall());
    record.Value = ToReal6(value);
    const DeviceHandle device = State().Device;
    const DeviceConnection connection = ReadDeviceConnection(State());
    const int param = ParamOf(index);
    StartJob(CalibJob::Writing, [this, device, connection, param, record] {
        WriteReferenceParam(device, connection, param, record);
    });
}

// Runs on the job's thread and stops at the first failing status. Rows read before the failure
// keep their values, and later rows stay blank as FormShow left them. Widgets are touched only
// inside OnMain.
void TfrmCalibReference::ReadReferenceParams(DeviceHandle device,
                                             const DeviceConnection& connection)
{
    Say(U(ReadingText));
    int32_t status = ApplyDeviceConnection(device, connection);
    for (int i = 0; status == StatusOk && i < paramCount_; ++i) {
        ParamRecord record{};
        status = KORD_Device_ReadParameter(device, static_cast<uint8_t>(ParamOf(i)), &record);
        if (status == StatusOk) {
            const long double value = FromReal6(record.Value);
            OnMain([this, i, value] { asgCalib->setFloat(i + 1, ColumnValue, value); });
        }
    }
    Say(status == StatusOk ? U(ReadText) : U(ReadFailedText) + StatusText(status) + "   ");
}

// The row follows from the parameter: voltage parameter 5 with firstParam_ 4 gives row 5 - 4 + 1 =
// 2. Both the grid and the status change only after a successful write.
void TfrmCalibReference::WriteReferenceParam(DeviceHandle device,
                                             const DeviceConnection& connection, int param,
                                             ParamRecord record)
{
    Say(U(WritingText));
    int32_t status = ApplyDeviceConnection(device, connection);
    if (status == StatusOk)
        status = KORD_Device_WriteParameter(device, static_cast<uint8_t>(param), record);
    if (status != StatusOk) {
        Say(U(NotWrittenText) + StatusText(status) + "   ");
        return;
    }
    // The library's table still holds the old value: the next calibration or run
    // initialises the instrument again and so reads the new one.
    State().DeviceInitialized = 0;
    const int row = param - firstParam_ + 1;
    const long double value = FromReal6(record.Value);
    OnMain([this, row, value] {
        asgCalib->setFloat(row, ColumnValue, value);
        SetStatus(U(WrittenText));
    });
}

// RewriteSection rewrites the section with the exemplary value and the number of averages. On an
// IniWriteError it returns false before StateChanged is cleared, so the change stays pending.
bool TfrmCalibReference::SaveState()
{
    try {
        IniFile ini(State().SettingsPath().toStdString());
        RewriteSection(ini, section_, [&](IniFile& f) {
            f.WriteFloat(section_, exemplaryKey_, static_cast<double>(edit1->Value()));
            f.WriteFloat(section_, "Average", spin2->value());
        });
        ini.UpdateFile();
    } catch (const IniWriteError&) {
        return false;
    }
    StateChanged = false;
    return true;
}

// An unreadable file returns false and leaves the controls as they were. Missing keys give an
// exemplary value of 0, which CalibrationRefusal refuses, and 1 average.
bool TfrmCalibReference::LoadState()
{
    const IniFile ini(State().SettingsPath().toStdString());
    if (ini.Unreadable())
        return false;
    edit1->SetValue(ini.ReadFloat(section_, exemplaryKey_, 0.0));
    ShowAverage(ini.ReadFloat(section_, "Average", 1.0));
    StateChanged = false;
    return true;
}

// ---- the reference-resistor dialog -----------------------------------------------------

TfrmCalibR::TfrmCalibR(MainLink& link, QWidget* parent)
    : TfrmCalibReference(link, AdcIndexResistor,
                         {"опорного сопротивления", "Калибровка сопротивления...   ",
                          "resistancecalibration",
                          "Настройка АЦП термопреобразователя сопротивления"},
                         parent, 0, CalibResistorSection, "ExemplaryResValue")
{
    setWindowTitle(U("Калибровка опорных сопротивлений"));
    // Indents the grid's row titles. firstParam 0 maps the four entries to parameters 0..3, and
    // true adds the current box.
    const QString blanks(14, ' ');
    BuildReferenceControls(
        {U("сопротивление №1 (15 Ом)"), U("сопротивление №2 (150 Ом)"),
         U("сопротивление №3 (1000 Ом)"), U("сопротивление №4 (внешнее)")},
        {blanks + U("№1 (15 Ом)"), blanks + U("№2 (150 Ом)"), blanks + U("№3 (1000 Ом)"),
         blanks + U("№4 (внешнее)")},
        U("Оп. сопротивление"), U("Канал подключения образц. сопротивления"),
        U("Значение образцового сопротивления, Ом"), U("Результат, Ом"),
        U("Опорное сопротивление"), true);
    btnClose->setText("Ok");
    resistorChoice = cb1;
    currentChoice = cb2;
    // Must come after BuildReferenceControls, because it fills cb2 and zeroes grid rows that exist
    // only once the controls are built.
    FormCreate();
    resize(760, 330);
}

// The workers' lambdas capture this, so the job is waited for before the object goes.
TfrmCalibR::~TfrmCalibR() { WaitForJob(); }

bool TfrmCalibR::ExternalSelected() const { return cb1->currentIndex() == ExternalResistor; }

void TfrmCalibR::ShowExternalValue()
{
    // Its row as read from the instrument; nothing read yet reads as 0, which
    // "Записать" refuses.
    long double value = 0;
    // The value comes from the grid row's text; the instrument is not read again.
    ParseStrictNumber(asgCalib->text(ExternalResistor + 1, ColumnValue).toStdString(), value);
    edit2->SetValue(value);
}

// Only the external resistor can be written outside a calibration, so every other choice turns
// writing off.
void TfrmCalibR::cb1Change(QObject*)
{
    ShowSelection();
    const bool external = ExternalSelected();
    // Whatever the result held (another resistor's result, 0 after showing) is no
    // value for the external resistor: it starts from its own stored value.
    if (external)
        ShowExternalValue();
    SetWritable(external);
    Changed(cb1);
}

// The current box is listed here as well, because only the resistor dialog has it.
QList<QWidget*> TfrmCalibR::JobInputs() const
{
    return {cb1, spin1, edit1, cb2, spin2, btnSetADC};
}

// Example: a sum of 1500.3 over 10 averages gives 150.03. At 25 °C with a coefficient of 0.001,
// that becomes 150.03 − 5 × 0.001 = 150.025, which is then rounded to Real6.
long double TfrmCalibR::Result(const CalibInputs& in, const CalibReferences& refs,
                               long double sum) const
{
    // Referred to 20 °C; the mean itself is not rounded first.
    return RoundToReal6(sum / in.average - (refs.temperature - 20) * refs.coefficient);
}

void TfrmCalibR::ShowOwnJobState()
{
    // The external resistor's value is typed, outside a job.
    edit2->setReadOnly(!(ExternalSelected() && !JobRunning()));
}

// The base runs first. After a Reading job the external resistor's field shows the value just
// read, and that value may be written.
void TfrmCalibR::AfterJob(CalibJob kind)
{
    TfrmCalibFrame::AfterJob(kind);
    // The external resistor's stored value, as just read, is what "Записать" stores.
    if (kind == CalibJob::Reading && ExternalSelected()) {
        ShowExternalValue();
        SetWritable(true);
    }
}

}  // namespace kord4

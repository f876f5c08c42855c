#include "thread_izm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <stdexcept>
#include <string>

#include "app_state.h"
#include "call_and_wait.h"
#include "chan_u.h"
#include "clock.h"
#include "grid.h"
#include "inifile.h"
#include "log_u.h"
#include "reading_window_u.h"
#include "reason.h"
#include "settings_sections.h"
#include "status_text.h"
#include "term_u.h"
#include "text.h"

namespace kord4 {

const char* const ThreadIzm::PreparingText = "Идет подготовка к измерению...";
const char* const ThreadIzm::MeasuringText = "Идет измерение";
const char* const ThreadIzm::EndingText = "Завершение измерения...";
const char* const ThreadIzm::StoppedText = "Измерение завершено";
const char* const ThreadIzm::FailedText = "Измерение прервано, ошибка: ";
const char* const ThreadIzm::ImpossibleReadingText = "показание вне диапазона измерений прибора";
const char* const ThreadIzm::RetriedText = ". Повторено после искаженных ответов прибора - ";

namespace {

// A pass that measured no row waits this long before the next, rather than
// spinning through the table.
constexpr unsigned long EmptyPassPauseMs = 50;

// Further exchanges after a reply that failed its checksum, or a reading the
// instrument cannot give.
constexpr int CorruptReadingRetries = 2;

// The steps of a run, as its end on an error names them.
constexpr const char* StepConnection = "при установке связи";
constexpr const char* StepInitialisation = "при чтении параметров прибора";
constexpr const char* StepCorrection = "при коррекции по температуре прибора";
constexpr const char* StepConfiguration = "при настройке АЦП";
constexpr const char* StepMeasurement = "при измерении";

// The instrument's measuring ranges, each widened at its ends by the instrument's
// limit of absolute error there (its table of error limits: 0…1500 Ω ± 0.03 Ω,
// −300…300 mV ± (5·10⁻⁴·|U| + 2 µV), 0…30 mA ± (10⁻⁴·I + 1 µA)). A current is the
// voltage across its shunt on the bipolar voltage input, so it may read up to 30 mA
// either way: a current output wired the other way round reads negative (the
// inverted schemes exist for it). An EMF is checked with its cold junction's few
// millivolts added, which no thermocouple brings near the ends.
struct InstrumentRange {
    long double low, high;
};
constexpr InstrumentRange ResistanceRange{0 - 0.03L, 1500 + 0.03L};
constexpr InstrumentRange VoltageRange{-300 - 0.152L, 300 + 0.152L};
constexpr InstrumentRange CurrentRange{-30 - 0.004L, 30 + 0.004L};

QByteArray Cp1251Of(const QString& text)
{
    const std::string bytes = Utf8ToCp1251(text.toStdString());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool Checked(const QAbstractButton* box) { return box != nullptr && box->isChecked(); }

// A control the run reads that no page registered: the run ends and names it,
// rather than measure with values nobody chose.
template <class Control>
Control* Bound(Control* control, const char* name)
{
    if (control == nullptr)
        throw std::logic_error(std::string("не подключен элемент ") + name);
    return control;
}

// A range text comes from the channel table or a project's channel record: read
// as every number of a file is, as the protocols read it too.
bool RangeNumber(const QString& text, long double& value)
{
    return ParseRecordReal(text.toStdString(), value);
}

}  // namespace

// ---- connection ---------------------------------------------------------------------

DeviceConnection ReadDeviceConnection(const AppState& state)
{
    DeviceConnection c;
    if (state.set.cbCOM != nullptr)
        c.port = state.set.cbCOM->currentText();
    if (state.set.cbBaudRate != nullptr)
        c.baud = state.set.cbBaudRate->currentText();
    if (state.set.seAddr != nullptr)
        c.address = state.set.seAddr->value();
    return c;
}

bool BaudRateOf(const QString& text, uint16_t& baud)
{
    long long value = 0;
    if (!ParseRecordInt(text.toStdString(), value) || value < 0 || value > 0xFFFF)
        return false;
    baud = static_cast<uint16_t>(value);
    return true;
}

int32_t ApplyDeviceConnection(DeviceHandle device, const DeviceConnection& connection)
{
    const QByteArray port = Cp1251Of(connection.port);
    int32_t status = KORD_Device_SetCOMN(device, port.constData());
    if (status != 0)
        return status;
    uint16_t baud = 0;
    if (!BaudRateOf(connection.baud, baud))
        return StatusBadArgument;
    status = KORD_Device_SetBaudRate(device, baud);
    if (status != 0)
        return status;
    return KORD_Device_SetNumber(device, static_cast<uint8_t>(connection.address));
}

int32_t ApplyDeviceConnection(AppState& state)
{
    return ApplyDeviceConnection(state.Device, ReadDeviceConnection(state));
}

void IdleMeasurement(DeviceHandle device)
{
    AdcCfgHandle cfg = KORD_ADCCfg_Create();
    KORD_ADCCfg_SetPack(cfg, DefaultAdcPack);
    Real6 value{};
    Real6 temperature{};
    const Real6 zero = ToReal6(0);
    KORD_Device_GetMeasureValue(device, cfg, 2, 1, zero, zero, zero, nullptr, -1, &value,
                                &temperature);
    KORD_ADCCfg_Free(&cfg);
}

bool ReadingInInstrumentRange(uint8_t scheme, long double value)
{
    if (value == NoValue)
        return true;
    InstrumentRange range{};
    switch (scheme) {
    case 1: case 2: case 3: case 8:
        range = ResistanceRange;
        break;
    case 4: case 5: case 9: case 7: case 13:
        range = VoltageRange;
        break;
    case 6: case 10: case 12:
        range = CurrentRange;
        break;
    default:
        return true;  // a scheme the library does not define gives no value
    }
    return range.low <= value && value <= range.high;
}

// ---- scheme, code, coefficients -------------------------------------------------------

TermSnapshot TermSnapshot::Of(const TTerm& term)
{
    TermSnapshot s;
    s.name = term.name;
    s.kind = term.kind;
    s.method = term.method;
    s.tcType = term.tcType;
    s.coldJunction = term.coldJunction;
    s.polynomial = term.polynomial;
    s.deviation = term.deviation;
    s.threePoints = term.threePoints;
    s.unified = term.UnifiedCoefficients();
    s.table = term.table;
    return s;
}

namespace {

// Individual characteristics of reference thermometers (the library's codes).
constexpr uint8_t CodeResistancePolynomial = 36;
constexpr uint8_t CodeDeviationFunction = 37;
constexpr uint8_t CodeThermocouplePolynomial = 38;
constexpr uint8_t CodeCompensatedPolynomial = 39;  // + the thermocouple type
constexpr uint8_t CodeThreePoints = 51;
constexpr uint8_t CodeCompensatedThreePoints = 52;
constexpr uint8_t CodeCompensatedTable = 54;
// The thermocouple type (position in the thermocouple list) whose cold junction
// codes 52 and 54 add, and whose sensitivities code 54 holds: ПП(S).
constexpr uint8_t TypeSThermocouple = 6;
constexpr uint8_t CodeUnifiedLine = 56;

// Schemes of the reference kinds and the inverted current and voltage.
constexpr uint8_t SchemeInvertedCurrent = 12;
constexpr uint8_t SchemeInvertedVoltage = 13;

template <size_t N>
std::vector<long double> Coefficients(const std::array<long double, N>& values)
{
    return std::vector<long double>(values.begin(), values.end());
}

}  // namespace

MeasureSetup SchemeAndCode(const ChanSnapshot& chan, const TermSnapshot* term, bool complFunc,
                           bool invert)
{
    MeasureSetup s;
    if (chan.kind >= 1 && chan.kind <= 7) {
        s.ok = true;
        s.scheme = chan.kind;
        if (complFunc && invert) {
            if (chan.kind == 6)
                s.scheme = SchemeInvertedCurrent;
            else if (chan.kind == 7)
                s.scheme = SchemeInvertedVoltage;
        }
        s.code = CharacteristicCode(chan.kind, chan.nsh);
        return s;
    }
    if (chan.kind != 0 || term == nullptr)
        return s;

    s.ok = true;
    switch (term->kind) {
    case TermResistance:
        s.scheme = TermResistance;
        if (term->method == MethodPolynomial) {
            s.coeffs = Coefficients(term->polynomial);
            s.code = CodeResistancePolynomial;
        } else if (term->method == MethodDeviation) {
            s.coeffs = Coefficients(term->deviation);
            s.code = CodeDeviationFunction;
        }
        // Three points and table: the value is measured, the library converts none.
        break;
    case TermThermocouple:
        s.scheme = TermThermocouple;
        if (term->method == MethodPolynomial) {
            s.coeffs = Coefficients(term->polynomial);
            if (!term->coldJunction)
                s.code = CodeThermocouplePolynomial;
            else if (term->tcType < ThermocoupleNshNames.size())
                s.code = static_cast<uint8_t>(CodeCompensatedPolynomial + term->tcType);
        } else if (term->method == MethodThreePoints || term->method == MethodTable) {
            // Codes 52 and 54 add the type S cold junction (54 reads type S
            // sensitivities too): a compensated reference of another type is
            // measured as its EMF with its own type's junction added (its
            // compensated-polynomial code with no polynomial, which converts to no
            // temperature) rather than read tens of degrees off. Without
            // compensation three points or a table are read as three points, which
            // take no type's data.
            const bool threePoints = term->method == MethodThreePoints;
            if (!term->coldJunction) {
                s.coeffs = threePoints ? Coefficients(term->threePoints) : Coefficients(term->table);
                s.code = CodeThreePoints;
            } else if (term->tcType == TypeSThermocouple) {
                s.coeffs = threePoints ? Coefficients(term->threePoints) : Coefficients(term->table);
                s.code = threePoints ? CodeCompensatedThreePoints : CodeCompensatedTable;
            } else if (term->tcType < ThermocoupleNshNames.size()) {
                s.code = static_cast<uint8_t>(CodeCompensatedPolynomial + term->tcType);
            }
        }
        break;
    case TermUnified:
        s.scheme = TermUnified;
        s.coeffs = Coefficients(term->unified);
        s.code = CodeUnifiedLine;
        break;
    default:
        s.ok = false;
        break;
    }
    return s;
}

// ---- row order ----------------------------------------------------------------------------

bool NextRow(RowWalk& walk, int mode, int referenceRow, int rowCount)
{
    const bool backward = mode == ModeThermocouple && walk.backward;
    const int step = backward ? -1 : 1;
    if (walk.row == referenceRow)
        walk.row = backward ? rowCount - 1 : 1;
    else
        walk.row += step;
    if (referenceRow != 0 && walk.row == referenceRow)
        walk.row += step;
    if (walk.row > 0 && walk.row < rowCount)
        return false;
    if (mode == ModeThermocouple) {
        if (referenceRow != 0)
            walk.row = referenceRow;
        else
            walk.row = walk.row <= 0 ? 1 : rowCount - 1;
        walk.backward = !walk.backward;
    } else {
        walk.row = referenceRow != 0 ? referenceRow : 1;
    }
    return true;
}

// ---- the run ---------------------------------------------------------------------------------

struct ThreadIzm::StepParams {
    std::vector<uint8_t> ticked;  // by row; row 0 is the header
    int rowCount = 0;
    int n = 2;
    bool averaging = false;
    long double driftLimit = 0;
    int settleMinutes = 1;
    bool invert = false;
    bool logEvery = false;
    int logMinutes = 1;
    bool logContinuous = false;
    bool logNamed = false;
    int correctMinutes = 5;
};

ThreadIzm::ThreadIzm(AppState& state) : state_(state) {}

ThreadIzm::~ThreadIzm()
{
    if (isRunning())
        StopAndWait();
    wait();
}

bool ThreadIzm::Start()
{
    if (started_)
        return false;
    // The instrument is taken from the moment the run is started, not at the
    // worker's first update: a service or a press already queued finds it in use.
    // The start itself ("Выкл.", the button back on) is shown by that first update,
    // so a double click on "Вкл." does not reach the button as a stop.
    claim_ = state_.instrument.Claim(InstrumentOwner::Holder::Starting);
    if (!claim_)
        return false;
    started_ = true;
    TakeSnapshot();
    // From the press on a recorded point carries only this run's readings: no
    // reference yet, and no channel read until the run has read it.
    state_.TermEx = TTermEx{};
    read_.assign(state_.ChanList.size(), 0);
    state_.UpdateStatus();
    start(QThread::HighPriority);
    return true;
}

void ThreadIzm::StopAndWait()
{
    StopFlag = 1;
    // Inside one of this run's updates the worker waits for us: it sees the flag
    // as soon as the update returns.
    if (inUpdate_)
        return;
    WaitForWorker(this);
}

template <class F>
void ThreadIzm::Sync(F&& f)
{
    std::exception_ptr error;
    const bool ran = CallAndWait(this, [&] {
        inUpdate_ = true;
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
        inUpdate_ = false;
    });
    // No window took the update (the program ending): the run cannot go on unseen.
    if (!ran)
        throw std::runtime_error("окно не приняло обновление");
    if (error)
        std::rethrow_exception(error);
}

void ThreadIzm::TakeSnapshot()
{
    AppState& s = state_;
    // The editor's last changes reach the selected thermometer, and through it the
    // channels bound to it, before the channels are read.
    if (s.clbTerm != nullptr) {
        const int current = s.clbTerm->currentRow();
        if (current >= 0 && current < static_cast<int>(s.TermList.size()))
            s.TermList[current]->ReadFromForm();
    }
    for (const auto& ch : s.ChanList) {
        ch->ReadFromGrid();
        ch->window.count = 0;
        ch->window.stableCount = 0;
    }

    connection_ = ReadDeviceConnection(s);
    mode_ = Checked(s.izm.rb03) ? ModeThermocouple
            : Checked(s.izm.rb02) ? ModeResistance
                                  : ModeSurvey;
    complFunc_ = s.ComplFunc;

    terms_.clear();
    for (const auto& t : s.TermList)
        terms_.push_back(TermSnapshot::Of(*t));
    chans_.clear();
    for (const auto& ch : s.ChanList) {
        ChanSnapshot c;
        c.number = ch->number;
        c.kind = ch->kind;
        c.nsh = ch->nsh;
        // An empty range reads as 0 to 1; a channel takes these texts when it is
        // measured (KeepRangeTexts), the others stay as they are.
        c.tMin = ch->tMin.isEmpty() ? QStringLiteral("0") : ch->tMin;
        c.tMax = ch->tMax.isEmpty() ? QStringLiteral("1") : ch->tMax;
        c.cable = ch->cable;
        const int bound = ch->BoundTerm();
        c.term = bound < static_cast<int>(terms_.size()) ? bound : -1;
        c.adcCfg = ch->adcCfg;
        chans_.push_back(c);
    }

    // The shunts of the current cables; a missing settings file gives none. A value
    // that is no number reads as 0, which the library refuses to divide by: such a
    // cable never measures.
    cables_.clear();
    const IniFile ini(s.SettingsPath().toStdString());
    for (const auto& [key, value] : ini.ReadSectionValuesOnce(CableSection)) {
        CableValue c;
        c.key = QString::fromStdString(key);
        if (!ParseRecordReal(ini.ReadString(CableSection, key, ""), c.value))
            c.value = 0;
        cables_.push_back(c);
    }
}

long double ThreadIzm::ShuntOf(const QString& cable) const
{
    for (const CableValue& c : cables_)
        if (QString::compare(c.key, cable, Qt::CaseInsensitive) == 0)
            return c.value;
    return 0;
}

QString ThreadIzm::Failed(const QString& what, const char* step, int row) const
{
    QString text = QString::fromUtf8(FailedText) + what + ' ' + QString::fromUtf8(step);
    if (row > 0)
        text += QStringLiteral(" (канал %1)").arg(row, 2, 10, QChar('0'));
    return text;
}

QString ThreadIzm::Failed(int32_t status, const char* step, int row) const
{
    return Failed(StatusText(status), step, row);
}

QString ThreadIzm::RowSuffix() const
{
    return measuringRow_ > 0 ? ' ' + QString::fromUtf8(StepMeasurement) +
                                   QStringLiteral(" (канал %1)").arg(measuringRow_, 2, 10, QChar('0'))
                             : QString();
}

template <class F>
int32_t ThreadIzm::Retrying(F&& exchange)
{
    for (int attempt = 0;; ++attempt) {
        const int32_t status = exchange();
        if (status != StatusChecksumError || attempt == CorruptReadingRetries)
            return status;
        ++retries_;
    }
}

void ThreadIzm::run()
{
    QString message;
    try {
        message = Execute();
    } catch (const std::exception& e) {
        // In Russian as every failure is told; the system's or a library's own words
        // go to standard error.
        message = QString::fromUtf8(FailedText) + QString::fromStdString(ExceptionReason(e)) + RowSuffix();
    } catch (...) {
        message = QString::fromUtf8(FailedText).trimmed() + RowSuffix();
    }
    // A run on a noisy line tells how much it absorbed, however it ended.
    if (retries_ > 0)
        message += QString::fromUtf8(RetriedText) + QString::number(retries_);
    // Every way out ends here, so that the page never stays in the running state.
    if (measured_) {
        try {
            Sync([this] { ShowMessage(QString::fromUtf8(EndingText)); });
        } catch (...) {
        }
        IdleMeasurement(state_.Device);
    }
    try {
        Sync([&] { ShowMessage(message); });
    } catch (...) {
    }
    try {
        Sync([this] { ShowStop(); });
    } catch (...) {
    }
}

QString ThreadIzm::Execute()
{
    const QString stopped = QString::fromUtf8(StoppedText);
    Sync([this] { ShowStart(); });
    tracker_ = TTermEx{};
    const DeviceHandle device = state_.Device;
    const Clock& clock = *state_.clock;

    int32_t status = ApplyDeviceConnection(device, connection_);
    if (status != 0)
        return Failed(status, StepConnection);
    if (StopFlag)
        return stopped;

    // The library reads each parameter again after a corrupted reply.
    if (state_.DeviceInitialized == 0) {
        status = KORD_Device_Initialize(device);
        if (status != 0)
            return Failed(status, StepInitialisation);
        state_.DeviceInitialized = 1;
        if (StopFlag)
            return stopped;
    }

    status = Retrying([device] { return KORD_Device_Correction(device); });
    if (status != 0)
        return Failed(status, StepCorrection);
    if (StopFlag)
        return stopped;
    double lastCorrection = clock.Now();

    // ConfigureADC looks the bound thermometer up in the thermometer list, a
    // control: it runs on the main thread.
    for (size_t i = 0; i < state_.ChanList.size(); ++i) {
        Sync([&] { status = state_.ChanList[i]->ConfigureADC(); });
        if (status != 0)
            return Failed(status, StepConfiguration, state_.ChanList[i]->number);
        if (StopFlag)
            return stopped;
    }

    RowWalk walk;
    prevRow_ = 0;
    RefChanged = 1;
    runStart_ = clock.Now();
    double lastLog = runStart_;
    Sync([this] { ShowMessage(QString::fromUtf8(MeasuringText)); });

    StepParams params;
    bool passMeasured = false;
    while (!StopFlag) {
        Sync([&] { ReadStepParams(params); });

        if (params.logEvery && params.logNamed &&
            (clock.Now() - lastLog) * 1440 >= params.logMinutes) {
            Sync([this] { SaveLog(); });
            lastLog = clock.Now();
        }

        // A period of 0 corrects at every step.
        if ((clock.Now() - lastCorrection) * 1440 >= params.correctMinutes) {
            status = Retrying([device] { return KORD_Device_Correction(device); });
            if (status != 0)
                return Failed(status, StepCorrection);
            lastCorrection = clock.Now();
            if (StopFlag)
                return stopped;
        }

        // Cleared before the chooser is read, so a change made meanwhile is read
        // again at the next step.
        if (RefChanged.exchange(0) != 0) {
            Sync([this] { InitTracker(); });
            if (tracker_.referenceRow != 0)
                walk.row = tracker_.referenceRow;
        }

        const int row = walk.row;
        if (row >= 1 && row < params.rowCount && params.ticked[row]) {
            QString failure;
            Measure(row, params, failure);
            if (!failure.isEmpty())
                return failure;
            passMeasured = true;
        }

        if (NextRow(walk, mode_, tracker_.referenceRow, params.rowCount)) {
            if (params.logContinuous && params.logNamed) {
                Sync([this] { SaveLog(); });
                lastLog = clock.Now();
            }
            if (!passMeasured)
                QThread::msleep(EmptyPassPauseMs);
            passMeasured = false;
        }
    }
    return stopped;
}

void ThreadIzm::Measure(int row, const StepParams& params, QString& failure)
{
    const Clock& clock = *state_.clock;
    TChan& ch = *state_.ChanList[row - 1];
    const ChanSnapshot& snap = chans_[row - 1];

    curRow_ = row;
    measuringRow_ = row;
    Sync([this, row] {
        ShowCurrentRow();
        KeepRangeTexts(row);
    });
    prevRow_ = row;

    const TermSnapshot* term = snap.term >= 0 ? &terms_[snap.term] : nullptr;
    const MeasureSetup setup = SchemeAndCode(snap, term, complFunc_, params.invert);
    long double low = 0;
    long double high = 0;
    if (!setup.ok || !RangeNumber(snap.tMin, low) || !RangeNumber(snap.tMax, high)) {
        failure = Failed(StatusBadArgument, StepMeasurement, row);
        return;
    }
    const int32_t coeffsHigh = static_cast<int32_t>(setup.coeffs.size()) - 1;
    const long double* coeffs = setup.coeffs.empty() ? nullptr : setup.coeffs.data();

    Real6 value{};
    Real6 temperature{};
    // A reading that failed its checksum, or passed it with a value the instrument
    // cannot give (an error the byte sum misses), was changed on the line: the row
    // is measured again, twice at most, before the run ends with the error.
    bool impossible = false;
    const int32_t status = Retrying([&] {
        const int32_t s = KORD_Device_GetMeasureValue(
            state_.Device, snap.adcCfg, setup.scheme, setup.code, ToReal6(low), ToReal6(high),
            ToReal6(ShuntOf(snap.cable)), coeffs, coeffsHigh, &value, &temperature);
        impossible = s == 0 && !ReadingInInstrumentRange(setup.scheme, FromReal6(value));
        return impossible ? StatusChecksumError : s;
    });
    measured_ = true;
    if (impossible) {
        failure = Failed(QString::fromUtf8(ImpossibleReadingText), StepMeasurement, row);
        return;
    }
    if (status != 0) {
        failure = Failed(status, StepMeasurement, row);
        return;
    }
    readingTime_ = clock.Now();

    WindowStepInput in;
    in.n = params.n;
    in.averaging = params.averaging;
    in.driftLimit = params.driftLimit;
    in.settleMinutes = params.settleMinutes;
    in.mode = mode_;
    in.scheme = setup.scheme;
    in.code = setup.code;
    in.coeffs = coeffs;
    in.coeffsHigh = coeffsHigh;
    in.tMin = snap.tMin;
    in.tMax = snap.tMax;
    in.value = value;
    in.temperature = temperature;
    in.time = readingTime_;
    const WindowStepResult result = ReadingWindowStep(ch.window, in);

    if (row == tracker_.referenceRow)
        tracker_.AddSample(result.temperature, readingTime_);
    long double reference = NoValue;
    long double deviation = NoValue;
    tracker_.ReferenceAt(reference, deviation, result.temperature, readingTime_);

    readingValue_ = value;
    shownValue_ = result.shown;
    temperature_ = result.temperature;
    deviation_ = deviation;
    drift_ = result.drift;
    sd_ = result.sd;
    sdMean_ = result.sdMean;
    ready_ = result.ready;
    reference_ = reference;
    shownRow_ = row;
    referenceRowShown_ = row == tracker_.referenceRow;
    Sync([this, row] { Publish(row); });
    measuringRow_ = 0;
}

// ---- main thread ------------------------------------------------------------------------------

void ThreadIzm::ReadStepParams(StepParams& p) const
{
    const IzmControls& izm = state_.izm;
    const SettingsControls& set = state_.set;
    const Grid* grid = Bound(izm.asgIzm, "asgIzm");
    // The mode was taken at the start; the buttons it was taken from must exist.
    Bound(izm.rb02, "rb02");
    Bound(izm.rb03, "rb03");
    p.rowCount = grid->rowCount();
    p.ticked.assign(static_cast<size_t>(std::max(p.rowCount, 0)), 0);
    const int channels = static_cast<int>(state_.ChanList.size());
    for (int row = 1; row < p.rowCount && row <= channels; ++row)
        p.ticked[row] = RowTicked(grid, row) ? 1 : 0;
    p.n = Bound(izm.seIzm3, "seIzm3")->value();
    p.averaging = Bound(izm.chbxIzm1, "chbxIzm1")->isChecked();
    p.driftLimit = Bound(izm.seIzm1, "seIzm1")->value();
    p.settleMinutes = Bound(izm.seIzm2, "seIzm2")->value();
    p.invert = Bound(izm.chbxIzmInvert, "chbxIzmInvert")->isChecked();
    p.logEvery = Bound(set.ChBxRezSave1, "ChBxRezSave1")->isChecked();
    p.logMinutes = Bound(set.seRezSave, "seRezSave")->value();
    p.logContinuous = Bound(set.ChBxRezSave2, "ChBxRezSave2")->isChecked();
    p.logNamed = !RemoveBlanks(Bound(set.edSet14, "edSet14")->text()).isEmpty();
    p.correctMinutes = Bound(set.seTempCorrect, "seTempCorrect")->value();
}

void ThreadIzm::InitTracker()
{
    const ReferenceChoice chooser = ChosenReference(Bound(state_.izm.cbIzm1, "cbIzm1"));
    const long double manual = Bound(state_.izm.edIzm01_, "edIzm01_")->value();
    tracker_.Init(state_, chooser, manual, state_.clock->Now());
}

void ThreadIzm::Publish(int row)
{
    TChan& ch = *state_.ChanList[row - 1];
    // The reading was made: the channel's reference follows it even when the row
    // is no longer shown.
    ch.referenceTemperature = reference_;
    if (!RowTicked(state_.izm.asgIzm, row) || StopFlag)
        return;
    ShowValues();
    ch.value = FromReal6(shownValue_);
    ch.temperature = temperature_;
    ch.deviation = deviation_;
    ch.sdMean = sdMean_;
    if (static_cast<size_t>(row - 1) < read_.size())
        read_[static_cast<size_t>(row - 1)] = 1;
    if (tracker_.referenceRow == 0) {
        const long double manual =
            state_.izm.edIzm01_ != nullptr ? state_.izm.edIzm01_->value() : 0;
        tracker_.AddSample(manual, state_.clock->Now());
    }
    StoreTrackerCopy();
}

void ThreadIzm::StoreTrackerCopy() { state_.TermEx = tracker_; }

void ThreadIzm::KeepRangeTexts(int row)
{
    TChan& ch = *state_.ChanList[static_cast<size_t>(row - 1)];
    if (ch.tMin.isEmpty())
        ch.tMin = QStringLiteral("0");
    if (ch.tMax.isEmpty())
        ch.tMax = QStringLiteral("1");
}

bool ThreadIzm::HasReading(int channel) const
{
    return channel >= 1 && static_cast<size_t>(channel) <= read_.size() &&
           read_[static_cast<size_t>(channel - 1)] != 0;
}

void ThreadIzm::ShowMessage(const QString& text) { state_.ShowMessage(text); }

void ThreadIzm::ShowStart()
{
    IzmControls& izm = state_.izm;
    // From here the start button stops the run; the window's gate enables it, and
    // keeps the channel page's clear button and the other modes off, from the owner.
    claim_.Become(InstrumentOwner::Holder::Run);
    state_.UpdateStatus();
    if (izm.btnIzmGo != nullptr) {
        izm.btnIzmGo->setIcon(izm.ilIzmOnOff[1]);
        izm.btnIzmGo->setText(QStringLiteral("Выкл."));
    }
    if (izm.asgIzm != nullptr)
        for (int row = 1; row < izm.asgIzm->rowCount(); ++row)
            izm.asgIzm->clearCellImage(row, IzmColMarker);
    ShowMessage(QString::fromUtf8(PreparingText));
    state_.ClearSeries();
}

void ThreadIzm::ShowCurrentRow()
{
    Grid* grid = state_.izm.asgIzm;
    if (grid == nullptr)
        return;
    if (prevRow_ > 0 && prevRow_ < grid->rowCount())
        grid->clearCellImage(prevRow_, IzmColMarker);
    grid->setCellImage(curRow_, IzmColMarker, state_.izm.rowMarker);
}

void ThreadIzm::ShowValues()
{
    IzmControls& izm = state_.izm;
    Grid* grid = izm.asgIzm;
    const int row = shownRow_;
    const long double shown = FromReal6(shownValue_);
    const auto cell = [&](long double v) {
        return v == NoValue ? QStringLiteral("-") : grid->formatFloat(v);
    };
    grid->setText(row, IzmColValue, cell(shown));
    grid->setText(row, IzmColDeviation, cell(deviation_));
    grid->setText(row, IzmColSd, cell(sd_));
    grid->setText(row, IzmColDrift, cell(drift_));

    if (state_.ComplFunc && izm.largeValues) {
        LargeValueView* window = izm.largeValues(row);
        if (window != nullptr && window->IsShown()) {
            const int mode = window->DisplayMode();
            const int col = mode == 0 ? IzmColValue : mode == 1 ? IzmColDeviation
                                                  : mode == 2   ? IzmColDrift
                                                                : -1;
            if (col >= 0)
                window->SetValueText(grid->text(row, col));
        }
    }

    const double minutes = (readingTime_ - runStart_) * 1440;
    state_.AddGraphPoints(row, minutes, FromReal6(readingValue_) != NoValue ? shown : NoValue,
                          temperature_, deviation_, drift_);

    grid->setChecked(row, IzmColReady, ready_);
    if (referenceRowShown_ && izm.edIzm01 != nullptr)
        izm.edIzm01->setText(temperature_ == NoValue ? QStringLiteral("-")
                                                     : FixedText(temperature_, 5, 10));
}

void ThreadIzm::SaveLog()
{
    if (state_.set.edSet14 != nullptr)
        WriteMeasurementLog(state_, state_.set.edSet14->text());
}

void ThreadIzm::ShowStop()
{
    IzmControls& izm = state_.izm;
    for (const auto& ch : state_.ChanList)
        ch->window.Clear();
    if (izm.asgIzm != nullptr)
        for (int row = 1; row < izm.asgIzm->rowCount(); ++row) {
            izm.asgIzm->clearCellImage(row, IzmColMarker);
            // Ready only while a run decides it; the values stay for points and the log.
            if (izm.asgIzm->hasCheckBox(row, IzmColReady))
                izm.asgIzm->setChecked(row, IzmColReady, false);
        }
    claim_.Release();
    ended_ = true;
    StoreTrackerCopy();
    // The caption first: the status update enables the button as the start again.
    if (izm.btnIzmGo != nullptr) {
        izm.btnIzmGo->setIcon(izm.ilIzmOnOff[0]);
        izm.btnIzmGo->setText(QStringLiteral("Вкл."));
    }
    if (izm.runEnded)
        izm.runEnded();
    state_.UpdateStatus();
}

bool StartIzmThread(AppState& state)
{
    if (state.IzmThread != nullptr && !state.IzmThread->Ended())
        return false;
    if (state.instrument.Busy())
        return false;
    state.IzmThread.reset();
    state.IzmThread = std::make_unique<ThreadIzm>(state);
    return state.IzmThread->Start();
}

}  // namespace kord4

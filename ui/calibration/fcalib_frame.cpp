/*
 * A calibration dialog for one of the instrument's references: a worker thread configures the
 * instrument, measures a chosen number of times, adds up one addend per measurement and turns the
 * sum into a result, which the user can then write. CalibNumberEdit holds that result, and the
 * free ADC helpers copy the channel, resistor and current choices into every step of an ADC
 * configuration and back into the controls. CalibThread runs a job's procedure and then posts
 * JobEnded to the GUI thread. TfrmCalibFrame keeps jobState_ (the job kind, a stop request and
 * whether a write is allowed), holds a claim on the instrument while a job runs, redraws its
 * buttons from that state after each change, and refuses to close until the job is over.
 */
#include "fcalib_frame.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyle>
#include <QSpinBox>
#include <QComboBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app_state.h"
#include "call_and_wait.h"
#include "close_signals.h"
#include "data_u.h"
#include "grid.h"
#include "help.h"
#include "inifile.h"
#include "look_u.h"
#include "main_link.h"
#include "prompts.h"
#include "reading_window_u.h"
#include "status_text.h"
#include "text.h"

namespace kord4 {

// The status label is right-aligned, so these texts end in blanks to keep a gap at its edge;
// FailedText ends in ": " because the status text of the error is appended to it.
const char* const TfrmCalibFrame::PreparingText = "Подготовка к калибровке...   ";
const char* const TfrmCalibFrame::SuccessText = "Калибровка успешно завершена   ";
const char* const TfrmCalibFrame::FailedText = "Калибровка остановлена, ошибка: ";
const char* const TfrmCalibFrame::StoppedText = "Калибровка остановлена пользователем   ";
const char* const TfrmCalibFrame::DivisionText = "Калибровка остановлена, деление на 0   ";
const char* const TfrmCalibFrame::StoppingText = "Прерывание калибровки...   ";
const char* const TfrmCalibFrame::LoadStateFailedText = "Ошибка загрузки данных из ";
const char* const TfrmCalibFrame::LoadAdcFailedText = "Ошибка загрузки настроек АЦП   ";
const char* const TfrmCalibFrame::BadValueText = "Параметр не записан: недопустимое значение   ";
const char* const TfrmCalibFrame::InstrumentBusyText = "Прибор занят, дождитесь окончания обмена   ";
const char* const TfrmCalibFrame::QuestionCaption = "Запрос подтверждения";
const char* const TfrmCalibFrame::WarningCaption = "Внимание!";
const char* const TfrmCalibFrame::CalibratingWarning =
    "Выход невозможен. Дождитесь окончания калибровки.";
const char* const TfrmCalibFrame::ParamsWarning =
    "Выход невозможен. Дождитесь окончания чтения/записи коэффициентов.";

namespace {

// The literals in this file are UTF-8 source text, so they are converted explicitly rather than
// relying on the default QString conversion.
QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// ---- numbers ------------------------------------------------------------------------

int RoundHalfEven(long double value)
{
    // Rounds to the nearest whole number, ties to even: 2.5 gives floor 2 with rest .5, and 2 is
    // even, so 2; 3.5 gives 4; -2.5 gives floor -3 with rest .5, fmod(-3, 2) is -1, so -2.
    const long double down = std::floor(value);
    const long double rest = value - down;
    long double n = down;
    if (rest > 0.5L || (rest == 0.5L && std::fmod(down, 2.0L) != 0))
        n = down + 1;
    return static_cast<int>(n);
}

CalibNumberEdit::CalibNumberEdit(QWidget* parent) : QLineEdit(parent)
{
    // Digits with a sign and one decimal point, as the numeric edit takes them.
    static const QRegularExpression number(R"(^[+-]?\d{0,12}(\.\d*)?$)");
    // The validator is parented to the edit and is deleted with it; the pattern also lets through
    // "", "-" and ".", which Value reads as 0.
    setValidator(new QRegularExpressionValidator(number, this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetValue(0);
    // Left, the edit shows its number as it will be taken.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        const QString shown = ShownNumber(Value());
        if (shown != text())
            setText(shown);
    });
}

void CalibNumberEdit::SetValue(long double value) { setText(ShownNumber(value)); }

// Returns 0 for any text ParseStrictNumber rejects, including the partial inputs the validator
// allows.
long double CalibNumberEdit::Value() const
{
    long double v = 0;
    if (!ParseStrictNumber(text().trimmed().toStdString(), v))
        return 0;
    // The five decimals the edit shows, as a number.
    ParseStrictNumber(ShownNumber(v).toStdString(), v);
    return v;
}

// ---- ADC choices ------------------------------------------------------------------

namespace {

using StepSetter = int32_t (*)(AdcCfgHandle, const uint8_t*, int32_t);

// Writes the same value into every entry of the step buffer and hands it to one of the KORD_ADCCfg
// setters, so all steps of the configuration get one setting; the value is narrowed to a byte.
int32_t SetEveryStep(AdcCfgHandle cfg, StepSetter setter, int value)
{
    std::array<uint8_t, 6> steps;
    steps.fill(static_cast<uint8_t>(value));
    return setter(cfg, steps.data(), 5);
}

}  // namespace

int32_t ApplyChannel(AdcCfgHandle cfg, int channel)
{
    // The spin box counts channels from 1 and the configuration from 0: channel 3 is stored as 2.
    return SetEveryStep(cfg, KORD_ADCCfg_SetMeasureChannel, channel - 1);
}

int32_t ApplyResistanceChoice(AdcCfgHandle cfg, const AdcChoice& choice)
{
    // Stops at the first failing call, so the channel may already be changed when the resistor
    // fails.
    int32_t status = ApplyChannel(cfg, choice.channel);
    if (status == StatusOk)
        status = SetEveryStep(cfg, KORD_ADCCfg_SetSupportingResistor, choice.choice);
    if (status != StatusOk)
        return status;
    std::array<uint8_t, 6> steps{};
    if ((status = KORD_ADCCfg_GetValuePolarityCurrent(cfg, steps.data(), 5)) != StatusOk)
        return status;
    // Keeps each step's bits above the low three and puts the current index in the low three: 29
    // becomes 24 + 2 = 26 for current 2, matching the & 7 that ShowResistanceChoice reads back.
    for (uint8_t& v : steps)
        v = static_cast<uint8_t>(v / 8 * 8 + choice.current);
    return KORD_ADCCfg_SetValuePolarityCurrent(cfg, steps.data(), 5);
}

// The reverse of ApplyResistanceChoice, read from step 0 only; a control keeps its current setting
// when the stored value is out of its range.
int32_t ShowResistanceChoice(AdcCfgHandle cfg, QSpinBox* channel, QComboBox* resistor,
                             QComboBox* current)
{
    std::array<uint8_t, 6> steps{};
    int32_t status = KORD_ADCCfg_GetMeasureChannel(cfg, steps.data(), 5);
    if (status != StatusOk)
        return status;
    if (steps[0] + 1 >= 1 && steps[0] + 1 <= ChanCount)
        channel->setValue(steps[0] + 1);
    if ((status = KORD_ADCCfg_GetSupportingResistor(cfg, steps.data(), 5)) != StatusOk)
        return status;
    if (steps[0] < resistor->count())
        resistor->setCurrentIndex(steps[0]);
    if ((status = KORD_ADCCfg_GetValuePolarityCurrent(cfg, steps.data(), 5)) != StatusOk)
        return status;
    if ((steps[0] & 7) < current->count())
        current->setCurrentIndex(steps[0] & 7);
    return StatusOk;
}

// ---- the jobs -----------------------------------------------------------------------

CalibThread::CalibThread(TfrmCalibFrame& form, CalibJob kind, std::function<void()> procedure)
    : form_(form), kind_(kind), procedure_(std::move(procedure))
{
}

// Exceptions are swallowed so that JobEnded is posted on every path, even after a failed
// procedure.
void CalibThread::run()
{
    try {
        procedure_();
    } catch (...) {
        // The dialog must leave its busy state whatever happened inside the job.
    }
    // Copies are taken so that the posted lambda refers only to the dialog and a value; WaitForJob
    // may destroy this thread object before the lambda runs.
    TfrmCalibFrame& form = form_;
    const CalibJob kind = kind_;
    form.OnMain([&form, kind] { form.JobEnded(kind); });
}

// ---- the frame ----------------------------------------------------------------------

TfrmCalibFrame::TfrmCalibFrame(MainLink& link, int adcIndex, const CalibTexts& texts,
                               QWidget* parent)
    : QDialog(parent), link_(link), state_(link.State()), adcIndex_(adcIndex), texts_(texts)
{
    // The widgets are only created here, with the dialog as parent; BuildFrame places them,
    // together with the inputs it is given.
    cb1 = new QComboBox(this);
    spin1 = new QSpinBox(this);
    spin1->setRange(1, ChanCount);
    spin2 = new QSpinBox(this);
    // The number of measurements; RunCalibration uses it to divide 100 into progress steps.
    spin2->setRange(1, 100);
    pbCalib = new QProgressBar(this);
    pbCalib->setRange(0, 100);
    pbCalib->setValue(0);
    btnCalib = new QPushButton(U("Калибровать"), this);
    btnCancel = new QPushButton(U("Остановить"), this);
    btnWrite = new QPushButton(U("Записать"), this);
    edit2 = new CalibNumberEdit(this);
    edit2->setReadOnly(true);
    // Row 0 is a fixed header, so the entry at cb1 index i is shown in row i + 1.
    asgCalib = new Grid(1, 2, this);
    asgCalib->setFixedRows(1);
    asgCalib->setFloatFormat("%.5f");
    asgCalib->canEditCell = [](int, int) { return false; };
    asgCalib->verticalHeader()->hide();
    asgCalib->horizontalHeader()->hide();
    asgCalib->setSelectionMode(QAbstractItemView::NoSelection);
    btnSetADC = new QPushButton(U("Настройка АЦП"), this);
    btnClose = new QPushButton(U("Закрыть"), this);
    btnHelp = new QPushButton(U("Помощь"), this);
    spCalib = new QLabel(this);
    spCalib->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spCalib->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    pbCalib->hide();
    btnCancel->hide();
    btnWrite->setEnabled(false);
    // All buttons go through BtnClick; autoDefault is off so that Enter in an edit presses none of
    // them.
    for (QPushButton* b : {btnCalib, btnCancel, btnWrite, btnSetADC, btnClose, btnHelp}) {
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { BtnClick(b); });
    }
}

// The job's procedure captures this, so its thread is joined before the dialog's members go away.
TfrmCalibFrame::~TfrmCalibFrame() { WaitForJob(); }

AppState& TfrmCalibFrame::State() const { return state_; }

AdcCfgHandle TfrmCalibFrame::Cfg() const
{
    return State().CalibAdcCfg[static_cast<size_t>(adcIndex_)];
}

void TfrmCalibFrame::BuildFrame(QLayout* inputs, const QString& resultLabel, QWidget* belowGrid)
{
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(inputs);
    auto* calibRow = new QGridLayout;
    // "Калибровать" and "Остановить" share one place; exactly one of them shows.
    calibRow->addWidget(btnCalib, 0, 0);
    calibRow->addWidget(btnCancel, 0, 0);
    calibRow->addWidget(pbCalib, 0, 1);
    calibRow->setColumnStretch(1, 1);
    left->addLayout(calibRow);
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(new QLabel(resultLabel, this));
    resultRow->addWidget(edit2, 1);
    resultRow->addWidget(btnWrite);
    left->addLayout(resultRow);
    left->addStretch(1);
    body->addLayout(left, 1);
    body->addSpacing(8);

    auto* right = new QVBoxLayout;
    right->addWidget(asgCalib, 1);
    if (belowGrid != nullptr)
        right->addWidget(belowGrid);
    right->addStretch(0);
    body->addLayout(right, 0);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSetADC);
    buttons->addStretch(1);
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnClose);
    top->addLayout(buttons);
    top->addWidget(spCalib);
}

// For example, a read of 250.4 becomes 100 and 0.3 becomes 1 with the range 1..100 set in the
// constructor.
void TfrmCalibFrame::ShowAverage(double read)
{
    // Clamped before it is rounded: qRound of a number beyond an int is undefined.
    spin2->setValue(qRound(std::clamp(read, static_cast<double>(spin2->minimum()),
                                      static_cast<double>(spin2->maximum()))));
}

void TfrmCalibFrame::SetStatus(const QString& text) { spCalib->setText(text); }

void TfrmCalibFrame::ShowSelection()
{
    constexpr int valueColumn = 1;
    // With cb1 empty, its index is -1, so selected is 0, the header row: no row is bold and
    // nothing is scrolled to.
    const int selected = cb1->currentIndex() + 1;
    QFont normal = asgCalib->font();
    QFont bold = normal;
    bold.setBold(true);
    {
        GridUpdate update(asgCalib);
        for (int row = 1; row < asgCalib->rowCount(); ++row)
            asgCalib->setCellFont(row, valueColumn, row == selected ? bold : normal);
    }
    if (selected >= 1 && selected < asgCalib->rowCount())
        asgCalib->scrollToItem(asgCalib->item(selected, valueColumn));
}

void TfrmCalibFrame::FitGridWidth(bool scrolls)
{
    int width = 2 * asgCalib->frameWidth();
    for (int c = 0; c < asgCalib->columnCount(); ++c)
        width += asgCalib->columnWidth(c);
    asgCalib->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    asgCalib->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The vertical scroll bar's width is added so that it does not cover the last column.
    if (scrolls) {
        width += asgCalib->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, asgCalib);
    } else {
        // A table of fixed rows shows them all and no more.
        int height = 2 * asgCalib->frameWidth();
        for (int r = 0; r < asgCalib->rowCount(); ++r)
            height += asgCalib->rowHeight(r);
        asgCalib->setFixedHeight(height);
    }
    asgCalib->setFixedWidth(width);
}

// ---- buttons ------------------------------------------------------------------------

void TfrmCalibFrame::BtnClick(QAbstractButton* sender)
{
    if (sender == btnCalib)
        btnCalibClick();
    else if (sender == btnCancel)
        btnCancelClick();
    else if (sender == btnWrite)
        btnWriteClick();
    else if (sender == btnSetADC)
        btnSetADCClick();
    else if (sender == btnHelp)
        btnHelpClick();
    else if (sender == btnClose)
        close();
}

void TfrmCalibFrame::btnCalibClick()
{
    // Only one job runs at a time; a refusal from CalibrationRefusal is shown instead of asking
    // the question.
    if (JobRunning())
        return;
    const QString refusal = CalibrationRefusal();
    if (!refusal.isEmpty()) {
        SetStatus(refusal);
        return;
    }
    const auto answer = State().prompts->Ask(this, U(QuestionCaption),
                                             U("Начать калибровку ") + U(texts_.subject) + "?",
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    // The inputs are read on the GUI thread before the job starts, and the procedure keeps its own
    // copy of them.
    const CalibInputs in = TakeCalibInputs();
    StartJob(CalibJob::Calibration, [this, in] { RunCalibration(in); });
}

void TfrmCalibFrame::btnCancelClick()
{
    // Ignored when no calibration is running or a stop has already been asked for.
    if (jobState_.job != CalibJob::Calibration || jobState_.stopRequested)
        return;
    const auto answer = State().prompts->Ask(this, U(QuestionCaption),
                                             U("Прервать калибровку ") + U(texts_.subject) + "?",
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The calibration may have ended while the question was open.
    if (answer != QMessageBox::Yes || jobState_.job != CalibJob::Calibration)
        return;
    // The stop is cooperative: RunCalibration checks this flag before and after each measurement
    // and ends at the next of those checks.
    jobState_.stopRequested = true;
    ShowJobState();
    SetStatus(U(StoppingText));
}

void TfrmCalibFrame::btnWriteClick()
{
    if (JobRunning() || !CanWrite())
        return;
    // The value is rounded to Real6 before the check, so the value that is checked is the one that
    // is written; !(value > 0) also rejects NaN.
    const long double value = RoundToReal6(edit2->Value());
    // A reference or a cable of no resistance would make every later reading
    // through it wrong or undefined.
    if (!(value > 0)) {
        SetStatus(U(BadValueText));
        return;
    }
    StartWrite(value);
}

void TfrmCalibFrame::btnSetADCClick()
{
    if (JobRunning())
        return;
    // The current choices are written into the configuration first, so the ADC dialog opens on
    // what the controls show.
    ApplyAdcSettings();
    uint8_t changed = 0;
    const std::string caption = Utf8ToCp1251(texts_.adcCaption);
    // The caption is converted to CP1251 for the library's dialog.
    KORD_ADCCfg_ShowModal(Cfg(), caption.c_str(), State().AccessLevel, &changed);
    if (changed == 1) {
        // The controls follow the configuration; they and it agree, so the flag
        // stays as it was.
        const bool adcChanged = AdcChanged;
        ShowAdcSettings();
        AdcChanged = adcChanged;
    }
}

void TfrmCalibFrame::btnHelpClick()
{
    // The help window is created on first use, owned by the dialog, and reused afterwards.
    if (help_ == nullptr)
        help_ = new HelpWindow(State().programDir + "/help", this);
    help_->ShowTopic(QString::fromLatin1(texts_.helpTopic));
}

// ---- the job's state ----------------------------------------------------------------

void TfrmCalibFrame::ShowJobState()
{
    // Every control that depends on a job is set from jobState_ here; each change of jobState_ on
    // the GUI thread is followed by a call to this.
    const CalibJob job = jobState_.job;
    const bool idle = job == CalibJob::None;
    const bool calibrating = job == CalibJob::Calibration;
    for (QWidget* w : JobInputs())
        w->setEnabled(idle);
    // "Остановить" and the progress bar stand in place of "Калибровать" during a
    // calibration; reading or writing leaves it in place, disabled.
    btnCalib->setVisible(!calibrating);
    btnCalib->setEnabled(idle || calibrating);
    btnCancel->setVisible(calibrating);
    btnCancel->setEnabled(!jobState_.stopRequested);
    pbCalib->setVisible(calibrating);
    btnWrite->setEnabled(idle && jobState_.writable);
    ShowOwnJobState();
}

void TfrmCalibFrame::SetWritable(bool writable)
{
    jobState_.writable = writable;
    ShowJobState();
}

// ---- jobs ---------------------------------------------------------------------------

CalibInputs TfrmCalibFrame::TakeCalibInputs() const
{
    CalibInputs in;
    in.device = State().Device;
    in.cfg = Cfg();
    in.connection = ReadDeviceConnection(State());
    in.adc = ReadAdcChoice();
    in.average = spin2->value();
    in.exemplary = ExemplaryValue();
    return in;
}

bool TfrmCalibFrame::StartJob(CalibJob kind, std::function<void()> procedure)
{
    if (JobRunning())
        return false;
    // A run or a service of the main window never shares the line with a job.
    jobClaim_ = State().instrument.Claim(InstrumentOwner::Holder::Calibration);
    if (!jobClaim_) {
        SetStatus(U(InstrumentBusyText));
        return false;
    }
    // Joins the thread of an earlier job that has already ended, so the new one can take its
    // place.
    WaitForJob();
    thread_ = std::make_unique<CalibThread>(*this, kind, std::move(procedure));
    // The state is set before the thread starts, so the worker never sees a stop request left over
    // from a previous job.
    jobState_.job = kind;
    jobState_.stopRequested = false;
    // A calibration or a write replaces what "Записать" would store.
    if (kind != CalibJob::Reading)
        jobState_.writable = false;
    ShowJobState();
    thread_->start();
    return true;
}

void TfrmCalibFrame::AfterJob(CalibJob kind)
{
    // "Записать" again after a write.
    if (kind == CalibJob::Writing)
        jobState_.writable = CanWrite();
}

void TfrmCalibFrame::JobEnded(CalibJob kind)
{
    // The claim is released last, so the instrument stays held until the dialog shows it is idle
    // again.
    jobState_.job = CalibJob::None;
    jobState_.stopRequested = false;
    AfterJob(kind);
    ShowJobState();
    jobClaim_.Release();
}

void TfrmCalibFrame::WaitForJob()
{
    if (thread_ == nullptr)
        return;
    // A job only posts notices: it is joined with no event loop running, and what it
    // left is shown.
    JoinWorker(thread_.get(), this);
    thread_.reset();
}

void TfrmCalibFrame::StopJob()
{
    // Only a calibration can be stopped; a reading or a write runs to its end, and the GUI thread
    // blocks in the join until it does.
    if (jobState_.job == CalibJob::Calibration)
        jobState_.stopRequested = true;
    WaitForJob();
}

// The worker reaches widgets only through this, as Say and the progress updates do.
void TfrmCalibFrame::OnMain(std::function<void()> fn) { Notify(this, std::move(fn)); }

void TfrmCalibFrame::Say(const QString& text)
{
    OnMain([this, text] { SetStatus(text); });
}

int32_t TfrmCalibFrame::ApplyAdcSettings() { return ApplyAdcSettings(Cfg(), ReadAdcChoice()); }

AdcChoice TfrmCalibFrame::ReadAdcChoice() const
{
    return {spin1->value(), resistorChoice->currentIndex(), currentChoice->currentIndex()};
}

int32_t TfrmCalibFrame::ApplyAdcSettings(AdcCfgHandle cfg, const AdcChoice& choice) const
{
    return ApplyResistanceChoice(cfg, choice);
}

int32_t TfrmCalibFrame::ShowAdcSettings()
{
    return ShowResistanceChoice(Cfg(), spin1, resistorChoice, currentChoice);
}

bool TfrmCalibFrame::Addend(const CalibInputs&, const CalibReferences& refs, const StepValues& v,
                            long double& addend) const
{
    // The addend is reference·(v0 − v2)/(v1 − v3): with reference 100 and values 3, 2, 1, 1, d is
    // 1 and the addend is 200; when d is 0 the function returns false and the calibration ends
    // with DivisionByZero.
    const long double d = v[1] - v[3];
    if (d == 0)
        return false;
    addend = refs.reference * (v[0] - v[2]) / d;
    return true;
}

// ---- the calibration ------------------------------------------------------------------

void TfrmCalibFrame::RunCalibration(const CalibInputs& in)
{
    enum class End { Success, Error, Stopped, DivisionByZero };
    bool measured = false;
    int32_t status = StatusOk;
    long double result = 0;
    Say(U(PreparingText));

    // Each step stores its result in status, so an Error ending can report the call that failed.
    const auto procedure = [&]() -> End {
        if ((status = ApplyDeviceConnection(in.device, in.connection)) != StatusOk)
            return End::Error;
        // The instrument is initialized once, and the flag in the shared state records that it has
        // been.
        if (State().DeviceInitialized.load() == 0) {
            if ((status = KORD_Device_Initialize(in.device)) != StatusOk)
                return End::Error;
            State().DeviceInitialized = 1;
        }
        if ((status = ApplyAdcSettings(in.cfg, in.adc)) != StatusOk)
            return End::Error;
        if ((status = KORD_Device_Correction(in.device)) != StatusOk)
            return End::Error;
        CalibReferences refs;
        if ((status = ReadReferences(in, refs)) != StatusOk)
            return End::Error;

        long double sum = 0;
        // The progress added per measurement: 3 measurements give 100/3 = 33.333333, which rounds
        // to 33, so the bar reaches 99; 8 give 12.5, which rounds to the even 12.
        const int step = RoundHalfEven(RoundToReal6(100.0L / in.average));
        int percent = 0;
        Say(U(texts_.measuringText));
        for (int i = 0; i < in.average; ++i) {
            if (jobState_.stopRequested)
                return End::Stopped;
            std::array<Real6, 6> raw{};
            // measured is set before the status is checked, so a failed measurement still leads to
            // IdleMeasurement below.
            status = KORD_Device_Measure(in.device, in.cfg, raw.data(), 5);
            // The instrument has been configured for this measurement, answered or not.
            measured = true;
            if (status != StatusOk)
                return End::Error;
            StepValues v{};
            for (size_t k = 0; k < v.size(); ++k)
                v[k] = FromReal6(raw[k]);
            long double addend = 0;
            if (!Addend(in, refs, v, addend))
                return End::DivisionByZero;
            // The sum is rounded to Real6 after each addition, the precision the result is kept
            // in.
            sum = RoundToReal6(sum + addend);
            percent += step;
            // percent is copied into the lambda, because the loop goes on changing it before the
            // GUI thread runs the update.
            OnMain([this, percent] { pbCalib->setValue(std::min(percent, pbCalib->maximum())); });
            // A stop during the last measurement discards its result too.
            if (jobState_.stopRequested)
                return End::Stopped;
        }
        result = Result(in, refs, sum);
        return End::Success;
    };

    const End end = procedure();
    QString message;
    switch (end) {
    case End::Success:
        message = U(SuccessText);
        // The result is shown, and "Записать" is enabled again, only when the calibration
        // succeeded.
        OnMain([this, result] {
            pbCalib->setValue(0);
            edit2->SetValue(result);
            SetWritable(CanWrite());
        });
        break;
    case End::Error:
        message = U(FailedText) + StatusText(status) + "   ";
        break;
    case End::Stopped:
        message = U(StoppedText);
        break;
    case End::DivisionByZero:
        message = U(DivisionText);
        break;
    }
    // Every other ending leaves "Записать" disabled, and the result from a previous calibration
    // stays unwritable.
    if (end != End::Success)
        OnMain([this] { SetWritable(false); });
    // The instrument is left in its idle configuration after anything it was set up
    // to measure.
    if (measured)
        IdleMeasurement(in.device);
    // The stop request ends with the job (JobEnded).
    OnMain([this, message] {
        SetStatus(message);
        pbCalib->setValue(0);
    });
}

// ---- showing and closing ----------------------------------------------------------------

void TfrmCalibFrame::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show made by the program runs FormShow; a spontaneous show, such as restoring the
    // window from a minimized state, does not.
    if (!event->spontaneous())
        FormShow();
}

bool TfrmCalibFrame::FormCloseQuery()
{
    // The system asked the program to end (SIGTERM, SIGINT, SIGHUP): nobody may be
    // there to read the warning, so a calibration is stopped at its next stop point
    // and a parameter exchange finished, and the dialog closes.
    if (JobRunning() && TerminationRequested(parentWidget()))
        StopJob();
    if (JobRunning()) {
        State().prompts->Tell(this, U(WarningCaption),
                              U(jobState_.job == CalibJob::Calibration ? CalibratingWarning
                                                                       : ParamsWarning),
                              QMessageBox::Warning);
        return false;
    }
    // ADC choices not yet applied and a changed state are saved only once the dialog is allowed to
    // close.
    if (AdcChanged)
        ApplyAdcSettings();
    if (StateChanged)
        SaveState();
    Closing();
    return true;
}

void TfrmCalibFrame::done(int result)
{
    // Every way of closing that goes through done meets FormCloseQuery first; a refusal keeps the
    // dialog open.
    if (!FormCloseQuery())
        return;
    QDialog::done(result);
}

}  // namespace kord4

// The frame the three self-calibration dialogs share (current cables, reference
// resistors, reference voltages): the calibration procedure with its stop request,
// measured mark, Real6 arithmetic, progress, end texts and idle measurement; the
// jobs on worker threads of their own; the control toggles; the two change flags;
// and the close rules. Each dialog adds its controls, its references and its
// arithmetic through the hooks below.
//
// A job owns no widget. It starts from a snapshot the dialog takes on the main
// thread, and hands status texts, progress and results back as notices; the
// controls follow the job's state (CalibJobState), which changes on the main thread
// only. One job per dialog at a time: the next starts only after the last has ended
// and its thread has been joined, and the dialog refuses to close while one runs.
// A dialog is made as a CalibDialog, which stops and joins its job before any part
// of the dialog goes.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "instrument_owner.h"
#include "kord4.h"
#include "thread_izm.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QSpinBox;

namespace kord4 {

class AppState;
class Grid;
class HelpWindow;
class MainLink;
class TfrmCalibFrame;

// Half-way cases go to the even neighbour (12.5 gives 12).
int RoundHalfEven(long double value);

// The dialogs' numeric edit: its value is what its text shows, so a value typed
// with more decimals becomes the five-decimal number the edit shows once left.
class CalibNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CalibNumberEdit(QWidget* parent = nullptr);
    void SetValue(long double value);
    // The shown number; 0 for a text that is no number.
    long double Value() const;
};

enum class CalibJob { None, Calibration, Reading, Writing };

// What a dialog is doing, from which every control a job changes is set
// (TfrmCalibFrame::ShowJobState): the inputs are enabled only without a job,
// "Остановить" and the progress bar stand in place of "Калибровать" during a
// calibration, "Остановить" is disabled once a stop is asked, and "Записать" is
// enabled when there is something to store and no job runs.
struct CalibJobState {
    CalibJob job = CalibJob::None;
    // "Остановить" → Yes: the calibration polls it before and after each measurement.
    std::atomic<bool> stopRequested{false};
    // A result (or, for the external resistor, a value) that "Записать" may store.
    bool writable = false;
};

// What an ADC configuration takes from a dialog: the channel (1..16), the choice
// of cb1 or cb3 (reference resistor, or voltage) and the current (index in
// CurrentItems; unused by the voltage dialog).
struct AdcChoice {
    int channel = 1;
    int choice = 0;
    int current = 0;
};

// What a calibration reads of its dialog, taken on the main thread as it starts.
struct CalibInputs {
    DeviceHandle device = nullptr;
    AdcCfgHandle cfg = nullptr;
    DeviceConnection connection;  // the settings page's
    AdcChoice adc;
    int average = 1;            // N, the measurements averaged
    long double exemplary = 0;  // E, the exemplary value (Real6), where the dialog has one
};

// The instrument's values a calibration refers to.
struct CalibReferences {
    long double reference = 0;     // Ref, the corrected reference resistor (cables)
    long double temperature = 20;  // T, the internal temperature, °C
    long double coefficient = 0;   // k, the temperature coefficient, per °C
};

// The six step values of one measurement, V0..V5.
using StepValues = std::array<long double, 6>;

// The channel (1..16), reference resistor (0..3) and current (0..7) into every step
// of a resistance measurement's configuration; the current code takes bits 0..2,
// the polarity bits stay. The first non-zero status.
int32_t ApplyResistanceChoice(AdcCfgHandle cfg, const AdcChoice& choice);
// Step 0's channel, resistor and current into the controls where they name an
// entry; the first non-zero status.
int32_t ShowResistanceChoice(AdcCfgHandle cfg, QSpinBox* channel, QComboBox* resistor,
                             QComboBox* current);
// Every step's MeasureChannel := channel - 1.
int32_t ApplyChannel(AdcCfgHandle cfg, int channel);

// The texts by which a dialog names what it calibrates.
struct CalibTexts {
    const char* subject;        // "токового кабеля": "Начать калибровку …?", "Прервать калибровку …?"
    const char* measuringText;  // the status while measuring
    const char* helpTopic;
    const char* adcCaption;     // the ADC dialog's caption
};

// One job of a dialog (the calibration, reading or writing the stored values): it
// runs its procedure and ends through the dialog's end of job on the main thread,
// whatever the procedure did.
class CalibThread : public QThread {
    Q_OBJECT
public:
    CalibThread(TfrmCalibFrame& form, CalibJob kind, std::function<void()> procedure);
    CalibJob Kind() const { return kind_; }

protected:
    void run() override;

private:
    TfrmCalibFrame& form_;
    CalibJob kind_;
    std::function<void()> procedure_;
};

class TfrmCalibFrame : public QDialog {
    Q_OBJECT
public:
    // Dialog texts of the frame.
    static const char* const PreparingText;
    static const char* const SuccessText;
    static const char* const FailedText;  // + status + "   "
    static const char* const StoppedText;
    static const char* const DivisionText;
    static const char* const StoppingText;
    static const char* const LoadStateFailedText;  // + "kord4.ini" + "   "
    static const char* const LoadAdcFailedText;
    static const char* const BadValueText;
    static const char* const InstrumentBusyText;
    static const char* const QuestionCaption;
    static const char* const WarningCaption;
    static const char* const CalibratingWarning;
    static const char* const ParamsWarning;

    ~TfrmCalibFrame() override;

    // All buttons of the frame: "Калибровать", "Остановить", "Записать",
    // "Настройка АЦП", "Помощь" and the close button.
    virtual void BtnClick(QAbstractButton* sender);
    // False (after a warning) while a job runs; otherwise stores what changed and
    // lets the dialog close. Every way of closing passes here, Esc included.
    bool FormCloseQuery();
    // Sets every control a job changes from the job's state.
    void ShowJobState();
    const CalibJobState& JobState() const { return jobState_; }
    // Whether "Записать" may store what the dialog shows (it is enabled when no job runs).
    void SetWritable(bool writable);

    bool JobRunning() const { return jobState_.job != CalibJob::None; }
    // Waits until the last job's thread has ended, serving its calls meanwhile.
    void WaitForJob();
    // Asks a running calibration to stop and waits for the job's end.
    void StopJob();
    // The help window, once "Помощь" opened it.
    HelpWindow* Help() const { return help_; }

    // ---- for the jobs (worker thread) ----
    // Posts fn to run on the main thread, a notice the job does not wait for; fn
    // takes copies of what it shows.
    void OnMain(std::function<void()> fn);
    void Say(const QString& text);
    // The calibration procedure (on the calibration job's thread).
    void RunCalibration(const CalibInputs& in);

    // ---- controls every dialog has ----
    QComboBox* cb1 = nullptr;
    QSpinBox* spin1 = nullptr;  // channel 1..16
    QSpinBox* spin2 = nullptr;  // N, 1..100
    QProgressBar* pbCalib = nullptr;
    QPushButton* btnCalib = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnWrite = nullptr;
    CalibNumberEdit* edit2 = nullptr;  // the result
    Grid* asgCalib = nullptr;
    QPushButton* btnSetADC = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnHelp = nullptr;
    QLabel* spCalib = nullptr;  // the status pane

    // The channel, resistor, current or voltage choice is not yet in the ADC
    // configuration.
    bool AdcChanged = false;
    // The dialog's own settings section is to be rewritten at close.
    bool StateChanged = false;

protected:
    friend class CalibThread;

    // adcIndex: the dialog's element of CalibAdcCfg.
    TfrmCalibFrame(MainLink& link, int adcIndex, const CalibTexts& texts, QWidget* parent);

    // The state object, also for the jobs (its instrument flag is atomic).
    AppState& State() const;
    AdcCfgHandle Cfg() const;

    // ---- the dialog's parts of the frame ----
    // The inputs a job disables ("Калибровать" is added for reading and writing).
    virtual QList<QWidget*> JobInputs() const = 0;
    // The controls' choice for the configuration: by default a resistance
    // measurement's channel, reference resistor and current (resistorChoice,
    // currentChoice).
    virtual AdcChoice ReadAdcChoice() const;
    // The choice into the configuration's six steps; the first non-zero status. Any thread.
    virtual int32_t ApplyAdcSettings(AdcCfgHandle cfg, const AdcChoice& choice) const;
    // The configuration's step 0 (or 1) into the controls; the first non-zero status.
    virtual int32_t ShowAdcSettings();
    // The dialog's own section rewritten with its keys (RewriteSection: every other
    // line the section held stays); false when the settings file cannot be written.
    virtual bool SaveState() = 0;
    virtual bool LoadState() = 0;
    // The calibration's arithmetic, on the worker: the references after the
    // correction, one measurement's addend (false for a zero denominator), and the
    // result from the sum. The addend by default: the reference's value times
    // (V0 - V2) / (V1 - V3), a resistance against a resistance.
    virtual int32_t ReadReferences(const CalibInputs& in, CalibReferences& refs) const = 0;
    virtual bool Addend(const CalibInputs& in, const CalibReferences& refs, const StepValues& v,
                        long double& addend) const;
    virtual long double Result(const CalibInputs& in, const CalibReferences& refs,
                               long double sum) const = 0;
    // The exemplary value the calibration takes (Real6); 0 where there is none.
    virtual long double ExemplaryValue() const { return 0; }
    // Why "Калибровать" may not start (a status text), empty when it may.
    virtual QString CalibrationRefusal() const { return {}; }
    // Whether "Записать" may be enabled (after a calibration or a write).
    virtual bool CanWrite() const { return true; }
    // Starts the dialog's write job with the value (Real6, above 0).
    virtual void StartWrite(long double value) = 0;
    // The dialog's own controls that follow the job's state (part of ShowJobState).
    virtual void ShowOwnJobState() {}
    // What the dialog does when a job has ended, on the main thread, before the
    // controls show it.
    virtual void AfterJob(CalibJob kind);
    // After the flags' stores of a permitted close.
    virtual void Closing() {}
    virtual void FormShow() = 0;

    // The main thread's ApplyAdcSettings: the controls into the configuration.
    int32_t ApplyAdcSettings();
    CalibInputs TakeCalibInputs() const;
    // Starts a job that runs the procedure on its own thread; false (nothing
    // started) while one runs or the instrument is in use.
    bool StartJob(CalibJob kind, std::function<void()> procedure);

    // The number of averagings the settings file gave, rounded within spin2's range.
    void ShowAverage(double read);
    // Status pane text.
    void SetStatus(const QString& text);
    // The grid as wide as its columns (and a vertical scroll bar, when it may need one).
    void FitGridWidth(bool scrolls);
    // The value cell of cb1's entry (grid row entry + 1) bold, the others normal; the
    // row in view.
    void ShowSelection();
    // Lays out the frame's controls around the dialog's input rows: the inputs,
    // the calibration buttons and the result on the left, the grid (with the
    // widget beside it, if any) on the right, the buttons and the status below.
    void BuildFrame(QLayout* inputs, const QString& resultLabel, QWidget* belowGrid);

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    MainLink& link_;
    // The choosers of the default resistance choice (the dialog sets them).
    QComboBox* resistorChoice = nullptr;
    QComboBox* currentChoice = nullptr;

private:
    AppState& state_;
    void JobEnded(CalibJob kind);
    void btnCalibClick();
    void btnCancelClick();
    void btnWriteClick();
    void btnSetADCClick();
    void btnHelpClick();

    int adcIndex_;
    CalibTexts texts_;
    CalibJobState jobState_;
    std::unique_ptr<CalibThread> thread_;
    // The running job's hold on the instrument.
    InstrumentClaim jobClaim_;
    HelpWindow* help_ = nullptr;
};

// A dialog of the frame as the program makes it: its job is stopped and joined in
// the first destructor that runs, before any part of the dialog (its controls, its
// lists, the hooks the job calls) goes. The dialogs' constructors are protected, so
// no dialog is made without it.
template <class Dialog>
class CalibDialog final : public Dialog {
public:
    template <class... Args>
    explicit CalibDialog(Args&&... args) : Dialog(std::forward<Args>(args)...)
    {
    }
    ~CalibDialog() override { this->StopJob(); }
};

}  // namespace kord4

// The measurement run: connects and prepares the instrument, configures every
// channel, then measures the ticked rows of the measurement table one after
// another until it is told to stop, and hands every reading to the views.
//
// The worker owns no widget. What it needs of the model is copied on the main
// thread when the run starts, where the instrument is claimed too; what
// it re-reads on every step (ticks, parameters, log options) it reads through a
// blocking queued call at the top of the step; and the five view updates
// (ShowStart, ShowCurrentRow, ShowValues, SaveLog, ShowStop) run on the main thread
// while the worker waits. The channels' results and the
// copy of the reference tracker that a recorded point reads are written only
// there, so the main thread always sees one consistent set.
#pragma once

#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "data_u.h"
#include "instrument_owner.h"
#include "kord4.h"
#include "term_ex_u.h"

namespace kord4 {

class AppState;
class TChan;
class TTerm;

// ---- the instrument's connection -------------------------------------------------

// Port, baud rate and address as the settings page holds them.
struct DeviceConnection {
    QString port;
    QString baud;  // the text of cbBaudRate
    int address = 1;
};
// Reads cbCOM, cbBaudRate and seAddr (main thread).
DeviceConnection ReadDeviceConnection(const AppState& state);
// The baud rate the text names; false when it is no whole number of 16 bits.
bool BaudRateOf(const QString& text, uint16_t& baud);
// Sets port, baud rate and address one after the other, stopping at the first
// non-zero status; a baud text that is no number gives StatusBadArgument. Any thread.
int32_t ApplyDeviceConnection(DeviceHandle device, const DeviceConnection& connection);
// The same with the settings page's values (main thread).
int32_t ApplyDeviceConnection(AppState& state);

// The one measurement with the idle configuration (DefaultAdcPack) that leaves the
// instrument idle after a run or a calibration that measured; its status and
// results are of no interest.
void IdleMeasurement(DeviceHandle device);

// ---- scheme, characteristic code and coefficients ------------------------------------

// What the run needs of a reference thermometer, copied at its start.
struct TermSnapshot {
    QString name;
    uint8_t kind = 0;
    uint8_t method = 0;
    uint8_t tcType = 0;
    bool coldJunction = true;
    std::array<long double, 12> polynomial{};
    std::array<long double, 6> deviation{};
    std::array<long double, 6> threePoints{};
    std::array<long double, 4> unified{};  // the library's order: Imin, Imax, Tmin, Tmax
    std::array<long double, 15> table{};

    static TermSnapshot Of(const TTerm& term);
};

// What the run needs of a channel, copied at its start.
struct ChanSnapshot {
    uint8_t number = 0;
    uint8_t kind = 0;
    uint8_t nsh = NotSet;
    QString tMin;  // "0" and "1" in place of empty texts
    QString tMax;
    QString cable;
    int term = -1;  // the bound thermometer's index in TermList, -1 none
    AdcCfgHandle adcCfg = nullptr;
};

struct MeasureSetup {
    bool ok = false;  // false: the row names nothing that can be measured
    uint8_t scheme = 0;
    uint8_t code = 0;
    std::vector<long double> coeffs;
};

// The scheme, code and coefficients of one reading. A channel under test takes the
// code of its characteristic (CharacteristicCode). A channel of kind 0 needs its
// thermometer (term); a kind above 7 or a thermometer of no known kind gives
// ok == false.
MeasureSetup SchemeAndCode(const ChanSnapshot& chan, const TermSnapshot* term, bool complFunc,
                           bool invert);

// Whether a value a scheme returned lies within what the instrument can measure:
// 0…1500 Ω, −300…300 mV, 30 mA either way, each widened at its ends by the
// instrument's limit of error there. NoValue (no value) passes; anything else
// outside, or not a number, was changed on the line.
bool ReadingInInstrumentRange(uint8_t scheme, long double value);

// ---- the order of rows --------------------------------------------------------------

enum IzmMode { ModeSurvey = 0, ModeResistance = 1, ModeThermocouple = 2 };

struct RowWalk {
    int row = 1;
    bool backward = false;  // mode 2 walks back and forth
};

// Moves to the row after walk.row with the reference row R (0 = none) among
// rowCount rows (header included); true when a pass ended there. Modes 0 and 1
// measure R, the other rows forward, R again; mode 2 measures R, a forward pass,
// R, a backward pass, and so on.
bool NextRow(RowWalk& walk, int mode, int referenceRow, int rowCount);

// ---- the run ----------------------------------------------------------------------------

class ThreadIzm : public QThread {
    Q_OBJECT

public:
    // The run's texts in the message pane.
    static const char* const PreparingText;  // "Идет подготовка к измерению..."
    static const char* const MeasuringText;  // "Идет измерение"
    static const char* const EndingText;     // "Завершение измерения..."
    static const char* const StoppedText;    // "Измерение завершено"
    static const char* const FailedText;     // "Измерение прервано, ошибка: "
    // In place of a status when a reading lay outside the instrument's range three times.
    static const char* const ImpossibleReadingText;  // "показание вне диапазона измерений прибора"
    // Told after the end message when the run measured again after corrupted replies.
    static const char* const RetriedText;  // ". Повторено после искаженных ответов прибора - "

    explicit ThreadIzm(AppState& state);
    // Stops a running run and waits for its end (in an event loop).
    ~ThreadIzm() override;

    // Main thread: stores the thermometer editor into the selected thermometer,
    // re-reads the channels, takes the snapshot, claims the instrument and starts
    // the worker, whose first update shows the start. False when this object has
    // been started before or the instrument is in use.
    bool Start();
    // Asks the run to stop and waits for its end in an event loop, so that the
    // view updates the worker is waiting in still run. Main thread, never from
    // inside one of this run's updates.
    void StopAndWait();
    // ShowStop has run: the page shows "Вкл." again (main thread).
    bool Ended() const { return ended_; }
    // This run has stored a reading of the channel (1..16) since its start; a point
    // recorded from the press of "Вкл." on counts only such channels as measured
    // (main thread).
    bool HasReading(int channel) const;

    // Written by the main thread, polled by the worker.
    std::atomic<uint8_t> StopFlag{0};
    std::atomic<uint8_t> RefChanged{0};

protected:
    void run() override;

private:
    struct StepParams;
    struct CableValue {
        QString key;
        long double value = 0;
    };

    // The run's steps (worker).
    QString Execute();
    // The end on an error: what went wrong, the step it went wrong in and the row
    // (channel) that step was for, 0 for none.
    QString Failed(const QString& what, const char* step, int row = 0) const;
    QString Failed(int32_t status, const char* step, int row = 0) const;
    // " при измерении (канал NN)" while a row is being measured, else empty.
    QString RowSuffix() const;
    // Runs an exchange again after a reply that failed its checksum, twice at most,
    // counting the retries; returns the last status.
    template <class F>
    int32_t Retrying(F&& exchange);
    void Measure(int row, const StepParams& params, QString& failure);
    long double ShuntOf(const QString& cable) const;

    // Runs f on the main thread while the worker waits; what f throws there is
    // thrown again here.
    template <class F>
    void Sync(F&& f);

    // Main thread.
    void TakeSnapshot();
    void ReadStepParams(StepParams& params) const;
    void InitTracker();
    void Publish(int row);
    void StoreTrackerCopy();
    void KeepRangeTexts(int row);
    void ShowStart();
    void ShowCurrentRow();
    void ShowValues();
    void SaveLog();
    void ShowStop();
    void ShowMessage(const QString& text);

    AppState& state_;
    // The run's hold on the instrument, from Start to ShowStop.
    InstrumentClaim claim_;
    bool started_ = false;
    bool ended_ = false;
    bool inUpdate_ = false;
    bool measured_ = false;  // the run made a reading (worker)
    int measuringRow_ = 0;   // the row whose step is under way, 0 between steps (worker)
    int retries_ = 0;        // exchanges repeated after corrupted replies (worker)
    std::vector<uint8_t> read_;  // by channel: a reading stored by this run (main thread)

    // The snapshot, taken when the run starts.
    DeviceConnection connection_;
    int mode_ = ModeSurvey;
    bool complFunc_ = false;
    std::vector<ChanSnapshot> chans_;
    std::vector<TermSnapshot> terms_;
    std::vector<CableValue> cables_;

    // The reference tracker of this run; the main thread reads it only while the
    // worker waits in an update, and keeps a copy for the recording of points.
    TTermEx tracker_;

    // The run's fields that the view updates show.
    int prevRow_ = 0;
    int curRow_ = 0;
    int shownRow_ = 0;
    Real6 readingValue_{};
    Real6 shownValue_{};
    long double deviation_ = NoValue;
    long double drift_ = NoValue;
    long double temperature_ = NoValue;
    long double sd_ = NoValue;
    long double sdMean_ = NoValue;
    long double reference_ = NoValue;
    bool ready_ = false;
    double readingTime_ = 0;
    double runStart_ = 0;
    bool referenceRowShown_ = false;
};

// Starts a run for the state unless one is on or the instrument is in use: false
// then. The state keeps the run in IzmThread until the next start or the end of
// the program.
bool StartIzmThread(AppState& state);

}  // namespace kord4

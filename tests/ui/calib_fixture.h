// The self-calibration dialogs on the model's stand-ins against the instrument
// simulator on a pseudo-terminal: bare widgets for the settings page's connection
// (cbCOM holding the simulator's port), the main window as a recorder, a scripted
// operator, and the simulator answering each kind of measurement its own way:
//   - the internal-temperature block (three steps, all flags on): `temperatureSums`;
//   - the idle block (DefaultAdcPack): zeros;
//   - every other block (a calibration): the next list of `QueueSums`, else the
//     standing list of `SetSums`, by position in the block.
// The instrument's references: 15, 150, 1000 and 500 Ω, 30 and 300 mV, coefficients
// 0, serial number 4711, no internal temperature sensor (parameter 6 = 0, so the
// temperature is 20 °C without an exchange) unless a test gives it one.
#pragma once

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "clock.h"
#include "fcable_add_u.h"
#include "fcalib_frame.h"
#include "fcalibk_u.h"
#include "fcalibr_u.h"
#include "fcalibu_u.h"
#include "grid.h"
#include "inifile.h"
#include "instrument_sim.h"
#include "main_link_stub.h"
#include "model_fixture.h"
#include "run_fixture.h"
#include "scripted_prompts.h"
#include "settings_sections.h"

namespace kord4::test {

inline QString U8(const char* text) { return QString::fromUtf8(text); }

// Sums of the instrument's internal-temperature measurement that give 25 °C: with
// parameters 6 = 100, 7 = 1000, 8 = 2 and 15 = 1, V0/V1 = 212368753 / 2^30 gives
// x = 0.19778381364, Rt = 109.74477709 Ω, W = 1.0974477709 and t(W) = 25.0000003 °C.
inline const std::vector<int32_t> Sensor25C = {212368753, 1073741824, 0};

// The request is a measurement whose block has this many used steps (3 for the
// internal temperature, 6 for a calibration over a whole configuration, 1 idle).
inline bool IsMeasurement(std::span<const uint8_t> request, uint8_t steps)
{
    return request.size() > 9 && request[2] == 1 && request[9] == steps;
}
// The request reads parameter no (any parameter when no is -1).
inline bool IsParameterRead(std::span<const uint8_t> request, int no = -1)
{
    return request.size() > 3 && request[2] == 6 && (no < 0 || request[3] == no);
}

class CalibStandIns : public ModelStandIns {
public:
    CalibStandIns() : link(*state)
    {
        state->prompts = &prompts;
        state->programDir = QString(KORD4_BINARY_DIR) + "/ui";
        state->Device = KORD_Device_Create();
        MakeSettingsPage();

        sim.SetParameter(0, 0, 15.0L);
        sim.SetParameter(1, 0, 150.0L);
        sim.SetParameter(2, 0, 1000.0L);
        sim.SetParameter(3, 0, 500.0L);
        sim.SetParameter(4, 0, 30.0L);
        sim.SetParameter(5, 0, 300.0L);
        sim.SetParameter(17, 0, 4711);
        sim.SetSumFunction([this](int k, std::span<const uint8_t, 9> step) -> int32_t {
            std::unique_lock lock(mutex_);
            if (step[0] == 31 && step[1] == 27)  // the internal-temperature pack
                return k < static_cast<int>(temperatureSums.size())
                           ? temperatureSums[static_cast<size_t>(k)]
                           : 0;
            if (step[0] == 8 && step[5] == 5)  // the idle pack
                return 0;
            if (k == 0) {
                if (!queued_.empty()) {
                    current_ = queued_.front();
                    queued_.pop_front();
                } else {
                    current_ = standing_;
                }
            }
            const int32_t sum =
                k < static_cast<int>(current_.size()) ? current_[static_cast<size_t>(k)] : 0;
            lock.unlock();
            gate.Pass(k, step[2]);
            return sum;
        });
    }

    ~CalibStandIns() { gate.Release(); }

    // The sums of every calibration measurement from now on, V0..V5 at average 1.
    void SetSums(std::vector<int32_t> sums)
    {
        std::lock_guard lock(mutex_);
        standing_ = std::move(sums);
        queued_.clear();
    }
    // The sums of the next calibration measurement, before the standing ones.
    void QueueSums(std::vector<int32_t> sums)
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(sums));
    }
    // Gives the instrument its internal sensor reading 25 °C (parameters 6, 7, 8, 15).
    void SensorAt25C()
    {
        sim.SetParameter(6, 0, 100.0L);
        sim.SetParameter(7, 0, 1000.0L);
        sim.SetParameter(8, 0, 2.0L);
        sim.SetParameter(15, 0, 1.0L);
        std::lock_guard lock(mutex_);
        temperatureSums = Sensor25C;
    }
    void SetPort(const QString& port)
    {
        state->set.cbCOM->clear();
        state->set.cbCOM->addItem(port);
    }

    // The ADC blocks of the calibration measurements that reached the instrument.
    int CalibrationMeasurements() const
    {
        int n = 0;
        for (const auto& r : sim.Requests())
            n += IsMeasurement(r, 6);
        return n;
    }
    bool IdleMeasured() const
    {
        for (const auto& r : sim.Requests())
            if (std::vector<uint8_t>(r.begin() + 9, r.end()) == RunStandIns::IdleBlock())
                return true;
        return false;
    }
    bool Initialised() const
    {
        for (const auto& r : sim.Requests())
            if (IsParameterRead(r, 0))
                return true;
        return false;
    }
    // The settings file's bytes.
    QByteArray SettingsBytes() const
    {
        QFile f(state->SettingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteSettings(const QByteArray& bytes) const
    {
        QFile f(state->SettingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    ScriptedPrompts prompts;
    MainLinkStub link;
    MeasurementGate gate;
    std::vector<int32_t> temperatureSums;

private:
    void MakeSettingsPage()
    {
        SettingsControls& s = state->set;
        s.cbCOM = new QComboBox(host.get());
        s.cbCOM->addItem(QString::fromStdString(sim.PortName()));
        s.cbBaudRate = new QComboBox(host.get());
        s.cbBaudRate->addItems({"4800", "9600", "19200"});
        s.cbBaudRate->setCurrentIndex(1);
        s.seAddr = new QSpinBox(host.get());
        s.seAddr->setRange(0, 255);
        s.seAddr->setValue(1);
    }

    std::mutex mutex_;
    std::vector<int32_t> standing_;
    std::vector<int32_t> current_;
    std::deque<std::vector<int32_t>> queued_;

public:
    // Last, so it goes first: its thread calls the sum function above.
    sim::InstrumentSimulator sim;
};

// Keeps the event loop running until the dialog's job has ended and its thread is
// gone.
inline bool WaitForJob(TfrmCalibFrame& dialog)
{
    return WaitUntil([&] { return !dialog.JobRunning(); });
}

// Every value the progress bar shows, in order.
struct ProgressRecorder {
    explicit ProgressRecorder(QProgressBar* bar)
        : connection(QObject::connect(bar, &QProgressBar::valueChanged, bar,
                                      [this](int v) { values.push_back(v); }))
    {
    }
    ~ProgressRecorder() { QObject::disconnect(connection); }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    QMetaObject::Connection connection;
    std::vector<int> values;
};

// A test with the three dialogs made on demand, as the main block makes them once.
class CalibTest : public ::testing::Test {
protected:
    ~CalibTest() override
    {
        // A job held inside a measurement goes on, so the dialogs can join it.
        m.gate.Release();
        calibU.reset();
        calibR.reset();
        calibK.reset();
    }

    TfrmCalibK& K()
    {
        if (calibK == nullptr) {
            calibK = std::make_unique<CalibDialog<TfrmCalibK>>(m.link);
            cableAdd = new TfrmCableAdd(m.link, *calibK);
        }
        return *calibK;
    }
    TfrmCalibR& R()
    {
        if (calibR == nullptr)
            calibR = std::make_unique<CalibDialog<TfrmCalibR>>(m.link);
        return *calibR;
    }
    TfrmCalibU& V()
    {
        if (calibU == nullptr)
            calibU = std::make_unique<CalibDialog<TfrmCalibU>>(m.link);
        return *calibU;
    }

    // Shows the dialog (as exec does) and waits for the read job every showing starts.
    static void Show(TfrmCalibFrame& d)
    {
        d.show();
        ASSERT_TRUE(WaitForJob(d));
    }
    // "Калибровать", Yes, and the calibration to its end.
    void Calibrate(TfrmCalibFrame& d)
    {
        m.prompts.answers.push_back(QMessageBox::Yes);
        d.btnCalib->click();
        ASSERT_TRUE(WaitForJob(d));
    }
    // "Записать" and the write to its end.
    static void Write(TfrmCalibFrame& d)
    {
        d.btnWrite->click();
        ASSERT_TRUE(WaitForJob(d));
    }
    // Current cables in the settings file with their values, the lists reloaded.
    void SetCableValues(std::initializer_list<std::pair<const char*, const char*>> cables)
    {
        IniFile ini(state.SettingsPath().toStdString());
        ini.EraseSection(CableSection);
        for (const auto& [key, value] : cables)
            ini.WriteString(CableSection, key, value);
        ini.UpdateFile();
        LoadCurrentCables(state);
    }
    QString SettingsValue(const char* section, const char* key) const
    {
        const IniFile ini(state.SettingsPath().toStdString());
        return QString::fromStdString(ini.ReadString(section, key, "<none>"));
    }

    CalibStandIns m;
    AppState& state = *m.state;
    std::unique_ptr<TfrmCalibK> calibK;
    TfrmCableAdd* cableAdd = nullptr;  // a child of calibK
    std::unique_ptr<TfrmCalibR> calibR;
    std::unique_ptr<TfrmCalibU> calibU;
};

}  // namespace kord4::test

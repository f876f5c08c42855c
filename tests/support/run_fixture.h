// The measurement run on stand-in controls against the instrument simulator: the
// model's stand-ins (channel table, thermometer list and editor) plus bare widgets
// for the measurement page (asgIzm a 10 × 17 grid with its check boxes, the
// choosers, parameters, modes and start button) and for the settings page
// (connection, log), a real instrument handle whose port is the simulator's
// pseudo-terminal, and a clock that steps one second at every monotonic read, so
// drift and extrapolation have times to work with whatever the machine's speed.
//
// What the run does on the main thread is recorded in `events` in order:
// "start"/"stop" (UpdateStatus with the exchange on/off), "clear" (the graph's
// series), "msg:<text>" (the message pane) and "values:<channel>" (a reading shown).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "clock.h"
#include "stepping_clock.h"
#include "instrument_sim.h"
#include "model_fixture.h"
#include "thread_izm.h"
#include "wait_until.h"

namespace kord4::test {

// Holds the simulator inside one measurement of a channel (its sums not yet made)
// until the test releases it: the run then waits for the instrument's reply, and the
// main thread may change what the run reads next. While the gate holds, the test
// must not call the simulator, whose lock the gate keeps.
class MeasurementGate {
public:
    // The `nth` (1-based) measurement of instrument channel `channel` (0-based) stops.
    void Arm(int channel, int nth)
    {
        std::lock_guard lock(mutex_);
        channel_ = channel;
        left_ = nth;
        arrived_ = false;
        released_ = false;
    }
    bool Arrived()
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Called by the simulator for each step of a measurement.
    void Pass(int k, int channel)
    {
        std::unique_lock lock(mutex_);
        if (k != 0 || channel != channel_ || left_ <= 0)
            return;
        if (--left_ > 0)
            return;
        arrived_ = true;
        // Released at the latest when the test gives up, so a failing test never
        // hangs the simulator.
        changed_.wait_for(lock, std::chrono::seconds(120), [this] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int channel_ = -1;
    int left_ = 0;
    bool arrived_ = false;
    bool released_ = false;
};

class RunStandIns : public ModelStandIns {
public:
    RunStandIns()
    {
        state->clock = &clock;
        state->Device = KORD_Device_Create();
        MakeMeasurementPage();
        MakeSettingsPage();
        state->UpdateStatus = [this] { events << (state->instrument.ExchangeOn() ? "start" : "stop"); };
        state->ShowMessage = [this](const QString& text) { events << "msg:" + text; };
        state->ClearSeries = [this] { events << "clear"; };
        state->AddGraphPoints = [this](int channel, double minutes, long double value,
                                       long double temperature, long double deviation,
                                       long double drift) {
            events << QString("values:%1").arg(channel);
            points.push_back({channel, minutes, value, temperature, deviation, drift});
            if (onValues)
                onValues(channel);
        };

        // The instrument's references: 150 Ω, 1000 mV; no internal temperature
        // sensor (parameter 6 = 0), so the correction needs no exchange.
        sim.SetParameter(0, 0, 15.0L);
        sim.SetParameter(1, 0, 150.0L);
        sim.SetParameter(2, 0, 1000.0L);
        sim.SetParameter(4, 0, 1000.0L);
        sim.SetParameter(5, 0, 1000.0L);
        sim.SetParameter(17, 0, 4711);
        sim.SetSumFunction([this](int k, std::span<const uint8_t, 9> step) {
            gate.Pass(k, step[2]);
            std::lock_guard lock(sumsMutex_);
            const auto it = sums_.find(step[2]);
            if (it == sums_.end() || it->second.lists.empty())
                return int32_t{0};
            Sums& s = it->second;
            if (k == 0)
                s.current = std::min(s.next++, s.lists.size() - 1);
            const std::vector<int32_t>& list = s.lists[s.current];
            return k < static_cast<int>(list.size()) ? list[static_cast<size_t>(k)] : int32_t{0};
        });
    }

    ~RunStandIns()
    {
        // The run stops while the simulator and the widgets are still there.
        gate.Release();
        state->IzmThread.reset();
    }

    IzmControls& Izm() { return state->izm; }
    Grid& Table() { return *state->izm.asgIzm; }

    // The sums the simulator answers for the used steps of instrument channel
    // `channel` (0-based), in block order, from its next measurement on.
    void SetSums(int channel, std::vector<int32_t> sums) { SetSumSequence(channel, {std::move(sums)}); }
    // One list of sums per measurement of the channel; the last list stays.
    void SetSumSequence(int channel, std::vector<std::vector<int32_t>> lists)
    {
        std::lock_guard lock(sumsMutex_);
        sums_[channel] = Sums{std::move(lists), 0, 0};
    }

    // A channel under test: its channel-table row and its ticked row on the
    // measurement table.
    void SetSensor(int n, const char* kind, const QString& name, const QString& serial,
                   const QString& nsh, const QString& tMin = "0", const QString& tMax = "100",
                   const QString& length = "250", const QString& resistor = "150 Ом",
                   const QString& current = "1.0 мА", const QString& cable = "")
    {
        Grid& g = Chan();
        g.setText(n, ColKind, QString::fromUtf8(kind));
        g.setText(n, ColName, name);
        g.setText(n, ColSerial, serial);
        g.setText(n, ColNsh, nsh);
        g.setText(n, ColTMin, tMin);
        g.setText(n, ColTMax, tMax);
        g.setText(n, ColLength, length);
        g.setText(n, ColResistor, resistor);
        g.setText(n, ColCurrent, current);
        g.setText(n, ColCable, cable);
        ShowRow(n, serial, nsh);
    }

    // A channel bound to a reference thermometer of the list; `chooser` adds it to
    // the reference chooser.
    void BindReference(int n, const TTerm& term, bool chooser = true,
                       const QString& resistor = "150 Ом", const QString& current = "1.0 мА")
    {
        Channel(n).termName = term.name;
        Chan().setText(n, ColKind, term.name);
        Chan().setText(n, ColResistor, resistor);
        Chan().setText(n, ColCurrent, current);
        ShowRow(n, term.name, term.name);
        if (chooser)
            AddReferenceItem(Izm().cbIzm1, term.name, n);
    }

    // A row of the measurement table as the page shows a channel that is not "-":
    // a ticked measure box and an unticked ready box.
    void ShowRow(int n, const QString& serial, const QString& nsh, bool ticked = true)
    {
        Grid& t = Table();
        t.setText(n, 3, serial);
        t.setText(n, 4, nsh);
        t.addCheckBox(n, 1, ticked);
        t.addCheckBox(n, 9, false);
    }
    void Tick(int n, bool ticked) { Table().setChecked(n, 1, ticked); }

    ThreadIzm& Start()
    {
        state->IzmThread = std::make_unique<ThreadIzm>(*state);
        EXPECT_TRUE(state->IzmThread->Start());
        return *state->IzmThread;
    }
    bool WaitForEnd(ThreadIzm& run)
    {
        return WaitUntil([&] { return run.Ended() && run.isFinished(); });
    }
    int Readings(int channel) const
    {
        int count = 0;
        for (const Point& p : points)
            count += p.channel == channel;
        return count;
    }
    QString LastMessage() const
    {
        for (qsizetype i = events.size() - 1; i >= 0; --i)
            if (events[i].startsWith("msg:"))
                return events[i].mid(4);
        return {};
    }

    // The measurement requests the simulator received for instrument channel
    // `channel` (0-based): their ADC blocks.
    std::vector<std::vector<uint8_t>> BlocksOf(int channel)
    {
        std::vector<std::vector<uint8_t>> blocks;
        for (const auto& r : sim.Requests())
            if (r.size() > 12 && r[2] == 1 && r[9] > 0 && r[12] == channel &&
                !IsIdleBlock(r))
                blocks.emplace_back(r.begin() + 9, r.end());
        return blocks;
    }
    static bool IsIdleBlock(const std::vector<uint8_t>& request)
    {
        return std::vector<uint8_t>(request.begin() + 9, request.end()) == IdleBlock();
    }
    // The block DefaultAdcPack sends: step 0 only, input buffer on, gain 1, 25 Hz,
    // channel 0, voltage input 5, one reading averaged.
    static std::vector<uint8_t> IdleBlock() { return {1, 8, 24, 0, 0, 0, 5, 1, 1, 1, 41, 0}; }
    bool SentCommand(uint8_t command)
    {
        for (const auto& r : sim.Requests())
            if (r[2] == command)
                return true;
        return false;
    }

    struct Point {
        int channel;
        double minutes;
        long double value, temperature, deviation, drift;
    };

    SteppingClock clock;
    MeasurementGate gate;
    QStringList events;
    std::vector<Point> points;
    std::function<void(int channel)> onValues;  // called on the main thread in ShowValues

private:
    struct Sums {
        std::vector<std::vector<int32_t>> lists;
        size_t next = 0;
        size_t current = 0;
    };
    std::mutex sumsMutex_;
    std::map<int, Sums> sums_;

public:
    // Last, so it goes first: its thread calls the sum function above.
    sim::InstrumentSimulator sim;

private:
    void MakeMeasurementPage()
    {
        QWidget* host = this->host.get();
        IzmControls& z = state->izm;
        z.asgIzm = new Grid(ChanCount + 1, 10, host);
        z.asgIzm->setFixedRows(1);
        z.asgIzm->setFixedCols(3);
        z.asgIzm->setFloatFormat("%.5f");
        for (int r = 1; r <= ChanCount; ++r)
            z.asgIzm->setText(r, 2, QString("%1").arg(r, 2, 10, QChar('0')));
        z.cbIzm1 = new QComboBox(host);
        z.cbIzm1->addItem(QString::fromUtf8("Реперная темп-ра"));
        z.cbIzm2 = new QComboBox(host);
        z.cbIzm2->addItem("-");
        z.seIzm1 = new QDoubleSpinBox(host);
        z.seIzm1->setRange(0, 9.999);
        z.seIzm1->setDecimals(3);
        z.seIzm1->setValue(0.1);
        z.seIzm2 = new QSpinBox(host);
        z.seIzm2->setRange(1, 1000);
        z.seIzm2->setValue(1);
        z.seIzm3 = new QSpinBox(host);
        z.seIzm3->setRange(2, 1000);
        z.seIzm3->setValue(2);
        z.chbxIzm1 = new QCheckBox(host);
        z.chbxIzmInvert = new QCheckBox(host);
        z.edIzm01 = new QLineEdit(host);
        z.edIzm01_ = new QDoubleSpinBox(host);
        z.edIzm01_->setRange(-275, 9999);
        z.edIzm01_->setDecimals(5);
        z.edIzm01_->setValue(25);
        auto* modes = new QWidget(host);  // the radio buttons exclude each other in it
        z.rb01 = new QRadioButton(QString::fromUtf8("Опрос"), modes);
        z.rb02 = new QRadioButton(QString::fromUtf8("Поверка ТС"), modes);
        z.rb03 = new QRadioButton(QString::fromUtf8("Поверка ТП"), modes);
        z.rb01->setChecked(true);
        z.btnIzmGo = new QPushButton(QString::fromUtf8("Вкл."), host);
        const QColor colours[] = {Qt::green, Qt::red, Qt::gray};
        for (int i = 0; i < 3; ++i) {
            QPixmap pixmap(16, 16);
            pixmap.fill(colours[i]);
            z.ilIzmOnOff[static_cast<size_t>(i)] = QIcon(pixmap);
        }
        QPixmap marker(12, 12);
        marker.fill(Qt::blue);
        z.rowMarker = QIcon(marker);
    }

    void MakeSettingsPage()
    {
        QWidget* host = this->host.get();
        SettingsControls& s = state->set;
        for (QLineEdit** ed : {&s.edSet01, &s.edSet02, &s.edSet03, &s.edSet04, &s.edSet05,
                               &s.edSet07, &s.edSet09, &s.edSet14})
            *ed = new QLineEdit(host);
        s.cbPressure = new QComboBox(host);
        s.cbPressure->addItems({QString::fromUtf8("мм.рт.ст."), QString::fromUtf8("кПа")});
        s.cbCOM = new QComboBox(host);
        s.cbCOM->addItem(QString::fromStdString(sim.PortName()));
        s.cbBaudRate = new QComboBox(host);
        s.cbBaudRate->addItems({"300", "600", "1200", "2400", "4800", "9600", "19200"});
        s.cbBaudRate->setCurrentIndex(5);
        s.seAddr = new QSpinBox(host);
        s.seAddr->setRange(0, 255);
        s.seAddr->setValue(1);
        s.seTempCorrect = new QSpinBox(host);
        s.seTempCorrect->setRange(0, 255);
        s.seTempCorrect->setValue(5);
        s.ChBxRezSave1 = new QCheckBox(host);
        s.ChBxRezSave2 = new QCheckBox(host);
        s.seRezSave = new QSpinBox(host);
        s.seRezSave->setRange(1, 99);
        s.seRezSave->setValue(1);
    }
};

}  // namespace kord4::test

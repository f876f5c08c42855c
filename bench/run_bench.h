// The measurement run on bare widgets for the benchmarks: sixteen 4-wire Pt100
// channels (150 Ом, 1.0 мА) reading 25 °C from the simulator, every control the run
// reads bound, the settings in a temporary configuration folder.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app_state.h"
#include "chan_u.h"
#include "grid.h"
#include "instrument_sim.h"

namespace kord4::bench {

// Derived benchmarks build on this fixture and change the simulator after it, as
// thread_izm_bench's Bench does with its pacing.
struct RunBench {
    QTemporaryDir dir;
    sim::InstrumentSimulator sim;
    // Held by pointer so the destructor can release it in a chosen order after state.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    std::unique_ptr<AppState> state;

    RunBench()
    {
        // Set before AppState is built, so a configuration folder resolved from here on is the
        // temporary one.
        setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
        state = std::make_unique<AppState>();
        AppState& s = *state;
        CreateDataLists(s);
        // One library configuration handle per entry of AdcCfg, plus one device handle.
        for (AdcCfgHandle& h : s.AdcCfg)
            h = KORD_ADCCfg_Create();
        s.Device = KORD_Device_Create();
        s.clbTerm = new QListWidget(host.get());
        // ChanCount+1 rows: channels occupy rows 1 to ChanCount, as the loop below fills them, and
        // row 0 holds none.
        s.asgChan = new Grid(ChanCount + 1, ChanColCount, host.get());
        IzmControls& z = s.izm;
        z.asgIzm = new Grid(ChanCount + 1, IzmColCount, host.get());
        z.cbIzm1 = new QComboBox(host.get());
        z.cbIzm1->addItem(QString::fromUtf8("Реперная темп-ра"));
        z.seIzm1 = new QDoubleSpinBox(host.get());
        z.seIzm2 = new QSpinBox(host.get());
        z.seIzm3 = new QSpinBox(host.get());
        z.seIzm3->setValue(10);
        z.chbxIzm1 = new QCheckBox(host.get());
        z.chbxIzmInvert = new QCheckBox(host.get());
        z.edIzm01 = new QLineEdit(host.get());
        z.edIzm01_ = new QDoubleSpinBox(host.get());
        z.edIzm01_->setValue(25);
        // Auto-exclusive radio buttons exclude only their siblings, so their own parent groups
        // these three and keeps them apart from any other button on host.
        auto* modes = new QWidget(host.get());  // the mode buttons exclude each other in it
        z.rb01 = new QRadioButton(modes);
        z.rb02 = new QRadioButton(modes);
        z.rb03 = new QRadioButton(modes);
        z.rb01->setChecked(true);
        z.btnIzmGo = new QPushButton(host.get());
        SettingsControls& set = s.set;
        set.cbCOM = new QComboBox(host.get());
        // The simulator's port is the only choice, so a connection made from these settings goes
        // to it.
        set.cbCOM->addItem(QString::fromStdString(sim.PortName()));
        set.cbBaudRate = new QComboBox(host.get());
        set.cbBaudRate->addItem("9600");
        set.seAddr = new QSpinBox(host.get());
        set.seAddr->setValue(1);
        set.seTempCorrect = new QSpinBox(host.get());
        set.seTempCorrect->setValue(5);
        set.ChBxRezSave1 = new QCheckBox(host.get());
        set.ChBxRezSave2 = new QCheckBox(host.get());
        set.seRezSave = new QSpinBox(host.get());
        // QSpinBox starts at 0, and this range lifts that value to 1.
        set.seRezSave->setRange(1, 99);
        set.edSet14 = new QLineEdit(host.get());
        s.CreateChannels();
        // All sixteen rows get the same 4-wire Pt100 setup, with Measure checked and Ready
        // unchecked.
        for (int n = 1; n <= ChanCount; ++n) {
            s.asgChan->setText(n, ColKind, QString::fromUtf8("сопрот.4xW"));
            s.asgChan->setText(n, ColNsh, "Pt100");
            s.asgChan->setText(n, ColResistor, QString::fromUtf8("150 Ом"));
            s.asgChan->setText(n, ColCurrent, QString::fromUtf8("1.0 мА"));
            z.asgIzm->addCheckBox(n, IzmColMeasure, true);
            z.asgIzm->addCheckBox(n, IzmColReady, false);
        }
        sim.SetParameter(1, 0, 150.0L);
        sim.SetParameter(5, 0, 1000.0L);
        sim.SetStepSums({10973466, 15000000, 0, 0, 0, 0});
    }
    // Releases state before host, so AppState never outlives the widgets it points to. The
    // simulator and the folder go after both.
    ~RunBench()
    {
        state.reset();
        host.reset();
    }
};

}  // namespace kord4::bench

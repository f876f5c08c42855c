// A state object with bare widgets standing in for the controls of the measurement
// and results pages that the tracker and the points read and write (the channel
// table, the measurement table and its choosers, the results table and its fields,
// the thermometer, calibrator and point check lists), a hand clock, and the pick
// lists built from a settings folder of its own.
#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <memory>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "clock.h"
#include "data_u.h"
#include "grid.h"
#include "pointrez_u.h"
#include "rez_u.h"
#include "term_ex_u.h"
#include "term_u.h"

namespace kord4::test {

inline constexpr int IzmColCount = 10;  // measurement table: column 1 the measure boxes

struct IzmFixture {
    QTemporaryDir settings;
    ManualClock clock;
    AppState state;

    Grid asgChan{ChanCount + 1, ChanColCount};
    QListWidget clbTerm;
    QListWidget clbCalibr;
    Grid asgIzm{ChanCount + 1, IzmColCount};
    QComboBox cbIzm1;
    QComboBox cbIzm2;
    QDoubleSpinBox edIzm01_;
    Grid asgRez{ChanCount + 1, RezColCount};
    QLineEdit edRez1;
    QLineEdit edRez2;
    QLineEdit edRez3;
    QLabel lblRez;
    QListWidget clbRez;

    IzmFixture()
    {
        state.settingsDir = settings.path();
        state.clock = &clock;
        state.asgChan = &asgChan;
        state.clbTerm = &clbTerm;
        state.clbCalibr = &clbCalibr;
        state.izm.asgIzm = &asgIzm;
        state.izm.cbIzm1 = &cbIzm1;
        state.izm.cbIzm2 = &cbIzm2;
        state.izm.edIzm01_ = &edIzm01_;
        state.rez.asgRez = &asgRez;
        state.rez.edRez1 = &edRez1;
        state.rez.edRez2 = &edRez2;
        state.rez.edRez3 = &edRez3;
        state.rez.lblRez = &lblRez;
        state.rez.clbRez = &clbRez;
        edIzm01_.setRange(-300, 3000);
        edIzm01_.setDecimals(5);
        CreateDataLists(state);
        state.CreateChannels();
    }

    ~IzmFixture()
    {
        // Points, channels and lists go while the widgets they name still exist.
        state.FreeAll();
    }

    TTerm& AddTerm(const QString& name, int at = -1)
    {
        if (at < 0)
            at = static_cast<int>(state.TermList.size());
        state.TermList.insert(state.TermList.begin() + at, std::make_unique<TTerm>(state, name));
        clbTerm.insertItem(at, name);
        clbTerm.item(at)->setFlags(clbTerm.item(at)->flags() | Qt::ItemIsUserCheckable);
        clbTerm.item(at)->setCheckState(Qt::Checked);
        return *state.TermList[static_cast<size_t>(at)];
    }
    void DeleteTerm(int at)
    {
        state.TermList.erase(state.TermList.begin() + at);
        delete clbTerm.takeItem(at);
    }
    void RenameTerm(int at, const QString& name)
    {
        state.TermList[static_cast<size_t>(at)]->name = name;
        clbTerm.item(at)->setText(name);
    }

    TCalibrat& AddCalibrator(const QString& name, int at = -1)
    {
        if (at < 0)
            at = static_cast<int>(state.CalibrList.size());
        state.CalibrList.insert(state.CalibrList.begin() + at,
                                std::make_unique<TCalibrat>(state, name, CalibratorUser));
        clbCalibr.insertItem(at, name);
        clbCalibr.item(at)->setFlags(clbCalibr.item(at)->flags() | Qt::ItemIsUserCheckable);
        clbCalibr.item(at)->setCheckState(Qt::Checked);
        return *state.CalibrList[static_cast<size_t>(at)];
    }
    void DeleteCalibrator(int at)
    {
        state.CalibrList.erase(state.CalibrList.begin() + at);
        delete clbCalibr.takeItem(at);
    }
    void RenameCalibrator(int at, const QString& name)
    {
        state.CalibrList[static_cast<size_t>(at)]->name = name;
        clbCalibr.item(at)->setText(name);
    }

    TChan& Chan(int number) { return *state.ChanList[static_cast<size_t>(number - 1)]; }

    // A channel under test as the channel table shows it, with its latest results.
    TChan& SetChannel(int number, uint8_t kind, const QString& name, const QString& serial,
                      uint8_t nsh, uint8_t cls, long double value, long double temperature,
                      long double deviation, long double sdMean)
    {
        TChan& c = Chan(number);
        c.kind = kind;
        c.name = name;
        c.serial = serial;
        c.nsh = nsh;
        c.cls = cls;
        c.tMin = "-50";
        c.tMax = "200";
        c.length = "120";
        if (kind >= 1 && kind <= 3) {
            c.resistor = 1;
            c.current = 3;
        }
        c.value = value;
        c.temperature = temperature;
        c.deviation = deviation;
        c.sdMean = sdMean;
        c.ShowInGrid();
        return c;
    }
    // A channel bound to a reference thermometer of the list (kind 0).
    TChan& BindChannel(int number, const QString& termName, long double value,
                       long double temperature, long double sdMean)
    {
        TChan& c = Chan(number);
        c.kind = 0;
        c.termName = termName;
        c.resistor = 1;
        c.current = 3;
        c.value = value;
        c.temperature = temperature;
        c.sdMean = sdMean;
        c.ShowInGrid();
        return c;
    }

    // The measure box of a measurement-table row.
    void Tick(int row, bool on = true)
    {
        if (!asgIzm.hasCheckBox(row, 1))
            asgIzm.addCheckBox(row, 1, on);
        asgIzm.setChecked(row, 1, on);
    }

    // The reference chooser as the measurement page fills it: the manual item, then
    // the given reference rows; `selected` picks one (0 the manual item).
    TTermEx::Chooser Chooser(const QStringList& references, int selected)
    {
        cbIzm1.clear();
        cbIzm1.addItem(QStringLiteral("Реперная темп-ра"));
        cbIzm1.addItems(references);
        cbIzm1.setCurrentIndex(selected);
        return TTermEx::Chooser{cbIzm1.count(), cbIzm1.currentIndex(), cbIzm1.currentText()};
    }
    // The calibrator chooser: "-", then the checked calibrators; selects the text.
    void ChooseCalibrator(const QString& text)
    {
        RebuildCalibratorItems(state);
        cbIzm2.clear();
        cbIzm2.addItems(state.lists.CalibratorItems);
        cbIzm2.setCurrentIndex(cbIzm2.findText(text));
    }
};

}  // namespace kord4::test

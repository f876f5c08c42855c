// The model's stand-ins plus bare widgets for the controls of the measurement and
// results pages that the reference tracker and the recorded points read and write
// (the measurement table and its choosers, the results table and its fields, the
// point check list), and a hand clock in the state object.
#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <memory>

#include "clock.h"
#include "model_fixture.h"
#include "pointrez_u.h"
#include "rez_u.h"
#include "term_ex_u.h"

namespace kord4::test {

class IzmStandIns : public ModelStandIns {
public:
    IzmStandIns()
    {
        state->clock = &clock;
        IzmControls& izm = state->izm;
        izm.asgIzm = new Grid(ChanCount + 1, IzmColCount, host.get());
        izm.asgIzm->setFixedRows(1);
        izm.cbIzm1 = new QComboBox(host.get());
        izm.cbIzm2 = new QComboBox(host.get());
        izm.edIzm01_ = new QDoubleSpinBox(host.get());
        izm.edIzm01_->setRange(-300, 3000);
        izm.edIzm01_->setDecimals(5);
        RezControls& rez = state->rez;
        rez.page = new QWidget(host.get());
        rez.asgRez = new Grid(ChanCount + 1, RezColCount, rez.page);
        rez.asgRez->setFixedRows(1);
        rez.asgRez->setFixedCols(2);
        rez.edRez1 = new QLineEdit(rez.page);
        rez.edRez2 = new QLineEdit(rez.page);
        rez.edRez3 = new QLineEdit(rez.page);
        rez.lblRez = new QLabel(rez.page);
        rez.clbRez = new QListWidget(host.get());
        for (int r = 1; r <= ChanCount; ++r)
            rez.asgRez->setText(r, ColRezChan, QString("%1").arg(r, 2, 10, QChar('0')));
    }

    ~IzmStandIns()
    {
        // The points go while the state object and the widgets they show in exist.
        state->PointList.clear();
        state->clock = nullptr;
    }

    Grid& Izm() { return *state->izm.asgIzm; }
    Grid& Rez() { return *state->rez.asgRez; }

    // ---- the lists as the list routines change them ----
    TTerm& InsertThermometer(int at, const QString& name, uint8_t kind = TermResistance)
    {
        state->TermList.insert(state->TermList.begin() + at, std::make_unique<TTerm>(*state, name));
        TTerm& t = *state->TermList[static_cast<size_t>(at)];
        t.kind = kind;
        auto* item = new QListWidgetItem(name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        state->clbTerm->insertItem(at, item);
        RebuildThermometerItems(*state);
        return t;
    }
    void DeleteThermometer(int at)
    {
        state->TermList.erase(state->TermList.begin() + at);
        delete state->clbTerm->takeItem(at);
        RebuildThermometerItems(*state);
    }
    void RenameThermometer(int at, const QString& name)
    {
        state->TermList[static_cast<size_t>(at)]->name = name;
        state->clbTerm->item(at)->setText(name);
        RebuildThermometerItems(*state);
    }
    TCalibrat& InsertCalibrator(int at, const QString& name)
    {
        state->CalibrList.insert(state->CalibrList.begin() + at,
                                 std::make_unique<TCalibrat>(*state, name, CalibratorUser));
        auto* item = new QListWidgetItem(name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        state->clbCalibr->insertItem(at, item);
        RebuildCalibratorItems(*state);
        return *state->CalibrList[static_cast<size_t>(at)];
    }
    void DeleteCalibrator(int at)
    {
        state->CalibrList.erase(state->CalibrList.begin() + at);
        delete state->clbCalibr->takeItem(at);
        RebuildCalibratorItems(*state);
    }
    void RenameCalibrator(int at, const QString& name)
    {
        state->CalibrList[static_cast<size_t>(at)]->name = name;
        state->clbCalibr->item(at)->setText(name);
        RebuildCalibratorItems(*state);
    }

    // ---- channels as the channel table shows them, with their latest results ----
    TChan& SetChannel(int number, uint8_t kind, const QString& name, const QString& serial,
                      uint8_t nsh, uint8_t cls, long double value, long double temperature,
                      long double deviation, long double sdMean)
    {
        TChan& c = Channel(number);
        c.kind = kind;
        c.name = name;
        c.serial = serial;
        c.nsh = nsh;
        c.cls = cls;
        c.tMin = "-50";
        c.tMax = "200";
        c.length = "120";
        c.termName.clear();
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
    // A channel bound to a reference thermometer of the list.
    TChan& BindChannel(int number, const QString& termName, long double value,
                       long double temperature, long double sdMean)
    {
        TChan& c = Channel(number);
        c.kind = 0;
        c.termName = termName;
        c.resistor = 1;
        c.current = 3;
        c.value = value;
        c.temperature = temperature;
        c.deviation = NoValue;
        c.sdMean = sdMean;
        c.ShowInGrid();
        return c;
    }

    // The measure box of a measurement-table row.
    void Tick(int row, bool on = true)
    {
        if (!Izm().hasCheckBox(row, 1))
            Izm().addCheckBox(row, 1, on);
        Izm().setChecked(row, 1, on);
    }

    // The reference chooser as the measurement page fills it: the manual item, then
    // the given reference rows; `selected` picks one (0 the manual item).
    // A reference is given as the item reads, "name (NN)".
    ReferenceChoice Chooser(const QStringList& references, int selected)
    {
        QComboBox* cb = state->izm.cbIzm1;
        cb->clear();
        cb->addItem(QStringLiteral("Реперная темп-ра"));
        for (const QString& r : references)
            AddReferenceItem(cb, r.left(r.size() - 5), r.mid(r.size() - 3, 2).toInt());
        cb->setCurrentIndex(selected);
        return ChosenReference(cb);
    }
    // The calibrator chooser: "-", then the checked calibrators; selects the text.
    void ChooseCalibrator(const QString& text)
    {
        QComboBox* cb = state->izm.cbIzm2;
        FillCalibratorChooser(cb, *state);
        cb->setCurrentIndex(cb->findText(text));
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0))};
};

}  // namespace kord4::test

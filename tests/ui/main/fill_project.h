// A project with something in every section, filled through the real window, for
// the tests of the project file.
#pragma once

#include "main_fixture.h"
#include "term_ex_u.h"

namespace kord4::test {

// A project with something in every section: Cyrillic texts on the settings page,
// two of three thermometers and two calibrators (one the user's) ticked, 16 channels
// of every kind (one bound to a reference thermometer), the measurement parameters,
// a chosen reference, three points with one left out of the protocol.
inline void FillProject(MainTest& t, TfrmMain& w)
{
    AppState& s = w.State();
    TfrmSettings& set = *w.frmSettings;
    set.edSet01->setText(U("Иванов Иван Иванович"));
    set.edSet02->setText(U("ООО «Термоприбор»"));
    set.edSet03->setText("20.5");
    set.edSet04->setText("750");
    set.edSet05->setText("45");
    set.edSet09->setText(U("№ 1507"));
    s.set.AdditionalInfo = U("|Поверка по ГОСТ 6651-2009|Эталоны 1-го разряда|");
    set.cbPressure->setCurrentIndex(1);
    set.edSet14->setText(t.docs + U("/журнал.txt"));
    set.ChBxRezSave1->setChecked(true);
    set.seRezSave->setValue(5);

    t.Tick(w.clbTerm, 0);
    t.Tick(w.clbTerm, 2);
    t.Tick(w.clbCalibr, 1);
    t.Tick(w.clbCalibr, 7);

    const char* kinds[] = {"1", "2", "3", "4", "5", "6", "7"};
    for (int n = 1; n <= ChanCount; ++n) {
        if (n == 8) {
            t.SetChannel(n, U("|0|||-1|0|0|0|0|-1|-1|-1|-1||||1|3|00|Эталон ПТС-10 №123|0|"));
            continue;
        }
        if (n > 12) {
            t.SetChannel(n, QString::fromUtf8(DefaultChannelText));
            continue;
        }
        const QString kind = kinds[(n - 1) % 7];
        const int k = kind.toInt();
        const QString nsh = k <= 3 ? "15" : k <= 5 ? "3" : k == 6 ? "1" : "0";
        const QString cls = k <= 5 ? "1" : k == 6 ? "2" : "-1";
        t.SetChannel(n, "|" + kind + U("|Датчик №") + QString::number(n) + "|" +
                            QString("%1").arg(n, 3, 10, QChar('0')) + "|" + nsh + "|" + nsh +
                            "|3|1|0|" + cls + "|" + cls + "|-1|-1|-50|" + QString::number(100 * n) +
                            "|250|" + (k <= 3 ? "1|3|" : "-1|-1|") + (k == 6 ? "01" : "00") +
                            "||" + (k <= 3 ? "100.25" : "0") + "|");
    }
    w.frmIzmer->RefreshRows();
    w.frmIzmer->asgIzm->setChecked(5, 1, false);
    w.cbIzm1->setCurrentIndex(1);
    w.cbIzmChange(w.cbIzm1);
    w.cbIzm2->setCurrentIndex(2);
    w.cbIzmChange(w.cbIzm2);
    w.seIzm1->setValue(0.05);
    w.seIzm2->setValue(3);
    w.seIzm3->setValue(12);
    w.chbxIzm1->setChecked(true);

    // Three points, each with the channels' latest results and the reference of
    // channel 8 as the tracker holds it.
    for (int p = 1; p <= 3; ++p) {
        TTermEx tracker;
        tracker.Init(s, ChosenReference(w.cbIzm1), 0,
                     46000.0 + p);
        tracker.AddSample(20 * p - 0.0125L, 46000.0 + p);
        tracker.AddSample(20 * p + 0.0375L, 46000.001 + p);
        s.TermEx = tracker;
        for (int n = 1; n <= ChanCount; ++n) {
            TChan& c = t.Channel(n);
            c.value = 100 + n + p / 7.0L;
            c.temperature = 20 * p + n / 3.0L;
            c.deviation = (n - 8) / 100.0L;
            c.sdMean = 0.001L * n;
        }
        w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
        w.pmIzmClick(w.btnIzmWrite);
    }
    w.clbRez->item(0)->setCheckState(Qt::Checked);
    w.clbRez->item(2)->setCheckState(Qt::Checked);
    // Channels 1 and 4 go into the protocol, in every point.
    w.frmRezults->asgRezClickCell(1, 0);
    w.frmRezults->asgRezClickCell(4, 0);
    w.chbxRezKTPR->setChecked(true);
    w.frmGrafik->SetChannelVisible(true, 2);
    w.frmGrafik->SetChannelVisible(true, 7);
}

}  // namespace kord4::test

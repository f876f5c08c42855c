// The main window against the instrument simulator on a pseudo-terminal listed in
// KORD4_EXTRA_PORTS, with a clock that moves at every reading, and the operator's
// hands: clicks, keys and choices on the window's own controls.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <cmath>
#include <map>
#include <mutex>
#include <span>

#include "instrument_sim.h"
#include "main_fixture.h"
#include "qx_com.h"
#include "stepping_clock.h"
#include "thread_izm.h"
#include "wait_until.h"

namespace kord4::test {

// A Pt100 (R0 100 Ω, A 3.9083E-3, B -5.775E-7) at t °C.
inline long double Pt100(long double t) { return 100 * (1 + 3.9083e-3L * t - 5.775e-7L * t * t); }

// ---- the operator's hands ----------------------------------------------------------------

inline void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(w, button);
    QApplication::processEvents();
}

// Types the text key by key into the focused widget, as the keyboard would (letters
// beyond ASCII too).
inline void KeyIn(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, c.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

// Clicks into a line edit, clears it and types the text.
inline void TypeInto(QLineEdit* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    KeyIn(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Chooses an entry of a drop-down list with the arrow keys; false when it lacks it.
inline bool ChooseByKeys(QComboBox* box, const QString& entry)
{
    const int target = box->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (target < 0)
        return false;
    box->setFocus();
    while (box->currentIndex() != target)
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QApplication::processEvents();
    return true;
}

// The centre of an item of a list, in its viewport.
inline QPoint ItemCentre(QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

// Clicks the tick box of an item of a list.
inline void ClickTick(QListWidget* list, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(list->item(row));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    QApplication::processEvents();
}

inline void ClickItem(QListWidget* list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(list->viewport(), button, {}, ItemCentre(list, row));
    QApplication::processEvents();
}

// The operator on a grid of the pages: a click on a cell, a list entry chosen in
// the editor it opens, a text typed into it.
inline void ClickCell(Grid& g, int row, int col)
{
    const QRect r = g.visualRect(g.model()->index(row, col));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
}

template <class Editor>
Editor* OpenCellEditor(Grid& g)
{
    for (Editor* e : g.viewport()->findChildren<Editor*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

inline bool ChooseInCell(Grid& g, int row, int col, const QString& entry)
{
    g.scrollTo(g.model()->index(row, col));
    ClickCell(g, row, col);
    QComboBox* box = g.isEditing() ? OpenCellEditor<QComboBox>(g) : nullptr;
    if (box == nullptr)
        return false;
    const int i = box->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) {
        g.closeEditor(false);
        return false;
    }
    // The list dropped down: the entry picked in it.
    box->setCurrentIndex(i);
    emit box->activated(i);
    QApplication::processEvents();
    return true;
}

// One point of a Pt100 on channel 1 at 25 °C, as a run would have recorded it,
// chosen for a protocol on the results page.
inline void RecordPointForProtocol(TfrmMain& w, AppState& s)
{
    w.ShowPage(4);
    Click(w.btnIzmWrite);
    ASSERT_EQ(s.PointList.size(), 1u);
    TPointRez& p = *s.PointList.front();
    p.refTemperature = 25;
    p.prevRefTemperature = 25;
    TChanRez& r = *p.results.front();
    r.kind = 3;
    r.name = QStringLiteral("ТСП");
    r.serial = "U-1";
    r.nsh = 15;
    r.cls = 2;
    r.tMin = "-50";
    r.tMax = "200";
    r.value = 109.73466L;
    r.sdMean = 0.002L;
    r.measured = true;
    r.included = true;
    w.ShowPage(5);
    w.clbRez->item(0)->setCheckState(Qt::Checked);
}

inline bool TypeInCell(Grid& g, int row, int col, const QString& text)
{
    g.scrollTo(g.model()->index(row, col));
    ClickCell(g, row, col);
    QLineEdit* line = g.isEditing() ? OpenCellEditor<QLineEdit>(g) : nullptr;
    if (line == nullptr)
        return false;
    line->selectAll();
    KeyIn(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
    if (g.isEditing()) {
        g.closeEditor(false);
        return false;
    }
    return true;
}

// ---- the simulated instrument --------------------------------------------------------------

class SimMainTest : public MainTest {
public:
    SimMainTest()
    {
        otherClock = &runClock;
        // The instrument's references: 150 Ω, 1000 mV; no internal temperature
        // sensor, so the correction needs no exchange.
        sim.SetParameter(0, 0, 15.0L);
        sim.SetParameter(1, 0, 150.0L);
        sim.SetParameter(2, 0, 1000.0L);
        sim.SetParameter(4, 0, 1000.0L);
        sim.SetParameter(5, 0, 1000.0L);
        sim.SetParameter(17, 0, 230417);
        sim.SetSumFunction([this](int k, std::span<const uint8_t, 9> step) {
            std::lock_guard lock(sumsMutex_);
            const auto it = ohms_.find(step[2]);
            if (it == ohms_.end())
                return int32_t{0};
            // A resistance measurement: R = 150 Ω × S0 / S1 (S2 = S3 = 0).
            const int32_t sums[] = {static_cast<int32_t>(std::llround(it->second * 100000)), 15000000};
            return k < 2 ? sums[k] : int32_t{0};
        });
        setenv(QX_ExtraPortsVariable, sim.PortName().c_str(), 1);
    }
    ~SimMainTest() override
    {
        main.reset();
        unsetenv(QX_ExtraPortsVariable);
    }

    QString Port() const { return QString::fromStdString(sim.PortName()); }

    // Instrument channel n (1-based) reads the resistance from now on.
    void SetOhms(int n, long double ohms)
    {
        std::lock_guard lock(sumsMutex_);
        ohms_[n - 1] = ohms;
    }

    // A new project on the simulator's port with resistance thermometers on the
    // channels given, each ticked for measuring; the window shown.
    TfrmMain& StartOnSimulator(std::initializer_list<int> channels = {1, 2})
    {
        TfrmMain& w = Start();
        if (State().PrjState == 2)
            w.NewProject();
        const int port = w.frmSettings->cbCOM->findText(Port());
        EXPECT_GE(port, 0);
        w.frmSettings->cbCOM->setCurrentIndex(port);
        for (int n : channels) {
            SetChannel(n, U("|1|ТСП|00") + QString::number(n) + "|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|");
            SetOhms(n, Pt100(25));
        }
        w.frmIzmer->RefreshRows();
        w.show();
        QApplication::processEvents();
        return w;
    }

    // Waits for the run started in this window to end through its stop update.
    bool WaitForRunEnd(TfrmMain& w)
    {
        return WaitUntil([&] {
            const ThreadIzm* run = State().IzmThread.get();
            return run != nullptr && run->Ended() && run->isFinished() && !w.IsRunning();
        });
    }

    SteppingClock runClock;

private:
    std::mutex sumsMutex_;
    std::map<int, long double> ohms_;

public:
    // Last, so it goes first: its thread calls the sum function above.
    sim::InstrumentSimulator sim;
};

}  // namespace kord4::test

// The measurement run's own cost per measured channel, against the simulator
// pacing its replies at 9600 Bd: the time from one channel's shown reading to the
// next (queued calls to the main thread, reading window, tracker and views
// included) against the library's own KORD_Device_GetMeasureValue with the same
// configuration, and the time the bytes need on the wire. Goal: the run adds at
// most 2 % to the library's time ("added_pct"; "added_pct_median" for the typical
// reading, unmoved by a loaded machine's occasional late wake-up).
//
// BM_RunWithGraph: readings a second of a run of sixteen channels against the
// simulator at its fastest (no pacing) with the graph page and every channel in it
// shown and hidden, the series holding four minutes of such a run at the start.
// One run alternates between the two, about a second at a time, so that what the
// machine does besides falls on both alike. Goal: shown at least 0.9 × hidden
// ("shown_over_hidden", the median over the pairs of blocks;
// "hidden_readings_per_s", "shown_readings_per_s" over the whole run), with the
// redraws a second and the last whole redraw's time while shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app_state.h"
#include "bench_app.h"
#include "chan_u.h"
#include "fgrafik_u.h"
#include "main_link.h"
#include "grid.h"
#include "instrument_sim.h"
#include "run_bench.h"
#include "thread_izm.h"

namespace {

using namespace kord4;
using Seconds = std::chrono::duration<double>;
constexpr uint32_t Baud = 9600;

// A request of the six-step block (9 + 57 bytes) and its replies (9 + 9 + 27).
constexpr std::size_t MeasurementWireBytes = 9 + 57 + 9 + 9 + 27;
double WireSeconds() { return 10.0 * MeasurementWireBytes / Baud; }

double Now() { return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Sixteen 4-wire Pt100 channels, the instrument on the simulator paced at the
// benchmark's baud rate.
struct Bench : bench::RunBench {
    Bench() { sim.SetPacing(Baud); }
};

double LibrarySeconds = 0;

void BM_LibraryGetMeasureValue(benchmark::State& st)
{
    Bench b;
    AppState& s = *b.state;
    ApplyDeviceConnection(s);
    KORD_Device_Initialize(s.Device);
    TChan& ch = *s.ChanList[0];
    ch.ReadFromGrid();
    ch.ConfigureADC();
    const Real6 zero = ToReal6(0);
    const Real6 one = ToReal6(1);
    std::vector<double> times;
    for (auto _ : st) {
        Real6 value{};
        Real6 temp{};
        const double start = Now();
        const int32_t status = KORD_Device_GetMeasureValue(s.Device, ch.adcCfg, 3, 16, zero, one,
                                                           zero, nullptr, -1, &value, &temp);
        const double seconds = Now() - start;
        if (status != 0) {
            st.SkipWithError("measurement failed");
            return;
        }
        times.push_back(seconds);
        st.SetIterationTime(seconds);
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    LibrarySeconds = sum / static_cast<double>(times.size());
    st.counters["wire_ms"] = WireSeconds() * 1e3;
    st.counters["ratio_to_wire"] = LibrarySeconds / WireSeconds();
    st.counters["median_ms"] = Median(times) * 1e3;
}

void BM_RunPerMeasuredChannel(benchmark::State& st)
{
    Bench b;
    AppState& s = *b.state;
    std::vector<double> stamps;
    s.AddGraphPoints = [&stamps](int, double, long double, long double, long double, long double) {
        stamps.push_back(Now());
    };
    if (!StartIzmThread(s)) {
        st.SkipWithError("the run did not start");
        return;
    }
    // The run's start (initialisation, configuration) is not part of a reading.
    while (stamps.size() < 2)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<double> times;
    for (auto _ : st) {
        const std::size_t target = stamps.size() + 1;
        while (stamps.size() < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = stamps[target - 1] - stamps[target - 2];
        times.push_back(seconds);
        st.SetIterationTime(seconds);
    }
    s.IzmThread->StopAndWait();
    double sum = 0;
    for (double t : times)
        sum += t;
    const double mean = sum / static_cast<double>(times.size());
    st.counters["wire_ms"] = WireSeconds() * 1e3;
    st.counters["ratio_to_wire"] = mean / WireSeconds();
    st.counters["median_ms"] = Median(times) * 1e3;
    if (LibrarySeconds > 0) {
        st.counters["library_ms"] = LibrarySeconds * 1e3;
        st.counters["added_pct"] = (mean - LibrarySeconds) / LibrarySeconds * 100;
        st.counters["added_pct_median"] = (Median(times) - LibrarySeconds) / LibrarySeconds * 100;
    }
}


void BM_RunWithGraph(benchmark::State& st)
{
    Bench b;
    b.sim.SetPacing(0);
    AppState& s = *b.state;
    bench::SilentLink link(s);
    QWidget panel;
    panel.resize(780, 420);
    auto* page = new TfrmGrafik(link, &panel);
    for (int i = 0; i < page->ChannelCount(); ++i)
        page->SetChannelVisible(true, i);
    QApplication::processEvents();
    // Four minutes at 300 readings a second: a run's chart that is no longer small.
    const int perChannel = 4 * 60 * 300 / ChanCount;
    for (int i = 0; i < perChannel; ++i)
        for (int c = 0; c < ChanCount; ++c)
            page->AddReading(c, i / 60.0 / 300.0 * ChanCount, 109.7 + 0.01 * ((i + c) % 7), 25,
                             0.001, 0.0001);
    QApplication::processEvents();
    // The run clears the series at its start: its readings go in behind these.
    s.ClearSeries = [] {};
    int readings = 0;
    const auto feed = s.AddGraphPoints;
    s.AddGraphPoints = [&](int channel, double minutes, long double value, long double t,
                           long double d, long double drift) {
        ++readings;
        feed(channel, minutes + 4, value, t, d, drift);
    };
    if (!StartIzmThread(s)) {
        st.SkipWithError("the run did not start");
        return;
    }
    while (readings < ChanCount)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Redraws of the chart while the run is measured.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    page->Charts[0]->viewport()->installEventFilter(&counter);
    // Hidden first, then shown, and so on; showing the page (and its first paint) is
    // part of the shown time. Each shown block is set against the hidden block
    // before it, and the median of those ratios is the figure: the machine's own
    // ups and downs over the run fall on both halves of a pair alike.
    constexpr long long Block = 300;
    std::vector<double> blockSeconds;
    double seconds[2] = {0, 0};
    long long got[2] = {0, 0};
    long long iteration = 0;
    for (auto _ : st) {
        const bool shown = (iteration / Block) % 2 == 1;
        if (iteration % Block == 0)
            blockSeconds.push_back(0);
        ++iteration;
        if (panel.isVisible() != shown)
            panel.setVisible(shown);
        const int target = readings + ChanCount;
        const double t0 = Now();
        while (readings < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double t = Now() - t0;
        st.SetIterationTime(t);
        blockSeconds.back() += t;
        seconds[shown] += t;
        got[shown] += ChanCount;
    }
    s.IzmThread->StopAndWait();
    page->Charts[0]->viewport()->removeEventFilter(&counter);
    std::vector<double> ratios;
    for (size_t i = 0; i + 1 < blockSeconds.size(); i += 2)
        ratios.push_back(blockSeconds[i] / blockSeconds[i + 1]);  // same readings in each
    if (ratios.empty() || seconds[1] <= 0) {
        st.SkipWithError("too few iterations to measure both");
        return;
    }
    st.counters["hidden_readings_per_s"] = got[0] / seconds[0];
    st.counters["shown_readings_per_s"] = got[1] / seconds[1];
    st.counters["shown_over_hidden"] = Median(ratios);
    st.counters["redraws_per_s"] = counter.paints / seconds[1];
    st.counters["redraw_ms"] = page->Charts[0]->LastPaintMs();
}

}  // namespace

BENCHMARK(BM_LibraryGetMeasureValue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(48);
BENCHMARK(BM_RunPerMeasuredChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(48);
BENCHMARK(BM_RunWithGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16 * 300);

int main(int argc, char** argv) { return kord4::bench::RunBenchmarks(argc, argv); }

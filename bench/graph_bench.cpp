// The graph view under a day's run: 16 channels × 4 series × 86,400 readings (one
// a second per channel), every channel shown. Times of the first paint, of a repaint
// after one more reading, after a time range and after a chart switch, of adding a
// reading, and the peak resident memory. Goals: a repaint within 50 ms, at most
// 300 MB resident.
//
// The page is 780 × 420 pixels, as in the program's default window;
// KORD4_GRAPH_SIZE=1280x800 (for example) measures a larger one. The cost of a
// redraw grows with the plot's width: the charts take up to four points per pixel
// column of every shown series. A "repaint" is the change, the paint its events ask
// for and one more forced repaint of the whole chart view, so it holds two paints.
//
// Run: build/bench/graph_bench (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QChart>
#include <QLocale>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

#include "app_state.h"
#include "bench_app.h"
#include "chan_u.h"
#include "fgrafik_u.h"
#include "inifile.h"
#include "main_link.h"

namespace {

using namespace kord4;


constexpr int Readings = 86400;

// One page over a day of data, built once for all benchmarks.
struct Day {
    AppState state;
    bench::SilentLink link{state};
    QWidget panel;
    TfrmGrafik* page = nullptr;
    double minute = 0;  // x of the last reading

    Day()
    {
        state.CreateChannels();
        QSize size(780, 420);
        if (const char* env = std::getenv("KORD4_GRAPH_SIZE")) {
            const QStringList wh = QString::fromLatin1(env).split('x');
            if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
                size = QSize(wh[0].toInt(), wh[1].toInt());
        }
        panel.resize(size);
        page = new TfrmGrafik(link, &panel);
        panel.show();
        QApplication::processEvents();
        // A run's values: slow drifts with noise, different per channel and quantity.
        uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / double(1u << 24) - 0.5;
        };
        for (int i = 0; i < Readings; ++i) {
            minute = i / 60.0;
            for (auto& chan : state.ChanList) {
                const double n = chan->number;
                chan->series[0].Add(minute, 100 + n + std::sin(i / 4000.0 + n) + 0.01 * noise());
                chan->series[1].Add(minute, 20 + std::sin(i / 5000.0 + n) + 0.005 * noise());
                chan->series[2].Add(minute, 0.1 * std::cos(i / 3000.0 + n) + 0.002 * noise());
                chan->series[3].Add(minute, 0.01 * std::sin(i / 700.0 + n) + 0.001 * noise());
            }
        }
    }

    void Paint()
    {
        QApplication::processEvents();
        page->Charts[static_cast<size_t>(page->ShownChart())]->viewport()->repaint();
    }

    void ShowAll(bool shown)
    {
        for (int i = 0; i < page->ChannelCount(); ++i)
            page->SetChannelVisible(shown, i);
    }

    // One second of the run: a reading of every channel.
    void NextSecond()
    {
        minute += 1 / 60.0;
        for (int i = 0; i < page->ChannelCount(); ++i)
            page->AddReading(i, minute, 100 + i, 20, 0.05, 0.001);
    }
};

// Freed in main before the application object: its widgets need it.
std::unique_ptr<Day> theDay;

Day& TheDay()
{
    if (!theDay)
        theDay = std::make_unique<Day>();
    return *theDay;
}

// A project opened after the run: its section "Graph" shows every channel.
void FirstPaint(benchmark::State& st)
{
    Day& d = TheDay();
    QTemporaryDir dir;
    const QString project = dir.filePath("all.prj");
    d.ShowAll(true);
    // The section as a save writes it into the project file it holds open.
    IniFile ini(project.toStdString());
    d.page->SaveToFile(ini);
    for (auto _ : st) {
        st.PauseTiming();
        d.ShowAll(false);
        d.Paint();
        st.ResumeTiming();
        d.page->LoadFromFile(ini);
        d.Paint();
    }
}

void RepaintAfterReading(benchmark::State& st)
{
    Day& d = TheDay();
    d.ShowAll(true);
    d.Paint();
    int i = 0;
    for (auto _ : st) {
        d.minute += 1 / 60.0 / 16;
        d.page->AddReading(i++ % 16, d.minute, 117, 20, 0.05, 0.001);
        d.Paint();
    }
}

void AddOneReading(benchmark::State& st)
{
    Day& d = TheDay();
    d.ShowAll(true);
    d.Paint();
    int i = 0;
    for (auto _ : st) {
        d.minute += 1 / 60.0 / 16;
        d.page->AddReading(i++ % 16, d.minute, 117, 20, 0.05, 0.001);
    }
    d.Paint();
}

void AddSecondOfReadings(benchmark::State& st)
{
    Day& d = TheDay();
    d.ShowAll(true);
    d.Paint();
    for (auto _ : st)
        d.NextSecond();
    d.Paint();
}

void RepaintAfterTimeRange(benchmark::State& st)
{
    Day& d = TheDay();
    d.ShowAll(true);
    d.Paint();
    int k = 0;
    // 12 hours and 24 hours by turns, each a new range for every copy.
    for (auto _ : st) {
        d.page->cbTime->setCurrentIndex(k++ % 2 == 0 ? 9 : 10);
        d.page->cbTimeChange();
        d.Paint();
    }
    d.page->AutoX->click();
}

// The operator's first range after automatic axes: AutoX goes up on the way.
void RepaintAfterTimeRangeFromAutomatic(benchmark::State& st)
{
    Day& d = TheDay();
    d.ShowAll(true);
    int k = 0;
    for (auto _ : st) {
        st.PauseTiming();
        if (!d.page->AutoX->isChecked())
            d.page->AutoX->click();
        d.Paint();
        st.ResumeTiming();
        d.page->cbTime->setCurrentIndex(k++ % 2 == 0 ? 9 : 10);
        d.page->cbTimeChange();
        d.Paint();
    }
    d.page->AutoX->click();
}

void RepaintAfterChartSwitch(benchmark::State& st)
{
    Day& d = TheDay();
    d.ShowAll(true);
    d.Paint();
    int k = 0;
    for (auto _ : st) {
        d.page->cbValue->setCurrentIndex(++k % 4);
        d.page->CBChange();
        d.Paint();
    }
    d.page->cbValue->setCurrentIndex(0);
    d.page->CBChange();
}

void PeakMemory(benchmark::State& st)
{
    TheDay();
    for (auto _ : st) {
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    st.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    Day& d = TheDay();
    st.counters["plot_columns"] = d.page->ChartOf(0)->plotArea().width();
}

BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RepaintAfterReading)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(AddOneReading)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(AddSecondOfReadings)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(RepaintAfterTimeRange)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RepaintAfterTimeRangeFromAutomatic)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RepaintAfterChartSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(PeakMemory)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return kord4::bench::RunBenchmarks(argc, argv, [] { theDay.reset(); });
}

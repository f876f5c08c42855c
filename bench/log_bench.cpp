// The text measurement log over a long run: sixteen channels under test, a block of
// about 1.4 KB a pass. "save_1mb_ms" and "save_100mb_ms" are the times of one save
// with the log at 1 MB and at 100 MB (goal: within 1.5× of each other);
// "held_max_ms" is the longest time the window's thread is held at a time while a
// run logs after every pass into a 100 MB log against the simulator at its fastest
// pacing (goal: at most 16 ms), with "passes_per_s" beside it. "rewrite_100mb_ms" is
// the time a whole rewrite of a 100 MB log takes (a new reference's line in its
// header), "rewrite_peak_mb" how far the process's resident memory rose above what
// it held before it (goal: at most 64 MB), and "rewrite_held_ms" the longest the
// window's thread was held meanwhile.
//
// Run: build/bench/log_bench (the logs go to a temporary folder: 101 MB of disk)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app_state.h"
#include "bench_app.h"
#include "chan_u.h"
#include "forms.h"
#include "grid.h"
#include "instrument_sim.h"
#include "log_u.h"
#include "log_writer.h"
#include "term_u.h"
#include "run_bench.h"
#include "thread_izm.h"

namespace {

using namespace kord4;

// Times every event the window's thread delivers: a queued view update of the run
// is one event, so the longest is the longest the window could not answer.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool done = QApplication::notify(receiver, event);
            --depth_;
            return done;
        }
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        longestNs = std::max(longestNs, t.nsecsElapsed());
        --depth_;
        return done;
    }
    qint64 longestNs = 0;

private:
    int depth_ = 0;
};

// Sixteen 4-wire Pt100 channels under test with their names and table rows, the
// instrument on the simulator, the log in the temporary folder.
struct Bench : bench::RunBench {
    QString log = dir.filePath("run.log");

    Bench()
    {
        AppState& s = *state;
        s.set.edSet14->setText(log);
        IzmControls& z = s.izm;
        for (int n = 1; n <= ChanCount; ++n) {
            z.asgIzm->setText(n, IzmColSerial, QString("10%1").arg(n, 2, 10, QChar('0')));
            z.asgIzm->setText(n, IzmColNsh, "Pt100");
            z.asgIzm->setText(n, IzmColValue, "109.73466");
            z.asgIzm->setText(n, IzmColDeviation, "0.00012");
            TChan& c = *s.ChanList[static_cast<size_t>(n - 1)];
            c.kind = 3;
            c.name = QString::fromUtf8("ТС-%1").arg(n);
            c.tMin = "0";
            c.tMax = "100";
            c.length = "250";
            c.referenceTemperature = 25.0L;
        }
    }

    // A log of at least `bytes`: a header and as many copies of one pass's block.
    bool Grow(qint64 bytes)
    {
        QFile::remove(log);
        if (!WriteMeasurementLog(*state, log))
            return false;
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray all = f.readAll();
        f.close();
        // The block: from the line after the second ruler on.
        const QByteArray ruler = QByteArray(81, '-') + "\r\n";
        const qsizetype at = all.indexOf(ruler, all.indexOf(ruler) + 1) + ruler.size();
        const QByteArray block = all.mid(at);
        QByteArray many;
        while (many.size() < (1 << 20))
            many += block;
        if (!f.open(QIODevice::Append))
            return false;
        while (f.size() < bytes)
            if (f.write(many) != many.size())
                return false;
        return true;
    }
};

void Save(benchmark::State& st, qint64 bytes, const char* counter)
{
    Bench b;
    if (!b.Grow(bytes)) {
        st.SkipWithError("the log could not be made");
        return;
    }
    const qint64 start = QFile(b.log).size();
    std::vector<double> times;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        const bool saved = WriteMeasurementLog(*b.state, b.log);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!saved) {
            st.SkipWithError("the save failed");
            return;
        }
        times.push_back(ms);
        st.SetIterationTime(ms / 1e3);
    }
    std::sort(times.begin(), times.end());
    st.counters[counter] = times[times.size() / 2];
    st.counters["block_bytes"] = static_cast<double>(QFile(b.log).size() - start) /
                                 static_cast<double>(times.size());
}

void Save1MB(benchmark::State& st) { Save(st, 1 << 20, "save_1mb_ms"); }
void Save100MB(benchmark::State& st) { Save(st, 100 << 20, "save_100mb_ms"); }

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(static_cast<qsizetype>(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak of resident memory again from what the process holds now.
bool ResetPeak()
{
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

void Rewrite100MB(benchmark::State& st)
{
    Bench b;
    if (!b.Grow(100 << 20)) {
        st.SkipWithError("the log could not be made");
        return;
    }
    AppState& s = *b.state;
    auto* app = static_cast<TimedApp*>(QCoreApplication::instance());
    std::vector<double> times;
    double held = 0;
    long peakKb = 0;
    int n = 0;
    for (auto _ : st) {
        // A reference the header does not list yet: the log is written whole.
        const QString name = QString::fromUtf8("Эталон-%1").arg(++n);
        s.TermList.push_back(std::make_unique<TTerm>(s, name));
        s.TermList.back()->number = QString::number(n);
        AddReferenceItem(s.izm.cbIzm1, name, 17);
        s.izm.cbIzm1->setCurrentIndex(s.izm.cbIzm1->count() - 1);
        const bool peakKnown = ResetPeak();
        const long before = StatusKb("VmRSS");
        app->longestNs = 0;
        QElapsedTimer t;
        t.start();
        const bool saved = WriteMeasurementLog(s, b.log);
        const double callMs = t.nsecsElapsed() / 1e6;
        while (s.logWriter->Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        if (!saved || s.izm.cbIzm1 == nullptr) {
            st.SkipWithError("the save failed");
            return;
        }
        times.push_back(ms);
        held = std::max({held, callMs, app->longestNs / 1e6});
        if (peakKnown)
            peakKb = std::max(peakKb, StatusKb("VmHWM") - before);
        st.SetIterationTime(ms / 1e3);
    }
    std::sort(times.begin(), times.end());
    st.counters["rewrite_100mb_ms"] = times[times.size() / 2];
    st.counters["rewrite_peak_mb"] = peakKb / 1024.0;
    st.counters["rewrite_held_ms"] = held;
    st.counters["log_MB"] = static_cast<double>(QFile(b.log).size()) / (1 << 20);
}

void HeldPerPass(benchmark::State& st)
{
    Bench b;
    if (!b.Grow(100 << 20)) {
        st.SkipWithError("the log could not be made");
        return;
    }
    AppState& s = *b.state;
    s.set.ChBxRezSave2->setChecked(true);
    int lastRow = 0;  // readings of the last channel: one a pass
    s.AddGraphPoints = [&lastRow](int channel, double, long double, long double, long double,
                                  long double) {
        if (channel == ChanCount)
            ++lastRow;
    };
    auto* app = static_cast<TimedApp*>(QCoreApplication::instance());
    if (!StartIzmThread(s)) {
        st.SkipWithError("the run did not start");
        return;
    }
    // The run's start (initialisation, configuration) and its first pass are no pass
    // of a long run.
    while (lastRow < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    app->longestNs = 0;
    QElapsedTimer all;
    all.start();
    const int first = lastRow;
    for (auto _ : st) {
        const int target = lastRow + 1;
        QElapsedTimer t;
        t.start();
        while (lastRow < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        st.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    const double seconds = all.nsecsElapsed() / 1e9;
    const double held = app->longestNs / 1e6;
    s.IzmThread->StopAndWait();
    st.counters["held_max_ms"] = held;
    st.counters["passes_per_s"] = (lastRow - first) / seconds;
    st.counters["log_MB"] = static_cast<double>(QFile(b.log).size()) / (1 << 20);
}

}  // namespace

BENCHMARK(Save1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(Save100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(Rewrite100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(HeldPerPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) { return kord4::bench::RunBenchmarks<TimedApp>(argc, argv); }

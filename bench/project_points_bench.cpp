// Opening a project with many recorded points: a long day of verification at many
// temperatures, or a project kept for a whole series. The time per point should
// not grow with the number of points (the complexity line says how the whole
// opening grows).
//
// - LoadProjectPoints/N: a project of 16 sensors and N points, each with its
//   sensors' descriptions, opened into the main window's closed pages.
// - RecordPoint/N: "Записать" (the main window's command, "Новая запись"
//   selected) in an opened project of N points; record_ms_at_N is the wall time of
//   one recording, first_record_ms that of the first after the opening (which reads
//   the point names once). Recording should cost about the same at 10,000 points as
//   at 1,000 (goal: record_ms_at_10000 at most three times record_ms_at_1000).
//
// - SaveProjectPoints/N: "Сохранить" of an opened project of N points that holds N
//   descriptions of sensors besides (of points an earlier program deleted, which the
//   project keeps). The save writes about 4 N lines (each point's tick, its text and
//   its description, and the N kept descriptions) and the project's other sections;
//   "lines" counts the lines of the file written. A save should cost in proportion to
//   its lines, so the time per line stays flat from N to 10 N.
//
// Run: build/bench/project_points_bench (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "app_state.h"
#include "bench_app.h"
#include "chan_u.h"
#include "func_prj_u.h"
#include "main_u.h"
#include "pointrez_u.h"
#include "prompts.h"

namespace {

using namespace kord4;

class SilentPrompts : public Prompts {
public:
    QMessageBox::StandardButton Ask(QWidget*, const QString&, const QString&,
                                    QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::No;
    }
    void Tell(QWidget*, const QString&, const QString&, QMessageBox::Icon) override {}
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                         const QString&) override
    {
        return {};
    }
};

// The project file of `points` points, written as a save writes it, and `kept`
// descriptions of sensors of points it no longer holds.
void WriteProject(AppState& s, const QString& path, int points, int kept = 0)
{
    TPointRez point(s, "p");
    for (const auto& r : point.results) {
        r->kind = 3;
        r->measured = true;
        r->name = QStringLiteral("Sensor %1").arg(r->number);
        r->serial = QStringLiteral("%1").arg(r->number, 3, 10, QChar('0'));
        r->value = 100.5L + r->number;
        r->temperature = 1.25L;
        r->deviation = 0.01L;
        r->sdMean = 0.001L;
    }
    std::string results = "[Measure Results]\r\nProtocolKTPR=0\r\n";
    std::string sensors = "[Measure Results Sensors]\r\n";
    for (int n = 1; n <= points; ++n)
        results += "Point" + std::to_string(n) + "On=1\r\n";
    for (int n = 1; n <= points; ++n) {
        point.refTemperature = n * 0.5L;
        results += "Point" + std::to_string(n) + "=" + point.ToText().toStdString() + "\r\n";
        sensors += "Point" + std::to_string(n) + "=" + point.SensorsText().toStdString() + "\r\n";
    }
    for (int n = 1; n <= kept; ++n) {
        point.refTemperature = -n * 0.5L;
        sensors += "Point" + std::to_string(points + n) + "=" + point.SensorsText().toStdString() + "\r\n";
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(results.data(), static_cast<qint64>(results.size()));
    f.write(sensors.data(), static_cast<qint64>(sensors.size()));
}

// A main window of its own, with a project of N points written beside it.
struct WindowWithPoints {
    explicit WindowWithPoints(int points, int kept = 0) : w(Options())
    {
        path = dir.path() + "/points.prj";
        WriteProject(w.State(), path, points, kept);
    }
    MainOptions Options()
    {
        MainOptions o;
        o.settingsDir = dir.path() + "/config";
        o.documentsDir = dir.path();
        o.prompts = &prompts;
        return o;
    }

    QTemporaryDir dir;
    SilentPrompts prompts;
    TfrmMain w;
    QString path;
};

void LoadProjectPoints(benchmark::State& st)
{
    const int points = static_cast<int>(st.range(0));
    WindowWithPoints f(points);
    TfrmMain& w = f.w;
    const QString& path = f.path;
    for (auto _ : st) {
        st.PauseTiming();
        w.CloseProject();
        st.ResumeTiming();
        LoadProject(w.State(), w, path);
    }
    st.counters["points"] = static_cast<double>(w.State().PointList.size());
    st.counters["per point"] = benchmark::Counter(static_cast<double>(points),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
    st.SetComplexityN(points);
}
BENCHMARK(LoadProjectPoints)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)
    ->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity(benchmark::oN);

void RecordPoint(benchmark::State& st)
{
    const int points = static_cast<int>(st.range(0));
    WindowWithPoints f(points);
    TfrmMain& w = f.w;
    const QString& path = f.path;
    LoadProject(w.State(), w, path);
    // The worst case of the smallest free number: every number up to N is taken.
    // The first recording after the opening reads the point names once; it is told
    // apart from the recordings of the day that follow.
    QElapsedTimer clock;
    w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
    clock.start();
    w.pmIzmClick(w.btnIzmWrite);
    st.counters["first_record_ms"] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    qint64 ns = 0;
    for (auto _ : st) {
        w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
        clock.start();
        w.pmIzmClick(w.btnIzmWrite);
        ns += clock.nsecsElapsed();
    }
    // Wall time of one recording in milliseconds, as the operator waits for it.
    st.counters["record_ms_at_" + std::to_string(points)] =
        static_cast<double>(ns) / 1e6 / static_cast<double>(st.iterations());
    st.counters["points"] = static_cast<double>(w.State().PointList.size());
}
BENCHMARK(RecordPoint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

void SaveProjectPoints(benchmark::State& st)
{
    const int points = static_cast<int>(st.range(0));
    WindowWithPoints f(points, points);
    TfrmMain& w = f.w;
    LoadProject(w.State(), w, f.path);
    for (auto _ : st)
        SaveProject(w.State(), w, f.path, f.dir.path());
    QFile saved(f.path);
    const double lines = saved.open(QIODevice::ReadOnly) ? static_cast<double>(saved.readAll().count('\n')) : 0;
    st.counters["lines"] = lines;
    st.counters["per line"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    st.SetComplexityN(points);
}
BENCHMARK(SaveProjectPoints)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) { return kord4::bench::RunBenchmarks(argc, argv); }

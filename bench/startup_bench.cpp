// The start of the workstation and its project file at the size of a full day's
// work: 20 reference thermometers, the seven built-in and 10 user calibrators, and
// a project of 16 channels and 100 recorded points that the settings open at start
// (AutoLoad).
//
// - StartToReadyWindow: the main window built (every page, list, handle and the
//   project opened) and its dialogs made, shown and painted. Goal: at most 0.5 s.
// - SaveProject, LoadProject: that project written (one file, one atomic write) and
//   opened into closed pages. Goal: at most 50 ms each.
//
// KORD4_STARTUP_DIR=<folder> prepares the settings and the project there and keeps
// them, so the program itself can be timed as a whole process:
//   env XDG_CONFIG_HOME=<folder>/config KORD4_EXIT_WHEN_READY=1 QT_QPA_PLATFORM=offscreen build/ui/kord4
//
// Run: build/bench/startup_bench (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "app_state.h"
#include "bench_app.h"
#include "chan_u.h"
#include "frez_u.h"
#include "func_prj_u.h"
#include "fizm_u.h"
#include "inifile.h"
#include "main_u.h"
#include "prompts.h"

namespace {

using namespace kord4;

// Nothing may wait for an operator during a benchmark.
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

struct Installation {
    std::unique_ptr<QTemporaryDir> temporary;
    QString root;
    QString settingsDir;
    QString project;
    SilentPrompts prompts;

    Installation()
    {
        if (const char* keep = std::getenv("KORD4_STARTUP_DIR"); keep != nullptr && *keep != '\0') {
            root = QString::fromLocal8Bit(keep);
        } else {
            temporary = std::make_unique<QTemporaryDir>();
            root = temporary->path();
        }
        settingsDir = root + "/config/kord4";
        QDir().mkpath(settingsDir);
        project = root + QString::fromUtf8("/поверка.prj");
        WriteSettings();
        WriteProject();
    }

    MainOptions Options()
    {
        MainOptions o;
        o.settingsDir = settingsDir;
        o.documentsDir = root;
        o.prompts = &prompts;
        return o;
    }

    void WriteSettings()
    {
        IniFile ini((settingsDir + "/kord4.ini").toStdString());
        for (int i = 0; i < 20; ++i) {
            const std::string name = "Эталон ПТС-10 №" + std::to_string(100 + i);
            ini.WriteString("Exemplary Termometers", "Thermometer " + std::to_string(i),
                            "|" + name + "|0|8|2|ПТС-10|" + std::to_string(100 + i) +
                                "|1|25.5;0.0039083;-5.775E-7;0;0;0;0;0;0;0;0;0|25.54961;-0.00012;"
                                "0.0000131;0;0.00002;-1E-6|0;0;0;0;0;0|0;0;0;0|1|3|01|0|1|0|0;0;0;0;0;"
                                "0;0;0;0;0;0;0;0;0;0|0.02|0.01|");
        }
        for (int i = 0; i < 10; ++i)
            ini.WriteString("Calibrators", "Calibrator " + std::to_string(7 + i),
                            "|Калибратор КС-" + std::to_string(100 + i) + "|0|1|0.05;0.001;0.04;0.0005|");
        ini.WriteString("Program", "AutoNew", "0");
        ini.UpdateFile();
    }

    // Saved from a window: the channels of every kind, 100 points.
    void WriteProject()
    {
        TfrmMain w(Options());
        AppState& s = w.State();
        for (int i = 0; i < 20; i += 3)
            w.clbTerm->item(i)->setCheckState(Qt::Checked);
        for (int i = 7; i < 17; i += 2)
            w.clbCalibr->item(i)->setCheckState(Qt::Checked);
        RebuildThermometerItems(s);
        RebuildCalibratorItems(s);
        for (int n = 1; n <= ChanCount; ++n) {
            const int kind = 1 + (n - 1) % 7;
            TChan& c = *s.ChanList[static_cast<size_t>(n - 1)];
            c.FromText(QString("|%1|Датчик %2|%3|1|1|0|0|0|1|1|-1|-1|-50|200|250|1|3|00||100.5|")
                           .arg(kind)
                           .arg(n)
                           .arg(n, 3, 10, QChar('0')));
            c.ShowInGrid();
        }
        w.frmIzmer->RefreshRows();
        for (int p = 0; p < 100; ++p) {
            for (const auto& c : s.ChanList) {
                c->value = 100 + p * 0.37L + c->number;
                c->temperature = p * 1.5L;
                c->deviation = 0.01L * c->number;
                c->sdMean = 0.001L;
            }
            w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
            w.frmRezults->RecordPoint();
        }
        SaveProject(s, w, project, root);
        IniFile ini((settingsDir + "/kord4.ini").toStdString());
        ini.WriteString("Program", "AutoLoad", "1");
        ini.WriteString("Program", "PrjLoad", project.toStdString());
        ini.UpdateFile();
    }
};

Installation& Setup()
{
    static Installation installation;
    return installation;
}

void StartToReadyWindow(benchmark::State& st)
{
    Installation& inst = Setup();
    size_t points = 0;
    for (auto _ : st) {
        auto w = std::make_unique<TfrmMain>(inst.Options());
        w->CreateDialogs();
        w->show();
        QApplication::processEvents();
        points = w->State().PointList.size();
        st.PauseTiming();
        w.reset();
        st.ResumeTiming();
    }
    st.counters["points"] = static_cast<double>(points);
}
BENCHMARK(StartToReadyWindow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void SaveAndLoad(benchmark::State& st, bool load)
{
    Installation& inst = Setup();
    TfrmMain w(inst.Options());
    const QString copy = inst.root + "/copy.prj";
    for (auto _ : st) {
        if (load) {
            st.PauseTiming();
            w.CloseProject();
            st.ResumeTiming();
            LoadProject(w.State(), w, inst.project);
        } else {
            SaveProject(w.State(), w, copy, inst.root);
        }
    }
    st.counters["points"] = static_cast<double>(w.State().PointList.size());
    st.counters["bytes"] = static_cast<double>(QFile(inst.project).size());
}
BENCHMARK_CAPTURE(SaveAndLoad, SaveProject, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(SaveAndLoad, LoadProject, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return kord4::bench::RunBenchmarks(argc, argv); }

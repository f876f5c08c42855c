// Protocols of a full instrument: 16 resistance thermometers over 10 points written
// as four resistance protocols of four sensors each, filled and saved one after the
// other (the operator's wait for the lot, goal 0.5 s), and one protocol of six
// thermocouples over 10 points. Each protocol is the whole road from the press of
// "Протокол": selection, library verification per sensor, the template filled and
// the workbook saved (the opener does nothing).
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "app_state.h"
#include "bench_app.h"
#include "calibr_u.h"
#include "data_u.h"
#include "pointrez_u.h"
#include "prompts.h"
#include "protocol_u.h"
#include "rez_u.h"
#include "term_u.h"

namespace {

using namespace kord4;

// Collects the text of every message it is told instead of showing it; both benchmarks treat any
// collected text as a protocol that failed.
class QuietPrompts : public Prompts {
public:
    void Tell(QWidget*, const QString&, const QString& text, QMessageBox::Icon) override { told << text; }
    QStringList told;
};

// A project of ten points over 16 channels of one kind, with one reference
// thermometer and one calibrator, on bare controls.
class Project {
public:
    // Kind 3 selects the resistance branch of every kind-dependent value below, and any other kind
    // takes the thermocouple branch. Only channels 0 to sensors-1 get that kind and are marked
    // measured; the rest get kind 0. For example, Project(4, 6) fills channels 0 to 5.
    Project(uint8_t kind, int sensors)
    {
        // Set before AppState is built, so a configuration folder resolved from here on is the
        // temporary one, which lives as long as this Project.
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
        state = std::make_unique<AppState>();
        AppState& s = *state;
        s.prompts = &prompts;
        s.programDir = QStringLiteral(KORD4_BINARY_DIR "/ui");
        CreateDataLists(s);
        s.CreateChannels();
        SettingsControls& set = s.set;
        // The host widget owns these bare controls through Qt parenting and deletes them when it
        // is destroyed.
        for (QLineEdit** ed : {&set.edSet01, &set.edSet03, &set.edSet04, &set.edSet05, &set.edSet07, &set.edSet09})
            *ed = new QLineEdit(&host);
        set.cbPressure = new QComboBox(&host);
        set.cbPressure->addItem(QString::fromUtf8("мм.рт.ст."));
        s.rez.clbRez = new QListWidget(&host);
        s.rez.btnRezProtocol = new QPushButton(&host);

        // Each point selects index 0 of these lists, so this thermometer and this calibrator must
        // stay first.
        s.TermList.push_back(std::make_unique<TTerm>(s, QString::fromUtf8("ЭТС-100")));
        TTerm& t = *s.TermList.back();
        t.kind = TermResistance;
        t.polynomial[0] = 100;
        t.ue = 0.02L;
        s.CalibrList.push_back(std::make_unique<TCalibrat>(s, QString::fromUtf8("Термостат"), CalibratorUser));

        for (int k = 0; k < 10; ++k) {
            s.PointList.push_back(std::make_unique<TPointRez>(s, QStringLiteral("Точка №%1").arg(k + 1)));
            TPointRez& p = *s.PointList.back();
            // Resistance points run from -40 to 320 in steps of 40. Thermocouple points run from
            // 100 to 1000 in steps of 100. Both stay under the tMax set for their kind.
            const long double tc = kind == 3 ? -40 + 40.0L * k : 100 + 100.0L * k;
            p.refTemperature = tc;
            p.prevRefTemperature = tc + 0.01L;
            // At tc = -40 this gives 84.4.
            p.refValue = 100 + 0.39L * tc;
            p.refSdMean = 0.001L;
            p.SetTermIndex(0);
            p.SetCalibratorIndex(0);
            // Each channel's value is offset by 0.001 × c so that no two channels read the same.
            // At tc = 100, channel 0 of a Pt100 reads 100 × (1 + 0.39083 − 0.005775) = 138.5055.
            for (int c = 0; c < ChanCount; ++c) {
                TChanRez& r = *p.results[static_cast<size_t>(c)];
                r.kind = c < sensors ? kind : 0;
                r.measured = c < sensors;
                r.name = QStringLiteral("Датчик %1").arg(c + 1);
                r.serial = QString::number(1000 + c);
                r.nsh = kind == 3 ? 15 : 0;
                r.cls = 1;
                r.tMin = "-50";
                r.tMax = kind == 3 ? "400" : "1100";
                r.length = "100";
                // Pt100 near its nominal characteristic; type K near 41 µV/°C.
                r.value = kind == 3 ? 100 * (1 + 3.9083E-3L * tc - 5.775E-7L * tc * tc) + 0.001L * c
                                    : 0.0411L * tc + 0.001L * c;
                r.sdMean = 0.0005L;
            }
            // One checked item per point, in PointList order, in the list beside the protocol
            // button.
            auto* item = new QListWidgetItem(p.name, s.rez.clbRez);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
        state->PrjFileName = shown.filePath("bench.prj");
        // Records each path the workbook would be opened from and answers with an empty Opening,
        // so nothing is launched. RemoveShown later deletes these files.
        excel.setOpener([this](const QString& path, QObject*, workbook::Application::Answer answer) {
            opened << path;
            answer(workbook::Opening{});
        });
    }

    // Marks channels first..first+count-1 for the protocol.
    void Include(int first, int count)
    {
        // Every point gets the same selection, compared against each channel's number. Include(5,
        // 4) marks numbers 5 to 8.
        for (auto& p : state->PointList)
            for (auto& r : p->results)
                r->included = r->number >= first && r->number < first + count;
    }

    // Only a Written outcome counts. The same book is passed on every call.
    bool Record() { return RecordExcel(*state, excel, book, {}) == ProtocolOutcome::Written; }

    void RemoveShown()
    {
        // Deletes the saved workbooks between iterations so files do not pile up in the folder.
        for (const QString& f : opened)
            QFile::remove(f);
        opened.clear();
    }

    // Declared before state, so the folder exists before AppState is built and is removed only
    // after it.
    QTemporaryDir config;
    QTemporaryDir shown;
    // Declared before state, so it is destroyed after state and the widgets outlive the AppState
    // that points at them.
    QWidget host;
    QuietPrompts prompts;
    std::unique_ptr<AppState> state;
    workbook::Application excel;
    std::shared_ptr<workbook::Workbook> book;
    QStringList opened;
};

void FourResistanceProtocols(benchmark::State& bench)
{
    // Sixteen resistance channels, written as groups 1–4, 5–8, 9–12 and 13–16.
    Project p(3, 16);
    for (auto _ : bench) {
        bool ok = true;
        // Stops at the first group that is not written. That failure, or any message told, ends
        // the benchmark with an error.
        for (int group = 0; group < 4 && ok; ++group) {
            p.Include(1 + 4 * group, 4);
            ok = p.Record();
        }
        if (!ok || !p.prompts.told.isEmpty()) {
            bench.SkipWithError("a protocol was not written");
            return;
        }
        // Deleting the files is kept out of the measured time.
        bench.PauseTiming();
        p.RemoveShown();
        bench.ResumeTiming();
    }
}

void SixThermocouples(benchmark::State& bench)
{
    Project p(4, 6);
    // Selected once, outside the loop, because every iteration writes the same six channels.
    p.Include(1, 6);
    for (auto _ : bench) {
        if (!p.Record() || !p.prompts.told.isEmpty()) {
            bench.SkipWithError("the protocol was not written");
            return;
        }
        bench.PauseTiming();
        p.RemoveShown();
        bench.ResumeTiming();
    }
}

}  // namespace

// Reports only the aggregates over ten repetitions, in milliseconds.
BENCHMARK(FourResistanceProtocols)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(SixThermocouples)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return kord4::bench::RunBenchmarks(argc, argv); }

// Filling a protocol the size of a full instrument: 16 sensors over 10 points, the
// point block grown by 15 copies, about 2,000 cell writes, then the workbook saved.
// The operator waits for this between pressing "Протокол" and seeing the workbook.
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <map>

namespace wb = kord4::workbook;

namespace {

// Packs the readable template of the tests into a workbook file.
bool PackTemplate(const QString& out)
{
    const QDir root(QStringLiteral(KORD4_TEST_DATA_DIR "/workbook/sheet"));
    const char* files[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"};
    std::map<std::string, QByteArray> parts;
    for (const char* f : files) {
        QFile file(root.filePath(f));
        if (!file.open(QIODevice::ReadOnly)) return false;
        parts[f] = file.readAll();
    }
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(out).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (auto& [name, data] : parts) {
        zip_source_t* src = zip_source_buffer(za, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) return false;
    }
    return zip_close(za) == 0;
}

void FillAndSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString templatePath = dir.filePath("protocol.xlsx");
    if (!PackTemplate(templatePath)) {
        state.SkipWithError("cannot pack the template");
        return;
    }
    const QString out = dir.filePath("filled.xlsx");
    constexpr int Sensors = 16, Points = 10, BlockRows = 5, Values = 12;
    char text[32];
    for (auto _ : state) {
        wb::Application app;
        std::shared_ptr<wb::Workbook> book;
        wb::Worksheet* sheet = nullptr;
        bool ok = app.NewWorkbook(templatePath, book).ok() && book->Sheet("Лист1", sheet).ok();
        wb::Area block, at;
        ok = ok && sheet->Range("A2", "E6", block).ok() && sheet->Range("A7", "A7", at).ok();
        for (int k = 1; ok && k < Points + 6; ++k) ok = sheet->Copy(block).ok() && sheet->Insert(at).ok();
        app.EndCopy();
        for (int j = 0; ok && j < Sensors; ++j) {
            ok = sheet->SetText(8 + j, 2, QStringLiteral("Термопреобразователь %1").arg(j + 1)).ok() &&
                 sheet->SetText(8 + j, 3, QString::number(1000 + j)).ok() &&
                 sheet->SetText(8 + j, 4, QStringLiteral("-50..200")).ok() &&
                 sheet->SetText(8 + j, 5, QStringLiteral("Pt100")).ok() &&
                 sheet->SetText(8 + j, 6, QStringLiteral("A")).ok();
            for (int k = 0; ok && k < Points; ++k)
                for (int v = 0; ok && v < Values; ++v) {
                    std::snprintf(text, sizeof text, "%.5f", 100.0 + j * 0.01 + k + v * 0.001);
                    ok = sheet->SetText(30 + BlockRows * k + v % BlockRows, 2 * j + 5 + v / BlockRows, text).ok();
                }
        }
        ok = ok && book->SaveAs(out).ok();
        if (!ok) {
            state.SkipWithError("a workbook operation failed");
            return;
        }
    }
}

}  // namespace

BENCHMARK(FillAndSave)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();

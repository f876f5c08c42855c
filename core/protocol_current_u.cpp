// The current-output protocol (template current.xlsx): up to four sensors in
// columns 4..7, a block of four rows per point (six in the template), the
// verdict per sensor.
#include <vector>

#include "app_state.h"
#include "pointrez_u.h"
#include "protocol_run.h"
#include "protocol_u.h"
#include "rez_u.h"

namespace kord4 {

namespace {

// Each point gives the check two inputs, the sensor's value and the reference temperature, and
// gets two outputs back, shown as output(0) and output(1).
constexpr int PerPoint = 2;
constexpr int TemplatePoints = 6;

}  // namespace

void FillCurrentProtocol(ProtocolRun& run)
{
    ProtocolSheet& s = run.sheet;
    const DataLists& lists = run.state.lists;
    const int nP = run.nP();
    const int nC = run.nC();

    // The template holds six point blocks of four rows. For more points, rows 44..47 are copied nP
    // - 6 times and inserted at row 48, so nP = 8 adds two blocks. For fewer, 4 rows per absent
    // point are deleted from row 24, so nP = 4 deletes rows 24..31.
    if (nP >= TemplatePoints) {
        for (int k = TemplatePoints; k < nP; ++k) {
            s.Copy(44, 2, 47, 7);
            s.InsertCopy(48, 2);
        }
        s.EndCopy();
    } else {
        s.Delete(24, 2, 23 + 4 * (TemplatePoints - nP), 7);
    }
    // R blank rows go in at row 15, so every row written below is offset by R.
    for (int i = 0; i < run.R; ++i)
        s.InsertBlank(15, 1, 15, 7);
    s.Text(run.R + 22, 3, QStringLiteral("Эталонный термометр"));
    run.WriteReferenceLines(11);
    run.WriteAdditionalInfo(20);
    // R is read only after WriteAdditionalInfo, because that call grows R by the rows it inserts.
    const int R = run.R;

    for (int c = 0; c < nC; ++c) {
        const TChanRez& d = run.Sensor(c);
        const int col = c + 4;
        s.Text(c + 6, 2, d.name);
        s.Text(c + 6, 3, d.serial);
        s.Text(c + 6, 4, ProtocolRun::ItemName(lists.CurrentOutputItems, d.nsh));
        s.Text(c + 6, 5, ProtocolRun::ItemName(lists.AccuracyItems, d.cls));
        s.Text(c + 6, 6, run.RangeText(c));
        s.Text(c + 6, 7, d.length);
        const QString serial = QStringLiteral("Зав. №") + d.serial;
        s.Text(R + 23, col, serial);

        // The inputs are pairs: in[2k] is the value and in[2k + 1] is the reference temperature,
        // so nP = 3 gives six entries.
        std::vector<long double> in(static_cast<size_t>(PerPoint * nP));
        for (int k = 0; k < nP; ++k) {
            in[static_cast<size_t>(PerPoint * k)] = run.Value(c, k);
            in[static_cast<size_t>(PerPoint * k + 1)] = run.RefTemperature(k);
        }
        const std::vector<bool> missing = run.MissingPoints(c);
        const std::vector<long double> out =
            run.CheckByPoints(c, lists.CurrentOutputItems, lists.AccuracyItems, in, missing, PerPoint,
                              QStringLiteral("ошибка в вычислениях."));

        for (int k = 0; k < nP; ++k) {
            // Point k's block starts at 4k + R + 24: the value goes in that row and the two
            // outputs in the rows below. With k = 1 and R = 2, these are rows 30, 31 and 32.
            const int row = 4 * k + R + 24;
            const auto output = [&](int i) {
                return missing[static_cast<size_t>(k)] ? QString::fromLatin1(NoValueCell)
                               : ProtocolTested(out[static_cast<size_t>(PerPoint * k + i)], 12, 5);
            };
            s.Text(row, col, ProtocolTested(in[static_cast<size_t>(PerPoint * k)], 12, 5));
            s.Text(row + 1, col, output(0));
            s.Text(row + 2, col, output(1));
        }
        // The verdict is read before the next sensor's check empties the shared buffer. Its line
        // sits below all point blocks, one row per sensor.
        s.Text(c + 4 * nP + R + 25, 2, serial + QStringLiteral(" - ") + run.Verdict());
    }

    // Each point's reference row carries its label: the template's last block has
    // none, as no point follows it, so the blocks copied from it have none either.
    for (int k = 0; k < nP; ++k) {
        s.Text(4 * k + R + 23, 2, QStringLiteral("t эт, °C"));
        s.Text(4 * k + R + 23, 3, ProtocolTested(run.RefTemperature(k), 12, 7));
    }

    // The date goes below the nC verdict lines. With nP = 6, nC = 4 and R = 0, it lands in row 24
    // + 4 + 27 = 55.
    const int dateRow = 4 * nP + nC + R + 27;
    s.Text(dateRow, 2, run.DateText());
    run.MoveVerifier(4 * nP + R + 31, dateRow, 5);
}

}  // namespace kord4

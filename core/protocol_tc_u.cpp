// The thermocouple protocol (template thermocouple.xlsx): its own table of reference
// instruments, a header row per sensor, a block of six rows per point with a pair
// of columns per sensor from column E, and the verdict table.
#include <algorithm>
#include <vector>

#include <QLineEdit>

#include "app_state.h"
#include "calibr_u.h"
#include "pointrez_u.h"
#include "protocol_run.h"
#include "protocol_u.h"
#include "rez_u.h"
#include "term_u.h"

namespace kord4 {

namespace {

// Each point gives the check the sensor's value and the reference temperature.
constexpr int InputsPerPoint = 2;
// Of the five outputs of a point, output 2 fills column 2 once per point, and outputs 3, 4, 0 and
// 1 fill the four rows below the value.
constexpr int OutputsPerPoint = 5;

// Every number on this sheet is formatted 10 wide with three decimals.
QString Number(long double v) { return ProtocolTested(v, 10, 3); }

}  // namespace

void FillThermocoupleProtocol(ProtocolRun& run)
{
    ProtocolSheet& s = run.sheet;
    AppState& state = run.state;
    const DataLists& lists = state.lists;
    const int nP = run.nP();
    const int nC = run.nC();

    // Each point has a six-row block, rows 33..38 over columns 1..12. The first block serves point
    // 0, and each further point gets a copy inserted at row 39.
    for (int k = 1; k < nP; ++k) {
        s.Copy(33, 1, 38, 12);
        s.InsertCopy(39, 1);
    }
    s.EndCopy();

    // This protocol keeps its references in a table of its own.
    run.R = 0;
    // The reference table has two rows in the template, rows 8 and 9. Each reference beyond two
    // copies row 9 to row 10 and adds one to R. For example, three thermometers and one calibrator
    // give u = 3 and R = 1.
    const int u = static_cast<int>(std::max(run.terms.size(), run.calibrators.size()));
    for (int i = 0; i < u - 2; ++i) {
        s.Copy(9, 1, 9, 12);
        s.InsertCopy(10, 1);
        ++run.R;
    }
    const int R = run.R;
    // Reference b goes in row b + 8. An index outside TermList, such as -1 for the manual
    // thermometer, leaves its row blank.
    for (size_t b = 0; b < run.terms.size(); ++b) {
        const int i = run.terms[b];
        if (i < 0 || i >= static_cast<int>(state.TermList.size()))
            continue;
        const TTerm& t = *state.TermList[static_cast<size_t>(i)];
        const int row = static_cast<int>(b) + 8;
        s.Text(row, 1, t.number);
        s.Text(row, 2, t.type);
        s.Text(row, 3, t.grade);
    }
    // Row 8 takes the text of the edSet09 field in column 4, or nothing when there is no field.
    s.Text(8, 4, state.set.edSet09 != nullptr ? state.set.edSet09->text() : QString());
    s.Text(8, 5, QStringLiteral("КОРД"));
    s.Text(8, 7, QString());
    for (size_t b = 0; b < run.calibrators.size(); ++b) {
        const int i = run.calibrators[b];
        if (i >= 0 && i < static_cast<int>(state.CalibrList.size()))
            s.Text(static_cast<int>(b) + 8, 9, state.CalibrList[static_cast<size_t>(i)]->name);
    }

    // Sensor j has a header row at j + R + 13 and a column pair starting at 2j + 5, so sensor 1
    // starts in column 7.
    for (int j = 0; j < nC; ++j) {
        const TChanRez& d = run.Sensor(j);
        const int col = 2 * j + 5;
        const QString heading = QStringLiteral("№ ") + d.serial;
        s.Text(j + R + 13, 1, ProtocolRun::ItemName(lists.ThermocoupleNshItems, d.nsh));
        s.Text(j + R + 13, 2, d.serial);
        // "класс 1" is written as "1".
        s.Text(j + R + 13, 3, ProtocolRun::ItemName(lists.ThermocoupleClassItems, d.cls).mid(6));
        s.Text(j + R + 13, 5, QStringLiteral("от ") + d.tMin + QStringLiteral(" до ") + d.tMax);
        s.Text(j + R + 13, 10, QStringLiteral("Без замечаний"));
        s.Text(R + 20, col, heading);
        s.Text(R + 21, col, QStringLiteral("В норме"));
        s.Text(R + 25, col, heading);
        s.Text(R + 32, col, heading);
        // The verdict table has one row per sensor below the point blocks. Column 3 of that row
        // gets the verdict after the check.
        s.Text(j + R + 6 * nP + 36, 1, ProtocolRun::ItemName(lists.ThermocoupleNshItems, d.nsh));
        s.Text(j + R + 6 * nP + 36, 2, d.serial);
    }

    // With nP = 3 and R = 0, the date falls in row 60. The verifier's name is written into the
    // same row here, not moved from a template cell.
    const int dateRow = R + 6 * nP + 42;
    s.Text(dateRow, 1, run.DateText());
    s.Text(dateRow, 4, QStringLiteral("Поверитель ___________________ (") + run.header.verifier + QStringLiteral(")"));

    // The checks run only after all the text is written. Each check overwrites the shared verdict
    // buffer, so the verdict is read in the same iteration.
    for (int j = 0; j < nC; ++j) {
        const int col = 2 * j + 5;
        std::vector<long double> in(static_cast<size_t>(InputsPerPoint * nP));
        for (int k = 0; k < nP; ++k) {
            in[static_cast<size_t>(InputsPerPoint * k)] = run.Value(j, k);
            in[static_cast<size_t>(InputsPerPoint * k + 1)] = run.RefTemperature(k);
        }
        const std::vector<bool> missing = run.MissingPoints(j);
        const std::vector<long double> out =
            run.CheckByPoints(j, lists.ThermocoupleNshItems, lists.ThermocoupleClassItems, in, missing, OutputsPerPoint,
                              QStringLiteral("Ошибка в вычислениях."));

        for (int k = 0; k < nP; ++k) {
            // Point k's block starts at 6k + R + 33, so k = 2 with R = 1 gives row 46.
            const int row = 6 * k + R + 33;
            const auto output = [&](int i) {
                return missing[static_cast<size_t>(k)] ? QString::fromLatin1(NoValueCell)
                               : Number(out[static_cast<size_t>(OutputsPerPoint * k + i)]);
            };
            // Columns 2 and 3 are shared by all sensors, so they are written once, from the first
            // sensor. Column 2 shows stars when that sensor is missing the point.
            if (j == 0) {
                s.Text(row, 2, output(2));
                // A reference thermocouple's EMF; "-" for another reference, stars
                // for one the point does not name.
                const TTerm* t = run.Thermometer(k);
                const long double ref = run.RefValue(k);
                // A point whose references are unknown shows stars rather than "-".
                if (!run.ReferenceKnown(k))
                    s.Text(row, 3, QString::fromLatin1(NoValueCell));
                else
                    s.Text(row, 3,
                           t != nullptr && t->kind == TermThermocouple && ref != NoValue ? Number(ref)
                                                                                          : QStringLiteral("-"));
            }
            // The row under the block's first row shows the sensor's measured value, including a
            // missing one.
            s.Text(row + 1, col, Number(in[static_cast<size_t>(InputsPerPoint * k)]));
            s.Text(row + 2, col, output(3));
            s.Text(row + 3, col, output(4));
            s.Text(row + 4, col, output(0));
            s.Text(row + 5, col, output(1));
        }
        s.Text(j + R + 6 * nP + 36, 3, run.Verdict());
    }

    // Each block's first row carries the point's reference temperature in column 4.
    for (int k = 0; k < nP; ++k)
        s.Text(6 * k + R + 33, 4, Number(run.RefTemperature(k)));
}

}  // namespace kord4

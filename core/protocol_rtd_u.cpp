// The resistance-thermometer protocol (template resistance.xlsx): one to four
// sensors in columns 5..8, a block of five rows per point, the verdict per sensor.
#include <vector>

#include "app_state.h"
#include "calibr_u.h"
#include "pointrez_u.h"
#include "protocol_run.h"
#include "protocol_u.h"
#include "rez_u.h"
#include "term_u.h"

namespace kord4 {

namespace {

constexpr int InputsPerPoint = 12;
constexpr int OutputsPerPoint = 3;

// The calibrator's two contributions at the reference temperature t.
void CalibratorEntries(const TCalibrat& cal, long double t, long double& first, long double& second)
{
    const auto& v = cal.values;
    switch (cal.kind) {
    case 5:
    case 6:
        // A fixed-point cell: its temperature, and its expanded uncertainty, which the
        // verification reads from the second entry.
        first = v[0];
        second = v[1];
        break;
    case 7:
        first = 0;
        second = 0;
        break;
    default:
        // A dry-block calibrator's vertical and horizontal gradients a + b·t.
        first = v[1] * t + v[0];
        second = v[3] * t + v[2];
        break;
    }
}

// R0 of a resistance reference: the first coefficient of its polynomial or of its
// ITS-90 set. The latter is Rтт, the resistance at the triple point of water, as
// the verification has always been given it.
long double ReferenceR0(const TTerm& t)
{
    if (t.method == MethodPolynomial)
        return t.polynomial[0];
    if (t.method == MethodDeviation)
        return t.deviation[0];
    return 0;
}

std::vector<long double> Inputs(const ProtocolRun& run, int c)
{
    std::vector<long double> in(static_cast<size_t>(InputsPerPoint * run.nP()), 0.0L);
    for (int k = 0; k < run.nP(); ++k) {
        long double* e = &in[static_cast<size_t>(InputsPerPoint * k)];
        e[0] = run.Value(c, k);
        e[1] = run.RefTemperature(k);
        e[2] = run.PrevRefTemperature(k);
        e[3] = run.SdMean(c, k);
        if (const TCalibrat* cal = run.Calibrator(k)) {
            e[4] = cal->kind;
            CalibratorEntries(*cal, e[1], e[5], e[6]);
        }
        const TTerm* t = run.Thermometer(k);
        if (t != nullptr && t->kind == TermResistance) {
            e[7] = t->ue;
            e[8] = ReferenceR0(*t);
            e[9] = t->at;
            e[10] = run.RefValue(k);
            e[11] = run.RefSdMean(k);
        }
    }
    return in;
}

// A point's inputs of the check that are missing (9999): the sensor's value and
// its SD of the mean, the reference temperature; and, unless the point was taken in
// a fixed-point cell (whose own uncertainty stands for the reference's), the
// previous reference temperature and the reference's resistance and SD of the
// mean, which enter the reference's uncertainty.
bool InputMissing(const long double* e)
{
    const auto missing = [](long double v) { return v == NoValue; };
    if (missing(e[0]) || missing(e[1]) || missing(e[3]))
        return true;
    const int calibrator = static_cast<int>(e[4]);
    if (calibrator == 5 || calibrator == 6)
        return false;
    return missing(e[2]) || missing(e[10]) || missing(e[11]);
}

std::vector<bool> MissingInputs(const std::vector<long double>& in, int nP)
{
    std::vector<bool> missing(static_cast<size_t>(nP));
    for (int k = 0; k < nP; ++k)
        missing[static_cast<size_t>(k)] = InputMissing(&in[static_cast<size_t>(InputsPerPoint * k)]);
    return missing;
}

}  // namespace

void FillResistanceProtocol(ProtocolRun& run)
{
    ProtocolSheet& s = run.sheet;
    const DataLists& lists = run.state.lists;
    const int nP = run.nP();
    const int nC = run.nC();

    // Each copy goes in above the ones before, so point k's block starts at 5k + 29.
    for (int k = 1; k < nP; ++k) {
        s.Copy(29, 2, 33, 8);
        s.InsertCopy(34, 2);
    }
    s.EndCopy();
    for (int i = 0; i < run.R; ++i)
        s.InsertBlank(17, 1, 17, 8);
    run.WriteReferenceLines(13);
    run.WriteAdditionalInfo(22);
    const int R = run.R;

    std::vector<long double> in;
    for (int c = 0; c < nC; ++c) {
        const TChanRez& d = run.Sensor(c);
        const int col = c + 5;
        s.Text(c + 8, 2, d.name);
        s.Text(c + 8, 3, d.serial);
        s.Text(c + 8, 4, run.RangeText(c));
        s.Text(c + 8, 5, ProtocolRun::ItemName(lists.ResistanceNshItems, d.nsh));
        s.Text(c + 8, 6, ProtocolRun::ItemName(lists.ResistanceClassItems, d.cls));
        s.Text(c + 8, 7, d.length);
        const QString serial = QStringLiteral("Сер. №") + d.serial;
        s.Text(R + 23, col, serial);
        s.Text(R + 28, col, serial);

        in = Inputs(run, c);
        const std::vector<bool> missing = MissingInputs(in, nP);
        const std::vector<long double> out =
            run.CheckByPoints(c, lists.ResistanceNshItems, lists.ResistanceClassItems, in, missing, OutputsPerPoint,
                              QStringLiteral("ошибка в вычислениях."));

        for (int k = 0; k < nP; ++k) {
            const int row = 5 * k + R + 29;
            const auto output = [&](int i) {
                return missing[static_cast<size_t>(k)] ? QString::fromLatin1(NoValueCell)
                               : ProtocolTested(out[static_cast<size_t>(OutputsPerPoint * k + i)], 12, 3);
            };
            s.Text(row, col, QStringLiteral("-"));
            s.Text(row + 1, col, ProtocolTested(in[static_cast<size_t>(InputsPerPoint * k)], 12, 5));
            s.Text(row + 2, col, output(0));
            s.Text(row + 3, col, output(2));
            s.Text(row + 4, col, output(1));
        }
        s.Text(c + 5 * nP + R + 31, 2, serial + QStringLiteral(" - ") + run.Verdict());
    }

    // A point without a reference temperature shows stars, not 9999.000.
    for (int k = 0; k < nP; ++k)
        s.Text(5 * k + R + 29, 4, ProtocolTested(run.RefTemperature(k), 12, 3));

    const int dateRow = 5 * nP + nC + R + 32;
    s.Text(dateRow, 2, run.DateText());
    run.MoveVerifier(5 * nP + R + 33, dateRow, 5);
}

}  // namespace kord4

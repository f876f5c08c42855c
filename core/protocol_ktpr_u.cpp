// The matched-pair protocol (template ktpr.xlsx): the two resistance thermometers
// with their cold and hot roles, their values at two or three points, the fitted
// R0 and W100 of each, the table of permitted errors of the measured difference
// and the three-part verdict.
#include <algorithm>
#include <vector>

#include "app_state.h"
#include "pointrez_u.h"
#include "protocol_run.h"
#include "protocol_u.h"
#include "record_text.h"
#include "rez_u.h"

namespace kord4 {

namespace {

constexpr int Results = 12;  // six per sensor

// The pair check's class of a sensor: its resistance class A, B or C as 0, 1, 2;
// NotSet for any other (AA is refused before the dialog, an unset class here).
uint8_t PairClass(uint8_t cls) { return cls >= 1 && cls <= 3 ? static_cast<uint8_t>(cls - 1) : NotSet; }

QString ResultText(long double v, int j)
{
    switch (j % 6) {
    case 0:
    case 3:
        return ProtocolTested(v, 10, 7);
    case 1:
    case 2:
        return ProtocolTested(v, 12, 7);
    default:
        return ProtocolTested(v, 10, 4);
    }
}

int32_t Last(const std::vector<long double>& v) { return static_cast<int32_t>(v.size()) - 1; }

}  // namespace

void FillKtprProtocol(ProtocolRun& run)
{
    ProtocolSheet& s = run.sheet;
    const DataLists& lists = run.state.lists;
    const KtprFields& p = run.state.ktpr;
    const int nP = run.nP();
    const int b = nP == 3 ? 2 : 0;
    const int L = static_cast<int>(p.KtprTx.size());
    const int shift = L == 0 ? -5 : L - 3;

    if (nP == 3) {
        s.Copy(23, 2, 24, 6);
        s.InsertCopy(25, 2);
        s.EndCopy();
    }
    for (int i = 0; i < run.R; ++i)
        s.InsertBlank(13, 1, 13, 7);
    s.Text(run.R + 20, 3, QStringLiteral("Эталонный термометр"));
    run.WriteReferenceLines(9);
    run.WriteAdditionalInfo(18);
    int R = run.R;

    const int head = b + R + 32;
    if (L > 0) {
        const QString unit = p.KtprInPercent ? QStringLiteral("%") : QStringLiteral("°C");
        s.Text(head, 2, QStringLiteral("Tг, °C"));
        s.Text(head, 3, QStringLiteral("dT, °C"));
        s.Text(head, 4, QStringLiteral("Осн. погр., ") + unit);
        s.Text(head, 6, QStringLiteral("Доп. погр., ") + unit);
    }
    if (L == 0) {
        s.Delete(head, 2, head + 4, 6);
        s.EndCopy();
    } else if (L <= 2) {
        s.Delete(head + 1, 2, head + 3 - L, 6);
        s.EndCopy();
    } else if (L >= 4) {
        for (int i = 0; i < L - 3; ++i) {
            s.Copy(head + 2, 2, head + 2, 6);
            s.InsertCopy(head + 3, 2);
        }
        s.EndCopy();
    }

    // A is the cold sensor, B the hot one; columns, results and verdicts follow them.
    const int a = p.KtprColdHot ? 1 : 0;
    const int h = 1 - a;
    std::vector<long double> in(static_cast<size_t>(3 * nP));
    for (int k = 0; k < nP; ++k) {
        in[static_cast<size_t>(3 * k)] = run.Value(a, k);
        in[static_cast<size_t>(3 * k + 1)] = run.Value(h, k);
        in[static_cast<size_t>(3 * k + 2)] = run.RefTemperature(k);
    }
    std::vector<long double> out(Results, NoValue);
    std::vector<long double> out2(static_cast<size_t>(L), NoValue);

    for (int c = 0; c < 2; ++c) {
        const TChanRez& d = run.Sensor(c);
        s.Text(c + 6, 2, d.name);
        s.Text(c + 6, 3, d.serial);
        s.Text(c + 6, 4, ProtocolRun::ItemName(lists.ResistanceNshItems, d.nsh));
        s.Text(c + 6, 5, ProtocolRun::ItemName(lists.ResistanceClassItems, d.cls));
        s.Text(c + 6, 6, run.RangeText(c));
        s.Text(c + 6, 7, d.length);
    }
    const TChanRez& A = run.Sensor(a);
    const TChanRez& B = run.Sensor(h);
    s.Text(R + 20, 4, QStringLiteral("Зав. №") + A.serial);
    s.Text(R + 20, 6, QStringLiteral("Зав. №") + B.serial);
    s.Text(6, 8, p.KtprColdHot ? QStringLiteral("горячий") : QStringLiteral("холодный"));
    s.Text(7, 8, p.KtprColdHot ? QStringLiteral("холодный") : QStringLiteral("горячий"));

    // Both fits take every point: a value or reference temperature that is missing
    // leaves the pair unverified, and the verdict names the points (each sensor's
    // own, or its partner's).
    std::vector<int> missingA, missingB, missingPair;
    for (int k = 0; k < nP; ++k) {
        const bool noA = run.Missing(a, k);
        const bool noB = run.Missing(h, k);
        if (noA)
            missingA.push_back(k);
        if (noB)
            missingB.push_back(k);
        if (noA || noB)
            missingPair.push_back(k);
    }
    const auto notVerified = [&](const std::vector<int>& own, const std::vector<int>& partner,
                                 const TChanRez& other) {
        if (!own.empty())
            return QStringLiteral("не поверен: нет результата ") + PointsText(own);
        return QStringLiteral("не поверен: нет результата зав. №%1 ").arg(other.serial) + PointsText(partner);
    };

    // A table row without its temperature difference (9999: a settings file that
    // lacks the key) is no row of the check: its error stays missing and the pair's
    // verdict names the row.
    const auto entry = [](const std::vector<long double>& v, size_t at) { return at < v.size() ? v[at] : NoValue; };
    std::vector<size_t> checkedRows;
    std::vector<int> rowsWithoutDifference;
    std::vector<long double> tx, dT, deviation;
    for (int f = 0; f < L; ++f) {
        const size_t i = static_cast<size_t>(f);
        if (entry(p.KtprDT, i) == NoValue) {
            rowsWithoutDifference.push_back(f);
            continue;
        }
        checkedRows.push_back(i);
        tx.push_back(p.KtprTx[i]);
        dT.push_back(p.KtprDT[i]);
        deviation.push_back(entry(p.KtprDeviation, i));
    }
    std::vector<long double> checkedOut2(checkedRows.size(), NoValue);

    run.ClearVerdict();
    int32_t status = StatusCalcFailed;
    const uint8_t classA = PairClass(A.cls);
    const uint8_t classB = PairClass(B.cls);
    const bool complete = missingPair.empty();
    if (complete && A.nsh < lists.ResistanceNshItems.size() && classA != NotSet && classB != NotSet) {
        // The check takes the cable off its input in place; the point rows show the
        // values as recorded.
        std::vector<long double> work = in;
        status = KORD_ProtocolByPointsKTPR(static_cast<uint8_t>(nP), CharacteristicCode(A.kind, A.nsh), classA, classB,
                                           p.KtprInPercent ? 1 : 0, p.KtprR, tx.data(), Last(tx), dT.data(), Last(dT),
                                           deviation.data(), Last(deviation), work.data(), Last(work), out.data(),
                                           Last(out), checkedOut2.data(), Last(checkedOut2), &run.verdict);
    }
    if (status == StatusOk) {
        for (size_t r = 0; r < checkedRows.size(); ++r)
            out2[checkedRows[r]] = checkedOut2[r];
        if (!rowsWithoutDifference.empty()) {
            QString rest = run.Verdict();
            const QString first = CutField(rest, '|');
            const QString second = CutField(rest, '|');
            QStringList rows;
            for (int f : rowsWithoutDifference)
                rows << QString::number(f + 1);
            run.SetVerdict(first + "|" + second + "|" +
                           QStringLiteral("не поверен: нет разности температур в %1 %2 таблицы")
                               .arg(rows.size() == 1 ? QStringLiteral("строке") : QStringLiteral("строках"),
                                    rows.join(", ")));
        }
    } else {
        // A failing check may have filled part of the table before it stopped.
        std::fill(out.begin(), out.end(), NoValue);
        std::fill(out2.begin(), out2.end(), NoValue);
        if (complete)
            run.SetVerdict(QStringLiteral("ошибка в вычислениях."));
        else
            run.SetVerdict(notVerified(missingA, missingB, B) + "|" + notVerified(missingB, missingA, A) + "|" +
                           QStringLiteral("не поверен: нет результата ") + PointsText(missingPair));
    }

    for (int k = 0; k < nP; ++k) {
        s.Text(2 * k + R + 22, 4, ProtocolTested(in[static_cast<size_t>(3 * k)], 12, 7));
        s.Text(2 * k + R + 22, 6, ProtocolTested(in[static_cast<size_t>(3 * k + 1)], 12, 7));
        // A point without a reference temperature shows stars, not 9999.0000000.
        s.Text(2 * k + R + 21, 3, ProtocolTested(in[static_cast<size_t>(3 * k + 2)], 12, 7));
    }
    R += b;

    for (int j = 0; j < Results; ++j)
        s.Text(j % 6 + R + 25, j < 6 ? 4 : 6, ResultText(out[static_cast<size_t>(j)], j));

    for (int f = 0; f < L; ++f) {
        const size_t i = static_cast<size_t>(f);
        const int row = f + R + 33;
        s.Text(row, 2, ProtocolTested(entry(p.KtprTx, i), 12, 5));
        s.Text(row, 3, ProtocolTested(entry(p.KtprDT, i), 12, 5));
        s.Text(row, 4, ProtocolTested(out2[i], 12, 5));
        // A permitted error left at 9999 (a row with dT 0 in percent) stays the
        // number 9999, as the table has always shown it.
        const long double dev = entry(p.KtprDeviation, i);
        if (dev == NoValue)
            s.Number(row, 6, 9999);
        else
            s.Text(row, 6, ProtocolFixed(dev, 12, 5));
    }
    R += shift;

    QString verdict = run.Verdict();
    // Without a "|" a part is empty and the verdict stays whole.
    const QString part1 = CutField(verdict, '|');
    const QString part2 = CutField(verdict, '|');
    s.Text(R + 39, 2, QStringLiteral("Зав. №") + A.serial + QStringLiteral(" - ") + part1);
    s.Text(R + 40, 2, QStringLiteral("Зав. №") + B.serial + QStringLiteral(" - ") + part2);
    s.Text(R + 41, 2, QStringLiteral("КТПР - ") + verdict);

    s.Text(R + 44, 2, run.DateText());
    run.MoveVerifier(R + 44, R + 44, 5);
    run.R = R;
}

}  // namespace kord4

// The protocol writer's edge cases and faults on small projects: how the blocks of
// each template grow and shrink, missing values, failed calculations, protocols
// that cannot be made or shown, and points whose reference list changed across a
// project's save and opening.
#include <QFile>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "calibr_u.h"
#include "func_term_u.h"
#include "inifile.h"
#include "point_text.h"
#include "protocol_fixture.h"
#include "protocol_run.h"
#include "seeded_damage.h"
#include "term_u.h"
#include "text.h"

namespace kord4::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
const QString Stars = QStringLiteral("**********");

SensorAt Rtd(const char* serial, long double value, uint8_t cls = 2)
{
    SensorAt a;
    a.kind = 3;
    a.name = U("ТСП");
    a.serial = U(serial);
    a.nsh = 15;
    a.cls = cls;
    a.tMin = "-50";
    a.tMax = "200";
    a.length = "80";
    a.value = value;
    return a;
}

// A sensor with a current output of 4..20 mA over 0..100 °C, measured at `value` mA.
SensorAt CurrentOutput(long double value)
{
    SensorAt a;
    a.kind = 6;
    a.name = "C";
    a.serial = "C-1";
    a.nsh = 1;
    a.cls = 3;
    a.tMin = "0";
    a.tMax = "100";
    a.value = value;
    return a;
}

// Pt100's nominal resistance at t.
long double Pt100(long double t, long double r0 = 100) { return r0 * (1 + 3.9083E-3L * t - 5.775E-7L * t * t); }

// ---- resistance thermometers ------------------------------------------------------

// One point, the manual reference and no calibrator (R = 0), no additional
// information: the template's own rows.
TEST(ProtocolCases, ResistanceOnePointKeepsTheTemplateRows)
{
    ProtocolStandIns m;
    TPointRez& p = m.AddPoint(25, 25, -1, -1);
    ProtocolStandIns::Set(p, 4, Rtd("S-1", Pt100(25.05L)));
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written);
    const ReadBack b = ReadWorkbook(m.opened.value(0));
    const SheetCells& c = b.cells;
    EXPECT_EQ(c.at("B14"), U("Реперная температура"));
    EXPECT_EQ(c.at("B15"), U("Измерительная система КОРД-16 № 0417"));
    EXPECT_EQ(c.at("B17"), U("Условия поверки:"));
    EXPECT_EQ(c.at("B18"), U("Температура окружающей среды 21.5 °C"));
    EXPECT_EQ(c.at("E23"), U("Сер. №S-1"));
    EXPECT_EQ(c.at("E28"), U("Сер. №S-1"));
    EXPECT_EQ(c.at("D29"), "25.000");
    EXPECT_EQ(c.at("E29"), "-");
    EXPECT_EQ(c.at("B35"), U("Заключение:"));
    EXPECT_TRUE(c.at("B36").startsWith(U("Сер. №S-1 - удовлетворяет")));
    // One sensor: the date's row is the verifier's.
    EXPECT_EQ(c.at("B38"), m.DateCell());
    EXPECT_EQ(c.at("E38"), U("Поверитель _______________ Петрова А.С."));
    EXPECT_EQ(c.count("F29"), 0u);  // the other columns keep the template's content
}

// A channel measured at a later point as another kind than at the first (its row
// changed meanwhile), or not measured there, or without a reference temperature:
// its value and outputs at that point are missing, not the stale results.
TEST(ProtocolCases, ResistanceValuesOfAnotherKindOrUnmeasuredAreMissing)
{
    ProtocolStandIns m;
    const long double temps[] = {0, 100, NoValue, 150};
    for (int k = 0; k < 4; ++k) {
        TPointRez& p = m.AddPoint(temps[k], temps[k], -1, -1);
        SensorAt a = Rtd("S-1", Pt100(k == 2 ? 120 : temps[k]));
        if (k == 1)
            a.kind = 4;  // a thermocouple on that channel by then
        if (k == 3)
            a.measured = false;
        ProtocolStandIns::Set(p, 1, a);
        ProtocolStandIns::Set(p, 2, Rtd("S-2", Pt100(k == 2 ? 120 : temps[k])));
    }
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written);
    const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
    // Blocks start at rows 29, 34, 39, 44 (R = 0).
    for (int row = 35; row <= 38; ++row)
        EXPECT_EQ(c.at(workbook::ToA1(row, 5)), Stars) << row;  // another kind
    for (int row = 45; row <= 48; ++row)
        EXPECT_EQ(c.at(workbook::ToA1(row, 5)), Stars) << row;  // not measured
    // No reference temperature: the value is shown, the outputs and the reference
    // temperature are not.
    EXPECT_EQ(c.at("F40"), QString::fromStdString(FormatFixed(Pt100(120), 5)));
    for (int row = 41; row <= 43; ++row)
        EXPECT_EQ(c.at(workbook::ToA1(row, 6)), Stars) << row;
    EXPECT_EQ(c.at("D39"), Stars);
    EXPECT_EQ(c.at("F31"), "0.000");
    EXPECT_NE(c.at("F36"), Stars);
    // Neither is declared failing a class it was not fully verified for: the verdict
    // names the points without a result.
    EXPECT_EQ(c.at("B51"), U("Сер. №S-1 - не поверен во всех точках: нет результата в точках 2, 3, 4"));
    EXPECT_EQ(c.at("B52"), U("Сер. №S-2 - не поверен во всех точках: нет результата в точке 3"));
}

// The numbers of a sheet read back, with their cells: number cells and texts that
// read as a number.
std::vector<std::pair<QString, double>> Numbers(const SheetCells& cells)
{
    std::vector<std::pair<QString, double>> numbers;
    for (const auto& [cell, text] : cells) {
        bool ok = false;
        const double v = (text.startsWith('#') ? text.mid(1) : text).toDouble(&ok);
        if (ok)
            numbers.emplace_back(cell, v);
    }
    return numbers;
}

// Every number of the sheet is below 1000 in magnitude: none comes from a missing
// input (9999).
void ExpectNoHugeNumber(const SheetCells& cells)
{
    for (const auto& [cell, v] : Numbers(cells))
        EXPECT_LT(std::abs(v), 1000) << cell.toStdString() << " holds " << v;
}

// An input of the uncertainty or of the deviation that is missing (9999) at a point
// makes the point unverified for the sensors it concerns: stars in its outputs, no
// number derived from it, and the verdict names the point; the other point is
// verified as usual. A previous reference temperature is no input in a fixed-point
// cell, whose own uncertainty stands for the reference's.
TEST(ProtocolCases, ResistanceMissingInputsLeaveThePointUnverified)
{
    enum Missing { SdMean, PreviousReference, Reference, ReferenceValue, ReferenceSd, SurplusTailField, None };
    const struct {
        const char* name;
        Missing missing;
        int calibratorKind;  // 0: no calibrator
        const char* verdict;  // nullptr: verified at both points
    } cases[] = {
        {"SD of the mean not yet known", SdMean, 0, "не поверен во всех точках: нет результата в точке 2"},
        {"previous reference temperature after a failed reading", PreviousReference, 0,
         "не поверен во всех точках: нет результата в точке 2"},
        {"reference temperature, instrument unplugged", Reference, 0,
         "не поверен во всех точках: нет результата в точке 2"},
        {"reference thermometer's resistance", ReferenceValue, 0,
         "не поверен во всех точках: нет результата в точке 2"},
        {"reference thermometer's SD of the mean", ReferenceSd, 0,
         "не поверен во всех точках: нет результата в точке 2"},
        {"a point text with a field too many in its tail", SurplusTailField, 0,
         "не поверен во всех точках: нет результата в точке 2"},
        {"previous reference temperature in a fixed-point cell", PreviousReference, 5, nullptr},
        {"nothing missing", None, 0, nullptr},
    };
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.name);
        ProtocolStandIns m;
        TTerm& t = m.AddThermometer(U("ЭТ"), TermResistance);
        t.polynomial[0] = 100;
        t.ue = 0.01L;
        t.at = 0.002L;
        int calibrator = -1;
        if (mc.calibratorKind != 0) {
            TCalibrat& cal = m.AddCalibrator(QString(), static_cast<uint8_t>(mc.calibratorKind));
            cal.values = {0.01L, 0.05L, 0, 0};
            calibrator = 0;
        }
        const long double temps[] = {0.01L, 0.01L};
        for (int k = 0; k < 2; ++k) {
            const bool here = k == 1;
            TPointRez& p = m.AddPoint(here && mc.missing == Reference ? NoValue : temps[k],
                                      here && mc.missing == PreviousReference ? NoValue : temps[k] + 0.002L, 0,
                                      calibrator, here && mc.missing == ReferenceValue ? NoValue : Pt100(temps[k]),
                                      here && mc.missing == ReferenceSd ? NoValue : 0.001L);
            SensorAt a = Rtd("S-1", Pt100(temps[k] + 0.03L));
            a.sdMean = here && mc.missing == SdMean ? NoValue : 0.002L;
            ProtocolStandIns::Set(p, 1, a);
            if (here && mc.missing == SurplusTailField) {
                // Read back from its text with a field inserted after the last
                // channel result, as a damaged project file holds it.
                QString text = p.ToText();
                text.insert(text.indexOf('|', text.lastIndexOf(';')) + 1, "5|");
                p.FromText(text);
            }
        }
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
        // One reference, and a calibrator or none: the blocks start at rows 29 + R
        // and 34 + R.
        const int R = mc.calibratorKind != 0 ? 1 : 0;
        ExpectNoHugeNumber(c);
        for (int row = R + 31; row <= R + 33; ++row)
            EXPECT_NE(c.at(workbook::ToA1(row, 5)), Stars) << row;
        for (int row = R + 36; row <= R + 38; ++row)
            EXPECT_EQ(c.at(workbook::ToA1(row, 5)) == Stars, mc.verdict != nullptr) << row;
        // A tail of unknown places leaves the calibrator unknown: no reference
        // temperature is shown for the point.
        EXPECT_EQ(c.at(workbook::ToA1(R + 34, 4)),
                  mc.missing == Reference || mc.missing == SurplusTailField ? Stars : QStringLiteral("0.010"));
        const QString verdict = c.at(workbook::ToA1(R + 41, 2));
        if (mc.verdict != nullptr)
            EXPECT_EQ(verdict, U("Сер. №S-1 - ") + U(mc.verdict));
        else
            EXPECT_TRUE(verdict.startsWith(U("Сер. №S-1 - удовлетворяет"))) << verdict.toStdString();
    }
}

// The protocol a person looks at: beside a complete sensor, one whose SD of the
// mean was not yet known at point 2, at point 3 the previous reference temperature
// missing after a failed reference reading (the point's uncertainty is unknown for
// every sensor). Kept as protocol-missing-inputs.xlsx.
TEST(ProtocolCases, ResistanceMissingInputsArtefact)
{
    ProtocolStandIns m;
    TTerm& t = m.AddThermometer(U("ЭТ"), TermResistance);
    t.type = U("ЭТС-100");
    t.number = "101";
    t.grade = "2";
    t.polynomial[0] = 100;
    t.ue = 0.01L;
    t.at = 0.002L;
    const long double temps[] = {0.01L, 50, 100};
    for (int k = 0; k < 3; ++k) {
        TPointRez& p = m.AddPoint(temps[k], k == 2 ? NoValue : temps[k] + 0.002L, 0, -1, Pt100(temps[k]), 0.001L);
        const char* serials[] = {"SD-1", "PR-2", "OK-3"};
        for (int c = 0; c < 3; ++c) {
            SensorAt a = Rtd(serials[c], Pt100(temps[k] + 0.03L * (c + 1)));
            a.sdMean = c == 0 && k == 1 ? NoValue : 0.002L;
            ProtocolStandIns::Set(p, c + 1, a);
        }
    }
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
    const QString kept = m.KeepArtefact("protocol-missing-inputs.xlsx");
    const ReadBack b = ReadWorkbook(kept);
    ASSERT_TRUE(b.error.isEmpty()) << b.error.toStdString();
    const SheetCells& c = b.cells;
    ExpectNoHugeNumber(c);
    // One reference line (R = 0): blocks at rows 29, 34, 39; the verdicts from row 46.
    EXPECT_EQ(c.at("B46"), U("Сер. №SD-1 - не поверен во всех точках: нет результата в точках 2, 3"));
    EXPECT_EQ(c.at("B47"), U("Сер. №PR-2 - не поверен во всех точках: нет результата в точке 3"));
    EXPECT_EQ(c.at("B48"), U("Сер. №OK-3 - не поверен во всех точках: нет результата в точке 3"));
    for (int col = 5; col <= 7; ++col) {
        EXPECT_NE(c.at(workbook::ToA1(33, col)), Stars) << col;
        EXPECT_EQ(c.at(workbook::ToA1(43, col)), Stars) << col;
    }
    EXPECT_EQ(c.at("E38"), Stars);
    EXPECT_NE(c.at("F38"), Stars);
}

// A point in a fixed-point cell (calibrator kinds 5 and 6) gives the verification the
// cell's expanded uncertainty (value 1) as the second calibrator entry, whatever its
// unused values 2 and 3 hold; a zero point (kind 7) gives no calibrator contribution,
// whatever stale values it holds. Worked by hand: the sensor's standard uncertainty
// is the root of its SD squared and (u(R) / 3X) squared, X = R0 (A + 2B t) of Pt100
// and u(R) = 0.001 Ω + 1E-5 R; the reference's is half the cell's expanded
// uncertainty, or for the manual reference |t' - t| / (2√3) from the previous
// reference temperature t'; the expanded uncertainty is twice the root of the sum
// of their squares.
TEST(ProtocolCases, ResistanceCalibratorEntriesOfCellsAndZeroPoint)
{
    const struct {
        const char* name;
        uint8_t kind;
        std::array<long double, 4> values;
        long double t, prev;
        long double referenceU;  // the reference's standard uncertainty, worked out
    } cases[] = {
        {"triple point of water", 5, {0.01L, 0.05L, 7, 3}, 0.01L, 0.01L, 0.025L},
        {"gallium", 6, {29.7646L, 0.04L, 7, 3}, 29.7646L, 29.7646L, 0.02L},
        {"zero point", 7, {5, 5, 5, 5}, 0, 0.1L, 0.1L / (2 * std::sqrt(3.0L))},
    };
    for (const auto& cc : cases) {
        SCOPED_TRACE(cc.name);
        ProtocolStandIns m;
        TCalibrat& cal = m.AddCalibrator(QString(), cc.kind);
        cal.values = cc.values;
        const long double r = Pt100(cc.t + 0.02L);
        const long double sd = 0.003L;
        TPointRez& p = m.AddPoint(cc.t, cc.prev, -1, 0);
        SensorAt a = Rtd("S-1", r);
        a.sdMean = sd;
        ProtocolStandIns::Set(p, 1, a);
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;

        const long double x = 100 * (3.9083E-3L + 2 * -5.775E-7L * cc.t);
        const long double uR = 0.001L + 1E-5L * r;
        const long double sensorU = std::sqrt(sd * sd + (uR / (3 * x)) * (uR / (3 * x)));
        const long double expanded = 2 * std::sqrt(cc.referenceU * cc.referenceU + sensorU * sensorU);
        // One calibrator, one reference (R = 1): the point block starts at row 30.
        EXPECT_EQ(c.at("E33"), QString::fromStdString(FormatFixed(expanded, 3)));
        EXPECT_EQ(c.at("E32"), "0.020");
    }
}

// ---- additional information --------------------------------------------------------

struct InfoCase {
    const char* info;
    std::vector<const char*> lines;  // under the heading
};

TEST(ProtocolCases, AdditionalInformation)
{
    const InfoCase cases[] = {
        {"", {}},
        {"x", {}},  // no bar after the first: the heading alone
        {"|", {}},
        {"|a|", {"a"}},
        {"|a|b|c", {"a", "b"}},  // text after the last bar is not used
    };
    for (const InfoCase& ic : cases) {
        SCOPED_TRACE(ic.info);
        ProtocolStandIns m;
        TPointRez& p = m.AddPoint(25, 25, -1, -1);
        ProtocolStandIns::Set(p, 1, Rtd("S-1", Pt100(25)));
        m.SetAdditionalInfo(U(ic.info));
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written);
        const ReadBack b = ReadWorkbook(m.opened.value(0));
        const int n = static_cast<int>(ic.lines.size());
        const bool heading = *ic.info != '\0';
        if (heading) {
            EXPECT_EQ(b.cells.at("B22"), U("Дополнительные сведения:"));
            EXPECT_TRUE(b.bold.contains("B22"));
        } else {
            EXPECT_EQ(b.cells.count("B22"), 0u);
        }
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(b.cells.at(workbook::ToA1(23 + i, 2)), U(ic.lines[static_cast<size_t>(i)]));
        // Everything below moved down by the lines and two more.
        const int R = heading ? n + 2 : 0;
        EXPECT_EQ(b.cells.at(workbook::ToA1(R + 23, 2)), U("Внешний осмотр"));
        EXPECT_EQ(b.cells.at(workbook::ToA1(R + 29, 5)), "-");
    }
}

// ---- matched pairs ----------------------------------------------------------------

struct PairCase {
    const char* name;
    int points;
    int tableEntries;
    bool coldHot;
    int verdictRow;  // the first of the three
    int dateRow;
};

TEST(ProtocolCases, MatchedPairTableAndPointsMoveTheVerdicts)
{
    const PairCase cases[] = {
        {"two points, three entries", 2, 3, false, 39, 44},
        {"two points, no table", 2, 0, false, 34, 39},
        {"two points, one entry", 2, 1, false, 37, 42},
        {"two points, two entries", 2, 2, true, 38, 43},
        {"three points, four entries", 3, 4, true, 42, 47},
        {"three points, no table", 3, 0, false, 36, 41},
    };
    for (const PairCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        ProtocolStandIns m;
        const long double temps[] = {0.5L, 50, 100};
        for (int k = 0; k < pc.points; ++k) {
            TPointRez& p = m.AddPoint(temps[k], temps[k], -1, -1);
            ProtocolStandIns::Set(p, 1, Rtd("P-1", Pt100(temps[k], 100.02L), 2));
            ProtocolStandIns::Set(p, 2, Rtd("P-2", Pt100(temps[k], 99.99L), 1));
        }
        m.TickKtpr(true);
        std::vector<long double> tx, dT, dev;
        for (int f = 0; f < pc.tableEntries; ++f) {
            tx.push_back(20.0L + 10 * f);
            dT.push_back(10.0L + f);
            dev.push_back(0.5L);
        }
        ASSERT_EQ(m.Record([&] {
            KtprFields& k = m.State().ktpr;
            k.KtprColdHot = pc.coldHot;
            k.KtprInPercent = false;
            k.KtprTx = tx;
            k.KtprDT = dT;
            k.KtprDeviation = dev;
            k.KtprAccepted = 1;
        }),
                  ProtocolOutcome::Written);
        const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
        const QString cold = pc.coldHot ? "P-2" : "P-1";
        const QString hot = pc.coldHot ? "P-1" : "P-2";
        EXPECT_EQ(c.at(workbook::ToA1(pc.verdictRow - 1, 2)), U("Заключение:"));
        EXPECT_TRUE(c.at(workbook::ToA1(pc.verdictRow, 2)).startsWith(U("Зав. №") + cold + " - "));
        EXPECT_TRUE(c.at(workbook::ToA1(pc.verdictRow + 1, 2)).startsWith(U("Зав. №") + hot + " - "));
        EXPECT_TRUE(c.at(workbook::ToA1(pc.verdictRow + 2, 2)).startsWith(U("КТПР - основная погрешность")));
        EXPECT_EQ(c.at(workbook::ToA1(pc.dateRow, 2)), m.DateCell());
        EXPECT_EQ(c.at(workbook::ToA1(pc.dateRow, 5)), U("Поверитель _______________ Петрова А.С."));
        EXPECT_EQ(c.at("H6"), pc.coldHot ? U("горячий") : U("холодный"));
        EXPECT_EQ(c.at("H7"), pc.coldHot ? U("холодный") : U("горячий"));
        // The cold sensor's values stand in column 4 under its own serial number.
        EXPECT_EQ(c.at("D20"), U("Зав. №") + cold);
        const long double coldR0 = pc.coldHot ? 99.99L : 100.02L;
        EXPECT_EQ(c.at("D22"), QString::fromStdString(FormatFixed(Pt100(0.5L, coldR0), 7)));
        const int b = pc.points == 3 ? 2 : 0;
        const int head = b + 32;
        if (pc.tableEntries > 0) {
            EXPECT_EQ(c.at(workbook::ToA1(head, 2)), U("Tг, °C"));
            EXPECT_EQ(c.at(workbook::ToA1(head, 4)), U("Осн. погр., °C"));
            EXPECT_EQ(c.at(workbook::ToA1(head, 6)), U("Доп. погр., °C"));
            for (int f = 0; f < pc.tableEntries; ++f)
                EXPECT_EQ(c.at(workbook::ToA1(head + 1 + f, 2)),
                          QString::fromStdString(FormatFixed(tx[static_cast<size_t>(f)], 5)));
        } else {
            EXPECT_EQ(c.count(workbook::ToA1(head, 2)), 0u);
        }
        EXPECT_EQ(c.at(workbook::ToA1(b + 25, 2)), U("R0, Ом"));
        EXPECT_NE(c.at(workbook::ToA1(b + 25, 4)), Stars);
    }
}

// A failed check (a class the check does not know) shows every result as missing
// and "ошибка в вычислениях." in the third verdict row, with empty first parts; a
// value or reference temperature missing at a point leaves the pair unverified, and
// each verdict row names the point (a sensor whose own values are all there names
// its partner). The cable is taken off for the check only.
TEST(ProtocolCases, MatchedPairFailedCheck)
{
    struct Case {
        const char* name;
        uint8_t secondClass;
        bool secondMeasuredAtLast;
        long double cable;
        long double lastTemperature;
        const char* verdicts[3];  // after "Зав. №P-1 - ", "Зав. №P-2 - ", "КТПР - "
        const char* lastTemperatureCell;
    };
    const Case cases[] = {
        {"unset class", NotSet, true, 0, 50, {"", "", "ошибка в вычислениях."}, "50.0000000"},
        {"value missing at a point",
         1,
         false,
         0.5L,
         50,
         {"не поверен: нет результата зав. №P-2 в точке 2", "не поверен: нет результата в точке 2",
          "не поверен: нет результата в точке 2"},
         "50.0000000"},
        {"reference temperature missing at a point",
         1,
         true,
         0,
         NoValue,
         {"не поверен: нет результата в точке 2", "не поверен: нет результата в точке 2",
          "не поверен: нет результата в точке 2"},
         "**********"},
    };
    for (const Case& fc : cases) {
        SCOPED_TRACE(fc.name);
        ProtocolStandIns m;
        const long double temps[] = {0.5L, 50};
        for (int k = 0; k < 2; ++k) {
            TPointRez& p = m.AddPoint(k == 0 ? temps[k] : fc.lastTemperature, temps[k], -1, -1);
            ProtocolStandIns::Set(p, 1, Rtd("P-1", Pt100(temps[k]), 2));
            SensorAt second = Rtd("P-2", Pt100(temps[k]), fc.secondClass);
            second.measured = k == 0 || fc.secondMeasuredAtLast;
            ProtocolStandIns::Set(p, 2, second);
        }
        m.TickKtpr(true);
        ASSERT_EQ(m.Record([&] {
            KtprFields& k = m.State().ktpr;
            k.KtprR = fc.cable;
            k.KtprTx = {20, 30, 40};
            k.KtprDT = {5, 5, 5};
            k.KtprDeviation = {1, 1, 1};
            k.KtprAccepted = 1;
        }),
                  ProtocolOutcome::Written);
        const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ(c.at(workbook::ToA1(j % 6 + 25, j < 6 ? 4 : 6)), Stars) << j;
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(c.at(workbook::ToA1(33 + f, 4)), Stars) << f;
        EXPECT_EQ(c.at("B39"), U("Зав. №P-1 - ") + U(fc.verdicts[0]));
        EXPECT_EQ(c.at("B40"), U("Зав. №P-2 - ") + U(fc.verdicts[1]));
        EXPECT_EQ(c.at("B41"), U("КТПР - ") + U(fc.verdicts[2]));
        EXPECT_EQ(c.at("D22"), QString::fromStdString(FormatFixed(Pt100(0.5L), 7)));
        EXPECT_EQ(c.at("C23"), U(fc.lastTemperatureCell));
    }
}

// A table row whose temperature difference is missing (9999: a settings file that
// lacks its key) is left out of the check: its error shows stars and the pair's
// verdict names the row, while both sensors' own results and the other rows are
// checked as usual.
TEST(ProtocolCases, MatchedPairTableRowWithoutItsDifference)
{
    ProtocolStandIns m;
    const long double temps[] = {0.5L, 50};
    for (int k = 0; k < 2; ++k) {
        TPointRez& p = m.AddPoint(temps[k], temps[k], -1, -1);
        ProtocolStandIns::Set(p, 1, Rtd("P-1", Pt100(temps[k]), 2));
        ProtocolStandIns::Set(p, 2, Rtd("P-2", Pt100(temps[k]), 2));
    }
    m.TickKtpr(true);
    ASSERT_EQ(m.Record([&] {
        KtprFields& k = m.State().ktpr;
        k.KtprTx = {20, 30, 40};
        k.KtprDT = {5, NoValue, 5};
        k.KtprDeviation = {1, 1, 1};
        k.KtprAccepted = 1;
    }),
              ProtocolOutcome::Written);
    const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
    ExpectNoHugeNumber(c);
    for (int j = 0; j < 12; ++j)
        EXPECT_NE(c.at(workbook::ToA1(j % 6 + 25, j < 6 ? 4 : 6)), Stars) << j;
    EXPECT_NE(c.at("D33"), Stars);
    EXPECT_EQ(c.at("C34"), Stars);
    EXPECT_EQ(c.at("D34"), Stars);
    EXPECT_NE(c.at("D35"), Stars);
    EXPECT_EQ(c.at("B39"), U("Зав. №P-1 - удовлетворяет заданному классу допуска/удовлетворяет классу A"));
    EXPECT_EQ(c.at("B40"), U("Зав. №P-2 - удовлетворяет заданному классу допуска/удовлетворяет классу A"));
    EXPECT_EQ(c.at("B41"), U("КТПР - не поверен: нет разности температур в строке 2 таблицы"));
}

// The point rows show the values as recorded, whatever cable resistance the check
// takes off.
TEST(ProtocolCases, MatchedPairPointRowsShowTheRecordedValues)
{
    ProtocolStandIns m;
    const long double temps[] = {0.5L, 50, 100};
    for (int k = 0; k < 3; ++k) {
        TPointRez& p = m.AddPoint(temps[k], temps[k], -1, -1);
        ProtocolStandIns::Set(p, 1, Rtd("P-1", Pt100(temps[k]) + 0.2L, 2));
        ProtocolStandIns::Set(p, 2, Rtd("P-2", Pt100(temps[k]) + 0.2L, 2));
    }
    m.TickKtpr(true);
    ASSERT_EQ(m.Record([&] {
        m.State().ktpr.KtprR = 0.2L;
        m.State().ktpr.KtprAccepted = 1;
    }),
              ProtocolOutcome::Written);
    const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(c.at(workbook::ToA1(22 + 2 * k, 4)),
                  QString::fromStdString(FormatFixed(Pt100(temps[k]) + 0.2L, 7)));
    // With the cable off both fit the nominal characteristic.
    EXPECT_EQ(c.at("D27"), "100.0000000");
    EXPECT_EQ(c.at("F27"), "100.0000000");
}

// ---- current outputs ----------------------------------------------------------------

struct CurrentCase {
    int points;
    int firstValueRow;  // point 0's measured value
    int lastValueRow;
    int verdictRow;
    int dateRow;
};

TEST(ProtocolCases, CurrentBlocksFollowThePoints)
{
    const CurrentCase cases[] = {
        {2, 24, 28, 33, 36},
        {6, 24, 44, 49, 52},
        {8, 24, 52, 57, 60},
    };
    for (const CurrentCase& cc : cases) {
        SCOPED_TRACE(cc.points);
        ProtocolStandIns m;
        for (int k = 0; k < cc.points; ++k) {
            TPointRez& p = m.AddPoint(10.0L * k, 10.0L * k, -1, -1);
            ProtocolStandIns::Set(p, 1, CurrentOutput(4 + 0.16L * 10 * k));
        }
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written);
        const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
        // Every point's reference row is labelled, and nothing follows the last point.
        for (int k = 0; k < cc.points; ++k)
            EXPECT_EQ(c.at(workbook::ToA1(4 * k + 23, 2)), U("t эт, °C")) << k;
        EXPECT_EQ(c.count(workbook::ToA1(4 * cc.points + 23, 2)), 0u);
        EXPECT_EQ(c.at(workbook::ToA1(cc.firstValueRow, 4)), "4.00000");
        EXPECT_EQ(c.at(workbook::ToA1(cc.firstValueRow, 2)), U("Выходной ток, мА"));
        EXPECT_EQ(c.at(workbook::ToA1(cc.lastValueRow, 4)),
                  QString::fromStdString(FormatFixed(4 + 1.6L * (cc.points - 1), 5)));
        EXPECT_EQ(c.at(workbook::ToA1(cc.verdictRow - 1, 2)), U("Заключение:"));
        EXPECT_TRUE(c.at(workbook::ToA1(cc.verdictRow, 2)).startsWith(U("Зав. №C-1 - ")));
        EXPECT_EQ(c.at(workbook::ToA1(cc.dateRow, 2)), m.DateCell());
        EXPECT_EQ(c.at(workbook::ToA1(cc.dateRow, 5)), U("Поверитель _______________ Петрова А.С."));
        EXPECT_EQ(c.at("D25"), "0.00000");
    }
}

// A current output's reduced errors need two points: one point is refused before any
// workbook is made, as the other selection rules are.
TEST(ProtocolCases, CurrentOnePointIsRefused)
{
    ProtocolStandIns m;
    TPointRez& p = m.AddPoint(0, 0, -1, -1);
    ProtocolStandIns::Set(p, 1, CurrentOutput(4));
    EXPECT_EQ(m.Record(), ProtocolOutcome::Refused);
    EXPECT_EQ(m.Told(), QStringList{U("Не выбрано нужное количество точек (не менее 2 для токового выхода) !")});
    EXPECT_EQ(m.book, nullptr);
    EXPECT_TRUE(m.opened.isEmpty());
    EXPECT_TRUE(QDir(m.shown.path()).entryList(QDir::Files).isEmpty());
}

// ---- thermocouples ----------------------------------------------------------------

// Points referred to the manual reference add no row to the reference table; one
// or two references of each sort add none either.
TEST(ProtocolCases, ThermocoupleReferenceRows)
{
    ProtocolStandIns m;
    TTerm& t = m.AddThermometer("T", TermThermocouple);
    t.number = "9";
    m.AddCalibrator(QString(), 1);
    m.AddCalibrator(QString(), 3);
    const int terms[] = {-1, 0, -1};
    const int cals[] = {0, 1, 1};
    for (int k = 0; k < 3; ++k) {
        TPointRez& p = m.AddPoint(100.0L * (k + 1), 0, terms[k], cals[k], 4.1L * (k + 1));
        SensorAt a;
        a.kind = 5;
        a.serial = "K-1";
        a.nsh = 0;
        a.cls = 1;
        a.tMin = "0";
        a.tMax = "1000";
        a.value = 4.096L * (k + 1);
        ProtocolStandIns::Set(p, 1, a);
    }
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written);
    const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
    EXPECT_EQ(c.at("A8"), "9");
    EXPECT_EQ(c.count("A9"), 0u);
    EXPECT_EQ(c.at("I8"), U("ДЛ-1"));
    EXPECT_EQ(c.at("I9"), U("ДЛ-3"));
    EXPECT_EQ(c.at("A11"), U("Поверяемые преобразователи:"));  // R = 0
    EXPECT_EQ(c.at("C33"), "-");         // the manual reference
    EXPECT_EQ(c.at("C39"), "8.200");     // the thermocouple reference's value
    EXPECT_EQ(c.at("A53"), U("Заключение:"));
    EXPECT_EQ(c.at("A54"), U("ХА(K)"));  // the verdict table under the third block
}

// ---- protocols that cannot be made or shown ------------------------------------------

// A template made by openpyxl: the given Python lines change the sheet `ws` of a
// copy of the real template before it is saved under the same name.
void WriteTemplate(const QString& folder, const QString& name, const QString& change)
{
    QDir().mkpath(folder + "/plug-ins");
    const QString script = QStringLiteral(
                               "import openpyxl, sys\n"
                               "wb = openpyxl.load_workbook(sys.argv[1])\n"
                               "ws = wb['Лист1']\n") +
                           change + "\nwb.save(sys.argv[2])\n";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, QStringLiteral(KORD4_BINARY_DIR "/ui/plug-ins/") + name,
                                 folder + "/plug-ins/" + name});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

struct FailureCase {
    const char* name;
    std::function<void(ProtocolStandIns&, const QString& folder)> arrange;
    const char* reason;  // the message after "Ошибка! Протокол не сформирован: " starts so
};

TEST(ProtocolCases, FailuresAreToldAndNothingUnfinishedIsKept)
{
    const FailureCase cases[] = {
        {"template unreadable",
         [](ProtocolStandIns& m, const QString& folder) {
             QDir().mkpath(folder + "/plug-ins");
             QFile f(folder + "/plug-ins/resistance.xlsx");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not a workbook");
             m.State().programDir = folder;
         },
         "шаблон протокола не читается"},
        {"template without its sheet",
         [](ProtocolStandIns& m, const QString& folder) {
             WriteTemplate(folder, "resistance.xlsx", "ws.title = 'Sheet'");
             m.State().programDir = folder;
         },
         "в шаблоне протокола нет листа «Лист1»"},
        {"range text not a number",
         [](ProtocolStandIns& m, const QString&) { m.Point(0).results[0]->tMax = "20O"; },
         "граница диапазона «20O» датчика ТСП (зав. № S-1) не является числом"},
        {"operation refused: a merge across the point block",
         [](ProtocolStandIns& m, const QString& folder) {
             WriteTemplate(folder, "resistance.xlsx", "ws.merge_cells('A30:B30')");
             m.State().programDir = folder;
         },
         "копирование B29:H33 не выполнено"},
        {"the protocol cannot be saved",
         [](ProtocolStandIns& m, const QString& folder) {
             QFile f(folder + "/a-file");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             m.State().PrjFileName = folder + "/a-file/p.prj";
         },
         // Before, "протокол не сохранён в папке … (cannot write into the folder …: Not a
         // directory)".
         "в папку "},
    };
    for (const FailureCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        ProtocolStandIns m;
        QTemporaryDir folder;
        for (int k = 0; k < 2; ++k) {
            TPointRez& p = m.AddPoint(20.0L * k, 20.0L * k, -1, -1);
            ProtocolStandIns::Set(p, 1, Rtd("S-1", Pt100(20.0L * k)));
        }
        fc.arrange(m, folder.path());
        EXPECT_EQ(m.Record(), ProtocolOutcome::Failed);
        ASSERT_EQ(m.Told().size(), 1);
        const QString told = m.Told().front();
        const QString head = U("Ошибка! Протокол не сформирован: ");
        EXPECT_TRUE(told.startsWith(head + U(fc.reason))) << told.toStdString();
        EXPECT_TRUE(m.State().rez.btnRezProtocol->isEnabled());
        EXPECT_TRUE(m.opened.isEmpty());
        EXPECT_TRUE(QDir(m.shown.path()).entryList({"*.xlsx"}, QDir::Files).isEmpty());

        // The next protocol, made as it should be, shows its own workbook only.
        m.prompts.messages.clear();
        m.opened.clear();
        m.State().programDir = QStringLiteral(KORD4_BINARY_DIR "/ui");
        m.State().PrjFileName = m.shown.filePath("p.prj");
        m.Point(0).results[0]->tMax = "200";
        EXPECT_EQ(m.Record(), ProtocolOutcome::Written);
        EXPECT_TRUE(m.Told().isEmpty());
        EXPECT_EQ(m.opened.size(), 1);
    }
}

// ---- the reference of a point across a project's save and opening --------------------

// A point recorded with thermometer 2 of 3 and one with thermometer 1; the project is
// saved and closed, the program's lists stored and read back, thermometer 1 deleted,
// and the project opened again: the protocol names thermometer 2, and the point
// whose thermometer is gone is not verified and lists no reference. Before, it was
// verified with no reference entries (no reference uncertainty) and gave an empty
// reference line.
TEST(ProtocolCases, PointsKeepTheirThermometerAcrossSaveDeleteAndOpen)
{
    ProtocolStandIns m;
    AppState& s = m.State();
    const char* names[] = {"ЭТ-A", "ЭТ-B", "ЭТ-C"};
    for (int i = 0; i < 3; ++i) {
        TTerm& t = m.AddThermometer(U(names[i]), TermResistance);
        t.type = U("ЭТС-100");
        t.number = QString::number(101 + i);
        t.grade = QString::number(1 + i);
        t.polynomial[0] = 100 + i;
        t.ue = 0.01L * (i + 1);
        t.at = 0.001L * (i + 1);
    }
    ASSERT_TRUE(SaveThermometers(s, SettingsFileName));
    TPointRez& p1 = m.AddPoint(0.01L, 0.02L, 1, -1, 100.005L, 0.001L);
    TPointRez& p2 = m.AddPoint(100.02L, 100.03L, 0, -1, 138.51L, 0.002L);
    for (TPointRez* p : {&p1, &p2})
        ProtocolStandIns::Set(*p, 1, Rtd("S-1", Pt100(p->refTemperature) + 0.01L));

    // Saved as the project writer saves it, and closed.
    QTemporaryDir dir;
    const QString project = dir.path() + "/p.prj";
    {
        IniFile ini(project.toStdString());
        for (const auto& t : s.TermList)
            ini.WriteBool("Exemplary Thermometers", t->name.toStdString(), true);
        for (size_t i = 0; i < s.PointList.size(); ++i)
            ini.WriteString("Measure Results", "Point" + std::to_string(i + 1), s.PointList[i]->ToText().toStdString());
        ini.UpdateFile();
    }
    s.PointList.clear();
    s.rez.clbRez->clear();

    // The lists as a restart reads them, then thermometer 1 goes.
    ASSERT_TRUE(LoadThermometers(s, SettingsFileName));
    ASSERT_EQ(s.TermList.size(), 3u);
    ASSERT_TRUE(DeleteThermometer(s, 0));
    ASSERT_TRUE(SaveThermometers(s, SettingsFileName));

    // Opened again: each point is filled from the channels (here: the descriptions)
    // and then from its text, against the names the project saved.
    const IniFile ini(project.toStdString());
    const SavedEntryNames saved = ReadSavedEntryNames(ini);
    for (const QString& text : ReadPointTexts(ini)) {
        TPointRez& p = m.AddPoint(0, 0, -1, -1);
        const SensorAt description = Rtd("S-1", 0);
        ProtocolStandIns::Set(p, 1, description);
        p.FromText(text, &saved);
    }
    ASSERT_EQ(s.PointList.size(), 2u);
    EXPECT_EQ(m.Point(0).TermIndex(), 0);
    EXPECT_EQ(m.Point(1).TermIndex(), DeletedEntry);

    ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
    const SheetCells c = ReadWorkbook(m.opened.value(0)).cells;
    // One reference line (R = 0): thermometer 2.
    EXPECT_EQ(c.at("B14"), U("Эталонный термометр ЭТС-100, №102, 2-го разряда"));
    EXPECT_EQ(c.at("B15"), U("Измерительная система КОРД-16 № 0417"));

    // The uncertainty the library gives with thermometer 2's entries at the first
    // point, checked alone.
    std::vector<long double> in = {Pt100(0.01L) + 0.01L, 0.01L, 0.02L, 0, 0, 0, 0, 0.02L, 101, 0.002L, 100.005L,
                                   0.001L};
    std::vector<long double> out(3, NoValue);
    char buffer[KORD_TEXT_BUFFER_SIZE] = {};
    char* text = buffer;
    ASSERT_EQ(KORD_ProtocolByPoints(1, 16, 2, -50, 200, in.data(), 11, out.data(), 2, &text), StatusOk);
    // Blocks at rows 29 and 34; the uncertainty is the block's fourth row.
    EXPECT_EQ(c.at("E32"), QString::fromStdString(FormatFixed(out[2], 3)));
    EXPECT_EQ(c.at("D34"), Stars);
    for (int row = 36; row <= 38; ++row)
        EXPECT_EQ(c.at(workbook::ToA1(row, 5)), Stars) << row;
    EXPECT_EQ(c.at("B41"), U("Сер. №S-1 - не поверен во всех точках: нет результата в точке 2"));
}

// ---- numbers no reading can give ------------------------------------------------------

QString CellText(const SheetCells& cells, const QString& cell)
{
    const auto it = cells.find(cell);
    return it == cells.end() ? QStringLiteral("(empty)") : it->second;
}

QString CellText(const SheetCells& cells, const char* cell) { return CellText(cells, U(cell)); }

// The protocols, each with two points of one sensor (a pair for "КТПР"): what point
// 2 holds goes in as it is given, and where its value, SD or reference numbers
// would print in the sheet.
enum class Kind { Resistance, Ktpr, Thermocouple, Current };

void AddSensorPoints(ProtocolStandIns& m, Kind kind, const std::function<void(TPointRez&, int k)>& change = {})
{
    const long double temps[] = {0.01L, 100};
    for (int k = 0; k < 2; ++k) {
        TPointRez& p = m.AddPoint(temps[k], temps[k] + 0.002L, kind == Kind::Thermocouple ? -1 : 0, -1,
                                  kind == Kind::Thermocouple ? NoValue : Pt100(temps[k]), 0.001L);
        if (kind == Kind::Thermocouple) {
            SensorAt a;
            a.kind = 5;
            a.name = "K";
            a.serial = "K-1";
            a.cls = 1;
            a.tMin = "0";
            a.tMax = "1000";
            a.value = 4.096L * k;
            a.sdMean = 0.001L;
            ProtocolStandIns::Set(p, 1, a);
        } else if (kind == Kind::Current) {
            ProtocolStandIns::Set(p, 1, CurrentOutput(4 + 0.16L * temps[k]));
        } else {
            SensorAt a = Rtd("S-1", Pt100(temps[k] + 0.03L));
            a.sdMean = 0.002L;
            ProtocolStandIns::Set(p, 1, a);
            if (kind == Kind::Ktpr)
                ProtocolStandIns::Set(p, 2, Rtd("S-2", Pt100(temps[k] + 0.02L)));
        }
        if (change)
            change(p, k);
    }
    if (kind != Kind::Thermocouple) {
        TTerm& t = m.AddThermometer(U("ЭТ"), TermResistance);
        t.polynomial[0] = 100;
        t.ue = 0.01L;
        t.at = 0.002L;
    }
    m.TickKtpr(kind == Kind::Ktpr);
}

ProtocolOutcome RecordKind(ProtocolStandIns& m, Kind kind)
{
    if (kind != Kind::Ktpr)
        return m.Record();
    return m.Record([&] {
        KtprFields& k = m.State().ktpr;
        k.KtprTx = {20, 30};
        k.KtprDT = {5, 5};
        k.KtprDeviation = {1, 1};
        k.KtprAccepted = 1;
    });
}

// A number no reading can give that reaches a protocol (a point made in memory, not
// read from a file, which reads it as no value) is not printed and not verified: its
// cells show stars, no number derived from it is shown and the verdict names the
// point, as a missing input does. Before, the resistance protocol printed t эт
// "1E400", the deviation "-1E400", the uncertainty "5.77351712563E399" and "INF".
TEST(ProtocolCases, NumbersNoReadingCanGiveShowStarsAndLeaveThePointUnverified)
{
    enum Field { Reference, Previous, Value, SdMean, ReferenceValue, ReferenceSd, CalibratorGradient };
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double forty = 1234567890123456789012345678901234567890.0L;
    struct Case {
        const char* name;
        Kind kind;
        Field field;
        long double value;
        const char* verdictCell;
        const char* verdict;
        std::vector<const char*> stars;  // besides the outputs of point 2
    };
    const Case cases[] = {
        {"t эт 1E400", Kind::Resistance, Reference, 1E400L, "B41",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {"D34"}},
        {"previous t эт -1E4000", Kind::Resistance, Previous, -1E4000L, "B41",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {}},
        {"a resistance of 40 digits", Kind::Resistance, Value, forty, "B41",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {"E35"}},
        {"an SD of the mean INF", Kind::Resistance, SdMean, inf, "B41",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {}},
        {"the reference's resistance NAN", Kind::Resistance, ReferenceValue, nan, "B41",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {}},
        {"the reference's SD 1E30", Kind::Resistance, ReferenceSd, 1E30L, "B41",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {}},
        {"a resistance of -2E5", Kind::Resistance, Value, -2E5L, "B41",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {"E35"}},
        // No point's number but a damaged settings file's: the uncertainty it gives
        // is no number a cell holds.
        {"a calibrator's gradient of 1E300", Kind::Resistance, CalibratorGradient, 1E300L, "B42",
         "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2", {}},
        {"a pair: t эт 1E400", Kind::Ktpr, Reference, 1E400L, "B40",
         "КТПР - не поверен: нет результата в точке 2", {"C23"}},
        {"a pair: a resistance of 1E400", Kind::Ktpr, Value, 1E400L, "B38",
         "Зав. №S-1 - не поверен: нет результата в точке 2", {"D24"}},
        {"a thermocouple: t эт 1E400", Kind::Thermocouple, Reference, 1E400L, "C48",
         "не поверен во всех точках: нет результата в точке 2", {"D39"}},
        {"a thermocouple: an EMF of INF", Kind::Thermocouple, Value, inf, "C48",
         "не поверен во всех точках: нет результата в точке 2", {"E40"}},
        {"a current output: t эт -1E4000", Kind::Current, Reference, -1E4000L, "B33",
         "Зав. №C-1 - не поверен во всех точках: нет результата в точке 2", {"C27"}},
        {"a current output: a current of 1E400", Kind::Current, Value, 1E400L, "B33",
         "Зав. №C-1 - не поверен во всех точках: нет результата в точке 2", {"D28"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolStandIns m;
        AddSensorPoints(m, c.kind, [&](TPointRez& p, int k) {
            if (k != 1)
                return;
            TChanRez& r = *p.results[0];
            switch (c.field) {
            case Reference: p.refTemperature = c.value; break;
            case Previous: p.prevRefTemperature = c.value; break;
            case Value: r.value = c.value; break;
            case SdMean: r.sdMean = c.value; break;
            case ReferenceValue: p.refValue = c.value; break;
            case ReferenceSd: p.refSdMean = c.value; break;
            case CalibratorGradient:
                m.AddCalibrator(U("ДЛ"), CalibratorUser).values = {0, c.value, 0, 0};
                p.SetCalibratorIndex(0);
                break;
            }
        });
        ASSERT_EQ(RecordKind(m, c.kind), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const SheetCells cells = ReadWorkbook(m.opened.value(0)).cells;
        ExpectNoAbsurdCell(cells);
        EXPECT_EQ(CellText(cells, c.verdictCell), U(c.verdict));
        for (const char* cell : c.stars)
            EXPECT_EQ(CellText(cells, cell), Stars) << cell;
        if (c.kind == Kind::Resistance) {
            // One reference line, and a calibrator's (R = 0 or 1): point 2's block
            // from row 34 + R, its outputs in the three rows after its value; point
            // 1's stay numbers.
            const int R = c.field == CalibratorGradient ? 1 : 0;
            for (int row = R + 36; row <= R + 38; ++row) {
                EXPECT_EQ(cells.at(workbook::ToA1(row, 5)), Stars) << row;
                EXPECT_NE(cells.at(workbook::ToA1(row - 5, 5)), Stars) << row - 5;
            }
        }
    }
}

// ---- a point whose reference the text does not name ------------------------------------

// Point 2's thermometer or calibrator is known to be none of the lists' entries:
// the point is not verified, its reference cells show stars, the verdict names it,
// and the protocol lists no reference of it. Before, 257, -129 and a position past
// the list read as -1: point 2 was verified against the manual reference ("Реперная
// температура" listed, no reference uncertainty) or without a calibrator; -2, a
// thermometer deleted since, was verified with no reference uncertainty and an
// empty reference line.
TEST(ProtocolCases, APointWhoseReferenceIsNotKnownIsNotVerified)
{
    struct Case {
        const char* name;
        Kind kind;
        int field;
        const char* position;
        const char* verdictCell;
        const char* verdict;
        std::vector<const char*> stars;  // point 2's reference cells
    };
    const char* const rtdVerdict = "Сер. №S-1 - не поверен во всех точках: нет результата в точке 2";
    const char* const pairVerdict = "КТПР - не поверен: нет результата в точке 2";
    const char* const tcVerdict = "не поверен во всех точках: нет результата в точке 2";
    const char* const currentVerdict = "Зав. №C-1 - не поверен во всех точках: нет результата в точке 2";
    const Case cases[] = {
        {"resistance: thermometer 257", Kind::Resistance, ThermometerField, "257", "B41", rtdVerdict, {"D34"}},
        {"resistance: thermometer -129", Kind::Resistance, ThermometerField, "-129", "B41", rtdVerdict, {"D34"}},
        {"resistance: thermometer 5, past the list", Kind::Resistance, ThermometerField, "5", "B41", rtdVerdict,
         {"D34"}},
        {"resistance: thermometer deleted since (-2)", Kind::Resistance, ThermometerField, "-2", "B41", rtdVerdict,
         {"D34"}},
        {"resistance: calibrator 300", Kind::Resistance, CalibratorField, "300", "B41", rtdVerdict, {"D34"}},
        {"resistance: calibrator -129", Kind::Resistance, CalibratorField, "-129", "B41", rtdVerdict, {"D34"}},
        {"a pair: thermometer 257", Kind::Ktpr, ThermometerField, "257", "B40", pairVerdict, {"C23"}},
        {"a pair: calibrator -129", Kind::Ktpr, CalibratorField, "-129", "B40", pairVerdict, {"C23"}},
        {"a thermocouple: thermometer 257", Kind::Thermocouple, ThermometerField, "257", "C48", tcVerdict,
         {"D39", "C39"}},
        {"a thermocouple: calibrator 300", Kind::Thermocouple, CalibratorField, "300", "C48", tcVerdict,
         {"D39", "C39"}},
        {"a current output: thermometer -129", Kind::Current, ThermometerField, "-129", "B33", currentVerdict,
         {"C27"}},
        {"a current output: calibrator 257", Kind::Current, CalibratorField, "257", "B33", currentVerdict, {"C27"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolStandIns m;
        AddSensorPoints(m, c.kind);
        GiveField(m.Point(1), c.field, U(c.position));
        ASSERT_EQ(RecordKind(m, c.kind), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const SheetCells cells = ReadWorkbook(m.opened.value(0)).cells;
        EXPECT_EQ(CellText(cells, c.verdictCell), U(c.verdict));
        for (const char* cell : c.stars)
            EXPECT_EQ(CellText(cells, cell), Stars) << cell;
        // Point 1 took the manual reference only in the thermocouple protocol,
        // which lists no manual reference.
        for (const auto& [cell, text] : cells)
            EXPECT_NE(text, U("Реперная температура")) << cell.toStdString();
        if (c.kind == Kind::Resistance) {
            // One reference line, point 1's thermometer (R = 0): point 2's outputs
            // in the three rows after its value; point 1's stay numbers.
            EXPECT_TRUE(CellText(cells, "B14").startsWith(U("Эталонный термометр")))
                << CellText(cells, "B14").toStdString();
            EXPECT_EQ(CellText(cells, "B15"), U("Измерительная система КОРД-16 № 0417"));
            for (int row = 36; row <= 38; ++row) {
                EXPECT_EQ(CellText(cells, workbook::ToA1(row, 5)), Stars) << row;
                EXPECT_NE(CellText(cells, workbook::ToA1(row - 5, 5)), Stars) << row - 5;
            }
        }
    }
}

// Protocols of every kind whose points hold positions drawn from a fixed seed
// (KORD4_DAMAGE_SEED gives another): entries of the lists, none, an entry deleted
// since, and positions that name no entry. Every point with a position that names
// no known entry, and no other, is named without a result, and "Реперная
// температура" is listed exactly when a point verified from is taken with it (the
// thermocouple protocol lists no manual reference).
TEST(ProtocolCases, GeneratedPositionsVerifyExactlyThePointsOfKnownReferences)
{
    std::mt19937 random(DamageSeed(49));
    const char* const positions[] = {"-1", "0", "-2", "-3", "257", "-129", "5", "300"};
    for (int i = 0; i < 16; ++i) {
        const Kind kind = static_cast<Kind>(i % 4);
        ProtocolStandIns m;
        AddSensorPoints(m, kind);
        // Only the resistance kinds' project lists a thermometer; no project lists
        // a calibrator.
        const size_t thermometers = m.State().TermList.size();
        std::vector<int> unknown;
        bool manual = false;
        QString drawn;
        for (int k = 0; k < 2; ++k) {
            const char* term = positions[random() % std::size(positions)];
            const char* calibrator = positions[random() % std::size(positions)];
            drawn += QStringLiteral(" point %1: %2, %3;").arg(k + 1).arg(term, calibrator);
            GiveField(m.Point(k), ThermometerField, U(term));
            GiveField(m.Point(k), CalibratorField, U(calibrator));
            const int t = std::atoi(term);
            const bool known = (t == -1 || (t >= 0 && static_cast<size_t>(t) < thermometers)) &&
                               std::atoi(calibrator) == -1;
            if (!known)
                unknown.push_back(k);
            manual = manual || (known && t == -1);
        }
        SCOPED_TRACE(QStringLiteral("%1, kind %2:%3").arg(i).arg(static_cast<int>(kind)).arg(drawn).toStdString());
        ASSERT_EQ(RecordKind(m, kind), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        const SheetCells cells = ReadWorkbook(m.opened.value(0)).cells;
        int named = 0, manualLines = 0;
        for (const auto& [cell, text] : cells) {
            if (text.contains(U("нет результата"))) {
                ++named;
                EXPECT_TRUE(!unknown.empty() && text.endsWith(PointsText(unknown))) << cell.toStdString() << ": "
                                                                                   << text.toStdString();
            }
            manualLines += text == U("Реперная температура") ? 1 : 0;
        }
        EXPECT_EQ(named > 0, !unknown.empty());
        EXPECT_EQ(manualLines, manual && kind != Kind::Thermocouple ? 1 : 0);
    }
}

// Protocols of every kind from points made at random from a fixed seed, with
// absurd numbers ("1E400", 40 digits, "INF", "NAN", beyond what a reading gives) in
// random fields: no cell of any of them shows one.
TEST(ProtocolCases, GeneratedAbsurdNumbersNeverReachACell)
{
    std::mt19937 random(46);
    const long double absurd[] = {1E400L, -1E4000L, 1234567890123456789012345678901234567890.0L,
                                  std::numeric_limits<long double>::infinity(),
                                  -std::numeric_limits<long double>::infinity(),
                                  std::numeric_limits<long double>::quiet_NaN(), 1E30L, -2E5L, 2E4L};
    std::vector<std::unique_ptr<ProtocolStandIns>> runs;
    QStringList books;
    for (int i = 0; i < 12; ++i) {
        const Kind kind = static_cast<Kind>(i % 4);
        auto m = std::make_unique<ProtocolStandIns>();
        AddSensorPoints(*m, kind, [&](TPointRez& p, int) {
            for (int n = static_cast<int>(random() % 3); n > 0; --n) {
                const long double v = absurd[random() % std::size(absurd)];
                TChanRez& r = *p.results[random() % 2];
                long double* fields[] = {&p.refTemperature, &p.prevRefTemperature, &p.refValue,
                                         &p.refSdMean,      &r.value,              &r.sdMean};
                *fields[random() % std::size(fields)] = v;
            }
        });
        SCOPED_TRACE(i);
        ASSERT_EQ(RecordKind(*m, kind), ProtocolOutcome::Written) << m->Told().join("; ").toStdString();
        books << m->opened.value(0);
        runs.push_back(std::move(m));
    }
    const std::vector<ReadBack> read = ReadWorkbooks(books);
    ASSERT_EQ(read.size(), static_cast<size_t>(books.size()));
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(books[static_cast<qsizetype>(i)].toStdString());
        ASSERT_TRUE(read[i].error.isEmpty()) << read[i].error.toStdString();
        ExpectNoAbsurdCell(read[i].cells);
    }
}

}  // namespace
}  // namespace kord4::test

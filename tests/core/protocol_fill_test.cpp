// The four protocols from projects built here, read back cell by cell with
// openpyxl and compared with the whole sheet worked out by hand: where the
// template's rows went, what each filled cell holds, and the outputs and verdicts
// that the library gives for the inputs the project implies. Each is kept as an
// artefact (build/artifacts/protocol-*.xlsx).
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "calibr_u.h"
#include "inifile.h"
#include "protocol_fixture.h"
#include "protocol_pdf.h"
#include "term_u.h"
#include "text.h"

namespace kord4::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
// Fixed-point text; a value that rounds to zero is written without a sign.
QString F(long double v, int decimals)
{
    // FormatFixed gives the digits. The sign is dropped when every other character but one is '0':
    // "-0.000" has six characters and four zeros, so it becomes "0.000". The one character allowed
    // is the decimal point.
    QString t = QString::fromStdString(FormatFixed(v, decimals));
    if (t.startsWith('-') && t.count('0') == t.size() - 2)
        t.remove(0, 1);
    return t;
}
// NoValue becomes the same ten stars as Stars below. Expected cells built with T therefore match
// cells the protocol leaves unfilled.
QString T(long double v, int decimals) { return v == NoValue ? U("**********") : F(v, decimals); }
QString A1(int row, int col) { return workbook::ToA1(row, col); }
// Compared directly where a test only asks whether a cell was left without a result.
const QString Stars = QStringLiteral("**********");

// The protocol as LibreOffice prints it (when it is there): its title whole on one
// line of the first page.
void ExpectPrintedTitle(const QString& workbook, const QString& kind, const char* title)
{
    // The PDF is used only for its first page and page count. The cells themselves are checked
    // from the workbook read back.
    const PrintedProtocol p = PrintProtocol(workbook, kind);
    // A non-empty notice means no printout was made. The notice is shown and the check is skipped
    // rather than failed.
    if (!p.notice.isEmpty()) {
        std::cout << "[  NOTICE  ] " << p.notice.toStdString() << std::endl;
        return;
    }
    EXPECT_GE(p.pages, 1);
    // The whole title must fit on one printed line, so a title that wraps fails even if every word
    // is present.
    EXPECT_TRUE(OnOneLine(p.firstPage, U(title))) << p.pdf.toStdString() << "\n"
                                                  << p.firstPage.join("\n").toStdString();
}

// What the library answers for one sensor.
struct Verified {
    // Results in the library's order. The sheet places them in its own row order, which differs
    // per protocol.
    std::vector<long double> out;
    QString verdict;
};

Verified ByPoints(int nP, int code, int cls, long double tLow, long double tHigh, const std::vector<long double>& in,
                  int outPerPoint)
{
    Verified v;
    // Pre-filled with NoValue, so a slot the library leaves untouched shows as stars through T.
    v.out.assign(static_cast<size_t>(outPerPoint * nP), NoValue);
    // The text pointer is aimed at the local buffer and passed by address. The verdict is then
    // read from the buffer itself.
    char buffer[KORD_TEXT_BUFFER_SIZE] = {};
    char* text = buffer;
    // Each array's last index (size − 1) is passed, not its size. For three points of 12 inputs,
    // that is 35.
    const int32_t status =
        KORD_ProtocolByPoints(static_cast<uint8_t>(nP), static_cast<uint8_t>(code), static_cast<uint8_t>(cls), tLow,
                              tHigh, in.data(), static_cast<int32_t>(in.size()) - 1, v.out.data(),
                              static_cast<int32_t>(v.out.size()) - 1, &text);
    EXPECT_EQ(status, StatusOk) << "code " << code;
    // The verdict comes back in CP1251 and is converted so it compares with the UTF-8 sheet text.
    v.verdict = QString::fromStdString(Cp1251ToUtf8(buffer));
    return v;
}

// ---- resistance thermometers ------------------------------------------------------

// Three checked points (a fourth, unchecked, between them), two resistance
// references (polynomial and ITS-90) and one calibrator: R = 2. Channels 1, 3, 5, 6
// go in: Pt100 class A, Pt100 class B, a "100П" without a class, a Pt100 not measured
// at the third point; channel 2 is measured but not marked, channel 7 marked but not
// measured. Two lines of additional information.
TEST(ProtocolFill, Resistance)
{
    ProtocolStandIns m;
    AppState& s = m.State();
    // The first reference uses the polynomial method and R0 100.0123. The second uses the
    // deviation method, with deviation[0] as its Rтт. The inputs lambda repeats both numbers per
    // point.
    TTerm& t1 = m.AddThermometer(U("ЭТС-100 №1021"), TermResistance);
    t1.type = U("ЭТС-100");
    t1.number = "1021";
    t1.grade = "2";
    t1.method = MethodPolynomial;
    t1.polynomial[0] = 100.0123L;
    t1.ue = 0.02L;
    t1.at = 0.004L;
    TTerm& t2 = m.AddThermometer(U("ПТС-10 №77"), TermResistance);
    t2.type = U("ПТС-10М");
    t2.number = "77";
    t2.grade = "1";
    t2.method = MethodDeviation;
    t2.deviation[0] = 25.4981L;  // Rтт
    t2.ue = 0.006L;
    t2.at = 0.002L;
    TCalibrat& cal = m.AddCalibrator(U("Термостат ТП-1"), CalibratorUser);
    // Read as two intercept/slope pairs. At t = 100.031 they give 0.0002·100.031 + 0.01 =
    // 0.0300062 and 0.0001·100.031 + 0.005 = 0.0150031, the gradients the inputs lambda passes.
    cal.values = {0.01L, 0.0002L, 0.005L, 0.0001L};
    cal.accuracyClass = 1;

    struct P {
        long double t, prev, refValue, refSd;
        int term;
        bool checked;
    };
    // Fields: t, prev, refValue, refSd, reference index into t1/t2, checked. The 50 °C point is
    // unchecked, so checkedPoints skips index 1 and its values never reach the sheet or the
    // library.
    const P points[] = {{0.012L, 0.015L, 100.0170L, 0.0011L, 0, true},
                        {50, 50, 120, 0.1L, 1, false},
                        {100.031L, 100.040L, 35.0950L, 0.0012L, 1, true},
                        {199.987L, 199.990L, 177.1050L, 0.0015L, 0, true}};
    struct S {
        int channel;
        SensorAt at;
        long double values[4];
        long double sd;
    };
    auto sensor = [](uint8_t kind, const char* name, const char* serial, uint8_t nsh, uint8_t cls, const char* lo,
                     const char* hi, const char* len) {
        SensorAt a;
        a.kind = kind;
        a.name = U(name);
        a.serial = U(serial);
        a.nsh = nsh;
        a.cls = cls;
        a.tMin = lo;
        a.tMax = hi;
        a.length = len;
        return a;
    };
    // Each row holds four values, one per point in points order. The second value (110) belongs to
    // the unchecked point.
    const S sensors[] = {
        {1, sensor(3, "ТСП-1", "A-101", 15, 1, "-50", "300", "80"), {100.04377L, 110, 138.59311L, 175.96154L}, 0.0005L},
        {2, sensor(3, "ТСП-9", "Z-909", 15, 1, "0", "100", "60"), {100.1L, 110, 138.6L, 176.0L}, 0.0005L},
        {3, sensor(2, "ТСП-2", "B-202", 15, 2, "-50", "400", "120"), {100.08286L, 110, 138.7069L, 176.18218L}, 0.0004L},
        {5, sensor(3, "ТС-П", "C-303", 11, NotSet, "0", "200", "60"), {100.005L, 110, 139.12L, 177.5L}, 0.0006L},
        {6, sensor(1, "ТСП-4", "D-404", 15, 2, "-50", "250", "100"), {100.0100L, 110, 138.5500L, 150.0L}, 0.0008L},
        {7, sensor(3, "ТСП-7", "E-707", 15, 2, "0", "100", "60"), {100, 110, 138, 176}, 0.0005L},
    };
    // Every sensor is set on every point. Inclusion and measurement are decided per channel and
    // point instead of leaving channels out.
    for (int k = 0; k < 4; ++k) {
        const P& p = points[k];
        TPointRez& point = m.AddPoint(p.t, p.prev, p.term, 0, p.refValue, p.refSd, p.checked);
        for (const S& x : sensors) {
            SensorAt a = x.at;
            a.value = x.values[k];
            a.sdMean = x.sd;
            // Channel 2 carries values but is not included, so it gets no column.
            a.included = x.channel != 2;
            // Channel 6 lacks the fourth point (the third checked one), and channel 7 lacks the
            // first.
            a.measured = !(x.channel == 6 && k == 3) && !(x.channel == 7 && k == 0);
            ProtocolStandIns::Set(point, x.channel, a);
        }
    }
    m.SetAdditionalInfo(U("|Поверка по заявке № 17|Датчики после ремонта|"));

    // Record must write and report nothing. Any message reported is shown in the failure output.
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
    EXPECT_TRUE(m.Told().isEmpty());
    const QString path = m.KeepArtefact("protocol-resistance.xlsx");
    ExpectPrintedTitle(path, "resistance", "ПРОТОКОЛ поверки термопреобразователей сопротивления");
    const ReadBack book = ReadWorkbook(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();

    // The library's answers for the inputs the project implies: value, reference
    // temperature, the previous one, the SD, calibrator kind 8 with its gradients
    // 0.0002·t + 0.01 and 0.0001·t + 0.005, the reference's Uэ, R0 (Rтт for the
    // ITS-90 one), aт, its resistance and SD.
    const int checkedPoints[] = {0, 2, 3};
    // Builds 12 inputs per checked point, 36 in all. Index 12·k is the sensor value, NoValue where
    // unmeasured, and is later used to decide which result cells become stars.
    const auto inputs = [&](const S& x) {
        std::vector<long double> in;
        for (int k : checkedPoints) {
            const P& p = points[k];
            const TTerm& t = p.term == 0 ? t1 : t2;
            const bool measured = !(x.channel == 6 && k == 3);
            in.insert(in.end(), {measured ? x.values[k] : NoValue, p.t, p.prev, x.sd, 8, 0.0002L * p.t + 0.01L,
                                 0.0001L * p.t + 0.005L, t.ue, p.term == 0 ? 100.0123L : 25.4981L, t.at, p.refValue,
                                 p.refSd});
        }
        return in;
    };
    // Channels 1, 3, 5 and 6, in the order they take columns E to H.
    const S* chosen[] = {&sensors[0], &sensors[2], &sensors[3], &sensors[4]};

    // Every cell the protocol writes must appear here. ExpectSheet compares the whole sheet, so an
    // extra or missing cell fails.
    SheetCells e;
    e["B2"] = U("ПРОТОКОЛ поверки термопреобразователей сопротивления");
    const char* headings[] = {"Наименование", "Зав. №", "Диапазон, °C", "НСХ", "Класс допуска", "Длина, мм"};
    for (int i = 0; i < 6; ++i)
        e[A1(7, 2 + i)] = U(headings[i]);
    const char* rows[4][6] = {{"ТСП-1", "A-101", "-50..300", "Pt100", "класс A", "80"},
                              {"ТСП-2", "B-202", "-50..400", "Pt100", "класс B", "120"},
                              {"ТС-П", "C-303", "0..200", "100П", "", "60"},
                              {"ТСП-4", "D-404", "-50..250", "Pt100", "класс B", "100"}};
    // Empty entries are skipped, so the "100П" sensor has no class cell at all rather than an
    // empty one.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 6; ++i)
            if (*rows[c][i] != '\0')
                e[A1(8 + c, 2 + i)] = U(rows[c][i]);
    e["B13"] = U("Эталоны и средства поверки:");
    e["B14"] = U("Термостат ТП-1, класс точности B");
    e["B15"] = U("Эталонный термометр ЭТС-100, №1021, 2-го разряда");
    e["B16"] = U("Эталонный термометр ПТС-10М, №77, 1-го разряда");
    e["B17"] = U("Измерительная система КОРД-16 № 0417");
    e["B19"] = U("Условия поверки:");
    e["B20"] = U("Температура окружающей среды 21.5 °C");
    e["B21"] = U("Атмосферное давление 748 мм.рт.ст.");
    e["B22"] = U("Относительная влажность 52 %");
    e["B24"] = U("Дополнительные сведения:");
    e["B25"] = U("Поверка по заявке № 17");
    e["B26"] = U("Датчики после ремонта");
    e["B29"] = U("Внешний осмотр");
    e["B30"] = U("Результат внешнего осмотра: соответствует");
    e["B32"] = U("Результаты поверки");
    e["B34"] = U("Точка");
    e["D34"] = U("t эт, °C");
    const char* labels[] = {"Температура, °C", "Сопротивление, Ом", "Отклонение, °C",
                            "Расширенная неопределённость, °C", "Допуск, °C"};
    // Each checked point takes five rows from row 35: 35–39, 40–44, 45–49. Only the first row of
    // each block carries the point's temperature, in the fourth column.
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 5; ++i)
            e[A1(35 + 5 * k + i, 2)] = U(labels[i]);
        e[A1(35 + 5 * k, 4)] = F(points[checkedPoints[k]].t, 3);
    }
    e["B51"] = U("Заключение:");
    for (int c = 0; c < 4; ++c) {
        const S& x = *chosen[c];
        const int col = 5 + c;
        const QString serial = U("Сер. №") + x.at.serial;
        e[A1(29, col)] = serial;
        e[A1(34, col)] = serial;
        const std::vector<long double> in = inputs(x);
        Verified v;
        // A sensor without a class is not passed to the library. Its nine results stay NoValue and
        // its verdict is the calculation-error text the protocol writes.
        if (x.at.cls == NotSet)
            v = {std::vector<long double>(9, NoValue), U("ошибка в вычислениях.")};
        else
            v = ByPoints(3, x.at.nsh + 1, x.at.cls, x.at.tMin.toDouble(), x.at.tMax.toDouble(), in, 3);
        // Not measured at the third point: the verdict says so rather than give a class.
        if (x.channel == 6)
            v.verdict = U("не поверен во всех точках: нет результата в точке 3");
        // Per block: the point row holds "-"; then come the resistance and three results. Sheet
        // rows take library outputs 0, 2 and 1 of each point's triple, in that order.
        for (int k = 0; k < 3; ++k) {
            const int b = 35 + 5 * k;
            // An unmeasured point shows stars in all three result rows, whatever the library
            // returned there.
            const bool missing = in[static_cast<size_t>(12 * k)] == NoValue;
            e[A1(b, col)] = "-";
            e[A1(b + 1, col)] = T(in[static_cast<size_t>(12 * k)], 5);
            e[A1(b + 2, col)] = missing ? Stars : T(v.out[static_cast<size_t>(3 * k)], 3);
            e[A1(b + 3, col)] = missing ? Stars : T(v.out[static_cast<size_t>(3 * k + 2)], 3);
            e[A1(b + 4, col)] = missing ? Stars : T(v.out[static_cast<size_t>(3 * k + 1)], 3);
        }
        // Conclusions start at row 52, one per chosen sensor, in column order.
        e[A1(52 + c, 2)] = serial + " - " + v.verdict;
    }
    e["B57"] = m.DateCell();
    e["E57"] = U("Поверитель _______________ Петрова А.С.");
    ExpectSheet(book.cells, e, "resistance");
    // Only the heading of the additional information must be bold; other formatting is not
    // checked.
    EXPECT_EQ(book.bold.contains("B24"), true);

    // The verdicts the shapes call for.
    EXPECT_EQ(book.cells.at("B52"),
              U("Сер. №A-101 - удовлетворяет заданному классу допуска/удовлетворяет классу A"));
    EXPECT_EQ(book.cells.at("B53"),
              U("Сер. №B-202 - удовлетворяет заданному классу допуска/удовлетворяет классу B"));
    EXPECT_EQ(book.cells.at("B54"), U("Сер. №C-303 - ошибка в вычислениях."));
    EXPECT_EQ(book.cells.at("B55"), U("Сер. №D-404 - не поверен во всех точках: нет результата в точке 3"));
    // Its two measured points are verified all the same.
    for (const char* cell : {"H37", "H38", "H39", "H42", "H43", "H44"})
        EXPECT_NE(book.cells.at(cell), Stars) << cell;
    // The protocol button must stay enabled after a successful write.
    EXPECT_EQ(s.rez.btnRezProtocol->isEnabled(), true);
}


// ---- matched pair -------------------------------------------------------------------

// Three points with one resistance reference and no calibrator (R = 0), channels 2
// and 4 of Pt100: the first of class B meeting B but not A (R0 0.08 Ω high), the
// second of class A meeting only B (R0 0.09 Ω low). "Cold&Hot" makes channel 2 the
// hot sensor B and channel 4 the cold sensor A. The table in percent has five
// entries, one with dT 0 and a permitted error of 9999; no cable.
TEST(ProtocolFill, MatchedPair)
{
    ProtocolStandIns m;
    AppState& s = m.State();
    TTerm& t = m.AddThermometer(U("ЭТС-100 №1021"), TermResistance);
    t.type = U("ЭТС-100");
    t.number = "1021";
    t.grade = "2";

    const long double temps[] = {0.5L, 50.2L, 100.1L};
    // Callendar–Van Dusen for t ≥ 0 with the Pt100 A and B coefficients. At 0.5 °C the hot sensor,
    // with R0 100.08, gives about 100.2756 Ω.
    const auto pt100 = [](long double r0, long double tc) {
        return r0 * (1 + 3.9083E-3L * tc - 5.775E-7L * tc * tc);
    };
    SensorAt hot;
    hot.kind = 3;
    hot.name = U("ТСП-Х1");
    hot.serial = U("H-11");
    hot.nsh = 15;
    hot.cls = 2;
    hot.tMin = "0";
    hot.tMax = "150";
    hot.length = "250";
    // The cold sensor copies the hot one, then overrides kind, name, serial and class. NSH, range
    // and length stay shared.
    SensorAt cold = hot;
    cold.kind = 2;
    cold.name = U("ТСП-Х2");
    cold.serial = U("K-12");
    cold.cls = 1;
    long double hotValues[3], coldValues[3];
    for (int k = 0; k < 3; ++k) {
        // The fourth argument is −1 in the tests without a calibrator and 0 where one is added.
        TPointRez& p = m.AddPoint(temps[k], temps[k], 0, -1, 100.2L, 0.001L);
        // The same SensorAt is reused on each point. Its value is updated before Set, and the
        // number is also kept for the expected sheet and the library inputs.
        hotValues[k] = hot.value = pt100(100.08L, temps[k]);
        coldValues[k] = cold.value = pt100(99.91L, temps[k]);
        ProtocolStandIns::Set(p, 2, hot);
        ProtocolStandIns::Set(p, 4, cold);
    }
    m.TickKtpr(true);
    const std::vector<long double> tx = {20, 50, 100, 150, 60};
    const std::vector<long double> dT = {10, 20, 0, 50, 30};
    const std::vector<long double> dev = {0.5L, 0.4L, 9999, 0.3L, 0.35L};
    // The lambda fills the pair settings during Record.
    ASSERT_EQ(m.Record([&] {
        // In percent with a 0 dT in the third entry, so that entry's basic error is not computed.
        KtprFields& k = s.ktpr;
        k.KtprColdHot = true;
        k.KtprInPercent = true;
        k.KtprR = 0;
        k.KtprTx = tx;
        k.KtprDT = dT;
        k.KtprDeviation = dev;
        k.KtprAccepted = 1;
    }),
              ProtocolOutcome::Written)
        << m.Told().join("; ").toStdString();
    const QString path = m.KeepArtefact("protocol-ktpr.xlsx");
    ExpectPrintedTitle(path, "ktpr", "ПРОТОКОЛ поверки комплекта термопреобразователей сопротивления (КТПР)");
    const ReadBack book = ReadWorkbook(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();

    // The library's check of A (cold, class A as 0) and B (hot, class B as 1).
    std::vector<long double> in;
    // Three inputs per point: cold value, hot value, reference temperature. Nine values, last
    // index 8.
    for (int k = 0; k < 3; ++k)
        in.insert(in.end(), {coldValues[k], hotValues[k], temps[k]});
    // Six results per sensor, cold first then hot; one basic error per table entry.
    std::vector<long double> out(12, NoValue), out2(5, NoValue);
    char buffer[KORD_TEXT_BUFFER_SIZE] = {};
    char* text = buffer;
    // A copy is handed to the library, so in stays as built.
    std::vector<long double> work = in;
    ASSERT_EQ(KORD_ProtocolByPointsKTPR(3, 16, 0, 1, 1, 0, tx.data(), 4, dT.data(), 4, dev.data(), 4, work.data(), 8,
                                        out.data(), 11, out2.data(), 4, &text),
              StatusOk);
    // The text holds three verdicts split by '|': cold sensor, hot sensor, the pair. Anything else
    // stops the test.
    const QStringList parts = QString::fromStdString(Cp1251ToUtf8(buffer)).split('|');
    ASSERT_EQ(parts.size(), 3);

    SheetCells e;
    e["B2"] = U("ПРОТОКОЛ поверки комплекта термопреобразователей сопротивления (КТПР)");
    const char* headings[] = {"Наименование", "Зав. №", "НСХ", "Класс допуска", "Диапазон, °C", "Длина, мм",
                              "Назначение"};
    for (int i = 0; i < 7; ++i)
        e[A1(5, 2 + i)] = U(headings[i]);
    // The description table lists the hot sensor first, as channel 2. The results below put the
    // cold one in column D and the hot one in column F.
    const char* rows[2][7] = {{"ТСП-Х1", "H-11", "Pt100", "класс B", "0..150", "250", "горячий"},
                              {"ТСП-Х2", "K-12", "Pt100", "класс A", "0..150", "250", "холодный"}};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 7; ++i)
            e[A1(6 + c, 2 + i)] = U(rows[c][i]);
    e["B9"] = U("Эталоны и средства поверки:");
    e["B10"] = U("Эталонный термометр ЭТС-100, №1021, 2-го разряда");
    e["B11"] = U("Измерительная система КОРД-16 № 0417");
    e["B13"] = U("Условия поверки:");
    e["B14"] = U("Температура окружающей среды 21.5 °C");
    e["B15"] = U("Атмосферное давление 748 мм.рт.ст.");
    e["B16"] = U("Относительная влажность 52 %");
    e["B20"] = U("Точка");
    e["C20"] = U("Эталонный термометр");
    e["D20"] = U("Зав. №K-12");
    e["F20"] = U("Зав. №H-11");
    for (int k = 0; k < 3; ++k) {
        e[A1(21 + 2 * k, 2)] = U("t эт, °C");
        e[A1(22 + 2 * k, 2)] = U("R, Ом");
        e[A1(21 + 2 * k, 3)] = F(temps[k], 7);
        // Each point takes two rows from row 21: reference temperature in column C, then the two
        // resistances.
        e[A1(22 + 2 * k, 4)] = F(coldValues[k], 7);  // as recorded
        e[A1(22 + 2 * k, 6)] = F(hotValues[k], 7);
    }
    const char* results[] = {"R0, Ом", "R0 ном., Ом", "Допуск R0, Ом", "W100", "W100 ном.", "W100 мин."};
    const int decimals[] = {7, 7, 7, 7, 4, 4};
    // Indices 0–5 are the cold sensor's results, in column D; 6–11 are the hot one's, in column F.
    // Both share the labels and decimals of j % 6, so the nominal W100 values have four decimals.
    for (int j = 0; j < 12; ++j) {
        if (j < 6)
            e[A1(27 + j, 2)] = U(results[j]);
        e[A1(27 + j % 6, j < 6 ? 4 : 6)] = T(out[static_cast<size_t>(j)], decimals[j % 6]);
    }
    e["B34"] = U("Tг, °C");
    e["C34"] = U("dT, °C");
    e["D34"] = U("Осн. погр., %");
    e["F34"] = U("Доп. погр., %");
    for (int f = 0; f < 5; ++f) {
        e[A1(35 + f, 2)] = F(tx[static_cast<size_t>(f)], 5);
        e[A1(35 + f, 3)] = F(dT[static_cast<size_t>(f)], 5);
        e[A1(35 + f, 4)] = T(out2[static_cast<size_t>(f)], 5);
        // A permitted error of 9999 is written as the text "#9999", not as a number.
        e[A1(35 + f, 6)] = dev[static_cast<size_t>(f)] == 9999 ? "#9999" : F(dev[static_cast<size_t>(f)], 5);
    }
    e["B42"] = U("Заключение:");
    e["B43"] = U("Зав. №K-12 - ") + parts[0];
    e["B44"] = U("Зав. №H-11 - ") + parts[1];
    e["B45"] = U("КТПР - ") + parts[2];
    e["B48"] = m.DateCell();
    e["E48"] = U("Поверитель _______________ Петрова А.С.");
    ExpectSheet(book.cells, e, "matched pair");

    EXPECT_EQ(parts[0], U("не удовлетворяет заданному классу допуска/удовлетворяет классу B"));
    EXPECT_EQ(parts[1], U("удовлетворяет заданному классу допуска/удовлетворяет классу B"));
    // Row 37 is the third table entry, the one with dT 0, so its basic error stays NoValue.
    EXPECT_EQ(book.cells.at("D37"), Stars);  // dT 0 in percent
    EXPECT_EQ(book.cells.at("F37"), "#9999");
}

// ---- thermocouples ------------------------------------------------------------------

// Three points with three references (the second a thermocouple, whose value is
// shown) and one calibrator: one reference row is added (R = 1). Six sensors on
// channels 1, 2, 3, 4, 6, 8: K, L, K without a class, N, J, and E not measured at
// the third point; thermocouple kinds 4 and 5 mixed.
TEST(ProtocolFill, Thermocouple)
{
    ProtocolStandIns m;
    // Three references, the second a thermocouple. Each point below uses the reference with its
    // own index.
    const struct {
        const char* name;
        uint8_t kind;
        const char* type;
        const char* number;
        const char* grade;
    } refs[] = {{"ЭТС-100 №1021", TermResistance, "ЭТС-100", "1021", "2"},
                {"ППО №311", TermThermocouple, "ППО", "311", "1"},
                {"ЭТС-100 №1055", TermResistance, "ЭТС-100", "1055", "3"}};
    for (const auto& r : refs) {
        TTerm& t = m.AddThermometer(U(r.name), r.kind);
        t.type = U(r.type);
        t.number = r.number;
        t.grade = r.grade;
    }
    // An unnamed calibrator of kind 2, which the sheet shows as "ДЛ-2".
    m.AddCalibrator(QString(), 2);  // "ДЛ-2"

    const long double temps[] = {100.05L, 300.10L, 499.95L};
    const long double refValues[] = {138.52L, 2.4012L, 280.98L};  // the second: mV of the reference thermocouple
    struct S {
        int channel;
        uint8_t kind;
        const char* name;
        const char* serial;
        uint8_t nsh;
        uint8_t cls;
        const char* lo;
        const char* hi;
        long double emf[3];
    };
    const S sensors[] = {
        {1, 4, "ТХА-1", "K-01", 0, 1, "-40", "1000", {4.1030L, 12.2300L, 20.6300L}},
        {2, 5, "ТХК-2", "L-02", 1, 1, "-40", "600", {6.8700L, 22.8200L, 40.3500L}},
        {3, 4, "ТХА-3", "K-03", 0, NotSet, "-40", "1000", {4.0900L, 12.2000L, 20.6000L}},
        {4, 4, "ТНН-4", "N-04", 4, 0, "-40", "1200", {2.7760L, 9.3470L, 16.7430L}},
        {6, 5, "ТЖК-5", "J-05", 2, 1, "-40", "700", {5.2770L, 16.3330L, 27.4100L}},
        {8, 4, "ТХКн-6", "E-06", 11, 1, "-40", "800", {6.3290L, 21.0490L, 37.0000L}},
    };
    for (int k = 0; k < 3; ++k) {
        // The reference index equals the point index, so point 2 has the thermocouple reference
        // with its mV value.
        TPointRez& p = m.AddPoint(temps[k], temps[k], k, 0, refValues[k], 0.001L);
        for (const S& x : sensors) {
            SensorAt a;
            a.kind = x.kind;
            a.name = U(x.name);
            a.serial = U(x.serial);
            a.nsh = x.nsh;
            a.cls = x.cls;
            a.tMin = x.lo;
            a.tMax = x.hi;
            a.value = x.emf[k];
            a.measured = !(x.channel == 8 && k == 2);
            ProtocolStandIns::Set(p, x.channel, a);
        }
    }

    ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
    const QString path = m.KeepArtefact("protocol-thermocouple.xlsx");
    ExpectPrintedTitle(path, "thermocouple", "ПРОТОКОЛ поверки термоэлектрических преобразователей");
    const ReadBack book = ReadWorkbook(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();

    // This protocol starts in column A, unlike the other three, which start in column B.
    SheetCells e;
    e["A2"] = U("ПРОТОКОЛ поверки термоэлектрических преобразователей");
    e["A6"] = U("Эталоны и средства поверки:");
    const char* refHeadings[] = {"Зав. №", "Тип", "Разряд", "Система №", "Наименование"};
    for (int i = 0; i < 5; ++i)
        e[A1(7, 1 + i)] = U(refHeadings[i]);
    e["I7"] = U("Калибратор");
    // One row per reference from row 8. The system number and name appear only on the first row,
    // and the calibrator only in I8.
    for (int b = 0; b < 3; ++b) {
        e[A1(8 + b, 1)] = U(refs[b].number);
        e[A1(8 + b, 2)] = U(refs[b].type);
        e[A1(8 + b, 3)] = U(refs[b].grade);
    }
    e["D8"] = "0417";
    e["E8"] = U("КОРД");
    e["I8"] = U("ДЛ-2");
    e["A12"] = U("Поверяемые преобразователи:");
    e["A13"] = U("Тип");
    e["B13"] = U("Зав. №");
    e["C13"] = U("Класс");
    e["E13"] = U("Диапазон, °C");
    e["J13"] = U("Замечания");
    e["A20"] = U("Внешний осмотр");
    e["A21"] = U("Преобразователь");
    e["A22"] = U("Результат");
    e["A25"] = U("Электрическое сопротивление изоляции");
    e["A26"] = U("Преобразователь");
    e["A27"] = U("R из, МОм");
    e["A32"] = U("Результаты поверки");
    const char* pointHeadings[] = {"Точка", "E ном, мВ", "E эт, мВ", "t эт, °C"};
    for (int i = 0; i < 4; ++i)
        e[A1(33, 1 + i)] = U(pointHeadings[i]);
    const char* labels[] = {"Точка", "E изм, мВ", "t изм, °C", "ΔE, мВ", "Δt, °C", "Допуск, °C"};
    // Six rows per point from row 34: 34–39, 40–45, 46–51. The reference value column holds the mV
    // only for the thermocouple reference; the others show "-".
    for (int k = 0; k < 3; ++k) {
        const int b = 34 + 6 * k;
        for (int i = 0; i < 6; ++i)
            e[A1(b + i, 1)] = U(labels[i]);
        e[A1(b, 4)] = F(temps[k], 3);
        e[A1(b, 3)] = k == 1 ? F(refValues[1], 3) : "-";
    }
    e["A54"] = U("Заключение:");
    const char* typeNames[] = {"ХА(K)", "ХК(L)", "ХА(K)", "НН(N)", "ЖК(J)", "ХК(E)"};
    const char* classNames[] = {"2", "2", "", "1", "2", "2"};
    for (int j = 0; j < 6; ++j) {
        const S& x = sensors[j];
        // Two columns per sensor: E, G, I, K, M, O for the six.
        const int col = 5 + 2 * j;
        const QString heading = U("№ ") + U(x.serial);
        e[A1(14 + j, 1)] = U(typeNames[j]);
        e[A1(14 + j, 2)] = U(x.serial);
        if (*classNames[j] != '\0')
            e[A1(14 + j, 3)] = U(classNames[j]);
        e[A1(14 + j, 5)] = U("от ") + x.lo + U(" до ") + x.hi;
        e[A1(14 + j, 10)] = U("Без замечаний");
        e[A1(21, col)] = heading;
        e[A1(22, col)] = U("В норме");
        e[A1(26, col)] = heading;
        e[A1(33, col)] = heading;

        std::vector<long double> in;
        for (int k = 0; k < 3; ++k)
            in.insert(in.end(), {x.channel == 8 && k == 2 ? NoValue : x.emf[k], temps[k]});
        Verified v;
        if (x.cls == NotSet)
            v = {std::vector<long double>(15, NoValue), U("Ошибка в вычислениях.")};
        else
            v = ByPoints(3, 20 + x.nsh, x.cls, -40, U(x.hi).toDouble(), in, 5);
        if (x.channel == 8)
            v.verdict = U("не поверен во всех точках: нет результата в точке 3");
        for (int k = 0; k < 3; ++k) {
            const int b = 34 + 6 * k;
            const bool missing = in[static_cast<size_t>(2 * k)] == NoValue;
            // Five outputs per point. Sheet rows take outputs 3, 4, 0 and 1; output 2 fills the
            // nominal EMF column of the point row.
            const auto out = [&](int i) { return missing ? Stars : T(v.out[static_cast<size_t>(5 * k + i)], 3); };
            // The nominal EMF is taken from the first sensor only, since it fills one shared cell
            // per point.
            if (j == 0)
                e[A1(b, 2)] = out(2);
            e[A1(b + 1, col)] = T(in[static_cast<size_t>(2 * k)], 3);
            e[A1(b + 2, col)] = out(3);
            e[A1(b + 3, col)] = out(4);
            e[A1(b + 4, col)] = out(0);
            e[A1(b + 5, col)] = out(1);
        }
        // Conclusions from row 55, with type, serial and verdict in columns A to C.
        e[A1(55 + j, 1)] = U(typeNames[j]);
        e[A1(55 + j, 2)] = U(x.serial);
        e[A1(55 + j, 3)] = v.verdict;
    }
    e["A61"] = m.DateCell();
    e["D61"] = U("Поверитель ___________________ (Петрова А.С.)");
    ExpectSheet(book.cells, e, "thermocouple");

    EXPECT_EQ(book.cells.at("C57"), U("Ошибка в вычислениях."));
    EXPECT_EQ(book.cells.at("C60"), U("не поверен во всех точках: нет результата в точке 3"));
    // Six sensors run past column L: the sixth writes into column O.
    EXPECT_EQ(book.cells.at("O33"), U("№ E-06"));
    // Row 47 is the measured EMF of point 3 for channel 8, which was not measured.
    EXPECT_EQ(book.cells.at("O47"), Stars);
}

// ---- current outputs ----------------------------------------------------------------

// Seven points (one block copied) with one reference and no calibrator (R = 0):
// "4-20мА" 0..100, "0-5мА" -50..150, and a "4-20мА" over 50..50, which the library
// refuses.
TEST(ProtocolFill, Current)
{
    ProtocolStandIns m;
    TTerm& t = m.AddThermometer(U("ЭТС-100 №1021"), TermResistance);
    t.type = U("ЭТС-100");
    t.number = "1021";
    t.grade = "2";
    const long double temps[] = {0.02L, 15.01L, 29.98L, 50.03L, 64.97L, 80.0L, 99.95L};
    struct S {
        int channel;
        const char* name;
        const char* serial;
        uint8_t nsh;
        uint8_t cls;
        const char* lo;
        const char* hi;
        const char* len;
    };
    const S sensors[] = {{1, "ТСМУ-1", "U-1", 1, 1, "0", "100", "100"},
                         {2, "ТСПУ-2", "U-2", 0, 2, "-50", "150", "160"},
                         {3, "ТСМУ-3", "U-3", 1, 1, "50", "50", "100"}};
    // Channel 1 follows 0–5 mA over −50..150 plus 0.004, e.g. 5·50.02/200 + 0.004 = 1.2545 at 0.02
    // °C. The others follow 4 + 0.16·t with an offset of −0.01, 0 or +0.01 cycling with k % 3.
    const auto current = [&](int c, int k) -> long double {
        const long double tc = temps[k];
        if (c == 1)
            return 5 * (tc + 50) / 200 + 0.004L;
        return 4 + 0.16L * tc + 0.01L * (k % 3 - 1);
    };
    for (int k = 0; k < 7; ++k) {
        // The reference value is 100 + 0.39·t; only the temperature reaches the sheet.
        TPointRez& p = m.AddPoint(temps[k], temps[k], 0, -1, 100 + temps[k] * 0.39L, 0.001L);
        for (int c = 0; c < 3; ++c) {
            const S& x = sensors[c];
            SensorAt a;
            a.kind = 6;
            a.name = U(x.name);
            a.serial = U(x.serial);
            a.nsh = x.nsh;
            a.cls = x.cls;
            a.tMin = x.lo;
            a.tMax = x.hi;
            a.length = x.len;
            a.value = current(c, k);
            ProtocolStandIns::Set(p, x.channel, a);
        }
    }

    ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
    const QString path = m.KeepArtefact("protocol-current.xlsx");
    ExpectPrintedTitle(path, "current", "ПРОТОКОЛ поверки преобразователей температуры с унифицированным выходным сигналом");
    const ReadBack book = ReadWorkbook(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();

    SheetCells e;
    e["B2"] = U("ПРОТОКОЛ поверки преобразователей температуры с унифицированным выходным сигналом");
    const char* headings[] = {"Наименование", "Зав. №", "Выходной сигнал", "Класс точности", "Диапазон, °C",
                              "Длина, мм"};
    for (int i = 0; i < 6; ++i)
        e[A1(5, 2 + i)] = U(headings[i]);
    e["B11"] = U("Эталоны и средства поверки:");
    e["B12"] = U("Эталонный термометр ЭТС-100, №1021, 2-го разряда");
    e["B13"] = U("Измерительная система КОРД-16 № 0417");
    e["B15"] = U("Условия поверки:");
    e["B16"] = U("Температура окружающей среды 21.5 °C");
    e["B17"] = U("Атмосферное давление 748 мм.рт.ст.");
    e["B18"] = U("Относительная влажность 52 %");
    e["B22"] = U("Результаты поверки");
    e["C22"] = U("Эталонный термометр");
    e["B23"] = U("t эт, °C");
    const char* labels[] = {"Выходной ток, мА", "Приведённая погрешность, %", "Допускаемая погрешность, %",
                            "t эт, °C"};
    // Four rows per point from row 23: reference temperature, then current, reduced error,
    // permitted error. The fourth label names the next point's reference row.
    for (int k = 0; k < 7; ++k) {
        // The row after the last point is no point's reference row: no label.
        for (int i = 0; i < (k < 6 ? 4 : 3); ++i)
            e[A1(24 + 4 * k + i, 2)] = U(labels[i]);
        e[A1(23 + 4 * k, 3)] = F(temps[k], 7);
    }
    e["B52"] = U("Заключение:");
    const char* outputs[] = {"4-20мА", "0-5мА", "4-20мА"};
    const char* classes[] = {"0.25%", "0.50%", "0.25%"};
    for (int c = 0; c < 3; ++c) {
        const S& x = sensors[c];
        // Output columns D, E, F for the three sensors.
        const int col = 4 + c;
        e[A1(6 + c, 2)] = U(x.name);
        e[A1(6 + c, 3)] = U(x.serial);
        e[A1(6 + c, 4)] = U(outputs[c]);
        e[A1(6 + c, 5)] = U(classes[c]);
        e[A1(6 + c, 6)] = U(x.lo) + ".." + x.hi;
        e[A1(6 + c, 7)] = U(x.len);
        e[A1(23, col)] = U("Зав. №") + x.serial;
        std::vector<long double> in;
        for (int k = 0; k < 7; ++k)
            in.insert(in.end(), {current(c, k), temps[k]});
        Verified v;
        // The third sensor's range, 50..50, is one the library refuses. The expected results stay
        // NoValue and the verdict is the calculation-error text.
        if (c == 2)
            v = {std::vector<long double>(14, NoValue), U("ошибка в вычислениях.")};
        else
            v = ByPoints(7, 32 + x.nsh, x.cls, U(x.lo).toDouble(), U(x.hi).toDouble(), in, 2);
        for (int k = 0; k < 7; ++k) {
            // Currents are always present here, so F is used directly.
            e[A1(24 + 4 * k, col)] = F(in[static_cast<size_t>(2 * k)], 5);
            e[A1(25 + 4 * k, col)] = T(v.out[static_cast<size_t>(2 * k)], 5);
            e[A1(26 + 4 * k, col)] = T(v.out[static_cast<size_t>(2 * k + 1)], 5);
        }
        e[A1(53 + c, 2)] = U("Зав. №") + x.serial + " - " + v.verdict;
    }
    e["B58"] = m.DateCell();
    e["E58"] = U("Поверитель _______________ Петрова А.С.");
    ExpectSheet(book.cells, e, "current");
    EXPECT_EQ(book.cells.at("B55"), U("Зав. №U-3 - ошибка в вычислениях."));
    // F25 is the third sensor's reduced error at the first point, left without a result.
    EXPECT_EQ(book.cells.at("F25"), Stars);
}

}  // namespace
}  // namespace kord4::test

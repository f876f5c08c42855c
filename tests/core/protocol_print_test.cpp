// Protocols as LibreOffice prints them on A4 (skipped with a notice without soffice):
// the largest protocols a lab makes at once fit one page, longer ones continue on
// further pages with every column on each.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

#include "protocol_fixture.h"
#include "protocol_pdf.h"

namespace kord4::test {
namespace {

// Turns the UTF-8 literals in this file, such as the Cyrillic titles and names, into QString.
QString U(const char* text) { return QString::fromUtf8(text); }

// Resistance of a Pt100 (100 Ω at 0 °C) by the Callendar–Van Dusen equation for t ≥ 0 °C. At t =
// 100 it gives 100·(1 + 0.39083 − 0.005775) = 138.5055 Ω.
long double Pt100(long double t) { return 100 * (1 + 3.9083E-3L * t - 5.775E-7L * t * t); }

struct PrintCase {
    const char* name;
    // The table pairs 3 with the resistance case, 6 with the current case and 4 with the
    // thermocouple case.
    uint8_t kind;  // of every sensor
    int sensors;
    int points;
    // Any other number is compared exactly to the printed page count.
    int pages;     // 0: more than one
    const char* title;
};

TEST(ProtocolPrint, LargestProtocolsFitOnePageLongerOnesFlowDown)
{
    // The three one-page cases are the largest grids checked here. At 20 °C a step, the 4x14 case
    // runs its points from 0 to 260 °C and must flow onto further pages.
    const PrintCase cases[] = {
        {"resistance-4x5", 3, 4, 5, 1, "ПРОТОКОЛ поверки термопреобразователей сопротивления"},
        {"current-4x5", 6, 4, 5, 1,
         "ПРОТОКОЛ поверки преобразователей температуры с унифицированным выходным сигналом"},
        {"thermocouple-6x5", 4, 6, 5, 1, "ПРОТОКОЛ поверки термоэлектрических преобразователей"},
        {"resistance-4x14", 3, 4, 14, 0, "ПРОТОКОЛ поверки термопреобразователей сопротивления"},
    };
    for (const PrintCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        ProtocolStandIns m;
        TTerm& t = m.AddThermometer(U("ЭТС-100 №1021"), TermResistance);
        t.type = U("ЭТС-100");
        t.number = "1021";
        t.grade = "2";
        m.AddCalibrator(QString(), 2);
        m.SetAdditionalInfo(U("|Поверка по заявке № 17|Датчики после ремонта|"));
        for (int k = 0; k < pc.points; ++k) {
            const long double temp = 20.0L * k;
            TPointRez& p = m.AddPoint(temp, temp, 0, 0, Pt100(temp), 0.001L);
            for (int c = 1; c <= pc.sensors; ++c) {
                SensorAt a;
                a.kind = pc.kind;
                a.name = U("Датчик-") + QString::number(c);
                a.serial = QStringLiteral("SN-10%1").arg(c);
                // nsh and value follow the kind. A kind-6 sensor reads 4 + 16·t/300 over its 0–300
                // range, so at t = 80 it reads 4 + 16·80/300 ≈ 8.267. Resistance sensors read the
                // Pt100 value 0.01 °C higher per channel, so every column holds its own number.
                a.nsh = pc.kind == 6 ? 1 : pc.kind == 4 ? 0 : 15;
                a.cls = 1;
                a.tMin = "0";
                a.tMax = "300";
                a.length = "120";
                a.value = pc.kind == 6 ? 4 + 16 * temp / 300 : pc.kind == 4 ? 0.0411L * temp : Pt100(temp + 0.01L * c);
                a.sdMean = 0.0005L;
                ProtocolStandIns::Set(p, c, a);
            }
        }
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        // QStringList::value(0) gives an empty string when no file was opened.
        const PrintedProtocol printed = PrintProtocol(m.opened.value(0), QString::fromLatin1(pc.name), "print");
        // A notice means the protocol could not be printed. Returning leaves the whole test, so
        // the cases after this one are not run either.
        if (!printed.notice.isEmpty()) {
            std::cout << "[  NOTICE  ] " << printed.notice.toStdString() << std::endl;
            return;
        }
        if (pc.pages == 1)
            EXPECT_EQ(printed.pages, 1) << printed.pdf.toStdString();
        else
            EXPECT_GT(printed.pages, 1) << printed.pdf.toStdString();
        // Checking the title on one line of the first page shows that the title row is not split
        // across lines.
        EXPECT_TRUE(OnOneLine(printed.firstPage, U(pc.title))) << printed.firstPage.join("\n").toStdString();
        // Every column on the page: the last sensor's heading is printed whole.
        EXPECT_TRUE(OnOneLine(printed.firstPage, QStringLiteral("SN-10%1").arg(pc.sensors)))
            << printed.firstPage.join("\n").toStdString();
    }
}

}  // namespace
}  // namespace kord4::test

// The protocol writer's selection rules and messages as one table, and its
// numbers: what one press of "Протокол" tells the operator, or that it writes, for
// each way the points, channels and the "КТПР" box can be set.
#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <limits>

#include "protocol_fixture.h"
#include "text.h"

namespace kord4::test {
namespace {

// Turns the UTF-8 literals in this file, such as the Cyrillic messages and names, into QString.
QString U(const char* text) { return QString::fromUtf8(text); }

// ---- numbers -------------------------------------------------------------------

struct NumberCase {
    long double value;
    int precision;
    int decimals;
    const char* text;
};

TEST(ProtocolNumbers, FixedTextsWithTheirDigits)
{
    // Each case is (value, precision, decimals, text). Precision caps the significant digits:
    // 100.0123456789 at 10 keeps three digits before the point and seven after. Zeros then fill
    // out the decimals, as in 0.000123456789 at precision 3 giving "0.0001230". When the integer
    // digits alone exceed the precision, or the value is infinite or NaN, ten asterisks are
    // printed instead. For example, 1E10 has eleven digits against 10 and is printed as asterisks,
    // while −9999999999.4 fits.
    const NumberCase cases[] = {
        {108.123456789L, 12, 5, "108.12346"},
        {100.0123456789L, 10, 7, "100.0123457"},     // ten digits in all
        {1.385055123L, 10, 4, "1.3851"},
        {9999, 12, 3, "9999.000"},                    // an untested NoValue
        {9999, 12, 7, "9999.0000000"},
        {0, 10, 4, "0.0000"},
        {-12.34567L, 10, 3, "-12.346"},
        {-0.0004L, 12, 3, "0.000"},                   // no sign on a rounded zero
        {-0.0006L, 12, 3, "-0.001"},
        {0.000123456789L, 3, 7, "0.0001230"},         // three digits, then zeros
        {123456789012.7L, 12, 3, "123456789013.000"},  // twelve digits before the point
        // More: the cell cannot hold it (the general format, "1.23456789012E12",
        // read as a number of the protocol), and neither a number that is not one.
        {1234567890123.0L, 12, 3, "**********"},
        {999999999999.6L, 12, 3, "**********"},      // rounds to thirteen digits
        {1E400L, 12, 3, "**********"},                // was "1E400"
        {-1E4000L, 12, 5, "**********"},              // was "-1E4000"
        {5.77351712563E399L, 12, 3, "**********"},    // was "5.77351712563E399"
        {1E10L, 10, 3, "**********"},
        {-9999999999.4L, 10, 3, "-9999999999.000"},
        {std::numeric_limits<long double>::infinity(), 12, 3, "**********"},   // was "INF"
        {-std::numeric_limits<long double>::infinity(), 12, 3, "**********"},  // was "-INF"
        {std::numeric_limits<long double>::quiet_NaN(), 12, 3, "**********"},  // was "NAN"
        {9.99999999999996L, 12, 5, "10.00000"},       // rounding carries into a new digit
        {20.644L, 10, 3, "20.644"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(ProtocolFixed(c.value, c.precision, c.decimals), QString::fromLatin1(c.text))
            << static_cast<double>(c.value) << " as " << c.precision << "." << c.decimals;
    // ProtocolTested prints NoValue as asterisks, although ProtocolFixed prints 9999 as a number.
    // A value that only rounds to 9999 still prints as a number.
    EXPECT_EQ(ProtocolTested(NoValue, 12, 3), "**********");
    EXPECT_EQ(ProtocolTested(9998.9999L, 12, 3), "9999.000");
}

// ---- selection and messages -----------------------------------------------------

// Kinds of the channels on each point.
struct Channel {
    // Used both as the channel number passed to Set and in the sensor's name and serial.
    int number;
    uint8_t kind;
    // Brace-initialising only {number, kind} keeps these defaults: nsh 15, class 2, measured and
    // included.
    uint8_t nsh = 15;
    uint8_t cls = 2;
    bool measured = true;
    bool included = true;
};

// Accept sets KtprAccepted to 1 from inside the dialog callback. Cancel leaves it as the writer
// set it.
enum class Dialog { None, Accept, Cancel };

struct SelectionCase {
    const char* name;
    int points;        // recorded points
    int checked;       // of them checked, from the first
    std::vector<Channel> channels;
    bool ktpr;
    Dialog dialog;
    ProtocolOutcome outcome;
    // Otherwise, Told() must hold exactly this one text.
    const char* message;  // nullptr: none
    bool otherTemplates = false;  // the program folder holds no templates
};

// Builds the sensor for one channel. The name is "К" plus the number, and the serial is 100 plus
// the number. The value is 12 for kind 6, 4.1 for any other kind of 4 or more (255 included), and
// 110 below 4.
SensorAt Sensor(const Channel& c)
{
    SensorAt s;
    s.kind = c.kind;
    s.name = QStringLiteral("К%1").arg(c.number);
    s.serial = QStringLiteral("%1").arg(100 + c.number);
    s.nsh = c.nsh;
    s.cls = c.cls;
    s.tMin = "0";
    s.tMax = "100";
    s.length = "60";
    s.value = c.kind == 6 ? 12 : c.kind >= 4 ? 4.1L : 110;
    s.measured = c.measured;
    s.included = c.included;
    return s;
}

// Channels 1 to count, all of one kind, each with the default nsh 15 and class 2.
std::vector<Channel> Resistance(int count, uint8_t kind = 3)
{
    std::vector<Channel> v;
    for (int i = 1; i <= count; ++i)
        v.push_back({i, kind});
    return v;
}

std::vector<Channel> Kind(int count, uint8_t kind, uint8_t nsh, uint8_t cls)
{
    std::vector<Channel> v;
    for (int i = 1; i <= count; ++i)
        v.push_back({i, kind, nsh, cls});
    return v;
}

// The writer's messages, compared word for word with what the operator was told.
const char* const Points = "Не выбрано нужное количество точек!";
const char* const UpTo4 = "Не выбрано нужное количество термопреобразователей (от 1 до 4) !";
const char* const UpTo6 = "Не выбрано нужное количество термопреобразователей (от 1 до 6) !";
const char* const PairPoints = "Не выбрано нужное количество точек (2 или 3) !";
const char* const PairSensors = "Не выбрано нужное количество термопреобразователей (2) !";
const char* const PairNotRtd = "Протокол КТПР формируется только для термопреобразователей сопротивления!";
const char* const PairNsh = "Ошибка! Выбраны термопреобразователи с разными НСХ !";
const char* const PairClasses = "Протокол КТПР формируется только для классов допуска A, B, C!";
const char* const Mixed = "Ошибка! Выбраны термопреобразователи разных типов!";
const char* const Voltage = "Для термопреобразователей напряжения протокол не формируется!";
const char* const NoTemplate = "Ошибка! Не найден шаблон протокола!";

// Short names that keep the table rows on few lines.
const ProtocolOutcome W = ProtocolOutcome::Written;
const ProtocolOutcome X = ProtocolOutcome::Refused;

// The row order records which check wins when several apply. With the pair box, the point count (2
// or 3) is checked before the sensor count (exactly 2). The voltage message comes before any pair
// rule. The single-protocol limits are 4 resistance sensors, 6 thermocouples and 4 current
// outputs. Judging by the row names, class 0 is AA and is refused for a pair, while classes 1 and
// 3 (A and C) are accepted.
const SelectionCase SelectionCases[] = {
    {"no checked point", 2, 0, Resistance(2), false, Dialog::None, X, Points},
    {"no checked point, four channels marked elsewhere", 3, 0, Resistance(4), false, Dialog::None, X, Points},
    {"points but no channel marked", 2, 2, {{1, 3, 15, 2, true, false}}, false, Dialog::None, X, UpTo4},
    {"a marked channel not measured at the first point", 2, 2, {{1, 3, 15, 2, false, true}}, false, Dialog::None,
     X, UpTo4},
    {"pair: no channel, one point", 3, 1, {}, true, Dialog::None, X, PairPoints},
    {"pair: no channel, two points", 3, 2, {}, true, Dialog::None, X, PairSensors},
    {"pair: four points", 4, 4, Resistance(2), true, Dialog::None, X, PairPoints},
    {"pair: three sensors", 3, 3, Resistance(3), true, Dialog::None, X, PairSensors},
    {"two-wire next to four-wire", 1, 1, {{1, 1}, {2, 3}, {3, 2}}, false, Dialog::None, W, nullptr},
    {"resistance next to thermocouple", 1, 1, {{1, 3}, {2, 4, 0, 1}}, false, Dialog::None, X, Mixed},
    {"thermocouple next to resistance", 1, 1, {{1, 5, 0, 1}, {2, 2}}, false, Dialog::None, X, Mixed},
    {"thermocouple with its own cold junction next to one at 0 °C", 1, 1, {{1, 4, 0, 1}, {2, 5, 0, 1}}, false,
     Dialog::None, W, nullptr},
    {"current next to voltage", 1, 1, {{1, 6, 1, 1}, {2, 7, 0, 0}}, false, Dialog::None, X, Mixed},
    {"voltage", 1, 1, {{1, 7, 0, 0}}, false, Dialog::None, X, Voltage},
    {"voltage with the pair box: the voltage message first", 2, 2, {{1, 7, 0, 0}, {2, 7, 0, 0}}, true,
     Dialog::None, X, Voltage},
    {"first channel of kind 0: no protocol, no message", 1, 1, {{1, 0}, {2, 0}}, false, Dialog::None,
     ProtocolOutcome::NoProtocol, nullptr},
    {"first channel of kind 255: no protocol", 1, 1, {{1, 255}}, false, Dialog::None,
     ProtocolOutcome::NoProtocol, nullptr},
    {"first channel of kind 0 with the pair box", 2, 2, {{1, 0}, {2, 0}}, true, Dialog::None, X, PairNotRtd},
    {"pair of thermocouples", 2, 2, Kind(2, 4, 0, 1), true, Dialog::None, X, PairNotRtd},
    {"pair of current outputs", 2, 2, Kind(2, 6, 1, 1), true, Dialog::None, X, PairNotRtd},
    {"pair with different characteristics", 2, 2, {{1, 3, 15}, {2, 3, 11}}, true, Dialog::None, X, PairNsh},
    {"pair with the first of class AA", 2, 2, {{1, 3, 15, 0}, {2, 3, 15, 1}}, true, Dialog::None, X,
     PairClasses},
    {"pair with the second of class AA", 3, 3, {{1, 3, 15, 2}, {2, 3, 15, 0}}, true, Dialog::None, X,
     PairClasses},
    {"pair, dialog cancelled", 2, 2, Resistance(2), true, Dialog::Cancel, ProtocolOutcome::Cancelled, nullptr},
    {"pair, dialog accepted", 2, 2, Resistance(2), true, Dialog::Accept, W, nullptr},
    {"pair of classes A and C, three points", 3, 3, {{1, 2, 15, 1}, {2, 2, 15, 3}}, true, Dialog::Accept, W,
     nullptr},
    {"four points, one resistance channel", 4, 4, Resistance(1), false, Dialog::None, W, nullptr},
    {"four resistance channels", 1, 1, Resistance(4), false, Dialog::None, W, nullptr},
    {"five resistance channels", 1, 1, Resistance(5), false, Dialog::None, X, UpTo4},
    {"six thermocouples", 1, 1, Kind(6, 4, 0, 1), false, Dialog::None, W, nullptr},
    {"seven thermocouples", 2, 2, Kind(7, 5, 0, 1), false, Dialog::None, X, UpTo6},
    {"four current outputs", 2, 2, Kind(4, 6, 1, 1), false, Dialog::None, W, nullptr},
    {"five current outputs", 2, 2, Kind(5, 6, 1, 1), false, Dialog::None, X, UpTo4},
    {"template missing", 1, 1, Resistance(1), false, Dialog::None, X, NoTemplate, true},
    {"pair template missing", 2, 2, Resistance(2), true, Dialog::Accept, X, NoTemplate, true},
};

TEST(ProtocolSelection, MessagesAndOutcomes)
{
    for (const SelectionCase& c : SelectionCases) {
        SCOPED_TRACE(c.name);
        ProtocolStandIns m;
        // Created for every case so that it still exists while Record runs. QTemporaryDir removes
        // the folder when it goes out of scope.
        QTemporaryDir empty;
        if (c.otherTemplates)
            m.State().programDir = empty.path();
        // The first `checked` points are checked. Every point carries every channel of the case.
        for (int p = 0; p < c.points; ++p) {
            TPointRez& point = m.AddPoint(10.0L * p, 10.0L * p, -1, -1, NoValue, NoValue, p < c.checked);
            for (const Channel& ch : c.channels)
                ProtocolStandIns::Set(point, ch.number, Sensor(ch));
        }
        m.TickKtpr(c.ktpr);
        int dialogShown = 0;
        bool buttonOffInDialog = false;
        // Stands in for the pair dialog. It counts its calls and records whether the protocol
        // button was disabled while it was shown.
        const auto dialog = [&] {
            ++dialogShown;
            buttonOffInDialog = !m.State().rez.btnRezProtocol->isEnabled();
            if (c.dialog == Dialog::Accept)
                m.State().ktpr.KtprAccepted = 1;
        };

        // With no Accept, KtprAccepted stays at 0 (the writer clears it before the dialog), so the
        // pair case ends as Cancelled.
        EXPECT_EQ(m.Record(dialog), c.outcome);
        EXPECT_EQ(m.Told(), c.message != nullptr ? QStringList{U(c.message)} : QStringList{});
        // Every message box shows the program's caption and no icon.
        for (const auto& msg : m.prompts.messages) {
            EXPECT_EQ(msg.caption, U("КЛВ - версия 4.22"));
            EXPECT_EQ(msg.icon, QMessageBox::NoIcon);
        }
        EXPECT_EQ(dialogShown, c.dialog != Dialog::None ? 1 : 0);
        if (dialogShown > 0) {
            EXPECT_TRUE(buttonOffInDialog);
        }
        // Whatever the outcome, including refusals and cancellations, the button is enabled again
        // afterwards.
        EXPECT_TRUE(m.State().rez.btnRezProtocol->isEnabled());
        // Only a written protocol makes (and shows) a workbook.
        EXPECT_EQ(m.book != nullptr, c.outcome == W);
        EXPECT_EQ(m.opened.size(), c.outcome == W ? 1 : 0);
    }
}

// The dialog learns the pair's names; the writer clears the accepted mark first.
TEST(ProtocolSelection, PairNamesAndTheAcceptedMarkBeforeTheDialog)
{
    ProtocolStandIns m;
    // 300 characters, longer than the 255 the pair names keep.
    const QString longName(300, QChar(0x0416));
    for (int p = 0; p < 2; ++p) {
        TPointRez& point = m.AddPoint(10.0L * p, 10.0L * p, -1, -1);
        SensorAt a = Sensor({2, 3});
        a.name = longName;
        ProtocolStandIns::Set(point, 2, a);
        // Channel 9 has kind 1 next to kind 3 on channel 2. The pair is taken from the two marked
        // channels in channel order.
        ProtocolStandIns::Set(point, 9, Sensor({9, 1}));
    }
    m.TickKtpr(true);
    // A mark left at 1 would let the writer proceed without the operator's answer.
    m.State().ktpr.KtprAccepted = 1;  // left from an earlier protocol
    std::array<QString, 4> names;
    // Starting at 9 means that reading 0 afterwards proves the writer cleared the mark before
    // showing the dialog.
    uint8_t accepted = 9;
    EXPECT_EQ(m.Record([&] {
        // Copied inside the callback because these values are what the dialog sees when it opens.
        names = m.State().ktpr.PairNames;
        accepted = m.State().ktpr.KtprAccepted;
    }),
              ProtocolOutcome::Cancelled);
    EXPECT_EQ(accepted, 0);
    // PairNames holds the two sensor names and then their two serials. The first name is cut to
    // 255 characters.
    EXPECT_EQ(names[0], longName.left(255));
    EXPECT_EQ(names[1], "К9");
    EXPECT_EQ(names[2], "102");
    EXPECT_EQ(names[3], "109");
    EXPECT_EQ(m.book, nullptr);
    EXPECT_TRUE(m.opened.isEmpty());
}

// Two protocols in a row use the one spreadsheet program and leave two workbooks.
TEST(ProtocolSelection, TwoProtocolsInARow)
{
    ProtocolStandIns m;
    TPointRez& point = m.AddPoint(20, 20, -1, -1);
    ProtocolStandIns::Set(point, 1, Sensor({1, 3}));
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written);
    // Kept so that the second Record can be shown to create a workbook of its own rather than
    // reuse this one.
    const auto first = m.book;
    ASSERT_EQ(m.Record(), ProtocolOutcome::Written);
    EXPECT_NE(m.book, first);
    ASSERT_EQ(m.opened.size(), 2);
    // Both records run within this test, yet each gets its own file name, and both files remain on
    // disk.
    EXPECT_NE(m.opened[0], m.opened[1]);
    EXPECT_TRUE(QFileInfo::exists(m.opened[0]));
    EXPECT_TRUE(QFileInfo::exists(m.opened[1]));
}

}  // namespace
}  // namespace kord4::test

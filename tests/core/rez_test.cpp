// Recorded points as texts and on the results page: the channel result's text, the
// point text (22 fields with 16 channels), what the parsers make of empty, cut and
// odd fields, and the rules by which a point shows itself.
#include <gtest/gtest.h>

#include <QPalette>
#include <QRegularExpression>
#include <cmath>
#include <random>
#include <vector>

#include "izm_fixture.h"

namespace kord4::test {
namespace {

constexpr long double NV = NoValue;

struct RezFields {
    int kind;
    bool measured;
    bool included;
    long double value;
    long double temperature;
    long double deviation;
    long double sdMean;
};

void ExpectFields(const TChanRez& r, const RezFields& f)
{
    EXPECT_EQ(r.kind, f.kind);
    EXPECT_EQ(r.measured, f.measured);
    EXPECT_EQ(r.included, f.included);
    EXPECT_EQ(r.value, f.value);
    EXPECT_EQ(r.temperature, f.temperature);
    EXPECT_EQ(r.deviation, f.deviation);
    EXPECT_EQ(r.sdMean, f.sdMean);
}

class RezText : public ModelTest {};

TEST_F(RezText, ChannelResultToText)
{
    struct Case {
        const char* name;
        RezFields fields;
        const char* text;
    };
    const Case cases[] = {
        {"the example: kind 1, measured, included", {1, true, true, 100.5L, 1.28L, 0.02L, 0.001L},
         "1;1;1;100.5;1.28;0.02;0.001"},
        {"NoValue as 9999", {4, true, false, NV, NV, NV, NV}, "4;1;0;9999;9999;9999;9999"},
        {"general format, 15 digits", {7, false, true, 1e-6L, -273.15L, 123456789012345678.0L, 0},
         "7;0;1;1E-6;-273.15;1.23456789012346E17;0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChanRez r(state, 3);
        r.kind = static_cast<uint8_t>(c.fields.kind);
        r.measured = c.fields.measured;
        r.included = c.fields.included;
        r.value = c.fields.value;
        r.temperature = c.fields.temperature;
        r.deviation = c.fields.deviation;
        r.sdMean = c.fields.sdMean;
        EXPECT_EQ(r.ToText(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(TChanRez(state, 1).ToText(), "0;0;0;0;0;0;0");
}

TEST_F(RezText, ChannelResultFromText)
{
    struct Case {
        const char* name;
        const char* text;
        RezFields fields;
        bool whole;  // FromText's answer, and IsWholeText's
    };
    const Case cases[] = {
        {"the example", "1;1;1;100.5;1.28;0.02;0.001", {1, true, true, 100.5L, 1.28L, 0.02L, 0.001L}, true},
        {"2 is not 1; texts that are no number", "4;1;2;abc;abc;abc;abc", {4, true, false, NV, NV, NV, NV}, false},
        {"empty: all defaults", "", {0, false, false, NV, NV, NV, NV}, false},
        {"empty fields are no numbers", ";;;;;;", {0, false, false, NV, NV, NV, NV}, false},
        {"kind kept modulo 256", "300;0;0;1;2;3;4", {44, false, false, 1, 2, 3, 4}, false},
        {"kind -1 is 255", "-1;0;0;1;2;3;4", {255, false, false, 1, 2, 3, 4}, false},
        {"kind beyond 32 bits is no number", "4294967296;1;1;1;2;3;4", {0, true, true, 1, 2, 3, 4}, false},
        {"kind no number", "x;1;1;1;2;3;4", {0, true, true, 1, 2, 3, 4}, false},
        {"flags: only 1 sets", "2;-1;01;5;6;7;8", {2, false, true, 5, 6, 7, 8}, false},
        {"blanks around numbers", " 3 ; 1 ; 0 ; 1.5 ; 2 ; 3 ; 4 ", {3, true, false, 1.5L, 2, 3, 4}, true},
        {"exponents; 9999 is no value", "5;0;0;1E3;-2.5e-7;9999;1", {5, false, false, 1000, -2.5e-7L, NV, 1}, true},
        // More or fewer than seven fields: which field stands where is not known, so
        // none is taken: the result is no value and not measured, never shifted.
        {"a surplus field at the end", "5;0;0;1E3;-2.5e-7;9999;1;2", {0, false, false, NV, NV, NV, NV}, false},
        {"a surplus field in front", "1;1;1;1;100.5;1.28;0.02;0.001", {0, false, false, NV, NV, NV, NV}, false},
        {"the SD of the mean missing", "1;1;1;100.5;1.28;0.02", {0, false, false, NV, NV, NV, NV}, false},
        {"the kind missing", "1;1;100.5;1.28;0.02;0.001", {0, false, false, NV, NV, NV, NV}, false},
        {"four fields, 2 is not 1", "4;1;2;abc", {0, false, false, NV, NV, NV, NV}, false},
        {"cut after the value", "4;1;1;100.5", {0, false, false, NV, NV, NV, NV}, false},
        {"cut after the kind", "6", {0, false, false, NV, NV, NV, NV}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChanRez r(state, 9);
        r.name = "kept";
        EXPECT_EQ(r.FromText(QString::fromUtf8(c.text)), c.whole);
        EXPECT_EQ(TChanRez::IsWholeText(QString::fromUtf8(c.text)), c.whole);
        ExpectFields(r, c.fields);
        EXPECT_EQ(r.name, "kept");  // the description comes from the channel, not the text
        EXPECT_EQ(r.number, 9);
    }
}

// A number no instrument reading and no characteristic can give (a flipped bit in
// an exponent, digits run together) is no value of the result, and the text does not
// read whole; the largest numbers a reading can give stay. Before, "1E400" and a
// 40-digit number were taken as the numbers they spell (80-bit reals hold them) and
// the text counted whole, so a protocol printed them.
TEST_F(RezText, NumbersNoReadingCanGiveAreNoValue)
{
    const char* const forty = "1234567890123456789012345678901234567890";
    struct Case {
        const char* name;
        QString text;
        RezFields fields;
        bool whole;
    };
    const Case cases[] = {
        {"a resistance of 1E400", "1;1;1;1E400;20;0.1;0.001", {1, true, true, NV, 20, 0.1L, 0.001L}, false},
        {"a temperature of -1E4000", "1;1;1;107.8;-1E4000;0.1;0.001", {1, true, true, 107.8L, NV, 0.1L, 0.001L},
         false},
        {"a deviation of 40 digits", QString("1;1;1;107.8;20;%1;0.001").arg(forty),
         {1, true, true, 107.8L, 20, NV, 0.001L}, false},
        {"an SD of the mean of 1E30", "4;1;0;4.1;100;0.3;1E30", {4, true, false, 4.1L, 100, 0.3L, NV}, false},
        {"an EMF of -2E5 mV", "5;1;0;-2E5;100;0.3;0.01", {5, true, false, NV, 100, 0.3L, 0.01L}, false},
        {"a temperature below -500 °C", "1;1;0;18;-600;0.3;0.01", {1, true, false, 18, NV, 0.3L, 0.01L}, false},
        {"a temperature above 10000 °C", "1;1;0;18;10001;0.3;0.01", {1, true, false, 18, NV, 0.3L, 0.01L}, false},
        {"a deviation beyond 10500 °C", "1;1;0;18;20;-10501;0.01", {1, true, false, 18, 20, NV, 0.01L}, false},
        {"the largest a reading gives: Pt1000 at 550 °C, the manual reference's ends",
         "1;1;1;2974.9;-275;-10274;0.5", {1, true, true, 2974.9L, -275, -10274, 0.5L}, true},
        {"the bounds themselves", "6;1;1;-1E5;10000;10500;1E5", {6, true, true, -1E5L, 10000, 10500, 1E5L}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChanRez r(state, 2);
        EXPECT_EQ(r.FromText(c.text), c.whole);
        EXPECT_EQ(TChanRez::IsWholeText(c.text), c.whole);
        ExpectFields(r, c.fields);
    }
}

class PointText : public ::testing::Test {
protected:
    IzmStandIns f;
    AppState& state = f.State();
};

QStringList Fields(const QString& line)
{
    QStringList parts = line.split('|');
    EXPECT_GE(parts.size(), 2);
    EXPECT_TRUE(parts.front().isEmpty());
    EXPECT_TRUE(parts.back().isEmpty());
    return parts.mid(1, parts.size() - 2);
}

TEST_F(PointText, CreatedPoint)
{
    const TPointRez p(state, QStringLiteral("Точка №1"));
    EXPECT_EQ(p.name, QStringLiteral("Точка №1"));
    ASSERT_EQ(p.results.size(), static_cast<size_t>(ChanCount));
    for (int n = 1; n <= ChanCount; ++n) {
        const TChanRez& r = *p.results[static_cast<size_t>(n - 1)];
        EXPECT_EQ(r.number, n);
        EXPECT_EQ(r.nsh, 0);
        EXPECT_EQ(r.cls, 0);
        ExpectFields(r, {0, false, false, 0, 0, 0, 0});
    }
    QString channels;
    for (int n = 0; n < ChanCount; ++n)
        channels += "0;0;0;0;0;0;0|";
    EXPECT_EQ(p.ToText(), "|9999|-1|" + channels + "-1|0|9999|9999|");
    EXPECT_EQ(Fields(p.ToText()).size(), 22);
}

// Every field of a full point survives the text: 22 fields, channel by channel.
TEST_F(PointText, RoundTripOf22Fields)
{
    f.AddThermometer("A", TermResistance);
    f.AddThermometer("B", TermResistance);
    f.AddCalibrator("K1", CalibratorUser);
    f.AddCalibrator("K2", CalibratorUser);
    f.AddCalibrator("K3", CalibratorUser);
    TPointRez p(state, "P");
    p.refTemperature = 20.125L;
    p.prevRefTemperature = 20.0625L;
    p.refValue = 107.7925L;
    p.refSdMean = 0.00012L;
    p.SetTermIndex(1);
    p.SetCalibratorIndex(2);
    for (int n = 1; n <= ChanCount; ++n) {
        TChanRez& r = *p.results[static_cast<size_t>(n - 1)];
        r.kind = static_cast<uint8_t>(n % 8);
        r.measured = n % 2 == 0;
        r.included = n % 3 == 0;
        r.value = 100 + n * 0.125L;
        r.temperature = n == 5 ? NV : n * 1.5L;
        r.deviation = -0.001L * n;
        r.sdMean = 1e-5L * n;
    }
    const QString text = p.ToText();
    const QStringList fields = Fields(text);
    ASSERT_EQ(fields.size(), 22);
    EXPECT_EQ(fields[0], "20.125");
    EXPECT_EQ(fields[1], "1");
    EXPECT_EQ(fields[2], "1;0;0;100.125;1.5;-0.001;0.00001");
    EXPECT_EQ(fields[6], "5;0;0;100.625;9999;-0.005;0.00005");
    EXPECT_EQ(fields[17], "0;1;0;102;24;-0.016;0.00016");
    EXPECT_EQ(fields[18], "2");
    EXPECT_EQ(fields[19], "20.0625");
    EXPECT_EQ(fields[20], "107.7925");
    EXPECT_EQ(fields[21], "0.00012");

    TPointRez q(state, "Q");
    EXPECT_TRUE(q.FromText(text));
    EXPECT_EQ(q.ToText(), text);
    EXPECT_EQ(q.TermIndex(), 1);
    EXPECT_EQ(q.CalibratorIndex(), 2);
    EXPECT_EQ(q.refSdMean, 0.00012L);
    for (int n = 1; n <= ChanCount; ++n) {
        SCOPED_TRACE(n);
        const TChanRez& a = *p.results[static_cast<size_t>(n - 1)];
        const TChanRez& b = *q.results[static_cast<size_t>(n - 1)];
        // 15 significant digits: the text is what survives, and binary fractions whole.
        EXPECT_EQ(b.ToText(), a.ToText());
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.measured, a.measured);
        EXPECT_EQ(b.included, a.included);
        EXPECT_EQ(b.value, a.value);
        EXPECT_EQ(b.temperature, a.temperature);
    }
}

// The channel results of a point as their texts, each followed by "|".
QString ResultTexts(const TPointRez& p)
{
    QString texts;
    for (const auto& r : p.results)
        texts += r->ToText() + "|";
    return texts;
}

TEST_F(PointText, FromTextFields)
{
    for (const char* name : {"A", "B", "C"})
        f.AddThermometer(name, TermResistance);
    for (const char* name : {"K1", "K2"})
        f.AddCalibrator(name, CalibratorUser);
    QString channels;
    for (int n = 1; n <= ChanCount; ++n)
        channels += QString("%1;1;0;%2;%3;0.01;0.001|").arg(n % 8).arg(100 + n).arg(n);
    const QString none = QString("0;0;0;9999;9999;9999;9999|").repeated(ChanCount);
    // Channel 1 with one field too many, the other channels as written.
    const QString channel1Long = "1;1;1;1;100.5;1.28;0.02;0.001|" + channels.section('|', 1);
    constexpr int UE = UnknownEntry;
    struct Case {
        const char* name;
        QString text;
        long double ref;
        int term;
        int calibrator;
        long double prev;
        long double refValue;
        long double refSd;
        QString results;  // the channel results' texts after reading
        bool whole = false;  // FromText's answer
    };
    const Case cases[] = {
        {"a full line", "|20.5|2|" + channels + "1|20.25|101.5|0.0002|", 20.5L, 2, 1, 20.25L, 101.5L,
         0.0002L, channels, true},
        {"an empty thermometer field names no entry", "|20.5||" + channels + "0|20|1|2|", 20.5L, UE, 0, 20,
         1, 2, channels},
        {"a reference that is no number", "|abc|1|" + channels + "0|x|y|z|", NV, 1, 0, NV, NV, NV,
         channels},
        // A position names an entry of its list, none (-1) or no known entry: read as
        // a signed byte, 200 named -56 and 257 named entry 1, a real thermometer;
        // read as none, they claimed the manual reference and no calibrator.
        {"positions past the lists and past 255 name no entry: 200, 257",
         "|1|200|" + channels + "257|2|3|4|", 1, UE, UE, 2, 3, 4, channels},
        {"a position past the list and -128 name no entry", "|1|127|" + channels + "-128|2|3|4|", 1, UE, UE, 2, 3,
         4, channels},
        {"255 past the list and no number name no entry", "|1|255|" + channels + "x|2|3|4|", 1, UE, UE, 2, 3, 4,
         channels},
        {"-1 is none and -2 an entry deleted since", "|1|-2|" + channels + "-1|2|3|4|", 1, DeletedEntry, -1, 2, 3,
         4, channels, true},
        {"text before the first bar is skipped", "Point|1|0|" + channels + "1|2|3|4|", 1, 0, 1, 2, 3,
         4, channels},
        {"text after the last bar is no field", "|1|0|" + channels + "1|2|3|4|5", 1, 0, 1, 2, 3, 4,
         channels},
        {"a channel result of eight fields alone reads as none",
         "|20.5|2|" + channel1Long + "1|20.25|101.5|0.0002|", 20.5L, 2, 1, 20.25L, 101.5L, 0.0002L,
         "0;0;0;9999;9999;9999;9999|" + channels.section('|', 1)},
        // More or fewer fields than the form: the fields before the first channel
        // result, the channel results and the fields after the last one are three
        // groups; a group of the wrong count could hold any of its fields anywhere,
        // so it reads as no value and no known thermometer or calibrator as a whole.
        {"a surplus field in the tail", "|20.5|2|" + channels + "5|1|20.25|101.5|0.0002|", 20.5L, 2,
         UE, NV, NV, NV, channels},
        {"a field missing in the tail", "|20.5|2|" + channels + "20.25|101.5|0.0002|", 20.5L, 2, UE,
         NV, NV, NV, channels},
        {"a surplus field among the leading ones", "|20.5|7|2|" + channels + "1|20.25|101.5|0.0002|",
         NV, UE, 1, 20.25L, 101.5L, 0.0002L, channels},
        {"a leading field missing", "|2|" + channels + "1|20.25|101.5|0.0002|", NV, UE, 1, 20.25L,
         101.5L, 0.0002L, channels},
        {"a 17th channel result", "|20.5|2|" + channels + "3;1;0;1;2;3;4|1|20.25|101.5|0.0002|",
         20.5L, 2, 1, 20.25L, 101.5L, 0.0002L, none},
        {"a channel result missing", "|20.5|2|" + channels.section('|', 1) + "1|20.25|101.5|0.0002|",
         20.5L, 2, 1, 20.25L, 101.5L, 0.0002L, none},
        {"cut inside the channels", "|25.5|1|1;1;1;5;6;7;8|2;0;0;1;2;3;4", 25.5L, 1, UE, NV, NV, NV,
         none},
        {"cut after the leading fields", "|25.5|1|", 25.5L, 1, UE, NV, NV, NV, none},
        {"cut after the reference temperature", "|25.5|", NV, UE, UE, NV, NV, NV, none},
        {"no field at all", "garbage", NV, UE, UE, NV, NV, NV, none},
        {"an empty line", "", NV, UE, UE, NV, NV, NV, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPointRez p(state, "P");
        p.results[0]->kind = 3;
        p.results[0]->name = "kept";
        EXPECT_EQ(p.FromText(c.text), c.whole);
        EXPECT_EQ(TPointRez::IsWholeText(c.text), c.whole);
        const auto expectReal = [](long double expected, long double actual, const char* what) {
            if (expected == NV)
                EXPECT_EQ(actual, NV) << what;
            else
                EXPECT_EQ(actual, expected) << what;
        };
        expectReal(c.ref, p.refTemperature, "reference temperature");
        expectReal(c.prev, p.prevRefTemperature, "previous reference temperature");
        expectReal(c.refValue, p.refValue, "reference value");
        expectReal(c.refSd, p.refSdMean, "reference SD of the mean");
        EXPECT_EQ(p.TermIndex(), c.term);
        EXPECT_EQ(p.CalibratorIndex(), c.calibrator);
        EXPECT_EQ(ResultTexts(p), c.results);
        EXPECT_EQ(p.results[0]->name, "kept");
        EXPECT_EQ(p.name, "P");
    }
}

// A point text's own numbers that no reading can give read as no value, alone: the
// point is told as not read whole, and what it writes back reads whole. Before,
// "|1E400|" became a reference temperature of 1E400 and the text counted whole.
TEST_F(PointText, NumbersNoReadingCanGiveAreNoValue)
{
    for (const char* name : {"A", "B", "C"})
        f.AddThermometer(name, TermResistance);
    for (const char* name : {"K1", "K2"})
        f.AddCalibrator(name, CalibratorUser);
    QStringList fields = {"20.5", "2"};
    for (int n = 1; n <= ChanCount; ++n)
        fields << QString("1;1;0;%1;%2;0.01;0.001").arg(100 + n).arg(n);
    fields << "1" << "20.25" << "101.5" << "0.0002";
    const auto line = [](const QStringList& f) { return "|" + f.join('|') + "|"; };
    ASSERT_TRUE(TPointRez::IsWholeText(line(fields)));
    const char* const forty = "1234567890123456789012345678901234567890";
    struct Case {
        const char* name;
        int field;  // of the 22
        QString text;
    };
    const Case cases[] = {
        {"reference temperature 1E400", 0, "1E400"},
        {"reference temperature -600", 0, "-600"},
        {"previous reference temperature -1E4000", 19, "-1E4000"},
        {"previous reference temperature of 40 digits", 19, forty},
        {"reference resistance 1E30", 20, "1E30"},
        {"reference resistance -2E5", 20, "-2E5"},
        {"reference SD of the mean 1E400", 21, "1E400"},
        {"channel 3's value 1E400", 4, "1;1;0;1E400;3;0.01;0.001"},
        {"channel 16's deviation -1E400", 17, "1;1;0;116;16;-1E400;0.001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList damaged = fields;
        damaged[c.field] = c.text;
        TPointRez p(state, "P");
        EXPECT_FALSE(p.FromText(line(damaged)));
        EXPECT_FALSE(TPointRez::IsWholeText(line(damaged)));
        // The field alone reads as no value; every other field as it stood.
        QStringList expected = fields;
        expected[c.field] = c.field >= 2 && c.field < 2 + ChanCount
                                ? QString(c.text).replace(QRegularExpression("[^;]*E[^;]*"), "9999")
                                : "9999";
        EXPECT_EQ(p.ToText(), line(expected));
        EXPECT_TRUE(TPointRez::IsWholeText(p.ToText()));
    }
}

// Point texts made at random from a fixed seed, each field sound or not: a field a
// reading can give (a number within its quantity's bounds: −500..10000 °C, a
// deviation within ±10500 °C, a signal within ±1E5; a position of the lists, -1 or
// -2), or one it cannot ("1E400", 40 digits, "INF", beyond the bounds, 257, -129, a
// position past the list). The text reads whole exactly when every field is sound,
// every field that is not reads as no value or no known entry (written -3), the
// others as they stand, and what the point writes back reads whole.
TEST_F(PointText, GeneratedTextsReadWholeExactlyWhenEveryFieldIsSound)
{
    for (const char* name : {"A", "B", "C"})
        f.AddThermometer(name, TermResistance);
    for (const char* name : {"K1", "K2"})
        f.AddCalibrator(name, CalibratorUser);
    std::mt19937 random(20260312);
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto between = [&](long double low, long double high) {
        return low + (high - low) * std::uniform_real_distribution<double>(0, 1)(random);
    };
    enum Kind { Temperature, Deviation, Signal };
    // A field's text, and the text the point writes back for it.
    struct Field {
        QString text, written;
        bool sound;
        bool soundByText;
    };
    const auto real = [&](Kind kind) -> Field {
        const long double bound = kind == Signal ? 1E5L : kind == Deviation ? 10500 : 0;
        // One field in a hundred: about half the texts hold none at all.
        if (!chance(1)) {
            const long double v = kind == Temperature ? between(-500, 10000) : between(-bound, bound);
            const QString t = GeneralText(v);
            return {t, GeneralText(RealOrNoValue(t)), true, true};
        }
        QString t;
        switch (random() % 5) {
        case 0: t = (chance(50) ? "-1E" : "1E") + QString::number(300 + random() % 5000); break;
        case 1: t = "1234567890123456789012345678901234567890"; break;
        case 2: t = chance(50) ? "INF" : "NAN"; break;
        case 3: t = GeneralText(kind == Temperature ? (chance(50) ? between(-1E6L, -501) : between(10001, 1E6L))
                                                    : (chance(50) ? -1 : 1) * between(bound + 1, 1E30L)); break;
        default: t = "x"; break;
        }
        return {t, "9999", false, false};
    };
    const auto position = [&](int listSize) -> Field {
        const int roll = static_cast<int>(random() % 20);
        if (roll < 17) {
            const int v = static_cast<int>(random() % static_cast<unsigned>(listSize + 2)) - 2;
            return {QString::number(v), QString::number(v), true, true};
        }
        if (roll == 17) {
            const int v = listSize + static_cast<int>(random() % static_cast<unsigned>(256 - listSize));
            return {QString::number(v), "-3", false, true};
        }
        const int v = roll == 18 ? 256 + static_cast<int>(random() % 100000) : -4 - static_cast<int>(random() % 1000);
        return {QString::number(v), "-3", false, false};
    };
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        std::vector<Field> fields = {real(Temperature), position(3)};
        for (int n = 0; n < ChanCount; ++n) {
            const Field parts[] = {real(Signal), real(Temperature), real(Deviation), real(Signal)};
            Field r{QString("%1;%2;%3").arg(random() % 8).arg(random() % 2).arg(random() % 2), {}, true, true};
            r.written = r.text;
            for (const Field& part : parts) {
                r.text += ";" + part.text;
                r.written += ";" + part.written;
                r.sound = r.sound && part.sound;
                r.soundByText = r.soundByText && part.soundByText;
            }
            fields.push_back(r);
        }
        for (const Field& tail : {position(2), real(Temperature), real(Signal), real(Signal)})
            fields.push_back(tail);
        QString text = "|", written = "|";
        bool sound = true, soundByText = true;
        for (const Field& field : fields) {
            text += field.text + "|";
            written += field.written + "|";
            sound = sound && field.sound;
            soundByText = soundByText && field.soundByText;
        }
        TPointRez p(state, "P");
        EXPECT_EQ(p.FromText(text), sound) << text.toStdString();
        EXPECT_EQ(TPointRez::IsWholeText(text), soundByText) << text.toStdString();
        EXPECT_EQ(p.ToText(), written);
        EXPECT_TRUE(TPointRez::IsWholeText(p.ToText()));
    }
}

// A stored position with no entry standing there reads as no known entry: kept as
// read, it would name whichever entry is added there later; as none, the manual
// reference.
TEST_F(PointText, PositionsWithoutAnEntryReadAsNoKnownEntry)
{
    f.AddThermometer("A", TermResistance);
    TPointRez p(state, "P");
    const QString text = "|1|5|" + QString(ChanCount, '|') + "0|20|1|0|";
    EXPECT_FALSE(p.FromText(text));
    EXPECT_EQ(p.TermIndex(), UnknownEntry);
    EXPECT_EQ(p.CalibratorIndex(), UnknownEntry);
    EXPECT_TRUE(p.ToText().startsWith("|1|-3|"));
    f.AddCalibrator("K", CalibratorUser);
    EXPECT_EQ(p.CalibratorIndex(), UnknownEntry);
}

// ---- the results page --------------------------------------------------------

class PointShow : public PointText {};

struct RowLook {
    bool box;
    bool ticked;
    QStringList cells;  // columns 2..6
    bool white;
};

RowLook LookOf(IzmStandIns& f, int row)
{
    Grid& g = f.Rez();
    RowLook look{g.hasCheckBox(row, ColRezCheck), g.isChecked(row, ColRezCheck), {}, false};
    for (int c = ColRezSerial; c <= ColRezDeviation; ++c)
        look.cells << g.text(row, c);
    const QColor base = g.palette().color(QPalette::Base);
    const QColor grey = g.palette().color(QPalette::Midlight);
    EXPECT_NE(base, grey);
    for (int c = ColRezSerial; c < g.columnCount(); ++c) {
        const QColor painted = g.cellColor(row, c);
        EXPECT_TRUE(painted == base || painted == grey) << c;
        if (c == ColRezSerial)
            look.white = painted == base;
        else
            EXPECT_EQ(painted == base, look.white) << c;
    }
    return look;
}

TEST_F(PointShow, ChannelResultRows)
{
    struct Case {
        const char* name;
        int kindNow;  // the channel's kind when the point is shown
        RezFields fields;
        int nsh;
        RowLook look;
    };
    const QStringList empty = {"", "", "", "", ""};
    const Case cases[] = {
        {"measured and included, Pt100", 1, {1, true, true, 100.5L, 1.28L, 0.02L, 0.001L}, 15,
         {true, true, {"S-1", "Pt100", "   0.00100", " 100.50000", "   0.02000"}, true}},
        {"measured, not included", 3, {3, true, false, 50, 1, -0.5L, 0}, 0,
         {true, false, {"S-1", "10M1", "   0.00000", "  50.00000", "  -0.50000"}, true}},
        {"NoValue shown as 9999", 1, {1, true, true, NV, NV, NV, NV}, 15,
         {true, true, {"S-1", "Pt100", "9999.00000", "9999.00000", "9999.00000"}, true}},
        {"thermocouple, type from its list", 5, {5, true, true, 4.1L, 100, 0.3L, 0.01L}, 0,
         {true, true, {"S-1", "ХА(K)", "   0.01000", "   4.10000", "   0.30000"}, true}},
        {"current output", 6, {6, true, false, 12, 50, 0, 0}, 1,
         {true, false, {"S-1", "4-20мА", "   0.00000", "  12.00000", "   0.00000"}, true}},
        {"voltage", 7, {7, true, false, 150, 150, 0, 0}, 0,
         {true, false, {"S-1", "0-300мВ", "   0.00000", " 150.00000", "   0.00000"}, true}},
        {"characteristic outside its list: cell empty", 1, {1, true, true, 1, 2, 3, 4}, 40,
         {true, true, {"S-1", "", "   4.00000", "   1.00000", "   3.00000"}, true}},
        {"not measured", 1, {1, false, true, 1, 2, 3, 4}, 15, {false, false, empty, false}},
        {"kind 0", 0, {0, true, true, 1, 2, 3, 4}, 15, {false, false, empty, false}},
        {"the channel's kind changed since", 4, {1, true, true, 1, 2, 3, 4}, 15,
         {false, false, empty, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = 6;
        // A row left by a shown point before: box, texts, white.
        f.Rez().addCheckBox(row, ColRezCheck, true);
        for (int col = ColRezSerial; col <= ColRezDeviation; ++col)
            f.Rez().setText(row, col, "old");
        f.Channel(row).kind = static_cast<uint8_t>(c.kindNow);
        TChanRez r(state, row);
        r.kind = static_cast<uint8_t>(c.fields.kind);
        r.measured = c.fields.measured;
        r.included = c.fields.included;
        r.value = c.fields.value;
        r.temperature = c.fields.temperature;
        r.deviation = c.fields.deviation;
        r.sdMean = c.fields.sdMean;
        r.nsh = static_cast<uint8_t>(c.nsh);
        r.serial = "S-1";
        r.ShowInGrid();
        const RowLook look = LookOf(f, row);
        EXPECT_EQ(look.box, c.look.box);
        EXPECT_EQ(look.ticked, c.look.ticked);
        EXPECT_EQ(look.cells, c.look.cells);
        EXPECT_EQ(look.white, c.look.white);
        EXPECT_EQ(f.Rez().text(row, ColRezChan), "06");
    }
}

TEST_F(PointShow, PointFields)
{
    f.AddCalibrator("ДЛ-1", 1);
    f.AddCalibrator(QStringLiteral("Калибратор 1"), CalibratorUser);
    struct Case {
        const char* name;
        int calibrator;  // position bound at recording
        bool deleteIt;   // the calibrator is deleted before the point is shown
        long double ref;
        long double sd;
        const char* edRez1;
        const char* edRez2;
        const char* edRez3;
    };
    const Case cases[] = {
        {"a calibrator of the list", 1, false, 20.15L, 0.0003L, "  20.15000", "Калибратор 1",
         "   0.00030"},
        {"no calibrator", -1, false, 25, 0, "  25.00000", "-", "   0.00000"},
        // A calibrator the point names but the list does not hold is not shown as
        // none; before, both showed "-".
        {"a position beyond the list", 7, false, NV, NV, "9999.00000", "**********", "9999.00000"},
        {"a deleted calibrator", 1, true, -5.5L, 0.25L, "  -5.50000", "**********", "   0.25000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPointRez p(state, QStringLiteral("Точка №3"));
        p.SetCalibratorIndex(c.calibrator);
        p.refTemperature = c.ref;
        p.refSdMean = c.sd;
        p.results[1]->kind = 1;
        p.results[1]->measured = true;
        p.results[1]->serial = "77";
        f.Channel(2).kind = 1;
        if (c.deleteIt) {
            f.InsertCalibrator(1, "spare");
            f.DeleteCalibrator(2);
        }
        p.ShowInForm();
        EXPECT_EQ(state.rez.lblRez->text(), QStringLiteral("Точка №3"));
        EXPECT_EQ(state.rez.edRez1->text(), QString::fromUtf8(c.edRez1));
        EXPECT_EQ(state.rez.edRez2->text(), QString::fromUtf8(c.edRez2));
        EXPECT_EQ(state.rez.edRez3->text(), QString::fromUtf8(c.edRez3));
        EXPECT_TRUE(f.Rez().hasCheckBox(2, ColRezCheck));
        EXPECT_EQ(f.Rez().text(2, ColRezSerial), "77");
        EXPECT_FALSE(f.Rez().hasCheckBox(3, ColRezCheck));
        if (c.deleteIt) {
            f.DeleteCalibrator(1);
            f.InsertCalibrator(1, QStringLiteral("Калибратор 1"));
        }
    }
}

}  // namespace
}  // namespace kord4::test

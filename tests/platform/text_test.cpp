// Number texts of the records, tables and editors, and the readers of typed and
// stored numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "text.h"

namespace kord4 {
namespace {

struct GeneralCase {
    long double value;
    int digits;
    const char* text;
};

TEST(FormatGeneral, Cases)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const GeneralCase cases[] = {
        {0, 15, "0"},
        {-0.0L, 15, "0"},
        {100, 15, "100"},
        {0.5, 15, "0.5"},
        {-12.5, 15, "-12.5"},
        // 15 digits before the point still fixed, 16 scientific.
        {1E14L, 15, "100000000000000"},
        {1E15L, 15, "1E15"},
        {-1E15L, 15, "-1E15"},
        {123456789012345.0L, 15, "123456789012345"},
        // Fixed down to 1E-5, scientific below.
        {0.00001L, 15, "0.00001"},
        {-0.00001L, 15, "-0.00001"},
        {0.000015L, 15, "0.000015"},
        {0.000001L, 15, "1E-6"},
        {0.0000015L, 15, "1.5E-6"},
        {-5.775E-7L, 15, "-5.775E-7"},
        {0.0039083, 15, "0.0039083"},  // a double's binary tail stays beyond digit 15
        {1E-300L, 15, "1E-300"},
        {1E300L, 15, "1E300"},
        // Rounding at the last digit, and the rounded value deciding the notation.
        {1.0L / 3, 15, "0.333333333333333"},
        {2.0L / 3, 15, "0.666666666666667"},
        {1.23456789012345678L, 15, "1.23456789012346"},
        {123456789012345.6L, 15, "123456789012346"},
        {999999999999999.6L, 15, "1E15"},
        {9.9999999999999996L, 15, "10"},
        {0.0000099999999999999996L, 15, "0.00001"},
        // The editor's 12 digits.
        {2.0L / 3, 12, "0.666666666667"},
        {100.123456789012345L, 12, "100.123456789"},
        {1E12L, 12, "1E12"},
        {999999999999.0L, 12, "999999999999"},
        {std::numeric_limits<long double>::quiet_NaN(), 15, "NAN"},
        {inf, 15, "INF"},
        {-inf, 15, "-INF"},
    };
    for (const GeneralCase& c : cases)
        EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text) << c.text;
}

// What FormatGeneral writes of a number a file may hold, the record reader reads
// back to the same text; what it writes of one beyond a double's range, or not
// finite, no reader takes back (no model the program writes from holds one).
TEST(FormatGeneral, ReadBackGivesTheSameText)
{
    const long double values[] = {0, 100, 1E15L, 0.00001L, 0.000001L, -5.775E-7L, 1.0L / 3,
                                  123456.789012345L, 1E-4000L, -2.5E-300L, 1.7E308L, -1.7E308L};
    for (long double v : values) {
        const std::string text = FormatGeneral(v);
        long double back = 0;
        ASSERT_TRUE(ParseRecordReal(text, back)) << text;
        EXPECT_EQ(FormatGeneral(back), text);
    }
    const long double refused[] = {1E4000L, -1E400L, 1.8E308L, std::numeric_limits<long double>::infinity(),
                                   -std::numeric_limits<long double>::infinity(),
                                   std::numeric_limits<long double>::quiet_NaN()};
    for (long double v : refused) {
        const std::string text = FormatGeneral(v);
        long double back = -42;
        EXPECT_FALSE(ParseRecordReal(text, back)) << text;
        EXPECT_EQ(back, -42) << text;
    }
}

struct FixedCase {
    long double value;
    int decimals;
    int width;
    const char* text;
};

TEST(FormatFixed, Cases)
{
    const FixedCase cases[] = {
        {0, 5, 0, "0.00000"},
        {12.5, 5, 0, "12.50000"},
        {0.1234567L, 5, 0, "0.12346"},
        {-3.14159L, 3, 0, "-3.142"},
        {1E15L, 2, 0, "1000000000000000.00"},
        {9999, 5, 10, "9999.00000"},
        {1.5, 2, 8, "    1.50"},
        {123456.5L, 1, 4, "123456.5"},  // never cut to the width
        {7, 0, 0, "7"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals, c.width), c.text) << c.text;
}

struct ReaderCase {
    const char* text;
    bool isNumber;
    long double value;
};

// The number an operator may type into a table cell.
TEST(ParseStrictNumber, Cases)
{
    const ReaderCase cases[] = {
        {"12.5", true, 12.5L},
        {" 1e3", true, 1000},
        {"   -1.5E-3", true, -1.5E-3L},
        {"+7", true, 7},
        {"0", true, 0},
        {".5", true, 0.5L},
        {"5.", true, 5},
        {"1E+2", true, 100},
        {"12,5", false, 0},  // the caller turns the first comma into a point first
        {"1,2,3", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {".", false, 0},
        {"-.", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"e5", false, 0},
        {"1.2.3", false, 0},
        {"12.5 ", false, 0},  // nothing after the number
        {"12a", false, 0},
        {"--1", false, 0},
        {"0x10", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1e99999", false, 0},  // beyond the 80-bit range
        // Beyond a double's range: typed, it would be written into a file that no
        // reader takes back. Before, "1e400" was taken.
        {"1e400", false, 0},
        {"-1e400", false, 0},
        {"1.8e308", false, 0},
        {"1.7e308", true, 1.7e308L},
        // Too small for a double, it is still finite: the 80-bit real holds 1e-400,
        // and 1e-99999 reads as 0.
        {"1e-400", true, 1e-400L},
        {"1e-99999", true, 0},
    };
    for (const ReaderCase& c : cases) {
        long double v = -42;
        EXPECT_EQ(ParseStrictNumber(c.text, v), c.isNumber) << '"' << c.text << '"';
        if (c.isNumber)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, -42) << "a refused text leaves the value: " << c.text;
        EXPECT_EQ(StrictNumberOr(c.text, -7), c.isNumber ? c.value : -7) << c.text;
    }
}

// The reals of the record texts: what FormatGeneral writes, blanks around it.
TEST(ParseRecordReal, Cases)
{
    const ReaderCase cases[] = {
        {"-5.775E-7", true, -5.775E-7L},
        {" 12.5 ", true, 12.5L},
        {"1E15", true, 1E15L},
        {"0", true, 0},
        // A decimal comma, as a Russian hand writes a number into a file.
        {"12,5", true, 12.5L},
        {" -1,5E-3 ", true, -1.5E-3L},
        {",5", true, 0.5L},
        {"1,2,3", false, 0},
        {"1.2,3", false, 0},
        {"1,2.3", false, 0},
        {",", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1;2", false, 0},
        {"0.1.2", false, 0},
    };
    for (const ReaderCase& c : cases) {
        long double v = -42;
        EXPECT_EQ(ParseRecordReal(c.text, v), c.isNumber) << '"' << c.text << '"';
        EXPECT_EQ(v, c.isNumber ? c.value : -42) << c.text;
    }
}

// A number of a file is finite and within a double's range, or no number: the
// caller's default. Before, "NAN", "INF" and "-INF" (as FormatGeneral writes them)
// read as themselves, and so did "1E400", in every file.
TEST(ParseRecordReal, NoTextReadsAsANumberThatIsNotFinite)
{
    const ReaderCase cases[] = {
        {"nan", false, 0},         {"NAN", false, 0},          {"NaN", false, 0},     {"-nan", false, 0},
        {"nan(1)", false, 0},      {"inf", false, 0},          {"INF", false, 0},     {"+INF", false, 0},
        {"-inf", false, 0},        {"-INF", false, 0},         {"infinity", false, 0}, {"INFINITY", false, 0},
        {"-Infinity", false, 0},   {" inf ", false, 0},        {"1e400", false, 0},   {"-1e400", false, 0},
        {"1E4000", false, 0},      {"1,8e308", false, 0},      {"1e99999", false, 0},
        // Too small a number is a number: 1e-400 as the 80-bit real holds it (0 as a
        // double), 1e-99999 as 0.
        {"1e-400", true, 1e-400L}, {"-1e-400", true, -1e-400L}, {"1e-99999", true, 0}, {"1,7e308", true, 1.7e308L},
    };
    for (const ReaderCase& c : cases) {
        long double v = -42;
        EXPECT_EQ(ParseRecordReal(c.text, v), c.isNumber) << '"' << c.text << '"';
        EXPECT_EQ(v, c.isNumber ? c.value : -42) << c.text;
    }
}

// Seeded numerals, finite and not: a digit string with a point and an exponent of
// any size, in any sign and letter case, now and then spelt as a comma; and the
// spellings of "not a number" and "infinity". Each reads as strtold reads the same
// text exactly when a double holds that value, and as nothing otherwise; the typed
// reader agrees wherever no comma or blank stands in the text.
TEST(ParseRecordReal, SeededNumeralsReadAsFiniteNumbersOrNotAtAll)
{
    std::mt19937 random(52);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const words[] = {"nan", "NaN", "NAN", "inf", "INF", "Inf", "infinity", "INFINITY", "Infinity"};
    int finite = 0, refused = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (pick(2) == 0)
            text += pick(2) == 0 ? "-" : "+";
        const bool word = pick(6) == 0;
        if (word) {
            text += words[pick(static_cast<int>(std::size(words)))];
        } else {
            for (int d = 1 + pick(20); d > 0; --d)
                text += static_cast<char>('0' + pick(10));
            if (pick(2) == 0) {
                text += '.';
                for (int d = pick(20); d > 0; --d)
                    text += static_cast<char>('0' + pick(10));
            }
            if (pick(3) > 0) {
                text += pick(2) == 0 ? 'e' : 'E';
                if (pick(2) == 0)
                    text += pick(2) == 0 ? "-" : "+";
                // Mostly within a double's range, now and then far beyond it.
                text += std::to_string(pick(4) == 0 ? pick(6000) : pick(330));
            }
        }
        std::string pointed = text;
        if (const size_t point = pointed.find('.'); point != std::string::npos && pick(4) == 0)
            text[point] = ',';
        SCOPED_TRACE(text);
        const long double expected = std::strtold(pointed.c_str(), nullptr);
        const bool number = !word && std::isfinite(static_cast<double>(expected));
        long double v = -42;
        ASSERT_EQ(ParseRecordReal(text, v), number);
        if (number) {
            EXPECT_EQ(v, expected);
            ++finite;
        } else {
            EXPECT_EQ(v, -42);
            ++refused;
        }
        long double typed = -42;
        if (text.find(',') == std::string::npos) {
            EXPECT_EQ(ParseStrictNumber(text, typed), number);
        }
    }
    EXPECT_GT(finite, 1000);
    EXPECT_GT(refused, 1000);
}

struct IntCase {
    const char* text;
    bool isNumber;
    long long value;
};

TEST(ParseRecordInt, Cases)
{
    const IntCase cases[] = {
        {"-1", true, -1},
        {"255", true, 255},
        {"+3", true, 3},
        {" 7 ", true, 7},
        {"2147483647", true, 2147483647LL},
        {"-2147483648", true, -2147483648LL},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"1.0", false, 0},
        {"1e2", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"0x1F", false, 0},
        {"1 2", false, 0},
    };
    for (const IntCase& c : cases) {
        long long v = -42;
        EXPECT_EQ(ParseRecordInt(c.text, v), c.isNumber) << '"' << c.text << '"';
        EXPECT_EQ(v, c.isNumber ? c.value : -42) << c.text;
    }
}

// Which file texts are read as UTF-8: well-formed UTF-8 with something beyond ASCII.
TEST(IsUtf8Text, Cases)
{
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"Russian in UTF-8", "[\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB\xD1\x8B]", true},  // [Каналы]
        {"\"И\" (D0 98)", "\xD0\x98", true},
        {"\"Ω\" and a sign of four bytes", "\xCE\xA9 \xF0\x9F\x8C\xA1", true},
        {"ASCII alone", "[Common]\r\nk=1\r\n", false},
        {"empty", "", false},
        {"Russian in Windows-1251", "[\xCA\xE0\xED\xE0\xEB\xFB]\r\n\xD2\xE5\xF0\xEC\xEE\xEC\xE5\xF2\xF0", false},
        {"Windows-1251 \"Ом\"", "\xCE\xEC", false},
        {"a cut-off sequence at the end", "\xD0\x9A\xD0", false},
        {"a continuation byte alone", "a\x98" "b", false},
        {"an overlong form", "\xC0\xAF", false},
        {"an overlong of three bytes", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"UTF-8 then one Windows-1251 letter", "\xD0\x9A \xEA", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8Text(c.bytes), c.utf8) << c.name;
}

// How bytes read as UTF-8: a broken spot is a run of bytes that begin no well-formed
// sequence, however many bytes one damaged character left; MarkBrokenUtf8 puts one
// U+FFFD in its place.
TEST(CountUtf8, WellFormedSequencesAndBrokenSpots)
{
    const struct {
        const char* name;
        std::string bytes;
        size_t sequences;
        size_t broken;
        std::string marked;
    } cases[] = {
        {"ASCII", "k=1", 0, 0, "k=1"},
        {"\"Тест\" in UTF-8", "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82", 4, 0, "Тест"},
        {"a continuation byte lost", "\xD0\xA2\xD0\xD1\x81\xD1\x82", 3, 1, "Т\xEF\xBF\xBDст"},
        {"a lead byte lost", "\xD0\xA2\xB5\xD1\x81\xD1\x82", 3, 1, "Т\xEF\xBF\xBDст"},
        {"a lead turned into a continuation byte: one spot of two bytes", "\x90\xA2\xD0\xB5", 1, 1, "\xEF\xBF\xBDе"},
        {"a continuation turned into a lead: one spot", "\xD0\xE2\xD0\xB5", 1, 1, "\xEF\xBF\xBDе"},
        {"a cut sequence at the end", "a\xE2\x84", 0, 1, "a\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", 0, 1, "\xEF\xBF\xBD"},
        {"\"Иван Петров\" in Windows-1251: a spot a word", "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2", 0, 2,
         "\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"\"Пётр\" in Windows-1251: \"Пё\" is well-formed", "\xCF\xB8\xF2\xF0", 1, 1, "\xCF\xB8\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8Census census = CountUtf8(c.bytes);
        EXPECT_EQ(census.sequences, c.sequences);
        EXPECT_EQ(census.broken, c.broken);
        EXPECT_EQ(MarkBrokenUtf8(c.bytes), c.marked);
    }
}

}  // namespace
}  // namespace kord4

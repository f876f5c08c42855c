/*
 * Parses and formats numbers and checks UTF-8 text. NumeralLength measures a numeral and
 * ConvertNumeral converts it; the strict and record parsers differ in trimming and the decimal
 * comma. FormatGeneral and FormatFixed format through snprintf, and WalkUtf8 drives the census,
 * the text test and the marking of broken bytes from Utf8SequenceAt.
 */
#include "text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>

namespace kord4 {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only spaces are trimmed; a tab stays and makes the numeral parsers fail.
std::string_view TrimBlanks(std::string_view t)
{
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    return t;
}

// Length of the numeral at the start of t (sign, digits with at most one ".",
// exponent), 0 when there is none. A numeral needs at least one digit in its
// mantissa and in its exponent when it has one.
size_t NumeralLength(std::string_view t)
{
    // Examples: "-.5e3" has length 5. "1e" and "1e+" give 0 for the whole text, not the length of
    // "1". "." and "+" give 0.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < t.size() && IsDigit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        size_t expDigits = 0;
        while (j < t.size() && IsDigit(t[j]))
            ++j, ++expDigits;
        if (expDigits == 0)
            return 0;
        i = j;
    }
    return i;
}

bool ConvertNumeral(std::string_view numeral, long double& value)
{
    // strtold needs a zero-terminated string, which a string_view does not promise.
    const std::string s(numeral);
    char* end = nullptr;
    const long double v = std::strtold(s.c_str(), &end);
    if (end != s.c_str() + s.size())
        return false;
    // A number of the files and tables fits a double, as the spin boxes and the ini
    // layer's reals keep it: beyond that ("1E400") it would turn infinite there. One
    // too small reads as the nearest the 80-bit real holds, 0 at the least.
    if (!std::isfinite(static_cast<double>(v)))
        return false;
    value = v;
    return true;
}

// Only with a point present: "12.500" becomes "12.5", "3.000" becomes "3", and "100" stays.
std::string TrimZeros(std::string t)
{
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0')
            t.pop_back();
        if (!t.empty() && t.back() == '.')
            t.pop_back();
    }
    return t;
}

}  // namespace

std::string FormatGeneral(long double value, int digits)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    if (digits < 1)
        digits = 1;
    // Round to the significant digits first: the rounded value decides the notation.
    char buf[128];
    // Worked: 123456 with 3 digits prints "1.23e+05"; exponent 5 ≥ 3 gives "1.23E5". 0.0123 with 4
    // digits prints "1.230e-02"; exponent -2 selects %.5Lf, giving "0.01230" and then "0.0123".
    std::snprintf(buf, sizeof buf, "%.*Le", digits - 1, value);
    const std::string s(buf);
    const size_t e = s.find('e');
    // atoi reads the sign and leading zeros of "+05" or "-02".
    const int exponent = std::atoi(s.c_str() + e + 1);
    if (exponent >= digits || exponent < -5)
        return TrimZeros(s.substr(0, e)) + "E" + std::to_string(exponent);
    std::snprintf(buf, sizeof buf, "%.*Lf", digits - 1 - exponent, value);
    return TrimZeros(buf);
}

std::string FormatFixed(long double value, int decimals, int width)
{
    if (decimals < 0)
        decimals = 0;
    char buf[512];
    // snprintf returns the length it needed, so a result of 512 characters or more is formatted
    // again into a string of that size.
    const int n = std::snprintf(buf, sizeof buf, "%*.*Lf", width, decimals, value);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof buf)
        return buf;
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%*.*Lf", width, decimals, value);
    // The extra byte only held the terminator snprintf writes.
    big.resize(static_cast<size_t>(n));
    return big;
}

bool ParseStrictNumber(std::string_view text, long double& value)
{
    // Leading spaces are skipped, but trailing ones make the length check fail.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const size_t n = NumeralLength(text);
    if (n == 0 || n != text.size())
        return false;
    return ConvertNumeral(text, value);
}

long double StrictNumberOr(std::string_view text, long double defaultValue)
{
    long double v = 0;
    return ParseStrictNumber(text, v) ? v : defaultValue;
}

// Only a lone comma with no point counts as a decimal comma: "3,5" becomes "3.5", while "1,000.5"
// and "1,2,3" stay as they are.
std::string DecimalCommaAsPoint(std::string_view text)
{
    std::string out(text);
    const size_t comma = out.find(',');
    if (comma != std::string::npos && out.find(',', comma + 1) == std::string::npos &&
        out.find('.') == std::string::npos)
        out[comma] = '.';
    return out;
}

// at must lie inside bytes. Worked: D0 96 has lead value 0x10 and continuation 0x16, giving (0x10
// << 6) | 0x16 = 0x416 with length 2.
size_t Utf8SequenceAt(std::string_view bytes, size_t at, uint32_t* code)
{
    const auto c = static_cast<unsigned char>(bytes[at]);
    size_t length = 0;
    uint32_t value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;  // ASCII, a continuation byte, an overlong lead (C0, C1) or F5..FF
    }
    if (bytes.size() - at < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values beyond 0x10FFFF and
    // surrogates.
    const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    if (code != nullptr)
        *code = value;
    return length;
}

size_t BrokenUtf8At(std::string_view bytes, size_t at)
{
    size_t i = at;
    // Counts the run of non-ASCII bytes that start no valid sequence, stopping at ASCII or a valid
    // start: D0 41 gives 1.
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80 && Utf8SequenceAt(bytes, i) == 0)
        ++i;
    return i - at;
}

namespace {

// Walks the bytes: ascii(i) for an ASCII byte, sequence(i, length) for a well-formed
// sequence beyond ASCII, broken(from, to) for a broken spot.
template <typename Ascii, typename Sequence, typename Broken>
void WalkUtf8(std::string_view bytes, Ascii ascii, Sequence sequence, Broken broken)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ascii(i++);
            continue;
        }
        if (const size_t length = Utf8SequenceAt(bytes, i); length > 0) {
            sequence(i, length);
            i += length;
            continue;
        }
        const size_t from = i;
        // Here bytes[i] is non-ASCII and starts no valid sequence, so the run is at least 1 and
        // the walk advances.
        i += BrokenUtf8At(bytes, i);
        broken(from, i);
    }
}

}  // namespace

Utf8Census CountUtf8(std::string_view bytes)
{
    Utf8Census census;
    WalkUtf8(
        bytes, [](size_t) {}, [&](size_t, size_t) { ++census.sequences; },
        [&](size_t, size_t) { ++census.broken; });
    return census;
}

bool IsUtf8Text(std::string_view bytes)
{
    const Utf8Census census = CountUtf8(bytes);
    // Pure ASCII has no sequences, so it is not reported as UTF-8 text.
    return census.sequences > 0 && census.broken == 0;
}

std::string MarkBrokenUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    WalkUtf8(
        bytes, [&](size_t i) { out += bytes[i]; },
        [&](size_t i, size_t length) { out.append(bytes.substr(i, length)); },
        [&](size_t, size_t) { out += "\xEF\xBF\xBD"; });
    return out;
}

bool ParseRecordReal(std::string_view whole, long double& value)
{
    // Unlike ParseStrictNumber, this trims blanks at both ends and accepts a decimal comma.
    const std::string pointed = DecimalCommaAsPoint(TrimBlanks(whole));
    const std::string_view text = pointed;
    const size_t n = NumeralLength(text);
    if (n == 0 || n != text.size())
        return false;
    return ConvertNumeral(text, value);
}

bool ParseRecordInt(std::string_view text, long long& value)
{
    text = TrimBlanks(text);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // An empty field or a lone sign is rejected.
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        v = v * 10 + (text[i] - '0');
        // Stopping past 2^31 keeps v far from long long overflow while still admitting
        // "-2147483648"; "2147483648" passes here and fails the int32 range check below.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    value = v;
    return true;
}

}  // namespace kord4

#include "encoding.h"

#include <array>
#include <cstdint>

#include "text.h"

namespace kord4 {

namespace {

// Windows-1251 (code page 1251 as Windows defines it) above ASCII: the character of
// each byte 0x80..0xFF. The one byte the code page leaves undefined, 0x98, is U+0098,
// as Windows itself converts it, so that it comes back as the same byte.
constexpr std::array<char16_t, 128> Cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0: А..я
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte of each character of the code page up to U+2122 ("™", the highest), 0 for
// a character it lacks.
constexpr char32_t Cp1251Highest = 0x2122;
constexpr std::array<unsigned char, Cp1251Highest + 1> MakeCp1251Bytes()
{
    std::array<unsigned char, Cp1251Highest + 1> t{};
    for (size_t i = 0; i < Cp1251High.size(); ++i)
        t[Cp1251High[i]] = static_cast<unsigned char>(0x80 + i);
    return t;
}
constexpr std::array<unsigned char, Cp1251Highest + 1> Cp1251Bytes = MakeCp1251Bytes();

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Lower-case of every Windows-1251 byte: Latin A-Z, Cyrillic А-Я and Ё, and the
// other Cyrillic capitals of the code page (Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ).
constexpr std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int i = 'A'; i <= 'Z'; ++i)
        t[i] = static_cast<unsigned char>(i + 32);
    for (int i = 0xC0; i <= 0xDF; ++i)
        t[i] = static_cast<unsigned char>(i + 32);
    constexpr std::array<std::pair<int, int>, 14> pairs{{{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A},
        {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC},
        {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}}};
    for (auto [upper, lower] : pairs)
        t[upper] = static_cast<unsigned char>(lower);
    t[0xBD] = 0xBE;  // Ѕ
    return t;
}
constexpr std::array<unsigned char, 256> foldTable = MakeFoldTable();

}  // namespace

std::string FoldCp1251(std::string_view cp1251)
{
    std::string out(cp1251);
    for (char& c : out)
        c = static_cast<char>(foldTable[static_cast<unsigned char>(c)]);
    return out;
}

std::string Cp1251ToUtf8(std::string_view bytes)
{
    if (IsAscii(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            AppendUtf8(out, Cp1251High[b - 0x80]);
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text, size_t* unheld)
{
    if (IsAscii(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    const auto lost = [&] {
        out += '?';
        if (unheld != nullptr)
            ++*unheld;
    };
    while (i < n) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        uint32_t code = 0;
        if (const size_t length = Utf8SequenceAt(text, i, &code); length > 0) {
            const unsigned char b = code <= Cp1251Highest ? Cp1251Bytes[code] : 0;
            if (b != 0)
                out += static_cast<char>(b);
            else
                lost();
            i += length;
            continue;
        }
        // A broken spot: one damaged character, however many bytes it spans.
        i += BrokenUtf8At(text, i);
        lost();
    }
    return out;
}

namespace {
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
}  // namespace

std::string_view WithoutByteOrderMark(std::string_view bytes)
{
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom)
        bytes.remove_prefix(Utf8Bom.size());
    return bytes;
}

bool IsUtf8File(std::string_view bytes)
{
    const std::string_view body = WithoutByteOrderMark(bytes);
    const Utf8Census census = CountUtf8(body);
    // A tool may have put the mark before a file in Windows-1251: what follows it
    // decides. After the mark, plain ASCII is UTF-8 as well.
    if (body.size() != bytes.size() && census.sequences == 0 && census.broken == 0)
        return true;
    // A byte lost or flipped in UTF-8 breaks one letter and leaves the rest whole;
    // Windows-1251 text forms well-formed sequences rarely and breaks nearly every
    // word, so that its sequences never reach twice its broken spots.
    return census.sequences > 0 && census.sequences >= 2 * census.broken;
}

}  // namespace kord4

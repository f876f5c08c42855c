// Numbers and texts as the program's files and tables write and read them.
//
// "." is the decimal separator everywhere: the C library formats and reads these
// numbers, so the process runs with the "C" numeric locale (the program sets it at
// start; the grid, which the library's ADC dialog also uses inside other programs,
// mends the separator itself). Reals are the 80-bit long double of the
// conversions; a text goes through double nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kord4 {

// General format with `digits` significant digits (15 in records and files, 12 on
// the thermometer editor): fixed notation while the value is at least 1E-5 in
// magnitude and has no more than `digits` digits before the point, scientific
// otherwise; no trailing zeros, the exponent unpadded ("0.5", "1E-6", "1E15",
// "-5.775E-7"). Not finite: "NAN", "INF", "-INF", which no reader of a file takes
// back; every number the program writes into a file is finite (read so, typed so,
// or a point's 9999 in its place).
std::string FormatGeneral(long double value, int digits = 15);

// Fixed notation with `decimals` decimals, right-aligned with blanks to at least
// `width` characters (never cut): FormatFixed(9999, 5, 10) == "9999.00000".
std::string FormatFixed(long double value, int decimals, int width = 0);

// The number an operator may type into a table cell: optional leading blanks, an
// optional sign, digits with at most one ".", an optional exponent ("E" or "e",
// an optional sign and digits), nothing after them. An empty text, "-", "." and
// "1e" are not numbers; neither is "12,5" (the caller replaces a comma first where
// it allows one), nor "nan", "inf" or one beyond a double's range ("1E400"): what
// is typed is written to a file, and every number read from one is finite. A number
// too small for the 80-bit real ("1E-5000") reads as 0.
bool ParseStrictNumber(std::string_view text, long double& value);
// The strict number, or the caller's default for anything else.
long double StrictNumberOr(std::string_view text, long double defaultValue);

// A real as the record texts and files hold it, the one reader of a number in a
// file: blanks around it allowed, an optional sign, digits with at most one "."
// (".5" and "5." included), an optional exponent. A decimal comma reads as the
// point (DecimalCommaAsPoint): a file edited by a Russian hand holds "25,5". What is
// no finite number of a double's range ("NAN", "inf", "Infinity", "1E400") is
// refused, and the caller takes its default; the program writes no such text, and
// a point's value that a reading cannot give is its 9999 ("no value").
bool ParseRecordReal(std::string_view text, long double& value);
// The text with its decimal comma as a point: the one "," of a text without "."
// becomes "."; any other text comes back as it stands ("1,2,3", "1.2,3").
std::string DecimalCommaAsPoint(std::string_view text);

// The length (2 to 4) of the well-formed UTF-8 sequence beyond ASCII that starts at
// bytes[at], with its code point in `code` when given; 0 when none starts there (an
// ASCII byte, a continuation byte, an overlong form, a surrogate, a code beyond
// U+10FFFF or a sequence cut off).
size_t Utf8SequenceAt(std::string_view bytes, size_t at, uint32_t* code = nullptr);

// How bytes read as UTF-8: the well-formed sequences beyond ASCII, and the broken
// spots, each a run of bytes beyond ASCII, one after another, that begin no
// well-formed sequence. A lost or flipped byte in UTF-8 text makes one broken spot
// beside its well-formed letters. A Windows-1251 Russian text makes almost nothing
// else: its letters are bytes 0xC0..0xFF, which UTF-8 allows only as the lead of a
// sequence, followed by bytes 0x80..0xBF, which in Windows-1251 are rare signs and a
// few letters ("ё", "№", "°"), so that nearly every word of it is a broken spot.
struct Utf8Census {
    size_t sequences = 0;
    size_t broken = 0;
};
Utf8Census CountUtf8(std::string_view bytes);
// The length of the broken spot that starts at bytes[at] (0 where a well-formed
// sequence or an ASCII byte starts).
size_t BrokenUtf8At(std::string_view bytes, size_t at);

// True when the bytes hold at least one byte beyond ASCII and are well-formed UTF-8
// throughout (CountUtf8 finds sequences and no broken spot).
bool IsUtf8Text(std::string_view bytes);

// The bytes as UTF-8 text with each broken spot replaced by U+FFFD, the replacement
// character, which Windows-1251 lacks: a save writes it as "?" and counts it.
std::string MarkBrokenUtf8(std::string_view bytes);

// A decimal integer of the record texts: blanks around it allowed, an optional
// sign, digits; refused beyond the 32-bit range.
bool ParseRecordInt(std::string_view text, long long& value);

}  // namespace kord4

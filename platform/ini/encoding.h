// Windows-1251, the encoding of every file the program writes, and UTF-8, the
// encoding of the program's own text and of files that Linux editors save.
#pragma once

#include <string>
#include <string_view>

namespace kord4 {

// Windows-1251 bytes to UTF-8. The one byte the code page leaves undefined (0x98)
// becomes U+0098, as Windows converts it, and Utf8ToCp1251 gives the byte back.
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1251 bytes. A character the code page lacks, and a broken spot of
// UTF-8 (bytes a damage left of one character, CountUtf8), becomes one "?", as the
// Windows ANSI conversion does; `unheld`, when given, is increased by the number of
// such characters.
std::string Utf8ToCp1251(std::string_view text, size_t* unheld = nullptr);
// True when a file's bytes (settings, project, ADC configuration, a log's header) are
// to be read as UTF-8, as editors on Linux save, with or without a byte-order mark;
// anything else is Windows-1251, as the program writes every file, also behind a mark
// that a tool put before an older program's file. After a mark, plain ASCII counts as
// UTF-8. Without it, only a text with something beyond ASCII whose well-formed
// sequences are at least twice its broken spots (CountUtf8): UTF-8 that a lost or
// flipped byte damaged stays UTF-8 with one broken character, while Windows-1251 text
// never comes near.
bool IsUtf8File(std::string_view bytes);
// The bytes without the UTF-8 byte-order mark they may begin with.
std::string_view WithoutByteOrderMark(std::string_view bytes);

// Windows-1251 bytes with every letter folded to lower case (Latin and Cyrillic), the
// form in which names are compared.
std::string FoldCp1251(std::string_view cp1251);

}  // namespace kord4

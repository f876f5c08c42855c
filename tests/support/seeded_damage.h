// Seeded damage of a file's bytes, as a disk, a copy or a hand leaves it: a flipped
// bit, a lost byte, a doubled line, a damaged header line, a line cut off with the
// rest of the file. Tests of the rule "an opening and a save give back every line"
// make damaged copies of sound files with them; KORD4_DAMAGE_SEED gives another seed
// than the test's own fixed one, to look for the next form, and KORD4_DAMAGE_COPIES
// another number of copies.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kord4::test {

enum class Damage { FlippedBit, LostByte, DoubledLine, DamagedHeader, CutLine };

inline const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::FlippedBit: return "a flipped bit";
    case Damage::LostByte: return "a lost byte";
    case Damage::DoubledLine: return "a doubled line";
    case Damage::DamagedHeader: return "a damaged header line";
    case Damage::CutLine: return "a cut line";
    }
    return "?";
}

inline constexpr Damage AllDamages[] = {Damage::FlippedBit, Damage::LostByte, Damage::DoubledLine,
                                        Damage::DamagedHeader, Damage::CutLine};

// The test's fixed seed, or the one KORD4_DAMAGE_SEED gives.
inline uint32_t DamageSeed(uint32_t fixed)
{
    const char* given = std::getenv("KORD4_DAMAGE_SEED");
    return given != nullptr && *given != '\0' ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : fixed;
}

// The test's fixed number of copies, or the one KORD4_DAMAGE_COPIES gives.
inline int DamageCopies(int fixed)
{
    const char* given = std::getenv("KORD4_DAMAGE_COPIES");
    return given != nullptr && *given != '\0' ? std::atoi(given) : fixed;
}

// A line of a file's bytes: where its text starts, its length, and where the next
// line starts (after CRLF, LF or a lone CR).
struct ByteLine {
    size_t start = 0;
    size_t length = 0;
    size_t next = 0;
};

inline std::vector<ByteLine> SplitByteLines(std::string_view bytes)
{
    std::vector<ByteLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        size_t next = end;
        if (next < bytes.size())
            next += bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n' ? 2 : 1;
        lines.push_back({start, end - start, next});
        start = next;
    }
    return lines;
}

// The lines' texts, without their ends.
inline std::vector<std::string> LineTexts(std::string_view bytes)
{
    std::vector<std::string> texts;
    for (const ByteLine& l : SplitByteLines(bytes))
        texts.emplace_back(bytes.substr(l.start, l.length));
    return texts;
}

struct DamagedCopy {
    std::string bytes;
    std::string what;  // where the damage is, for the failure message
};

// One damage of the given form at a place the generator picks. `header` says which
// lines are header lines (by index and text); a file without one gets a flipped bit
// in its first line instead.
inline DamagedCopy Damaged(const std::string& bytes, Damage form, std::mt19937& rng,
                           const std::function<bool(size_t, std::string_view)>& header)
{
    const auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const std::vector<ByteLine> lines = SplitByteLines(bytes);
    DamagedCopy copy{bytes, DamageName(form)};
    if (bytes.empty())
        return copy;
    const auto flip = [&](size_t at) {
        const int bit = static_cast<int>(pick(8));
        copy.bytes[at] = static_cast<char>(static_cast<unsigned char>(copy.bytes[at]) ^ (1u << bit));
        copy.what += " (bit " + std::to_string(bit) + " of byte " + std::to_string(at) + ")";
    };
    switch (form) {
    case Damage::FlippedBit:
        flip(pick(bytes.size()));
        break;
    case Damage::LostByte: {
        const size_t at = pick(bytes.size());
        copy.bytes.erase(at, 1);
        copy.what += " (byte " + std::to_string(at) + ")";
        break;
    }
    case Damage::DoubledLine: {
        const ByteLine& l = lines[pick(lines.size())];
        copy.bytes.insert(l.next, bytes.substr(l.start, l.next - l.start));
        copy.what += " (at byte " + std::to_string(l.start) + ")";
        break;
    }
    case Damage::DamagedHeader: {
        std::vector<size_t> headers;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].length > 0 && header(i, std::string_view(bytes).substr(lines[i].start, lines[i].length)))
                headers.push_back(i);
        const ByteLine& l = lines[headers.empty() ? 0 : headers[pick(headers.size())]];
        if (l.length == 0) {
            flip(l.start);
            break;
        }
        // Half the time a byte of it flipped, half the time one lost.
        const size_t at = l.start + pick(l.length);
        if (pick(2) == 0) {
            flip(at);
        } else {
            copy.bytes.erase(at, 1);
            copy.what += " (byte " + std::to_string(at) + " lost)";
        }
        break;
    }
    case Damage::CutLine: {
        const ByteLine& l = lines[pick(lines.size())];
        const size_t at = l.start + (l.length > 1 ? 1 + pick(l.length - 1) : 0);
        copy.bytes.resize(at);
        copy.what += " (at byte " + std::to_string(at) + ")";
        break;
    }
    }
    return copy;
}

}  // namespace kord4::test

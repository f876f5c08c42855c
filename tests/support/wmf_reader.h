// Reads a placeable Windows metafile back, record by record, independently of the
// writer: tests check the header, the checksum, the records up to the end record,
// and what the records draw.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kord4::test {

// One record as read: its function word and the words after it, kept unsigned. Param gives word i
// reinterpreted as signed 16-bit, so 0xFFFF reads as -1; at() throws on an index past the record's
// words.
struct WmfRecord {
    uint16_t function = 0;
    std::vector<uint16_t> params;
    int16_t Param(size_t i) const { return static_cast<int16_t>(params.at(i)); }
};

// Every header value as the bytes held it, the records in file order, and the largest record size
// seen (in words), so tests can set each stored value beside the one the reader worked out.
struct WmfFile {
    std::string error;  // empty when the file reads cleanly to its end record
    uint32_t key = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t inch = 0;
    uint16_t checksum = 0;
    // XOR of the ten words at bytes 0 to 18, the words before the stored checksum, to compare with
    // checksum.
    uint16_t computedChecksum = 0;
    uint16_t type = 0, headerSize = 0, version = 0;
    // The file's length in 16-bit words without the 22-byte placeable header, as ReadWmf checks
    // it: a 140-byte file must say 59.
    uint32_t sizeWords = 0;
    uint16_t objects = 0;
    uint32_t maxRecord = 0;
    std::vector<WmfRecord> records;  // the end record included, last
    uint32_t largestRecord = 0;

    // Pointers into records, in file order; they stay valid only while this WmfFile lives and its
    // records are not changed.
    std::vector<const WmfRecord*> All(uint16_t function) const
    {
        std::vector<const WmfRecord*> out;
        for (const WmfRecord& r : records)
            if (r.function == function)
                out.push_back(&r);
        return out;
    }
};

// Record function words as the Windows metafile format numbers them; ReadWmf stops at WmfEof, and
// CheckObjects acts on the object, selection and device-context ones.
enum : uint16_t {
    WmfEof = 0x0000,
    WmfSaveDC = 0x001E,
    WmfRestoreDC = 0x0127,
    WmfSelectObject = 0x012D,
    WmfDeleteObject = 0x01F0,
    WmfSetTextColor = 0x0209,
    WmfSetWindowExt = 0x020C,
    WmfCreatePen = 0x02FA,
    WmfCreateFont = 0x02FB,
    WmfCreateBrush = 0x02FC,
    WmfPolygon = 0x0324,
    WmfPolyline = 0x0325,
    WmfIntersectClipRect = 0x0416,
    WmfTextOut = 0x0521,
    WmfPolyPolygon = 0x0538,
};

// Reading stops at the first end record or at the first record that cannot fit. A header size that
// differs from the file is noted, but reading goes on, so the records still come back for the
// other checks.
inline WmfFile ReadWmf(const QByteArray& bytes)
{
    WmfFile f;
    // Little-endian 16-bit word at byte offset at; every caller keeps at + 1 inside the array.
    const auto word = [&bytes](qsizetype at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                     static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    // 40 bytes are the 22-byte placeable header and the 18-byte standard header, the least a file
    // needs before its first record; an odd length cannot end on a whole word.
    if (bytes.size() < 40 || bytes.size() % 2 != 0) {
        f.error = "too short or odd length";
        return f;
    }
    // Two words, low then high.
    f.key = word(0) | static_cast<uint32_t>(word(2)) << 16;
    f.left = static_cast<int16_t>(word(6));
    f.top = static_cast<int16_t>(word(8));
    f.right = static_cast<int16_t>(word(10));
    f.bottom = static_cast<int16_t>(word(12));
    f.inch = word(14);
    f.checksum = word(20);
    for (qsizetype i = 0; i < 20; i += 2)
        f.computedChecksum ^= word(i);
    const qsizetype h = 22;
    f.type = word(h);
    f.headerSize = word(h + 2);
    f.version = word(h + 4);
    f.sizeWords = word(h + 6) | static_cast<uint32_t>(word(h + 8)) << 16;
    f.objects = word(h + 10);
    f.maxRecord = word(h + 12) | static_cast<uint32_t>(word(h + 14)) << 16;
    if (f.sizeWords * 2 + 22 != static_cast<uint64_t>(bytes.size()))
        f.error = "size in the header differs from the file";
    // Records begin right after the standard header, at byte 40.
    qsizetype at = h + 18;
    // Each record opens with a 32-bit size in words and its function word, so six bytes must
    // remain to read one.
    while (at + 6 <= bytes.size()) {
        const uint32_t size = word(at) | static_cast<uint32_t>(word(at + 2)) << 16;
        // A size below 3 would not cover the record's own size and function words, and a size of 0
        // would never move at on.
        if (size < 3 || at + static_cast<qsizetype>(size) * 2 > bytes.size()) {
            f.error = "record runs past the end";
            return f;
        }
        WmfRecord r;
        r.function = word(at + 4);
        // Words 3 onward are parameters: a record of size 5 gets two and moves at on by 10 bytes.
        for (uint32_t i = 3; i < size; ++i)
            r.params.push_back(word(at + static_cast<qsizetype>(i) * 2));
        f.largestRecord = std::max(f.largestRecord, size);
        f.records.push_back(r);
        at += static_cast<qsizetype>(size) * 2;
        if (r.function == WmfEof) {
            // A size mismatch found earlier keeps its own message.
            if (at != bytes.size() && f.error.empty())
                f.error = "bytes after the end record";
            return f;
        }
    }
    // Fewer than six bytes remain and no end record came.
    f.error = "no end record";
    return f;
}

// The bytes of a TEXTOUT record's string.
inline QByteArray TextOutBytes(const WmfRecord& r)
{
    // Parameter 0 is the string's length in bytes; the characters sit two to a word from parameter
    // 1, low byte first, so a length of 3 reads parameters 1 and 2 and drops the high byte of
    // parameter 2.
    const int length = r.Param(0);
    QByteArray out;
    for (int i = 0; i < length; ++i) {
        const uint16_t w = r.params.at(1 + static_cast<size_t>(i) / 2);
        out.append(static_cast<char>(i % 2 == 0 ? w & 0xFF : w >> 8));
    }
    return out;
}

// A CREATEPENINDIRECT record's colour as 0xRRGGBB.
inline uint32_t PenRgb(const WmfRecord& r)
{
    // Parameters 3 and 4 form a COLORREF, 0x00BBGGRR; swapping its outer bytes gives 0xRRGGBB, so
    // pure red, 0x0000FF, comes back as 0xFF0000.
    const uint32_t ref = r.params.at(3) | static_cast<uint32_t>(r.params.at(4)) << 16;
    return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}

// A CREATEBRUSHINDIRECT record's colour as 0xRRGGBB.
inline uint32_t BrushRgb(const WmfRecord& r)
{
    // The same COLORREF swap, with the colour at parameters 1 and 2.
    const uint32_t ref = r.params.at(1) | static_cast<uint32_t>(r.params.at(2)) << 16;
    return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}

// A CREATEFONTINDIRECT record's character set byte.
inline uint8_t FontCharset(const WmfRecord& r) { return static_cast<uint8_t>(r.params.at(6) >> 8); }
// The height is parameter 0 read signed; the weight is parameter 4 read unsigned.
inline int16_t FontHeight(const WmfRecord& r) { return r.Param(0); }
inline uint16_t FontWeight(const WmfRecord& r) { return r.params.at(4); }

// Plays the object records as a player keeps its object table: a new object takes
// the lowest free slot, a selection or deletion names a live object, an object is
// never deleted while selected (now or in a saved device context), and the table
// never needs more table than the header says. Returns what went wrong, or "".
inline std::string CheckObjects(const WmfFile& f)
{
    // Each slot holds the kind of object living there, or None once deleted; a freed slot is
    // reused before the table grows.
    enum Kind { None, Pen, Brush, Font };
    std::vector<Kind> table;
    // A field of -1 means nothing of that kind is selected.
    struct Selection { int pen = -1, brush = -1, font = -1; };
    std::vector<Selection> saved;
    Selection current;
    // The longest the table ever grew, checked against the header's object count at the end.
    size_t most = 0;
    // A slot counts as selected if the current selection or any saved one names it.
    auto selected = [&](int slot) {
        if (current.pen == slot || current.brush == slot || current.font == slot)
            return true;
        for (const Selection& s : saved)
            if (s.pen == slot || s.brush == slot || s.font == slot)
                return true;
        return false;
    };
    for (size_t i = 0; i < f.records.size(); ++i) {
        const WmfRecord& r = f.records[i];
        const std::string at = " at record " + std::to_string(i);
        Kind kind = None;
        if (r.function == WmfCreatePen) kind = Pen;
        if (r.function == WmfCreateBrush) kind = Brush;
        if (r.function == WmfCreateFont) kind = Font;
        if (kind != None) {
            // With slots Pen, None, Brush, a new font takes slot 1 and the table stays three long.
            auto free = std::find(table.begin(), table.end(), None);
            if (free == table.end())
                table.push_back(kind);
            else
                *free = kind;
            most = std::max(most, table.size());
        } else if (r.function == WmfSelectObject || r.function == WmfDeleteObject) {
            // Read signed, so a slot word of 0xFFFF becomes -1 and fails the liveness check.
            const int slot = r.Param(0);
            if (slot < 0 || static_cast<size_t>(slot) >= table.size() || table[static_cast<size_t>(slot)] == None)
                return "object " + std::to_string(slot) + " is not alive" + at;
            if (r.function == WmfSelectObject) {
                switch (table[static_cast<size_t>(slot)]) {
                case Pen: current.pen = slot; break;
                case Brush: current.brush = slot; break;
                // Only a font can reach here, since None was rejected above.
                default: current.font = slot; break;
                }
            } else {
                if (selected(slot))
                    return "object " + std::to_string(slot) + " deleted while selected" + at;
                table[static_cast<size_t>(slot)] = None;
            }
        } else if (r.function == WmfSaveDC) {
            // A save pushes the current selection; a restore pops the most recent one, whatever
            // its parameter says.
            saved.push_back(current);
        } else if (r.function == WmfRestoreDC) {
            if (saved.empty())
                return "restore without save" + at;
            current = saved.back();
            saved.pop_back();
        }
    }
    if (most > f.objects)
        return "the header's object table has " + std::to_string(f.objects) + " table, " +
               std::to_string(most) + " are used";
    return "";
}

}  // namespace kord4::test

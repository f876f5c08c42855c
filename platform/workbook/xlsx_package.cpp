// Reading and writing the .xlsx package: libzip for the archive, pugixml for its
// parts. A worksheet's cells are held as a sorted row/column model so that rows and
// cells are always written in order; every other part is written back as it was read,
// apart from what the operations change (shared strings, styles, defined names,
// content types and relationships).
#include "workbook_model.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "file_read.h"
#include "reason.h"

namespace kord4::workbook {

namespace detail {

// Put by LoadSheet as the only content of the emptied sheetData element; SerializeSheet prints the
// sheet document and swaps the first occurrence of this text for the rows it built from the model.
constexpr const char* SheetDataMark = "kord4-sheet-data-placeholder-5e1f";
constexpr const char* SheetMain =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* TemplateMain =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
// This and the relationship type below are used only when a workbook has no shared-string table
// and Load adds one.
constexpr const char* SstType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr const char* SstRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
// Default namespace of the shared-string root that Load creates; its elements then get no prefix.
constexpr const char* MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// pugixml writer that collects everything written into one string, for Print and PrintDoc.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

// Raw printing, without indentation, keeps a cell's child elements exactly as their text was, so
// SerializeSheet can paste them back into the cell unchanged.
std::string Print(const pugi::xml_node& node)
{
    StringWriter w;
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

// The document is printed without pugixml's own declaration; the declaration in front adds
// standalone="yes" and ends in CRLF.
std::string PrintDoc(const pugi::xml_document& doc)
{
    StringWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    return decl + w.out;
}

// "x:row" gives "row"; a name without a colon comes back as it is.
std::string_view LocalName(std::string_view name)
{
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// "x:worksheet" gives "x:", "worksheet" gives ""; new elements are named with this so they match
// the part's root.
std::string PrefixOf(std::string_view name)
{
    auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view local)
{
    // Only element nodes are matched; text, comments and processing instructions are passed over.
    for (auto c : node.children())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
    return {};
}

// n is 0-based and counts only matching elements: n = 2 returns the third "font" child, whatever
// other elements lie between; a negative n returns an empty node.
pugi::xml_node NthChild(const pugi::xml_node& node, std::string_view local, int n)
{
    if (n < 0) return {};
    for (auto c : node.children())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local && n-- == 0) return c;
    return {};
}

int CountChildren(const pugi::xml_node& node, std::string_view local)
{
    int n = 0;
    for (auto c : node.children())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) ++n;
    return n;
}

// Overwrites the attribute when present, else appends it.
void SetAttr(pugi::xml_node node, const char* name, const std::string& value)
{
    auto a = node.attribute(name);
    if (!a) a = node.append_attribute(name);
    a.set_value(value.c_str());
}

// Needed because SerializeSheet builds rows by string concatenation; tab, newline and CR become
// character references since a reader's attribute-value normalization would otherwise turn them
// into spaces.
std::string EscapeAttr(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// The cast keeps isxdigit defined for bytes above 0x7F, which are negative as char.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters XML 1.0 cannot carry are stored as _xHHHH_, as the spreadsheet programs
// do; a literal "_xHHHH_" in the text protects its underscore the same way.
std::string EncodeText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    char buf[16];
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Control bytes other than tab and newline, CR included: byte 0x01 becomes "_x0001_", 0x0D
        // becomes "_x000D_".
        if ((c < 0x20 && c != '\t' && c != '\n') ) {
            std::snprintf(buf, sizeof buf, "_x%04X_", c);
            out += buf;
        } else if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            // The UTF-8 sequences EF BF BE and EF BF BF are the two code points XML cannot carry;
            // the low bit of the third byte chooses _xFFFE_ or _xFFFF_, and i skips the two
            // continuation bytes.
            std::snprintf(buf, sizeof buf, "_x%04X_", 0xFFFE | (static_cast<unsigned char>(utf8[i + 2]) & 1));
            out += buf;
            i += 2;
        } else if (c == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && IsHex(utf8[i + 2]) &&
                   IsHex(utf8[i + 3]) && IsHex(utf8[i + 4]) && IsHex(utf8[i + 5]) && utf8[i + 6] == '_') {
            // Only the underscore is replaced: "_x0041_" in the text is stored as "_x005F_x0041_",
            // and DecodeText turns that back into "_x0041_".
            out += "_x005F_";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One, two or three bytes; the code points come from four hex digits, so they never exceed 0xFFFF
// and three bytes suffice (0xE9 gives C3 A9).
void AppendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each _xHHHH_ becomes the UTF-8 of its code point; i + 6 < size makes sure all seven characters
// exist before any is read, and i += 6 plus the loop's step resumes right after the closing
// underscore.
std::string DecodeText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && IsHex(s[i + 2]) && IsHex(s[i + 3]) &&
            IsHex(s[i + 4]) && IsHex(s[i + 5]) && s[i + 6] == '_') {
            // The four characters were checked as hex digits above, so stoul cannot fail here.
            unsigned cp = static_cast<unsigned>(std::stoul(std::string(s.substr(i + 2, 4)), nullptr, 16));
            AppendUtf8(out, cp);
            i += 6;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Leading or trailing whitespace, or any newline, asks readers through xml:space to keep the
// whitespace; an empty text needs nothing.
bool NeedsPreserve(const std::string& s)
{
    if (s.empty()) return false;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    return ws(s.front()) || ws(s.back()) || s.find('\n') != std::string::npos;
}

// The text of a shared string item or inline string: its own <t> or its runs' <t>,
// leaving out phonetic runs.
std::string RichText(const pugi::xml_node& node)
{
    std::string out;
    for (auto c : node.children()) {
        auto local = LocalName(c.name());
        // A plain item has its own <t>; a rich item has runs <r>, each with one <t>. Any other
        // child, such as a phonetic run, is not read.
        if (local == "t") {
            out += c.child_value();
        } else if (local == "r") {
            auto t = Child(c, "t");
            if (t) out += t.child_value();
        }
    }
    // Escapes are undone once, after the pieces are joined.
    return DecodeText(out);
}

bool ParseInt(std::string_view s, int& out)
{
    // from_chars on an empty range would fail too; the end check refuses trailing characters such
    // as "29x", and an out-of-range value fails through ec.
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// "B29" or "$B$29" into a cell; letters are case-insensitive as in the spreadsheet.
bool ParseCell(std::string_view s, CellRef& out)
{
    size_t i = 0;
    if (i < s.size() && s[i] == '$') ++i;
    int column = 0;
    size_t letters = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) {
        // Letters are read as a base-26 number with digits 1..26: "AB" gives 1 * 26 + 2 = 28.
        column = column * 26 + (std::toupper(static_cast<unsigned char>(s[i])) - 'A' + 1);
        ++i;
        // A fourth letter is refused at once; three letters can still exceed XFD (16384), which
        // the range check below catches.
        if (++letters > 3) return false;
    }
    if (letters == 0) return false;
    if (i < s.size() && s[i] == '$') ++i;
    int row = 0;
    // Everything after the letters and optional $ must be the row digits; "B" alone fails here
    // because the rest is empty.
    if (!ParseInt(s.substr(i), row)) return false;
    if (row < 1 || row > MaxRow || column < 1 || column > MaxColumn) return false;
    out = {row, column};
    return true;
}

std::string ColumnName(int column)
{
    std::string s;
    while (column > 0) {
        // Bijective base 26: 28 gives d = 27 % 26 = 1 ("B"), then column = 1 gives "A", so "AB".
        // Zero or less gives "".
        int d = (column - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + d));
        column = (column - 1) / 26;
    }
    return s;
}

std::string CellName(int row, int column) { return ColumnName(column) + std::to_string(row); }

std::string AreaName(const Area& a)
{
    // A one-cell area is written without a colon ("B29"), as mergeCell and dimension accept.
    if (a.top == a.bottom && a.left == a.right) return CellName(a.top, a.left);
    return CellName(a.top, a.left) + ":" + CellName(a.bottom, a.right);
}

bool ParseArea(std::string_view s, Area& out)
{
    auto colon = s.find(':');
    CellRef a, b;
    if (colon == std::string_view::npos) {
        if (!ParseCell(s, a)) return false;
        b = a;
    } else if (!ParseCell(s.substr(0, colon), a) || !ParseCell(s.substr(colon + 1), b)) {
        return false;
    }
    // Corners are put in order, so "H33:B29" gives top 29, left 2, bottom 33, right 8.
    out = {std::min(a.row, b.row), std::min(a.column, b.column), std::max(a.row, b.row),
           std::max(a.column, b.column)};
    return true;
}

std::string Dirname(const std::string& path)
{
    auto slash = path.rfind('/');
    // The trailing slash is kept so a target can simply be appended: "xl/workbook.xml" gives
    // "xl/", a name without a slash gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A relationship target relative to the folder of its source part.
std::string ResolveTarget(const std::string& baseDir, const std::string& target)
{
    // A target starting with "/" is taken from the package root; otherwise it is joined to the
    // source part's folder.
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : baseDir + target;
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets the last piece, after the last slash, be read too.
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        std::string piece = joined.substr(start, slash - start);
        if (piece == "..") {
            // ".." drops the previous folder: base "xl/" and "../customXml/item1.xml" give
            // "customXml/item1.xml"; a ".." with nothing to drop is ignored.
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

bool EndsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Rewrites one defined name's formula text. It splits the text at commas outside single quotes;
// each piece whose sheet name equals `sheet` (ignoring case) and whose reference has rows is
// handed to `adjust` as an Area. A false answer makes the piece "prefix!#REF!", a changed area is
// rebuilt with the new rows, and any other piece stays as written. `changed` is only ever set to
// true, so the caller starts it at false.
std::string RewriteReferences(const std::string& text, const QString& sheet,
                              const std::function<bool(Area&)>& adjust, bool& changed)
{
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote inside a quoted name toggles twice, so it leaves the quoted state as it
        // was.
        if (c == '\'') quoted = !quoted;
        if (c == ',' && !quoted) {
            tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    tokens.push_back(current);

    std::string out;
    for (size_t t = 0; t < tokens.size(); ++t) {
        std::string token = tokens[t];
        if (t) out += ',';
        // The last '!' is taken so that a '!' inside a quoted sheet name does not split the piece.
        auto bang = token.rfind('!');
        if (bang == std::string::npos) {
            out += token;
            continue;
        }
        std::string prefix = token.substr(0, bang);
        std::string name = prefix;
        // A quoted name loses its outer quotes and each doubled quote becomes one: 'It''s' gives
        // It's.
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
            name = name.substr(1, name.size() - 2);
            std::string unq;
            for (size_t i = 0; i < name.size(); ++i) {
                unq += name[i];
                if (name[i] == '\'' && i + 1 < name.size() && name[i + 1] == '\'') ++i;
            }
            name = unq;
        }
        std::string ref = token.substr(bang + 1);
        if (QString::fromStdString(name).compare(sheet, Qt::CaseInsensitive) != 0) {
            out += token;
            continue;
        }
        // Each end: optional $, column letters, optional $, row digits.
        struct End {
            std::string column;  // with its $ when present
            std::string rowDollar;
            int row = 0;
            bool hasRow = false;
        };
        // Reads one end of a reference: "$B$29" gives column "$B", rowDollar "$", row 29. "B"
        // alone is a whole column and returns true with no row; an end with neither letters nor a
        // valid row returns false.
        auto parseEnd = [](const std::string& s, End& e) {
            size_t i = 0;
            if (i < s.size() && s[i] == '$') ++i;
            size_t lettersStart = i;
            while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
            bool letters = i > lettersStart;
            e.column = letters ? s.substr(0, i) : std::string();
            // With no letters, a leading '$' belongs to the row, so reading starts again at that
            // '$'.
            if (!letters && i > 0) {  // "$3": the $ belongs to the row
                e.column.clear();
                i = 0;
            }
            if (i < s.size() && s[i] == '$') {
                e.rowDollar = "$";
                ++i;
            }
            if (i == s.size()) return letters;  // a whole column
            e.hasRow = ParseInt(s.substr(i), e.row) && e.row >= 1 && e.row <= MaxRow;
            return e.hasRow;
        };
        auto colon = ref.find(':');
        End a, b;
        bool ok = colon == std::string::npos ? parseEnd(ref, a) : parseEnd(ref.substr(0, colon), a) &&
                                                                       parseEnd(ref.substr(colon + 1), b);
        // A single cell is treated as a range whose two ends are the same.
        if (colon == std::string::npos) b = a;
        // Whole columns ("B:B"), unreadable pieces and mixed forms such as "B3:5" pass through
        // unchanged.
        if (!ok || !a.hasRow || !b.hasRow || a.column.empty() != b.column.empty()) {
            out += token;
            continue;
        }
        // A whole-row reference ("3:5") spans every column, so `adjust` sees it as reaching across
        // any inserted or deleted columns.
        Area area{a.row, 1, b.row, MaxColumn};
        if (!a.column.empty()) {
            CellRef ca, cb;
            // The column letters, with their $, are reused by appending row 1: "$B" is read as
            // "$B1".
            if (!ParseCell(a.column + "1", ca) || !ParseCell(b.column + "1", cb)) {
                out += token;
                continue;
            }
            area.left = ca.column;
            area.right = cb.column;
        }
        Area before = area;
        bool survives = adjust(area);
        if (!survives) {
            out += prefix + "!#REF!";
            changed = true;
            continue;
        }
        // An area that `adjust` left as it was keeps its original text, so its spelling is not
        // normalized.
        if (area == before) {
            out += token;
            continue;
        }
        changed = true;
        // Only the rows come from the adjusted area; the column parts are written as they stood:
        // with rows moved down by one, "Sheet1!$B$29:$H$33" becomes "Sheet1!$B$30:$H$34".
        std::string rebuilt = a.column + a.rowDollar + std::to_string(area.top);
        if (colon != std::string::npos)
            rebuilt += ":" + b.column + b.rowDollar + std::to_string(area.bottom);
        out += prefix + "!" + rebuilt;
    }
    return out;
}


// Fills the sheet model from a worksheet part: the rows and cells of sheetData go into s.rows,
// merges into s.merges and styled column ranges into s.columnStyles. Afterwards sheetData holds
// only the marker and mergeCells is gone from s.doc, both being written again from the model by
// SerializeSheet.
Result LoadSheet(SheetModel& s, const std::string& xml)
{
    auto res = s.doc.load_buffer(xml.data(), xml.size(), ParseFlags);
    if (!res) {
        // The parser's own description goes to standard error; the operator sees only the short
        // message.
        TellDetail(QStringLiteral("%1: %2").arg(s.name, QString::fromUtf8(res.description())).toStdString());
        return Result::Fail(QStringLiteral("лист %1 не читается: его разметка повреждена").arg(s.name));
    }
    auto root = s.doc.document_element();
    if (LocalName(root.name()) != "worksheet") return Result::Fail(QStringLiteral("часть %1 книги не является листом").arg(s.name));
    s.ns = PrefixOf(root.name());
    auto data = Child(root, "sheetData");
    if (!data) return Result::Fail(QStringLiteral("в листе %1 нет данных ячеек").arg(s.name));

    int lastRow = 0;
    for (auto row : data.children()) {
        if (LocalName(row.name()) != "row") continue;
        // A row without r follows the previous one, as the format allows; an r that does not parse
        // becomes 0 and fails the range check below.
        int r = lastRow + 1;
        if (auto ra = row.attribute("r")) {
            if (!ParseInt(ra.value(), r)) r = 0;
        }
        if (r < 1 || r > MaxRow) return Result::Fail(QStringLiteral("в листе %1 неверный номер строки").arg(s.name));
        lastRow = r;
        // A repeated row number reaches the same RowData: its attributes are appended again and
        // cells of the same column replace earlier ones.
        RowData& rd = s.rows[r];
        for (auto a : row.attributes()) {
            std::string_view n = a.name();
            // r is written again from the map key by SerializeSheet; spans is not written back at
            // all.
            if (n != "r" && n != "spans") rd.attrs.emplace_back(a.name(), a.value());
        }
        int lastColumn = 0;
        for (auto c : row.children()) {
            if (LocalName(c.name()) != "c") continue;
            // A cell without r follows the previous cell; only the column of an r is used, so the
            // cell lands in the row being read whatever row its address names.
            int column = lastColumn + 1;
            if (auto ca = c.attribute("r")) {
                CellRef ref;
                if (!ParseCell(ca.value(), ref))
                    return Result::Fail(QStringLiteral("в листе %1 неверный адрес ячейки").arg(s.name));
                column = ref.column;
            }
            // Only an implicit column after XFD can get here, since ParseCell already bounds
            // explicit ones.
            if (column > MaxColumn) return Result::Fail(QStringLiteral("в листе %1 неверный адрес ячейки").arg(s.name));
            lastColumn = column;
            CellData cd;
            for (auto a : c.attributes()) {
                std::string_view n = a.name();
                if (n == "r") continue;
                if (n == "s")
                    cd.style = a.as_int(0);
                else if (n == "t")
                    cd.type = a.value();
                else
                    cd.extra.emplace_back(a.name(), a.value());
            }
            // The children are kept as printed text and never parsed again; SerializeSheet pastes
            // them back verbatim.
            for (auto child : c.children()) cd.inner += Print(child);
            rd.cells[column] = std::move(cd);
        }
    }
    data.remove_children();
    // sheetData was checked above, so the marker is always placed.
    data.append_child(pugi::node_pcdata).set_value(SheetDataMark);

    if (auto mc = Child(root, "mergeCells")) {
        for (auto m : mc.children()) {
            Area a;
            // A merge of one cell is not kept: SerializeSheet would write it as a lone cell
            // reference.
            if (LocalName(m.name()) == "mergeCell" && ParseArea(m.attribute("ref").value(), a) &&
                !(a.top == a.bottom && a.left == a.right))
                s.merges.push_back(a);
        }
        root.remove_child(mc);
    }
    if (auto cols = Child(root, "cols")) {
        for (auto c : cols.children()) {
            // Only col entries with a style are kept; min and max are the inclusive column span
            // the style covers.
            if (LocalName(c.name()) == "col" && c.attribute("style"))
                s.columnStyles.push_back({c.attribute("min").as_int(), c.attribute("max").as_int(),
                                          c.attribute("style").as_int()});
        }
    }
    return Result::Ok();
}

// Builds the sheetData text from the model, rows and cells in ascending order because both are
// std::map, sets dimension to the used cells, briefly adds mergeCells for printing and then puts
// the document text together. s.doc keeps the added or updated dimension but not the mergeCells,
// so a later save works on the same document.
std::string SerializeSheet(SheetModel& s)
{
    std::string rows;
    rows.reserve(s.rows.size() * 200);
    const std::string& ns = s.ns;
    int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    for (auto& [r, row] : s.rows) {
        // A row with neither cells nor attributes is not written; one with attributes only is
        // written empty to keep its height or style, and does not count toward dimension.
        if (row.cells.empty() && row.attrs.empty()) continue;
        rows += "<" + ns + "row r=\"" + std::to_string(r) + "\"";
        for (auto& [k, v] : row.attrs) rows += " " + k + "=\"" + EscapeAttr(v) + "\"";
        if (row.cells.empty()) {
            rows += "/>";
            continue;
        }
        rows += ">";
        if (minRow == 0) minRow = r;
        maxRow = r;
        // The leftmost column over all rows is the smallest first key: row 3 with cells B..D and
        // row 5 with A..C give "A3:D5".
        if (minCol == 0 || row.cells.begin()->first < minCol) minCol = row.cells.begin()->first;
        maxCol = std::max(maxCol, row.cells.rbegin()->first);
        for (auto& [c, cell] : row.cells) {
            rows += "<" + ns + "c r=\"" + CellName(r, c) + "\"";
            // Style -1 means the cell had no s attribute, so none is written.
            if (cell.style >= 0) rows += " s=\"" + std::to_string(cell.style) + "\"";
            if (!cell.type.empty()) rows += " t=\"" + EscapeAttr(cell.type) + "\"";
            for (auto& [k, v] : cell.extra) rows += " " + k + "=\"" + EscapeAttr(v) + "\"";
            // A cell without children is written self-closed.
            if (cell.inner.empty()) {
                rows += "/>";
            } else {
                rows += ">" + cell.inner + "</" + ns + "c>";
            }
        }
        rows += "</" + ns + "row>";
    }

    auto root = s.doc.document_element();
    auto dimension = Child(root, "dimension");
    if (!dimension) {
        auto sheetPr = Child(root, "sheetPr");
        // A new dimension goes after sheetPr, or first when there is no sheetPr, as the
        // worksheet's element order requires.
        dimension = sheetPr ? root.insert_child_after((ns + "dimension").c_str(), sheetPr)
                            : root.prepend_child((ns + "dimension").c_str());
    }
    // A sheet without cells gets "A1".
    SetAttr(dimension, "ref", minRow == 0 ? std::string("A1") : AreaName({minRow, minCol, maxRow, maxCol}));

    pugi::xml_node merges;
    if (!s.merges.empty()) {
        // mergeCells must follow these elements; the anchor ends on the last of them present in
        // the document, and sheetData is always there because LoadSheet requires it.
        static const char* const before[] = {"sheetData",       "sheetCalcPr", "sheetProtection",
                                             "protectedRanges", "scenarios",   "autoFilter",
                                             "sortState",       "dataConsolidate", "customSheetViews"};
        pugi::xml_node anchor;
        for (auto c : root.children())
            for (auto name : before)
                if (LocalName(c.name()) == name) anchor = c;
        merges = root.insert_child_after((ns + "mergeCells").c_str(), anchor);
        SetAttr(merges, "count", std::to_string(s.merges.size()));
        // A sorted copy, so s.merges keeps the order the operations left it in.
        auto sorted = s.merges;
        std::sort(sorted.begin(), sorted.end(), [](const Area& a, const Area& b) {
            return std::tie(a.top, a.left) < std::tie(b.top, b.left);
        });
        for (auto& m : sorted) merges.append_child((ns + "mergeCell").c_str()).append_attribute("ref") = AreaName(m).c_str();
    }
    std::string xml = PrintDoc(s.doc);
    // Removed again so a second save does not find a mergeCells already there.
    if (merges) root.remove_child(merges);
    auto mark = xml.find(SheetDataMark);
    // Only the first occurrence is replaced; the marker appears once because LoadSheet placed it
    // once.
    if (mark != std::string::npos) xml.replace(mark, std::strlen(SheetDataMark), rows);
    return xml;
}

// A protocol template is a few pages of XML, tens of kilobytes unpacked. Anything
// near this is no template, and a zip directory may claim any size at all (a
// 6 KB file can announce gigabytes), so no claim is believed beyond it.
constexpr zip_uint64_t MaxTemplateBytes = 64u << 20;
// Size of the buffer each zip_fread fills.
constexpr zip_uint64_t ReadChunk = 64u << 10;

// One entry into data, read in chunks as it really unpacks; false when it would
// grow beyond `allowance` bytes or cannot be read.
bool ReadEntry(zip_t* za, zip_uint64_t index, zip_uint64_t allowance, std::string& data, bool& tooLarge)
{
    // `data` is appended to, so the allowance is compared with all it holds: with 60 MB read
    // before, the allowance is 4 MB.
    zip_file_t* f = zip_fopen_index(za, index, 0);
    if (!f) return false;
    std::string chunk(ReadChunk, '\0');
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(f, chunk.data(), chunk.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        // The check comes before the append, so data never grows beyond the allowance, whatever
        // the entry's directory claims.
        if (data.size() + static_cast<zip_uint64_t>(got) > allowance) {
            tooLarge = true;
            ok = false;
            break;
        }
        data.append(chunk.data(), static_cast<size_t>(got));
    }
    // The entry is closed on every path, read error and overflow included.
    zip_fclose(f);
    return ok;
}

// Why libzip failed, in the operator's words: the system's error where libzip passes
// one on; libzip's own words go to standard error.
QString ZipReason(zip_error_t* ze, FileAccess access, const QString& path)
{
    TellDetail(QStringLiteral("%1: libzip: %2").arg(path, QString::fromUtf8(zip_error_strerror(ze))).toStdString());
    // A system error number passed on by libzip goes first, in the system's words for this kind of
    // access.
    if (zip_error_system_type(ze) == ZIP_ET_SYS && zip_error_code_system(ze) != 0)
        return QString::fromStdString(SystemReason(zip_error_code_system(ze), access));
    switch (zip_error_code_zip(ze)) {
    case ZIP_ER_MEMORY:
        // Out-of-memory is told in the same words as the system's ENOMEM.
        return QString::fromStdString(SystemReason(ENOMEM, access));
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("файл поврежден или не является книгой электронной таблицы");
    default:
        // Any other code reaches the operator as libzip's error number.
        return QStringLiteral("ошибка архива книги № %1").arg(zip_error_code_zip(ze));
    }
}

Result ReadZip(const QString& path, std::vector<std::string>& order, std::map<std::string, std::string>& parts)
{
    // Opened as the program opens every file it reads: a named pipe or a device in the
    // template's place is refused, never waited on, and a template swapped for one
    // after a look at its name is still refused.
    FileFailure why;
    bool missing = false;
    // A missing file is told apart from other failures, which carry the system's reason.
    const int fd = OpenRegularFile(QFile::encodeName(path).toStdString(), O_RDONLY, why, &missing);
    if (fd < 0) {
        if (missing) return Result::Fail(QStringLiteral("шаблон не найден: %1").arg(path));
        if (why.err != 0) TellSystemDetail(QFile::encodeName(path).toStdString(), "open", why.err);
        return Result::Fail(QStringLiteral("книга %1 не открыта: %2").arg(path, QString::fromStdString(why.reason)));
    }
    int err = 0;
    // On success the archive owns the descriptor.
    zip_t* za = zip_fdopen(fd, ZIP_RDONLY, &err);
    if (!za) {
        ::close(fd);
        // Not an archive, or an inconsistent one, is reported as a file that is not a workbook,
        // without libzip's reason.
        if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS)
            return Result::Fail(QStringLiteral("файл не является книгой электронной таблицы (это не архив): %1").arg(path));
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString why = ZipReason(&ze, FileAccess::Read, path);
        zip_error_fini(&ze);
        return Result::Fail(QStringLiteral("книга %1 не открыта: %2").arg(path, why));
    }
    // The archive was only read, so zip_discard closes it without writing anything.
    auto tooLarge = [&] {
        zip_discard(za);
        return Result::Fail(QStringLiteral("шаблон %1 слишком велик для шаблона протокола (более %2 МБ в распакованном виде)")
                                .arg(path)
                                .arg(MaxTemplateBytes >> 20));
    };
    zip_uint64_t total = 0;
    zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        zip_stat_t st;
        // Entries with no name or no stat are passed over, not refused.
        if (!name || zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        std::string entry = name;
        // Folder entries carry no data and are skipped.
        if (entry.empty() || entry.back() == '/') continue;
        // total stays at most MaxTemplateBytes, so this never wraps around.
        const zip_uint64_t allowance = MaxTemplateBytes - total;
        // A claimed size over the allowance is refused before any reading; a claim that lies is
        // still bounded by ReadEntry.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > allowance) return tooLarge();
        std::string data;
        bool overgrown = false;
        const bool read = ReadEntry(za, static_cast<zip_uint64_t>(i), allowance, data, overgrown);
        if (overgrown) return tooLarge();
        // Fewer or more bytes than the directory claims counts as a damaged package.
        if (!read || ((st.valid & ZIP_STAT_SIZE) && data.size() != st.size)) {
            zip_discard(za);
            return Result::Fail(QStringLiteral("книга %1 повреждена (часть %2)").arg(path, QString::fromStdString(entry)));
        }
        total += data.size();
        // The archive's order is kept so WriteZip writes the entries in it.
        order.push_back(entry);
        parts[entry] = std::move(data);
    }
    zip_discard(za);
    return Result::Ok();
}

Result WriteZip(const QString& path, const std::vector<std::string>& order,
                const std::map<std::string, std::string>& parts)
{
    // The path is refused before the archive is opened when NotAFileToReplace names a reason.
    if (const std::optional<std::string> why = NotAFileToReplace(QFile::encodeName(path).toStdString()))
        return Result::Fail(QStringLiteral("книга %1 не записана: %2").arg(path, QString::fromStdString(*why)));
    int err = 0;
    // ZIP_TRUNCATE drops whatever an existing archive at the path held.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString why = ZipReason(&ze, FileAccess::Write, path);
        zip_error_fini(&ze);
        return Result::Fail(QStringLiteral("книга %1 не записана: %2").arg(path, why));
    }
    for (auto& name : order) {
        auto it = parts.find(name);
        // Names in order with no part, such as a calculation chain Load erased, are skipped.
        if (it == parts.end()) continue;
        // With freep 0 libzip only points at the string and reads it at zip_close, so `parts` must
        // live until then, which it does as the caller's map.
        zip_source_t* src = zip_source_buffer(za, it->second.data(), it->second.size(), 0);
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // A source that zip_file_add refused is still the caller's, so it is freed here.
            if (src) zip_source_free(src);
            const QString why = ZipReason(zip_get_error(za), FileAccess::Write, path);
            zip_discard(za);
            return Result::Fail(QStringLiteral("книга %1 не записана: %2").arg(path, why));
        }
    }
    // zip_close is where the file is written; when it fails the archive stays open and is
    // discarded.
    if (zip_close(za) != 0) {
        const QString why = ZipReason(zip_get_error(za), FileAccess::Write, path);
        zip_discard(za);
        return Result::Fail(QStringLiteral("книга %1 не записана: %2").arg(path, why));
    }
    return Result::Ok();
}

pugi::xml_node FindRelationship(const pugi::xml_node& rels, std::string_view typeTail)
{
    for (auto r : rels.children())
        if (LocalName(r.name()) == "Relationship" && EndsWith(r.attribute("Type").value(), typeTail)) return r;
    return {};
}

std::string NewRelationshipId(const pugi::xml_node& rels)
{
    int highest = 0;
    for (auto r : rels.children()) {
        std::string_view id = r.attribute("Id").value();
        int n = 0;
        if (id.substr(0, 3) == "rId" && ParseInt(id.substr(3), n)) highest = std::max(highest, n);
    }
    return "rId" + std::to_string(highest + 1);
}

}  // namespace detail

using namespace detail;

// The order matters: the package, then content types, then the package relationships to find the
// workbook part (xl/workbook.xml when they name none), then the workbook and its relationships,
// which both must load, then calculation chain, styles and shared strings, which depend on those
// relationships.
Result WorkbookModel::Load(const QString& path)
{
    templatePath = path;
    if (auto r = ReadZip(path, order, parts); !r) return r;

    auto notWorkbook = [&] { return Result::Fail(QStringLiteral("файл не является книгой электронной таблицы: %1").arg(path)); };
    auto load = [&](pugi::xml_document& doc, const std::string& part) {
        auto it = parts.find(part);
        return it != parts.end() && doc.load_buffer(it->second.data(), it->second.size(), ParseFlags);
    };
    if (!load(contentTypes, "[Content_Types].xml")) return notWorkbook();
    pugi::xml_document rootRels;
    workbookPart = "xl/workbook.xml";
    if (load(rootRels, "_rels/.rels")) {
        if (auto r = FindRelationship(rootRels.document_element(), "/officeDocument"))
            workbookPart = ResolveTarget("", r.attribute("Target").value());
    }
    workbookDir = Dirname(workbookPart);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
    relsPart = workbookDir + "_rels/" + workbookPart.substr(workbookDir.size()) + ".rels";
    if (!load(workbookDoc, workbookPart) || LocalName(workbookDoc.document_element().name()) != "workbook" ||
        !load(workbookRels, relsPart))
        return notWorkbook();

    auto types = contentTypes.document_element();
    for (auto o : types.children())
        if (std::string_view(o.attribute("ContentType").value()) == TemplateMain)
            o.attribute("ContentType").set_value(SheetMain);

    // The calculation chain lists formula cells by address; cells move here, so it is
    // left out and the spreadsheet program rebuilds it.
    auto rels = workbookRels.document_element();
    // A loop, so every calcChain relationship goes, together with its part and its content-type
    // override.
    while (auto chain = FindRelationship(rels, "/calcChain")) {
        std::string target = ResolveTarget(workbookDir, chain.attribute("Target").value());
        parts.erase(target);
        for (auto o : types.children())
            if (std::string_view(o.attribute("PartName").value()) == "/" + target) {
                types.remove_child(o);
                break;
            }
        rels.remove_child(chain);
    }

    if (auto r = FindRelationship(rels, "/styles")) {
        stylesPart = ResolveTarget(workbookDir, r.attribute("Target").value());
        // Styles are optional, but when present they must parse; without them `styles` stays empty
        // and BoldStyle finds no font.
        if (!load(styles, stylesPart)) return notWorkbook();
        stylesNs = PrefixOf(styles.document_element().name());
    }

    if (auto r = FindRelationship(rels, "/sharedStrings")) {
        sstPart = ResolveTarget(workbookDir, r.attribute("Target").value());
        if (!load(sst, sstPart)) return notWorkbook();
        auto root = sst.document_element();
        sstNs = PrefixOf(root.name());
        for (auto si : root.children()) {
            if (LocalName(si.name()) != "si") continue;
            // A text's position in `texts` is its shared-string index, the number a t="s" cell
            // holds.
            texts.push_back(RichText(si));
            // Only plain items (one <t>, no runs) go into textIndex, so AddText reuses them; a
            // text matching a rich item gets a plain item of its own. emplace keeps the first
            // index of a repeated text.
            if (CountChildren(si, "t") == 1 && CountChildren(si, "r") == 0)
                textIndex.emplace(texts.back(), static_cast<int>(texts.size()) - 1);
        }
    } else {
        // A workbook without shared strings gets a table of its own.
        sstPart = workbookDir + "sharedStrings.xml";
        // The name must not clash with a part already present: sharedStrings.xml, then
        // sharedStrings2.xml, sharedStrings3.xml and so on.
        for (int n = 2; parts.count(sstPart); ++n) sstPart = workbookDir + "sharedStrings" + std::to_string(n) + ".xml";
        sst.append_child("sst").append_attribute("xmlns") = MainNs;
        auto rel = rels.append_child("Relationship");
        rel.append_attribute("Id") = NewRelationshipId(rels).c_str();
        rel.append_attribute("Type") = SstRel;
        // The target is relative to the workbook's folder, as ResolveTarget reads it back.
        rel.append_attribute("Target") = sstPart.substr(workbookDir.size()).c_str();
        auto o = types.append_child("Override");
        o.append_attribute("PartName") = ("/" + sstPart).c_str();
        o.append_attribute("ContentType") = SstType;
        // Added to order so WriteZip writes it; its content comes from Save's out[sstPart].
        order.push_back(sstPart);
    }
    return Result::Ok();
}

Result WorkbookModel::OpenSheet(const QString& name, Worksheet*& out)
{
    auto list = Child(workbookDoc.document_element(), "sheets");
    // index counts sheet elements only, matching the position a localSheetId refers to.
    int index = 0;
    for (auto sheet : list.children()) {
        if (LocalName(sheet.name()) != "sheet") continue;
        QString sheetName = QString::fromUtf8(sheet.attribute("name").value());
        if (sheetName.compare(name, Qt::CaseInsensitive) == 0) {
            // A sheet is loaded once; asking again returns the same Worksheet, which keeps the
            // pointer handed out earlier valid.
            for (auto& w : sheets)
                if (w->sheet_->index == index) {
                    out = w.get();
                    return Result::Ok();
                }
            std::string id;
            // The relationship id is the attribute whose name ends in ":id", whatever prefix the
            // workbook binds.
            for (auto a : sheet.attributes())
                if (EndsWith(a.name(), ":id")) id = a.value();
            std::string part;
            for (auto r : workbookRels.document_element().children())
                if (id == r.attribute("Id").value()) part = ResolveTarget(workbookDir, r.attribute("Target").value());
            // A relationship that is missing, or names a part the package lacks, is reported as no
            // such sheet.
            auto it = parts.find(part);
            if (it == parts.end())
                return Result::Fail(QStringLiteral("в книге %2 нет листа «%1»").arg(name, templatePath));
            auto model = std::make_unique<SheetModel>();
            model->name = sheetName;
            model->part = part;
            model->index = index;
            if (auto r = LoadSheet(*model, it->second); !r) return r;
            // The Worksheet constructor is private and WorkbookModel a friend, hence new rather
            // than make_unique.
            sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(this, std::move(model))));
            out = sheets.back().get();
            return Result::Ok();
        }
        ++index;
    }
    return Result::Fail(QStringLiteral("в книге %1 нет листа «%2»").arg(templatePath, name));
}

// Returns the shared-string index for a text: a plain item already holding it is reused, otherwise
// a new item is appended to the XML and to texts and textIndex together, so positions stay equal
// to indices. texts holds the text as given; only the XML holds it encoded.
int WorkbookModel::AddText(const std::string& text)
{
    auto it = textIndex.find(text);
    if (it != textIndex.end()) return it->second;
    auto si = sst.document_element().append_child((sstNs + "si").c_str());
    auto t = si.append_child((sstNs + "t").c_str());
    if (NeedsPreserve(text)) t.append_attribute("xml:space") = "preserve";
    t.append_child(pugi::node_pcdata).set_value(EncodeText(text).c_str());
    texts.push_back(text);
    int index = static_cast<int>(texts.size()) - 1;
    textIndex.emplace(text, index);
    return index;
}

// Returns the style index of a bold version of `style`, made at most once per style and remembered
// in boldOf. A style whose font is already bold answers itself; otherwise its font and xf are
// copied, the copy of the font made bold and the copied xf pointed at it. With 12 xf and 5 fonts,
// style 3 gives font 5 and style 12.
Result WorkbookModel::BoldStyle(int style, int& out)
{
    if (auto it = boldOf.find(style); it != boldOf.end()) {
        out = it->second;
        return Result::Ok();
    }
    auto root = styles.document_element();
    auto cellXfs = Child(root, "cellXfs");
    auto fonts = Child(root, "fonts");
    auto xf = NthChild(cellXfs, "xf", style);
    // fontId is read from the xf; a style or font index past the end gives an empty node and the
    // failure below.
    auto font = xf ? NthChild(fonts, "font", xf.attribute("fontId").as_int(0)) : pugi::xml_node();
    if (!font) return Result::Fail(QStringLiteral("в книге %1 нет шрифта для стиля %2").arg(templatePath).arg(style));

    auto b = Child(font, "b");
    // <b/> without val means bold, since a missing val reads as "" here.
    std::string_view val = b ? b.attribute("val").value() : "0";
    if (b && val != "0" && val != "false") {
        boldOf[style] = style;
        out = style;
        return Result::Ok();
    }
    auto bold = fonts.append_copy(font);
    // Any <b val="0"> is replaced by a bare <b>, placed first among the font's children.
    if (auto old = Child(bold, "b")) bold.remove_child(old);
    bold.prepend_child((stylesNs + "b").c_str());
    SetAttr(fonts, "count", std::to_string(CountChildren(fonts, "font")));

    auto boldXf = cellXfs.append_copy(xf);
    // The new font is the last one, so its index is the font count minus one.
    SetAttr(boldXf, "fontId", std::to_string(CountChildren(fonts, "font") - 1));
    SetAttr(boldXf, "applyFont", "1");
    int count = CountChildren(cellXfs, "xf");
    SetAttr(cellXfs, "count", std::to_string(count));
    // Makes Save write the styles part; without it the part is written as it was read.
    stylesChanged = true;
    out = count - 1;
    boldOf[style] = out;
    return Result::Ok();
}

// Each definedName whose text refers to the sheet is rewritten through RewriteReferences; only
// changed ones are written back, and a workbook without definedNames leaves the loop empty.
void WorkbookModel::AdjustNames(const SheetModel& sheet, const std::function<bool(Area&)>& adjust)
{
    auto names = Child(workbookDoc.document_element(), "definedNames");
    for (auto n : names.children()) {
        if (LocalName(n.name()) != "definedName") continue;
        bool changed = false;
        std::string text = RewriteReferences(n.child_value(), sheet.name, adjust, changed);
        if (changed) n.text().set(text.c_str());
    }
}

Result WorkbookModel::Save(const QString& path)
{
    // Works on a copy, so the model's parts stay as read: sheets never opened go out unchanged,
    // and Save can run again.
    std::map<std::string, std::string> out = parts;
    for (auto& w : sheets) out[w->sheet_->part] = SerializeSheet(*w->sheet_);
    auto sstRoot = sst.document_element();
    sstRoot.remove_attribute("count");  // total uses over all sheets; optional, and not kept up to date here
    // uniqueCount is the number of items, which texts mirrors one for one.
    SetAttr(sstRoot, "uniqueCount", std::to_string(texts.size()));
    out[sstPart] = PrintDoc(sst);
    // Workbook, relationships and content types are always printed again, since Load and
    // AdjustNames may have changed them.
    if (stylesChanged) out[stylesPart] = PrintDoc(styles);
    out[workbookPart] = PrintDoc(workbookDoc);
    out[relsPart] = PrintDoc(workbookRels);
    out["[Content_Types].xml"] = PrintDoc(contentTypes);
    return WriteZip(path, order, out);
}

}  // namespace kord4::workbook

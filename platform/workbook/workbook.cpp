// The spreadsheet operations on the in-memory workbook model, and the application
// that makes, holds the pending copy of, and shows workbooks.
#include "workbook_model.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reason.h"

namespace kord4::workbook {

using namespace detail;

namespace {

// Turns an area into its name for the failure messages below.
QString AreaText(const Area& a) { return QString::fromStdString(AreaName(a)); }

// Loading a template reads whatever the file holds: whatever fails on the way, an
// allocation included, is the caller's failed result, never an exception that
// ends the program.
template <class Load>
Result Loading(const QString& templatePath, Load load)
{
    try {
        return load();
    } catch (const std::bad_alloc&) {
        return Result::Fail(QStringLiteral("недостаточно памяти, чтобы загрузить шаблон %1").arg(templatePath));
    } catch (const std::exception& e) {
        return Result::Fail(
            QStringLiteral("шаблон %1 не загружен: %2").arg(templatePath, QString::fromStdString(ExceptionReason(e))));
    }
}

// A protocol's folder that takes no new file: the reason in the operator's words,
// the call and the system's own on standard error.
Result FolderRefused(const QDir& dir, const char* call, int err)
{
    // The error number comes in as an argument, so a caller can pass an errno it saved before
    // later calls such as close or unlink could overwrite it.
    TellSystemDetail(QFile::encodeName(dir.absolutePath()).toStdString(), call, err);
    return Result::Fail(QStringLiteral("в папку %1 нельзя записать: %2")
                            .arg(dir.absolutePath(), QString::fromStdString(SystemReason(err, FileAccess::Write))));
}

// Rows and columns are 1-based and inclusive, and the corners must be ordered: rows 2..5 by
// columns 1..3 passes, while top 5 with bottom 2 fails.
bool Valid(const Area& a)
{
    return a.top >= 1 && a.left >= 1 && a.bottom <= MaxRow && a.right <= MaxColumn && a.top <= a.bottom &&
           a.left <= a.right;
}

bool ValidCell(int row, int column)
{
    return row >= 1 && row <= MaxRow && column >= 1 && column <= MaxColumn;
}

// Bounds are inclusive, so areas that share a single cell intersect: rows 1..2 by columns 1..2 and
// rows 2..3 by columns 2..3 meet at row 2, column 2.
bool Intersects(const Area& a, const Area& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Inclusive containment: every area lies inside itself.
bool Inside(const Area& inner, const Area& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// True when merge m shares at least one column with left..right but also reaches outside it, so
// shifting only that band would tear m apart. Example: m over columns 2..4 and band 3..5 touch,
// and 2 < 3, so it crosses; m over exactly 2..4 does not.
bool ColumnsCross(const Area& m, int left, int right)
{
    bool touches = m.left <= right && left <= m.right;
    return touches && (m.left < left || m.right > right);
}

// A reference's rows after `h` rows were inserted above row `at`: below it moves,
// one that spans it grows.
void InsertRowsInto(Area& a, int at, int h)
{
    // Example with h = 2 at row 5: rows 5..7 become 7..9, rows 3..6 become 3..8, and rows 1..4
    // stay. Both ends are clamped to MaxRow, so a reference near the last row shrinks instead of
    // leaving the sheet.
    if (a.top >= at) {
        a.top = std::min(a.top + h, MaxRow);
        a.bottom = std::min(a.bottom + h, MaxRow);
    } else if (a.bottom >= at) {
        a.bottom = std::min(a.bottom + h, MaxRow);
    }
}

// A reference's rows after rows top..bottom were deleted; false when nothing is left.
bool DeleteRowsFrom(Area& a, int top, int bottom)
{
    // Example for deleting rows 4..6 (h = 3): 2..8 becomes 2..5, 5..9 becomes 4..6, 2..5 becomes
    // 2..3, 7..9 becomes 4..6, 1..3 stays, and 4..6 is gone (false).
    int h = bottom - top + 1;
    if (a.bottom < top) return true;
    if (a.top > bottom) {
        a.top -= h;
        a.bottom -= h;
        return true;
    }
    if (a.top >= top && a.bottom <= bottom) return false;
    int newTop = a.top < top ? a.top : top;
    int newBottom = a.bottom > bottom ? a.bottom - h : top - 1;
    a.top = newTop;
    a.bottom = newBottom;
    return true;
}

std::string NumberText(double value)
{
    // The buffer holds the shortest round-trip form of any double. 0.1 becomes "0.1" and 2.0
    // becomes "2"; if to_chars reports an error, "0" is written.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// Takes the cells of columns left..right in rows from..to out of the sheet.
std::vector<PlacedCell> TakeBand(SheetModel& s, int from, int to, int left, int right)
{
    // Cells are moved out and erased from their rows. The rows themselves stay, even when emptied,
    // so callers run DropEmptyRows afterwards. Only the inner cell maps change, so the row
    // iterator stays valid.
    std::vector<PlacedCell> taken;
    for (auto it = s.rows.lower_bound(from); it != s.rows.end() && it->first <= to; ++it) {
        auto& cells = it->second.cells;
        auto first = cells.lower_bound(left);
        auto last = cells.upper_bound(right);
        for (auto c = first; c != last; ++c) taken.push_back({it->first, c->first, std::move(c->second)});
        cells.erase(first, last);
    }
    return taken;
}

void DropEmptyRows(SheetModel& s)
{
    // A row with no cells but with attributes such as height or style is kept, so its formatting
    // survives.
    for (auto it = s.rows.begin(); it != s.rows.end();) {
        if (it->second.cells.empty() && it->second.attrs.empty())
            it = s.rows.erase(it);
        else
            ++it;
    }
}

std::string AttrValue(const Attrs& attrs, std::string_view name)
{
    // Returns the first matching attribute's value. An absent attribute and an empty value both
    // give the empty string.
    for (auto& [k, v] : attrs)
        if (k == name) return v;
    return {};
}

// The style a new cell takes: its row's when the row is formatted, else its column's.
int InheritedStyle(const SheetModel& s, int row, int column)
{
    // The row's style counts only when customFormat is "1" or "true" and its "s" parses as an
    // integer. Otherwise the first column range that holds the column wins, and -1 means no style
    // at all.
    auto it = s.rows.find(row);
    if (it != s.rows.end()) {
        auto cf = AttrValue(it->second.attrs, "customFormat");
        int style = 0;
        if ((cf == "1" || cf == "true") && ParseInt(AttrValue(it->second.attrs, "s"), style)) return style;
    }
    for (auto& c : s.columnStyles)
        if (column >= c.min && column <= c.max) return c.style;
    return -1;
}

CellData& CellAt(SheetModel& s, int row, int column)
{
    // operator[] creates the row when it is missing. An existing cell comes back unchanged; only a
    // new cell takes the inherited style.
    auto& cells = s.rows[row].cells;
    auto it = cells.find(column);
    if (it != cells.end()) return it->second;
    CellData cd;
    cd.style = InheritedStyle(s, row, column);
    return cells.emplace(column, std::move(cd)).first->second;
}

// Unlike CellAt, it never creates a row or a cell; it returns null when either is missing.
const CellData* FindCell(const SheetModel& s, int row, int column)
{
    auto r = s.rows.find(row);
    if (r == s.rows.end()) return nullptr;
    auto c = r->second.cells.find(column);
    return c == r->second.cells.end() ? nullptr : &c->second;
}

}  // namespace

Result ParseA1(const QString& address, CellRef& out)
{
    // Whitespace around the address is ignored, but the failure message quotes the address as it
    // was given.
    if (!ParseCell(address.trimmed().toStdString(), out))
        return Result::Fail(QStringLiteral("«%1» не является адресом ячейки").arg(address));
    return Result::Ok();
}

QString ToA1(int row, int column) { return QString::fromStdString(CellName(row, column)); }

// ---------------------------------------------------------------- Worksheet

Worksheet::Worksheet(WorkbookModel* book, std::unique_ptr<SheetModel> sheet)
    : book_(book), sheet_(std::move(sheet))
{
}

// Defined here, where SheetModel is a complete type, so that the unique_ptr can destroy it.
Worksheet::~Worksheet() = default;

const QString& Worksheet::name() const { return sheet_->name; }

Result Worksheet::Range(const QString& first, const QString& last, Area& out) const
{
    CellRef a, b;
    if (auto r = ParseA1(first, a); !r) return r;
    if (auto r = ParseA1(last, b); !r) return r;
    // The two corners may come in either order; the overload below normalizes them.
    return Range(a, b, out);
}

Result Worksheet::Range(CellRef first, CellRef last, Area& out) const
{
    if (!ValidCell(first.row, first.column) || !ValidCell(last.row, last.column))
        return Result::Fail(QStringLiteral("угол диапазона лежит за пределами листа"));
    // Example: corners B5 and A2 give rows 2..5 and columns 1..2.
    out = {std::min(first.row, last.row), std::min(first.column, last.column), std::max(first.row, last.row),
           std::max(first.column, last.column)};
    return Result::Ok();
}

Result Worksheet::SetText(int row, int column, const QString& text)
{
    if (!ValidCell(row, column)) return Result::Fail(QStringLiteral("ячейка (%1, %2) лежит за пределами листа").arg(row).arg(column));
    // The text goes into the book's text table and the cell keeps only its index. The element name
    // carries the sheet's namespace prefix ns, so it matches the rest of that sheet's XML.
    int index = book_->AddText(text.toStdString());
    CellData& cell = CellAt(*sheet_, row, column);
    cell.type = "s";
    cell.inner = "<" + sheet_->ns + "v>" + std::to_string(index) + "</" + sheet_->ns + "v>";
    // Whatever extra the cell carried for its previous content is dropped with that content.
    cell.extra.clear();
    return Result::Ok();
}

Result Worksheet::SetNumber(int row, int column, double value)
{
    if (!ValidCell(row, column)) return Result::Fail(QStringLiteral("ячейка (%1, %2) лежит за пределами листа").arg(row).arg(column));
    // The value is refused before CellAt runs, so a refused value leaves the sheet without a new
    // cell or row.
    if (!std::isfinite(value)) return Result::Fail(QStringLiteral("в ячейку (%1, %2) нельзя записать бесконечность или не-число").arg(row).arg(column));
    CellData& cell = CellAt(*sheet_, row, column);
    // An empty type marks a plain number cell.
    cell.type.clear();
    cell.inner = "<" + sheet_->ns + "v>" + NumberText(value) + "</" + sheet_->ns + "v>";
    cell.extra.clear();
    return Result::Ok();
}

Result Worksheet::Text(int row, int column, QString& out) const
{
    // Cleared first, so every failure and every blank cell leaves out empty.
    out.clear();
    if (!ValidCell(row, column)) return Result::Fail(QStringLiteral("ячейка (%1, %2) лежит за пределами листа").arg(row).arg(column));
    const CellData* cell = FindCell(*sheet_, row, column);
    // A missing cell, or one without content, reads as empty text rather than as a failure.
    if (!cell || cell->inner.empty()) return Result::Ok();
    pugi::xml_document frag;
    // The content is parsed as a fragment because it may hold several sibling elements with no
    // single root.
    if (!frag.load_buffer(cell->inner.data(), cell->inner.size(), ParseFlags | pugi::parse_fragment))
        return Result::Fail(QStringLiteral("ячейка %1 не читается").arg(ToA1(row, column)));
    // Inline strings are read from their rich text, not from a v element.
    if (cell->type == "inlineStr") {
        out = QString::fromStdString(RichText(Child(frag, "is")));
        return Result::Ok();
    }
    std::string value = Child(frag, "v").child_value();
    if (cell->type == "s") {
        int index = -1;
        // A shared-string index that does not parse, or that falls outside the book's text table,
        // fails rather than reading out of range.
        if (!ParseInt(value, index) || index < 0 || index >= static_cast<int>(book_->texts.size()))
            return Result::Fail(QStringLiteral("ячейка %1 ссылается на отсутствующую строку книги").arg(ToA1(row, column)));
        out = QString::fromStdString(book_->texts[static_cast<size_t>(index)]);
    } else if (cell->type == "b") {
        out = value == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else {
        // Type "str" is decoded; any other type, numbers included, returns the raw text of v.
        out = QString::fromStdString(cell->type == "str" ? DecodeText(value) : value);
    }
    return Result::Ok();
}

Result Worksheet::Copy(const Area& area)
{
    if (!Valid(area)) return Result::Fail(QStringLiteral("диапазон лежит за пределами листа"));
    // A merge that the area cuts only partly is refused. Merges wholly inside the area are copied
    // along with the cells below.
    for (auto& m : sheet_->merges)
        if (Intersects(m, area) && !Inside(m, area))
            return Result::Fail(QStringLiteral("диапазон %1 не скопирован: он пересекает объединенные ячейки %2").arg(AreaText(area), AreaText(m)));
    // Positions are stored relative to the area's top-left: copying B3:C4 stores cell C4 at (1,
    // 1).
    Clipboard clip;
    clip.pending = true;
    clip.book = book_->id;
    clip.rows = area.rows();
    clip.columns = area.columns();
    for (auto it = sheet_->rows.lower_bound(area.top); it != sheet_->rows.end() && it->first <= area.bottom; ++it) {
        auto& cells = it->second.cells;
        for (auto c = cells.lower_bound(area.left); c != cells.end() && c->first <= area.right; ++c)
            clip.cells.push_back({it->first - area.top, c->first - area.left, c->second});
    }
    for (auto& m : sheet_->merges)
        if (Inside(m, area))
            clip.merges.push_back({m.top - area.top, m.left - area.left, m.bottom - area.top, m.right - area.left});
    *book_->clipboard = std::move(clip);
    return Result::Ok();
}

Result Worksheet::Insert(const Area& area)
{
    if (!Valid(area)) return Result::Fail(QStringLiteral("диапазон лежит за пределами листа"));
    const Clipboard& clip = *book_->clipboard;
    // There are two modes. With a copy pending, the copied block goes in at the area's top-left
    // and only that corner of the area is used. Otherwise blank cells of the area's size are
    // inserted. Either way, the column band below is pushed down.
    bool paste = clip.pending;
    if (paste && clip.book != book_->id)
        return Result::Fail(QStringLiteral("скопированный диапазон принадлежит другой книге"));
    int at = area.top;
    int left = area.left;
    int h = paste ? clip.rows : area.rows();
    int right = left + (paste ? clip.columns : area.columns()) - 1;
    // This checks only the inserted block itself; whether the shifted cells and merges still fit
    // is checked below.
    if (right > MaxColumn || at + h - 1 > MaxRow)
        return Result::Fail(QStringLiteral("вставленные ячейки вышли бы за пределы листа"));

    SheetModel& s = *sheet_;
    for (auto& m : s.merges) {
        // A merge that ends above the insertion row is unaffected. A merge that crosses the band's
        // edge, spans the insertion row from above, or would be pushed past the last row is
        // refused before anything changes.
        if (m.bottom < at) continue;
        if (ColumnsCross(m, left, right))
            return Result::Fail(QStringLiteral("ячейки не сдвинуты: объединенные ячейки %1 пересекают границу столбцов %2..%3")
                                    .arg(AreaText(m), QString::fromStdString(ColumnName(left)), QString::fromStdString(ColumnName(right))));
        if (m.left >= left && m.right <= right && m.top < at)
            return Result::Fail(QStringLiteral("ячейки не сдвинуты: объединенные ячейки %1 захватывают строку %2").arg(AreaText(m)).arg(at));
        if (m.left >= left && m.right <= right && m.bottom + h > MaxRow)
            return Result::Fail(QStringLiteral("ячейки не сдвинуты: они вышли бы за последнюю строку листа"));
    }
    // Rows are scanned from the bottom, and the first row at or below at with a cell in the band
    // is the lowest one. Only that row can overflow when shifted, so the scan stops there.
    for (auto it = s.rows.rbegin(); it != s.rows.rend() && it->first >= at; ++it) {
        auto& cells = it->second.cells;
        auto c = cells.lower_bound(left);
        if (c != cells.end() && c->first <= right) {
            if (it->first + h > MaxRow) return Result::Fail(QStringLiteral("ячейки не сдвинуты: они вышли бы за последнюю строку листа"));
            break;
        }
    }

    // Blank cells take the format of the cells above them, as the spreadsheet
    // program's insert does by default.
    std::vector<std::pair<int, int>> above;
    // Only blank inserts take styles from above; a paste brings its own cell data.
    if (!paste && at > 1) {
        if (auto r = s.rows.find(at - 1); r != s.rows.end())
            for (auto c = r->second.cells.lower_bound(left); c != r->second.cells.end() && c->first <= right; ++c)
                if (c->second.style > 0) above.emplace_back(c->first, c->second.style);
    }

    // All band cells are taken out before any is placed, so a moved cell never overwrites one not
    // yet moved. Example with h = 2: a band cell in row 5 goes to row 7.
    auto moved = TakeBand(s, at, MaxRow, left, right);
    for (auto& p : moved) s.rows[p.row + h].cells[p.column] = std::move(p.data);
    // The checks above guarantee that no band merge straddles row at, so moving those that start
    // at or below it keeps every merge whole.
    for (auto& m : s.merges)
        if (m.top >= at && m.left >= left && m.right <= right) {
            m.top += h;
            m.bottom += h;
        }
    if (paste) {
        // The copied cells are placed by copy and the clipboard stays pending, so the same block
        // can be pasted again. The target rows are empty in the band because the shift has just
        // cleared them.
        for (auto& p : clip.cells) s.rows[at + p.row].cells[left + p.column] = p.data;
        for (auto& m : clip.merges) s.merges.push_back({at + m.top, left + m.left, at + m.bottom, left + m.right});
    } else {
        for (int r = at; r < at + h; ++r)
            for (auto& [column, style] : above) {
                CellData cd;
                cd.style = style;
                s.rows[r].cells[column] = std::move(cd);
            }
    }
    book_->AdjustNames(s, [&](Area& a) {
        // Only references lying wholly within the band's columns shift; references elsewhere keep
        // their rows.
        if (a.left >= left && a.right <= right) InsertRowsInto(a, at, h);
        return true;
    });
    // Removes rows left empty by the move.
    DropEmptyRows(s);
    return Result::Ok();
}

Result Worksheet::Delete(const Area& area)
{
    if (!Valid(area)) return Result::Fail(QStringLiteral("диапазон лежит за пределами листа"));
    SheetModel& s = *sheet_;
    // Cells in the area's rows and columns are dropped, and the band's cells below move up by h.
    // The checks below run before any cell is touched.
    int h = area.rows();
    for (auto& m : s.merges) {
        if (m.bottom < area.top) continue;
        if (ColumnsCross(m, area.left, area.right))
            return Result::Fail(QStringLiteral("ячейки не сдвинуты: объединенные ячейки %1 пересекают границу столбцов %2..%3")
                                    .arg(AreaText(m), QString::fromStdString(ColumnName(area.left)),
                                         QString::fromStdString(ColumnName(area.right))));
        bool inBand = m.left >= area.left && m.right <= area.right;
        // A merge in the band is refused when it starts at or above the area's bottom without
        // lying wholly within its rows. Example for rows 3..5: a merge 4..7 is refused, 3..5 is
        // deleted with the cells, and 6..8 moves up to 3..5.
        bool partly = m.top <= area.bottom && !(m.top >= area.top && m.bottom <= area.bottom);
        if (inBand && partly)
            return Result::Fail(QStringLiteral("диапазон %1 не удален: он пересекает объединенные ячейки %2").arg(AreaText(area), AreaText(m)));
    }
    // The taken cells are discarded: this is the deletion itself.
    TakeBand(s, area.top, area.bottom, area.left, area.right);
    auto moved = TakeBand(s, area.bottom + 1, MaxRow, area.left, area.right);
    for (auto& p : moved) s.rows[p.row - h].cells[p.column] = std::move(p.data);
    std::vector<Area> kept;
    // Merges are rebuilt by value: those wholly inside the deleted block are dropped, band merges
    // below it move up, and all others stay.
    for (auto m : s.merges) {
        bool inBand = m.left >= area.left && m.right <= area.right;
        if (inBand && m.top >= area.top && m.bottom <= area.bottom) continue;
        if (inBand && m.top > area.bottom) {
            m.top -= h;
            m.bottom -= h;
        }
        kept.push_back(m);
    }
    s.merges = std::move(kept);
    book_->AdjustNames(s, [&](Area& a) {
        // DeleteRowsFrom's false reports a reference whose rows were all deleted.
        if (a.left >= area.left && a.right <= area.right) return DeleteRowsFrom(a, area.top, area.bottom);
        return true;
    });
    DropEmptyRows(s);
    return Result::Ok();
}

Result Worksheet::InsertRow(int row)
{
    // Unlike Insert, this shifts every column of the sheet down by one row.
    if (row < 1 || row > MaxRow) return Result::Fail(QStringLiteral("строка %1 лежит за пределами листа").arg(row));
    SheetModel& s = *sheet_;
    // Only the highest stored row can be pushed past MaxRow, and only when it lies at or below the
    // insertion row.
    if (!s.rows.empty() && s.rows.rbegin()->first >= row && s.rows.rbegin()->first + 1 > MaxRow)
        return Result::Fail(QStringLiteral("строки не сдвинуты: они вышли бы за последнюю строку листа"));
    for (auto& m : s.merges)
        if (m.bottom >= row && m.bottom + 1 > MaxRow)
            return Result::Fail(QStringLiteral("строки не сдвинуты: они вышли бы за последнюю строку листа"));

    std::map<int, RowData> shifted;
    // Map keys cannot change in place, so the map is rebuilt with every row at or below row moved
    // down by one.
    for (auto& [r, data] : s.rows) shifted.emplace(r >= row ? r + 1 : r, std::move(data));
    s.rows = std::move(shifted);

    // The new row is formatted like the row above it: height, row style, cell styles.
    if (auto above = s.rows.find(row - 1); row > 1 && above != s.rows.end()) {
        RowData fresh;
        for (auto& [k, v] : above->second.attrs)
            if (k == "ht" || k == "customHeight" || k == "s" || k == "customFormat") fresh.attrs.emplace_back(k, v);
        for (auto& [column, cell] : above->second.cells)
            if (cell.style > 0) fresh.cells[column].style = cell.style;
        s.rows[row] = std::move(fresh);
    }
    // Every merge and every reference is adjusted, whatever its columns, since the whole row
    // moves.
    for (auto& m : s.merges) InsertRowsInto(m, row, 1);
    book_->AdjustNames(s, [&](Area& a) {
        InsertRowsInto(a, row, 1);
        return true;
    });
    DropEmptyRows(s);
    return Result::Ok();
}

Result Worksheet::Bold(int row, int column)
{
    if (!ValidCell(row, column)) return Result::Fail(QStringLiteral("ячейка (%1, %2) лежит за пределами листа").arg(row).arg(column));
    const CellData* existing = FindCell(*sheet_, row, column);
    // An existing cell's own style wins; otherwise the cell takes the style it would inherit. -1,
    // meaning no style, is passed on as style 0.
    int style = existing ? existing->style : InheritedStyle(*sheet_, row, column);
    int bold = 0;
    if (auto r = book_->BoldStyle(std::max(style, 0), bold); !r) return r;
    // CellAt creates the cell when it is missing; a new cell gets the bold style in place of its
    // inherited one.
    CellAt(*sheet_, row, column).style = bold;
    return Result::Ok();
}

// ---------------------------------------------------------------- Workbook

Workbook::Workbook(std::unique_ptr<WorkbookModel> model) : model_(std::move(model)) {}

Workbook::~Workbook() = default;

Result Workbook::Sheet(const QString& name, Worksheet*& out)
{
    // Reset first, so a failure leaves out null. A failure while opening the sheet is reported
    // against the book's template path.
    out = nullptr;
    return Loading(model_->templatePath, [&] { return model_->OpenSheet(name, out); });
}

Result Workbook::SaveAs(const QString& path) { return model_->Save(path); }

Result Workbook::SaveNew(const QString& folder, const QString& name, QString& path)
{
    path.clear();
    const QDir dir(folder);
    // Written under a passing name first and then given the first free name: a
    // half-written file never carries a protocol's name. The passing file is made
    // as any new file is (0666 less the umask), not as a temporary file (0600), so
    // that the protocol can be read by whom the user's umask lets read it.
    QString part;
    mode_t mode = 0;
    // Passing names look like ".<name>-<8 hex digits>.part", with a leading dot. A name that
    // already exists is retried, up to 100 times; any other error from open ends the save at once.
    for (int attempt = 0; attempt < 100 && part.isEmpty(); ++attempt) {
        const QString candidate = dir.filePath(
            QStringLiteral(".%1-%2.part").arg(name).arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0')));
        // O_EXCL makes creation fail on an existing name, so no file that is already there is ever
        // opened and truncated.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FolderRefused(dir, "open", errno);
        }
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        // errno is saved before close can change it.
        const int err = errno;
        ::close(fd);
        if (!known) {
            ::unlink(QFile::encodeName(candidate).constData());
            return FolderRefused(dir, "fstat", err);
        }
        part = candidate;
        // The mode is read from the file as the system made it, which captures the umask's effect
        // without reading the umask.
        mode = st.st_mode & 07777;
    }
    if (part.isEmpty())
        return Result::Fail(QStringLiteral("в папку %1 нельзя записать: нет свободного имени файла").arg(dir.absolutePath()));
    // Every failure after this point removes the passing file.
    const auto failed = [&part](Result r) {
        QFile::remove(part);
        return r;
    };
    if (auto r = model_->Save(part); !r) return failed(r);
    // The package may have been written through a file of its own that took the
    // place of the passing one.
    if (::chmod(QFile::encodeName(part).constData(), mode) != 0) {
        const int err = errno;
        TellSystemDetail(QFile::encodeName(part).toStdString(), "chmod", err);
        return failed(Result::Fail(QStringLiteral("не удалось задать права доступа файлу %1: %2")
                                       .arg(part, QString::fromStdString(SystemReason(err, FileAccess::Write)))));
    }
    // Candidate names are name.xlsx, then name-2.xlsx, name-3.xlsx and so on, skipping any name
    // that exists.
    for (int n = 1;; ++n) {
        const QString candidate =
            dir.absoluteFilePath(n == 1 ? name + ".xlsx" : QStringLiteral("%1-%2.xlsx").arg(name).arg(n));
        if (QFileInfo::exists(candidate)) continue;
        // Renaming never replaces a file that appeared meanwhile.
        QFile file(part);
        if (file.rename(candidate)) {
            path = candidate;
            return Result::Ok();
        }
        // If the rename failed because the name was taken meanwhile, the loop tries the next
        // number; any other failure gives up.
        if (!QFileInfo::exists(candidate)) {
            TellDetail(QStringLiteral("rename %1 %2: %3").arg(part, candidate, file.errorString()).toStdString());
            return failed(Result::Fail(QStringLiteral("файл %1 не удалось переименовать в %2").arg(part, candidate)));
        }
    }
}

const QString& Workbook::templatePath() const { return model_->templatePath; }

// ---------------------------------------------------------------- Application

Application::Application()
    : opener_(DesktopOpener()), clipboard_(std::make_shared<Clipboard>()), openings_(std::make_unique<QObject>())
{
}

// Every pending opening is ended before the members go; deleting an opening also deletes what its
// opener made as its children.
Application::~Application() { EndOpenings(); }

// An empty opener makes Open answer NoHandler.
void Application::setOpener(Opener opener) { opener_ = std::move(opener); }

// Nothing to bind: always succeeds.
Result Application::Bind() { return Result::Ok(); }

Result Application::NewWorkbook(const QString& templatePath, std::shared_ptr<Workbook>& out)
{
    return Loading(templatePath, [&] {
        auto model = std::make_unique<WorkbookModel>();
        // Each model gets a fresh id and the application's shared clipboard, so Insert can tell a
        // paste copied from another book. out is set only on success.
        model->id = nextId_++;
        model->clipboard = clipboard_;
        if (auto r = model->Load(templatePath); !r) return r;
        auto made = std::shared_ptr<Workbook>(new Workbook(std::move(model)));
        out = std::move(made);
        return Result::Ok();
    });
}

// Replaces the shared clipboard with a default one, dropping the copied cells for every workbook
// of this application.
void Application::EndCopy() { *clipboard_ = Clipboard(); }

void Application::Open(const QString& path, QObject* receiver, Answer answer)
{
    // Each opening is a child of openings_, which lets EndOpenings end all pending openings at
    // once.
    auto* opening = new QObject(openings_.get());
    QObject* root = openings_.get();
    // The flag is shared by every copy of the wrapper, so only the first call counts, even if an
    // opener copies its answer.
    auto answered = std::make_shared<bool>(false);
    Answer once = [root, alive = QPointer<QObject>(opening), to = QPointer<QObject>(receiver),
                   hasReceiver = receiver != nullptr, answered, answer = std::move(answer)](const Opening& o) {
        // Calls after the first answer, or after the opening has ended, are ignored.
        if (*answered || !alive)
            return;
        *answered = true;
        // Told from the event loop, never from inside the opener: the answer may show a
        // modal message, and the opener's own code must not lie under it.
        QMetaObject::invokeMethod(
            root,
            [alive, to, hasReceiver, answer, o] {
                // EndOpenings, or the application's destruction, may delete the opening before
                // this queued call runs.
                if (!alive)
                    return;  // ended meanwhile
                // Deleting the opening also deletes the opener's objects made as its children,
                // such as a DesktopOpening and the query it may still have running.
                delete alive.data();
                // Without a receiver, the answer is always given; with one, it is given only while
                // the receiver still exists.
                if (!hasReceiver || to)
                    answer(o);
            },
            Qt::QueuedConnection);
    };
    if (!opener_) {
        // Even this goes through the wrapper, so it arrives from the event loop like any other
        // answer.
        once({Opening::NoHandler, QString()});
        return;
    }
    opener_(path, opening, std::move(once));
}

void Application::EndOpenings()
{
    // The list is copied before deletion, because deleting a child changes the parent's own list.
    // Once an opening is deleted, its queued answer finds it gone and does nothing.
    const QObjectList openings = openings_->children();
    qDeleteAll(openings);
}

}  // namespace kord4::workbook

// Inside the workbook layer: the in-memory model of a workbook made from a template
// and the helpers its package code and its operations share. Not part of the
// layer's interface (that is workbook.h).
#pragma once

#include "workbook.h"

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kord4::workbook {

namespace detail {

using Attrs = std::vector<std::pair<std::string, std::string>>;

struct CellData {
    int style = -1;     // the s attribute; -1 when the cell has none (style 0)
    std::string type;   // the t attribute as written; "" for a number or a blank cell
    std::string inner;  // the cell's children as written (<f>, <v>, <is>, ...)
    Attrs extra;        // any further attributes (cm, vm, ph)
};

struct RowData {
    Attrs attrs;  // every attribute but r and spans (ht, customHeight, s, ...)
    std::map<int, CellData> cells;
};

struct PlacedCell {
    int row;
    int column;
    CellData data;
};

constexpr unsigned ParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

// The first child element with that local name (the package may use a prefix).
pugi::xml_node Child(const pugi::xml_node& node, std::string_view local);
// The text of a shared string item or inline string.
std::string RichText(const pugi::xml_node& node);
// Undoes the _xHHHH_ escapes of stored texts.
std::string DecodeText(std::string_view s);
bool ParseInt(std::string_view s, int& out);
bool ParseCell(std::string_view s, CellRef& out);
std::string ColumnName(int column);
std::string CellName(int row, int column);
std::string AreaName(const Area& a);

}  // namespace detail

using detail::Attrs;
using detail::CellData;
using detail::PlacedCell;
using detail::RowData;

struct Clipboard {
    bool pending = false;
    int book = 0;
    int rows = 0;
    int columns = 0;
    std::vector<PlacedCell> cells;  // row and column as offsets from the top-left corner
    std::vector<Area> merges;       // offsets as well
};

struct SheetModel {
    QString name;
    std::string part;
    int index = 0;  // position among the workbook's sheets (localSheetId)
    pugi::xml_document doc;
    std::string ns;  // "" or the element prefix with its colon
    std::map<int, RowData> rows;
    std::vector<Area> merges;
    struct ColumnStyle {
        int min, max, style;
    };
    std::vector<ColumnStyle> columnStyles;
};

struct WorkbookModel {
    int id = 0;
    QString templatePath;
    std::shared_ptr<Clipboard> clipboard;

    std::vector<std::string> order;  // package entries in the template's order
    std::map<std::string, std::string> parts;

    std::string workbookPart, workbookDir, relsPart;
    pugi::xml_document workbookDoc, workbookRels, contentTypes;

    std::string sstPart, sstNs;
    pugi::xml_document sst;
    std::vector<std::string> texts;
    std::unordered_map<std::string, int> textIndex;

    std::string stylesPart, stylesNs;
    pugi::xml_document styles;
    bool stylesChanged = false;
    std::map<int, int> boldOf;

    std::vector<std::unique_ptr<Worksheet>> sheets;

    Result Load(const QString& path);
    Result OpenSheet(const QString& name, Worksheet*& out);
    int AddText(const std::string& text);
    Result BoldStyle(int style, int& out);
    void AdjustNames(const SheetModel& sheet, const std::function<bool(Area&)>& adjust);
    Result Save(const QString& path);
};

}  // namespace kord4::workbook

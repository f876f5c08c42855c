/*
 * Extends a table widget into a grid whose first rows and columns are headings by their position,
 * and in which every cell always holds an item: new, reset or emptied cells get one at once. A
 * private delegate paints each cell from cellLook and makes the editor that editorFor, or the spec
 * openEditor left in pendingSpec_, asks for. An entry ends only through finishEdit or listChosen,
 * which run the page's validation, write the text and emit cellEdited and editorClosed. Merged
 * areas live in merges_ as (column, row, width, height) rectangles; applyMerges rebuilds Qt's
 * spans from them after every change. Paste and clear go cell by cell through applyBlockValue with
 * drawing suspended, and emit cellsChanged once.
 */
#include "grid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kord4 {

namespace {

// The grid's own cell data, beside Qt's roles for colours, font, hint and alignment.
enum Role {
    // The roles below follow one another from this value, each taking the next number, all above
    // Qt::UserRole so none meets Qt's predefined roles.
    CheckRole = Qt::UserRole + 0x4b00,  // bool; no value: no box
    CheckEnabledRole,                   // bool; no value: enabled
    ImageRole,                          // QIcon
    BordersRole,                        // int (Qt::Edges)
};

// Room around a cell's text, as the string grids the tables come from leave it.
constexpr int TextMargin = Grid::TextMargin;

// The C format for a long double, or nothing when the format is not one float
// conversion with literal text around it.
std::optional<std::string> LongDoubleFormat(const QString& format)
{
    const std::string s = format.toStdString();
    std::string out;
    int conversions = 0;
    // Literal text is copied as it is and "%%" is kept; each conversion keeps its flags, width and
    // precision and gets the L length modifier before its letter, so "%8.3f V" becomes "%8.3Lf V".
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '%') {
            out += "%%";
            ++i;
            continue;
        }
        size_t j = i + 1;
        // strchr also finds the terminating null, so the extra test keeps a zero byte from being
        // taken for a flag; the same holds for the letter test below.
        while (j < s.size() && std::strchr("-+ #0", s[j]) != nullptr && s[j] != '\0')
            ++j;
        // Widths and precisions of up to three digits: a cell holds no more.
        auto digits = [&] {
            size_t n = 0;
            // Counting stops at four digits, enough for digits() > 3 to reject the format:
            // "%1234f" reads four and gives nothing.
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && n < 4) {
                ++j;
                ++n;
            }
            return n;
        };
        if (digits() > 3)
            return std::nullopt;
        if (j < s.size() && s[j] == '.') {
            ++j;
            if (digits() > 3)
                return std::nullopt;
        }
        // A conversion whose letter is not a float one ("%d", "%s"), or a "%" at the very end,
        // makes the whole format unusable.
        if (j >= s.size() || std::strchr("fFeEgG", s[j]) == nullptr || s[j] == '\0')
            return std::nullopt;
        out += s.substr(i, j - i);
        out += 'L';
        out += s[j];
        i = j;
        ++conversions;
    }
    // Zero conversions ("abc") or two ("%f %f") are refused, because formatFloat hands snprintf
    // exactly one value.
    if (conversions != 1)
        return std::nullopt;
    return out;
}

// Number accepts a sign, digits, a point or comma and an exponent, every part optional, so partial
// entries such as "-" or "1e" pass while being typed. Digits takes only 0–9, and the other kinds
// get no validator. The parent owns the validator it makes.
QValidator* ValidatorFor(Grid::Editor kind, QObject* parent)
{
    switch (kind) {
    case Grid::Editor::Number:
        return new QRegularExpressionValidator(
            QRegularExpression(R"([+-]?[0-9]*[.,]?[0-9]*(?:[eE][+-]?[0-9]*)?)"), parent);
    case Grid::Editor::Digits:
        return new QRegularExpressionValidator(QRegularExpression("[0-9]*"), parent);
    default:
        return nullptr;
    }
}

}  // namespace

// Paints every cell as the grid's look says and makes the editors the page chose.
// Qt's own editing machinery (edit triggers, commit on focus loss) is bypassed: the
// grid decides how an entry ends.
class GridDelegate : public QStyledItemDelegate {
public:
    // The grid is the delegate's parent, so the grid deletes it.
    explicit GridDelegate(Grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Called from the grid's destructor; after it, paint, createEditor and eventFilter return at
    // once.
    void detach() { grid_ = nullptr; }

    // The layers go in this order: fill, raised heading frame, image, check box, text, the page's
    // borders, then the selection outline and focus frame on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        if (grid_ == nullptr)
            return;
        const int row = index.row(), col = index.column();
        const Grid::CellLook look = grid_->cellLook(row, col);
        const bool fixed = grid_->isFixed(row, col);
        const QRect rect = option.rect;
        const QWidget* widget = option.widget;
        // Without a widget in the option, the application's style draws the check box.
        QStyle* style = widget ? widget->style() : QApplication::style();

        // The clip keeps long text and lines inside the cell; restore() undoes the clip, pen and
        // font for the next cell.
        painter->save();
        painter->setClipRect(rect);
        painter->fillRect(rect, look.background);
        if (fixed) {
            // Headings stand out as raised, as the fixed cells of a string grid do.
            painter->setPen(option.palette.color(QPalette::Light));
            painter->drawLine(rect.topLeft(), rect.topRight());
            painter->drawLine(rect.topLeft(), rect.bottomLeft());
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->drawLine(rect.bottomLeft(), rect.bottomRight());
            painter->drawLine(rect.topRight(), rect.bottomRight());
        }

        // Decorations (image, check box) lead; alone in a cell they are centred.
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant image = index.data(ImageRole);
        const QVariant check = index.data(CheckRole);
        QStyleOptionButton box;
        QSize boxSize;
        // The box's size comes from the style only when the cell has a box; otherwise it stays an
        // invalid size and adds no width.
        if (check.isValid())
            boxSize = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget).size();
        QSize imageSize;
        QIcon icon;
        if (image.isValid()) {
            icon = image.value<QIcon>();
            // The image is at most 16 px square, two pixels less than the row's height and at
            // least 1: a 20-px row gives 16, a 10-px row gives 8.
            const int side = std::max(1, std::min(16, rect.height() - 2));
            imageSize = icon.actualSize(QSize(side, side));
        }
        // With both a 13-px box and a 16-px image, decoWidth = 13 + 16 + 2 = 31, and an empty cell
        // starts drawing at its centre minus 15 plus 1.
        const int spacing = (boxSize.isValid() && imageSize.isValid()) ? 2 : 0;
        const int decoWidth = (boxSize.isValid() ? boxSize.width() : 0) +
                              (imageSize.isValid() ? imageSize.width() : 0) + spacing;
        int x = text.isEmpty() ? rect.center().x() - decoWidth / 2 + 1 : rect.left() + TextMargin;
        QRect textRect = rect.adjusted(TextMargin, 0, -TextMargin, 0);
        if (imageSize.isValid()) {
            QRect r(QPoint(0, 0), imageSize);
            r.moveCenter(QPoint(0, rect.center().y()));
            r.moveLeft(x);
            icon.paint(painter, r);
            x += imageSize.width() + spacing;
        }
        if (boxSize.isValid()) {
            box.rect = QRect(QPoint(0, 0), boxSize);
            box.rect.moveCenter(QPoint(0, rect.center().y()));
            box.rect.moveLeft(x);
            // A box starts enabled and is greyed only when the cell holds an explicit false in
            // CheckEnabledRole.
            box.state = QStyle::State_Enabled | (check.toBool() ? QStyle::State_On : QStyle::State_Off);
            const QVariant enabled = index.data(CheckEnabledRole);
            box.palette = option.palette;
            if (enabled.isValid() && !enabled.toBool()) {
                box.state &= ~QStyle::State_Enabled;
                box.palette.setCurrentColorGroup(QPalette::Disabled);
            }
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
            x += boxSize.width();
        }
        // After decorations, the text starts one margin past them, not at the cell's own margin.
        if (decoWidth > 0 && !text.isEmpty())
            textRect.setLeft(x + TextMargin);

        if (!text.isEmpty()) {
            painter->setFont(look.font);
            painter->setPen(look.text);
            // Only heading rows are broken into lines by shownLines; data cells show their text as
            // one line.
            const QString shown = row < grid_->fixedRows() ? grid_->shownLines(row, col).join('\n') : text;
            // The alignment may come from the page's getAlignment rather than from the item.
            painter->drawText(textRect, static_cast<int>(grid_->cellAlignment(row, col)), shown);
        }

        // The page's borders are drawn in the window text colour, over the text and over the
        // heading frame.
        const Qt::Edges edges = grid_->cellBorders(row, col);
        if (edges) {
            painter->setPen(option.palette.color(QPalette::WindowText));
            if (edges & Qt::TopEdge)
                painter->drawLine(rect.topLeft(), rect.topRight());
            if (edges & Qt::BottomEdge)
                painter->drawLine(rect.bottomLeft(), rect.bottomRight());
            if (edges & Qt::LeftEdge)
                painter->drawLine(rect.topLeft(), rect.bottomLeft());
            if (edges & Qt::RightEdge)
                painter->drawLine(rect.topRight(), rect.bottomRight());
        }

        // The page's colours carry meaning, so Qt's selection fill is not used: the
        // current cell gets a focus frame, a selected block an outline.
        if (!fixed && (option.state & QStyle::State_Selected))
            paintSelectionOutline(painter, option, index);
        if (!fixed && (option.state & QStyle::State_HasFocus)) {
            // A dotted frame, no fill (a style's focus frame may tint the cell).
            QPen dots(look.text, 1, Qt::DotLine);
            painter->setPen(dots);
            painter->setBrush(Qt::NoBrush);
            // The frame is inset from the cell's edges, so the selection outline and the
            // neighbours' lines do not cover it.
            painter->drawRect(rect.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }

    // The spec comes from openEditor through pendingSpec_ when set, and is cleared at once so no
    // later editor reuses it. The editor is recorded in edit_, which is how finishEdit, listChosen
    // and the event filter know it is the grid's.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        if (grid_ == nullptr)
            return nullptr;
        const int row = index.row(), col = index.column();
        const Grid::EditorSpec cellEditor =
            grid_->pendingSpec_ ? *grid_->pendingSpec_ : grid_->editorFor(row, col);
        grid_->pendingSpec_.reset();
        const Grid::CellLook look = grid_->cellLook(row, col);
        const QString text = index.data(Qt::DisplayRole).toString();
        QWidget* editor = nullptr;
        int startIndex = -1;
        if (cellEditor.kind == Grid::Editor::List) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            combo->addItems(cellEditor.items);
            // indexOf gives -1 when the cell's text is not among the entries, so the list opens
            // with nothing chosen. startIndex keeps this, so that taking the entry already shown
            // is no choice in listChosen.
            startIndex = static_cast<int>(cellEditor.items.indexOf(text));
            combo->setCurrentIndex(startIndex);
            Grid* grid = grid_;
            // activated comes from the operator's choices, not from setCurrentIndex; the grid is
            // the connection's context, so the connection ends with the grid.
            QObject::connect(combo, &QComboBox::activated, grid,
                             [grid, combo](int i) { grid->listChosen(combo, i); });
            editor = combo;
        } else if (cellEditor.kind != Grid::Editor::None) {
            auto* edit = new QLineEdit(parent);
            // The validator is a child of the line edit and goes with it.
            if (QValidator* v = ValidatorFor(cellEditor.kind, edit))
                edit->setValidator(v);
            edit->setFrame(false);
            edit->setAlignment(grid_->cellAlignment(row, col) & Qt::AlignHorizontal_Mask);
            edit->setText(text);
            editor = edit;
        }
        // With nothing to edit, Qt opens no editor, and openEditor then finds isEditing false.
        if (editor == nullptr)
            return nullptr;
        editor->setFont(look.font);
        // The editor paints its own background, so the cell drawn beneath does not show through.
        editor->setAutoFillBackground(true);
        grid_->edit_.editor = editor;
        grid_->edit_.index = index;
        grid_->edit_.cellEditor = cellEditor;
        grid_->edit_.startIndex = startIndex;
        return editor;
    }

    // The editor took the cell's text when it was made; later changes of the cell's
    // data (a colour set by the page, say) must not overwrite what is being typed.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // The grid writes the cell itself, after the page's validation.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

    // No toggling of Qt's check states or other editing on clicks.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex&) override
    {
        // Returning false keeps Qt from toggling check states or starting edits; clicks reach the
        // page as cellClick from the grid's mouse handlers.
        return false;
    }

protected:
    // Qt installs the delegate as the editor's event filter. This override never calls the base
    // one, so Qt's own commit on Enter, Tab or focus loss never runs; everything below goes to the
    // grid's finishEdit or listChosen.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(watched);
        // Events of any widget other than the grid's current editor pass untouched.
        if (grid_ == nullptr || editor == nullptr || editor != grid_->edit_.editor)
            return false;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool list = qobject_cast<QComboBox*>(editor) != nullptr;
            switch (key->key()) {
            case Qt::Key_Escape:
                grid_->finishEdit(Grid::EndEdit::Cancel);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            // Tab and Backtab end the entry like Enter and are eaten, so they do not move the
            // current cell.
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                if (list) {
                    // A closed list takes Enter as the choice of the shown entry.
                    auto* combo = static_cast<QComboBox*>(editor);
                    grid_->listChosen(combo, combo->currentIndex());
                } else {
                    // A value the page refuses keeps the editor open with its text selected,
                    // instead of closing.
                    grid_->finishEdit(Grid::EndEdit::CommitKeepOnRefuse);
                }
                return true;
            default:
                if (list) {
                    // A closed list makes no choice by itself (Qt's would take the
                    // next entry on an arrow key or a typed letter): any other key
                    // drops it down, where the keys choose and Enter takes.
                    if (key->modifiers() & Qt::ControlModifier)
                        return false;
                    static_cast<QComboBox*>(editor)->showPopup();
                    return true;
                }
                // Returning true swallows a key that would make the text invalid.
                return refusesKey(static_cast<QLineEdit*>(editor), key);
            }
        }
        if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(editor) != nullptr)
            return true;  // the wheel over a list would choose an entry
        if (event->type() == QEvent::FocusOut) {
            // A list's own drop-down takes the focus while open; that is no leaving.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)
                return false;
            // Focus that moved to the editor itself or to one of its children is no leaving.
            for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
                if (w == editor)
                    return false;
            if (QWidget* popup = QApplication::activePopupWidget(); popup && editor->isAncestorOf(popup))
                return false;
            // A list that loses focus without a choice is cancelled; a line edit commits, and a
            // refused value then closes the editor without writing the cell.
            grid_->finishEdit(qobject_cast<QComboBox*>(editor) ? Grid::EndEdit::Cancel
                                                               : Grid::EndEdit::Commit);
        }
        // The editor still gets every event, focus loss included, for its own handling.
        return false;
    }

private:
    // Number and digit editors filter each key, as the string grids' editors do:
    // the validator alone lets anything through while the text it starts from (the
    // cell's old text) is no number.
    static bool refusesKey(QLineEdit* line, QKeyEvent* key)
    {
        // The text the key would make is built by replacing the selection, or inserting at the
        // cursor, with the typed text. For "12" with the cursor at the end, "a" gives "12a", which
        // the number pattern refuses, so the key is dropped; "-" typed at the start gives "-12",
        // which passes.
        const QValidator* v = line->validator();
        const QString typed = key->text();
        // Editors without a validator, keys with no printable text and Ctrl or Alt combinations
        // are never refused.
        if (v == nullptr || typed.isEmpty() || !typed.at(0).isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        QString t = line->text();
        const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        t.replace(start, static_cast<int>(line->selectedText().size()), typed);
        int pos = start + static_cast<int>(typed.size());
        // Only Invalid refuses; Intermediate texts such as "-" or "1e" may still be typed.
        return v->validate(t, pos) == QValidator::Invalid;
    }

    // An edge is drawn only where the neighbour across it is not selected, so a block gets one
    // frame around its outside. A neighbour beyond the table gives an invalid index and counts as
    // unselected.
    void paintSelectionOutline(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
    {
        const QItemSelectionModel* sel = grid_->selectionModel();
        if (sel == nullptr)
            return;
        auto selected = [&](int r, int c) {
            const QModelIndex i = index.model()->index(r, c);
            return i.isValid() && sel->isSelected(i);
        };
        const int row = index.row(), col = index.column();
        const QRect r = option.rect;
        // The active colour group keeps the outline the same colour when the window is inactive.
        QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        // The frame is moved one pixel in at the top and left so the 2-px pen stays inside the
        // cell.
        const QRect in = r.adjusted(1, 1, 0, 0);
        if (!selected(row - 1, col))
            painter->drawLine(in.topLeft(), in.topRight());
        if (!selected(row + 1, col))
            painter->drawLine(in.bottomLeft(), in.bottomRight());
        if (!selected(row, col - 1))
            painter->drawLine(in.topLeft(), in.bottomLeft());
        if (!selected(row, col + 1))
            painter->drawLine(in.topRight(), in.bottomRight());
    }

    // Null after detach.
    Grid* grid_;
};

// ---- construction and items ---------------------------------------------------------

Grid::Grid(int rows, int cols, QWidget* parent) : QTableWidget(rows, cols, parent)
{
    // The delegate is a child of the grid.
    delegate_ = new GridDelegate(this);
    setItemDelegate(delegate_);
    // Qt never opens editors by itself; openEditor opens them explicitly with AllEditTriggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection is a single block, so selectionText can take its bounding rectangle.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    // The fixed rows and columns are the headings; tables set narrow columns (14 px).
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A minimum of 1 px lets the tables set their narrow columns.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);

    QAbstractItemModel* m = model();
    // Merges are shifted first so spans follow their cells, then the new cells get items, then
    // every cell's flags are reapplied, since inserted lines move which cells are headings.
    connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        shiftMerges(Qt::Vertical, first, last - first + 1);
        fillMissingItems(first, last, 0, columnCount() - 1);
        applyAllFlags();
    });
    connect(m, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex&, int first, int last) {
        shiftMerges(Qt::Horizontal, first, last - first + 1);
        fillMissingItems(0, rowCount() - 1, first, last);
        applyAllFlags();
    });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        shiftMerges(Qt::Vertical, first, -(last - first + 1));
        applyAllFlags();
    });
    connect(m, &QAbstractItemModel::columnsRemoved, this, [this](const QModelIndex&, int first, int last) {
        shiftMerges(Qt::Horizontal, first, -(last - first + 1));
        applyAllFlags();
    });
    // clear(), clearContents(), takeItem() and setItem(r, c, nullptr) leave cells
    // without items; they get fresh ones at once.
    connect(m, &QAbstractItemModel::modelReset, this, &Grid::fillAllItems);
    // The setItem inside fillMissingItems reports another change, but that cell then holds an
    // item, so it ends there.
    connect(m, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br) {
                fillMissingItems(tl.row(), br.row(), tl.column(), br.column());
            });
    // The cells made with the table get items now; later ones come through the connections above.
    fillAllItems();
}

Grid::~Grid()
{
    // The model and the editor (a child of the viewport) outlive this body; what
    // they do while the base classes tear down must not reach the grid's rules.
    disconnect(model(), nullptr, this, nullptr);
    delegate_->detach();
    if (edit_.editor)
        edit_.editor->removeEventFilter(delegate_);
}

void Grid::fillAllItems() { fillMissingItems(0, rowCount() - 1, 0, columnCount() - 1); }

// The range is clamped to the table, so callers may pass -1 ends: an empty table gives rowCount()
// - 1 = -1 and no loop turn.
void Grid::fillMissingItems(int firstRow, int lastRow, int firstCol, int lastCol)
{
    firstRow = std::max(firstRow, 0);
    firstCol = std::max(firstCol, 0);
    lastRow = std::min(lastRow, rowCount() - 1);
    lastCol = std::min(lastCol, columnCount() - 1);
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstCol; c <= lastCol; ++c)
            if (item(r, c) == nullptr) {
                setItem(r, c, new QTableWidgetItem);
                applyFlags(r, c);
            }
}

// Whether a cell is a heading goes by its place, so the flags follow every move.
void Grid::applyAllFlags()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            applyFlags(r, c);
}

// Heading cells are enabled only, so they can be neither selected nor edited; data cells are
// selectable and editable.
void Grid::applyFlags(int row, int col)
{
    if (QTableWidgetItem* i = item(row, col))
        i->setFlags(isFixed(row, col) ? Qt::ItemIsEnabled
                                      : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
}

// Out-of-range coordinates give null, so every setter going through cell() ignores cells past the
// table.
QTableWidgetItem* Grid::cell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return nullptr;
    return item(row, col);
}

void Grid::setCellData(int row, int col, int role, const QVariant& value)
{
    if (QTableWidgetItem* i = cell(row, col))
        i->setData(role, value);
}

// ---- text -------------------------------------------------------------------------------

namespace {

// Where a heading may be broken: after a blank, a comma, a hyphen or a slash.
bool BreaksAfter(QChar c) { return c == ' ' || c == ',' || c == '-' || c == '/'; }

// A line's width as drawn (a glyph may reach past its advance).
int LineWidth(const QFontMetrics& fm, const QString& line)
{
    // Flags 0 and a large rectangle measure the inked width of one line, not just its advance.
    return fm.boundingRect(QRect(0, 0, 10000, 10000), 0, line).width();
}

// The text from `from` to `to` as a line shows it: no blank at its ends.
QString LineOf(const QString& text, qsizetype from, qsizetype to)
{
    return text.mid(from, to - from).trimmed();
}

}  // namespace

// Only heading rows are broken. The width is that of every column the cell spans, less both
// margins. Each pass ends when the rest fits; otherwise it takes the longest prefix ending at a
// break that fits. If "Upper " fits but "Upper limit, " does not, the first line is "Upper" and
// the rest is tried again.
QStringList Grid::shownLines(int row, int col) const
{
    const QString whole = text(row, col);
    if (row >= fixedRows_ || whole.isEmpty())
        return {whole};
    int width = 0;
    for (int c = col; c < col + std::max(1, columnSpan(row, col)) && c < columnCount(); ++c)
        width += columnWidth(c);
    width -= 2 * TextMargin;
    const QFontMetrics fm(cellLook(row, col).font);
    QStringList lines;
    qsizetype start = 0;
    while (start < whole.size()) {
        const QString rest = LineOf(whole, start, whole.size());
        if (LineWidth(fm, rest) <= width)
            break;
        // The longest first line that fits; without one, the shortest there is.
        qsizetype cut = -1;
        // A break character at the very end is no cut, since it would leave an empty rest.
        for (qsizetype i = start; i + 1 < whole.size(); ++i) {
            if (!BreaksAfter(whole[i]))
                continue;
            // The first break is taken even when too wide, giving the shortest line there is;
            // prefixes only grow, so the first one that no longer fits ends the search.
            if (cut < 0 || LineWidth(fm, LineOf(whole, start, i + 1)) <= width)
                cut = i + 1;
            else
                break;
        }
        // Without any break point the rest stays one line, cut off by the cell's clip.
        if (cut < 0)
            break;
        lines << LineOf(whole, start, cut);
        start = cut;
    }
    if (start < whole.size())
        lines << LineOf(whole, start, whole.size());
    return lines;
}

// The narrowest width that shows the text on at most two lines: for each break point, the wider of
// the two halves, and the smallest of those; text with no break point needs its whole width.
int Grid::twoLineWidth(const QString& text, const QFontMetrics& metrics)
{
    int narrowest = LineWidth(metrics, text);
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (BreaksAfter(text[i]))
            narrowest = std::min(narrowest, std::max(LineWidth(metrics, LineOf(text, 0, i + 1)),
                                                     LineWidth(metrics, LineOf(text, i + 1, text.size()))));
    return narrowest;
}

QString Grid::text(int row, int col) const
{
    const QTableWidgetItem* i = cell(row, col);
    // Out-of-range cells read as empty text.
    return i ? i->text() : QString();
}

void Grid::setText(int row, int col, const QString& t)
{
    QTableWidgetItem* i = cell(row, col);
    if (i == nullptr)
        return;
    // While listChosen watches a cell, any write to it, even of the same text, marks it as written
    // by the page.
    if (row == watch_.row && col == watch_.col)
        watch_.touched = true;
    i->setText(t);
}

// A refused format leaves both stored formats as they were.
bool Grid::setFloatFormat(const QString& format)
{
    const std::optional<std::string> c = LongDoubleFormat(format);
    if (!c)
        return false;
    floatFormat_ = format;
    cFloatFormat_ = *c;
    return true;
}

QString Grid::formatFloat(long double value) const
{
    // The first call only measures; the second writes into a buffer of that length plus its null.
    // A negative length gives empty text.
    const int n = std::snprintf(nullptr, 0, cFloatFormat_.c_str(), value);
    if (n < 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), cFloatFormat_.c_str(), value);
    // The length n leaves out the terminating null.
    QString s = QString::fromUtf8(buffer.data(), n);
    // The tables show "." whatever locale the process runs in.
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && std::strcmp(point, ".") != 0 && *point != '\0')
        s.replace(QString::fromLocal8Bit(point), ".");
    return s;
}

// ---- fixed rows and columns -----------------------------------------------------------

void Grid::setFixedRows(int n)
{
    // A negative count means none. Flags are reapplied because being a heading goes by position,
    // and the view repaints the changed headings.
    fixedRows_ = std::max(n, 0);
    applyAllFlags();
    viewport()->update();
}

void Grid::setFixedCols(int n)
{
    fixedCols_ = std::max(n, 0);
    applyAllFlags();
    viewport()->update();
}

// ---- merged cells -------------------------------------------------------------------------

void Grid::mergeCells(int row, int col, int rowSpan, int colSpan)
{
    // Spans reaching past the table are cut at its edge.
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount() || rowSpan < 1 || colSpan < 1)
        return;
    const QRect area(col, row, std::min(colSpan, columnCount() - col), std::min(rowSpan, rowCount() - row));
    // Every merge touching the new area goes; an area of 1 × 1 is then not added, so mergeCells(r,
    // c, 1, 1) just undoes whatever merge covered that cell.
    merges_.removeIf([&](const QRect& m) { return m.intersects(area); });
    if (area.width() > 1 || area.height() > 1)
        merges_.append(area);
    applyMerges();
}

void Grid::unmergeRow(int row)
{
    // Only merges whose top row is this row go; one starting above and reaching down through it
    // stays.
    if (merges_.removeIf([row](const QRect& m) { return m.top() == row; }) > 0)
        applyMerges();
}

// For texts "A", "A", "", "B", "B", "B" from column 0, the merges are columns 0–1 and 3–5. Empty
// cells and cells inside merges kept from other rows start no run and join none.
void Grid::mergeEqualNeighbours(int row, int fromCol)
{
    if (row < 0 || row >= rowCount())
        return;
    fromCol = std::max(fromCol, 0);
    // Merges of this row starting before fromCol stay and are skipped through free().
    merges_.removeIf([&](const QRect& m) { return m.top() == row && m.left() >= fromCol; });
    auto free = [&](int c) {
        return std::none_of(merges_.begin(), merges_.end(),
                            [&](const QRect& m) { return m.contains(c, row); });
    };
    int c = fromCol;
    while (c < columnCount()) {
        int end = c;
        const QString t = text(row, c);
        if (free(c) && !t.isEmpty())
            while (end + 1 < columnCount() && free(end + 1) && text(row, end + 1) == t)
                ++end;
        if (end > c)
            merges_.append(QRect(c, row, end - c + 1, 1));
        c = end + 1;
    }
    applyMerges();
}

// The first merge holding the cell gives its top-left; a cell in no merge is its own origin.
// Points are (column, row).
QPoint Grid::mergeOrigin(int row, int col) const
{
    for (const QRect& m : merges_)
        if (m.contains(col, row))
            return m.topLeft();
    return QPoint(col, row);
}

// True for every cell of a merge but its top-left one.
bool Grid::isCovered(int row, int col) const { return mergeOrigin(row, col) != QPoint(col, row); }

void Grid::applyMerges()
{
    // Qt's spans are rebuilt wholly from merges_, which is the only record of the merges.
    clearSpans();
    for (const QRect& m : merges_)
        setSpan(m.top(), m.left(), m.height(), m.width());
}

// A positive count inserts lines at first, a negative one removes them. A merge over rows 2–4 with
// two rows inserted at 3 grows to rows 2–6; inserted at 2, it moves to rows 4–6. Removing row 3
// leaves rows 2–3; removing rows 1–2 overlaps one row and moves its start to 1, leaving rows 1–2.
void Grid::shiftMerges(Qt::Orientation orientation, int first, int count)
{
    if (merges_.isEmpty())
        return;
    // Spans follow their cells: inserted lines inside a span widen it, removed
    // lines narrow it; a span left 1 × 1 is gone.
    QList<QRect> kept;
    for (QRect m : merges_) {
        int start = orientation == Qt::Vertical ? m.top() : m.left();
        int size = orientation == Qt::Vertical ? m.height() : m.width();
        int end = start + size;  // exclusive
        if (count > 0) {
            if (start >= first)
                start += count;
            else if (end > first)
                size += count;
            end = start + size;
        } else {
            const int rmEnd = first - count;  // exclusive
            const int overlap = std::max(0, std::min(end, rmEnd) - std::max(start, first));
            size -= overlap;
            if (start >= rmEnd)
                start += count;
            else if (start > first)
                start = first;
        }
        if (size <= 0)
            continue;
        if (orientation == Qt::Vertical) {
            m.moveTop(start);
            m.setHeight(size);
        } else {
            m.moveLeft(start);
            m.setWidth(size);
        }
        if (m.width() > 1 || m.height() > 1)
            kept.append(m);
    }
    merges_ = kept;
    applyMerges();
}

// ---- check boxes and images ---------------------------------------------------------------

bool Grid::hasCheckBox(int row, int col) const
{
    const QTableWidgetItem* i = cell(row, col);
    // A cell has a box whenever CheckRole holds a value, even false.
    return i != nullptr && i->data(CheckRole).isValid();
}

void Grid::addCheckBox(int row, int col, bool checked) { setCellData(row, col, CheckRole, checked); }

void Grid::removeCheckBox(int row, int col) { setCellData(row, col, CheckRole, QVariant()); }

bool Grid::isChecked(int row, int col) const
{
    const QTableWidgetItem* i = cell(row, col);
    return i != nullptr && i->data(CheckRole).toBool();
}

void Grid::setChecked(int row, int col, bool checked)
{
    // Changing the state never adds a box to a cell that has none.
    if (hasCheckBox(row, col))
        setCellData(row, col, CheckRole, checked);
}

void Grid::setCheckBoxEnabled(int row, int col, bool enabled)
{
    // Enabled is stored as no value, the default, so only disabled boxes carry data.
    setCellData(row, col, CheckEnabledRole, enabled ? QVariant() : QVariant(false));
}

bool Grid::isCheckBoxEnabled(int row, int col) const
{
    const QTableWidgetItem* i = cell(row, col);
    // A missing cell, and a cell with no stored value, count as enabled.
    return i == nullptr || i->data(CheckEnabledRole).toBool() || !i->data(CheckEnabledRole).isValid();
}

void Grid::setCellImage(int row, int col, const QIcon& image)
{
    // A null icon removes the image instead of storing an empty one.
    setCellData(row, col, ImageRole, image.isNull() ? QVariant() : QVariant::fromValue(image));
}

void Grid::clearCellImage(int row, int col) { setCellData(row, col, ImageRole, QVariant()); }

bool Grid::hasCellImage(int row, int col) const
{
    const QTableWidgetItem* i = cell(row, col);
    return i != nullptr && i->data(ImageRole).isValid();
}

QIcon Grid::rowMarkerImage()
{
    // Each call draws a fresh 10 × 10 transparent pixmap with a black antialiased triangle
    // pointing right.
    QPixmap pm(10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({{2, 1}, {8.5, 5}, {2, 9}}));
    return QIcon(pm);
}

// ---- look ----------------------------------------------------------------------------------

void Grid::setCellColor(int row, int col, const QColor& background)
{
    // An invalid colour removes the cell's own colour, so cellLook falls back to the palette.
    setCellData(row, col, Qt::BackgroundRole, background.isValid() ? QVariant(QBrush(background)) : QVariant());
}

void Grid::setCellTextColor(int row, int col, const QColor& t)
{
    setCellData(row, col, Qt::ForegroundRole, t.isValid() ? QVariant(QBrush(t)) : QVariant());
}

void Grid::setCellFont(int row, int col, const QFont& font) { setCellData(row, col, Qt::FontRole, font); }

void Grid::setCellHint(int row, int col, const QString& hint)
{
    // An empty hint removes the cell's hint.
    setCellData(row, col, Qt::ToolTipRole, hint.isEmpty() ? QVariant() : QVariant(hint));
}

void Grid::setCellAlignment(int row, int col, Qt::Alignment alignment)
{
    setCellData(row, col, Qt::TextAlignmentRole, static_cast<int>(alignment));
}

void Grid::setCellBorders(int row, int col, Qt::Edges edges)
{
    // No edges removes the data.
    setCellData(row, col, BordersRole, edges ? QVariant(static_cast<int>(edges)) : QVariant());
}

Qt::Edges Grid::cellBorders(int row, int col) const
{
    const QTableWidgetItem* i = cell(row, col);
    return i ? Qt::Edges(i->data(BordersRole).toInt()) : Qt::Edges();
}

// The look is layered: the palette colours for headings or data cells, then the item's own roles,
// then the page's getCellLook, which may change anything last. Painting and the editors both use
// it.
Grid::CellLook Grid::cellLook(int row, int col) const
{
    const bool fixed = isFixed(row, col);
    CellLook look;
    look.background = palette().color(fixed ? QPalette::Button : QPalette::Base);
    look.text = palette().color(fixed ? QPalette::ButtonText : QPalette::Text);
    look.font = font();
    if (const QTableWidgetItem* i = cell(row, col)) {
        if (const QVariant v = i->data(Qt::BackgroundRole); v.isValid())
            look.background = v.value<QBrush>().color();
        if (const QVariant v = i->data(Qt::ForegroundRole); v.isValid())
            look.text = v.value<QBrush>().color();
        if (const QVariant v = i->data(Qt::FontRole); v.isValid())
            look.font = v.value<QFont>();
    }
    if (getCellLook)
        getCellLook(row, col, look);
    return look;
}

// The colour includes whatever getCellLook sets.
QColor Grid::cellColor(int row, int col) const { return cellLook(row, col).background; }

QString Grid::cellHint(int row, int col) const
{
    // With getHint set, the item's own hint is never read, even when getHint returns empty text.
    if (getHint)
        return getHint(row, col);
    const QTableWidgetItem* i = cell(row, col);
    return i ? i->data(Qt::ToolTipRole).toString() : QString();
}

Qt::Alignment Grid::cellAlignment(int row, int col) const
{
    // With getAlignment set, the item's alignment is never read; without either, text is
    // left-aligned and centred vertically.
    if (getAlignment)
        return getAlignment(row, col);
    const QTableWidgetItem* i = cell(row, col);
    const QVariant v = i ? i->data(Qt::TextAlignmentRole) : QVariant();
    return v.isValid() ? Qt::Alignment(v.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
}

void Grid::setRowColor(int row, const QColor& background, int fromCol)
{
    // A negative fromCol starts at column 0.
    for (int c = std::max(fromCol, 0); c < columnCount(); ++c)
        setCellColor(row, c, background);
}

void Grid::setColumnFont(int col, const QFont& font, int fromRow)
{
    for (int r = std::max(fromRow, 0); r < rowCount(); ++r)
        setCellFont(r, col, font);
}

// ---- editors ---------------------------------------------------------------------------------

Grid::EditorSpec Grid::editorFor(int row, int col) const
{
    // Missing, heading and covered cells, and cells the page's canEditCell refuses, have nothing
    // to edit; without editorType every other cell gets plain text.
    if (cell(row, col) == nullptr || isFixed(row, col) || isCovered(row, col))
        return {};
    if (canEditCell && !canEditCell(row, col))
        return {};
    return editorType ? editorType(row, col) : EditorSpec{Editor::Text, {}};
}

// Both are needed: closeEditorWidget clears the editor before Qt leaves its editing state.
bool Grid::isEditing() const { return edit_.editor && state() == QAbstractItemView::EditingState; }

QPoint Grid::editorCell() const
{
    if (!isEditing() || !edit_.index.isValid())
        return QPoint(-1, -1);
    return QPoint(edit_.index.column(), edit_.index.row());
}

// Any cell of a merge opens the editor of its top-left cell. An editor already on that cell only
// gets the focus back.
bool Grid::openEditor(int row, int col)
{
    const QPoint origin = mergeOrigin(row, col);
    row = origin.y();
    col = origin.x();
    if (isEditing()) {
        if (editorCell() == QPoint(col, row)) {
            edit_.editor->setFocus();
            return true;
        }
        // The other cell's entry is committed; a refused value there closes its editor without
        // writing.
        finishEdit(EndEdit::Commit);
        if (isEditing())
            return false;  // the page's validation opened something else
    }
    const EditorSpec cellEditor = editorFor(row, col);
    if (cellEditor.kind == Editor::None)
        return false;
    QTableWidgetItem* i = item(row, col);
    // Qt's edit() opens nothing on an item without the editable flag, so one the page changed gets
    // it back.
    if (!(i->flags() & Qt::ItemIsEditable) || !(i->flags() & Qt::ItemIsEnabled))
        i->setFlags(i->flags() | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    setCurrentCell(row, col);
    // createEditor takes this spec instead of asking the page again, and clears it; the reset
    // below covers an edit() that made no editor.
    pendingSpec_ = cellEditor;
    const QModelIndex index = model()->index(row, col);
    // AllEditTriggers opens the editor although the constructor switched all edit triggers off.
    const bool opened = edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    pendingSpec_.reset();
    if (!opened || !isEditing())
        return false;
    // A list drops down at once, but only once shown.
    if (auto* combo = qobject_cast<QComboBox*>(edit_.editor.data()); combo && combo->isVisible())
        combo->showPopup();
    return true;
}

void Grid::closeEditor(bool commit) { finishEdit(commit ? EndEdit::Commit : EndEdit::Cancel); }

// edit_.editor is cleared first, so a focus loss or commit request fired while closing finds no
// editor of the grid's. The base closeEditor is called directly, bypassing the override below,
// which would start finishEdit again.
void Grid::closeEditorWidget()
{
    QWidget* editor = edit_.editor;
    edit_.editor = nullptr;
    if (editor == nullptr)
        return;
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->hidePopup();
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool Grid::finishEdit(EndEdit how)
{
    // finishing_ stops the re-entry that closing the editor causes, through focus loss or Qt's
    // close requests.
    if (finishing_ || !isEditing())
        return false;
    finishing_ = true;
    // The page's handlers may move rows; the cell is followed by its index.
    const QPersistentModelIndex at = edit_.index;
    const QString old = text(at.row(), at.column());
    bool taken = false;
    QString value;
    // A list's value is never taken here; its choices arrive through listChosen.
    if (qobject_cast<QComboBox*>(edit_.editor.data()) != nullptr)
        how = EndEdit::Cancel;  // a list ends here only without a choice (see listChosen)
    else if (auto* line = qobject_cast<QLineEdit*>(edit_.editor.data()))
        value = line->text();
    if (how != EndEdit::Cancel) {
        bool valid = true;
        // The page may change the value as well as refuse it.
        if (cellValidate)
            cellValidate(at.row(), at.column(), value, valid);
        // The page's handler may itself have closed the editor; then there is nothing left to keep
        // open.
        if (!valid && how == EndEdit::CommitKeepOnRefuse && isEditing()) {
            // The operator stays at the cell with his text, to correct it.
            if (auto* line = qobject_cast<QLineEdit*>(edit_.editor.data())) {
                line->selectAll();
                line->setFocus();
            }
            finishing_ = false;
            return false;
        }
        taken = valid;
    }
    // The editor is gone before the cell is written, and taken is true only when that write
    // happens.
    closeEditorWidget();
    if (taken)
        setText(at.row(), at.column(), value);
    finishing_ = false;
    // If the page removed the cell's row, no signal is sent.
    if (!at.isValid())
        return false;
    // cellEdited only for a changed text; editorClosed whenever the entry ended.
    if (taken && value != old)
        emit cellEdited(at.row(), at.column());
    emit editorClosed(at.row(), at.column());
    return taken;
}

// A choice is a valid index other than the entry shown at opening; choosing that one again only
// closes the list. While comboChange runs, watch_ notes whether the page writes the cell itself;
// if it does, the grid neither validates nor writes. cellEdited compares with the text before
// opening, so a write by the page counts as an edit.
void Grid::listChosen(QWidget* combo, int index)
{
    if (finishing_ || combo != edit_.editor || !isEditing())
        return;
    finishing_ = true;
    const QPersistentModelIndex at = edit_.index;
    const QString old = text(at.row(), at.column());
    const QStringList items = edit_.cellEditor.items;
    const bool choice = index >= 0 && index < items.size() && index != edit_.startIndex;
    // The list closes at once on a choice, before the page hears of it.
    closeEditorWidget();
    if (choice) {
        QString value = items[index];
        watch_ = {at.row(), at.column(), false};
        if (comboChange)
            comboChange(at.row(), at.column(), value, index);
        const bool pageWroteCell = watch_.touched;
        watch_ = {};
        if (!pageWroteCell && at.isValid()) {
            bool valid = true;
            if (cellValidate)
                cellValidate(at.row(), at.column(), value, valid);
            if (valid)
                setText(at.row(), at.column(), value);
        }
    }
    finishing_ = false;
    if (!at.isValid())
        return;
    if (text(at.row(), at.column()) != old)
        emit cellEdited(at.row(), at.column());
    emit editorClosed(at.row(), at.column());
}

void Grid::commitData(QWidget* editor)
{
    // Qt's commit requests for the grid's editor go through the page's validation like any other
    // commit.
    if (editor != nullptr && editor == edit_.editor)
        finishEdit(EndEdit::Commit);
}

void Grid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Qt's close requests for the grid's editor cancel the entry; other editors are left to Qt.
    if (editor != nullptr && editor == edit_.editor) {
        finishEdit(EndEdit::Cancel);
        return;
    }
    QTableWidget::closeEditor(editor, hint);
}

// ---- drawing suspended ---------------------------------------------------------------------

void Grid::beginUpdate()
{
    // Calls nest: drawing stops at the outermost begin and resumes, with one repaint, at its
    // matching end.
    if (updateDepth_++ == 0)
        setUpdatesEnabled(false);
}

void Grid::endUpdate()
{
    // An end without a begin is ignored.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

// ---- block changes ---------------------------------------------------------------------------

bool Grid::takesValue(const EditorSpec& cellEditor, QString& value) const
{
    // Whether a value pasted or cleared in block fits the cell's editor. Text takes anything. A
    // list takes a trimmed value only when block changes to lists are allowed and the value is one
    // of its entries, so clearing a list cell fails unless it has an empty entry. Numbers and
    // digits take anything not Invalid: "12a" fails in a Digits cell, while an empty value passes.
    switch (cellEditor.kind) {
    case Editor::None:
        return false;
    case Editor::Text:
        return true;
    case Editor::List:
        value = value.trimmed();
        return blockChangesToLists_ && cellEditor.items.contains(value);
    case Editor::Number:
    case Editor::Digits: {
        value = value.trimmed();
        // The stack object owns the validator, which goes when this case's block ends.
        QObject owner;
        QValidator* v = ValidatorFor(cellEditor.kind, &owner);
        int pos = 0;
        return v->validate(value, pos) != QValidator::Invalid;
    }
    }
    return false;
}

bool Grid::applyBlockValue(int row, int col, QString value)
{
    // Hidden rows and columns take nothing.
    if (cell(row, col) == nullptr || isRowHidden(row) || isColumnHidden(col))
        return false;
    const EditorSpec cellEditor = editorFor(row, col);
    if (!takesValue(cellEditor, value))
        return false;
    bool valid = true;
    if (cellValidate)
        cellValidate(row, col, value, valid);
    // An unchanged text counts as no change, so cellsChanged is sent only when some cell really
    // differs. No cellEdited is sent per cell.
    if (!valid || value == text(row, col))
        return false;
    setText(row, col, value);
    return true;
}

void Grid::pasteText(const QString& clip)
{
    // An open entry is committed first, so the paste sees its result.
    if (isEditing())
        closeEditor(true);
    QStringList lines = clip.split('\n');
    // Text copied from a table ends with a line break: no empty last line.
    if (lines.size() > 1 && lines.last().remove('\r').isEmpty())
        lines.removeLast();
    int top = currentRow(), left = currentColumn();
    if (top < 0 || left < 0) {
        // With no current cell the block goes to the first data cell.
        top = fixedRows_;
        left = fixedCols_;
    }
    bool changed = false;
    {
        GridUpdate suspended(this);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringList values = QString(lines[i]).remove('\r').split('\t');
            for (qsizetype j = 0; j < values.size(); ++j) {
                const int r = top + static_cast<int>(i), c = left + static_cast<int>(j);
                // Values reaching past the table are dropped because cell() gives null there;
                // covered cells are skipped, so a merge takes only the value that falls on its
                // top-left cell.
                if (!isCovered(r, c) && applyBlockValue(r, c, values[j]))
                    changed = true;
            }
        }
    }
    if (changed)
        emit cellsChanged();
}

void Grid::clearSelectedCells()
{
    if (isEditing())
        closeEditor(true);
    QList<QPoint> cells;
    for (const QModelIndex& i : selectedIndexes())
        if (!isCovered(i.row(), i.column()))
            cells.append(QPoint(i.column(), i.row()));
    // Cells are cleared row by row, left to right, so the page's validation sees them in reading
    // order.
    std::sort(cells.begin(), cells.end(), [](const QPoint& a, const QPoint& b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    bool changed = false;
    {
        GridUpdate suspended(this);
        for (const QPoint& p : cells)
            if (applyBlockValue(p.y(), p.x(), QString()))
                changed = true;
    }
    if (changed)
        emit cellsChanged();
}

QString Grid::selectionText() const
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return {};
    // The selection's bounding rectangle; with a single contiguous block that is the block itself.
    int top = rowCount(), left = columnCount(), bottom = -1, right = -1;
    for (const QModelIndex& i : selected) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
        left = std::min(left, i.column());
        right = std::max(right, i.column());
    }
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        if (isRowHidden(r))
            continue;
        QStringList values;
        for (int c = left; c <= right; ++c)
            if (!isColumnHidden(c))
                values << text(r, c);
        lines << values.join('\t');
    }
    // Hidden rows and columns are left out, and the last line has no break after it.
    return lines.join('\n');
}

// ---- operator's events ---------------------------------------------------------------------

void Grid::keyPressEvent(QKeyEvent* event)
{
    // Keys an open editor passes on (arrows, for one) move the cell as usual.
    if (state() != QAbstractItemView::EditingState) {
        // The keypad flag is ignored, so Enter on the keypad counts like Return.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        // These keys open no editor here: the page hears of them as a click on the current cell's
        // merge origin and decides.
        if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter ||
                                       key == Qt::Key_F2 || key == Qt::Key_Space)) {
            const QModelIndex current = currentIndex();
            if (current.isValid()) {
                const QPoint origin = mergeOrigin(current.row(), current.column());
                emit cellClick(origin.y(), origin.x());
            }
            event->accept();
            return;
        }
        // The platform's paste and copy shortcuts act on the clipboard text, tab-separated by
        // columns and line-separated by rows.
        if (event->matches(QKeySequence::Paste)) {
            pasteText(QApplication::clipboard()->text());
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            QApplication::clipboard()->setText(selectionText());
            event->accept();
            return;
        }
        if (mods == Qt::NoModifier && key == Qt::Key_Delete) {
            clearSelectedCells();
            event->accept();
            return;
        }
        // The menu key reports the current cell's origin with the global centre of that cell, as a
        // right press reports its point.
        if (key == Qt::Key_Menu) {
            const QModelIndex current = currentIndex();
            if (current.isValid()) {
                const QPoint origin = mergeOrigin(current.row(), current.column());
                const QRect r = visualRect(model()->index(origin.y(), origin.x()));
                emit cellRightClick(origin.y(), origin.x(), viewport()->mapToGlobal(r.center()));
            }
            event->accept();
            return;
        }
    }
    // Arrow keys and the others go to Qt, whose moves moveCursor keeps off the headings.
    QTableWidget::keyPressEvent(event);
}

void Grid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // pressed_ is cleared on every press and set only for a left press.
    pressed_ = QPersistentModelIndex();
    if (event->button() == Qt::RightButton) {
        // The selection stays where it is, so a menu can act on it.
        if (at.isValid())
            emit cellRightClick(at.row(), at.column(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mousePressEvent(event);
        return;
    }
    // The cell under a left press is kept, so release can tell a click from a drag to another
    // cell.
    pressed_ = at;
    if (at.isValid() && isFixed(at.row(), at.column())) {
        event->accept();  // headings neither select nor become current
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void Grid::mouseMoveEvent(QMouseEvent* event)
{
    // A drag that began on a heading selects nothing.
    if ((event->buttons() & Qt::LeftButton) && pressed_.isValid() && isFixed(pressed_.row(), pressed_.column())) {
        event->accept();
        return;
    }
    QTableWidget::mouseMoveEvent(event);
}

void Grid::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    const QPersistentModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton && pressed.isValid() && isFixed(pressed.row(), pressed.column()))
        event->accept();
    else
        QTableWidget::mouseReleaseEvent(event);
    // Sent after the base handler has moved the current cell, and only when press and release fall
    // on the same cell, heading cells included.
    if (event->button() == Qt::LeftButton && at.isValid() && pressed.isValid() && at == QModelIndex(pressed))
        emit cellClick(at.row(), at.column());
}

// The release that follows reports a second cellClick.
void Grid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a quick pair is a click like the first (a check box is
    // toggled twice), not Qt's double click.
    mousePressEvent(event);
}

void Grid::contextMenuEvent(QContextMenuEvent* event)
{
    // Right clicks are reported on the press and the menu key in keyPressEvent.
    event->accept();
}

bool Grid::viewportEvent(QEvent* event)
{
    // The hint comes from cellHint, so getHint applies; an empty one hides any shown tip, and the
    // cell's rectangle makes the tip vanish once the pointer leaves the cell.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        const QString hint = at.isValid() ? cellHint(at.row(), at.column()) : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport(), visualRect(at));
        // Qt's own tooltip from ToolTipRole never shows.
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

void Grid::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    // Sent after the base class has laid out the new size.
    emit resized();
}

// A move landing on a heading is pushed into the first data row or column: Up from the first data
// row comes back to it, and Ctrl+Home lands on (fixedRows_, fixedCols_). If that cell is hidden or
// outside the table, the cursor stays where it is.
QModelIndex Grid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableWidget::moveCursor(cursorAction, modifiers);
    if (!next.isValid() || !isFixed(next.row(), next.column()))
        return next;
    const QModelIndex clamped = model()->index(std::max(next.row(), fixedRows_), std::max(next.column(), fixedCols_));
    if (!clamped.isValid() || isRowHidden(clamped.row()) || isColumnHidden(clamped.column()))
        return currentIndex();
    return clamped;
}

void Grid::keyboardSearch(const QString&)
{
    // Typing does not jump between cells by their texts.
}

}  // namespace kord4

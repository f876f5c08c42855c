// The one grid of the program's tables (and of the library's ADC dialog).
//
// Stands in for the string grid the pages were designed around: a page never lets
// the grid edit on its own. The page decides per cell whether it may be edited and
// with which editor (text, number, digits, a drop-down list fixed to its items),
// opens the editor itself from its click handler, validates what was typed and is
// told of list choices. The grid reports the operator's edits only: a programmatic
// setText never looks like an operator's change (do not wire operator rules to
// QTableWidget::itemChanged, which fires for both).
//
// Cells are addressed (row, col), as QTableWidget does. Every cell always has an
// item (the grid adds them whenever rows or columns are added, and puts a fresh one
// back when an item is taken or the contents are cleared), so item(row, col) is
// never nil for a cell inside the grid.
//
// How an entry ends (the grid's rules, which the pages rely on):
// - Enter (or Tab) in a text, number or digits editor hands the text to cellValidate.
//   Taken: the editor closes, the cell shows the (possibly changed) text and
//   cellEdited is emitted when the text differs from the old one. Refused: the cell
//   keeps its old text and the editor stays open on the cell with the typed text
//   selected, so the operator corrects it or leaves with Escape.
// - Escape closes the editor; the cell keeps its old text.
// - Focus leaving the editor (a click elsewhere, another window) and closeEditor(true)
//   validate as Enter does, but a refused entry closes the editor, leaving the old
//   text: nothing may hold the operator once he has gone elsewhere.
// - A list editor ends with a choice: picking an entry other than the one the cell
//   showed closes the list, calls comboChange (the cell still holds its old text),
//   then, unless comboChange wrote the cell itself through setText, the text goes
//   through cellValidate and into the cell. Picking the entry the cell already shows,
//   Escape or leaving the list changes nothing.
// - Every end of an editor, taken or not, is followed by editorClosed.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <string>

namespace kord4 {

class GridDelegate;

class Grid : public QTableWidget {
    Q_OBJECT

public:
    enum class Editor {
        None,    // the cell opens nothing
        Text,    // plain text
        Number,  // digits, a sign, one decimal mark ("." or ","), an exponent
        Digits,  // digits only
        List,    // a drop-down list fixed to its items, dropped down at once
    };
    struct EditorSpec {
        Editor kind = Editor::None;
        QStringList items;  // the list's entries, for Editor::List
    };
    // What a cell is painted with: its own values over the grid's defaults (window
    // colours, headings in button colours), then the page's getCellLook hook.
    struct CellLook {
        QColor background;
        QColor text;
        QFont font;
    };

    Grid(int rows, int cols, QWidget* parent = nullptr);
    ~Grid() override;

    // ---- text -------------------------------------------------------------
    QString text(int row, int col) const;  // empty outside the grid
    // Programmatic; never reported as an operator's edit. Ignored outside the grid.
    // An editor open on the cell keeps what is being typed (its end decides).
    void setText(int row, int col, const QString& text);
    // The number format of float cells: C-style, one conversion of f, F, e, E, g or
    // G with optional flags, width and precision, and literal text around it
    // ("%.5f" by default). Applied to the long double itself, never through double.
    // Returns false and keeps the old format for anything else ("%d", "%s", two
    // conversions, "*" widths).
    bool setFloatFormat(const QString& format);
    QString floatFormat() const { return floatFormat_; }
    QString formatFloat(long double value) const;  // "." always, whatever the locale
    void setFloat(int row, int col, long double value) { setText(row, col, formatFloat(value)); }

    // ---- fixed rows and columns: drawn as headings, never selected or edited ----
    // Clicks on them are still reported (a header check box lives there); the
    // keyboard never moves the current cell into them. They scroll with the rest.
    void setFixedRows(int n);
    void setFixedCols(int n);
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    bool isFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }
    // The lines a cell's text is drawn in. A heading (a cell of a fixed row) wider
    // than its cell is broken after a blank, a comma, a hyphen or a slash, as few
    // times as the cell's width needs, so a narrow column still shows it whole;
    // any other text is one line.
    QStringList shownLines(int row, int col) const;
    // The width of the narrowest drawing of a heading in one or two lines (the
    // cell's margins not counted).
    static int twoLineWidth(const QString& text, const QFontMetrics& metrics);
    // The grid's margin left and right of a cell's text.
    static constexpr int TextMargin = 2;

    // ---- merged cells ---------------------------------------------------------
    // A merged cell shows the text of its first (top-left) cell; the cells under it
    // keep their own texts. Clicks, hints and the editor go to the first cell.
    // A new merge undoes the merges it overlaps; a 1 × 1 merge just undoes.
    void mergeCells(int row, int col, int rowSpan, int colSpan);
    // Undoes every merged cell that starts in the row.
    void unmergeRow(int row);
    // Adjacent cells of the row from fromCol on that hold the same non-empty text
    // become one cell (merges starting there are redone; empty cells stay single).
    void mergeEqualNeighbours(int row, int fromCol);
    // The first cell of the merged cell that covers (row, col), or (row, col) itself
    // (x = column, y = row).
    QPoint mergeOrigin(int row, int col) const;

    // ---- check boxes inside cells (drawn centred; the grid never toggles them) ----
    // A click on the cell is reported as any click; the page toggles the box.
    bool hasCheckBox(int row, int col) const;
    void addCheckBox(int row, int col, bool checked);  // an existing box takes the state
    void removeCheckBox(int row, int col);
    bool isChecked(int row, int col) const;  // false without a box
    void setChecked(int row, int col, bool checked);  // no effect without a box
    // A disabled box is drawn greyed (a locked field); boxes start enabled.
    void setCheckBoxEnabled(int row, int col, bool enabled);
    bool isCheckBoxEnabled(int row, int col) const;

    // ---- an image drawn in a cell (the current-row marker) ----
    void setCellImage(int row, int col, const QIcon& image);
    void clearCellImage(int row, int col);
    bool hasCellImage(int row, int col) const;
    // A small drawn arrow pointing right, the current-row marker of the tables.
    static QIcon rowMarkerImage();

    // ---- look per cell; an unset value falls back to the grid's own look ----
    // An invalid colour removes the cell's own colour.
    void setCellColor(int row, int col, const QColor& background);
    void setCellTextColor(int row, int col, const QColor& text);
    void setCellFont(int row, int col, const QFont& font);
    void setCellHint(int row, int col, const QString& hint);
    void setCellAlignment(int row, int col, Qt::Alignment alignment);
    // Lines drawn on the given edges of the cell, in the window-text colour (tables
    // that draw their own rules switch the grid lines off with setShowGrid(false)).
    void setCellBorders(int row, int col, Qt::Edges edges);
    Qt::Edges cellBorders(int row, int col) const;
    QColor cellColor(int row, int col) const;  // what the cell is painted with
    CellLook cellLook(int row, int col) const;  // the same for colours and font
    QString cellHint(int row, int col) const;   // after getHint
    Qt::Alignment cellAlignment(int row, int col) const;  // after getAlignment
    // The same for a whole row or column of cells, for convenience.
    void setRowColor(int row, const QColor& background, int fromCol = 0);
    void setColumnFont(int col, const QFont& font, int fromRow = 0);
    // Look decided by the page at paint time; these win over the per-cell values.
    std::function<Qt::Alignment(int row, int col)> getAlignment;
    // Receives the cell's look (own values over the defaults) and may change it.
    std::function<void(int row, int col, CellLook& look)> getCellLook;
    // The cell's hint when set (an empty answer shows no hint).
    std::function<QString(int row, int col)> getHint;

    // ---- the page's decisions ---------------------------------------------------
    // Unset: every cell outside the fixed ones may be edited, with a text editor.
    std::function<bool(int row, int col)> canEditCell;
    std::function<EditorSpec(int row, int col)> editorType;
    // The entered text may be changed; valid := false refuses it (the cell keeps its
    // old text; see the header comment for where the editor goes).
    std::function<void(int row, int col, QString& text, bool& valid)> cellValidate;
    // A list choice (the text and its index in the list), before the cell takes it.
    std::function<void(int row, int col, const QString& text, int index)> comboChange;

    // Opens the cell's editor as editorType says (nothing for a fixed cell, a cell
    // canEditCell refuses or an Editor::None); a merged cell edits its first cell.
    // An editor open on another cell is ended first as if the focus had left it.
    // Returns whether an editor is open on the cell. The page calls it from its
    // click handler.
    bool openEditor(int row, int col);
    // Ends an open editor; commit decides whether its text is validated and taken.
    void closeEditor(bool commit = true);
    bool isEditing() const;
    // The cell being edited, (-1, -1) when none (x = column, y = row).
    QPoint editorCell() const;

    // ---- drawing suspended during bulk changes (nestable) ----
    void beginUpdate();
    void endUpdate();
    bool isUpdateSuspended() const { return updateDepth_ > 0; }

    // Ctrl+V and Delete over a selection on the cells the edit rights allow, each
    // value through cellValidate as if typed; one cellsChanged when something
    // changed. Pasted text is tab/newline separated and fills from the current cell
    // on; cells outside the grid, fixed, hidden, covered by a merge or without an
    // editor take nothing. A value must be one the cell's editor lets the operator
    // type (digits, number and list values are taken without blanks around them);
    // a list cell takes only an entry of its list, and calls no comboChange.
    void pasteText(const QString& text);
    void clearSelectedCells();
    // Whether block changes also reach list cells (on by default). A page whose
    // list choices fill other cells (through comboChange) switches it off.
    void setBlockChangesToLists(bool on) { blockChangesToLists_ = on; }
    // The selected cells as tab/newline separated text (what Ctrl+C copies).
    QString selectionText() const;

signals:
    // The operator's actions only.
    // Left button pressed and released on the same cell (fixed cells included; a
    // merged cell reports its first cell), or Enter, F2 or Space on the current cell.
    void cellClick(int row, int col);
    // Right button pressed on a cell (the selection stays), or the menu key on the
    // current cell.
    void cellRightClick(int row, int col, const QPoint& globalPos);
    void cellEdited(int row, int col);  // an entry taken that changed the cell's text
    void cellsChanged();                // a block change (paste, delete)
    void editorClosed(int row, int col);  // any end of an editor, after the cell has its text
    void resized();                     // the grid's size changed

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyboardSearch(const QString& search) override;
    // Qt's own ways of ending an editor (moving the current cell, the delegate) go
    // through the grid's rules too.
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridDelegate;
    enum class EndEdit { Cancel, Commit, CommitKeepOnRefuse };

    void fillMissingItems(int firstRow, int lastRow, int firstCol, int lastCol);
    void fillAllItems();
    void applyFlags(int row, int col);
    void applyAllFlags();
    QTableWidgetItem* cell(int row, int col) const;  // nil outside the grid
    void setCellData(int row, int col, int role, const QVariant& value);
    bool isCovered(int row, int col) const;  // under a merge, not its first cell
    EditorSpec editorFor(int row, int col) const;  // None when the cell may not be edited
    bool takesValue(const EditorSpec& cellEditor, QString& value) const;
    bool applyBlockValue(int row, int col, QString value);
    bool finishEdit(EndEdit how);
    void listChosen(QWidget* combo, int index);
    void closeEditorWidget();
    void shiftMerges(Qt::Orientation orientation, int first, int count);
    void applyMerges();

    struct EditState {
        QPointer<QWidget> editor;
        QPersistentModelIndex index;
        EditorSpec cellEditor;
        int startIndex = -1;  // the list entry shown when a list opened
    };
    // Set while comboChange runs, to see whether the page wrote the cell itself.
    struct CellWatch {
        int row = -1;
        int col = -1;
        bool touched = false;
    };

    QString floatFormat_ = "%.5f";
    std::string cFloatFormat_ = "%.5Lf";
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    int updateDepth_ = 0;
    bool blockChangesToLists_ = true;
    QList<QRect> merges_;  // x = column, y = row
    EditState edit_;
    std::optional<EditorSpec> pendingSpec_;  // for the editor openEditor asks for
    bool finishing_ = false;
    CellWatch watch_;
    QPersistentModelIndex pressed_;  // the cell the left button went down on
    GridDelegate* delegate_ = nullptr;
};

// Suspends a grid's drawing for a scope.
class GridUpdate {
public:
    explicit GridUpdate(Grid* grid) : grid_(grid) { grid_->beginUpdate(); }
    ~GridUpdate() { grid_->endUpdate(); }
    GridUpdate(const GridUpdate&) = delete;
    GridUpdate& operator=(const GridUpdate&) = delete;

private:
    Grid* grid_;
};

}  // namespace kord4

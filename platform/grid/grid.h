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
// item (the grid adds them whenever rows or columns are added), so item(row, col)
// is never nil inside the grid.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <functional>

namespace kord4 {

class Grid : public QTableWidget {
    Q_OBJECT

public:
    enum class Editor {
        None,    // the cell opens nothing
        Text,    // plain text
        Number,  // digits, a sign, a decimal mark and an exponent
        Digits,  // digits only
        List,    // a drop-down list fixed to its items, dropped down at once
    };
    struct EditorSpec {
        Editor kind = Editor::None;
        QStringList items;  // the list's entries, for Editor::List
    };

    Grid(int rows, int cols, QWidget* parent = nullptr);
    ~Grid() override;

    // ---- text -------------------------------------------------------------
    QString text(int row, int col) const;
    // Programmatic; never reported as an operator's edit.
    void setText(int row, int col, const QString& text);
    // The number format of float cells, C-style ("%.5f" by default).
    void setFloatFormat(const QString& format);
    QString floatFormat() const { return floatFormat_; }
    QString formatFloat(long double value) const;
    void setFloat(int row, int col, long double value) { setText(row, col, formatFloat(value)); }

    // ---- fixed rows and columns: drawn as headings, never selected or edited ----
    void setFixedRows(int n);
    void setFixedCols(int n);
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    bool isFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }

    // ---- merged cells ---------------------------------------------------------
    // A merged cell shows the text of its first (top-left) cell.
    void mergeCells(int row, int col, int rowSpan, int colSpan);
    // Undoes every merged cell that starts in the row.
    void unmergeRow(int row);
    // Adjacent cells of the row from fromCol on that hold the same text become one cell.
    void mergeEqualNeighbours(int row, int fromCol);
    // The first cell of the merged cell that covers (row, col), or (row, col) itself.
    QPoint mergeOrigin(int row, int col) const;

    // ---- check boxes inside cells (drawn centred; the grid never toggles them) ----
    bool hasCheckBox(int row, int col) const;
    void addCheckBox(int row, int col, bool checked);
    void removeCheckBox(int row, int col);
    bool isChecked(int row, int col) const;  // false without a box
    void setChecked(int row, int col, bool checked);  // no effect without a box

    // ---- an image drawn in a cell (the current-row marker) ----
    void setCellImage(int row, int col, const QIcon& image);
    void clearCellImage(int row, int col);
    bool hasCellImage(int row, int col) const;

    // ---- look per cell; an unset value falls back to the grid's own look ----
    void setCellColor(int row, int col, const QColor& background);
    void setCellTextColor(int row, int col, const QColor& text);
    void setCellFont(int row, int col, const QFont& font);
    void setCellHint(int row, int col, const QString& hint);
    void setCellAlignment(int row, int col, Qt::Alignment alignment);
    QColor cellColor(int row, int col) const;  // what the cell is painted with
    QString cellHint(int row, int col) const;
    // The same for a whole row or column of cells, for convenience.
    void setRowColor(int row, const QColor& background, int fromCol = 0);
    void setColumnFont(int col, const QFont& font, int fromRow = 0);
    // Look decided by the page at paint time; these win over the per-cell values.
    std::function<Qt::Alignment(int row, int col)> getAlignment;

    // ---- the page's decisions ---------------------------------------------------
    std::function<bool(int row, int col)> canEditCell;
    std::function<EditorSpec(int row, int col)> editorType;
    // The entered text may be changed; valid := false refuses it (the cell keeps its
    // old text and the editor stays open on the cell).
    std::function<void(int row, int col, QString& text, bool& valid)> cellValidate;
    // A list choice (the text and its index in the list), before the cell takes it.
    std::function<void(int row, int col, const QString& text, int index)> comboChange;

    // Opens the cell's editor as editorType says (nothing for a cell canEditCell
    // refuses). The page calls it from its click handler.
    void openEditor(int row, int col);
    // Ends an open editor; commit decides whether its text is validated and taken.
    void closeEditor(bool commit = true);
    bool isEditing() const;

    // ---- drawing suspended during bulk changes (nestable) ----
    void beginUpdate();
    void endUpdate();

    // Ctrl+V and Delete over a selection on the cells the edit rights allow, each
    // value through cellValidate as if typed; one cellsChanged when something changed.
    void pasteText(const QString& text);
    void clearSelectedCells();

signals:
    // The operator's actions only.
    void cellClick(int row, int col);                        // left button released on a cell
    void cellRightClick(int row, int col, const QPoint& globalPos);
    void cellEdited(int row, int col);                       // an entry validated and taken
    void cellsChanged();                                     // a block change (paste, delete)

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class GridDelegate;
    void fillMissingItems();
    bool commitText(int row, int col, QString text);

    QString floatFormat_ = "%.5f";
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    int updateDepth_ = 0;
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

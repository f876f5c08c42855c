// The program's grid driven offscreen with QTest: items, merged cells, check boxes,
// images, look, hints, fixed cells, the page-opened editors and how an entry ends,
// block changes, the float format, drawing suspended, and a picture of it all.
#include "grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <set>

using kord4::Grid;
using kord4::GridUpdate;
using Editor = Grid::Editor;

namespace {

// SetUp marks row 0 and column 0 as fixed, so data cells run 1..5 both ways. The resize leaves 10
// pixels around the 420×144 cell area.
constexpr int Rows = 6, Cols = 6, RowHeight = 24, ColWidth = 70;

// The fixture records each grid signal as text in the order it arrives. A case can then compare
// the whole sequence, such as click, edited, closed. openOnClick plays a page whose click handler
// opens the cell's editor.
class GridTest : public ::testing::Test {
protected:
    QStringList log;  // the operator signals, in order
    Grid grid{Rows, Cols};
    bool openOnClick = true;  // the page's click handler opens the cell's editor

    // The grid is fully set up and connected before it is shown. SetUp then waits until it is
    // exposed, so visualRect and grab give real geometry and pixels.
    void SetUp() override
    {
        grid.setFixedRows(1);
        grid.setFixedCols(1);
        for (int c = 0; c < Cols; ++c)
            grid.setColumnWidth(c, ColWidth);
        for (int r = 0; r < Rows; ++r)
            grid.setRowHeight(r, RowHeight);
        grid.resize(Cols * ColWidth + 10, Rows * RowHeight + 10);
        // The handler logs before it opens the editor, so "click r c" always comes before any
        // "edited" or "closed" for that entry.
        QObject::connect(&grid, &Grid::cellClick, [this](int r, int c) {
            log << QString("click %1 %2").arg(r).arg(c);
            if (openOnClick)
                grid.openEditor(r, c);
        });
        // The screen position is ignored here. The right-click case connects a second handler to
        // capture it.
        QObject::connect(&grid, &Grid::cellRightClick, [this](int r, int c, const QPoint&) {
            log << QString("right %1 %2").arg(r).arg(c);
        });
        QObject::connect(&grid, &Grid::cellEdited,
                         [this](int r, int c) { log << QString("edited %1 %2").arg(r).arg(c); });
        QObject::connect(&grid, &Grid::cellsChanged, [this] { log << "changed"; });
        QObject::connect(&grid, &Grid::editorClosed,
                         [this](int r, int c) { log << QString("closed %1 %2").arg(r).arg(c); });
        grid.show();
        // A fatal failure in SetUp skips the test body, so no geometry or pixel check runs on an
        // unmapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Mouse events go to the viewport, in viewport coordinates. For a merged cell, visualRect
    // gives the whole merged rectangle, so Center of a covered cell is the merge's centre.
    QModelIndex Index(int row, int col) const { return grid.model()->index(row, col); }
    QPoint Center(int row, int col) const { return grid.visualRect(Index(row, col)).center(); }
    void Click(int row, int col, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid.viewport(), button, {}, Center(row, col));
    }
    // Editors are found as index widgets. qobject_cast yields null when there is no widget or one
    // of another kind, and the cases read that as "no editor of this kind opened".
    QLineEdit* LineEditor(int row, int col) const
    {
        return qobject_cast<QLineEdit*>(grid.indexWidget(Index(row, col)));
    }
    QComboBox* ListEditor(int row, int col) const
    {
        return qobject_cast<QComboBox*>(grid.indexWidget(Index(row, col)));
    }
    // Types into the cell's editor as the operator does; Enter ends the entry.
    void Type(int row, int col, const QString& text, bool enter = true)
    {
        // Typing relies on the click opening the editor. If it doesn't, the ASSERT_NE fails and
        // returns from this helper only, not from the test that called it.
        Click(row, col);
        QLineEdit* edit = LineEditor(row, col);
        ASSERT_NE(edit, nullptr) << "no editor on " << row << "," << col;
        // Selecting all first makes the typed text replace the cell's old text instead of being
        // inserted into it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    // Picks the list entry in the dropped-down list with the mouse.
    void Pick(QComboBox* combo, int entry)
    {
        // Pick only works while the list is dropped down. A List editor drops down as it opens,
        // but after hidePopup this assertion fails.
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible()) << "the list did not drop down";
        const QPoint at = view->visualRect(view->model()->index(entry, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    QImage CellImage(int row, int col)
    {
        // Each call grabs afresh, so the picture shows the grid as it is now. The crop uses
        // visualRect because both are in viewport coordinates.
        const QImage shot = grid.viewport()->grab().toImage();
        return shot.copy(grid.visualRect(Index(row, col)));
    }
    QColor Pixel(int row, int col, QPoint offset = {5, 5})
    {
        const QImage shot = grid.viewport()->grab().toImage();
        // The default offset of (5, 5) samples inside the cell, clear of the grid lines on its
        // edges.
        return shot.pixelColor(grid.visualRect(Index(row, col)).topLeft() + offset);
    }
    // The pixels of a cell's picture that are not its background colour.
    static QRect Ink(const QImage& cell, const QColor& background)
    {
        // The box is the union of 1×1 rectangles of off-colour pixels. It skips a 2-pixel frame so
        // grid lines and borders don't count, and stays empty when only background is drawn.
        QRect box;
        for (int y = 2; y < cell.height() - 2; ++y)
            for (int x = 2; x < cell.width() - 2; ++x)
                if (cell.pixelColor(x, y) != background)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    // Installs the page's hook that decides each cell's editor. A click reads it when it opens an
    // editor.
    void UseEditors(std::function<Grid::EditorSpec(int, int)> editors) { grid.editorType = std::move(editors); }
};

// ---- items -----------------------------------------------------------------------------

TEST_F(GridTest, EveryCellAlwaysHasAnItem)
{
    struct Case {
        const char* change;
        std::function<void(Grid&)> apply;
    };
    // The changes pile up on one grid in this order, so each later check also covers the rows,
    // columns and inserts made by the earlier ones.
    const Case cases[] = {
        {"created", [](Grid&) {}},
        {"more rows", [](Grid& g) { g.setRowCount(9); }},
        {"more columns", [](Grid& g) { g.setColumnCount(8); }},
        {"row inserted", [](Grid& g) { g.insertRow(2); }},
        {"column inserted", [](Grid& g) { g.insertColumn(0); }},
        {"contents cleared", [](Grid& g) { g.clearContents(); }},
        {"cleared", [](Grid& g) { g.clear(); }},
        {"item taken", [](Grid& g) { delete g.takeItem(2, 2); }},
        {"item removed", [](Grid& g) { g.setItem(3, 3, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply(grid);
        // Every cell is checked after each change, including the cells a change has just added.
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int col = 0; col < grid.columnCount(); ++col) {
                const QTableWidgetItem* item = grid.item(r, col);
                ASSERT_NE(item, nullptr) << r << "," << col;
                // A fresh item takes the look of where it stands: headings are no data.
                EXPECT_EQ(bool(item->flags() & Qt::ItemIsSelectable), !grid.isFixed(r, col)) << r << "," << col;
            }
    }
    // A row past the end reads as empty, and a write there is dropped without any signal.
    EXPECT_EQ(grid.text(99, 0), "");
    grid.setText(99, 0, "nowhere");  // ignored, no crash
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GridTest, ProgrammaticChangesAreNeverReported)
{
    // Qt's own itemChanged is counted to show that the model really changed while the grid's
    // signals stayed silent.
    int itemChanged = 0;
    QObject::connect(&grid, &QTableWidget::itemChanged, [&] { ++itemChanged; });
    grid.setText(1, 1, "a");
    grid.setFloat(1, 2, 1.5L);
    grid.addCheckBox(2, 1, false);
    grid.setChecked(2, 1, true);
    grid.setCellColor(2, 2, Qt::yellow);
    grid.setCellHint(2, 2, "hint");
    grid.mergeCells(3, 1, 1, 2);
    grid.setCellImage(4, 0, Grid::rowMarkerImage());
    {
        // A write made while drawing is suspended is just as unreported as any other.
        GridUpdate suspended(&grid);
        grid.setText(4, 4, "b");
    }
    // Lets any queued signal arrive before the log is checked.
    QCoreApplication::processEvents();
    EXPECT_GT(itemChanged, 0) << "Qt's itemChanged fires for both, the grid's signals do not";
    EXPECT_TRUE(log.isEmpty()) << log.join("; ").toStdString();

    // Written while the operator types elsewhere: still not his.
    Type(5, 5, "x", false);
    // The program writes to another cell while the operator's entry on (5, 5) is open. The log
    // must hold only the operator's entry, with no "edited 1 1".
    grid.setText(1, 1, "b");
    QTest::keyClick(LineEditor(5, 5), Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"click 5 5", "edited 5 5", "closed 5 5"}));
}

// ---- merged cells ---------------------------------------------------------------------------

TEST_F(GridTest, MergedCellShowsAndReportsItsFirstCell)
{
    // Clicks only log here, so no editor opens to cover the cells being checked.
    openOnClick = false;
    grid.setText(2, 1, "first");
    grid.setText(2, 2, "second");
    grid.setCellHint(2, 1, "hint of the first");
    // After the merge, visualRect of a covered cell returns the merged rectangle. The second
    // cell's old place must therefore be taken first, to click where it used to be.
    const QRect second = grid.visualRect(Index(2, 2));  // before the merge
    grid.mergeCells(2, 1, 1, 3);
    EXPECT_EQ(grid.columnSpan(2, 1), 3);
    EXPECT_EQ(grid.visualRect(Index(2, 3)), grid.visualRect(Index(2, 1)));
    // mergeOrigin returns QPoint(column, row). (2, 3) lies in the 3-wide merge from column 1, so
    // it gives (1, 2). Column 4 lies past it and is its own origin, (4, 2).
    EXPECT_EQ(grid.mergeOrigin(2, 3), QPoint(1, 2));
    EXPECT_EQ(grid.mergeOrigin(2, 4), QPoint(4, 2));
    EXPECT_EQ(grid.text(2, 2), "second") << "the cells under a merge keep their texts";
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(log, QStringList{"click 2 1"});
    EXPECT_EQ(grid.cellHint(2, 1), "hint of the first");

    // A merge over another replaces it; a 1 × 1 merge undoes.
    grid.mergeCells(2, 2, 2, 2);
    // The 2×2 merge at (2, 2) overlaps the old one on row 2, columns 1..3. The old merge is
    // dropped, so (2, 1) spans 1 again, and (3, 3) now belongs to origin column 2, row 2.
    EXPECT_EQ(grid.columnSpan(2, 1), 1);
    EXPECT_EQ(grid.mergeOrigin(3, 3), QPoint(2, 2));
    grid.mergeCells(2, 2, 1, 1);
    // A 1×1 merge at the origin removes the 2×2 merge, so (3, 3) is its own origin again.
    EXPECT_EQ(grid.mergeOrigin(3, 3), QPoint(3, 3));

    // Merges follow their rows.
    grid.mergeCells(3, 1, 1, 4);
    // Inserting row 1 moves the merge on row 3 down to row 4 with its span of 4. Removing row 4
    // then deletes that merge, and the row moved up from 5 has none.
    grid.insertRow(1);
    EXPECT_EQ(grid.mergeOrigin(4, 3), QPoint(1, 4));
    EXPECT_EQ(grid.columnSpan(4, 1), 4);
    grid.removeRow(4);
    EXPECT_EQ(grid.mergeOrigin(4, 3), QPoint(3, 4));
    EXPECT_EQ(grid.columnSpan(4, 1), 1);

    grid.mergeCells(1, 1, 1, 2);
    grid.mergeCells(1, 4, 1, 2);
    grid.mergeCells(2, 1, 1, 2);
    // unmergeRow clears both merges on row 1, at columns 1 and 4, and leaves row 2's.
    grid.unmergeRow(1);
    EXPECT_EQ(grid.columnSpan(1, 1), 1);
    EXPECT_EQ(grid.columnSpan(1, 4), 1);
    EXPECT_EQ(grid.columnSpan(2, 1), 2) << "other rows keep theirs";
}

// A heading wider than its column is drawn in lines broken after a blank, a comma,
// a hyphen or a slash, and only then; a data cell is always one line.
TEST_F(GridTest, AHeadingTooWideForItsColumnIsDrawnInLines)
{
    struct Case {
        const char* text;
        const char* widest;  // the column is this text's width (with the margins)
        QStringList lines;
    };
    const Case cases[] = {
        {"Откл. НСХ,°С", "Откл. НСХ,°С", {"Откл. НСХ,°С"}},
        {"Откл. НСХ,°С", "Откл. НСХ,", {"Откл. НСХ,", "°С"}},
        {"СКО(1),°С", "СКО(1),", {"СКО(1),", "°С"}},
        {"Др-ф,°С/мин", "Др-ф,°С/", {"Др-ф,°С/", "мин"}},
        {"Гот.", "Го", {"Гот."}},  // nowhere to break: one line, too wide
    };
    Grid grid(2, 1);
    grid.setFixedRows(1);
    // The heading's font measures both the column width and twoLineWidth, so the breaks are judged
    // with the same metrics the drawing uses.
    const QFontMetrics fm(grid.cellLook(0, 0).font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        grid.setText(0, 0, QString::fromUtf8(c.text));
        grid.setText(1, 0, QString::fromUtf8(c.text));
        // A bounding rectangle with no flags measures one line. Adding the margin on both sides
        // makes the column exactly wide enough for the text in "widest", so the break must come
        // right after it.
        grid.setColumnWidth(0, fm.boundingRect(QRect(0, 0, 10000, 10000), 0, QString::fromUtf8(c.widest)).width() +
                                   2 * Grid::TextMargin);
        // Row 0 is a fixed heading and gets broken. Row 1, with the same text and width, is data
        // and stays one line.
        EXPECT_EQ(grid.shownLines(0, 0), c.lines);
        EXPECT_EQ(grid.shownLines(1, 0), QStringList{QString::fromUtf8(c.text)});
        // For every case, even the unbreakable one, the two-line width is never more than the
        // text's one-line width.
        EXPECT_LE(Grid::twoLineWidth(QString::fromUtf8(c.text), fm),
                  fm.boundingRect(QRect(0, 0, 10000, 10000), 0, QString::fromUtf8(c.text)).width());
    }
}

TEST_F(GridTest, MergeOfEqualNeighbours)
{
    struct Case {
        QStringList texts;  // columns 1..7
        int fromCol;
        std::set<std::pair<int, int>> merged;  // (first column, width)
    };
    // In the first case, "a a a" merges as (1, 3) and "b b" as (4, 2), while the single "c" and
    // the last "a" stay alone. In the third case the equal "x" cells at columns 1..2 lie before
    // fromCol and are not merged, and the empty columns 5..7 are not merged either.
    const Case cases[] = {
        {{"a", "a", "a", "b", "b", "c", "a"}, 1, {{1, 3}, {4, 2}}},
        {{"ЭТС-1", "ЭТС-1", "ЭТС-1", "ЭТС-1", "ЭТС-1", "ЭТС-1", "ЭТС-1"}, 1, {{1, 7}}},
        {{"x", "x", "x", "x", "", "", ""}, 3, {{3, 2}}},  // empty cells stay single
        {{"a", "b", "a", "b", "", "", "a"}, 1, {}},
    };
    // Column 7 is needed for the seventh text. Texts fill columns 1..7 of row 2.
    grid.setColumnCount(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(",").toStdString());
        // Each case starts with a stale 3-wide merge on columns 5..7, which mergeEqualNeighbours
        // has to undo wherever those cells are not equal.
        grid.mergeCells(2, 5, 1, 3);  // a merge from before is redone
        for (int i = 0; i < c.texts.size(); ++i)
            grid.setText(2, i + 1, c.texts[i]);
        grid.mergeEqualNeighbours(2, c.fromCol);
        std::set<std::pair<int, int>> merged;
        // A merge is counted once, at the column that is its own origin and spans more than one
        // cell.
        for (int col = 0; col < grid.columnCount(); ++col)
            if (grid.mergeOrigin(2, col) == QPoint(col, 2) && grid.columnSpan(2, col) > 1)
                merged.insert({col, grid.columnSpan(2, col)});
        EXPECT_EQ(merged, c.merged);
    }
    // Cells before fromCol keep their merge.
    grid.mergeCells(3, 1, 1, 2);
    grid.setText(3, 3, "q");
    grid.setText(3, 4, "q");
    grid.mergeEqualNeighbours(3, 3);
    // The merge on columns 1..2 lies before fromCol 3 and survives, while the equal "q" cells on
    // columns 3..4 become a new merge.
    EXPECT_EQ(grid.columnSpan(3, 1), 2);
    EXPECT_EQ(grid.columnSpan(3, 3), 2);
}

// ---- check boxes and images ---------------------------------------------------------------

TEST_F(GridTest, CheckBoxesAreThePagesToToggle)
{
    openOnClick = false;
    EXPECT_FALSE(grid.hasCheckBox(2, 2));
    // Setting the state of a cell with no box neither creates a box nor records a tick.
    grid.setChecked(2, 2, true);  // no box: nothing
    EXPECT_FALSE(grid.hasCheckBox(2, 2));
    EXPECT_FALSE(grid.isChecked(2, 2));
    grid.addCheckBox(2, 2, true);
    EXPECT_TRUE(grid.hasCheckBox(2, 2));
    EXPECT_TRUE(grid.isChecked(2, 2));
    grid.addCheckBox(2, 2, false);  // an existing box takes the new state
    EXPECT_FALSE(grid.isChecked(2, 2));

    // A click is reported; the box stays as it is until the page toggles it.
    Click(2, 2);
    EXPECT_EQ(log, QStringList{"click 2 2"});
    // The click is logged but doesn't toggle the box. The tick changes only when the page sets it.
    EXPECT_FALSE(grid.isChecked(2, 2));
    // A heading holds a box too (the "tick all" box over a column).
    grid.addCheckBox(0, 2, true);
    Click(0, 2);
    EXPECT_EQ(log.last(), "click 0 2");
    // A heading's box isn't toggled by its click either, so it stays ticked.
    EXPECT_TRUE(grid.isChecked(0, 2));

    grid.removeCheckBox(2, 2);
    EXPECT_FALSE(grid.hasCheckBox(2, 2));
    // Removing the box also drops its tick.
    EXPECT_FALSE(grid.isChecked(2, 2));
}

TEST_F(GridTest, CheckBoxesAndImagesAreDrawnCentred)
{
    const QColor white(Qt::white);
    for (int c = 1; c < Cols; ++c)
        grid.setCellColor(2, c, white);
    // White backgrounds make Ink count any non-white pixel as drawn content.
    grid.setCellColor(0, 2, white);
    // Taken before anything is added, this shows that a plain cell draws nothing but background
    // inside its frame.
    const QImage empty = CellImage(2, 1);
    grid.addCheckBox(2, 2, false);
    grid.addCheckBox(2, 3, true);
    grid.addCheckBox(2, 4, true);
    grid.setCheckBoxEnabled(2, 4, false);
    grid.setCellImage(2, 5, Grid::rowMarkerImage());
    grid.addCheckBox(0, 2, true);
    const QImage unticked = CellImage(2, 2), ticked = CellImage(2, 3), greyed = CellImage(2, 4),
                 marker = CellImage(2, 5), header = CellImage(0, 2);
    EXPECT_TRUE(Ink(empty, white).isEmpty());
    EXPECT_NE(unticked, ticked);
    EXPECT_NE(ticked, greyed);
    EXPECT_FALSE(grid.isCheckBoxEnabled(2, 4));
    // The ink box of each drawn box or image must be centred within 2 pixels of the cell's centre
    // on both axes. The greyed box is only checked to look different.
    for (const QImage* cell : {&unticked, &ticked, &marker, &header}) {
        const QRect ink = Ink(*cell, white);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(std::abs(ink.center().x() - cell->rect().center().x()), 2) << ink.x() << "+" << ink.width();
        EXPECT_LE(std::abs(ink.center().y() - cell->rect().center().y()), 2) << ink.y() << "+" << ink.height();
    }
    EXPECT_TRUE(grid.hasCellImage(2, 5));
    grid.clearCellImage(2, 5);
    EXPECT_FALSE(grid.hasCellImage(2, 5));
    // Once its image is cleared, the cell draws only background again.
    EXPECT_TRUE(Ink(CellImage(2, 5), white).isEmpty());
}

// ---- look -----------------------------------------------------------------------------------

TEST_F(GridTest, CellColoursFontsAndAlignment)
{
    const QColor grey(212, 208, 200), navy(0, 0, 128);
    // The third argument is the first column to colour. Column 1 keeps the base colour, and
    // columns 2 onward are grey, which Pixel at column 5 confirms on screen.
    grid.setRowColor(3, grey, 2);
    EXPECT_EQ(grid.cellColor(3, 1), grid.palette().color(QPalette::Base));
    EXPECT_EQ(grid.cellColor(3, 2), grey);
    EXPECT_EQ(Pixel(3, 5), grey);
    // Headings take the palette's Button colour and data cells take Base.
    EXPECT_EQ(grid.cellColor(0, 3), grid.palette().color(QPalette::Button)) << "headings";

    grid.setCellTextColor(2, 2, navy);
    // Full-block glyphs fill whole pixels, so at least one pixel carries exactly the text colour
    // despite antialiasing.
    grid.setText(2, 2, "██");
    const QImage text = CellImage(2, 2);
    bool navyInk = false;
    for (int y = 0; y < text.height() && !navyInk; ++y)
        for (int x = 0; x < text.width() && !navyInk; ++x)
            navyInk = text.pixelColor(x, y) == navy;
    EXPECT_TRUE(navyInk);

    QFont bold = grid.font();
    bold.setBold(true);
    // From row 1 on: the heading at row 0 keeps the normal font, while row 4 is bold.
    grid.setColumnFont(5, bold, 1);
    EXPECT_FALSE(grid.cellLook(0, 5).font.bold());
    EXPECT_TRUE(grid.cellLook(4, 5).font.bold());

    // An invalid QColor removes the cell's own colour, so the cell falls back to Base.
    grid.setCellColor(3, 2, QColor());  // its own colour removed
    EXPECT_EQ(grid.cellColor(3, 2), grid.palette().color(QPalette::Base));

    EXPECT_EQ(grid.cellAlignment(1, 1), Qt::AlignLeft | Qt::AlignVCenter);
    grid.setCellAlignment(1, 1, Qt::AlignCenter);
    EXPECT_EQ(grid.cellAlignment(1, 1), Qt::AlignCenter);

    // The page's hooks decide at paint time, over the cells' own values.
    grid.getCellLook = [&](int r, int, Grid::CellLook& look) {
        if (r == 4)
            look.background = navy;
    };
    grid.getAlignment = [](int, int c) { return (c == 1 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter; };
    // The update is requested, and Pixel's grab then renders the viewport with the hook in place.
    grid.viewport()->update();
    EXPECT_EQ(Pixel(4, 3), navy);
    EXPECT_EQ(grid.cellColor(3, 3), grey);
    EXPECT_EQ(grid.cellAlignment(1, 1), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(grid.cellAlignment(1, 2), Qt::AlignHCenter | Qt::AlignVCenter);

    grid.setCellBorders(1, 3, Qt::TopEdge | Qt::RightEdge);
    EXPECT_EQ(grid.cellBorders(1, 3), Qt::TopEdge | Qt::RightEdge);
    // A cell with no borders set reports no edges.
    EXPECT_EQ(grid.cellBorders(1, 2), Qt::Edges());
}

TEST_F(GridTest, SelectionDoesNotHideTheCellColours)
{
    const QColor green(227, 255, 227), highlight = grid.palette().color(QPalette::Highlight);
    for (int r = 1; r < Rows; ++r)
        grid.setRowColor(r, green, 1);
    grid.setFocus();
    // The selected block runs from (2, 2) to (4, 4), which is 9 indexes.
    grid.setCurrentCell(2, 2);
    grid.setRangeSelected(QTableWidgetSelectionRange(2, 2, 4, 4), true);
    ASSERT_EQ(grid.selectionModel()->selectedIndexes().size(), 9);
    for (auto [r, c] : {std::pair{2, 2}, {3, 3}, {4, 4}}) {
        // The offset is the cell's centre relative to its top-left. Selected cells keep their own
        // green there instead of the highlight colour.
        EXPECT_EQ(Pixel(r, c, Center(r, c) - grid.visualRect(Index(r, c)).topLeft()), green) << r << "," << c;
        EXPECT_NE(Pixel(r, c), highlight);
    }
    // (3, 3) is the middle of the block, so even its corner pixel is plain green.
    EXPECT_EQ(Pixel(3, 3, {1, 1}), green) << "inside the block, no outline";
    // One pixel below the top of (2, 3), halfway across, lies on the block's top edge, where the
    // outline is drawn.
    EXPECT_NE(Pixel(2, 3, {ColWidth / 2, 1}), green) << "the block's outline";
}

TEST_F(GridTest, HintsShowAsToolTips)
{
    // Sends the ToolTip help event that hovering would, with its local and global positions.
    auto hover = [&](int row, int col) {
        const QPoint at = Center(row, col);
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
    };
    grid.setCellHint(2, 2, "Опорное сопротивление 150 Ом");
    hover(2, 2);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Опорное сопротивление 150 Ом");
    hover(2, 3);
    // Hiding may be deferred, so the test waits up to 2 seconds for the tip to go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "no hint, no tip";

    grid.getHint = [](int r, int c) { return r == 3 ? QString("row 3 col %1").arg(c) : QString(); };
    EXPECT_EQ(grid.cellHint(3, 4), "row 3 col 4");
    // Once getHint is set, its empty answer for row 2 hides the stored hint of (2, 2).
    EXPECT_EQ(grid.cellHint(2, 2), "") << "the page's hint wins";
    hover(3, 4);
    EXPECT_EQ(QToolTip::text(), "row 3 col 4");
    QToolTip::hideText();
}

// ---- fixed cells ------------------------------------------------------------------------------

TEST_F(GridTest, FixedCellsAreNeverEditedOrSelected)
{
    grid.setFocus();
    grid.setCurrentCell(2, 2);
    for (auto [r, c] : {std::pair{0, 0}, {0, 3}, {3, 0}}) {
        SCOPED_TRACE(testing::Message() << r << "," << c);
        // For each fixed cell, openEditor refuses, the click is still logged, no editor widget
        // appears, and the current cell stays at (2, 2).
        EXPECT_FALSE(grid.openEditor(r, c));
        Click(r, c);
        EXPECT_EQ(log.last(), QString("click %1 %2").arg(r).arg(c)) << "clicks are still reported";
        EXPECT_EQ(grid.indexWidget(Index(r, c)), nullptr);
        EXPECT_FALSE(grid.isEditing());
        EXPECT_EQ(grid.currentRow(), 2);
        EXPECT_EQ(grid.currentColumn(), 2);
    }
    // A drag from a heading selects nothing.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, Center(0, 2));
    // Dragging from the heading at (0, 2) to (3, 4) leaves the selection at a single index instead
    // of a block.
    QTest::mouseMove(grid.viewport(), Center(3, 4));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, Center(3, 4));
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 1);

    grid.selectAll();
    for (const QModelIndex& i : grid.selectionModel()->selectedIndexes())
        EXPECT_FALSE(grid.isFixed(i.row(), i.column())) << i.row() << "," << i.column();
    // selectAll takes only the 5×5 data cells: 25 indexes.
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), (Rows - 1) * (Cols - 1));

    // The keyboard stops at the headings.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int row, col;
    };
    // The keys are pressed in turn, each from where the last one left. Up, Left, Ctrl+Home and
    // PageUp all stay at (1, 1). Down goes to (2, 1), and Home stays at column 1 because column 0
    // is fixed.
    const Key keys[] = {
        {Qt::Key_Up, {}, 1, 1},   {Qt::Key_Left, {}, 1, 1}, {Qt::Key_Home, Qt::ControlModifier, 1, 1},
        {Qt::Key_PageUp, {}, 1, 1}, {Qt::Key_Down, {}, 2, 1}, {Qt::Key_Home, {}, 2, 1},
    };
    grid.setCurrentCell(1, 1);
    for (const Key& k : keys) {
        QTest::keyClick(&grid, k.key, k.mods);
        EXPECT_EQ(grid.currentRow(), k.row) << QKeySequence(k.key).toString().toStdString();
        EXPECT_EQ(grid.currentColumn(), k.col) << QKeySequence(k.key).toString().toStdString();
    }
}

// ---- editors ---------------------------------------------------------------------------------

TEST_F(GridTest, EachEditorOpensFromThePagesClickHandler)
{
    struct Case {
        Editor kind;
        const char* typed;
        const char* shown;  // the cell after Enter
    };
    // No validator is set here, so only the editor's key filter shapes the text. A Number editor
    // keeps the first point and the comma but drops a second point and the blank. A Digits editor
    // keeps digits only, dropping the sign, letters and point.
    const Case cases[] = {
        {Editor::Text, "ab |c", "ab |c"},
        {Editor::Number, "-1.5e3x", "-1.5e3"},  // letters never reach the editor
        {Editor::Number, "12,5", "12,5"},
        {Editor::Number, "1.2.3", "1.23"},
        {Editor::Number, " 7", "7"},
        {Editor::Digits, "-12a3", "123"},
        {Editor::Digits, "1.5", "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        log.clear();
        grid.setText(2, 3, "old");
        // The hook captures the case by reference. It is only called during this iteration's Type,
        // while c is alive.
        UseEditors([&](int, int) { return Grid::EditorSpec{c.kind, {}}; });
        Type(2, 3, c.typed);
        EXPECT_EQ(grid.text(2, 3), c.shown);
        EXPECT_FALSE(grid.isEditing());
        // Each entry ends with exactly one click, one edited and one closed, in that order.
        EXPECT_EQ(log, (QStringList{"click 2 3", "edited 2 3", "closed 2 3"}));
    }

    // A list: fixed to its items, opened on the cell's entry, dropped down at once.
    const QStringList items{"-", "сопрот.2xW", "термопара"};
    UseEditors([&](int, int) { return Grid::EditorSpec{Editor::List, items}; });
    grid.setText(2, 3, "сопрот.2xW");
    Click(2, 3);
    QComboBox* combo = ListEditor(2, 3);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    EXPECT_EQ(offered, items);
    // The list opens on the entry that matches the cell's text, which is index 1 here.
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(combo->view()->isVisible());
    // Escape closes the dropped-down list and the editor together.
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_FALSE(grid.isEditing());

    // Nothing opens where the page says no.
    struct Refusal {
        const char* why;
        std::function<void()> set;
    };
    // The refusals are applied in order. After the second, the editor is Text but canEditCell
    // refuses row 2, and row 3 then shows that other rows still open.
    const Refusal refusals[] = {
        {"no editor", [&] { UseEditors([](int, int) { return Grid::EditorSpec{}; }); }},
        {"not editable", [&] {
             UseEditors([](int, int) { return Grid::EditorSpec{Editor::Text, {}}; });
             grid.canEditCell = [](int r, int) { return r != 2; };
         }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        r.set();
        log.clear();
        Click(2, 3);
        EXPECT_EQ(grid.indexWidget(Index(2, 3)), nullptr);
        EXPECT_EQ(log, QStringList{"click 2 3"});
    }
    EXPECT_TRUE(grid.openEditor(3, 3)) << "other rows still open";
    // The editor is closed without keeping its text.
    grid.closeEditor(false);
}

TEST_F(GridTest, ListChoiceCallsComboChangeBeforeTheCellTakesIt)
{
    const QStringList items{"-", "сопрот.2xW", "термопара"};
    UseEditors([&](int, int) { return Grid::EditorSpec{Editor::List, items}; });
    QStringList calls;
    grid.comboChange = [&](int r, int c, const QString& text, int index) {
        // The hook records the cell's text as it stood when the hook ran. The expected "cell=-"
        // shows the hook runs before the cell takes the choice, and before validation.
        calls << QString("combo %1 %2 %3 %4 cell=%5").arg(r).arg(c).arg(text).arg(index).arg(grid.text(r, c));
    };
    grid.cellValidate = [&](int r, int c, QString& text, bool&) {
        calls << QString("validate %1 %2 %3").arg(r).arg(c).arg(text);
    };
    grid.setText(3, 1, "-");
    Click(3, 1);
    Pick(ListEditor(3, 1), 2);
    EXPECT_EQ(calls, (QStringList{"combo 3 1 термопара 2 cell=-", "validate 3 1 термопара"}));
    EXPECT_EQ(grid.text(3, 1), "термопара");
    EXPECT_FALSE(grid.isEditing());
    EXPECT_EQ(log, (QStringList{"click 3 1", "edited 3 1", "closed 3 1"}));

    struct Case {
        const char* what;
        std::function<void(QComboBox*)> act;
        QStringList calls;
        const char* shown;
        bool edited;
    };
    // Picking the entry already shown, Escape, or closing the list and moving focus away all close
    // the editor with no hook call and no "edited". "closed" is still the last signal each time.
    const Case cases[] = {
        {"the entry shown picked again", [&](QComboBox* c) { Pick(c, 2); }, {}, "термопара", false},
        {"escape", [](QComboBox* c) { QTest::keyClick(c, Qt::Key_Escape); }, {}, "термопара", false},
        {"list closed, focus gone", [&](QComboBox* c) { c->hidePopup(); grid.setFocus(); }, {}, "термопара", false},
        {"another entry", [&](QComboBox* c) { Pick(c, 0); },
         {"combo 3 1 - 0 cell=термопара", "validate 3 1 -"}, "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.setText(3, 1, "термопара");
        calls.clear();
        log.clear();
        Click(3, 1);
        QComboBox* combo = ListEditor(3, 1);
        ASSERT_NE(combo, nullptr);
        c.act(combo);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(grid.text(3, 1), c.shown);
        EXPECT_FALSE(grid.isEditing());
        EXPECT_EQ(log.contains("edited 3 1"), c.edited);
        EXPECT_EQ(log.last(), "closed 3 1");
    }

    // A closed list chooses nothing by itself: keys drop it down, the wheel is ignored.
    grid.setText(3, 1, "термопара");
    calls.clear();
    Click(3, 1);
    QComboBox* closed = ListEditor(3, 1);
    closed->hidePopup();
    // An angle delta of (0, 120) is one notch of the wheel.
    QWheelEvent wheel(QPointF(5, 5), closed->mapToGlobal(QPointF(5, 5)), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(closed, &wheel);
    QTest::keyClick(closed, Qt::Key_Up);
    QTest::keyClick(closed, Qt::Key_Minus);
    EXPECT_TRUE(closed->view()->isVisible());
    // The wheel, Up and Minus changed nothing: the index is still 2 and no hook ran. The keys only
    // dropped the list down again, with the editor still open.
    EXPECT_EQ(closed->currentIndex(), 2);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(grid.isEditing());
    QTest::keyClick(closed, Qt::Key_Escape);

    // A page that writes the cell itself keeps its text; nothing is validated.
    grid.comboChange = [&](int r, int c, const QString& text, int) {
        // The hook writes the cell and its neighbour itself. The grid then keeps the hook's text
        // and skips validation, so calls stays empty even though the validator is still installed.
        grid.setText(r, c, text + " (эталонный термометр - сопротивление)");
        grid.setText(r, c + 1, text);
    };
    calls.clear();
    Click(3, 1);
    Pick(ListEditor(3, 1), 1);
    EXPECT_EQ(grid.text(3, 1), "сопрот.2xW (эталонный термометр - сопротивление)");
    EXPECT_EQ(grid.text(3, 2), "сопрот.2xW");
    EXPECT_TRUE(calls.isEmpty());

    // A choice the validation refuses leaves the old text.
    grid.comboChange = nullptr;
    // Every choice is refused, so the picked entry is not stored.
    grid.cellValidate = [](int, int, QString&, bool& valid) { valid = false; };
    grid.setText(3, 1, "-");
    Click(3, 1);
    Pick(ListEditor(3, 1), 2);
    EXPECT_EQ(grid.text(3, 1), "-");
}

TEST_F(GridTest, RefusedEntryKeepsTheOldText)
{
    // The page's number check: a "," becomes "."; anything but a number is refused.
    grid.cellValidate = [](int, int, QString& text, bool& valid) {
        // The comma is changed in the text the grid stores, so an accepted "2,25" is kept as
        // "2.25".
        text.replace(',', '.');
        bool ok = false;
        text.toDouble(&ok);
        valid = ok;
    };
    grid.setText(2, 2, "1.5");
    Type(2, 2, "abc");
    EXPECT_EQ(grid.text(2, 2), "1.5");
    // The operator stays at the cell with his text, to mend it.
    ASSERT_TRUE(grid.isEditing());
    EXPECT_EQ(grid.editorCell(), QPoint(2, 2));
    // On a refusal the editor stays open, holding the typed text fully selected so the next keys
    // replace it. Only the click is logged.
    EXPECT_EQ(LineEditor(2, 2)->text(), "abc");
    EXPECT_EQ(LineEditor(2, 2)->selectedText(), "abc");
    EXPECT_EQ(log, QStringList{"click 2 2"});
    // The typed keys replace the selected "abc". The validator turns "2,25" into "2.25", and that
    // is what the cell keeps.
    QTest::keyClicks(LineEditor(2, 2), "2,25");
    QTest::keyClick(LineEditor(2, 2), Qt::Key_Return);
    EXPECT_EQ(grid.text(2, 2), "2.25") << "the page's change is what the cell takes";
    EXPECT_EQ(log, (QStringList{"click 2 2", "edited 2 2", "closed 2 2"}));

    struct Case {
        const char* what;
        const char* typed;
        std::function<void()> end;
        const char* shown;
    };
    // Each case starts from "2.25" and types without Enter, then ends the entry its own way.
    // Escape and closeEditor(false) discard the entry. A commit, a loss of focus, or opening
    // another cell keeps a valid number but drops a refused text.
    const Case cases[] = {
        {"escape after a refusal", "x", [&] {
             QTest::keyClick(LineEditor(2, 2), Qt::Key_Return);
             QTest::keyClick(LineEditor(2, 2), Qt::Key_Escape);
         }, "2.25"},
        {"escape on a good number", "7", [&] { QTest::keyClick(LineEditor(2, 2), Qt::Key_Escape); }, "2.25"},
        {"closed by the program, committing", "7", [&] { grid.closeEditor(true); }, "7"},
        {"closed by the program, refused", "x", [&] { grid.closeEditor(true); }, "2.25"},
        {"closed by the program, not committing", "7", [&] { grid.closeEditor(false); }, "2.25"},
        {"focus gone with a number", "8", [&] { grid.setFocus(); }, "8"},
        {"focus gone with a refused text", "y", [&] { grid.setFocus(); }, "2.25"},
        {"another cell opened", "9", [&] { grid.openEditor(3, 3); grid.closeEditor(false); }, "9"},
        {"same text again", "2.25", [&] { QTest::keyClick(LineEditor(2, 2), Qt::Key_Return); }, "2.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.setText(2, 2, "2.25");
        log.clear();
        Type(2, 2, c.typed, false);
        c.end();
        EXPECT_EQ(grid.text(2, 2), c.shown);
        EXPECT_FALSE(grid.isEditing());
        // "edited" comes exactly when the text changed. Typing the same "2.25" again, a refusal,
        // or Escape logs only "closed".
        EXPECT_EQ(log.contains("edited 2 2"), QString(c.shown) != "2.25");
        EXPECT_TRUE(log.contains("closed 2 2"));
    }
}

TEST_F(GridTest, EntryFollowsItsCellWhenThePageMovesRows)
{
    grid.setText(3, 2, "old");
    // The validator inserts a row above while the entry is being taken. The value then lands in
    // row 4, where the cell has moved, and the signals name row 4.
    grid.cellValidate = [&](int, int, QString&, bool&) { grid.insertRow(1); };
    Type(3, 2, "new");
    EXPECT_EQ(grid.text(4, 2), "new");
    EXPECT_EQ(grid.text(3, 2), "");
    EXPECT_EQ(log, (QStringList{"click 3 2", "edited 4 2", "closed 4 2"}));
}

TEST_F(GridTest, EnterF2AndSpaceAreClicksOnTheCurrentCell)
{
    openOnClick = false;
    grid.setFocus();
    // Each of these keys reports a single click on the current cell, the same as a mouse click.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2, Qt::Key_Space}) {
        log.clear();
        grid.setCurrentCell(3, 4);
        QTest::keyClick(&grid, key);
        EXPECT_EQ(log, QStringList{"click 3 4"}) << QKeySequence(key).toString().toStdString();
    }
    // A merged cell is one cell.
    grid.mergeCells(4, 1, 1, 3);
    grid.setCurrentCell(4, 1);
    log.clear();
    QTest::keyClick(&grid, Qt::Key_Space);
    // With the current cell at the merge's first cell, Space reports that first cell.
    EXPECT_EQ(log, QStringList{"click 4 1"});

    // Keys typed into an open editor are the editor's.
    openOnClick = true;
    grid.setText(2, 2, "a");
    Click(2, 2);
    log.clear();
    QTest::keyClick(LineEditor(2, 2), Qt::Key_Space);
    QTest::keyClick(LineEditor(2, 2), Qt::Key_F2);
    EXPECT_TRUE(log.isEmpty()) << log.join("; ").toStdString();
    // The editor now holds a single blank: Space replaced the selected "a" instead of being added
    // to it. F2 changed nothing and reported nothing.
    EXPECT_EQ(LineEditor(2, 2)->text(), " ");
    grid.closeEditor(false);
}

TEST_F(GridTest, RightClickReportsTheCellAndKeepsTheSelection)
{
    openOnClick = false;
    QPoint reportedAt;
    QObject::connect(&grid, &Grid::cellRightClick, [&](int, int, const QPoint& at) { reportedAt = at; });
    grid.setCurrentCell(1, 1);
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, 2, 2), true);
    Click(4, 3, Qt::RightButton);
    EXPECT_EQ(log, QStringList{"right 4 3"});
    EXPECT_EQ(reportedAt, grid.viewport()->mapToGlobal(Center(4, 3)));
    // The right click leaves the 2×2 selection of 4 indexes and the current row as they were.
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 4);
    EXPECT_EQ(grid.currentRow(), 1);
    Click(0, 2, Qt::RightButton);
    EXPECT_EQ(log.last(), "right 0 2");
    // The menu key asks for the current cell's menu.
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Menu);
    EXPECT_EQ(log.last(), "right 1 1");
    // The menu key reports the current cell, at its centre mapped to the screen.
    EXPECT_EQ(reportedAt, grid.viewport()->mapToGlobal(Center(1, 1)));
}

TEST(GridLifetime, GridDestroyedWhileEditing)
{
    // Runs once with a text editor and once with a list.
    for (Grid::Editor kind : {Editor::Text, Editor::List}) {
        auto grid = std::make_unique<Grid>(3, 3);
        int validations = 0;
        grid->editorType = [kind](int, int) { return Grid::EditorSpec{kind, {"a", "b"}}; };
        grid->cellValidate = [&](int, int, QString&, bool&) { ++validations; };
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        ASSERT_TRUE(grid->openEditor(1, 1));
        // Only the text editor is typed into. For a list, the cast gives null.
        if (auto* edit = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(1, 1))))
            QTest::keyClicks(edit, "typed");
        grid.reset();  // the open editor (and a dropped-down list) go with it
        // Flushes the events left from the destruction, so any late validation would have shown up
        // before the count is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(validations, 0) << "nothing is taken from a grid that is going";
    }
}

// ---- block changes ----------------------------------------------------------------------------

class GridBlockTest : public GridTest {
protected:
    // Column 1 text, 2 number, 3 digits, 4 a list, 5 no editor; (3, 2) locked.
    void SetUp() override
    {
        GridTest::SetUp();
        UseEditors([](int, int c) {
            switch (c) {
            case 1: return Grid::EditorSpec{Editor::Text, {}};
            case 2: return Grid::EditorSpec{Editor::Number, {}};
            case 3: return Grid::EditorSpec{Editor::Digits, {}};
            case 4: return Grid::EditorSpec{Editor::List, {"a", "b", ""}};
            default: return Grid::EditorSpec{};
            }
        });
        grid.canEditCell = [](int r, int c) { return !(r == 3 && c == 2); };
        // Logs each question as "r,c=text". It changes the comma to a point in the number column,
        // refuses "bad" anywhere, and refuses an empty text in the digits column.
        grid.cellValidate = [this](int r, int c, QString& text, bool& valid) {
            validated << QString("%1,%2=%3").arg(r).arg(c).arg(text);
            if (c == 2)
                text.replace(',', '.');
            valid = text != "bad" && !(c == 3 && text.isEmpty());
        };
        // Every data cell starts as "o", so a cell a block change left alone stays visible in the
        // results.
        for (int r = 1; r < Rows; ++r)
            for (int c = 1; c < Cols; ++c)
                grid.setText(r, c, "o");
    }
    QStringList validated;
    QStringList Row(int r) const
    {
        QStringList texts;
        for (int c = 1; c < Cols; ++c)
            texts << grid.text(r, c);
        return texts;
    }
};

TEST_F(GridBlockTest, PasteGoesThroughTheCellsRules)
{
    QApplication::clipboard()->setText(
        "t1\t1,5\t12\tb\tx\n"
        "bad\t2\t-3\tc\tx\n"
        "  t3 \t 4 \t 5 \t a \n");
    grid.setCurrentCell(2, 1);
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Row(2), (QStringList{"t1", "1.5", "12", "b", "o"}));
    EXPECT_EQ(Row(3), (QStringList{"o", "o", "o", "o", "o"})) << "refused, locked, not digits, not an entry";
    EXPECT_EQ(Row(4), (QStringList{"  t3 ", "4", "5", "a", "o"}));
    // One "changed" covers the whole paste, with no per-cell "edited".
    EXPECT_EQ(log, QStringList{"changed"});
    EXPECT_TRUE(validated.contains("3,1=bad"));
    EXPECT_FALSE(validated.contains("3,2=2")) << "a locked cell is not asked";

    // Nothing changed: no notice. Past the edges and on headings: nothing.
    log.clear();
    grid.setCurrentCell(4, 4);
    // From (4, 4): the "a" equals what the cell already holds, "b" meets no editor, columns past 5
    // and rows past 5 don't exist, and "e" is not a list entry. Nothing changes, so no notice is
    // given.
    grid.pasteText("a\tb\tc\td\ne\nf\ng");
    EXPECT_TRUE(log.isEmpty());
    grid.setCurrentCell(5, 1);
    // "q" would go to row 6, past the last row, and is dropped.
    grid.pasteText("p\nq");
    EXPECT_EQ(grid.text(5, 1), "p");
    EXPECT_EQ(log, QStringList{"changed"});

    // A merged cell takes the value of its first cell only.
    grid.mergeCells(1, 1, 1, 2);
    log.clear();
    grid.setCurrentCell(1, 1);
    // "m" goes to (1, 1). The 5 meant for (1, 2) under the merge is dropped, and 6 goes to (1, 3).
    grid.pasteText("m\t5\t6");
    EXPECT_EQ(Row(1), (QStringList{"m", "o", "6", "o", "o"}));

    // A page whose lists fill other cells keeps block changes out of them.
    grid.setBlockChangesToLists(false);
    grid.setCurrentCell(5, 4);
    log.clear();
    // With block changes to lists turned off, the list cell keeps "o" and no notice is given.
    grid.pasteText("b");
    EXPECT_EQ(grid.text(5, 4), "o");
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GridBlockTest, DeleteClearsTheSelectedCellsThatMayBeCleared)
{
    grid.setFocus();
    grid.setCurrentCell(2, 1);
    grid.setRangeSelected(QTableWidgetSelectionRange(2, 1, 3, 5), true);
    QTest::keyClick(&grid, Qt::Key_Delete);
    // Text, number and list cells are cleared, since "" is one of the list's entries. A digits
    // cell refuses to be empty, column 5 has no editor, and the locked (3, 2) keeps its text.
    EXPECT_EQ(Row(2), (QStringList{"", "", "o", "", "o"}));
    EXPECT_EQ(Row(3), (QStringList{"", "o", "o", "", "o"}));
    EXPECT_EQ(log, QStringList{"changed"});

    log.clear();
    QTest::keyClick(&grid, Qt::Key_Delete);
    // A second Delete finds nothing it may clear, so nothing changes and no notice is given.
    EXPECT_TRUE(log.isEmpty()) << "nothing left to clear";

    // Copy and paste give the block back.
    grid.setText(4, 1, "x");
    grid.setText(4, 2, "2");
    grid.clearSelection();
    grid.setRangeSelected(QTableWidgetSelectionRange(4, 1, 4, 2), true);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    // The copied block is its cells' texts separated by tabs: one row, two cells.
    EXPECT_EQ(QApplication::clipboard()->text(), "x\t2");
    grid.setCurrentCell(2, 1);
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Row(2).mid(0, 2), (QStringList{"x", "2"}));
}

// ---- float format and drawing suspended -------------------------------------------------------

TEST(GridFloat, FormatAppliesToTheLongDouble)
{
    struct Case {
        const char* format;
        long double value;
        const char* text;
    };
    const Case cases[] = {
        {"%.5f", 2.000005L, "2.00001"},      // through double: "2.00000"
        {"%.5f", 100.000005L, "100.00000"},  // through double: "100.00001"
        {"%.5f", -0.0000049L, "-0.00000"},
        {"%.5f", 1e15L, "1000000000000000.00000"},
        {"%.3e", 12345.678L, "1.235e+04"},
        {"%10.2f", 3.14159L, "      3.14"},
        {"%-8.1f|", 2.25L, "2.2     |"},
        {"T=%.1f °C", 20.26L, "T=20.3 °C"},
        {"%%%.0f", 5.0L, "%5"},
        {"%g", 0.0001L, "0.0001"},
    };
    Grid grid(2, 2);
    // A new grid formats with "%.5f".
    EXPECT_EQ(grid.floatFormat(), "%.5f");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(grid.setFloatFormat(c.format));
        EXPECT_EQ(grid.formatFloat(c.value), QString::fromUtf8(c.text));
    }
    grid.setFloatFormat("%.5f");
    // setFloat stores the text the format gives, so 2.000005L shows as "2.00001".
    grid.setFloat(1, 1, 2.000005L);
    EXPECT_EQ(grid.text(1, 1), "2.00001");
    // Refused: integer, string and %n conversions, two conversions or none, star width or
    // precision, an explicit L length, a lone or unfinished conversion, and an excessive width.
    // Each refusal leaves the last accepted format in place.
    for (const char* bad : {"%d", "%s", "%n", "%.5f %.5f", "abc", "%*.5f", "%.*f", "%.5Lf", "%", "%5", "%10000f"}) {
        EXPECT_FALSE(grid.setFloatFormat(bad)) << bad;
        EXPECT_EQ(grid.floatFormat(), "%.5f");
    }
}

TEST_F(GridTest, DrawingIsSuspendedDuringBulkChanges)
{
    struct PaintCounter : QObject {
        int paints = 0;
        // Counts the paint events that reach the viewport and never stops one.
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    grid.viewport()->installEventFilter(&counter);
    {
        GridUpdate outer(&grid);
        {
            GridUpdate inner(&grid);
            EXPECT_TRUE(grid.isUpdateSuspended());
        }
        // The inner scope's end leaves drawing suspended and Qt updates off until the outer scope
        // ends.
        EXPECT_TRUE(grid.isUpdateSuspended()) << "nested: the outer scope still holds";
        EXPECT_FALSE(grid.updatesEnabled());
        for (int r = 1; r < Rows; ++r)
            grid.setText(r, 1, "bulk");
        grid.viewport()->repaint();
        QCoreApplication::processEvents();  // any paint it asked for
        // Even a forced repaint plus processing the event queue gives no paint while updates are
        // off.
        EXPECT_EQ(counter.paints, 0);
    }
    EXPECT_FALSE(grid.isUpdateSuspended());
    EXPECT_TRUE(grid.updatesEnabled());
    // When the outer scope ends, updates come back on and a paint arrives within 2 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000));
    grid.endUpdate();  // unbalanced: harmless
    EXPECT_TRUE(grid.updatesEnabled());
    grid.viewport()->removeEventFilter(&counter);
}

// ---- picture ------------------------------------------------------------------------------------

TEST(GridPicture, Screenshot)
{
    Grid grid(6, 7);
    grid.setFixedRows(1);
    grid.setFixedCols(3);
    const int widths[] = {16, 20, 36, 60, 90, 80, 50};
    for (int c = 0; c < 7; ++c)
        grid.setColumnWidth(c, widths[c]);
    for (int r = 0; r < 6; ++r)
        grid.setRowHeight(r, 22);
    grid.resize(380, 6 * 22 + 4);
    // With no scroll bars, the grab shows only the cells.
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.getAlignment = [](int, int) { return Qt::AlignCenter; };
    {
        GridUpdate bulk(&grid);
        const QStringList headers{"", "", "Кан.", "№", "Значение", "Откл. НСХ", "Гот."};
        for (int c = 0; c < 7; ++c)
            grid.setText(0, c, headers[c]);
        grid.addCheckBox(0, 1, true);
        QFont bold = grid.font();
        bold.setBold(true);
        for (int r = 1; r < 6; ++r) {
            grid.setText(r, 2, QString("%1").arg(r, 2, 10, QChar('0')));
            // Row 4 is unticked and greyed from column 3 on. Only ticked rows get a box in column
            // 6, ticked on odd rows.
            const bool ticked = r != 4;
            grid.addCheckBox(r, 1, ticked);
            grid.setRowColor(r, ticked ? QColor(Qt::white) : QColor(212, 208, 200), 3);
            if (ticked)
                grid.addCheckBox(r, 6, r % 2 == 1);
            grid.setFloat(r, 4, 100.0L + r / 3.0L);
            grid.setFloat(r, 5, -0.01L * r);
            grid.setCellFont(r, 4, bold);
            grid.setText(r, 3, QString("1%1").arg(r));
        }
        grid.setText(3, 3, "ЭТС-1");
        grid.setText(3, 4, "ЭТС-1");
        grid.setText(3, 5, "");
        // In row 3, columns 3 and 4 hold "ЭТС-1" and merge into one. The empty column 5 stays
        // alone.
        grid.mergeEqualNeighbours(3, 3);
        grid.setCellTextColor(5, 5, QColor(128, 0, 0));
        grid.setCellImage(2, 0, Grid::rowMarkerImage());
    }
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // The picture is saved under the build directory's artifacts folder. Only the save is checked,
    // and nothing compares the image.
    const QString folder = QString(KORD4_BINARY_DIR) + "/artifacts";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(grid.grab().save(folder + "/grid.png"));
}

}  // namespace

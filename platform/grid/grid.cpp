#include "grid.h"

// Placeholder bodies; the grid is being written.
namespace kord4 {

Grid::Grid(int rows, int cols, QWidget* parent) : QTableWidget(rows, cols, parent) {}
Grid::~Grid() = default;
QString Grid::text(int row, int col) const { const auto* i = item(row, col); return i ? i->text() : QString(); }
void Grid::setText(int row, int col, const QString& t) { if (!item(row, col)) setItem(row, col, new QTableWidgetItem); item(row, col)->setText(t); }
void Grid::setFloatFormat(const QString& f) { floatFormat_ = f; }
QString Grid::formatFloat(long double v) const { return QString::number(static_cast<double>(v), 'f', 5); }
void Grid::setFixedRows(int n) { fixedRows_ = n; }
void Grid::setFixedCols(int n) { fixedCols_ = n; }
void Grid::mergeCells(int row, int col, int rs, int cs) { setSpan(row, col, rs, cs); }
void Grid::unmergeRow(int) {}
void Grid::mergeEqualNeighbours(int, int) {}
QPoint Grid::mergeOrigin(int row, int col) const { return QPoint(col, row); }
bool Grid::hasCheckBox(int, int) const { return false; }
void Grid::addCheckBox(int, int, bool) {}
void Grid::removeCheckBox(int, int) {}
bool Grid::isChecked(int, int) const { return false; }
void Grid::setChecked(int, int, bool) {}
void Grid::setCellImage(int, int, const QIcon&) {}
void Grid::clearCellImage(int, int) {}
bool Grid::hasCellImage(int, int) const { return false; }
void Grid::setCellColor(int, int, const QColor&) {}
void Grid::setCellTextColor(int, int, const QColor&) {}
void Grid::setCellFont(int, int, const QFont&) {}
void Grid::setCellHint(int, int, const QString&) {}
void Grid::setCellAlignment(int, int, Qt::Alignment) {}
QColor Grid::cellColor(int, int) const { return {}; }
QString Grid::cellHint(int, int) const { return {}; }
void Grid::setRowColor(int, const QColor&, int) {}
void Grid::setColumnFont(int, const QFont&, int) {}
void Grid::openEditor(int, int) {}
void Grid::closeEditor(bool) {}
bool Grid::isEditing() const { return false; }
void Grid::beginUpdate() {}
void Grid::endUpdate() {}
void Grid::pasteText(const QString&) {}
void Grid::clearSelectedCells() {}
void Grid::keyPressEvent(QKeyEvent* e) { QTableWidget::keyPressEvent(e); }
void Grid::mousePressEvent(QMouseEvent* e) { QTableWidget::mousePressEvent(e); }
void Grid::mouseReleaseEvent(QMouseEvent* e) { QTableWidget::mouseReleaseEvent(e); }
void Grid::contextMenuEvent(QContextMenuEvent* e) { QTableWidget::contextMenuEvent(e); }
bool Grid::viewportEvent(QEvent* e) { return QTableWidget::viewportEvent(e); }
void Grid::fillMissingItems() {}
bool Grid::commitText(int, int, QString) { return false; }

}  // namespace kord4

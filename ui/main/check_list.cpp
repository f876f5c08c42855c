#include "check_list.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kord4 {

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

CheckListBox::Ticks CheckListBox::TicksAt(const QModelIndex& index) const
{
    Ticks t;
    t.index = index;
    if (index.isValid())
        t.state = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    return t;
}

void CheckListBox::ReportTick(const Ticks& before)
{
    // The item may have gone meanwhile (a handler of the click deleted it).
    if (!before.index.isValid())
        return;
    const auto now = static_cast<Qt::CheckState>(before.index.data(Qt::CheckStateRole).toInt());
    if (now != before.state)
        emit clickCheck(before.index.row());
}

void CheckListBox::mousePressEvent(QMouseEvent* event)
{
    emit mouseDown(event->button(), event->position().toPoint());
    // Only the left button moves the selection: what the other buttons do is the
    // handlers' to decide (a selection moved unreported would part the list from
    // the editor that shows its entry).
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    pressed_ = indexAt(event->position().toPoint());
    rowAtPress_ = currentRow();
    QListWidget::mousePressEvent(event);
}

void CheckListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    const Ticks before = TicksAt(at);
    const bool click = at.isValid() && at == pressed_;
    pressed_ = QPersistentModelIndex();
    QListWidget::mouseReleaseEvent(event);
    // As the lists were used to: the click first, then the tick it made. A press
    // dragged onto another item chose that one.
    if ((click || currentRow() != rowAtPress_) && currentRow() >= 0)
        emit itemClick(currentRow());
    ReportTick(before);
}

void CheckListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const Ticks before = TicksAt(indexAt(event->position().toPoint()));
    QListWidget::mouseDoubleClickEvent(event);
    ReportTick(before);
}

void CheckListBox::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(event->key(), event->modifiers());
    const int rowBefore = currentRow();
    const Ticks before = TicksAt(currentIndex());
    QListWidget::keyPressEvent(event);
    if (currentRow() != rowBefore && currentRow() >= 0)
        emit itemClick(currentRow());
    ReportTick(before);
}

}  // namespace kord4

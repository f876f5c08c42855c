// The check lists of the main window (thermometers, calibrators, points): a list
// whose items carry a tick, reporting the operator's actions only. A tick set by
// code (a project opened, the lists reset) is never reported as the operator's;
// Qt's itemChanged cannot tell the two apart.
#pragma once

#include <QListWidget>
#include <QPersistentModelIndex>

namespace kord4 {

class CheckListBox : public QListWidget {
    Q_OBJECT

public:
    explicit CheckListBox(QWidget* parent = nullptr);

signals:
    // The operator chose an item: a left click on it, or the keyboard moved the
    // selection. The other mouse buttons leave the selection alone.
    void itemClick(int row);
    // The operator ticked or unticked an item (the box clicked, or Space); the item
    // shows the new state already.
    void clickCheck(int row);
    // A mouse button went down over the list (before anything else of the press).
    void mouseDown(Qt::MouseButton button, const QPoint& position);
    // A key went down in the list (before the list moves its selection).
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The tick states before an event the list handles itself, to tell afterwards
    // which item the operator ticked.
    struct Ticks {
        QPersistentModelIndex index;
        Qt::CheckState state = Qt::Unchecked;
    };
    Ticks TicksAt(const QModelIndex& index) const;
    void ReportTick(const Ticks& before);

    QPersistentModelIndex pressed_;
    int rowAtPress_ = -1;
};

}  // namespace kord4

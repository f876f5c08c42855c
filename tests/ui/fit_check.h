// Whether a window shows what it holds at the size it has: every caption and button
// text inside its control (by the font's metrics), every grid's columns and rows
// inside its viewport, no control laid over another. Answers the faults found, one
// line each, so a failing test names the control and the pixels missing.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QWidget>

#include "grid.h"

namespace kord4::test {

// Pixels a Windows title bar takes beside the caption: the window's icon with its
// margins and the close button.
constexpr int TitleBarRoom = 96;
// The grid's cell text margin, on each side.
constexpr int CellTextMargin = 2;

struct FitOptions {
    // Grids that may scroll their rows (they have a vertical scroll bar for it);
    // their columns must still fit.
    QSet<const Grid*> rowsMayScroll;
};

inline QString NameOf(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            name = '"' + b->text() + '"';
        else if (const auto* l = qobject_cast<const QLabel*>(w))
            name = '"' + l->text() + '"';
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            name = '"' + g->title() + '"';
    }
    return QString(w->metaObject()->className()) + " " + name;
}

inline QString Plain(QString text) { return text.remove('&'); }

namespace fit_detail {

inline void CheckText(const QWidget* w, const QString& what, int need, int have, QStringList& faults)
{
    if (need > have)
        faults << QString("%1: %2 needs %3 px, has %4").arg(NameOf(w), what).arg(need).arg(have);
}

inline void CheckLabel(const QLabel* l, QStringList& faults)
{
    if (l->text().isEmpty() || !l->pixmap().isNull())
        return;
    // A label that draws a long text with its middle left out holds it whole and
    // offers it whole in its hint.
    if (l->property("elidesMiddle").toBool()) {
        if (l->toolTip() != l->text())
            faults << NameOf(l) + ": its hint is not its whole text";
        return;
    }
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (l->wordWrap() || Qt::mightBeRichText(l->text())) {
        CheckText(l, "height of its text", l->heightForWidth(l->width()), l->height(), faults);
        return;
    }
    const QFontMetrics fm(l->font());
    for (const QString& line : l->text().split('\n'))
        CheckText(l, "width of \"" + line + "\"", fm.horizontalAdvance(Plain(line)) + l->indent(),
                  room.width(), faults);
    CheckText(l, "height of its text", fm.height() * (static_cast<int>(l->text().count('\n')) + 1),
              room.height(), faults);
}

inline void CheckButton(const QAbstractButton* b, QStringList& faults)
{
    if (b->text().isEmpty())
        return;
    const QFontMetrics fm(b->font());
    const int text = fm.size(Qt::TextShowMnemonic, b->text()).width();
    const QStyle* s = b->style();
    int room = b->width();
    if (qobject_cast<const QPushButton*>(b) != nullptr) {
        // What the style itself adds around a button's label.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        room -= s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + icon;
    } else if (qobject_cast<const QCheckBox*>(b) != nullptr) {
        room -= s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
    } else if (qobject_cast<const QRadioButton*>(b) != nullptr) {
        room -= s->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                s->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
    } else {
        return;  // tool buttons carry glyphs
    }
    CheckText(b, "its text", text, room, faults);
    CheckText(b, "height of its text", fm.height(), b->height(), faults);
}

inline void CheckCombo(const QComboBox* c, QStringList& faults)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    const QRect field =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    const QFontMetrics fm(c->font());
    // Every entry, not only the one shown: the operator picks any of them.
    for (int i = 0; i < c->count(); ++i)
        CheckText(c, "entry \"" + c->itemText(i) + "\"", fm.horizontalAdvance(c->itemText(i)) + 2,
                  field.width(), faults);
}

inline void CheckGroup(const QGroupBox* g, QStringList& faults)
{
    if (g->title().isEmpty())
        return;
    const QFontMetrics fm(g->font());
    CheckText(g, "its title", fm.horizontalAdvance(Plain(g->title())) + 16, g->width(), faults);
}

inline void CheckTabs(const QTabBar* bar, QStringList& faults)
{
    const QFontMetrics fm(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const int icon = bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4;
        CheckText(bar, "tab \"" + bar->tabText(i) + "\"", fm.horizontalAdvance(Plain(bar->tabText(i))) + icon,
                  bar->tabRect(i).width(), faults);
        CheckText(bar, "tab \"" + bar->tabText(i) + "\" inside the bar", bar->tabRect(i).right(),
                  bar->width() - 1, faults);
    }
}

inline void CheckGrid(const Grid* g, const FitOptions& options, QStringList& faults)
{
    const QWidget* port = g->viewport();
    const int columns = g->horizontalHeader()->length();
    const int rows = g->verticalHeader()->length();
    CheckText(g, "its columns", columns, port->width(), faults);
    if (!options.rowsMayScroll.contains(g))
        CheckText(g, "its rows", rows, port->height(), faults);
    else if (rows > port->height() && !g->verticalScrollBar()->isVisibleTo(g))
        faults << NameOf(g) + ": rows out of view without a scroll bar";
    // Every cell's text inside its cell (a merged cell spans its columns).
    for (int r = 0; r < g->rowCount(); ++r) {
        if (g->isRowHidden(r))
            continue;
        for (int c = 0; c < g->columnCount(); ++c) {
            const QString text = g->text(r, c);
            if (text.isEmpty() || g->isColumnHidden(c))
                continue;
            if (g->rowSpan(r, c) == 0 || g->columnSpan(r, c) == 0)
                continue;
            // The first cell of a merged run holds its text; the others are covered.
            bool covered = false;
            for (int cc = 0; cc < c && !covered; ++cc)
                covered = g->columnSpan(r, cc) > c - cc;
            if (covered)
                continue;
            int width = 0;
            for (int k = c; k < c + g->columnSpan(r, c) && k < g->columnCount(); ++k)
                width += g->columnWidth(k);
            const QFontMetrics fm(g->cellLook(r, c).font);
            const int deco = g->hasCheckBox(r, c) ? 16 : 0;
            // A heading may be drawn in lines; together they must be its whole text.
            const QStringList lines = g->shownLines(r, c);
            if (QString(lines.join(QString())).remove(' ') != QString(text).remove(' '))
                faults << QString("%1: cell (%2, %3) \"%4\" drawn as \"%5\"")
                              .arg(NameOf(g)).arg(r).arg(c).arg(text, lines.join('|'));
            const QRect need = fm.boundingRect(QRect(0, 0, 10000, 10000), 0, lines.join('\n'));
            CheckText(g, QString("width of cell (%1, %2) \"%3\"").arg(r).arg(c).arg(text),
                      need.width() + 2 * CellTextMargin + deco, width, faults);
            CheckText(g, QString("height of cell (%1, %2) \"%3\"").arg(r).arg(c).arg(text), need.height(),
                      g->rowHeight(r), faults);
        }
    }
}

// Qt's own parts of a composite control are not the page's controls.
inline bool Composite(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QToolBar*>(w) ||
           w->inherits("QMainWindow") || w->inherits("QStatusBar") || w->inherits("QLineEdit");
}

inline void CheckOverlaps(const QWidget* parent, const QWidget* root, QStringList& faults)
{
    if (Composite(parent))
        return;
    QList<const QWidget*> shown;
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w != nullptr && !w->isWindow() && w->isVisibleTo(root) && !w->geometry().isEmpty())
            shown << w;
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << QString("%1 and %2 lie over each other").arg(NameOf(shown[i]), NameOf(shown[j]));
}

inline void CheckOne(const QWidget* w, const QWidget* root, const FitOptions& options, QStringList& faults)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        CheckLabel(l, faults);
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        CheckButton(b, faults);
    else if (const auto* c = qobject_cast<const QComboBox*>(w))
        CheckCombo(c, faults);
    else if (const auto* g = qobject_cast<const QGroupBox*>(w))
        CheckGroup(g, faults);
    else if (const auto* t = qobject_cast<const QTabBar*>(w))
        CheckTabs(t, faults);
    else if (const auto* grid = qobject_cast<const Grid*>(w))
        CheckGrid(grid, options, faults);
    else if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
        CheckText(view, "width of its items", view->viewport()->width() + view->horizontalScrollBar()->maximum(),
                  view->viewport()->width(), faults);
    CheckOverlaps(w, root, faults);
}

}  // namespace fit_detail

// The faults of a window as it is now shown (the caller has shown it and let the
// layouts settle).
inline QStringList FitFaults(const QWidget* root, const FitOptions& options = {})
{
    QStringList faults;
    fit_detail::CheckOne(root, root, options, faults);
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(root))
            continue;
        // Inside a composite control only grids count (a tab widget's pages do).
        bool inside = false;
        for (const QWidget* p = w->parentWidget(); p != nullptr && p != root && !inside; p = p->parentWidget())
            inside = qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p);
        if (!inside)
            fit_detail::CheckOne(w, root, options, faults);
    }
    // A window's caption in its title bar.
    if (root->isWindow() && !root->windowTitle().isEmpty()) {
        const QFontMetrics fm(QApplication::font());
        fit_detail::CheckText(root, "its caption \"" + root->windowTitle() + "\"",
                              fm.horizontalAdvance(root->windowTitle()) + TitleBarRoom, root->width(),
                              faults);
    }
    return faults;
}

// A picture of the window under <build>/artifacts/default-size/.
inline bool SaveDefaultSizePicture(QWidget* w, const QString& name)
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR) + "/artifacts/default-size";
    QDir().mkpath(dir);
    QApplication::processEvents();
    return w->grab().save(dir + "/" + name + ".png");
}

}  // namespace kord4::test

/*
 * Builds the results page: a read-only strip of calibrator, reference temperature and spread
 * fields above a per-channel table whose only live cells are the include boxes. On construction
 * the page registers its widgets in the shared state's rez controls, and its destructor withdraws
 * them only while they still name this page. The point commands work on two lists held in the
 * state: the measurement list lbIzm1, which these commands keep ending in a "Новая запись" item,
 * and the checkable results list clbRez. Both lists are kept index-aligned with PointList, so item
 * i of either list is point i. A new point's name takes the smallest free number, found from a
 * cached set that is rebuilt whenever the measurement list changes outside these commands.
 */
#include "frez_u.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app_state.h"
#include "grid.h"
#include "look_u.h"
#include "main_link.h"
#include "pointrez_u.h"
#include "rez_u.h"

namespace kord4 {

const QString TfrmRezults::NewRecord = QStringLiteral("Новая запись");
const QString TfrmRezults::PointPrefix = QStringLiteral("Точка №");

namespace {

// Adds a caption and a read-only, right-aligned field to the row. The buddy link lets a mnemonic
// in the caption move focus to the field, and the stretch of 1 shares the row's spare width among
// the fields.
QLineEdit* Field(QWidget* panel, QHBoxLayout* row, const QString& caption)
{
    auto* label = new QLabel(caption, panel);
    auto* edit = new QLineEdit(panel);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    edit->setMinimumWidth(60);
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit, 1);
    row->addSpacing(4);
    return edit;
}

QListWidgetItem* CheckItem(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

}  // namespace

TfrmRezults::TfrmRezults(MainLink& link, QWidget* parentPanel) : QWidget(parentPanel), link_(link)
{
    FillPanel(parentPanel, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    edRez2 = Field(Panel1, row, QStringLiteral("Калибратор"));
    edRez1 = Field(Panel1, row, QStringLiteral("Темпер. эт. терм., °C"));
    edRez3 = Field(Panel1, row, QStringLiteral("СКО(N), °C"));
    edRez2->setAlignment(Qt::AlignLeft);
    lblRez = new QLabel(Panel1);
    lblRez->hide();
    layout->addWidget(Panel1);

    // One header row plus one row per channel. With the scroll bars off, FormResize stretches the
    // last column to fill the viewport instead.
    asgRez = new Grid(ChanCount + 1, RezColCount, this);
    asgRez->setFixedRows(1);
    asgRez->setFixedCols(2);
    asgRez->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    asgRez->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const GridColumn& c : RezColumns) {
        asgRez->setText(0, c.id, QString::fromUtf8(c.title));
        asgRez->setColumnWidth(c.id, c.width);
    }
    for (int r = 1; r <= ChanCount; ++r)
        asgRez->setText(r, ColRezChan, QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')));
    // The table shows; the operator edits nothing in it but the include boxes.
    asgRez->canEditCell = [](int, int) { return false; };
    asgRez->getAlignment = [this](int r, int c) { return asgRezGetAlignment(r, c); };
    connect(asgRez, &Grid::cellClick, this, &TfrmRezults::asgRezClickCell);
    connect(asgRez, &Grid::resized, this, [this] {
        asgRezResize();
        FormResize();
    });
    layout->addWidget(asgRez, 1);

    // Other parts of the program reach the table and the fields through the shared state.
    RezControls& rez = link_.State().rez;
    rez.page = this;
    rez.asgRez = asgRez;
    rez.edRez1 = edRez1;
    rez.edRez2 = edRez2;
    rez.edRez3 = edRez3;
    rez.lblRez = lblRez;
    // Shown only by SetResultsVisible, once points exist.
    hide();
}

TfrmRezults::~TfrmRezults()
{
    RezControls& rez = link_.State().rez;
    if (rez.page == this) {
        rez.page = nullptr;
        rez.asgRez = nullptr;
        rez.edRez1 = rez.edRez2 = rez.edRez3 = nullptr;
        rez.lblRez = nullptr;
    }
}

// ---- point commands ----------------------------------------------------------------

void TfrmRezults::RecordPoint()
{
    AppState& state = link_.State();
    QListWidget* lb = state.izm.lbIzm1;
    QListWidget* clb = state.rez.clbRez;
    if (lb == nullptr || clb == nullptr)
        return;
    // An empty list first gets its "Новая запись" item, so n is at least 1 and item n - 1 is that
    // entry.
    if (lb->count() == 0)
        lb->addItem(NewRecord);
    // The selection s names an existing point only when it lies below the last item and inside
    // PointList. For example, with two points and the new entry (n = 3), s = 1 overwrites the
    // second point and s = 2 records a new one.
    const int n = lb->count();
    const int s = lb->currentRow();
    auto& points = state.PointList;
    size_t p = 0;
    // With nothing selected (a Ctrl+click clears the selection) the record is a new
    // point, as with "Новая запись": there is no point to overwrite.
    if (s < 0 || s >= n - 1 || static_cast<size_t>(s) >= points.size()) {
        // The smallest number not used by an item; names are never renumbered.
        KnowPointNumbers(lb);
        const int k = TakeFreeNumber();
        const QString name = PointPrefix + QString::number(k);
        // While recording_ is set, the list edits below do not mark the cached numbers stale;
        // TakeFreeNumber has already put the new number in the set.
        recording_ = true;
        // The "Новая запись" item is renamed into the new point and a fresh one is appended after
        // it, so the point's index in lb equals its index in PointList and in clb.
        lb->item(n - 1)->setText(name);
        clb->addItem(CheckItem(name));
        lb->addItem(NewRecord);
        recording_ = false;
        lb->setCurrentRow(lb->count() - 1);
        points.push_back(std::make_unique<TPointRez>(state, name));
        p = points.size() - 1;
    } else {
        // When overwriting, the point keeps its place and its name, and the results list's item is
        // given the measurement list's name again.
        p = static_cast<size_t>(s);
        if (QListWidgetItem* item = clb->item(s))
            item->setText(lb->item(s)->text());
        // The selection moves to "Новая запись", so the next record makes a new point.
        lb->setCurrentRow(n - 1);
    }
    TPointRez& point = *points[p];
    point.Capture();
    // The include flags are the same in every point: a point takes them from another.
    if (points.size() > 1) {
        // Any other point serves as the source: the first, or the second when the first is the one
        // just captured. Only the rows both points have are copied.
        const TPointRez& from = *points[p == 0 ? 1 : 0];
        for (size_t r = 0; r < point.results.size() && r < from.results.size(); ++r)
            point.results[r]->included = from.results[r]->included;
    }
    clb->setCurrentRow(static_cast<int>(p));
    point.ShowInForm();
}

void TfrmRezults::KnowPointNumbers(QListWidget* list)
{
    // The model is rewatched only when a different list is passed. The five old connections are
    // dropped first, so a former list can no longer mark the numbers stale.
    if (numbered_ != list) {
        for (QMetaObject::Connection& c : watch_)
            disconnect(c);
        numbered_ = list;
        numbersKnown_ = false;
        const auto forget = [this] {
            if (!recording_)
                numbersKnown_ = false;
        };
        QAbstractItemModel* model = list->model();
        watch_[0] = connect(model, &QAbstractItemModel::rowsInserted, this, forget);
        watch_[1] = connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
        watch_[2] = connect(model, &QAbstractItemModel::dataChanged, this, forget);
        watch_[3] = connect(model, &QAbstractItemModel::modelReset, this, forget);
        watch_[4] = connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    }
    if (numbersKnown_)
        return;
    // One pass over the names; only a name as this page writes it ("Точка №" and
    // the bare number) uses its number, as an exact comparison of the names would.
    usedNumbers_.clear();
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->item(i)->text();
        if (!text.startsWith(PointPrefix))
            continue;
        bool ok = false;
        // For example, "Точка №07" parses as 7, but "Точка №7" differs from the text, so 7 stays
        // free; "Точка №3" marks 3 as used.
        const int number = QStringView(text).mid(PointPrefix.size()).toInt(&ok);
        if (ok && number >= 1 && PointPrefix + QString::number(number) == text)
            usedNumbers_.insert(number);
    }
    // A rebuilt set restarts the search at 1. After that, freeFrom_ only grows, because each
    // number taken is inserted into the set.
    freeFrom_ = 1;
    numbersKnown_ = true;
}

int TfrmRezults::TakeFreeNumber()
{
    // For example, with 1, 2 and 4 used and freeFrom_ at 1, the loop stops at 3, inserts it and
    // sets freeFrom_ to 4; the next call then skips 4 and returns 5.
    int k = freeFrom_;
    while (usedNumbers_.count(k) != 0)
        ++k;
    usedNumbers_.insert(k);
    freeFrom_ = k + 1;
    return k;
}

void TfrmRezults::DeletePoint()
{
    AppState& state = link_.State();
    QListWidget* lb = state.izm.lbIzm1;
    QListWidget* clb = state.rez.clbRez;
    if (lb == nullptr || clb == nullptr)
        return;
    const int n = lb->count();
    const int s = lb->currentRow();
    auto& points = state.PointList;
    // "Новая запись" selected (the main window asks and calls here then too) or
    // nothing selected: no point to delete, and nothing else is touched.
    if (s < 0 || s >= n - 1 || static_cast<size_t>(s) >= points.size())
        return;
    // The same index is removed from both lists and from PointList, which keeps them aligned. The
    // selection goes to n - 2, the new index of the "Новая запись" item.
    delete lb->takeItem(s);
    delete clb->takeItem(s);
    lb->setCurrentRow(n - 2);
    points.erase(points.begin() + s);
    // After a delete, the first remaining point is shown, whichever point was removed.
    if (clb->count() > 0 && !points.empty()) {
        clb->setCurrentRow(0);
        points.front()->ShowInForm();
    }
}

void TfrmRezults::ClearPoints()
{
    AppState& state = link_.State();
    if (state.izm.lbIzm1 != nullptr)
        state.izm.lbIzm1->clear();
    // Only the "Новая запись" item remains, selected. The list changes make the next RecordPoint
    // recount the names, so it starts again at "Точка №1".
    state.PointList.clear();
    if (state.rez.clbRez != nullptr)
        state.rez.clbRez->clear();
    if (state.izm.lbIzm1 != nullptr) {
        state.izm.lbIzm1->addItem(NewRecord);
        state.izm.lbIzm1->setCurrentRow(0);
    }
}

void TfrmRezults::SetResultsVisible(bool value)
{
    setVisible(value);
    // "Протокол" and "КТПР" follow the points through the gate.
    link_.State().UpdateCommands();
}

// ---- the table -----------------------------------------------------------------------

void TfrmRezults::asgRezClickCell(int row, int col)
{
    // Only the include column reacts, and only on a channel row that has a box.
    if (col != ColRezCheck || row < 1 || row > ChanCount || !asgRez->hasCheckBox(row, col))
        return;
    const bool included = !asgRez->isChecked(row, col);
    asgRez->setChecked(row, col, included);
    // The tick is written into every point's result for the channel, where row r is result r - 1.
    // A point with fewer results than the row number is skipped.
    for (const auto& point : link_.State().PointList)
        if (static_cast<size_t>(row) <= point->results.size())
            point->results[static_cast<size_t>(row - 1)]->included = included;
    link_.SetProjectModified();
}

Qt::Alignment TfrmRezults::asgRezGetAlignment(int, int) const { return Qt::AlignCenter; }

void TfrmRezults::asgRezResize() { ShareHeight(asgRez); }

void TfrmRezults::FormResize()
{
    int others = 0;
    for (int c = 0; c < RezColCount - 1; ++c)
        others += asgRez->columnWidth(c);
    // The last column takes what the other columns leave of the viewport, but never less than 20
    // pixels. For example, a 600-pixel viewport with 450 pixels of other columns gives it 150
    // pixels.
    asgRez->setColumnWidth(RezColCount - 1, std::max(asgRez->viewport()->width() - others, 20));
}

void TfrmRezults::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

}  // namespace kord4

/*
 * Binds page choosers and tables to record values. 8-bit codes map directly onto chooser indexes.
 * Reference and calibrator items carry their row, name or entry identity as item data, so readers
 * take those rather than parsing item texts. ChosenCalibrator depends on FillCalibratorChooser
 * having stored each calibrator's identity.
 */
#include "forms.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "app_state.h"
#include "data_u.h"
#include "grid.h"

namespace kord4 {

uint8_t SelectedCode(const QComboBox* chooser)
{
    const int i = chooser->currentIndex();
    // No selection (-1) becomes NotSet, 255.
    return i < 0 ? NotSet : static_cast<uint8_t>(i);
}

void SelectCode(QComboBox* chooser, uint8_t code)
{
    const QSignalBlocker quiet(chooser);
    // The blocker restores signals when it leaves scope; NotSet or any code past the entries
    // selects nothing.
    chooser->setCurrentIndex(code < chooser->count() ? code : -1);
}

namespace {

// What a chooser's item stands for.
constexpr int NameRole = Qt::UserRole;
constexpr int RowRole = Qt::UserRole + 1;
// Set only on cbIzm2's items, while NameRole is set only on cbIzm1's, so the shared role value is
// never read for the wrong thing.
constexpr int EntryRole = Qt::UserRole;

}  // namespace

void AddReferenceItem(QComboBox* cbIzm1, const QString& name, int row)
{
    // The row is padded to two digits: row 3 of "ТС1" reads "ТС1 (03)".
    cbIzm1->addItem(name + " (" + QString("%1").arg(row, 2, 10, QChar('0')) + ")");
    const int i = cbIzm1->count() - 1;
    cbIzm1->setItemData(i, name, NameRole);
    cbIzm1->setItemData(i, row, RowRole);
}

ReferenceChoice ChosenReference(const QComboBox* cbIzm1)
{
    return ReferenceOfItem(cbIzm1, cbIzm1 != nullptr ? cbIzm1->currentIndex() : -1);
}

ReferenceChoice ReferenceOfItem(const QComboBox* cbIzm1, int i)
{
    ReferenceChoice choice;
    // Item 0 is the manual temperature, so it and any index out of range give row 0 and no name.
    if (cbIzm1 == nullptr || i <= 0 || i >= cbIzm1->count())
        return choice;
    const QVariant row = cbIzm1->itemData(i, RowRole);
    if (!row.isValid())
        return choice;
    choice.row = row.toInt();
    choice.name = cbIzm1->itemData(i, NameRole).toString();
    return choice;
}

void FillCalibratorChooser(QComboBox* cbIzm2, const AppState& state)
{
    cbIzm2->clear();
    const QStringList& items = state.lists.CalibratorItems;
    for (qsizetype i = 0; i < items.size(); ++i) {
        cbIzm2->addItem(items[i]);
        // The list is built from the calibrators' names, so a name finds its entry
        // here, once; the readers take the identity.
        const int at = i == 0 ? -1 : CalibratorNamed(state, items[i]);
        if (at >= 0)
            cbIzm2->setItemData(static_cast<int>(i), QVariant::fromValue<qulonglong>(CalibratorAt(state, at).id),
                                EntryRole);
    }
}

EntryRef ChosenCalibrator(const AppState& state, const QComboBox* cbIzm2)
{
    const int i = cbIzm2 != nullptr ? cbIzm2->currentIndex() : -1;
    if (i <= 0)
        return EntryRef{};
    // A calibrator the operator chose is never recorded as none: the point would
    // then claim it was taken without one.
    const QVariant id = cbIzm2->itemData(i, EntryRole);
    if (!id.isValid())
        return EntryRef{0, UnknownEntry, {}};
    // The identity alone decides the position; the -1 is unused because the id is nonzero.
    const int at = CalibratorPosition(state, EntryRef{id.toULongLong(), -1, {}});
    return at >= 0 ? CalibratorAt(state, at) : EntryRef{0, DeletedEntry, {}};
}

bool RowTicked(const Grid* grid, int row)
{
    // The box's presence is checked first, so a row without one counts as not measured.
    return grid != nullptr && grid->hasCheckBox(row, IzmColMeasure) &&
           grid->isChecked(row, IzmColMeasure);
}

}  // namespace kord4

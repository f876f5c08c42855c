#include "forms.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "data_u.h"
#include "grid.h"

namespace kord4 {

uint8_t SelectedCode(const QComboBox* chooser)
{
    const int i = chooser->currentIndex();
    return i < 0 ? NotSet : static_cast<uint8_t>(i);
}

void SelectCode(QComboBox* chooser, uint8_t code)
{
    const QSignalBlocker quiet(chooser);
    chooser->setCurrentIndex(code < chooser->count() ? code : -1);
}

bool RowTicked(const Grid* grid, int row)
{
    return grid != nullptr && grid->hasCheckBox(row, IzmColMeasure) &&
           grid->isChecked(row, IzmColMeasure);
}

}  // namespace kord4

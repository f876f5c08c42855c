/*
 * Adds a new current cable numbered 1..99 to the current-cable dialog and the program's lists. On
 * show it proposes the lowest free number. OK checks the range and checks uniqueness against
 * calibK's CableNumbers; a refusal reports and keeps the dialog open. Add appends the number to
 * the three lists, inserts the combo item in sorted position and adds a grid row. It then re-sorts
 * the grid and the lists so they stay parallel to the combo. SaveConfig writes the key, and the
 * status line reports the outcome while the dialog closes either way.
 */
#include "fcable_add_u.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app_state.h"
#include "data_u.h"
#include "fcalibk_u.h"
#include "grid.h"
#include "inifile.h"
#include "main_link.h"
#include "prompts.h"
#include "settings_sections.h"

namespace kord4 {

const char* const TfrmCableAdd::NoNumberText = "Номер токового кабеля не задан!";
const char* const TfrmCableAdd::DuplicateText = "Токовый кабель с таким номером уже существует!";
const char* const TfrmCableAdd::AddedText = "Был добавлен новый токовый кабель   ";
const char* const TfrmCableAdd::FileErrorText = "Ошибка записи в файл   ";

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Matches the validator's upper bound and keeps CableNumberText at two digits.
constexpr int MaxCableNumber = 99;

// The order of the cable lists: whole texts without regard to case, as the lists
// are built from the settings file.
bool LessNoCase(const QString& a, const QString& b)
{
    // Names that differ only in case compare equal, so neither is less than the other.
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

// Zero-padded to width 2: 5 gives "05", 42 gives "42".
QString CableNumberText(int number) { return QString("%1").arg(number, 2, 10, QChar('0')); }

TfrmCableAdd::TfrmCableAdd(MainLink& link, TfrmCalibK& calibK)
    : QDialog(&calibK), link_(link), calibK_(calibK)
{
    setWindowTitle(U("Номер токового кабеля"));
    Edit1 = new QLineEdit(this);
    // The validator still lets intermediate text such as "" or "0" through, so btnClick checks the
    // range again.
    Edit1->setValidator(new QIntValidator(1, MaxCableNumber, Edit1));
    Edit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnOk = new QPushButton("OK", this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(U("Отмена"), this);
    // With autoDefault off, Enter does not move to Cancel when it has focus.
    btnCancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(U("Номер токового кабеля (1..99)"), Edit1);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnClick(btnOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnClick(btnCancel); });
    // Lets the calibration dialog reach this dialog through frmCableAdd.
    calibK.frmCableAdd = this;
}

void TfrmCableAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the program's own show re-proposes a number; a show coming from the window system, such
    // as a restore, keeps what the operator typed.
    if (!event->spontaneous())
        FormShow();
}

void TfrmCableAdd::FormShow()
{
    int n = 1;
    // With "01", "02" and "04" taken, the loop stops at 3 and proposes "3"; btnClick pads it
    // later.
    while (n <= MaxCableNumber && calibK_.CableNumbers.contains(CableNumberText(n)))
        ++n;
    // With every number taken there is nothing to propose; OK then asks for one.
    Edit1->setText(n <= MaxCableNumber ? QString::number(n) : QString());
    Edit1->setFocus();
    Edit1->selectAll();
}

void TfrmCableAdd::Refuse(const char* text)
{
    // Neither accept nor reject is called, so the dialog stays open for another try.
    link_.State().prompts->Tell(this, U("Ошибка!"), U(text), QMessageBox::Critical);
    Edit1->setFocus();
    Edit1->selectAll();
}

void TfrmCableAdd::btnClick(QPushButton* sender)
{
    if (sender == btnCancel) {
        reject();
        return;
    }
    if (sender != btnOk)
        return;
    bool ok = false;
    // Leading zeros parse, so "07" gives 7.
    const int value = Edit1->text().trimmed().toInt(&ok);
    // What the edit holds while typing ("0", "") names no cable.
    if (!ok || value < 1 || value > MaxCableNumber) {
        Refuse(NoNumberText);
        return;
    }
    // The padded text is the key used everywhere: lists, combo, grid and settings file.
    const QString number = CableNumberText(value);
    if (calibK_.CableNumbers.contains(number)) {
        Refuse(DuplicateText);
        return;
    }
    // The cable is added to the dialog and lists before the file is written, so it stays listed
    // even when the write fails; only the status text differs.
    Add(number);
    calibK_.SetStatus(U(SaveConfig(SettingsFileName, number) ? AddedText : FileErrorText));
    accept();
}

void TfrmCableAdd::Add(const QString& number)
{
    TfrmCalibK& k = calibK_;
    DataLists& l = link_.State().lists;
    k.CableNumbers << number;
    l.CableItems << QString::fromUtf8(CablePrefix) + number;
    l.CableTitleItems << QString::fromUtf8(CableTitlePrefix) + number;

    // cb1 is kept sorted: the new item takes its place in order.
    const QString item = U("Токовый кабель № ") + number;
    // Linear scan to the first item the new one sorts before: with "… № 01" and "… № 05", the new
    // "… № 03" gets index 1.
    int at = 0;
    while (at < k.cb1->count() && !LessNoCase(item, k.cb1->itemText(at)))
        ++at;
    k.cb1->insertItem(at, item);

    Grid* g = k.asgCalib;
    int row = 0;
    // Header plus one blank row means a dialog with no cables, so that row is reused instead of a
    // new one appended.
    if (g->rowCount() == 2 && g->text(1, 0).isEmpty()) {
        row = 1;  // the empty row of a dialog without cables
    } else {
        row = g->rowCount();
        g->setRowCount(row + 1);
    }
    g->setText(row, 0, U("№ ") + number);
    // Value 0, matching the "0.00000" that SaveConfig writes.
    g->setFloat(row, 1, 0);
    k.cb1->setCurrentIndex(k.cb1->findText(item));

    // The grid's rows and the lists run parallel to cb1 again.
    std::vector<std::pair<QString, QString>> rows;
    // Row 0 is the header; the data rows are copied as name/value pairs and stable-sorted by name
    // so they follow the combo's order.
    for (int r = 1; r < g->rowCount(); ++r)
        rows.emplace_back(g->text(r, 0), g->text(r, 1));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
    {
        GridUpdate update(g);
        for (int r = 1; r < g->rowCount(); ++r) {
            g->setText(r, 0, rows[static_cast<size_t>(r - 1)].first);
            g->setText(r, 1, rows[static_cast<size_t>(r - 1)].second);
        }
    }
    // Each new number was appended at the end; sorting puts it in place, and stability keeps items
    // equal except for case in their existing order.
    for (QStringList* list : {&k.CableNumbers, &l.CableItems, &l.CableTitleItems})
        std::stable_sort(list->begin(), list->end(), LessNoCase);

    // Called with btnNew as the sender, only after the combo, grid and lists agree again.
    k.cb1Change(k.btnNew);
}

bool TfrmCableAdd::SaveConfig(const QString& fileName, const QString& number)
{
    try {
        // The file is resolved in the settings folder; an IniWriteError from opening, writing or
        // updating gives false, while other exceptions pass to the caller.
        IniFile ini(link_.State().SettingsPath(fileName).toStdString());
        ini.WriteString(CableSection, number.toStdString(), "0.00000");
        ini.UpdateFile();
    } catch (const IniWriteError&) {
        return false;
    }
    return true;
}

}  // namespace kord4

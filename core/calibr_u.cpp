/*
 * Implements a temperature-source entry: its built-in name by kind, its text record for the
 * settings file, and its binding to the calibrator page. ViewOf decides which controls each kind
 * uses, and ReadFromForm reads back only those, so it should run after ShowInForm has shown the
 * same entry. ToText and FromText are the record's two directions. KeepStoredText and StoreText
 * hand back the settings file's own line until the entry is modified.
 */
#include "calibr_u.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <array>
#include <iterator>

#include "app_state.h"
#include "forms.h"
#include "record_text.h"

namespace kord4 {

namespace {

// Indexed by kind: kinds 0..7 have a fixed name, and kind 8 (CalibratorUser) lies past the end, so
// it keeps the name it was given.
const std::array<const char*, 8> BuiltInNames = {
    "-", "ДЛ-1", "ДЛ-2", "ДЛ-3", "ДЛ-4", "TTB", "Ga", "Нулевая точка"};

// What the page shows of each kind, and so what it reads back.
struct KindView {
    bool modification;  // cb01
    bool accuracyClass;  // cb02
    bool gradients;      // ned01..ned04
    bool cell;           // ned05, ned06
};

// Kind 7 (the zero point) and any kind above 8 fall to the default and read nothing back.
KindView ViewOf(uint8_t kind)
{
    switch (kind) {
    case 1: return {false, true, true, false};
    case 2:
    case 3: return {true, true, true, false};
    case 4:
    case CalibratorUser: return {false, false, true, false};
    case 5:
    case 6: return {false, false, false, true};
    default: return {false, false, false, false};  // 0, the zero point
    }
}

void ShowValue(QDoubleSpinBox* ned, long double value)
{
    // The blocker keeps setValue from firing the page's change signals, so showing an entry never
    // looks like an edit.
    const QSignalBlocker quiet(ned);
    ned->setValue(static_cast<double>(value));
}

}  // namespace

// In the initialiser, name and kind are the parameters. A kind below 8 replaces the given name:
// kind 3 becomes "ДЛ-3" whatever was passed.
TCalibrat::TCalibrat(AppState& state, const QString& name, uint8_t kind)
    : name(kind < BuiltInNames.size() ? BuiltInName(kind) : name), kind(kind), state_(state)
{
}

QString TCalibrat::BuiltInName(uint8_t kind)
{
    return kind < BuiltInNames.size() ? QString::fromUtf8(BuiltInNames[kind]) : QString();
}

int TCalibrat::Position() const
{
    // The entry is found by pointer identity with a linear search, so the result follows any
    // reordering of CalibrList.
    for (size_t i = 0; i < state_.CalibrList.size(); ++i)
        if (state_.CalibrList[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

QString TCalibrat::ToText() const
{
    // For example, "ДЛ-2" with modification 1 and class 0 gives "|ДЛ-2|1|0|" followed by the four
    // joined values and "|".
    return "|" + name + "|" + QString::number(modification) + "|" + QString::number(accuracyClass) +
           "|" + JoinReals(values.data(), values.size()) + "|";
}

QString TCalibrat::FieldCaption(int field)
{
    static const char* const captions[] = {"имя", "модификация", "класс", "значения"};
    return field >= 1 && field <= static_cast<int>(std::size(captions))
               ? QString::fromUtf8(captions[field - 1])
               : QString::number(field);
}

bool TCalibrat::FromText(const QString& text, QStringList* unread)
{
    // The fields are read in record order; each callback returns whether its field was read.
    RecordFields fields(text, &FieldCaption);
    fields.Field([&](const QString& f) {
        // Any text is accepted as the name.
        name = f;
        return true;
    });
    fields.Field([&](const QString& f) { return ParseByte(f, modification); });
    fields.Field([&](const QString& f) { return ParseByte(f, accuracyClass); });
    fields.Field([&](const QString& f) { return SplitReals(f, values.data(), values.size()); });
    const bool whole = fields.Whole(unread);
    // The flag is cleared only when all four fields read, so a partial read leaves the entry
    // marked as changed.
    if (whole)
        modified = false;
    return whole;
}

void TCalibrat::KeepStoredText(const QString& text)
{
    // The raw line is kept and the entry is marked unmodified, so StoreText returns that line
    // until an edit sets modified again.
    stored_.Keep(text, name);
    modified = false;
}

QString TCalibrat::StoreText()
{
    return stored_.Take(modified, name, [this] { return ToText(); });
}

void TCalibrat::ReadFromForm()
{
    const CalibratControls& p = state_.calibr;
    // With no page built, nothing is read.
    if (p.ed01 == nullptr)
        return;
    // Built-in calibrators keep their name (the page shows a cell's name with its
    // description).
    if (kind == 0 || kind == CalibratorUser)
        name = p.ed01->text();
    // The in-use mark comes from the check state of the list row at the entry's own position; this
    // is skipped when the list is missing or the entry is not in it.
    const int pos = Position();
    if (state_.clbCalibr != nullptr && pos >= 0 && pos < state_.clbCalibr->count())
        inUse = state_.clbCalibr->item(pos)->checkState() == Qt::Checked;

    // Only what ShowInForm wrote for this kind: the hidden controls still hold the
    // previous calibrator's values.
    const KindView v = ViewOf(kind);
    if (v.modification)
        modification = SelectedCode(p.cb01);
    if (v.accuracyClass)
        accuracyClass = SelectedCode(p.cb02);
    if (v.gradients) {
        values[0] = p.ned01->value();
        values[1] = p.ned02->value();
        values[2] = p.ned03->value();
        values[3] = p.ned04->value();
    }
    // For a cell, values 0 and 1 hold temperature and expanded uncertainty; values 2 and 3 keep
    // what they held.
    if (v.cell) {
        values[0] = p.ned05->value();
        values[1] = p.ned06->value();
    }
}

void TCalibrat::ShowInForm()
{
    const CalibratControls& p = state_.calibr;
    if (p.ed01 == nullptr)
        return;
    {
        const QSignalBlocker quiet(p.ed01);
        p.ed01->setText(name);
    }
    // Only a user's calibrator gets the button beside the name.
    p.ed01Button->setVisible(kind == CalibratorUser);
    // These conditions repeat ViewOf's cell and gradients flags, and the two must agree or
    // ReadFromForm reads controls that were not shown.
    const bool cell = kind == 5 || kind == 6;
    const bool gradients = (kind >= 1 && kind <= 4) || kind == CalibratorUser;
    p.ned05->setVisible(cell);
    p.ned06->setVisible(cell);
    p.gb2->setVisible(gradients);
    p.gb3->setVisible(gradients);
    // The passport buttons are shown for kinds 1..7 and any kind above 8.
    p.btnPasp01->setVisible(kind != 0 && kind != CalibratorUser);
    p.btnPasp02->setVisible(kind != 0 && kind != CalibratorUser);

    const auto showGradients = [&] {
        ShowValue(p.ned01, values[0]);
        ShowValue(p.ned02, values[1]);
        ShowValue(p.ned03, values[2]);
        ShowValue(p.ned04, values[3]);
    };
    const QString classCaption = QString::fromUtf8("Класс точности");
    switch (kind) {
    case 1:
        p.lbl02->hide();
        p.cb01->hide();
        p.lbl03->setText(classCaption);
        p.lbl03->show();
        p.cb02->show();
        SelectCode(p.cb02, accuracyClass);
        showGradients();
        break;
    case 2:
    case 3: {
        p.lbl02->setText(QString::fromUtf8("Модификация"));
        p.lbl02->show();
        p.cb01->show();
        SelectCode(p.cb01, modification);
        // "ДЛ-2" has classes only as M1, "ДЛ-3" only as M2.
        const bool classes = modification == (kind == 2 ? 0 : 1);
        p.lbl03->setText(classCaption);
        p.lbl03->setVisible(classes);
        p.cb02->setVisible(classes);
        // The class is selected even when its box is hidden, so the value is ready if the
        // modification changes.
        SelectCode(p.cb02, accuracyClass);
        showGradients();
        break;
    }
    case 4:
    case CalibratorUser:
        p.cb01->hide();
        p.cb02->hide();
        p.lbl02->hide();
        p.lbl03->hide();
        showGradients();
        break;
    case 5:
    case 6: {
        const QSignalBlocker quiet(p.ed01);
        // The edit shows the name with a description added, and ReadFromForm takes the name back
        // only for kinds 0 and 8, so this text is never stored as the name.
        p.ed01->setText(name + QString::fromUtf8(kind == 5 ? " - тройная точка воды"
                                                           : " - точка плавления галлия"));
        p.cb01->hide();
        p.cb02->hide();
        p.lbl02->setText(QString::fromUtf8("Темпер.,°C"));
        p.lbl03->setText(QString::fromUtf8("Расш.неопр.,°C"));
        p.lbl02->show();
        p.lbl03->show();
        ShowValue(p.ned05, values[0]);
        ShowValue(p.ned06, values[1]);
        break;
    }
    // This branch covers kind 7 and any kind above 8.
    default:  // 0 and the zero point: no values
        p.cb01->hide();
        p.cb02->hide();
        p.lbl02->hide();
        p.lbl03->hide();
        break;
    }
}

}  // namespace kord4

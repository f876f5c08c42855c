/*
 * Holds one reference thermometer's record and moves it between three forms. ToText and FromText
 * turn it into and out of a '|'-separated text line whose field order FieldCaption also follows.
 * ShowInForm and ReadFromForm carry it to and from the thermometer editor page in AppState, and
 * MethodIcon and SetMethodIcon keep the method marker on that page's tabs. ShowInForm remembers
 * what each combo box showed, so ReadFromForm can tell an edit from a plain re-read. ReadFromForm
 * also copies the resistor, current and cable to every channel that names this thermometer.
 */
#include "term_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <cmath>
#include <iterator>

#include "app_state.h"
#include "forms.h"
#include "chan_u.h"
#include "grid.h"
#include "record_text.h"
#include "text.h"

namespace kord4 {

namespace {

// The editor shows coefficients with 12 significant digits; reading the page back
// keeps only those.
constexpr int EditorDigits = 12;
// Rows of the table grid that carry the library's pairs: seven (EMF, temperature)
// pairs fill values 0..13; value 14 has no cell and keeps what is stored.
constexpr int TableRows = 7;

// The number in a cell of an editor grid; false when the cell holds no number.
bool CellNumber(const Grid* grid, int row, int col, long double& value)
{
    long double v = 0;
    // Non-finite results are refused, so an infinity or NaN typed into a cell never becomes a
    // stored coefficient.
    if (!ParseRecordReal(grid->text(row, col).toStdString(), v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// A value from a data row of an editor grid: 0 when the grid lacks the row, kept
// when its cell holds no number.
void ReadCell(const Grid* grid, int row, int col, long double& value)
{
    // Without a grid the value is left exactly as it was.
    if (grid == nullptr)
        return;
    if (row >= grid->rowCount() || col >= grid->columnCount()) {
        value = 0;
        return;
    }
    // The parse result is ignored on purpose: a cell that holds no number leaves the value
    // unchanged.
    CellNumber(grid, row, col, value);
}

void ShowCell(Grid* grid, int row, int col, long double value)
{
    // Cells outside the grid are skipped silently, matching ReadCell's bounds.
    if (grid != nullptr && row < grid->rowCount() && col < grid->columnCount())
        grid->setText(row, col, GeneralText(value, EditorDigits));
}

}  // namespace

TTerm::TTerm(AppState& state, const QString& name) : name(name), state_(state)
{
    adcCfg = KORD_ADCCfg_Create();
}

TTerm::~TTerm()
{
    // The configuration is freed through its address, and only when it was created.
    if (adcCfg != nullptr)
        KORD_ADCCfg_Free(&adcCfg);
}

std::array<long double, 4> TTerm::UnifiedCoefficients() const
{
    // Reorders the stored limits column by column. ReadFromForm stores grid cells (1,1), (1,2),
    // (2,1), (2,2) as 0, 1, 2, 3, so this returns (1,1), (2,1), (1,2), (2,2).
    return {unified[0], unified[2], unified[1], unified[3]};
}

int TTerm::Position() const
{
    // The position is found by object identity in TermList, so it is -1 for a record that is not
    // in the list.
    for (size_t i = 0; i < state_.TermList.size(); ++i)
        if (state_.TermList[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

QString TTerm::ToText() const
{
    // The line starts with '|' and every field is followed by one, as in "|name|1|…|". The order
    // here must match FromText and FieldCaption field for field.
    QString t = "|";
    const auto add = [&t](const QString& field) { t += field + '|'; };
    const auto flag = [](bool b) { return QString(b ? "1" : "0"); };
    add(name);
    add(flag(inUse));
    add(QString::number(kind));
    add(grade);
    add(type);
    add(number);
    add(QString::number(method));
    add(JoinReals(polynomial.data(), polynomial.size()));
    add(JoinReals(deviation.data(), deviation.size()));
    add(JoinReals(threePoints.data(), threePoints.size()));
    add(JoinReals(unified.data(), unified.size()));
    add(QString::number(resistor));
    add(QString::number(current));
    add(cable);
    add(flag(defaultAdc));
    add(flag(coldJunction));
    add(QString::number(tcType));
    add(JoinReals(table.data(), table.size()));
    add(GeneralText(ue));
    add(GeneralText(at));
    return t;
}

QString TTerm::FieldCaption(int field)
{
    static const char* const captions[] = {
        "имя", "используется", "вид", "разряд", "тип", "номер", "метод", "полином",
        "функция отклонения dW", "три точки", "унифицированный выход", "образцовое сопротивление",
        "ток", "токовый кабель", "АЦП по умолчанию", "компенсация холодного спая", "тип термопары",
        "таблица", "Uэ", "aт"};
    // Captions are numbered from 1 in ToText's order; any field number outside that range is shown
    // as the bare number.
    return field >= 1 && field <= static_cast<int>(std::size(captions))
               ? QString::fromUtf8(captions[field - 1])
               : QString::number(field);
}

bool TTerm::FromText(const QString& text, QStringList* unread)
{
    // Each reader takes the next field in turn, so the calls below must keep ToText's order.
    RecordFields fields(text, &FieldCaption);
    const auto field = [&](auto read) { fields.Field(read); };
    const auto textField = [&](QString& value) {
        field([&](const QString& f) {
            value = f;
            return true;
        });
    };
    const auto byteField = [&](uint8_t& value) {
        field([&](const QString& f) { return ParseByte(f, value); });
    };
    const auto flagField = [&](bool& value) {
        field([&](const QString& f) {
            uint8_t b = 0;
            if (!ParseByte(f, b))
                return false;
            // Any nonzero byte reads as true, not only 1.
            value = b != 0;
            return true;
        });
    };
    const auto arrayField = [&](auto& values) {
        // Each array takes exactly as many reals as it holds, through SplitReals.
        field([&](const QString& f) { return SplitReals(f, values.data(), values.size()); });
    };
    const auto realField = [&](long double& value) {
        field([&](const QString& f) { return ParseReal(f, value); });
    };

    textField(name);
    flagField(inUse);
    byteField(kind);
    textField(grade);
    textField(type);
    textField(number);
    byteField(method);
    arrayField(polynomial);
    arrayField(deviation);
    arrayField(threePoints);
    arrayField(unified);
    byteField(resistor);
    byteField(current);
    textField(cable);
    flagField(defaultAdc);
    flagField(coldJunction);
    byteField(tcType);
    arrayField(table);
    realField(ue);
    realField(at);
    const bool whole = fields.Whole(unread);
    // Only a record that Whole accepts counts as matching its text; otherwise modified keeps its
    // value.
    if (whole)
        modified = false;
    return whole;
}

void TTerm::KeepStoredText(const QString& text)
{
    stored_.Keep(text, name);
    // The kept text now stands for the record, so it counts as unedited.
    modified = false;
}

QString TTerm::StoreText()
{
    return stored_.Take(modified, name, [this] { return ToText(); });
}

void TTerm::ReadFromForm()
{
    const TermometrControls& p = state_.term;
    // Without a built editor page there is nothing to read, and the record stays untouched.
    if (p.ed01 == nullptr)
        return;

    name = p.ed01->text();
    const int pos = Position();
    // The check box of the list row at this thermometer's TermList position gives inUse; a row
    // that does not exist leaves inUse as it is.
    if (state_.clbTerm != nullptr && pos >= 0 && pos < state_.clbTerm->count())
        inUse = state_.clbTerm->item(pos)->checkState() == Qt::Checked;
    // Combo entries 0..2 map to the three kinds; any other index keeps the stored kind.
    switch (p.cb01->currentIndex()) {
    case 0: kind = TermResistance; break;
    case 1: kind = TermThermocouple; break;
    case 2: kind = TermUnified; break;
    default: break;
    }
    grade = p.ed02->text();
    type = p.ed03->text();
    number = p.ed04->text();

    // Hidden tabs count too: the method is the page's position, not its place on
    // screen. Without a marked tab the method stays as it is.
    for (int i = 0; i < p.pc->count(); ++i)
        if (MethodIcon(p.pc, i) != 0) {
            method = static_cast<uint8_t>(i);
            break;
        }

    // Row i + 1 of the grid holds coefficient i, in column 1.
    for (size_t i = 0; i < polynomial.size(); ++i)
        ReadCell(p.asgPolinom, static_cast<int>(i) + 1, 1, polynomial[i]);
    for (size_t i = 0; i < deviation.size(); ++i)
        ReadCell(p.asgMTS90, static_cast<int>(i) + 1, 1, deviation[i]);
    for (int r = 1; r <= 3; ++r) {
        // Row r holds the pair at values 2(r − 1) and 2(r − 1) + 1; for example, row 3 fills
        // values 4 and 5.
        ReadCell(p.asg3Points, r, 1, threePoints[2 * (r - 1)]);
        ReadCell(p.asg3Points, r, 2, threePoints[2 * (r - 1) + 1]);
    }
    for (int r = 1; r <= TableRows; ++r) {
        // Rows 1..7 fill values 0..13 of the table; value 14 is never read from the page.
        ReadCell(p.asgTable, r, 1, table[2 * (r - 1)]);
        ReadCell(p.asgTable, r, 2, table[2 * (r - 1) + 1]);
    }
    // The page shows the unified output's limits only for that kind; other kinds
    // keep what is stored.
    if (kind == TermUnified) {
        ReadCell(p.asgMinMax, 1, 1, unified[0]);
        ReadCell(p.asgMinMax, 1, 2, unified[1]);
        ReadCell(p.asgMinMax, 2, 1, unified[2]);
        ReadCell(p.asgMinMax, 2, 2, unified[3]);
    }

    // What the page shows unchanged stays as stored: a reading back is no edit, and
    // a cable the table lacks would otherwise become the first cable.
    if (!Unchanged(p.cb02, shownCable_)) {
        const int cableEntry = p.cb02->currentIndex();
        // The cable is the last two characters of the chosen entry, and empty when no entry is
        // chosen.
        cable = cableEntry < 0 ? QString() : p.cb02->itemText(cableEntry).right(2);
        shownCable_ = Shown(p.cb02);
    }
    if (!Unchanged(p.cb03, shownResistor_)) {
        resistor = SelectedCode(p.cb03);
        shownResistor_ = Shown(p.cb03);
    }
    if (!Unchanged(p.cb04, shownCurrent_)) {
        current = SelectedCode(p.cb04);
        shownCurrent_ = Shown(p.cb04);
    }
    // Check boxes and spin boxes are always read back, with no unchanged check.
    defaultAdc = p.ChBx01->isChecked();
    coldJunction = p.chbx02->isChecked();
    if (!Unchanged(p.cb05, shownTcType_)) {
        tcType = SelectedCode(p.cb05);
        shownTcType_ = Shown(p.cb05);
    }
    ue = p.ed05->value();
    at = p.ed06->value();

    // Every channel whose thermometer name matches takes the new resistor, current and cable and
    // redraws its grid row.
    for (const auto& chan : state_.ChanList)
        if (chan->termName == name) {
            chan->resistor = resistor;
            chan->current = current;
            chan->cable = cable;
            chan->ShowInGrid();
        }
}

void TTerm::ShowInForm()
{
    const TermometrControls& p = state_.term;
    if (p.ed01 == nullptr)
        return;

    // A kind outside the three known ones, or an entry past the combo's end, shows entry 0.
    const int entry = kind >= TermResistance && kind <= TermUnified ? kind - TermResistance : 0;
    SelectCode(p.cb01, static_cast<uint8_t>(entry < p.cb01->count() ? entry : 0));
    {
        // Blocking signals keeps the page's change handlers from running while the record fills
        // it.
        const QSignalBlocker q2(p.ed02), q3(p.ed03), q4(p.ed04), q1(p.ed01);
        p.ed02->setText(grade);
        p.ed03->setText(type);
        p.ed04->setText(number);
        p.ed01->setText(name);
    }
    {
        const QSignalBlocker quiet(p.pc);
        // Only the method's tab gets the filled marker, and the page switches to that tab only
        // when the tab exists.
        for (int i = 0; i < p.pc->count(); ++i)
            SetMethodIcon(p.pc, i, i == method ? 1 : 0);
        if (method < p.pc->count())
            p.pc->setCurrentIndex(method);
    }

    for (size_t i = 0; i < polynomial.size(); ++i)
        ShowCell(p.asgPolinom, static_cast<int>(i) + 1, 1, polynomial[i]);
    for (size_t i = 0; i < deviation.size(); ++i)
        ShowCell(p.asgMTS90, static_cast<int>(i) + 1, 1, deviation[i]);
    for (int r = 1; r <= 3; ++r) {
        ShowCell(p.asg3Points, r, 1, threePoints[2 * (r - 1)]);
        ShowCell(p.asg3Points, r, 2, threePoints[2 * (r - 1) + 1]);
    }
    for (int r = 1; r <= TableRows; ++r) {
        ShowCell(p.asgTable, r, 1, table[2 * (r - 1)]);
        ShowCell(p.asgTable, r, 2, table[2 * (r - 1) + 1]);
    }
    // The limits are shown for every kind, though ReadFromForm reads them back only for the
    // unified one.
    ShowCell(p.asgMinMax, 1, 1, unified[0]);
    ShowCell(p.asgMinMax, 1, 2, unified[1]);
    ShowCell(p.asgMinMax, 2, 1, unified[2]);
    ShowCell(p.asgMinMax, 2, 2, unified[3]);

    const QString cableTitle = QString::fromUtf8(CableTitlePrefix) + cable;
    int cableEntry = 0;
    for (int i = 0; i < p.cb02->count(); ++i)
        if (QString::compare(p.cb02->itemText(i), cableTitle, Qt::CaseInsensitive) == 0) {
            cableEntry = i;
            break;
        }
    SelectCode(p.cb02, static_cast<uint8_t>(cableEntry));
    SelectCode(p.cb03, resistor);
    SelectCode(p.cb04, current);
    SelectCode(p.cb05, tcType);
    // These are recorded after the selections, so an untouched page reads back as no edit.
    shownCable_ = Shown(p.cb02);
    shownResistor_ = Shown(p.cb03);
    shownCurrent_ = Shown(p.cb04);
    shownTcType_ = Shown(p.cb05);
    {
        const QSignalBlocker q1(p.ChBx01), q2(p.chbx02), q5(p.ed05), q6(p.ed06);
        p.ChBx01->setChecked(defaultAdc);
        p.chbx02->setChecked(coldJunction);
        p.ed05->setValue(static_cast<double>(ue));
        p.ed06->setValue(static_cast<double>(at));
    }

    // The kind's change callback, when set, runs last, after every control holds the record's
    // values.
    if (p.cb01Change)
        p.cb01Change();
}

TTerm::ShownChoice TTerm::Shown(const QComboBox* chooser)
{
    return ShownChoice{chooser->currentIndex(), chooser->currentText()};
}

bool TTerm::Unchanged(const QComboBox* chooser, const ShownChoice& shown)
{
    // Both the index and the text must match, so a refilled list with the same index still counts
    // as a change.
    return chooser->currentIndex() == shown.index && chooser->currentText() == shown.text;
}

int MethodIcon(const QTabWidget* pc, int page)
{
    // The marker is kept as tab data, and a tab without data reads as 0, the unmarked state.
    return pc->tabBar()->tabData(page).toInt();
}

void SetMethodIcon(QTabWidget* pc, int page, int icon)
{
    pc->tabBar()->setTabData(page, icon);
    // Data and image are set together, so the icon always shows what MethodIcon reports.
    pc->setTabIcon(page, MethodIconImage(icon));
}

QIcon MethodIconImage(int icon)
{
    // 14 × 14: an empty box for a method that is not used, a filled one with a tick
    // for the thermometer's method.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    if (icon == 0) {
        painter.setBrush(Qt::white);
        // Half-pixel offsets put the 1-pixel pen on pixel centers, which gives sharp edges under
        // antialiasing.
        painter.drawRect(QRectF(1.5, 1.5, 11, 11));
    } else {
        painter.setBrush(QColor(40, 150, 60));
        painter.drawRect(QRectF(1.5, 1.5, 11, 11));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(6, 10), QPointF(10, 4)}));
    }
    painter.end();
    return QIcon(pixmap);
}

}  // namespace kord4

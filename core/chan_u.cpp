/*
 * TChan keeps one measuring channel in three forms: a row of the channel table, a '|'-separated
 * record line and an ADC configuration handle. ReadFromGrid and ShowInGrid move the fields between
 * the object and row `number` of asgChan through AppState's DataLists, storing a list position as
 * a byte code. ToText and FromText write and read the same fields in one fixed order. When
 * termName matches an entry of clbTerm that has a thermometer in TermList, the row, the read-back
 * and the ADC setup follow that thermometer instead of the channel's own kind. ConfigureADC copies
 * a shared pack into the handle the constructor creates and the destructor frees.
 */
#include "chan_u.h"

#include <QListWidget>
#include <algorithm>
#include <iterator>

#include "app_state.h"
#include "grid.h"
#include "record_text.h"
#include "term_u.h"
#include "text.h"

namespace kord4 {

namespace {

// Channel kinds that mean a sensor; anything above (a thermometer's position in
// KindItems, 255 from an unknown text, any byte of a record) counts as "-".
constexpr uint8_t LastChannelKind = 7;

// The position of a text in a pick list as an 8-bit code, 255 when it is not there.
uint8_t CodeIn(const QStringList& list, const QString& text)
{
    const qsizetype i = list.indexOf(text);
    // Example: "класс B" in ResistanceClassItems sits at position 2, so its code is 2, and a text
    // that is not in the list gives NotSet.
    return i < 0 ? NotSet : static_cast<uint8_t>(i);
}

// Writes a list entry into a cell only when the code names one.
void ShowItem(Grid* grid, int row, int col, const QStringList& list, uint8_t code)
{
    // NotSet (255) fails this test against the short lists used here, so the cell keeps its
    // previous text instead of being cleared.
    if (code < list.size())
        grid->setText(row, col, list[code]);
}

// The entry "каб. " + cable of the cable list, else its first entry; empty when the
// list is empty.
QString CableEntry(const QStringList& cables, const QString& cable)
{
    // Example: cable "03" looks for CablePrefix + "03". A cable that is not in the list shows the
    // first cable rather than an empty cell.
    const QString entry = QString::fromUtf8(CablePrefix) + cable;
    if (cables.contains(entry))
        return entry;
    return cables.isEmpty() ? QString() : cables.first();
}

// A remembered characteristic or class: 99 leaves it, anything that is no number 0.
void ReadRemembered(const QString& text, bool present, uint8_t& field)
{
    if (!present) {
        field = NotSet;
        return;
    }
    // Only the low 8 bits are kept, so 300 becomes 44 and -1 becomes 255.
    long long v = 0;
    if (!ParseRecordInt(text.toStdString(), v)) {
        field = 0;
        return;
    }
    if (v != 99)
        field = static_cast<uint8_t>(v & 0xFF);
}

}  // namespace

TChan::TChan(AppState& state, uint8_t number) : number(number), state_(state)
{
    // The handle belongs to this channel alone. Copying is deleted in the header, so the
    // destructor frees it exactly once.
    adcCfg = KORD_ADCCfg_Create();
}

TChan::~TChan()
{
    if (adcCfg != nullptr)
        KORD_ADCCfg_Free(&adcCfg);
}

int TChan::BoundTerm() const
{
    const QListWidget* clb = state_.clbTerm;
    if (termName.isEmpty() || clb == nullptr)
        return -1;
    // The first entry with a matching name wins. A match whose position lies past the end of
    // TermList counts as unbound, so callers can index TermList with any non-negative result.
    for (int i = 0; i < clb->count(); ++i)
        if (clb->item(i)->text() == termName)
            return i < static_cast<int>(state_.TermList.size()) ? i : -1;
    return -1;
}

TTerm* TChan::BoundThermometer() const
{
    const int i = BoundTerm();
    // The pointer is borrowed from the TermList entry and is not owned by the channel.
    return i < 0 ? nullptr : state_.TermList[static_cast<size_t>(i)].get();
}

QString TChan::ToText() const
{
    // The record begins with '|' and ends each field with '|', giving 20 fields in header order.
    // DefaultChannelText shows the shape: kind, name, serial, nsh, four remembered nsh, cls, three
    // remembered classes, tMin, tMax, length, resistor, current, cable, termName and resistance.
    QString t = "|";
    const auto add = [&t](const QString& field) { t += field + '|'; };
    add(QString::number(kind));
    add(name);
    add(serial);
    add(SignedByteText(nsh));
    for (uint8_t v : lastNsh)
        add(SignedByteText(v));
    add(SignedByteText(cls));
    for (uint8_t v : lastCls)
        add(SignedByteText(v));
    add(tMin);
    add(tMax);
    add(length);
    add(SignedByteText(resistor));
    add(SignedByteText(current));
    add(cable);
    add(termName);
    add(GeneralText(resistance));
    return t;
}

bool TChan::FromText(const QString& text)
{
    RecordReader r(text);
    // Once a field is missing every later one is too: the rest of the line stays unread.
    bool present = true;
    // Once Next fails, every later call returns an empty string without touching the reader.
    const auto next = [&r, &present]() {
        QString field;
        if (present)
            present = r.Next(field);
        return field;
    };
    // A byte code: a missing field reads "-1" (255), one that is no number `otherwise`.
    const auto code = [](const QString& field, bool read, uint8_t otherwise) {
        uint8_t v = NotSet;
        if (!read)
            return NotSet;
        return ParseByte(field, v) ? v : otherwise;
    };

    QString f = next();
    // A record with no fields at all and a kind that is not a number both leave kind 0, "-". Other
    // codes fall back to NotSet instead.
    kind = present ? code(f, true, 0) : 0;
    name = next();
    serial = next();
    f = next();
    nsh = code(f, present, NotSet);
    for (uint8_t& v : lastNsh) {
        f = next();
        ReadRemembered(f, present, v);
    }
    f = next();
    cls = code(f, present, NotSet);
    for (uint8_t& v : lastCls) {
        f = next();
        ReadRemembered(f, present, v);
    }
    tMin = next();
    tMax = next();
    length = next();
    f = next();
    resistor = code(f, present, NotSet);
    f = next();
    current = code(f, present, NotSet);
    f = next();
    // A record cut before the cable field gives "-1", not the header's "00". CableEntry later
    // looks this up like any other cable number.
    cable = present ? f : QStringLiteral("-1");
    termName = next();
    f = next();
    // Reset both before parsing and on failure, so a missing or unreadable field gives 0 whatever
    // ParseReal left behind.
    resistance = 0;
    if (present && !ParseReal(f, resistance))
        resistance = 0;
    return true;
}

bool TChan::ReadFromGrid()
{
    const Grid* g = state_.asgChan;
    if (g == nullptr)
        return false;
    const DataLists& l = state_.lists;
    // The row index equals the channel number (1..16).
    const int row = number;
    const auto cell = [g, row](int col) { return g->text(row, col); };

    // With a bound thermometer only the measuring parameters are read back. Name, serial, nsh,
    // class and range keep their record values, and kind is forced to 0.
    if (const TTerm* t = BoundThermometer()) {
        kind = 0;
        switch (t->kind) {
        case TermResistance:
            resistor = CodeIn(l.ResistorItems, cell(ColResistor));
            current = CodeIn(l.CurrentItems, cell(ColCurrent));
            break;
        case TermThermocouple:
            resistor = NotSet;
            current = NotSet;
            break;
        case TermUnified:
            resistor = NotSet;
            current = NotSet;
            // The cell holds CablePrefix followed by the number. Dropping the prefix leaves the
            // whole rest, so CablePrefix + "03" gives "03".
            cable = cell(ColCable).mid(QString::fromUtf8(CablePrefix).size());
            break;
        default:
            break;
        }
        return true;
    }

    // Thermometers appended to KindItems sit at positions above 7. These and unknown texts (255)
    // reach the default case, so only kind, name, serial and termName change.
    kind = CodeIn(l.KindItems, cell(ColKind));
    name = cell(ColName);
    serial = cell(ColSerial);
    // The row is read as the channel's own sensor, so any thermometer binding is dropped.
    termName.clear();
    const auto range = [&] {
        tMin = cell(ColTMin);
        tMax = cell(ColTMax);
        length = cell(ColLength);
    };
    switch (kind) {
    case 1:
    case 2:
    case 3:
        nsh = CodeIn(l.ResistanceNshItems, cell(ColNsh));
        cls = CodeIn(l.ResistanceClassItems, cell(ColClass));
        resistor = CodeIn(l.ResistorItems, cell(ColResistor));
        current = CodeIn(l.CurrentItems, cell(ColCurrent));
        range();
        // Each group remembers its own last characteristic and class, so switching kinds does not
        // lose the other groups' choices.
        lastNsh[GroupResistance] = nsh;
        lastCls[GroupResistance] = cls;
        // The page admits only numbers here; anything else reads as no resistance.
        resistance = StrictNumberOr(cell(ColCable).toStdString(), 0);
        break;
    case 4:
    case 5:
        nsh = CodeIn(l.ThermocoupleNshItems, cell(ColNsh));
        cls = CodeIn(l.ThermocoupleClassItems, cell(ColClass));
        range();
        lastNsh[GroupThermocouple] = nsh;
        lastCls[GroupThermocouple] = cls;
        break;
    case 6:
        nsh = CodeIn(l.CurrentOutputItems, cell(ColNsh));
        cls = CodeIn(l.AccuracyItems, cell(ColClass));
        // Only two characters after the prefix are kept, so CablePrefix + "12a" gives "12". The
        // unified-thermometer branch above keeps the whole rest.
        cable = cell(ColCable).mid(QString::fromUtf8(CablePrefix).size(), 2);
        range();
        lastNsh[GroupCurrent] = nsh;
        lastCls[GroupCurrent] = cls;
        break;
    case 7:
        // Voltage has no class, so cls and lastCls keep their values.
        nsh = CodeIn(l.VoltageItems, cell(ColNsh));
        range();
        lastNsh[GroupVoltage] = nsh;
        break;
    default:
        break;
    }
    return true;
}

bool TChan::ShowInGrid()
{
    Grid* g = state_.asgChan;
    if (g == nullptr)
        return false;
    const DataLists& l = state_.lists;
    const int row = number;
    const int cols = g->columnCount();
    GridUpdate suspended(g);
    // Undoes a merge left by an earlier thermometer row, so a channel row gets its separate cells
    // back.
    g->unmergeRow(row);

    if (const TTerm* t = BoundThermometer()) {
        const auto itemOrEmpty = [](const QStringList& list, uint8_t code) {
            return code < list.size() ? list[code] : QString();
        };
        // The thermometer's name fills columns 1..lastName, which become one cell;
        // the measuring parameters after them stay cells of their own, even empty.
        int lastName = 0;
        switch (t->kind) {
        case TermResistance:
            // With the 12 columns, a resistance thermometer merges columns 1..8 and keeps
            // resistor, current and cable (9..11) as cells. A thermocouple merges 1..11. A unified
            // one merges 1..10 and keeps the cable.
            lastName = cols - 4;
            g->setText(row, ColResistor, itemOrEmpty(l.ResistorItems, resistor));
            g->setText(row, ColCurrent, itemOrEmpty(l.CurrentItems, current));
            g->setText(row, ColCable, QString());
            break;
        case TermThermocouple:
            lastName = cols - 1;
            break;
        case TermUnified:
            lastName = cols - 2;
            g->setText(row, ColCable, CableEntry(l.CableItems, cable));
            break;
        default:
            // A thermometer whose kind is not set yet: its name, nothing to measure.
            g->setText(row, ColKind, t->name);
            for (int c = ColName; c < cols; ++c)
                g->setText(row, c, QString());
            return true;
        }
        for (int c = ColKind; c <= lastName; ++c)
            g->setText(row, c, t->name);
        g->mergeCells(row, ColKind, 1, lastName - ColKind + 1);
        // The merged cell reads name plus kind caption. ReferenceKindCaptions is indexed from
        // TermResistance, which covers the three kinds that reach here.
        g->setText(row, ColKind,
                   t->name + " (" + QString::fromUtf8(ReferenceKindCaptions[t->kind - TermResistance]) +
                       ")");
        return true;
    }

    // Only the display falls back to "-". The kind byte itself stays as stored.
    const uint8_t k = kind <= LastChannelKind ? kind : 0;
    g->setText(row, ColKind, QString::fromUtf8(ChannelKindNames[k]));
    g->setText(row, ColName, name);
    g->setText(row, ColSerial, serial);
    switch (k) {
    case 0:
        // This also blanks the name and serial just written, so a "-" row shows only its kind.
        for (int c = ColName; c < cols; ++c)
            g->setText(row, c, QString());
        break;
    case 1:
    case 2:
    case 3:
        ShowItem(g, row, ColNsh, l.ResistanceNshItems, nsh);
        ShowItem(g, row, ColClass, l.ResistanceClassItems, cls);
        ShowItem(g, row, ColResistor, l.ResistorItems, resistor);
        ShowItem(g, row, ColCurrent, l.CurrentItems, current);
        // For resistance sensors the cable column shows the resistance in ohms.
        g->setFloat(row, ColCable, resistance);
        break;
    case 4:
    case 5:
        ShowItem(g, row, ColNsh, l.ThermocoupleNshItems, nsh);
        ShowItem(g, row, ColClass, l.ThermocoupleClassItems, cls);
        for (int c : {ColResistor, ColCurrent, ColCable})
            g->setText(row, c, QString());
        break;
    case 6:
        ShowItem(g, row, ColNsh, l.CurrentOutputItems, nsh);
        ShowItem(g, row, ColClass, l.AccuracyItems, cls);
        g->setText(row, ColResistor, QString());
        g->setText(row, ColCurrent, QString());
        // With no cables configured, the cable cell keeps its previous text.
        if (!l.CableItems.isEmpty())
            g->setText(row, ColCable, CableEntry(l.CableItems, cable));
        break;
    case 7:
        ShowItem(g, row, ColNsh, l.VoltageItems, nsh);
        for (int c : {ColClass, ColResistor, ColCurrent, ColCable})
            g->setText(row, c, QString());
        break;
    }
    // A voltage row leaves the range cells as they were.
    if (k >= 1 && k <= 6) {
        g->setText(row, ColTMin, tMin);
        g->setText(row, ColTMax, tMax);
        g->setText(row, ColLength, length);
    }
    return true;
}

int32_t TChan::ConfigureADC()
{
    char pack[KORD_TEXT_BUFFER_SIZE] = {};
    char* packPtr = pack;
    bool resistance = false;

    if (const TTerm* t = BoundThermometer()) {
        if (t->kind < TermResistance || t->kind > TermUnified)
            return 0;
        // A thermometer marked defaultAdc uses the shared configuration of its kind (entry kind -
        // 2); otherwise it uses its own handle.
        const AdcCfgHandle source = t->defaultAdc ? state_.AdcCfg[t->kind - 2] : t->adcCfg;
        if (int32_t s = KORD_ADCCfg_GetPack(source, &packPtr); s != 0)
            return s;
        if (int32_t s = KORD_ADCCfg_SetPack(adcCfg, pack); s != 0)
            return s;
        resistance = t->kind == TermResistance;
    } else {
        if (kind == 0 || kind > LastChannelKind)
            return 0;
        // Both thermocouple kinds share entry 3; current uses 4, voltage 5.
        const int entry = kind <= 4 ? kind - 1 : kind - 2;
        // Example: kind 2 uses entry 1, kind 5 entry 3, and kind 7 entry 5.
        KORD_ADCCfg_GetPack(state_.AdcCfg[static_cast<size_t>(entry)], &packPtr);
        KORD_ADCCfg_SetPack(adcCfg, pack);
        resistance = kind <= 3;
    }

    if (resistance) {
        uint8_t steps[6];
        // Every step gets the same reference resistor code.
        std::fill(std::begin(steps), std::end(steps), resistor);
        if (int32_t s = KORD_ADCCfg_SetSupportingResistor(adcCfg, steps, 5); s != 0)
            return s;
        // The current bytes are read back first, so each step keeps its upper bits, the polarity
        // included, when the current is replaced.
        if (int32_t s = KORD_ADCCfg_GetValuePolarityCurrent(adcCfg, steps, 5); s != 0)
            return s;
        // Bits 0..2 are the current, bit 3 the polarity. An unset current (255) or
        // one beyond the eight codes leaves each step's current as the pack has it;
        // added in, it would wrap the byte and flip the polarity.
        if (current <= 7)
            for (uint8_t& v : steps)
                v = static_cast<uint8_t>(v / 8 * 8 + current);
        if (int32_t s = KORD_ADCCfg_SetValuePolarityCurrent(adcCfg, steps, 5); s != 0)
            return s;
    }

    uint8_t channel[6];
    // Steps take a zero-based channel, so channel 1 measures on 0.
    std::fill(std::begin(channel), std::end(channel), static_cast<uint8_t>(number - 1));
    return KORD_ADCCfg_SetMeasureChannel(adcCfg, channel, 5);
}

bool TChan::Clear()
{
    // The default record's 99s keep the remembered characteristics and classes. ShowInGrid runs
    // first in the && below, so the row is always repainted.
    const bool read = FromText(QString::fromUtf8(DefaultChannelText));
    return ShowInGrid() && read;
}

void TChan::ShowLargeValues()
{
    if (largeValues == nullptr)
        return;
    largeValues->SetTitle(QStringLiteral("КАНАЛ ") + QString::number(number));
    largeValues->ShowWindow();
}

}  // namespace kord4

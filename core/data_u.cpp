/*
 * Builds the pick lists kept in AppState's lists, and rebuilds them from three sources: fixed name
 * tables, the checked entries of the thermometer and calibrator check lists, and the cable section
 * of the settings file. A name's position in its table is the byte code a channel record stores,
 * and CharacteristicCode folds those positions into one numbering across all groups. The remaining
 * helpers handle text and numbers. They check that text fits a record and Windows-1251, build
 * status messages for unheld characters and damaged lines, and convert long double to and from the
 * six-byte Real6 form and to printed text.
 */
#include "data_u.h"

#include <QListWidget>
#include <algorithm>

#include "app_state.h"
#include "inifile.h"
#include "real6.h"
#include "settings_sections.h"
#include "text.h"

namespace kord4 {

// Positions are the channel kind codes: 0 "-", 1..3 resistance by wire count, 4 and 5
// thermocouple, 6 current, 7 voltage.
const std::array<const char*, 8> ChannelKindNames = {
    "-", "сопрот.2xW", "сопрот.3xW", "сопрот.4xW", "термопара", "термопара 0", "ток", "напряжение"};

// Indexed by a thermometer's kind minus TermResistance.
const std::array<const char*, 3> ReferenceKindCaptions = {
    "эталонный термометр - сопротивление",
    "эталонный термометр - термопара",
    "эталонный термометр - унифицированный токовый выход"};

// "M", "H", "Pt" are Latin; "П" and "гр." Cyrillic.
const std::array<const char*, 19> ResistanceNshNames = {
    "10M1", "50M1", "53M1", "100M1", "10M2", "50M2", "гр.23", "100M2", "10П", "гр.21",
    "50П", "100П", "500П", "Pt10", "Pt50", "Pt100", "Pt500", "Pt1000", "100H"};

// Copper characteristics have no class AA; nickel only C.
const std::array<uint32_t, 19> ResistanceClassMasks = {
    14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 8};

// Cyrillic type letters, Latin letters in brackets.
const std::array<const char*, 12> ThermocoupleNshNames = {
    "ХА(K)", "ХК(L)", "ЖК(J)", "МК(T)", "НН(N)", "ПП(R)", "ПП(S)", "ВР(A1)", "ВР(A2)",
    "ВР(A3)", "ПР(B)", "ХК(E)"};

// One entry per ThermocoupleNshNames item, in the same order.
const std::array<int8_t, 12> ThermocoupleExcludedClass = {-1, 0, 2, -1, -1, 2, 2, 0, 0, 0, 0, -1};

const std::array<const char*, 3> CurrentOutputNames = {"0-5мА", "4-20мА", "0-20мА"};
const std::array<const char*, 1> VoltageNames = {"0-300мВ"};
const std::array<const char*, 4> ResistanceClassNames = {"класс AA", "класс A", "класс B", "класс C"};
const std::array<const char*, 3> ThermocoupleClassNames = {"класс 1", "класс 2", "класс 3"};
const std::array<const char*, 6> AccuracyNames = {"0.10%", "0.25%", "0.50%", "1.00%", "1.50%", "2.00%"};
// Positions are the resistor codes that TChan::ConfigureADC writes to every step.
const std::array<const char*, 4> ResistorNames = {"15 Ом", "150 Ом", "1000 Ом", "внешнее"};
// The eight codes 0..7 fit the three current bits of a step byte.
const std::array<const char*, 8> CurrentNames = {"0.1 мА", "0.2 мА", "0.5 мА", "1.0 мА",
                                                  "1.5 мА", "2.0 мА", "3.0 мА", "4.0 мА"};

const char* const DefaultAdcPack =
    "|1|0|0|0|0|0|1|6|8|24|0|0|0|5|1|1|1|0|0|0|0|0|0|1|1|1|0|0|0|0|0|0|1|1|1|0|0|0|0|0|0|1|1|1|"
    "0|0|0|0|0|0|1|1|1|0|0|0|0|0|0|1|1|1|61|0|";

namespace {

template <size_t N>
QStringList ListOf(const std::array<const char*, N>& names)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(N));
    for (const char* n : names)
        list << QString::fromUtf8(n);
    return list;
}

// The checked entries of a check list, in its order, after the fixed head.
void RebuildFromChecked(QStringList& items, const QStringList& head, const QListWidget* list)
{
    // The head is copied first. Checked entries follow it in list order, and unchecked ones drop
    // out; without a list only the head remains.
    items = head;
    if (list == nullptr)
        return;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            items << list->item(i)->text();
}

}  // namespace

void CreateDataLists(AppState& state)
{
    DataLists& l = state.lists;
    l.KindItems = ListOf(ChannelKindNames);
    // Holds "-" alone until RebuildCalibratorItems appends the checked calibrators.
    l.CalibratorItems = QStringList{"-"};
    l.ResistanceNshItems = ListOf(ResistanceNshNames);
    l.ThermocoupleNshItems = ListOf(ThermocoupleNshNames);
    l.CurrentOutputItems = ListOf(CurrentOutputNames);
    l.VoltageItems = ListOf(VoltageNames);
    l.ResistanceClassItems = ListOf(ResistanceClassNames);
    l.ThermocoupleClassItems = ListOf(ThermocoupleClassNames);
    l.AccuracyItems = ListOf(AccuracyNames);
    l.ResistorItems = ListOf(ResistorNames);
    l.CurrentItems = ListOf(CurrentNames);
    // The cable lists are read last, from the settings file.
    LoadCurrentCables(state);
}

// Assigning a fresh DataLists empties every list at once.
void FreeDataLists(AppState& state) { state.lists = DataLists{}; }

void RebuildThermometerItems(AppState& state)
{
    // Example: with thermometers A and B checked, KindItems becomes the eight kinds followed by A
    // and B, so choosing B in the kind column gives code 9.
    RebuildFromChecked(state.lists.KindItems, ListOf(ChannelKindNames), state.clbTerm);
}

void RebuildCalibratorItems(AppState& state)
{
    RebuildFromChecked(state.lists.CalibratorItems, QStringList{"-"}, state.clbCalibr);
}

void LoadCurrentCables(AppState& state)
{
    DataLists& l = state.lists;
    // Cleared first, so a reload does not append to the old entries.
    l.CableItems.clear();
    l.CableTitleItems.clear();
    const IniFile ini(state.SettingsPath().toStdString());
    // A section that stands twice gives each cable once.
    for (const auto& [key, value] : ini.ReadSectionValuesOnce(CableSection)) {
        const QString k = QString::fromStdString(key);
        // Each key gives one entry in both lists: CablePrefix or CableTitlePrefix followed by the
        // key.
        l.CableItems << QString::fromUtf8(CablePrefix) + k;
        l.CableTitleItems << QString::fromUtf8(CableTitlePrefix) + k;
    }
    // The whole texts compared without case; equal keys stay.
    const auto lessNoCase = [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    // Each list has one fixed prefix, so the order is decided by the keys alone, and both lists
    // end in the same key order.
    std::stable_sort(l.CableItems.begin(), l.CableItems.end(), lessNoCase);
    std::stable_sort(l.CableTitleItems.begin(), l.CableTitleItems.end(), lessNoCase);
}

// Appends to the list without clearing it, and an empty text adds nothing.
void SplitList(const QString& text, QStringList& list)
{
    if (text.isEmpty())
        return;
    qsizetype start = 0;
    // Example: "a;;b" appends "a", "" and "b". "a;" appends only "a", because the loop ends when
    // start reaches the end.
    while (start < text.size()) {
        const qsizetype end = text.indexOf(';', start);
        if (end < 0) {
            list << text.mid(start);
            return;
        }
        list << text.mid(start, end - start);
        start = end + 1;
    }
}

// One numbering across all groups, counted from 1: resistance 1..19, thermocouple 20..31, current
// output 32..34, voltage 35. It gives 0 for "-", other kinds, or an nsh outside its list. Example:
// kind 5 with nsh 2 gives 19 + 2 + 1 = 22.
uint8_t CharacteristicCode(uint8_t kind, uint8_t nsh)
{
    constexpr size_t resistance = ResistanceNshNames.size();
    constexpr size_t thermocouple = ThermocoupleNshNames.size();
    constexpr size_t current = CurrentOutputNames.size();
    size_t before = 0;
    size_t length = 0;
    if (kind >= 1 && kind <= 3) {
        length = resistance;
    } else if (kind == 4 || kind == 5) {
        before = resistance;
        length = thermocouple;
    } else if (kind == 6) {
        before = resistance + thermocouple;
        length = current;
    } else if (kind == 7) {
        before = resistance + thermocouple + current;
        length = VoltageNames.size();
    }
    return nsh < length ? static_cast<uint8_t>(before + nsh + 1) : 0;
}

bool IsRecordText(const QString& text)
{
    // '|' and line breaks would split a record line, so they are refused before the code page
    // check.
    for (const QChar c : text)
        if (c == '|' || c == '\r' || c == '\n')
            return false;
    return IsCp1251Text(text);
}

bool IsCp1251Text(const QString& text)
{
    // Judged by the files' own conversion: what does not come back from Windows-1251
    // unchanged would be stored as "?". U+0098 does come back (it stands for the one
    // byte the code page leaves undefined, so that a file keeps that byte), but it is
    // no character to type: refused, as it always was.
    if (text.contains(QChar(0x98)))
        return false;
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(Cp1251ToUtf8(Utf8ToCp1251(utf8))) == text;
}

QString UnheldCharactersText(size_t count, bool written)
{
    // Returns empty text when nothing was lost, so callers can skip the message.
    if (count == 0)
        return {};
    return QStringLiteral("знаков, которых нет в кодировке Windows-1251, - %1 (%2)")
        .arg(count)
        .arg(written ? QStringLiteral("записаны как «?»") : QStringLiteral("прочитаны и будут записаны как «?»"));
}

QString DamageCountText(const char* what, qsizetype count, const QStringList& names)
{
    QString text = QString::fromUtf8(what) + QStringLiteral(" - %1").arg(count);
    // At most DamageNamesShown names are listed, and "…" marks a count above the names shown.
    // Example: count 7 with three names and a limit of five lists all three and adds "…".
    if (!names.isEmpty())
        text += " (" + names.mid(0, DamageNamesShown).join(", ") +
                (count > std::min(names.size(), DamageNamesShown) ? ", …)" : ")");
    return text;
}

QString DamageCount::KeyLineName(const std::string& key, const std::string& line)
{
    // A non-empty key names the damaged line; only keyless lines fall back to their own text.
    if (!key.empty())
        return QString::fromStdString(key);
    // A 5,000-character line is named by its start.
    constexpr qsizetype shown = 32;
    const QString text = QString::fromStdString(line).trimmed();
    return text.size() > shown ? text.left(shown) + QStringLiteral("…") : text;
}

Real6 ToReal6(long double value)
{
    real6::Bytes b{};
    // A value Encode refuses is stored as NoValue instead.
    if (!real6::Encode(value, b))
        real6::Encode(NoValue, b);
    Real6 r;
    std::copy(b.begin(), b.end(), r.bytes);
    return r;
}

long double FromReal6(const Real6& value)
{
    real6::Bytes b{};
    std::copy(value.bytes, value.bytes + 6, b.begin());
    return real6::Decode(b);
}

QString GeneralText(long double value, int digits)
{
    return QString::fromStdString(FormatGeneral(value, digits));
}

QString FixedText(long double value, int decimals, int width)
{
    return QString::fromStdString(FormatFixed(value, decimals, width));
}

}  // namespace kord4

#include "func_term_u.h"

#include <QListWidget>
#include <QWidget>
#include <algorithm>
#include <string>
#include <utility>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "data_u.h"
#include "inifile.h"
#include "term_u.h"

namespace kord4 {

namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// One list with the controls that show it: the objects, their check list (one
// entry per object, same order), the editor page and the entry it shows.
template <typename T>
struct ListView {
    std::vector<std::unique_ptr<T>>& objects;
    QListWidget* entries;
    QWidget* page;
    int& current;

    int Count() const { return static_cast<int>(objects.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
};

ListView<TTerm> Thermometers(AppState& s) { return {s.TermList, s.clbTerm, s.term.page, s.CurTerm}; }
ListView<TCalibrat> Calibrators(AppState& s)
{
    return {s.CalibrList, s.clbCalibr, s.calibr.page, s.CurCalibr};
}

template <typename T>
QString EntryText(const ListView<T>& l, int i)
{
    if (l.entries != nullptr && i < l.entries->count())
        return l.entries->item(i)->text();
    return l.objects[static_cast<size_t>(i)]->name;
}

template <typename T>
QStringList EntryTexts(const ListView<T>& l)
{
    QStringList texts;
    for (int i = 0; i < l.Count(); ++i)
        texts << EntryText(l, i);
    return texts;
}

template <typename T>
int Selected(const ListView<T>& l)
{
    const int row = l.entries != nullptr ? l.entries->currentRow() : -1;
    return l.Valid(row) ? row : -1;
}

template <typename T>
void Select(ListView<T>& l, int i)
{
    if (l.entries != nullptr)
        l.entries->setCurrentRow(i);
}

template <typename T>
void ShowPage(ListView<T>& l, bool shown)
{
    if (l.page != nullptr)
        l.page->setVisible(shown);
}

// Entries start unchecked: which ones are in use belongs to the project.
QListWidgetItem* NewEntry(const QString& text)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

// The one place where an entry joins a list (adding and loading).
template <typename T>
void InsertEntry(ListView<T>& l, int position, std::unique_ptr<T> object)
{
    if (l.entries != nullptr)
        l.entries->insertItem(position, NewEntry(object->name));
    l.objects.insert(l.objects.begin() + position, std::move(object));
}

// The one place where an entry leaves a list; a thermometer frees its own ADC
// configuration with it.
template <typename T>
void RemoveEntry(ListView<T>& l, int index)
{
    if (l.entries != nullptr)
        delete l.entries->takeItem(index);
    l.objects.erase(l.objects.begin() + index);
}

template <typename T>
void ClearEntries(ListView<T>& l)
{
    if (l.entries != nullptr)
        l.entries->clear();
    l.objects.clear();
}

template <typename T>
void SwitchEntry(ListView<T>& l, int newIndex, int oldIndex)
{
    if (l.Valid(oldIndex))
        l.objects[static_cast<size_t>(oldIndex)]->ReadFromForm();
    if (l.Valid(newIndex))
        l.objects[static_cast<size_t>(newIndex)]->ShowInForm();
}

template <typename T>
void StoreSelected(ListView<T>& l)
{
    if (const int selected = Selected(l); selected >= 0)
        l.objects[static_cast<size_t>(selected)]->ReadFromForm();
}

// prefix + the smallest N from 1 that no entry carries, letter case ignored.
QString FreeName(const QString& prefix, const QStringList& taken)
{
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const QString& t) { return SameName(t, name); }))
            return name;
    }
}

template <typename T, typename Make>
void AddEntry(ListView<T> l, int position, const QString& prefix, Make make, bool pageAlways)
{
    StoreSelected(l);
    if (position < 0 || position > l.Count()) {
        if (pageAlways)
            ShowPage(l, true);
        return;
    }
    InsertEntry(l, position, make(FreeName(prefix, EntryTexts(l))));
    l.objects[static_cast<size_t>(position)]->ShowInForm();
    Select(l, position);
    l.current = position;
    ShowPage(l, true);
}

template <typename T>
void DeleteEntry(ListView<T> l, int index)
{
    RemoveEntry(l, index);
    const int selected = l.Count() == 0 ? -1 : std::min(index, l.Count() - 1);
    Select(l, selected);
    if (selected < 0)
        ShowPage(l, false);
    else
        SwitchEntry(l, selected, -1);
    // The entry last shown on the page is the one now selected; a stale position
    // would make the next switch skip storing the page (or show over its edits).
    l.current = selected;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// "термометр «Эталон» - полином, Uэ": the first few fields, then how many more.
QString RecordDamage(const QString& what, const QString& name, const QStringList& fields)
{
    constexpr qsizetype Named = 3;
    QString text = what + QStringLiteral(" «") + name + QStringLiteral("» - ") + fields.mid(0, Named).join(", ");
    if (fields.size() > Named)
        text += QStringLiteral(" и еще %1").arg(fields.size() - Named);
    return text;
}

std::string IniPath(const AppState& state, const QString& fileName)
{
    return Utf8(state.SettingsPath(fileName));
}

}  // namespace

bool SameName(const QString& a, const QString& b)
{
    return SameNameIgnoringCase(Utf8(a), Utf8(b));
}

// ---- add, delete, switch -----------------------------------------------------------

bool AddThermometer(AppState& state, int position)
{
    AddEntry(Thermometers(state), position, QStringLiteral("Термометр "),
             [&](const QString& name) { return std::make_unique<TTerm>(state, name); }, false);
    return true;
}

bool AddCalibrator(AppState& state, int position)
{
    AddEntry(Calibrators(state), position, QStringLiteral("Калибратор "),
             [&](const QString& name) {
                 return std::make_unique<TCalibrat>(state, name, CalibratorUser);
             },
             true);
    return true;
}

bool DeleteThermometer(AppState& state, int index)
{
    auto l = Thermometers(state);
    if (!l.Valid(index))
        return true;
    // A channel follows the first entry whose name matches its own without letter
    // case, so of two names equal but for case the first one claims the channels.
    const QStringList texts = EntryTexts(l);
    for (const auto& chan : state.ChanList) {
        if (chan->termName.isEmpty())
            continue;
        const auto found = std::find_if(texts.begin(), texts.end(),
                                        [&](const QString& t) { return SameName(t, chan->termName); });
        if (found - texts.begin() == index)
            chan->Clear();
    }
    DeleteEntry(l, index);
    RebuildThermometerItems(state);
    return true;
}

bool DeleteCalibrator(AppState& state, int index)
{
    auto l = Calibrators(state);
    if (!l.Valid(index))
        return true;
    DeleteEntry(l, index);
    RebuildCalibratorItems(state);
    return true;
}

void SwitchThermometer(AppState& state, int newIndex, int oldIndex)
{
    auto l = Thermometers(state);
    SwitchEntry(l, newIndex, oldIndex);
}

void SwitchCalibrator(AppState& state, int newIndex, int oldIndex)
{
    auto l = Calibrators(state);
    SwitchEntry(l, newIndex, oldIndex);
}

// ---- store and load ----------------------------------------------------------------

void SaveThermometers(AppState& state, IniFile& ini)
{
    auto l = Thermometers(state);
    StoreSelected(l);
    KeyValues values;
    for (int i = 0; i < l.Count(); ++i)
        values.emplace_back(TermKeyPrefix + std::to_string(i), Utf8(state.TermList[i]->StoreText()));
    ini.WriteSectionValues(TermSection, values);
}

bool SaveThermometers(AppState& state, const QString& fileName)
{
    IniFile ini(IniPath(state, fileName));
    SaveThermometers(state, ini);
    ini.UpdateFile();
    return true;
}

void SaveCalibrators(AppState& state, IniFile& ini)
{
    auto l = Calibrators(state);
    StoreSelected(l);
    KeyValues values;
    for (int i = 0; i < l.Count(); ++i) {
        TCalibrat& c = *state.CalibrList[static_cast<size_t>(i)];
        const bool builtIn = c.kind >= 1 && c.kind <= BuiltInCalibratorCount;
        values.emplace_back(builtIn ? PrescribedKeyPrefix + std::to_string(c.kind)
                                    : CalibratorKeyPrefix + std::to_string(i),
                            Utf8(c.StoreText()));
    }
    ini.WriteSectionValues(CalibrSection, values);
}

bool SaveCalibrators(AppState& state, const QString& fileName)
{
    IniFile ini(IniPath(state, fileName));
    SaveCalibrators(state, ini);
    ini.UpdateFile();
    return true;
}

bool LoadThermometers(AppState& state, const QString& fileName, QStringList* damage)
{
    const IniFile ini(IniPath(state, fileName));
    auto l = Thermometers(state);
    ClearEntries(l);
    // Keys are taken by their position, not their numbers; a line without any field
    // leaves a thermometer named "T" and its position.
    const KeyValues values = ini.ReadSectionValuesOnce(TermSection);
    for (size_t k = 0; k < values.size(); ++k) {
        auto term = std::make_unique<TTerm>(state, "T" + QString::number(k));
        const QString text = QString::fromStdString(values[k].second);
        QStringList unread;
        if (!term->FromText(text, &unread) && damage != nullptr)
            *damage << RecordDamage(QStringLiteral("термометр"), term->name, unread);
        term->KeepStoredText(text);
        InsertEntry(l, l.Count(), std::move(term));
    }
    ShowPage(l, l.Count() > 0);
    return true;
}

bool LoadCalibrators(AppState& state, const QString& fileName, QStringList* damage)
{
    const IniFile ini(IniPath(state, fileName));
    auto l = Calibrators(state);
    ClearEntries(l);
    KeyValues values = ini.ReadSectionValuesOnce(CalibrSection);
    const auto read = [&](TCalibrat& calibrator, const std::string& value) {
        const QString text = QString::fromStdString(value);
        QStringList unread;
        if (!calibrator.FromText(text, &unread) && damage != nullptr)
            *damage << RecordDamage(QStringLiteral("калибратор"), calibrator.name, unread);
        calibrator.KeepStoredText(text);
    };
    // The built-in calibrators are made anew at every load, each from the first
    // "Prescribed" key of its kind when there is one.
    for (uint8_t kind = 1; kind <= BuiltInCalibratorCount; ++kind) {
        auto calibrator = std::make_unique<TCalibrat>(state, TCalibrat::BuiltInName(kind), kind);
        const std::string key = PrescribedKeyPrefix + std::to_string(kind);
        const auto found = std::find_if(values.begin(), values.end(), [&](const auto& kv) {
            return SameNameIgnoringCase(kv.first, key);
        });
        if (found != values.end()) {
            read(*calibrator, found->second);
            values.erase(found);
        }
        InsertEntry(l, l.Count(), std::move(calibrator));
    }
    for (size_t k = 0; k < values.size(); ++k) {
        auto calibrator =
            std::make_unique<TCalibrat>(state, "C" + QString::number(k), CalibratorUser);
        read(*calibrator, values[k].second);
        InsertEntry(l, l.Count(), std::move(calibrator));
    }
    ShowPage(l, l.Count() > 0);
    return true;
}

QString SettingsDamageText(const QStringList& records, size_t unheldCharacters,
                           const std::vector<std::string>& repeatedSections)
{
    QStringList parts;
    if (!repeatedSections.empty()) {
        QStringList names;
        for (const std::string& section : repeatedSections)
            names << "[" + QString::fromStdString(section) + "]";
        parts << DamageCountText("повторенных разделов", names.size(), names);
    }
    if (!records.isEmpty()) {
        constexpr qsizetype Named = 3;
        QString text = QStringLiteral("не прочитано: ") + records.mid(0, Named).join("; ");
        if (records.size() > Named)
            text += QStringLiteral("; и еще записей - %1").arg(records.size() - Named);
        parts << text + QStringLiteral(" (в файле записи остаются как были)");
    }
    if (const QString unheld = UnheldCharactersText(unheldCharacters); !unheld.isEmpty())
        parts << unheld;
    if (parts.isEmpty())
        return {};
    if (!repeatedSections.empty())
        return QStringLiteral("Файл настроек поврежден: ") + parts.join("; ");
    return (records.isEmpty() ? QStringLiteral("Файл настроек: ") : QStringLiteral("Файл настроек поврежден, ")) +
           parts.join("; ");
}

// ---- names -------------------------------------------------------------------------

ListNameFault CheckListName(const QStringList& names, const QString& candidate, int excludeIndex)
{
    if (candidate.trimmed().isEmpty())
        return ListNameFault::Empty;
    if (candidate.front().isSpace() || candidate.back().isSpace())
        return ListNameFault::EdgeBlank;
    if (!IsRecordText(candidate) || candidate.contains('=') || candidate.front() == '['
        || candidate.front() == ';')
        return ListNameFault::ForbiddenCharacter;
    for (int i = 0; i < names.size(); ++i)
        if (i != excludeIndex && SameName(names[i], candidate))
            return ListNameFault::Duplicate;
    return ListNameFault::None;
}

namespace {
template <typename T>
QStringList NamesOf(const std::vector<std::unique_ptr<T>>& list)
{
    QStringList names;
    for (const auto& object : list)
        names << object->name;
    return names;
}
}  // namespace

ListNameFault CheckListName(const std::vector<std::unique_ptr<TTerm>>& list,
                            const QString& candidate, int excludeIndex)
{
    return CheckListName(NamesOf(list), candidate, excludeIndex);
}

ListNameFault CheckListName(const std::vector<std::unique_ptr<TCalibrat>>& list,
                            const QString& candidate, int excludeIndex)
{
    return CheckListName(NamesOf(list), candidate, excludeIndex);
}

}  // namespace kord4

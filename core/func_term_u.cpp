#include "func_term_u.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "data_u.h"
#include "func_adc_u.h"
#include "inifile.h"
#include "keep_rule.h"
#include "term_u.h"
#include "text.h"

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
    QString text = what + QStringLiteral(" «") + name + QStringLiteral("» - ") +
                   fields.mid(0, DamageNamesShown).join(", ");
    if (fields.size() > DamageNamesShown)
        text += QStringLiteral(" и еще %1").arg(fields.size() - DamageNamesShown);
    return text;
}

// The keys of a list's own form, "<prefix>N", in the order of N, each as (N, index
// in values); of a number given twice only the first key.
std::vector<std::pair<int, size_t>> NumberedKeys(const KeyValues& values, std::string_view prefix)
{
    std::vector<std::pair<int, size_t>> keys;
    std::set<int> seen;
    for (size_t k = 0; k < values.size(); ++k)
        if (const std::optional<int> n = KeyNumber(values[k].first, prefix); n && seen.insert(*n).second)
            keys.emplace_back(*n, k);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return keys;
}

// A thermometer's own pack as read goes with it.
void ForgetPack(AppState& state, const TTerm& term) { state.SettingsKept.packs.erase(term.adcCfg); }

std::string IniPath(const AppState& state, const QString& fileName)
{
    return Utf8(state.SettingsPath(fileName));
}

}  // namespace

std::optional<int> KeyNumber(std::string_view key, std::string_view prefix)
{
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 6)
        return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // The whole key against the name a lookup of that number asks for: the prefix's
    // blank is one blank, as the file compares it.
    if (!SameNameIgnoringCase(key, std::string(prefix) + std::string(digits)))
        return std::nullopt;
    return n;
}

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
    ForgetPack(state, *state.TermList[static_cast<size_t>(index)]);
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

namespace {

void WriteThermometers(AppState& state, IniFile& ini)
{
    KeyValues values;
    for (size_t i = 0; i < state.TermList.size(); ++i)
        values.emplace_back(TermKeyPrefix + std::to_string(i), Utf8(state.TermList[i]->StoreText()));
    WriteSectionAndKeptLines(state, ini, TermSection, values);
}

void WriteCalibrators(AppState& state, IniFile& ini)
{
    KeyValues values;
    for (size_t i = 0; i < state.CalibrList.size(); ++i) {
        TCalibrat& c = *state.CalibrList[i];
        const bool builtIn = c.kind >= 1 && c.kind <= BuiltInCalibratorCount;
        values.emplace_back(builtIn ? PrescribedKeyPrefix + std::to_string(c.kind)
                                    : CalibratorKeyPrefix + std::to_string(i),
                            Utf8(c.StoreText()));
    }
    WriteSectionAndKeptLines(state, ini, CalibrSection, values);
}

}  // namespace

void WriteSectionAndKeptLines(const AppState& state, IniFile& ini, const char* section, const KeyValues& values)
{
    const auto kept = state.SettingsKept.lines.find(section);
    WriteSectionKeeping(ini, section, values,
                        kept != state.SettingsKept.lines.end() ? kept->second : std::vector<KeptLine>{});
}

void SaveThermometers(AppState& state, IniFile& ini)
{
    auto l = Thermometers(state);
    StoreSelected(l);
    WriteThermometers(state, ini);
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
    WriteCalibrators(state, ini);
}

bool SaveCalibrators(AppState& state, const QString& fileName)
{
    IniFile ini(IniPath(state, fileName));
    SaveCalibrators(state, ini);
    ini.UpdateFile();
    return true;
}

void LoadThermometers(AppState& state, const IniFile& ini, SettingsReading& reading)
{
    auto l = Thermometers(state);
    for (const auto& term : state.TermList)
        ForgetPack(state, *term);
    ClearEntries(l);
    const KeyValues values = ini.ReadSectionValuesOnce(TermSection);
    for (const auto& [number, k] : NumberedKeys(values, TermKeyPrefix)) {
        // A line without any field leaves a thermometer named "T" and its position.
        auto term = std::make_unique<TTerm>(state, "T" + QString::number(l.Count()));
        const QString text = QString::fromStdString(values[k].second);
        QStringList unread;
        if (!term->FromText(text, &unread))
            reading.records << RecordDamage(QStringLiteral("термометр"), term->name, unread);
        term->KeepStoredText(text);
        InsertEntry(l, l.Count(), std::move(term));
    }
    ShowPage(l, l.Count() > 0);
}

bool LoadThermometers(AppState& state, const QString& fileName, QStringList* damage)
{
    SettingsReading reading;
    LoadThermometers(state, IniFile(IniPath(state, fileName)), reading);
    if (damage != nullptr)
        *damage << reading.records;
    return true;
}

void LoadCalibrators(AppState& state, const IniFile& ini, SettingsReading& reading)
{
    auto l = Calibrators(state);
    ClearEntries(l);
    const KeyValues values = ini.ReadSectionValuesOnce(CalibrSection);
    const auto read = [&](TCalibrat& calibrator, size_t k) {
        const QString text = QString::fromStdString(values[k].second);
        QStringList unread;
        if (!calibrator.FromText(text, &unread))
            reading.records << RecordDamage(QStringLiteral("калибратор"), calibrator.name, unread);
        calibrator.KeepStoredText(text);
    };
    // The built-in calibrators are made anew at every load, each from its key when
    // the file has one.
    const auto prescribed = NumberedKeys(values, PrescribedKeyPrefix);
    for (uint8_t kind = 1; kind <= BuiltInCalibratorCount; ++kind) {
        auto calibrator = std::make_unique<TCalibrat>(state, TCalibrat::BuiltInName(kind), kind);
        const auto found = std::find_if(prescribed.begin(), prescribed.end(),
                                        [&](const auto& key) { return key.first == kind; });
        if (found != prescribed.end())
            read(*calibrator, found->second);
        InsertEntry(l, l.Count(), std::move(calibrator));
    }
    for (const auto& [number, k] : NumberedKeys(values, CalibratorKeyPrefix)) {
        auto calibrator = std::make_unique<TCalibrat>(state, "C" + QString::number(l.Count() - BuiltInCalibratorCount),
                                                      CalibratorUser);
        read(*calibrator, k);
        InsertEntry(l, l.Count(), std::move(calibrator));
    }
    ShowPage(l, l.Count() > 0);
}

bool LoadCalibrators(AppState& state, const QString& fileName, QStringList* damage)
{
    SettingsReading reading;
    LoadCalibrators(state, IniFile(IniPath(state, fileName)), reading);
    if (damage != nullptr)
        *damage << reading.records;
    return true;
}

namespace {

// The numbers of the settings file outside the lists: a run, a protocol or a dialog
// reads them when it needs them and takes its default for one that is no number,
// unseen. The start reads them only to tell such a one.
struct SettingsNumber {
    const char* section;
    const char* keys;     // the keys: a regular expression matched whole, letter case ignored
    bool integer;         // a whole number, as ReadInteger and ReadBool read one; else a real
    const char* caption;  // "%1": the key as the file spells it
};
const SettingsNumber SettingsNumbers[] = {
    {CableSection, ".+", false, "токовый кабель «%1»"},
    {KtprSection, "x0|x1|r|(tx|dt|deviation)\\[\\d+\\]", false, "протокол КТПР - %1"},
    {KtprSection, "cold&hot|formula", true, "протокол КТПР - %1"},
    {CalibCableSection, "average", false, "калибровка токовых кабелей - %1"},
    {CalibCableSection, "currentcableactive", true, "калибровка токовых кабелей - %1"},
    {CalibResistorSection, "exemplaryresvalue|average", false, "калибровка опорных сопротивлений - %1"},
    {CalibVoltageSection, "exemplaryvoltagevalue|average", false, "калибровка опорных напряжений - %1"},
    {ProgramSection, "autonew|autoload|autoloadlast|autoread|complfunc", true, "настройки программы - %1"},
};

void TellSettingsNumbers(const IniFile& settings, DamageCount& damage)
{
    for (const SettingsNumber& n : SettingsNumbers) {
        const QRegularExpression keys(QStringLiteral("^(%1)$").arg(QString::fromUtf8(n.keys)),
                                      QRegularExpression::CaseInsensitiveOption);
        for (const auto& [key, value] : settings.ReadSectionValuesOnce(n.section)) {
            const QString name = QString::fromStdString(key);
            if (!keys.match(name).hasMatch())
                continue;
            long long whole = 0;
            long double real = 0;
            if (n.integer ? !ParseRecordInt(value, whole) : !ParseRecordReal(value, real))
                damage.Add(QString::fromUtf8(n.caption).arg(name));
        }
    }
}

}  // namespace

SettingsDamage KeepUntakenSettings(AppState& state, const IniFile& settings, const SettingsReading& reading)
{
    // What a close with no edit writes, into a copy of the file as read; the close
    // rewrites these sections and takes nothing else of them.
    state.SettingsKept.lines.clear();
    IniFile closed = settings;
    WriteThermometers(state, closed);
    WriteCalibrators(state, closed);
    SaveADCConfigs(state, closed);
    const auto& rewritten = RewrittenSettingsSections;
    // A section the close writes no key of is still its own: its lines are compared
    // there, not as lines of a section nobody writes.
    for (const char* section : rewritten)
        if (!closed.SectionExists(section))
            closed.AddSection(section, {});

    SettingsDamage damage;
    damage.lines = settings.UnreadableLines();
    damage.repeated = settings.RepeatedSections();
    damage.unheld = settings.UnheldCharacters();
    for (const QString& record : reading.records)
        damage.records.Add(record);
    TellSettingsNumbers(settings, damage.records);
    for (const std::string& section : settings.ReadSections())
        if (std::none_of(std::begin(SettingsSections), std::end(SettingsSections),
                         [&](const char* k) { return SameNameIgnoringCase(section, k); }))
            damage.sections.Add("[" + QString::fromStdString(section) + "]");

    for (const IniFile::UntakenLine& u : settings.LinesNotGivenBack(closed)) {
        const auto section = std::find_if(std::begin(rewritten), std::end(rewritten),
                                          [&](const char* s) { return SameNameIgnoringCase(u.section, s); });
        if (section == std::end(rewritten) || u.header)
            continue;
        // A comment, or a line that is no key (counted with the file's lines), goes
        // back as it stood; a key as the keep rule decides at each store.
        state.SettingsKept.lines[*section].push_back({u.line, u.read});
        if (u.form != IniFile::UntakenLine::Form::Comment && u.form != IniFile::UntakenLine::Form::Stray)
            damage.keys.AddKey(u.key, u.line);
    }
    return damage;
}

QString SettingsDamageText(const SettingsDamage& damage)
{
    QStringList parts;
    if (damage.lines > 0)
        parts << QStringLiteral("пропущено строк - %1").arg(damage.lines);
    if (!damage.repeated.empty()) {
        DamageCount repeated;
        for (const std::string& section : damage.repeated)
            repeated.Add("[" + QString::fromStdString(section) + "]");
        parts << repeated.Text("повторенных разделов");
    }
    if (damage.sections.count > 0)
        parts << damage.sections.Text("неизвестных разделов");
    if (damage.keys.count > 0)
        parts << damage.keys.Text("пропущено ключей");
    const bool recordsFirst = parts.isEmpty();
    if (damage.records.count > 0) {
        QString text = QStringLiteral("не прочитано: ") + damage.records.names.join("; ");
        if (damage.records.count > damage.records.names.size())
            text += QStringLiteral("; и еще записей - %1").arg(damage.records.count - damage.records.names.size());
        parts << text + QStringLiteral(" (в файле записи остаются как были)");
    }
    const bool damaged = !parts.isEmpty();
    if (const QString unheld = UnheldCharactersText(damage.unheld); !unheld.isEmpty())
        parts << unheld;
    if (parts.isEmpty())
        return {};
    if (!damaged)
        return QStringLiteral("Файл настроек: ") + parts.join("; ");
    return (recordsFirst && damage.records.count > 0 ? QStringLiteral("Файл настроек поврежден, ")
                                                      : QStringLiteral("Файл настроек поврежден: ")) +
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

#include "func_prj_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "data_u.h"
#include "entry_ref.h"
#include "func_term_u.h"
#include "grid.h"
#include "inifile.h"
#include "keep_rule.h"
#include "pointrez_u.h"
#include "record_text.h"
#include "term_u.h"
#include "text.h"

namespace kord4 {

namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

std::string U8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

QString FileNameOnly(const QString& path) { return QFileInfo(path).fileName(); }

// A boolean as the ini file reads one: an integer other than 0 is true, anything
// that is no integer gives the default.
bool BoolOf(const std::string& value, bool defaultValue)
{
    long long v = 0;
    return ParseRecordInt(value, v) ? v != 0 : defaultValue;
}

// ---- the project's lists of thermometers and calibrators ---------------------------

// Reads a list section as the project holds it: one entry per name, in the file's
// order (a second line of a name, or of a name that differs only in letter case and
// so names the same entry, is a copy of the first and takes no position, so that a
// doubled line moves no point onto the next entry), and the names that the positions
// in the point texts refer to.
template <class List>
std::vector<KeptProjectLines::Entry> ReadEntries(const KeyValues& keys, const List& list,
                                                 const std::function<int(const QString&)>& named,
                                                 QStringList& names)
{
    std::vector<KeptProjectLines::Entry> entries;
    std::unordered_set<QString> seen;
    std::unordered_set<uint64_t> bound;
    for (const auto& [key, value] : keys) {
        // A name that could not stand as a key was written escaped; a key as it
        // stands (an older file's) is tried first.
        QString name = Q(key);
        if (name.contains('%') && named(name) < 0)
            name = Q(UnescapeKeyName(key));
        if (!seen.insert(name).second)
            continue;
        const int at = named(name);
        const uint64_t id = at >= 0 ? list[static_cast<size_t>(at)]->entryId : 0;
        if (id != 0 && !bound.insert(id).second)
            continue;
        names << name;
        entries.push_back({id, key, value, U8(name)});
    }
    return entries;
}

// A project's list as a save writes it, and where each entry stands in it.
struct EntryList {
    KeyValues keys;
    std::unordered_map<uint64_t, int> byId;
    std::unordered_map<QString, int> byMissing;  // names the settings do not hold

    // The position a point text gives the entry a point refers to.
    int Position(const EntryRef& ref) const
    {
        if (ref.id != 0) {
            const auto it = byId.find(ref.id);
            return it != byId.end() ? it->second : DeletedEntry;
        }
        if (!ref.missing.isEmpty()) {
            const auto it = byMissing.find(ref.missing);
            return it != byMissing.end() ? it->second : DeletedEntry;
        }
        return ref.position;
    }
};

// The entries the file named stay in the file's order, so that every position its
// point texts hold names the same entry: each under the key the file gave it while
// it keeps that name, a name the settings do not hold with its tick as it stood.
// The entries of the list the file did not name follow in list order, each with the
// check list's tick.
template <class List>
EntryList ProjectEntries(const List& list, const QListWidget* check, const std::vector<KeptProjectLines::Entry>& order)
{
    EntryList out;
    std::unordered_map<uint64_t, size_t> atInList;
    for (size_t i = 0; i < list.size(); ++i)
        atInList.emplace(list[i]->entryId, i);
    const auto add = [&](size_t i, const std::string& key) {
        const QListWidgetItem* item = check != nullptr && static_cast<int>(i) < check->count()
                                          ? check->item(static_cast<int>(i))
                                          : nullptr;
        out.byId.emplace(list[i]->entryId, static_cast<int>(out.keys.size()));
        out.keys.emplace_back(key, item != nullptr && item->checkState() == Qt::Checked ? "1" : "0");
    };
    for (const KeptProjectLines::Entry& e : order) {
        if (e.id == 0) {
            out.byMissing.emplace(Q(e.name), static_cast<int>(out.keys.size()));
            out.keys.emplace_back(e.key, e.value);
            continue;
        }
        const auto it = atInList.find(e.id);
        if (it == atInList.end() || out.byId.count(e.id) > 0)
            continue;
        const QString now = list[it->second]->name;
        add(it->second, now == Q(e.name) ? e.key : EscapeKeyName(U8(now)));
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (out.byId.count(list[i]->entryId) == 0)
            add(i, EscapeKeyName(U8(list[i]->name)));
    return out;
}

// Each key, in file order, ticks or unticks the entry it names (letter case
// ignored); a second key of the same name goes to the second entry of that name.
// Keys that name no entry are ignored, entries without a key keep their tick. The
// list's tick handlers do not run: opening a project is no operator's tick.
void ApplyTicks(QListWidget* list, const KeyValues& keys)
{
    if (list == nullptr)
        return;
    const QSignalBlocker quiet(list);
    std::vector<bool> taken(static_cast<size_t>(list->count()), false);
    for (const auto& [key, value] : keys) {
        // A name that could not stand as a key was written escaped; a key as it
        // stands (an older file's) is tried first.
        const QString raw = Q(key);
        const QString name = Q(UnescapeKeyName(key));
        const auto names = [&](int i) {
            return SameName(list->item(i)->text(), raw) || SameName(list->item(i)->text(), name);
        };
        for (int i = 0; i < list->count(); ++i) {
            if (taken[static_cast<size_t>(i)] || !names(i))
                continue;
            taken[static_cast<size_t>(i)] = true;
            list->item(i)->setCheckState(BoolOf(value, false) ? Qt::Checked : Qt::Unchecked);
            break;
        }
    }
}

std::string ChannelKey(int n) { return "Channel " + std::to_string(n); }
std::string PointKey(int n) { return "Point" + std::to_string(n); }
std::string PointOnKey(int n) { return "Point" + std::to_string(n) + "On"; }

void WriteMeasuring(IniFile& ini, const IzmControls& izm)
{
    const std::string s = MeasuringSection;
    ini.WriteFloat(s, "Drift", izm.seIzm1 ? izm.seIzm1->value() : 0.5);
    ini.WriteInteger(s, "TimeWait", izm.seIzm2 ? izm.seIzm2->value() : 1);
    ini.WriteInteger(s, "Average", izm.seIzm3 ? izm.seIzm3->value() : 1);
    ini.WriteBool(s, "AverageOn", izm.chbxIzm1 && izm.chbxIzm1->isChecked());
    ini.WriteString(s, "Termometer", izm.cbIzm1 ? U8(izm.cbIzm1->currentText()) : "");
    ini.WriteString(s, "TemperConst", izm.edIzm01_ ? U8(izm.edIzm01_->text()) : "0.00000");
    ini.WriteString(s, "Calibrator", izm.cbIzm2 ? U8(izm.cbIzm2->currentText()) : "");
    int mode = 0;
    if (izm.rb02 && izm.rb02->isChecked())
        mode = 1;
    else if (izm.rb03 && izm.rb03->isChecked())
        mode = 2;
    ini.WriteInteger(s, "MeasureType", mode);
}

void WriteChannelsState(IniFile& ini, const IzmControls& izm)
{
    const std::string s = ChannelsStateSection;
    for (int n = 1; n <= ChanCount; ++n) {
        const bool ticked = izm.asgIzm != nullptr && n < izm.asgIzm->rowCount() &&
                            RowTicked(izm.asgIzm, n);
        ini.WriteBool(s, ChannelKey(n), ticked);
    }
}

// The section is written whole at once: key by key, each write would look through
// the keys before it.
void WriteResults(IniFile& ini, const AppState& state, const EntryPositions& at)
{
    const RezControls& rez = state.rez;
    KeyValues keys;
    keys.emplace_back("ProtocolKTPR", rez.chbxRezKTPR && rez.chbxRezKTPR->isChecked() ? "1" : "0");
    // Every tick key comes before the first point text.
    if (rez.clbRez != nullptr)
        for (int n = 1; n <= rez.clbRez->count(); ++n)
            keys.emplace_back(PointOnKey(n),
                              rez.clbRez->item(n - 1)->checkState() == Qt::Checked ? "1" : "0");
    KeyValues sensors;
    for (int n = 1; n <= static_cast<int>(state.PointList.size()); ++n) {
        const TPointRez& point = *state.PointList[static_cast<size_t>(n - 1)];
        const QString text = point.ToText(&at);
        keys.emplace_back(PointKey(n), U8(text));
        sensors.emplace_back(PointKey(n), U8(point.SensorsTextFor(text)));
    }
    ini.WriteSectionValues(ResultsSection, keys);
    // The point texts hold no sensor descriptions: the sensors as recorded go to a
    // section of their own, after the sections the point texts were always read from.
    ini.WriteSectionValues(PointSensorsSection, sensors);
}

void ReadMeasuring(const IniFile& ini, AppState& state, ProjectForms& forms)
{
    const std::string s = MeasuringSection;
    IzmControls& izm = state.izm;
    if (izm.seIzm1)
        izm.seIzm1->setValue(ini.ReadFloat(s, "Drift", 0.5));
    if (izm.seIzm2)
        izm.seIzm2->setValue(ini.ReadInteger(s, "TimeWait", 1));
    if (izm.seIzm3)
        izm.seIzm3->setValue(ini.ReadInteger(s, "Average", 1));
    if (izm.chbxIzm1)
        izm.chbxIzm1->setChecked(ini.ReadBool(s, "AverageOn", false));
    if (izm.cbIzm1) {
        const QString wanted = Q(ini.ReadString(s, "Termometer", ""));
        int found = 0;
        for (int i = 0; i < izm.cbIzm1->count(); ++i)
            if (SameName(izm.cbIzm1->itemText(i), wanted)) {
                found = i;
                break;
            }
        izm.cbIzm1->setCurrentIndex(izm.cbIzm1->count() > 0 ? found : -1);
    }
    if (izm.edIzm01_)
        izm.edIzm01_->setValue(ini.ReadFloat(s, "TemperConst", 0));
    if (izm.cbIzm2)
        FillCalibratorChooser(izm.cbIzm2, state);
    const QString calibrator = Q(ini.ReadString(s, "Calibrator", ""));
    int position = 0;
    for (int i = 0; i < state.lists.CalibratorItems.size(); ++i)
        if (SameName(state.lists.CalibratorItems[i], calibrator)) {
            position = i;
            break;
        }
    forms.SetCalibratorChoice(position);

    // Another value changes nothing; a change of mode ticks the rows of that mode,
    // as the operator's click would.
    const int mode = ini.ReadInteger(s, "MeasureType", 0);
    QRadioButton* buttons[] = {izm.rb01, izm.rb02, izm.rb03};
    if (mode >= 0 && mode <= 2 && buttons[mode] != nullptr && !buttons[mode]->isChecked()) {
        buttons[mode]->setChecked(true);
        forms.ModeClicked();
    }
}

// What an opening had to leave aside, told after the usual message so that a damaged
// file does not pass for a whole one. Each kind of damage is counted and its first
// few are named.
struct LoadReport {
    using Count = DamageCount;
    size_t lines = 0;   // lines that are no section, key or comment
    Count repeated;     // sections that stand more than once
    Count sections;     // sections of no project
    Count channels;     // channel records that did not read whole
    Count points;       // point texts (or their sensors) that did not read whole
    Count foreign;      // points whose sensors' fingerprint names another text
    Count renumbered;   // points the file holds under another number than they get
    Count moved;        // sensors' descriptions a point took from another number
    Count keys;         // keys a save would not write: of no known form, or given twice
    Count values;       // values a save would write otherwise (the line stays as a comment)
    Count unbound;      // channels bound to a thermometer the settings do not hold
    Count terms;        // thermometers of the project's list the settings do not hold
    Count calibrators;  // calibrators of the project's list the settings do not hold
    Count cut;          // texts longer than the field that shows them
    QString whole;      // why the file gave no project at all
    // Key lines told above under a kind of their own ("section\nkey", lower case):
    // the count of keys leaves them out.
    std::unordered_set<QString> told;
    void Told(const char* section, const QString& key) { told.insert(Q(section).toLower() + '\n' + key.toLower()); }
    bool WasTold(const std::string& section, const std::string& key) const
    {
        return told.count(Q(section).toLower() + '\n' + Q(key).toLower()) > 0;
    }

    QString Text() const
    {
        QStringList parts;
        if (lines > 0)
            parts << QStringLiteral("пропущено строк - %1").arg(lines);
        const std::pair<const Count&, const char*> counted[] = {
            {repeated, "повторенных разделов"},
            {sections, "неизвестных разделов"},
            {channels, "каналов прочитано не полностью"},
            {points, "точек прочитано не полностью"},
            {foreign, "точек с описанием датчиков другого текста"},
            {renumbered, "точек перенумеровано"},
            {moved, "описаний датчиков под другим номером"},
            {keys, "пропущено ключей"},
            {values, "значений, которые будут записаны иначе,"},
            {unbound, "каналов с эталонным термометром, которого нет в настройках,"},
            {terms, "эталонных термометров, которых нет в настройках,"},
            {calibrators, "калибраторов, которых нет в настройках,"},
            {cut, "текстов, обрезанных до 32767 знаков,"},
        };
        for (const auto& [c, what] : counted)
            if (c.count > 0)
                parts << c.Text(what);
        const QString damage = parts.isEmpty() ? QString() : QStringLiteral(". Файл поврежден: ") + parts.join(", ");
        return (whole.isEmpty() ? QString() : ". " + whole) + damage;
    }
};

// A channel record as a save writes it: "|", twenty fields each followed by "|",
// its codes whole numbers, its range and length empty or numbers (as the table
// takes them when typed), and its resistance a number; or the text a cleared channel
// is given, which files written by hand hold. A record that is neither reads with
// shifted or default fields, or with a range no run or protocol can take, which the
// operator must be told of.
bool IsWholeChannelText(const QString& text)
{
    if (text == QString::fromUtf8(DefaultChannelText))
        return true;
    if (!text.startsWith('|') || !text.endsWith('|'))
        return false;
    const QStringList f = text.mid(1, text.size() - 2).split('|');
    if (f.size() != 20)
        return false;
    long long code = 0;
    for (const int i : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16})
        if (!ParseRecordInt(f[i].toStdString(), code))
            return false;
    long double number = 0;
    for (const int i : {12, 13, 14})
        if (!f[i].isEmpty() && !ParseReal(f[i], number))
            return false;
    return ParseReal(f[19], number);
}

void CountChannels(const IniFile& ini, LoadReport& report)
{
    for (int n = 1; n <= ChanCount; ++n) {
        const std::string key = "Chan" + std::to_string(n);
        if (ini.ValueExists(ProjectChannelsSection, key) &&
            !IsWholeChannelText(Q(ini.ReadString(ProjectChannelsSection, key, "")))) {
            report.channels.Add(Q(key));
            report.Told(ProjectChannelsSection, Q(key));
        }
    }
}

// The sections a project holds.
const char* const ProjectSections[] = {ProjectCommonSection, ProjectChannelsSection, ProjectGraphSection,
                                       ProjectTermSection,   ProjectCalibrSection,    MeasuringSection,
                                       ChannelsStateSection, ResultsSection,          PointSensorsSection};

void CountRepeatedSections(const IniFile& ini, LoadReport& report)
{
    for (const std::string& name : ini.RepeatedSections())
        report.repeated.Add("[" + Q(name) + "]");
}

void ReadChannelsState(const IniFile& ini, IzmControls& izm)
{
    if (izm.asgIzm == nullptr)
        return;
    for (int n = 1; n <= ChanCount && n < izm.asgIzm->rowCount(); ++n)
        if (izm.asgIzm->hasCheckBox(n, IzmColMeasure))
            izm.asgIzm->setChecked(n, IzmColMeasure, ini.ReadBool(ChannelsStateSection, ChannelKey(n), false));
}

QListWidgetItem* PointItem(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

// The key of a line as the ini file reads one; empty for a comment or a line that is
// no key.
std::string KeyOfLine(const std::string& line)
{
    const size_t start = line.find_first_not_of(" \t");
    const size_t eq = line.find('=');
    if (start == std::string::npos || line[start] == ';' || eq == std::string::npos)
        return {};
    const size_t end = line.find_last_not_of(" \t", eq == 0 ? 0 : eq - 1);
    return end == std::string::npos || end < start || eq == start ? std::string() : line.substr(start, end - start + 1);
}

// A description of a point's sensors kept as a comment (";Point3=…"): a live point
// took its number at a save. The number is the key's; 0 when the line is no such
// comment.
int CommentedDescription(const std::string& line, std::string& uncommented)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] != ';')
        return 0;
    uncommented = line.substr(start + 1);
    const std::string key = KeyOfLine(uncommented);
    bool tick = false;
    const int n = key.empty() ? 0 : ParsePointKey(key, tick);
    return tick ? 0 : n;
}

// Reads the points, their positions read against the names the same file's lists
// gave. `commentsTaken` gets the descriptions kept as comments that a point took: the
// save writes them under its key.
void ReadPoints(const IniFile& ini, const StoredPoints& stored, const SavedEntryNames& saved, AppState& state,
                LoadReport& report, std::vector<std::string>& commentsTaken)
{
    state.PointList.clear();
    QListWidget* lbIzm1 = state.izm.lbIzm1;
    QListWidget* clbRez = state.rez.clbRez;
    const QSignalBlocker quietIzm(lbIzm1);
    const QSignalBlocker quietRez(clbRez);
    if (lbIzm1 != nullptr && lbIzm1->count() == 0)
        lbIzm1->addItem(QString::fromUtf8(NewRecordText));

    // The sensors as recorded, by the stored point number. Descriptions left over
    // from points that a program which does not keep them deleted are no damage.
    struct Sensors {
        QString text;
        bool used = false;
        std::string comment;  // the line, for a description kept as a comment
    };
    std::unordered_map<int, Sensors> sensors;
    std::unordered_multimap<QString, int> byFingerprint;
    for (const auto& [key, value] : ini.ReadSectionValues(PointSensorsSection)) {
        bool tick = false;
        const int n = ParsePointKey(key, tick);
        if (n > 0 && !tick && sensors.emplace(n, Sensors{Q(value), false, {}}).second)
            byFingerprint.emplace(TPointRez::FingerprintOf(Q(value)), n);
    }
    // Descriptions a save kept as comments (a live point had their number) are found
    // by their fingerprint alone, after those under keys; they stand under numbers
    // of their own below zero.
    int commented = 0;
    for (const std::string& line : ini.SectionLines(PointSensorsSection)) {
        std::string uncommented;
        if (CommentedDescription(line, uncommented) <= 0)
            continue;
        const QString value = Q(IniFile::ValueOfLine(uncommented));
        sensors.emplace(--commented, Sensors{value, false, line});
        byFingerprint.emplace(TPointRez::FingerprintOf(value), commented);
    }
    // A point takes the descriptions of its own text: under its number, or under
    // another (a program that keeps no descriptions renumbered the points), or kept
    // as a comment.
    const auto ownSensors = [&](const QString& text) -> Sensors* {
        const auto [from, to] = byFingerprint.equal_range(TPointRez::Fingerprint(text));
        Sensors* kept = nullptr;
        for (auto it = from; it != to; ++it) {
            Sensors& s = sensors.at(it->second);
            if (s.used)
                continue;
            if (s.comment.empty())
                return &s;
            if (kept == nullptr)
                kept = &s;
        }
        return kept;
    };

    // Points are numbered anew in their order: a gap in the file's numbering closes.
    int n = 0;
    for (const StoredPoints::Point& p : stored.points) {
        const QString name = QString::fromUtf8(PointNamePrefix) + QString::number(++n);
        if (lbIzm1 != nullptr) {
            lbIzm1->item(lbIzm1->count() - 1)->setText(name);
            lbIzm1->addItem(QString::fromUtf8(NewRecordText));
        }
        if (clbRez != nullptr)
            clbRez->addItem(PointItem(name));
        auto point = std::make_unique<TPointRez>(state, name);
        point->Capture();
        bool whole = point->FromText(p.text, &saved);
        bool otherText = false;
        const auto it = sensors.find(p.number);
        Sensors* numbered = it != sensors.end() && !it->second.used ? &it->second : nullptr;
        if (Sensors* own = numbered != nullptr && TPointRez::FingerprintOf(numbered->text) ==
                                                      TPointRez::Fingerprint(p.text)
                               ? numbered
                               : ownSensors(p.text)) {
            if (point->SensorsFromText(own->text, p.text) == TPointRez::SensorsRead::Unreadable)
                whole = false;
            own->used = true;
            if (!own->comment.empty())
                commentsTaken.push_back(own->comment);
        } else if (numbered != nullptr) {
            // The descriptions under the point's number belong to another text: the
            // point text was changed since (a damaged digit, an edit by hand). The
            // sensors recorded under its number stay the point's, not today's
            // channel table, and the operator is told.
            const auto read = point->SensorsFromText(numbered->text, p.text, true);
            numbered->used = true;
            if (read == TPointRez::SensorsRead::Unreadable)
                whole = false;
            else
                report.foreign.Add(name);
            otherText = read != TPointRez::SensorsRead::Unreadable;
        }
        if (!whole)
            report.points.Add(name);
        // A gap in the numbering closes: the point's lines go under its new number.
        if (p.number != n)
            report.renumbered.Add(Q(PointKey(p.number)) + QStringLiteral(" → ") + name);
        if (!whole || otherText || p.number != n) {
            // Its lines are told with the point.
            const QString key = Q(PointKey(p.number));
            report.Told(ResultsSection, key);
            report.Told(ResultsSection, Q(PointOnKey(p.number)));
            report.Told(PointSensorsSection, key);
        }
        state.PointList.push_back(std::move(point));
    }
    if (lbIzm1 != nullptr && !state.PointList.empty())
        lbIzm1->setCurrentRow(lbIzm1->count() - 1);
    if (!state.PointList.empty()) {
        if (clbRez != nullptr)
            clbRez->setCurrentRow(0);
        state.PointList.front()->ShowInForm();
    }

    if (state.rez.chbxRezKTPR)
        state.rez.chbxRezKTPR->setChecked(stored.ktpr);
    // A point's tick is the one saved beside its text.
    if (clbRez != nullptr)
        for (int i = 0; i < clbRez->count() && i < static_cast<int>(stored.points.size()); ++i)
            clbRez->item(i)->setCheckState(stored.points[static_cast<size_t>(i)].ticked ? Qt::Checked
                                                                                         : Qt::Unchecked);
}

// What a save of the project as read would not give back: kept with the project,
// written back by every save under the keep rule, and told with the opening. A key
// line remembers whether a reader asked for it. Comments are kept without a word,
// but for descriptions kept as comments that a point took (`commentsTaken`: the hand
// that mended the file brought the point back), which the save gives back under that
// point's key; one that no point took stays, even when a live description holds the
// same text, or a second save would drop what the first wrote.
// Descriptions whose fingerprint names no point text of the file (left over from
// points that a program which keeps none deleted, or told with their point) are kept
// without a word; those the save writes as they stood under another number (such a
// program renumbered the points, or a digit of the key was damaged) are told as such.
void KeepWhatASaveWouldNotGiveBack(const IniFile& ini, const IniFile& saved, const StoredPoints& stored,
                                   std::vector<std::string> commentsTaken, KeptProjectLines& kept,
                                   LoadReport& report)
{
    using Form = IniFile::UntakenLine::Form;
    std::unordered_set<QString> fingerprints;
    for (const StoredPoints::Point& p : stored.points)
        fingerprints.insert(TPointRez::Fingerprint(p.text));
    std::unordered_set<QString> written;
    for (const auto& [key, value] : saved.ReadSectionValues(PointSensorsSection))
        written.insert(Q(value));
    const auto description = [](const IniFile::UntakenLine& u) {
        return SameNameIgnoringCase(u.section, PointSensorsSection) ? Q(IniFile::ValueOfLine(u.line)) : QString();
    };
    // 0 damage, 1 a description left over, 2 one under another number.
    const auto kindOf = [&](const IniFile::UntakenLine& u) {
        bool tick = false;
        const QString text = description(u);
        if (text.isEmpty() || ParsePointKey(u.key, tick) <= 0 || tick || u.form == Form::Copy)
            return 0;
        if (fingerprints.count(TPointRez::FingerprintOf(text)) == 0)
            return 1;
        return written.count(text) > 0 ? 2 : 0;
    };
    std::unordered_map<QString, size_t> known;
    const auto keep = [&](const std::string& section, std::string line, bool read) {
        if (section.empty()) {
            kept.before.push_back(std::move(line));
            return;
        }
        const auto [it, added] = known.emplace(Q(section).toLower(), kept.known.size());
        if (added)
            kept.known.push_back({section, {}});
        kept.known[it->second].lines.push_back({std::move(line), read});
    };
    const auto takenComment = [&](const std::string& line) {
        const auto it = std::find(commentsTaken.begin(), commentsTaken.end(), line);
        if (it == commentsTaken.end())
            return false;
        commentsTaken.erase(it);
        return true;
    };
    std::unordered_set<QString> unknownNamed;
    for (IniFile::UntakenLine& u : ini.LinesNotGivenBack(saved)) {
        switch (u.form) {
        case Form::UnknownSection:
            if (u.header) {
                kept.unknown.push_back({u.section, {}});
                if (unknownNamed.insert(Q(u.section).toLower()).second)
                    report.sections.Add("[" + Q(u.section) + "]");
            } else {
                kept.unknown.back().lines.push_back(std::move(u.line));
            }
            break;
        case Form::Comment:
            if (description(u).isEmpty() || !takenComment(u.line))
                keep(u.section, std::move(u.line), false);
            break;
        case Form::Stray:
            ++report.lines;
            keep(u.section, std::move(u.line), false);
            break;
        case Form::Key:
        case Form::Value:
        case Form::Copy:
            if (!report.WasTold(u.section, u.key)) {
                const int kind = kindOf(u);
                if (kind == 2)
                    report.moved.Add(Q(u.key));
                else if (kind == 0)
                    (u.form == Form::Value ? report.values : report.keys).AddKey(u.key, u.line);
            }
            keep(u.section, std::move(u.line), u.read);
            break;
        }
    }
}

// Texts of the settings page longer than its field holds: the field shows them cut,
// and a save writes what it shows.
void CountCutTexts(const IniFile& ini, const SettingsControls& set, LoadReport& report)
{
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"FIO", set.edSet01},    {"Org", set.edSet02},    {"Temper", set.edSet03}, {"Press", set.edSet04},
        {"Humid", set.edSet05},  {"System", set.edSet07}, {"Number", set.edSet09}, {"FileSave", set.edSet14},
    };
    for (const auto& [key, field] : fields)
        if (field != nullptr &&
            Q(ini.ReadString(ProjectCommonSection, key, "")).size() > field->maxLength()) {
            report.cut.Add(QString::fromUtf8(key));
            report.Told(ProjectCommonSection, QString::fromUtf8(key));
        }
}

// Channels whose record names a reference thermometer the settings do not hold: the
// channel table cannot show the binding, so a save would lose the name.
void CountUnboundChannels(const AppState& state, LoadReport& report)
{
    for (size_t i = 0; i < state.ChanList.size(); ++i) {
        const TChan& chan = *state.ChanList[i];
        if (chan.termName.isEmpty() || chan.BoundTerm() >= 0)
            continue;
        const QString key = QStringLiteral("Chan%1").arg(i + 1);
        report.unbound.Add(key + QStringLiteral(" «") + chan.termName + QStringLiteral("»"));
        // The table shows no such row, so it has no box to tick either.
        report.Told(ProjectChannelsSection, key);
        report.Told(ChannelsStateSection, QString::fromStdString(ChannelKey(static_cast<int>(i) + 1)));
    }
}

// Entries of the project's lists that the settings do not hold: the points recorded
// with them keep the name, but no protocol finds the entry's data.
void CountMissingEntries(const std::vector<KeptProjectLines::Entry>& entries, LoadReport::Count& count)
{
    for (const KeptProjectLines::Entry& e : entries)
        if (e.id == 0)
            count.Add(Q(e.name));
}

// Why a file gave no project: missing, unreadable, or holding no section of one. The
// settings file holds "Channels" and "Calibrators" as well, and is no project.
QString NoProjectText(const IniFile& ini)
{
    if (ini.Unreadable())
        return QStringLiteral("Файл не удалось прочитать");
    std::error_code ec;
    if (!std::filesystem::exists(ini.FileName(), ec))
        return QStringLiteral("Файл не найден");
    const bool settings = ini.SectionExists(ProgramSection) || ini.SectionExists(TermSection);
    for (const char* section : ProjectSections)
        if (ini.SectionExists(section) &&
            !(settings && (section == ProjectChannelsSection || section == ProjectCalibrSection)))
            return QString();
    return QStringLiteral("Файл не содержит проекта");
}

bool SameFile(const QString& a, const std::string& b)
{
    return !b.empty() && QDir::cleanPath(a) == QDir::cleanPath(Q(b));
}

// The project's own sections, as a save writes them: the pages' sections, the lists
// in the order the file gave them, the measuring sections and the points.
void WriteProject(AppState& state, ProjectForms& forms, IniFile& ini)
{
    forms.SaveCommon(ini);
    forms.SaveChannels(ini);
    forms.SaveGraph(ini);
    const EntryList terms = ProjectEntries(state.TermList, state.clbTerm, state.PrjKept.terms);
    const EntryList calibrators = ProjectEntries(state.CalibrList, state.clbCalibr, state.PrjKept.calibrators);
    ini.WriteSectionValues(ProjectTermSection, terms.keys);
    ini.WriteSectionValues(ProjectCalibrSection, calibrators.keys);
    WriteMeasuring(ini, state.izm);
    WriteChannelsState(ini, state.izm);
    const EntryPositions at{[&](const EntryRef& ref) { return terms.Position(ref); },
                            [&](const EntryRef& ref) { return calibrators.Position(ref); }};
    WriteResults(ini, state, at);
}

}  // namespace

QString MainCaption(const QString& projectFile)
{
    const QString caption = QStringLiteral("КЛВ (версия 4.22)");
    return projectFile.isEmpty() ? caption : caption + " - " + FileNameOnly(projectFile);
}

bool IsNonameProject(const QString& fileName, const QString& projectFolder)
{
    const QString noname = QDir::cleanPath(projectFolder + "/" + QString::fromUtf8(NonameProject));
    return QDir::cleanPath(fileName).toLower() == noname.toLower();
}

IniFile ProjectFile(AppState& state, ProjectForms& forms, const std::filesystem::path& fileName)
{
    // The file is written whole from the project alone: nothing of the file it
    // replaces is taken in, what the opening kept goes to every name.
    const KeptProjectLines& kept = state.PrjKept;
    IniFile ini = IniFile::Blank(fileName);
    ini.AppendLinesOutsideSections(kept.before);
    // Sections this program does not know stay first, then the project's.
    for (const KeptProjectLines::Section& k : kept.unknown)
        ini.AddSection(k.name, k.lines);
    WriteProject(state, forms, ini);
    for (const KeptProjectLines::KeptSection& k : kept.known)
        AppendKeptLines(ini, k.name, k.lines);
    return ini;
}

bool SaveProject(AppState& state, ProjectForms& forms, const QString& fileName,
                 const QString& projectFolder)
{
    const KeptProjectLines& kept = state.PrjKept;
    QString name = fileName;
    // Only a file the opening found a project in is replaced without a name chosen
    // for it.
    if (IsNonameProject(name, projectFolder) || SameFile(name, kept.noProjectFile)) {
        name = forms.ChooseProjectName();
        if (name.isEmpty())
            return false;
    }
    const std::filesystem::path path(name.toStdString());
    if (SameFile(name, kept.unreadFile))
        throw IniWriteError(path, "файл не удалось прочитать, поэтому он не заменен");
    // Another program, or another window of this one, wrote the file since this
    // project read or saved it: what it wrote goes only when the operator says so.
    if (state.ProjectWatch.ChangedElsewhere(path) && !forms.ReplaceChangedFile(name))
        return false;

    // The one write; a failure leaves the old file and the state.
    const std::string bytes = ProjectFile(state, forms, path).FileBytes();
    SaveWholeFile(path, bytes);
    state.ProjectWatch.Wrote(path, bytes);

    state.PrjFileName = name;
    if (state.set.edSet12)
        state.set.edSet12->setText(name);
    forms.ShowProjectCaption(name);
    state.ShowMessage(QStringLiteral("Текущий проект сохранен - ") + FileNameOnly(name));
    state.PrjState = 1;
    state.UpdateStatus();
    return true;
}

bool LoadProject(AppState& state, ProjectForms& forms, const QString& fileName)
{
    const std::filesystem::path path(fileName.toStdString());
    // Watched before it is read: a change in between asks once more at the save,
    // never loses anything.
    state.ProjectWatch.Take(path);
    const IniFile ini(path);
    if (ini.Unreadable() && ini.ReadFailure().notRegular) {
        state.ProjectWatch.Forget();
        forms.TellNotOpened(fileName, QString::fromStdString(ini.ReadFailure().reason));
        return false;
    }

    forms.LoadCommon(ini);
    if (state.set.edSet12)
        state.set.edSet12->setText(fileName);
    forms.LoadChannels(ini);
    LoadReport report;
    report.whole = NoProjectText(ini);
    CountCutTexts(ini, state.set, report);
    // Before the thermometer list is touched: the channels name its entries.
    CountUnboundChannels(state, report);
    forms.RefreshRows();
    forms.LoadGraph(ini);

    KeptProjectLines kept;
    SavedEntryNames saved;
    const KeyValues termKeys = ini.ReadSectionValues(ProjectTermSection);
    const KeyValues calibratorKeys = ini.ReadSectionValues(ProjectCalibrSection);
    kept.terms = ReadEntries(termKeys, state.TermList, [&](const QString& n) { return TermNamed(state, n); },
                             saved.terms);
    kept.calibrators = ReadEntries(calibratorKeys, state.CalibrList,
                                   [&](const QString& n) { return CalibratorNamed(state, n); }, saved.calibrators);
    CountMissingEntries(kept.terms, report.terms);
    CountMissingEntries(kept.calibrators, report.calibrators);
    ApplyTicks(state.clbTerm, termKeys);
    ApplyTicks(state.clbCalibr, calibratorKeys);
    RebuildThermometerItems(state);
    RebuildCalibratorItems(state);

    ReadMeasuring(ini, state, forms);
    // After the mode, so that the stored choice of channels wins.
    ReadChannelsState(ini, state.izm);
    CountRepeatedSections(ini, report);
    CountChannels(ini, report);
    const StoredPoints stored = ReadStoredPoints(ini);
    std::vector<std::string> commentsTaken;
    ReadPoints(ini, stored, saved, state, report, commentsTaken);

    forms.SetResultsVisible(!state.PointList.empty());
    forms.RefreshRows();
    const int activePage = ini.ReadInteger(ProjectCommonSection, "ActivePage", 1);
    state.PrjFileName = fileName;
    forms.ShowProjectCaption(fileName);
    state.PrjState = 1;
    state.UpdateStatus();
    forms.ShowPage(activePage);

    // The project as read, written as a save would write it: every line of the file
    // that does not come back as it stood is kept with the project and told.
    state.PrjKept = std::move(kept);
    IniFile asSaved = IniFile::Blank(path);
    WriteProject(state, forms, asSaved);
    // A project section the save leaves out (no points, no descriptions) is still
    // the project's: its lines are kept there, not as a section of no project.
    for (const char* section : ProjectSections)
        if (!asSaved.SectionExists(section))
            asSaved.AddSection(section, {});
    KeepWhatASaveWouldNotGiveBack(ini, asSaved, stored, std::move(commentsTaken), state.PrjKept, report);
    if (ini.Unreadable())
        state.PrjKept.unreadFile = path.string();
    std::error_code ec;
    if (!report.whole.isEmpty() && (ini.Unreadable() || std::filesystem::exists(path, ec)))
        state.PrjKept.noProjectFile = path.string();

    // A file in UTF-8 may hold characters that a save cannot keep: told with the opening.
    const QString unheld = UnheldCharactersText(ini.UnheldCharacters());
    state.ShowMessage(QStringLiteral("Открыт проект - ") + FileNameOnly(fileName) + report.Text() +
                      (unheld.isEmpty() ? QString() : QStringLiteral(". В файле ") + unheld));
    return true;
}

}  // namespace kord4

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
#include "chan_u.h"
#include "data_u.h"
#include "entry_ref.h"
#include "func_term_u.h"
#include "grid.h"
#include "inifile.h"
#include "pointrez_u.h"
#include "record_text.h"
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

// One key per entry of the check list, in list order: the entry's text and its tick.
// Entries whose names differ only in letter case each keep a line of their own.
KeyValues TickKeys(const QListWidget* list)
{
    KeyValues keys;
    if (list == nullptr)
        return keys;
    for (int i = 0; i < list->count(); ++i)
        keys.emplace_back(EscapeKeyName(U8(list->item(i)->text())),
                          list->item(i)->checkState() == Qt::Checked ? "1" : "0");
    return keys;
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
void WriteResults(IniFile& ini, const AppState& state)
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
        keys.emplace_back(PointKey(n), U8(point.ToText()));
        sensors.emplace_back(PointKey(n), U8(point.SensorsText()));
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
        izm.edIzm01_->setValue(static_cast<double>(
            StrictNumberOr(ini.ReadString(s, "TemperConst", "0.00000"), 0)));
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
    struct Count {
        int count = 0;
        QStringList names;  // the first few
        void Add(const QString& name)
        {
            ++count;
            if (names.size() < 3)
                names << name;
        }
        QString Text(const char* what) const { return DamageCountText(what, count, names); }
    };
    size_t lines = 0;   // lines that are no section, key or comment
    Count repeated;     // sections that stand more than once
    Count sections;     // sections of no project
    Count channels;     // channel records that did not read whole
    Count points;       // point texts (or their sensors) that did not read whole
    Count foreign;      // points whose sensors' fingerprint names another text
    Count keys;         // keys out of range or of no known form
    Count unbound;      // channels bound to a thermometer the settings do not hold
    Count cut;          // texts longer than the field that shows them
    QString whole;      // why the file gave no project at all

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
            {keys, "пропущено ключей"},
            {unbound, "каналов с эталонным термометром, которого нет в настройках,"},
            {cut, "текстов, обрезанных до 32767 знаков,"},
        };
        for (const auto& [c, what] : counted)
            if (c.count > 0)
                parts << c.Text(what);
        const QString damage = parts.isEmpty() ? QString() : QStringLiteral(". Файл поврежден: ") + parts.join(", ");
        return (whole.isEmpty() ? QString() : ". " + whole) + damage;
    }
};

// The keys of "Measuring", as a save writes them.
const char* const MeasuringKeys[] = {"Drift", "TimeWait", "Average", "AverageOn", "Termometer",
                                     "TemperConst", "Calibrator", "MeasureType"};

bool IsOneOf(const std::string& key, const std::vector<std::string>& known)
{
    return std::any_of(known.begin(), known.end(),
                       [&](const std::string& k) { return SameNameIgnoringCase(key, k); });
}

std::vector<std::string> ChannelKeys(const char* prefix)
{
    std::vector<std::string> keys;
    for (int n = 1; n <= ChanCount; ++n)
        keys.push_back(prefix + std::to_string(n));
    return keys;
}

// Keys of "Measure Channels State" that name no channel 1..16, a "MeasureType" that
// is no mode, keys "Measuring" and "Channels" do not know.
void CountKeys(const IniFile& ini, LoadReport& report)
{
    const std::vector<std::string> states = ChannelKeys("Channel ");
    for (const auto& [key, value] : ini.ReadSectionValues(ChannelsStateSection))
        if (!IsOneOf(key, states))
            report.keys.Add(Q(key));
    const std::vector<std::string> measuring(std::begin(MeasuringKeys), std::end(MeasuringKeys));
    for (const auto& [key, value] : ini.ReadSectionValues(MeasuringSection))
        if (!IsOneOf(key, measuring))
            report.keys.Add(Q(key));
    if (ini.ValueExists(MeasuringSection, "MeasureType")) {
        const int mode = ini.ReadInteger(MeasuringSection, "MeasureType", -1);
        if (mode < 0 || mode > 2)
            report.keys.Add(QStringLiteral("MeasureType"));
    }
    const std::vector<std::string> channels = ChannelKeys("Chan");
    for (const auto& [key, value] : ini.ReadSectionValues(ProjectChannelsSection))
        if (!IsOneOf(key, channels))
            report.keys.Add(Q(key));
}

// A channel record as a save writes it: "|", twenty fields each followed by "|",
// its codes whole numbers and its resistance a finite number; or the text a cleared
// channel is given, which files written by hand hold. A record that is neither reads
// with shifted or default fields, which the operator must be told of.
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
    long double resistance = 0;
    return ParseFiniteReal(f[19], resistance);
}

void CountChannels(const IniFile& ini, LoadReport& report)
{
    for (int n = 1; n <= ChanCount; ++n) {
        const std::string key = "Chan" + std::to_string(n);
        if (ini.ValueExists(ProjectChannelsSection, key) &&
            !IsWholeChannelText(Q(ini.ReadString(ProjectChannelsSection, key, ""))))
            report.channels.Add(Q(key));
    }
}

// The sections a project holds.
const char* const ProjectSections[] = {ProjectCommonSection, ProjectChannelsSection, ProjectGraphSection,
                                       ProjectTermSection,   ProjectCalibrSection,    MeasuringSection,
                                       ChannelsStateSection, ResultsSection,          PointSensorsSection};

void CountSections(const IniFile& ini, LoadReport& report)
{
    for (const std::string& name : ini.RepeatedSections())
        report.repeated.Add("[" + Q(name) + "]");
    const std::vector<std::string> known(std::begin(ProjectSections), std::end(ProjectSections));
    for (const std::string& name : ini.ReadSections())
        if (!IsOneOf(name, known))
            report.sections.Add("[" + Q(name) + "]");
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

// A saved name that holds "%" may be an escaped key or an older file's name as it
// stands: the one that names an entry now is taken.
void UnescapeSavedNames(QStringList& names, const std::function<int(const QString&)>& named)
{
    for (QString& name : names) {
        if (!name.contains('%') || named(name) >= 0)
            continue;
        name = Q(UnescapeKeyName(U8(name)));
    }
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

// Reads the points; answers the descriptions kept as comments that a point took.
std::unordered_set<std::string> ReadPoints(const IniFile& ini, const StoredPoints& stored, AppState& state,
                                           LoadReport& report)
{
    state.PointList.clear();
    QListWidget* lbIzm1 = state.izm.lbIzm1;
    QListWidget* clbRez = state.rez.clbRez;
    const QSignalBlocker quietIzm(lbIzm1);
    const QSignalBlocker quietRez(clbRez);
    if (lbIzm1 != nullptr && lbIzm1->count() == 0)
        lbIzm1->addItem(QString::fromUtf8(NewRecordText));

    // The point texts name thermometers and calibrators by their positions in the
    // lists this same file saved.
    SavedEntryNames saved = ReadSavedEntryNames(ini);
    UnescapeSavedNames(saved.terms, [&](const QString& n) { return TermNamed(state, n); });
    UnescapeSavedNames(saved.calibrators, [&](const QString& n) { return CalibratorNamed(state, n); });
    for (const std::string& key : stored.skippedNames)
        report.keys.Add(Q(key));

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
        if (n <= 0 || tick || !sensors.emplace(n, Sensors{Q(value)}).second)
            report.keys.Add(Q(key));
        else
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
    std::unordered_set<std::string> usedComments;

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
        point->FromText(p.text, &saved);
        bool whole = TPointRez::IsWholeText(p.text);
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
                usedComments.insert(own->comment);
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
        }
        if (!whole)
            report.points.Add(name);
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
    return usedComments;
}

// What the opening keeps for every later save besides what the project writes: the
// lines before the first section, the sections of no project, and the lines of the
// project's sections that no reader takes — comments, lines that are no key, keys of
// no known form, records that did not read whole or name a thermometer the settings
// do not hold (as comments beside the rewritten record), and the sensors'
// descriptions of points that the file holds no readable text of (a damaged section
// name hides them). `usedComments` are descriptions kept as comments that a point
// took again (the hand that mended the file brought the point back).
KeptProjectLines LinesToKeep(const IniFile& ini, const StoredPoints& stored,
                             const std::vector<std::string>& unboundChannels,
                             const std::unordered_set<std::string>& usedComments)
{
    KeptProjectLines kept;
    kept.before = ini.LinesBeforeSections();
    const std::vector<std::string> projectSections(std::begin(ProjectSections), std::end(ProjectSections));
    for (const std::string& name : ini.ReadSections())
        if (!IsOneOf(name, projectSections))
            kept.unknown.push_back({name, ini.SectionLines(name)});
    if (ini.Unreadable())
        kept.unreadFile = ini.FileName().string();

    const std::vector<std::string> measuring(std::begin(MeasuringKeys), std::end(MeasuringKeys));
    const std::vector<std::string> states = ChannelKeys("Channel ");
    const std::vector<std::string> channels = ChannelKeys("Chan");
    const auto pointKey = [](const std::string& key) {
        bool tick = false;
        return SameNameIgnoringCase(key, "ProtocolKTPR") || ParsePointKey(key, tick) > 0;
    };
    const auto anyKey = [](const std::string&) { return true; };
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> sections = {
        {ProjectCommonSection, anyKey},
        {ProjectChannelsSection, [&](const std::string& key) { return IsOneOf(key, channels); }},
        {ProjectGraphSection, anyKey},
        {ProjectTermSection, anyKey},
        {ProjectCalibrSection, anyKey},
        {MeasuringSection, [&](const std::string& key) { return IsOneOf(key, measuring); }},
        {ChannelsStateSection, [&](const std::string& key) { return IsOneOf(key, states); }},
        {ResultsSection, pointKey},
    };
    // A record that did not read whole, or a point text after the first of its
    // number, is rewritten from what was read or dropped: the line as it stood stays
    // beside it as a comment, which every reader passes over.
    std::unordered_map<int, bool> pointSeen;
    const auto unread = [&](const char* section, const std::string& key, const std::string& line) {
        const QString value = Q(IniFile::ValueOfLine(line));
        if (section == ProjectChannelsSection)
            return !IsWholeChannelText(value) || IsOneOf(key, unboundChannels);
        bool tick = false;
        const int n = section == ResultsSection ? ParsePointKey(key, tick) : 0;
        if (n <= 0 || tick || value.isEmpty())
            return false;
        return !TPointRez::IsWholeText(value) || !pointSeen.emplace(n, true).second;
    };
    const auto once = [](std::vector<std::string>& lines) {
        std::unordered_set<std::string> seen;
        std::vector<std::string> kept;
        for (std::string& line : lines)
            if (seen.insert(line).second)
                kept.push_back(std::move(line));
        lines = std::move(kept);
    };
    for (const auto& [section, known] : sections) {
        KeptProjectLines::Section k{section, {}};
        for (const std::string& line : ini.SectionLines(section)) {
            const std::string key = KeyOfLine(line);
            if (key.empty() || !known(key))
                k.lines.push_back(line);
            else if (unread(section, key, line))
                k.lines.push_back(";" + line.substr(line.find_first_not_of(" \t")));
        }
        // A comment kept at an earlier save is not added twice.
        once(k.lines);
        kept.known.push_back(std::move(k));
    }

    // Descriptions whose point text this file does not hold under their number nor
    // anywhere else; a description kept as a comment stays until a point takes it.
    std::unordered_map<int, bool> numbers;
    std::unordered_map<QString, bool> fingerprints;
    for (const StoredPoints::Point& p : stored.points) {
        numbers[p.number] = true;
        fingerprints[TPointRez::Fingerprint(p.text)] = true;
    }
    KeptProjectLines::Section orphans{PointSensorsSection, {}};
    for (const std::string& line : ini.SectionLines(PointSensorsSection)) {
        std::string uncommented;
        if (CommentedDescription(line, uncommented) > 0) {
            if (!usedComments.count(line))
                orphans.lines.push_back(line);
            continue;
        }
        const std::string key = KeyOfLine(line);
        bool tick = false;
        const int n = key.empty() ? 0 : ParsePointKey(key, tick);
        if (n <= 0 || tick) {
            orphans.lines.push_back(line);
            continue;
        }
        const QString value = Q(IniFile::ValueOfLine(line));
        if (!numbers.count(n) && !fingerprints.count(TPointRez::FingerprintOf(value)))
            orphans.lines.push_back(line);
    }
    once(orphans.lines);
    kept.known.push_back(std::move(orphans));
    return kept;
}

// Writes what the opening kept into a file that holds the project's own sections. A
// kept key that a live key of the project now has (a point recorded since took the
// number of a hidden point's description) goes in as a comment, so that both stay.
void WriteKeptLines(IniFile& ini, const KeptProjectLines& kept)
{
    for (const KeptProjectLines::Section& k : kept.known) {
        std::vector<std::string> lines;
        for (const std::string& line : k.lines) {
            const std::string key = KeyOfLine(line);
            if (key.empty() || !ini.ValueExists(k.name, key))
                lines.push_back(line);
            else
                lines.push_back(";" + line.substr(line.find_first_not_of(" \t")));
        }
        ini.AppendLines(k.name, lines);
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
            Q(ini.ReadString(ProjectCommonSection, key, "")).size() > field->maxLength())
            report.cut.Add(QString::fromUtf8(key));
}

// Channels whose record names a reference thermometer the settings do not hold: the
// channel table cannot show the binding, so a save would lose the name.
std::vector<std::string> UnboundChannels(const AppState& state, LoadReport& report)
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < state.ChanList.size(); ++i) {
        const TChan& chan = *state.ChanList[i];
        if (chan.termName.isEmpty() || chan.BoundTerm() >= 0)
            continue;
        const std::string key = "Chan" + std::to_string(i + 1);
        keys.push_back(key);
        report.unbound.Add(Q(key) + QStringLiteral(" «") + chan.termName + QStringLiteral("»"));
    }
    return keys;
}

// Why a file gave no project: missing, unreadable, or holding no section of one.
QString NoProjectText(const IniFile& ini)
{
    if (ini.Unreadable())
        return QStringLiteral("Файл не удалось прочитать");
    std::error_code ec;
    if (!std::filesystem::exists(ini.FileName(), ec))
        return QStringLiteral("Файл не найден");
    const std::vector<std::string> known(std::begin(ProjectSections), std::end(ProjectSections));
    for (const std::string& name : ini.ReadSections())
        if (IsOneOf(name, known))
            return QString();
    return QStringLiteral("Файл не содержит проекта");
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

bool SaveProject(AppState& state, ProjectForms& forms, const QString& fileName,
                 const QString& projectFolder)
{
    QString name = fileName;
    if (IsNonameProject(name, projectFolder)) {
        name = forms.ChooseProjectName();
        if (name.isEmpty())
            return false;
    }

    // The file is written whole from the project alone: nothing of the file it
    // replaces is taken in, what the opening could not read goes to every name.
    const KeptProjectLines& kept = state.PrjKept;
    if (!kept.unreadFile.empty() && QDir::cleanPath(Q(kept.unreadFile)) == QDir::cleanPath(name))
        throw IniWriteError(name.toStdString(), "the file could not be read, so it is not replaced");
    IniFile ini = IniFile::Blank(std::filesystem::path(name.toStdString()));
    ini.AppendLinesOutsideSections(kept.before);
    // Sections this program does not know stay first, then the project's in the
    // order below.
    for (const KeptProjectLines::Section& k : kept.unknown)
        ini.AddSection(k.name, k.lines);
    forms.SaveCommon(ini);
    forms.SaveChannels(ini);
    forms.SaveGraph(ini);
    ini.WriteSectionValues(ProjectTermSection, TickKeys(state.clbTerm));
    ini.WriteSectionValues(ProjectCalibrSection, TickKeys(state.clbCalibr));
    WriteMeasuring(ini, state.izm);
    WriteChannelsState(ini, state.izm);
    WriteResults(ini, state);
    WriteKeptLines(ini, kept);
    ini.UpdateFile();  // the one write; a failure leaves the old file and the state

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
    const IniFile ini(std::filesystem::path(fileName.toStdString()));

    forms.LoadCommon(ini);
    if (state.set.edSet12)
        state.set.edSet12->setText(fileName);
    forms.LoadChannels(ini);
    LoadReport report;
    report.whole = NoProjectText(ini);
    CountCutTexts(ini, state.set, report);
    // Before the thermometer list is touched: the channels name its entries.
    const std::vector<std::string> unbound = UnboundChannels(state, report);
    forms.RefreshRows();
    forms.LoadGraph(ini);

    ApplyTicks(state.clbTerm, ini.ReadSectionValues(ProjectTermSection));
    ApplyTicks(state.clbCalibr, ini.ReadSectionValues(ProjectCalibrSection));
    RebuildThermometerItems(state);
    RebuildCalibratorItems(state);

    ReadMeasuring(ini, state, forms);
    // After the mode, so that the stored choice of channels wins.
    ReadChannelsState(ini, state.izm);
    report.lines = ini.UnreadableLines();
    CountSections(ini, report);
    CountChannels(ini, report);
    CountKeys(ini, report);
    const StoredPoints stored = ReadStoredPoints(ini);
    const std::unordered_set<std::string> usedComments = ReadPoints(ini, stored, state, report);
    state.PrjKept = LinesToKeep(ini, stored, unbound, usedComments);

    forms.SetResultsVisible(!state.PointList.empty());
    forms.RefreshRows();
    const int activePage = ini.ReadInteger(ProjectCommonSection, "ActivePage", 1);

    state.PrjFileName = fileName;
    forms.ShowProjectCaption(fileName);
    // A file in UTF-8 may hold characters that a save cannot keep: told with the opening.
    const QString unheld = UnheldCharactersText(ini.UnheldCharacters());
    state.ShowMessage(QStringLiteral("Открыт проект - ") + FileNameOnly(fileName) + report.Text() +
                      (unheld.isEmpty() ? QString() : QStringLiteral(". В файле ") + unheld));
    state.PrjState = 1;
    state.UpdateStatus();
    forms.ShowPage(activePage);
    return true;
}

}  // namespace kord4

#include "pointrez_u.h"

#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <algorithm>
#include <string_view>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "inifile.h"
#include "record_text.h"
#include "text.h"
#include "thread_izm.h"

namespace kord4 {

namespace {

const char* const ThermometersSection = "Exemplary Thermometers";
const char* const CalibratorsSection = "Calibrators";
const char* const ResultsSection = "Measure Results";

// A list position as the project files have always been read: a signed 8-bit value
// (200 reads as -56); a field that is no number reads -1, no entry.
int StoredIndex(const QString& field)
{
    long long v = 0;
    if (!ParseRecordInt(field.toStdString(), v))
        return -1;
    return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
}

// The fields of a point text by form: the reference temperature and thermometer
// before the channel results, the results, and the calibrator and three reals after.
constexpr qsizetype LeadingCount = 2;
constexpr qsizetype TrailingCount = 4;

struct PointFields {
    QStringList leading, results, trailing;  // each empty when its places are unknown
};

// A text of the form's field count is read by position, whatever single field is
// damaged. Otherwise the results (the fields holding ";") part the rest into the
// fields before and after them (without results every field stands before them),
// and each of the three groups keeps its places only when it has exactly its
// count: a field gained or lost inside a group leaves no field of that group where
// it belongs.
PointFields SplitPointFields(const QString& text)
{
    QStringList fields;
    RecordReader reader(text);
    for (QString field; reader.Next(field);)
        fields << field;
    PointFields groups;
    if (fields.size() == LeadingCount + ChanCount + TrailingCount) {
        groups.leading = fields.mid(0, LeadingCount);
        groups.results = fields.mid(LeadingCount, ChanCount);
        groups.trailing = fields.mid(LeadingCount + ChanCount);
        return groups;
    }
    const auto isResult = [](const QString& field) { return field.contains(';'); };
    const auto first = std::find_if(fields.cbegin(), fields.cend(), isResult);
    const auto last =
        first == fields.cend() ? first : std::find_if(fields.crbegin(), fields.crend(), isResult).base();
    if (first - fields.cbegin() == LeadingCount)
        groups.leading = QStringList(fields.cbegin(), first);
    if (last - first == ChanCount)
        groups.results = QStringList(first, last);
    if (fields.cend() - last == TrailingCount)
        groups.trailing = QStringList(last, fields.cend());
    return groups;
}

QStringList NamesOf(const std::vector<std::string>& keys)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(keys.size()));
    for (const std::string& k : keys)
        names << QString::fromStdString(k);
    return names;
}

}  // namespace

TPointRez::TPointRez(AppState& state, const QString& name) : name(name), state_(state)
{
    results.reserve(ChanCount);
    for (int n = 1; n <= ChanCount; ++n)
        results.push_back(std::make_unique<TChanRez>(state, static_cast<uint8_t>(n)));
}

TPointRez::~TPointRez() = default;

int TPointRez::TermIndex() const { return TermPosition(state_, term); }

int TPointRez::CalibratorIndex() const { return CalibratorPosition(state_, calibrator); }

void TPointRez::SetTermIndex(int position) { term = TermAt(state_, position); }

void TPointRez::SetCalibratorIndex(int position) { calibrator = CalibratorAt(state_, position); }

void TPointRez::Capture()
{
    for (const auto& r : results)
        r->FillFromChannel();
    if (!state_.TermEx.has_value())
        return;
    const TTermEx& tracker = *state_.TermEx;
    // With one sample since Init only slot 0 holds this reference; slot 1 is what the
    // tracker was created with or the previous reference's last sample.
    refTemperature = tracker.NewerTemperature();
    prevRefTemperature = tracker.OlderTemperature();
    const uint8_t row = tracker.referenceRow;
    if (row != 0 && row <= state_.ChanList.size()) {
        const TChan& chan = *state_.ChanList[row - 1];
        // A reference row the run has not read yet holds an earlier run's results.
        const ThreadIzm* run = state_.IzmThread.get();
        const bool read = run == nullptr || run->HasReading(row);
        refValue = read ? chan.value : NoValue;
        refSdMean = read ? chan.sdMean : NoValue;
        term = tracker.term;
        calibrator = ChosenCalibrator(state_, state_.izm.cbIzm2);
    } else {
        refValue = NoValue;
        refSdMean = 0;
        term = EntryRef{};
        calibrator = EntryRef{};
    }
}

void TPointRez::ShowInForm() const
{
    const RezControls& c = state_.rez;
    if (c.lblRez != nullptr)
        c.lblRez->setText(name);
    for (const auto& r : results)
        r->ShowInGrid();
    if (c.edRez1 != nullptr)
        c.edRez1->setText(FixedText(refTemperature, 5, 10));
    if (c.edRez3 != nullptr)
        c.edRez3->setText(FixedText(refSdMean, 5, 10));
    if (c.edRez2 != nullptr) {
        const int i = CalibratorIndex();
        const bool valid = i >= 0 && static_cast<size_t>(i) < state_.CalibrList.size();
        c.edRez2->setText(valid ? state_.CalibrList[static_cast<size_t>(i)]->name : QStringLiteral("-"));
    }
}

QString TPointRez::ToText(const EntryPositions* at) const
{
    const int termAt = at != nullptr ? at->term(term) : TermIndex();
    const int calibratorAt = at != nullptr ? at->calibrator(calibrator) : CalibratorIndex();
    QString s = "|" + GeneralText(refTemperature) + "|" + QString::number(termAt) + "|";
    for (const auto& r : results)
        s += r->ToText() + "|";
    s += QString::number(calibratorAt) + "|" + GeneralText(prevRefTemperature) + "|" +
         GeneralText(refValue) + "|" + GeneralText(refSdMean) + "|";
    return s;
}

bool TPointRez::FromText(const QString& text, const SavedEntryNames* saved)
{
    const PointFields f = SplitPointFields(text);
    const bool leading = !f.leading.isEmpty();
    refTemperature = leading ? RealOrNoValue(f.leading[0]) : NoValue;
    const int termAt = leading ? StoredIndex(f.leading[1]) : -1;
    // A result without its field reads as none.
    for (size_t i = 0; i < results.size(); ++i)
        results[i]->FromText(f.results.value(static_cast<qsizetype>(i)));
    const bool trailing = !f.trailing.isEmpty();
    const int calibratorAt = trailing ? StoredIndex(f.trailing[0]) : -1;
    prevRefTemperature = trailing ? RealOrNoValue(f.trailing[1]) : NoValue;
    refValue = trailing ? RealOrNoValue(f.trailing[2]) : NoValue;
    refSdMean = trailing ? RealOrNoValue(f.trailing[3]) : NoValue;
    if (saved != nullptr) {
        term = TermFromSaved(state_, termAt, saved->terms);
        calibrator = CalibratorFromSaved(state_, calibratorAt, saved->calibrators);
    } else {
        term = TermAt(state_, termAt);
        calibrator = CalibratorAt(state_, calibratorAt);
    }
    return true;
}

SavedEntryNames ReadSavedEntryNames(const IniFile& project)
{
    return SavedEntryNames{NamesOf(project.ReadSection(ThermometersSection)),
                           NamesOf(project.ReadSection(CalibratorsSection))};
}

int ParsePointKey(const std::string& key, bool& tick)
{
    static constexpr std::string_view Prefix = "point";
    std::string folded;
    folded.reserve(key.size());
    for (const char c : key)
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (folded.compare(0, Prefix.size(), Prefix) != 0)
        return 0;
    std::string_view digits = std::string_view(folded).substr(Prefix.size());
    tick = digits.size() > 2 && digits.substr(digits.size() - 2) == "on";
    if (tick)
        digits.remove_suffix(2);
    if (digits.empty() || digits.size() > 9)
        return 0;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// FNV-1a over the text's UTF-8 bytes: the same number on every machine and run.
QString TPointRez::Fingerprint(const QString& text)
{
    uint32_t h = 2166136261u;
    for (const char c : text.toUtf8()) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return QStringLiteral("%1").arg(h, 8, 16, QChar('0')).toUpper();
}

QString TPointRez::FingerprintOf(const QString& sensorsText)
{
    return sensorsText.indexOf('|') == 8 ? sensorsText.left(8).toUpper() : QString();
}

QString TPointRez::SensorsText(const EntryPositions* at) const
{
    QString s = Fingerprint(ToText(at)) + "|";
    for (const auto& r : results)
        s += r->DescriptionText() + "|";
    return s;
}

TPointRez::SensorsRead TPointRez::SensorsFromText(const QString& text, const QString& pointText,
                                                  bool otherPointToo)
{
    const qsizetype bar = text.indexOf('|');
    if (bar != 8 || !text.endsWith('|'))
        return SensorsRead::Unreadable;
    const QStringList fields = text.mid(bar + 1, text.size() - bar - 2).split('|');
    if (fields.size() != static_cast<qsizetype>(results.size()))
        return SensorsRead::Unreadable;
    // Every description is tried on a copy first: a text that fails half-way
    // changes nothing.
    for (size_t i = 0; i < results.size(); ++i) {
        TChanRez trial(*results[i]);
        if (!trial.DescriptionFromText(fields[static_cast<qsizetype>(i)]))
            return SensorsRead::Unreadable;
    }
    const bool other = text.left(bar).compare(Fingerprint(pointText), Qt::CaseInsensitive) != 0;
    if (other && !otherPointToo)
        return SensorsRead::OtherPoint;
    for (size_t i = 0; i < results.size(); ++i)
        results[i]->DescriptionFromText(fields[static_cast<qsizetype>(i)]);
    return other ? SensorsRead::OtherPoint : SensorsRead::Applied;
}

bool TPointRez::IsWholeText(const QString& text)
{
    if (!text.startsWith('|') || !text.endsWith('|'))
        return false;
    const QStringList f = text.mid(1, text.size() - 2).split('|');
    if (f.size() != ChanCount + 6)
        return false;
    long double v = 0;
    long long index = 0;
    const auto position = [&](const QString& field) {
        return ParseRecordInt(field.toStdString(), index) && index >= -128 && index <= 127;
    };
    if (!ParseFiniteReal(f[0], v) || !position(f[1]) || !position(f[ChanCount + 2]))
        return false;
    for (int i = 0; i < ChanCount; ++i)
        if (!TChanRez::IsWholeText(f[2 + i]))
            return false;
    for (int i = ChanCount + 3; i < ChanCount + 6; ++i)
        if (!ParseFiniteReal(f[i], v))
            return false;
    return true;
}

StoredPoints ReadStoredPoints(const IniFile& project)
{
    StoredPoints stored;
    std::vector<std::pair<int, bool>> ticks;
    bool ktprRead = false;
    for (const auto& [key, value] : project.ReadSectionValues(ResultsSection)) {
        if (SameNameIgnoringCase(key, "ProtocolKTPR")) {
            // The first key of a name is the one a lookup by name finds.
            long long v = 0;
            if (!ktprRead)
                stored.ktpr = ParseRecordInt(value, v) && v != 0;
            ktprRead = true;
            continue;
        }
        bool tick = false;
        const int n = ParsePointKey(key, tick);
        if (n <= 0) {
            ++stored.skippedKeys;
            stored.skippedNames.push_back(key);
        } else if (tick) {
            long long v = 0;
            ticks.emplace_back(n, ParseRecordInt(value, v) && v != 0);
        } else if (value.empty()) {
            ++stored.skippedKeys;
            stored.skippedNames.push_back(key);
        } else {
            stored.points.push_back({n, QString::fromStdString(value), false});
        }
    }
    // A save writes the points in number order; sort only a file that does not.
    const auto byNumber = [](const auto& a, const auto& b) { return a.number < b.number; };
    if (!std::is_sorted(stored.points.begin(), stored.points.end(), byNumber))
        std::stable_sort(stored.points.begin(), stored.points.end(), byNumber);
    // The first key of a number is the one a lookup by name finds.
    std::vector<StoredPoints::Point> first;
    first.reserve(stored.points.size());
    for (StoredPoints::Point& p : stored.points) {
        if (!first.empty() && first.back().number == p.number) {
            ++stored.skippedKeys;
            stored.skippedNames.push_back("Point" + std::to_string(p.number));
        } else {
            first.push_back(std::move(p));
        }
    }
    stored.points = std::move(first);

    std::vector<bool> tickRead(stored.points.size(), false);
    for (const auto& [n, on] : ticks) {
        const auto it = std::lower_bound(stored.points.begin(), stored.points.end(), n,
                                         [](const StoredPoints::Point& p, int k) { return p.number < k; });
        if (it == stored.points.end() || it->number != n) {
            ++stored.skippedKeys;
            stored.skippedNames.push_back("Point" + std::to_string(n) + "On");
            continue;
        }
        const size_t at = static_cast<size_t>(it - stored.points.begin());
        if (!tickRead[at])
            it->ticked = on;
        tickRead[at] = true;
    }
    return stored;
}

QStringList ReadPointTexts(const IniFile& project)
{
    QStringList texts;
    for (const StoredPoints::Point& p : ReadStoredPoints(project).points)
        texts << p.text;
    return texts;
}

}  // namespace kord4

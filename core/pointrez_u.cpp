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
#include "protocol_u.h"
#include "record_text.h"
#include "text.h"
#include "thread_izm.h"

namespace kord4 {

namespace {

const char* const ThermometersSection = "Exemplary Thermometers";
const char* const CalibratorsSection = "Calibrators";
const char* const ResultsSection = "Measure Results";

// The highest list position a point text holds: positions have always been kept
// as bytes.
constexpr long long HighestPosition = 255;

// A list position of a point text: -1 (none), DeletedEntry (an entry deleted since
// the recording), UnknownEntry (as a save writes a position that named no entry) or
// 0..255. Anything else (no number, 257, -129) names no entry: it reads as
// UnknownEntry, with `whole` false. Wrapped into a byte, as it once was read, it
// would name a real entry (257 the second); as none, the manual reference.
int StoredIndex(const QString& field, bool& whole)
{
    long long v = 0;
    if (ParseRecordInt(field.toStdString(), v) &&
        (v == -1 || v == DeletedEntry || v == UnknownEntry || (v >= 0 && v <= HighestPosition)))
        return static_cast<int>(v);
    whole = false;
    return UnknownEntry;
}

// The fields of a point text by form: the reference temperature and thermometer
// before the channel results, the results, and the calibrator and three reals after.
constexpr qsizetype LeadingCount = 2;
constexpr qsizetype TrailingCount = 4;
constexpr qsizetype PointFieldCount = LeadingCount + ChanCount + TrailingCount;

struct PointFields {
    QStringList leading, results, trailing;  // each empty when its places are unknown
    bool whole = false;  // the form's fields and no more, from the text's first "|" to its last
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
    if (fields.size() == PointFieldCount) {
        groups.leading = fields.mid(0, LeadingCount);
        groups.results = fields.mid(LeadingCount, ChanCount);
        groups.trailing = fields.mid(LeadingCount + ChanCount);
        // Text before the first "|" or after the last is no field, and a save
        // would not write it back.
        groups.whole = text.startsWith('|') && text.endsWith('|');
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

// The reference fields of a point text as its form places them, each as its
// quantity allows: a number no reading can give reads as no value.
struct ReferenceFields {
    long double refTemperature = NoValue, prevRefTemperature = NoValue, refValue = NoValue, refSdMean = NoValue;
    // Stored positions; a field whose place is unknown names no entry.
    int term = UnknownEntry, calibrator = UnknownEntry;
    bool whole = false;              // the fields of the form, each read as it stands
};

// The one reader of a point text's own fields; the channel results are left to
// TChanRez.
ReferenceFields ReadReferenceFields(const PointFields& f)
{
    ReferenceFields r;
    bool whole = f.whole;
    // A group whose places are unknown reads as no value and no known entry.
    if (!f.leading.isEmpty()) {
        r.refTemperature = RecordedReal(f.leading[0], Quantity::Temperature, whole);
        r.term = StoredIndex(f.leading[1], whole);
    }
    if (!f.trailing.isEmpty()) {
        r.calibrator = StoredIndex(f.trailing[0], whole);
        r.prevRefTemperature = RecordedReal(f.trailing[1], Quantity::Temperature, whole);
        // The reference's resistance or EMF, and its SD of the mean.
        r.refValue = RecordedReal(f.trailing[2], Quantity::Signal, whole);
        r.refSdMean = RecordedReal(f.trailing[3], Quantity::Signal, whole);
    }
    r.whole = whole;
    return r;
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

bool TPointRez::TermKnown() const { return KnownPosition(TermIndex(), state_.TermList.size()); }

bool TPointRez::CalibratorKnown() const { return KnownPosition(CalibratorIndex(), state_.CalibrList.size()); }

bool TPointRez::ReferenceKnown() const { return TermKnown() && CalibratorKnown(); }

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
    refTemperature = PlausibleOrNoValue(Quantity::Temperature, tracker.NewerTemperature());
    prevRefTemperature = PlausibleOrNoValue(Quantity::Temperature, tracker.OlderTemperature());
    const uint8_t row = tracker.referenceRow;
    if (row != 0 && row <= state_.ChanList.size()) {
        const TChan& chan = *state_.ChanList[row - 1];
        // A reference row the run has not read yet holds an earlier run's results.
        const bool read = ChannelRead(state_, row);
        refValue = read ? PlausibleOrNoValue(Quantity::Signal, chan.value) : NoValue;
        refSdMean = read ? PlausibleOrNoValue(Quantity::Signal, chan.sdMean) : NoValue;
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
    // Numbers of a thermometer the point does not name are shown as no number: the
    // reference's own and the deviations taken from it.
    const bool termKnown = TermKnown();
    const QString unknown = QString::fromLatin1(NoValueCell);
    for (const auto& r : results)
        r->ShowInGrid(termKnown);
    if (c.edRez1 != nullptr)
        c.edRez1->setText(termKnown ? FixedText(refTemperature, 5, 10) : unknown);
    if (c.edRez3 != nullptr)
        c.edRez3->setText(termKnown ? FixedText(refSdMean, 5, 10) : unknown);
    if (c.edRez2 != nullptr) {
        const int i = CalibratorIndex();
        if (i == -1)
            c.edRez2->setText(QStringLiteral("-"));
        else if (CalibratorKnown())
            c.edRez2->setText(state_.CalibrList[static_cast<size_t>(i)]->name);
        else
            c.edRez2->setText(unknown);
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
    const ReferenceFields r = ReadReferenceFields(f);
    bool whole = r.whole;
    refTemperature = r.refTemperature;
    prevRefTemperature = r.prevRefTemperature;
    refValue = r.refValue;
    refSdMean = r.refSdMean;
    // A result without its field reads as none.
    for (size_t i = 0; i < results.size(); ++i)
        whole = results[i]->FromText(f.results.value(static_cast<qsizetype>(i))) && whole;
    // Without the names the file saved, the positions refer to the lists as they are.
    const QStringList none;
    bool termNamed = true, calibratorNamed = true;
    term = TermFromSaved(state_, r.term, saved != nullptr ? saved->terms : none, termNamed);
    calibrator = CalibratorFromSaved(state_, r.calibrator, saved != nullptr ? saved->calibrators : none,
                                     calibratorNamed);
    return whole && termNamed && calibratorNamed;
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

QString TPointRez::SensorsText(const EntryPositions* at) const { return SensorsTextFor(ToText(at)); }

QString TPointRez::SensorsTextFor(const QString& pointText) const
{
    QString s = Fingerprint(pointText) + "|";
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
    const PointFields f = SplitPointFields(text);
    if (!ReadReferenceFields(f).whole)
        return false;
    for (const QString& result : f.results)
        if (!TChanRez::IsWholeText(result))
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
        // A key of no point form, or an empty point text, is no point; the opening
        // keeps and tells its line by the keep rule.
        if (n <= 0)
            continue;
        if (tick) {
            long long v = 0;
            ticks.emplace_back(n, ParseRecordInt(value, v) && v != 0);
        } else if (!value.empty()) {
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
    for (StoredPoints::Point& p : stored.points)
        if (first.empty() || first.back().number != p.number)
            first.push_back(std::move(p));
    stored.points = std::move(first);

    std::vector<bool> tickRead(stored.points.size(), false);
    for (const auto& [n, on] : ticks) {
        const auto it = std::lower_bound(stored.points.begin(), stored.points.end(), n,
                                         [](const StoredPoints::Point& p, int k) { return p.number < k; });
        if (it == stored.points.end() || it->number != n)
            continue;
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

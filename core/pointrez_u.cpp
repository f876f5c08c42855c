#include "pointrez_u.h"

#include <QLabel>
#include <QLineEdit>
#include <QComboBox>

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
// (200 reads as -56); a missing field reads 0, one that is no number -1.
int StoredIndex(const QString& field)
{
    if (field.isNull())
        return 0;
    long long v = 0;
    if (!ParseRecordInt(field.toStdString(), v))
        return -1;
    return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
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
        const QComboBox* chooser = state_.izm.cbIzm2;
        calibrator = CalibratorAt(
            state_, chooser != nullptr ? CalibratorNamed(state_, chooser->currentText()) : -1);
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

QString TPointRez::ToText() const
{
    QString s = "|" + GeneralText(refTemperature) + "|" + QString::number(TermIndex()) + "|";
    for (const auto& r : results)
        s += r->ToText() + "|";
    s += QString::number(CalibratorIndex()) + "|" + GeneralText(prevRefTemperature) + "|" +
         GeneralText(refValue) + "|" + GeneralText(refSdMean) + "|";
    return s;
}

bool TPointRez::FromText(const QString& text, const SavedEntryNames* saved)
{
    QString rest = text;
    rest.remove(0, rest.indexOf('|') + 1);
    refTemperature = RealOrNoValue(CutField(rest, '|'));
    const int termAt = StoredIndex(CutField(rest, '|'));
    for (const auto& r : results)
        r->FromText(CutField(rest, '|'));
    const int calibratorAt = StoredIndex(CutField(rest, '|'));
    prevRefTemperature = RealOrNoValue(CutField(rest, '|'));
    refValue = RealOrNoValue(CutField(rest, '|'));
    refSdMean = RealOrNoValue(CutField(rest, '|'));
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

QStringList ReadPointTexts(const IniFile& project)
{
    QStringList texts;
    for (int n = 1;; ++n) {
        const std::string key = "Point" + std::to_string(n);
        const std::string text = project.ReadString(ResultsSection, key, "");
        if (text.empty())
            break;
        texts << QString::fromStdString(text);
    }
    return texts;
}

}  // namespace kord4

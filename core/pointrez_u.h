// A recorded temperature point: the reference values and one result per channel.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data_u.h"
#include "entry_ref.h"
#include "rez_u.h"

namespace kord4 {

class AppState;
class IniFile;

// The thermometer and calibrator names a project file lists (its sections
// "Exemplary Thermometers" and "Calibrators", in list order at the save): the
// positions in its point texts refer to these lists.
struct SavedEntryNames {
    QStringList terms;
    QStringList calibrators;
};

// The positions a save gives the thermometers and calibrators in the project's own
// lists; without them a point text holds their positions in the program's lists.
struct EntryPositions {
    std::function<int(const EntryRef&)> term;
    std::function<int(const EntryRef&)> calibrator;
};

class TPointRez {
public:
    TPointRez(AppState& state, const QString& name);
    ~TPointRez();
    TPointRez(const TPointRez&) = delete;
    TPointRez& operator=(const TPointRez&) = delete;

    QString name;
    long double refTemperature = NoValue;
    long double prevRefTemperature = 0;
    long double refValue = NoValue;
    long double refSdMean = NoValue;
    EntryRef term;        // the reference thermometer; position -1 for the manual reference
    EntryRef calibrator;  // position -1 for none
    std::vector<std::unique_ptr<TChanRez>> results;  // channels 1..16

    // The point's reference thermometer and calibrator as positions in their lists
    // now: -1 none (the manual reference / no calibrator), DeletedEntry an entry
    // since deleted, UnknownEntry a position that named no entry.
    int TermIndex() const;
    int CalibratorIndex() const;
    // The thermometer (or calibrator) is the manual reference (none) or an entry of
    // its list now. A point whose reference is not known is verified nowhere and
    // shows nothing derived from it.
    bool TermKnown() const;
    bool CalibratorKnown() const;
    bool ReferenceKnown() const;
    // Bind to the entry standing at a position now (a bare position when none does).
    void SetTermIndex(int position);
    void SetCalibratorIndex(int position);

    void Capture();
    void ShowInForm() const;
    QString ToText(const EntryPositions* at = nullptr) const;
    // Never fails; true when the text read whole: IsWholeText, and every position
    // names an entry of its list. The stored positions are bound to the entries
    // standing there now, or, given the names the same project file saved, to the
    // entries of those names; a position that names no entry of its list reads as
    // UnknownEntry, never as none (-1, the manual reference). A text with a field
    // more or fewer than its form reads every field whose place that leaves unknown
    // as no value: NoValue, UnknownEntry, a channel result not measured. A number
    // that is no plausible value of its quantity (Plausible) reads as NoValue.
    bool FromText(const QString& text, const SavedEntryNames* saved = nullptr);

    // The sensors' descriptions as recorded: a fingerprint of the point text they
    // belong to (eight hex digits), "|", then one DescriptionText per channel in
    // channel order, each followed by "|".
    QString SensorsText(const EntryPositions* at = nullptr) const;
    // The same for the point text a save writes (ToText), made once for both.
    QString SensorsTextFor(const QString& pointText) const;
    enum class SensorsRead {
        Applied,     // the descriptions were restored
        OtherPoint,  // they belong to another point text (a program that knows no
                     // descriptions saved the points since): nothing changed
        Unreadable   // no such text: nothing changed
    };
    // Restores the descriptions of SensorsText when they belong to pointText; with
    // otherPointToo also when the fingerprint names another text (the point text was
    // changed since, by damage or by hand: the sensors recorded stay the point's).
    SensorsRead SensorsFromText(const QString& text, const QString& pointText, bool otherPointToo = false);
    // The fingerprint a SensorsText carries for this point text.
    static QString Fingerprint(const QString& pointText);
    // The fingerprint a SensorsText holds; empty when the text is no such text.
    static QString FingerprintOf(const QString& sensorsText);
    // The point text reads back whole, as far as the text alone can tell: every field
    // of its form present and readable, every number plausible, positions -1,
    // DeletedEntry, UnknownEntry or 0..255, nothing before the first field or after
    // the last.
    // Whether a position names an entry needs the lists: FromText answers that.
    static bool IsWholeText(const QString& text);

private:
    AppState& state_;
};

// The names a project file saved in its sections "Exemplary Thermometers" and
// "Calibrators", in file order.
SavedEntryNames ReadSavedEntryNames(const IniFile& project);
// The section beside "Measure Results" that keeps the recorded sensors' descriptions,
// under the point keys ("Point" and the number).
inline constexpr const char* PointSensorsSection = "Measure Results Sensors";

// What the project's "Measure Results" holds of the points.
struct StoredPoints {
    struct Point {
        int number;    // n of the key "Point" followed by n
        QString text;  // the point text
        bool ticked;   // the key "Point" n "On"
    };
    // Every point key with a text, in number order; of a number given twice the
    // first. Empty texts, ticks of points that are not there and keys of no point
    // form are left to the opening's keep rule.
    std::vector<Point> points;
    bool ktpr = false;  // "ProtocolKTPR"
};
// n of a key "Point" n (tick false) or "Point" n "On" (tick true), letter case
// ignored as the file's keys are; 0 for a key of another form or n out of range.
int ParsePointKey(const std::string& key, bool& tick);

// Reads the section once, whatever its size.
StoredPoints ReadStoredPoints(const IniFile& project);

// The point texts of the project's "Measure Results": every "Point" key present in
// number order (a gap in the numbering does not end the points).
QStringList ReadPointTexts(const IniFile& project);

}  // namespace kord4

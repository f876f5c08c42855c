// A recorded temperature point: the reference values and one result per channel.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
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
    EntryRef term;        // the reference thermometer; position -1 for none
    EntryRef calibrator;  // position -1 for none
    std::vector<std::unique_ptr<TChanRez>> results;  // channels 1..16

    // The point's reference thermometer and calibrator as positions in their lists
    // now: -1 none (the manual reference / no calibrator), -2 an entry since deleted.
    int TermIndex() const;
    int CalibratorIndex() const;
    // Bind to the entry standing at a position now (a bare position when none does).
    void SetTermIndex(int position);
    void SetCalibratorIndex(int position);

    void Capture();
    void ShowInForm() const;
    QString ToText() const;
    // Never fails. The stored positions are bound to the entries standing there now,
    // or, given the names the same project file saved, to the entries of those names.
    bool FromText(const QString& text, const SavedEntryNames* saved = nullptr);

private:
    AppState& state_;
};

// The names a project file saved in its sections "Exemplary Thermometers" and
// "Calibrators", in file order.
SavedEntryNames ReadSavedEntryNames(const IniFile& project);
// The point texts of the project's "Measure Results": "Point1", "Point2", … up to
// the first one that is missing or empty (later points are not read).
QStringList ReadPointTexts(const IniFile& project);

}  // namespace kord4

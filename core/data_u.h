// The program's vocabulary: kinds, characteristic names, classes, reference
// resistors, currents and current cables, and the pick lists built from them once
// at start. A position in a table is the 8-bit code that the records store.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>

#include "kord4.h"

namespace kord4 {

class AppState;

inline constexpr int ChanCount = 16;
// Marks a missing or invalid number, as in the library.
inline constexpr long double NoValue = KORD_NO_VALUE;
// An 8-bit code that names no list entry.
inline constexpr uint8_t NotSet = 255;

// The settings file, always in the settings folder (AppState::SettingsPath).
inline constexpr const char* SettingsFileName = "kord4.ini";

// Channel kinds 0..7, the head of KindItems.
extern const std::array<const char*, 8> ChannelKindNames;
// Captions of the reference kinds 8, 9, 10 (index kind - 8).
extern const std::array<const char*, 3> ReferenceKindCaptions;
// Resistance characteristics and, per characteristic, the classes allowed (bit 0 AA,
// bit 1 A, bit 2 B, bit 3 C).
extern const std::array<const char*, 19> ResistanceNshNames;
extern const std::array<uint32_t, 19> ResistanceClassMasks;
// Thermocouple types and, per type, the class (index in ThermocoupleClassItems) the
// channel table does not offer, -1 for none.
extern const std::array<const char*, 12> ThermocoupleNshNames;
extern const std::array<int8_t, 12> ThermocoupleExcludedClass;
extern const std::array<const char*, 3> CurrentOutputNames;
extern const std::array<const char*, 1> VoltageNames;
extern const std::array<const char*, 4> ResistanceClassNames;
extern const std::array<const char*, 3> ThermocoupleClassNames;
extern const std::array<const char*, 6> AccuracyNames;
extern const std::array<const char*, 4> ResistorNames;
extern const std::array<const char*, 8> CurrentNames;

// The idle configuration loaded after a run or a calibration (step 0 only, voltage
// input 5).
extern const char* const DefaultAdcPack;

inline constexpr const char* CablePrefix = "каб. ";
inline constexpr const char* CableTitlePrefix = "токовый кабель № ";

// The thirteen pick lists, owned by the state object for the program's whole run.
struct DataLists {
    QStringList KindItems;        // the eight kinds, then the checked thermometers
    QStringList CalibratorItems;  // "-", then the checked calibrators
    QStringList ResistanceNshItems;
    QStringList ThermocoupleNshItems;
    QStringList CurrentOutputItems;
    QStringList VoltageItems;
    QStringList ResistanceClassItems;
    QStringList ThermocoupleClassItems;
    QStringList AccuracyItems;
    QStringList ResistorItems;
    QStringList CurrentItems;
    QStringList CableItems;       // "каб. " + cable number, sorted
    QStringList CableTitleItems;  // "токовый кабель № " + cable number, sorted
};

void CreateDataLists(AppState& state);
void FreeDataLists(AppState& state);
void RebuildThermometerItems(AppState& state);
void RebuildCalibratorItems(AppState& state);
// Rebuilds the two cable lists from the keys of "Current Cable Values".
void LoadCurrentCables(AppState& state);
// Appends the ";"-separated parts of a text (no empty last part after a final ";").
void SplitList(const QString& text, QStringList& list);

// The library's code of a channel's characteristic: the characteristics are
// numbered from 1 through the resistance, thermocouple, current-output and voltage
// lists in that order. 0 for a kind without one (0, above 7) and for an index
// outside its list: the value is measured, the temperature is not.
uint8_t CharacteristicCode(uint8_t kind, uint8_t nsh);

// True when a text may be a field of a record line: no "|", no line break, and
// only characters that Windows-1251 holds (anything else would reach the file as "?").
bool IsRecordText(const QString& text);
// True when Windows-1251 holds every character of the text, so that a file keeps it;
// U+0098, which stands for the byte the code page leaves undefined, is no such
// character.
bool IsCp1251Text(const QString& text);
// What an opening tells of characters that a file in UTF-8 held and Windows-1251
// lacks (IniFile::UnheldCharacters): they read as "?" and a save writes them so;
// written: what a save that has written them so tells. Empty for none.
QString UnheldCharactersText(size_t count, bool written = false);
// How many names of one kind of damage an opening's message gives; the rest it counts.
inline constexpr qsizetype DamageNamesShown = 3;
// One kind of damage as an opening tells it: what, its count and the first names
// given, "повторенных разделов - 4 ([A], [B], [C], …)".
QString DamageCountText(const char* what, qsizetype count, const QStringList& names);
// One kind of damage as an opening counts it, for the project's and the settings
// file's messages alike: every one counted, the first DamageNamesShown named.
struct DamageCount {
    int count = 0;
    QStringList names;
    // Each counts; a name already shown is not shown twice.
    void Add(const QString& name)
    {
        ++count;
        if (names.size() < DamageNamesShown && !names.contains(name))
            names << name;
    }
    // A key line, named by its key; a line with nothing before its "=" ("=5") by its
    // text, so the operator can find it.
    void AddKey(const std::string& key, const std::string& line) { Add(KeyLineName(key, line)); }
    QString Text(const char* what) const { return DamageCountText(what, count, names); }

    static QString KeyLineName(const std::string& key, const std::string& line);
};

// The interface's 6-byte real. A value too large or not finite gives NoValue.
Real6 ToReal6(long double value);
long double FromReal6(const Real6& value);

// Texts of numbers as the records and tables write them (see platform/text).
QString GeneralText(long double value, int digits = 15);
QString FixedText(long double value, int decimals, int width = 0);

}  // namespace kord4

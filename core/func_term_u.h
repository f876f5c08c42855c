// The installation's reference thermometers and calibrators: two ordered lists kept
// parallel to their check lists (clbTerm, clbCalibr), added to, deleted from,
// switched on their editor pages, and stored in the settings file.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_u.h"
#include "settings_sections.h"

namespace kord4 {

class AppState;
class IniFile;
class TCalibrat;
class TTerm;

inline constexpr const char* TermKeyPrefix = "Thermometer ";
inline constexpr const char* PrescribedKeyPrefix = "Prescribed ";  // + kind 1..7
inline constexpr const char* CalibratorKeyPrefix = "Calibrator ";  // + position
// Calibrator kinds 1..7 are built in; user calibrators follow them in the list.
inline constexpr int BuiltInCalibratorCount = 7;

// Each add stores the editor into the selected entry, inserts a new entry named
// "Термометр N" / "Калибратор N" (the smallest N that no entry has, letter case
// ignored) at Position, shows and selects it, and shows the editor page. A Position
// outside 0..count inserts nothing; AddCalibrator shows its page even then.
bool AddThermometer(AppState& state, int position);
bool AddCalibrator(AppState& state, int position);
// Each delete frees the entry at Index and shows the entry that takes its place (or
// the new last one); an emptied list hides the editor page. A thermometer's delete
// first resets the channels bound to it. CurTerm / CurCalibr follow the entry shown.
bool DeleteThermometer(AppState& state, int index);
bool DeleteCalibrator(AppState& state, int index);
// Stores the editor into entry Old and shows entry New; -1 (or any index outside
// the list) skips that half.
void SwitchThermometer(AppState& state, int newIndex, int oldIndex);
void SwitchCalibrator(AppState& state, int newIndex, int oldIndex);

// The stores take the bare file name ("kord4.ini") in the settings folder, store the
// selected entry from its page first, and write the file once: it changes whole or
// not at all. IniWriteError reaches the caller with the file untouched.
bool SaveThermometers(AppState& state, const QString& fileName);
bool SaveCalibrators(AppState& state, const QString& fileName);
// The same into a settings file that the caller writes, so that several stores go
// to disk in one save (IniFile::UpdateFile). Each writes its section's keys, then
// the lines of the section that the start kept (AppState::SettingsKept).
void SaveThermometers(AppState& state, IniFile& settings);
void SaveCalibrators(AppState& state, IniFile& settings);
// Writes the section whole: its keys, then the lines the start kept for it under the
// keep rule (keep_rule.h).
void WriteSectionAndKeptLines(const AppState& state, IniFile& settings, const char* section,
                              const std::vector<std::pair<std::string, std::string>>& values);

// What the start's loads found in the settings file that did not read whole: records
// and packs ("термометр «Эталон» - полином, Uэ", "настройки АЦП «Thermoelement 4»").
struct SettingsReading {
    QStringList records;
};

// The loads rebuild a list and its check list from the file, every entry unchecked.
// An entry is read from each key of the list's own form, in the order of its number:
// "Thermometer N"; "Prescribed K" for the built-in calibrator of kind K (1..7), which
// every load makes anew (with its values at creation when the file has no key of
// it), then "Calibrator N". A number given twice is read once (the first key; of a
// section that stands more than once, the first standing's), a key of another form not
// at all: the start keeps such lines and tells them (KeepUntakenSettings). Every
// record read is written back by the stores as the file holds it until it is edited
// (StoreText); a record with fields that cannot be read keeps the others and is named
// in `damage` with its fields.
bool LoadThermometers(AppState& state, const QString& fileName, QStringList* damage = nullptr);
bool LoadCalibrators(AppState& state, const QString& fileName, QStringList* damage = nullptr);
// The same from the file the start read, noting what they take.
void LoadThermometers(AppState& state, const IniFile& settings, SettingsReading& reading);
void LoadCalibrators(AppState& state, const IniFile& settings, SettingsReading& reading);

// What the start tells of the settings file.
struct SettingsDamage {
    size_t lines = 0;                   // lines that are no section, key or comment
    std::vector<std::string> repeated;  // sections that stand more than once
    DamageCount sections;               // "[name]" of sections no part of the program reads
    DamageCount keys;                   // keys a close would not write back as they stood
    DamageCount records;                // records and packs that did not read whole, and
                                        // numbers of the other sections that are none
    size_t unheld = 0;                  // characters of a UTF-8 file that Windows-1251 lacks
};
// After the start's loads (LoadThermometers, LoadCalibrators, LoadADCConfigs from
// `settings`): writes into a copy of the file as read what a close with no edit would
// write, and keeps in state.SettingsKept every line of the sections the close rewrites
// that the copy does not give back as it stood or with the same key and value, each
// key line with whether a reader asked for it; every store of the section writes them
// back under the keep rule (keep_rule.h). Comments are kept without a word;
// everything else kept is damage, and so is a section that is none of
// SettingsSections, and a value that is no number (nor finite) where a current
// cable's value, the matched-pair protocol's parameters, a self-calibration's values
// or a start-up option stand: the reader that uses it later would take its default
// unseen.
SettingsDamage KeepUntakenSettings(AppState& state, const IniFile& settings, const SettingsReading& reading);
// The start's word on the settings file, e.g. "Файл настроек поврежден: пропущено строк
// - 1; пропущено ключей - 1 (Prescribmd 3)"; each kind counted and its first few named.
// Empty when all is well.
QString SettingsDamageText(const SettingsDamage& damage);

// ---- the name of a list entry ------------------------------------------------------
// A name is a record field, the key of its thermometer's ADC pack and the key of
// its check mark in a project, and the ini file compares keys without letter case.
enum class ListNameFault {
    None,
    Empty,               // empty, or blanks only
    EdgeBlank,           // a blank at its start or end (an ini key loses it)
    ForbiddenCharacter,  // "|", a line break, a character Windows-1251 lacks, "=", or a
                         // leading "[" or ";" (an ini key cannot hold them)
    Duplicate,           // another entry of the list has it, letter case ignored
};

// Checks a candidate against every name of the list but the one at excludeIndex
// (the entry being renamed; -1 for a new entry).
ListNameFault CheckListName(const QStringList& names, const QString& candidate,
                            int excludeIndex = -1);
ListNameFault CheckListName(const std::vector<std::unique_ptr<TTerm>>& list,
                            const QString& candidate, int excludeIndex = -1);
ListNameFault CheckListName(const std::vector<std::unique_ptr<TCalibrat>>& list,
                            const QString& candidate, int excludeIndex = -1);
template <typename List>
bool IsListName(const List& list, const QString& candidate, int excludeIndex = -1)
{
    return CheckListName(list, candidate, excludeIndex) == ListNameFault::None;
}

// Names as the ini file compares keys: Latin and Cyrillic letters without case.
bool SameName(const QString& a, const QString& b);
// N of a list's key "<prefix>N" (the prefix in any letter case, N in decimal
// digits), or nothing for a key of another form.
std::optional<int> KeyNumber(std::string_view key, std::string_view prefix);

}  // namespace kord4

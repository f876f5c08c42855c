// The installation's reference thermometers and calibrators: two ordered lists kept
// parallel to their check lists (clbTerm, clbCalibr), added to, deleted from,
// switched on their editor pages, and stored in the settings file.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace kord4 {

class AppState;
class IniFile;
class TCalibrat;
class TTerm;

// Sections of the settings file; the first is spelled as the files in the field have it.
inline constexpr const char* TermSection = "Exemplary Termometers";
inline constexpr const char* CalibrSection = "Calibrators";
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
// to disk in one save (IniFile::UpdateFile).
void SaveThermometers(AppState& state, IniFile& settings);
void SaveCalibrators(AppState& state, IniFile& settings);
// The loads rebuild a list and its check list from the file, every entry unchecked,
// each value taken from the position of its key; a section that stands more than
// once gives a key both hold once, the first. The calibrators always begin with
// the seven built-in ones. Every record read is written back by the stores as the
// file holds it until it is edited (StoreText); a record with fields that cannot be
// read keeps the others and is named in `damage` with its fields: "термометр
// «Эталон» - полином, Uэ".
bool LoadThermometers(AppState& state, const QString& fileName, QStringList* damage = nullptr);
bool LoadCalibrators(AppState& state, const QString& fileName, QStringList* damage = nullptr);
// The start's word on the settings file: the sections that stand more than once and
// the records the loads named (the first few of each, then how many more), and the
// characters Windows-1251 lacks. Empty when all is well.
QString SettingsDamageText(const QStringList& records, size_t unheldCharacters,
                           const std::vector<std::string>& repeatedSections);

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

}  // namespace kord4

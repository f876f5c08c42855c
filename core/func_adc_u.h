// The ADC configurations' packs in the settings file: the nine shared ones of the
// measurement kinds, the three of the self-calibrations and every reference
// thermometer's own, each stored as the library's pack string.
#pragma once

#include <QString>

#include "settings_sections.h"

namespace kord4 {

class AppState;
class IniFile;
struct SettingsReading;

inline constexpr const char* ThermoelementKeyPrefix = "Thermoelement ";  // + 1..9
inline constexpr const char* CalibrationKeyPrefix = "Calibration ";      // + 1..3

// Writes the three sections into the settings file (bare name, settings folder) in
// one save. Every configuration gets its key, in list order, also when names repeat
// but for letter case; a pack that cannot be had is written empty so that the file
// keeps its key. A configuration that still holds what the load left in it gets the
// pack as the file held it (AppState::SettingsKept), a thermometer's under its key as
// the file spelled it while that key still names it. The lines the start kept for
// each section follow its keys. True when every pack was had. IniWriteError reaches
// the caller with the file untouched.
bool SaveADCConfigs(AppState& state, const QString& fileName);
// The same into a settings file that the caller writes (IniFile::UpdateFile), so
// that several stores go to disk in one save.
bool SaveADCConfigs(AppState& state, IniFile& settings);
// Hands every configuration the pack of its key: "Thermoelement n" (1..9) and
// "Calibration n" (1..3) that of element n - 1, a key given twice once (the first);
// a key of no such form the element of its position when no key names that element
// (a file whose keys were renamed in order). A thermometer takes the first key that
// is its name (as it stands or as EscapeKeyName wrote it; of the same spelling first,
// then letter case ignored) and that no other thermometer took. An empty or refused
// pack, or a missing key, leaves the configuration as it was and makes the result
// false; the others load all the same. Every pack read is remembered as the file held
// it (AppState::SettingsKept), and a pack the library refused is named in `reading`.
bool LoadADCConfigs(AppState& state, const QString& fileName);
bool LoadADCConfigs(AppState& state, const IniFile& settings, SettingsReading& reading);

}  // namespace kord4

// The ADC configurations' packs in the settings file: the nine shared ones of the
// measurement kinds, the three of the self-calibrations and every reference
// thermometer's own, each stored as the library's pack string.
#pragma once

#include <QString>

namespace kord4 {

class AppState;
class IniFile;

inline constexpr const char* ThermoelementsAdcSection = "Thermoelements ADC Config";  // AdcCfg
inline constexpr const char* CalibrationAdcSection = "Calibration ADC Config";       // CalibAdcCfg
inline constexpr const char* ThermometersAdcSection = "Exemplary Thermometers ADC Config";
inline constexpr const char* ThermoelementKeyPrefix = "Thermoelement ";  // + 1..9
inline constexpr const char* CalibrationKeyPrefix = "Calibration ";      // + 1..3

// Writes the three sections into the settings file (bare name, settings folder) in
// one save. Every configuration gets its key, in list order, also when names repeat
// but for letter case; a pack that cannot be had is written empty so that the later
// keys keep their places. True when every pack was had. IniWriteError reaches the
// caller with the file untouched.
bool SaveADCConfigs(AppState& state, const QString& fileName);
// The same into a settings file that the caller writes (IniFile::UpdateFile), so
// that several stores go to disk in one save.
bool SaveADCConfigs(AppState& state, IniFile& settings);
// Hands every configuration the pack at its key's position. An empty or refused
// pack, or a missing key, leaves the configuration as it was and makes the result
// false; the others load all the same. A thermometer takes the key at its own
// position when the key is its name (letter case ignored), else the first
// thermometer of that name takes it; only as many keys as thermometers are read.
bool LoadADCConfigs(AppState& state, const QString& fileName);

}  // namespace kord4

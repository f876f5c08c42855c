// The sections of the settings file kord4.ini, named here once for the start, the
// close, the pages and dialogs that keep a section of their own there, and the tests.
#pragma once

#include "func_prj_u.h"

namespace kord4 {

inline constexpr const char* ProgramSection = "Program";  // the start-up options
inline constexpr const char* AccessSection = "Access";
inline constexpr const char* CableSection = "Current Cable Values";
// Spelled as the files in the field have it.
inline constexpr const char* TermSection = "Exemplary Termometers";
inline constexpr const char* CalibrSection = "Calibrators";
inline constexpr const char* ThermoelementsAdcSection = "Thermoelements ADC Config";  // AdcCfg
inline constexpr const char* CalibrationAdcSection = "Calibration ADC Config";       // CalibAdcCfg
inline constexpr const char* ThermometersAdcSection = "Exemplary Thermometers ADC Config";
inline constexpr const char* KtprSection = "KTPR Protocol";
inline constexpr const char* CalibCableSection = "Calibration Current Cable";
inline constexpr const char* CalibResistorSection = "Calibration Resistor";
inline constexpr const char* CalibVoltageSection = "Calibration Voltage";

// Every section that some part of the program reads; the settings page's "Common"
// and the channel table's "Channels" stand there as in a project.
inline constexpr const char* SettingsSections[] = {
    ProgramSection,         AccessSection,           CableSection,          TermSection,
    CalibrSection,          ThermoelementsAdcSection, CalibrationAdcSection, ThermometersAdcSection,
    KtprSection,            CalibCableSection,       CalibResistorSection,  CalibVoltageSection,
    ProjectCommonSection,   ProjectChannelsSection};

// The sections the close writes anew from the lists and the ADC packs, taking nothing
// else of what they held.
inline constexpr const char* RewrittenSettingsSections[] = {TermSection, CalibrSection, ThermoelementsAdcSection,
                                                            CalibrationAdcSection, ThermometersAdcSection};

}  // namespace kord4

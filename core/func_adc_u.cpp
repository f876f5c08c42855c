#include "func_adc_u.h"

#include <QListWidget>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "func_term_u.h"
#include "inifile.h"
#include "kord4.h"
#include "term_u.h"

namespace kord4 {

namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The pack of a configuration (UTF-8, as the ini file takes it), or nothing when the
// library gives none (a nil handle, a refusal).
std::optional<std::string> PackOf(AdcCfgHandle handle, std::vector<char>& buffer)
{
    std::fill(buffer.begin(), buffer.end(), '\0');
    char* text = buffer.data();
    if (KORD_ADCCfg_GetPack(handle, &text) != StatusOk)
        return std::nullopt;
    buffer.back() = '\0';
    return Cp1251ToUtf8(buffer.data());
}

// An empty pack is what a store wrote for a configuration it could not read: it is
// refused here rather than handed to the library.
bool Restore(AdcCfgHandle handle, const std::string& pack)
{
    if (pack.empty())
        return false;
    return KORD_ADCCfg_SetPack(handle, Utf8ToCp1251(pack).c_str()) == StatusOk;
}

bool RestoreByPosition(std::span<const AdcCfgHandle> handles, const KeyValues& values)
{
    bool ok = true;
    for (size_t i = 0; i < handles.size(); ++i)
        ok = i < values.size() && Restore(handles[i], values[i].second) && ok;
    return ok;
}

// A thermometer's name as its ini key reads back: the file drops blanks at the ends.
QString KeyText(const QString& name)
{
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && (name[from] == ' ' || name[from] == '\t'))
        ++from;
    while (to > from && (name[to - 1] == ' ' || name[to - 1] == '\t'))
        --to;
    return name.mid(from, to - from);
}

}  // namespace

bool SaveADCConfigs(AppState& state, const QString& fileName)
{
    IniFile ini(state.SettingsPath(fileName).toStdString());
    const bool ok = SaveADCConfigs(state, ini);
    ini.UpdateFile();
    return ok;
}

bool SaveADCConfigs(AppState& state, IniFile& ini)
{
    std::vector<char> buffer(KORD_TEXT_BUFFER_SIZE);
    bool ok = true;
    auto entry = [&](KeyValues& values, std::string key, AdcCfgHandle handle) {
        std::optional<std::string> pack = PackOf(handle, buffer);
        ok = ok && pack.has_value();
        values.emplace_back(std::move(key), pack.value_or(std::string()));
    };

    KeyValues shared;
    for (size_t i = 0; i < state.AdcCfg.size(); ++i)
        entry(shared, ThermoelementKeyPrefix + std::to_string(i + 1), state.AdcCfg[i]);
    ini.WriteSectionValues(ThermoelementsAdcSection, shared);

    KeyValues calibration;
    for (size_t i = 0; i < state.CalibAdcCfg.size(); ++i)
        entry(calibration, CalibrationKeyPrefix + std::to_string(i + 1), state.CalibAdcCfg[i]);
    ini.WriteSectionValues(CalibrationAdcSection, calibration);

    KeyValues own;
    for (const auto& term : state.TermList)
        entry(own, EscapeKeyName(term->name.toStdString()), term->adcCfg);
    ini.WriteSectionValues(ThermometersAdcSection, own);
    return ok;
}

bool LoadADCConfigs(AppState& state, const QString& fileName)
{
    const IniFile ini(state.SettingsPath(fileName).toStdString());
    bool ok = RestoreByPosition(state.AdcCfg, ini.ReadSectionValuesOnce(ThermoelementsAdcSection));
    ok = RestoreByPosition(state.CalibAdcCfg, ini.ReadSectionValuesOnce(CalibrationAdcSection)) && ok;

    const KeyValues values = ini.ReadSectionValuesOnce(ThermometersAdcSection);
    const int count = static_cast<int>(state.TermList.size());
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const bool shown = state.clbTerm != nullptr && i < state.clbTerm->count();
        names << KeyText(shown ? state.clbTerm->item(i)->text() : state.TermList[i]->name);
    }
    for (int i = 0; i < count; ++i) {
        if (i >= static_cast<int>(values.size())) {
            ok = false;
            continue;
        }
        // A name that could not stand as a key was written escaped; the key as it
        // stands (an older file's) is tried first.
        const QString key = QString::fromStdString(values[i].first);
        const QString unescaped = KeyText(QString::fromStdString(UnescapeKeyName(values[i].first)));
        const auto named = [&](int j) { return SameName(names[j], key) || SameName(names[j], unescaped); };
        // Two names equal but for letter case are told apart by their order, which
        // the store keeps; any other key goes to the first thermometer it names.
        int target = named(i) ? i : -1;
        for (int j = 0; j < count && target < 0; ++j)
            if (named(j))
                target = j;
        if (target >= 0)
            ok = Restore(state.TermList[target]->adcCfg, values[i].second) && ok;
    }
    return ok;
}

}  // namespace kord4

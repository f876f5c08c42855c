#include "func_adc_u.h"

#include <QListWidget>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// Hands the configuration the pack of a key, remembers it as the file held it and
// names a refused one; true when the library took it.
bool Take(AppState& state, SettingsReading& reading, AdcCfgHandle handle,
          const std::pair<std::string, std::string>& key, const QString& what)
{
    const bool ok = Restore(handle, key.second);
    std::vector<char> buffer(KORD_TEXT_BUFFER_SIZE);
    state.SettingsKept.packs[handle] = {key.first, key.second, PackOf(handle, buffer).value_or(std::string())};
    if (!ok)
        reading.records << what;
    return ok;
}

// The shared configurations of a section: each takes the key that names it, else a key
// of another form standing at its position (a file whose keys were renamed in order).
bool LoadShared(AppState& state, const IniFile& ini, SettingsReading& reading, const char* section,
                const char* prefix, std::span<const AdcCfgHandle> handles)
{
    const KeyValues values = ini.ReadSectionValuesOnce(section);
    std::vector<int> element(values.size(), -1);
    std::vector<bool> named(handles.size(), false);
    for (size_t k = 0; k < values.size(); ++k) {
        const std::optional<int> n = KeyNumber(values[k].first, prefix);
        if (n && *n >= 1 && *n <= static_cast<int>(handles.size()) && !named[static_cast<size_t>(*n - 1)]) {
            element[k] = *n - 1;
            named[static_cast<size_t>(*n - 1)] = true;
        }
    }
    for (size_t k = 0; k < values.size() && k < handles.size(); ++k) {
        if (!KeyNumber(values[k].first, prefix) && !named[k]) {
            element[k] = static_cast<int>(k);
            named[k] = true;
        }
    }
    bool ok = std::all_of(named.begin(), named.end(), [](bool b) { return b; });
    for (size_t k = 0; k < values.size(); ++k) {
        if (element[k] >= 0) {
            const QString what = QStringLiteral("настройки АЦП «%1»").arg(QString::fromStdString(values[k].first));
            ok = Take(state, reading, handles[static_cast<size_t>(element[k])], values[k], what) && ok;
        }
    }
    return ok;
}

// True when a thermometer's pack key as the file spells it still names the thermometer
// (letter case ignored, as the load finds it).
bool KeyNames(const std::string& key, const QString& name)
{
    const QString own = KeyText(name);
    return SameName(own, QString::fromStdString(key)) ||
           SameName(own, KeyText(QString::fromStdString(UnescapeKeyName(key))));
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
    const auto entry = [&](KeyValues& values, std::string key, AdcCfgHandle handle, const QString* name) {
        std::optional<std::string> pack = PackOf(handle, buffer);
        ok = ok && pack.has_value();
        const auto read = state.SettingsKept.packs.find(handle);
        if (pack.has_value() && read != state.SettingsKept.packs.end() && *pack == read->second.loaded) {
            pack = read->second.value;
            if (name != nullptr && KeyNames(read->second.key, *name))
                key = read->second.key;
        }
        values.emplace_back(std::move(key), pack.value_or(std::string()));
    };

    KeyValues shared;
    for (size_t i = 0; i < state.AdcCfg.size(); ++i)
        entry(shared, ThermoelementKeyPrefix + std::to_string(i + 1), state.AdcCfg[i], nullptr);
    WriteSectionAndKeptLines(state, ini, ThermoelementsAdcSection, shared);

    KeyValues calibration;
    for (size_t i = 0; i < state.CalibAdcCfg.size(); ++i)
        entry(calibration, CalibrationKeyPrefix + std::to_string(i + 1), state.CalibAdcCfg[i], nullptr);
    WriteSectionAndKeptLines(state, ini, CalibrationAdcSection, calibration);

    KeyValues own;
    for (const auto& term : state.TermList)
        entry(own, EscapeKeyName(term->name.toStdString()), term->adcCfg, &term->name);
    WriteSectionAndKeptLines(state, ini, ThermometersAdcSection, own);
    return ok;
}

bool LoadADCConfigs(AppState& state, const QString& fileName)
{
    SettingsReading reading;
    return LoadADCConfigs(state, IniFile(state.SettingsPath(fileName).toStdString()), reading);
}

bool LoadADCConfigs(AppState& state, const IniFile& ini, SettingsReading& reading)
{
    state.SettingsKept.packs.clear();
    bool ok = LoadShared(state, ini, reading, ThermoelementsAdcSection, ThermoelementKeyPrefix, state.AdcCfg);
    ok = LoadShared(state, ini, reading, CalibrationAdcSection, CalibrationKeyPrefix, state.CalibAdcCfg) && ok;

    const KeyValues values = ini.ReadSectionValuesOnce(ThermometersAdcSection);
    const int count = static_cast<int>(state.TermList.size());
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const bool shown = state.clbTerm != nullptr && i < state.clbTerm->count();
        names << KeyText(shown ? state.clbTerm->item(i)->text() : state.TermList[i]->name);
    }
    std::vector<bool> has(static_cast<size_t>(count), false);
    for (const auto& value : values) {
        // A name that could not stand as a key was written escaped; the key as it
        // stands (an older file's) is tried as well.
        const QString key = KeyText(QString::fromStdString(value.first));
        const QString unescaped = KeyText(QString::fromStdString(UnescapeKeyName(value.first)));
        // Two names equal but for letter case are told apart by their spelling, then
        // by their order, which the store keeps.
        int target = -1;
        for (int j = 0; j < count && target < 0; ++j)
            if (!has[static_cast<size_t>(j)] && (names[j] == key || names[j] == unescaped))
                target = j;
        for (int j = 0; j < count && target < 0; ++j)
            if (!has[static_cast<size_t>(j)] && (SameName(names[j], key) || SameName(names[j], unescaped)))
                target = j;
        if (target < 0)
            continue;
        has[static_cast<size_t>(target)] = true;
        const QString what = QStringLiteral("настройки АЦП термометра «%1»").arg(names[target]);
        ok = Take(state, reading, state.TermList[static_cast<size_t>(target)]->adcCfg, value, what) && ok;
    }
    return ok && std::all_of(has.begin(), has.end(), [](bool b) { return b; });
}

}  // namespace kord4

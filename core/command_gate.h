// The one gate of the operator's commands: whether a command may run now, from the
// project state and the one state of the instrument's owner (idle, a run starting,
// a run, a service, a calibration job). Every control that starts a command asks
// here, the main window's menus, tool bar and hot keys as much as a page's button
// or a handler called as a control would call it, so no control decides by a
// caption, a flag or an owner's state of its own.
#pragma once

#include <cstdint>

namespace kord4 {

class AppState;

// What the operator can start from the menus, the tool bar, hot keys, pop-up menus
// and the pages' buttons.
enum class Command {
    NewProject, OpenProject, SaveProject, SaveProjectAs, CloseProject, ProgramSettings, Exit,
    Calibration, AdcSettings, Help, About,
    // The thermometer and calibrator lists' own commands (add, delete, ticks): the
    // run measures with the lists it copied at its start.
    EditLists,
    // The channel table (its cells, its pop-up menu, "Очистить всё") and the
    // measurement table's rows, which a run reads and fills from its start on.
    EditChannels,
    // The thermometer editor, the settings page's connection group and the
    // calibrator page: editable while no exchange runs.
    EditThermometer,
    EditConnection,
    EditCalibrator,
    // The start button: start a run, or stop the run that is on.
    StartRun,
    StopRun,
    // The settings page's connection test and initialisation.
    Services,
};

// Whether the command may run now (main thread).
bool Allowed(const AppState& state, Command command);

// ExchangeOn: 1 while a run (starting or on) or a service of the settings page uses
// the instrument. The status bar's exchange pane and the closing window's question
// follow it; a self-calibration job shows itself in its modal dialog.
uint8_t ExchangeOn(const AppState& state);

}  // namespace kord4

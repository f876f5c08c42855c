// The one gate of the operator's commands: whether a command may run now, from the
// project state and the one state of the instrument's owner (idle, a run starting,
// a run, a service, a calibration job), and for "Протокол" from the points and the
// protocol under way. Every handler of a command asks here, whether a menu item, a
// tool button, a hot key, a pop-up item or a page's button started it, or it was
// called as a control would call it; and the main window enables each command's
// controls from here alone (TfrmMain::UpdateCommands). So no control decides by a
// caption, a flag or an owner's state of its own.
#pragma once

#include <cstdint>

namespace kord4 {

class AppState;

// What the operator can start from the menus, the tool bar, hot keys, pop-up menus
// and the pages' buttons. The pages of a project (settings, channels, measurement,
// results) are hidden without one, and every command of theirs is refused then:
// there is no project for it to change.
enum class Command {
    NewProject, OpenProject, SaveProject, SaveProjectAs, CloseProject, ProgramSettings, Exit,
    Calibration, AdcSettings, Help, About,
    // The thermometer and calibrator lists' own commands (add, delete, ticks): the
    // run measures with the lists it copied at its start.
    EditLists,
    // The channel table (its cells, its pop-up menu, "Очистить всё"), which a run
    // reads and fills from its start on.
    EditChannels,
    // The recorded points dropped after a block change of the channel table: they
    // describe the channels as they were.
    DropPoints,
    // The thermometer editor and the calibrator page (the settings file's lists):
    // editable while no exchange runs.
    EditThermometer,
    EditCalibrator,
    // The settings page's connection group, whose port a service or a run talks
    // through.
    EditConnection,
    // A change of the settings page's fields, which the project stores (the
    // verification's data, the connection, the log's saving).
    EditSettingsPage,
    // The start button: start a run, or stop the run that is on (until asked once).
    StartRun,
    StopRun,
    // The settings page's connection test and initialisation.
    Services,
    // The settings page's access word ("Доступ к настройкам АЦП"), its additional
    // information and its choice of the log file.
    ChooseAccess,
    EditInfo,
    ChooseLogFile,
    // The measurement table's measure boxes: a run reads them at every step.
    TickRows,
    // The modes "Опрос", "Поверка ТС", "Поверка ТП": a run takes its mode at its
    // start.
    ChooseMode,
    // The reference and calibrator choosers: a run takes a new choice at its next
    // step.
    ChooseReference,
    // The measuring parameters beside the table (drift, waiting time, window,
    // averaging, the manual reference temperature).
    EditMeasuring,
    // Recording, deleting and clearing points ("Записать", "Удалить точку",
    // "Очистить"), a run on or not.
    EditPoints,
    // A recorded point shown on the results page (a click in its list).
    ShowPoint,
    // "Записать в файл": the text log.
    WriteLog,
    // "Протокол" (and its "КТПР" box), once points exist.
    Protocol,
};

// Whether the command may run now (main thread).
bool Allowed(const AppState& state, Command command);

// ExchangeOn: 1 while a run (starting or on) or a service of the settings page uses
// the instrument. The status bar's exchange pane and the closing window's question
// follow it; a self-calibration job shows itself in its modal dialog.
uint8_t ExchangeOn(const AppState& state);

}  // namespace kord4

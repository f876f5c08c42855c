#include "command_gate.h"

#include "app_state.h"
#include "thread_izm.h"

namespace kord4 {

namespace {

using Holder = InstrumentOwner::Holder;

// The project commands' states by PrjState (rows 0..2) and exchange (columns 0, 1):
// New, Open, Save, Save as, Close, calibration items, ADC items.
struct CommandStates {
    bool newProject, open, save, saveAs, close, calibration, adc;
};
constexpr CommandStates CommandTable[3][2] = {
    {{true, true, true, true, true, true, true}, {false, false, true, true, false, false, false}},
    {{true, true, false, true, true, true, true}, {false, false, false, false, false, false, false}},
    {{true, true, false, false, false, false, true}, {false, false, false, false, false, false, false}},
};

}  // namespace

uint8_t ExchangeOn(const AppState& state) { return state.instrument.ExchangeOn(); }

bool Allowed(const AppState& state, Command command)
{
    const Holder holder = state.instrument.Current();
    const bool idle = holder == Holder::None;
    // From the press of "Вкл." on the run holds its copy of the lists and channels.
    const bool run = holder == Holder::Starting || holder == Holder::Run;
    const bool exchange = ExchangeOn(state) != 0;
    const int prj = state.PrjState <= 2 ? state.PrjState : 2;
    const bool project = prj != 2;
    const CommandStates& c = CommandTable[prj][exchange ? 1 : 0];
    switch (command) {
    case Command::NewProject: return c.newProject;
    case Command::OpenProject: return c.open;
    case Command::SaveProject: return c.save;
    case Command::SaveProjectAs: return c.saveAs;
    case Command::CloseProject: return c.close;
    // A calibration job holds the line as well: a second dialog would find it taken.
    case Command::Calibration: return c.calibration && idle;
    case Command::AdcSettings: return c.adc;
    case Command::EditLists: return !run;
    case Command::EditChannels:
    case Command::DropPoints: return project && !run;
    case Command::EditThermometer:
    case Command::EditCalibrator: return !exchange;
    case Command::EditConnection: return project && !exchange;
    // Without a project there is nothing to measure.
    case Command::StartRun: return idle && project;
    // A calibration job holds the line too: the service would find it taken.
    case Command::Services: return idle && project;
    // Once asked, the stop is under way until the run's stop update.
    case Command::StopRun:
        return holder == Holder::Run && !(state.IzmThread != nullptr && state.IzmThread->StopFlag != 0);
    case Command::EditSettingsPage:
    case Command::ChooseAccess:
    case Command::EditInfo:
    case Command::ChooseLogFile:
    case Command::TickRows:
    case Command::ChooseReference:
    case Command::EditMeasuring:
    case Command::EditPoints:
    case Command::ShowPoint:
    case Command::WriteLog: return project;
    case Command::ChooseMode: return project && !run;
    // The disabled button keeps a second protocol from starting while one is written.
    case Command::Protocol: return project && !state.PointList.empty() && !state.WritingProtocol;
    // The closing window asks before it stops an exchange; the rest disturbs nothing.
    case Command::ProgramSettings:
    case Command::Exit:
    case Command::Help:
    case Command::About: return true;
    }
    return false;
}

}  // namespace kord4

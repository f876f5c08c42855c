// The state of one run of the workstation: the lists of thermometers, calibrators,
// channels and points, the library handles, the project state, the pick lists, the
// settings folder, and the controls that the core's binding routines name. The
// main window owns the one object; nothing of it is static, so tests make as many
// as they like.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data_u.h"
#include "file_watch.h"
#include "forms.h"
#include "instrument_owner.h"
#include "kept_lines.h"
#include "kord4.h"
#include "settings_kept.h"
#include "term_ex_u.h"

class QListWidget;

namespace kord4 {

class Clock;
class Grid;
class LogWriter;
class Prompts;
class TCalibrat;
class TChan;
class TPointRez;
class TTerm;
class ThreadIzm;

// The main window's matched-pair fields: the dialog hands its parameters over in
// them when the operator presses "Протокол", and the protocol writer fills
// PairNames before it shows the dialog.
struct KtprFields {
    uint8_t KtprAccepted = 0;  // cleared before the dialog is shown, 1 after "Протокол"
    bool KtprColdHot = false;  // sensor 1 is the hot one
    bool KtprInPercent = false;  // the permitted errors are in percent of dT
    long double KtprX0 = 0;
    long double KtprX1 = 0;
    long double KtprR = 0;  // cable resistance, ohms
    // The table of permitted errors, equal lengths: hot-end temperature, difference,
    // permitted error.
    std::vector<long double> KtprTx;
    std::vector<long double> KtprDT;
    std::vector<long double> KtprDeviation;
    // Name of sensor 1, name of sensor 2, serial number of 1, serial number of 2.
    std::array<QString, 4> PairNames;
};

// The folder of the settings file: the user's configuration folder plus "kord4"
// ($XDG_CONFIG_HOME/kord4, normally ~/.config/kord4), the same for every program
// of the project whatever its name.
QString DefaultSettingsDir();

class AppState {
public:
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // ---- places -------------------------------------------------------------
    // The program's folder, where the help topics (help/) and protocol templates
    // (plug-ins/) lie: the executable's folder (tests point it at build/ui).
    QString programDir;
    QString settingsDir;  // made on first use
    // settingsDir + "/" + name (the settings file by default).
    QString SettingsPath(const QString& name = SettingsFileName) const;

    // ---- lists, each in the order of the control that shows it ----
    DataLists lists;
    std::vector<std::unique_ptr<TChan>> ChanList;       // channel i at index i - 1
    std::vector<std::unique_ptr<TTerm>> TermList;       // parallel to clbTerm
    std::vector<std::unique_ptr<TCalibrat>> CalibrList;  // parallel to clbCalibr
    int CurTerm = -1;   // entry shown on the thermometer editor
    int CurCalibr = -1;  // entry shown on the calibrator page
    // What the start read in the settings file that the lists' and packs' stores do not
    // write themselves, given back by each of them under the keep rule.
    KeptSettings SettingsKept;
    // The settings file as the start read it or this program last wrote it: the close
    // asks before replacing what another program wrote there since.
    FileWatch SettingsWatch;

    // ---- recorded points and the reference tracker (main thread) ----
    std::vector<std::unique_ptr<TPointRez>> PointList;  // parallel to clbRez
    // The measurement run's tracker as the run last handed it to the main thread:
    // empty before the first run; after a run its last state stays until the next
    // run starts, so a point recorded then takes that run's reference.
    std::optional<TTermEx> TermEx;

    // ---- the matched-pair dialog's hand-over ----
    KtprFields ktpr;

    // ---- the library's handles (created by the main window) ----
    DeviceHandle Device = nullptr;
    std::array<AdcCfgHandle, 9> AdcCfg{};
    std::array<AdcCfgHandle, 3> CalibAdcCfg{};
    // The instrument was initialised since the last parameter write.
    std::atomic<uint8_t> DeviceInitialized{0};

    // ---- the instrument's owner: who uses the line, whether a run is on (ExchangeOn) ----
    InstrumentOwner instrument;

    // ---- project state ----
    uint8_t PrjState = 0;  // 0 modified, 1 saved or opened, 2 no project
    uint8_t AccessLevel = 2;
    bool ComplFunc = false;
    uint8_t Closing = 0;
    QString PrjFileName;
    // What the opening of the project kept for every save: the lines a save of what
    // was read would not give back, the order of the file's lists of thermometers and
    // calibrators, and the files no save may replace without a name chosen for it
    // (one that held no project) or at all (one that could not be read).
    KeptProjectLines PrjKept;
    // The project file as the opening read it or the last save wrote it; a watch of its
    // own, so that opening the settings file by mistake never hides their change.
    FileWatch ProjectWatch;
    // A protocol is being written: "Протокол" waits until it has returned
    // (command_gate.h).
    bool WritingProtocol = false;

    // ---- controls the core names ----
    Grid* asgChan = nullptr;
    QListWidget* clbTerm = nullptr;
    QListWidget* clbCalibr = nullptr;
    TermometrControls term;
    CalibratControls calibr;
    IzmControls izm;
    RezControls rez;
    SettingsControls set;

    // ---- the main window's commands, filled by the main window (tests record them) ----
    std::function<void()> SetProjectModified = [] {};
    std::function<void()> UpdateStatus = [] {};
    // Every command's controls, the pages' included, enabled as the gate answers;
    // UpdateStatus runs it and then shows the status bar and the pages the project
    // state calls for.
    std::function<void()> UpdateCommands = [] {};
    // The message pane's text.
    std::function<void(const QString&)> ShowMessage = [](const QString&) {};

    // ---- the graph view's series, filled by the graph page ----
    // Empties every channel's four series (a run starts).
    std::function<void()> ClearSeries = [] {};
    // One reading of channel 1..16 at x minutes since the run started: each of the
    // value, temperature, deviation and drift that is not NoValue goes to its series.
    std::function<void(int channel, double minutes, long double value, long double temperature,
                       long double deviation, long double drift)>
        AddGraphPoints = [](int, double, long double, long double, long double, long double) {};

    // ---- the text log's writer thread for saves that rewrite a large log; it
    // outlives the run, whose last save may hand it a block ----
    std::unique_ptr<LogWriter> logWriter;

    // ---- the measurement run (thread_izm), the last one started; main thread ----
    std::unique_ptr<ThreadIzm> IzmThread;

    // ---- seams ----
    Prompts* prompts = nullptr;  // never nil after construction
    Clock* clock = nullptr;      // never nil after construction

    // Creates the 16 channels (numbers 1..16).
    void CreateChannels();
    // Frees the points, thermometers, calibrators and channels and every library
    // handle still held, in that order, and empties the matched-pair tables.
    void FreeAll();

private:
    std::unique_ptr<Prompts> ownPrompts_;
    std::unique_ptr<Clock> ownClock_;
};

}  // namespace kord4

/*
 * Builds and tears down the state of one run. The constructor takes the program folder from the
 * executable's location and the settings folder from the user's configuration folder, and creates
 * the log writer, prompts and clock it owns. FreeAll releases everything the run holds, in a fixed
 * order, and the destructor calls it.
 */
#include "app_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "calibr_u.h"
#include "chan_u.h"
#include "clock.h"
#include "log_writer.h"
#include "pointrez_u.h"
#include "prompts.h"
#include "term_u.h"
#include "thread_izm.h"

namespace kord4 {

QString DefaultSettingsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kord4";
}

AppState::AppState()
    : programDir(QCoreApplication::applicationDirPath()),
      settingsDir(DefaultSettingsDir()),
      logWriter(std::make_unique<LogWriter>()),
      ownPrompts_(std::make_unique<Prompts>()),
      ownClock_(std::make_unique<SystemClock>())
{
    // The public seam pointers start out at the objects this state owns, so they are never null
    // after construction.
    prompts = ownPrompts_.get();
    clock = ownClock_.get();
}

AppState::~AppState() { FreeAll(); }

QString AppState::SettingsPath(const QString& name) const
{
    // The folder is made on each call, so a path is never returned under a folder that does not
    // exist; whether mkpath succeeds is not checked.
    QDir().mkpath(settingsDir);
    return settingsDir + "/" + name;
}

void AppState::CreateChannels()
{
    ChanList.clear();
    // Channel n is stored at index n - 1, so with ChanCount 16 the numbers run 1..16.
    for (int n = 1; n <= ChanCount; ++n)
        ChanList.push_back(std::make_unique<TChan>(*this, static_cast<uint8_t>(n)));
}

void AppState::FreeAll()
{
    // The run uses the channels, thermometers and handles freed below.
    IzmThread.reset();
    // The points, thermometers and calibrators go before the channels, and all of them before the
    // library handles they may use.
    PointList.clear();
    TermList.clear();
    CalibrList.clear();
    ChanList.clear();
    // Only handles still held are freed; empty slots are skipped.
    for (AdcCfgHandle& h : AdcCfg)
        if (h != nullptr)
            KORD_ADCCfg_Free(&h);
    for (AdcCfgHandle& h : CalibAdcCfg)
        if (h != nullptr)
            KORD_ADCCfg_Free(&h);
    ktpr.KtprTx.clear();
    ktpr.KtprDT.clear();
    ktpr.KtprDeviation.clear();
    if (Device != nullptr)
        KORD_Device_Free(&Device);
}

}  // namespace kord4

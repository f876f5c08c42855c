// The project file: one verification — the settings page, the channel table, the
// graph settings, which thermometers and calibrators take part, the measurement
// parameters, which channels are measured and the recorded points. The pages
// write and read their own sections ("Common", "Channels", "Graph"); this unit
// fixes the order and keeps the five sections of the core.
#pragma once

#include <QString>
#include <filesystem>

namespace kord4 {

class AppState;
class IniFile;

// Sections in the order a save writes them.
inline constexpr const char* ProjectCommonSection = "Common";
inline constexpr const char* ProjectChannelsSection = "Channels";
inline constexpr const char* ProjectGraphSection = "Graph";
inline constexpr const char* ProjectTermSection = "Exemplary Thermometers";
inline constexpr const char* ProjectCalibrSection = "Calibrators";
inline constexpr const char* MeasuringSection = "Measuring";
inline constexpr const char* ChannelsStateSection = "Measure Channels State";
inline constexpr const char* ResultsSection = "Measure Results";

// The name of a project that has never been saved; saving under it asks for another.
inline constexpr const char* NonameProject = "noname.prj";
// The point list's last entry and the prefix of a point's name.
inline constexpr const char* NewRecordText = "Новая запись";
inline constexpr const char* PointNamePrefix = "Точка №";

// What a save and an opening ask of the main window and its pages.
class ProjectForms {
public:
    virtual ~ProjectForms() = default;

    // The page sections, written into or read from the one file object.
    virtual void SaveCommon(IniFile& project) = 0;
    virtual void SaveChannels(IniFile& project) = 0;
    virtual void SaveGraph(IniFile& project) = 0;
    virtual void LoadCommon(const IniFile& project) = 0;
    virtual void LoadChannels(const IniFile& project) = 0;
    virtual void LoadGraph(const IniFile& project) = 0;

    // The measurement page: rows and choosers rebuilt from the channel table; its
    // remembered calibrator; the mode buttons' click handler after a mode change.
    virtual void RefreshRows() = 0;
    virtual void SetCalibratorChoice(int index) = 0;
    virtual void ModeClicked() = 0;
    // The results page and its protocol controls.
    virtual void SetResultsVisible(bool visible) = 0;

    // The main window: its caption with the project's file name (empty: none), the
    // page shown, and the name a never-saved project is saved under (empty when the
    // operator cancels the dialog).
    virtual void ShowProjectCaption(const QString& fileName) = 0;
    virtual void ShowPage(int index) = 0;
    virtual QString ChooseProjectName() = 0;
    // Whether a save may replace the file, which another program or another window
    // of this one has written since the project read or saved it.
    virtual bool ReplaceChangedFile(const QString& fileName) = 0;
    // An opening refused the file (a named pipe, a device): the operator is told why.
    virtual void TellNotOpened(const QString& fileName, const QString& reason) = 0;
};

// The main window's caption, with the project's file name when one is open.
QString MainCaption(const QString& projectFile = QString());

// True when the file is the never-saved project of that folder ("noname.prj",
// letter case ignored, as earlier versions, on Windows, saw project file names).
bool IsNonameProject(const QString& fileName, const QString& projectFolder);

// Writes the project. A never-saved project (IsNonameProject in projectFolder), and
// one whose file held no project when it was opened, ask for a name first; a cancel
// answers false and writes nothing. A file changed on disk since the project read or
// saved it is replaced only when ReplaceChangedFile says so; else false, nothing
// written. The whole file is written at once from the project alone, with what its
// opening kept (PrjKept) under the keep rule (keep_rule.h), and takes nothing of the
// file it replaces: saved in place,
// under a new name or over another project, the file is the same. A failed save
// throws IniWriteError and leaves the old file whole and PrjFileName, edSet12 and
// PrjState as they were; so does a save over a file the opening could not read. On
// success the project is saved (PrjState 1) under its new name.
bool SaveProject(AppState& state, ProjectForms& forms, const QString& fileName,
                 const QString& projectFolder);

// The whole file a save of the project under fileName writes: the project's sections
// with what its opening kept.
IniFile ProjectFile(AppState& state, ProjectForms& forms, const std::filesystem::path& fileName);

// Opens a project into closed pages (no points, the point list holding only "Новая
// запись"). A file that is missing or cannot be read gives every section its
// defaults, and the message says so. Every line of the file that a save of what was
// read would not give back as it stood is told and kept in PrjKept for every later
// save. A path that is no regular file (a named pipe, a device) is no project: it is
// refused before anything could wait on it, TellNotOpened says why, nothing is
// opened and the answer is false; else true.
bool LoadProject(AppState& state, ProjectForms& forms, const QString& fileName);

}  // namespace kord4

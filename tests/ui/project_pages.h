// A page's section of a project file written and read the way "Сохранить" and
// "Открыть" write and read it: through SaveProject and LoadProject, the pages a test
// holds standing in for the main window's, the others writing and reading nothing.
#pragma once

#include <QFileInfo>

#include "app_state.h"
#include "fchan_u.h"
#include "fgrafik_u.h"
#include "fset_u.h"
#include "func_prj_u.h"
#include "inifile.h"

namespace kord4::test {

class ProjectPages : public ProjectForms {
public:
    TfrmSettings* settings = nullptr;
    TfrmChannels* channels = nullptr;
    TfrmGrafik* graph = nullptr;

    void SaveCommon(IniFile& project) override
    {
        if (settings != nullptr)
            settings->SaveToFile(project);
    }
    void SaveChannels(IniFile& project) override
    {
        if (channels != nullptr)
            channels->SaveToFile(project);
    }
    void SaveGraph(IniFile& project) override
    {
        if (graph != nullptr)
            graph->SaveToFile(project);
    }
    void LoadCommon(const IniFile& project) override
    {
        if (settings != nullptr)
            settings->LoadFromFile(project);
    }
    void LoadChannels(const IniFile& project) override
    {
        if (channels != nullptr)
            channels->LoadFromFile(project);
    }
    void LoadGraph(const IniFile& project) override
    {
        if (graph != nullptr)
            graph->LoadFromFile(project);
    }
    void RefreshRows() override {}
    void SetCalibratorChoice(int) override {}
    void ModeClicked() override {}
    void SetResultsVisible(bool) override {}
    void ShowProjectCaption(const QString&) override {}
    void ShowPage(int) override {}
    // A save that asks a name is given the one it was called with.
    QString ChooseProjectName() override { return name_; }
    bool ReplaceChangedFile(const QString&) override { return true; }
    void TellNotOpened(const QString& fileName, const QString& reason) override
    {
        notOpened = fileName + ": " + reason;
    }
    QString notOpened;  // what a refused opening told

    // "Сохранить" of the project under this name; a write error reaches the caller.
    bool Save(AppState& state, const QString& fileName)
    {
        name_ = fileName;
        return SaveProject(state, *this, fileName, QFileInfo(fileName).absolutePath());
    }
    // "Открыть" of the file.
    bool Open(AppState& state, const QString& fileName) { return LoadProject(state, *this, fileName); }

private:
    QString name_;
};

// The lines of one section as the file holds them, its header first; empty when the
// file has no such section.
inline std::string SectionBytes(const std::string& file, const std::string& section)
{
    const std::string header = "[" + section + "]\r\n";
    const size_t from = file.rfind(header, 0) == 0 ? 0 : file.find("\r\n" + header);
    if (from == std::string::npos)
        return {};
    const size_t start = from == 0 ? 0 : from + 2;
    const size_t end = file.find("\r\n[", start);
    std::string lines = end == std::string::npos ? file.substr(start) : file.substr(start, end + 2 - start);
    // The blank line a save leaves before the next header belongs to no section.
    while (lines.size() >= 4 && lines.compare(lines.size() - 4, 4, "\r\n\r\n") == 0)
        lines.resize(lines.size() - 2);
    return lines;
}

}  // namespace kord4::test

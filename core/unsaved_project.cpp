/*
 * Writes an unsaved project's content to a new file named after the project and a time. The
 * project's folder is tried first, then the fallback folder. WriteInto writes the content once and
 * commits it under numbered names, so a file already there is never replaced. FileHolds compares a
 * file on disk with ProjectContent's form.
 */
#include "unsaved_project.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <vector>

#include "func_prj_u.h"
#include "inifile.h"

namespace kord4 {

namespace {

// Colons are left out of the time: the files go to Windows machines as well.
std::string CopyFileName(const QString& project, const QDateTime& when, int number)
{
    QString stem = QFileInfo(project).completeBaseName();
    // An empty project path takes its stem from NonameProject instead.
    if (stem.isEmpty())
        stem = QFileInfo(QString::fromUtf8(NonameProject)).completeBaseName();
    QString name = stem + QStringLiteral(" - при завершении ") + when.toString("dd.MM.yyyy hh-mm-ss");
    // Number 1 gets no suffix; number 2 adds " (2)".
    if (number > 1)
        name += QStringLiteral(" (%1)").arg(number);
    return (name + ".prj").toStdString();
}

std::filesystem::path WriteInto(const std::filesystem::path& folder, const QString& project, const QDateTime& when,
                                std::string_view content)
{
    const std::filesystem::path first = folder / CopyFileName(project, when, 1);
    // Made in the folder it goes to, whatever stands at the first name.
    WholeFileWriter writer(first, WholeFileWriter::NewFile{});
    writer.Write(content);
    // A false from CommitAsNew means that name is taken, so the next number is tried, up to 999.
    for (int number = 1; number <= 999; ++number) {
        const std::filesystem::path target = number == 1 ? first : folder / CopyFileName(project, when, number);
        if (writer.CommitAsNew(target))
            return target;
    }
    // All 999 names were taken, reported as EEXIST against the first name.
    throw IniWriteError(first, SystemFailure{"rename", EEXIST});
}

}  // namespace

// The project is taken by value, so removing the key leaves the caller's copy as it was.
std::string ProjectContent(IniFile project)
{
    project.DeleteKey(ProjectCommonSection, "ActivePage");
    return project.FileBytes();
}

bool FileHolds(const std::filesystem::path& file, std::string_view content)
{
    const IniFile held(file);
    return !held.Unreadable() && ProjectContent(held) == content;
}

std::filesystem::path WriteUnsavedCopy(const QString& project, const QDateTime& when, std::string_view content,
                                       const QString& fallbackFolder)
{
    std::vector<QString> folders;
    if (!project.isEmpty())
        folders.push_back(QDir::cleanPath(QFileInfo(project).absolutePath()));
    const QString fallback = QDir::cleanPath(QFileInfo(fallbackFolder).absoluteFilePath());
    // Both paths are cleaned and absolute, so a fallback equal to the project's folder is not
    // tried twice.
    if (!fallbackFolder.isEmpty() && (folders.empty() || folders[0] != fallback))
        folders.push_back(fallback);
    std::optional<IniWriteError> last;
    for (const QString& folder : folders) {
        try {
            return WriteInto(std::filesystem::path(folder.toStdString()), project, when, content);
        } catch (const IniWriteError& e) {
            last = e;
        }
    }
    // Only the last folder's error is rethrown; earlier ones are dropped.
    if (last)
        throw *last;
    // Reached only when both the project path and the fallback folder are empty.
    throw IniWriteError(std::filesystem::path(CopyFileName(project, when, 1)), "папка не найдена");
}

}  // namespace kord4

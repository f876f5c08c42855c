#include "unsaved_project.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

#include "func_prj_u.h"
#include "inifile.h"

namespace kord4 {

namespace {

// Colons are left out of the time: the files go to Windows machines as well.
std::string CopyFileName(const QString& project, const QDateTime& when, int number)
{
    QString stem = QFileInfo(project).completeBaseName();
    if (stem.isEmpty())
        stem = QFileInfo(QString::fromUtf8(NonameProject)).completeBaseName();
    QString name = stem + QStringLiteral(" - при завершении ") + when.toString("dd.MM.yyyy hh-mm-ss");
    if (number > 1)
        name += QStringLiteral(" (%1)").arg(number);
    return (name + ".prj").toStdString();
}

[[noreturn]] void Fail(const std::filesystem::path& file, const char* what, int err)
{
    throw IniWriteError(file, SystemFailure{what, err});
}

// The content in a temporary file of the folder, flushed to disk; its name.
std::filesystem::path WriteTemporary(const std::filesystem::path& folder, const std::filesystem::path& shownAs,
                                     std::string_view content)
{
    static std::atomic<int> counter{0};
    for (;;) {
        const std::filesystem::path temp =
            folder / (".kord4-copy-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp");
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Fail(shownAs, "open", errno);
        }
        size_t done = 0;
        int err = 0;
        while (done < content.size() && err == 0) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n >= 0)
                done += static_cast<size_t>(n);
            else if (errno != EINTR)
                err = errno;
        }
        if (err == 0 && ::fsync(fd) != 0)
            err = errno;
        if (::close(fd) != 0 && err == 0)
            err = errno;
        if (err != 0) {
            ::unlink(temp.c_str());
            Fail(shownAs, "write", err);
        }
        return temp;
    }
}

// Gives the temporary file the name only when no file has it (false then). A file
// system without an exclusive rename gets a hard link, which is as exclusive.
bool TakeName(const std::filesystem::path& temp, const std::filesystem::path& target, int& err)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    err = errno;
    if (err == EINVAL || err == ENOSYS) {
        if (::link(temp.c_str(), target.c_str()) == 0) {
            ::unlink(temp.c_str());
            return true;
        }
        err = errno;
    }
    return false;
}

std::filesystem::path WriteInto(const std::filesystem::path& folder, const QString& project, const QDateTime& when,
                                std::string_view content)
{
    const std::filesystem::path first = folder / CopyFileName(project, when, 1);
    const std::filesystem::path temp = WriteTemporary(folder, first, content);
    int err = 0;
    for (int number = 1; number <= 999; ++number) {
        const std::filesystem::path target = number == 1 ? first : folder / CopyFileName(project, when, number);
        if (TakeName(temp, target, err)) {
            // The name too reaches the disk before the machine goes down.
            if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
            return target;
        }
        if (err != EEXIST)
            break;
    }
    ::unlink(temp.c_str());
    Fail(first, "rename", err);
}

}  // namespace

std::string ProjectContent(IniFile project)
{
    project.DeleteKey(ProjectCommonSection, "ActivePage");
    return project.FileBytes();
}

std::filesystem::path WriteUnsavedCopy(const QString& project, const QDateTime& when, std::string_view content,
                                       const QString& fallbackFolder)
{
    std::vector<QString> folders;
    if (!project.isEmpty())
        folders.push_back(QDir::cleanPath(QFileInfo(project).absolutePath()));
    const QString fallback = QDir::cleanPath(QFileInfo(fallbackFolder).absoluteFilePath());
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
    if (last)
        throw *last;
    throw IniWriteError(std::filesystem::path(CopyFileName(project, when, 1)), "папка не найдена");
}

}  // namespace kord4

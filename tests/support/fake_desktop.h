// The desktop's helpers (xdg-mime, xdg-open) played by small shell scripts in a
// folder that is the whole PATH while the object lives, and what became of the
// processes they ran, read from /proc.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

#include "workbook.h"

namespace kord4::test {

enum class ProcessState { Gone, Zombie, Running };

// A zombie still has its /proc entry: it has ended, but nobody has reaped it.
inline ProcessState StateOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return ProcessState::Gone;
    const QByteArray line = stat.readAll();
    // "pid (name) S ...": the state follows the name, which may hold anything.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return ProcessState::Gone;
    return line[close + 2] == 'Z' ? ProcessState::Zombie : ProcessState::Running;
}

class FakeDesktop {
public:
    FakeDesktop() : savedPath_(qgetenv("PATH"))
    {
        EXPECT_TRUE(dir_.isValid());
        qputenv("PATH", QFile::encodeName(dir_.path()));
    }
    // Every script that waits is let go, and a process a script left behind ended,
    // so that none outlives the test.
    ~FakeDesktop()
    {
        qputenv("PATH", savedPath_);
        Touch(QStringLiteral("stop"));
        for (const char* name : {"child.pid", "xdg-mime.pid", "xdg-open.pid"})
            if (const pid_t pid = Pid(name); pid > 0 && StateOf(pid) == ProcessState::Running)
                ::kill(pid, SIGKILL);
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // An executable script under the name; its commands find the system's programs,
    // although the program that runs it finds only the scripts.
    void Script(const QString& name, const QString& body)
    {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\nPATH=/usr/bin:/bin\n" + body).toUtf8());
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // A helper that writes its process id to "<name>.pid", starts a child that would
    // sleep for five minutes ("child.pid") and waits until the test is over.
    void Hanging(const QString& name)
    {
        Script(name, QStringLiteral("echo $$ > '%1'\nsleep 300 &\necho $! > '%2'\n%3")
                         .arg(File(name + ".pid"), File("child.pid"), UntilStopped()));
    }
    // An xdg-open that runs the program in the foreground: it stays until the test
    // lets it go, its process id in "xdg-open.pid", and then leaves "xdg-open.done":
    // one that was killed meanwhile never does.
    void StaysRunning()
    {
        Script("xdg-open", QStringLiteral("echo $$ > '%1'\n%2touch '%3'\n")
                               .arg(File("xdg-open.pid"), UntilStopped(), File("xdg-open.done")));
    }
    // An xdg-open of StaysRunning let go has ended on its own, was reaped, and its
    // process object is gone too.
    bool OpenerEndedOnItsOwn() const
    {
        return QFile::exists(File("xdg-open.done")) && StateOf(Pid("xdg-open.pid")) == ProcessState::Gone &&
               workbook::Application::HelpersLeftRunning() == 0;
    }
    // Lets every waiting script end.
    void Stop() { Touch(QStringLiteral("stop")); }
    // A script's lines that wait until Stop.
    QString UntilStopped() const
    {
        return QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(File("stop"));
    }

    QString File(const QString& name) const { return dir_.filePath(name); }
    // The process id a script wrote to the file; 0 until it has.
    pid_t Pid(const QString& file) const
    {
        QFile f(File(file));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<pid_t>(f.readAll().trimmed().toLongLong());
    }

private:
    void Touch(const QString& name) const
    {
        QFile f(File(name));
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }

    QByteArray savedPath_;
    QTemporaryDir dir_;
};

}  // namespace kord4::test

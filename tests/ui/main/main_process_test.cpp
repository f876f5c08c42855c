// The built program as a process, offscreen, on a settings file that opens a
// project, on a fresh installation, or on a settings file that is no regular file: it
// stays up, and SIGTERM closes it as "Выход" does, with no question left waiting; so
// do SIGHUP and any mix of the termination signals, from the moment the program has
// taken them over.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "main_fixture.h"
#include "not_a_file.h"
#include "sanitizers.h"
#include "wait_until.h"

namespace kord4::test {
namespace {

// The program offscreen, on the test's configuration and home folders.
QProcessEnvironment ProgramEnvironment(const MainTest& t)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", t.configHome);
    env.insert("HOME", t.root.path());
    return env;
}

TEST_F(MainTest, ProgramRunsAndEndsOnSigterm)
{
    const QString project = docs + U("/проект.prj");
    WriteCp1251(project, "[Common]\nActivePage=2\n");
    const struct {
        const char* name;
        const char* program;  // the settings file's [Program]
        QString last;         // the last project the close writes
    } cases[] = {
        {"a project named in the settings", "AutoLoad=1\nPrjLoad=%1\nAutoNew=0\n", project},
        // The new project counts as modified and holds nothing to keep.
        {"a fresh installation", "AutoNew=1\n", root.path() + "/noname.prj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString options = c.program;
        WriteSettings("[Program]\n" + options.replace("%1", project));
        const QStringList before = QDir(root.path()).entryList(QDir::Files);

        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(*this));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KORD4_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(5000));

        // Up after three seconds.
        EXPECT_FALSE(program.waitForFinished(3000));
        ASSERT_EQ(program.state(), QProcess::Running);
        EXPECT_EQ(Program("PrjLast"), "<none>");

        program.terminate();  // SIGTERM
        if (!program.waitForFinished(10000)) {
            ADD_FAILURE() << "still running 10 s after SIGTERM";
            program.kill();
            program.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(Program("PrjLast"), c.last);
        EXPECT_EQ(Settings().ReadSection("Calibrators").size(), 7u);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), before) << "no file written";
    }
}

// Whether the process runs a handler of its own for the signal (SigCgt of its status).
bool Catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// A logout sends SIGTERM and SIGHUP at once, a closed terminal SIGHUP: the program
// ends as "Выход" ends it (its settings written, status 0), also when they come as
// soon as it has taken them over, while its window is still being built and the
// last project opened.
TEST_F(MainTest, ProgramEndsThroughItsCloseOnEveryTerminationSignal)
{
    const QString project = docs + U("/проект.prj");
    WriteCp1251(project, "[Common]\nActivePage=2\n");
    const struct {
        const char* name;
        std::vector<int> sent;  // back to back
    } cases[] = {
        {"SIGHUP", {SIGHUP}},
        {"SIGTERM and SIGHUP", {SIGTERM, SIGHUP}},
        {"SIGHUP and SIGTERM", {SIGHUP, SIGTERM}},
        {"SIGINT, SIGHUP and SIGTERM", {SIGINT, SIGHUP, SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings("[Program]\nAutoLoadLast=1\nPrjLast=" + project + "\nAutoNew=0\n");
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(*this));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KORD4_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        const qint64 pid = program.processId();
        const bool taken = WaitUntil(
            [&] { return Catches(pid, SIGTERM) && Catches(pid, SIGINT) && Catches(pid, SIGHUP); }, 15000);
        EXPECT_TRUE(taken) << "the signals are not taken over";
        if (taken)
            for (const int signal : c.sent)
                ::kill(static_cast<pid_t>(pid), signal);
        else
            program.terminate();
        if (!program.waitForFinished(30000)) {
            ADD_FAILURE() << "still running 30 s after the signals";
            program.kill();
            program.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // The close wrote the settings: the built-in calibrators and the last project.
        EXPECT_EQ(Settings().ReadSection("Calibrators").size(), 7u);
        EXPECT_EQ(Program("PrjLast"), project);
    }
}

// A logout while the program starts: the signals come the moment it opens its
// settings file, while the window is being built (here with a long project to open
// after it). They wait for the window and end the program through its close,
// instead of their default action killing it before anything is kept.
TEST_F(MainTest, ASignalWhileTheWindowIsBuiltEndsItThroughItsClose)
{
    const QString project = docs + U("/проект.prj");
    QString points = "[Common]\nActivePage=2\n[Measure Results]\n";
    for (int n = 1; n <= 2000; ++n)
        points += QStringLiteral("Point%1=|25|0|\n").arg(n);
    WriteCp1251(project, points);
    const struct {
        const char* name;
        std::vector<int> sent;  // back to back
    } cases[] = {
        {"SIGTERM and SIGHUP", {SIGTERM, SIGHUP}},
        {"SIGHUP", {SIGHUP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings("[Program]\nAutoLoadLast=1\nPrjLast=" + project + "\nAutoNew=0\n");
        const int opens = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(opens, 0);
        ASSERT_GE(inotify_add_watch(opens, QFile::encodeName(SettingsFile()).constData(), IN_OPEN), 0);
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(*this));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KORD4_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        pollfd opened{opens, POLLIN, 0};
        const bool building = ::poll(&opened, 1, 30000) == 1;
        ::close(opens);
        EXPECT_TRUE(building) << "the settings file was never opened";
        for (const int signal : c.sent)
            ::kill(static_cast<pid_t>(program.processId()), signal);
        if (!program.waitForFinished(30000)) {
            ADD_FAILURE() << "still running 30 s after the signals";
            program.kill();
            program.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(Settings().ReadSection("Calibrators").size(), 7u) << "the close wrote the settings";
        EXPECT_EQ(Program("PrjLast"), project);
    }
}

// A settings file that is a named pipe, or the zero device through a link, holds no
// start: the window comes up with the warning (on standard error as well, which is
// what this test waits for), and SIGTERM ends the program, which leaves the pipe or
// the link as it stood. Run under a memory ceiling, a start that read the device
// without end fails instead of taking the machine's memory.
TEST_F(MainTest, ASettingsFileThatIsNoRegularFileHoldsNoStart)
{
    const std::string settings = QFile::encodeName(SettingsFile()).toStdString();
    const struct {
        const char* name;
        std::function<bool()> make;
        std::function<bool()> stands;
    } cases[] = {
        {"a named pipe", [&] { return MakePipe(settings); }, [&] { return IsPipe(settings); }},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", settings.c_str()) == 0; },
         [&] { return QFileInfo(SettingsFile()).symLinkTarget() == "/dev/zero"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(SettingsFile());
        ASSERT_TRUE(c.make()) << std::strerror(errno);

        QProcess program;
        QProcessEnvironment env = ProgramEnvironment(*this);
#if defined(KORD4_UNDER_ASAN) || defined(KORD4_UNDER_TSAN)
        // A sanitizer reserves terabytes of shadow at start, far beyond any ceiling on
        // the address space: its own limit on resident memory stands in.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":hard_rss_limit_mb=4096");
        env.insert("TSAN_OPTIONS", env.value("TSAN_OPTIONS") + " hard_rss_limit_mb=4096");
#else
        // Far above what the program maps (some hundreds of megabytes).
        program.setChildProcessModifier([] {
            const rlimit ceiling{rlim_t(2) << 30, rlim_t(2) << 30};
            ::setrlimit(RLIMIT_AS, &ceiling);
        });
#endif
        program.setProcessEnvironment(env);
        QString told;
        QObject::connect(&program, &QProcess::readyReadStandardError,
                         [&] { told += QString::fromLocal8Bit(program.readAllStandardError()); });
        QElapsedTimer sinceStart;
        sinceStart.start();
        program.start(QStringLiteral(KORD4_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        PipeWatchdog watchdog({settings}, std::chrono::seconds(60));

        const QString warning = U("Файл настроек не прочитан, список термометров пуст, калибраторы только встроенные - ") +
                                SettingsFile() + U(": это не обычный файл");
        const bool up = WaitUntil([&] { return told.contains(warning) || program.state() != QProcess::Running; });
        const qint64 toWindow = sinceStart.elapsed();
        EXPECT_TRUE(up && told.contains(warning)) << told.toStdString();
        EXPECT_EQ(program.state(), QProcess::Running);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        program.terminate();  // SIGTERM
        const bool ended = WaitUntil([&] { return program.state() == QProcess::NotRunning; });
        const qint64 toEnd = sinceSignal.elapsed();
        if (!ended) {
            ADD_FAILURE() << "still running after SIGTERM";
            program.kill();
            program.waitForFinished(5000);
        }
        watchdog.Stop();
        told += QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_FALSE(watchdog.Released()) << "the start waited on the named pipe";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(told.contains(U("kord4: закрыта по сигналу завершения без сохранения настроек - ") + SettingsFile() +
                                  U(": это не обычный файл")))
            << told.toStdString();
        EXPECT_TRUE(c.stands()) << "replaced";
        std::cout << "kord4.ini " << c.name << ": the window's warning " << toWindow << " ms after the start, the end "
                  << toEnd << " ms after SIGTERM\n" << told.toStdString();
    }
}

}  // namespace
}  // namespace kord4::test

// The built program as a process, offscreen, on a settings file that opens a
// project or on a fresh installation: it stays up, and SIGTERM closes it as "Выход"
// does, with no question left waiting.
#include <QDir>
#include <QProcess>
#include <QThread>

#include "main_fixture.h"

namespace kord4::test {
namespace {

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", configHome);
        env.insert("HOME", root.path());
        program.setProcessEnvironment(env);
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

}  // namespace
}  // namespace kord4::test

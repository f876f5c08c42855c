// The built program as a process, offscreen, on a settings file that opens a
// project: it stays up, and SIGTERM closes it as "Выход" does.
#include <QProcess>
#include <QThread>

#include "main_fixture.h"

namespace kord4::test {
namespace {

TEST_F(MainTest, ProgramRunsAndEndsOnSigterm)
{
    const QString project = docs + U("/проект.prj");
    WriteCp1251(project, "[Common]\nActivePage=2\n");
    WriteSettings("[Program]\nAutoLoad=1\nPrjLoad=" + project + "\nAutoNew=0\n");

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
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(Program("PrjLast"), project);
    EXPECT_EQ(Settings().ReadSection("Calibrators").size(), 7u);
}

}  // namespace
}  // namespace kord4::test

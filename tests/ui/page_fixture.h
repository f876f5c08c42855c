// Pages and dialogs on the model: the state object with its stand-in controls, the
// main window as a recorder, a scripted operator, and a window to dock pages into.
// Pages hand their own controls to the state object and take them back when freed,
// so they are freed first.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main_link_stub.h"
#include "model_fixture.h"
#include "scripted_prompts.h"

namespace kord4::test {

inline QString ArtifactPath(const QString& name)
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

inline void SaveScreenshot(QWidget* w, const QString& name)
{
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(ArtifactPath(name))) << name.toStdString();
}

// The raw bytes of a file ("" when missing).
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Acts on the next modal dialog once it is shown (for code that calls exec()).
inline void OnNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Runs the work in a child process as an ordinary user ("nobody"), since file
// permissions do not bind root; answers the work's exit code (3: root could not be
// dropped). The folders on the way must let that user through.
inline int AsOrdinaryUser(const std::function<int()>& work)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        _exit(work());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file marked read-only in a folder anyone may write to, so that only the file's
// own mark can stop a save.
inline void MakeReadOnlyFile(const QString& path, const QByteArray& bytes)
{
    WriteFileBytes(path, bytes);
    QDir dir = QFileInfo(path).dir();
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    while (dir.cdUp() && dir.path().startsWith(QDir::tempPath()) && dir.path() != QDir::tempPath())
        chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
}

// The recorder with what the main window does with the calls the pages make: the
// project rule (a project not yet modified becomes modified) and the status update
// the pages hook into.
class PageLink : public MainLinkStub {
public:
    using MainLinkStub::MainLinkStub;
    void SetProjectModified() override
    {
        MainLinkStub::SetProjectModified();
        if (State().PrjState != 0) {
            State().PrjState = 0;
            UpdateStatus();
        }
    }
    void UpdateStatus() override
    {
        MainLinkStub::UpdateStatus();
        exchangeSeen.push_back(State().instrument.ExchangeOn());
        if (onUpdateStatus)
            onUpdateStatus();
    }

    std::function<void()> onUpdateStatus;
    std::vector<uint8_t> exchangeSeen;  // ExchangeOn at every UpdateStatus
};

class PageTest : public ::testing::Test {
protected:
    PageTest()
    {
        state.prompts = &prompts;
        window = std::make_unique<QWidget>();
        window->resize(800, 534);
    }
    ~PageTest() override { window.reset(); }

    ModelStandIns m;
    AppState& state = m.State();
    ScriptedPrompts prompts;
    PageLink link{state};
    std::unique_ptr<QWidget> window;  // parent of the pages, freed first
};

}  // namespace kord4::test

// The desktop's opener of saved workbooks: xdg-mime asked for the program of .xlsx
// files, then xdg-open run with the file, both followed from the event loop so that
// the window never waits for either.
#include "workbook.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <csignal>
#include <unistd.h>
#include <utility>

namespace kord4::workbook {

namespace {

// Helpers let go while still running: touched on the window's thread only.
int leftRunning = 0;

// One opening: asks, then opens, then answers once. Deleted, it ends what still runs.
class DesktopOpening : public QObject {
public:
    DesktopOpening(const QString& path, int queryMs, int openMs, Application::Answer answer, QObject* parent)
        : QObject(parent), path_(path), openMs_(openMs), answer_(std::move(answer))
    {
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { Late(); });
        query_ = Helper(QStringLiteral("xdg-mime"));
        query_->setStandardErrorFile(QProcess::nullDevice());
        connect(query_, &QProcess::finished, this, [this] { Queried(); });
        connect(query_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                Answer({Opening::NoHandler, QStringLiteral("xdg-mime: %1").arg(query_->errorString())});
        });
        deadline_.start(queryMs);
        query_->start(QStringLiteral("xdg-mime"),
                      {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(XlsxMimeType)});
    }

    ~DesktopOpening() override
    {
        // A query is ours alone: killed with all it started, it goes with this object
        // (its process object reaps it, which after the kill takes no time). An opener
        // may already be running the user's spreadsheet program, which outlives this
        // program as it would a file manager.
        if (query_ != nullptr && query_->state() != QProcess::NotRunning)
            KillSession(*query_);
        Release(opener_);
    }

private:
    // A helper in a session of its own: the terminal's signals and a group-wide kill
    // aimed at this program do not reach it, and ending it ends whatever it started.
    QProcess* Helper(const QString& name)
    {
        auto* helper = new QProcess(this);
        helper->setObjectName(name);
        helper->setChildProcessModifier([] { ::setsid(); });
        helper->setStandardInputFile(QProcess::nullDevice());
        return helper;
    }

    static void KillSession(QProcess& helper)
    {
        const qint64 pid = helper.processId();
        if (pid <= 0)
            return;
        // Before its setsid the child is still in this program's group: the first
        // call then fails, and the second reaches it.
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // A helper still running is left to end on its own; the event loop reaps it and
    // deletes its object then. Deleting it now would kill it and wait for it.
    void Release(QProcess*& helper)
    {
        if (helper != nullptr && helper->state() != QProcess::NotRunning) {
            helper->disconnect(this);
            helper->setParent(nullptr);
            ++leftRunning;
            connect(helper, &QObject::destroyed, [] { --leftRunning; });
            connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
        }
        helper = nullptr;
    }

    void Queried()
    {
        if (query_->exitStatus() != QProcess::NormalExit) {
            Answer({Opening::NoHandler, QStringLiteral("xdg-mime: %1").arg(query_->errorString())});
            return;
        }
        if (QString::fromLocal8Bit(query_->readAllStandardOutput()).trimmed().isEmpty()) {
            Answer({Opening::NoHandler, QString()});
            return;
        }
        Open();
    }

    void Open()
    {
        opener_ = Helper(QStringLiteral("xdg-open"));
        opener_->setStandardOutputFile(QProcess::nullDevice());
        // Its complaint is read from a file rather than a pipe: a program it runs in
        // the foreground keeps that stream after this program has ended.
        said_.setFileTemplate(QDir::temp().filePath(QStringLiteral("kord4-xdg-open-XXXXXX.txt")));
        opener_->setStandardErrorFile(said_.open() ? said_.fileName() : QProcess::nullDevice());
        connect(opener_, &QProcess::finished, this, [this] { OpenerEnded(); });
        connect(opener_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                Answer({Opening::Failed, QStringLiteral("xdg-open: %1").arg(opener_->errorString())});
        });
        deadline_.start(openMs_);
        opener_->start(QStringLiteral("xdg-open"), {path_});
    }

    void OpenerEnded()
    {
        if (opener_->exitStatus() == QProcess::NormalExit && opener_->exitCode() == 0) {
            Answer({Opening::Opened, QString()});
            return;
        }
        said_.seek(0);
        const QString said = QString::fromLocal8Bit(said_.readAll()).trimmed();
        Answer({Opening::Failed, opener_->exitStatus() != QProcess::NormalExit
                                     ? QStringLiteral("xdg-open: %1").arg(opener_->errorString())
                                 : !said.isEmpty() ? said
                                                   : QStringLiteral("xdg-open: exit status %1").arg(opener_->exitCode())});
    }

    // Its time is up: a silent query did not answer; an opener still running runs
    // the program itself in the foreground, which has the file.
    void Late()
    {
        if (opener_ == nullptr)
            Answer({Opening::NoAnswer,
                    QStringLiteral("xdg-mime: no answer within %1 ms").arg(deadline_.interval())});
        else
            Answer({Opening::Opened, QString()});
    }

    void Answer(const Opening& o)
    {
        deadline_.stop();
        if (query_ != nullptr && query_->state() != QProcess::NotRunning)
            KillSession(*query_);
        if (answer_) {
            // The answer only posts itself (Application::Open); nothing is shown from here.
            const Application::Answer answer = std::exchange(answer_, nullptr);
            answer(o);
        }
    }

    QString path_;
    int openMs_;
    Application::Answer answer_;
    QTimer deadline_;
    QProcess* query_ = nullptr;
    QProcess* opener_ = nullptr;
    QTemporaryFile said_;
};

}  // namespace

int Application::HelpersLeftRunning() { return leftRunning; }

Application::Opener Application::DesktopOpener(int queryMs, int openMs)
{
    return [queryMs, openMs](const QString& path, QObject* opening, Answer answer) {
        new DesktopOpening(path, queryMs, openMs, std::move(answer), opening);
    };
}

}  // namespace kord4::workbook

// The real window, offscreen, handed a path that is no regular file wherever the
// operator or the installation names one of its files: a project to open, a name to
// save the project as, the settings file at the start, the log, the protocol's
// template, the graph's picture. Each is refused at once with the file's name and the
// reason, the window stays free, and SIGTERM still ends it. A wait on a named pipe is
// released by a watchdog after a generous deadline and a read of the zero device
// without end meets a memory ceiling: such a fault fails its row instead of holding
// the suite. The message of each row and the time to it go to
// <build>/artifacts/not-a-file.txt.
#include <QElapsedTimer>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fstream>

#include "close_signals.h"
#include "main_sim_fixture.h"
#include "not_a_file.h"

namespace kord4::test {
namespace {

enum class Kind { Pipe, Zero };

const char* KindName(Kind k) { return k == Kind::Pipe ? "именованный канал (FIFO)" : "/dev/zero"; }

const QString NotRegular = QString::fromUtf8("это не обычный файл");

// Members are public: the rows' operations work the window through them.
class NotAFileTest : public MainTest {
public:
    NotAFileTest() { InstallationWithoutProject(); }

    // Puts the kind at the path. A file only read may be the system's zero device
    // itself, through a link; one that a save names is a zero device made in the
    // test's folder, so that a save which wrongly replaced it harms nothing else.
    bool Place(const QString& path, Kind kind, bool saved)
    {
        const std::string p = QFile::encodeName(path).toStdString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (kind == Kind::Pipe)
            return MakePipe(p);
        return saved ? MakeZeroDevice(p) : ::symlink("/dev/zero", p.c_str()) == 0;
    }
    // Still what Place put there.
    static bool Stands(const QString& path, Kind kind, bool saved)
    {
        const std::string p = QFile::encodeName(path).toStdString();
        if (kind == Kind::Pipe)
            return IsPipe(p);
        return saved ? IsCharacterDevice(p) : QFileInfo(path).symLinkTarget() == "/dev/zero";
    }

    // The installation's window, shown, with a project open.
    TfrmMain& StartWithProject()
    {
        TfrmMain& w = Start();
        LoadProject(State(), w, docs + "/saved.prj");
        w.show();
        QApplication::processEvents();
        return w;
    }
    QString Pane() const { return main ? main->spMessage->text() : QString(); }
    QString LastBox() const { return prompts.messages.empty() ? QString() : prompts.messages.back().text; }
};

struct Row {
    const char* what;
    bool saved;  // the operation may write the file (the log adds to it)
    // The path the operation is given.
    std::function<QString(NotAFileTest& t)> path;
    // The window as the operation needs it (nothing where the operation is the start).
    std::function<void(NotAFileTest& t, const QString& path)> prepare;
    // The operation, on the window's thread, timed to the message.
    std::function<void(NotAFileTest& t, const QString& path)> act;
    // The message the operator is shown.
    std::function<QString(NotAFileTest& t)> shown;
};

QString BoxAndPane(NotAFileTest& t) { return t.LastBox() + " | " + t.Pane(); }

std::vector<Row> Rows()
{
    return {
        {"Открыть проект", false, [](NotAFileTest& t) { return t.docs + U("/канал.prj"); },
         [](NotAFileTest& t, const QString& path) {
             t.Start().show();
             t.prompts.openNames = {path};
         },
         [](NotAFileTest& t, const QString&) { t.main->MenuFileClick(t.main->tbtnOpen); }, BoxAndPane},
        {"Сохранить проект как", true, [](NotAFileTest& t) { return t.docs + U("/канал.prj"); },
         [](NotAFileTest& t, const QString& path) {
             t.StartWithProject();
             t.prompts.saveNames = {path};
         },
         [](NotAFileTest& t, const QString&) { t.main->MenuFileClick(t.main->miFile04); }, BoxAndPane},
        {"kord4.ini при запуске", false, [](NotAFileTest& t) { return t.SettingsFile(); },
         [](NotAFileTest&, const QString&) {},
         [](NotAFileTest& t, const QString&) {
             t.Start().show();
             EXPECT_TRUE(WaitUntil([&] { return !t.prompts.messages.empty(); }));
         },
         BoxAndPane},
        {"Записать в файл (журнал)", true, [](NotAFileTest& t) { return t.docs + U("/журнал.txt"); },
         [](NotAFileTest& t, const QString& path) {
             TfrmMain& w = t.StartWithProject();
             w.ShowPage(4);
             w.frmSettings->edSet14->setText(path);
         },
         [](NotAFileTest& t, const QString&) { Click(t.main->btnRezToFile); },
         [](NotAFileTest& t) { return t.Pane(); }},
        {"Протокол (шаблон)", false,
         [](NotAFileTest& t) { return t.root.path() + U("/программа/plug-ins/resistance.xlsx"); },
         [](NotAFileTest& t, const QString&) {
             TfrmMain& w = t.StartWithProject();
             RecordPointForProtocol(w, t.State());
             t.State().programDir = t.root.path() + U("/программа");
             w.ExcelApp.setOpener([](const QString&, QObject*, workbook::Application::Answer answer) {
                 answer(workbook::Opening{});
             });
         },
         [](NotAFileTest& t, const QString&) { Click(t.main->btnRezProtocol); },
         [](NotAFileTest& t) { return t.LastBox(); }},
        {"Сохранить график (.wmf)", true, [](NotAFileTest& t) { return t.docs + U("/график.wmf"); },
         [](NotAFileTest& t, const QString& path) {
             t.StartWithProject().ShowPage(6);
             t.prompts.saveNames = {path};
         },
         [](NotAFileTest& t, const QString&) {
             Click(t.main->frmGrafik->BtnSave);
             EXPECT_TRUE(t.prompts.questions.empty()) << "asked to replace what is no file";
         },
         [](NotAFileTest& t) { return t.LastBox(); }},
    };
}

TEST_F(NotAFileTest, EveryFileOfTheProgramRefusesWhatIsNoRegularFileAtOnce)
{
    std::ofstream figures(ArtifactPath("not-a-file.txt").toStdString());
    figures.setf(std::ios::fixed);
    figures.precision(1);
    figures << "what\tkind\tms to the message\tms from SIGTERM to the end\tmessage\n";
    for (const Row& row : Rows()) {
        for (const Kind kind : {Kind::Pipe, Kind::Zero}) {
            SCOPED_TRACE(std::string(row.what) + ": " + KindName(kind));
            prompts.messages.clear();
            prompts.questions.clear();
            const QString path = row.path(*this);
            ASSERT_TRUE(Place(path, kind, row.saved)) << std::strerror(errno);

            PipeWatchdog watchdog({QFile::encodeName(path).toStdString()});
            QElapsedTimer took;
            {
                const MemoryCeiling ceiling;
                row.prepare(*this, path);
                took.start();
                // A read that met the ceiling fails this row, and the others still run.
                try {
                    row.act(*this, path);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "the operation threw: " << e.what();
                }
            }
            const double toMessage = static_cast<double>(took.nsecsElapsed()) / 1e6;
            const QString shown = row.shown(*this);
            EXPECT_FALSE(watchdog.Released()) << "the window waited on the named pipe";
            EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
            EXPECT_TRUE(shown.contains(NotRegular)) << shown.toStdString();
            EXPECT_TRUE(Stands(path, kind, row.saved)) << "replaced";
            ASSERT_TRUE(main) << "no window";

            // And the system still ends the program as it does any time.
            TfrmMain& w = *main;
            ASSERT_TRUE(CloseOnTerminationSignals(&w));
            QElapsedTimer ending;
            ending.start();
            ::raise(SIGTERM);
            EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 20000));
            const double toEnd = static_cast<double>(ending.nsecsElapsed()) / 1e6;
            EXPECT_EQ(State().Closing, 1);
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            watchdog.Stop();
            EXPECT_TRUE(Stands(path, kind, row.saved)) << "replaced at the close";
            main.reset();
            QFile::remove(path);
            if (path == SettingsFile())
                InstallationWithoutProject();

            QString oneLine = shown;
            oneLine.replace('\n', QStringLiteral(" / "));
            figures << row.what << '\t' << KindName(kind) << '\t' << toMessage << '\t' << toEnd << '\t'
                    << oneLine.toStdString() << '\n';
        }
    }
}

}  // namespace
}  // namespace kord4::test

// The program ended by the system (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown, a
// service manager, a closed terminal) with real dialogs on screen, offscreen: no
// question of the close outlives the signal, the program ends, no file that stands
// is replaced, and what the operator entered or recorded and no file holds goes to
// a new file beside the project.
#include <QDialog>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <sys/stat.h>

#include "close_signals.h"
#include "file_rights.h"
#include "fktpr_u.h"
#include "func_prj_u.h"
#include "instrument_sim.h"
#include "main_fixture.h"
#include "qx_com.h"
#include "thread_izm.h"
#include "wait_until.h"

namespace kord4::test {
namespace {

using Button = QMessageBox::StandardButton;
const Button SignalComes = QMessageBox::NoButton;

// The operator's real dialogs, each one's text kept.
class OnScreenPrompts : public Prompts {
public:
    QMessageBox::StandardButton Ask(QWidget* parent, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override
    {
        shown << text;
        return Prompts::Ask(parent, caption, text, buttons, defaultButton);
    }
    void Tell(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon) override
    {
        shown << text;
        Prompts::Tell(parent, caption, text, icon);
    }
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         const QString& suffix) override
    {
        shown << caption;
        return Prompts::SaveFileName(parent, caption, folder, filter, suffix);
    }
    QStringList shown;
};

// The operator at the dialogs that come up, in turn: presses a button, or instead
// the signals come, back to back, while that dialog is up. A dialog still up 10 s
// after the signals outlived them: it is ended here, so that a failing case ends.
class Operator {
public:
    Operator(std::vector<Button> steps, std::vector<int> raised)
        : steps_(std::move(steps)), raised_(std::move(raised))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
        poll_.start(10);
    }
    void SignalNow()
    {
        since_.start();
        for (const int signal : raised_)
            ::raise(signal);
    }
    bool outlived = false;
    int seen = 0;  // dialogs that came up

private:
    void Look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        if (modal != current_ || current_.isNull()) {
            current_ = modal;
            ++seen;
            if (next_ < steps_.size()) {
                const Button step = steps_[next_++];
                if (step == SignalComes) {
                    SignalNow();
                } else if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && box->button(step)) {
                    box->button(step)->click();
                }
                return;
            }
        }
        if (since_.isValid() && since_.elapsed() > 10000) {
            outlived = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    }

    std::vector<Button> steps_;
    size_t next_ = 0;
    std::vector<int> raised_;
    QPointer<QWidget> current_;
    QElapsedTimer since_;
    QTimer poll_;
};

QStringList ProjectFilesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {"*.prj"}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

class SignalTest : public MainTest {
protected:
    SignalTest()
    {
        simulator.SetParameter(1, 0, 150.0L);
        setenv(QX_ExtraPortsVariable, simulator.PortName().c_str(), 1);
        // As a program started from the desktop finds them, whatever started the tests.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
    }
    ~SignalTest() override
    {
        main.reset();
        unsetenv(QX_ExtraPortsVariable);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
    }

    // A fresh installation (a new project at every start, which the close writes back
    // as the last one, so that the settings file comes back as it stood), started with
    // the real dialogs and the signals taken over.
    TfrmMain& StartOnScreen()
    {
        CopyInstallationSettings();
        {
            IniFile ini(SettingsFile().toStdString());
            ini.WriteString("Program", "AutoNew", "1");
            ini.WriteString("Program", "AutoLoadLast", "0");
            ini.WriteString("Program", "PrjLast", (docs + "/noname.prj").toStdString());
            ini.UpdateFile();
        }
        MainOptions o;
        o.settingsDir = settingsDir;
        o.documentsDir = docs;
        o.prompts = &screen;
        o.clock = &clock;
        o.programDir = QStringLiteral(KORD4_BINARY_DIR) + "/ui";
        main = std::make_unique<TfrmMain>(o);
        main->show();
        EXPECT_TRUE(CloseOnTerminationSignals(main.get()));
        return *main;
    }

    // A resistance thermometer on channel 1 and a point recorded with it.
    void RecordPoint(TfrmMain& w)
    {
        SetChannel(1, U("|1|ТСП|001|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
        w.frmIzmer->RefreshRows();
        w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
        w.frmRezults->RecordPoint();
        ASSERT_EQ(State().PointList.size(), 1u);
    }

    // The operator's name typed on the settings page.
    void TypeName(TfrmMain& w, const QString& name)
    {
        w.ShowPage(0);
        QLineEdit* edit = w.frmSettings->edSet01;
        edit->clear();
        // Typed key by key: QTest's own key clicks take no Cyrillic letter.
        for (const QChar ch : name) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
        ASSERT_EQ(edit->text(), name);
        ASSERT_EQ(State().PrjState, 0);
    }

    // A project as the program opens it: how many points, and the operator's name.
    std::pair<size_t, QString> ReadBack(const QString& file)
    {
        main.reset();
        IniFile ini(SettingsFile().toStdString());
        ini.WriteString("Program", "AutoNew", "0");
        ini.UpdateFile();
        TfrmMain& w = Start();
        LoadProject(State(), w, file);
        std::pair<size_t, QString> read{State().PointList.size(), w.frmSettings->edSet01->text()};
        main.reset();
        return read;
    }

    OnScreenPrompts screen;
    sim::InstrumentSimulator simulator;
};

TEST_F(SignalTest, NoQuestionOutlivesASignalAndNothingIsReplaced)
{
    enum class Holds {
        NewProject,      // as the start created it
        RecordedPoint,   // a new project with a recorded point
        OpenedAndEdited, // a saved project with a point, its operator's name typed anew
        Run,             // a new project measuring on the instrument
    };
    enum class Kept { Nothing, InDocuments, BesideProject };
    const struct {
        const char* name;
        Holds holds;
        std::vector<int> raised;      // signals raised back to back
        bool byExit;                  // the operator closes with "Выход" (else the signal closes)
        std::vector<Button> steps;    // at each dialog of the close in turn
        bool changedElsewhere = false;  // another program rewrote the project file meanwhile
        bool readOnlyFolder = false;  // the project's folder may not be written
        Kept kept = Kept::Nothing;
    } cases[] = {
        {"a fresh start, SIGTERM", Holds::NewProject, {SIGTERM}, false, {}},
        {"a fresh start, SIGINT", Holds::NewProject, {SIGINT}, false, {}},
        {"a fresh start, SIGTERM while the project question is up", Holds::NewProject, {SIGTERM}, true,
         {SignalComes}},
        {"a recorded point, SIGTERM", Holds::RecordedPoint, {SIGTERM}, false, {}, false, false, Kept::InDocuments},
        {"a recorded point, SIGINT while the project question is up", Holds::RecordedPoint, {SIGINT}, true,
         {SignalComes}, false, false, Kept::InDocuments},
        {"a recorded point, Yes, SIGTERM while the name chooser is up", Holds::RecordedPoint, {SIGTERM}, true,
         {QMessageBox::Yes, SignalComes}, false, false, Kept::InDocuments},
        {"an opened project edited, SIGTERM", Holds::OpenedAndEdited, {SIGTERM}, false, {}, false, false,
         Kept::BesideProject},
        {"an opened project another program changed, Yes, SIGINT while the change question is up",
         Holds::OpenedAndEdited, {SIGINT}, true, {QMessageBox::Yes, SignalComes}, true, false, Kept::BesideProject},
        {"an opened project in a folder that may not be written, Yes, SIGTERM while the failure is told",
         Holds::OpenedAndEdited, {SIGTERM}, true, {QMessageBox::Yes, SignalComes}, false, true, Kept::InDocuments},
        {"a fresh start, SIGHUP", Holds::NewProject, {SIGHUP}, false, {}},
        {"a recorded point, SIGHUP", Holds::RecordedPoint, {SIGHUP}, false, {}, false, false, Kept::InDocuments},
        {"a recorded point, SIGTERM and SIGHUP at once", Holds::RecordedPoint, {SIGTERM, SIGHUP}, false, {}, false,
         false, Kept::InDocuments},
        {"a recorded point, SIGTERM and SIGHUP at once while the project question is up", Holds::RecordedPoint,
         {SIGTERM, SIGHUP}, true, {SignalComes}, false, false, Kept::InDocuments},
        {"an opened project edited, SIGTERM and SIGHUP at once", Holds::OpenedAndEdited, {SIGTERM, SIGHUP}, false,
         {}, false, false, Kept::BesideProject},
        {"a run, SIGTERM and SIGHUP at once", Holds::Run, {SIGTERM, SIGHUP}, false, {}, false, false,
         Kept::InDocuments},
        {"a run, SIGTERM", Holds::Run, {SIGTERM}, false, {}, false, false, Kept::InDocuments},
        {"a run, SIGTERM while the exchange question is up", Holds::Run, {SIGTERM}, true, {SignalComes}, false,
         false, Kept::InDocuments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.shown.clear();
        TfrmMain& w = StartOnScreen();
        ASSERT_EQ(State().PrjState, 0) << "a new project counts as modified";
        const QString lab = docs + U("/лаборатория");
        const QString project = lab + U("/партия 12.prj");
        if (c.holds == Holds::RecordedPoint || c.holds == Holds::OpenedAndEdited)
            RecordPoint(w);
        if (c.holds == Holds::OpenedAndEdited) {
            QDir().mkpath(lab);
            ASSERT_TRUE(SaveProject(State(), w, project, docs));
            TypeName(w, U("Петров"));
        }
        if (c.holds == Holds::Run) {
            const int port = w.frmSettings->cbCOM->findText(QString::fromStdString(simulator.PortName()));
            ASSERT_GE(port, 0);
            w.frmSettings->cbCOM->setCurrentIndex(port);
            SetChannel(1, U("|1|ТСП|001|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
            w.frmIzmer->RefreshRows();
            ASSERT_TRUE(StartIzmThread(State()));
            ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));
        }
        if (c.changedElsewhere) {
            QByteArray other = FileBytes(project);
            other.replace("[Common]", "[Common]\r\nOther=1");
            QSaveFile save(project);
            ASSERT_TRUE(save.open(QIODevice::WriteOnly));
            save.write(other);
            ASSERT_TRUE(save.commit());
        }
        const QByteArray settingsBefore = FileBytes(SettingsFile());
        const QByteArray projectBefore = FileBytes(project);
        const QStringList docsBefore = ProjectFilesIn(docs), labBefore = ProjectFilesIn(lab);
        if (c.readOnlyFolder)
            chmod(QFile::encodeName(lab).constData(), 0555);

        testing::internal::CaptureStderr();
        Operator op(c.steps, c.raised);
        {
            const WithoutFileOverride asAnyone;
            if (c.byExit)
                w.MenuFileClick(w.miFile07);
            else
                op.SignalNow();
            EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        }
        const QString told = QString::fromStdString(testing::internal::GetCapturedStderr());
        chmod(QFile::encodeName(lab).constData(), 0755);

        EXPECT_FALSE(op.outlived) << screen.shown.join(" | ").toStdString();
        EXPECT_EQ(static_cast<size_t>(op.seen), c.steps.size()) << screen.shown.join(" | ").toStdString();
        EXPECT_EQ(State().Closing, 1);
        // The settings file as it stood, with the opened project as the last one.
        QByteArray settingsAfter = settingsBefore;
        if (c.holds == Holds::OpenedAndEdited)
            settingsAfter.replace(Cp1251(("PrjLast=" + docs + "/noname.prj").toStdString()).c_str(),
                                  Cp1251(("PrjLast=" + project).toStdString()).c_str());
        EXPECT_EQ(FileBytes(SettingsFile()), settingsAfter);
        EXPECT_EQ(FileBytes(project), projectBefore);

        QStringList added = ProjectFilesIn(docs), addedBeside = ProjectFilesIn(lab);
        for (const QString& f : docsBefore)
            added.removeAll(f);
        for (const QString& f : labBefore)
            addedBeside.removeAll(f);
        if (c.kept == Kept::InDocuments) {
            EXPECT_EQ(addedBeside, QStringList{});
        }
        if (c.kept == Kept::BesideProject) {
            EXPECT_EQ(added, QStringList{});
            added = addedBeside;
        }
        if (c.kept == Kept::Nothing) {
            EXPECT_EQ(added, QStringList{});
            EXPECT_EQ(addedBeside, QStringList{});
            EXPECT_FALSE(told.contains(".prj")) << told.toStdString();
        } else {
            EXPECT_EQ(added.size(), 1) << told.toStdString();
            if (added.size() == 1) {
                EXPECT_TRUE(told.contains(added[0])) << told.toStdString();
                const auto [points, name] = ReadBack(added[0]);
                EXPECT_EQ(points, c.holds == Holds::Run ? 0u : 1u);
                EXPECT_EQ(name, c.holds == Holds::OpenedAndEdited ? U("Петров") : QString());
            }
        }
        main.reset();
        QDir(docs).removeRecursively();
        QDir().mkpath(docs);
    }
}

// What a new project holds as the start created it is nothing to keep; whatever the
// operator entered or recorded, and what an opened file holds beyond the project,
// is kept whole.
TEST_F(SignalTest, KeptWhenItHoldsMoreThanANewProject)
{
    const struct {
        const char* name;
        std::function<void(TfrmMain&)> edit;
        bool kept;
    } cases[] = {
        {"nothing", [](TfrmMain&) {}, false},
        {"another page shown", [](TfrmMain& w) { w.pcMain->setCurrentIndex(1); }, false},
        {"a settings-page field",
         [](TfrmMain& w) { w.frmSettings->edSet02->setText(U("ООО «Термоприбор»")); }, true},
        {"a channel of the table",
         [this](TfrmMain&) { SetChannel(2, U("|1|ТСП|002|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|")); }, true},
        {"a measurement parameter", [](TfrmMain& w) { w.seIzm2->setValue(5); }, true},
        {"a reference thermometer ticked", [this](TfrmMain& w) { Tick(w.clbTerm, 0); }, true},
        {"a recorded point", [this](TfrmMain& w) { RecordPoint(w); }, true},
        {"an opened file's lines of no project",
         [this](TfrmMain& w) {
             WriteCp1251(docs + U("/свой.prj"), "[Mine]\nkey=1\n[Common]\nFIO=\n");
             w.CloseProject();
             LoadProject(State(), w, docs + U("/свой.prj"));
             w.SetProjectModified();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmMain& w = StartOnScreen();
        c.edit(w);
        ASSERT_EQ(State().PrjState, 0);
        const QStringList before = ProjectFilesIn(docs);
        testing::internal::CaptureStderr();
        ::raise(SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        const QString told = QString::fromStdString(testing::internal::GetCapturedStderr());
        QStringList added = ProjectFilesIn(docs);
        for (const QString& f : before)
            added.removeAll(f);
        EXPECT_EQ(added.size(), c.kept ? 1 : 0) << told.toStdString();
        if (c.kept && added.size() == 1) {
            EXPECT_TRUE(told.contains(added[0])) << told.toStdString();
            if (QString(c.name) == "a recorded point") {
                // For a look: the file and what the program said.
                QFile::remove(ArtifactPath("project-kept-at-signal.prj"));
                QFile::copy(added[0], ArtifactPath("project-kept-at-signal.prj"));
                QFile note(ArtifactPath("project-kept-at-signal.txt"));
                if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    note.write(told.toUtf8());
            }
        }
        main.reset();
        QDir(docs).removeRecursively();
        QDir().mkpath(docs);
    }
}

// An opened or saved project, on a signal, is written to a copy only when its file
// no longer holds what a save would write (the page shown aside): a page shown, or an
// edit taken back, leaves nothing to keep, while the question at the close still
// asks about it. A file that another program changed or removed since holds the
// window's project no more: it is kept.
TEST_F(SignalTest, AnOpenedProjectIsKeptOnlyWhenItsFileNoLongerHoldsIt)
{
    const auto otherPage = [](TfrmMain& w, const QString&) {
        w.pcMain->setCurrentIndex(w.pcMain->currentIndex() == 0 ? 1 : 0);
    };
    const struct {
        const char* name;
        bool reopened;  // opened from its file after the save (else as the save left it)
        std::function<void(TfrmMain&, const QString& project)> before;  // done to the file before it is opened
        std::function<void(TfrmMain&, const QString& project)> after;
        bool kept;
    } cases[] = {
        {"opened, another page shown", true, {}, otherPage, false},
        {"saved, another page shown", false, {}, otherPage, false},
        {"opened, the operator's name typed", true, {},
         [this](TfrmMain& w, const QString&) { TypeName(w, U("Петров")); }, true},
        {"opened, a name typed and taken back, another page shown", true, {},
         [&](TfrmMain& w, const QString& project) {
             TypeName(w, U("Петров"));
             w.frmSettings->edSet01->clear();
             otherPage(w, project);
         },
         false},
        {"opened from a file in UTF-8 with LF line ends, another page shown", true,
         [](TfrmMain&, const QString& project) {
             QByteArray text = QByteArray::fromStdString(Cp1251ToUtf8(FileBytes(project).toStdString()));
             WriteBytes(project, text.replace("\r\n", "\n"));
         },
         otherPage, false},
        {"opened, another page shown, the file changed by another program since", true, {},
         [&](TfrmMain& w, const QString& project) {
             otherPage(w, project);
             QByteArray other = FileBytes(project);
             WriteBytes(project, other.replace("[Common]", "[Common]\r\nOther=1"));
         },
         true},
        {"opened, another page shown, the file removed since", true, {},
         [&](TfrmMain& w, const QString& project) {
             otherPage(w, project);
             QFile::remove(project);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lab = docs + U("/лаборатория");
        const QString project = lab + U("/партия 12.prj");
        QDir().mkpath(lab);
        TfrmMain& w = StartOnScreen();
        RecordPoint(w);
        ASSERT_TRUE(SaveProject(State(), w, project, docs));
        if (c.before)
            c.before(w, project);
        if (c.reopened) {
            w.CloseProject();
            LoadProject(State(), w, project);
        }
        ASSERT_EQ(State().PointList.size(), 1u);
        c.after(w, project);
        EXPECT_EQ(State().PrjState, 0) << "the close asks whether to save it";
        const QByteArray projectBefore = FileBytes(project);
        const QStringList before = ProjectFilesIn(lab) + ProjectFilesIn(docs);
        testing::internal::CaptureStderr();
        ::raise(SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        const QString told = QString::fromStdString(testing::internal::GetCapturedStderr());
        main.reset();
        EXPECT_EQ(FileBytes(project), projectBefore);
        QStringList added = ProjectFilesIn(lab) + ProjectFilesIn(docs);
        for (const QString& f : before)
            added.removeAll(f);
        EXPECT_EQ(added.size(), c.kept ? 1 : 0) << told.toStdString();
        if (c.kept && added.size() == 1) {
            EXPECT_TRUE(added[0].startsWith(lab + "/")) << added[0].toStdString();
            EXPECT_TRUE(told.contains(added[0])) << told.toStdString();
            EXPECT_TRUE(IniFile(added[0].toStdString()).ValueExists(ResultsSection, "Point1"));
        } else if (!c.kept) {
            EXPECT_FALSE(told.contains(".prj")) << told.toStdString();
        }
        QDir(docs).removeRecursively();
        QDir().mkpath(docs);
    }
}

// The matched-pair protocol's parameter dialog, edited and open over the window: the
// signal closes it without its question, and the settings file keeps its parameters.
TEST_F(SignalTest, ChangedProtocolParametersAskNothing)
{
    TfrmMain& w = StartOnScreen();
    const QByteArray settingsBefore = FileBytes(SettingsFile());
    auto* dialog = new TfrmKTPR(State(), &w);
    Operator op({}, {SIGTERM});
    // An edit once the dialog is up (it reads its parameters as it opens), then the signal.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog->isVisible())
            return;
        poll.stop();
        dialog->ParamsChanged = true;
        op.SignalNow();
    });
    poll.start(10);
    testing::internal::CaptureStderr();
    dialog->exec();
    EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
    const QString told = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(op.outlived) << screen.shown.join(" | ").toStdString();
    EXPECT_EQ(screen.shown, QStringList{});
    EXPECT_EQ(FileBytes(SettingsFile()), settingsBefore);
    EXPECT_TRUE(told.contains(U("КТПР"))) << told.toStdString();
}

// A question that no close raises (the operator's own command) ends on the signal
// too, as its No (a question's No is its close button): nothing it asks about is
// done, and the program ends.
TEST_F(SignalTest, AnyQuestionUpEndsAsNo)
{
    const struct {
        const char* name;
        std::function<void(TfrmMain&)> ask;
    } cases[] = {
        {"Очистить таблицу настройки каналов?", [](TfrmMain& w) { w.btnChanClearClick(); }},
        {"Удалить выбранную запись?",
         [](TfrmMain& w) {
             w.lbIzm1->setCurrentRow(0);
             w.pmIzmClick(w.pmIzmDelete);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& file : ProjectFilesIn(docs))
            QFile::remove(file);
        TfrmMain& w = StartOnScreen();
        RecordPoint(w);
        screen.shown.clear();
        Operator op({SignalComes}, {SIGTERM});
        testing::internal::CaptureStderr();
        c.ask(w);
        EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(op.outlived);
        EXPECT_EQ(screen.shown, QStringList{U(c.name)});
        main.reset();
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
        // What the window held went to a new file, as it stood before the question.
        const QStringList kept = ProjectFilesIn(docs);
        ASSERT_EQ(kept.size(), 1) << kept.join(" ").toStdString();
        EXPECT_NE(IniFile(kept[0].toStdString()).ReadString(ProjectChannelsSection, "Chan1", "").find("ТСП"),
                  std::string::npos);
        EXPECT_EQ(ReadBack(kept[0]).first, 1u);
    }
}

// A session's end sends SIGTERM and SIGHUP at once, a terminal adds SIGINT: whatever
// mix comes, in whatever order, sent from another thread while the window closes,
// the program ends once and writes one copy. Every order of the three, then seeded
// mixes with repeats.
TEST_F(SignalTest, AnyMixOfSignalsWritesOneCopy)
{
    std::vector<std::vector<int>> mixes;
    std::vector<int> order{SIGHUP, SIGINT, SIGTERM};
    std::sort(order.begin(), order.end());
    do
        mixes.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    std::mt19937 random(20260105);
    for (int i = 0; i < 6; ++i) {
        std::vector<int> mix(std::uniform_int_distribution<size_t>(2, 8)(random));
        for (int& signal : mix)
            signal = order[std::uniform_int_distribution<size_t>(0, order.size() - 1)(random)];
        mixes.push_back(mix);
    }
    for (const std::vector<int>& mix : mixes) {
        std::string name;
        for (const int signal : mix)
            name += std::string(sigabbrev_np(signal)) + " ";
        SCOPED_TRACE(name);
        TfrmMain& w = StartOnScreen();
        RecordPoint(w);
        const QStringList before = ProjectFilesIn(docs);
        testing::internal::CaptureStderr();
        // raise() runs the handler before it returns: every signal is in once joined.
        std::thread sender([&mix] {
            for (const int signal : mix)
                ::raise(signal);
        });
        EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        sender.join();
        // What came after the close is read by this window, not by the next one.
        QCoreApplication::processEvents();
        const QString told = QString::fromStdString(testing::internal::GetCapturedStderr());
        main.reset();
        QStringList added = ProjectFilesIn(docs);
        for (const QString& f : before)
            added.removeAll(f);
        ASSERT_EQ(added.size(), 1) << told.toStdString();
        EXPECT_EQ(told.count(U("несохраненный проект записан в новый файл")), 1) << told.toStdString();
        EXPECT_TRUE(told.contains(added[0])) << told.toStdString();
        EXPECT_TRUE(IniFile(added[0].toStdString()).ValueExists(ResultsSection, "Point1"));
        QFile::remove(added[0]);
    }
}

// A program started with SIGHUP ignored (nohup, a background job) keeps it ignored,
// as such programs conventionally do; SIGTERM still ends it and keeps the work.
TEST_F(SignalTest, ASignalIgnoredAtTheStartStaysIgnored)
{
    std::signal(SIGHUP, SIG_IGN);
    TfrmMain& w = StartOnScreen();
    RecordPoint(w);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::raise(SIGHUP);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    testing::internal::CaptureStderr();
    ::raise(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
    testing::internal::GetCapturedStderr();
    main.reset();
    EXPECT_EQ(ProjectFilesIn(docs).size(), 1);
}

// Every kind of dialog the program shows ends on a signal as its close button ends
// it, so the window follows and the program never waits for an operator who is
// gone: the window's own dialogs, the file chooser, the colour chooser, the
// self-calibration and ADC dialogs of the library, and a question with buttons of its
// own over the ADC dialog. For each, the signal comes while the innermost one is up.
TEST_F(SignalTest, EveryKindOfDialogEndsOnASignal)
{
    const struct {
        const char* name;
        std::function<void(TfrmMain&)> open;          // shows the dialog and waits for it
        std::function<void(QWidget* dialog)> inside;  // opens the next one over it
    } cases[] = {
        {"Настройка", [](TfrmMain& w) { w.MenuFileClick(w.miFile06); }, {}},
        {"О программе", [](TfrmMain& w) { w.MenuHelpClick(w.miHelp02); }, {}},
        {"Открыть проект",
         [](TfrmMain& w) {
             w.CloseProject();
             w.MenuFileClick(w.miFile02);
         },
         {}},
        {"the colour of a graph channel",
         [](TfrmMain& w) { w.frmGrafik->ChanPopupClick(0, Qt::ControlModifier); }, {}},
        {"self-calibration of the reference resistors", [](TfrmMain& w) { w.MenuCalibClick(w.miCalibItems[0]); },
         {}},
        {"the ADC configuration", [](TfrmMain& w) { w.ADCMenuClick(w.miADCItems[0]); }, {}},
        {"Сбросить текущую конфигурацию АЦП? over the ADC configuration",
         [](TfrmMain& w) { w.ADCMenuClick(w.miADCItems[0]); },
         [](QWidget* dialog) {
             for (QAction* action : dialog->findChildren<QAction*>())
                 if (action->text() == U("Очистить")) {
                     action->trigger();
                     return;
                 }
             ADD_FAILURE() << "no Очистить";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmMain& w = StartOnScreen();
        const int depth = c.inside ? 2 : 1;
        std::vector<QPointer<QWidget>> seen;
        QElapsedTimer since;
        bool outlived = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            const bool up = modal != nullptr && modal->isVisible();
            if (since.isValid()) {
                // Still up 10 s after the signals: ended here, so that a failing case ends.
                if (up && since.elapsed() > 10000) {
                    outlived = true;
                    if (auto* dialog = qobject_cast<QDialog*>(modal))
                        dialog->reject();
                }
                return;
            }
            if (!up || std::find(seen.begin(), seen.end(), modal) != seen.end())
                return;
            seen.push_back(modal);
            if (static_cast<int>(seen.size()) < depth) {
                QTimer::singleShot(0, modal, [&c, modal] { c.inside(modal); });
            } else {
                since.start();
                ::raise(SIGTERM);
                ::raise(SIGHUP);
            }
        });
        poll.start(10);
        testing::internal::CaptureStderr();
        c.open(w);
        EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        poll.stop();
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(outlived);
        EXPECT_EQ(static_cast<int>(seen.size()), depth);
        EXPECT_EQ(State().Closing, 1);
        main.reset();
        QDir(docs).removeRecursively();
        QDir().mkpath(docs);
    }
}

// Two programs on one documents folder, both ended in the same second: two files,
// each with what its window held.
TEST_F(SignalTest, TwoEndsInOneSecondKeepBoth)
{
    for (const char* name : {"Первый", "Второй"}) {
        TfrmMain& w = StartOnScreen();
        RecordPoint(w);
        TypeName(w, U(name));
        Operator op({}, {SIGTERM});
        op.SignalNow();
        ASSERT_TRUE(WaitUntil([&] { return w.isHidden(); }, 15000));
        main.reset();
    }
    const QStringList files = ProjectFilesIn(docs);
    ASSERT_EQ(files.size(), 2);
    std::map<QString, QString> names;  // the file's number in its second: whose name it holds
    for (const QString& file : files) {
        const auto [points, name] = ReadBack(file);
        EXPECT_EQ(points, 1u) << file.toStdString();
        names[file.contains(" (2).prj") ? "2" : "1"] = name;
    }
    EXPECT_EQ(names, (std::map<QString, QString>{{"1", U("Первый")}, {"2", U("Второй")}}));
}

}  // namespace
}  // namespace kord4::test

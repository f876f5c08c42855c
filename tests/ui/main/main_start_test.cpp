// The start of the program on real settings files: the options of section
// "Program", the splash bar's steps, the access switch of the command line, the
// window's picture, a settings file that cannot be read.
#include <QMessageBox>
#include <QProgressBar>
#include <cstring>
#include <functional>
#include <sys/stat.h>

#include "faccess_u.h"
#include "file_rights.h"
#include "fstart.h"
#include "func_term_u.h"
#include "instrument_sim.h"
#include "main_fixture.h"
#include "not_a_file.h"
#include "qx_com.h"
#include "wait_until.h"

namespace kord4::test {
namespace {

// A point text: every channel "-" without results.
QString EmptyPoint(const QString& reference)
{
    QString t = "|" + reference + "|-1|";
    for (int n = 0; n < ChanCount; ++n)
        t += "0;0;0;9999;9999;9999;9999|";
    return t + "-1|0|9999|9999|";
}

class StartTest : public MainTest {
protected:
    StartTest()
    {
        simulator.SetParameter(17, 0, 230417);
        setenv(QX_ExtraPortsVariable, simulator.PortName().c_str(), 1);
        L = docs + U("/назначенный.prj");
        M = docs + U("/последний.prj");
        // L has two points, M one; both talk to the simulator.
        const QString common = "[Common]\nActivePage=3\nCOMPort=" +
                               QString::fromStdString(simulator.PortName()) + "\nBaudRate=9600\n";
        WriteCp1251(L, common + "[Measure Results]\nPoint1=" + EmptyPoint("10") +
                           "\nPoint2=" + EmptyPoint("20") + "\n");
        WriteCp1251(M, common + "[Measure Results]\nPoint1=" + EmptyPoint("30") + "\n");
    }
    ~StartTest() override
    {
        main.reset();  // waits for an initialisation still running
        unsetenv(QX_ExtraPortsVariable);
    }

    QString L, M;
    sim::InstrumentSimulator simulator;
};

TEST_F(StartTest, ProgramOptions)
{
    struct Case {
        const char* what;
        const char* program;  // the lines of section "Program"; nullptr: no settings file
        int state;
        const char* file;  // "noname", "L", "M" or ""
        int points;
        bool initialised;
        bool largeValues;
    };
    const Case cases[] = {
        {"no settings file", nullptr, 0, "noname", 0, false, false},
        {"no new project", "AutoNew=0", 2, "", 0, false, false},
        {"named project missing", "AutoLoad=1\nPrjLoad=/nowhere/x.prj\nAutoNew=1", 0, "noname", 0, false, false},
        {"named project", "AutoLoad=1\nPrjLoad=L", 1, "L", 2, false, false},
        {"named project not asked for", "AutoLoad=0\nPrjLoad=L\nAutoNew=0", 2, "", 0, false, false},
        {"last project", "AutoLoadLast=1\nPrjLast=M", 1, "M", 1, false, false},
        {"both: the last replaces the named", "AutoLoad=1\nPrjLoad=L\nAutoLoadLast=1\nPrjLast=M", 1, "M", 1, false, false},
        {"reading without a project", "AutoNew=0\nAutoRead=1", 2, "", 0, false, false},
        {"reading with a project", "AutoLoad=1\nPrjLoad=L\nAutoRead=1", 0, "L", 2, true, false},
        {"large values", "ComplFunc=1", 0, "noname", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(SettingsFile());
        if (c.program != nullptr) {
            QString program = QString::fromUtf8(c.program);
            program.replace("PrjLoad=L", "PrjLoad=" + L).replace("PrjLast=M", "PrjLast=" + M);
            WriteSettings("[Program]\n" + program + "\n");
        }
        TfrmMain& w = Start();
        if (c.initialised) {
            ASSERT_TRUE(w.frmSettings->InitializeThread != nullptr);
            const QDeadlineTimer deadline(20000);
            while ((w.frmSettings->ServicesRunning() || State().instrument.ExchangeOn() != 0) && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_EQ(w.frmSettings->edSet11->text(), "Ok");
            EXPECT_EQ(w.frmSettings->edSet15->text(), "230417");
            EXPECT_EQ(State().DeviceInitialized.load(), 1);
            EXPECT_EQ(w.spMessage->text(), U("Инициализация успешно завершена"));
        } else {
            EXPECT_EQ(w.frmSettings->InitializeThread, nullptr);
        }
        const std::map<std::string, QString> files = {
            {"", ""}, {"noname", docs + "/noname.prj"}, {"L", L}, {"M", M}};
        EXPECT_EQ(State().PrjFileName, files.at(c.file));
        EXPECT_EQ(State().PrjState, c.state);
        // The point holders in step: no point of a project opened before stays.
        EXPECT_EQ(static_cast<int>(State().PointList.size()), c.points);
        EXPECT_EQ(w.clbRez->count(), c.points);
        EXPECT_EQ(w.lbIzm1->count(), c.points + 1);
        EXPECT_EQ(State().ComplFunc, c.largeValues);
        int windows = 0;
        for (const auto& ch : State().ChanList)
            windows += ch->largeValues != nullptr;
        EXPECT_EQ(windows, c.largeValues ? ChanCount : 0);
        EXPECT_EQ(!w.chbxIzmInvert->isHidden(), c.largeValues);
        main.reset();
    }
}

TEST_F(StartTest, SplashMovesOnInOrder)
{
    TfrmMain& w = Start();
    w.CreateDialogs([this](int p) { progress.push_back(p); });
    const std::vector<int> expected = {7, 15, 20, 25, 30, 40, 45, 55, 65, 75, 80, 85, 90, 95, 100};
    EXPECT_EQ(progress, expected);

    TfrmStart splash;
    EXPECT_EQ(splash.size(), QSize(342, 103));
    EXPECT_EQ(splash.windowTitle(), U("КЛВ"));
    EXPECT_EQ(splash.PB->value(), 0);
    EXPECT_FALSE(splash.PB->isTextVisible());
    splash.SetProgress(40);
    EXPECT_EQ(splash.PB->value(), 40);
}

TEST_F(StartTest, AccessSwitchOfTheCommandLine)
{
    struct Case {
        QStringList arguments;
        bool wordsStored;
        int level;
        bool menu;
        const char* shown;
    };
    const Case cases[] = {
        {{"-kiwi"}, true, 0, true, "полный"},
        {{"-garnet"}, true, 1, true, "ограниченный"},
        {{"-yak"}, true, 2, true, "минимальный"},
        {{"-lantern4"}, true, 3, true, "специальный"},
        {{"-KIWI"}, true, 2, false, "отсутствует"},
        {{"-kiwi", "x"}, true, 2, false, "отсутствует"},
        {{"kiwi"}, true, 2, false, "отсутствует"},
        {{"-fern"}, true, 2, false, "отсутствует"},
        {{}, true, 2, false, "отсутствует"},
        {{"-kiwi"}, false, 2, false, "отсутствует"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(" ").toStdString() + (c.wordsStored ? "" : " (no words stored)"));
        QString settings = "[Program]\nAutoNew=1\n";
        if (c.wordsStored)
            settings += "[Access]\nLevel0=" + AccessWordDigest("kiwi") + "\nLevel1=" +
                        AccessWordDigest("garnet") + "\nLevel2=" + AccessWordDigest("yak") +
                        "\nLevel3=" + AccessWordDigest("lantern4") + "\nHide=" + AccessWordDigest("fern") + "\n";
        WriteSettings(settings);
        TfrmMain& w = Start(c.arguments);
        EXPECT_EQ(State().AccessLevel, c.level);
        EXPECT_EQ(w.AdcMenuVisible(), c.menu);
        EXPECT_EQ(w.miADC->menuAction()->isVisible(), c.menu);
        EXPECT_EQ(w.frmSettings->edSet13->text(), U(c.shown));
        // The ADC controls of the other pages go with the menu.
        EXPECT_EQ(!w.frmSettings->seTempCorrect->isHidden(), c.menu);
        EXPECT_EQ(!w.frmSettings->lblTempCorrect->isHidden(), c.menu);
        EXPECT_EQ(!w.frmTermometr->btnACP->isHidden(), c.menu);
        EXPECT_EQ(!w.frmTermometr->ChBx01->isHidden(), c.menu);
        main.reset();
    }
}

TEST_F(StartTest, WindowAtStart)
{
    CopyInstallationSettings();
    QLocale::setDefault(QLocale(QLocale::German));
    TfrmMain& w = Start();
    // "." whatever the desktop's locale said before.
    EXPECT_EQ(QLocale().decimalPoint(), ".");
    EXPECT_EQ(w.seIzm1->text(), "0.010");
    EXPECT_EQ(w.size(), QSize(800, 534));
    EXPECT_EQ(w.minimumSize(), QSize(780, 534));
    EXPECT_EQ(Caption(), U("КЛВ (версия 4.22) - noname.prj"));
    EXPECT_EQ(State().Closing, 0);
    EXPECT_EQ(w.tbtnClose->toolTip(), U("Закрыть проект (Ctrl+С)"));
    EXPECT_EQ(w.miFile05->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(w.clbTerm->count(), 3);
    EXPECT_EQ(w.clbCalibr->count(), 8);
    EXPECT_EQ(State().CurTerm, 0);
    EXPECT_EQ(State().CurCalibr, 0);
    EXPECT_EQ(w.frmTermometr->ed01->text(), U("Эталон ПТС-10 №123"));
    EXPECT_NE(State().Device, nullptr);
    for (AdcCfgHandle h : State().AdcCfg)
        EXPECT_NE(h, nullptr);
    EXPECT_EQ(w.asgKORD->text(2, 2), U("± (5 * 10^(-4) * |U| + 2) мкВ"));
    EXPECT_TRUE(w.frmRezults->isHidden());
    EXPECT_FALSE(w.btnRezProtocol->isEnabled());
    EXPECT_FALSE(w.chbxRezKTPR->isEnabled());
    EXPECT_EQ(w.lbIzm1->currentRow(), 0);
    const QStringList tabs = {U("Настройки"), U("Эт. терм-ры"), U("Калибраторы"), U("Каналы"),
                              U("Измерение"), U("Результаты"), U("График")};
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(w.pcMain->tabText(i), tabs[i]);

    clock.Set(QDateTime(QDate(2026, 1, 15), QTime(9, 5, 7)));
    w.ShowClock();
    EXPECT_EQ(w.csClock->text(), "9:05:07");

    w.ShowMessage(U("Создан новый проект - noname.prj"));
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(ArtifactPath("main-window.png")));
    // The pages with controls of the window's own, for a look.
    for (int page : {2, 4, 5}) {
        w.ShowPage(page);
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(ArtifactPath(QString("main-window-page%1.png").arg(page))));
    }
}

// A settings file that exists but cannot be read is told at the start, in the message
// pane and in a warning over the window once it is up, with the file, the reason and
// the empty lists it leaves; the close then goes as ever: it asks, and never replaces
// the file. A file that reads tells nothing of the kind. The start's messages go to
// <build>/artifacts/unreadable-settings.txt.
TEST_F(MainTest, ASettingsFileThatCannotBeReadIsToldAtTheStart)
{
    const std::string file = QFile::encodeName(SettingsFile()).toStdString();
    const QByteArray installation = FileBytes(QStringLiteral(KORD4_TEST_DATA_DIR) + "/settings/kord4.ini");
    const struct Case {
        const char* name;
        std::function<bool()> make;
        std::function<bool()> stands;
        const char* reason;  // nullptr: the file reads
    } cases[] = {
        {"a folder in its place", [&] { return QDir().mkpath(SettingsFile()); },
         [&] { return QFileInfo(SettingsFile()).isDir(); }, "это папка, а не файл"},
        {"no read permission",
         [&] {
             CopyInstallationSettings();
             return ::chmod(file.c_str(), 0200) == 0;
         },
         [&] { return FileBytes(SettingsFile()) == installation; }, "нет прав на чтение"},
        {"a named pipe", [&] { return MakePipe(file); }, [&] { return IsPipe(file); }, "это не обычный файл"},
        {"a file that reads", [&] { return CopyInstallationSettings(), true; }, [] { return true; }, nullptr},
    };
    QFile told(ArtifactPath("unreadable-settings.txt"));
    ASSERT_TRUE(told.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(SettingsFile()).removeRecursively();
        QFile::remove(SettingsFile());
        ASSERT_TRUE(c.make()) << std::strerror(errno);
        prompts.messages.clear();
        prompts.questions.clear();
        PipeWatchdog watchdog({file});
        {
            // Root reads any file: the start and the close run as any user would.
            const WithoutFileOverride asAnyone;
            TfrmMain& w = Start();
            const QString pane = w.spMessage->text();
            w.show();
            if (c.reason == nullptr) {
                QApplication::processEvents();
                QApplication::processEvents();
                EXPECT_TRUE(prompts.messages.empty());
                EXPECT_FALSE(pane.contains(U("Файл настроек не прочитан"))) << pane.toStdString();
                EXPECT_GT(w.clbTerm->count(), 0);
                main.reset();
                continue;
            }
            ASSERT_TRUE(WaitUntil([&] { return !prompts.messages.empty(); }));
            ASSERT_EQ(prompts.messages.size(), 1u);
            const QString reason = U(c.reason);
            EXPECT_TRUE(pane.endsWith(U("Файл настроек не прочитан, список термометров пуст, калибраторы только встроенные - ") +
                                      SettingsFile() + ": " + reason))
                << pane.toStdString();
            const ScriptedPrompts::Shown& box = prompts.messages[0];
            EXPECT_EQ(box.caption, U(ApplicationTitle));
            EXPECT_EQ(prompts.lastIcon, QMessageBox::Warning);
            EXPECT_TRUE(box.text.contains(U("список эталонных термометров пуст, в списке калибраторов только встроенные"))) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(U("Файл: ") + SettingsFile() + "\n" + U("Причина: ") + reason))
                << box.text.toStdString();
            EXPECT_EQ(w.clbTerm->count(), 0);
            EXPECT_EQ(w.clbCalibr->count(), BuiltInCalibratorCount);
            told.write((QString::fromUtf8(c.name) + "\n  " + pane + "\n  " + QString(box.text).replace('\n', " / ") +
                        "\n")
                           .toUtf8());

            // The close as before: the new project is let go, the settings file that
            // could not be read is not written, and the operator closes without it.
            prompts.answers = {QMessageBox::No, QMessageBox::Yes};
            w.MenuFileClick(w.miFile07);
            EXPECT_TRUE(WaitUntil([&] { return w.isHidden(); }));
            ASSERT_EQ(prompts.questions.size(), 2u);
            EXPECT_TRUE(prompts.questions[1].text.startsWith(U("Не удалось записать файл настроек")))
                << prompts.questions[1].text.toStdString();
            main.reset();
        }
        watchdog.Stop();
        EXPECT_FALSE(watchdog.Released()) << "waited on the named pipe";
        EXPECT_TRUE(c.stands()) << "replaced";
        ::chmod(file.c_str(), 0644);
    }
}

}  // namespace
}  // namespace kord4::test

// Where a protocol is kept and what the operator hears when it is, or is not, opened:
// the desktop's own opener (xdg-mime asked for the program of .xlsx files, xdg-open
// run with the file) played by small scripts on the PATH, a project folder that can
// or cannot be written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fake_desktop.h"
#include "file_rights.h"
#include "protocol_fixture.h"
#include "reason.h"
#include "wait_until.h"

namespace kord4::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Pt100's nominal resistance at t.
long double Pt100(long double t) { return 100 * (1 + 3.9083E-3L * t - 5.775E-7L * t * t); }

// Two points of one Pt100 at 0 and 100 °C, the project in the fixture's folder.
void TwoPoints(ProtocolStandIns& m)
{
    for (int k = 0; k < 2; ++k) {
        TPointRez& p = m.AddPoint(100.0L * k, 100.0L * k, -1, -1);
        SensorAt a;
        a.kind = 3;
        a.name = U("ТСП");
        a.serial = "S-1";
        a.nsh = 15;
        a.cls = 1;
        a.tMin = "-50";
        a.tMax = "200";
        a.value = Pt100(100.0L * k);
        ProtocolStandIns::Set(p, 1, a);
    }
}

// What xdg-mime does when asked for the program of .xlsx files.
enum class Query { Names, NamesNone, Absent, Fails, Hangs };
// What xdg-open does with the file.
enum class Open { Exits, Absent, Complains, Stays };

struct OpenerCase {
    const char* name;
    Query query;
    Open open;
    int openerExit;  // Open::Exits, Open::Complains: its exit status
    bool folderWritable;
    ProtocolOutcome outcome;
    workbook::Opening::Outcome answer;  // the desktop's answer, when the protocol was kept
    bool kept;         // the protocol lies in the project's folder
    const char* told;  // the message box starts so, "%1" the file or the folder; "" none
};

// The command hands the protocol to the desktop and returns; the desktop's answer
// is told when it comes, in the operator's words. The helpers' time is short only
// where a helper never answers by itself (a query that hangs, an xdg-open that
// stays), so that no case hangs on how fast the machine is.
TEST(ProtocolOpener, OutcomesTellTheOperatorWhereTheProtocolIs)
{
    const char* const NoProgram =
        "Протокол сохранён в файле %1, но не открыт: в системе нет программы для таблиц .xlsx (установите "
        "LibreOffice Calc)";
    const char* const OpenerFailed = "Протокол сохранён в файле %1, но не открыт: программа открытия файлов сообщила об ошибке";
    using O = workbook::Opening;
    const OpenerCase cases[] = {
        {"opened", Query::Names, Open::Exits, 0, true, ProtocolOutcome::Written, O::Opened, true, ""},
        {"no program for .xlsx", Query::NamesNone, Open::Exits, 0, true, ProtocolOutcome::Written, O::NoHandler, true,
         NoProgram},
        {"no xdg-mime to ask", Query::Absent, Open::Exits, 0, true, ProtocolOutcome::Written, O::NoHandler, true,
         NoProgram},
        {"xdg-mime fails at once", Query::Fails, Open::Exits, 0, true, ProtocolOutcome::Written, O::NoHandler, true,
         NoProgram},
        // Before, the window waited 10 s and then told that no program opens
        // spreadsheets.
        {"xdg-mime does not answer", Query::Hangs, Open::Exits, 0, true, ProtocolOutcome::Written, O::NoAnswer, true,
         "Протокол сохранён в файле %1, но не открыт: программа открытия файлов не ответила"},
        // The opener's own words go to standard error: before, "(xdg-open: no method
        // available for opening '…')", "(xdg-open: exit status 4)" and Qt's text of a
        // program that did not start followed the sentence.
        {"the opener fails", Query::Names, Open::Complains, 3, true, ProtocolOutcome::Written, O::Failed, true,
         OpenerFailed},
        {"the opener fails silently", Query::Names, Open::Exits, 4, true, ProtocolOutcome::Written, O::Failed, true,
         OpenerFailed},
        {"no opener to run", Query::Names, Open::Absent, 0, true, ProtocolOutcome::Written, O::Failed, true,
         OpenerFailed},
        // A desktop without an opener of its own: xdg-open runs the program in the
        // foreground, and it has the file.
        {"xdg-open runs the program", Query::Names, Open::Stays, 0, true, ProtocolOutcome::Written, O::Opened, true,
         ""},
        // Before, "протокол не сохранён в папке … (cannot write into the folder …:
        // Permission denied)", the system's words in the locale's language.
        {"folder not writable", Query::Names, Open::Exits, 0, false, ProtocolOutcome::Failed, O::Opened, false,
         "Ошибка! Протокол не сформирован: в папку %1 нельзя записать: нет прав на запись"},
    };
    for (const OpenerCase& oc : cases) {
        SCOPED_TRACE(oc.name);
        ProtocolStandIns m;
        QStringList pane;
        m.State().ShowMessage = [&pane](const QString& text) { pane << text; };
        // The desktop's answers as they leave the desktop's opener, on their way to
        // the command's own.
        std::vector<workbook::Opening> answers;
        const int queryMs = oc.query == Query::Hangs ? 300 : 120000;
        const int openMs = oc.open == Open::Stays ? 300 : 120000;
        m.excel.setOpener([desktop = workbook::Application::DesktopOpener(queryMs, openMs), &answers](
                              const QString& path, QObject* opening, workbook::Application::Answer answer) {
            desktop(path, opening, [&answers, answer](const workbook::Opening& o) {
                answers.push_back(o);
                answer(o);
            });
        });
        TwoPoints(m);

        FakeDesktop desktop;
        const QString asked = desktop.File("asked");
        switch (oc.query) {
        case Query::Names:
            desktop.Script("xdg-mime", "echo 'libreoffice-calc.desktop'\n");
            break;
        case Query::NamesNone:
            desktop.Script("xdg-mime", "echo ''\n");
            break;
        case Query::Fails:
            desktop.Script("xdg-mime", "exit 1\n");
            break;
        case Query::Hangs:
            desktop.Hanging("xdg-mime");
            break;
        case Query::Absent:
            break;
        }
        switch (oc.open) {
        case Open::Exits:
            desktop.Script("xdg-open", QStringLiteral("printf '%s' \"$1\" > '%1'\nexit %2\n").arg(asked).arg(oc.openerExit));
            break;
        case Open::Complains:
            desktop.Script("xdg-open",
                           QStringLiteral("printf '%s' \"$1\" > '%1'\necho \"xdg-open: no method available for opening "
                                          "'$1'\" >&2\nexit %2\n")
                               .arg(asked)
                               .arg(oc.openerExit));
            break;
        case Open::Stays:
            desktop.StaysRunning();
            break;
        case Open::Absent:
            break;
        }

        const QString folder = m.shown.filePath(U("проекты"));
        ASSERT_TRUE(QDir().mkpath(folder));
        m.State().PrjFileName = folder + U("/Партия 7.prj");
        const QString expected = folder + U("/Партия 7-resistance-20260312-140500.xlsx");

        ProtocolOutcome outcome;
        if (oc.folderWritable) {
            outcome = m.Record();
        } else {
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            WithoutFileOverride rights;
            outcome = m.Record();
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(outcome, oc.outcome);
        EXPECT_TRUE(m.State().rez.btnRezProtocol->isEnabled());
        if (oc.kept) {
            // The command has returned; the desktop answers later.
            EXPECT_TRUE(m.Told().isEmpty()) << m.Told().join("; ").toStdString();
            ASSERT_TRUE(WaitUntil([&] { return !answers.empty(); }));
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers.front().outcome, oc.answer);
        }

        EXPECT_EQ(QFileInfo::exists(expected), oc.kept);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  oc.kept ? QStringList{QFileInfo(expected).fileName()} : QStringList{});
        EXPECT_EQ(pane, oc.kept ? QStringList{U("Протокол сохранён в файле ") + expected} : QStringList{});
        if (*oc.told == '\0') {
            EXPECT_TRUE(m.Told().isEmpty()) << m.Told().join("; ").toStdString();
        } else {
            ASSERT_EQ(m.Told().size(), 1);
            const QString want = U(oc.told).arg(oc.kept ? expected : folder);
            EXPECT_TRUE(m.Told().front().startsWith(want))
                << m.Told().front().toStdString() << "\nwanted\n" << want.toStdString();
            // Russian words but for the file's name and the format and program the
            // operator is pointed to.
            QString words = m.Told().front();
            for (const QString& named : {expected, folder, QStringLiteral(".xlsx"), QStringLiteral("LibreOffice Calc")})
                words.remove(named);
            EXPECT_FALSE(HasLatinLetter(words.toStdString())) << m.Told().front().toStdString();
        }
        // The opener was handed the saved file itself.
        if (oc.kept && (oc.open == Open::Exits || oc.open == Open::Complains) && oc.query == Query::Names) {
            QFile f(asked);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(f.readAll()), expected);
        }
        if (oc.query == Query::Hangs) {
            // The silent query is ended with what it started, and reaped.
            EXPECT_TRUE(WaitUntil([&] { return StateOf(desktop.Pid("xdg-mime.pid")) == ProcessState::Gone; }));
            EXPECT_TRUE(WaitUntil([&] { return StateOf(desktop.Pid("child.pid")) != ProcessState::Running; }));
        }
        if (oc.open == Open::Stays) {
            // Left to run with the program, and reaped when that ends.
            const pid_t opener = desktop.Pid("xdg-open.pid");
            EXPECT_EQ(StateOf(opener), ProcessState::Running);
            desktop.Stop();
            EXPECT_TRUE(WaitUntil([&] { return desktop.OpenerEndedOnItsOwn(); }));
        }
    }
}

// Named after the project, the kind and the time, beside the project: a new project's
// protocols go to the documents folder where it lies; a second protocol within the
// same second is kept beside the first.
TEST(ProtocolOpener, ProtocolsLastBesideTheirProject)
{
    ProtocolStandIns m;
    TwoPoints(m);
    const QString docs = m.shown.filePath(U("Документы"));
    ASSERT_TRUE(QDir().mkpath(docs));
    const struct {
        QString project;
        QString file;
    } cases[] = {
        {docs + "/noname.prj", docs + "/noname-resistance-20260312-140500.xlsx"},
        {docs + "/noname.prj", docs + "/noname-resistance-20260312-140500-2.xlsx"},
        {m.shown.filePath("lab/e2e.prj"), m.shown.filePath("lab/e2e-resistance-20260312-140500.xlsx")},
    };
    QDir().mkpath(m.shown.filePath("lab"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        m.opened.clear();
        m.State().PrjFileName = c.project;
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        EXPECT_EQ(m.opened, QStringList{c.file});
        EXPECT_TRUE(QFileInfo::exists(c.file));
    }
}

}  // namespace
}  // namespace kord4::test

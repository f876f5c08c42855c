// The matched-pair dialog offscreen: its settings section read and written on a
// real settings file, the table and its pop-up menu, the roles, the buttons, the
// question on closing, the hand-over to the protocol writer, the help topic, and
// the whole road from "Протокол" on the results page through the dialog to the
// workbook. Picture: build/artifacts/ktpr-dialog.png.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <gtest/gtest.h>

#include "file_rights.h"
#include "fktpr_u.h"
#include "grid.h"
#include "help.h"
#include "inifile.h"
#include "ktpr_u.h"
#include "look_u.h"
#include "main_protocol.h"
#include "protocol_fixture.h"
#include "reason.h"

namespace kord4::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The dialog on the protocol stand-ins, with the pair's names handed over.
class Ktpr : public ProtocolStandIns {
public:
    Ktpr()
    {
        State().ktpr.PairNames = {U("ТСП-Х1"), U("ТСП-Х2"), "H-11", "K-12"};
        dialog = std::make_unique<TfrmKTPR>(State());
    }
    ~Ktpr() { dialog.reset(); }

    void WriteSection(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        IniFile ini(State().SettingsPath().toStdString());
        ini.WriteSectionValues(KtprSection, keys);
        ini.UpdateFile();
    }
    std::vector<std::pair<std::string, std::string>> Section()
    {
        return IniFile(State().SettingsPath().toStdString()).ReadSectionValues(KtprSection);
    }
    QString Cell(int row, int col) { return dialog->asgCalc->text(row, col); }
    int Rows() { return dialog->asgCalc->rowCount() - 1; }
    void Open()
    {
        dialog->show();
        QApplication::processEvents();
    }
    // Types into a table cell through its editor, as the operator does.
    void Type(int row, int col, const QString& text)
    {
        Grid* g = dialog->asgCalc;
        ASSERT_TRUE(g->openEditor(row, col)) << row << "," << col;
        auto* line = qobject_cast<QLineEdit*>(g->indexWidget(g->model()->index(row, col)));
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }
    void TypeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    AppState& S() { return State(); }

    std::unique_ptr<TfrmKTPR> dialog;
};

using Keys = std::vector<std::pair<std::string, std::string>>;

// ---- the settings section ------------------------------------------------------------

struct SectionCase {
    const char* name;
    Keys keys;
    bool coldHot;
    long double x0, x1, r;
    int formula;
    std::vector<long double> tx;
};

TEST(KtprDialog, SectionCases)
{
    const SectionCase cases[] = {
        {"no section: the defaults", {}, false, 0, 0, 0, 0, {}},
        {"Tx[3] missing: two rows whatever follows",
         {{"Formula", "1"}, {"Tx[1]", "20"}, {"dT[1]", "5"}, {"Deviation[1]", "0.1"}, {"Tx[2]", "40"},
          {"dT[2]", "6"}, {"Deviation[2]", "0.2"}, {"Tx[4]", "80"}, {"dT[4]", "8"}, {"Deviation[4]", "0.4"}},
         false, 0, 0, 0, 1, {20, 40}},
        {"Tx = 9999 ends the table",
         {{"Formula", "0"}, {"Tx[1]", "20"}, {"dT[1]", "5"}, {"Deviation[1]", "0.1"}, {"Tx[2]", "9999"},
          {"dT[2]", "6"}, {"Deviation[2]", "0.2"}},
         false, 0, 0, 0, 0, {20}},
        {"every key",
         {{"Cold&Hot", "1"}, {"X0", "0.1"}, {"X1", "0.0025"}, {"R", "0.35"}, {"Formula", "2"}, {"Tx[1]", "150"},
          {"dT[1]", "50"}, {"Deviation[1]", "0.1025"}},
         true, 0.1L, 0.0025L, 0.35L, 2, {150}},
        {"numbers that are not numbers take their defaults",
         {{"Cold&Hot", "yes"}, {"X0", "0,1,0"}, {"R", "abc"}, {"Formula", "x"}, {"Tx[1]", "1e"}},
         false, 0, 0, 0, 0, {}},
        {"a decimal comma, as a Russian hand writes it", {{"X0", "0,1"}}, false, 0.1L, 0, 0, 0, {}},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ktpr k;
        k.WriteSection(c.keys);
        k.Open();
        TfrmKTPR& d = *k.dialog;
        EXPECT_FALSE(d.ParamsChanged);
        EXPECT_EQ(d.ColdHot, c.coldHot);
        EXPECT_EQ(d.X0, c.x0);
        EXPECT_EQ(d.X1, c.x1);
        EXPECT_EQ(d.R, c.r);
        EXPECT_EQ(d.Formula, c.formula);
        EXPECT_EQ(d.Tx, c.tx);
        EXPECT_EQ(d.dT.size(), c.tx.size());
        // Shown: roles, numbers, the formula's button, the table.
        EXPECT_EQ(d.asgTerm->text(1, 2), U(c.coldHot ? "горячий" : "холодный"));
        EXPECT_EQ(d.asgTerm->text(2, 2), U(c.coldHot ? "холодный" : "горячий"));
        EXPECT_EQ(d.asgTerm->text(1, 0), U("ТСП-Х1"));
        EXPECT_EQ(d.asgTerm->text(2, 1), "K-12");
        EXPECT_EQ(d.edX0->text(), ShownNumber(c.x0));
        EXPECT_EQ(d.edR->text(), ShownNumber(c.r));
        QRadioButton* chosen[] = {d.rb03, d.rb01, d.rb02};
        EXPECT_TRUE(chosen[c.formula]->isChecked());
        EXPECT_EQ(d.btnCalc->isEnabled(), c.formula != 0);
        EXPECT_EQ(k.Rows(), std::max<int>(static_cast<int>(c.tx.size()), 1));
        if (c.tx.empty())
            EXPECT_TRUE(k.Cell(1, 0).isEmpty());
        else
            EXPECT_EQ(k.Cell(1, 0), QString::asprintf("%.5f", static_cast<double>(c.tx[0])));
        d.reject();
    }
}

// The section is the dialog's, but not every line in it: a comment or a key of no
// form of the dialog stays through a store, as the keep rule writes it, while a row
// deleted since takes its keys along, so that no old row comes back.
TEST(KtprDialog, AStoreKeepsTheLinesItDoesNotWrite)
{
    const struct {
        const char* name;
        std::vector<std::string> before;  // the section's lines
        std::vector<std::string> kept;    // lines that stand after the store
        std::vector<std::string> gone;    // keys no longer there
    } cases[] = {
        {"a comment", {";по данным поверки 2025 г.", "Formula=0"}, {";по данным поверки 2025 г."}, {}},
        {"a key of no form of the dialog", {"Note=by hand", "Formula=0"}, {"Note=by hand"}, {}},
        {"a second copy of a key it writes", {"X0=1", "x0=2"}, {}, {}},
        {"rows deleted since",
         {"Tx[1]=20", "dT[1]=5", "Deviation[1]=0.1", "Tx[2]=40", "DT[2]=6", "Deviation[2]=0.2"},
         {},
         {"Tx[2]", "dT[2]", "Deviation[2]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ktpr k;
        const std::string path = k.S().SettingsPath().toStdString();
        {
            IniFile ini(path);
            ini.WriteSectionLines(KtprSection, c.before);
            ini.UpdateFile();
        }
        KtprParams p;
        p.Formula = 0;
        p.Tx = {20};
        p.dT = {5};
        p.Deviation = {0.1L};
        SaveKtprParams(QString::fromStdString(path), p);

        const IniFile after(path);
        const std::vector<std::string> lines = after.SectionLines(KtprSection);
        for (const std::string& line : c.kept)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        for (const std::string& key : c.gone)
            EXPECT_FALSE(after.ValueExists(KtprSection, key)) << key;
        // Each key the store writes stands once.
        for (const char* key : {"Cold&Hot", "X0", "X1", "R", "Formula", "Tx[1]", "dT[1]", "Deviation[1]"}) {
            const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return SameNameIgnoringCase(IniFile::KeyOfLine(line), key);
            });
            EXPECT_EQ(count, 1) << key;
        }
        KtprParams back;
        ASSERT_TRUE(LoadKtprParams(QString::fromStdString(path), back));
        EXPECT_EQ(back.Tx, p.Tx);
    }
}

// "Протокол" with formula 1 recomputes the table and stores the section even when
// nothing was edited; the keys in their order, the index without leading zeros.
TEST(KtprDialog, ProtocolWithFormulaOneStoresTheSection)
{
    Ktpr k;
    k.WriteSection({{"Cold&Hot", "0"}, {"X0", "0.1"}, {"X1", "0.002"}, {"R", "0.25"}, {"Formula", "1"},
                    {"Tx[1]", "100"}, {"dT[1]", "10"}, {"Deviation[1]", "7"}});
    k.Open();
    QTest::mouseClick(k.dialog->btnOk, Qt::LeftButton);
    EXPECT_FALSE(k.dialog->isVisible());
    const Keys expected = {{"Cold&Hot", "0"}, {"X0", "0.1"}, {"X1", "0.002"}, {"R", "0.25"}, {"Formula", "1"},
                           {"Tx[1]", "100"}, {"dT[1]", "10"}, {"Deviation[1]", "0.12"}};
    EXPECT_EQ(k.Section(), expected);
    const KtprFields& f = k.S().ktpr;
    EXPECT_EQ(f.KtprAccepted, 1);
    EXPECT_FALSE(f.KtprColdHot);
    EXPECT_FALSE(f.KtprInPercent);  // formula 1 is in °C
    EXPECT_EQ(f.KtprX0, 0.1L);
    EXPECT_EQ(f.KtprR, 0.25L);
    ASSERT_EQ(f.KtprDeviation.size(), 1u);
    EXPECT_NEAR(static_cast<double>(f.KtprDeviation[0]), 0.12, 1e-12);
    EXPECT_TRUE(k.prompts.questions.empty());
}

// A settings file that cannot be written: the operator reads its name and a Russian
// reason, whatever the locale (before: "Параметры протокола КТПР не сохранены:
// cannot write …/kord4.ini (файл только для чтения)").
TEST(KtprDialog, ASectionNotStoredIsToldInRussian)
{
    const struct {
        const char* name;
        const char* locale;
        bool folderLocked;  // the settings folder may not be written; else the file is marked read-only
        const char* reason;
    } cases[] = {
        {"a read-only file", "C", false, "файл только для чтения"},
        {"a read-only file", "ru_RU.UTF-8", false, "файл только для чтения"},
        {"a folder that may not be written", "C", true, "нет прав на запись"},  // before: "запись запрещена (только для чтения)"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.locale);
        Ktpr k;
        k.WriteSection({{"Cold&Hot", "0"}, {"X0", "0.1"}, {"X1", "0.002"}, {"R", "0.25"}, {"Formula", "1"},
                        {"Tx[1]", "100"}, {"dT[1]", "10"}, {"Deviation[1]", "7"}});
        const QString file = k.S().SettingsPath();
        const QString folder = QFileInfo(file).path();
        if (c.folderLocked) {
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        k.Open();
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr);
        std::setlocale(LC_NUMERIC, "C");
        {
            const WithoutFileOverride asAnyone;
            QTest::mouseClick(k.dialog->btnOk, Qt::LeftButton);
        }
        std::setlocale(LC_ALL, saved.c_str());
        std::setlocale(LC_NUMERIC, "C");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

        ASSERT_EQ(k.prompts.messages.size(), 1u);
        QString text = k.prompts.messages[0].text;
        EXPECT_EQ(text, U("Параметры протокола КТПР не сохранены.\n\nФайл: ") + file + U("\nПричина: ") + U(c.reason));
        text.remove(file);
        EXPECT_FALSE(HasLatinLetter(text.toStdString())) << k.prompts.messages[0].text.toStdString();
    }
}

// Formula 2 at dT = 0 gives a permitted error of 0.
TEST(KtprDialog, FormulaTwoWithDtZero)
{
    Ktpr k;
    k.WriteSection({{"Formula", "2"}, {"X0", "1"}, {"X1", "0.5"}, {"Tx[1]", "100"}, {"dT[1]", "0"},
                    {"Deviation[1]", "3"}, {"Tx[2]", "100"}, {"dT[2]", "4"}, {"Deviation[2]", "3"}});
    k.Open();
    QTest::mouseClick(k.dialog->btnCalc, Qt::LeftButton);
    EXPECT_EQ(k.Cell(1, 2), "0.00000");
    EXPECT_EQ(k.Cell(2, 2), "0.75000");
    EXPECT_TRUE(k.dialog->ParamsChanged);
    EXPECT_EQ(CalcDeviation(2, 1, 0.5L, 0), 0);
    EXPECT_EQ(CalcDeviation(1, 1, 0.5L, 0), 1);
    EXPECT_EQ(CalcDeviation(0, 1, 0.5L, 4), 0);
    QTest::mouseClick(k.dialog->btnOk, Qt::LeftButton);
    EXPECT_TRUE(k.S().ktpr.KtprInPercent);
    EXPECT_EQ(k.S().ktpr.KtprDeviation, (std::vector<long double>{0, 0.75L}));
}

// Deleting the only row empties it; the table read back then has no entries.
TEST(KtprDialog, TheOnlyRowDeleted)
{
    Ktpr k;
    k.WriteSection({{"Formula", "0"}, {"Tx[1]", "20"}, {"dT[1]", "5"}, {"Deviation[1]", "0.1"}});
    k.Open();
    Grid* g = k.dialog->asgCalc;
    emit g->cellRightClick(1, 1, QPoint(10, 10));
    EXPECT_TRUE(k.dialog->N1->isVisible());
    EXPECT_EQ(k.dialog->N1->text(), U("Удалить точку 20.00000 °C"));
    k.dialog->pmCalc->hide();
    k.dialog->N1->trigger();
    EXPECT_EQ(k.Rows(), 1);
    EXPECT_TRUE(k.Cell(1, 0).isEmpty() && k.Cell(1, 1).isEmpty() && k.Cell(1, 2).isEmpty());
    EXPECT_TRUE(k.dialog->ParamsChanged);
    // A right click on the empty row shows no menu.
    emit g->cellRightClick(1, 0, QPoint(10, 10));
    EXPECT_FALSE(k.dialog->N1->isVisible());
    EXPECT_EQ(k.dialog->MenuRow(), 0);
    QTest::mouseClick(k.dialog->btnOk, Qt::LeftButton);
    EXPECT_TRUE(k.S().ktpr.KtprTx.empty());
    EXPECT_EQ(k.Section(), (Keys{{"Cold&Hot", "0"}, {"X0", "0"}, {"X1", "0"}, {"R", "0"}, {"Formula", "0"}}));
}

// Of two rows, the one right-clicked goes.
TEST(KtprDialog, DeletingARowOfSeveral)
{
    Ktpr k;
    k.WriteSection({{"Tx[1]", "20"}, {"dT[1]", "5"}, {"Deviation[1]", "0.1"}, {"Tx[2]", "40"}, {"dT[2]", "6"},
                    {"Deviation[2]", "0.2"}, {"Tx[3]", "60"}, {"dT[3]", "7"}, {"Deviation[3]", "0.3"}});
    k.Open();
    emit k.dialog->asgCalc->cellRightClick(2, 2, QPoint(10, 10));
    k.dialog->pmCalc->hide();
    EXPECT_EQ(k.dialog->N1->text(), U("Удалить точку 40.00000 °C"));
    k.dialog->N1->trigger();
    EXPECT_EQ(k.Rows(), 2);
    EXPECT_EQ(k.Cell(2, 0), "60.00000");
}

// Swapping the roles twice restores them and leaves the change mark; cancelling
// then asks, and No stores nothing.
TEST(KtprDialog, RolesSwappedTwiceThenCancelled)
{
    Ktpr k;
    k.Open();
    TfrmKTPR& d = *k.dialog;
    QTest::mouseClick(d.btnChange, Qt::LeftButton);
    EXPECT_EQ(d.asgTerm->text(1, 2), U("горячий"));
    EXPECT_EQ(d.asgTerm->text(2, 2), U("холодный"));
    EXPECT_EQ(d.asgTerm->cellLook(1, 2).text, QColor(Qt::darkRed));
    EXPECT_EQ(d.asgTerm->cellLook(2, 2).text, QColor(Qt::darkBlue));
    QTest::mouseClick(d.btnChange, Qt::LeftButton);
    EXPECT_EQ(d.asgTerm->text(1, 2), U("холодный"));
    EXPECT_TRUE(d.ParamsChanged);
    k.prompts.answers = {QMessageBox::No};
    QTest::mouseClick(d.btnClose, Qt::LeftButton);
    ASSERT_EQ(k.prompts.questions.size(), 1u);
    EXPECT_EQ(k.prompts.questions[0].text, U("Параметры были изменены. Сохранить изменения?"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(k.Section().empty());
    EXPECT_EQ(k.S().ktpr.KtprAccepted, 0);
}

// Cancelling after an edit and answering Yes stores the parameters; the protocol is
// not made. Closing unedited asks nothing.
TEST(KtprDialog, CancelAfterAnEditStoresOnYes)
{
    Ktpr k;
    k.Open();
    TfrmKTPR& d = *k.dialog;
    k.TypeInto(d.edX0, "0.15");
    EXPECT_TRUE(d.ParamsChanged);
    QTest::mouseClick(d.rb02, Qt::LeftButton);
    EXPECT_TRUE(d.btnCalc->isEnabled());
    k.prompts.answers = {QMessageBox::Yes};
    d.reject();  // Escape and the window's button end the same way
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(k.S().ktpr.KtprAccepted, 0);
    EXPECT_EQ(k.Section(), (Keys{{"Cold&Hot", "0"}, {"X0", "0.15"}, {"X1", "0"}, {"R", "0"}, {"Formula", "2"}}));

    k.prompts.questions.clear();
    k.Open();
    EXPECT_EQ(d.edX0->text(), "0.15");
    QTest::mouseClick(d.btnClose, Qt::LeftButton);
    EXPECT_TRUE(k.prompts.questions.empty());
}

// The cable resistance is a parameter like x0: an edit of it alone reaches the
// protocol and the settings file.
TEST(KtprDialog, CableResistanceEditReachesTheProtocol)
{
    Ktpr k;
    k.WriteSection({{"Formula", "0"}, {"R", "0.1"}, {"Tx[1]", "20"}, {"dT[1]", "5"}, {"Deviation[1]", "0.1"}});
    k.Open();
    k.TypeInto(k.dialog->edR, "0.42");
    EXPECT_TRUE(k.dialog->ParamsChanged);
    QTest::mouseClick(k.dialog->btnOk, Qt::LeftButton);
    EXPECT_EQ(k.S().ktpr.KtprR, 0.42L);
    EXPECT_EQ(k.Section()[3], (std::pair<std::string, std::string>{"R", "0.42"}));
}

// A new row gets 0 in its first two cells; a used row without its permitted error
// keeps the dialog open with a message naming the row; an empty row is left out.
TEST(KtprDialog, TableRowsReadBack)
{
    Ktpr k;
    k.Open();
    TfrmKTPR& d = *k.dialog;
    QTest::mouseClick(d.rb03, Qt::LeftButton);
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);
    ASSERT_EQ(k.Rows(), 2);  // the empty row of an empty table stays
    EXPECT_EQ(k.Cell(2, 0), "0.00000");
    EXPECT_EQ(k.Cell(2, 1), "0.00000");
    EXPECT_TRUE(k.Cell(2, 2).isEmpty());
    k.Type(2, 0, "80");
    k.Type(2, 1, "20");
    k.Type(2, 0, "8O");  // not a number: refused in place
    if (d.asgCalc->isEditing())
        d.asgCalc->closeEditor(false);
    EXPECT_EQ(k.Cell(2, 0), "80");

    QTest::mouseClick(d.btnOk, Qt::LeftButton);
    ASSERT_EQ(k.prompts.messages.size(), 1u);
    EXPECT_TRUE(k.prompts.messages[0].text.contains(U("строка 2"))) << k.prompts.messages[0].text.toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(k.S().ktpr.KtprAccepted, 0);

    k.Type(2, 2, "0.5");
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(k.S().ktpr.KtprTx, (std::vector<long double>{80}));
    EXPECT_EQ(k.S().ktpr.KtprDT, (std::vector<long double>{20}));
    EXPECT_EQ(k.S().ktpr.KtprDeviation, (std::vector<long double>{0.5L}));
    EXPECT_TRUE(k.S().ktpr.KtprInPercent);
    EXPECT_EQ(k.Section().size(), 8u);
}

// The third column is edited only with the table formula.
TEST(KtprDialog, PermittedErrorsAreTypedOnlyForTheTable)
{
    Ktpr k;
    k.WriteSection({{"Formula", "1"}, {"Tx[1]", "20"}, {"dT[1]", "5"}, {"Deviation[1]", "0.1"}});
    k.Open();
    TfrmKTPR& d = *k.dialog;
    EXPECT_FALSE(d.asgCalc->openEditor(1, 2));
    EXPECT_TRUE(d.asgCalc->openEditor(1, 1));
    d.asgCalc->closeEditor(false);
    QTest::mouseClick(d.rb03, Qt::LeftButton);
    EXPECT_FALSE(d.btnCalc->isEnabled());
    EXPECT_TRUE(d.asgCalc->openEditor(1, 2));
    d.asgCalc->closeEditor(false);
}

TEST(KtprDialog, HelpOpensItsTopic)
{
    Ktpr k;
    k.Open();
    QTest::mouseClick(k.dialog->btnHelp, Qt::LeftButton);
    ASSERT_NE(k.dialog->Help(), nullptr);
    EXPECT_TRUE(k.dialog->Help()->isVisible());
    EXPECT_EQ(k.dialog->Help()->CurrentTopic(), "checkprotocolktpr");
    EXPECT_TRUE(k.dialog->Help()->browser()->toPlainText().contains(U("Формирование протокола поверки КТПР")));
    EXPECT_TRUE(k.prompts.messages.empty());
    // The contents link to it.
    QFile index(QStringLiteral(KORD4_BINARY_DIR "/ui/help/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("checkprotocolktpr.html"));
}

TEST(KtprDialog, Picture)
{
    Ktpr k;
    k.WriteSection({{"Cold&Hot", "1"}, {"R", "0.35"}, {"Formula", "0"}, {"Tx[1]", "20"}, {"dT[1]", "10"},
                    {"Deviation[1]", "0.5"}, {"Tx[2]", "50"}, {"dT[2]", "20"}, {"Deviation[2]", "0.4"},
                    {"Tx[3]", "100"}, {"dT[3]", "0"}, {"Deviation[3]", "9999"}, {"Tx[4]", "150"},
                    {"dT[4]", "50"}, {"Deviation[4]", "0.3"}, {"Tx[5]", "60"}, {"dT[5]", "30"},
                    {"Deviation[5]", "0.35"}});
    k.Open();
    QApplication::processEvents();
    const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts");
    QDir().mkpath(dir);
    const QImage picture = k.dialog->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(dir + "/ktpr-dialog.png"));
    EXPECT_EQ(k.Rows(), 5);
}

// ---- the road from the results page ---------------------------------------------------

class PairProject : public Ktpr {
public:
    PairProject()
    {
        for (int k = 0; k < 2; ++k) {
            TPointRez& p = AddPoint(k == 0 ? 0.5L : 100, 0, -1, -1);
            for (int c = 1; c <= 2; ++c) {
                SensorAt a;
                a.kind = 3;
                a.name = c == 1 ? U("ТСП-Х1") : U("ТСП-Х2");
                a.serial = c == 1 ? "H-11" : "K-12";
                a.nsh = 15;
                a.cls = 2;
                a.tMin = "0";
                a.tMax = "150";
                a.value = k == 0 ? 100.2L : 138.5L;
                Set(p, c, a);
            }
        }
        TickKtpr(true);
    }
    ProtocolOutcome Press() { return RecordExcel(S(), excel, book, *dialog); }
};

// A cancelled dialog touches no workbook.
TEST(KtprDialog, CancelledOnTheRoadMakesNoWorkbook)
{
    PairProject p;
    QTimer::singleShot(0, [&] { QTest::mouseClick(p.dialog->btnClose, Qt::LeftButton); });
    EXPECT_EQ(p.Press(), ProtocolOutcome::Cancelled);
    EXPECT_EQ(p.book, nullptr);
    EXPECT_TRUE(p.opened.isEmpty());
    EXPECT_TRUE(p.Told().isEmpty());
    EXPECT_TRUE(p.S().rez.btnRezProtocol->isEnabled());
}

TEST(KtprDialog, AcceptedOnTheRoadMakesThePairProtocol)
{
    PairProject p;
    p.WriteSection({{"Cold&Hot", "1"}, {"Formula", "0"}, {"Tx[1]", "20"}, {"dT[1]", "10"}, {"Deviation[1]", "0.5"}});
    bool namesShown = false;
    QTimer::singleShot(0, [&] {
        namesShown = p.dialog->asgTerm->text(1, 0) == U("ТСП-Х1") && p.dialog->asgTerm->text(2, 1) == "K-12";
        QTest::mouseClick(p.dialog->btnOk, Qt::LeftButton);
    });
    ASSERT_EQ(p.Press(), ProtocolOutcome::Written) << p.Told().join("; ").toStdString();
    EXPECT_TRUE(namesShown);
    ASSERT_EQ(p.opened.size(), 1);
    const SheetCells c = ReadWorkbook(p.opened.front()).cells;
    EXPECT_EQ(c.at("H6"), U("горячий"));
    EXPECT_EQ(c.at("D20"), U("Зав. №K-12"));  // the cold one
    EXPECT_EQ(c.at("B33"), "20.00000");       // the table's one row
    EXPECT_EQ(c.at("F33"), "0.50000");
    EXPECT_EQ(c.at("D32"), U("Осн. погр., %"));
}

}  // namespace
}  // namespace kord4::test

// The rename dialog in both modes: one table of names, each refused by the list
// name rule or applied, with the channels bound to a thermometer released.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "chan_u.h"
#include "fit_check.h"
#include "ftermrename_u.h"
#include "page_fixture.h"

namespace kord4::test {
namespace {

// Fixture with two thermometers and three calibrators; Reset restores every name, list row, edit
// field and channel binding, so the rows of one table can share a single fixture.
class RenameTest : public PageTest {
protected:
    RenameTest()
    {
        // The second argument is mirrored by each bound channel's kind in Reset: channels bound to
        // "Эталон 1" get 8, the one bound to "Эталон 2" gets 9.
        m.AddThermometer(QString::fromUtf8("Эталон 1"), 8);
        m.AddThermometer(QString::fromUtf8("Эталон 2"), 9);
        m.AddCalibrator("", 1);  // "ДЛ-1"
        m.AddCalibrator(QString::fromUtf8("Калибратор 1"), CalibratorUser);
        m.AddCalibrator(QString::fromUtf8("Калибратор 2"), CalibratorUser);
    }

    // The lists as before every case: the first thermometer and the first user
    // calibrator selected and shown, channels 1..3 bound to "Эталон 1", 4 to
    // "Эталон 2".
    void Reset()
    {
        // Names go both to the entry objects and to the list widgets' rows, because the cases
        // check the entry name, the row text and the edit field separately.
        const char* terms[] = {"Эталон 1", "Эталон 2"};
        for (int i = 0; i < 2; ++i) {
            state.TermList[static_cast<size_t>(i)]->name = QString::fromUtf8(terms[i]);
            state.clbTerm->item(i)->setText(QString::fromUtf8(terms[i]));
        }
        const char* calibrators[] = {"ДЛ-1", "Калибратор 1", "Калибратор 2"};
        for (int i = 0; i < 3; ++i) {
            state.CalibrList[static_cast<size_t>(i)]->name = QString::fromUtf8(calibrators[i]);
            state.clbCalibr->item(i)->setText(QString::fromUtf8(calibrators[i]));
        }
        // Row 0 of the thermometer list and row 1 of the calibrator list are the selected entries
        // the dialog renames; the expectations read TermList[0] and CalibrList[1].
        state.clbTerm->setCurrentRow(0);
        state.clbCalibr->setCurrentRow(1);
        state.term.ed01->setText(QString::fromUtf8("Эталон 1"));
        state.calibr.ed01->setText(QString::fromUtf8("Калибратор 1"));
        // Channels 1..3 are bound to the selected thermometer, so an applied thermometer rename
        // should release them; channel 4 is bound to the other one and must keep its binding in
        // every case.
        for (int n = 1; n <= 4; ++n) {
            TChan& c = m.Channel(n);
            c.FromText(DefaultChannelText);
            c.termName = QString::fromUtf8(n == 4 ? "Эталон 2" : "Эталон 1");
            c.kind = n == 4 ? 9 : 8;
        }
        // Cleared so each case counts only the messages from its own click: exactly one on
        // refusal, none when applied.
        prompts.messages.clear();
    }

    // Reads channels 1..4 in order, so after a release the expected list compares by position,
    // e.g. {"", "", "", "Эталон 2"}.
    QStringList Bound() const
    {
        QStringList names;
        for (int n = 1; n <= 4; ++n)
            names << m.state->ChanList[static_cast<size_t>(n - 1)]->termName;
        return names;
    }
};

const char* const NotSetTerm = "Имя эталонного термометра не задано!";
const char* const NotSetCalibr = "Имя калибратора не задано!";
const char* const DuplicateTerm = "Эталонный термометр с таким именем уже существует!";
const char* const DuplicateCalibr = "Калибратор с таким именем уже существует!";

TEST_F(RenameTest, NamesRefusedOrApplied)
{
    struct Case {
        const char* what;
        uint8_t mode;
        const char* typed;
        const char* refusal;  // nullptr: the name is applied
        const char* name;     // the selected entry's name afterwards
        bool released;        // channels 1..3 reset
    };
    // Forbidden characters are all named in one message, each once, in the order first found:
    // "Ω|Ω=" gives «Ω», «|», «=». Duplicates are matched after trimming and regardless of letter
    // case, yet the entry's own name in another case is accepted.
    const Case cases[] = {
        {"empty", 0, "", NotSetTerm, "Эталон 1", false},
        {"blanks only", 0, "   ", NotSetTerm, "Эталон 1", false},
        {"bar", 0, "Эталон|3", "Имя эталонного термометра не может содержать: «|».", "Эталон 1", false},
        {"equals", 0, "a=b", "Имя эталонного термометра не может содержать: «=».", "Эталон 1", false},
        {"leading bracket", 0, "[a]", "Имя эталонного термометра не может содержать: «[» в начале.",
         "Эталон 1", false},
        {"leading semicolon", 0, ";a", "Имя эталонного термометра не может содержать: «;» в начале.",
         "Эталон 1", false},
        {"several", 0, "Ω|Ω=", "Имя эталонного термометра не может содержать: «Ω», «|», «=».",
         "Эталон 1", false},
        {"line break", 0, "a\nb", "Имя эталонного термометра не может содержать: перевод строки.",
         "Эталон 1", false},
        {"Cyrillic case-only duplicate", 0, "ЭТАЛОН 2", DuplicateTerm, "Эталон 1", false},
        {"duplicate after trimming", 0, "  Эталон 2 ", DuplicateTerm, "Эталон 1", false},
        {"own name in other letter case", 0, "ЭТАЛОН 1", nullptr, "ЭТАЛОН 1", true},
        {"same name still releases", 0, "Эталон 1", nullptr, "Эталон 1", true},
        {"blanks around are dropped", 0, "  ПТС-10 №5  ", nullptr, "ПТС-10 №5", true},
        {"inner semicolon and bracket", 0, "a;b [c]", nullptr, "a;b [c]", true},
        {"calibrator empty", 1, " ", NotSetCalibr, "Калибратор 1", false},
        {"calibrator case-only duplicate of a built-in", 1, "дл-1", DuplicateCalibr, "Калибратор 1",
         false},
        {"calibrator bar", 1, "К|1", "Имя калибратора не может содержать: «|».", "Калибратор 1", false},
        {"calibrator renamed", 1, " Термостат ТР-1 ", nullptr, "Термостат ТР-1", false},
    };
    // Reset and PrjState = 1 come before each dialog so that no case sees what an earlier row
    // applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        state.PrjState = 1;
        TfrmTermRename dialog(link);
        dialog.Mode = c.mode;
        dialog.Edit1->setText(QString::fromUtf8(c.typed));
        dialog.show();
        // The click waits for an active window, because the refusal branch expects focus back in
        // Edit1.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.btnClick(dialog.btnOk);

        // term chooses which list the name checks read; calibrator rows read CalibrList[1] and
        // never release channels.
        const bool term = c.mode == TfrmTermRename::ModeThermometer;
        const QString name = QString::fromUtf8(c.name);
        // Refused: one "Ошибка!" message with the exact text, the dialog still open, focus in
        // Edit1 and PrjState left at 1.
        if (c.refusal != nullptr) {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].caption, QString::fromUtf8("Ошибка!"));
            EXPECT_EQ(prompts.messages[0].text, QString::fromUtf8(c.refusal));
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
            EXPECT_EQ(QApplication::focusWidget(), dialog.Edit1);
            EXPECT_EQ(state.PrjState, 1);
        } else {
            EXPECT_TRUE(prompts.messages.empty());
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(state.PrjState, 0) << "an open project has changed";
        }
        // The selected entry's name, its list row and the page's edit field must agree, whether
        // the name was applied or kept.
        if (term) {
            EXPECT_EQ(state.TermList[0]->name, name);
            EXPECT_EQ(state.clbTerm->item(0)->text(), name);
            EXPECT_EQ(state.term.ed01->text(), name);
        } else {
            EXPECT_EQ(state.CalibrList[1]->name, name);
            EXPECT_EQ(state.clbCalibr->item(1)->text(), name);
            EXPECT_EQ(state.calibr.ed01->text(), name);
        }
        const QString first = QString::fromUtf8("Эталон 1");
        const QString second = QString::fromUtf8("Эталон 2");
        // Released channels have an empty termName; channel 4 keeps "Эталон 2" in both outcomes.
        EXPECT_EQ(Bound(), c.released ? QStringList({"", "", "", second})
                                      : QStringList({first, first, first, second}));
        // Catches a rename that lands on a neighbouring entry instead of the selected one.
        EXPECT_EQ(state.TermList[1]->name, second) << "the other entries keep their names";
        EXPECT_EQ(state.CalibrList[2]->name, QString::fromUtf8("Калибратор 2"));
    }
}

TEST_F(RenameTest, CancelChangesNothing)
{
    // Both modes go through a real mouse click on Cancel after a new name is typed; nothing may
    // change and no message may appear.
    for (uint8_t mode : {0, 1}) {
        Reset();
        state.PrjState = 1;
        TfrmTermRename dialog(link);
        dialog.Mode = mode;
        dialog.Edit1->setText(QString::fromUtf8("Новое имя"));
        dialog.show();
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(state.TermList[0]->name, QString::fromUtf8("Эталон 1"));
        EXPECT_EQ(state.CalibrList[1]->name, QString::fromUtf8("Калибратор 1"));
        EXPECT_EQ(Bound()[0], QString::fromUtf8("Эталон 1"));
        EXPECT_EQ(state.PrjState, 1);
        EXPECT_TRUE(prompts.messages.empty());
    }
}

// Without a project nothing is marked; the checked names reach the pick lists.
TEST_F(RenameTest, NoProjectNothingMarkedAndPickListsRebuilt)
{
    Reset();
    // With PrjState 2 an accepted rename must leave it at 2 and never call SetProjectModified.
    state.PrjState = 2;
    TfrmTermRename dialog(link);
    dialog.Edit1->setText(QString::fromUtf8("ПТС-10"));
    // Clicked without showing the dialog and with the default Mode; afterwards KindItems holds the
    // new name and no longer the old one, so the pick list was rebuilt from the renamed entries.
    dialog.btnClick(dialog.btnOk);
    EXPECT_EQ(state.PrjState, 2);
    EXPECT_EQ(link.Count("SetProjectModified"), 0);
    EXPECT_TRUE(state.lists.KindItems.contains(QString::fromUtf8("ПТС-10")));
    EXPECT_FALSE(state.lists.KindItems.contains(QString::fromUtf8("Эталон 1")));
}

TEST_F(RenameTest, Screenshot)
{
    Reset();
    TfrmTermRename dialog(link);
    dialog.Edit1->setText(QString::fromUtf8("Эталон 1"));
    dialog.show();
    // The picture is saved before the checks, so it exists even when a check below fails.
    SaveScreenshot(&dialog, "rename-dialog.png");
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Имя образцового термометра"));
    // What the picture shows: the name to change under its label, the two buttons,
    // the whole caption and every text inside its control.
    EXPECT_EQ(dialog.Edit1->text(), QString::fromUtf8("Эталон 1"));
    EXPECT_EQ(dialog.btnOk->text(), "OK");
    EXPECT_EQ(dialog.btnCancel->text(), QString::fromUtf8("Отмена"));
    // FitFaults also measures the caption against the window width, allowing TitleBarRoom pixels
    // for the icon and close button.
    const QStringList faults = FitFaults(&dialog);
    // Faults are joined one per line, so a failure names each control and the pixels it lacks.
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

}  // namespace
}  // namespace kord4::test

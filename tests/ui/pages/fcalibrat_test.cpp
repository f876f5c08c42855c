// The calibrator page: the passport gradients of the built-in dry blocks by
// modification and class, the choosers re-applying them, the kinds without
// passports, and the marks.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <array>

#include "fcalibrat_u.h"
#include "fit_check.h"
#include "ftermrename_u.h"
#include "look_u.h"
#include "page_fixture.h"

namespace kord4::test {
namespace {

// Each test gets a fresh calibrator page parented to the fixture's window, so the page is freed
// with the window, ahead of the state object it hands its controls to.
class CalibratorPageTest : public PageTest {
protected:
    CalibratorPageTest() { page = new TfrmCalibrat(link, window.get()); }

    // Replaces the calibrator list with one calibrator of the kind, modification, class and four
    // gradient values given, selects it and shows it on the page. The modified mark is cleared
    // last, so any mark found afterwards comes from the step under test.
    TCalibrat& Show(uint8_t kind, uint8_t modification, uint8_t accuracyClass,
                    std::array<long double, 4> values)
    {
        // Both the list and its check list are emptied, so row 0 is the new calibrator.
        state.CalibrList.clear();
        state.clbCalibr->clear();
        TCalibrat& c = m.AddCalibrator(QString::fromUtf8("Калибратор 1"), kind);
        c.modification = modification;
        c.accuracyClass = accuracyClass;
        c.values = values;
        state.clbCalibr->setCurrentRow(0);
        c.ShowInForm();
        c.modified = false;
        return c;
    }

    TfrmCalibrat* page = nullptr;
};

// Matches no passport value, so a gradient still equal to it was left alone.
constexpr long double Old = 7.5L;  // a gradient typed by hand
// Lies outside 0 and 1, so Find matches it only through entries marked -1.
constexpr uint8_t Unset = 255;

// The makers' passports, written here from the dry blocks' documents: kind,
// modification and class (-1 any) → vertical a, b and horizontal a, b.
struct Passport {
    int kind, modification, accuracyClass;
    double va, vb, ha, hb;
};
// Order matters, because Find takes the first match. For kind 2, modification 0 and class 255,
// neither {2,0,0} nor {2,0,1} matches, so the result is null and the gradients stay as they were.
// For kind 3, modification 0 and any class, {3,0,-1} matches. Kind 4 always gets zeros.
const Passport Passports[] = {
    {1, -1, 0, 0.03, 0.0003, 0.02, 0},       {1, -1, 1, 0.05, 0.0003, 0.02, 0},
    {2, 0, 0, 0.01, 0.0002, 0.01, 0.0003},   {2, 0, 1, 0.02, 0.0004, 0.02, 0.0005},
    {2, 1, -1, 0.02, 0.0006, 0.02, 0.0008},  {3, 0, -1, 0.02, 0.0004, 0.02, 0.0005},
    {3, 1, 0, 0.02, 0.0006, 0.02, 0.0008},   {3, 1, 1, 0.02, 0.0006, 0.02, 0.0012},
    {4, -1, -1, 0, 0, 0, 0},
};

// A linear scan in which -1 in a passport's modification or class matches any value; null when no
// entry fits.
const Passport* Find(int kind, int modification, int accuracyClass)
{
    for (const Passport& p : Passports)
        if (p.kind == kind && (p.modification < 0 || p.modification == modification) &&
            (p.accuracyClass < 0 || p.accuracyClass == accuracyClass))
            return &p;
    return nullptr;
}

// Every kind 1..4 with every modification and class, unset ones included: a listed
// combination takes its passport, any other keeps the gradient as it was.
TEST_F(CalibratorPageTest, PassportButtonsByKindModificationAndClass)
{
    // There are 4 kinds × 3 modifications × 3 classes × 2 buttons, giving 72 cases, each starting
    // again from all four values at Old.
    for (uint8_t kind = 1; kind <= 4; ++kind)
        for (uint8_t mod : {uint8_t(0), uint8_t(1), Unset})
            for (uint8_t cls : {uint8_t(0), uint8_t(1), Unset})
                for (bool vertical : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", modification "
                                                    << int(mod) << ", class " << int(cls)
                                                    << (vertical ? ", vertical" : ", horizontal"));
                    TCalibrat& c = Show(kind, mod, cls, {Old, Old, Old, Old});
                    // The vertical button fills values 0 and 1 and the horizontal one fills values
                    // 2 and 3, as the checks below read them.
                    page->btnPaspClick(vertical ? page->btnPasp01 : page->btnPasp02);
                    const Passport* p = Find(kind, mod, cls);
                    // Without a passport the expected value is Old, meaning the button must leave
                    // the value unchanged.
                    const double a = p ? (vertical ? p->va : p->ha) : double(Old);
                    const double b = p ? (vertical ? p->vb : p->hb) : double(Old);
                    const size_t first = vertical ? 0 : 2;
                    const size_t other = vertical ? 2 : 0;
                    EXPECT_DOUBLE_EQ(double(c.values[first]), a);
                    EXPECT_DOUBLE_EQ(double(c.values[first + 1]), b);
                    EXPECT_EQ(c.values[other], Old) << "the other gradient stays";
                    EXPECT_EQ(c.values[other + 1], Old);
                    EXPECT_TRUE(c.modified);
                    // What the page shows is what the calibrator holds.
                    EXPECT_DOUBLE_EQ((vertical ? page->ned01 : page->ned03)->value(), a);
                    EXPECT_DOUBLE_EQ((vertical ? page->ned02 : page->ned04)->value(), b);
                }
}

TEST_F(CalibratorPageTest, ChoosersApplyBothGradients)
{
    // The chooser is a pointer to member, so one loop drives either cb01, which picks the
    // modification (index 0 is M1, that is modification 0), or cb02, which picks the class.
    // classShown is whether the class chooser is visible after the change.
    struct Case {
        const char* what;
        uint8_t kind, mod, cls;
        QComboBox* TfrmCalibrat::*chooser;
        int newIndex;
        std::array<long double, 4> values;
        bool classShown;
    };
    const Case cases[] = {
        {"kind 2, M1 to M2", 2, 0, 0, &TfrmCalibrat::cb01, 1, {0.02L, 0.0006L, 0.02L, 0.0008L}, false},
        {"kind 2, M2 to M1 class B", 2, 1, 1, &TfrmCalibrat::cb01, 0, {0.02L, 0.0004L, 0.02L, 0.0005L},
         true},
        {"kind 3, M2 class A to B", 3, 1, 0, &TfrmCalibrat::cb02, 1, {0.02L, 0.0006L, 0.02L, 0.0012L},
         true},
        {"kind 3, M2 to M1", 3, 1, 1, &TfrmCalibrat::cb01, 0, {0.02L, 0.0004L, 0.02L, 0.0005L}, false},
        {"kind 1, class A to B", 1, 0, 0, &TfrmCalibrat::cb02, 1, {0.05L, 0.0003L, 0.02L, 0}, true},
    };
    // Without a shown top-level window, isVisible is false for every child, and the visibility
    // checks would prove nothing.
    window->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCalibrat& cal = Show(c.kind, c.mod, c.cls, {Old, Old, Old, Old});
        QComboBox* box = page->*c.chooser;
        box->setCurrentIndex(c.newIndex);
        // The change handler is called by hand after the index is set. For example, kind 2 moved
        // from M1 to M2 picks up passport {2,1,-1}: 0.02, 0.0006, 0.02, 0.0008.
        page->cbChange(box);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(double(cal.values[i]), double(c.values[i])) << i;
        EXPECT_EQ(page->cb02->isVisible(), c.classShown);
        EXPECT_TRUE(cal.modified);
    }
    // The operator's choice through the list itself.
    TCalibrat& cal = Show(3, 1, 0, {0.02L, 0.0006L, 0.02L, 0.0008L});
    // From kind 3, M2, class A (index 0), the Down key picks class B. The horizontal b then
    // becomes 0.0012 from passport {3,1,1}, while the horizontal a stays at 0.02.
    QTest::keyClick(page->cb02, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(double(cal.values[3]), 0.0012);
    EXPECT_DOUBLE_EQ(double(cal.values[2]), 0.02);
}

// The cells, the zero point and the user's calibrators have no passport.
TEST_F(CalibratorPageTest, KindsWithoutPassport)
{
    // gradients is whether both gradient groups are shown, cell whether ned05 is shown, and rename
    // whether the name button is shown. Kinds 5 and 6 are the cells, 7 is the zero point and 8 is
    // the user's calibrator.
    struct Case {
        uint8_t kind;
        bool gradients, cell, rename;
    };
    const Case cases[] = {{5, false, true, false}, {6, false, true, false}, {7, false, false, false},
                          {8, true, false, true}};
    window->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TCalibrat& cal = Show(c.kind, 1, 1, {0.01L, 0.1L, 0.2L, 0.3L});
        EXPECT_EQ(page->gb2->isVisible(), c.gradients);
        EXPECT_EQ(page->gb3->isVisible(), c.gradients);
        EXPECT_FALSE(page->btnPasp01->isVisible());
        EXPECT_FALSE(page->btnPasp02->isVisible());
        EXPECT_EQ(page->ned05->isVisible(), c.cell);
        EXPECT_EQ(page->ed01Button->isVisible(), c.rename);
        // The passport buttons are clicked even though they are hidden, and the four values must
        // survive.
        page->btnPaspClick(page->btnPasp01);
        page->btnPaspClick(page->btnPasp02);
        const double expected[] = {0.01, 0.1, 0.2, 0.3};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(double(cal.values[i]), expected[i]) << i;
    }
    // A cell relabels the fields and shows values[0] in ned05, without marking the calibrator as
    // modified.
    TCalibrat& cell = Show(5, 0, 0, {0.01L, 0.0002L, 0, 0});
    EXPECT_EQ(page->lbl02->text(), QString::fromUtf8("Темпер.,°C"));
    EXPECT_EQ(page->lbl03->text(), QString::fromUtf8("Расш.неопр.,°C"));
    EXPECT_DOUBLE_EQ(page->ned05->value(), 0.01);
    EXPECT_FALSE(cell.modified);
}

TEST_F(CalibratorPageTest, EditsMarkTheSelectedCalibrator)
{
    TCalibrat& c = Show(8, 0, 0, {1, 2, 3, 4});
    window->show();
    // One keystroke in any of the four gradient edits is enough to mark the calibrator as
    // modified.
    for (NumericEdit* e : {page->ned01, page->ned02, page->ned03, page->ned04}) {
        c.modified = false;
        QTest::keyClicks(e, "5");
        EXPECT_TRUE(c.modified);
    }
    c.modified = false;
    c.ShowInForm();
    EXPECT_FALSE(c.modified) << "showing is no edit";
    // With no row selected, typing, the passport button and the chooser handler must all leave the
    // calibrator untouched.
    state.clbCalibr->setCurrentRow(-1);
    QTest::keyClicks(page->ned01, "5");
    page->btnPaspClick(page->btnPasp01);
    page->cbChange(page->cb01);
    EXPECT_FALSE(c.modified) << "nothing selected: nothing happens";
}

// The numeric edits show five decimals and keep every digit of the value; typing
// takes what the strict number reader takes.
TEST_F(CalibratorPageTest, NumericEditsShowFiveDecimalsAndKeepTheValue)
{
    // 0.0000025 is shown as 0.00000, yet moving the focus through the field without typing must
    // not round the stored value.
    TCalibrat& c = Show(8, 0, 0, {0.0000025L, -1234.5678912L, 0, 0});
    window->show();
    EXPECT_EQ(page->ned01->text(), "0.00000");
    EXPECT_EQ(page->ned02->text(), "-1234.56789");
    page->ned01->setFocus();
    page->ned02->setFocus();  // leaving a field without typing keeps its value
    c.ReadFromForm();
    EXPECT_DOUBLE_EQ(double(c.values[0]), 0.0000025);
    EXPECT_DOUBLE_EQ(double(c.values[1]), -1234.5678912);

    struct Case {
        const char* typed;
        double value;  // after the edit is left
    };
    // The comma is dropped, so "1,5" gives 15. "abc" is taken as nothing, so the field keeps the 7
    // set before it. A leading dot is accepted.
    const Case cases[] = {{"1.5", 1.5}, {"-2E-3", -0.002}, {"1,5", 15}, {"abc", 7}, {".25", 0.25}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // The field is reset to 7 before each entry, so a rejected entry reads back as 7.
        page->ned03->setValue(7);
        page->ned03->selectAll();
        QTest::keyClicks(page->ned03, k.typed);
        QTest::keyClick(page->ned03, Qt::Key_Enter);
        EXPECT_DOUBLE_EQ(page->ned03->value(), k.value);
    }
}

TEST_F(CalibratorPageTest, NameButtonOpensTheRenameDialogForTheCalibrator)
{
    Show(8, 0, 0, {});
    int mode = -1;
    QString name;
    // The dialog runs through exec(), so the timer catches it once it is the active modal widget,
    // records its mode and name, and cancels it so that exec() returns.
    OnNextModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTermRename*>(w);
        ASSERT_NE(d, nullptr);
        mode = d->Mode;
        name = d->Edit1->text();
        d->btnClick(d->btnCancel);
    });
    page->ed01ButtonClick();
    EXPECT_EQ(mode, TfrmTermRename::ModeCalibrator);
    EXPECT_EQ(name, QString::fromUtf8("Калибратор 1"));
}

TEST_F(CalibratorPageTest, EditingOffDuringAnExchange)
{
    // Turning editing off disables all three group boxes, and turning it back on enables all three
    // again.
    page->SetEditable(false);
    for (QGroupBox* g : {page->gb1, page->gb2, page->gb3})
        EXPECT_FALSE(g->isEnabled());
    page->SetEditable(true);
    for (QGroupBox* g : {page->gb1, page->gb2, page->gb3})
        EXPECT_TRUE(g->isEnabled());
}

TEST_F(CalibratorPageTest, Screenshot)
{
    state.CalibrList.clear();
    state.clbCalibr->clear();
    // The calibrator has an empty name and is of kind 2, modification 0, class 1. Both buttons
    // fill it from passport {2,0,1}: 0.02, 0.0004, 0.02, 0.0005, shown with five decimals.
    TCalibrat& c = m.AddCalibrator("", 2);
    c.modification = 0;
    c.accuracyClass = 1;
    state.clbCalibr->setCurrentRow(0);
    c.ShowInForm();
    page->btnPaspClick(page->btnPasp01);
    page->btnPaspClick(page->btnPasp02);
    window->resize(612, 300);
    window->show();
    SaveScreenshot(window.get(), "calibrator-page.png");
    // What the picture shows: a ДЛ-2, M1, class B with its passport gradients,
    // everything inside its control.
    EXPECT_EQ(page->cb01->currentText(), "M1");
    EXPECT_EQ(page->cb02->currentText(), QString::fromUtf8("Класс B"));
    const char* shown[] = {"0.02000", "0.00040", "0.02000", "0.00050"};
    const NumericEdit* edits[] = {page->ned01, page->ned02, page->ned03, page->ned04};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(edits[i]->text(), shown[i]) << i;
    EXPECT_TRUE(page->btnPasp01->isVisibleTo(window.get()));
    EXPECT_TRUE(page->btnPasp02->isVisibleTo(window.get()));
    // Any control that FitFaults finds not fitting inside its space fails the test, with one line
    // per fault in the message.
    const QStringList faults = FitFaults(window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

}  // namespace
}  // namespace kord4::test

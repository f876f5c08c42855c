// The reference-thermometer editor: the view by kind with its method tabs, the
// method marks, the grids' number check, the clear buttons, the ADC button and the
// handlers that store or mark the selected thermometer.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QValidator>

#include "chan_u.h"
#include "fit_check.h"
#include "fterm_u.h"
#include "ftermrename_u.h"
#include "func_term_u.h"
#include "grid.h"
#include "page_fixture.h"

namespace kord4::test {
namespace {

using Page = TfrmTermometr;

// EditorTest puts a fresh TfrmTermometr on the fixture's link and window for each test. Its
// helpers read the method tabs as the operator sees them: which tab carries the method icon, which
// tabs are visible, and whether a control would show inside the page.
class EditorTest : public PageTest {
protected:
    // The page is built in the constructor, so every TEST_F starts from a page that no earlier
    // test has touched.
    EditorTest() { page = new TfrmTermometr(link, window.get()); }

    // A thermometer in the list, selected and shown.
    TTerm& Show(const QString& name, uint8_t kind)
    {
        TTerm& t = m.AddThermometer(name, kind);
        // Selects the last row of TermList. The helper counts on the thermometer just added
        // standing there, so that ShowInForm and later reads refer to it.
        state.clbTerm->setCurrentRow(static_cast<int>(state.TermList.size()) - 1);
        t.ShowInForm();
        // The flag is cleared after ShowInForm, so each test's checks of modified see only the
        // operator action under test.
        t.modified = false;
        return t;
    }

    // Scans the tabs in order and returns the first one whose method icon is nonzero, or -1 when
    // none is. The tests expect at most one marked tab, so "first" is the marked method.
    int Marked() const
    {
        for (int i = 0; i < page->pc->count(); ++i)
            if (MethodIcon(page->pc, i) != 0)
                return i;
        return -1;
    }
    // Builds one character per tab: the index digit for a visible tab, '-' for a hidden one. With
    // four tabs and only tab 1 hidden this gives "0-23". The digit form holds only while there are
    // fewer than ten tabs.
    QString VisiblePages() const
    {
        QString s;
        for (int i = 0; i < page->pc->count(); ++i)
            s += page->pc->isTabVisible(i) ? char('0' + i) : '-';
        return s;
    }
    // isVisibleTo is relative to the page, so the check works even in tests that never show the
    // window.
    bool Shown(const QWidget* w) const { return w->isVisibleTo(page); }

    // The view for an entry and type, with a method marked and a page active.
    void Start(int entry, int tcType, int marked, int active)
    {
        // cb01Change(nullptr) lays out the view for the chosen entry and type with no sender, so
        // it counts as no operator choice. Only after that are the icons forced, leaving exactly
        // the tab 'marked' with icon 1, and then the active page is set.
        page->cb01->setCurrentIndex(entry);
        page->cb05->setCurrentIndex(tcType);
        page->cb01Change(nullptr);
        for (int i = 0; i < page->pc->count(); ++i)
            SetMethodIcon(page->pc, i, i == marked ? 1 : 0);
        page->pc->setCurrentIndex(active);
    }

    TfrmTermometr* page = nullptr;
};

// cb05 indices of the three thermocouple types the cases name. They are passed straight to
// setCurrentIndex.
constexpr int PP_R = 5, PP_S = 6, XA_K = 0;

// The view by kind: the method pages offered, the active page and the marked method
// after the operator's choice.
TEST_F(EditorTest, ViewByKindAndThermocoupleType)
{
    // One row: the view before (entry, type, marked and active tab), one operator choice on cb05
    // or cb01, and the visible tabs, mark and active tab expected after it.
    struct Case {
        const char* what;
        int entry, tcType, marked, active;  // before
        bool chooseType;                    // the choice is cb05 (else cb01)
        int newEntry, newType;
        const char* pages;  // visible method pages afterwards
        int markedAfter, activeAfter;
    };
    // Trace of the first row: entry 0 with dW marked, then cb01 goes to 1 with type S. Tabs 0, 2
    // and 3 stay visible ("0-23"), and since the dW tab is hidden both the mark and the active
    // page fall back to the polynomial tab.
    const Case cases[] = {
        {"Термопара while dW is marked, ПП(S)", 0, PP_S, Page::PageMTS90, Page::PageMTS90, false, 1,
         PP_S, "0-23", Page::PagePolinom, Page::PagePolinom},
        {"Термопара while dW is marked, ХА(K)", 0, XA_K, Page::PageMTS90, Page::PageMTS90, false, 1,
         XA_K, "0---", Page::PagePolinom, Page::PagePolinom},
        {"ПП(S) to ХА(K) while Таблица is marked", 1, PP_S, Page::PageTable, Page::PageTable, true, 1,
         XA_K, "0---", Page::PagePolinom, Page::PagePolinom},
        // The library has a table's sensitivities and cold junction for type S only:
        // ПП(R) is offered the polynomial alone.
        {"ПП(S) to ПП(R) while 3 точки is marked", 1, PP_S, Page::Page3Points, Page::Page3Points,
         true, 1, PP_R, "0---", Page::PagePolinom, Page::PagePolinom},
        {"ПП(S) to ПП(R) while Таблица is marked", 1, PP_S, Page::PageTable, Page::PageTable, true, 1,
         PP_R, "0---", Page::PagePolinom, Page::PagePolinom},
        {"ХА(K) to ПП(S) keeps the polynomial", 1, XA_K, Page::PagePolinom, Page::PagePolinom, true,
         1, PP_S, "0-23", Page::PagePolinom, Page::PagePolinom},
        {"resistance while 3 точки is marked and active", 1, PP_S, Page::Page3Points,
         Page::Page3Points, false, 0, PP_S, "01--", Page::PagePolinom, Page::PagePolinom},
        {"resistance while Таблица is marked, polynomial active", 1, PP_S, Page::PageTable,
         Page::PagePolinom, false, 0, PP_S, "01--", Page::PagePolinom, Page::PagePolinom},
        {"resistance keeps dW", 0, XA_K, Page::PageMTS90, Page::PagePolinom, false, 0, XA_K, "01--",
         Page::PageMTS90, Page::PagePolinom},
        {"thermocouple with dW active but polynomial marked", 0, XA_K, Page::PagePolinom,
         Page::PageMTS90, false, 1, XA_K, "0---", Page::PagePolinom, Page::PagePolinom},
        {"unified output leaves the method pages", 0, XA_K, Page::PageMTS90, Page::PageMTS90, false, 2,
         XA_K, "01--", Page::PageMTS90, Page::PageMTS90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.entry, c.tcType, c.marked, c.active);
        // The changed combo is passed as sender, so the handler can tell a type choice from an
        // entry choice. The expected results differ between the two, for example type S to R with
        // Таблица marked.
        if (c.chooseType) {
            page->cb05->setCurrentIndex(c.newType);
            page->cb01Change(page->cb05);
        } else {
            page->cb01->setCurrentIndex(c.newEntry);
            page->cb01Change(page->cb01);
        }
        // All three checks together: which tabs are offered, where the mark went and which page is
        // current.
        EXPECT_EQ(VisiblePages(), c.pages);
        EXPECT_EQ(Marked(), c.markedAfter);
        EXPECT_EQ(page->pc->currentIndex(), c.activeAfter);

        // The controls follow the entry left selected. Cable only for entry 2; reference resistor,
        // current, Uэ and aт only for entry 0; type and cold junction only for entry 1. The tab
        // widget shows for every entry except 2, where gb5 replaces it.
        const int e = page->cb01->currentIndex();
        EXPECT_EQ(Shown(page->cb02), e == 2) << "cable";
        EXPECT_EQ(Shown(page->cb03), e == 0) << "reference resistor";
        EXPECT_EQ(Shown(page->cb04), e == 0) << "current";
        EXPECT_EQ(Shown(page->cb05), e == 1) << "thermocouple type";
        EXPECT_EQ(Shown(page->chbx02), e == 1) << "cold junction";
        EXPECT_EQ(Shown(page->ed05), e == 0) << "Uэ";
        EXPECT_EQ(Shown(page->ed06), e == 0) << "aт";
        EXPECT_EQ(Shown(page->pc), e != 2);
        EXPECT_EQ(Shown(page->gb5), e == 2);
        // The polynomial grid's caption and row titles change with the entry. Row 1 and row 12
        // titles are R0 and L for entry 0, A0 and A11 for entry 1, so the grid keeps the same row
        // count for both.
        if (e == 0) {
            EXPECT_EQ(page->stPolinom->text(), "R = R0 * ( 1 + A*T + B*T^2 + C*T^3 + ... )");
            EXPECT_EQ(page->asgPolinom->text(1, 0), "R0");
            EXPECT_EQ(page->asgPolinom->text(12, 0), "L");
        } else if (e == 1) {
            EXPECT_EQ(page->stPolinom->text(), "U = A0 + A1*T + A2*T^2 + A3*T^3 + ...");
            EXPECT_EQ(page->asgPolinom->text(1, 0), "A0");
            EXPECT_EQ(page->asgPolinom->text(12, 0), "A11");
        }
    }
}

TEST_F(EditorTest, ShowingAThermometerMarksItsMethodAndStoresNothing)
{
    // Both records are built with methods already set and their flags cleared, so any mark seen
    // later could only come from ShowInForm.
    TTerm& a = m.AddThermometer(QString::fromUtf8("Термопара S"), 9);
    a.tcType = PP_S;
    a.method = MethodThreePoints;
    TTerm& b = m.AddThermometer(QString::fromUtf8("ТСПН"), 8);
    b.method = MethodDeviation;
    for (TTerm* t : {&a, &b})
        t->modified = false;
    state.clbTerm->setCurrentRow(0);
    a.ShowInForm();
    // A stored three-points method marks the 3-points tab, and type S keeps tabs 0, 2 and 3 on
    // view.
    EXPECT_EQ(Marked(), Page::Page3Points);
    EXPECT_EQ(VisiblePages(), "0-23");
    state.clbTerm->setCurrentRow(1);
    b.ShowInForm();
    // Showing b moves the mark to dW and also makes dW the current page.
    EXPECT_EQ(Marked(), Page::PageMTS90);
    EXPECT_EQ(page->pc->currentIndex(), Page::PageMTS90);
    // Showing either record stores nothing into it.
    EXPECT_FALSE(a.modified);
    EXPECT_FALSE(b.modified);
}

// A click on a tab's icon marks that method; a click on its caption only switches;
// during an exchange the tabs switch normally and no icon marks.
TEST_F(EditorTest, IconClickMarksCaptionClickSwitches)
{
    TTerm& t = Show(QString::fromUtf8("ПТС-10"), 8);
    // Real clicks need a shown, exposed window so the tab bar has its geometry.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MethodTabBar* bar = page->pc->bar();
    // A point inside a tab's icon rectangle.
    const auto icon = [&](int i) { return bar->iconRect(i).center(); };
    const auto caption = [&](int i) {
        const QRect r = bar->tabRect(i);
        // A point six pixels in from the tab's right edge. The check that follows makes sure it
        // misses the icon, so a click there is a caption click.
        const QPoint p(r.right() - 6, r.center().y());
        EXPECT_FALSE(bar->iconRect(i).contains(p));
        return p;
    };

    // The icon is drawn where the page looks for it: its frame is dark, the tab
    // beside it is not.
    const QImage image = bar->grab().toImage();
    const QRect r = bar->iconRect(Page::PageMTS90);
    // The pixel just inside the icon's left edge must be darker than grey level 150, and one three
    // pixels to its left lighter. This ties iconRect to where the icon is actually drawn.
    EXPECT_LT(qGray(image.pixel(r.left() + 1, r.center().y())), 150);
    EXPECT_GT(qGray(image.pixel(r.left() - 3, r.center().y())), 150);

    struct Step {
        const char* what;
        QPoint pos;
        bool exchange;
        int marked, active;
        bool modified;
    };
    // Assuming the shown thermometer starts on the polynomial method: caption clicks only switch
    // pages; a dW icon click marks dW and sets modified. During an exchange an icon click only
    // switches, and the mark stays on dW. The last icon click marks the polynomial again.
    const Step steps[] = {
        {"caption of dW", caption(Page::PageMTS90), false, Page::PagePolinom, Page::PageMTS90, false},
        {"caption of Полином", caption(Page::PagePolinom), false, Page::PagePolinom,
         Page::PagePolinom, false},
        {"icon of dW", icon(Page::PageMTS90), false, Page::PageMTS90, Page::PageMTS90, true},
        {"icon of Полином during an exchange", icon(Page::PagePolinom), true, Page::PageMTS90,
         Page::PagePolinom, false},
        {"caption of dW during an exchange", caption(Page::PageMTS90), true, Page::PageMTS90,
         Page::PageMTS90, false},
        {"icon of Полином", icon(Page::PagePolinom), false, Page::PagePolinom, Page::PagePolinom,
         true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        t.modified = false;
        // Only the exchange steps hold a Service claim on the instrument. The claim is a local of
        // the loop body, so it lasts only for that step.
        const InstrumentClaim exchange =
            s.exchange ? state.instrument.Claim(InstrumentOwner::Holder::Service) : InstrumentClaim{};
        // The click goes through the tab bar itself, so it follows the same path as an operator's
        // click.
        QTest::mouseClick(bar, Qt::LeftButton, {}, s.pos);
        EXPECT_EQ(Marked(), s.marked);
        EXPECT_EQ(page->pc->currentIndex(), s.active);
        EXPECT_EQ(t.modified, s.modified);
    }
    // Reading the form back stores the last mark as the record's method.
    t.ReadFromForm();
    EXPECT_EQ(t.method, MethodPolynomial);
}

// Entries must be numbers with "." (in every grid, the limits of the unified output
// included); an accepted one marks the thermometer.
TEST_F(EditorTest, GridEntriesMustBeNumbers)
{
    TTerm& t = Show(QString::fromUtf8("ПТС-10"), 8);
    struct Case {
        const char* text;
        bool valid;
    };
    // A comma decimal, letters and an empty entry are refused; a sign and an exponent are
    // accepted.
    const Case cases[] = {{"1.5", true}, {"-2E-3", true}, {"1,5", false}, {"abc", false}, {"", false}};
    // asgMinMax is included, so the unified output's limits follow the same number rule as the
    // method grids.
    for (Grid* g : {page->asgPolinom, page->asgMTS90, page->asg3Points, page->asgTable,
                    page->asgMinMax}) {
        for (const Case& c : cases) {
            // Each trace names its grid by the title in cell (0,1).
            SCOPED_TRACE(std::string(c.text) + " in " + g->text(0, 1).toStdString());
            ASSERT_TRUE(g->cellValidate);
            t.modified = false;
            QString text = c.text;
            // valid starts true, so a refusal has to clear it rather than just leave it alone.
            bool valid = true;
            g->cellValidate(1, 1, text, valid);
            EXPECT_EQ(valid, c.valid);
            // Only an accepted entry marks the thermometer.
            EXPECT_EQ(t.modified, c.valid);
        }
        // Row 0 and column 0 hold titles and cannot be edited; a value cell uses a plain text
        // editor.
        EXPECT_FALSE(g->canEditCell(0, 1));
        EXPECT_FALSE(g->canEditCell(1, 0));
        EXPECT_TRUE(g->canEditCell(1, 1));
        EXPECT_EQ(g->editorType(1, 1).kind, Grid::Editor::Text);
    }
}

// The same through the cells' editors, as the operator types: a refused entry keeps
// the cell's number and leaves the editor open on it.
TEST_F(EditorTest, TypedEntriesInTheGrids)
{
    TTerm& t = Show(QString::fromUtf8("ТПП-1"), 9);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Where {
        Grid* grid;
        int entry, page;
    };
    // Each grid comes with the entry and page that make it visible: asgMTS90 needs entry 0,
    // asgMinMax needs entry 2, and the others need the thermocouple entry.
    const Where grids[] = {{page->asgPolinom, 1, Page::PagePolinom},
                           {page->asgMTS90, 0, Page::PageMTS90},
                           {page->asg3Points, 1, Page::Page3Points},
                           {page->asgTable, 1, Page::PageTable},
                           {page->asgMinMax, 2, Page::PagePolinom}};
    struct Case {
        const char* typed;
        bool valid;
    };
    const Case cases[] = {{"1.5", true}, {"-2E-3", true}, {"1,5", false}, {"abc", false}, {"", false}};
    for (const Where& w : grids) {
        page->cb01->setCurrentIndex(w.entry);
        page->cb05->setCurrentIndex(PP_S);
        page->cb01Change(nullptr);
        page->pc->setCurrentIndex(w.page);
        // Pending events are processed so the new page's layout is in place before isVisible and
        // visualRect are used.
        QApplication::processEvents();
        Grid* g = w.grid;
        ASSERT_TRUE(g->isVisible());
        const QModelIndex cell = g->model()->index(2, 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " in " + g->text(0, 1).toStdString());
            // Cell (2,1) is reset to "7" before each case, so a refusal can be seen as the old
            // number kept.
            g->setText(2, 1, "7");
            t.modified = false;
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
            auto* edit = qobject_cast<QLineEdit*>(g->indexWidget(cell));
            ASSERT_NE(edit, nullptr) << "the click opens the cell's editor";
            edit->selectAll();
            // The empty case deletes the selected text instead of typing, leaving the editor with
            // nothing in it.
            if (*c.typed == '\0')
                QTest::keyClick(edit, Qt::Key_Delete);
            else
                QTest::keyClicks(edit, c.typed);
            QTest::keyClick(edit, Qt::Key_Return);
            // An accepted entry replaces the 7; a refused one leaves it, and modified follows the
            // same rule.
            EXPECT_EQ(g->text(2, 1), c.valid ? QString(c.typed) : QString("7"));
            EXPECT_EQ(t.modified, c.valid);
            // A refused entry keeps the editor open on the cell. closeEditor(false) then discards
            // it so the next case starts with no editor open.
            EXPECT_EQ(g->isEditing(), !c.valid);
            g->closeEditor(false);
        }
        // A click on a title in column 0 must open no editor.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(2, 0)).center());
        EXPECT_FALSE(g->isEditing()) << "titles are not edited";
    }
}

// The table grid shows the record's 15 values as seven (EMF, temperature) rows; the
// rows below them keep nothing of the thermometer, so they take no entry, typed or
// pasted, and showing a thermometer rewrites every row.
TEST_F(EditorTest, TableRowsBeyondTheRecordTakeNoEntry)
{
    TTerm& a = Show(QString::fromUtf8("ТПП-1"), 9);
    // Type R is chosen through cb05 as the sender before the table page is made current.
    page->cb05->setCurrentIndex(PP_R);
    page->cb01Change(page->cb05);
    page->pc->setCurrentIndex(Page::PageTable);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Grid* g = page->asgTable;
    struct Case {
        int row;
        bool takes;
    };
    // Rows 1 to 7 take entries and rows 8 and beyond do not. Row 15 is checked as well.
    const Case cases[] = {{1, true}, {7, true}, {8, false}, {12, false}, {15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        EXPECT_EQ(g->canEditCell(c.row, 1), c.takes);
        // Opening an editor in column 2 follows the same rows as canEditCell on column 1.
        EXPECT_EQ(g->openEditor(c.row, 2), c.takes);
        g->closeEditor(false);
        g->setCurrentCell(c.row, 1);
        // The tab-separated paste fills columns 1 and 2 of the current row where it is allowed.
        // Refused rows keep "0" in both columns.
        g->pasteText("5.5\t6.5");
        EXPECT_EQ(g->text(c.row, 1), c.takes ? "5.5" : "0");
        EXPECT_EQ(g->text(c.row, 2), c.takes ? "6.5" : "0");
    }
    a.ReadFromForm();
    // Row r maps to table[2(r-1)] for EMF and table[2(r-1)+1] for temperature. For row 7 that
    // gives indices 12 and 13, holding the pasted 5.5 and 6.5.
    EXPECT_EQ(a.table[12], 5.5L);  // row 7
    EXPECT_EQ(a.table[13], 6.5L);

    // Another thermometer shown: its own rows, and nothing of what stood below them.
    g->setText(9, 1, "12.5");
    TTerm& b = m.AddThermometer(QString::fromUtf8("ТПП-2"), 9);
    for (size_t i = 0; i < b.table.size(); ++i)
        b.table[i] = 100 + static_cast<long double>(i);
    state.clbTerm->setCurrentRow(1);
    b.ShowInForm();
    for (int r = 1; r < g->rowCount(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        // With b.table[i] = 100 + i, row r shows 100+2(r-1) and 101+2(r-1); row 7 shows 112 and
        // 113. Every row below row 7 is back to "0", row 9 included.
        EXPECT_EQ(g->text(r, 1), r <= 7 ? QString::number(100 + 2 * (r - 1)) : "0");
        EXPECT_EQ(g->text(r, 2), r <= 7 ? QString::number(101 + 2 * (r - 1)) : "0");
    }
}

TEST_F(EditorTest, ClearButtonsAskAndClearTheirGrid)
{
    struct Case {
        QPushButton* button;
        Grid* grid;
        int cols;
    };
    // cols is the number of value columns each grid clears, counted from column 1.
    const Case cases[] = {{page->btnPolinomClear, page->asgPolinom, 1},
                          {page->btnMTS90Clear, page->asgMTS90, 1},
                          {page->btn3PointsClear, page->asg3Points, 2},
                          {page->btnTableClear, page->asgTable, 2},
                          {page->btnMinMaxClear, page->asgMinMax, 2}};
    TTerm& t = Show(QString::fromUtf8("ПТС-10"), 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->text(0, 1).toStdString());
        // Fills every value cell with "5", titles excluded.
        const auto fill = [&] {
            for (int r = 1; r < c.grid->rowCount(); ++r)
                for (int col = 1; col <= c.cols; ++col)
                    c.grid->setText(r, col, "5");
        };
        // True only when every value cell reads the given text.
        const auto all = [&](const char* text) {
            for (int r = 1; r < c.grid->rowCount(); ++r)
                for (int col = 1; col <= c.cols; ++col)
                    if (c.grid->text(r, col) != text)
                        return false;
            return true;
        };
        fill();
        t.modified = false;
        prompts.questions.clear();
        // A No answer must leave the grid and the mark untouched, after exactly one Yes/No
        // question whose default is No.
        prompts.answers = {QMessageBox::No};
        page->BtnClick(c.button);
        EXPECT_TRUE(all("5"));
        EXPECT_FALSE(t.modified);
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].caption, QString::fromUtf8("Внимание!"));
        EXPECT_EQ(prompts.questions[0].text, QString::fromUtf8("Очистить таблицу?"));
        EXPECT_EQ(prompts.lastButtons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(prompts.lastDefault, QMessageBox::No);

        // A Yes answer zeroes every value cell, marks the thermometer and leaves the titles in
        // column 0.
        prompts.answers = {QMessageBox::Yes};
        page->BtnClick(c.button);
        EXPECT_TRUE(all("0"));
        EXPECT_TRUE(t.modified);
        EXPECT_NE(c.grid->text(1, 0), "0") << "titles stay";
    }
    // Without a selected thermometer the grid is cleared and nothing is marked.
    state.clbTerm->setCurrentRow(-1);
    page->asgPolinom->setText(1, 1, "5");
    t.modified = false;
    prompts.answers = {QMessageBox::Yes};
    page->BtnClick(page->btnPolinomClear);
    EXPECT_EQ(page->asgPolinom->text(1, 1), "0");
    EXPECT_FALSE(t.modified);
}

// Kind 10 is the third entry; its limits survive the page both ways.
TEST_F(EditorTest, UnifiedOutputAndItsLimitsRoundTrip)
{
    TTerm& t = m.AddThermometer(QString::fromUtf8("ИП-420"), TermUnified);
    // The four limits map onto asgMinMax: unified[0] shows in cell (1,1) and unified[3] in cell
    // (2,2).
    t.unified = {4, 0, 20, 100};
    TTerm& other = m.AddThermometer(QString::fromUtf8("ПТС-10"), TermResistance);
    state.clbTerm->setCurrentRow(0);
    // SwitchThermometer is given the new row and the previous one, with -1 when there was none.
    SwitchThermometer(state, 0, -1);
    EXPECT_EQ(page->cb01->currentText(), QString::fromUtf8("Унифицированный токовый выход"));
    EXPECT_TRUE(Shown(page->gb5));
    EXPECT_FALSE(Shown(page->pc));
    EXPECT_EQ(page->asgMinMax->text(2, 2), "100");

    QString text = "150";
    bool valid = false;
    // The new limit passes the grid's number check before it is written into the cell.
    page->asgMinMax->cellValidate(2, 2, text, valid);
    ASSERT_TRUE(valid);
    page->asgMinMax->setText(2, 2, text);
    state.clbTerm->setCurrentRow(1);
    // Switching away stores the form into the record being left, so unified[3] becomes 150 and the
    // kind stays unified. The page then shows the resistance thermometer with gb5 hidden.
    SwitchThermometer(state, 1, 0);
    EXPECT_EQ(t.kind, TermUnified);
    EXPECT_EQ(t.unified, (std::array<long double, 4>{4, 0, 20, 150}));
    EXPECT_EQ(page->cb01->currentIndex(), 0);
    EXPECT_FALSE(Shown(page->gb5));

    state.clbTerm->setCurrentRow(0);
    // Switching back shows the stored limits and leaves the other record's kind alone.
    SwitchThermometer(state, 0, 1);
    EXPECT_EQ(other.kind, TermResistance);
    EXPECT_EQ(page->asgMinMax->text(1, 1), "4");
    EXPECT_EQ(page->asgMinMax->text(2, 2), "150");
    // The text record keeps the kind and all four limits through ToText and FromText.
    const QString record = t.ToText();
    TTerm copy(state, "x");
    ASSERT_TRUE(copy.FromText(record));
    EXPECT_EQ(copy.kind, TermUnified);
    EXPECT_EQ(copy.unified, t.unified);
}

// The ADC button edits the shared configuration of the kind the page shows when
// its box is ticked, else the thermometer's own, under the matching caption.
TEST_F(EditorTest, AdcButtonTargetAndCaption)
{
    struct Shown {
        AdcCfgHandle cfg = nullptr;
        QString caption;
        int mode = -1;
        int calls = 0;
    } seen;
    // The hook replaces the dialog. It records the configuration, caption and mode of each call,
    // counts the calls, and returns 2.
    page->showAdcDialog = [&](AdcCfgHandle cfg, const QString& caption, uint8_t mode) {
        seen = {cfg, caption, mode, seen.calls + 1};
        return 2;
    };
    TTerm& t = Show(QString::fromUtf8("Эталон"), 8);
    struct Case {
        const char* what;
        uint8_t storedKind;
        bool storedDefault;
        int entry;
        bool box;
        // Cases with the box ticked expect state.AdcCfg elements 6, 7 and 8 for entries 0, 1 and
        // 2. Unticked cases expect t.adcCfg.
        int shared;  // AdcCfg element, -1 for the thermometer's own
        const char* caption;
    };
    // The stored kind and stored default are varied apart from the page. The entry on show and the
    // ChBx01 tick alone decide the target and caption, even for a record of kind 0.
    const Case cases[] = {
        {"resistance, shared", 8, true, 0, true, 6,
         "Настройка АЦП эталонного термометра сопротивления ТС"},
        {"thermocouple, shared", 9, true, 1, true, 7, "Настройка АЦП эталонной термопары ТП"},
        {"unified output, shared", 10, true, 2, true, 8,
         "Настройка АЦП эталонного термометра с унифицированным токовым выходом ИП"},
        {"resistance, own", 8, true, 0, false, -1, "Эталон (эталонный термометр - сопротивление)"},
        {"thermocouple, own", 9, false, 1, false, -1, "Эталон (эталонный термометр - термопара)"},
        {"unified output, own", 10, true, 2, false, -1,
         "Эталон (эталонный термометр - унифицированный токовый выход)"},
        {"the box on the page decides, not the stored field", 9, false, 1, true, 7,
         "Настройка АЦП эталонной термопары ТП"},
        {"just added (kind 0): the kind shown", 0, true, 0, true, 6,
         "Настройка АЦП эталонного термометра сопротивления ТС"},
        {"just added, thermocouple shown, own", 0, true, 1, false, -1,
         "Эталон (эталонный термометр - термопара)"},
    };
    state.AccessLevel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.kind = c.storedKind;
        t.defaultAdc = c.storedDefault;
        page->cb01->setCurrentIndex(c.entry);
        page->ChBx01->setChecked(c.box);
        page->btnACPClick();
        EXPECT_EQ(seen.cfg, c.shared < 0 ? t.adcCfg : state.AdcCfg[static_cast<size_t>(c.shared)]);
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        // The mode passed is 1 in every case.
        EXPECT_EQ(seen.mode, 1);
    }
    const int calls = seen.calls;
    // With no row selected the button makes no call.
    state.clbTerm->setCurrentRow(-1);
    page->btnACPClick();
    EXPECT_EQ(seen.calls, calls) << "no thermometer selected: nothing";
}

TEST_F(EditorTest, AdcButtonOpensTheLibrarysDialog)
{
    Show(QString::fromUtf8("ТПП-1"), 9);
    page->cb01->setCurrentIndex(1);
    page->ChBx01->setChecked(true);
    QString title;
    // With no hook set, the button opens a modal dialog. The callback reads its title and closes
    // it so the test can go on.
    OnNextModal([&](QWidget* w) {
        title = w->windowTitle();
        w->close();
    });
    page->btnACPClick();
    EXPECT_EQ(title, QString::fromUtf8("Настройка АЦП эталонной термопары ТП"));
}

// Which operator changes store or mark the thermometer; showing one does neither.
TEST_F(EditorTest, ChangesMarkTheSelectedThermometer)
{
    m.SetCables({"03", "07"});
    TTerm& t = Show(QString::fromUtf8("ПТС-10"), 8);
    window->show();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool marks;
        uint8_t resistor;  // stored afterwards
    };
    // Typing in the five text fields, clicking the default ADC box, and choosing a resistor or
    // current all mark the record. Showing the record again or setting fields by code marks
    // nothing.
    const Case cases[] = {
        {"grade typed", [&] { QTest::keyClicks(page->ed02, "2"); }, true, 0},
        {"type typed", [&] { QTest::keyClicks(page->ed03, "x"); }, true, 0},
        {"number typed", [&] { QTest::keyClicks(page->ed04, "9"); }, true, 0},
        {"Uэ typed", [&] { QTest::keyClicks(page->ed05, "1"); }, true, 0},
        {"aт typed", [&] { QTest::keyClicks(page->ed06, "1"); }, true, 0},
        {"default ADC clicked", [&] { QTest::mouseClick(page->ChBx01, Qt::LeftButton); }, true, 0},
        {"reference resistor chosen (read back)",
         [&] { QTest::keyClick(page->cb03, Qt::Key_Down); }, true, 1},
        {"current chosen", [&] { QTest::keyClick(page->cb04, Qt::Key_Down); }, true, 1},
        {"shown again", [&] { t.ShowInForm(); }, false, 1},
        {"set by code", [&] { page->ed02->setText("7"); page->ed05->setValue(3); }, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.modified = false;
        c.act();
        EXPECT_EQ(t.modified, c.marks);
        EXPECT_EQ(t.resistor, c.resistor);
    }
    // Thermocouple controls: the type and the cold junction mark through the view.
    page->cb01->setCurrentIndex(1);
    page->cb01Change(page->cb01);
    for (QWidget* w : {static_cast<QWidget*>(page->cb05), static_cast<QWidget*>(page->chbx02)}) {
        t.modified = false;
        if (w == page->cb05)
            QTest::keyClick(page->cb05, Qt::Key_Down);
        else
            QTest::mouseClick(page->chbx02, Qt::LeftButton);
        EXPECT_TRUE(t.modified);
    }
}

// Grade, type and number are record fields: what a record cannot hold is refused
// as it is typed.
TEST_F(EditorTest, RecordFieldsRefuseWhatARecordCannotHold)
{
    TTerm& t = Show(QString::fromUtf8("ПТС-10"), 8);
    // The '|' is dropped as it is typed, so "1|2" becomes "12".
    QTest::keyClicks(page->ed02, "1|2");
    EXPECT_EQ(page->ed02->text(), "12");
    for (QLineEdit* e : {page->ed02, page->ed03, page->ed04}) {
        // Each of the three record fields refuses '|', line breaks, carriage returns and Ω.
        for (const char* text : {"a|b", "a\nb", "Ω", "a\rb"}) {
            QString s = QString::fromUtf8(text);
            int pos = 0;
            EXPECT_EQ(e->validator()->validate(s, pos), QValidator::Invalid) << text;
        }
        // Cyrillic letters, №, ';', '=' and brackets are accepted, so the rule is narrower than
        // plain ASCII.
        QString ok = QString::fromUtf8("ПТС-10 №5; =[x]");
        int pos = 0;
        EXPECT_EQ(e->validator()->validate(ok, pos), QValidator::Acceptable);
    }
    // The filtered grade is what reaches the record.
    t.ReadFromForm();
    EXPECT_EQ(t.grade, "12");
}

// A kind choice passes the measuring parameters to the bound channels, found by the
// channel table's exact lookup: a channel whose name differs in letter case is not
// bound.
TEST_F(EditorTest, KindChoiceUpdatesExactlyBoundChannels)
{
    m.SetCables({"03", "05"});
    // The second thermometer has its own resistor, current and cable. Its values show where the
    // update goes.
    TTerm& other = m.AddThermometer(QString::fromUtf8("Второй"), 8);
    other.resistor = 1;
    other.current = 6;
    other.cable = "03";
    TTerm& t = Show(QString::fromUtf8("Эталон"), 8);
    page->cb03->setCurrentIndex(2);
    page->cb04->setCurrentIndex(3);
    page->cb02->setCurrentIndex(page->cb02->findText(QString::fromUtf8("токовый кабель № 05")));
    // bind names a channel's thermometer and zeroes its resistor, current and cable, so any later
    // value comes from the update.
    const auto bind = [&](int number, const char* name) {
        TChan& c = m.Channel(number);
        c.termName = QString::fromUtf8(name);
        c.resistor = 0;
        c.current = 0;
        c.cable = "00";
    };
    bind(1, "Эталон");
    bind(2, "ЭТАЛОН");
    bind(3, "Второй");
    bind(4, "");

    page->cb01->setCurrentIndex(0);
    // Choosing the entry marks the shown thermometer and stores resistor index 2 from cb03.
    page->cb01Change(page->cb01);
    EXPECT_TRUE(t.modified);
    EXPECT_EQ(t.resistor, 2);
    const struct {
        int channel;
        uint8_t resistor, current;
        const char* cable;
    } expected[] = {{1, 2, 3, "05"}, {2, 0, 0, "00"}, {3, 1, 6, "03"}, {4, 0, 0, "00"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.channel);
        EXPECT_EQ(m.Channel(e.channel).resistor, e.resistor);
        EXPECT_EQ(m.Channel(e.channel).current, e.current);
        EXPECT_EQ(m.Channel(e.channel).cable, e.cable);
    }
}

TEST_F(EditorTest, NameButtonOpensTheRenameDialogForTheThermometer)
{
    Show(QString::fromUtf8("ПТС-10"), 8);
    QString name;
    int mode = -1;
    // The callback catches the rename dialog, reads its name field and mode, and cancels it.
    OnNextModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTermRename*>(w);
        ASSERT_NE(d, nullptr);
        name = d->Edit1->text();
        mode = d->Mode;
        d->btnClick(d->btnCancel);
    });
    QTest::mouseClick(page->ed01Button, Qt::LeftButton);
    EXPECT_EQ(name, QString::fromUtf8("ПТС-10"));
    EXPECT_EQ(mode, TfrmTermRename::ModeThermometer);
}

TEST_F(EditorTest, EditingOffDuringAnExchange)
{
    // Turning editing off disables all seven group boxes but leaves the tab widget enabled, so
    // pages can still be switched.
    page->SetEditEnabled(false);
    for (QGroupBox* g : {page->gb1, page->gb2, page->gb3, page->gb4, page->gb5, page->gb6, page->gb7})
        EXPECT_FALSE(g->isEnabled());
    EXPECT_TRUE(page->pc->isEnabled());
    page->SetEditEnabled(true);
    for (QGroupBox* g : {page->gb1, page->gb2, page->gb3, page->gb4, page->gb5, page->gb6, page->gb7})
        EXPECT_TRUE(g->isEnabled());
}

TEST_F(EditorTest, TableGridScrollsOnlyWhenItsRowsDoNotFit)
{
    Show(QString::fromUtf8("ТПП-1"), 9);
    page->cb05->setCurrentIndex(PP_S);
    page->cb01Change(page->cb05);
    page->pc->setCurrentIndex(Page::PageTable);
    window->show();
    // At 300 pixels high the table rows do not fit, and the policy is set to always on.
    window->resize(600, 300);
    QApplication::processEvents();
    EXPECT_EQ(page->asgTable->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // At 900 pixels they fit, and the policy becomes always off rather than as-needed.
    window->resize(600, 900);
    QApplication::processEvents();
    EXPECT_EQ(page->asgTable->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(EditorTest, Screenshot)
{
    m.SetCables({"03", "07"});
    TTerm& t = m.AddThermometer(QString::fromUtf8("ПТС-10 №1843"), TermResistance);
    t.grade = "1";
    t.type = QString::fromUtf8("ПТС-10");
    t.number = "1843";
    t.method = MethodDeviation;
    // Deviation coefficients are picked to exercise number display. -1.2345E-4 shows as
    // -0.00012345 and 2.5E-5 as 0.000025, while 3E-6 keeps its exponent.
    t.deviation = {25.54321L, -1.2345E-4L, 2.5E-5L, 0, -1.1E-4L, 3E-6L};
    t.polynomial = {100, 3.9083E-3L, -5.775E-7L};
    t.resistor = 1;
    t.current = 3;
    t.ue = 0.002L;
    t.at = 0.001L;
    state.clbTerm->setCurrentRow(0);
    t.ShowInForm();
    window->resize(612, 452);
    window->show();
    // The picture is saved before the checks, so it exists even when a later check fails.
    SaveScreenshot(window.get(), "thermometer-page.png");
    // What the picture shows: the thermometer on its deviation-function page, all
    // six coefficients in view, everything inside its control.
    EXPECT_EQ(page->ed01->text(), QString::fromUtf8("ПТС-10 №1843"));
    EXPECT_EQ(page->cb01->currentText(), QString::fromUtf8("Термометр сопротивления"));
    EXPECT_EQ(page->cb03->currentText(), state.lists.ResistorItems[1]);
    EXPECT_EQ(page->cb04->currentText(), state.lists.CurrentItems[3]);
    EXPECT_EQ(page->pc->currentIndex(), Page::PageMTS90);
    EXPECT_EQ(MethodIcon(page->pc, Page::PageMTS90), 1);
    const QStringList column = {"25.54321", "-0.00012345", "0.000025", "0", "-0.00011", "3E-6"};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(page->asgMTS90->text(r, 1), column[r - 1]) << r;
    FitOptions options;
    // Only the polynomial and table grids may scroll their rows. Every other control must fit
    // inside its space with the window at 612 by 452.
    options.rowsMayScroll = {page->asgPolinom, page->asgTable};
    const QStringList faults = FitFaults(window.get(), options);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

}  // namespace
}  // namespace kord4::test

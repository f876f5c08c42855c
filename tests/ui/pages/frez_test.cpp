// The results page on the real grid, offscreen: recording, overwriting, deleting
// and clearing points with the three point holders in step, the include boxes and
// the page's look.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <functional>
#include <utility>

#include "command_gate.h"
#include "frez_u.h"
#include "izm_fixture.h"
#include "main_link_stub.h"
#include "point_text.h"
#include "wait_until.h"

namespace kord4 {
namespace {

const QString New = QStringLiteral("Новая запись");

QString P(int n) { return QStringLiteral("Точка №%1").arg(n); }

class ResultsPage : public ::testing::Test {
protected:
    ResultsPage()
    {
        QWidget* host = m.host.get();
        IzmControls& izm = state.izm;
        izm.lbIzm1 = new QListWidget(host);
        izm.lbIzm1->addItem(New);
        izm.lbIzm1->setCurrentRow(0);
        izm.btnIzmWrite = new QPushButton(QStringLiteral("Записать"), host);
        izm.btnIzmClear = new QPushButton(QStringLiteral("Очистить"), host);
        izm.pmIzm = new QMenu(host);
        for (const char* item : {"Удалить точку", "Записать точку", "Очистить всё"})
            izm.pmIzm->addAction(QString::fromUtf8(item));
        state.rez.btnRezProtocol = new QPushButton(QStringLiteral("Протокол"), host);
        state.rez.chbxRezKTPR = new QCheckBox(QStringLiteral("КТПР"), host);
        // As the main window enables the point commands and "Протокол" from the gate.
        state.UpdateCommands = [this] {
            const bool points = Allowed(state, Command::EditPoints);
            for (QPushButton* b : {state.izm.btnIzmWrite, state.izm.btnIzmClear})
                b->setEnabled(points);
            for (QAction* a : state.izm.pmIzm->actions())
                a->setEnabled(points);
            const bool protocol = Allowed(state, Command::Protocol);
            state.rez.btnRezProtocol->setEnabled(protocol);
            state.rez.chbxRezKTPR->setEnabled(protocol);
        };

        // Channels 1, 2 and 4 measured, 3 connected but not measured, the rest "-".
        m.SetChannel(1, 1, QStringLiteral("ТС-1"), "101", 15, 1, 107.79L, 20.2L, 0.05L, 0.0004L);
        m.SetChannel(2, 4, QStringLiteral("ТП-1"), "202", 0, 1, 0.8L, 20.1L, -0.05L, 0.001L);
        m.SetChannel(3, 3, QStringLiteral("ТС-3"), "303", 15, 2, 108.1L, 21.0L, 0.02L, 0.0002L);
        m.SetChannel(4, 6, QStringLiteral("ИП-4"), "404", 0, 0, 12.0L, 50.0L, 0.1L, 0.003L);
        for (int row : {1, 2, 4})
            m.Tick(row);
        m.Tick(3, false);
        // A run has read them: its reference tracker as the run hands it over.
        state.TermEx = TTermEx{};

        panel = std::make_unique<QWidget>();
        panel->resize(600, 400);
        page = new TfrmRezults(link, panel.get());
    }

    QStringList Names(QListWidget* list) const
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    QStringList PointNames() const
    {
        QStringList names;
        for (const auto& p : state.PointList)
            names << p->name;
        return names;
    }
    // The three holders: the same names in the same order, lbIzm1 ending with
    // "Новая запись".
    void ExpectInStep(const QStringList& expected) const
    {
        EXPECT_EQ(PointNames(), expected);
        EXPECT_EQ(Names(state.rez.clbRez), expected);
        EXPECT_EQ(Names(state.izm.lbIzm1), QStringList(expected) << New);
    }
    void Select(int row) { state.izm.lbIzm1->setCurrentRow(row); }
    void SelectNothing()
    {
        // What a Ctrl+click on the selected item leaves.
        state.izm.lbIzm1->setCurrentRow(-1);
        state.izm.lbIzm1->clearSelection();
    }
    void SelectNew() { Select(state.izm.lbIzm1->count() - 1); }
    QString Cell(int row, int col) const { return page->asgRez->text(row, col); }

    test::IzmStandIns m;
    AppState& state = m.State();
    test::MainLinkStub link{state};
    std::unique_ptr<QWidget> panel;
    TfrmRezults* page = nullptr;
};

TEST_F(ResultsPage, PointHoldersStayInStep)
{
    // Open: the holders refilled as the project reader fills them, not through the page.
    enum class Do { Record, Delete, Clear, Open };
    struct Step {
        const char* name;
        int select;  // row of lbIzm1 to select first; -1 nothing, -2 "Новая запись"
        Do action;
        QStringList after;
    };
    const Step steps[] = {
        {"first point", -2, Do::Record, {P(1)}},
        {"second point", -2, Do::Record, {P(1), P(2)}},
        {"third point", -2, Do::Record, {P(1), P(2), P(3)}},
        {"deleting the second", 1, Do::Delete, {P(1), P(3)}},
        {"a new point takes the freed number, at the end", -2, Do::Record, {P(1), P(3), P(2)}},
        {"recording over the first keeps its name and place", 0, Do::Record, {P(1), P(3), P(2)}},
        {"deleting with \"Новая запись\" selected does nothing", -2, Do::Delete, {P(1), P(3), P(2)}},
        {"deleting with nothing selected does nothing", -1, Do::Delete, {P(1), P(3), P(2)}},
        {"recording with nothing selected makes a new point", -1, Do::Record, {P(1), P(3), P(2), P(4)}},
        {"deleting the last point", 3, Do::Delete, {P(1), P(3), P(2)}},
        {"clearing", 1, Do::Clear, {}},
        {"a point after clearing is number 1", -2, Do::Record, {P(1)}},
        {"a project of two points opened", -2, Do::Open, {P(1), P(2)}},
        {"a point after the opening takes the next number", -2, Do::Record, {P(1), P(2), P(3)}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.select == -1)
            SelectNothing();
        else if (s.select == -2)
            SelectNew();
        else
            Select(s.select);
        const int pointsBefore = static_cast<int>(state.PointList.size());
        switch (s.action) {
        case Do::Record: page->RecordPoint(); break;
        case Do::Delete: page->DeletePoint(); break;
        case Do::Clear: page->ClearPoints(); break;
        case Do::Open: {
            QListWidget* lb = state.izm.lbIzm1;
            state.PointList.clear();
            state.rez.clbRez->clear();
            lb->clear();
            for (const QString& name : s.after) {
                lb->addItem(name);
                state.rez.clbRez->addItem(name);
                state.PointList.push_back(std::make_unique<TPointRez>(state, name));
            }
            lb->addItem(New);
            SelectNew();
            break;
        }
        }
        ExpectInStep(s.after);
        // "Новая запись" is selected after every step but a refused delete, which
        // leaves the selection as it was.
        const bool refused = s.action == Do::Delete && pointsBefore == static_cast<int>(s.after.size());
        if (!refused) {
            EXPECT_EQ(state.izm.lbIzm1->currentRow(), state.izm.lbIzm1->count() - 1);
        }
        if (s.action == Do::Delete && !refused && !s.after.isEmpty()) {
            EXPECT_EQ(state.rez.clbRez->currentRow(), 0);
            EXPECT_EQ(page->lblRez->text(), s.after.first());
        }
        if (s.action == Do::Record) {
            const int shown = s.select >= 0 ? s.select : static_cast<int>(s.after.size()) - 1;
            EXPECT_EQ(state.rez.clbRez->currentRow(), shown);
            EXPECT_EQ(page->lblRez->text(), s.after[shown]);
        }
    }
}

TEST_F(ResultsPage, RecordingOverAPointCapturesIntoIt)
{
    page->RecordPoint();
    page->RecordPoint();
    state.rez.clbRez->item(0)->setCheckState(Qt::Checked);
    TPointRez* first = state.PointList[0].get();
    EXPECT_EQ(first->results[0]->value, 107.79L);
    m.SetChannel(1, 1, QStringLiteral("ТС-1"), "101", 15, 1, 110.5L, 28.0L, 0.07L, 0.0005L);
    Select(0);
    page->RecordPoint();
    ASSERT_EQ(state.PointList[0].get(), first) << "the same point, captured anew";
    EXPECT_EQ(first->results[0]->value, 110.5L);
    EXPECT_EQ(state.PointList[1]->results[0]->value, 107.79L);
    EXPECT_EQ(state.rez.clbRez->item(0)->checkState(), Qt::Checked) << "the protocol tick stays";
    EXPECT_EQ(Cell(1, ColRezValue), QStringLiteral(" 110.50000"));
}

// A recording runs on the window's thread to its end without an event loop: a
// click on "Записать" made meanwhile waits in the queue and records the next point
// after it, so no second recording can start inside the first.
TEST_F(ResultsPage, AClickDuringARecordingRecordsTheNextPointAfterIt)
{
    bool clicked = false;
    QObject::connect(state.izm.lbIzm1, &QListWidget::currentRowChanged, page, [&] {
        if (!std::exchange(clicked, true))
            QMetaObject::invokeMethod(page, [this] { page->RecordPoint(); }, Qt::QueuedConnection);
    });
    page->RecordPoint();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(state.PointList.size(), 1u);
    EXPECT_TRUE(test::WaitUntil([&] { return state.PointList.size() == 2; }));
    EXPECT_EQ(Names(state.izm.lbIzm1), QStringList({P(1), P(2), New}));
    EXPECT_EQ(Names(state.rez.clbRez), QStringList({P(1), P(2)}));
}

TEST_F(ResultsPage, IncludeBoxesAreTheSameInEveryPoint)
{
    page->RecordPoint();
    page->RecordPoint();
    auto included = [this](size_t point, int channel) {
        return state.PointList[point]->results[static_cast<size_t>(channel - 1)]->included;
    };
    // Measured rows have a box, the others none; a click elsewhere does nothing.
    for (int row : {1, 2, 4})
        EXPECT_TRUE(page->asgRez->hasCheckBox(row, ColRezCheck)) << row;
    for (int row : {3, 5, 16})
        EXPECT_FALSE(page->asgRez->hasCheckBox(row, ColRezCheck)) << row;
    page->asgRezClickCell(3, ColRezCheck);
    page->asgRezClickCell(4, ColRezValue);
    EXPECT_EQ(link.Count("SetProjectModified"), 0);
    EXPECT_FALSE(included(0, 4));

    // Ticking channel 4 ticks it in every point, and marks the project modified.
    page->asgRezClickCell(4, ColRezCheck);
    EXPECT_TRUE(page->asgRez->isChecked(4, ColRezCheck));
    EXPECT_TRUE(included(0, 4));
    EXPECT_TRUE(included(1, 4));
    EXPECT_EQ(link.Count("SetProjectModified"), 1);
    page->asgRezClickCell(1, ColRezCheck);
    // Unticking channel 4 unticks it in every point.
    page->asgRezClickCell(4, ColRezCheck);
    EXPECT_FALSE(included(0, 4));
    EXPECT_FALSE(included(1, 4));
    EXPECT_EQ(link.Count("SetProjectModified"), 3);
    // A point recorded afterwards takes the same flags, and so does the first point
    // when it is recorded over (from point 1).
    page->RecordPoint();
    EXPECT_TRUE(included(2, 1));
    EXPECT_FALSE(included(2, 4));
    EXPECT_FALSE(included(2, 2));
    state.PointList[1]->results[1]->included = true;  // channel 2 differs in point 1
    Select(0);
    page->RecordPoint();
    EXPECT_TRUE(included(0, 2));
}

TEST_F(ResultsPage, VisibleExactlyWhilePointsExist)
{
    EXPECT_FALSE(page->isVisibleTo(panel.get()));
    page->RecordPoint();
    page->SetResultsVisible(true);
    EXPECT_TRUE(page->isVisibleTo(panel.get()));
    EXPECT_TRUE(state.rez.btnRezProtocol->isEnabled());
    EXPECT_TRUE(state.rez.chbxRezKTPR->isEnabled());
    page->ClearPoints();
    page->SetResultsVisible(!state.PointList.empty());
    EXPECT_FALSE(page->isVisibleTo(panel.get()));
    EXPECT_FALSE(state.rez.btnRezProtocol->isEnabled());
    EXPECT_FALSE(state.rez.chbxRezKTPR->isEnabled());
    ExpectInStep({});
    EXPECT_EQ(state.izm.lbIzm1->currentRow(), 0);
}

// A point whose thermometer or calibrator the text does not name shows no number
// taken from it: stars for the reference temperature, its SD and the deviations,
// or for the calibrator. Before, 257, -129 and 300 read as -1: the page showed the
// point's numbers as taken against the manual reference and "-" for the calibrator.
TEST_F(ResultsPage, APointWhoseReferenceIsNotKnownShowsNoNumberOfIt)
{
    const QString stars = QStringLiteral("**********");
    struct Case {
        const char* name;
        int field;
        const char* position;
        bool termKnown;
        const char* calibrator;  // edRez2
    };
    const Case cases[] = {
        {"the manual reference and no calibrator", test::ThermometerField, "-1", true, "-"},
        {"thermometer 257", test::ThermometerField, "257", false, "-"},
        {"thermometer -129", test::ThermometerField, "-129", false, "-"},
        {"calibrator 300", test::CalibratorField, "300", true, "**********"},
        {"calibrator -129", test::CalibratorField, "-129", true, "**********"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->ClearPoints();
        page->RecordPoint();
        TPointRez& p = *state.PointList.front();
        p.refTemperature = 25.07L;
        p.refSdMean = 0.002L;
        test::GiveField(p, c.field, QString::fromUtf8(c.position));
        p.ShowInForm();
        EXPECT_EQ(page->edRez1->text(), c.termKnown ? QStringLiteral("  25.07000") : stars);
        EXPECT_EQ(page->edRez3->text(), c.termKnown ? QStringLiteral("   0.00200") : stars);
        EXPECT_EQ(Cell(1, ColRezDeviation), c.termKnown ? QStringLiteral("   0.05000") : stars);
        // The sensor's own reading stays.
        EXPECT_EQ(Cell(1, ColRezValue), QStringLiteral(" 107.79000"));
        EXPECT_EQ(page->edRez2->text(), QString::fromUtf8(c.calibrator));
    }
}

TEST_F(ResultsPage, LookAndScreenshot)
{
    // The page's controls are the ones the points show themselves in.
    EXPECT_EQ(state.rez.page, page);
    EXPECT_EQ(state.rez.asgRez, page->asgRez);
    EXPECT_EQ(state.rez.edRez1, page->edRez1);
    EXPECT_EQ(state.rez.lblRez, page->lblRez);
    EXPECT_FALSE(page->lblRez->isVisibleTo(page));
    const char* headers[] = {"", "Канал", "№", "НСХ", "СКО(N)", "Значение", "Откл. от НСХ"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(Cell(0, c), QString::fromUtf8(headers[c]));
    for (int r = 1; r <= 16; ++r)
        EXPECT_EQ(Cell(r, ColRezChan), QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')));
    for (const char* caption : {"Калибратор", "Темпер. эт. терм., °C", "СКО(N), °C"}) {
        bool found = false;
        for (QLabel* l : page->Panel1->findChildren<QLabel*>())
            found = found || l->text() == QString::fromUtf8(caption);
        EXPECT_TRUE(found) << caption;
    }

    page->RecordPoint();
    page->asgRezClickCell(1, ColRezCheck);
    page->SetResultsVisible(true);
    panel->show();
    QApplication::processEvents();
    ASSERT_EQ(panel->size(), QSize(600, 400));
    const int widths[] = {22, 77, 66, 86, 105, 105};
    int sum = 0;
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(page->asgRez->columnWidth(c), widths[c]) << c;
        sum += widths[c];
    }
    // The last column takes the rest of the width; the rows share the height.
    EXPECT_EQ(page->asgRez->columnWidth(6), page->asgRez->viewport()->width() - sum);
    const int h = page->asgRez->viewport()->height();
    const int data = static_cast<int>(std::lround(h / 17.0));
    EXPECT_EQ(page->asgRez->rowHeight(5), data);
    EXPECT_EQ(page->asgRez->rowHeight(0), h - 16 * data);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(page->asgRez->cellAlignment(3, c), Qt::AlignCenter);
    // Measured rows in the window colour, the others grey.
    const QPalette pal = page->asgRez->palette();
    EXPECT_EQ(page->asgRez->cellColor(1, ColRezValue), pal.color(QPalette::Base));
    EXPECT_EQ(page->asgRez->cellColor(3, ColRezValue), pal.color(QPalette::Midlight));
    EXPECT_EQ(Cell(3, ColRezValue), QString());
    EXPECT_TRUE(page->asgRez->isChecked(1, ColRezCheck));
    EXPECT_FALSE(page->asgRez->isChecked(2, ColRezCheck));
    EXPECT_EQ(page->edRez2->text(), QStringLiteral("-"));

    const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts");
    QDir().mkpath(dir);
    const QImage shot = panel->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(600, 400));
    EXPECT_TRUE(shot.save(dir + "/results-page.png"));
}

}  // namespace
}  // namespace kord4

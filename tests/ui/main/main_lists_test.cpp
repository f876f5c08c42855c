// The main window's lists and commands driven through its own controls, offscreen:
// the thermometer and calibrator lists (clicks, pop-ups, keys, ticks), the page
// change, the measurement page's choosers, parameters, modes and point commands,
// the results page's point list, the log, the channel page's clear button, the
// menus and the error-limit table.
#include <QContextMenuEvent>
#include <QStringDecoder>
#include <QGroupBox>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <sys/stat.h>

#include <filesystem>

#include "about_u.h"
#include "calibr_u.h"
#include "fcalibk_u.h"
#include "fcalibr_u.h"
#include "fcalibrat_u.h"
#include "fcalibu_u.h"
#include "help.h"
#include "log_u.h"
#include "main_sim_fixture.h"
#include "term_u.h"

namespace kord4::test {
namespace {

using Button = QMessageBox::StandardButton;
// Shorthand for the two answers the tests queue in `prompts.answers` and compare with
// `prompts.lastDefault`.
constexpr Button Yes = QMessageBox::Yes;
constexpr Button No = QMessageBox::No;

// Names the tests expect for the first and second entries of the installation's thermometer list;
// channels are bound to them by name, and the measurement page's reference chooser lists them.
const QString Reference0 = U("Эталон ПТС-10 №123");
const QString Reference1 = U("ППО №7");

// Closes every modal dialog shown while it lives, again and again until it has gone
// (a dialog busy with the instrument refuses to close meanwhile); `seen` is the last
// one.
class ModalCloser {
public:
    // A 20 ms timer polls for an active modal widget and closes it. The closing happens in the
    // nested event loop that a modal `exec` runs, so the poll fires while the triggering call is
    // still blocked. A dialog that ignores the close stays active, and the next tick tries again.
    ModalCloser()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen = w;
                w->close();
            }
        });
        timer_.start();
    }
    // The last modal widget the timer closed; it stays null when no modal widget appeared while
    // the closer lived.
    QWidget* seen = nullptr;

private:
    // Owned by the closer, so the polling stops when the closer leaves its scope; the timer's
    // lambda captures `this` and must not outlive it.
    QTimer timer_;
};

// A right click on a list, as the desktop reports it: the button down, then the
// request for the context menu.
void RightClick(QListWidget* list, const QPoint& position)
{
    // The press comes first so the list moves its current row as it does for a real right press. A
    // QTest press does not produce a context-menu event, so the event is sent by hand before the
    // release.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, position);
    // The global position is mapped from the viewport, so a menu opened at the event's global
    // position appears over the clicked point.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, position, list->viewport()->mapToGlobal(position));
    QApplication::sendEvent(list->viewport(), &menu);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, position);
    // Lets queued slots and menu pop-ups settle before the caller checks visibility or selection.
    QApplication::processEvents();
}

// A thermometer's line in the settings file as written now.
QString TermLine(const MainTest& t, int i)
{
    // Reads key "Thermometer i" of section "Exemplary Termometers" from the settings file on disk,
    // or "" when the key is missing. The tests call it with the list row: 0 gives "Thermometer 0".
    return QString::fromStdString(
        t.Settings().ReadString("Exemplary Termometers", "Thermometer " + std::to_string(i), ""));
}

class ListsTest : public MainTest {
protected:
    // Every test starts from an installation without a project. Tests that loop over cases call
    // `InstallationWithoutProject` again so each case sees the same settings file.
    ListsTest() { InstallationWithoutProject(); }

    // The installation's window, shown, with a saved project open.
    TfrmMain& StartSaved()
    {
        TfrmMain& w = Start();
        // A freshly loaded project reads PrjState 1; the tests take that as saved and unmodified,
        // and expect 0 once the project is marked modified.
        LoadProject(State(), w, docs + "/saved.prj");
        EXPECT_EQ(State().PrjState, 1);
        w.show();
        QApplication::processEvents();
        return w;
    }
    // A run holding the instrument, and the caption that follows it.
    void SetRunning(bool on)
    {
        // The claim kept in `run_` holds the instrument for a run. Passing false replaces it with
        // an empty claim, which gives the instrument back. The caption is set to match, since the
        // window shows "Выкл." while a run is on.
        run_ = on ? State().instrument.Claim(InstrumentOwner::Holder::Run) : InstrumentClaim{};
        main->btnIzmGo->setText(on ? U("Выкл.") : U("Вкл."));
    }
    InstrumentClaim run_;
    // Item texts in row order, taken before and after a key so that added or removed names can be
    // compared.
    QStringList Names(QListWidget* list) const
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    // Binds channel n to a thermometer of the list, as a project would.
    void Bind(int n, const QString& term)
    {
        // Only the thermometer name varies; the rest of the channel record is the same fixed text
        // for every bound channel.
        SetChannel(n, U("|0|||-1|0|0|0|0|-1|-1|-1|-1||||1|3|00|") + term + "|0|");
    }
};

// ---- the lists --------------------------------------------------------------------------

TEST_F(ListsTest, EditedEntryIsStoredWhenTheOperatorClicksAnother)
{
    // One case per edit-then-click sequence. `edited` and `clicked` are list rows, and `stored`
    // says whether the second click must rewrite the settings file.
    struct Case {
        const char* what;
        bool calibrators;
        int edited;
        int clicked;
        bool stored;
    };
    // Calibrator rows 0 to 6 are the built-in ones and row 7 is the user's; the settings key
    // chosen below follows the same split.
    const Case cases[] = {
        {"first thermometer, then the second", false, 0, 1, true},
        {"last thermometer, then the first", false, 2, 0, true},
        {"the same thermometer clicked again", false, 1, 1, false},
        {"user calibrator, then a built-in one", true, 7, 1, true},
        {"built-in calibrator, then the user's", true, 0, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallationWithoutProject();
        TfrmMain& w = Start();
        w.show();
        // The conditional needs one common type, so the calibrator list is cast up to
        // `QListWidget`.
        QListWidget* list = c.calibrators ? static_cast<QListWidget*>(w.clbCalibr) : w.clbTerm;
        // Page 1 holds the thermometer list and page 2 the calibrator list.
        w.ShowPage(c.calibrators ? 2 : 1);
        ClickItem(list, c.edited);
        // The snapshot is taken after the first click and before typing. Typing alone must only
        // set the entry's `modified` flag, so any byte change can come only from the second click.
        const QByteArray before = FileBytes(SettingsFile());
        if (c.calibrators) {
            TypeInto(w.frmCalibrat->ned01->findChild<QLineEdit*>(), "0.125");
            EXPECT_TRUE(State().CalibrList[static_cast<size_t>(c.edited)]->modified);
        } else {
            TypeInto(w.frmTermometr->ed02, "5");
            EXPECT_TRUE(State().TermList[static_cast<size_t>(c.edited)]->modified);
        }
        // Clicking the row already selected (the "same thermometer" case) changes no selection, so
        // nothing is stored and the file bytes must stay equal.
        ClickItem(list, c.clicked);
        EXPECT_EQ(c.calibrators ? State().CurCalibr : State().CurTerm, c.clicked);
        EXPECT_EQ(FileBytes(SettingsFile()) != before, c.stored);
        if (c.stored) {
            const IniFile ini = Settings();
            if (c.calibrators) {
                // Worked keys: edited row 0 gives "Prescribed 1", and edited row 7 gives
                // "Calibrator 7".
                const std::string key = c.edited < 7 ? "Prescribed " + std::to_string(c.edited + 1)
                                                     : "Calibrator " + std::to_string(c.edited);
                EXPECT_TRUE(QString::fromStdString(ini.ReadString("Calibrators", key, "")).contains("0.125"));
                // A store writes the whole list, so every entry's flag must be cleared, not only
                // the edited one.
                for (const auto& e : State().CalibrList)
                    EXPECT_FALSE(e->modified);
            } else {
                // The typed "5" must appear as a whole field of the edited entry's line.
                EXPECT_TRUE(TermLine(*this, c.edited).contains("|5|"));
                for (const auto& e : State().TermList)
                    EXPECT_FALSE(e->modified);
            }
        }
        // Destroys the window so the next case builds a fresh one from the reset installation.
        main.reset();
    }
}

// Unticking a thermometer frees the channels bound to it, marks the project modified
// and leaves the editor where it was; the entry the editor shows stays the selected
// one, so nothing writes it over another thermometer.
TEST_F(ListsTest, UntickingAThermometerFreesItsChannelsAndCorruptsNoOther)
{
    TfrmMain& w = StartSaved();
    w.ShowPage(1);
    // Ticks the first two thermometers, which puts their names among the kinds that channels can
    // be bound to.
    ClickTick(w.clbTerm, 0);
    ClickTick(w.clbTerm, 1);
    EXPECT_EQ(State().PrjState, 1) << "ticking alone marks nothing";
    EXPECT_TRUE(State().lists.KindItems.contains(Reference1));
    // Channels 3 and 5 go to the second thermometer and channel 4 to the first, so unticking the
    // second must free exactly 3 and 5.
    Bind(3, Reference1);
    Bind(4, Reference0);
    Bind(5, Reference1);
    // Selects the second entry, so the editor shows the thermometer about to be unticked.
    ClickItem(w.clbTerm, 1);
    ASSERT_EQ(w.frmTermometr->ed01->text(), Reference1);
    // The first thermometer's own line: nobody edits it, so it goes back to the file
    // as the file holds it.
    const QString line0 = TermLine(*this, 0);

    ClickTick(w.clbTerm, 1);
    EXPECT_EQ(w.clbTerm->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(State().PrjState, 0);
    for (int n : {3, 5}) {
        EXPECT_TRUE(Channel(n).termName.isEmpty()) << n;
        // A freed channel shows "-" in the kind column of the channel table.
        EXPECT_EQ(State().asgChan->text(n, ColKind), "-") << n;
    }
    EXPECT_EQ(Channel(4).termName, Reference0);
    EXPECT_FALSE(State().lists.KindItems.contains(Reference1));
    EXPECT_TRUE(State().lists.KindItems.contains(Reference0));
    // The untick neither moves the selection nor reloads the editor: editor, CurTerm and current
    // row all still point at row 1.
    EXPECT_EQ(w.frmTermometr->ed01->text(), Reference1);
    EXPECT_EQ(State().CurTerm, 1);
    EXPECT_EQ(w.clbTerm->currentRow(), 1);

    // The stores that go by the selection: a page change with the entry marked
    // changed, and the closing window.
    TypeInto(w.frmTermometr->ed02, "3");
    // A real click on the tab bar, so the window treats it as the operator's page change, which
    // stores the entry marked changed.
    QTest::mouseClick(w.pcMain->tabBar(), Qt::LeftButton, {}, w.pcMain->tabBar()->tabRect(2).center());
    // Answers the question the window asks while closing with No.
    prompts.answers = {No};
    w.close();
    EXPECT_EQ(TermLine(*this, 0), line0) << "the first thermometer kept its own data";
    // The typed "3" reaches the second thermometer's own line, right after its name and the two
    // fields that precede it.
    EXPECT_TRUE(TermLine(*this, 1).startsWith("|" + Reference1 + "|0|9|3|"));
}

TEST_F(ListsTest, TicksRefusedWithoutAProjectOrDuringARun)
{
    struct Case {
        const char* what;
        bool project;
        bool running;
        bool calibrators;
        bool refused;
    };
    const Case cases[] = {
        {"thermometer, no project", false, false, false, true},
        {"calibrator, no project", false, false, true, true},
        {"thermometer during a run", true, true, false, true},
        {"calibrator during a run", true, true, true, true},
        {"thermometer in a project", true, false, false, false},
        {"calibrator in a project", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a project start the bare window; the others open the saved project so
        // PrjState can be checked.
        TfrmMain& w = c.project ? StartSaved() : Start();
        w.show();
        w.ShowPage(c.calibrators ? 2 : 1);
        // Applied after the page is shown, so only the tick itself meets the running state; false
        // leaves the instrument free.
        SetRunning(c.running);
        QListWidget* list = c.calibrators ? static_cast<QListWidget*>(w.clbCalibr) : w.clbTerm;
        // The chooser items that a tick changes: the calibrator names for calibrators, the
        // thermometer kinds for thermometers.
        const QStringList items =
            c.calibrators ? State().lists.CalibratorItems : State().lists.KindItems;
        ClickTick(list, 1);
        EXPECT_EQ(list->item(1)->checkState(), c.refused ? Qt::Unchecked : Qt::Checked);
        const QStringList after =
            c.calibrators ? State().lists.CalibratorItems : State().lists.KindItems;
        // An accepted tick must change the item list and a refused one must leave it equal.
        EXPECT_EQ(after == items, c.refused);
        // A calibrator's tick marks the project modified; a thermometer's alone does not.
        if (c.project) {
            EXPECT_EQ(State().PrjState, c.calibrators && !c.refused ? 0 : 1);
        }
        // A refusal is silent: neither the refused nor the accepted ticks ask a question.
        EXPECT_TRUE(prompts.questions.empty());
        SetRunning(false);
        main.reset();
    }
}

TEST_F(ListsTest, RightClickSelectsAndShowsThePopUp)
{
    TfrmMain& w = Start();
    w.show();
    for (bool calibrators : {false, true}) {
        SCOPED_TRACE(calibrators ? "calibrators" : "thermometers");
        QListWidget* list = calibrators ? static_cast<QListWidget*>(w.clbCalibr) : w.clbTerm;
        QMenu* menu = calibrators ? w.pmCalibr : w.pmTerm;
        QAction* remove = calibrators ? w.pmCalibrDelete : w.pmTermDelete;
        w.ShowPage(calibrators ? 2 : 1);
        // Row of the last entry, used so that the selection has to move for the right click to
        // pass.
        const int last = list->count() - 1;

        // The right click must move the current row and also run the list's click handling, which
        // sets CurTerm or CurCalibr.
        RightClick(list, ItemCentre(list, last));
        EXPECT_TRUE(menu->isVisible());
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_EQ(list->currentRow(), last);
        EXPECT_EQ(calibrators ? State().CurCalibr : State().CurTerm, last) << "the click ran";
        menu->hide();

        // Below the last item: the pop-up without its delete item.
        RightClick(list, QPoint(20, list->viewport()->height() - 3));
        EXPECT_TRUE(menu->isVisible());
        EXPECT_FALSE(remove->isEnabled());
        menu->hide();

        // During a run a right click does nothing.
        SetRunning(true);
        // Row 0 is clicked while a run holds the instrument; the current row staying on the last
        // entry shows the click was ignored.
        RightClick(list, ItemCentre(list, 0));
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(list->currentRow(), last);
        SetRunning(false);
    }
}

TEST_F(ListsTest, InsAndDelAddAndDeleteWithoutAQuestion)
{
    struct Case {
        const char* what;
        bool calibrators;
        // The installation starts with 3 thermometers and 8 calibrators (7 built-in and 1 user's),
        // as the expected counts show.
        int selected;  // -1: nothing selected
        Qt::Key key;
        bool running;
        bool deleteHiddenBefore;
        std::vector<int> newAt;  // where the new entry stands, if any
        int count;
        bool deleteVisibleAfter;
    };
    // Worked case: with built-in calibrator row 1 selected, Ins puts the new entry at row 7 after
    // the built-ins, giving 9 entries; Del on thermometer row 1 leaves 2.
    const Case cases[] = {
        {"thermometer added after the selected", false, 0, Qt::Key_Insert, false, false, {1}, 4, true},
        {"thermometer added at the top without a selection", false, -1, Qt::Key_Insert, false, false, {0}, 4, true},
        {"calibrator added after the built-in ones", true, 1, Qt::Key_Insert, false, false, {7}, 9, true},
        {"calibrator added after the user's", true, 7, Qt::Key_Insert, false, false, {8}, 9, true},
        {"thermometer deleted", false, 1, Qt::Key_Delete, false, false, {}, 2, true},
        {"calibrator deleted", true, 7, Qt::Key_Delete, false, false, {}, 7, true},
        {"nothing selected, nothing deleted", false, -1, Qt::Key_Delete, false, false, {}, 3, true},
        {"an add shows the delete item again", false, 0, Qt::Key_Insert, false, true, {1}, 4, true},
        {"a delete leaves it hidden", false, 0, Qt::Key_Delete, false, true, {}, 2, false},
        {"Ins during a run", false, 0, Qt::Key_Insert, true, false, {}, 3, true},
        {"Del during a run", true, 7, Qt::Key_Delete, true, false, {}, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallationWithoutProject();
        TfrmMain& w = Start();
        w.show();
        QListWidget* list = c.calibrators ? static_cast<QListWidget*>(w.clbCalibr) : w.clbTerm;
        QAction* add = c.calibrators ? w.pmCalibrAdd : w.pmTermAdd;
        QAction* remove = c.calibrators ? w.pmCalibrDelete : w.pmTermDelete;
        w.ShowPage(c.calibrators ? 2 : 1);
        // Row -1 means nothing is selected, so Ins adds at the top and Del deletes nothing.
        if (c.selected >= 0)
            ClickItem(list, c.selected);
        else
            list->setCurrentRow(-1);
        // The delete action's visibility is forced first, so the cases can check whether an add
        // shows it again and whether a delete leaves it hidden.
        remove->setVisible(!c.deleteHiddenBefore);
        SetRunning(c.running);
        const QStringList before = Names(list);
        // The key goes to the list with focus, as an operator's key would.
        list->setFocus();
        QTest::keyClick(list, c.key);
        QApplication::processEvents();

        EXPECT_EQ(list->count(), c.count);
        EXPECT_EQ(static_cast<int>(c.calibrators ? State().CalibrList.size() : State().TermList.size()),
                  c.count);
        // Empty `newAt` means no entry is expected to be added. Otherwise the new entry must be
        // current, carry the default name prefix, and not repeat an existing name.
        for (int at : c.newAt) {
            EXPECT_EQ(list->currentRow(), at);
            EXPECT_TRUE(list->item(at)->text().startsWith(c.calibrators ? U("Калибратор ") : U("Термометр ")));
            EXPECT_FALSE(before.contains(list->item(at)->text()));
        }
        // Checked only when a delete shrank the list; in every such case `selected` is a real row,
        // so `before[c.selected]` is valid.
        if (c.key == Qt::Key_Delete && c.count < before.size()) {
            EXPECT_FALSE(Names(list).contains(before[c.selected]));
        }
        // Ins and Del never hide the add action.
        EXPECT_TRUE(add->isVisible());
        EXPECT_EQ(remove->isVisible(), c.deleteVisibleAfter);
        EXPECT_TRUE(prompts.questions.empty());
        SetRunning(false);
        main.reset();
    }
}

// ---- the page change --------------------------------------------------------------------

TEST_F(ListsTest, AnyPageChangeOfTheOperatorMarksASavedProject)
{
    struct Case {
        const char* what;
        int from;
        int to;
        bool byOperator;
        int state;
    };
    // Pages by index: 0 settings, 1 thermometers, 3 channels, 4 measurement, 5 results, 6 graph.
    // The operator's tab click marks the project (0), while a page shown by the window leaves it
    // saved (1).
    const Case cases[] = {
        {"settings to channels", 0, 3, true, 0},
        {"graph to thermometers", 6, 1, true, 0},
        {"results to measurement", 5, 4, true, 0},
        {"shown by the window", 0, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmMain& w = StartSaved();
        w.ShowPage(c.from);
        ASSERT_EQ(State().PrjState, 1);
        if (c.byOperator)
            QTest::mouseClick(w.pcMain->tabBar(), Qt::LeftButton, {},
                              w.pcMain->tabBar()->tabRect(c.to).center());
        else
            w.ShowPage(c.to);
        QApplication::processEvents();
        EXPECT_EQ(w.pcMain->currentIndex(), c.to);
        EXPECT_EQ(State().PrjState, c.state);
        main.reset();
    }
    // Opening a project shows its page without marking it.
    const QString project = docs + "/page3.prj";
    // A minimal project that sets only the active page, written in the encoding the program reads
    // projects in.
    WriteCp1251(project, "[Common]\nActivePage=3\n");
    TfrmMain& w = Start();
    LoadProject(State(), w, project);
    EXPECT_EQ(w.pcMain->currentIndex(), 3);
    // Loading selects page 3 through the window, not the operator, so the project stays
    // unmodified.
    EXPECT_EQ(State().PrjState, 1);
}

TEST_F(ListsTest, PageChangeStoresAChangedThermometerAndRefreshesTheMeasurementPage)
{
    TfrmMain& w = StartSaved();
    w.ShowPage(1);
    ClickItem(w.clbTerm, 2);
    TypeInto(w.frmTermometr->ed03, U("ТСП-100"));
    ASSERT_TRUE(State().TermList[2]->modified);
    // A channel typed into the table shows on the measurement page once it is shown.
    SetChannel(6, U("|1|ТСП|006|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
    EXPECT_FALSE(w.frmIzmer->asgIzm->hasCheckBox(6, 1));
    // A real tab click to the measurement page stores the changed thermometer and refreshes that
    // page's rows.
    QTest::mouseClick(w.pcMain->tabBar(), Qt::LeftButton, {}, w.pcMain->tabBar()->tabRect(4).center());
    EXPECT_TRUE(TermLine(*this, 2).contains(U("|ТСП-100|")));
    EXPECT_FALSE(State().TermList[2]->modified);
    EXPECT_TRUE(w.frmIzmer->asgIzm->hasCheckBox(6, 1));
    // Column 3 of the measurement row shows the record's "006".
    EXPECT_EQ(w.frmIzmer->asgIzm->text(6, 3), "006");

    // During a run the measurement page is the run's: no refresh.
    w.ShowPage(3);
    SetChannel(7, U("|1|ТСП|007|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
    SetRunning(true);
    QTest::mouseClick(w.pcMain->tabBar(), Qt::LeftButton, {}, w.pcMain->tabBar()->tabRect(4).center());
    EXPECT_FALSE(w.frmIzmer->asgIzm->hasCheckBox(7, 1));
    SetRunning(false);
}

// ---- the measurement page ------------------------------------------------------------------

TEST_F(ListsTest, ReferenceChooserShowsTheFieldsOfTheChoice)
{
    TfrmMain& w = StartSaved();
    w.ShowPage(1);
    // Ticks the first thermometer and the second calibrator, so both appear in the measurement
    // page's choosers.
    ClickTick(w.clbTerm, 0);
    w.ShowPage(2);
    ClickTick(w.clbCalibr, 1);
    Bind(3, Reference0);
    w.ShowPage(4);
    // Rebuilds the measurement rows and choosers from the channel just bound.
    w.frmIzmer->RefreshRows();
    // Saved after the setup, so any later change of PrjState comes from the chooser alone.
    SaveProject(State(), w, docs + "/saved.prj", docs);
    ASSERT_EQ(State().PrjState, 1);

    // The chooser's text is the thermometer name followed by the two-digit channel number, "(03)"
    // for channel 3 bound above.
    const QString chosen = Reference0 + " (03)";
    // Chosen by keys, as the operator does, so the project is marked modified (PrjState 0).
    ASSERT_TRUE(ChooseByKeys(w.cbIzm1, chosen));
    EXPECT_EQ(State().PrjState, 0);
    EXPECT_TRUE(w.edIzm01->isVisibleTo(&w));
    EXPECT_FALSE(w.edIzm01_->isVisibleTo(&w));
    EXPECT_TRUE(w.cbIzm2->isEnabled());
    ASSERT_TRUE(ChooseByKeys(w.cbIzm2, U("ДЛ-2")));
    EXPECT_EQ(w.frmIzmer->CalibratorIndex, w.cbIzm2->currentIndex());

    // A reference temperature swaps the thermometer field for the manual field, resets the
    // calibrator chooser to row 0 and disables it.
    ASSERT_TRUE(ChooseByKeys(w.cbIzm1, U("Реперная темп-ра")));
    EXPECT_FALSE(w.edIzm01->isVisibleTo(&w));
    EXPECT_TRUE(w.edIzm01_->isVisibleTo(&w));
    EXPECT_EQ(w.cbIzm2->currentIndex(), 0);
    EXPECT_FALSE(w.cbIzm2->isEnabled());
    // Back to the thermometer: the calibrator chosen before comes back.
    ASSERT_TRUE(ChooseByKeys(w.cbIzm1, chosen));
    EXPECT_EQ(w.cbIzm2->currentText(), U("ДЛ-2"));
}

TEST_F(ListsTest, MeasurementParametersMarkTheProjectWhenTheOperatorChangesThem)
{
    struct Case {
        const char* what;
        std::function<void(TfrmMain&)> act;
        int state;
    };
    // Each operator action must mark the project. The last case sets every value in code and must
    // leave it saved, so only user edits count.
    const Case cases[] = {
        {"drift stepped up", [](TfrmMain& w) { w.seIzm1->setFocus(); QTest::keyClick(w.seIzm1, Qt::Key_Up); }, 0},
        {"waiting time typed", [](TfrmMain& w) { w.seIzm2->setFocus(); QTest::keyClick(w.seIzm2, '5'); }, 0},
        {"readings stepped up", [](TfrmMain& w) { w.seIzm3->setFocus(); QTest::keyClick(w.seIzm3, Qt::Key_Up); }, 0},
        {"averaging clicked", [](TfrmMain& w) { Click(w.chbxIzm1); }, 0},
        {"manual temperature typed", [](TfrmMain& w) { w.edIzm01_->setFocus(); QTest::keyClick(w.edIzm01_, '7'); }, 0},
        {"values set by the program", [](TfrmMain& w) {
             w.seIzm1->setValue(0.5); w.seIzm2->setValue(7); w.seIzm3->setValue(20);
             w.chbxIzm1->setChecked(true); w.edIzm01_->setValue(12.5); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmMain& w = StartSaved();
        w.ShowPage(4);
        // Forced back to saved, with the status redrawn, so the case starts from a known state
        // whatever loading or the page change did.
        State().PrjState = 1;
        w.UpdateStatus();
        c.act(w);
        QApplication::processEvents();
        EXPECT_EQ(State().PrjState, c.state);
        main.reset();
    }
}

TEST_F(ListsTest, ModeButtonsTickTheChannelsOfTheirVerification)
{
    TfrmMain& w = StartSaved();
    SetChannel(1, U("|1|ТСП|001|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
    SetChannel(2, U("|4|ТП|002|3|3|3|1|0|1|1|-1|-1|-50|200|250|-1|-1|00||0|"));
    w.ShowPage(4);
    // Builds the measurement rows for the two channels just set.
    w.frmIzmer->RefreshRows();
    Grid& izm = *w.frmIzmer->asgIzm;
    struct Case {
        QRadioButton* button;
        bool resistance, thermocouple;
    };
    // The expected ticks: rb02 selects channel 1 only, rb03 channel 2 only, and rb01 both.
    const Case cases[] = {{w.rb02, true, false}, {w.rb03, false, true}, {w.rb01, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        Click(c.button);
        EXPECT_EQ(izm.isChecked(1, 1), c.resistance);
        EXPECT_EQ(izm.isChecked(2, 1), c.thermocouple);
    }
}

// "Удалить точку" is available only for a recorded point; "Записать" records,
// "Очистить" asks with No preselected.
TEST_F(ListsTest, PointCommands)
{
    // Two points are recorded first, so the point list holds rows 0 and 1 for the points and row 2
    // for "Новая запись".
    enum Selection { NewRecord, Nothing, Point1 };
    struct Case {
        const char* what;
        Selection selection;
        std::function<void(TfrmMain&)> command;
        std::vector<Button> answers;
        bool deleteAvailable;
        int questions;
        int points;
        // Worked case "clear, Yes": no points left, one row left in the point list, an empty
        // results list, the protocol button off, and the project marked.
        int state;  // PrjState after, from a saved project
    };
    const auto remove = [](TfrmMain& w) { w.pmIzmDelete->trigger(); };
    const auto clear = [](TfrmMain& w) { Click(w.btnIzmClear); };
    const auto record = [](TfrmMain& w) { Click(w.btnIzmWrite); };
    const Case cases[] = {
        {"delete with \"Новая запись\"", NewRecord, remove, {}, false, 0, 2, 1},
        {"delete with nothing selected", Nothing, remove, {}, false, 0, 2, 1},
        {"delete a point, No", Point1, remove, {No}, true, 1, 2, 1},
        {"delete a point, Yes", Point1, remove, {Yes}, true, 1, 1, 0},
        {"clear, No", NewRecord, clear, {No}, false, 1, 2, 1},
        {"clear, Yes", NewRecord, clear, {Yes}, false, 1, 0, 0},
        {"record a new point", NewRecord, record, {}, false, 0, 3, 0},
        {"record over point 1", Point1, record, {}, true, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.questions.clear();
        TfrmMain& w = StartSaved();
        w.ShowPage(4);
        // Two recordings give two points and a third row for the new record.
        Click(w.btnIzmWrite);
        Click(w.btnIzmWrite);
        ASSERT_EQ(State().PointList.size(), 2u);
        ASSERT_EQ(w.lbIzm1->count(), 3);
        if (c.selection == Point1)
            ClickItem(w.lbIzm1, 0);
        else if (c.selection == Nothing)
            QTest::mouseClick(w.lbIzm1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              ItemCentre(w.lbIzm1, w.lbIzm1->currentRow()));
        else
            ClickItem(w.lbIzm1, 2);
        if (c.selection == Nothing) {
            ASSERT_TRUE(w.lbIzm1->selectedItems().isEmpty());
        }
        // Forced to saved after the setup recordings, so the expected state reflects the command
        // alone.
        State().PrjState = 1;

        // The pop-up as a right click shows it.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               w.lbIzm1->viewport()->mapToGlobal(QPoint(5, 5)));
        // Sends a context-menu event to the point list's viewport, which must show its pop-up; the
        // delete item's state is read while the pop-up is up.
        QApplication::sendEvent(w.lbIzm1->viewport(), &menu);
        EXPECT_TRUE(w.pmIzm->isVisible());
        EXPECT_EQ(w.pmIzmDelete->isEnabled(), c.deleteAvailable);
        w.pmIzm->hide();

        // Each queued answer is consumed by one question; a case without questions queues none.
        prompts.answers.assign(c.answers.begin(), c.answers.end());
        c.command(w);
        ASSERT_EQ(static_cast<int>(prompts.questions.size()), c.questions);
        for (const auto& q : prompts.questions) {
            EXPECT_EQ(q.caption, U("Внимание!"));
        }
        if (c.questions > 0) {
            // The question is asked with No preselected, so pressing Enter keeps the points.
            EXPECT_EQ(prompts.lastDefault, No);
        }
        EXPECT_EQ(static_cast<int>(State().PointList.size()), c.points);
        // The point list always has one row more than the number of points, for "Новая запись".
        EXPECT_EQ(w.lbIzm1->count(), c.points + 1);
        EXPECT_EQ(w.clbRez->count(), c.points);
        // A protocol needs at least one point, so the protocol button follows the point count.
        EXPECT_EQ(w.btnRezProtocol->isEnabled(), c.points > 0);
        EXPECT_EQ(State().PrjState, c.state);
        main.reset();
    }
}

// ---- the results page and the log ------------------------------------------------------------

TEST_F(ListsTest, PointListShowsThePointAndTicksAllOrNone)
{
    TfrmMain& w = StartSaved();
    w.ShowPage(4);
    // Manual reference values are set in code before each recording, so the two points differ.
    w.edIzm01_->setValue(11.25);
    Click(w.btnIzmWrite);
    w.edIzm01_->setValue(22.5);
    Click(w.btnIzmWrite);
    // The manual reference of a point outside a run: what the last run's tracker
    // held, none here.
    w.ShowPage(5);
    State().PrjState = 1;
    // Selecting a point on the results page marks the project and titles the panel with the
    // point's number.
    ClickItem(w.clbRez, 0);
    EXPECT_EQ(State().PrjState, 0);
    EXPECT_EQ(w.frmRezults->lblRez->text(), U("Точка №1"));
    ClickItem(w.clbRez, 1);
    EXPECT_EQ(w.frmRezults->lblRez->text(), U("Точка №2"));

    State().PrjState = 1;
    // A plain right press on the results list is enough to show its pop-up.
    QTest::mouseClick(w.clbRez->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(w.pmRez->isVisible());
    w.pmRez->hide();
    // The pop-up's first item ticks every point and the second unticks them all.
    w.pmRez01->trigger();
    for (int i = 0; i < w.clbRez->count(); ++i)
        EXPECT_EQ(w.clbRez->item(i)->checkState(), Qt::Checked);
    w.pmRez02->trigger();
    for (int i = 0; i < w.clbRez->count(); ++i)
        EXPECT_EQ(w.clbRez->item(i)->checkState(), Qt::Unchecked);
    EXPECT_EQ(State().PrjState, 1) << "choosing the protocol's points marks nothing";
}

// A protocol is saved with the mode the umask gives a new file, as the project and
// the log are: under the usual 022 another user of the lab's machine may read it.
// The protocol saved under 022 is kept, with its mode, in protocol-saved/.
TEST_F(ListsTest, ProtocolFileTakesTheModeTheUmaskGives)
{
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << c.umask);
        TfrmMain& w = StartSaved();
        QString shown;
        // The spreadsheet opener is replaced, so the path the window would open is captured and
        // answered at once instead of starting an application.
        w.ExcelApp.setOpener([&shown](const QString& path, QObject*, workbook::Application::Answer answer) {
            shown = path;
            answer(workbook::Opening{});
        });
        // A protocol needs a recorded point.
        RecordPointForProtocol(w, State());

        // The umask applies only to the click that writes the protocol and is restored right
        // after, so later files in the process get the usual mode.
        const mode_t before = ::umask(c.umask);
        Click(w.btnRezProtocol);
        ::umask(before);
        // An empty path means no protocol was opened; the last message the window showed is
        // printed to explain why.
        ASSERT_FALSE(shown.isEmpty()) << (prompts.messages.empty() ? "" : prompts.messages.back().text.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(shown).constData(), &st), 0);
        // The mask keeps only the permission bits of `st_mode` and drops the file-type bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << (st.st_mode & 07777);
        if (c.umask == 022) {
            const QString kept = ArtifactPath("protocol-saved/") + QFileInfo(shown).fileName();
            // The folder is emptied and rebuilt, so only this run's protocol is kept.
            QDir(QFileInfo(kept).absolutePath()).removeRecursively();
            QDir().mkpath(QFileInfo(kept).absolutePath());
            std::error_code error;
            std::filesystem::copy_file(QFile::encodeName(shown).toStdString(), QFile::encodeName(kept).toStdString(),
                                       error);
            EXPECT_FALSE(error) << error.message();
            ::chmod(QFile::encodeName(kept).constData(), st.st_mode & 07777);
            struct stat keptSt {};
            ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &keptSt), 0);
            EXPECT_EQ(keptSt.st_mode & 07777, 0644u);
        }
        // The protocol itself is removed, so each case writes a new file.
        QFile::remove(shown);
        main.reset();
    }
}

TEST_F(ListsTest, RecordToFileAsksForANameOnlyWithoutOne)
{
    struct Case {
        const char* what;
        // The word "log" stands for the path of "журнал.txt" in the documents folder.
        const char* field;    // "log" the log in the documents folder
        const char* chosen;   // the save dialog's answer, nullptr: no dialog expected
        bool written;
    };
    const Case cases[] = {
        {"a named file", "log", nullptr, true},
        {"an empty name", "", "log", true},
        {"blanks only", "   ", "log", true},
        {"blanks only, dialog cancelled", "   ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed first, so its existence afterwards proves this case wrote it.
        const QString log = docs + U("/журнал.txt");
        QFile::remove(log);
        TfrmMain& w = StartSaved();
        w.ShowPage(4);
        // The settings page's file name field decides whether the save dialog is needed.
        w.frmSettings->edSet14->setText(QString(c.field) == "log" ? log : QString(c.field));
        prompts.fileDialogs.clear();
        if (c.chosen != nullptr)
            prompts.saveNames = {QString(c.chosen) == "log" ? log : QString()};
        Click(w.btnRezToFile);
        // A field holding only blanks counts as no name: the dialog is asked for exactly once
        // then, and never when a name is there.
        EXPECT_EQ(prompts.fileDialogs.size(), c.chosen != nullptr ? 1u : 0u);
        if (c.chosen != nullptr && !prompts.fileDialogs.empty()) {
            EXPECT_EQ(prompts.filters.back(), U("Текстовый файл (*.txt)"));
            EXPECT_EQ(prompts.lastSuffix, "txt");
        }
        EXPECT_EQ(QFileInfo::exists(log), c.written);
        if (c.written) {
            // A name chosen in the dialog is written back to the settings field.
            EXPECT_EQ(w.frmSettings->edSet14->text(), log);
            // The record is written in windows-1251, so it is decoded before searching for the
            // header text.
            QStringDecoder cp1251("windows-1251");
            EXPECT_TRUE(QString(cp1251(FileBytes(log))).contains(U("ФИО поверителя")));
        }
        main.reset();
    }
}

// ---- the channel page ------------------------------------------------------------------

TEST_F(ListsTest, ClearChannelTableAsksFirst)
{
    for (Button answer : {No, Yes}) {
        SCOPED_TRACE(answer == Yes ? "Yes" : "No");
        prompts.questions.clear();
        TfrmMain& w = StartSaved();
        w.ShowPage(3);
        // The channel on row 2 gives the clear something to remove, and its serial shows whether
        // it was removed.
        SetChannel(2, U("|1|ТСП|002|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
        prompts.answers = {answer};
        Click(w.btnChanClear);
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].text, U("Очистить таблицу настройки каналов?"));
        EXPECT_EQ(prompts.questions[0].caption, U("Внимание!"));
        EXPECT_EQ(prompts.lastDefault, No);
        // Yes empties the table and marks the project; No leaves the serial and the saved state
        // alone.
        EXPECT_EQ(State().asgChan->text(2, ColSerial), answer == Yes ? "" : "002");
        EXPECT_EQ(State().PrjState, answer == Yes ? 0 : 1);
        main.reset();
    }
}

// ---- the menus -------------------------------------------------------------------------

TEST_F(ListsTest, AdcMenuOpensTheDialogOfItsConfiguration)
{
    TfrmMain& w = Start();
    struct Shown {
        AdcCfgHandle cfg;
        QString caption;
        uint8_t mode;
    };
    std::vector<Shown> shown;
    // The hook replaces the real dialog and records each call; the value 2 is only what the window
    // receives back.
    w.showAdcDialog = [&shown](AdcCfgHandle cfg, const QString& caption, uint8_t mode) {
        shown.push_back({cfg, caption, mode});
        return int32_t{2};
    };
    const QByteArray before = FileBytes(SettingsFile());
    // `ADCMenuClick` is called directly for every item, so the mapping from item to configuration
    // is checked apart from the menu wiring.
    for (size_t i = 0; i < w.miADCItems.size(); ++i)
        w.ADCMenuClick(w.miADCItems[i]);
    // Nine items, each opening the configuration and caption at its own index, with the operator's
    // access level passed as the mode.
    ASSERT_EQ(shown.size(), 9u);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].cfg, State().AdcCfg[i]);
        EXPECT_EQ(shown[i].caption, U(AdcDialogCaptions[i]));
        EXPECT_EQ(shown[i].mode, State().AccessLevel);
    }
    // Edited in place, stored only when the window closes.
    EXPECT_EQ(FileBytes(SettingsFile()), before);
    // The items themselves reach it.
    shown.clear();
    // Triggering the item itself reaches the same handler, which proves the item is connected.
    w.miADCItems[2]->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].cfg, State().AdcCfg[2]);
}

TEST_F(ListsTest, HelpOpensItsContentsAndAboutShowsTheBox)
{
    TfrmMain& w = Start();
    w.show();
    // F10 is a window shortcut and reaches only an active window, so the test waits for activation
    // first.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.CreateDialogs();
    // The help window is made on first use; none exists until a help command runs.
    ASSERT_EQ(w.Help(), nullptr);
    // F10, the menu item, and the tool bar's button.
    QTest::keyClick(&w, Qt::Key_F10);
    ASSERT_NE(w.Help(), nullptr);
    EXPECT_TRUE(w.Help()->isVisible());
    EXPECT_EQ(w.Help()->CurrentTopic(), "index");
    EXPECT_TRUE(w.Help()->browser()->toPlainText().contains(U("Содержание")));
    // The contents link every topic shipped.
    const QDir topics(State().programDir + "/help");
    // The contents page is read as UTF-8, and each shipped topic file other than the index must
    // have a link to it.
    const QString index = QString::fromUtf8(FileBytes(topics.filePath("index.html")));
    for (const QString& file : topics.entryList({"*.html"}))
        if (file != "index.html") {
            EXPECT_TRUE(index.contains("href=\"" + file + "\"")) << file.toStdString();
        }
    // Moves to another topic so the tool bar button has to bring the contents back.
    w.Help()->ShowTopic("currentcalibration");
    Click(w.tbtnHelp);
    EXPECT_EQ(w.Help()->CurrentTopic(), "index");
    w.Help()->close();
    w.miHelp01->trigger();
    EXPECT_TRUE(w.Help()->isVisible());
    EXPECT_TRUE(prompts.messages.empty());

    {
        // The About box is modal and its trigger blocks; the closer shuts it from inside that loop
        // and records which dialog it was.
        const ModalCloser closer;
        w.miHelp02->trigger();
        EXPECT_EQ(closer.seen, w.frmAbout);
    }

    // The help window goes with the program.
    w.miHelp01->trigger();
    ASSERT_TRUE(w.Help()->isVisible());
    // Closing the main window hides the open help window.
    w.close();
    EXPECT_FALSE(w.Help()->isVisible());
}

// ---- the error-limit table -----------------------------------------------------------------

TEST_F(ListsTest, ErrorLimitTable)
{
    TfrmMain& w = Start();
    w.show();
    w.ShowPage(2);
    QApplication::processEvents();
    Grid& g = *w.asgKORD;
    ASSERT_EQ(g.rowCount(), 6);
    ASSERT_EQ(g.columnCount(), 3);
    EXPECT_EQ(g.text(0, 2), U("Предел абсолютной погрешности"));
    EXPECT_EQ(g.text(2, 2), U("± (5 * 10^(-4) * |U| + 2) мкВ"));
    EXPECT_EQ(g.text(5, 1), U("0...1500 Ом"));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            EXPECT_EQ(g.cellAlignment(r, c), Qt::AlignCenter);
            // Each cell has a top edge; all columns but the last add a right edge and all rows but
            // the last a bottom edge. Worked: cell (5,2) has only the top edge, and cell (0,0) has
            // top, right and bottom.
            Qt::Edges edges = Qt::TopEdge;
            if (c < 2)
                edges |= Qt::RightEdge;
            if (r < 5)
                edges |= Qt::BottomEdge;
            EXPECT_EQ(g.cellBorders(r, c), edges);
            // No cell of the table opens an editor.
            EXPECT_FALSE(g.openEditor(r, c));
        }
    EXPECT_EQ(g.columnWidth(0), 174);
    EXPECT_EQ(g.columnWidth(1), 172);
    for (int width : {900, 1200}) {
        w.resize(width, 600);
        QApplication::processEvents();
        // The first two columns keep widths 174 and 172 while the third fills the rest of the
        // viewport, at widths 900 and 1200 alike.
        EXPECT_EQ(g.columnWidth(2), g.viewport()->width() - 174 - 172);
    }
}

// ---- a run started with the start button ------------------------------------------------------

// The mode buttons select the rows of a mode when the mode changes; a click on the
// mode already chosen leaves the operator's ticks as they are.
TEST_F(ListsTest, AClickOnTheModeAlreadyChosenKeepsTheTicks)
{
    struct Case {
        const char* what;
        int chosen;   // the mode before: 0 "Опрос", 1 "Поверка ТС"
        int clicked;  // the button the operator presses
        bool key;     // with the space bar rather than the mouse
        bool ticked;  // the row the operator unticked, afterwards
    };
    const Case cases[] = {
        {"\"Опрос\" clicked again", 0, 0, false, false},
        {"\"Опрос\" pressed again with the space bar", 0, 0, true, false},
        {"\"Поверка ТС\" clicked again", 1, 1, false, false},
        {"\"Поверка ТС\" chosen from \"Опрос\"", 0, 1, false, true},
        {"\"Опрос\" chosen from \"Поверка ТС\"", 1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmMain& w = Start();
        // A fresh project, so the mode starts at rb01 ("Опрос") with the default ticks.
        w.NewProject();
        for (int n : {1, 2})
            SetChannel(n, U("|1|ТСП|00") + QString::number(n) + "|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|");
        w.show();
        w.ShowPage(4);
        // Runs the page-change handler for page 4, which builds the measurement rows for the two
        // channels.
        w.pcMainChange(4);
        QRadioButton* modes[] = {w.rb01, w.rb02, w.rb03};
        // rb01 is already chosen in a new project, so a click is needed only to start from
        // "Поверка ТС".
        if (c.chosen != 0)
            QTest::mouseClick(modes[c.chosen], Qt::LeftButton);
        ASSERT_TRUE(modes[c.chosen]->isChecked());
        ASSERT_TRUE(Izm().isChecked(2, IzmColMeasure));
        // The operator's untick of row 2, which a repeated click must keep and a mode change must
        // undo.
        Izm().setChecked(2, IzmColMeasure, false);

        QRadioButton* rb = modes[c.clicked];
        if (c.key) {
            rb->setFocus();
            QTest::keyClick(rb, Qt::Key_Space);
        } else {
            QTest::mouseClick(rb, Qt::LeftButton);
        }
        EXPECT_TRUE(rb->isChecked());
        EXPECT_EQ(Izm().isChecked(2, IzmColMeasure), c.ticked);
        // Row 1 stays ticked in every case, since no case unticks it and a mode change ticks it
        // again.
        EXPECT_TRUE(Izm().isChecked(1, IzmColMeasure));
        main.reset();
    }
}

class RunCommandsTest : public SimMainTest {
protected:
    // Runs on the simulated instrument, so a run can start and end within the test.
    RunCommandsTest() { InstallationWithoutProject(); }
};

// A double click on "Вкл." makes one run; between the press and the run's start the
// instrument is taken: the services and the calibration items find it in use.
TEST_F(RunCommandsTest, DoubleClickOnStartMakesOneRun)
{
    TfrmMain& w = StartOnSimulator();
    w.ShowPage(4);
    QApplication::processEvents();
    int runs = 0;
    // `ClearSeries` is wrapped to count its calls; the test counts one call for each run started.
    const auto hook = State().ClearSeries;
    State().ClearSeries = [&] {
        ++runs;
        hook();
    };
    // As the desktop reports a double click: press, release, double press, release.
    QTest::mouseClick(w.btnIzmGo, Qt::LeftButton);
    QTest::mouseDClick(w.btnIzmGo, Qt::LeftButton);
    QTest::mouseRelease(w.btnIzmGo, Qt::LeftButton);
    // The run's thread already exists after the first press, and the later checks compare against
    // it.
    const ThreadIzm* run = State().IzmThread.get();
    ASSERT_NE(run, nullptr);
    // From the press until the run has started, the button is off and the instrument is held, so
    // the calibration items are disabled.
    EXPECT_FALSE(w.btnIzmGo->isEnabled());
    EXPECT_EQ(State().instrument.ExchangeOn(), 1);
    for (QAction* a : w.miCalibItems)
        EXPECT_FALSE(a->isEnabled());
    // The settings page's services are tried while the instrument is taken; neither may start.
    w.frmSettings->btnSetCheckTieClick();
    w.frmSettings->btnSetInitializeClick();
    EXPECT_FALSE(w.frmSettings->ServicesRunning());
    // A direct call stands for a press queued before the button went off; the run's thread must
    // stay the same object.
    w.btnIzmGoClick();  // a press queued before the button went off
    EXPECT_EQ(State().IzmThread.get(), run);

    // The button comes back only once the run is going, still with the one thread and one series
    // cleared.
    ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));
    EXPECT_TRUE(w.btnIzmGo->isEnabled());
    EXPECT_EQ(State().IzmThread.get(), run);
    EXPECT_EQ(runs, 1);

    // "Выкл.": the stopping glyph, the button off, the message, before the run has
    // had a chance to end (the click runs no event loop); the run's end puts "Вкл."
    // back.
    w.btnIzmGo->click();
    EXPECT_FALSE(w.btnIzmGo->isEnabled());
    // Index 2 of the run images is the stopping glyph; comparing cache keys checks the very image
    // set on the button.
    EXPECT_EQ(w.btnIzmGo->icon().cacheKey(), State().izm.ilIzmOnOff[2].cacheKey());
    EXPECT_EQ(w.spMessage->text(), U("Завершение измерения..."));
    // Once the run ends, the button, the instrument and the message return to their idle states,
    // and no further run was started.
    ASSERT_TRUE(WaitForRunEnd(w));
    EXPECT_EQ(w.btnIzmGo->text(), U("Вкл."));
    EXPECT_TRUE(w.btnIzmGo->isEnabled());
    EXPECT_EQ(State().instrument.ExchangeOn(), 0);
    EXPECT_EQ(w.spMessage->text(), U("Измерение завершено"));
    EXPECT_EQ(runs, 1);
}

// What a run leaves to the operator and what it refuses him.
TEST_F(RunCommandsTest, CommandStatesDuringARun)
{
    TfrmMain& w = StartOnSimulator();
    w.ShowPage(1);
    // Ticks the first thermometer before the run starts, so the tick check during the run starts
    // from a ticked box.
    ClickTick(w.clbTerm, 0);
    w.ShowPage(4);
    Click(w.btnIzmGo);
    ASSERT_TRUE(WaitUntil([&] { return w.IsRunning(); }));

    // Refused: project commands, calibration and ADC items, the channel page's
    // clear button, the other modes, the editors, the lists' commands and ticks.
    for (QAction* a : {w.miFile01, w.miFile02, w.miFile05})
        EXPECT_FALSE(a->isEnabled());
    for (QAction* a : w.miCalibItems)
        EXPECT_FALSE(a->isEnabled());
    // Every ADC item except the last is checked disabled; the last is left out of the check.
    for (size_t i = 0; i + 1 < w.miADCItems.size(); ++i)
        EXPECT_FALSE(w.miADCItems[i]->isEnabled());
    EXPECT_FALSE(w.btnChanClear->isEnabled());
    EXPECT_FALSE(w.rb02->isEnabled());
    EXPECT_FALSE(w.frmTermometr->gb1->isEnabled());
    EXPECT_FALSE(w.frmSettings->btnSetCheckTie->isEnabled());
    w.ShowPage(1);
    const int terms = w.clbTerm->count();
    w.clbTerm->setFocus();
    // Ins and Del are ignored during a run, so the count stays the same.
    QTest::keyClick(w.clbTerm, Qt::Key_Insert);
    QTest::keyClick(w.clbTerm, Qt::Key_Delete);
    EXPECT_EQ(w.clbTerm->count(), terms);
    // The click on the tick is refused, so the box stays checked.
    ClickTick(w.clbTerm, 0);
    EXPECT_EQ(w.clbTerm->item(0)->checkState(), Qt::Checked);
    QTest::mouseClick(w.clbTerm->viewport(), Qt::RightButton, {}, ItemCentre(w.clbTerm, 1));
    EXPECT_FALSE(w.pmTerm->isVisible());

    // Allowed: recording points.
    w.ShowPage(4);
    // Waits until the measurement page shows a reading for row 1, so the recorded point has a
    // value.
    ASSERT_TRUE(WaitUntil([&] { return !w.frmIzmer->asgIzm->text(1, 5).isEmpty(); }));
    Click(w.btnIzmWrite);
    EXPECT_EQ(State().PointList.size(), 1u);

    // Stopping the run gives back the clear button, the other modes and the calibration items.
    Click(w.btnIzmGo);
    ASSERT_TRUE(WaitForRunEnd(w));
    EXPECT_TRUE(w.btnChanClear->isEnabled());
    EXPECT_TRUE(w.rb02->isEnabled());
    EXPECT_TRUE(w.miCalibItems[0]->isEnabled());
}

// The dialogs read the instrument's stored values when they open.
TEST_F(RunCommandsTest, CalibrationItemsShowTheirDialogs)
{
    TfrmMain& w = StartOnSimulator();
    // Makes the calibration dialogs, so each item's trigger has its dialog ready to show.
    w.CreateDialogs();
    w.ShowPage(1);
    ClickItem(w.clbTerm, 0);
    // Changes the selected thermometer in the editor without storing it; the first dialog must
    // take the change before it opens.
    TypeInto(w.frmTermometr->ed04, "777");
    struct Case {
        QAction* item;
        QDialog* dialog;
    };
    const Case cases[] = {{w.miCalibItems[0], w.frmCalibR},
                          {w.miCalibItems[1], w.frmCalibU},
                          {w.miCalibItems[2], w.frmCalibK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->text().toStdString());
        ASSERT_TRUE(c.item->isEnabled());
        // A new closer for each item, so `seen` names the dialog that item opened.
        const ModalCloser closer;
        c.item->trigger();
        EXPECT_EQ(closer.seen, c.dialog);
    }
    // The current-cable dialog took the editor's changes first.
    EXPECT_EQ(State().TermList[0]->number, "777");
}

}  // namespace
}  // namespace kord4::test

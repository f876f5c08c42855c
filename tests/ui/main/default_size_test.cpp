// The program at the size it opens at: the main window at 800 × 534 on each of its
// pages, the thermometer editor for every kind and method page, the calibrator page
// for every kind, and every dialog at the size it opens with. Each must show all
// it holds there: captions and button texts inside their controls, every grid's
// columns (and rows, where the page shows them all) inside its viewport, no control
// laid over another. Pictures: <build>/artifacts/default-size/*.png.
#include <QDialog>
#include <QStackedWidget>

#include "about_u.h"
#include "faccess_u.h"
#include "fcable_add_u.h"
#include "fcalibk_u.h"
#include "fcalibr_u.h"
#include "fcalibrat_u.h"
#include "fcalibu_u.h"
#include "fit_check.h"
#include "fktpr_u.h"
#include "fprset_u.h"
#include "fset_info_u.h"
#include "ftermrename_u.h"
#include "main_sim_fixture.h"

namespace kord4::test {
namespace {

std::string Lines(const QStringList& faults) { return faults.join("\n").toStdString(); }

class DefaultSize : public MainTest {
protected:
    DefaultSize()
    {
        // The installation's three thermometers (one of each kind) and eight
        // calibrators; the start makes a new project, so every page is there.
        CopyInstallationSettings();
        Start();
        main->CreateDialogs({});
        main->show();
        QApplication::processEvents();
    }

    // The window as it opened, on a page, with its faults.
    QStringList PageFaults(int page, const QString& picture)
    {
        main->pcMain->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_EQ(main->size(), QSize(800, 534));
        EXPECT_TRUE(SaveDefaultSizePicture(main.get(), picture));
        return FitFaults(main.get(), options);
    }

    FitOptions options;
};

TEST_F(DefaultSize, EveryPageOfTheMainWindow)
{
    AppState& s = State();
    // A sensor, a reference and a point, so the measurement and results pages hold rows.
    SetChannel(1, U("|1|Датчик|001|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
    main->frmIzmer->RefreshRows();
    main->lbIzm1->setCurrentRow(0);
    main->frmRezults->RecordPoint();
    ASSERT_GE(s.PointList.size(), 1u);
    main->clbRez->setCurrentRow(0);
    main->clbRezClick();
    main->frmRezults->SetResultsVisible(true);
    // The long tables scroll: the channel and results tables by the window's height.
    options.rowsMayScroll = {main->frmTermometr->asgTable, main->frmTermometr->asgPolinom};

    struct Case {
        int page;
        const char* picture;
    };
    const Case cases[] = {
        {0, "page-0-settings"},   {1, "page-1-thermometers"}, {2, "page-2-calibrators"},
        {3, "page-3-channels"},   {4, "page-4-measurement"},  {5, "page-5-results"},
        {6, "page-6-graph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const QStringList faults = PageFaults(c.page, c.picture);
        EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
    }
}

// The window at its smallest and at a larger size: still everything in view, and
// the measurement table back at its own column widths once there is room.
TEST_F(DefaultSize, SmallestAndLargerWindow)
{
    SetChannel(1, U("|1|Датчик|001|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|"));
    main->frmIzmer->RefreshRows();
    options.rowsMayScroll = {main->frmTermometr->asgTable, main->frmTermometr->asgPolinom};
    EXPECT_EQ(main->minimumSize(), QSize(780, 534));
    for (const QSize size : {QSize(780, 534), QSize(1280, 800)}) {
        main->resize(size);
        for (int page = 0; page < main->pcMain->count(); ++page) {
            // The thermometer page for each kind of thermometer.
            for (int t = 0; t < (page == 1 ? main->clbTerm->count() : 1); ++t) {
                SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", page "
                                                << page << ", thermometer " << t);
                main->pcMain->setCurrentIndex(page);
                main->clbTerm->setCurrentRow(t);
                main->clbTermClick();
                QApplication::processEvents();
                ASSERT_EQ(main->size(), size);
                const QStringList faults = FitFaults(main.get(), options);
                EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
            }
        }
    }
    for (int c = 0; c < IzmColReady; ++c)
        EXPECT_EQ(Izm().columnWidth(c), IzmColumns[c].width) << c;
}

// The window at its opening size while a run measures two Pt100 sensors with
// five-digit serial numbers and the installation's reference thermometer: every
// page whole with the run's values in the table, the settings page's clock and date
// as the status bar's, and a saved file's whole name in the message pane.
class DefaultSizeRun : public SimMainTest {
protected:
    DefaultSizeRun() { CopyInstallationSettings(); }
};

TEST_F(DefaultSizeRun, EveryPageDuringARun)
{
    const QString reference = U("Эталон ПТС-10 №123");
    constexpr int ReferenceRow = 3;
    TfrmMain& w = StartOnSimulator({});
    w.ShowPage(1);
    ClickTick(w.clbTerm, 0);
    ASSERT_EQ(w.clbTerm->item(0)->text(), reference);
    for (int n : {1, 2}) {
        SetChannel(n, U("|1|ТСП|1050") + QString::number(n) + "|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|");
        SetOhms(n, Pt100(25.2L + n / 10.0L));
    }
    SetChannel(ReferenceRow, U("|1|||15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00|") + reference + "|0|");
    SetOhms(ReferenceRow, 25.5L * (1 + 3.9083e-3L * 25 - 5.775e-7L * 25 * 25));
    w.frmIzmer->RefreshRows();
    w.ShowPage(4);
    QApplication::processEvents();
    ASSERT_EQ(Izm().text(ReferenceRow, IzmColSerial), reference);
    ASSERT_TRUE(ChooseByKeys(w.cbIzm1, reference + " (03)"));
    Click(w.btnIzmGo);
    ASSERT_TRUE(WaitUntil([&] {
        for (int r : {1, 2, ReferenceRow})
            if (Izm().text(r, IzmColDrift).isEmpty())
                return false;
        return w.IsRunning();
    }));
    QApplication::processEvents();
    ASSERT_EQ(main->size(), QSize(800, 534));
    EXPECT_EQ(Izm().text(1, IzmColSerial), "10501");

    for (QWidget* chooser : {static_cast<QWidget*>(w.cbIzm1), static_cast<QWidget*>(w.cbIzm2)})
        EXPECT_GE(chooser->height(), chooser->minimumSizeHint().height());
    // The measurement page as the operator sees it while the run goes on.
    EXPECT_TRUE(SaveDefaultSizePicture(main.get(), "run-measurement"));
    FitOptions options;
    options.rowsMayScroll = {main->frmTermometr->asgTable, main->frmTermometr->asgPolinom};
    for (int page = 0; page < main->pcMain->count(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        w.ShowPage(page);
        QApplication::processEvents();
        const QStringList faults = FitFaults(main.get(), options);
        EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
    }

    // A saved file's name, however long: the pane holds it whole and draws both its
    // ends; the checker wants the whole text in the pane's hint.
    const QString saved = docs + U("/Поверка термопреобразователей сопротивления партии 2026-03-02/"
                                   "Протокол поверки ТС партия 17 - resistance-20260302-093000.xlsx");
    w.ShowMessage(U("Протокол сохранён в файле ") + saved);
    QApplication::processEvents();
    EXPECT_EQ(w.spMessage->text(), U("Протокол сохранён в файле ") + saved);
    EXPECT_EQ(w.spMessage->toolTip(), w.spMessage->text());
    const QStringList faults = FitFaults(main.get(), options);
    EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
    EXPECT_EQ(main->size(), QSize(800, 534));
    EXPECT_TRUE(SaveDefaultSizePicture(main.get(), "run-saved-file-message"));

    Click(w.btnIzmGo);
    ASSERT_TRUE(WaitForRunEnd(w));

    // The settings page's clock and date: the status bar's time, the Russian date.
    w.ShowClock();
    const QDateTime now = runClock.Wall();
    EXPECT_EQ(w.frmSettings->csSetDate->text(), now.toString("dd.MM.yyyy"));
    EXPECT_EQ(w.frmSettings->csSetTime->text(), now.toString("hh:mm:ss"));
    EXPECT_EQ(QTime::fromString(w.frmSettings->csSetTime->text(), "hh:mm:ss"),
              QTime::fromString(w.csClock->text(), "h:mm:ss"));
}

TEST_F(DefaultSize, ThermometerEditorByKindAndMethod)
{
    TfrmTermometr& page = *main->frmTermometr;
    options.rowsMayScroll = {page.asgTable, page.asgPolinom};
    const char* kinds[] = {"resistance", "thermocouple", "unified"};
    const char* methods[] = {"polynomial", "dW", "3-points", "table"};
    ASSERT_EQ(main->clbTerm->count(), 3);
    main->pcMain->setCurrentIndex(1);
    for (int t = 0; t < 3; ++t) {
        main->clbTerm->setCurrentRow(t);
        main->clbTermClick();
        for (int m = 0; m < 4; ++m) {
            if (!page.pc->isVisible() && m > 0)
                break;
            if (page.pc->isVisible()) {
                if (!page.pc->isTabVisible(m))
                    continue;
                page.pc->setCurrentIndex(m);
            }
            const QString name = QString("thermometer-%1%2").arg(kinds[t], page.pc->isVisible() ? QString("-") + methods[m] : QString());
            SCOPED_TRACE(name.toStdString());
            const QStringList faults = PageFaults(1, name);
            EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
        }
    }
}

TEST_F(DefaultSize, CalibratorPageByKind)
{
    // The built-in models, the triple-point cell, the gallium cell and the user's.
    ASSERT_EQ(main->clbCalibr->count(), 8);
    for (int i = 0; i < main->clbCalibr->count(); ++i) {
        main->clbCalibr->setCurrentRow(i);
        main->clbCalibrClick();
        const QString name = QString("calibrator-%1").arg(i + 1);
        SCOPED_TRACE(name.toStdString());
        const QStringList faults = PageFaults(2, name);
        EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
    }
}

// The tool bar's glyphs: each its own, and help a dark question mark beside the
// crosses of "Закрыть проект" and "Выход", not a red cross of its own.
TEST_F(DefaultSize, ToolBarGlyphs)
{
    const QSize size = main->tbMain->iconSize();
    const auto image = [size](const QToolButton* b) { return b->icon().pixmap(size).toImage(); };
    const QToolButton* buttons[] = {main->tbtnNew,     main->tbtnOpen, main->tbtnSave, main->tbtnClose,
                                    main->tbtnProgSet, main->tbtnHelp, main->tbtnExit};
    const QImage help = image(main->tbtnHelp);
    int drawn = 0, red = 0;
    for (int y = 0; y < help.height(); ++y)
        for (int x = 0; x < help.width(); ++x) {
            const QColor p = help.pixelColor(x, y);
            if (p.alpha() < 128)
                continue;
            ++drawn;
            red += p.red() > 150 && p.green() < 110 && p.blue() < 110;
        }
    EXPECT_GT(drawn, size.width() * size.height() / 20) << "a glyph, not an empty field";
    EXPECT_EQ(red, 0);
    for (const QToolButton* b : buttons) {
        EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
        if (b != main->tbtnHelp) {
            EXPECT_NE(image(b), help) << b->toolTip().toStdString();
        }
    }
    EXPECT_TRUE(main->tbMain->grab().save(QStringLiteral(KORD4_BINARY_DIR) + "/artifacts/default-size/tool-bar.png"));
}

TEST_F(DefaultSize, EveryDialogAtItsOpeningSize)
{
    AppState& s = State();
    s.ktpr.PairNames = {U("ТС-1 Pt100"), U("ТС-2 Pt100"), "001", "002"};
    QString info = U("|Поверка по ГОСТ 8.461-2009|");
    TfrmAccess access(*main, {}, main.get());
    TfrmTermRename rename(*main, main.get());
    rename.Edit1->setText(U("ЭТС-100 №1234"));
    auto* setInfo = new TfrmSetInfo(info, main.get());

    struct Case {
        QWidget* dialog;
        const char* picture;
    };
    const Case cases[] = {
        {&access, "dialog-access"},
        {main->frmPrSet, "dialog-program-settings"},
        {setInfo, "dialog-additional-info"},
        {main->frmAbout, "dialog-about"},
        {main->frmKTPR, "dialog-ktpr"},
        {&rename, "dialog-rename"},
        {main->frmCableAdd, "dialog-cable-add"},
        {main->frmCalibR, "dialog-calibration-resistors"},
        {main->frmCalibU, "dialog-calibration-voltages"},
        {main->frmCalibK, "dialog-calibration-cables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        ASSERT_NE(c.dialog, nullptr);
        c.dialog->show();
        QApplication::processEvents();
        EXPECT_TRUE(SaveDefaultSizePicture(c.dialog, c.picture));
        const QStringList faults = FitFaults(c.dialog, options);
        EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
        if (c.dialog != setInfo)  // frees itself when closed
            c.dialog->hide();
    }
    setInfo->close();
}

}  // namespace
}  // namespace kord4::test

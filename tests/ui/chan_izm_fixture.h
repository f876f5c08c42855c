// The channel table and the live measurement page on the model, inside a stand-in
// for the main window: the main window's measurement controls beside them (the
// reference and calibrator choosers on `activated`, the mode buttons on `clicked`,
// the point list, the start button) and a main link that records every call and
// does what the main window's chooser and mode handlers do. The operator is played
// with QTest on the real grids; helpers click cells, choose list entries and type.
#pragma once

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "fchan_u.h"
#include "fizm_u.h"
#include "flargevalues_u.h"
#include "main_link_stub.h"
#include "model_fixture.h"
#include "thread_izm.h"

namespace kord4::test {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

inline QString ArtifactFile(const QString& name)
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Shows a page alone at the size given, saves its picture, and docks it back.
inline void PageScreenshot(QWidget* page, QSize size, const QString& name)
{
    QWidget* parent = page->parentWidget();
    // No focus frame or selection on the picture.
    for (Grid* g : page->findChildren<Grid*>()) {
        g->clearSelection();
        g->setCurrentIndex(QModelIndex());
    }
    page->setParent(nullptr);
    page->resize(size);
    page->show();
    QApplication::processEvents();
    const QImage image = page->grab().toImage();
    EXPECT_EQ(image.size(), size);
    EXPECT_TRUE(image.save(ArtifactFile(name)));
    page->setParent(parent);
    parent->layout()->addWidget(page);
    page->show();
}

// The main window as the two pages see it: the recorder plus the handlers of the
// choosers and mode buttons, which the page's own behaviour depends on.
class PagesLink : public MainLinkStub {
public:
    using MainLinkStub::MainLinkStub;

    void ReferenceChoiceChanged(QObject* sender) override
    {
        MainLinkStub::ReferenceChoiceChanged(sender);
        IzmControls& izm = State().izm;
        if (sender == izm.cbIzm1 && cbIzm1Hook)
            cbIzm1Hook();
        if (sender == izm.cbIzm1) {
            // ShowReferenceControls: a calibrator goes only with a thermometer.
            const bool reference = izm.cbIzm1->currentIndex() != 0;
            izm.cbIzm2->setCurrentIndex(reference && izmer ? izmer->CalibratorIndex : 0);
            izm.cbIzm2->setEnabled(reference);
        } else if (sender == izm.cbIzm2 && izmer != nullptr) {
            izmer->CalibratorIndex = izm.cbIzm2->currentIndex();
        }
    }

    // rbIzmClick.
    void ModeClicked()
    {
        ++modeClicks;
        if (izmer == nullptr)
            return;
        if (izmer->ModeGuard) {
            izmer->ModeGuard = false;
            ++swallowedModeClicks;
            return;
        }
        const IzmControls& izm = State().izm;
        izmer->SelectChannelsForMode(izm.rb03->isChecked() ? 2 : izm.rb02->isChecked() ? 1 : 0);
    }

    TfrmIzmer* izmer = nullptr;
    std::function<void()> cbIzm1Hook;  // called first when the reference chooser's handler runs
    int modeClicks = 0;
    int swallowedModeClicks = 0;
};

template <class StandIns = ModelStandIns>
class PageSet {
public:
    PageSet()
    {
        AppState& s = State();
        window = std::make_unique<QWidget>();
        window->setWindowTitle("kord4 pages");
        auto* columns = new QHBoxLayout(window.get());
        chanPanel = new QWidget(window.get());
        izmPanel = new QWidget(window.get());
        columns->addWidget(chanPanel, 3);
        columns->addWidget(izmPanel, 2);
        MakeMainControls(s);

        chan = new TfrmChannels(link, chanPanel);
        izm = new TfrmIzmer(link, izmPanel);
        chan->SetMeasurementPage(izm);
        link.izmer = izm;
        window->resize(2000, 420);
        window->show();
        QApplication::processEvents();
    }

    ~PageSet()
    {
        // A run stops while the pages it writes into are there, and gives the
        // instrument back while the state that owns it is there.
        State().IzmThread.reset();
        run_ = InstrumentClaim{};
        for (const auto& ch : State().ChanList)
            ch->largeValues.reset();
        window.reset();
    }

    AppState& State() { return m.State(); }
    IzmControls& Izm() { return State().izm; }
    Grid& Chan() { return *chan->asgChan; }
    Grid& Table() { return *izm->asgIzm; }
    TChan& Channel(int n) { return m.Channel(n); }

    // ---- the operator on the channel table ----
    void Click(Grid& g, int row, int col)
    {
        const QRect r = g.visualRect(g.model()->index(row, col));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    }
    // The open editor (a closed one is hidden until it is deleted).
    template <class Editor>
    Editor* OpenEditor() const
    {
        for (Editor* e : chan->asgChan->viewport()->findChildren<Editor*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    QComboBox* OpenList() const { return OpenEditor<QComboBox>(); }
    QLineEdit* OpenLine() const { return OpenEditor<QLineEdit>(); }
    // Types the text key by key, as the keyboard would (letters beyond ASCII too).
    static void KeyIn(QWidget* w, const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(w, c.toLatin1());
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(w, &press);
                QApplication::sendEvent(w, &release);
            }
        }
    }
    // The list the cell opens on a click, empty when it opens none.
    QStringList ListOf(int row, int col)
    {
        Click(Chan(), row, col);
        QStringList items;
        if (QComboBox* box = Chan().isEditing() ? OpenList() : nullptr)
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
        Escape();
        return items;
    }
    // Clicks the cell and chooses the entry of its list; false when no list opened
    // or it lacks the entry.
    bool Choose(int row, int col, const QString& entry)
    {
        Click(Chan(), row, col);
        QComboBox* box = Chan().isEditing() ? OpenList() : nullptr;
        if (box == nullptr)
            return false;
        const int i = box->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0) {
            Escape();
            return false;
        }
        box->setCurrentIndex(i);
        emit box->activated(i);
        QApplication::processEvents();
        return true;
    }
    // Clicks the cell, types the text over what it held and presses Enter; false
    // when no text editor opened or the entry was refused (then Escape leaves it).
    bool Type(int row, int col, const QString& text)
    {
        Click(Chan(), row, col);
        QLineEdit* line = Chan().isEditing() ? OpenLine() : nullptr;
        if (line == nullptr)
            return false;
        line->selectAll();
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            KeyIn(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        if (Chan().isEditing()) {
            Escape();
            return false;
        }
        return true;
    }
    void Escape()
    {
        if (Chan().isEditing())
            Chan().closeEditor(false);
    }
    QStringList RowTexts(int row) const
    {
        QStringList texts;
        for (int c = 0; c < ChanColCount; ++c)
            texts << chan->asgChan->text(row, c);
        return texts;
    }

    // ---- the main window's run state ----
    // A run holding the instrument, and the caption that follows it.
    void SetRunning(bool on)
    {
        run_ = on ? State().instrument.Claim(InstrumentOwner::Holder::Run) : InstrumentClaim{};
        Izm().btnIzmGo->setText(on ? U("Выкл.") : U("Вкл."));
    }
    InstrumentClaim run_;
    // Points recorded: the point list holds more than "Новая запись".
    void RecordPoints(int count)
    {
        QListWidget* points = Izm().lbIzm1;
        points->clear();
        for (int i = 1; i <= count; ++i)
            points->addItem(U("Точка №") + QString::number(i));
        points->addItem(U("Новая запись"));
    }

    StandIns m;
    PagesLink link{m.State()};
    std::unique_ptr<QWidget> window;
    QWidget* chanPanel = nullptr;
    QWidget* izmPanel = nullptr;
    TfrmChannels* chan = nullptr;
    TfrmIzmer* izm = nullptr;

private:
    void MakeMainControls(AppState& s)
    {
        IzmControls& z = s.izm;
        auto* side = new QWidget(window.get());
        auto* layout = new QVBoxLayout(side);
        window->layout()->addWidget(side);
        if (z.cbIzm1 == nullptr)
            z.cbIzm1 = new QComboBox(side);
        if (z.cbIzm2 == nullptr)
            z.cbIzm2 = new QComboBox(side);
        if (z.rb01 == nullptr) {
            z.rb01 = new QRadioButton(U("Опрос"), side);
            z.rb02 = new QRadioButton(U("Поверка ТС"), side);
            z.rb03 = new QRadioButton(U("Поверка ТП"), side);
            z.rb01->setChecked(true);
        }
        if (z.btnIzmGo == nullptr)
            z.btnIzmGo = new QPushButton(U("Вкл."), side);
        if (z.lbIzm1 == nullptr) {
            z.lbIzm1 = new QListWidget(side);
            z.lbIzm1->addItem(U("Новая запись"));
        }
        for (QWidget* w : {static_cast<QWidget*>(z.cbIzm1), static_cast<QWidget*>(z.cbIzm2),
                           static_cast<QWidget*>(z.rb01), static_cast<QWidget*>(z.rb02),
                           static_cast<QWidget*>(z.rb03), static_cast<QWidget*>(z.btnIzmGo),
                           static_cast<QWidget*>(z.lbIzm1)}) {
            // The run's stand-ins may have made them elsewhere; they move beside the pages.
            w->setParent(side);
            layout->addWidget(w);
        }
        // The radio buttons exclude each other as in one group box.
        auto* modes = new QButtonGroup(side);
        for (QRadioButton* rb : {z.rb01, z.rb02, z.rb03})
            modes->addButton(rb);
        QObject::connect(z.cbIzm1, &QComboBox::activated, side, [this] { link.ReferenceChoiceChanged(Izm().cbIzm1); });
        QObject::connect(z.cbIzm2, &QComboBox::activated, side, [this] { link.ReferenceChoiceChanged(Izm().cbIzm2); });
        for (QRadioButton* rb : {z.rb01, z.rb02, z.rb03})
            QObject::connect(rb, &QRadioButton::clicked, side, [this] { link.ModeClicked(); });
    }
};

}  // namespace kord4::test

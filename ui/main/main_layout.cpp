// The main window's menus, tool bar, status bar and pages with the controls that
// belong to the window itself.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_state.h"
#include "check_list.h"
#include "grid.h"
#include "look_u.h"
#include "main_u.h"

namespace kord4 {

namespace {

// The sources hold their texts in UTF-8, and U turns each literal into a QString.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A 13 × 13 status glyph: a filled disc with a darker rim.
QIcon Disc(const QColor& colour, int size = 13)
{
    // The disc is inset by 1.5 pixels so the antialiased rim stays inside the pixmap: a size of 13
    // gives a 10-pixel disc on a transparent field.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    return QIcon(pixmap);
}

// The thermometer list's items: 20 pixels high, drawn bold.
class ListItemHeight : public QStyledItemDelegate {
public:
    ListItemHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base hint keeps its width, and only the height is forced.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(height_);
        return s;
    }

private:
    int height_;
};

// The help button's question mark, drawn as the tool bar's crosses are: one bold
// dark stroke on a clear field of the tool bar's icon size.
QIcon QuestionMark(int size = 24)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = QApplication::font();
    font.setBold(true);
    // The glyph is 22 pixels for the 24-pixel icon, leaving a pixel at each side.
    font.setPixelSize(size - 2);
    p.setFont(font);
    p.setPen(QColor(20, 60, 150));
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

QWidget* Panel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    // The panel gets an empty margin-free column, which FillPanel later finds through layout() and
    // adds the page to.
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

// A check list in a group of the given width at the left of a page. Its pop-up menu
// is the window's to show, from the list's mouse-down notice.
QGroupBox* ListColumn(const char* title, CheckListBox*& list, QWidget* parent)
{
    auto* group = new QGroupBox(U(title), parent);
    // Every list column is 180 pixels wide; the list is written through the reference, so the
    // caller's member is set before the call returns.
    group->setFixedWidth(180);
    auto* layout = new QVBoxLayout(group);
    // The list fills its group: every pixel of the column goes to the names.
    layout->setContentsMargins(0, 2, 0, 0);
    list = new CheckListBox(group);
    // PreventContextMenu keeps the right click from becoming a context-menu event, so it reaches
    // the list as an ordinary mouse press.
    list->setContextMenuPolicy(Qt::PreventContextMenu);
    layout->addWidget(list);
    return group;
}

QHBoxLayout* ButtonRow(QVBoxLayout* page)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 4);
    // The row goes to the end of the page's column, so a page calls this after adding its main
    // content.
    page->addLayout(row);
    return row;
}

// The instrument's error limits: quantity, range, limit of absolute error; row 0
// is a heading row drawn like the others.
const char* const KordLimits[6][3] = {
    {"Измеряемая величина", "Диапазон измерений", "Предел абсолютной погрешности"},
    {"ток", "0...30 мА", "± (10^(-4) * I + 1) мкА"},
    {"напряжение", "-300...0...300 мВ", "± (5 * 10^(-4) * |U| + 2) мкВ"},
    {"сопротивление", "0...30 Ом", "± 6 * 10^(-4) Ом"},
    {"сопротивление", "0...300 Ом", "± (1 * 10^(-5) * R + 1 * 10^(-3)) Ом"},
    {"сопротивление", "0...1500 Ом", "± 3 * 10^(-2) Ом"},
};
// These counts must match the dimensions of KordLimits and the Grid(6, 3) made in BuildPages.
constexpr int KordRows = 6;
constexpr int KordCols = 3;
constexpr int KordCol0Width = 174;
// Column 2 gets no fixed width: asgKORDResize gives it what these two leave.
constexpr int KordCol1Width = 172;

}  // namespace

void TfrmMain::BuildControls()
{
    resize(800, 534);
    setMinimumSize(780, 534);
    // The order of the four discs is the index order of ilStatus: orange, green, blue, grey.
    ilStatus = {Disc(QColor(230, 120, 30)), Disc(QColor(40, 160, 60)), Disc(QColor(40, 90, 220)),
                Disc(QColor(170, 170, 170))};
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    // BuildPages writes the controls into *state_, so state_ must exist before BuildControls runs.
    BuildPages();
}

void TfrmMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    miFile = bar->addMenu(U("Файл"));
    miFile01 = miFile->addAction(U("Новый проект"));
    miFile01->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    miFile02 = miFile->addAction(U("Открыть проект"));
    miFile02->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    miFile03 = miFile->addAction(U("Сохранить проект"));
    miFile03->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    miFile04 = miFile->addAction(U("Сохранить проект как..."));
    miFile05 = miFile->addAction(U("Закрыть проект"));
    miFile05->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    miFile->addSeparator();
    miFile06 = miFile->addAction(U("Настройка"));
    miFile->addSeparator();
    miFile07 = miFile->addAction(U("Выход"));
    miFile07->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    // Each file item calls the same MenuFileClick and passes its own action, captured by value, so
    // the handler can tell the items apart.
    for (QAction* a : {miFile01, miFile02, miFile03, miFile04, miFile05, miFile06, miFile07})
        connect(a, &QAction::triggered, this, [this, a] { MenuFileClick(a); });

    miCalib = bar->addMenu(U("Калибровка"));
    const char* calib[] = {"Калибровка опорных сопротивлений", "Калибровка опорных напряжений",
                           "Калибровка токовых кабелей"};
    // The loop runs over the size of miCalibItems, so the array of texts needs at least that many
    // entries; it holds 3.
    for (size_t i = 0; i < miCalibItems.size(); ++i)
        miCalibItems[i] = miCalib->addAction(U(calib[i]));

    miADC = bar->addMenu(U("Настройка АЦП"));
    const char* adc[] = {"ТП сопротивления 2xW",
                         "ТП сопротивления 3xW",
                         "ТП сопротивления 4xW",
                         "Термоэлектрич. преобразователи",
                         "ТП с токовым выходом",
                         "ТП напряжения",
                         "Эталонный термометр ТС",
                         "Эталонная термопара ТП",
                         "Эталонный термометр с ток. выходом ИП"};
    // The same holds here for the 9 texts.
    for (size_t i = 0; i < miADCItems.size(); ++i)
        miADCItems[i] = miADC->addAction(U(adc[i]));
    miADCItems[8]->setVisible(false);
    // The items exist and can be reached through miADCItems, but the menu itself is not shown in
    // the bar, and item 8 is hidden besides.
    miADC->menuAction()->setVisible(false);

    miHelp = bar->addMenu(U("Помощь"));
    miHelp01 = miHelp->addAction(U("Помощь"));
    miHelp01->setShortcut(QKeySequence(Qt::Key_F10));
    miHelp->addSeparator();
    miHelp02 = miHelp->addAction(U("О Программе..."));
}

void TfrmMain::BuildToolBar()
{
    tbMain = addToolBar(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    tbMain->setFloatable(false);
    tbMain->setIconSize(QSize(24, 24));
    // A fixed bar whose view action is also hidden, so the bars' context menu offers no way to
    // hide it.
    tbMain->toggleViewAction()->setVisible(false);
    QStyle* s = style();
    // Each call appends one auto-raised button, so the order of the calls below is the order on
    // the bar.
    const auto button = [this](const QIcon& icon) {
        auto* b = new QToolButton(tbMain);
        b->setIcon(icon);
        b->setAutoRaise(true);
        tbMain->addWidget(b);
        return b;
    };
    tbtnNew = button(s->standardIcon(QStyle::SP_FileIcon));
    tbtnOpen = button(s->standardIcon(QStyle::SP_DialogOpenButton));
    tbtnSave = button(s->standardIcon(QStyle::SP_DialogSaveButton));
    tbtnClose = button(s->standardIcon(QStyle::SP_DialogCloseButton));
    tbMain->addSeparator();
    tbtnProgSet = button(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    tbtnHelp = button(QuestionMark());
    tbMain->addSeparator();
    tbtnExit = button(s->standardIcon(QStyle::SP_DialogCancelButton));
    // Six of the seven buttons, all but tbtnHelp, go to MenuFileClick, each passing itself to be
    // told apart.
    for (QToolButton* b : {tbtnNew, tbtnOpen, tbtnSave, tbtnClose, tbtnProgSet, tbtnExit})
        connect(b, &QToolButton::clicked, this, [this, b] { MenuFileClick(b); });
}

void TfrmMain::BuildStatusBar()
{
    QStatusBar* sbMain = statusBar();
    sbMain->setSizeGripEnabled(true);
    // Each pane is a fixed-width box added in turn to the status bar; its row is returned for the
    // caller to fill.
    const auto pane = [sbMain](int width) {
        auto* box = new QWidget(sbMain);
        box->setFixedWidth(width);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(4);
        sbMain->addWidget(box);
        return row;
    };
    QHBoxLayout* clock = pane(74);
    csClock = new QLabel;
    csClock->setAlignment(Qt::AlignCenter);
    clock->addWidget(csClock);
    QHBoxLayout* project = pane(208);
    gsProjectGlyph = new QLabel;
    // The glyph labels are 13 × 13, the size that Disc draws by default.
    gsProjectGlyph->setFixedSize(13, 13);
    gsProjectStatus = new QLabel;
    project->addWidget(gsProjectGlyph);
    project->addWidget(gsProjectStatus, 1);
    QHBoxLayout* exchange = pane(112);
    gsExchangeGlyph = new QLabel;
    gsExchangeGlyph->setFixedSize(13, 13);
    gsExchangeStatus = new QLabel;
    exchange->addWidget(gsExchangeGlyph);
    exchange->addWidget(gsExchangeStatus, 1);
    spMessage = new ElidingLabel(sbMain);
    spMessage->setMinimumWidth(10);
    // The message label alone has a stretch of 1, so it takes the width the three fixed panes
    // leave and elides its text in the middle.
    sbMain->addWidget(spMessage, 1);
}

void TfrmMain::BuildPages()
{
    // The tab indexes follow the order of the addTab calls, 0 to 6, as the headings below number
    // them.
    pcMain = new QTabWidget(this);
    setCentralWidget(pcMain);

    // 0 "Настройки"
    pnlSet = Panel(pcMain);
    pcMain->addTab(pnlSet, U("Настройки"));

    // 1 "Эт. терм-ры"
    {
        auto* page = new QWidget(pcMain);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(2, 2, 2, 2);
        row->addWidget(ListColumn(" Список термометров ", clbTerm, page));
        // ListColumn has just set clbTerm, so its font can be changed here.
        QFont bold = clbTerm->font();
        bold.setBold(true);
        clbTerm->setFont(bold);
        // The delegate's parent is the list, so it is deleted with the list.
        clbTerm->setItemDelegate(new ListItemHeight(20, clbTerm));
        pnlTerm = Panel(page);
        row->addWidget(pnlTerm, 1);
        pcMain->addTab(page, U("Эт. терм-ры"));
        pmTerm = new QMenu(this);
        pmTermAdd = pmTerm->addAction(U("Добавить термометр"));
        pmTermAdd->setShortcut(QKeySequence(Qt::Key_Insert));
        pmTermDelete = pmTerm->addAction(U("Удалить термометр"));
        pmTermDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    }

    // 2 "Калибраторы"
    {
        auto* page = new QWidget(pcMain);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(2, 2, 2, 2);
        auto* row = new QHBoxLayout;
        row->addWidget(ListColumn(" Список калибраторов ", clbCalibr, page));
        pnlCalibr = Panel(page);
        row->addWidget(pnlCalibr, 1);
        column->addLayout(row, 1);
        auto* band = new QGroupBox(
            U(" КОРД - пределы допускаемых основных абсолютных погрешностей измеряемых величин "), page);
        // The band's height is fixed, and asgKORDResize shares it among the grid's six rows.
        band->setFixedHeight(150);
        auto* bandLayout = new QVBoxLayout(band);
        bandLayout->setContentsMargins(4, 2, 4, 2);
        // The 6 × 3 size must match KordRows and KordCols, which FillKordTable uses to fill it.
        asgKORD = new Grid(6, 3, band);
        asgKORD->setObjectName("asgKORD");
        bandLayout->addWidget(asgKORD);
        column->addWidget(band);
        pcMain->addTab(page, U("Калибраторы"));
        pmCalibr = new QMenu(this);
        pmCalibrAdd = pmCalibr->addAction(U("Добавить калибратор"));
        pmCalibrAdd->setShortcut(QKeySequence(Qt::Key_Insert));
        pmCalibrDelete = pmCalibr->addAction(U("Удалить калибратор"));
        pmCalibrDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    }

    // 3 "Каналы"
    {
        auto* page = new QWidget(pcMain);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(2, 2, 2, 2);
        pnlChan = Panel(page);
        column->addWidget(pnlChan, 1);
        QHBoxLayout* buttons = ButtonRow(column);
        btnChanClear = new QPushButton(U("Очистить всё"), page);
        buttons->addStretch(1);
        buttons->addWidget(btnChanClear);
        pcMain->addTab(page, U("Каналы"));
    }

    // 4 "Измерение"
    {
        auto* page = new QWidget(pcMain);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(2, 2, 2, 2);
        auto* row = new QHBoxLayout;
        pnlIzm03 = Panel(page);
        row->addWidget(pnlIzm03, 1);
        auto* right = new QWidget(page);
        right->setFixedWidth(262);
        auto* rightColumn = new QVBoxLayout(right);
        rightColumn->setContentsMargins(0, 0, 0, 0);

        auto* gbParams = new QGroupBox(U(" Параметры измерения "), right);
        auto* gp = new QGridLayout(gbParams);
        gp->setContentsMargins(6, 6, 6, 6);
        gp->setHorizontalSpacing(4);
        seIzm1 = new FloatSpinEdit(gbParams);
        // A drift of 0 to 9.999 °C/min in steps of 0.01 shown with three decimals; the waiting
        // time starts at 1 and the number of averagings at 2.
        seIzm1->setRange(0, 9.999);
        seIzm1->setSingleStep(0.01);
        seIzm1->setDecimals(3);
        seIzm2 = new SpinEdit(gbParams);
        seIzm2->setRange(1, 1000);
        seIzm3 = new SpinEdit(gbParams);
        seIzm3->setRange(2, 1000);
        // Both kinds are cast to their common base so that one initializer list can hold them.
        for (QAbstractSpinBox* se : {static_cast<QAbstractSpinBox*>(seIzm1),
                                     static_cast<QAbstractSpinBox*>(seIzm2),
                                     static_cast<QAbstractSpinBox*>(seIzm3)})
            se->setMaximumWidth(64);
        chbxIzm1 = new QCheckBox(U("Программное усреднение"), gbParams);
        gp->addWidget(new QLabel(U("Допустимый дрейф"), gbParams), 0, 0);
        gp->addWidget(seIzm1, 0, 1);
        gp->addWidget(new QLabel(U("°C/мин"), gbParams), 0, 2);
        gp->addWidget(new QLabel(U("Время ожидания"), gbParams), 1, 0);
        gp->addWidget(seIzm2, 1, 1);
        gp->addWidget(new QLabel(U("мин"), gbParams), 1, 2);
        gp->addWidget(new QLabel(U("Число усреднений"), gbParams), 2, 0);
        gp->addWidget(seIzm3, 2, 1);
        gp->addWidget(chbxIzm1, 3, 0, 1, 3);
        rightColumn->addWidget(gbParams);

        auto* gbRef = new QGroupBox(U(" Эталонный термометр / калибратор "), right);
        auto* gr = new QGridLayout(gbRef);
        cbIzm1 = new QComboBox(gbRef);
        cbIzm1->addItem(U("Реперная темп-ра"));
        edIzm01 = new QLineEdit(gbRef);
        edIzm01->setReadOnly(true);
        QFont bold = edIzm01->font();
        bold.setBold(true);
        edIzm01->setFont(bold);
        edIzm01_ = new NumericEdit(gbRef);
        // The temperature edit accepts -275 to 9999 and starts at 0.
        edIzm01_->setRange(-275, 9999);
        edIzm01_->setValue(0);
        cbIzm2 = new QComboBox(gbRef);
        // The choosers under their labels, the group's whole width: a thermometer's
        // or calibrator's name with the row number fits whole.
        gr->setContentsMargins(6, 4, 6, 4);
        gr->setVerticalSpacing(2);
        gr->addWidget(new QLabel(U("Термометр"), gbRef), 0, 0, 1, 3);
        gr->addWidget(cbIzm1, 1, 0, 1, 3);
        gr->addWidget(new QLabel(U("Температура"), gbRef), 2, 0);
        gr->addWidget(edIzm01, 2, 1);
        // edIzm01 and edIzm01_ share cell (2, 1); with edIzm01 hidden below, the numeric edit is
        // the one seen.
        gr->addWidget(edIzm01_, 2, 1);
        gr->addWidget(new QLabel(U("°C"), gbRef), 2, 2);
        gr->addWidget(new QLabel(U("Калибратор"), gbRef), 3, 0, 1, 3);
        gr->addWidget(cbIzm2, 4, 0, 1, 3);
        gr->setColumnStretch(1, 1);
        edIzm01->setVisible(false);
        rightColumn->addWidget(gbRef);

        auto* gbRecord = new QGroupBox(U(" Запись результатов измерения "), right);
        auto* gw = new QVBoxLayout(gbRecord);
        lbIzm1 = new QListWidget(gbRecord);
        // CustomContextMenu makes a right click emit customContextMenuRequested, leaving it to the
        // window to show pmIzm.
        lbIzm1->setContextMenuPolicy(Qt::CustomContextMenu);
        lbIzm1->addItem(QString::fromUtf8(NewRecordText));
        // Two entries in view at the least: the choosers above keep their height.
        lbIzm1->setMinimumHeight(2 * lbIzm1->fontMetrics().height() + 2 * lbIzm1->frameWidth());
        gw->addWidget(lbIzm1, 1);
        auto* recordButtons = new QHBoxLayout;
        btnIzmWrite = new QPushButton(U("Записать"), gbRecord);
        btnIzmClear = new QPushButton(U("Очистить"), gbRecord);
        recordButtons->addWidget(btnIzmWrite);
        recordButtons->addWidget(btnIzmClear);
        gw->addLayout(recordButtons);
        rightColumn->addWidget(gbRecord, 1);
        pmIzm = new QMenu(this);
        pmIzmDelete = pmIzm->addAction(U("Удалить точку"));
        pmIzmWrite = pmIzm->addAction(U("Записать точку"));
        pmIzmClear = pmIzm->addAction(U("Очистить всё"));

        row->addWidget(right);
        column->addLayout(row, 1);

        QHBoxLayout* buttons = ButtonRow(column);
        rb01 = new QRadioButton(U("Опрос"), page);
        rb02 = new QRadioButton(U("Поверка ТС"), page);
        rb03 = new QRadioButton(U("Поверка ТП"), page);
        // The first mode starts checked, and the invert box is hidden until something shows it.
        rb01->setChecked(true);
        chbxIzmInvert = new QCheckBox(U("Инверт. ток/напряж."), page);
        chbxIzmInvert->setVisible(false);
        btnRezToFile = new QPushButton(U("Записать в файл"), page);
        btnIzmGo = new QPushButton(U("Вкл."), page);
        btnIzmGo->setMinimumWidth(90);
        buttons->addWidget(rb01);
        buttons->addWidget(rb02);
        buttons->addWidget(rb03);
        buttons->addSpacing(12);
        buttons->addWidget(chbxIzmInvert);
        buttons->addStretch(1);
        buttons->addWidget(btnRezToFile);
        buttons->addWidget(btnIzmGo);
        pcMain->addTab(page, U("Измерение"));
    }

    // 5 "Результаты"
    {
        auto* page = new QWidget(pcMain);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(2, 2, 2, 2);
        auto* row = new QHBoxLayout;
        row->addWidget(ListColumn(" Измеренные точки ", clbRez, page));
        pnlRez02 = Panel(page);
        row->addWidget(pnlRez02, 1);
        column->addLayout(row, 1);
        QHBoxLayout* buttons = ButtonRow(column);
        chbxRezKTPR = new QCheckBox(U("КТПР"), page);
        btnRezProtocol = new QPushButton(U("Протокол"), page);
        buttons->addStretch(1);
        buttons->addWidget(chbxRezKTPR);
        buttons->addWidget(btnRezProtocol);
        pcMain->addTab(page, U("Результаты"));
        pmRez = new QMenu(this);
        pmRez01 = pmRez->addAction(U("Выбрать все точки"));
        pmRez02 = pmRez->addAction(U("Очистить выбранное"));
    }

    // 6 "График"
    pnlGraf = Panel(pcMain);
    pcMain->addTab(pnlGraf, U("График"));

    // The state object's view of the window's own controls.
    AppState& s = *state_;
    // The state object gets pointers only; the widgets belong to the window through their Qt
    // parents.
    s.clbTerm = clbTerm;
    s.clbCalibr = clbCalibr;
    IzmControls& izm = s.izm;
    izm.cbIzm1 = cbIzm1;
    izm.cbIzm2 = cbIzm2;
    izm.seIzm1 = seIzm1;
    izm.seIzm2 = seIzm2;
    izm.seIzm3 = seIzm3;
    izm.chbxIzm1 = chbxIzm1;
    izm.chbxIzmInvert = chbxIzmInvert;
    izm.edIzm01 = edIzm01;
    izm.edIzm01_ = edIzm01_;
    izm.lbIzm1 = lbIzm1;
    izm.pmIzm = pmIzm;
    izm.rb01 = rb01;
    izm.rb02 = rb02;
    izm.rb03 = rb03;
    izm.btnIzmGo = btnIzmGo;
    izm.btnIzmWrite = btnIzmWrite;
    izm.btnIzmClear = btnIzmClear;
    izm.btnRezToFile = btnRezToFile;
    // The start button's glyphs: off, running, stopping.
    izm.ilIzmOnOff = {Disc(QColor(40, 160, 60), 16), Disc(QColor(210, 40, 40), 16),
                      Disc(QColor(230, 200, 40), 16)};
    // Index 0, the off glyph, is the button's first look.
    btnIzmGo->setIcon(izm.ilIzmOnOff[0]);
    RezControls& rez = s.rez;
    rez.clbRez = clbRez;
    rez.chbxRezKTPR = chbxRezKTPR;
    rez.btnRezProtocol = btnRezProtocol;
}

void TfrmMain::FillKordTable()
{
    Grid* g = asgKORD;
    // The GridUpdate object lives until the function returns, for the whole fill.
    GridUpdate suspended(g);
    // Without fixed rows or columns the heading row is an ordinary row, and the scroll bars are
    // off because the rows fill the visible height exactly.
    g->setFixedRows(0);
    g->setFixedCols(0);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < KordRows; ++r)
        for (int c = 0; c < KordCols; ++c) {
            g->setText(r, c, U(KordLimits[r][c]));
            // Each cell gets its own edges from asgKORDGetCellBorder.
            g->setCellBorders(r, c, asgKORDGetCellBorder(r, c));
        }
    g->getAlignment = [this](int r, int c) { return asgKORDGetAlignment(r, c); };
    g->canEditCell = [this](int r, int c) { return asgKORDCanEditCell(r, c); };
    g->setColumnWidth(0, KordCol0Width);
    g->setColumnWidth(1, KordCol1Width);
    // The grid's resized signal keeps the widths and heights in step, and the direct call sizes
    // the grid once at the start.
    connect(g, &Grid::resized, this, [this] { asgKORDResize(); });
    asgKORDResize();
}

// Every cell is centred.
Qt::Alignment TfrmMain::asgKORDGetAlignment(int, int) const { return Qt::AlignCenter; }

Qt::Edges TfrmMain::asgKORDGetCellBorder(int row, int col) const
{
    // Each cell draws its top edge, a right edge in columns 0 and 1, and a bottom edge except in
    // the last row. Cell (0, 0) gets top, right and bottom, while cell (5, 2) gets only its top:
    // the table has no left side and no right side on its last column.
    Qt::Edges edges = Qt::TopEdge;
    if (col < 2)
        edges |= Qt::RightEdge;
    if (row < KordRows - 1)
        edges |= Qt::BottomEdge;
    return edges;
}

// No cell of the limits table can be edited.
bool TfrmMain::asgKORDCanEditCell(int, int) const { return false; }

void TfrmMain::asgKORDResize()
{
    // Column 2 takes what the two fixed columns leave of the client width.
    asgKORD->setColumnWidth(2, std::max(40, asgKORD->viewport()->width() - KordCol0Width - KordCol1Width));
    // The band's height is fixed and the grid does not scroll: its rows share it.
    const int height = asgKORD->viewport()->height();
    for (int r = 0; r < KordRows; ++r)
        asgKORD->setRowHeight(r, (r + 1) * height / KordRows - r * height / KordRows);
}

}  // namespace kord4

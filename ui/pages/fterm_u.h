// The reference-thermometer editor page: the thermometer selected in clbTerm, its
// identity, measuring parameters and individual characteristic. TTerm::ShowInForm
// and TTerm::ReadFromForm move a thermometer to and from its controls.
#pragma once

#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "kord4.h"
#include "look_u.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kord4 {

class Grid;
class MainLink;
class TTerm;

// Captions of the ADC dialog for the shared configuration of a reference kind
// (index kind - 8).
extern const std::array<const char*, 3> ReferenceAdcCaptions;

// The method tabs' bar: it switches pages as any tab bar when switchesByItself says
// so; otherwise a left click goes to the page (leftClick) and the keys and the
// wheel change nothing.
class MethodTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit MethodTabBar(QWidget* parent = nullptr);
    // Where the style draws the icon of a tab.
    QRect iconRect(int index) const;

    // Asked at every click, key and wheel turn (the page's pcChanging).
    std::function<bool()> switchesByItself;
    std::function<void(const QPoint&)> leftClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class MethodTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit MethodTabs(QWidget* parent = nullptr);
    MethodTabBar* bar() const { return bar_; }

private:
    MethodTabBar* bar_;
};

class TfrmTermometr : public QWidget {
    Q_OBJECT
public:
    enum MethodPage { PagePolinom = 0, PageMTS90 = 1, Page3Points = 2, PageTable = 3 };

    TfrmTermometr(MainLink& link, QWidget* parentPanel);
    ~TfrmTermometr() override;

    void SetEditEnabled(bool enabled);
    // The view for the kind in cb01; then, by sender, what the change stores or
    // marks. A sender that is none of the page's controls sets the view alone.
    void cb01Change(QObject* sender);
    void cbChange(QObject* sender);
    void edChange(QObject* sender);
    // A grid entry must be a number with "." as separator.
    void asgCellValidate(Grid* grid, int row, int col, QString& text, bool& valid);
    void BtnClick(QPushButton* sender);
    void btnACPClick();
    void ed01ButtonClick();
    // A left click on the tab bar, outside an exchange: on a tab's icon it marks
    // that method, elsewhere it only switches.
    void HandleTabClick(const QPoint& pos);
    // Whether the tabs change pages by themselves (keyboard, wheel, a plain click):
    // only while the editor cannot be edited, so that a method is marked only when
    // it may be.
    bool pcChanging() const;
    void FormResize();

    // The ADC dialog, replaceable by tests: the configuration, the caption and the
    // access level; answers the dialog's result.
    std::function<int32_t(AdcCfgHandle, const QString&, uint8_t)> showAdcDialog;

    // ---- controls ----
    QGroupBox* gb1 = nullptr;
    QLineEdit* ed01 = nullptr;
    QToolButton* ed01Button = nullptr;
    QComboBox* cb01 = nullptr;
    QLineEdit* ed02 = nullptr;
    QLineEdit* ed03 = nullptr;
    QLineEdit* ed04 = nullptr;
    QLabel* lbl05 = nullptr;
    NumericEdit* ed05 = nullptr;
    QLabel* lbl06 = nullptr;
    NumericEdit* ed06 = nullptr;
    QWidget* line05 = nullptr;  // the line above Uэ and aт
    QGroupBox* gb3 = nullptr;
    QLabel* lbl02 = nullptr;
    QComboBox* cb02 = nullptr;
    QLabel* lbl03 = nullptr;
    QComboBox* cb03 = nullptr;
    QLabel* lbl04 = nullptr;
    QComboBox* cb04 = nullptr;
    QLabel* lbl05Nsh = nullptr;
    QComboBox* cb05 = nullptr;
    QCheckBox* chbx02 = nullptr;
    QPushButton* btnACP = nullptr;
    QCheckBox* ChBx01 = nullptr;
    MethodTabs* pc = nullptr;
    QGroupBox* gb2 = nullptr;
    QLabel* stPolinom = nullptr;
    Grid* asgPolinom = nullptr;
    QPushButton* btnPolinomClear = nullptr;
    QGroupBox* gb4 = nullptr;
    Grid* asgMTS90 = nullptr;
    QPushButton* btnMTS90Clear = nullptr;
    QGroupBox* gb6 = nullptr;
    Grid* asg3Points = nullptr;
    QPushButton* btn3PointsClear = nullptr;
    QGroupBox* gb7 = nullptr;
    Grid* asgTable = nullptr;
    QPushButton* btnTableClear = nullptr;
    QGroupBox* gb5 = nullptr;
    Grid* asgMinMax = nullptr;
    QPushButton* btnMinMaxClear = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void SetupGrid(Grid* grid, const QStringList& headers, const QStringList& titles,
                   int valueCols);
    // The thermometer selected in clbTerm, nil when none.
    TTerm* Selected() const;
    // The editor may be edited now (the gate: no exchange runs); its handlers refuse
    // the operator's changes otherwise, as its disabled groups do.
    bool Editable() const;
    void MarkModified();
    void ShowView();
    // The kind shown by cb01 (8, 9, 10).
    uint8_t ShownKind() const;
    void MarkMethod(int page);

    MainLink& link_;
};

}  // namespace kord4

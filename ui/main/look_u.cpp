/*
 * Small helpers the forms share: UTF-8 captions, the five-decimal display of numbers, coloured
 * result text, button edits, filling a panel with its page, and sharing a grid's height among its
 * rows. NumericEdit, SpinEdit and FloatSpinEdit emit edited only for the operator's changes. They
 * do this by listening to the inner line edit's textEdited, which setText and setValue do not
 * raise, and by overriding stepBy. NumericEdit shows and reads numbers through FormatFixed and
 * ParseStrictNumber, while ElidingLabel and Cp1251Validator stand alone.
 */
#include "look_u.h"

#include <QPainter>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "data_u.h"
#include "grid.h"
#include "text.h"

namespace kord4 {

QLabel* Label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

QString ShownNumber(long double value)
{
    // Zeros are chopped only after a decimal point, so "100" keeps its zeros while "2.50000"
    // becomes "2.5" and "3.00000" becomes "3". A tiny negative value formatted as "-0.00000" ends
    // as "-0" and is shown as "0".
    QString text = QString::fromStdString(FormatFixed(value, 5));
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    if (text == "-0")
        text = "0";
    return text;
}

void SetResultText(QLineEdit* edit, const QString& text, const QColor& color)
{
    // Only the Text role of a copy of the palette changes, so the edit's other colours stay;
    // TextColor reads back this same role.
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, color);
    edit->setPalette(p);
    edit->setText(text);
}

QColor TextColor(const QLineEdit* edit) { return edit->palette().color(QPalette::Text); }

QWidget* MakeButtonEdit(QLineEdit* edit, QToolButton* button, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // Both widgets are reparented into the box; the button is given the edit's hinted height so
    // the two line up, and the edit's stretch of 1 takes all spare width.
    edit->setParent(box);
    edit->setReadOnly(true);
    button->setParent(box);
    button->setText("...");
    button->setFixedHeight(edit->sizeHint().height());
    row->addWidget(edit, 1);
    row->addWidget(button);
    return box;
}

void FillPanel(QWidget* panel, QWidget* page)
{
    if (panel == nullptr)
        return;
    // A panel that already has a layout gets the page appended to it; only a panel without one
    // gets a new margin-free column.
    QLayout* column = panel->layout();
    if (column == nullptr) {
        column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
    }
    column->addWidget(page);
}

void ShareHeight(Grid* grid)
{
    const int client = grid->viewport()->height();
    const int rows = grid->rowCount();
    if (rows < 2 || client <= 0)
        return;
    // An example: 100 pixels over 3 rows gives lround(33.3) = 33 for rows 1 and 2 and 100 - 66 =
    // 34 for row 0. The floor of 1 means many rows in a small client can together exceed it; row 0
    // then still gets 1.
    const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(client) / rows)));
    for (int r = 1; r < rows; ++r)
        grid->setRowHeight(r, height);
    grid->setRowHeight(0, std::max(1, client - height * (rows - 1)));
}

// ---- ElidingLabel --------------------------------------------------------------

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) { setProperty("elidesMiddle", true); }

// A width of 10 lets layouts squeeze the label well below its text width, since paintEvent elides
// whatever does not fit.
QSize ElidingLabel::minimumSizeHint() const { return QSize(10, QLabel::minimumSizeHint().height()); }

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The text is elided to the contents width less the margin on each side, then drawn with the
    // label's alignment, foreground role and enabled state.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

// ---- NumericEdit ---------------------------------------------------------------

NumericEdit::NumericEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    // The value keeps its digits; only the text is cut to five decimals.
    setDecimals(15);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setGroupSeparatorShown(false);
    // Text still unfinished when editing ends goes back to the previous value, and fixup below
    // leaves that text untouched so this correction applies.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // textEdited comes only from typing, so values set by code raise no edited.
    connect(lineEdit(), &QLineEdit::textEdited, this, &NumericEdit::edited);
}

void NumericEdit::stepBy(int steps)
{
    // edited follows every step, including one that the range stops from changing the value.
    QDoubleSpinBox::stepBy(steps);
    emit edited();
}

QString NumericEdit::textFromValue(double value) const
{
    return QString::fromStdString(FormatFixed(value, 5));
}

double NumericEdit::valueFromText(const QString& text) const
{
    // The shown text of the value itself (the edit left without typing) keeps the
    // whole value.
    if (text == textFromValue(value()))
        return value();
    long double v = 0;
    // Text that the strict reader refuses leaves the current value unchanged.
    return ParseStrictNumber(text.trimmed().toStdString(), v) ? static_cast<double>(v) : value();
}

QValidator::State NumericEdit::validate(QString& input, int&) const
{
    long double v = 0;
    if (ParseStrictNumber(input.trimmed().toStdString(), v))
        return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    // A number on its way: "", "-", "1.", "1e", "1e-".
    static const QRegularExpression partial(R"(^\s*[+-]?\d*\.?\d*([eE][+-]?\d*)?$)");
    // Anything that cannot grow into a number, such as a letter, is Invalid, and the keystroke is
    // refused.
    return partial.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void NumericEdit::fixup(QString&) const {}

// ---- SpinEdit, FloatSpinEdit ---------------------------------------------------------

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textEdited, this, &SpinEdit::edited);
}

void SpinEdit::stepBy(int steps)
{
    const int before = value();
    QSpinBox::stepBy(steps);
    // Comparing with the value before the step keeps a step at the limit, such as up at the
    // maximum, from raising edited.
    if (value() != before)
        emit edited();
}

FloatSpinEdit::FloatSpinEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textEdited, this, &FloatSpinEdit::edited);
}

void FloatSpinEdit::stepBy(int steps)
{
    const double before = value();
    QDoubleSpinBox::stepBy(steps);
    if (value() != before)
        emit edited();
}

QValidator::State Cp1251Validator::validate(QString& input, int&) const
{
    // There is no Intermediate here: text with a character outside the code page is refused whole,
    // as typed or pasted.
    return IsCp1251Text(input) ? Acceptable : Invalid;
}

}  // namespace kord4

// Small pieces of the forms' look shared by the pages and dialogs.
#pragma once

#include <QColor>
#include <QDoubleSpinBox>
#include <QFont>
#include <QLabel>
#include <QSpinBox>
#include <QValidator>

#include "form_font.h"

class QLineEdit;
class QToolButton;
class QWidget;

namespace kord4 {

class Grid;

// A caption from the text as the sources hold it (UTF-8).
QLabel* Label(const char* text, QWidget* parent);

// A number as the dialogs' numeric edits show it ("###0.#####"): at most five
// decimals, no trailing zeros, "." always.
QString ShownNumber(long double value);

// A result field's text in a colour ("Ok" blue, "Ошибка:" red).
void SetResultText(QLineEdit* edit, const QString& text, const QColor& color);
QColor TextColor(const QLineEdit* edit);

// A button edit: a read-only line with a "..." button at its right end, in one
// container widget the caller places.
QWidget* MakeButtonEdit(QLineEdit* edit, QToolButton* button, QWidget* parent);

// A page fills its panel of the main window edge to edge: it goes into the panel's
// column, made here without margins when the panel has none yet. No panel (a page
// shown on its own) leaves the page where it is.
void FillPanel(QWidget* panel, QWidget* page);

// The rows share the grid's visible height: the body rows alike, the title row
// taking what the rounding leaves. A grid not laid out yet (no height) keeps its
// rows as they are until it has one.
void ShareHeight(Grid* grid);

// Refuses, as it is typed, a character that Windows-1251 lacks ("Ω"): the files keep
// their texts in that code page, where it would become "?".
class Cp1251Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The forms' numeric edit: shows "###0.00000" ("." always) while keeping the value
// it was given or typed whole (a value of 2.5E-6 is not rounded away by showing
// it), accepts what the strict number reader accepts, and says when the operator
// changed it (typing or stepping), which valueChanged cannot tell from a value set
// by code.
// A label that keeps its whole text and, where it is too narrow, draws it with the
// middle left out, so both ends of a long file name stay in view (the whole text
// in its hint). Marked by the property "elidesMiddle".
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class NumericEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit NumericEdit(QWidget* parent = nullptr);
    void stepBy(int steps) override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
signals:
    void edited();
};

// Spin edits that, like NumericEdit, say when the operator changed them (typing or
// stepping), apart from values set by code.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);
    void stepBy(int steps) override;
signals:
    void edited();
};

class FloatSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit FloatSpinEdit(QWidget* parent = nullptr);
    void stepBy(int steps) override;
signals:
    void edited();
};

}  // namespace kord4

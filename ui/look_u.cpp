/*
 * Supplies the shared look of the main window's widgets: a Tahoma font with condensed fallbacks,
 * coloured result texts, a read-only field with a "..." button, and a spin box that reports the
 * operator's edits.
 */
#include "look_u.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

namespace kord4 {

QFont TahomaFont(int pixels, bool bold)
{
    QFont font;
    font.setFamilies({"Tahoma", "Liberation Sans", "Arial", "DejaVu Sans Condensed"});
    font.setPixelSize(pixels);
    font.setBold(bold);
    if (QFontInfo(font).family() != "Tahoma")
        font.setStretch(QFont::Condensed);
    return font;
}

void SetResultText(QLineEdit* edit, const QString& text, const QColor& color)
{
    // The colour lives in the edit's palette, and TextColor reads it back from there.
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
    // Reparenting into box makes the box own both widgets. The edit is read-only, so the operator
    // changes its text only through the button.
    edit->setParent(box);
    edit->setReadOnly(true);
    button->setParent(box);
    button->setText("...");
    button->setFixedHeight(edit->sizeHint().height());
    row->addWidget(edit, 1);
    row->addWidget(button);
    return box;
}

// ---- NumericEdit ---------------------------------------------------------------

NumericEdit::NumericEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    // Five decimals, no arrow buttons and no thousands separators, so the text stays a plain
    // number.
    setDecimals(5);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setGroupSeparatorShown(false);
    // textEdited fires only for typing, never for setValue, so edited reports the operator alone.
    connect(lineEdit(), &QLineEdit::textEdited, this, &NumericEdit::edited);
}

void NumericEdit::stepBy(int steps)
{
    // Steps from the arrow keys or the wheel bypass textEdited, so edited is raised here as well.
    QDoubleSpinBox::stepBy(steps);
    emit edited();
}

}  // namespace kord4

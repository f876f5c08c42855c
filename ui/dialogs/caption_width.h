// A small dialog is at least as wide as its caption in the title bar: the caption's
// text and what the window manager draws beside it (the window's icon, the close
// button and their margins).
#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace kord4 {

inline constexpr int TitleBarAllowance = 96;

// The dialog's fixed size: its layout's size, widened for the caption.
inline QSize SizeWithCaption(const QWidget* dialog)
{
    const int caption =
        QFontMetrics(QApplication::font()).horizontalAdvance(dialog->windowTitle()) + TitleBarAllowance;
    const QSize hint = dialog->sizeHint();
    return {std::max(hint.width(), caption), hint.height()};
}

}  // namespace kord4

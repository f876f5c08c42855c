// The operator, scripted: a prompts object that answers from queues the test fills
// and records every question and message, so no dialog ever blocks a test. An
// unexpected prompt fails the test and is answered as if cancelled.
#pragma once

#include <QColor>
#include <QString>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

#include "prompts.h"

namespace kord4::test {

class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString caption;
        QString text;
    };

    QMessageBox::StandardButton Ask(QWidget*, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override
    {
        questions.push_back({caption, text});
        lastButtons = buttons;
        lastDefault = defaultButton;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return (buttons & QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
        }
        const QMessageBox::StandardButton a = answers.front();
        answers.pop_front();
        return a;
    }

    void Tell(QWidget*, const QString& caption, const QString& text, QMessageBox::Icon icon) override
    {
        messages.push_back({caption, text});
        lastIcon = icon;
    }

    QString OpenFileName(QWidget*, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        return NextName(caption, folder, filter, openNames);
    }

    QString SaveFileName(QWidget*, const QString& caption, const QString& folder,
                         const QString& filter, const QString& suffix) override
    {
        lastSuffix = suffix;
        return NextName(caption, folder, filter, saveNames);
    }

    QColor ChooseColor(QWidget*, const QColor& initial) override
    {
        colorInitials.push_back(initial);
        if (colors.empty()) {
            ADD_FAILURE() << "unexpected colour dialog";
            return QColor();
        }
        const QColor c = colors.front();
        colors.pop_front();
        return c;
    }

    // Answers, taken in order. An empty name or an invalid colour is a cancel.
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> saveNames;
    std::deque<QString> openNames;
    std::deque<QColor> colors;

    // What the page showed.
    std::vector<Shown> questions;
    std::vector<Shown> messages;
    std::vector<Shown> fileDialogs;  // caption, folder
    std::vector<QString> filters;
    std::vector<QColor> colorInitials;
    QMessageBox::StandardButtons lastButtons;
    QMessageBox::StandardButton lastDefault = QMessageBox::NoButton;
    QMessageBox::Icon lastIcon = QMessageBox::NoIcon;
    QString lastSuffix;

private:
    QString NextName(const QString& caption, const QString& folder, const QString& filter,
                     std::deque<QString>& names)
    {
        fileDialogs.push_back({caption, folder});
        filters.push_back(filter);
        if (names.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << caption.toStdString();
            return {};
        }
        const QString n = names.front();
        names.pop_front();
        return n;
    }
};

}  // namespace kord4::test

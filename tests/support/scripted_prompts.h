// The operator as a script: questions answered from a queue, messages and file
// choosers recorded, nothing shown, so no test blocks on a box.
#pragma once

#include <QColor>
#include <QStringList>
#include <deque>
#include <vector>

#include "prompts.h"

namespace kord4::test {

class ScriptedPrompts : public Prompts {
public:
    struct Call {
        QString kind;  // "Ask", "Tell", "Open", "Save", "Color"
        QString caption;
        QString text;  // the question or message; the filter for the choosers
        QString folder;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    // Answers for the next questions; with none left a question is answered by its
    // preselected button.
    std::deque<QMessageBox::StandardButton> answers;
    // Names for the next file choosers; with none left a chooser is cancelled.
    std::deque<QString> files;
    std::deque<QColor> colors;
    std::vector<Call> calls;

    QMessageBox::StandardButton Ask(QWidget*, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override
    {
        calls.push_back({"Ask", caption, text, {}, buttons, defaultButton});
        if (answers.empty())
            return defaultButton;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(QWidget*, const QString& caption, const QString& text, QMessageBox::Icon) override
    {
        calls.push_back({"Tell", caption, text, {}, QMessageBox::Ok, QMessageBox::Ok});
    }
    QString OpenFileName(QWidget*, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        calls.push_back({"Open", caption, filter, folder, {}, QMessageBox::NoButton});
        return NextFile();
    }
    QString SaveFileName(QWidget*, const QString& caption, const QString& folder,
                         const QString& filter, const QString&) override
    {
        calls.push_back({"Save", caption, filter, folder, {}, QMessageBox::NoButton});
        return NextFile();
    }
    QColor ChooseColor(QWidget*, const QColor&) override
    {
        calls.push_back({"Color", {}, {}, {}, {}, QMessageBox::NoButton});
        if (colors.empty())
            return {};
        const QColor c = colors.front();
        colors.pop_front();
        return c;
    }

    // The texts of the calls of one kind, in order.
    QStringList Texts(const QString& kind) const
    {
        QStringList texts;
        for (const Call& c : calls)
            if (c.kind == kind)
                texts << c.text;
        return texts;
    }

private:
    QString NextFile()
    {
        if (files.empty())
            return {};
        const QString f = files.front();
        files.pop_front();
        return f;
    }
};

}  // namespace kord4::test

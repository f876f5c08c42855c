/*
 * Converts the project's bar-delimited info text to lines and back, and edits those lines in a
 * memo. On each showing, FormShow splits the string held by reference into memo lines and records
 * them as the last accepted text. Every edit passes through RefuseUnheld, which restores that text
 * whenever the memo holds a character outside Windows-1251. OK joins the memo's lines back into
 * the bar form and writes it through the reference; Отмена leaves it unchanged, and Очистить
 * empties only the memo.
 */
#include "fset_info_u.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "data_u.h"

namespace kord4 {

QStringList AdditionalInfoLines(const QString& info)
{
    QStringList lines;
    // Text before the first bar is skipped. For example, "x|a|b|c" gives "a" and "b": "c" has no
    // closing bar.
    qsizetype start = info.indexOf('|');
    if (start < 0)
        return lines;
    ++start;
    for (qsizetype end = info.indexOf('|', start); end >= 0; end = info.indexOf('|', start)) {
        lines << info.mid(start, end - start);
        start = end + 1;
    }
    return lines;
}

QString AdditionalInfoText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += '|' + line;
    // The closing bar follows any line, an empty one included, so {""} gives "||" and reads back
    // as one empty line.
    if (!text.isEmpty())
        text += '|';
    return text;
}

TfrmSetInfo::TfrmSetInfo(QString& info, QWidget* parent) : QDialog(parent), info_(info)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Дополнительные сведения"));
    auto* column = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(Memo, 1);
    auto* buttons = new QHBoxLayout;
    btnClear = new QPushButton(QString::fromUtf8("Очистить"), this);
    btnOk = new QPushButton("OK", this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(btnClear);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    for (QPushButton* b : {btnOk, btnCancel, btnClear})
        connect(b, &QPushButton::clicked, this, [this, b] { btnClick(b); });
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] { RefuseUnheld(); });
    resize(420, 260);
}

void TfrmSetInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSetInfo::FormShow()
{
    // held_ is set before setPlainText, whose textChanged runs RefuseUnheld against it.
    held_ = AdditionalInfoLines(info_).join('\n');
    Memo->setPlainText(held_);
}

void TfrmSetInfo::RefuseUnheld()
{
    const QString text = Memo->toPlainText();
    if (IsCp1251Text(text)) {
        held_ = text;
        return;
    }
    // The typed (or pasted) text goes; the cursor stays where the typing began.
    const int at = std::max(0, Memo->textCursor().position() - static_cast<int>(text.size() - held_.size()));
    // Without the blocker, restoring the text would emit textChanged and run this check again.
    const QSignalBlocker quiet(Memo);
    Memo->setPlainText(held_);
    QTextCursor cursor = Memo->textCursor();
    // Clamped because the position worked out from a shrunken text can lie past the end of the
    // restored one.
    cursor.setPosition(std::min(at, static_cast<int>(held_.size())));
    Memo->setTextCursor(cursor);
}

QStringList TfrmSetInfo::MemoLines() const
{
    const QString text = Memo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split('\n');
    // Only one final empty piece is dropped: "a\n\n" gives "a" and "".
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmSetInfo::btnClick(QPushButton* sender)
{
    if (sender == btnOk) {
        info_ = AdditionalInfoText(MemoLines());
        accept();
    } else if (sender == btnCancel) {
        reject();
    } else if (sender == btnClear) {
        Memo->clear();
    }
}

}  // namespace kord4

#include "fset_info_u.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kord4 {

QStringList AdditionalInfoLines(const QString& info)
{
    QStringList lines;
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
    resize(420, 260);
}

void TfrmSetInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSetInfo::FormShow() { Memo->setPlainText(AdditionalInfoLines(info_).join('\n')); }

QStringList TfrmSetInfo::MemoLines() const
{
    const QString text = Memo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split('\n');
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

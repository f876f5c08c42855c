// The additional-information dialog: free lines stored with the project as the
// text "|line|line|" (key AdditionalInfo of section "Common").
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace kord4 {

// The lines of the text form: what stands between bars after the first one; text
// after the last bar is not used. A line that held a bar comes back split.
QStringList AdditionalInfoLines(const QString& info);
// "|" + line for every line and a closing "|"; empty for no lines.
QString AdditionalInfoText(const QStringList& lines);

class TfrmSetInfo : public QDialog {
    Q_OBJECT
public:
    // info: the settings page's AdditionalInfo, changed by OK. The dialog frees
    // itself when closed.
    explicit TfrmSetInfo(QString& info, QWidget* parent = nullptr);

    void FormShow();
    void btnClick(QPushButton* sender);

    // The memo's lines as the text form takes them (a final line break adds no line).
    QStringList MemoLines() const;

    QPlainTextEdit* Memo = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClear = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A character that Windows-1251 lacks is refused as it is typed, as the line
    // edits' validator refuses it: the project keeps the text in that code page.
    void RefuseUnheld();

    QString& info_;
    QString held_;  // the memo's last text that Windows-1251 holds
};

}  // namespace kord4

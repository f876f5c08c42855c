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
    QString& info_;
};

}  // namespace kord4

// The program-settings dialog: the start-up options of section "Program" of the
// settings file (they take effect at the next start).
#pragma once

#include <QDialog>
#include <QString>

#include "func_term_u.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kord4 {

class MainLink;

class TfrmPrSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrSet(MainLink& link, QWidget* parent = nullptr);

    // Each answers true when the file could be opened (read, or written whole); a save
    // that fails says why in `failure` (the operator's words).
    bool LoadFromIni(const QString& fileName);
    bool SaveToIni(const QString& fileName, QString* failure = nullptr);

    void FormShow();
    void btnClick(QPushButton* sender);
    void cbClick(QCheckBox* sender);
    void ed1ButtonClick();

    QCheckBox* cb1 = nullptr;  // AutoLoad
    QLineEdit* ed1 = nullptr;  // PrjLoad
    QToolButton* ed1Button = nullptr;
    QCheckBox* cb3 = nullptr;  // AutoLoadLast
    QCheckBox* cb4 = nullptr;  // AutoNew
    QCheckBox* cb2 = nullptr;  // AutoRead
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    MainLink& link_;
};

}  // namespace kord4

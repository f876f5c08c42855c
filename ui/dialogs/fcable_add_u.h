// The new current cable: asks for the number of a cable, refuses an empty or an
// existing one, and adds the cable everywhere it is listed — the current-cable
// dialog's numbers, combo and grid, the program's two cable lists, and the settings
// file's "Current Cable Values" with the value "0.00000".
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QShowEvent;

namespace kord4 {

class MainLink;
class TfrmCalibK;

// The two-digit text of a cable number ("05", "42").
QString CableNumberText(int number);

class TfrmCableAdd : public QDialog {
    Q_OBJECT
public:
    static const char* const NoNumberText;
    static const char* const DuplicateText;
    static const char* const AddedText;
    static const char* const FileErrorText;

    // Works on the current-cable dialog, over which it opens; registers itself there.
    TfrmCableAdd(MainLink& link, TfrmCalibK& calibK);

    // Proposes the lowest free number; nothing when all 99 are taken.
    void FormShow();
    // OK validates and adds (or refuses and stays open); Отмена closes.
    void btnClick(QPushButton* sender);
    // Adds the cable to "Current Cable Values" of the named file in the settings
    // folder with the value "0.00000"; false when the file cannot be written.
    bool SaveConfig(const QString& fileName, const QString& number);

    QLineEdit* Edit1 = nullptr;  // the number, 1..99
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refuse(const char* text);
    void Add(const QString& number);

    MainLink& link_;
    TfrmCalibK& calibK_;
};

}  // namespace kord4

// The access-level dialog: a word sets the access level to the ADC settings and
// shows the ADC menu, another hides it. The words are not in the program: the
// settings file holds their SHA-256 digests (section "Access").
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "settings_sections.h"

class QLineEdit;
class QPushButton;

namespace kord4 {

class IniFile;
class MainLink;

// Keys of the settings file's section "Access" that hold the access words, each as the
// hexadecimal SHA-256 digest of the word's UTF-8 bytes.
inline constexpr const char* AccessLevelKeys[] = {"Level0", "Level1", "Level2", "Level3"};
inline constexpr const char* AccessHideKey = "Hide";

// What a word does: a level 0..3 (and the ADC menu shown), the menu hidden, or
// nothing. The dialog and the command line both ask here.
struct AccessWordEffect {
    int level = -1;     // 0..3 when the word is a level word
    bool hide = false;  // the word hides the ADC menu
    bool Accepted() const { return level >= 0 || hide; }
};

// Compares the word exactly (letter case counts) with the digests of section
// "Access"; a missing or malformed key accepts nothing.
AccessWordEffect CheckAccessWord(const QString& word, const IniFile& settings);
// Reads the settings file named.
AccessWordEffect CheckAccessWord(const QString& word, const QString& settingsFile);
// The digest as the section stores it (64 lower-case hexadecimal digits).
QString AccessWordDigest(const QString& word);

class TfrmAccess : public QDialog {
    Q_OBJECT
public:
    // showAccessLevel: the settings page's ShowAccessLevel.
    TfrmAccess(MainLink& link, std::function<void()> showAccessLevel, QWidget* parent = nullptr);

    void FormShow();
    // OK applies the word; Отмена closes.
    void btnClick(QPushButton* sender);

    QLineEdit* Edit1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    MainLink& link_;
    std::function<void()> showAccessLevel_;
};

}  // namespace kord4

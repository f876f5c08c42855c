/*
 * Checks an access word against SHA-256 digests stored in the settings file's "Access" section,
 * and lets the dialog apply the result. CheckAccessWord hashes the word once and tries the level
 * keys in order; only when none matches does it try the hide key. The dialog clears its password
 * field on each show. On OK it applies the effect to the shared state through MainLink, calls the
 * settings page's callback, refreshes the ADC controls and closes, whether or not the word
 * matched.
 */
#include "faccess_u.h"

#include <QCryptographicHash>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app_state.h"
#include "caption_width.h"
#include "inifile.h"
#include "main_link.h"

namespace kord4 {

QString AccessWordDigest(const QString& word)
{
    // toHex yields 64 lower-case ASCII digits, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(
        QCryptographicHash::hash(word.toUtf8(), QCryptographicHash::Sha256).toHex());
}

AccessWordEffect CheckAccessWord(const QString& word, const IniFile& settings)
{
    const QString digest = AccessWordDigest(word);
    // A missing key reads as "" and spaces around a stored value are trimmed; the length check
    // rejects empty or shortened values before the case-insensitive compare.
    const auto matches = [&](const char* key) {
        const QString stored =
            QString::fromStdString(settings.ReadString(AccessSection, key, "")).trimmed();
        // Hexadecimal digits may be stored in either case; the word itself is
        // compared exactly through its digest.
        return stored.size() == digest.size() &&
               QString::compare(stored, digest, Qt::CaseInsensitive) == 0;
    };
    AccessWordEffect effect;
    // The first matching level wins and returns at once, so a digest stored under both Level1 and
    // Level3 gives level 1, and the hide key is never consulted.
    for (int level = 0; level < static_cast<int>(std::size(AccessLevelKeys)); ++level)
        if (matches(AccessLevelKeys[level])) {
            effect.level = level;
            return effect;
        }
    // Reached only when no level key matched; with no hide match the effect stays level -1 and
    // hide false.
    effect.hide = matches(AccessHideKey);
    return effect;
}

AccessWordEffect CheckAccessWord(const QString& word, const QString& settingsFile)
{
    const IniFile ini(settingsFile.toStdString());
    return CheckAccessWord(word, ini);
}

TfrmAccess::TfrmAccess(MainLink& link, std::function<void()> showAccessLevel, QWidget* parent)
    : QDialog(parent), link_(link), showAccessLevel_(std::move(showAccessLevel))
{
    setWindowTitle(QString::fromUtf8("Доступ к настройкам АЦП"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf8("Пароль"), this), 0, 0);
    Edit1 = new QLineEdit(this);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMinimumWidth(180);
    grid->addWidget(Edit1, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton("OK", this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 1, 0, 1, 2);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnClick(btnOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnClick(btnCancel); });
    // Set only after every widget is in the layout, because sizeHint depends on them; the width is
    // at least the caption's width plus the title bar allowance.
    setFixedSize(SizeWithCaption(this));
}

void TfrmAccess::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, so a word typed earlier never stays in the field.
    FormShow();
}

void TfrmAccess::FormShow()
{
    Edit1->clear();
    Edit1->setFocus();
}

void TfrmAccess::btnClick(QPushButton* sender)
{
    if (sender == btnOk) {
        // A wrong word changes nothing and is not reported.
        const AccessWordEffect effect =
            CheckAccessWord(Edit1->text(), link_.State().SettingsPath());
        // Level 0..3 fits the uint8_t; a word that matches nothing skips both branches, yet the
        // callback and UpdateAdcControls still run and the dialog still accepts.
        if (effect.level >= 0) {
            link_.State().AccessLevel = static_cast<uint8_t>(effect.level);
            link_.SetAdcMenuVisible(true);
        } else if (effect.hide) {
            link_.SetAdcMenuVisible(false);
        }
        if (showAccessLevel_)
            showAccessLevel_();
        link_.UpdateAdcControls();
        accept();
    } else {
        reject();
    }
}

}  // namespace kord4

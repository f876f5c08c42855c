/*
 * Lists what the operator is told is wrong with a name, and renames the selected reference
 * thermometer or calibrator. On OK, btnClick trims the typed name and checks it with CheckListName
 * against the list chosen by Mode and its selected row. A refused name gets a warning and the
 * dialog stays open. An accepted name goes through Apply, which writes it to the page's name
 * field, the list entry and its list row, and then rebuilds the items. For a thermometer, Apply
 * first clears the channels bound to the old name, read from that field before it is overwritten.
 */
#include "ftermrename_u.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app_state.h"
#include "calibr_u.h"
#include "caption_width.h"
#include "chan_u.h"
#include "data_u.h"
#include "func_term_u.h"
#include "main_link.h"
#include "prompts.h"
#include "term_u.h"

namespace kord4 {

QStringList ForbiddenNameParts(const QString& name)
{
    QStringList parts;
    // Each reason is listed once: "a||b" reports «|» a single time.
    const auto add = [&parts](const QString& part) {
        if (!parts.contains(part))
            parts << part;
    };
    // '[' and ';' count only at the very start; anywhere else they pass unless IsRecordText
    // refuses them.
    if (name.startsWith('['))
        add(QString::fromUtf8("«[» в начале"));
    if (name.startsWith(';'))
        add(QString::fromUtf8("«;» в начале"));
    // Walking by code point keeps a character outside the BMP whole in the message instead of two
    // surrogate halves.
    for (const char32_t cp : name.toUcs4()) {
        // CR and LF share one entry and skip the character test.
        if (cp == '\r' || cp == '\n') {
            add(QString::fromUtf8("перевод строки"));
            continue;
        }
        const QString ch = QString::fromUcs4(&cp, 1);
        // Example: "a=b|c" gives «=» then «|», in the order they are met.
        if (cp == '|' || cp == '=' || !IsRecordText(ch))
            add(QString::fromUtf8("«") + ch + QString::fromUtf8("»"));
    }
    return parts;
}

TfrmTermRename::TfrmTermRename(MainLink& link, QWidget* parent) : QDialog(parent), link_(link)
{
    setWindowTitle(QString::fromUtf8("Имя образцового термометра"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf8("Имя термометра"), this), 0, 0, 1, 2);
    Edit1 = new QLineEdit(this);
    Edit1->setMinimumWidth(260);
    grid->addWidget(Edit1, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton("OK", this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnClick(btnOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnClick(btnCancel); });
    // The size is fixed only after every widget has been added, so the caption and controls fit.
    setFixedSize(SizeWithCaption(this));
    // Mode starts as thermometer; a caller chooses calibrator by setting Mode after construction.
    FormCreate();
}

void TfrmTermRename::FormCreate() { Mode = ModeThermometer; }

void TfrmTermRename::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The focus goes to the name field on every showing.
void TfrmTermRename::FormShow() { Edit1->setFocus(); }

void TfrmTermRename::Refuse(const QString& text)
{
    link_.State().prompts->Tell(this, QString::fromUtf8("Ошибка!"), text, QMessageBox::Warning);
    Edit1->setFocus();
}

void TfrmTermRename::btnClick(QPushButton* sender)
{
    if (sender != btnOk) {
        reject();
        return;
    }
    const bool term = Mode == ModeThermometer;
    AppState& state = link_.State();
    // Blanks around a name would be lost as an ini key: they go before any check.
    const QString name = Edit1->text().trimmed();
    const QListWidget* list = term ? state.clbTerm : state.clbCalibr;
    // Without a list widget the row passed to the check is −1.
    const int selected = list != nullptr ? list->currentRow() : -1;
    const ListNameFault fault = term ? CheckListName(state.TermList, name, selected)
                                     : CheckListName(state.CalibrList, name, selected);
    switch (fault) {
    case ListNameFault::None:
        break;
    case ListNameFault::Empty:
    case ListNameFault::EdgeBlank:
        Refuse(QString::fromUtf8(term ? "Имя эталонного термометра не задано!"
                                      : "Имя калибратора не задано!"));
        return;
    case ListNameFault::ForbiddenCharacter:
        Refuse(QString::fromUtf8(term ? "Имя эталонного термометра не может содержать: "
                                      : "Имя калибратора не может содержать: ") +
               ForbiddenNameParts(name).join(", ") + ".");
        return;
    case ListNameFault::Duplicate:
        Refuse(QString::fromUtf8(term ? "Эталонный термометр с таким именем уже существует!"
                                      : "Калибратор с таким именем уже существует!"));
        return;
    }
    // Apply runs before accept; every refusal returns earlier and leaves the dialog open.
    Apply(name);
    accept();
}

void TfrmTermRename::Apply(const QString& name)
{
    AppState& state = link_.State();
    if (Mode == ModeThermometer) {
        // The channels bound to the old name are released, also when the name stays
        // (the operator binds them again under the name he confirmed).
        const QString old = state.term.ed01 != nullptr ? state.term.ed01->text() : QString();
        for (const auto& chan : state.ChanList)
            if (!chan->termName.isEmpty() && chan->termName == old)
                chan->Clear();
        if (state.term.ed01 != nullptr)
            state.term.ed01->setText(name);
        const int i = state.clbTerm != nullptr ? state.clbTerm->currentRow() : -1;
        // A row outside the list leaves the entry unchanged, but the field is still set and the
        // items are rebuilt.
        if (i >= 0 && i < static_cast<int>(state.TermList.size())) {
            state.TermList[static_cast<size_t>(i)]->name = name;
            state.clbTerm->item(i)->setText(name);
        }
        RebuildThermometerItems(state);
    } else {
        if (state.calibr.ed01 != nullptr)
            state.calibr.ed01->setText(name);
        const int i = state.clbCalibr != nullptr ? state.clbCalibr->currentRow() : -1;
        if (i >= 0 && i < static_cast<int>(state.CalibrList.size())) {
            state.CalibrList[static_cast<size_t>(i)]->name = name;
            state.clbCalibr->item(i)->setText(name);
        }
        RebuildCalibratorItems(state);
    }
    // Names reach the project (channel bindings, ticks, the run's calibrator): an
    // open project has changed.
    if (state.PrjState != 2)
        link_.SetProjectModified();
}

}  // namespace kord4

// Qt's own dialogs speak the program's language: the buttons of a message box and
// the file dialogs' buttons and captions are Russian, as every text of the program
// is. The operator's answers go through the real prompts here, shown offscreen and
// answered by the test. Picture: <build>/artifacts/message-box-ru.png.
#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "main_fixture.h"
#include "prompts.h"
#include "wait_until.h"

namespace kord4::test {
namespace {

// Acts on the next modal dialog once it is shown (the prompts call exec()).
void OnNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Every text a dialog shows on its buttons and labels, without mnemonics.
QStringList ShownTexts(const QWidget* dialog)
{
    QStringList texts;
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(dialog) && !b->text().isEmpty())
            texts << b->text().remove('&');
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        if (l->isVisibleTo(dialog) && !l->text().isEmpty())
            texts << l->text().remove('&');
    return texts;
}

class StandardDialogs : public MainTest {
protected:
    StandardDialogs()
    {
        CopyInstallationSettings();
        Start();
        main->show();
        // The real dialogs in place of the scripted operator.
        State().prompts = &real;
    }

    // Runs the command; the dialog it opens is looked at, pictured when asked for,
    // and closed with its Cancel button.
    QStringList TextsOfTheDialogOf(const std::function<void()>& command, const QString& picture = {})
    {
        QStringList texts;
        bool seen = false;
        OnNextModal([&](QWidget* dialog) {
            texts = ShownTexts(dialog);
            if (!picture.isEmpty()) {
                EXPECT_TRUE(dialog->grab().save(ArtifactPath(picture)));
            }
            seen = true;
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                box->button(QMessageBox::Cancel)->click();
            else
                static_cast<QDialog*>(dialog)->reject();
        });
        command();
        EXPECT_TRUE(WaitUntil([&] { return seen; }));
        return texts;
    }

    Prompts real;
};

TEST_F(StandardDialogs, SpeakRussian)
{
    const QString folder = docs;
    struct Case {
        const char* what;
        std::function<void()> command;
        QStringList russian;  // shown
        QStringList english;  // Qt's own texts that must not be shown
        const char* picture;
    };
    const QStringList englishBox = {"Yes", "No", "Cancel", "OK"};
    const QStringList englishFiles = {"Open", "Save", "Cancel", "Look in:", "File name:", "Files of type:"};
    const Case cases[] = {
        {"the save question when the window of a changed project closes",
         [this] { main->close(); },
         {U("Да"), U("Нет"), U("Отмена"), U("Текущий проект был изменен. Сохранить изменения?")},
         englishBox,
         "message-box-ru.png"},
        {"opening a project",
         [this, folder] { real.OpenFileName(main.get(), U("Открыть проект"), folder, U("Проект (*.prj)")); },
         {U("Открыть"), U("Отмена")},
         englishFiles,
         nullptr},
        {"saving a project",
         [this, folder] {
             real.SaveFileName(main.get(), U("Сохранить проект как"), folder, U("Проект (*.prj)"), "prj");
         },
         {U("Сохранить"), U("Отмена")},
         englishFiles,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The save question comes with a changed project.
        State().PrjState = 0;
        const QStringList texts = TextsOfTheDialogOf(c.command, c.picture ? QString(c.picture) : QString());
        for (const QString& t : c.russian)
            EXPECT_TRUE(texts.contains(t)) << t.toStdString() << " in " << texts.join(" | ").toStdString();
        for (const QString& t : c.english)
            EXPECT_FALSE(texts.contains(t)) << t.toStdString() << " in " << texts.join(" | ").toStdString();
    }
}

}  // namespace
}  // namespace kord4::test

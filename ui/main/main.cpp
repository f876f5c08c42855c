// The workstation program's main block: the splash form, the main window and its
// dialogs, then the message loop until the main window has closed.
#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "close_signals.h"
#include "fstart.h"
#include "inifile.h"
#include "main_u.h"

int main(int argc, char** argv)
{
    // Before anything that takes time: a logout's SIGTERM and SIGHUP while the window
    // is built (it may open the last project) end the program through its close once
    // the window exists, not by their default action.
    kord4::TakeTerminationSignals();
    // A save that reaches the file-size limit fails with its error and is cleaned
    // up and reported, rather than killing the program mid-write.
    kord4::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    // Qt's own texts (the buttons of message boxes, the file dialogs) in Russian, as
    // the program speaks; without the translations installed they stay English.
    QTranslator qtRussian;
    if (qtRussian.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRussian);
    QApplication::setApplicationName("kord4");
    // Numbers use "." for the whole run, whatever the desktop's regional settings.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    auto splash = std::make_unique<kord4::TfrmStart>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    const auto progress = [&splash](int percent) { splash->SetProgress(percent); };

    kord4::MainOptions options;
    // QApplication took its own options out; what is left after the program's path
    // may be the access switch.
    options.arguments = QApplication::arguments().mid(1);
    options.progress = progress;
    options.quitOnClose = true;
    kord4::TfrmMain window(options);
    window.CreateDialogs(progress);
    splash.reset();

    kord4::CloseOnTerminationSignals(&window);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    // For timing a whole start of the program: it closes, as "Выход" does, as soon
    // as the main window is up and the message loop runs.
    if (const char* exit = std::getenv("KORD4_EXIT_WHEN_READY"); exit != nullptr && *exit == '1')
        QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}

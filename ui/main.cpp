// The workstation program's main block.
#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <clocale>

#include "app_state.h"
#include "data_u.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("kord4");
    // Numbers use "." for the whole run, whatever the desktop's regional settings.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    kord4::AppState state;
    kord4::CreateDataLists(state);

    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8("КЛВ (версия 4.22)"));
    window.resize(800, 534);
    window.show();
    return app.exec();
}

// Test programs run headless: an offscreen QApplication exists before any test,
// numbers use "." whatever the machine's locale, and Qt's own dialogs speak Russian,
// as in the workstation.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include "sanitizers.h"

#if defined(KORD4_UNDER_TSAN)
// A thread-sanitizer build reads what is Qt's own from the suppressions file beside
// the tests, and stops at the first report.
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1 second_deadlock_stack=1 suppressions=" KORD4_SOURCE_DIR "/tests/tsan.supp";
}
#endif

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTranslator qtRussian;
    if (qtRussian.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRussian);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

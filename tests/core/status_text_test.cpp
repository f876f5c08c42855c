// Every status the library and the serial layer define, as the operator reads it
// after "Измерение прервано, ошибка: ", "Ошибка:" or "Калибровка остановлена, ошибка: ".
#include <gtest/gtest.h>

#include "kord4.h"
#include "qx_com.h"
#include "status_text.h"

namespace kord4 {
namespace {

TEST(StatusText, EveryStatusOfTheLibraryAndTheSerialLayer)
{
    struct Case {
        int32_t status;
        const char* text;
    };
    const Case cases[] = {
        {StatusOk, "0"},
        {StatusNoObject, "-199 (объект библиотеки не создан)"},
        {StatusBadArgument, "-102 (недопустимый параметр)"},
        {StatusDeviceRefused, "-101 (прибор отказал или ответил не так)"},
        {StatusChecksumError, "-103 (ошибка контрольной суммы)"},
        {StatusWrongDevice, "-104 (ответил другой прибор)"},
        {StatusCalcFailed, "-1 (ошибка вычисления)"},
        {QX_ERR_NO_OBJECT, "1 (порт не создан)"},
        {QX_ERR_BAD_ARGUMENT, "2 (недопустимое имя порта)"},
        {QX_ERR_BAUD_RATE, "3 (недопустимая скорость обмена)"},
        {QX_ERR_OPEN, "4 (порт не удалось открыть)"},
        {QX_ERR_CONFIGURE, "5 (порт не настраивается)"},
        {QX_ERR_NOT_OPEN, "6 (порт не открыт)"},
        {QX_ERR_TRANSMIT, "7 (ошибка передачи)"},
        {QX_ERR_TIMEOUT, "8 (прибор не отвечает)"},
        {QX_ERR_RECEIVE, "9 (ошибка приема)"},
        {QX_ERR_SEARCH, "10 (ошибка поиска портов)"},
        // A code nobody defines is shown as it came.
        {11, "11"},
        {-100, "-100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(StatusText(c.status).toStdString(), c.text);
    }
}

}  // namespace
}  // namespace kord4

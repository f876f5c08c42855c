/*
 * Turns a status code into display text by looking it up in a fixed table that covers both the
 * library's codes and the serial layer's, and appending the matching meaning in brackets after the
 * number.
 */
#include "status_text.h"

#include <iterator>

#include "kord4.h"
#include "qx_com.h"

namespace kord4 {

namespace {

struct StatusMeaning {
    int32_t status;
    const char* meaning;
};

// The library's own statuses are negative; the serial layer's codes, which the
// library passes on unchanged, are positive.
constexpr StatusMeaning Meanings[] = {
    {StatusNoObject, "объект библиотеки не создан"},
    {StatusBadArgument, "недопустимый параметр"},
    {StatusDeviceRefused, "прибор отказал или ответил не так"},
    {StatusChecksumError, "ошибка контрольной суммы"},
    {StatusWrongDevice, "ответил другой прибор"},
    {StatusCalcFailed, "ошибка вычисления"},
    {QX_ERR_NO_OBJECT, "порт не создан"},
    {QX_ERR_BAD_ARGUMENT, "недопустимое имя порта"},
    {QX_ERR_BAUD_RATE, "недопустимая скорость обмена"},
    {QX_ERR_OPEN, "порт не удалось открыть"},
    {QX_ERR_CONFIGURE, "порт не настраивается"},
    {QX_ERR_NOT_OPEN, "порт не открыт"},
    {QX_ERR_TRANSMIT, "ошибка передачи"},
    {QX_ERR_TIMEOUT, "прибор не отвечает"},
    {QX_ERR_RECEIVE, "ошибка приема"},
    {QX_ERR_SEARCH, "ошибка поиска портов"},
};

}  // namespace

QString StatusText(int32_t status)
{
    QString text = QString::number(status);
    // A linear scan where the first entry with an equal code wins; a code that no entry holds
    // falls through and comes back as the bare number, so unknown codes still show something.
    for (const StatusMeaning& m : Meanings)
        if (m.status == status)
            return text + QStringLiteral(" (") + QString::fromUtf8(m.meaning) + QStringLiteral(")");
    return text;
}

}  // namespace kord4

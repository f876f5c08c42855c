#include "reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <system_error>

namespace kord4 {

namespace {

struct Meaning {
    int err;
    const char* reading;  // when a file was being read
    const char* writing;  // when it was being saved (created, written, renamed)
};

// The errors a lab meets on its own disks, USB sticks and network folders.
constexpr Meaning Meanings[] = {
    {EACCES, "нет прав на чтение", "нет прав на запись"},
    {EPERM, "нет прав на чтение", "нет прав на запись"},
    {EROFS, "диск защищен от записи", "диск защищен от записи"},
    {ENOSPC, "диск заполнен", "диск заполнен"},
    {EDQUOT, "диск заполнен (исчерпана квота пользователя)", "диск заполнен (исчерпана квота пользователя)"},
    {EISDIR, "это папка, а не файл", "это папка, а не файл"},
    {ENOTDIR, "в пути к файлу вместо папки стоит файл", "в пути к файлу вместо папки стоит файл"},
    {ENAMETOOLONG, "слишком длинное имя файла", "слишком длинное имя файла"},
    // A save creates its file: what is missing is the folder.
    {ENOENT, "файл не найден", "папка не найдена"},
    {EIO, "ошибка ввода-вывода (сбой диска или носителя)", "ошибка ввода-вывода (сбой диска или носителя)"},
    {EFBIG, "превышен предельный размер файла", "превышен предельный размер файла"},
    {ELOOP, "слишком много символических ссылок подряд", "слишком много символических ссылок подряд"},
    {EEXIST, "файл уже существует", "файл уже существует"},
    {EMFILE, "открыто слишком много файлов", "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов", "открыто слишком много файлов"},
    {ENOMEM, "недостаточно памяти", "недостаточно памяти"},
    {EBUSY, "файл занят другой программой", "файл занят другой программой"},
    {ETXTBSY, "файл занят другой программой", "файл занят другой программой"},
    // A USB stick pulled out or a network folder gone while the file was open.
    {ENODEV, "устройство недоступно", "устройство недоступно"},
    {ENXIO, "устройство недоступно", "устройство недоступно"},
    {ESTALE, "сетевая папка недоступна", "сетевая папка недоступна"},
};

}  // namespace

std::string SystemReason(int err, FileAccess access)
{
    for (const Meaning& m : Meanings)
        if (m.err == err)
            return access == FileAccess::Read ? m.reading : m.writing;
    return "системная ошибка № " + std::to_string(err);
}

bool HasLatinLetter(std::string_view text)
{
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    return false;
}

std::string ExceptionReason(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        TellDetail(e.what());
        return SystemReason(ENOMEM, FileAccess::Write);
    }
    if (const auto* s = dynamic_cast<const std::system_error*>(&e);
        s != nullptr && (s->code().category() == std::generic_category() ||
                         s->code().category() == std::system_category())) {
        TellDetail(e.what());
        return SystemReason(s->code().value(), FileAccess::Write);
    }
    if (!HasLatinLetter(e.what()))
        return e.what();
    TellDetail(e.what());
    return "внутренняя ошибка программы";
}

void TellSystemDetail(std::string_view file, std::string_view call, int err)
{
    // strerrordesc_np and strerrorname_np give the same English words and the
    // symbolic name in every locale, unlike strerror.
    const char* description = strerrordesc_np(err);
    const char* name = strerrorname_np(err);
    std::fprintf(stderr, "kord4: %.*s: %.*s: %s (%s)\n", static_cast<int>(file.size()), file.data(),
                 static_cast<int>(call.size()), call.data(), description != nullptr ? description : "unknown error",
                 name != nullptr ? name : std::to_string(err).c_str());
}

void TellDetail(std::string_view text)
{
    std::fprintf(stderr, "kord4: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace kord4

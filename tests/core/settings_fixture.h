// The model on its stand-ins with a settings file in the temporary settings folder:
// the file written and read as bytes (Windows-1251, CRLF, as earlier versions
// wrote it), ADC configurations set and read back through the library's interface,
// and the folder made unwritable for the failure cases.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "file_bytes.h"
#include "model_fixture.h"

namespace kord4::test {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Qt's codec, so that the fixtures do not lean on the ini layer's own conversion.
inline std::string ToCp1251(const QString& text)
{
    QStringEncoder enc("windows-1251");
    return QByteArray(enc.encode(text)).toStdString();
}

inline QString FromCp1251(const std::string& bytes)
{
    QStringDecoder dec("windows-1251");
    return dec.decode(QByteArray::fromStdString(bytes));
}

// A new configuration's pack, the library's defaults.
inline std::string NewPack()
{
    AdcCfgHandle h = KORD_ADCCfg_Create();
    std::array<char, KORD_TEXT_BUFFER_SIZE> buffer{};
    char* text = buffer.data();
    EXPECT_EQ(KORD_ADCCfg_GetPack(h, &text), StatusOk);
    KORD_ADCCfg_Free(&h);
    return buffer.data();
}

// Every step of the configuration measures this channel.
inline void SetChannel(AdcCfgHandle h, uint8_t channel)
{
    std::array<uint8_t, 6> values;
    values.fill(channel);
    ASSERT_EQ(KORD_ADCCfg_SetMeasureChannel(h, values.data(), 5), StatusOk);
}

// The channel every step measures; -1 when the steps differ or there is no configuration.
inline int ChannelOf(AdcCfgHandle h)
{
    std::array<uint8_t, 6> values{};
    if (KORD_ADCCfg_GetMeasureChannel(h, values.data(), 5) != StatusOk)
        return -1;
    for (uint8_t v : values)
        if (v != values[0])
            return -1;
    return values[0];
}

// A pack whose steps all measure this channel, made by the library.
inline std::string PackFor(uint8_t channel)
{
    AdcCfgHandle h = KORD_ADCCfg_Create();
    SetChannel(h, channel);
    std::array<char, KORD_TEXT_BUFFER_SIZE> buffer{};
    char* text = buffer.data();
    EXPECT_EQ(KORD_ADCCfg_GetPack(h, &text), StatusOk);
    KORD_ADCCfg_Free(&h);
    return buffer.data();
}

// The settings folder made unwritable for as long as the object lives. Mode bits do
// not bind root, so a root run also marks the folder immutable (nothing may be
// created, renamed or removed in it, whoever asks). Ready() is false where neither
// works; the test then cannot show its case.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& dir) : path_(dir.toStdString())
    {
        chmod(path_.c_str(), 0555);
        if (geteuid() == 0)
            SetImmutable(true);
        const std::string probe = path_ + "/probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ready_ = fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    ~UnwritableFolder()
    {
        if (immutable_)
            SetImmutable(false);
        chmod(path_.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool Ready() const { return ready_; }

private:
    void SetImmutable(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
                immutable_ = on;
        }
        ::close(fd);
    }

    std::string path_;
    bool immutable_ = false;
    bool ready_ = false;
};

// No file of the process may grow past this many bytes while the object lives: a
// save of more fails part-way through writing, as on a full disc. Nothing may print
// meanwhile.
class FullDisc {
public:
    explicit FullDisc(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisc()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FullDisc(const FullDisc&) = delete;
    FullDisc& operator=(const FullDisc&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

class SettingsTest : public ModelTest {
protected:
    QString Path() const { return state.SettingsPath(); }

    // A settings file from UTF-8 text, stored as Windows-1251.
    void WriteSettings(const QString& text) { WriteBytes(Path(), ToCp1251(text)); }
    std::string Bytes() const { return ReadBytes(Path()); }
    KeyValues Section(const char* name) const
    {
        return IniFile(Path().toStdString()).ReadSectionValues(name);
    }

    QStringList EntryTexts(const QListWidget* list) const
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    template <typename T>
    static QStringList Names(const std::vector<std::unique_ptr<T>>& list)
    {
        QStringList names;
        for (const auto& object : list)
            names << object->name;
        return names;
    }

    // The artefact folder of these tests, made afresh on every run.
    static QString ArtefactPath(const char* name)
    {
        const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts/lists");
        QDir().mkpath(dir);
        return dir + "/" + name;
    }
    void KeepAsArtefact(const char* name) const
    {
        QFile::remove(ArtefactPath(name));
        EXPECT_TRUE(QFile::copy(Path(), ArtefactPath(name)));
    }
};

}  // namespace kord4::test

// A file's bytes as they stand on disk, read and written without the code under test.
#pragma once

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <string>

namespace kord4::test {

inline std::string ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

inline void WriteBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace kord4::test

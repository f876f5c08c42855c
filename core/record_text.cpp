/*
 * Implements the record-line helpers declared beside it: RecordReader walks the fields after the
 * first bar, CutField splits a text at a separator, and the parse and join functions convert
 * bytes, reals and ";"-joined arrays through ParseRecordInt, ParseRecordReal and GeneralText.
 */
#include "record_text.h"

#include <vector>

#include "data_u.h"
#include "text.h"

namespace kord4 {

RecordReader::RecordReader(const QString& text)
{
    const qsizetype bar = text.indexOf('|');
    hasBar_ = bar >= 0;
    // Everything before the first bar is dropped here; pos_ then indexes into rest_, so each Next
    // searches only the text not yet consumed.
    rest_ = hasBar_ ? text.mid(bar + 1) : text;
}

bool RecordReader::Next(QString& field)
{
    // Text after the last bar is never returned as a field: for "|a|b" Next gives "a", then fails
    // and "b" stays unread.
    const qsizetype bar = rest_.indexOf('|', pos_);
    if (bar < 0) {
        field.clear();
        return false;
    }
    field = rest_.mid(pos_, bar - pos_);
    pos_ = bar + 1;
    return true;
}

QString CutField(QString& rest, QChar separator)
{
    const qsizetype at = rest.indexOf(separator);
    if (at < 0)
        return {};
    const QString field = rest.left(at);
    rest.remove(0, at + 1);
    return field;
}

bool ParseByte(const QString& text, uint8_t& value)
{
    long long v = 0;
    if (!ParseRecordInt(text.toStdString(), v))
        return false;
    value = static_cast<uint8_t>(v & 0xFF);
    return true;
}

bool ParseReal(const QString& text, long double& value)
{
    return ParseRecordReal(text.toStdString(), value);
}

long double RealOrNoValue(const QString& field)
{
    long double v = 0;
    // A null field, such as one CutField did not find, gives NoValue without being parsed.
    if (field.isNull() || !ParseReal(field, v))
        return NoValue;
    return v;
}

QString JoinReals(const long double* values, size_t count)
{
    QString out;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ';';
        out += GeneralText(values[i]);
    }
    return out;
}

bool SplitReals(const QString& field, long double* values, size_t count)
{
    // Values are parsed into this scratch vector first, which is how a failure midway leaves the
    // caller's array untouched; a count of 0 writes nothing and returns true.
    std::vector<long double> read(count);
    qsizetype pos = 0;
    for (size_t i = 0; i < count; ++i) {
        QString part;
        // For count 3 and "1;2;3;4" the first two parts end at semicolons and the last part is
        // "3;4".
        if (i + 1 < count) {
            const qsizetype semi = field.indexOf(';', pos);
            if (semi < 0)
                return false;
            part = field.mid(pos, semi - pos);
            pos = semi + 1;
        } else {
            part = field.mid(pos);
        }
        if (!ParseReal(part, read[i]))
            return false;
    }
    for (size_t i = 0; i < count; ++i)
        values[i] = read[i];
    return true;
}

QString SignedByteText(uint8_t code)
{
    // The cast reads the byte as int8_t, so codes 128..255 print as -128..-1.
    return QString::number(static_cast<int8_t>(code));
}

}  // namespace kord4

// Reading and writing the record lines of the model objects: "|", then every field
// followed by "|"; arrays inside a field joined by ";". Shared by the channel,
// thermometer, calibrator and point records.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace kord4 {

// The line a settings file held for a record, written back as it stood until the
// operator edits the record: a store never replaces values it could not read, nor
// rounds what an editor shows with fewer digits.
class StoredLine {
public:
    void Keep(const QString& text, const QString& name)
    {
        kept_ = true;
        text_ = text;
        name_ = name;
    }
    // The kept line while the record is unedited (not modified, its name unchanged),
    // else the record's own text; after an edit the kept line is dropped for good.
    template <class OwnText>
    QString Take(bool modified, const QString& name, OwnText ownText)
    {
        if (kept_ && !modified && name == name_)
            return text_;
        kept_ = false;
        text_.clear();
        return ownText();
    }

private:
    bool kept_ = false;
    QString text_, name_;
};

// Walks the fields of a record line from left to right.
class RecordReader {
public:
    // Drops everything up to and including the first "|" (nothing when there is none).
    explicit RecordReader(const QString& text);

    // The line had a "|" at all.
    bool HasBar() const { return hasBar_; }
    // The next field: the text up to the next "|", which is consumed with it. False,
    // with the field empty and nothing consumed, when no further "|" follows.
    bool Next(QString& field);

private:
    QString rest_;
    qsizetype pos_ = 0;
    bool hasBar_ = false;
};

// Reads a thermometer's or calibrator's record field by field, in their turn: a
// field the text lacks or that does not read is named by its caption, and the record
// keeps what the other fields gave.
class RecordFields {
public:
    RecordFields(const QString& text, QString (*caption)(int field)) : reader_(text), caption_(caption) {}

    // `read` takes the field's text and says whether it read.
    template <class Read>
    void Field(Read read)
    {
        ++number_;
        QString f;
        if (!reader_.HasBar() || !reader_.Next(f) || !read(f))
            unread_ << caption_(number_);
    }
    // The captions of the fields that did not read, to `unread` when given; true when
    // every field read.
    bool Whole(QStringList* unread) const
    {
        if (unread != nullptr)
            *unread = unread_;
        return unread_.isEmpty();
    }

private:
    RecordReader reader_;
    QString (*caption_)(int);
    int number_ = 0;
    QStringList unread_;
};

// Cuts the text up to the next separator off the front of rest, the separator with
// it, and returns it; a null text, rest left whole, when no separator follows (the
// field is missing, or rest is the last field).
QString CutField(QString& rest, QChar separator);

// A decimal integer of a record kept modulo 256 ("-1" gives 255, "256" gives 0).
bool ParseByte(const QString& text, uint8_t& value);
// A real of a record as ParseRecordReal reads it: finite, "NAN", "INF" and
// "1E400" refused.
bool ParseReal(const QString& text, long double& value);
// A real of a record; NoValue for a missing (null) field and one that does not read.
long double RealOrNoValue(const QString& field);

// Values joined by ";" in the general format with 15 significant digits.
QString JoinReals(const long double* values, size_t count);
// Exactly `count` values: each but the last ends at a ";", the last is the rest of
// the field (so a surplus ";" leaves it unreadable). Writes `values` only when the
// whole field reads.
bool SplitReals(const QString& field, long double* values, size_t count);

// A byte code as the channel record writes it: signed, 255 as "-1".
QString SignedByteText(uint8_t code);

}  // namespace kord4

// A point text's fields by place, for tests that give one of them as a damaged file
// holds it.
#pragma once

#include <QString>
#include <QStringList>

#include "pointrez_u.h"

namespace kord4::test {

// Places in the point text's 22 fields.
inline constexpr int ThermometerField = 1;
inline constexpr int CalibratorField = 18;

// The point read back from its own text with one field given; FromText's answer.
inline bool GiveField(TPointRez& p, int field, const QString& text)
{
    QStringList fields = p.ToText().split('|');
    fields[field + 1] = text;
    return p.FromText(fields.join('|'));
}

}  // namespace kord4::test

// A temperature source: a built-in dry-block calibrator, a fixed-point cell, the
// zero point, or a user's calibrator.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "entry_ref.h"
#include "record_text.h"

namespace kord4 {

class AppState;

// Kinds: 0 none, 1..4 "ДЛ-1".."ДЛ-4", 5 triple point of water, 6 gallium, 7 zero
// point, 8 the user's.
inline constexpr uint8_t CalibratorUser = 8;

class TCalibrat {
public:
    TCalibrat(AppState& state, const QString& name, uint8_t kind);
    TCalibrat(const TCalibrat&) = delete;
    TCalibrat& operator=(const TCalibrat&) = delete;

    QString name;
    bool inUse = false;
    uint8_t kind;
    uint8_t modification = 0;  // 0 "M1", 1 "M2"
    uint8_t accuracyClass = 0;  // 0 "Класс A", 1 "Класс B"
    std::array<long double, 4> values{};  // gradients a, b (vertical, horizontal) or cell T, U
    bool modified = true;
    // Identity of the entry for the points (kept by a rename).
    const uint64_t entryId = NewEntryId();

    // The name a kind gets at creation ("-", "ДЛ-1", …, "Нулевая точка"); empty for 8.
    static QString BuiltInName(uint8_t kind);

    // The calibrator's position in CalibrList (and clbCalibr), -1 when not in it.
    int Position() const;

    // "|" name "|" modification "|" class "|" the four values joined by ";" "|"; the
    // kind and the in-use mark are not part of it.
    QString ToText() const;
    // Reads every field it can (true when all four read, which clears `modified`); a
    // field that cannot be read, or that the text lacks, keeps its value and its
    // caption goes into `unread`. The values are taken whole or not at all.
    bool FromText(const QString& text, QStringList* unread = nullptr);
    // The caption of record field 1..4 ("имя", "модификация", "класс", "значения").
    static QString FieldCaption(int field);
    // As for a thermometer: a record that did not read whole is written back as the
    // settings file held it until the calibrator is edited (TTerm::StoreText).
    void KeepStoredText(const QString& text);
    QString StoreText();
    // Reads back exactly what ShowInForm writes for the kind (the page's hidden
    // controls still hold the previous calibrator's values): kinds 0 and 7 nothing
    // but the in-use mark; 1 the class and values 0..3; 2, 3 the modification, the
    // class and values 0..3; 4, 8 values 0..3; 5, 6 values 0 and 1. The name only for
    // kinds 0 and 8.
    void ReadFromForm();
    // The object onto the calibrator page, the controls shown by kind; the page's
    // change signals stay quiet.
    void ShowInForm();

private:
    AppState& state_;
    StoredLine stored_;
};

}  // namespace kord4

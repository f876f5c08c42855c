// Points and the reference tracker name a thermometer or calibrator by the entry's
// identity rather than by its position in the list, so adding, deleting or
// renaming entries never makes an older point name another thermometer. Readers
// and record texts still see positions: the entry's position now.
#pragma once

#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace kord4 {

class AppState;

// A fresh identity for a thermometer or calibrator entry: never 0, never repeated
// while the program runs. Each TTerm and TCalibrat takes one when it is created
// and keeps it for its lifetime (a rename keeps it).
uint64_t NewEntryId();

// The position a record reads for an entry that has been deleted since: no entry
// (-1 would claim the manual reference or no calibrator).
inline constexpr int DeletedEntry = -2;
// The position a record reads where it names no entry at all: a stored position out
// of range, unreadable or past its list. Like DeletedEntry it is no reference: a
// point holding it has no thermometer or calibrator anything can be derived from,
// and -1 would claim the manual reference or no calibrator.
inline constexpr int UnknownEntry = -3;

// A position as a reader of a point takes it: -1 (the manual reference, no
// calibrator) and an entry of the list are known; DeletedEntry, UnknownEntry and
// anything past the list are not.
inline bool KnownPosition(int position, size_t listSize)
{
    return position == -1 || (position >= 0 && static_cast<size_t>(position) < listSize);
}

// A thermometer or calibrator as a record refers to it.
struct EntryRef {
    uint64_t id = 0;        // the entry's identity; 0 when no entry is bound
    int32_t position = -1;  // without an entry: -1 none, DeletedEntry or UnknownEntry
    // A project file's name for an entry the settings do not hold: the point stays
    // bound to that name in the project (whose save keeps it), though it names no
    // entry of the program's lists.
    QString missing;
};

// The entry's position now in TermList / CalibrList: DeletedEntry when it is gone;
// the bare position when no entry is bound.
int TermPosition(const AppState& state, const EntryRef& ref);
int CalibratorPosition(const AppState& state, const EntryRef& ref);

// The entry standing at a position now, or the bare position when none does.
EntryRef TermAt(const AppState& state, int position);
EntryRef CalibratorAt(const AppState& state, int position);

// The position of the entry of that name in TermList / CalibrList (the exact name
// first, else the first that differs only in letter case), -1 when none.
int TermNamed(const AppState& state, const QString& name);
int CalibratorNamed(const AppState& state, const QString& name);

// A position stored in a project file, read against the list it refers to: the
// names the same file lists (in the order the positions refer to), or the current
// list when the file lists none. A saved name's position is bound to the entry of
// that name now (the exact name first, else the first that differs only in letter
// case), or DeletedEntry, keeping the name, when no entry has that name; a position of the
// current list to the entry standing there. -1 (none), DeletedEntry and UnknownEntry
// stay as they are. Any other position names no entry of its list: it reads as
// UnknownEntry, with `named` false (taken against another list it would name an
// entry the point never had; as none it would claim the manual reference).
EntryRef TermFromSaved(const AppState& state, int position, const QStringList& savedNames, bool& named);
EntryRef CalibratorFromSaved(const AppState& state, int position, const QStringList& savedNames, bool& named);

}  // namespace kord4

/*
 * Turns EntryRef values into positions in the state's TermList and CalibrList and back, and reads
 * positions stored in project files into references. The anonymous-namespace templates do the work
 * for either list and the public functions only pick the list. Every lookup is a linear scan
 * comparing each entry's entryId or name.
 */
#include "entry_ref.h"

#include <atomic>

#include "app_state.h"
#include "calibr_u.h"
#include "term_u.h"

namespace kord4 {

uint64_t NewEntryId()
{
    // Starting at 1 keeps 0 free to mean an unbound reference; fetch_add hands every caller a
    // distinct value, and relaxed order is enough because only uniqueness matters.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

template <class List>
int PositionIn(const List& list, const EntryRef& ref)
{
    // An unbound reference reads as the position it carries: -1, DeletedEntry, UnknownEntry or a
    // bare position.
    if (ref.id == 0)
        return ref.position;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->entryId == ref.id)
            return static_cast<int>(i);
    // A bound identity that no entry holds any more means the entry was deleted.
    return DeletedEntry;
}

template <class List>
EntryRef At(const List& list, int position)
{
    if (position >= 0 && static_cast<size_t>(position) < list.size())
        return EntryRef{list[static_cast<size_t>(position)]->entryId, position, {}};
    // With nothing standing at the position, the reference stays unbound and keeps the position,
    // so -1 yields the "none" reference.
    return EntryRef{0, position, {}};
}

template <class List>
int FindByName(const List& list, const QString& name)
{
    // The exact pass runs over the whole list first, so with entries "t1" and "T1" a search for
    // "T1" finds the second one, not the earlier case-insensitive match.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name == name)
            return static_cast<int>(i);
    for (size_t i = 0; i < list.size(); ++i)
        if (QString::compare(list[i]->name, name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

template <class List>
EntryRef FromSaved(const List& list, int position, const QStringList& savedNames, bool& named)
{
    named = true;
    if (position == -1 || position == DeletedEntry || position == UnknownEntry)
        return EntryRef{0, position, {}};
    // A file without a name list is read against the current list, position for position.
    if (savedNames.isEmpty()) {
        if (position >= 0 && static_cast<size_t>(position) < list.size())
            return At(list, position);
    } else if (position >= 0 && position < savedNames.size()) {
        // With saved names [A, B, C], position 2 looks up "C" now; if no entry is named so, the
        // result is DeletedEntry and keeps "C" in missing.
        const int now = FindByName(list, savedNames[position]);
        return now < 0 ? EntryRef{0, DeletedEntry, savedNames[position]} : At(list, now);
    }
    // Reached for a position past the list or past the saved names, or below -1 but not one of the
    // two markers.
    named = false;
    return EntryRef{0, UnknownEntry, {}};
}

}  // namespace

int TermPosition(const AppState& state, const EntryRef& ref) { return PositionIn(state.TermList, ref); }

int CalibratorPosition(const AppState& state, const EntryRef& ref)
{
    return PositionIn(state.CalibrList, ref);
}

EntryRef TermAt(const AppState& state, int position) { return At(state.TermList, position); }

EntryRef CalibratorAt(const AppState& state, int position) { return At(state.CalibrList, position); }

int TermNamed(const AppState& state, const QString& name) { return FindByName(state.TermList, name); }

int CalibratorNamed(const AppState& state, const QString& name)
{
    return FindByName(state.CalibrList, name);
}

EntryRef TermFromSaved(const AppState& state, int position, const QStringList& savedNames, bool& named)
{
    return FromSaved(state.TermList, position, savedNames, named);
}

EntryRef CalibratorFromSaved(const AppState& state, int position, const QStringList& savedNames, bool& named)
{
    return FromSaved(state.CalibrList, position, savedNames, named);
}

}  // namespace kord4

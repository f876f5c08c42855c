/*
 * Keeps the instrument's one holder in an atomic value that changes only by compare-and-swap, so
 * of two jobs racing for a free line just one wins. A claim carries its owner and holder, and
 * releases the line when it is moved over, reassigned or destroyed.
 */
#include "instrument_owner.h"

#include <QtGlobal>
#include <utility>

namespace kord4 {

InstrumentOwner::~InstrumentOwner()
{
    if (Current() != Holder::None)
        qFatal("the instrument's owner goes while a claim on it is held (holder %d)",
               static_cast<int>(Current()));
}

InstrumentClaim InstrumentOwner::Claim(Holder who)
{
    Holder free = Holder::None;
    // A claim for None would leave the line looking free, so it is refused like a claim on a taken
    // line; the empty claim tests false.
    if (who == Holder::None || !holder_.compare_exchange_strong(free, who))
        return {};
    return InstrumentClaim(this, who);
}

void InstrumentOwner::Release(Holder who)
{
    Holder held = who;
    // Frees the line only while `who` still holds it; any other holder stays untouched.
    holder_.compare_exchange_strong(held, Holder::None);
}

bool InstrumentOwner::Change(Holder from, Holder to)
{
    return to != Holder::None && holder_.compare_exchange_strong(from, to);
}

InstrumentClaim::InstrumentClaim(InstrumentClaim&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), who_(other.who_)
{
}

InstrumentClaim& InstrumentClaim::operator=(InstrumentClaim&& other) noexcept
{
    if (this != &other) {
        Release();
        // Nulling the source's owner keeps its destructor from releasing the line a second time.
        owner_ = std::exchange(other.owner_, nullptr);
        who_ = other.who_;
    }
    return *this;
}

bool InstrumentClaim::Become(InstrumentOwner::Holder who)
{
    if (owner_ == nullptr || !owner_->Change(who_, who))
        return false;
    who_ = who;
    return true;
}

void InstrumentClaim::Release()
{
    if (owner_ != nullptr)
        std::exchange(owner_, nullptr)->Release(who_);
}

}  // namespace kord4

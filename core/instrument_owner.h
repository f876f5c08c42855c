// The one owner of the instrument's line. A measurement run, a service of the
// settings page (connection test, initialisation) or a self-calibration job claims
// it before it talks to the instrument and releases it when it is done; a claim is
// an object that releases itself, so no way out of a job (an error, an exception,
// a window closed) can leave the line taken, and a second job finds it taken and
// does not start. The rest of the program asks the owner, never a caption or a
// flag of its own, whether the instrument or a run is busy.
#pragma once

#include <atomic>
#include <cstdint>

namespace kord4 {

class InstrumentClaim;

class InstrumentOwner {
public:
    // Starting: a measurement run from the start button's press until its start
    // update shows it; Run: from there to its stop update.
    enum class Holder : uint8_t { None, Starting, Run, Service, Calibration };

    InstrumentOwner() = default;
    // A claim that outlives its owner would release into freed memory: the program
    // stops here rather than go on with a job that nobody joined.
    ~InstrumentOwner();
    InstrumentOwner(const InstrumentOwner&) = delete;
    InstrumentOwner& operator=(const InstrumentOwner&) = delete;

    // The line for `who`; an empty claim (false) while anyone holds it.
    InstrumentClaim Claim(Holder who);

    Holder Current() const { return holder_.load(); }
    bool Busy() const { return Current() != Holder::None; }
    // A measurement run is on: from its start update to its stop update; the start
    // button's caption "Выкл." follows it.
    bool RunOn() const { return Current() == Holder::Run; }
    // ExchangeOn, the exchange flag the status bar and the project commands follow:
    // 1 while a run or a service of the settings page uses the instrument. A
    // self-calibration job holds the line inside its modal dialog, which shows it
    // itself.
    uint8_t ExchangeOn() const
    {
        const Holder h = Current();
        return h == Holder::Starting || h == Holder::Run || h == Holder::Service ? 1 : 0;
    }

private:
    friend class InstrumentClaim;
    void Release(Holder who);
    bool Change(Holder from, Holder to);

    std::atomic<Holder> holder_{Holder::None};
};

// A job's hold on the line; released by Release() or when it goes.
class InstrumentClaim {
public:
    InstrumentClaim() = default;
    InstrumentClaim(InstrumentClaim&& other) noexcept;
    InstrumentClaim& operator=(InstrumentClaim&& other) noexcept;
    ~InstrumentClaim() { Release(); }

    explicit operator bool() const { return owner_ != nullptr; }
    void Release();
    // The same job goes on as another holder (a run from starting to on); false
    // for an empty claim.
    bool Become(InstrumentOwner::Holder who);

private:
    friend class InstrumentOwner;
    InstrumentClaim(InstrumentOwner* owner, InstrumentOwner::Holder who) : owner_(owner), who_(who) {}

    InstrumentOwner* owner_ = nullptr;
    InstrumentOwner::Holder who_ = InstrumentOwner::Holder::None;
};

}  // namespace kord4

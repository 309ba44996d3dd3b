// The clock and the dice of the table locks: the tick count that the idle
// release measures, the pauses between lock tries and the random early
// release. One per process; the system's own unless a test installs another,
// so that no test waits for real time to pass or for a number to come up.
//
// Used by the relation-level table and the local session's unlock thread;
// calls nothing but the platform's time and random services.
#pragma once

#include <atomic>
#include <cstdint>

class IVlxLockClock {
public:
    virtual ~IVlxLockClock() = default;
    // Milliseconds of a steady clock, wrapping like a 32-bit tick count.
    virtual uint32_t Tick() = 0;
    // Waits the milliseconds.
    virtual void Pause(uint32_t milliseconds) = 0;
    // A uniform number in 0..range-1 (0 when range < 1).
    virtual int32_t Random(int32_t range) = 0;
};

// A clock that moves only when told: every pause moves it on by its length
// at once, and the dice show a set number (clamped into the range asked).
class TVlxManualLockClock : public IVlxLockClock {
public:
    explicit TVlxManualLockClock(uint32_t start = 1000) : tick_(start) {}
    uint32_t Tick() override { return tick_; }
    void Pause(uint32_t milliseconds) override { tick_ += milliseconds; }
    int32_t Random(int32_t range) override
    {
        const int32_t value = dice_;
        return range < 1 ? 0 : (value < 0 ? 0 : (value >= range ? range - 1 : value));
    }

    void Advance(uint32_t milliseconds) { tick_ += milliseconds; }
    void SetTick(uint32_t tick) { tick_ = tick; }
    void SetDice(int32_t value) { dice_ = value; }

private:
    std::atomic<uint32_t> tick_;
    std::atomic<int32_t> dice_ {1};
};

namespace VlxLockClock {

// The process's clock.
IVlxLockClock& Get();
// Installs a clock (not owned); nullptr brings the system's clock back.
void Set(IVlxLockClock* clock);

} // namespace VlxLockClock

// Installs a clock for the life of a scope.
class TVlxLockClockScope {
public:
    explicit TVlxLockClockScope(IVlxLockClock& clock) { VlxLockClock::Set(&clock); }
    ~TVlxLockClockScope() { VlxLockClock::Set(nullptr); }
    TVlxLockClockScope(const TVlxLockClockScope&) = delete;
    TVlxLockClockScope& operator=(const TVlxLockClockScope&) = delete;
};

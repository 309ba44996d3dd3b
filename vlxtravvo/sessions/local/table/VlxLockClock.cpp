#include "VlxLockClock.h"

#include "SysTime.h"

#include <random>

namespace {

class SystemLockClock : public IVlxLockClock {
public:
    // Read at every lock's end: the coarse clock, whose steps are far
    // below the lock's waits and idle delay.
    uint32_t Tick() override { return GetCoarseTickCount(); }
    void Pause(uint32_t milliseconds) override { Sleep(milliseconds); }
    // Every lock end throws the dice: each thread has its own, so that no
    // lock is shared for it.
    int32_t Random(int32_t range) override
    {
        if (range < 1)
            return 0;
        thread_local std::mt19937 dice {std::random_device {}()};
        return std::uniform_int_distribution<int32_t>(0, range - 1)(dice);
    }
};

SystemLockClock systemClock;
std::atomic<IVlxLockClock*> installed {nullptr};

} // namespace

namespace VlxLockClock {

IVlxLockClock& Get()
{
    IVlxLockClock* clock = installed.load();
    return clock != nullptr ? *clock : systemClock;
}

void Set(IVlxLockClock* clock)
{
    installed.store(clock);
}

} // namespace VlxLockClock

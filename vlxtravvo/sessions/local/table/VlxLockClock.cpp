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
    // lock is shared for it, and a throw is a few multiplications (a
    // splitmix64 step, its upper half scaled to the range).
    int32_t Random(int32_t range) override
    {
        if (range < 1)
            return 0;
        thread_local uint64_t state = Seed();
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<int32_t>(((z >> 32) * static_cast<uint64_t>(range)) >> 32);
    }

private:
    static uint64_t Seed()
    {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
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

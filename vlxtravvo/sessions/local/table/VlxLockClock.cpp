#include "VlxLockClock.h"

#include "SysTime.h"

namespace {

class SystemLockClock : public IVlxLockClock {
public:
    uint32_t Tick() override { return GetTickCount(); }
    void Pause(uint32_t milliseconds) override { Sleep(milliseconds); }
    int32_t Random(int32_t range) override { return ::Random(range); }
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

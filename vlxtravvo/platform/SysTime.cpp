/*
 * Supplies millisecond ticks, pauses, thread numbers and random numbers. Ticks come from monotonic
 * clocks, so setting the wall clock does not move them. The random functions share one generator,
 * created on first use, and take its lock before touching it.
 */
#include "SysTime.h"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// Both live as long as the process: pauses between lock tries draw from
// them also while objects of static life are destroyed at its end.
std::mutex& GeneratorLock()
{
    static std::mutex& lock = *new std::mutex;
    return lock;
}

std::mt19937& Generator()
{
    static std::mt19937& generator = *new std::mt19937 {std::random_device {}()};
    return generator;
}

} // namespace

uint64_t GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t GetTickCount()
{
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still gives the right span
    // across one wrap.
    return static_cast<uint32_t>(GetTickCount64());
}

uint32_t GetCoarseTickCount()
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return static_cast<uint32_t>(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
#endif
    return GetTickCount();
}

void Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t GetCurrentThreadId()
{
    // The kernel's thread number, which differs from the pthread handle.
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

int32_t Random(int32_t range)
{
    // The distribution needs its lower bound not above the upper. Random(6) gives 0 to 5.
    if (range < 1)
        return 0;
    std::lock_guard<std::mutex> guard(GeneratorLock());
    return std::uniform_int_distribution<int32_t>(0, range - 1)(Generator());
}

double RandomFloat()
{
    std::lock_guard<std::mutex> guard(GeneratorLock());
    return std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
}

void Randomize()
{
    std::lock_guard<std::mutex> guard(GeneratorLock());
    Generator().seed(std::random_device {}());
}

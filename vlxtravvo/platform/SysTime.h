// Process services: tick counts, sleeps, thread ids, random numbers.
#pragma once

#include <cstdint>

// Milliseconds of a steady clock; wraps around like the Windows tick count.
uint32_t GetTickCount();
uint64_t GetTickCount64();
// The same clock read coarsely: in steps of a few milliseconds, for the
// many readings that need no finer step, at a fraction of the cost.
uint32_t GetCoarseTickCount();
// Sleeps the milliseconds; 0 only gives up the rest of the time slice.
void Sleep(uint32_t milliseconds);
// The kernel's id of the calling thread.
uint32_t GetCurrentThreadId();
// A uniform random integer in 0..range-1 (0 when range < 1). Safe from every
// thread; seeded from the system's entropy at start.
int32_t Random(int32_t range);
// A uniform random float in [0, 1).
double RandomFloat();
// Seeds the generator anew from the system's entropy.
void Randomize();

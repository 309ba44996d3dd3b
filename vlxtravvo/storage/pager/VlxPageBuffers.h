// The buffers of cached pages. A buffer of a size that divides a run of
// 2 MiB (4 KiB to 64 KiB, the tile of nearly every file) is a slice of such
// a run, which the system is asked to back with huge pages where it can: a
// table that grows by thousands of new pages then costs a first-touch fault
// per run instead of one per 4 KiB. A slice given back is handed out again;
// a run whose slices are all given back goes back to the system, but for
// one kept for the next new pages. Other sizes come from the heap. Safe to
// use from any thread.
#pragma once

#include <cstdint>

namespace VlxPageBuffers {

constexpr int32_t RunBytes = 2 * 1024 * 1024;

// A buffer of `size` bytes, its contents undefined; raises EOutOfMemory
// when none can be had.
uint8_t* Allocate(int32_t size);
// Gives back a buffer that Allocate handed out for that size.
void Free(uint8_t* buffer, int32_t size);
// Bytes of the runs mapped now (for tests).
int64_t MappedBytes();

} // namespace VlxPageBuffers

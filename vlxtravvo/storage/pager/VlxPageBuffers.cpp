// Page buffers in runs of 2 MiB (see VlxPageBuffers.h). Each buffer size
// that a run divides has runs of its own; a run hands out its slices in
// order first, then those given back. Under the address sanitizer the
// slices not handed out are poisoned, so that a use after the page's end
// is reported as the heap's would be.
#include "VlxPageBuffers.h"

#include "SysExceptions.h"

#include <sys/mman.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VLX_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define VLX_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define VLX_POISON(address, size) ((void)(address), (void)(size))
#define VLX_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

using VlxPageBuffers::RunBytes;

constexpr int32_t kSmallest = 4096;
constexpr int32_t kLargest = 64 * 1024;

bool FromRuns(int32_t size)
{
    return size >= kSmallest && size <= kLargest && (size & (size - 1)) == 0;
}

// A run of RunBytes, aligned to its size (the huge page's), or nullptr.
uint8_t* MapRun()
{
    const size_t span = size_t(2) * RunBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<uint8_t*>(mapped);
    const uintptr_t address = reinterpret_cast<uintptr_t>(start);
    const uintptr_t aligned = (address + RunBytes - 1) & ~uintptr_t(RunBytes - 1);
    auto* run = reinterpret_cast<uint8_t*>(aligned);
    if (run > start)
        munmap(start, size_t(run - start));
    if (uint8_t* end = run + RunBytes; end < start + span)
        munmap(end, size_t(start + span - end));
#ifdef MADV_HUGEPAGE
    // Where huge pages are off the run is backed page by page, as the heap is.
    madvise(run, size_t(RunBytes), MADV_HUGEPAGE);
#endif
    return run;
}

struct TRun {
    int32_t Fresh = 0; // slices handed out in order so far
    int32_t Used = 0;
    std::vector<uint8_t*> Returned;
};

class TRuns {
public:
    explicit TRuns(int32_t size) : size_(size), slices_(RunBytes / size) {}

    uint8_t* Take()
    {
        for (auto& [base, run] : runs_) {
            uint8_t* slice = nullptr;
            if (!run.Returned.empty()) {
                slice = run.Returned.back();
                run.Returned.pop_back();
            } else if (run.Fresh < slices_) {
                slice = base + size_t(run.Fresh++) * size_t(size_);
            }
            if (slice) {
                if (run.Used++ == 0)
                    --emptyRuns_;
                VLX_UNPOISON(slice, size_);
                return slice;
            }
        }
        uint8_t* base = MapRun();
        if (!base)
            return nullptr;
        VLX_POISON(base, RunBytes);
        TRun& run = runs_[base];
        run.Fresh = 1;
        run.Used = 1;
        VLX_UNPOISON(base, size_);
        return base;
    }

    // False when the buffer is not a slice of these runs.
    bool Give(uint8_t* slice)
    {
        auto it = runs_.upper_bound(slice);
        if (it == runs_.begin())
            return false;
        --it;
        if (slice >= it->first + RunBytes)
            return false;
        VLX_POISON(slice, size_);
        TRun& run = it->second;
        run.Returned.push_back(slice);
        if (--run.Used == 0 && ++emptyRuns_ > 1) {
            // One empty run stays for the next new pages; a second goes.
            VLX_UNPOISON(it->first, RunBytes);
            munmap(it->first, size_t(RunBytes));
            runs_.erase(it);
            --emptyRuns_;
        }
        return true;
    }

    int64_t Mapped() const { return int64_t(runs_.size()) * RunBytes; }

private:
    int32_t size_;
    int32_t slices_;
    int32_t emptyRuns_ = 0;
    std::map<uint8_t*, TRun> runs_; // by the run's first byte
};

class TPool {
public:
    uint8_t* Allocate(int32_t size)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = runs_.try_emplace(size, size).first;
        return it->second.Take();
    }

    bool Free(uint8_t* buffer, int32_t size)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = runs_.find(size);
        return it != runs_.end() && it->second.Give(buffer);
    }

    int64_t Mapped()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        int64_t bytes = 0;
        for (const auto& entry : runs_)
            bytes += entry.second.Mapped();
        return bytes;
    }

private:
    std::mutex mutex_;
    std::map<int32_t, TRuns> runs_; // by buffer size
};

TPool& Pool()
{
    // Never destroyed: pages may be freed by other objects' destructors at exit.
    static TPool* pool = new TPool;
    return *pool;
}

} // namespace

namespace VlxPageBuffers {

uint8_t* Allocate(int32_t size)
{
    if (size < 0)
        throw EOutOfMemory("Out of memory");
    uint8_t* buffer = FromRuns(size) ? Pool().Allocate(size) : nullptr;
    if (!buffer)
        buffer = static_cast<uint8_t*>(std::malloc(size_t(size > 0 ? size : 1)));
    if (!buffer)
        throw EOutOfMemory("Out of memory");
    return buffer;
}

void Free(uint8_t* buffer, int32_t size)
{
    if (!buffer)
        return;
    if (!FromRuns(size) || !Pool().Free(buffer, size))
        std::free(buffer);
}

int64_t MappedBytes()
{
    return Pool().Mapped();
}

} // namespace VlxPageBuffers

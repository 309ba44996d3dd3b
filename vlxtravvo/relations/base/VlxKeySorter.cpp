/*
 * Sorts keys of one fixed size for building an index, in memory while they fit one run and through
 * a temporary file beyond that. Keys gather as plain bytes with a small item for each (prefix and
 * position), so that sorting moves items and leaves the bytes in place. A full run is sorted,
 * appended to the file and dropped from memory. Finish sorts what remains, and Next then walks the
 * items or, once a run was spilled, merges the file's runs with the one in memory through a heap.
 * The order is held by reference and must give the same prefixes from the first Add to the last
 * Next.
 */
#include "VlxKeySorter.h"

#include "SysExceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Bytes read from a run of the file at a time.
constexpr size_t kReadBytes = 64 * 1024;
// Keys read ahead of the one handed out.
constexpr size_t kPrefetch = 16;
} // namespace

// The key size is a divisor below, so it is at least 1, and a run has room for at least one key.
TVlxKeySorter::TVlxKeySorter(const TVlxSortOrder& order, int32_t keySize, size_t runBytes)
    : order_(order), keySize_(std::max(keySize, 1)), runBytes_(std::max(runBytes, size_t(keySize_)))
{
}

TVlxKeySorter::~TVlxKeySorter()
{
    // A file made by tmpfile is removed when it is closed, so nothing is left behind.
    if (file_ != nullptr)
        std::fclose(file_);
}

const uint8_t* TVlxKeySorter::MemoryKey(size_t position) const
{
    // A position counts in sorted order; the item's Index leads back to where the key was copied.
    return keys_.data() + size_t(items_[position].Index) * size_t(keySize_);
}

void TVlxKeySorter::Add(const uint8_t* key)
{
    keys_.insert(keys_.end(), key, key + keySize_);
    items_.push_back({order_.Prefix(key), static_cast<uint32_t>(items_.size())});
    ++count_;
    // The limit is checked after the copy, so a run may pass it by less than one key: with 24-byte
    // keys and a limit of 100, the fifth key (120 bytes) spills the run.
    if (keys_.size() >= runBytes_)
        SpillRun();
}

void TVlxKeySorter::Adopt(std::vector<uint8_t>&& keys)
{
    // The keys replaced here were counted when they came in, so they leave the count first.
    count_ -= static_cast<int64_t>(items_.size());
    keys_ = std::move(keys);
    // Bytes that make no whole key are cut off: 50 bytes of 24-byte keys become 48, two keys.
    keys_.resize(keys_.size() / size_t(keySize_) * size_t(keySize_));
    const size_t count = keys_.size() / size_t(keySize_);
    items_.clear();
    items_.reserve(count);
    for (size_t i = 0; i < count; ++i)
        items_.push_back({order_.Prefix(keys_.data() + i * size_t(keySize_)), static_cast<uint32_t>(i)});
    count_ += static_cast<int64_t>(count);
}

bool TVlxKeySorter::Spill(std::vector<uint8_t>& keys)
{
    // Adopt would replace keys already in memory, hence the refusal. The file is made here, before
    // the keys are taken, so that SpillRun cannot take its way out without a file.
    if (!items_.empty() || (file_ == nullptr && (file_ = std::tmpfile()) == nullptr))
        return false;
    Adopt(std::move(keys));
    try {
        SpillRun();
    } catch (const Exception&) {
        // Nothing of the run counts: the keys go back as they came.
        count_ -= static_cast<int64_t>(items_.size());
        items_.clear();
        // Sorting moved only the items, so the bytes still have the order in which the caller gave
        // them.
        keys.swap(keys_);
        return false;
    }
    keys.swap(keys_);
    return true;
}

void TVlxKeySorter::Reserve(int64_t count)
{
    // One key more than the limit holds, because the key that reaches the limit is copied in
    // before the run is spilled.
    const auto keys = static_cast<size_t>(
        std::clamp<int64_t>(count, 0, static_cast<int64_t>(runBytes_ / size_t(keySize_)) + 1));
    keys_.reserve(keys * size_t(keySize_));
    items_.reserve(keys);
}

void TVlxKeySorter::SortRun()
{
    // The prefixes by a radix sort, a byte at a time from the lowest (bytes
    // that are the same in every prefix are skipped); it keeps the order of
    // equal prefixes, whose keys are then sorted by the order itself.
    const size_t count = items_.size();
    // Keys that came in order (a build from sorted input) need no sort.
    const bool ordered = std::is_sorted(items_.begin(), items_.end(),
                                        [](const Item& a, const Item& b) { return a.Prefix < b.Prefix; });
    if (!ordered && count > 256) {
        // One pass counts the values of all eight bytes. Moving items between passes does not
        // change how often a value occurs, so the counts stay right for the later bytes.
        std::vector<size_t> counts(8 * 256, 0);
        for (const Item& item : items_)
            for (int32_t digit = 0; digit < 8; ++digit)
                ++counts[size_t(digit) * 256 + ((item.Prefix >> (8 * digit)) & 0xFF)];
        std::vector<Item> other(count);
        for (int32_t digit = 0; digit < 8; ++digit) {
            size_t* histogram = &counts[size_t(digit) * 256];
            if (histogram[(items_[0].Prefix >> (8 * digit)) & 0xFF] == count)
                continue;
            size_t start = 0;
            // Turns counts into first positions: counts of 3, 0, 2 become 0, 3, 3. The copy below
            // then raises each position as it places an item.
            for (size_t value = 0; value < 256; ++value) {
                const size_t n = histogram[value];
                histogram[value] = start;
                start += n;
            }
            for (const Item& item : items_)
                other[histogram[(item.Prefix >> (8 * digit)) & 0xFF]++] = item;
            items_.swap(other);
        }
    } else if (!ordered) {
        std::sort(items_.begin(), items_.end(),
                  [](const Item& a, const Item& b) { return a.Prefix < b.Prefix; });
    }
    const uint8_t* keys = keys_.data();
    const size_t size = size_t(keySize_);
    for (size_t first = 0; first < count;) {
        size_t last = first + 1;
        while (last < count && items_[last].Prefix == items_[first].Prefix)
            ++last;
        if (last - first > 1)
            std::sort(items_.begin() + static_cast<std::ptrdiff_t>(first),
                      items_.begin() + static_cast<std::ptrdiff_t>(last), [&](const Item& a, const Item& b) {
                          return order_.Before(keys + a.Index * size, keys + b.Index * size);
                      });
        first = last;
    }
}

void TVlxKeySorter::SpillRun()
{
    if (file_ == nullptr && (file_ = std::tmpfile()) == nullptr) {
        // No file to spill to: the keys stay in memory.
        runBytes_ = std::numeric_limits<size_t>::max();
        return;
    }
    SortRun();
    Run run;
    // Runs lie end to end: after a first run of 1000 keys of 24 bytes the second starts at byte
    // 24000. A run that failed to be written is not in runs_, so the next one is written over it.
    run.Start = runs_.empty() ? 0 : runs_.back().Start + runs_.back().Count * keySize_;
    run.Count = static_cast<int64_t>(items_.size());
    if (fseeko(file_, run.Start, SEEK_SET) != 0)
        throw Exception("Cannot write the temporary sort file");
    for (size_t i = 0; i < items_.size(); ++i)
        if (std::fwrite(MemoryKey(i), size_t(keySize_), 1, file_) != 1)
            throw Exception("Cannot write the temporary sort file");
    // Flushing brings out errors of buffered writes while the keys are still in memory, before the
    // run is counted as written.
    if (std::fflush(file_) != 0)
        throw Exception("Cannot write the temporary sort file");
    runs_.push_back(std::move(run));
    keys_.clear();
    items_.clear();
}

void TVlxKeySorter::Finish()
{
    SortRun();
    Rewind();
}

// Both runs must have a current key; the heap holds only runs that do.
bool TVlxKeySorter::Before(size_t runA, size_t runB) const
{
    const Run& a = runA == runs_.size() ? memory_ : runs_[runA];
    const Run& b = runB == runs_.size() ? memory_ : runs_[runB];
    if (a.Prefix != b.Prefix)
        return a.Prefix < b.Prefix;
    return order_.Before(a.Key, b.Key);
}

void TVlxKeySorter::Advance(size_t index)
{
    if (index == runs_.size()) {
        if (memory_.Read < static_cast<int64_t>(items_.size())) {
            memory_.Key = MemoryKey(size_t(memory_.Read));
            memory_.Prefix = items_[size_t(memory_.Read)].Prefix;
            ++memory_.Read;
        } else {
            memory_.Key = nullptr;
        }
        return;
    }
    Run& run = runs_[index];
    if (run.BufferAt >= run.BufferKeys) {
        if (run.Read >= run.Count) {
            run.Key = nullptr;
            return;
        }
        // A key larger than the read size is still read whole, one at a time; 24-byte keys come
        // 2730 at a time.
        const size_t room = std::max<size_t>(kReadBytes / size_t(keySize_), 1);
        const size_t keys = static_cast<size_t>(std::min<int64_t>(run.Count - run.Read, int64_t(room)));
        run.Buffer.resize(keys * size_t(keySize_));
        if (fseeko(file_, run.Start + run.Read * keySize_, SEEK_SET) != 0
            || std::fread(run.Buffer.data(), run.Buffer.size(), 1, file_) != 1)
            throw Exception("Cannot read the temporary sort file");
        run.Read += static_cast<int64_t>(keys);
        run.BufferKeys = keys;
        run.BufferAt = 0;
    }
    run.Key = run.Buffer.data() + run.BufferAt * size_t(keySize_);
    ++run.BufferAt;
    // The file holds only the keys, so the prefix is worked out again for the merge.
    run.Prefix = order_.Prefix(run.Key);
}

void TVlxKeySorter::Rewind()
{
    readAt_ = 0;
    if (runs_.empty())
        return;
    heap_.clear();
    memory_ = Run {};
    for (size_t index = 0; index <= runs_.size(); ++index) {
        if (index < runs_.size()) {
            Run& run = runs_[index];
            run.Read = 0;
            run.BufferAt = run.BufferKeys = 0;
        }
        Advance(index);
        const Run& run = index == runs_.size() ? memory_ : runs_[index];
        if (run.Key != nullptr)
            heap_.push_back(index);
    }
    // The standard heap keeps its greatest element on top; the swapped arguments put the run with
    // the smallest key there.
    std::make_heap(heap_.begin(), heap_.end(), [this](size_t a, size_t b) { return Before(b, a); });
}

const uint8_t* TVlxKeySorter::Next()
{
    if (runs_.empty()) {
        if (readAt_ >= items_.size())
            return nullptr;
        // The keys lie in the order they came: ask for the coming ones early.
        if (readAt_ + kPrefetch < items_.size())
            __builtin_prefetch(MemoryKey(readAt_ + kPrefetch));
        return MemoryKey(readAt_++);
    }
    if (heap_.empty())
        return nullptr;
    const auto after = [this](size_t a, size_t b) { return Before(b, a); };
    std::pop_heap(heap_.begin(), heap_.end(), after);
    const size_t index = heap_.back();
    Run& run = index == runs_.size() ? memory_ : runs_[index];
    // Copied before the run moves on, since Advance may refill the buffer that run.Key points
    // into.
    current_.assign(run.Key, run.Key + keySize_);
    Advance(index);
    // pop_heap left the run's index at the back of heap_: it is pushed in again under its new key,
    // or dropped when the run has ended.
    if (run.Key != nullptr)
        std::push_heap(heap_.begin(), heap_.end(), after);
    else
        heap_.pop_back();
    return current_.data();
}

// Keys in order for building an index: keys of one size collected in runs
// of a bounded number of bytes, each run sorted by the keys' prefixes and,
// where those tie, by the key order itself; every run but the last written
// to a temporary file when it is full, and the runs merged as the keys are
// read back. A build that fits one run never touches a file.
//
// Failures of the temporary file raise Exception.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// What the sorter needs of an order: a prefix of each key, ordered like the
// keys wherever two prefixes differ, and the order itself for the ties.
class TVlxSortOrder {
public:
    virtual ~TVlxSortOrder() = default;
    virtual uint64_t Prefix(const uint8_t* key) const = 0;
    virtual bool Before(const uint8_t* keyA, const uint8_t* keyB) const = 0;
};

class TVlxKeySorter {
public:
    static constexpr size_t kRunBytes = size_t(64) << 20;

    TVlxKeySorter(const TVlxSortOrder& order, int32_t keySize, size_t runBytes = kRunBytes);
    ~TVlxKeySorter();
    TVlxKeySorter(const TVlxKeySorter&) = delete;
    TVlxKeySorter& operator=(const TVlxKeySorter&) = delete;

    // Makes room for the keys about to come (as far as one run holds them).
    void Reserve(int64_t count);
    // Copies a key in; not after Finish.
    void Add(const uint8_t* key);
    // Takes whole keys over (count times the key size, one after another)
    // as the run in memory, in place of any added so far; not after Finish.
    void Adopt(std::vector<uint8_t>&& keys);
    // Sorts whole keys (count times the key size) and writes them to the
    // temporary file as a run of their own, while no run is in memory;
    // `keys` comes back emptied with its room kept, for the keys that come
    // next. False, with `keys` as they were, when the file cannot be made
    // or written.
    bool Spill(std::vector<uint8_t>& keys);
    // Sorts the last run and starts reading from the first key.
    void Finish();
    // Starts reading from the first key again.
    void Rewind();
    int64_t Count() const { return count_; }
    int32_t RunCount() const { return static_cast<int32_t>(runs_.size()) + (items_.empty() ? 0 : 1); }
    // The next key in order (valid until the next call), nullptr after the
    // last.
    const uint8_t* Next();

private:
    struct Item {
        uint64_t Prefix;
        uint32_t Index; // of the key in the run's bytes
    };
    // A run in the temporary file and what of it has been read.
    struct Run {
        int64_t Start = 0; // byte position in the file
        int64_t Count = 0;
        int64_t Read = 0;
        std::vector<uint8_t> Buffer;
        size_t BufferAt = 0;
        size_t BufferKeys = 0;
        uint64_t Prefix = 0;
        const uint8_t* Key = nullptr; // the run's current key, nullptr at its end
    };

    void SortRun();
    void SpillRun();
    // Moves a run (index runs_.size() for the run in memory) to its next key.
    void Advance(size_t run);
    const uint8_t* MemoryKey(size_t position) const;
    bool Before(size_t runA, size_t runB) const;

    const TVlxSortOrder& order_;
    int32_t keySize_;
    size_t runBytes_;
    int64_t count_ = 0;
    std::vector<uint8_t> keys_;
    std::vector<Item> items_;
    size_t readAt_ = 0; // in items_
    std::FILE* file_ = nullptr;
    std::vector<Run> runs_;
    // Merging: the runs with a current key, as a heap by their keys; the
    // run in memory counts as run runs_.size().
    std::vector<size_t> heap_;
    Run memory_;
    std::vector<uint8_t> current_; // the key Next handed out last
};

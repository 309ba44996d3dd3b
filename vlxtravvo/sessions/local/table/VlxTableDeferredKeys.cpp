// Keys held back while a session appends many records under one write lock:
// the keys of the indexes that allow equal keys wait in memory and go into
// their trees sorted (an empty tree is filled bottom-up), so that each
// insert no longer searches a large tree in the records' random key order.
//
// The waiting keys always go in when the files are flushed, inside the
// flush's write group, so that the flush carries records and keys together;
// while the page cache is past its limit, the index pages they change are
// written into the group as they go in, rather than piling up in memory
// (the group writes what it holds through its journal, whole or not at
// all). They also go in before any other use of
// their index (the index file calls back), and when the mode or the write
// lock ends. A record that does not get in takes its key back. Unique
// indexes still take each key with its record, so a record that would
// repeat a unique key is refused at once.
//
// The keys in memory stay within DeferredKeyBudget: past an index's share
// of it, its keys are sorted and written to a temporary file as a run, and
// the runs are merged with the keys still in memory as they go in. The
// keys count in the table's flush budget wherever they wait, so a long
// append puts them in as often as before.
#include "VlxTable.h"

#include "VlxIndexFile.h"
#include "VlxKeyOrder.h"
#include "VlxKeySorter.h"
#include "VlxPageMan.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace {
// Waiting keys put in one by one rather than sorted.
constexpr int32_t kFewKeys = 8;
// What sorting takes per key beside the key: its prefix and place, twice.
constexpr int64_t kSortBytesPerKey = 32;
// Keys put in between two looks at the page cache's size: each may change
// a page of its own, which the cache holds beyond its limit until the look.
constexpr int32_t kKeysBetweenCacheLooks = 16;
} // namespace

bool TVlxTable::BeginDeferredKeys()
{
    TVlxTableSection section(*this);
    if (keysDeferred_)
        return true;
    if (writeCount_ == 0 || replaying_ || InTransaction() || (GetOpenMode() & kModeWriteThrough) != 0)
        return false;
    deferredKeys_.clear();
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        if (!EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = GetIndex(slot);
        // New-form trees only: their node count cannot run out before the
        // record numbers do, so keys put in later fail only with the file.
        if (!index->IsUnique() && index->GetLevel() >= 4 && !index->ReadOnly)
            deferredKeys_.push_back({index, {}, nullptr, nullptr});
    }
    keysDeferred_ = !deferredKeys_.empty();
    return keysDeferred_;
}

int32_t TVlxTable::EndDeferredKeys()
{
    TVlxTableSection section(*this);
    const int32_t result = InsertDeferredKeys();
    keysDeferred_ = false;
    deferredKeys_.clear();
    return result;
}

TVlxTable::TDeferredKeys* TVlxTable::DeferredKeysOf(const TVlxIndexFile& index)
{
    for (TDeferredKeys& waiting : deferredKeys_)
        if (waiting.Index == &index)
            return &waiting;
    return nullptr;
}

bool TVlxTable::DeferKey(TVlxIndexFile& index, const uint8_t* key)
{
    if (!keysDeferred_)
        return false;
    TDeferredKeys* waiting = DeferredKeysOf(index);
    if (waiting == nullptr)
        return false;
    if (waiting->Keys.empty() && !waiting->Spilled)
        index.SetPendingFunc(InsertPendingKeys, this);
    // The keys in memory belong to records that are in: the one of the
    // record being added stays in memory until it is, so it can be taken back.
    SpillDeferredKeys(*waiting);
    waiting->Keys.insert(waiting->Keys.end(), key, key + index.KeyBufferSize());
    return true;
}

bool TVlxTable::TakeBackDeferredKey(const TVlxIndexFile& index, int32_t recordNo)
{
    TDeferredKeys* waiting = keysDeferred_ ? DeferredKeysOf(index) : nullptr;
    const auto size = static_cast<size_t>(index.KeyBufferSize());
    if (waiting == nullptr || waiting->Keys.size() < size)
        return false;
    // The key of the record that did not get in came last.
    if (kxLE::GetI32(waiting->Keys.data() + waiting->Keys.size() - size) != recordNo)
        return false;
    waiting->Keys.resize(waiting->Keys.size() - size);
    if (waiting->Keys.empty() && !waiting->Spilled)
        waiting->Index->SetPendingFunc(nullptr, nullptr);
    return true;
}

void TVlxTable::SpillDeferredKeys(TDeferredKeys& waiting)
{
    const int64_t size = waiting.Index->KeyBufferSize();
    const auto count = static_cast<int64_t>(waiting.Keys.size()) / size;
    const int64_t share = DeferredKeyBudget / static_cast<int64_t>(deferredKeys_.size());
    if (count == 0 || count * (size + kSortBytesPerKey) + size + kSortBytesPerKey <= share)
        return;
    try {
        if (!waiting.Spilled) {
            waiting.Order = std::make_unique<TVlxKeyOrder>(*this, waiting.Index->KeyDescription().data());
            waiting.Spilled = std::make_unique<TVlxKeySorter>(*waiting.Order, static_cast<int32_t>(size),
                                                              std::numeric_limits<size_t>::max());
        }
        waiting.Spilled->Spill(waiting.Keys);
    } catch (const std::exception&) {
        // The keys wait in memory as they are; the next key tries again.
    }
}

int32_t TVlxTable::InsertDeferredKeys(bool inFlush)
{
    int32_t result = 0;
    for (TDeferredKeys& waiting : deferredKeys_) {
        const int32_t inserted = InsertDeferredKeys(waiting, inFlush);
        if (result == 0)
            result = inserted;
    }
    return result;
}

int32_t TVlxTable::InsertDeferredKeys(TDeferredKeys& waiting, bool inFlush)
{
    if (waiting.Keys.empty() && !waiting.Spilled)
        return 0;
    TVlxIndexFile& index = *waiting.Index;
    index.SetPendingFunc(nullptr, nullptr);
    const int32_t size = index.KeyBufferSize();
    const auto count = static_cast<int32_t>(waiting.Keys.size() / static_cast<size_t>(size));
    // Gone from the waiting keys whatever happens below.
    const std::unique_ptr<TVlxKeyOrder> spilledOrder = std::move(waiting.Order);
    const std::unique_ptr<TVlxKeySorter> spilled = std::move(waiting.Spilled);
    // Every so many keys, the index's changed pages into the flush's group
    // while the cache is past its limit (its clean pages then go as usual).
    // A write that fails there fails the flush as a whole, once the keys
    // are in and the index has given its lock back: the flush's group is
    // dropped and what it holds forgotten with the records.
    TVlxPageManager& pages = VlxPageMan::GetPageManager();
    int32_t sinceLook = 0;
    std::exception_ptr writeFailure;
    auto next = [&](TVlxKeySorter& keys) {
        if (inFlush && !writeFailure && ++sinceLook == kKeysBetweenCacheLooks) {
            sinceLook = 0;
            if (pages.CacheSize() > pages.CacheLimit()) {
                try {
                    index.Tree().Storage().Flush();
                } catch (...) {
                    writeFailure = std::current_exception();
                }
            }
        }
        return keys.Next();
    };
    int32_t result = 0;
    try {
        if (spilled) {
            // The runs in the file merged with the keys still in memory.
            spilled->Adopt(std::move(waiting.Keys));
            spilled->Finish();
            result = index.AddSortedKeys(static_cast<int32_t>(spilled->Count()),
                                         [&]() { return next(*spilled); });
        } else if (count <= kFewKeys) {
            // Called for again and again (a lookup between records): the
            // sort would cost more than it saves.
            for (int32_t i = 0; i < count && result == 0; ++i)
                result = index.AddKey(waiting.Keys.data() + static_cast<size_t>(i) * static_cast<size_t>(size));
        } else {
            // One run in memory.
            TVlxKeyOrder order(*this, index.KeyDescription().data());
            order.SkipSharedTextUnits(order.SharedTextUnits(waiting.Keys.data(), static_cast<size_t>(count),
                                                            static_cast<size_t>(size)));
            TVlxKeySorter keys(order, size, std::numeric_limits<size_t>::max());
            keys.Adopt(std::move(waiting.Keys));
            keys.Finish();
            result = index.AddSortedKeys(count, [&]() { return next(keys); });
        }
    } catch (const std::exception&) {
        result = -4;
    }
    waiting.Keys.clear();
    if (writeFailure)
        std::rethrow_exception(writeFailure);
    return result == 0 ? 0 : LoseDeferredKeys(index);
}

int32_t TVlxTable::LoseDeferredKeys(const TVlxIndexFile& index)
{
    // Records of the cache now lack keys: they must not reach the files.
    deferredKeysLost_ = true;
    return Fail(4, index.IndexName);
}

int32_t TVlxTable::InsertPendingKeys(void* table, TVlxIndexFile& index)
{
    auto* self = static_cast<TVlxTable*>(table);
    TDeferredKeys* waiting = self->DeferredKeysOf(index);
    return waiting != nullptr ? self->InsertDeferredKeys(*waiting) : 0;
}

int64_t TVlxTable::DeferredKeyBytes() const
{
    int64_t bytes = 0;
    for (const TDeferredKeys& waiting : deferredKeys_)
        bytes += static_cast<int64_t>(waiting.Keys.size())
            + (waiting.Spilled ? waiting.Spilled->Count() * waiting.Index->KeyBufferSize() : 0);
    return bytes;
}

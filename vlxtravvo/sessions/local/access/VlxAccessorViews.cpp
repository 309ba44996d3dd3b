// The accessor's views: the access path (physical order, marked records or
// an index), the key range, keys found in an index, the index and range a
// condition is read best by, and the state saved on the session's stack or
// taken from another accessor.
#include "VlxAccessor.h"

#include "VlxBookmarkList.h"
#include "VlxCoder.h"
#include "VlxDbContext.h"
#include "VlxIndexFile.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxStack.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>

using namespace VlxAccessor;

namespace {

bool IsSet(const std::vector<uint8_t>& bound)
{
    return bound.size() >= 4 && kxLE::GetI32(bound.data()) > 0;
}

} // namespace

// ---------------------------------------------------------------- access paths

void TVlxAccessor::SetAccessPath(uint8_t mode, int32_t slot)
{
    // The bounds were built for the old path and its key layout, so they are dropped before the
    // path changes. Callers set a range after choosing the path, not before.
    ClearRange();
    const bool indexOpen = slot >= 0 && slot < kMarkedSlot && relation_->GetIndex(slot) != nullptr
        && relation_->EnsureIndexOpen(slot);
    // The marked slot selects the marks whatever the mode says. The path is stored before First is
    // called below, because the moves choose their steps by it.
    if (slot == kMarkedSlot || mode == apMarked) {
        accessPath_ = apMarked;
        indexNo_ = kNoIndex;
        AllocateKeyBuffers();
        const int32_t rank = recordNo_ > 0 ? marks_->RankOf(recordNo_) : -1;
        // A marked current record stays current. Otherwise the accessor goes to the first mark
        // that passes the filter, or becomes unpositioned if there is none.
        if (rank >= 0) {
            position_ = rank + 1;
        } else if (First() < 0) {
            SetUnpositioned();
        }
    } else if (slot != kNoIndex && mode != apPhysical && indexOpen) {
        accessPath_ = apIndex;
        indexNo_ = static_cast<uint8_t>(slot);
        AllocateKeyBuffers();
        position_ = -1;
        // The key is built only after the buffers have been sized for the new index; without it
        // the next index step would start from a key that does not belong to the record.
        if (recordNo_ >= 0)
            BuildCurrentKey();
    } else {
        // A slot without an index reads in physical order too.
        accessPath_ = apPhysical;
        indexNo_ = kNoIndex;
        AllocateKeyBuffers();
        position_ = recordNo_ > 0 ? recordNo_ : -1;
    }
}

// ---------------------------------------------------------------- ranges

void TVlxAccessor::SetRange(const uint8_t* lower, const uint8_t* upper)
{
    // A given bound must be readable for the whole key buffer size, not just for the length of its
    // text. A null bound leaves zeros, which means an open side.
    const size_t size = static_cast<size_t>(GetKeyBufferSize());
    lowerKey_.assign(size, 0);
    upperKey_.assign(size, 0);
    if (lower != nullptr)
        std::memcpy(lowerKey_.data(), lower, size);
    if (upper != nullptr)
        std::memcpy(upperKey_.data(), upper, size);
}

void TVlxAccessor::SetRange(int32_t, const uint8_t* lower, const uint8_t* upper)
{
    // The slot is not used; the bounds apply to the current access path.
    SetRange(lower, upper);
}

void TVlxAccessor::GetRange(uint8_t* lower, uint8_t* upper)
{
    // The caller's buffers must have room for a full bound, as no length is passed.
    if (lower != nullptr)
        std::memcpy(lower, lowerKey_.data(), lowerKey_.size());
    if (upper != nullptr)
        std::memcpy(upper, upperKey_.data(), upperKey_.size());
}

bool TVlxAccessor::HasRange()
{
    return IsSet(lowerKey_) || IsSet(upperKey_);
}

void TVlxAccessor::ClearRange()
{
    // The vectors keep their size; a zero record number is what makes a bound unset.
    std::fill(lowerKey_.begin(), lowerKey_.end(), uint8_t(0));
    std::fill(upperKey_.begin(), upperKey_.end(), uint8_t(0));
}

int32_t TVlxAccessor::SetRangeText(int32_t slot, const std::u16string& lower, char16_t separator,
                                   const std::u16string& upper)
{
    const int32_t kind = InIndexOrder() ? 2 : 0;
    size_t size = static_cast<size_t>(GetKeyBufferSize());
    if (kind == 2)
        if (TVlxIndexFile* index = relation_->GetIndex(slot))
            size = std::max(size, static_cast<size_t>(index->KeyBufferSize()));
    std::vector<uint8_t> low(size, 0);
    std::vector<uint8_t> high(size, 0);
    // Both bounds are built in local buffers, and SetRange runs only when both have succeeded. If
    // the upper text cannot be made into a key, the old range is still in force.
    if (!lower.empty()) {
        const int32_t result = relation_->MakeSearchKey(kind, slot, false, separator, low.data(), lower);
        if (result < 0)
            return result;
    }
    if (!upper.empty()) {
        const int32_t result = relation_->MakeSearchKey(kind, slot, true, separator, high.data(), upper);
        if (result < 0)
            return result;
    }
    SetRange(lower.empty() ? nullptr : low.data(), upper.empty() ? nullptr : high.data());
    return 0;
}

// ---------------------------------------------------------------- finding keys

int32_t TVlxAccessor::FindKey(int32_t slot, const uint8_t* key, bool& exact)
{
    // Answers the number of the record found, 0 if there is none and a negative code on an error.
    // On entry exact asks for equal key fields; if it was false, it tells on return whether the
    // hit was equal all the same.
    TVlxIndexFile* index = relation_->GetIndex(slot);
    if (index == nullptr || !relation_->EnsureIndexOpen(slot))
        return 0;
    const int16_t granted = relation_->BeginRead();
    if (granted < 0)
        return granted;
    const int32_t savedRecordNo = recordNo_;
    const int32_t savedPosition = position_;
    const std::vector<uint8_t> savedKey = currentKey_;
    const uint8_t* description = index->KeyDescription().data();
    const size_t size = static_cast<size_t>(index->KeyBufferSize());
    // The walk uses its own buffers, because SetRecordNo rebuilds currentKey_ for each candidate.
    // The caller's key must be readable for the index's full key buffer size.
    std::vector<uint8_t> search(key, key + size);
    std::vector<uint8_t> found = search;
    int32_t answer = 0;
    int32_t result = index->FindNearest(found.data());
    while (result == 0) {
        // Keys come in order, so the first one with other fields ends an exact search.
        if (exact && !relation_->SameKeyFields(found.data(), search.data(), description))
            break;
        // A candidate counts only if it belongs to the current view. If records 7 and 12 share the
        // key and 7 lies outside the range, the loop goes on and the answer is 12.
        if (SetRecordNo(kxLE::GetI32(found.data())) == 0 && IsCurrentValid()) {
            answer = recordNo_;
            if (!exact)
                exact = relation_->SameKeyFields(found.data(), search.data(), description);
            break;
        }
        result = index->FindNext(found.data());
    }
    if (result < 0)
        answer = result;
    // The candidates have moved the accessor, so a search without a hit puts back the old place.
    // The image may belong to a candidate by then and is marked for reading again.
    if (answer <= 0) {
        recordNo_ = savedRecordNo;
        position_ = savedPosition;
        currentKey_ = savedKey;
        loaded_ = false;
    }
    relation_->EndRead();
    return answer;
}

// ---------------------------------------------------------------- range optimisation

void TVlxAccessor::OptimizeRange(const std::u16string& condition)
{
    TVlxServices* services = GetServices();
    // An existing range is kept, and marked order has no index to choose. A condition that does
    // not compile also leaves the view as it is.
    if (services == nullptr || services->Coder() == nullptr || accessPath_ == apMarked || HasRange())
        return;
    std::string code;
    TVlxTableSet tables {};
    if (services->Coder()->CompileInSession(0, static_cast<int16_t>(GetRelationNo()), condition, tables, code)
        < 0)
        return;
    OptimizeRangeCode(code);
}

void TVlxAccessor::ChooseIndexForCondition(std::string& code)
{
    OptimizeRangeCode(code);
}

int32_t TVlxAccessor::OptimizeRangeCode(std::string& code)
{
    TVlxServices* services = GetServices();
    TVlxSolver* solver = services != nullptr ? services->Solver() : nullptr;
    IVlxSessionHost* host = services != nullptr ? services->Host() : nullptr;
    if (solver == nullptr || host == nullptr || accessPath_ == apMarked || HasRange())
        return 0;
    const uint8_t savedPath = accessPath_;
    const uint8_t savedSlot = indexNo_;
    int32_t first = relation_->GetFirstIndexSlot();
    // An accessor that already reads by an index other than slot 0 keeps it, and only that index
    // is rated. Otherwise the open indexes of the relation compete.
    int32_t last = relation_->GetLastIndexSlot();
    if (accessPath_ == apIndex && indexNo_ != 0)
        first = last = indexNo_;
    const int32_t relationNo = GetRelationNo();
    TVlxDbContext& context = host->GetDefaultContext();
    const int16_t savedCurrent = context.GetCurrentRelation();
    context.SetCurrentRelation(static_cast<int16_t>(relationNo));
    // The solver narrows the range of the accessor bound for the relation:
    // this one, for the time of the rating.
    IVlxAccessor* bound = context.GetAccessor(relationNo);
    if (bound != this)
        context.Bind(relationNo, this);

    // Rating has side effects: it switches the accessor to the slot, which clears the range, and
    // the trial run of the condition then lets the solver set the bounds. A slot that gets no
    // range rates 0 and cannot win.
    auto rate = [&](int32_t slot) {
        SetAccessPath(apIndex, slot);
        solver->SetRangeOptimization(1);
        solver->ResetRangeRating();
        solver->TestCondition(relationNo, code, emTrial);
        return HasRange() ? static_cast<int32_t>(solver->GetRangeRating()) : 0;
    };
    int32_t best = -1;
    int32_t bestRating = 0;
    for (int32_t slot = std::max(first, 0); slot <= last && slot < kMarkedSlot; ++slot) {
        if (relation_->GetIndex(slot) == nullptr || !relation_->EnsureIndexOpen(slot))
            continue;
        const int32_t rating = rate(slot);
        // Only a better rating replaces: among equals the lowest slot wins.
        if (rating > bestRating) {
            bestRating = rating;
            best = slot;
        }
    }
    // The loop leaves the accessor on the last slot rated. With ratings 3, 7 and 7 for slots 0, 1
    // and 2 the best is 1, so it is rated once more to set its path and range again. If no slot
    // rated above 0, the old path returns.
    if (best < 0)
        SetAccessPath(savedPath, savedSlot);
    else
        rate(best);
    // The solver, the binding and the current relation belong to the session and not to this
    // accessor, so each is put back as it was found.
    solver->SetRangeOptimization(0);
    if (bound == nullptr)
        context.Unbind(relationNo);
    else if (bound != this)
        context.Bind(relationNo, bound);
    context.SetCurrentRelation(savedCurrent);
    return best;
}

// ---------------------------------------------------------------- saved states

void TVlxAccessor::PushState()
{
    // PopState takes these items off in the reverse order and with the same sizes, so a change
    // here needs the same change there. The keys go in first because they can be restored only
    // after the index is known.
    TVlxStack& stack = GetServices()->Stack();
    stack.Push(upperKey_.data(), static_cast<uint32_t>(upperKey_.size()));
    stack.Push(lowerKey_.data(), static_cast<uint32_t>(lowerKey_.size()));
    stack.Push(currentKey_.data(), static_cast<uint32_t>(currentKey_.size()));
    stack.Push(&indexNo_, 1);
    stack.Push(&accessPath_, 1);
    const uint8_t loaded = loaded_ ? 1 : 0;
    stack.Push(&loaded, 1);
    stack.Push(&position_, sizeof(position_));
    stack.Push(&recordNo_, sizeof(recordNo_));
}

void TVlxAccessor::PopState()
{
    TVlxStack& stack = GetServices()->Stack();
    if (stack.IsEmpty())
        return;
    stack.Pop(&recordNo_, sizeof(recordNo_));
    stack.Pop(&position_, sizeof(position_));
    uint8_t loaded = 0;
    // Taken off only to keep the stack in step. The record image is not saved, so the flag ends up
    // false and the record is read again.
    stack.Pop(&loaded, 1);
    stack.Pop(&accessPath_, 1);
    stack.Pop(&indexNo_, 1);
    // An index dropped meanwhile leaves physical order.
    if (accessPath_ == apIndex && (indexNo_ == kNoIndex || relation_->GetIndex(indexNo_) == nullptr)) {
        accessPath_ = apPhysical;
        indexNo_ = kNoIndex;
    }
    // The sizes of the next three pops come from these vectors, so the buffers must first be
    // fitted to the restored path.
    AllocateKeyBuffers();
    stack.Pop(currentKey_.data(), static_cast<uint32_t>(currentKey_.size()));
    stack.Pop(lowerKey_.data(), static_cast<uint32_t>(lowerKey_.size()));
    stack.Pop(upperKey_.data(), static_cast<uint32_t>(upperKey_.size()));
    // The relation may have lost records since the state was saved.
    if (recordNo_ > relation_->GetRecordCount())
        SetUnpositioned();
    loaded_ = false;
}

void TVlxAccessor::CopyStateFrom(TVlxAccessor& source, int32_t mode)
{
    if (&source == this)
        return;
    source.SizeBuffers();
    // The image is copied below, so the source must hold its record first; this may make the
    // source read it.
    if (!source.loaded_)
        source.LoadRecord();
    SizeBuffers();
    recordNo_ = source.recordNo_;
    position_ = source.position_;
    loaded_ = source.loaded_;
    recordBuffer_ = source.recordBuffer_;
    blobData_ = source.blobData_;
    editRecordNo_ = source.editRecordNo_;
    editBuffer_ = source.editBuffer_;
    state_ = source.state_;
    // Mode 0 takes only the record and its edit state. Other modes also take the path, key and
    // bounds; in addition, mode 2 copies the marks and mode 1 takes them away from the source.
    if (mode == 0)
        return;
    accessPath_ = source.accessPath_;
    indexNo_ = source.indexNo_;
    AllocateKeyBuffers();
    currentKey_ = source.currentKey_;
    lowerKey_ = source.lowerKey_;
    upperKey_ = source.upperKey_;
    if (mode == 2) {
        marks_->Clear();
        for (int32_t slot = source.marks_->FirstIndex(); slot >= 0; slot = source.marks_->NextIndex(slot))
            if (source.marks_->Get(slot) > 0)
                marks_->Add(source.marks_->Get(slot));
    } else if (mode == 1) {
        marks_ = std::move(source.marks_);
        // The source gets a new empty list, because its moves use marks_ without a null check.
        source.marks_ = std::make_unique<TVlxBookmarkList>(kMarkCapacity);
    }
}

// The accessor's moves: the four steps of each access path (which ignore
// the filter), the filtered moves built on them, moves by a count and to a
// position, making a record current, positions and counts of the view.
//
// Records are read lazily: a move sets the record number and clears the
// loaded flag; the record is read when a column or the image is needed.
#include "VlxAccessor.h"

#include "VlxBTree.h"
#include "VlxBookmarkList.h"
#include "VlxIndexFile.h"
#include "VlxRelation.h"
#include "kxByteOrder.h"
#include "kxReleaseGuard.h"

#include <cstdlib>
#include <limits>

using namespace VlxAccessor;

namespace {

// A bound is set when its record-number part is.
bool IsSet(const std::vector<uint8_t>& bound)
{
    // The first four bytes of a bound hold a little-endian record number. An empty vector or a
    // zero-filled buffer therefore counts as no bound, and zeroing the bytes is enough to clear
    // one.
    return bound.size() >= 4 && kxLE::GetI32(bound.data()) > 0;
}

} // namespace

// ---------------------------------------------------------------- steps

int32_t TVlxAccessor::FirstStep()
{
    // Goes to the first record of the access path, within the bounds but without asking the
    // filter. The code -19 means that there is no record to go to, which callers such as
    // CountRecords take as the normal end of a walk; other negative codes are errors.
    const int32_t count = relation_->GetRecordCount();
    if (count <= 0)
        return -19;
    int32_t recordNo = 0;
    switch (accessPath_) {
    case apPhysical:
        // In physical order a bound is just a record number, so the lower bound itself is the
        // starting record. With bounds 5 and 3 the start would be 5, which lies past the upper
        // bound, and the answer is -19.
        recordNo = IsSet(lowerKey_) ? kxLE::GetI32(lowerKey_.data()) : relation_->FirstRecordNo();
        if (recordNo <= 0 || recordNo > count
            || (IsSet(upperKey_) && recordNo > kxLE::GetI32(upperKey_.data())))
            return -19;
        position_ = recordNo;
        break;
    case apMarked: {
        // Marks may name records the relation does not have, so the first mark is only a candidate
        // until UsableMark accepts it or a later one.
        const int32_t slot = UsableMark(marks_->FirstIndex(), true);
        if (slot < 0)
            return -19;
        recordNo = marks_->Get(slot);
        position_ = 1;
        break;
    }
    case apIndex: {
        if (!InIndexOrder() || !relation_->EnsureIndexOpen(indexNo_))
            return -19;
        // The index calls write the key they find into currentKey_. The copy lets a failed step
        // put back the key that belongs to recordNo_; otherwise a later Next would go on from a
        // foreign key.
        const std::vector<uint8_t> saved = currentKey_;
        int32_t found = 0;
        if (IsSet(lowerKey_)) {
            currentKey_ = lowerKey_;
            // A result of 1 means that no key lies at or after the bound and the index stopped on
            // its last key. The test for a nonzero result below turns that into -19.
            found = relation_->GetIndex(indexNo_)->FindNearest(currentKey_.data());
        } else {
            found = relation_->IndexFirst(indexNo_, currentKey_.data());
        }
        recordNo = kxLE::GetI32(currentKey_.data());
        if (found != 0 || KeyOutOfRange(indexNo_, currentKey_.data()) || recordNo < 1 || recordNo > count) {
            currentKey_ = saved;
            return found < 0 ? found : -19;
        }
        position_ = 1;
        break;
    }
    default:
        return -19;
    }
    // Reached only after the checks of the chosen path have passed, so a failed step leaves
    // recordNo_, position_ and loaded_ as they were.
    recordNo_ = recordNo;
    loaded_ = false;
    return 0;
}

// The counterpart of FirstStep: it finds the last record of the path inside the bounds, ignores
// the filter and changes the current record only on success.
int32_t TVlxAccessor::LastStep()
{
    const int32_t count = relation_->GetRecordCount();
    if (count <= 0)
        return -19;
    int32_t recordNo = 0;
    switch (accessPath_) {
    case apPhysical:
        recordNo = relation_->LastRecordNo();
        // The smaller of the last record and the upper bound wins. With last record 100 and upper
        // bound 40 the step goes to 40; a lower bound of 50 would then leave nothing and give -19.
        if (IsSet(upperKey_) && kxLE::GetI32(upperKey_.data()) < recordNo)
            recordNo = kxLE::GetI32(upperKey_.data());
        if (recordNo <= 0 || recordNo > count
            || (IsSet(lowerKey_) && recordNo < kxLE::GetI32(lowerKey_.data())))
            return -19;
        position_ = recordNo;
        break;
    case apMarked: {
        const int32_t slot = UsableMark(marks_->LastIndex(), false);
        if (slot < 0)
            return -19;
        recordNo = marks_->Get(slot);
        // RankOf counts from 0 and positions count from 1.
        position_ = marks_->RankOf(recordNo) + 1;
        break;
    }
    case apIndex: {
        if (!InIndexOrder() || !relation_->EnsureIndexOpen(indexNo_))
            return -19;
        TVlxIndexFile* index = relation_->GetIndex(indexNo_);
        const std::vector<uint8_t> saved = currentKey_;
        int32_t found = 0;
        if (IsSet(upperKey_)) {
            // The first key at or after the bound (or the last key), then
            // back into the range.
            currentKey_ = upperKey_;
            found = index->FindNearest(currentKey_.data());
            // If the index holds keys for 10, 20 and 30 and the upper bound is 25, FindNearest
            // stops on 30, which is out of range, and FindPrior brings the key back to 20. With a
            // bound of 35 it stops on 30 with result 1, and that key is kept.
            if (found >= 0 && KeyOutOfRange(indexNo_, currentKey_.data()))
                found = index->FindPrior(currentKey_.data());
            else if (found == 1)
                found = 0; // the index left its last key, which lies in the range
        } else {
            found = relation_->IndexLast(indexNo_, currentKey_.data());
        }
        recordNo = kxLE::GetI32(currentKey_.data());
        if (found != 0 || KeyOutOfRange(indexNo_, currentKey_.data()) || recordNo < 1 || recordNo > count) {
            currentKey_ = saved;
            return found < 0 ? found : -19;
        }
        // Counting the view would visit every record: the position is
        // computed from the index when asked for.
        position_ = (IsSet(lowerKey_) || IsSet(upperKey_) || filter_ != nullptr) ? -1 : count;
        break;
    }
    default:
        return -19;
    }
    recordNo_ = recordNo;
    loaded_ = false;
    return 0;
}

// Skips marks whose record number lies outside 1 to the record count, moving on in the given
// direction. With 10 records and marks 3 and 12, a forward search from the slot of 12 runs out of
// marks and returns a negative slot.
int32_t TVlxAccessor::UsableMark(int32_t slot, bool forward)
{
    const int32_t count = relation_->GetRecordCount();
    while (slot >= 0 && (marks_->Get(slot) < 1 || marks_->Get(slot) > count))
        slot = forward ? marks_->NextIndex(slot) : marks_->PriorIndex(slot);
    return slot;
}

// Moves to the next or prior usable mark. If the current record is not marked, or there is none,
// the move enters the list at its first or last mark instead, which is also how PriorStep leaves a
// waiting new record.
int32_t TVlxAccessor::MarkedNeighbour(bool forward)
{
    int32_t slot = -1;
    if (recordNo_ > 0) {
        // Position 3 corresponds to slot 2 as long as the list has no gaps, so that slot is tried
        // first. The search through IndexOf is needed only when the guess does not hold the
        // current record.
        if (position_ > 0 && position_ - 1 < marks_->GetTop() && marks_->Get(position_ - 1) == recordNo_)
            slot = position_ - 1;
        else
            slot = marks_->IndexOf(recordNo_);
    }
    const bool marked = slot >= 0;
    if (marked)
        slot = forward ? marks_->NextIndex(slot) : marks_->PriorIndex(slot);
    else
        slot = forward ? marks_->FirstIndex() : marks_->LastIndex();
    slot = UsableMark(slot, forward);
    if (slot < 0)
        return -19;
    recordNo_ = marks_->Get(slot);
    if (!marked)
        position_ = forward ? 1 : marks_->RankOf(recordNo_) + 1;
    else if (position_ > 0)
        position_ += forward ? 1 : -1;
    loaded_ = false;
    return 0;
}

// Moves one record on along the access path. A negative recordNo_ means unpositioned, so the step
// starts at the first record; 0 stands for the waiting new record, which has nothing after it.
int32_t TVlxAccessor::NextStep()
{
    if (recordNo_ < 0)
        return FirstStep();
    if (recordNo_ == 0)
        return -19;
    const int32_t count = relation_->GetRecordCount();
    int32_t result = -19;
    switch (accessPath_) {
    case apPhysical: {
        const int32_t next = relation_->NextRecordNo(recordNo_);
        if (next >= 1 && next <= count && (!IsSet(upperKey_) || next <= kxLE::GetI32(upperKey_.data()))) {
            recordNo_ = next;
            position_ = next;
            loaded_ = false;
            result = 0;
        }
        break;
    }
    case apMarked:
        result = MarkedNeighbour(true);
        break;
    case apIndex: {
        if (!InIndexOrder())
            break;
        const std::vector<uint8_t> saved = currentKey_;
        // IndexNext starts from the key in currentKey_ and overwrites it, so that key has to match
        // recordNo_. SetRecordNo rebuilds it for this reason, and the saved copy goes back if the
        // step fails.
        const int32_t found = relation_->IndexNext(indexNo_, currentKey_.data());
        const int32_t next = kxLE::GetI32(currentKey_.data());
        bool differ = true;
        TVlxIndexFile* index = relation_->GetIndex(indexNo_);
        // Going forward from a key in the range can cross only the upper bound, so only that one
        // is compared. PriorStep tests the lower bound with the arguments swapped.
        if (found != 0 || index == nullptr || next < 1 || next > count
            || (IsSet(upperKey_)
                && relation_->CompareKeys(upperKey_.data(), currentKey_.data(), differ,
                                          index->KeyDescription().data()))) {
            currentKey_ = saved;
            result = found < 0 ? found : -19;
            break;
        }
        recordNo_ = next;
        if (position_ > 0)
            ++position_;
        loaded_ = false;
        result = 0;
        break;
    }
    default:
        break;
    }
    // Running off the end while a new record waits returns to it.
    if (result == -19 && editRecordNo_ == 0 && recordNo_ > 0) {
        recordNo_ = 0;
        position_ = -2;
        loaded_ = false;
    }
    return result;
}

// Moves one record back. An unpositioned accessor starts at the last record, and so does one on
// the waiting new record (recordNo_ 0).
int32_t TVlxAccessor::PriorStep()
{
    if (recordNo_ < 0)
        return LastStep();
    const int32_t count = relation_->GetRecordCount();
    switch (accessPath_) {
    case apPhysical: {
        // Record 0 has no physical neighbour, so the step starts from the record count, or from
        // the upper bound if that is smaller: with 100 records and upper bound 40 it lands on 40.
        int32_t prior = recordNo_ == 0 ? count : relation_->PriorRecordNo(recordNo_);
        if (recordNo_ == 0 && IsSet(upperKey_) && kxLE::GetI32(upperKey_.data()) < prior)
            prior = kxLE::GetI32(upperKey_.data());
        if (prior < 1 || prior > count || (IsSet(lowerKey_) && prior < kxLE::GetI32(lowerKey_.data())))
            return -19;
        recordNo_ = prior;
        position_ = prior;
        loaded_ = false;
        return 0;
    }
    case apMarked:
        return MarkedNeighbour(false);
    case apIndex: {
        if (!InIndexOrder())
            return -19;
        if (recordNo_ == 0)
            return LastStep();
        const std::vector<uint8_t> saved = currentKey_;
        const int32_t found = relation_->IndexPrior(indexNo_, currentKey_.data());
        const int32_t prior = kxLE::GetI32(currentKey_.data());
        bool differ = true;
        TVlxIndexFile* index = relation_->GetIndex(indexNo_);
        if (found != 0 || index == nullptr || prior < 1 || prior > count
            || (IsSet(lowerKey_)
                && relation_->CompareKeys(currentKey_.data(), lowerKey_.data(), differ,
                                          index->KeyDescription().data()))) {
            currentKey_ = saved;
            return found < 0 ? found : -19;
        }
        recordNo_ = prior;
        if (position_ > 0)
            --position_;
        loaded_ = false;
        return 0;
    }
    default:
        return -19;
    }
}

// ---------------------------------------------------------------- filtered moves

int32_t TVlxAccessor::PassesFilter()
{
    // Answers 1 for a record that passes, 0 for one that does not and a negative code for a failed
    // evaluation. Without a filter each record passes.
    if (filter_ == nullptr)
        return 1;
    try {
        return filter_->IsTrue() ? 1 : 0;
    } catch (const EVlxEngine& error) {
        // The sign is forced to negative so that an error code cannot be read as passed: 14 and
        // -14 both become -14. Exceptions of other types go on to the caller.
        return -std::abs(error.ErrorCode());
    }
}

// Makes one opening step and then repeats the second step until a record passes the filter. If the
// filter accepts only record 4, First visits 1, 2 and 3 before it stops there. A move that fails
// after rejected records does not return to its start, so a caller that needs the old place must
// save it, as CountRecords does.
int32_t TVlxAccessor::FilteredMove(int32_t (TVlxAccessor::*first)(), int32_t (TVlxAccessor::*then)())
{
    int32_t result = (this->*first)();
    while (result >= 0) {
        const int32_t passed = PassesFilter();
        if (passed < 0)
            return passed;
        if (passed > 0) {
            currentDeleted_ = false;
            return 0;
        }
        result = (this->*then)();
    }
    return result;
}

int32_t TVlxAccessor::First()
{
    return FilteredMove(&TVlxAccessor::FirstStep, &TVlxAccessor::NextStep);
}

int32_t TVlxAccessor::Last()
{
    return FilteredMove(&TVlxAccessor::LastStep, &TVlxAccessor::PriorStep);
}

int32_t TVlxAccessor::Next()
{
    return FilteredMove(&TVlxAccessor::NextStep, &TVlxAccessor::NextStep);
}

int32_t TVlxAccessor::Prior()
{
    return FilteredMove(&TVlxAccessor::PriorStep, &TVlxAccessor::PriorStep);
}

int32_t TVlxAccessor::MoveBy(int32_t count)
{
    // A move by 0 checks the current record: if the relation now has fewer records than recordNo_,
    // the accessor becomes unpositioned and the answer is -19. The waiting new record counts as a
    // valid place here.
    if (count == 0) {
        if (relation_->GetRecordCount() < recordNo_)
            SetUnpositioned();
        return recordNo_ < 0 ? -19 : 0;
    }
    // Each move goes through the filter. The first failure ends the loop, and the moves made
    // before it are not undone.
    for (int32_t i = 0; i < std::abs(static_cast<int64_t>(count)); ++i) {
        const int32_t result = count > 0 ? Next() : Prior();
        if (result < 0)
            return result;
    }
    return 0;
}

// On success the answer is the number of the record reached, not 0 as for the other moves.
int32_t TVlxAccessor::MoveToPosition(int32_t position)
{
    switch (accessPath_) {
    case apPhysical: {
        const int32_t result = SetRecordNo(position);
        return result < 0 ? result : recordNo_;
    }
    case apMarked: {
        int32_t slot = marks_->FirstIndex();
        // Position 3 takes two steps from the first mark; positions of 1 or less take the first
        // mark itself.
        for (int32_t i = 1; i < position && slot >= 0; ++i)
            slot = marks_->NextIndex(slot);
        if (slot < 0)
            return -19;
        const int32_t result = SetRecordNo(marks_->Get(slot));
        if (result < 0)
            return result;
        // SetRecordNo leaves the position unknown when it changes the record on this path, so the
        // position just counted is stored after it, with values below 1 raised to 1.
        position_ = std::max(position, 1);
        return recordNo_;
    }
    case apIndex: {
        if (position <= 1) {
            const int32_t result = First();
            return result < 0 ? result : recordNo_;
        }
        const int32_t count = GetRecordCount();
        if (count < 0)
            return count;
        if (position >= count) {
            const int32_t result = Last();
            return result < 0 ? result : recordNo_;
        }
        // The cheapest start: the first record, the last, or here.
        const int32_t fromFirst = position - 1;
        const int32_t fromLast = count - position;
        // With 100 records and a target of 60, the distances are 59 from the first record, 40 from
        // the last and 5 from position 55, so the walk starts here. An unknown position gets the
        // largest distance and is not chosen.
        const int32_t fromHere
            = position_ > 0 ? std::abs(position - position_) : std::numeric_limits<int32_t>::max();
        const int16_t granted = relation_->BeginRead();
        if (granted < 0)
            return granted;
        // The read covers the whole walk, and the guard ends it even if a move throws.
        TkxReleaseGuard reading([this] { relation_->EndRead(); });
        int32_t started = 0;
        int32_t distance = 0;
        if (fromHere < fromFirst && fromHere < fromLast) {
            distance = position - position_;
        } else if (fromLast < fromFirst) {
            started = Last();
            distance = -fromLast;
        } else {
            started = First();
            distance = fromFirst;
        }
        if (started >= 0)
            MoveBy(distance);
        reading.Release();
        return started < 0 ? started : recordNo_;
    }
    default:
        return -19;
    }
}

// Accepts a record from 1 to the record count, -1 for unpositioned, and 0 only while a new record
// waits. Neither filter, bounds nor marks are checked, so callers that need a record of the view
// ask IsCurrentValid afterwards.
int32_t TVlxAccessor::SetRecordNo(int32_t recordNo)
{
    if (recordNo < -1 || recordNo > relation_->GetRecordCount())
        return -19;
    if (recordNo == -1) {
        SetUnpositioned();
    } else if (recordNo == recordNo_) {
        // Nothing changes; the caller chose this record all the same.
    } else if (recordNo > 0) {
        recordNo_ = recordNo;
        position_ = accessPath_ == apPhysical ? recordNo : -1;
        loaded_ = false;
        // IndexNext and IndexPrior start from currentKey_, so it must follow the record at once
        // even though the record itself is read later.
        BuildCurrentKey();
    } else if (editRecordNo_ == 0) {
        recordNo_ = 0;
        position_ = -2;
    } else {
        return -19;
    }
    currentDeleted_ = false;
    return 0;
}

// ---------------------------------------------------------------- positions and counts

int32_t TVlxAccessor::GetPosition()
{
    // Values other than -1 are taken as already worked out, including -2, which means that the
    // record has no position in the view.
    if (position_ != -1)
        return position_;
    if (recordNo_ < 1)
        return -2;
    switch (accessPath_) {
    case apPhysical:
        position_ = recordNo_;
        break;
    case apMarked: {
        const int32_t rank = marks_->RankOf(recordNo_);
        position_ = rank >= 0 ? rank + 1 : -2;
        break;
    }
    case apIndex: {
        // Set first, so that each early exit below answers -2.
        position_ = -2;
        TVlxIndexFile* index = InIndexOrder() ? relation_->GetIndex(indexNo_) : nullptr;
        if (index == nullptr || relation_->BeginRead() < 0)
            break;
        if (relation_->EnsureIndexOpen(indexNo_)) {
            const int32_t found = index->GetKeyPosition(currentKey_.data());
            if (found > 0)
                position_ = found;
        }
        relation_->EndRead();
        break;
    }
    default:
        position_ = -2;
        break;
    }
    return position_;
}

int32_t TVlxAccessor::CountRecords()
{
    // The count is a real walk through the filtered moves under one read. It moves the current
    // record, hence the saved state.
    const int16_t granted = relation_->BeginRead();
    if (granted < 0)
        return granted;
    PushState();
    // The state and the read come back however the walk ends (a filter may
    // throw what no move turns into a code).
    TkxReleaseGuard reading([this] {
        PopState();
        relation_->EndRead();
    });
    int32_t count = 0;
    int32_t moved = First();
    while (moved == 0) {
        ++count;
        moved = Next();
    }
    reading.Release();
    // Running out of records is the normal end. With three records in the view First and two calls
    // of Next succeed, the third Next gives -19, and the answer is 3. Another negative code is
    // passed on in place of a count.
    return moved == -19 ? count : moved;
}

int32_t TVlxAccessor::GetRecordCount()
{
    switch (accessPath_) {
    case apPhysical:
        return filter_ == nullptr ? relation_->GetRecordCount() : CountRecords();
    case apMarked:
        return filter_ == nullptr ? marks_->GetCount() : CountRecords();
    case apIndex:
        // Bounds leave keys out, so the relation's own count serves only when there is neither a
        // range nor a filter. Otherwise the view is walked, which may be slow and may return a
        // negative code.
        return filter_ == nullptr && !HasRange() ? relation_->GetRecordCount() : CountRecords();
    default:
        return 0;
    }
}

// Tells whether the current record still belongs to the access path; the filter is not asked. The
// waiting new record (0) is accepted in physical and marked order, and IsOnRecord is the test that
// excludes it.
bool TVlxAccessor::IsCurrentValid()
{
    if (recordNo_ < 0 || recordNo_ > relation_->GetRecordCount())
        return false;
    switch (accessPath_) {
    case apPhysical:
        return true;
    case apMarked:
        return recordNo_ == 0 || marks_->IndexOf(recordNo_) >= 0;
    case apIndex:
        return InIndexOrder() && !KeyOutOfRange(indexNo_, currentKey_.data());
    default:
        return false;
    }
}

bool TVlxAccessor::IsOnRecord()
{
    return recordNo_ >= 1 && IsCurrentValid();
}

bool TVlxAccessor::KeyOutOfRange(int32_t slot, const uint8_t* key)
{
    // A null pointer tells the relation that this side of the range is open.
    return relation_->KeyOutsideRange(slot, IsSet(lowerKey_) ? lowerKey_.data() : nullptr, key,
                                      IsSet(upperKey_) ? upperKey_.data() : nullptr);
}

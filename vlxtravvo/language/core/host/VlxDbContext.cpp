// The evaluation context and the small host helpers.
#include "VlxDbContext.h"

#include <algorithm>

#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxStack.h"

namespace VlxLanguageHost {

// Yields null for a missing host, a number outside 1 to 254, or a relation that is neither open
// nor has columns, so callers need only one null test.
TVlxRelation* OpenRelation(IVlxSessionHost* host, int32_t relationNo)
{
    if (host == nullptr || relationNo < 1 || relationNo > 254)
        return nullptr;
    TVlxRelation* relation = host->GetRelation(relationNo);
    // A table being created has its columns before its files: its check
    // constraints and calculated columns are compiled then.
    return relation != nullptr && (relation->IsOpen() || relation->GetColumnCount() > 0) ? relation : nullptr;
}

} // namespace VlxLanguageHost

namespace {

constexpr int32_t kNotSupported = -187;

} // namespace

int32_t IVlxAccessor::First()
{
    return SetRecordNo(1);
}

int32_t IVlxAccessor::Next()
{
    return SetRecordNo(GetRecordNo() + 1);
}

// On record 5 this moves to 4; on record 1 or below it returns -19 without touching the position.
int32_t IVlxAccessor::Prior()
{
    return GetRecordNo() > 1 ? SetRecordNo(GetRecordNo() - 1) : -19;
}

// With no relation or no records the count is 0, so SetRecordNo is asked for record 0 and its
// answer decides the outcome.
int32_t IVlxAccessor::Last()
{
    return SetRecordNo(GetRecordCount());
}

int32_t IVlxAccessor::GetRecordCount()
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr ? relation->GetRecordCount() : 0;
}

void IVlxAccessor::ChooseIndexForCondition(std::string&) {}

void IVlxAccessor::ClearRecord(bool)
{
    TVlxRelation* relation = GetRelation();
    uint8_t* record = GetRecordBuffer();
    // A negative record size is clamped to 0, because a fill whose end lies before its start would
    // be undefined.
    if (relation != nullptr && record != nullptr)
        std::fill(record, record + std::max(relation->GetRecordSize(), 0), uint8_t(0));
}

// This and the three write methods below are defaults: an accessor that does not override them
// refuses the operation with an error code.
int32_t IVlxAccessor::NewRecord()
{
    return kNotSupported;
}

int32_t IVlxAccessor::WriteNewRecord()
{
    return kNotSupported;
}

int32_t IVlxAccessor::WriteRecord(int32_t)
{
    return kNotSupported;
}

int32_t IVlxAccessor::Delete()
{
    return kNotSupported;
}

// The order of first binding is the search order for names. Binding 5, then 3, then 5 again
// replaces the accessor of 5 but leaves the order at 5, 3. Numbers outside 1 to 254 are ignored.
void TVlxDbContext::Bind(int32_t relationNo, IVlxAccessor* accessor)
{
    if (relationNo < 1 || relationNo > 254)
        return;
    // Must be tested before the slot is overwritten, as an empty slot is what marks a relation as
    // new to the order.
    if (accessors_[relationNo] == nullptr)
        order_.push_back(static_cast<uint8_t>(relationNo));
    accessors_[relationNo] = accessor;
    // Binding null amounts to unbinding: the order entry, perhaps added just above, is taken out
    // again and the current relation is reset if it was this one.
    if (accessor == nullptr)
        Unbind(relationNo);
}

void TVlxDbContext::Unbind(int32_t relationNo)
{
    if (relationNo < 1 || relationNo > 254)
        return;
    accessors_[relationNo] = nullptr;
    order_.erase(std::remove(order_.begin(), order_.end(), static_cast<uint8_t>(relationNo)), order_.end());
    if (current_ == relationNo)
        current_ = 0;
}

void TVlxDbContext::Clear()
{
    accessors_.fill(nullptr);
    order_.clear();
    current_ = 0;
}

IVlxAccessor* TVlxDbContext::GetAccessor(int32_t relationNo) const
{
    return relationNo >= 1 && relationNo <= 254 ? accessors_[relationNo] : nullptr;
}

IVlxAccessor* TVlxDbContext::GetAccessorAt(int32_t index) const
{
    return index >= 0 && index < GetRelationCount() ? accessors_[order_[index]] : nullptr;
}

// An unbound relation gives the length of the order, not a negative number: with the order 5, 3,
// relation 3 gives 1 and relation 9 gives 2.
int32_t TVlxDbContext::IndexOfRelation(int32_t relationNo) const
{
    const auto at = std::find(order_.begin(), order_.end(), relationNo);
    return static_cast<int32_t>(at - order_.begin());
}

// Unbound numbers and repeats are dropped: with 3 and 5 bound, the list 5, 9, 5, 3 becomes 5, 3. A
// bound relation left out of the list keeps its accessor but is no longer visited by walks over
// the order.
void TVlxDbContext::SetRelationOrder(const std::vector<uint8_t>& order)
{
    order_.clear();
    for (uint8_t relationNo : order) {
        if (accessors_[relationNo] != nullptr
            && std::find(order_.begin(), order_.end(), relationNo) == order_.end())
            order_.push_back(relationNo);
    }
}

void TVlxDbContext::GetRelationSet(TVlxRelationSet& set) const
{
    set.fill(0);
    for (uint8_t relationNo : order_)
        VlxServices::RelSetInclude(set, relationNo);
}

// Both outputs are 0 whenever this returns false. A name with a dot is settled by its relation
// alone and never falls through to the searches for plain names. A plain name goes through up to
// three searches, and the first hit wins, so an ambiguous name is not reported.
bool TVlxDbContext::ResolveColumn(const std::string& name, bool allowSession, int32_t& column,
                                  int32_t& relationNo) const
{
    column = 0;
    relationNo = 0;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        if (host_ == nullptr)
            return false;
        const int32_t number = host_->FindRelation(name.substr(0, dot));
        // Existing in the session is not enough; the named relation must also be bound here.
        if (number == 0 || GetAccessor(number) == nullptr)
            return false;
        TVlxRelation* relation = VlxLanguageHost::OpenRelation(host_, number);
        const int32_t found = relation ? relation->FindColumnByName(name.substr(dot + 1)) : 0;
        if (found == 0)
            return false;
        column = found;
        relationNo = number;
        return true;
    }
    // The current relation's columns first, then the bound relations' in
    // order.
    const auto find = [&](int32_t number) {
        TVlxRelation* relation = GetAccessor(number) ? VlxLanguageHost::OpenRelation(host_, number) : nullptr;
        const int32_t found = relation ? relation->FindColumnByName(name) : 0;
        if (found == 0)
            return false;
        column = found;
        relationNo = number;
        return true;
    };
    // A current relation without an accessor finds nothing, and the search goes on with the bound
    // ones.
    if (current_ > 0 && find(current_))
        return true;
    for (uint8_t number : order_) {
        if (find(number))
            return true;
    }
    if (!allowSession || host_ == nullptr)
        return false;
    // A column of another open relation that a bound relation took over.
    for (int32_t other = 1; other <= host_->GetHighestRelationNumber(); ++other) {
        // Only relations without an accessor in this context serve as origins here.
        if (GetAccessor(other) != nullptr)
            continue;
        TVlxRelation* source = VlxLanguageHost::OpenRelation(host_, other);
        const int32_t sourceColumn = source ? source->FindColumnByName(name) : 0;
        if (sourceColumn == 0)
            continue;
        for (uint8_t number : order_) {
            TVlxRelation* relation = VlxLanguageHost::OpenRelation(host_, number);
            if (relation == nullptr)
                continue;
            for (int32_t c = 1; c <= relation->GetColumnCount(); ++c) {
                const TVlxColumnDef* definition = relation->GetColumnDef(c);
                // If unbound relation 7 has the name as its column 2, and column 4 of bound
                // relation 3 has origin 7 and 2, the result is column 4 of relation 3, even when
                // that column bears another name.
                if (definition->GetOriginRelationNo() == other
                    && definition->GetOriginColumnNo() == sourceColumn) {
                    column = c;
                    relationNo = number;
                    return true;
                }
            }
        }
    }
    return false;
}

// Each accessor in the order saves its own state, then the context's lists go on the stack.
// RestoreState pops in exact reverse, so a change to the sequence or sizes here must be mirrored
// there.
void TVlxDbContext::SaveState(TVlxStack& stack) const
{
    std::vector<IVlxAccessor*> saved;
    for (uint8_t relationNo : order_) {
        saved.push_back(accessors_[relationNo]);
        accessors_[relationNo]->PushState();
    }
    // The count is pushed after its data, so that the restore pops it first and can size its
    // buffer; the order list below does the same.
    const uint32_t count = static_cast<uint32_t>(saved.size());
    stack.Push(saved.data(), count * sizeof(IVlxAccessor*));
    stack.Push(&count, sizeof count);
    stack.Push(order_.data(), static_cast<uint32_t>(order_.size()));
    const uint32_t orderCount = static_cast<uint32_t>(order_.size());
    stack.Push(&orderCount, sizeof orderCount);
    stack.Push(&current_, sizeof current_);
}

void TVlxDbContext::RestoreState(TVlxStack& stack)
{
    stack.Pop(&current_, sizeof current_);
    uint32_t orderCount = 0;
    stack.Pop(&orderCount, sizeof orderCount);
    std::vector<uint8_t> order(orderCount);
    stack.Pop(order.data(), orderCount);
    uint32_t count = 0;
    stack.Pop(&count, sizeof count);
    // These are the raw pointers that were pushed, so the accessors must still exist at the time
    // of the restore.
    std::vector<IVlxAccessor*> saved(count);
    stack.Pop(saved.data(), count * sizeof(IVlxAccessor*));
    // States are popped from the last accessor saved back to the first, mirroring the pushes.
    for (auto at = saved.rbegin(); at != saved.rend(); ++at)
        (*at)->PopState();
    order_ = order;
}

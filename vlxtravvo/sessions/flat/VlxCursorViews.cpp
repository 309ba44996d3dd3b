// The cursor's views beyond plain moves: the order (an index, physical
// order or the marked records), the filter written in SQL and compiled into
// the engine language, searches that mark records or move to the first
// match, stepping through the marked records, and the full-text
// restriction.
//
// A restricted view is materialised as a list of record numbers: the filter
// list while the filter is not shown, the accessor's marks while it is (the
// user's marks wait in the reserve list meanwhile). Records are walked
// through the session's default accessor of the relation in the session's
// evaluation context, so conditions read their columns the way the engine
// language always does; that accessor gets its place, order and marks back
// afterwards.
//
// Uses the accessor, the relation (indexes, sorting, full-text search), the
// compiler and interpreter of the session, and the SQL filter translation.
#include "VlxCursor.h"

#include "SysExceptions.h"
#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxBookmarkList.h"
#include "VlxCoder.h"
#include "VlxCollate.h"
#include "VlxCoreSolver.h"
#include "VlxDbContext.h"
#include "VlxFulltextResult.h"
#include "VlxIndexFile.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxRelationServices.h"
#include "VlxServices.h"
#include "VlxSqlErrors.h"
#include "VlxSqlFilter.h"
#include "VlxTable.h"
#include "kxReleaseGuard.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_set>
#include <vector>

using namespace VlxAccessor;

namespace {

// The accessor's answer for every move without a record to go to.
constexpr int32_t kNoRecord = -19;
// What a walk does with a record that meets its condition (flags & 15).
enum : int32_t {
    // Modes 1 to 3 change a list of record numbers and walk on to the end; 4 and 5 move the cursor
    // and stop at the first match in its view. MarkRecords treats 4 and 5 alike.
    kMarkAdd = 1,
    kMarkToggle = 2,
    kMarkRemove = 3,
    kMoveToFirst = 4,
    kMoveToMatch = 5,
};
// Splits the flags: 18 is mode 2 with 16 left over. Bits outside the mode travel along, and the
// low byte goes to ComparisonFlags.
constexpr int32_t kModeMask = 15;
constexpr int32_t kOperationCanceled = 114;

constexpr const char* kPhysicalPathName = "Nummer";
constexpr const char* kMarkedPathName = "Markierung";

// Keeps a setting of the session for the time of a scope.
template <typename T> class TKeep {
public:
    // The old value is saved before the new one is stored. Only a reference is held, so the
    // setting must outlive the scope; copying is barred because a second destructor would write
    // the old value again.
    TKeep(T& place, T value) : place_(place), saved_(place) { place_ = value; }
    ~TKeep() { place_ = saved_; }
    TKeep(const TKeep&) = delete;
    TKeep& operator=(const TKeep&) = delete;

private:
    T& place_;
    T saved_;
};

// Strict typing of the solver for the time of a scope.
class TStrictTypes {
public:
    // Scopes may nest: SetFilter opens one and RebuildRestriction another inside it. The inner one
    // puts back what the outer had set, the outer what was there before. Without a solver both
    // ends do nothing.
    explicit TStrictTypes(TVlxSolver* solver)
        : solver_(solver), saved_(solver ? solver->SetStrictTypes(1) : 0)
    {
    }
    ~TStrictTypes()
    {
        if (solver_ != nullptr)
            solver_->SetStrictTypes(saved_);
    }
    TStrictTypes(const TStrictTypes&) = delete;
    TStrictTypes& operator=(const TStrictTypes&) = delete;

private:
    TVlxSolver* solver_;
    uint8_t saved_;
};

bool SameName(const std::string& a, const char* b)
{
    return CollateCompareShortStr(a, b) == 0;
}

} // namespace

// ---------------------------------------------------------------- the view list

TVlxBookmarkList& TVlxCursor::GetViewList() const
{
    // Rebuilding a restriction thus changes the shown records at once while the filter is active,
    // and otherwise a list that waits for ActivateFilter.
    return filterActive_ ? accessor_->GetMarks() : *filterList_;
}

int32_t TVlxCursor::OrderSlot()
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr || order_.empty())
        return -1;
    // The remembered slot is used only while the index in it still has the wanted definition;
    // otherwise the definition is searched for. The result is -1 without an order or a matching
    // index.
    if (orderSlot_ >= 0 && relation->GetIndex(orderSlot_) != nullptr
        && relation->GetIndexDefText(orderSlot_, false, 1, false) == order_)
        return orderSlot_;
    const int32_t slot = relation->FindIndexByDefinition(order_);
    return slot >= 0 ? slot : -1;
}

// ---------------------------------------------------------------- orders

int16_t TVlxCursor::SetIndex(const std::string& indexName)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    std::string order;
    int32_t slot = -1;
    if (!indexName.empty()) {
        slot = relation->FindIndex(indexName);
        // Nothing in the cursor changes until the index is open and has given its definition, so
        // -16 leaves the old order in force.
        if (slot < 0 || !relation->EnsureIndexOpen(slot))
            return -16;
        order = relation->GetIndexDefText(slot, false, 1, false);
        if (order.empty())
            return -16;
    }
    // Orders are compared by definition, not by name, so another index with the same definition
    // changes nothing. An empty name gives an empty order and so drops the current one.
    if (order == order_)
        return 0;
    // Must be read before order_ is overwritten, since it tells whether the cursor had no order
    // until now.
    const bool first = order_.empty();
    order_ = order;
    orderSlot_ = slot;
    if (accessor_->GetAccessPath() == apIndex && first) {
        Refresh();
        return 0;
    }
    // The shown marks and both waiting lists are sorted, so that a list swapped in later by
    // ActivateFilter already has the new order.
    accessor_->SortMarks(order_);
    for (TVlxBookmarkList* list : {filterList_.get(), reserveList_.get()}) {
        list->Pack();
        if (order_.empty())
            list->Sort();
        else
            relation->SortBookmarks(order_, *list);
    }
    // A marked view keeps its path, as its order lies in the sorted list itself. Other views
    // switch to the new index; without one, only a view that was reading an index falls back to
    // physical order.
    if (accessor_->GetAccessPath() != apMarked) {
        if (slot >= 0)
            accessor_->SetAccessPath(apIndex, slot);
        else if (accessor_->GetAccessPath() == apIndex)
            accessor_->SetAccessPath(apPhysical, 0);
    }
    return 0;
}

int16_t TVlxCursor::SetAccessPath(const std::string& name, bool keepMarks)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    // A relation that cannot count its records is read through its index.
    if (relation->GetRecordCount() < 0) {
        accessor_->SetAccessPath(apIndex, relation->GetFirstIndexSlot());
        return 0;
    }
    // Marks shown so far move into the filter list, the accessor's are
    // emptied.
    auto takeMarks = [this, keepMarks] {
        if (!keepMarks || accessor_->GetAccessPath() != apMarked)
            return;
        // The exchange hands the old filter list to the accessor, where it is emptied. With marks
        // 4 and 9 and a filter list holding 2, the filter list ends with 4 and 9 and the marks are
        // empty.
        std::unique_ptr<TVlxBookmarkList> marks = accessor_->ExchangeMarkList(std::move(filterList_));
        accessor_->GetMarks().Clear();
        filterList_ = std::move(marks);
    };
    if (name.empty() || SameName(name, kPhysicalPathName)) {
        takeMarks();
        accessor_->SetAccessPath(apPhysical, 0);
        return 0;
    }
    if (SameName(name, kMarkedPathName)) {
        // The marked path shows the filter list, so it is refused when lists are not to be carried
        // over.
        if (!keepMarks)
            return -15;
        // The opposite of takeMarks: the filter list becomes the marks, and the former marks,
        // emptied, serve as the new filter list. filterList_ is null between the two moves.
        std::unique_ptr<TVlxBookmarkList> previous = accessor_->ExchangeMarkList(std::move(filterList_));
        previous->Clear();
        filterList_ = std::move(previous);
        accessor_->SetAccessPath(apMarked, kMarkedSlot);
        return 0;
    }
    const int32_t slot = relation->FindIndex(name);
    // The index is checked before takeMarks, so an unknown name leaves lists and path as they
    // were.
    if (slot < 0 || !relation->EnsureIndexOpen(slot))
        return -15;
    takeMarks();
    accessor_->SetAccessPath(apIndex, slot);
    return 0;
}

int32_t TVlxCursor::FindKey(const std::string& indexName, const uint8_t* record, int32_t size, bool& exact)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    const int32_t slot = indexName.empty() ? -1 : relation->FindIndex(indexName);
    TVlxIndexFile* index = slot >= 0 ? relation->GetIndex(slot) : nullptr;
    if (index == nullptr || !relation->EnsureIndexOpen(slot))
        return -16;
    const int32_t recordSize = relation->GetRecordSize();
    // A record shorter than the relation's is filled up with zeros, and a null record gives the
    // key of an all-zero image. At least one byte is reserved so that data() has storage to point
    // to.
    std::vector<uint8_t> image(static_cast<size_t>(std::max(recordSize, 1)), 0);
    const int32_t count = std::clamp(size, 0, recordSize);
    if (record != nullptr && count > 0)
        std::memcpy(image.data(), record, static_cast<size_t>(count));
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    // The key follows the index's own description, which gives it the layout that the search in
    // this slot expects.
    relation->MakeKey(image.data(), index->KeyDescription().data(), key.data(), 0);
    return accessor_->FindKey(slot, key.data(), exact);
}

int16_t TVlxCursor::SortMarkedRecords(const std::string& indexName)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    // An index name, or the definition text of an order.
    std::string order;
    if (!indexName.empty()) {
        const int32_t slot = relation->FindIndex(indexName);
        // The name of an index that opens wins. Other text is compiled as key fields only to test
        // it: the description is dropped and the text itself serves as the order.
        if (slot >= 0 && relation->EnsureIndexOpen(slot)) {
            order = relation->GetIndexDefText(slot, false, 1, false);
        } else {
            TVlxKeyDescription description {};
            if (VlxRelationServices::CompileKeyFields(relation->GetServices(), *relation, indexName,
                                                      description)
                < 0)
                return -16;
            order = indexName;
        }
    }
    filterList_->Pack();
    if (order.empty()) {
        filterList_->Sort();
    } else if (relation->SortBookmarks(order, *filterList_) < 0) {
        return -16;
    }
    // The accessor's marks follow only while they are shown. order_ stays unchanged, so when it is
    // set, the next RebuildRestriction sorts its view by it again.
    if (accessor_->GetAccessPath() == apMarked)
        accessor_->SortMarks(order);
    return 0;
}

// ---------------------------------------------------------------- filters

int16_t TVlxCursor::CompileCondition(const std::u16string& condition, std::string& code)
{
    TVlxServices* services = session_->GetServices();
    TVlxCoder* coder = services != nullptr ? services->Coder() : nullptr;
    auto* solver = services != nullptr ? dynamic_cast<TVlxCoreSolver*>(services->Solver()) : nullptr;
    // A missing coder or solver gives the same -44 as a condition that does not compile.
    if (coder == nullptr || solver == nullptr)
        return -44;
    TVlxTableSet tables {};
    code.clear();
    if (coder->CompileInSession(0, relationNo_, condition, tables, code) < 0)
        return -44;
    // A trial run finds what only the interpreter sees (operand types).
    uint16_t level = 0;
    int16_t error = 0;
    // The trial runs on a copy, so the caller receives the code exactly as compiled.
    std::string trial = code;
    solver->ExecuteInContext(&session_->GetDefaultContext(), relationNo_, trial, level, error, emTrial);
    // Only the error counts; whether the current record meets the condition does not matter here.
    return error > 0 ? -44 : 0;
}

int16_t TVlxCursor::SetFilter(const std::u16string& condition, int32_t flags)
{
    TVlxServices* services = session_->GetServices();
    if (services == nullptr || GetRelation() == nullptr)
        return -17;
    // There is nothing to translate; SetFilterText then removes the filter.
    if (condition.empty())
        return SetFilterText(condition, flags);
    // Covers the translation, the trial run in CompileCondition and the walk over the records, so
    // all of them judge types alike.
    TStrictTypes strict(services->Solver());
    try {
        TVlxDbContext context(session_);
        // Binds this cursor's own accessor to the relation for the translation.
        context.Bind(relationNo_, accessor_.get());
        context.SetCurrentRelation(relationNo_);
        const std::u16string text = VlxSqlFilter::TranslateFilter(*services, context, condition, flags);
        return SetFilterText(text, flags);
    } catch (const ESqlParser& error) {
        return SqlRecordSyntaxError(*services, error);
    } catch (const EVlxEngine& error) {
        return static_cast<int16_t>(VlxTable::RecordEngineError(services, error));
    } catch (const Exception& error) {
        services->SetError(123, error.Message());
    } catch (const std::exception& error) {
        services->SetError(123, std::string(error.what()));
    }
    return -123;
}

int16_t TVlxCursor::SetFilterText(const std::u16string& condition, int32_t flags)
{
    std::string code;
    // Compiled before anything is replaced: a bad condition returns with the old filter, its flags
    // and its records intact.
    if (!condition.empty() && CompileCondition(condition, code) < 0)
        return -44;
    filter_ = std::move(code);
    filterFlags_ = flags;
    GetViewList().Clear();
    // Runs for an empty filter too: with no code every record counts as a match, so in adding mode
    // the list then holds them all.
    const int32_t result = RebuildRestriction(true);
    if (filterActive_)
        MakePositionValid();
    // A positive result is a count and may not fit 16 bits, for example 40000, so success is
    // reported as plain 0.
    return static_cast<int16_t>(result < 0 ? result : 0);
}

int32_t TVlxCursor::RebuildRestriction(bool always)
{
    // Without a filter or a full-text search there is no restriction to renew, unless the caller
    // insists.
    if (!always && filter_.empty() && fulltextText_.empty())
        return 0;
    TVlxBookmarkList& view = GetViewList();
    view.Clear();
    // Filters compare strictly: a NULL column stays NULL and meets nothing.
    TVlxServices* services = session_->GetServices();
    TStrictTypes strict(services != nullptr ? services->Solver() : nullptr);
    int32_t mode = filterFlags_ & kModeMask;
    // A filter has to collect records, so a moving or unknown mode becomes adding. Flags 20 hold
    // mode 4 and 16 besides; they are passed on as 17.
    if (mode < kMarkAdd || mode > kMarkRemove)
        mode = kMarkAdd;
    // The search receives a copy, so that filter_ stays as compiled for later rebuilds.
    std::string code = filter_;
    int32_t result = MarkRecords(code, {}, view, nullptr, (filterFlags_ & ~kModeMask) | mode);
    // The full-text search only narrows what the filter let through, and is left out when the walk
    // failed.
    if (result >= 0 && !fulltextText_.empty())
        result = ApplyFulltext(fulltextIndex_, fulltextText_, TVlxFulltextResult::kKeepOnlyHits, view);
    // The walk may have used whichever index suited the condition, so the cursor's order is
    // applied last.
    if (!order_.empty())
        GetRelation()->SortBookmarks(order_, view);
    return result;
}

// Three lists change places. Switching on turns the filter list into the marks, the user's marks
// into the reserve and the emptied reserve into the filter list; switching off turns them back.
// Switching on twice is harmless, switching off an inactive filter gives -15.
int16_t TVlxCursor::ActivateFilter(bool on)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (on) {
        if (filterActive_)
            return 0;
        // Kept before the path becomes the marked one, for the way back.
        savedAccessPath_ = accessor_->GetAccessPath();
        savedIndexSlot_ = accessor_->GetIndexNo();
        if (savedAccessPath_ == apIndex && savedIndexSlot_ != kNoIndex) {
            const std::string order = relation->GetIndexDefText(savedIndexSlot_, false, 1, false);
            if (!order.empty()) {
                // The filtered records are sorted like the index being read, so the view keeps its
                // order when it changes from index to list.
                filterList_->Pack();
                relation->SortBookmarks(order, *filterList_);
            }
        }
        // This list becomes the working filter list and must not bring old entries along.
        reserveList_->Clear();
        std::unique_ptr<TVlxBookmarkList> marks = accessor_->ExchangeMarkList(std::move(filterList_));
        filterList_ = std::move(reserveList_);
        reserveList_ = std::move(marks);
        filterActive_ = true;
        accessor_->SetAccessPath(apMarked, kMarkedSlot);
        return 0;
    }
    if (!filterActive_)
        return -15;
    // Marks collected by searches while the filter was shown are dropped here. The filtered
    // records themselves return to filterList_, so the filter can be shown again without a new
    // walk.
    filterList_->Clear();
    std::unique_ptr<TVlxBookmarkList> filtered = accessor_->ExchangeMarkList(std::move(reserveList_));
    reserveList_ = std::move(filterList_);
    filterList_ = std::move(filtered);
    filterActive_ = false;
    // The order may have changed while the filter was shown, so its index goes before the saved
    // one. The saved index is used only without an order and if it still exists; a view that was
    // marked before is marked again.
    const int32_t slot = OrderSlot();
    if (savedAccessPath_ == apMarked)
        accessor_->SetAccessPath(apMarked, kMarkedSlot);
    else if (slot >= 0)
        accessor_->SetAccessPath(apIndex, slot);
    else if (order_.empty() && savedAccessPath_ == apIndex && savedIndexSlot_ != kNoIndex
             && relation->GetIndex(savedIndexSlot_) != nullptr)
        accessor_->SetAccessPath(apIndex, savedIndexSlot_);
    else
        accessor_->SetAccessPath(apPhysical, 0);
    return 0;
}

bool TVlxCursor::PassesFilter()
{
    TVlxServices* services = session_->GetServices();
    auto* solver = services != nullptr ? dynamic_cast<TVlxCoreSolver*>(services->Solver()) : nullptr;
    TVlxAccessor* tester = session_->GetAccessor(relationNo_);
    // When the condition cannot be evaluated at all, the record is let through.
    if (solver == nullptr || tester == nullptr)
        return true;
    TKeep<uint8_t> flags(services->CompareFlags, ComparisonFlags(static_cast<uint8_t>(filterFlags_)));
    TStrictTypes strict(solver);
    tester->PushState();
    // The session's accessor takes over the cursor's state, so the condition reads the cursor's
    // record. The copy follows PushState, and PopState therefore undoes it.
    tester->CopyStateFrom(*accessor_, 0);
    TVlxDbContext& context = session_->GetDefaultContext();
    const int16_t savedCurrent = context.GetCurrentRelation();
    context.SetCurrentRelation(relationNo_);
    std::string code = filter_;
    uint16_t level = 0;
    int16_t error = 0;
    const bool passes = solver->ExecuteInContext(&context, relationNo_, code, level, error, emRun);
    context.SetCurrentRelation(savedCurrent);
    tester->PopState();
    // An error during evaluation counts as not passing, whatever the interpreter answered.
    return passes && error <= 0;
}

// ---------------------------------------------------------------- searches

int32_t TVlxCursor::SearchRecords(const std::u16string& condition, const TSearchProgress& progress,
                                  int32_t flags)
{
    if (GetRelation() == nullptr)
        return -17;
    std::string code;
    if (CompileCondition(condition, code) < 0)
        return -44;
    // A view of marked records is searched within itself.
    const TVlxBookmarkList* view = accessor_->GetAccessPath() == apMarked ? &accessor_->GetMarks() : nullptr;
    // Matches go into the filter list even while a filter is shown, so a search never changes the
    // marks it is reading.
    return MarkRecords(code, progress, *filterList_, view, flags);
}

// Returns the number of matches, or -44 when a needed service is missing, -47 when reading cannot
// begin and -203 when the walk breaks off with an error. Callers must keep the modes apart: 1 to 3
// change the list, 4 and 5 the cursor's place.
int32_t TVlxCursor::MarkRecords(std::string& code, const TSearchProgress& progress, TVlxBookmarkList& list,
                                const TVlxBookmarkList* marksView, int32_t flags)
{
    TVlxRelation* relation = GetRelation();
    TVlxServices* services = session_->GetServices();
    auto* solver = services != nullptr ? dynamic_cast<TVlxCoreSolver*>(services->Solver()) : nullptr;
    TVlxAccessor* walker = session_->GetAccessor(relationNo_);
    if (relation == nullptr || solver == nullptr || walker == nullptr)
        return -44;
    const int32_t mode = flags & kModeMask;
    TKeep<uint8_t> compare(services->CompareFlags, ComparisonFlags(static_cast<uint8_t>(flags)));
    TVlxDbContext& context = session_->GetDefaultContext();
    const int16_t savedCurrent = context.GetCurrentRelation();
    context.SetCurrentRelation(relationNo_);

    // The walker reads the view's records, or every record through the best
    // index and range for the condition; its own state comes back after.
    walker->PushState();
    // A filter on the walker would hide records from the search, so it is taken off for the walk.
    IVlxSearchCondition* savedFilter = walker->ExchangeFilter(nullptr);
    std::unique_ptr<TVlxBookmarkList> savedMarks;
    // All of it comes back however the search ends (the caller's progress
    // routine may throw).
    TkxReleaseGuard restoring([&] {
        if (savedMarks != nullptr)
            walker->ExchangeMarkList(std::move(savedMarks));
        walker->ExchangeFilter(savedFilter);
        walker->PopState();
        context.SetCurrentRelation(savedCurrent);
    });
    if (marksView != nullptr) {
        // The exchange takes ownership of the list, so the walker gets a copy and the cursor keeps
        // its own marks.
        auto copy = std::make_unique<TVlxBookmarkList>(kMarkCapacity);
        copy->Assign(*marksView);
        savedMarks = walker->ExchangeMarkList(std::move(copy));
        walker->SetAccessPath(apMarked, kMarkedSlot);
    } else {
        // Physical order is the starting point; an index can be chosen only when there is a
        // condition to choose it by.
        walker->SetAccessPath(apPhysical, 0);
        if (!code.empty())
            walker->ChooseIndexForCondition(code);
    }

    int32_t result = 0;
    if (relation->BeginRead() < 0) {
        result = -47;
    } else {
        // Declared after the other guard, so that on an exception the reading ends before the
        // walker's state is restored.
        TkxReleaseGuard reading([relation] { relation->EndRead(); });
        // A record already in the list is not added twice.
        std::unordered_set<int32_t> listed;
        for (int32_t i = list.FirstIndex(); i >= 0; i = list.NextIndex(i))
            listed.insert(list.Get(i));
        const int32_t total = std::max(relation->GetRecordCount(), 0);
        // Progress is reported about a hundred times: every 25 records for 2500, and after each
        // record when there are fewer than 200. An unknown count is taken as 0.
        const int32_t step = std::max(total / 100, 1);
        int32_t done = 0;
        int32_t matches = 0;
        // A stop request left from earlier must not end this search.
        session_->StopRequested = false;
        const bool keyFirst = walker->GetAccessPath() == apIndex;
        int32_t moved = walker->First();
        while (moved == 0) {
            const int32_t recordNo = walker->GetRecordNo();
            uint16_t level = 0;
            int16_t error = 0;
            bool holds = true;
            if (!code.empty()) {
                // In index order the key answers first, the record only then.
                if (keyFirst)
                    holds = solver->ExecuteInContext(&context, relationNo_, code, level, error, emPass);
                if (holds && error <= 0)
                    holds = solver->ExecuteInContext(&context, relationNo_, code, level, error, emRun);
            }
            if (error > 0) {
                // Ends the walk with a failure. Records marked before the error stay in the list.
                moved = -error;
                break;
            }
            bool stop = false;
            // The cursor moves only to a record of its own view (an index
            // range may hide the match).
            if (holds && (mode == kMoveToFirst || mode == kMoveToMatch)) {
                // A match outside the cursor's view puts the cursor back, is not counted, and the
                // walk goes on to the next record.
                const int32_t previous = accessor_->GetRecordNo();
                holds = accessor_->SetRecordNo(recordNo) == 0 && accessor_->IsCurrentValid();
                if (!holds)
                    accessor_->SetRecordNo(previous);
            }
            if (holds) {
                // Counts records that meet the condition, not changes to the list: with 10 matches
                // of which 4 were listed, 6 are added and the result is 10.
                ++matches;
                switch (mode) {
                case kMarkAdd:
                    if (listed.insert(recordNo).second)
                        list.Add(recordNo);
                    break;
                case kMarkToggle:
                    list.Toggle(recordNo);
                    break;
                case kMarkRemove:
                    list.Remove(recordNo);
                    break;
                case kMoveToFirst:
                case kMoveToMatch:
                    stop = true;
                    break;
                default:
                    break;
                }
            }
            ++done;
            // The routine returns true to stop the search.
            if (progress && done % step == 0 && progress(done, total))
                session_->StopRequested = true;
            if (stop || session_->StopRequested)
                break;
            moved = walker->Next();
        }
        // A stopped search still returns the matches found so far; the cancel error set here is
        // what tells it from a finished one.
        if (session_->StopRequested)
            services->SetError(kOperationCanceled, std::string());
        session_->StopRequested = false;
        reading.Release();
        // Left until the walk is over, and needed only by the modes that can take entries out.
        if (mode == kMarkToggle || mode == kMarkRemove)
            list.Pack();
        // Running out of records is the normal end of a full walk, not a failure.
        result = moved < 0 && moved != kNoRecord ? -203 : matches;
    }

    restoring.Release();
    return result;
}

// Steps the cursor through its own view until it stands on a record of the filter list, so the
// view's order decides which marked record comes next, not the order of the list.
int32_t TVlxCursor::SeekMarkedRecord(int32_t direction, bool fromEnd)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (filterList_->GetCount() == 0)
        return -11;
    if (relation->BeginRead() < 0)
        return -31;
    // A set makes the test for each visited record quick, however long the list is.
    std::unordered_set<int32_t> marked;
    for (int32_t i = filterList_->FirstIndex(); i >= 0; i = filterList_->NextIndex(i))
        marked.insert(filterList_->Get(i));
    const bool forward = direction >= 0;
    const int32_t previous = accessor_->GetRecordNo();
    // From an end, the first or last record itself may be the answer. Otherwise the search starts
    // one step away, so the current record is not found again. A direction of 0 counts as forward.
    int32_t moved = fromEnd ? (forward ? accessor_->First() : accessor_->Last())
                            : (forward ? accessor_->Next() : accessor_->Prior());
    while (moved == 0 && marked.count(accessor_->GetRecordNo()) == 0)
        moved = forward ? accessor_->Next() : accessor_->Prior();
    relation->EndRead();
    if (moved == 0)
        return 1;
    // Nothing found: the cursor stays where it was.
    accessor_->SetRecordNo(previous);
    return -11;
}

// ---------------------------------------------------------------- full text

int32_t TVlxCursor::ApplyFulltext(const std::string& indexName, const std::u16string& text, int32_t mode,
                                  TVlxBookmarkList& list)
{
    TVlxRelation* relation = GetRelation();
    // Collected apart from the list, so that a failed search returns with the list and the
    // accessor's earlier result unchanged.
    auto hits = std::make_unique<TVlxFulltextResult>(relation->GetTableName(),
                                                     std::max(relation->GetRecordCount(), 0), text);
    const int32_t found = relation->SearchFulltextIndex(AnsiToWide(indexName), text, 0,
                                                        TVlxFulltextResult::kReplaceWithHits, hits.get());
    if (found < 0)
        return found;
    list.Pack();
    // The mode applies to the list only; the search above always fills the hits afresh.
    hits->ApplyToBookmarks(list, mode);
    // These two modes can bring in records that have no place in the order yet. For keeping hits
    // only, RebuildRestriction sorts by itself.
    if (!order_.empty()
        && (mode == TVlxFulltextResult::kReplaceWithHits || mode == TVlxFulltextResult::kToggleHits))
        relation->SortBookmarks(order_, list);
    // Handed over last, because the accessor owns the hits from here on.
    accessor_->SetFulltextResult(std::move(hits));
    return found;
}

int32_t TVlxCursor::SetFulltextFilter(const std::string& indexName, const std::u16string& text, int32_t mode)
{
    if (GetRelation() == nullptr)
        return -17;
    // Forgets the remembered search and frees the accessor's hits, so later rebuilds no longer
    // apply it.
    if (text.empty()) {
        fulltextText_.clear();
        fulltextIndex_.clear();
        accessor_->FreeFulltextResult();
        return 0;
    }
    // The mode holds for this call alone; a later RebuildRestriction uses the remembered text only
    // to narrow the filter's records.
    const int32_t found = ApplyFulltext(indexName, text, mode, GetViewList());
    if (found < 0)
        return found;
    // Remembered only after success, so a failed search leaves the previous one in force for the
    // next rebuild.
    fulltextText_ = text;
    fulltextIndex_ = indexName;
    // The shown list has just changed, and the cursor's record may no longer be in it.
    if (filterActive_)
        MakePositionValid();
    return found;
}

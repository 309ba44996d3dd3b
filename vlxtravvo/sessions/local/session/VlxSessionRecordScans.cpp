// The combinations of related records that the engine language's record
// scans walk over ("LoopRecs", "Exists", "CountRecs", "SumRecs" reading
// more than the current table): the context's current relation stands on
// its current record; the other relations of the set, widened by the
// tables their Link columns refer to, join along Link columns in nested
// loops: a relation linked to one already placed is walked over the records
// whose link holds the placed record's id (detail) or stands on the one
// record its own link names (master); a relation linked to none is walked
// whole.  Each relation is read through the context's accessor (else the
// session's default one) under the relations' read locks, and every
// accessor gets its position back afterwards.
#include "VlxLocalSession.h"

#include "VlxColumnDefs.h"
#include "VlxRelation.h"
#include "VlxTableColumns.h"

#include <functional>
#include <vector>

namespace {

// How a relation joins the ones placed before it.
struct TScanStep {
    int32_t RelationNo = 0;
    IVlxAccessor* Accessor = nullptr;
    // The placed relation it joins, 0 for none (walked whole).
    int32_t Partner = 0;
    // Its Link column naming the partner (detail), or the partner's Link
    // column naming it (master).
    int32_t Column = 0;
    bool Detail = false;
};

// The first Link column of a relation that refers to the other one; 0 for
// none.
int32_t LinkColumnTo(TVlxRelation& relation, int32_t other)
{
    for (int32_t column = 1; column <= relation.GetColumnCount(); ++column) {
        if (relation.GetColumnType(column) != ftLink)
            continue;
        const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(relation.GetColumnDef(column));
        if (link != nullptr && link->FirstRelationNo == other)
            return column;
    }
    return 0;
}

} // namespace

int32_t TVlxLocalSession::ScanCombinations(TVlxDbContext& context, const TVlxRelationSet& relations,
                                           const std::function<bool()>& row)
{
    const int32_t root = context.GetCurrentRelation();
    auto accessorOf = [&](int32_t relationNo) -> IVlxAccessor* {
        IVlxAccessor* accessor = context.GetAccessor(relationNo);
        return accessor != nullptr ? accessor : GetAccessor(relationNo);
    };
    if (GetRelation(root) == nullptr || accessorOf(root) == nullptr)
        return Fail(58, std::to_string(root));

    // The set, widened by the tables its members' Link columns refer to.
    TVlxRelationSet set = relations;
    VlxServices::RelSetInclude(set, root);
    for (bool grown = true; grown;) {
        grown = false;
        for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
            TVlxRelation* relation = VlxServices::RelSetContains(set, n) ? GetRelation(n) : nullptr;
            if (relation == nullptr)
                continue;
            for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
                const auto* link = relation->GetColumnType(column) == ftLink
                    ? dynamic_cast<const TVlxAdlColumnDef*>(relation->GetColumnDef(column))
                    : nullptr;
                if (link != nullptr && link->FirstRelationNo > 0
                    && GetRelation(link->FirstRelationNo) != nullptr
                    && !VlxServices::RelSetContains(set, link->FirstRelationNo)) {
                    VlxServices::RelSetInclude(set, link->FirstRelationNo);
                    grown = true;
                }
            }
        }
    }

    // The order of the nested loops: each relation after one it joins.
    std::vector<TScanStep> steps;
    std::vector<int32_t> placed {root};
    std::vector<int32_t> waiting;
    for (int32_t n = 1; n <= kMaxRelationNo; ++n)
        if (n != root && VlxServices::RelSetContains(set, n)) {
            if (GetRelation(n) == nullptr || accessorOf(n) == nullptr)
                return Fail(58, std::to_string(n));
            waiting.push_back(n);
        }
    while (!waiting.empty()) {
        bool joined = false;
        for (size_t i = 0; i < waiting.size() && !joined; ++i) {
            const int32_t n = waiting[i];
            for (int32_t partner : placed) {
                TScanStep step;
                step.RelationNo = n;
                step.Accessor = accessorOf(n);
                if (const int32_t column = LinkColumnTo(*GetRelation(n), partner)) {
                    step.Partner = partner, step.Column = column, step.Detail = true;
                } else if (const int32_t back = LinkColumnTo(*GetRelation(partner), n)) {
                    step.Partner = partner, step.Column = back, step.Detail = false;
                } else {
                    continue;
                }
                steps.push_back(step);
                placed.push_back(n);
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
                joined = true;
                break;
            }
        }
        if (!joined) {
            // Nothing links it: every record combines.
            TScanStep step;
            step.RelationNo = waiting.front();
            step.Accessor = accessorOf(step.RelationNo);
            steps.push_back(step);
            placed.push_back(step.RelationNo);
            waiting.erase(waiting.begin());
        }
    }

    const int32_t locked = BeginReadRelations(set);
    if (locked < 0)
        return locked;
    for (const TScanStep& step : steps)
        step.Accessor->PushState();

    bool going = true;
    int32_t failure = 0;
    std::function<void(size_t)> walk = [&](size_t i) {
        if (i == steps.size()) {
            going = row();
            return;
        }
        const TScanStep& step = steps[i];
        TVlxRelation& relation = *GetRelation(step.RelationNo);
        int32_t wanted = 0;
        if (step.Partner != 0) {
            IVlxAccessor* partner = accessorOf(step.Partner);
            TVlxRelation& partnerRelation = *GetRelation(step.Partner);
            if (step.Detail) {
                if (partnerRelation.GetRecordId(partner->GetRecordBuffer(), wanted) < 0 || wanted <= 0)
                    return;
            } else {
                // The one master record the partner's link names.
                if (!partnerRelation.GetLink(partner->GetRecordBuffer(), step.Column, wanted) || wanted <= 0)
                    return;
                const int32_t recordNo = relation.RecordNoOfId(wanted);
                if (recordNo > 0 && step.Accessor->SetRecordNo(recordNo) == 0)
                    walk(i + 1);
                return;
            }
        }
        const int32_t count = relation.GetRecordCount();
        for (int32_t recordNo = 1; recordNo <= count && going; ++recordNo) {
            const int32_t moved = step.Accessor->SetRecordNo(recordNo);
            if (moved < 0) {
                failure = moved;
                going = false;
                return;
            }
            if (step.Detail) {
                int32_t link = 0;
                if (!relation.GetLink(step.Accessor->GetRecordBuffer(), step.Column, link) || link != wanted)
                    continue;
            }
            walk(i + 1);
        }
    };
    walk(0);

    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        step->Accessor->PopState();
    const int32_t ended = EndReadRelations(set);
    return failure < 0 ? failure : (ended < 0 ? ended : 0);
}

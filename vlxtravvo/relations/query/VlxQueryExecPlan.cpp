// The query execution plan: building the node tree from the link model,
// preparing the join indexes and enumerating the combinations that pass
// the condition, rated so that a failed condition advances the relation
// that decided it.
#include "VlxQueryExecPlan.h"

#include "SysExceptions.h"
#include "VlxCoreSolver.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxServices.h"
#include "VlxSqlConditionNodes.h"

using namespace VlxQueryPlan;
using namespace VlxServices;

// Turns a link model and a set of relations into a tree of joins and walks it one combination at a
// time. Build uses Nodes as a stack: a relation pushes a leaf, a join replaces the top two entries
// with one operator, and FinishBuild makes the remaining entry Root and takes the leaf order from
// it. First must run before Next. Next then loops between the tree and RateRow, with LastRating
// carrying each failed rating back into the tree.
TVlxQueryExecutionPlan::TVlxQueryExecutionPlan(TVlxServices* services) : Services(services) {}

TVlxQueryExecutionPlan::~TVlxQueryExecutionPlan() = default;

void TVlxQueryExecutionPlan::SetContext(TVlxDbContext* context)
{
    Context = context;
    Root.reset();
}

void TVlxQueryExecutionPlan::AddRelation(int32_t relationNo)
{
    IVlxAccessor* accessor = Context != nullptr ? Context->GetAccessor(relationNo) : nullptr;
    if (accessor == nullptr)
        throw Exception("Invalid link");
    Nodes.push_back(std::make_unique<TVlxQueryRelationNode>(this, accessor));
}

void TVlxQueryExecutionPlan::AddJoin(uint8_t kind, int32_t a, const TVlxHeaderKeyDescription& keyOfB,
                                     const TVlxHeaderKeyDescription& keyOfA, int32_t b)
{
    // Two subtrees must be on the stack. The top one becomes the right side, so the caller pushes
    // the left side first.
    if (Nodes.size() < 2)
        throw Exception("Invalid link");
    std::unique_ptr<TVlxQueryExecNode> right = std::move(Nodes.back());
    Nodes.pop_back();
    std::unique_ptr<TVlxQueryExecNode> left = std::move(Nodes.back());
    Nodes.pop_back();
    // Relation numbers start at 1, so 0 on both sides marks a join without a link, and the kind
    // passed in is then ignored.
    const bool cross = a == 0 && b == 0;
    auto node = std::make_unique<TVlxQueryOperatorNode>(this, std::move(left),
                                                        cross ? uint8_t(jkCross) : kind, std::move(right));
    if (!cross && !node->Link(a, keyOfB, keyOfA, b, false)) {
        // Give the subtrees back so that nothing is lost before the throw.
        Nodes.push_back(std::move(node->LeftNode));
        Nodes.push_back(std::move(node->RightNode));
        throw Exception("Invalid link");
    }
    Nodes.push_back(std::move(node));
}

void TVlxQueryExecutionPlan::FinishBuild()
{
    if (Nodes.empty())
        return;
    Root = std::move(Nodes.front());
    Nodes.erase(Nodes.begin());
    if (Root->OpenIndexes() != 0)
        throw Exception("Could not open indexes.");
    RelationOrder.clear();
    Root->CollectTables(RelationOrder);
    Root->Number(0);
}

// Leaves exactly one more subtree on the stack than it found. With master 1, details 2 and 3, and
// 4 under 2, the joins are made in the order 4 to 2, 2 to 1, 3 to 1.
void TVlxQueryExecutionPlan::BuildFrom(const TVlxQueryLinkModel& model, int32_t master, TVlxRelationSet& set)
{
    AddRelation(master);
    // Taken out before the loop and through a reference, so no relation is visited twice, even
    // with links in a ring, and Build sees what is left.
    RelSetExclude(set, master);
    for (int32_t detail = 1; detail <= 254; ++detail) {
        if (!RelSetContains(set, detail) || model.MasterOf(detail) != master)
            continue;
        BuildFrom(model, detail, set);
        const TVlxQueryLink& link = *model.LinkOf(detail);
        AddJoin(link.Optional ? jkLeft : jkInner, detail, link.MasterKey, link.DetailKey, master);
    }
}

TVlxDbContext* TVlxQueryExecutionPlan::Build(const TVlxQueryLinkModel& model, TVlxDbContext* context,
                                             TVlxRelationSet relations)
{
    // Masters missing from the set are added first; otherwise a detail whose master was not asked
    // for would not be reached from the root.
    model.AddLinkedRelations(relations);
    SetContext(context);
    Nodes.clear();
    if (model.Root > 0 && RelSetContains(relations, model.Root))
        BuildFrom(model, model.Root, relations);
    for (int32_t n = 1; n <= 254; ++n) {
        if (!RelSetContains(relations, n))
            continue;
        RelSetExclude(relations, n);
        AddRelation(n);
        if (Nodes.size() > 1)
            AddJoin(jkCross, 0, {}, {}, 0);
    }
    FinishBuild();
    if (Context != nullptr)
        Context->SetRelationOrder(RelationOrder);
    return Context;
}

void TVlxQueryExecutionPlan::FixRecord(int32_t relationNo, int32_t recordNo)
{
    if (Root)
        Root->FixRecord(relationNo, recordNo);
}

void TVlxQueryExecutionPlan::First()
{
    RowCount = 0;
    LastRating = 0;
    if (!Root)
        return;
    if (Root->OpenIndexes() != 0)
        throw Exception("Could not open indexes.");
    Root->Prepare();
    Root->Reset();
    Root->Rewind();
}

// Returns a negative value when the combination passes, otherwise the rating of the failed
// condition. An SQL condition takes precedence over compiled code, and with neither set every
// combination passes.
int32_t TVlxQueryExecutionPlan::RateRow()
{
    if (Condition != nullptr)
        return Condition->Rate();
    if (ConditionCode.empty())
        return -1;
    TVlxCoreSolver* solver
        = Services != nullptr ? dynamic_cast<TVlxCoreSolver*>(Services->Solver()) : nullptr;
    if (solver == nullptr)
        return -1;
    uint16_t level = 0;
    int16_t error = 0;
    std::string code = ConditionCode;
    if (solver->ExecuteInContext(Context, 0, code, level, error, 0))
        return -1;
    return static_cast<int16_t>(level);
}

int32_t TVlxQueryExecutionPlan::Next()
{
    if (!Root)
        return 0;
    for (;;) {
        if (Root->Next(LastRating) != nrRow)
            return 0;
        // Counts the combinations tried, including those the condition rejects.
        ++RowCount;
        const int32_t rating = RateRow();
        LastRating = rating;
        if (rating < 0) {
            // The next call must advance normally, since no condition failed on the combination
            // handed out.
            LastRating = 0;
            return 1;
        }
    }
}

void TVlxQueryExecutionPlan::Finish()
{
    if (Root)
        Root->Finish();
}

IVlxAccessor* TVlxQueryExecutionPlan::GetAccessor(int32_t relationNo)
{
    TVlxQueryRelationNode* node = Root ? Root->FindNode(relationNo) : nullptr;
    return node != nullptr ? node->GetAccessor() : nullptr;
}

std::string TVlxQueryExecutionPlan::Describe()
{
    std::string text;
    if (Root)
        Root->Describe(text);
    return text;
}

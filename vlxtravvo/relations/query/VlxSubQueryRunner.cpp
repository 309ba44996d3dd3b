// The runner of a sub-query: its own context and accessors, a plan over its
// FROM list, and the rows of each rerun (WHERE, groups, HAVING, DISTINCT,
// TOP) in a result set.
#include "VlxSubQueryRunner.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxColumnDefs.h"
#include "VlxDbContext.h"
#include "VlxIndexFile.h"
#include "VlxLocalSession.h"
#include "VlxQueryExecPlan.h"
#include "VlxRelation.h"
#include "VlxResultSet.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlErrors.h"
#include "VlxTemplates.h"
#include "VlxVariant.h"

#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>

namespace {

constexpr int32_t kUnknownIdentifier = 50;
constexpr int32_t kNotSupported = 117;
constexpr int32_t kLowestRecordNo = 1;
constexpr int32_t kHighestRecordNo = 2147483647;

[[noreturn]] void NotSupported()
{
    SqlRaiseEngineError(kNotSupported, std::string());
}

// Resets or updates the running state of every aggregate it visits.
class TAggregateVisitor : public TVlxSyntaxNodeVisitor {
public:
    explicit TAggregateVisitor(bool reset) : reset_(reset) {}
    void Visit(TObject& node) override
    {
        if (auto* function = dynamic_cast<TVlxFunction*>(&node)) {
            if (reset_)
                function->ResetAggregate();
            else
                function->UpdateAggregate();
        }
    }

private:
    bool reset_;
};

// Searches every full-text predicate it visits again.
class TFulltextRefresh : public TVlxSyntaxNodeVisitor {
public:
    void Visit(TObject& node) override
    {
        if (auto* predicate = dynamic_cast<TVlxSqlFulltextPredicate*>(&node))
            predicate->Search();
    }
};

// A value as part of a group key: equal values give equal texts.
void AppendKey(std::string& key, const TVlxVariant& value)
{
    if (VlxVariant::IsNull(value) || VlxVariant::IsEmpty(value)) {
        key += "N;";
        return;
    }
    key += std::to_string(value.Tag) + ":";
    if (value.Tag == vtString || value.Tag == vtWideText)
        key += WideToUtf8(value.Text);
    else
        key += VlxVariant::ToStr(value);
    key += '\0';
}

void AcceptAll(TVlxSqlSelectExpression& select, TVlxSyntaxNodeVisitor& visitor)
{
    for (const auto& element : select.Elements) {
        if (element->Expression)
            element->Expression->Accept(visitor);
    }
    if (select.Having)
        select.Having->Accept(visitor);
    if (select.TopTest)
        select.TopTest->Accept(visitor);
}

} // namespace

TVlxSubQueryRunner::TVlxSubQueryRunner(TVlxSqlQuery& query, const TSqlBinding& outer) : query_(query)
{
    session_ = dynamic_cast<TVlxLocalSession*>(outer.Context.GetHost());
    TVlxSqlTableExpression* expression = query.TableExpression.get();
    if (!session_ || !expression || expression->Next || !expression->FirstTerm || expression->FirstTerm->Next)
        NotSupported();
    TVlxSqlTablePrimitive* primitive = expression->FirstTerm->Primitive.get();
    context_ = std::make_unique<TVlxDbContext>(session_);
    auto plan = std::make_unique<TVlxQueryExecutionPlan>(session_->GetServices());
    plan->SetContext(context_.get());
    if (auto* select = dynamic_cast<TVlxSqlSelectExpression*>(primitive)) {
        select_ = select;
        if (select->HasRaster() || select->FromList.Items.empty())
            NotSupported();
        for (const auto& reference : select->FromList.Items)
            AddReference(*reference);
        if (tables_.size() > static_cast<size_t>(TVlxResultSet::kMaxRelations))
            NotSupported();
        for (size_t i = 0; i < select->FromList.Items.size(); ++i) {
            BuildReference(*plan, *select->FromList.Items[i]);
            if (i > 0)
                plan->AddJoin(VlxQueryPlan::jkCross, 0, {}, {}, 0);
        }
    } else if (auto* table = dynamic_cast<TVlxSqlTableSimplePrimitive*>(primitive);
               table && table->IsNamedTable()) {
        AddTable(table->TableName);
        plan->AddRelation(tables_.front().RelationNo);
    } else {
        NotSupported();
    }
    plan->FinishBuild();
    context_->SetRelationOrder(plan->RelationOrder);
    context_->SetCurrentRelation(static_cast<int16_t>(tables_.front().RelationNo));

    // Bound in this context, the query's own names are its tables'; the rest
    // go through its resolver to the outer context.
    for (TVlxSqlTablePrimitive* each : expression->Primitives())
        each->ResolveAliases();
    query.Bind(*context_, outer.Options);
    if (select_) {
        const TSqlBinding binding {
            *session_->GetServices(), *context_, outer.Options,
            [this](TVlxSimpleFactor& factor, const std::string& name, TVlxSqlVariable*& variable) {
                return query_.ResolveName(&factor, name, variable);
            },
            &query_};
        for (const auto& element : select_->Elements) {
            if (element->Expression)
                element->Expression->Bind(binding);
        }
        for (const auto& group : select_->GroupBy)
            group->Bind(binding);
        plan->Condition = select_->Where.get();
        NarrowByIndexes(*plan);
    }
    if (select_ && select_->Top > 0)
        ResolveSortKeys();
    result_ = std::make_unique<TVlxResultSet>(session_, "subquery", std::move(plan));
    AddColumns();
    result_->Open(0);
}

TVlxSubQueryRunner::~TVlxSubQueryRunner()
{
    result_.reset();
    // An accessor whose table was closed meanwhile went with the table's
    // listener list; it must not tell the freed table that it goes.
    for (TTable& table : tables_) {
        if (session_->GetRelation(table.RelationNo) != table.Relation)
            static_cast<void>(table.Accessor.release());
    }
}

void TVlxSubQueryRunner::Register()
{
    TVlxSqlSubQueryRunner::RegisterFactory([](TVlxSqlQuery& query, const TSqlBinding& outer) {
        return std::unique_ptr<TVlxSqlSubQueryRunner>(std::make_unique<TVlxSubQueryRunner>(query, outer));
    });
}

TVlxRelation* TVlxSubQueryRunner::GetResultRelation()
{
    return result_.get();
}

// ---- the tables

void TVlxSubQueryRunner::AddTable(const std::string& name)
{
    const int32_t relationNo = session_->FindRelation(name);
    TVlxRelation* relation = relationNo > 0 ? session_->GetRelation(relationNo) : nullptr;
    if (!relation)
        SqlRaiseCommandError(kUnknownIdentifier, name);
    // The context holds one accessor per relation number.
    if (context_->GetAccessor(relationNo))
        NotSupported();
    auto accessor = std::make_unique<TVlxAccessor>(relation, "subquery");
    // A change of the table's records changes the rows: the next evaluation
    // runs the sub-query again.
    TVlxSqlQuery* query = &query_;
    accessor->OnRecordsChanged = [query] { query->NeedsRerun = true; };
    accessor->OnTableEmptied = [query] { query->NeedsRerun = true; };
    accessor->OnRecordDeleted = [query](TVlxAccessor*, int32_t, int32_t) { query->NeedsRerun = true; };
    context_->Bind(relationNo, accessor.get());
    tables_.push_back({relationNo, relation, std::move(accessor)});
}

void TVlxSubQueryRunner::AddReference(TVlxSqlTableReference& reference)
{
    if (reference.Left && reference.Right) {
        AddReference(*reference.Left);
        AddReference(*reference.Right);
    } else {
        AddTable(reference.TableName);
    }
}

// A table is a leaf; a join joins its two sides, its ON condition testing
// each right row.
void TVlxSubQueryRunner::BuildReference(TVlxQueryExecutionPlan& plan, TVlxSqlTableReference& reference)
{
    if (!(reference.Left && reference.Right)) {
        plan.AddRelation(session_->FindRelation(reference.TableName));
        return;
    }
    BuildReference(plan, *reference.Left);
    BuildReference(plan, *reference.Right);
    plan.AddJoin(VlxQueryPlan::jkCross, 0, {}, {}, 0);
    auto* join = dynamic_cast<TVlxQueryOperatorNode*>(plan.Nodes.back().get());
    join->JoinKind = reference.JoinKind;
    join->JoinCondition = reference.JoinCondition.get();
}

bool TVlxSubQueryRunner::TablesAreOpen() const
{
    for (const TTable& table : tables_) {
        if (session_->GetRelation(table.RelationNo) != table.Relation)
            return false;
    }
    return true;
}

// A table of a FROM list without joins whose column WHERE compares, in one
// of its ANDed terms, with a value of no table (an outer value or a
// literal) reads only the range of that value in an index on the column,
// when it has one.  WHERE still decides each row.  Where the test of a
// rewritten comparison narrows, rows outside the range may make it unknown
// (ReadRowsOfUnknownTests).
void TVlxSubQueryRunner::NarrowByIndexes(TVlxQueryExecutionPlan& plan)
{
    TVlxSearchCondition* where = select_->Where.get();
    if (!where || where->Next)
        return;
    for (const auto& reference : select_->FromList.Items) {
        if (reference->Left || reference->Right)
            return;
    }
    for (TVlxBooleanTerm* term = where->FirstTerm.get(); term; term = term->Next.get()) {
        TVlxBooleanFactor& factor = *term->Factor;
        if (factor.Negated || factor.Nested || factor.Operator != scoEqual || !factor.Left || !factor.Right
            || (typeid(factor) != typeid(TVlxBooleanFactor) && typeid(factor) != typeid(TVlxSqlQuantifiedTest)))
            continue;
        for (TVlxExpression* side : {factor.Left.get(), factor.Right.get()}) {
            TVlxExpression* other = side == factor.Left.get() ? factor.Right.get() : factor.Left.get();
            const TVlxSimpleFactor* column = side->SingleFactor();
            const TVlxSimpleFactor* value = other->SingleFactor();
            if (!column || !column->IsColumn() || !column->Accessor || !value
                || !(value->IsLiteral() || value->IsVariable()) || column->Sign != 0 || value->Sign != 0)
                continue;
            TVlxRelation* relation = column->Accessor->GetRelation();
            TVlxHeaderKeyDescription key {};
            VlxIndexFile::SetKeyField(key.data(), 1, static_cast<uint16_t>(column->ColumnNo),
                                      static_cast<uint16_t>(relation->GetColumnSize(column->ColumnNo)),
                                      static_cast<uint8_t>(relation->GetColumnType(column->ColumnNo)));
            const int32_t slot = relation->FindIndexForKey(key, false, false);
            const int32_t relationNo = column->Accessor->GetRelationNo();
            TVlxQueryRelationNode* node = plan.Root->FindNode(relationNo);
            if (slot >= 0 && node && node->IndexSlot < 0 && !node->FulltextFilter) {
                plan.Root->SetKeyExpressions(relationNo, slot, {other, other});
                if (auto* test = dynamic_cast<TVlxSqlQuantifiedTest*>(&factor)) {
                    const TVlxColumnDef* definition = relation->GetColumnDef(column->ColumnNo);
                    narrowingTest_
                        = {test, other, relationNo, definition != nullptr && definition->HasNullIndicator()};
                }
            }
            break;
        }
    }
}

// The narrowed read found no row, so the comparison is false, or unknown
// when some row that the rest of WHERE takes makes its test "e = x"
// unknown.  Inside the range of x no row did; outside it such rows are
// those whose e is NULL, or every row when x is NULL.  They are read now
// (through the same index: the range of NULL, or all of it), only when the
// answer depends on them.  No row passes WHERE in this read (its test is
// unknown), so the result stays empty; the test tells the comparison.
void TVlxSubQueryRunner::ReadRowsOfUnknownTests(TVlxQueryExecutionPlan& plan)
{
    const TNarrowingTest& narrowing = narrowingTest_;
    if (!narrowing.Test || !narrowing.Test->UnknownSeen || *narrowing.Test->UnknownSeen)
        return;
    TVlxQueryRelationNode* node = plan.Root->FindNode(narrowing.RelationNo);
    TVlxRelation* relation = node ? node->Accessor->GetRelation() : nullptr;
    TVlxIndexFile* index = relation && node->IndexSlot >= 0 ? relation->GetIndex(node->IndexSlot) : nullptr;
    if (!index)
        return;
    TVlxVariant compared;
    narrowing.Compared->EvaluateValue(compared);
    const bool comparedIsNull = VlxVariant::IsNull(compared);
    if (!comparedIsNull && !narrowing.ColumnHoldsNull)
        return;
    // The range of x goes back in place however the read ends.
    struct TRestore {
        TVlxQueryRelationNode& Node;
        std::vector<std::unique_ptr<TVlxExpression>> Expressions;
        std::vector<uint8_t> Lower;
        std::vector<uint8_t> Upper;
        ~TRestore()
        {
            Node.KeyExpressions = std::move(Expressions);
            Node.LowerKey = std::move(Lower);
            Node.UpperKey = std::move(Upper);
        }
    } restore {*node, std::move(node->KeyExpressions), std::move(node->LowerKey), std::move(node->UpperKey)};
    node->KeyExpressions.clear();
    node->LowerKey.clear();
    node->UpperKey.clear();
    if (!comparedIsNull) {
        // The index is over the column alone; a record of zeros holds NULL
        // in every column with a null indicator.
        const uint8_t* description = index->KeyDescription().data();
        std::vector<uint8_t> record(static_cast<size_t>(std::max(relation->GetRecordSize(), 0)));
        node->LowerKey.resize(static_cast<size_t>(index->KeyBufferSize()));
        node->UpperKey.resize(node->LowerKey.size());
        relation->MakeKey(record.data(), description, node->LowerKey.data(), kLowestRecordNo);
        relation->MakeBoundKey(node->LowerKey.data(), node->IndexSlot, false, 1);
        relation->MakeKey(record.data(), description, node->UpperKey.data(), kHighestRecordNo);
        relation->MakeBoundKey(node->UpperKey.data(), node->IndexSlot, true, 1);
    }
    plan.First();
    while (plan.Next() == 1) {
    }
    plan.Finish();
}

// ---- the result's columns

void TVlxSubQueryRunner::AddRelationColumns(const TTable& table)
{
    for (int32_t column = 1; column <= table.Relation->GetColumnCount(); ++column) {
        std::unique_ptr<TVlxColumnDef> definition = table.Relation->GetColumnDef(column)->Clone();
        definition->SetOrigin(static_cast<uint16_t>(table.RelationNo), static_cast<uint16_t>(column));
        result_->AddColumn(std::move(definition),
                           std::make_unique<TVlxColumnOrigin>(TVlxColumnOrigin::okColumn));
    }
}

void TVlxSubQueryRunner::AddColumns()
{
    if (!select_) {
        AddRelationColumns(tables_.front());
        return;
    }
    for (const auto& element : select_->Elements) {
        if (element->Expression) {
            const TVlxSimpleFactor* factor = element->Expression->SingleFactor();
            if (!factor || !factor->IsColumn() || !factor->Accessor)
                continue;
            const int32_t relationNo = factor->Accessor->GetRelationNo();
            std::unique_ptr<TVlxColumnDef> definition
                = factor->Accessor->GetRelation()->GetColumnDef(factor->ColumnNo)->Clone();
            definition->SetOrigin(static_cast<uint16_t>(relationNo), static_cast<uint16_t>(factor->ColumnNo));
            result_->AddColumn(std::move(definition),
                               std::make_unique<TVlxColumnOrigin>(TVlxColumnOrigin::okColumn));
        } else {
            const int32_t relationNo
                = element->TableName.empty() ? 0 : session_->FindRelation(element->TableName);
            for (const TTable& table : tables_) {
                if (relationNo == 0 || table.RelationNo == relationNo)
                    AddRelationColumns(table);
            }
        }
    }
}

// ---- running

std::vector<int32_t> TVlxSubQueryRunner::CurrentRow() const
{
    std::vector<int32_t> row;
    for (int32_t i = 0; i < context_->GetRelationCount(); ++i) {
        IVlxAccessor* accessor = context_->GetAccessorAt(i);
        row.push_back(accessor->IsOnRecord() ? accessor->GetRecordNo() : 0);
    }
    return row;
}

void TVlxSubQueryRunner::PlaceOn(const std::vector<int32_t>& row)
{
    for (int32_t i = 0; i < context_->GetRelationCount(); ++i) {
        IVlxAccessor* accessor = context_->GetAccessorAt(i);
        const int32_t recordNo = static_cast<size_t>(i) < row.size() ? row[static_cast<size_t>(i)] : 0;
        if (recordNo <= 0 || accessor->SetRecordNo(recordNo) != 0)
            accessor->SetUnpositioned();
    }
}

// A group's aggregates over its rows, the accessors on its last row.
void TVlxSubQueryRunner::PlaceOnGroup(const std::vector<std::vector<int32_t>>& rows)
{
    TAggregateVisitor reset(true);
    TAggregateVisitor update(false);
    AcceptAll(*select_, reset);
    for (const auto& row : rows) {
        PlaceOn(row);
        AcceptAll(*select_, update);
    }
    if (rows.empty())
        PlaceOn({});
}

// The key of the current row's group: its GROUP BY values, or under
// DISTINCT its select list's.
std::string TVlxSubQueryRunner::GroupKey(bool grouped) const
{
    std::string key;
    TVlxVariant value;
    if (grouped) {
        for (const auto& group : select_->GroupBy) {
            group->EvaluateValue(value);
            AppendKey(key, value);
        }
        return key;
    }
    for (const auto& element : select_->Elements) {
        if (element->Expression) {
            element->Expression->EvaluateValue(value);
            AppendKey(key, value);
        } else {
            for (int32_t recordNo : CurrentRow())
                key += std::to_string(recordNo) + ",";
        }
    }
    return key;
}

void TVlxSubQueryRunner::Rerun()
{
    if (!TablesAreOpen())
        NotSupported();
    TFulltextRefresh refresh;
    query_.Accept(refresh);
    result_->ClearRows();
    firstValues_.clear();
    if (select_ && select_->Top > 0) {
        RunWithTop();
        return;
    }
    TVlxQueryExecutionPlan& plan = result_->GetPlan();
    const bool grouped = select_ && select_->HasGrouping();
    const bool distinct = select_ && select_->Distinct && !grouped;
    const int32_t top = select_ ? select_->Top : 0;
    const auto take = [this](const std::vector<int32_t>& row) { Take(row); };
    const auto full = [&] { return top > 0 && result_->GetRecordCount() >= top; };
    // Groups of rows in the order they first appear.
    std::vector<std::vector<std::vector<int32_t>>> groups;
    std::map<std::string, size_t> groupOf;
    if (grouped && select_->GroupBy.empty())
        groups.emplace_back(); // one group, even of no rows
    plan.First();
    while (plan.Next() == 1) {
        if (!grouped && !distinct) {
            if (select_ && select_->Having && !select_->Having->IsTrue())
                continue;
            take(CurrentRow());
            if (full())
                break;
            continue;
        }
        const std::string key = GroupKey(grouped);
        if (select_->GroupBy.empty() && grouped) {
            groups.front().push_back(CurrentRow());
            continue;
        }
        const auto [found, added] = groupOf.emplace(key, groups.size());
        if (added)
            groups.emplace_back();
        groups[found->second].push_back(CurrentRow());
    }
    plan.Finish();
    if (!grouped && !distinct) {
        if (result_->GetRecordCount() == 0)
            ReadRowsOfUnknownTests(plan);
        return;
    }
    // Each group: its aggregates over its rows, the accessors on its last
    // row, then HAVING.
    for (const auto& rows : groups) {
        if (full())
            break;
        PlaceOnGroup(rows);
        if (select_->Having && !select_->Having->IsTrue())
            continue;
        take(rows.empty() ? std::vector<int32_t>() : rows.back());
    }
}

// The accessors stand on the row (on the group, its aggregates computed).
void TVlxSubQueryRunner::Take(const std::vector<int32_t>& row)
{
    if (collecting_ && select_) {
        firstValues_.emplace_back();
        select_->Elements.front()->Expression->EvaluateValue(firstValues_.back());
    }
    TVlxResultSet::TRowBlock block {};
    for (size_t i = 0; i < row.size() && i < block.size(); ++i)
        block[i] = row[i];
    result_->AddRow(block);
}

// ---- TOP

// The columns of the query's ORDER BY: a column of one of its tables, named
// alone or with its table's name or alias, or the alias of a select
// element that is such a column.
void TVlxSubQueryRunner::ResolveSortKeys()
{
    std::vector<std::pair<std::string, std::string>> aliases;
    if (select_) {
        for (const auto& reference : select_->FromList.Items)
            reference->CollectAliases(aliases);
    }
    for (const auto& key : query_.SortKeys) {
        std::string qualifier;
        std::string name = key->Column;
        if (const size_t dot = name.find('.'); dot != std::string::npos) {
            qualifier = name.substr(0, dot);
            name = name.substr(dot + 1);
        }
        for (const auto& [alias, table] : aliases) {
            if (!qualifier.empty() && VlxSqlCommands::SameTableName(alias, qualifier))
                qualifier = table;
        }
        TSortColumn found {};
        for (size_t i = 0; qualifier.empty() && select_ && i < select_->Aliases.size(); ++i) {
            const TVlxSimpleFactor* factor = select_->Elements[i]->Expression
                ? select_->Elements[i]->Expression->SingleFactor()
                : nullptr;
            if (factor && factor->IsColumn() && factor->Accessor
                && VlxSqlCommands::SameTableName(select_->Aliases[i], name)) {
                found = {factor->Accessor->GetRelationNo(), factor->ColumnNo, key->Ascending};
                break;
            }
        }
        for (size_t i = 0; found.RelationNo == 0 && i < tables_.size(); ++i) {
            const TTable& table = tables_[i];
            if (!qualifier.empty() && !VlxSqlCommands::SameTableName(table.Relation->GetRelationName(), qualifier))
                continue;
            const int32_t column = table.Relation->FindColumnByName(name);
            if (column > 0)
                found = {table.RelationNo, column, key->Ascending};
        }
        if (found.RelationNo == 0)
            SqlRaiseCommandError(kUnknownIdentifier, key->Column);
        sortColumns_.push_back(found);
    }
}

// The values of the ORDER BY columns on the current row.
std::vector<TVlxVariant> TVlxSubQueryRunner::SortValues() const
{
    std::vector<TVlxVariant> values(sortColumns_.size());
    for (size_t i = 0; i < sortColumns_.size(); ++i) {
        IVlxAccessor* accessor = context_->GetAccessor(sortColumns_[i].RelationNo);
        if (accessor && accessor->IsOnRecord())
            accessor->GetRelation()->GetFieldValue(accessor->GetRecordBuffer(), sortColumns_[i].ColumnNo,
                                                   values[i]);
        else
            VlxVariant::SetNull(values[i]);
    }
    return values;
}

// The rows that pass WHERE (as groups, then HAVING, when the query groups
// or is DISTINCT), in the order of ORDER BY (NULL first, ties in the order
// of reading), the first TOP of them; then the test of a rewritten
// comparison on each of those, the rows it holds for being the result.
void TVlxSubQueryRunner::RunWithTop()
{
    TVlxQueryExecutionPlan& plan = result_->GetPlan();
    const bool grouped = select_->HasGrouping();
    const bool distinct = select_->Distinct && !grouped;
    const size_t top = static_cast<size_t>(select_->Top);
    const bool sorted = !sortColumns_.empty();
    struct TOutput {
        std::vector<int32_t> Row;
        size_t Group;
        std::vector<TVlxVariant> Keys;
    };
    constexpr size_t kNoGroup = static_cast<size_t>(-1);
    std::vector<TOutput> outputs;
    std::vector<std::vector<std::vector<int32_t>>> groups;
    std::map<std::string, size_t> groupOf;
    if (grouped && select_->GroupBy.empty())
        groups.emplace_back();
    plan.First();
    while (plan.Next() == 1) {
        if (!grouped && !distinct) {
            if (select_->Having && !select_->Having->IsTrue())
                continue;
            outputs.push_back({CurrentRow(), kNoGroup, SortValues()});
            if (!sorted && outputs.size() >= top)
                break;
            continue;
        }
        const std::string key = GroupKey(grouped);
        const auto [found, added] = groupOf.emplace(key, groups.size());
        if (added && !(grouped && select_->GroupBy.empty()))
            groups.emplace_back();
        groups[grouped && select_->GroupBy.empty() ? 0 : found->second].push_back(CurrentRow());
    }
    plan.Finish();
    const auto placeOnGroup = [&](size_t group) { PlaceOnGroup(groups[group]); };
    for (size_t group = 0; group < groups.size() && (sorted || outputs.size() < top); ++group) {
        placeOnGroup(group);
        if (select_->Having && !select_->Having->IsTrue())
            continue;
        outputs.push_back({groups[group].empty() ? std::vector<int32_t>() : groups[group].back(), group,
                           SortValues()});
    }
    if (sorted) {
        TVlxSolver* solver = session_->GetServices()->Solver();
        std::stable_sort(outputs.begin(), outputs.end(), [&](const TOutput& a, const TOutput& b) {
            for (size_t i = 0; i < sortColumns_.size(); ++i) {
                const bool aNull = VlxVariant::IsNull(a.Keys[i]) || VlxVariant::IsEmpty(a.Keys[i]);
                const bool bNull = VlxVariant::IsNull(b.Keys[i]) || VlxVariant::IsEmpty(b.Keys[i]);
                int order = aNull || bNull ? (aNull == bNull ? 0 : aNull ? -1 : 1)
                                           : solver->CompareVariants(a.Keys[i], b.Keys[i], 1) - 2;
                if (!sortColumns_[i].Ascending)
                    order = -order;
                if (order != 0)
                    return order < 0;
            }
            return false;
        });
    }
    if (outputs.size() > top)
        outputs.resize(top);
    for (const TOutput& output : outputs) {
        if (select_->TopTest || collecting_) {
            if (output.Group != kNoGroup)
                placeOnGroup(output.Group);
            else
                PlaceOn(output.Row);
        }
        if (select_->TopTest && !select_->TopTest->IsTrue())
            continue;
        Take(output.Row);
    }
}

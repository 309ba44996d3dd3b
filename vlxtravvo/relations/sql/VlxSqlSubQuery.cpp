// The predicates over a sub-query and the full-text predicate.  Binding a
// comparison with a sub-query rewrites it into EXISTS: the compared value
// moves into the sub-query's WHERE (or HAVING) as an outer reference.  A
// second copy of the sub-query keeps the rows where that value or the row's
// value is NULL, so that the comparison is unknown where SQL has it unknown.
#include "VlxSqlCommand.h"

#include "SysUnicode.h"
#include "VlxDbContext.h"
#include "VlxFulltextResult.h"
#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSqlErrors.h"
#include "VlxVariant.h"

#include <algorithm>

namespace {

constexpr int32_t kInvalidCondition = 7;
constexpr int32_t kUnknownIdentifier = 50;
constexpr int32_t kNotSupported = 117;

std::unique_ptr<TVlxBooleanFactor> IsNullTest(std::unique_ptr<TVlxExpression> operand)
{
    auto test = std::make_unique<TVlxBooleanFactor>();
    test->Left = std::move(operand);
    test->Operator = scoIsNull;
    return test;
}

// The select's WHERE (HAVING when grouped) becomes "term AND (old)".
void PutInFront(TVlxSqlSelectExpression& select, std::unique_ptr<TVlxBooleanTerm> term)
{
    const bool grouped = select.HasGrouping() || select.Distinct;
    std::unique_ptr<TVlxSearchCondition> old = grouped ? select.TakeHaving() : select.TakeWhere();
    if (old) {
        auto nested = std::make_unique<TVlxBooleanFactor>();
        nested->Nested = std::move(old);
        TVlxBooleanTerm* last = term.get();
        while (last->Next)
            last = last->Next.get();
        last->Next = std::make_unique<TVlxBooleanTerm>(std::move(nested));
    }
    auto condition = std::make_unique<TVlxSearchCondition>(std::move(term));
    if (grouped)
        select.Having = std::move(condition);
    else
        select.Where = std::move(condition);
}

TVlxSqlSelectExpression* FirstSelect(TVlxSqlQuery* query)
{
    TVlxSqlTableExpression* expression = query ? query->TableExpression.get() : nullptr;
    return expression && expression->FirstTerm
        ? dynamic_cast<TVlxSqlSelectExpression*>(expression->FirstTerm->Primitive.get())
        : nullptr;
}

} // namespace

// ---- the runner's maker

namespace {

TVlxSqlSubQueryRunner::TFactory& RunnerFactory()
{
    static TVlxSqlSubQueryRunner::TFactory factory;
    return factory;
}

} // namespace

void TVlxSqlSubQueryRunner::RegisterFactory(TFactory factory)
{
    RunnerFactory() = std::move(factory);
}

const TVlxSqlSubQueryRunner::TFactory& TVlxSqlSubQueryRunner::GetFactory()
{
    return RunnerFactory();
}

// ---- sub-query comparisons

TVlxSqlSubQueryComparison::TVlxSqlSubQueryComparison() = default;

TVlxSqlSubQueryComparison::~TVlxSqlSubQueryComparison() = default;

std::u16string TVlxSqlSubQueryComparison::GetLanguageText() const
{
    return u"NOT YET IMPLEMENTED";
}

std::u16string TVlxSqlSubQueryComparison::GetSqlText() const
{
    const std::u16string query
        = SubQuery && SubQuery->TableExpression ? SubQuery->TableExpression->GetSqlText() : u"";
    const std::u16string negation = Negated ? u"NOT " : u"";
    switch (Operator) {
    case scoExists:
        return negation + u"Exists(" + query + u") ";
    case scoIn:
        return negation + (Left ? Left->GetSqlText() : u"") + u" IN (" + query + u") ";
    default:
        // Written as parsed, so that the text reads back.
        return negation + (Left ? Left->GetSqlText() : u"") + u" "
            + VlxSqlOperators::OperatorSqlName(Operator) + (Quantifier == 1 ? u" ALL (" : u" ANY (") + query
            + u")";
    }
}

bool TVlxSqlSubQueryComparison::HasRows(TVlxSqlQuery& query, TVlxRelation& relation)
{
    query.UpdateOuterReferences();
    if (query.NeedsRerun) {
        if (query.RerunCallback)
            query.RerunCallback();
        query.NeedsRerun = false;
    }
    return relation.GetRecordCount() > 0;
}

void TVlxSqlSubQueryComparison::Evaluate(TSqlRatings&, uint8_t& result)
{
    if (!ResultRelation || !SubQuery)
        SqlRaiseEngineError(kNotSupported, std::string());
    if (HasRows(*SubQuery, *ResultRelation))
        result = sqlTrue;
    else if (UnknownQuery && UnknownRelation && HasRows(*UnknownQuery, *UnknownRelation))
        result = sqlUnknown;
    else
        result = sqlFalse;
    if (Negated && result != sqlUnknown)
        result = result == sqlTrue ? sqlFalse : sqlTrue;
}

std::unique_ptr<TVlxBooleanFactor> TVlxSqlSubQueryComparison::Clone() const
{
    auto copy = std::make_unique<TVlxSqlSubQueryComparison>();
    CopyTo(*copy);
    copy->Quantifier = Quantifier;
    copy->SubQuery = SubQuery ? SubQuery->Clone() : nullptr;
    copy->UnknownQuery = UnknownQuery ? UnknownQuery->Clone() : nullptr;
    // A runner's relation stays with the runner; the copy is bound anew.
    copy->ResultRelation = runner_ ? nullptr : ResultRelation;
    copy->UnknownRelation = unknownRunner_ ? nullptr : UnknownRelation;
    return copy;
}

void TVlxSqlSubQueryComparison::RenameTable(const std::string& oldName, const std::string& newName)
{
    TVlxBooleanFactor::RenameTable(oldName, newName);
    if (SubQuery) {
        TVlxReplaceOuterAliasVisitor visitor(oldName, newName);
        SubQuery->Accept(visitor);
    }
}

// x op ALL (SELECT e ... WHERE w) becomes NOT EXISTS (SELECT e ... WHERE e
// op' x AND w), with op' the mirrored and negated op; ANY and SOME keep
// EXISTS with the mirrored op; IN compares with "=".  UnknownQuery becomes
// SELECT e ... WHERE (e IS NULL OR x IS NULL) AND w.
void TVlxSqlSubQueryComparison::RewriteToExists()
{
    const std::string text = WideToAnsi(GetSqlText());
    TVlxSqlSelectExpression* select = FirstSelect(SubQuery.get());
    if (!select || select->Elements.empty() || !select->Elements[0]->Expression || !Left)
        SqlRaiseCommandError(kInvalidCondition, text);
    UnknownQuery = SubQuery->Clone();
    Left->ColumnsToVariables();
    {
        TVlxSqlSelectExpression& unknown = *FirstSelect(UnknownQuery.get());
        auto either = std::make_unique<TVlxSearchCondition>(
            std::make_unique<TVlxBooleanTerm>(IsNullTest(unknown.Elements[0]->Expression->Clone())));
        either->Next = std::make_unique<TVlxSearchCondition>(
            std::make_unique<TVlxBooleanTerm>(IsNullTest(Left->Clone())));
        auto nested = std::make_unique<TVlxBooleanFactor>();
        nested->Nested = std::move(either);
        PutInFront(unknown, std::make_unique<TVlxBooleanTerm>(std::move(nested)));
    }
    uint8_t compared = scoNone;
    if (Operator == scoEqual || (Operator >= scoNotEqual && Operator <= scoGreaterEqual))
        compared = Operator;
    else if (Operator == scoIn)
        compared = scoEqual;
    uint8_t code = VlxSqlOperators::MirrorOperator(compared);
    if (Quantifier == 1) {
        code = VlxSqlOperators::NegateOperator(code);
        Negated = Negated ? 0 : 1;
    }
    auto comparison = std::make_unique<TVlxBooleanFactor>();
    comparison->Left = select->Elements[0]->Expression->Clone();
    comparison->Operator = code;
    comparison->Right = std::move(Left);
    PutInFront(*select, std::make_unique<TVlxBooleanTerm>(std::move(comparison)));
    Operator = scoExists;
}

void TVlxSqlSubQueryComparison::BindSubQuery(TVlxSqlQuery& query, const TSqlBinding& binding,
                                             std::unique_ptr<TVlxSqlSubQueryRunner>& runner,
                                             TVlxRelation*& relation)
{
    if (!query.Session)
        query.Session = &binding.Session;
    if (binding.Query) {
        // Inside a query: that query resolves the outer references.
        TVlxSqlQuery* outer = binding.Query;
        query.OuterResolver = [outer](TVlxSqlQuery& inner, const std::string& name, TVlxSqlVariable*& variable) {
            return outer->ResolveName(&inner, name, variable);
        };
    } else {
        // A condition outside any query: its own context does.
        TVlxDbContext* context = &binding.Context;
        query.OuterResolver
            = [this, context](TVlxSqlQuery& inner, const std::string& name, TVlxSqlVariable*& variable) {
                  return TVlxSqlQuery::ResolveOuterReference(*context, inner, name, outerVariables_, variable);
              };
    }
    runner.reset();
    if (const TVlxSqlSubQueryRunner::TFactory& factory = TVlxSqlSubQueryRunner::GetFactory()) {
        runner = factory(query, binding);
        relation = runner->GetResultRelation();
        TVlxSqlSubQueryRunner* made = runner.get();
        query.RerunCallback = [made] { made->Rerun(); };
        query.NeedsRerun = true;
        return;
    }
    query.Bind(binding.Context, binding.Options);
}

void TVlxSqlSubQueryComparison::Bind(const TSqlBinding& binding)
{
    Solver = binding.Session.Solver();
    Options = binding.Options;
    if (!SubQuery)
        SqlRaiseCommandError(kInvalidCondition, WideToAnsi(GetSqlText()));
    if (Operator != scoExists)
        RewriteToExists();
    BindSubQuery(*SubQuery, binding, runner_, ResultRelation);
    if (UnknownQuery)
        BindSubQuery(*UnknownQuery, binding, unknownRunner_, UnknownRelation);
}

// ---- full text

TVlxSqlFulltextPredicate::TVlxSqlFulltextPredicate()
{
    Operator = scoContains;
}

TVlxSqlFulltextPredicate::~TVlxSqlFulltextPredicate() = default;

std::u16string TVlxSqlFulltextPredicate::GetLanguageText() const
{
    return u"<Not yet implemented>";
}

std::u16string TVlxSqlFulltextPredicate::GetSqlText() const
{
    return std::u16string(Negated ? u"NOT " : u"") + u"CONTAINS(" + (Left ? Left->GetSqlText() : u"")
        + u" IN " + (TableName.empty() ? u"*" : AnsiToWide(TableName) + u".*") + u")";
}

void TVlxSqlFulltextPredicate::Evaluate(TSqlRatings& ratings, uint8_t& result)
{
    if (!Accessor || !Hits)
        SqlRaiseEngineError(kInvalidCondition, WideToAnsi(GetSqlText()));
    const int32_t recordNo = Accessor->GetRecordNo();
    // A record added since the search: search again.
    if (recordNo > Hits->GetCount() && recordNo <= Accessor->GetRelation()->GetRecordCount())
        Search();
    result = recordNo > 0 && Hits->Contains(recordNo) ? sqlTrue : sqlFalse;
    ratings[result] = std::min(ratings[result], Rating);
    if (Negated) {
        result = result == sqlTrue ? sqlFalse : sqlTrue;
        std::swap(ratings[sqlFalse], ratings[sqlTrue]);
    }
}

std::unique_ptr<TVlxBooleanFactor> TVlxSqlFulltextPredicate::Clone() const
{
    auto copy = std::make_unique<TVlxSqlFulltextPredicate>();
    CopyTo(*copy);
    copy->TableName = TableName;
    copy->Accessor = Accessor;
    copy->Rating = Rating;
    copy->RelationNo = RelationNo;
    copy->services_ = services_;
    if (Hits) {
        copy->Hits = std::make_unique<TVlxFulltextResult>(Hits->GetTableName(), Hits->GetCount(),
                                                          Hits->GetSearchText());
        copy->Hits->AssignBits(Hits->GetHits());
    }
    return copy;
}

void TVlxSqlFulltextPredicate::RenameTable(const std::string& oldName, const std::string& newName)
{
    TVlxBooleanFactor::RenameTable(oldName, newName);
    if (VlxSqlNodes::SameName(TableName, oldName))
        TableName = newName;
}

void TVlxSqlFulltextPredicate::Bind(const TSqlBinding& binding)
{
    Solver = binding.Session.Solver();
    Options = binding.Options;
    services_ = &binding.Session;
    if (Left)
        Left->Bind(binding);
    int32_t relationNo = binding.Context.GetCurrentRelation();
    if (!TableName.empty()) {
        IVlxSessionHost* host = binding.Context.GetHost();
        relationNo = host ? host->FindRelation(TableName) : 0;
        if (relationNo < 1 || !binding.Context.GetAccessor(relationNo))
            SqlRaiseCommandError(kUnknownIdentifier, TableName);
    }
    Accessor = binding.Context.GetAccessor(relationNo);
    if (!Accessor || !Accessor->GetRelation())
        SqlRaiseCommandError(kUnknownIdentifier, TableName.empty() ? std::string("*") : TableName);
    RelationNo = relationNo;
    Rating = static_cast<int16_t>(binding.Context.IndexOfRelation(relationNo));
    Search();
}

// The search text is the bound text (a string literal); the relation's first
// full-text index answers, from level 4 its keyword index, below it the
// word tables of its Relation column.
void TVlxSqlFulltextPredicate::Search()
{
    if (!Accessor)
        return;
    TVlxRelation* relation = Accessor->GetRelation();
    TVlxVariant value;
    std::u16string text;
    if (Left) {
        int16_t rating = kNoRating;
        Left->Evaluate(value, rating);
        if (value.Tag == vtString || value.Tag == vtWideText)
            text = value.Text;
        else if (!VlxVariant::IsNull(value) && !VlxVariant::IsEmpty(value))
            text = AnsiToWide(VlxVariant::ToStr(value));
    }
    auto hits
        = std::make_unique<TVlxFulltextResult>(std::string(), std::max(relation->GetRecordCount(), 0), text);
    const int32_t answer
        = relation->SearchFulltextIndex(u"", text, 0, TVlxFulltextResult::kReplaceWithHits, hits.get());
    if (answer < 0) {
        const bool recorded = services_ && services_->ErrorNumber() == answer;
        SqlRaiseEngineError(-answer, recorded ? services_->ErrorText() : std::string());
    }
    Hits = std::move(hits);
}

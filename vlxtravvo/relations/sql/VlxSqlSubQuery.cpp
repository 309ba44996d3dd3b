// The predicates over a sub-query and the full-text predicate.  Binding a
// comparison with a sub-query rewrites it into EXISTS: the compared value
// moves into the sub-query's WHERE (or HAVING) as an outer reference, in a
// test that also tells when a NULL made a row's comparison unknown, so that
// the comparison is unknown where SQL has it unknown.  An IN whose sub-query
// reads no outer value is not rewritten: its sub-query runs once and its
// values are searched for each compared value.
#include "VlxSqlCommand.h"

#include "SysUnicode.h"
#include "VlxDbContext.h"
#include "VlxFulltextResult.h"
#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSqlConstantSet.h"
#include "VlxSqlErrors.h"
#include "VlxVariant.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int32_t kInvalidCondition = 7;
constexpr int32_t kUnknownIdentifier = 50;
constexpr int32_t kNotSupported = 117;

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

void TVlxSqlSubQueryComparison::Evaluate(TSqlRatings&, uint8_t& result)
{
    if (!ResultRelation || !SubQuery)
        SqlRaiseEngineError(kNotSupported, std::string());
    if (runsOnce_) {
        result = Membership();
        if ((Negated != 0) != turned_ && result != sqlUnknown)
            result = result == sqlTrue ? sqlFalse : sqlTrue;
        return;
    }
    SubQuery->UpdateOuterReferences();
    if (SubQuery->NeedsRerun) {
        unknownSeen_ = false;
        if (SubQuery->RerunCallback)
            SubQuery->RerunCallback();
        SubQuery->NeedsRerun = false;
    }
    if (ResultRelation->GetRecordCount() > 0)
        result = sqlTrue;
    else
        result = unknownSeen_ ? sqlUnknown : sqlFalse;
    if (Negated && result != sqlUnknown)
        result = result == sqlTrue ? sqlFalse : sqlTrue;
}

std::unique_ptr<TVlxBooleanFactor> TVlxSqlSubQueryComparison::Clone() const
{
    auto copy = std::make_unique<TVlxSqlSubQueryComparison>();
    CopyTo(*copy);
    copy->Quantifier = Quantifier;
    copy->SubQuery = SubQuery ? SubQuery->Clone() : nullptr;
    // A runner's relation stays with the runner; the copy is bound anew.
    copy->ResultRelation = runner_ ? nullptr : ResultRelation;
    copy->LinkTest();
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

// The sub-query runs when one of its tables changed (and at first); its
// values make a set.  A NULL compared value is unknown against any value of
// the set's kinds; other values the set cannot search are compared in turn,
// as the test "e = x" of a rewritten IN compares them.
uint8_t TVlxSqlSubQueryComparison::Membership()
{
    if (SubQuery->NeedsRerun || !values_) {
        values_.reset();
        runner_->Rerun();
        SubQuery->NeedsRerun = false;
        values_ = std::make_unique<TVlxSqlConstantSet>(runner_->FirstValues(), *Solver, *services_,
                                                       CompareFlags());
    }
    const std::vector<TVlxVariant>& values = runner_->FirstValues();
    if (values.empty())
        return sqlFalse;
    TVlxVariant compared;
    int16_t rating = kNoRating;
    Left->Evaluate(compared, rating);
    if (values_->Usable()) {
        if (VlxVariant::IsNull(compared))
            return sqlUnknown;
        const int32_t match = values_->FirstEqual(compared);
        if (match >= 0)
            return match < values_->Count()               ? sqlTrue
                : values_->FirstNull() < values_->Count() ? sqlUnknown
                                                          : sqlFalse;
    }
    uint8_t result = sqlFalse;
    for (const TVlxVariant& value : values) {
        const uint8_t each = Compare(scoEqual, value, compared);
        if (each == sqlTrue)
            return sqlTrue;
        if (each == sqlUnknown)
            result = sqlUnknown;
    }
    return result;
}

// The sub-query is bound on a copy whose outer names are refused and noted;
// a copy that reads an outer value, or fails to bind, is dropped for the
// rewrite, which binds (and refuses) as before.
bool TVlxSqlSubQueryComparison::BindToRunOnce(const TSqlBinding& binding)
{
    const bool member = Operator == scoIn || (Operator == scoEqual && Quantifier == 0);
    const bool notMember = Operator == scoNotEqual && Quantifier == 1;
    const TVlxSqlSubQueryRunner::TFactory& factory = TVlxSqlSubQueryRunner::GetFactory();
    TVlxSqlSelectExpression* select = FirstSelect(SubQuery.get());
    if (!(member || notMember) || !factory || !Left || !select || select->Elements.empty()
        || !select->Elements[0]->Expression)
        return false;
    std::unique_ptr<TVlxSqlQuery> query = SubQuery->Clone();
    if (!query->Session)
        query->Session = &binding.Session;
    auto outer = std::make_shared<bool>(false);
    query->OuterResolver = [outer](TVlxSqlQuery&, const std::string&, TVlxSqlVariable*&) {
        *outer = true;
        return false;
    };
    std::unique_ptr<TVlxSqlSubQueryRunner> runner;
    try {
        runner = factory(*query, binding);
    } catch (const std::exception&) {
        return false;
    }
    if (*outer)
        return false;
    BindComparedOperand(*Left, *FirstSelect(query.get())->Elements[0]->Expression, binding);
    runner->CollectFirstValues();
    SubQuery = std::move(query);
    runner_ = std::move(runner);
    ResultRelation = runner_->GetResultRelation();
    services_ = &binding.Session;
    runsOnce_ = true;
    turned_ = notMember;
    SubQuery->NeedsRerun = true;
    return true;
}

// x op ALL (SELECT e ... WHERE w) becomes NOT EXISTS (SELECT e ... WHERE e
// op' x AND w), with op' the mirrored and negated op; ANY and SOME keep
// EXISTS with the mirrored op; IN compares with "=".  The test e op' x is a
// TVlxSqlQuantifiedTest.  Under TOP the test goes to the select's TopTest,
// which the runner applies to the rows TOP keeps.
void TVlxSqlSubQueryComparison::RewriteToExists()
{
    const std::string text = WideToAnsi(GetSqlText());
    TVlxSqlSelectExpression* select = FirstSelect(SubQuery.get());
    if (!select || select->Elements.empty() || !select->Elements[0]->Expression || !Left)
        SqlRaiseCommandError(kInvalidCondition, text);
    Left->ColumnsToVariables();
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
    auto comparison = std::make_unique<TVlxSqlQuantifiedTest>();
    comparison->Left->CopyFrom(*select->Elements[0]->Expression);
    comparison->Operator = code;
    comparison->Right.TakeOver(Left);
    auto term = std::make_unique<TVlxBooleanTerm>(std::move(comparison));
    if (select->Top > 0) {
        // TOP keeps its rows first; the comparison tests those.
        select->TopTest = std::make_unique<TVlxSearchCondition>(std::move(term));
        Operator = scoExists;
        LinkTest();
        return;
    }
    const bool grouped = select->HasGrouping() || select->Distinct;
    std::unique_ptr<TVlxSearchCondition> old = grouped ? select->TakeHaving() : select->TakeWhere();
    if (old) {
        auto nested = std::make_unique<TVlxBooleanFactor>();
        nested->Nested = std::move(old);
        term->Next = std::make_unique<TVlxBooleanTerm>(std::move(nested));
    }
    auto condition = std::make_unique<TVlxSearchCondition>(std::move(term));
    if (grouped)
        select->Having = std::move(condition);
    else
        select->Where = std::move(condition);
    Operator = scoExists;
    LinkTest();
}

void TVlxSqlSubQueryComparison::LinkTest()
{
    TVlxSqlSelectExpression* select = FirstSelect(SubQuery.get());
    for (TVlxSearchCondition* condition : {select ? select->Where.get() : nullptr,
                                           select ? select->Having.get() : nullptr,
                                           select ? select->TopTest.get() : nullptr}) {
        auto* test = condition && condition->FirstTerm
            ? dynamic_cast<TVlxSqlQuantifiedTest*>(condition->FirstTerm->Factor.get())
            : nullptr;
        if (!test)
            continue;
        test->Rest = condition->FirstTerm->Next ? condition->FirstTerm->Next->Factor.get() : nullptr;
        test->UnknownSeen = &unknownSeen_;
    }
}

void TVlxSqlSubQueryComparison::Bind(const TSqlBinding& binding)
{
    Solver = binding.Session.Solver();
    Options = binding.Options;
    if (!SubQuery)
        SqlRaiseCommandError(kInvalidCondition, WideToAnsi(GetSqlText()));
    runner_.reset();
    values_.reset();
    runsOnce_ = false;
    unknownSeen_ = false;
    if (Operator != scoExists && BindToRunOnce(binding))
        return;
    if (Operator != scoExists)
        RewriteToExists();
    if (!SubQuery->Session)
        SubQuery->Session = &binding.Session;
    if (binding.Query) {
        // Inside a query: that query resolves the outer references.
        TVlxSqlQuery* outer = binding.Query;
        SubQuery->OuterResolver
            = [outer](TVlxSqlQuery& inner, const std::string& name, TVlxSqlVariable*& variable) {
                  return outer->ResolveName(&inner, name, variable);
              };
    } else {
        // A condition outside any query: its own context does.
        TVlxDbContext* context = &binding.Context;
        SubQuery->OuterResolver = [this, context](TVlxSqlQuery& inner, const std::string& name,
                                                  TVlxSqlVariable*& variable) {
            return TVlxSqlQuery::ResolveOuterReference(*context, inner, name, outerVariables_, variable);
        };
    }
    if (const TVlxSqlSubQueryRunner::TFactory& factory = TVlxSqlSubQueryRunner::GetFactory()) {
        runner_ = factory(*SubQuery, binding);
        ResultRelation = runner_->GetResultRelation();
        TVlxSqlSubQueryRunner* runner = runner_.get();
        SubQuery->RerunCallback = [runner] { runner->Rerun(); };
        SubQuery->NeedsRerun = true;
        return;
    }
    SubQuery->Bind(binding.Context, binding.Options);
}

// ---- the test of a rewritten comparison

void TVlxSqlQuantifiedTest::Evaluate(TSqlRatings& ratings, uint8_t& result)
{
    TVlxBooleanFactor::Evaluate(ratings, result);
    if (result != sqlUnknown || !UnknownSeen || *UnknownSeen)
        return;
    uint8_t rest = sqlTrue;
    if (Rest) {
        TSqlRatings own {kNoRating, kNoRating, kNoRating};
        Rest->Evaluate(own, rest);
    }
    if (rest == sqlTrue)
        *UnknownSeen = true;
}

std::unique_ptr<TVlxBooleanFactor> TVlxSqlQuantifiedTest::Clone() const
{
    auto copy = std::make_unique<TVlxSqlQuantifiedTest>();
    CopyTo(*copy);
    return copy;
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

// The CASE expression: conditions rated in order, the result of the first
// true one, else the ELSE result, else NULL.  Both forms are kept in the
// searched form (the parser turns "CASE x WHEN v" into "WHEN x = v").  Runs
// of WHENs "column = constant" are answered by a search of their constants.
#include "VlxSqlFunctions.h"

#include "VlxCoreCoder.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlConstantRun.h"
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"
#include "VlxSqlVocabulary.h"

namespace {

constexpr int32_t kTypeMismatch = 44;

// Sign 1 is minus and 2 is plus; any other value writes nothing.
std::u16string SignText(uint8_t sign)
{
    return sign == 1 ? u"-" : sign == 2 ? u"+" : u"";
}

} // namespace

TVlxSqlCaseOperation::TVlxSqlCaseOperation() = default;

TVlxSqlCaseOperation::~TVlxSqlCaseOperation() = default;

void TVlxSqlCaseOperation::AddCondition(std::unique_ptr<TVlxSearchCondition> condition)
{
    Conditions.push_back(std::move(condition));
}

void TVlxSqlCaseOperation::AddResult(std::unique_ptr<TVlxExpression> result)
{
    Results.push_back(std::move(result));
}

void TVlxSqlCaseOperation::CollectTableNames(std::vector<std::string>& names) const
{
    for (const auto& result : Results)
        result->CollectTableNames(names);
}

// The loop stops at the first true WHEN, so later conditions and the results not chosen are not
// evaluated. The rating is read as well as written: it is only ever lowered here, so the caller
// has to set it beforehand.
void TVlxSqlCaseOperation::Evaluate(TVlxVariant& result, int16_t& rating)
{
    // Runs are searched for once, at the first evaluation, and kept until Bind or CreateCopy
    // clears them. The list is indexed by WHEN number, so all conditions must be added before that
    // first evaluation.
    if (!runsFound_) {
        runs_ = FindCaseRuns(Conditions);
        runsFound_ = true;
    }
    bool decided = false;
    for (size_t i = 0; i < Conditions.size() && !decided; ++i) {
        if (TSqlConstantRun* run = runs_[i].get()) {
            // The answer has three cases: a negative match means the run cannot decide and the
            // WHEN is rated singly below, a match of at least Constants.Count() means none of the
            // run is true, and anything else is the offset of the first true WHEN.
            const int32_t match = run->FirstTrueWhen(rating);
            if (match >= 0 && match >= run->Constants.Count()) {
                // The loop's own increment then steps past the run: with LastWhen 5 the next WHEN
                // looked at is 6.
                i = run->LastWhen;
                continue;
            }
            if (match >= 0) {
                // The offset counts from the run's first WHEN: a run starting at 2 with match 1
                // takes result 3.
                i += static_cast<size_t>(match);
                if (i < Results.size())
                    Results[i]->Evaluate(result, rating);
                decided = true;
                continue;
            }
        }
        // A negative rate means the condition is true; otherwise the lowest rate met so far is
        // kept in rating.
        const int16_t rate = Conditions[i]->Rate();
        if (rate < 0) {
            if (i < Results.size())
                Results[i]->Evaluate(result, rating);
            decided = true;
        } else if (rate < rating) {
            rating = rate;
        }
    }
    if (!decided) {
        // An ELSE has no flag of its own; it is the one result beyond the conditions, as with two
        // WHENs and three results.
        if (Results.size() > Conditions.size())
            Results.back()->Evaluate(result, rating);
        else
            VlxVariant::SetNull(result);
    }
    // The minus belongs to the whole CASE, so it is applied once, after whichever branch gave the
    // value.
    if (Sign == 1)
        VlxSqlNodes::NegateValue(result);
}

std::u16string TVlxSqlCaseOperation::GetSqlText() const
{
    std::u16string text = SignText(Sign) + u"CASE";
    for (size_t i = 0; i < Conditions.size(); ++i) {
        text += u" WHEN " + Conditions[i]->GetSqlText();
        if (i < Results.size())
            text += u" THEN " + Results[i]->GetSqlText();
    }
    if (Results.size() > Conditions.size())
        text += u" ELSE " + Results.back()->GetSqlText();
    return text + u" END";
}

// Each WHEN is a Choice in the last argument of the one before.  The engine
// language compiles no deeper nesting of such runs than kMaxNestedRuns, so
// a CASE with more branches is refused before its text is written (as its
// compilation would be, after a pass over the text per level).
std::u16string TVlxSqlCaseOperation::GetLanguageText() const
{
    // Checked before any text is built, since the conditions and results may hold long texts
    // themselves.
    if (Conditions.size() > static_cast<size_t>(TVlxCoreCoder::kMaxNestedRuns))
        SqlRaiseEngineError(VlxSqlLimits::kTooComplex, std::string());
    std::u16string text = SignText(Sign);
    for (size_t i = 0; i < Conditions.size(); ++i) {
        // Each round leaves its Choice open for the next one: two WHENs a and b with results x and
        // y and ELSE z become "Choice(Sel(a), x, Choice(Sel(b), y, z))".
        text += u"Choice(Sel(" + Conditions[i]->GetLanguageText() + u"), ";
        text += (i < Results.size() ? Results[i]->GetLanguageText() : u"NULL") + u", ";
    }
    text += Results.size() > Conditions.size() ? Results.back()->GetLanguageText() : u"NULL";
    // One closing bracket for each Choice opened; without conditions only the ELSE text or NULL
    // remains.
    return text + std::u16string(Conditions.size(), u')');
}

// A source of another factor type gives only its base part and leaves the conditions and results
// here untouched.
void TVlxSqlCaseOperation::CreateCopy(const TVlxFactor& source)
{
    TVlxFactor::CreateCopy(source);
    const auto* other = dynamic_cast<const TVlxSqlCaseOperation*>(&source);
    if (!other)
        return;
    Conditions.clear();
    Results.clear();
    // The runs were found in the conditions just dropped, so they must go too; the copy finds its
    // own when first evaluated.
    runs_.clear();
    runsFound_ = false;
    for (const auto& condition : other->Conditions)
        Conditions.push_back(condition->Clone());
    for (const auto& result : other->Results)
        Results.push_back(result->Clone());
}

std::unique_ptr<TVlxFactor> TVlxSqlCaseOperation::Clone() const
{
    auto copy = std::make_unique<TVlxSqlCaseOperation>();
    copy->CreateCopy(*this);
    return copy;
}

// The visitor sees the CASE itself first, then all conditions, then all results, not WHEN and THEN
// in turn.
void TVlxSqlCaseOperation::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    visitor.Visit(*this);
    for (const auto& condition : Conditions)
        condition->Accept(visitor);
    for (const auto& result : Results)
        result->Accept(visitor);
}

void TVlxSqlCaseOperation::RenameTable(const std::string& oldName, const std::string& newName)
{
    for (const auto& condition : Conditions)
        condition->RenameTable(oldName, newName);
    for (const auto& result : Results)
        result->RenameTable(oldName, newName);
}

// Binds every part and settles one ResultType for the CASE, taken from the first result that is
// not a NULL literal. For THEN NULL, THEN an integer, ELSE a text, the type becomes integer and
// the text is checked against it. With only NULL literals it stays ctNullLiteral, and without
// results ctUnknown.
void TVlxSqlCaseOperation::Bind(const TSqlBinding& binding)
{
    // Runs found before this binding are discarded, so the next Evaluate looks for them in the
    // newly bound conditions.
    runs_.clear();
    runsFound_ = false;
    for (const auto& condition : Conditions)
        condition->Bind(binding);
    ResultType = ctUnknown;
    TVlxSolver* solver = binding.Session.Solver();
    for (size_t i = 0; i < Results.size(); ++i) {
        TVlxExpression& result = *Results[i];
        // Bound before its type is read, because binding can set the type, as it does for a nested
        // CASE.
        result.Bind(binding);
        if (i == 0) {
            ResultType = result.ResultType;
            continue;
        }
        // NULL fits any result.
        if (result.ResultType == ctUnknown || result.ResultType == ctNullLiteral)
            continue;
        // So far there were only NULL literals, so the first typed result decides and needs no
        // conversion check.
        if (ResultType == ctNullLiteral) {
            ResultType = result.ResultType;
            continue;
        }
        // Without a solver the types are not compared and the first type stands.
        if (solver
            && !solver->CanConvert(VlxSqlNodes::LanguageType(ResultType),
                                   VlxSqlNodes::LanguageType(result.ResultType), true))
            SqlRaiseCommandError(kTypeMismatch,
                                 VlxSqlVocabulary::ColumnTypeName(result.ResultType) + "->"
                                     + VlxSqlVocabulary::ColumnTypeName(ResultType));
    }
}

/*
 * Turns SQL text into an expression tree or a search condition and evaluates it against the
 * context it was bound to. Control runs from the makers registered as factory 1 to Prepare, which
 * parses the text and binds the tree, and then to Calculate or Evaluate, which ignore their
 * context argument and read the bound tree. Both raise an engine error carrying the text when
 * there is no tree, so Prepare has to succeed first. Unprepare drops the tree and resets the
 * prepared relation number.
 */
#include "VlxSqlCalculation.h"

#include "SysUnicode.h"
#include "VlxDbContext.h"
#include "VlxSqlConditionNodes.h"
#include "VlxSqlErrors.h"
#include "VlxSqlParser.h"

namespace {

constexpr int32_t kInvalidCondition = 7;
constexpr int32_t kNoValue = 161;

// The sub-query runner, once registered, runs one SELECT (or TABLE) per
// sub-query and refuses set operators; without it a sub-query is refused
// when it is evaluated.
bool RunnerRefusesSetOperators()
{
    // Asked anew at each Prepare, so registering or removing a runner changes only the texts
    // parsed afterwards.
    return static_cast<bool>(TVlxSqlSubQueryRunner::GetFactory());
}

} // namespace

TVlxSqlCalculation::TVlxSqlCalculation(TVlxServices* services, const std::u16string& text)
    : TVlxContextCalculation(services, text)
{
}

TVlxSqlCalculation::~TVlxSqlCalculation()
{
    Unprepare();
}

void TVlxSqlCalculation::Unprepare()
{
    expression_.reset();
    preparedRelationNo_ = 0;
}

void TVlxSqlCalculation::Prepare(TVlxDbContext& context)
{
    TSqlParser parser;
    parser.Text = GetText();
    parser.RefuseUnterminated = NewText;
    parser.RefuseSetOperators = RunnerRefusesSetOperators();
    parser.Start(GetServices());
    // Held in a local until parsing and binding have succeeded; an exception on the way leaves
    // expression_ as it was.
    std::unique_ptr<TVlxExpression> expression = parser.ParseExpression();
    parser.ExpectEnd();
    expression->Bind({*GetServices(), context, sboPrefixMatch, nullptr});
    context.GetRelationSet(RelationSet);
    expression_ = std::move(expression);
}

void TVlxSqlCalculation::Calculate(TVlxDbContext&, TVlxVariant& value)
{
    if (!expression_)
        SqlRaiseEngineError(kNoValue, WideToAnsi(GetText()));
    expression_->EvaluateValue(value);
}

TVlxSqlCondition::TVlxSqlCondition(TVlxServices* services, const std::u16string& text)
    : TVlxContextCondition(services, text)
{
}

TVlxSqlCondition::TVlxSqlCondition(const TVlxSqlCondition& other)
    : TVlxContextCondition(other), condition_(other.condition_ ? other.condition_->Clone() : nullptr)
{
}

TVlxSqlCondition::~TVlxSqlCondition()
{
    Unprepare();
}

std::unique_ptr<TVlxCondition> TVlxSqlCondition::Clone() const
{
    return std::make_unique<TVlxSqlCondition>(*this);
}

void TVlxSqlCondition::Unprepare()
{
    condition_.reset();
    preparedRelationNo_ = 0;
}

void TVlxSqlCondition::Prepare(TVlxDbContext& context)
{
    // Dropped before parsing, unlike in the calculation, so after a failed Prepare no older
    // condition can answer and Evaluate raises instead.
    condition_.reset();
    TSqlParser parser;
    parser.Text = GetText();
    parser.RefuseUnterminated = WholeText;
    parser.RefuseSetOperators = RunnerRefusesSetOperators();
    std::unique_ptr<TVlxSearchCondition> condition = parser.ParseCondition(GetServices());
    if (WholeText)
        parser.ExpectEnd();
    condition->Bind({*GetServices(), context, 0, nullptr});
    condition_ = std::move(condition);
}

uint8_t TVlxSqlCondition::Evaluate(TVlxDbContext&)
{
    if (!condition_)
        SqlRaiseEngineError(kInvalidCondition, WideToAnsi(GetText()));
    // False and unknown both give 1: a check "a > 0" on a record whose a is NULL is a violation.
    return condition_->IsTrue() ? 0 : 1;
}

namespace VlxSqlStartup {

void RegisterFactories()
{
    TVlxCalculation::RegisterFactory(1, [](TVlxServices* services, const std::u16string& text) {
        return std::unique_ptr<TVlxCalculation>(std::make_unique<TVlxSqlCalculation>(services, text));
    });
    TVlxCondition::RegisterFactory(1, [](TVlxServices* services, const std::u16string& text) {
        return std::unique_ptr<TVlxCondition>(std::make_unique<TVlxSqlCondition>(services, text));
    });
}

} // namespace VlxSqlStartup

// The SQL side of a cursor filter: parse, simplify, bind, write as engine-language text.
#include "VlxSqlFilter.h"

#include "SysUnicode.h"
#include "VlxCoreCoder.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"
#include "VlxSqlParser.h"

namespace {

constexpr int32_t kNotUsableHere = 82;

// Refuses the predicates the engine language has no counterpart of: a
// sub-query and CONTAINS, named by their SQL text.
class TFilterPredicates : public TVlxSyntaxNodeVisitor {
public:
    void Visit(TObject& node) override
    {
        if (dynamic_cast<TVlxSqlSubQueryComparison*>(&node) || dynamic_cast<TVlxSqlFulltextPredicate*>(&node))
            SqlRaiseEngineError(kNotUsableHere, WideToAnsi(static_cast<TVlxBooleanFactor&>(node).GetSqlText()));
    }
};

} // namespace

namespace VlxSqlFilter {

uint8_t BindOptions(int32_t flags)
{
    uint8_t options = (flags & kFilterCaseInsensitive) != 0 ? 3 : 1;
    if ((flags & kFilterPrefixMatch) != 0)
        options += 4;
    return options;
}

std::u16string TranslateFilter(TVlxServices& session, TVlxDbContext& context, const std::u16string& condition,
                               int32_t flags)
{
    TSqlParser parser;
    parser.Text = condition;
    parser.LocalNumberFormat = true;
    parser.RefuseUnterminated = true;
    // Refused as soon as read: the first sub-query or CONTAINS that a walk of
    // the tree meets (the walk of each outermost predicate, in their order),
    // a CASE that the engine language's compiler would not nest, and IN
    // lists whose separators alone pass the length of the text written.  A
    // sub-query is only ever named, so it is kept as its text.
    parser.CheckPredicate = [&parser](TVlxBooleanFactor& predicate) {
        if (parser.ReadQueryPredicate) {
            TFilterPredicates refusals;
            predicate.Accept(refusals);
        }
    };
    parser.QueriesAsText = true;
    parser.MaxCaseBranches = static_cast<size_t>(TVlxCoreCoder::kMaxNestedRuns);
    parser.MaxLanguageText = VlxSqlLimits::kMaxTextLength;
    std::unique_ptr<TVlxSearchCondition> tree = parser.ParseCondition(&session);
    parser.ExpectEnd();
    tree->Simplify();
    TVlxSolver* solver = session.Solver();
    const uint8_t strict = solver ? solver->SetStrictTypes(1) : 0;
    try {
        tree->Bind({session, context, BindOptions(flags), nullptr});
        std::u16string text = tree->GetLanguageText();
        if (solver)
            solver->SetStrictTypes(strict);
        return text;
    } catch (...) {
        if (solver)
            solver->SetStrictTypes(strict);
        throw;
    }
}

} // namespace VlxSqlFilter

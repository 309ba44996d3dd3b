// NULL in the engine-language text of function calls.  On the SQL tree a
// function of a NULL argument is NULL (TVlxFunction::EvaluateArguments);
// many of the engine language's built-ins make an empty text, 0 or a value
// of NULL instead (Upper, Length, LTrim, Str, the conversions).  A call of
// such a built-in is written so that it is NULL exactly when an argument is:
// "Choice(Sel(IsUndef(s1) OR ...), null, call)", where s1... are the texts
// whose NULL makes an argument NULL: the columns that can hold NULL, a NULL
// literal, and the calls, CASE expressions and aggregates that decide their
// NULL themselves.  Unbound columns are not known to hold NULL, so an
// unbound tree is written without the guard.
#include "VlxSqlFunctions.h"

#include "VlxSqlLimits.h"
#include "VlxSqlVocabulary.h"

#include <algorithm>

namespace {

void AddSource(std::vector<std::u16string>& sources, std::u16string text)
{
    if (std::find(sources.begin(), sources.end(), text) == sources.end())
        sources.push_back(std::move(text));
}

void CollectFactorSources(const TVlxFactor& factor, std::vector<std::u16string>& sources)
{
    const auto* simple = dynamic_cast<const TVlxSimpleFactor*>(&factor);
    if (!simple) {
        AddSource(sources, factor.GetLanguageText());
        return;
    }
    switch (simple->Kind) {
    case sfkLiteral:
        if (simple->ResultType == ctNullLiteral)
            AddSource(sources, u"null");
        return;
    case sfkColumn:
        if (simple->Accessor && simple->HasNullFlag)
            AddSource(sources, u"${" + simple->Text + u"}");
        return;
    case sfkSubExpression:
        if (simple->SubExpression)
            VlxSqlNulls::CollectSources(*simple->SubExpression, sources);
        return;
    case sfkFunction:
        if (simple->Function && simple->Function->IsNullOfArguments()) {
            for (const auto& argument : simple->Function->Arguments)
                VlxSqlNulls::CollectSources(*argument, sources);
        } else if (simple->Function) {
            AddSource(sources, simple->Function->GetLanguageText());
        }
        return;
    default:
        return;
    }
}

} // namespace

namespace VlxSqlNulls {

void CollectSources(const TVlxExpression& expression, std::vector<std::u16string>& sources)
{
    const TSqlNesting nesting;
    for (const TVlxExpression* node = &expression; node; node = node->Next.get()) {
        for (const TVlxTerm* term = node->FirstTerm.get(); term; term = term->Next.get()) {
            if (term->Factor)
                CollectFactorSources(*term->Factor, sources);
        }
    }
}

std::u16string KeepNull(const std::u16string& call, const std::vector<std::unique_ptr<TVlxExpression>>& arguments)
{
    std::vector<std::u16string> sources;
    for (const auto& argument : arguments)
        CollectSources(*argument, sources);
    if (sources.empty())
        return call;
    std::u16string text = u"Choice(Sel(";
    for (size_t i = 0; i < sources.size(); ++i) {
        text += (i == 0 ? u"IsUndef(" : u" OR IsUndef(") + sources[i] + u")";
        VlxSqlLimits::CheckTextLength(text);
    }
    text += u"), null, " + call + u")";
    VlxSqlLimits::CheckTextLength(text);
    return text;
}

} // namespace VlxSqlNulls

// The two renderings of search conditions.  The engine-language text is
// what a cursor filter written in SQL compiles and runs, so it is written
// only where the engine language means the same thing.
#include "VlxSqlConditionNodes.h"

#include "SysUnicode.h"
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"
#include "VlxSqlVocabulary.h"

namespace {

constexpr int32_t kInvalidCondition = 7;

std::u16string EscapeSqlText(char16_t escape)
{
    std::u16string text = u" ESCAPE '";
    text += escape;
    // A quote as the escape character is doubled inside its literal, giving ESCAPE ''''.
    if (escape == u'\'')
        text += escape;
    return text + u"'";
}

} // namespace

// Takes the first form that fits, and the order matters: BETWEEN also has a Right, so after the
// plain comparison it would lose its lower bound.
std::u16string TVlxBooleanFactor::GetSqlText() const
{
    std::u16string text = Negated ? u"NOT " : u"";
    if (Nested)
        return text + u"(" + Nested->GetSqlText() + u")";
    const std::u16string left = Left ? Left->GetSqlText() : std::u16string();
    // Both operands are written twice, as in (a = b OR (a IS NULL AND b IS NULL)); the outer
    // brackets keep a leading NOT over the whole OR.
    if (Operator == scoEqualOrBothNull && Right) {
        const std::u16string right = Right->GetSqlText();
        return text + u"(" + left + u" = " + right + u" OR (" + left + u" IS NULL AND " + right
            + u" IS NULL))";
    }
    if (ValueSet)
        return text + left + u" IN (" + ValueSet->GetSqlText() + u")";
    if (Operator == scoBetween && Lower && Right)
        return text + left + u" BETWEEN " + Lower->GetSqlText() + u" AND " + Right->GetSqlText();
    if (Right) {
        text += left + u" " + VlxSqlOperators::OperatorSqlName(Operator) + u" " + Right->GetSqlText();
        if (Operator == scoLike && EscapeChar != 0)
            text += EscapeSqlText(EscapeChar);
        return text;
    }
    return text + left + u" " + VlxSqlOperators::OperatorSqlName(Operator);
}

std::u16string TVlxBooleanFactor::GetLanguageText() const
{
    std::u16string text = Negated ? u"NOT " : u"";
    if (Nested)
        return text + u"(" + Nested->GetLanguageText() + u")";
    if (Operator == scoExists)
        return text + u"Exists(1)";
    const std::u16string left = Left ? Left->GetLanguageText() : std::u16string();
    if (ValueSet)
        return text + left + u" in [" + ValueSet->GetLanguageText() + u"]";
    // These operators have wordings of their own; the others take their name from
    // OperatorLanguageName below. BETWEEN needs both Lower and Right set, LIKE and the null-safe
    // equality need Right.
    switch (Operator) {
    case scoBetween:
        return text + left + u" VON " + Lower->GetLanguageText() + u" BIS " + Right->GetLanguageText();
    case scoLike:
        return text + left + u" LIKE " + LikeLanguageText();
    case scoEqualOrBothNull: {
        // The null-safe equality: equal, or both undefined.
        const std::u16string right = Right->GetLanguageText();
        return text + u"(" + left + u" = " + right + u" OR (IsUndef(" + left + u") AND IsUndef(" + right
            + u")))";
    }
    case scoIsNull:
        return text + u"IsUndef(" + left + u")";
    case scoIsNotNull:
        return text + u"NOT IsUndef (" + left + u")";
    default:
        break;
    }
    if (Right)
        return text + left + u" " + VlxSqlOperators::OperatorLanguageName(Operator) + u" "
            + Right->GetLanguageText();
    return text + left;
}

// The engine language's pattern has "*" and "?" and no escape: the SQL
// wildcards are translated inside a string literal only, and a pattern the
// engine language cannot say the same way (an escape, or a literal "*" or
// "?") is refused.
std::u16string TVlxBooleanFactor::LikeLanguageText() const
{
    TVlxSimpleFactor* literal = Right->SingleFactor();
    // A pattern that is no unsigned text literal goes out in its own language text, with nothing
    // translated.
    const bool isText = literal && literal->IsLiteral() && literal->Sign == 0
        && (literal->ResultType == ctWideString || literal->ResultType == ctString);
    if (!isText)
        return Right->GetLanguageText();
    std::u16string pattern = literal->Text;
    // This test must precede the translation, after which a "*" made from "%" could not be told
    // from a written one. The error quotes the SQL text because GetLanguageText would call this
    // method again.
    if (EscapeChar != 0 || pattern.find_first_of(u"*?") != std::u16string::npos)
        SqlRaiseEngineError(kInvalidCondition, WideToAnsi(GetSqlText()));
    for (auto& c : pattern) {
        if (c == u'%')
            c = u'*';
        else if (c == u'_')
            c = u'?';
    }
    // The pattern 'A_%' arrives here as 'A?*'. It is a copy, so the node keeps its SQL wildcards
    // for GetSqlText, and a temporary literal of the same type renders it.
    TVlxLiteralFactor translated(pattern, literal->ResultType);
    return translated.GetLanguageText();
}

std::u16string TVlxBooleanTerm::GetSqlText() const
{
    std::u16string text;
    for (const TVlxBooleanTerm* node = this; node; node = node->Next.get()) {
        if (node != this)
            text += u" AND ";
        text += node->Factor->GetSqlText();
    }
    return text;
}

std::u16string TVlxBooleanTerm::GetLanguageText() const
{
    std::u16string text;
    for (const TVlxBooleanTerm* node = this; node; node = node->Next.get()) {
        if (node != this)
            text += u" AND ";
        text += node->Factor->GetLanguageText();
        // The length is checked after each factor rather than once at the end, so that a long
        // chain is measured while it grows.
        VlxSqlLimits::CheckTextLength(text);
    }
    return text;
}

std::u16string TVlxSearchCondition::GetSqlText() const
{
    // Lives until the whole chain is rendered. A bracketed condition comes back to this method
    // through its factor, so each level of brackets holds one more of these.
    const TSqlNesting nesting;
    std::u16string text;
    for (const TVlxSearchCondition* node = this; node; node = node->Next.get()) {
        if (node != this)
            text += u" OR ";
        // The terms need no brackets here: AND binds tighter than OR, so "a AND b OR c" reads back
        // as the same two branches, and a nested condition gets its brackets from its factor.
        text += node->FirstTerm->GetSqlText();
    }
    return text;
}

std::u16string TVlxSearchCondition::GetLanguageText() const
{
    const TSqlNesting nesting;
    std::u16string text;
    for (const TVlxSearchCondition* node = this; node; node = node->Next.get()) {
        if (node != this)
            text += u" OR ";
        text += node->FirstTerm->GetLanguageText();
        VlxSqlLimits::CheckTextLength(text);
    }
    return text;
}

// The two renderings of value expressions: SQL text (messages, copies) and
// engine-language text (what a filter written in SQL is compiled from).
// Both are refused (60) past the length limit of VlxSqlLimits.h.
#include "VlxSqlValueNodes.h"

#include "SysUnicode.h"
#include "VlxLiteral.h"
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"
#include "VlxSqlLiterals.h"
#include "VlxSqlVocabulary.h"

namespace {

// Passed to SqlRaiseEngineError together with the column or variable name that cannot be written
// in engine-language text.
constexpr int32_t kUnknownIdentifier = 50;

// Indexed by a term node's Operator, in the same order as the language table below: 0 multiplies,
// 1 divides, 2 and 3 are the integer pair. The word operators carry their own spaces because they
// would otherwise run into the operands.
const char16_t* const kSqlTermOperators[4] = {u"*", u"/", u" DIV ", u" MOD "};
const char16_t* const kLanguageTermOperators[4] = {u" * ", u" / ", u" div ", u" mod "};

// Sign is a code, not a number: 1 gives a minus, 2 a plus, and any other value no prefix at all.
std::u16string SignText(uint8_t sign)
{
    return sign == 1 ? u"-" : sign == 2 ? u"+" : u"";
}

// Dates, times and enum values are quoted here although IsTextLanguageLiteral leaves them out: SQL
// text shows the literal's own characters, while engine text converts them to a value first.
bool IsQuotedSqlLiteral(uint8_t type)
{
    switch (type) {
    case ctString:
    case ctMemo:
    case ctEnum:
    case ctBlob:
    case ctWideString:
    case ctWideMemo:
    case ctDate:
    case ctTime:
    case ctDateTime:
        return true;
    default:
        return false;
    }
}

bool IsTextLanguageLiteral(uint8_t type)
{
    switch (type) {
    case ctChar:
    case ctString:
    case ctMemo:
    case ctBlob:
    case ctWideString:
    case ctWideMemo:
    case ctGuid:
        return true;
    default:
        return false;
    }
}

// Doubling each inner quote keeps the literal from ending early: O'Neil becomes 'O''Neil'.
std::u16string QuoteSql(const std::u16string& text)
{
    std::u16string quoted = u"'";
    for (const char16_t c : text) {
        quoted += c;
        if (c == u'\'')
            quoted += c;
    }
    return quoted + u"'";
}

// A name written "${" name "}" in engine-language text must come back as
// the same name: no closing brace, nothing the compiler's bracket check
// would take as an opener or a quote, no control character.  Anything else
// would let the text of a quoted SQL name run on as engine code.
bool IsSafeLanguageName(const std::u16string& name)
{
    for (const char16_t c : name) {
        if (c < 32 || c == u'{' || c == u'}' || c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'\''
            || c == u'"' || c == u'^')
            return false;
    }
    return true;
}

} // namespace

// Operands are chained through Next, and a node's Operator joins it to the node after it, so the
// last node's Operator is ignored. For a - b + c the first node holds a nonzero Operator and the
// second holds 0.
std::u16string TVlxExpression::GetSqlText() const
{
    // Lives until the call returns, so it spans the recursion through bracketed sub-expressions,
    // which re-enter this method. Walking the Next chain is a loop and creates no further object.
    const TSqlNesting nesting;
    std::u16string text;
    for (const TVlxExpression* node = this; node; node = node->Next.get()) {
        text += node->FirstTerm->GetSqlText();
        if (node->Next)
            text += node->Operator == 0 ? u" + " : u" - ";
    }
    return text;
}

std::u16string TVlxExpression::GetLanguageText() const
{
    const TSqlNesting nesting;
    std::u16string text;
    for (const TVlxExpression* node = this; node; node = node->Next.get()) {
        text += node->FirstTerm->GetLanguageText();
        if (node->Next)
            text += node->Operator == 0 ? u" + " : u" - ";
        // Checked after every operand, so a long chain is refused while it grows and not only once
        // it is complete.
        VlxSqlLimits::CheckTextLength(text);
    }
    return text;
}

std::u16string TVlxTerm::GetSqlText() const
{
    std::u16string text;
    for (const TVlxTerm* node = this; node; node = node->Next.get()) {
        text += node->Factor->GetSqlText();
        // The mask keeps the index within the four table entries whatever the stored byte holds.
        if (node->Next)
            text += kSqlTermOperators[node->Operator & 3];
    }
    return text;
}

std::u16string TVlxTerm::GetLanguageText() const
{
    std::u16string text;
    for (const TVlxTerm* node = this; node; node = node->Next.get()) {
        text += node->Factor->GetLanguageText();
        if (node->Next)
            text += kLanguageTermOperators[node->Operator & 3];
        VlxSqlLimits::CheckTextLength(text);
    }
    return text;
}

std::u16string TVlxSimpleFactor::GetSqlText() const
{
    // Tested before the sign is fetched, so a null literal is written without any sign.
    if (Kind == sfkLiteral && ResultType == ctNullLiteral)
        return u"NULL";
    std::u16string text = SignText(Sign);
    switch (Kind) {
    case sfkFunction:
        return text + (Function ? Function->GetSqlText() : std::u16string());
    case sfkSubExpression:
        return text + u"(" + SubExpression->GetSqlText() + u")";
    case sfkLiteral:
        return text + (IsQuotedSqlLiteral(ResultType) ? QuoteSql(Text) : Text);
    case sfkColumn:
        return text + Text;
    case sfkParameter:
        return text + Text;
    case sfkVariable:
        // The bound variable's own name is preferred; the factor's Text is used only when no
        // variable is attached.
        return text + (Variable ? AnsiToWide(Variable->Name) : Text);
    default:
        return text;
    }
}

// Brackets come only from sub-expression factors, so grouping survives exactly where the tree has
// such a node. Columns and variables share the default branch: Text Price with sign 1 becomes
// -${Price}.
std::u16string TVlxSimpleFactor::GetLanguageText() const
{
    if (Kind == sfkLiteral && ResultType == ctNullLiteral)
        return u"null";
    std::u16string text = SignText(Sign);
    switch (Kind) {
    case sfkSubExpression:
        return text + u"(" + SubExpression->GetLanguageText() + u")";
    case sfkFunction:
        return text + (Function ? Function->GetLanguageText() : std::u16string());
    case sfkLiteral:
        return text + LiteralLanguageText();
    case sfkParameter:
        return text;
    default:
        // The name is tested before it is placed between the braces; one that could not be read
        // back as the same name is reported with the unknown-identifier code.
        if (!IsSafeLanguageName(Text))
            SqlRaiseEngineError(kUnknownIdentifier, WideToAnsi(Text));
        return text + u"${" + Text + u"}";
    }
}

std::u16string TVlxSimpleFactor::LiteralLanguageText() const
{
    // Empty text means a null value for every type except the two string types, where it goes on
    // to MakeStringLiteral as an empty string. An empty memo literal therefore becomes null.
    if (Text.empty() && ResultType != ctString && ResultType != ctWideString)
        return u"null";
    if (IsTextLanguageLiteral(ResultType))
        return MakeStringLiteral(Text);
    // A value already present in the slot is used as it is; Text is converted only when the slot
    // is empty, and the result goes into the local variable.
    TVlxVariant value = *ValueSlot();
    if (VlxVariant::IsEmpty(value))
        VlxSqlLiterals::ConvertLiteral(Text, ResultType, nullptr, false, value);
    return AnsiToWide(VlxVariant::ToStr(value));
}

// Items are joined with a comma and a space and no surrounding brackets, so items 1, 2 and 3 give
// "1, 2, 3" and a set without items gives an empty string.
std::u16string TVlxSqlValueSet::GetLanguageText() const
{
    std::u16string text;
    bool first = true;
    ForEachItem([&](const TVlxExpression& item) {
        if (!first)
            text += u", ";
        first = false;
        text += item.GetLanguageText();
        VlxSqlLimits::CheckTextLength(text);
        return true;
    });
    return text;
}

std::u16string TVlxSqlValueSet::GetSqlText() const
{
    std::u16string text;
    bool first = true;
    ForEachItem([&](const TVlxExpression& item) {
        if (!first)
            text += u", ";
        first = false;
        text += item.GetSqlText();
        return true;
    });
    return text;
}

// The SQL text and the engine-language text of the standard functions,
// CAST, PICK and the user aggregates.  SQL text parses back into the same
// node; engine-language text names the language's counterpart of each
// function.
#include "VlxSqlFunctions.h"

#include "EasyObjects.h"
#include "SysUnicode.h"
#include "VlxLanguageTypes.h"
#include "VlxSqlLimits.h"
#include "VlxSqlVocabulary.h"

namespace {

// One row serves both writers, so a function's SQL name and its counterpart stay side by side.
struct TKindNames {
    uint8_t Kind;
    const char16_t* Sql;      // "NAME(" the arguments ")"
    const char16_t* Language; // the counterpart's name
};

// The functions whose texts are a name and the arguments.
const TKindNames kCallNames[] = {
    {sfnMax, u"MAX", u"MAX"},
    {sfnMin, u"MIN", u"MIN"},
    {sfnMaxN, u"MAXN", u"MAXN"},
    {sfnMinN, u"MINN", u"MINN"},
    {sfnFirst, u"FIRST", u"FIRST"},
    {sfnLast, u"LAST", u"LAST"},
    {sfnAvg, u"AVG", u"AVG"},
    {sfnSum, u"SUM", u"SUM"},
    {sfnCeiling, u"CEILING", u"Ceil"},
    {sfnUpper, u"UPPER", u"UPPER"},
    {sfnLower, u"LOWER", u"LOWER"},
    {sfnFloor, u"FLOOR", u"Floor"},
    {sfnFulltextRank, u"FULLTEXTRANK", u"FullTextRank"},
    {sfnLog, u"LOG", u"Log"},
    {sfnMakeDate, u"MAKEDATEX", u"MakeDate"},
    {sfnMakeDateTime, u"MAKEDATETIMEX", u"MakeDateTime"},
    {sfnMakeTime, u"MAKETIMEX", u"MakeTime"},
    {sfnLen, u"CHAR_LENGTH", u"Length"},
    {sfnCharLength, u"CHAR_LENGTH", u"Length"},
    {sfnSin, u"SIN", u"Sin"},
    {sfnCos, u"COS", u"Cos"},
    {sfnArcTan, u"ARCTAN", u"ArcTan"},
    {sfnExp, u"EXP", u"Exp"},
    {sfnFrac, u"FRAC", u"Frac"},
    {sfnInt, u"INT", u"Int"},
    {sfnSqrt, u"SQRT", u"Sqrt"},
};

// EXTRACT's parts.
const TKindNames kExtractNames[] = {
    {sfnYear, u"YEAR", u"Year"},
    {sfnMonth, u"MONTH", u"Month"},
    {sfnDay, u"DAY", u"DAY"},
    {sfnWeekday, u"WEEKDAY", u"WeekDayNo"},
    {sfnWeekdayName, u"WEEKDAYNAME", u"DayOfWeek"},
    {sfnHour, u"HOUR", u"Hour"},
    {sfnMillisecond, u"MILLISECOND", u"Millisecond"},
    {sfnMinute, u"MINUTE", u"Minute"},
    {sfnSecond, u"SECOND", u"Second"},
    {sfnWeek, u"WEEK", u"Week"},
};

// Answers null for a kind that is not in the table, which lets the callers try one table after the
// other. The table's size is deduced, so rows can be added freely.
template <size_t N> const TKindNames* FindKind(const TKindNames (&table)[N], uint8_t kind)
{
    for (const auto& entry : table) {
        if (entry.Kind == kind)
            return &entry;
    }
    return nullptr;
}

// A null expression gives an empty text, so the writers below can pass an argument on without
// testing it.
std::u16string Text(const TVlxExpression* expression, bool sql)
{
    if (!expression)
        return std::u16string();
    return sql ? expression->GetSqlText() : expression->GetLanguageText();
}

// The engine language's counterparts of these make a value of NULL: an
// empty text, 0, or an error.
bool LosesNull(uint8_t kind)
{
    // GetLanguageText wraps the calls of these kinds in KeepNull. Any other kind is written bare,
    // so a new function whose counterpart does not pass NULL through must be added here.
    switch (kind) {
    case sfnUpper:
    case sfnLower:
    case sfnLen:
    case sfnCharLength:
    case sfnSubstring:
    case sfnTrimBoth:
    case sfnTrimLeading:
    case sfnTrimTrailing:
    case sfnMakeDate:
    case sfnMakeDateTime:
    case sfnMakeTime:
    case sfnCast:
        return true;
    default:
        return false;
    }
}

} // namespace

// Joins the arguments in their order; a function without arguments still gets its parentheses.
std::u16string TSqlStdFunction::CallText(const std::u16string& name, bool sql,
                                         const std::u16string& separator) const
{
    std::u16string text = name + u"(";
    for (int32_t i = 0; i < GetArgumentCount(); ++i) {
        if (i != 0)
            text += separator;
        text += Text(GetArgument(i), sql);
    }
    return text + u")";
}

// Forms with keywords inside the parentheses, or with no parentheses, are written by the switch;
// the EXTRACT parts and the plain calls then come from the two tables. A kind found in none of
// them gives an empty text.
std::u16string TSqlStdFunction::GetSqlText() const
{
    const TVlxExpression* a = GetArgument(0);
    const TVlxExpression* b = GetArgument(1);
    switch (Kind) {
    case sfnCount:
        // Any single literal as the argument is written as the star, so COUNT(1) comes out as
        // COUNT(*).
        return a && a->IsSingleLiteral() ? u"COUNT(*)" : CallText(u"COUNT", true);
    case sfnSubstring:
        // The FOR part is written only when a third argument exists.
        return u"SUBSTRING(" + Text(a, true) + u" FROM " + Text(b, true)
            + (GetArgumentCount() > 2 ? u" FOR " + Text(GetArgument(2), true) : u"") + u")";
    case sfnTrimBoth:
        // In the three TRIM forms, argument 0 holds the characters to remove and argument 1 the
        // text they are removed from.
        return u"TRIM(BOTH " + Text(a, true) + u" FROM " + Text(b, true) + u")";
    case sfnTrimLeading:
        return u"TRIM(LEADING " + Text(a, true) + u" FROM " + Text(b, true) + u")";
    case sfnTrimTrailing:
        return u"TRIM(TRAILING " + Text(a, true) + u" FROM " + Text(b, true) + u")";
    case sfnCurrentDate:
        return u"CURRENT_DATE";
    case sfnCurrentTime:
        return u"CURRENT_TIME";
    case sfnCurrentTimeStamp:
        return u"CURRENT_TIMESTAMP";
    default:
        break;
    }
    if (const TKindNames* part = FindKind(kExtractNames, Kind))
        return u"EXTRACT(" + std::u16string(part->Sql) + u" FROM " + Text(a, true) + u")";
    if (const TKindNames* call = FindKind(kCallNames, Kind))
        return CallText(call->Sql, true);
    return std::u16string();
}

std::u16string TSqlStdFunction::GetLanguageText() const
{
    const std::u16string call = CallLanguageText();
    // The length is checked here because SUBSTRING writes its first argument twice: ten of them
    // nested in one another hold the innermost text 1024 times. The check comes before KeepNull
    // adds its own text.
    VlxSqlLimits::CheckTextLength(call);
    return LosesNull(Kind) ? VlxSqlNulls::KeepNull(call, Arguments) : call;
}

std::u16string TSqlStdFunction::CallLanguageText() const
{
    const TVlxExpression* a = GetArgument(0);
    const TVlxExpression* b = GetArgument(1);
    switch (Kind) {
    case sfnCount:
        // Here the argument's engine-language text decides, not whether it is a literal: only "*"
        // becomes COUNT(0).
        return a && a->GetLanguageText() == u"*" ? u"COUNT(0)" : CallText(u"COUNT", false);
    case sfnMakeDate:
    case sfnMakeDateTime:
    case sfnMakeTime:
        // The row found is used without a null test, so these three kinds must stay in kCallNames.
        return CallText(FindKind(kCallNames, Kind)->Language, false, u",");
    case sfnSubstring: {
        // Built from RightStr and LeftStr. For 'abcdef' FROM 3 FOR 2, the right part has 6 - 3 + 1
        // = 4 characters, "cdef", and LeftStr cuts it to "cd". Without FOR the right part is the
        // result.
        const std::u16string text = Text(a, false);
        std::u16string right
            = u"RightStr(" + text + u", Length(" + text + u") - " + Text(b, false) + u" + 1)";
        if (GetArgumentCount() > 2)
            right = u"LeftStr(" + right + u"," + Text(GetArgument(2), false) + u")";
        return right;
    }
    case sfnTrimBoth:
        // The order is the reverse of the SQL form: the text comes first and the characters
        // second. The right end is trimmed by the inner call, the left end by the outer one.
        return u"LTrim(RTrim(" + Text(b, false) + u", " + Text(a, false) + u"), " + Text(a, false) + u")";
    case sfnTrimLeading:
        return u"LTrim(" + Text(b, false) + u", " + Text(a, false) + u")";
    case sfnTrimTrailing:
        return u"RTrim(" + Text(b, false) + u", " + Text(a, false) + u")";
    case sfnCurrentDate:
        return u"Today";
    case sfnCurrentTime:
        return u"Now";
    case sfnCurrentTimeStamp:
        return u"CombineDateTime(Today, Now)";
    default:
        break;
    }
    // An EXTRACT part is a function of its own in the engine language, so EXTRACT(YEAR FROM d)
    // becomes Year(d).
    if (const TKindNames* part = FindKind(kExtractNames, Kind))
        return std::u16string(part->Language) + u"(" + Text(a, false) + u")";
    if (const TKindNames* call = FindKind(kCallNames, Kind))
        return CallText(call->Language, false);
    return std::u16string();
}

std::u16string TSqlCastFunction::GetSqlText() const
{
    // A cast without a target counts as sdtNone. Target->Size is read only for the four character
    // types, which a missing target does not reach.
    const uint8_t sqlType = Target ? Target->SqlType : static_cast<uint8_t>(sdtNone);
    std::u16string text = u"CAST(" + Text(GetArgument(0), true) + u" AS "
        + AnsiToWide(VlxSqlVocabulary::DataTypeName(sqlType));
    if (sqlType == sdtChar || sqlType == sdtVarChar || sqlType == sdtWChar || sqlType == sdtVarWChar)
        text += u"(" + AnsiToWide(std::to_string(Target->Size)) + u")";
    return text + u")";
}

std::u16string TSqlCastFunction::GetLanguageText() const
{
    const uint8_t sqlType = Target ? Target->SqlType : static_cast<uint8_t>(sdtNone);
    // The SQL type is mapped to a column type, then to a language type, whose name is written. The
    // size of a character type does not appear in this text.
    const int32_t type = VlxSqlNodes::LanguageType(VlxSqlVocabulary::SqlTypeToColumnType(sqlType));
    return VlxSqlNulls::KeepNull(
        u"(" + Text(GetArgument(0), false) + u" AS " + AnsiToWide(Vlx02::EasyTypeToName(type)) + u")",
        Arguments);
}

std::u16string TSqlPickFunction::GetSqlText() const
{
    // A missing condition leaves the place after FROM empty.
    return u"PICK(" + Text(GetArgument(0), true) + u" FROM " + (Condition ? Condition->GetSqlText() : u"")
        + u")";
}

std::u16string TSqlPickFunction::GetLanguageText() const
{
    // The engine language separates the value and the condition with a comma where SQL has FROM.
    return u"PICK(" + Text(GetArgument(0), false) + u", " + (Condition ? Condition->GetLanguageText() : u"")
        + u")";
}

// The name comes from the registered class with this ClassId; an unknown class gives an empty
// name. Without arguments the name stands alone, with no parentheses.
std::u16string TSqlUserAggregate::Text(bool sql) const
{
    const TEasyObjectClass* cls = EasyObjectClasses().GetClass(ClassId);
    std::u16string text = cls ? AnsiToWide(cls->Name()) : std::u16string();
    if (Arguments.empty())
        return text;
    text += u"(";
    for (size_t i = 0; i < Arguments.size(); ++i) {
        if (i != 0)
            text += u", ";
        // The :: is needed, because inside this method the plain name finds the member Text(bool)
        // and hides the helper that takes an expression.
        text += ::Text(Arguments[i].get(), sql);
    }
    return text + u")";
}

std::u16string TSqlUserAggregate::GetSqlText() const
{
    return Text(true);
}

std::u16string TSqlUserAggregate::GetLanguageText() const
{
    return Text(false);
}

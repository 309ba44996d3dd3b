/*
 * Holds the fixed word tables of the SQL dialect and answers lookups on them in both directions.
 * Searches by word go through hashed indexes that are built from the tables on first use and
 * ignore ASCII case. Searches by code walk the tables from the top, so where several words share a
 * code the earliest entry supplies the name. The tables are constant, and the indexes only point
 * into them, so nothing changes after an index is built. A failed search is reported by a neutral
 * result such as zero, an empty string or false, not by an exception.
 */
#include "VlxSqlVocabulary.h"

#include "VlxColumnTypeNames.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace {

// Searched in this order; three words share the kind of another spelling.
const TSqlReservedWord kReservedWords[kSqlReservedWordCount] = {
    {"ACTION", sqAction},
    {"ADD", sqAdd},
    {"ALL", sqAll},
    {"ALTER", sqAlter},
    {"AND", sqAnd},
    {"ANY", sqAny},
    {"AS", sqAs},
    {"ASC", sqAsc},
    {"ASCENDING", sqAsc},
    {"AT", sqAt},
    {"BETWEEN", sqBetween},
    {"BOTH", sqBoth},
    {"BY", sqBy},
    {"CASCADE", sqCascade},
    {"CASE", sqCase},
    {"CHECK", sqCheck},
    {"COLUMN", sqColumn},
    {"CONSTRAINT", sqConstraint},
    {"CONTAINING", sqContaining},
    {"CONTAINS", sqContains},
    {"CORRESPONDING", sqCorresponding},
    {"CREATE", sqCreate},
    {"DAT", sqDat},
    {"DEFAULT", sqDefault},
    {"DELETE", sqDelete},
    {"DESC", sqDesc},
    {"DESCENDING", sqDesc},
    {"DICTIONARY", sqDictionary},
    {"DIV", sqDiv},
    {"DISTINCT", sqDistinct},
    {"DROP", sqDrop},
    {"ENCRYPTION", sqEncryption},
    {"ELSE", sqElse},
    {"END", sqEnd},
    {"ESCAPE", sqEscape},
    {"EXCEPT", sqExcept},
    {"EXISTS", sqExists},
    {"FALSE", sqFalse},
    {"FOR", sqFor},
    {"FOREIGN", sqForeign},
    {"FROM", sqFrom},
    {"FULL", sqFull},
    {"FULLTEXTINDEX", sqFulltextIndex},
    {"GROUP", sqGroup},
    {"HAS", sqHas},
    {"HAVING", sqHaving},
    {"IN", sqIn},
    {"INDEX", sqIndex},
    {"INNER", sqInner},
    {"INSERT", sqInsert},
    {"INTERSECT", sqIntersect},
    {"INTO", sqInto},
    {"IS", sqIs},
    {"JOIN", sqJoin},
    {"KEY", sqKey},
    {"LANGUAGE", sqLanguage},
    {"LEADING", sqLeading},
    {"LEFT", sqLeft},
    {"LEVEL", sqLevel},
    {"LIKE", sqLike},
    {"MOD", sqMod},
    {"MODIFY", sqModify},
    {"NO", sqNo},
    {"NOT", sqNot},
    {"NULL", sqNull},
    {"NUMERIC", sqNull},
    {"ON", sqOn},
    {"OR", sqOr},
    {"ORDER", sqOrder},
    {"OUTER", sqOuter},
    {"PASSWORD", sqPassword},
    {"PRECISION", sqPrecision},
    {"PRIMARY", sqPrimary},
    {"RASTER", sqRaster},
    {"REFERENCES", sqReferences},
    {"RENAME", sqRename},
    {"RIGHT", sqRight},
    {"SELECT", sqSelect},
    {"SET", sqSet},
    {"SOME", sqSome},
    {"STEP", sqStep},
    {"TABLE", sqTable},
    {"THEN", sqThen},
    {"TO", sqTo},
    {"TOP", sqTop},
    {"TRAILING", sqTrailing},
    {"TRUE", sqTrue},
    {"UNION", sqUnion},
    {"UNIQUE", sqUnique},
    {"UPDATE", sqUpdate},
    {"VALUES", sqValues},
    {"WHEN", sqWhen},
    {"WHERE", sqWhere},
};

struct TTokenName {
    TSqlToken Kind;
    const char* Name;
};

// Display names for token kinds that stand for a class of input and have no single spelling;
// TokenName returns them.
const TTokenName kTokenNames[] = {
    {sqDataType, "<data type>"},    {sqEndOfStatement, "<end of statement>"},
    {sqIdentifier, "<identifier>"}, {sqName, "<name of table, index, column etc.>"},
    {sqString, "<string>"},         {sqNumber, "<number>"},
};

// Consulted last by TokenName, for tokens made of symbols.
const TTokenName kPunctuation[] = {
    {sqOpenParen, "("},  {sqCloseParen, ")"},  {sqComma, ","},     {sqSemicolon, ";"},     {sqStar, "*"},
    {sqDot, "."},        {sqEqual, "="},       {sqNotEqual, "!="}, {sqPlus, "+"},          {sqMinus, "-"},
    {sqSlash, "/"},      {sqExclamation, "!"}, {sqGreater, ">"},   {sqGreaterEqual, ">="}, {sqLess, "<"},
    {sqLessEqual, "<="}, {sqBar, "|"},         {sqParameter, ":"},
};

struct TDataTypeName {
    const char* Name;
    uint8_t SqlType;
};

// DECIMAL, DOUBLE, FLOAT and REAL share one type code. DECIMAL must stay ahead of the others,
// because DataTypeName returns the first match and would otherwise name the type differently.
const TDataTypeName kDataTypes[kSqlDataTypeCount] = {
    {"AUTOINC", sdtAutoInc},
    {"BIGINT", sdtBigInt},
    {"BOOLEAN", sdtBoolean},
    {"BYTE", sdtByte},
    {"CHAR", sdtChar},
    {"DATE", sdtDate},
    {"DECIMAL", sdtDecimal},
    {"DOUBLE", sdtDecimal},
    {"ENUM", sdtEnum},
    {"FLOAT", sdtDecimal},
    {"GUID", sdtGuid},
    {"INTEGER", sdtInteger},
    {"LINK", sdtLink},
    {"LONGVARBINARY", sdtLongVarBinary},
    {"LONGVARCHAR", sdtLongVarChar},
    {"LONGVARWCHAR", sdtLongVarWChar},
    {"REAL", sdtDecimal},
    {"RELATION", sdtRelation},
    {"SMALLINT", sdtSmallInt},
    {"TIME", sdtTime},
    {"TIMESTAMP", sdtTimeStamp},
    {"VARCHAR", sdtVarChar},
    {"VARWCHAR", sdtVarWChar},
    {"WCHAR", sdtWChar},
};

// Column type of each SQL type code 0..21.
const uint8_t kColumnTypes[22] = {
    ctNullLiteral, ctLongInt,  ctInt16,   ctByte,     ctFloat, ctString, ctString,     ctTime,
    ctDate,        ctDateTime, ctBoolean, ctRecordId, ctMemo,  ctBlob,   ctWideString, ctWideString,
    ctWideMemo,    ctInt64,    ctLink,    ctRelation, ctEnum,  ctGuid,
};

// Each entry gives the name, the function kind and the argument count. Kind 0 must stay unused,
// since FindStdFunction returns it for an unknown name, and kinds must stay distinct for
// StdFunctionArgCount to find the right entry.
const TSqlStdFunctionEntry kStdFunctions[kSqlStdFunctionCount] = {
    {"ARCTAN", 40, 1},
    {"AVG", 7, 1},
    {"CAST", 36, 1},
    {"CEILING", 9, 1},
    {"CHAR_LENGTH", 47, 1},
    {"COS", 39, 1},
    {"COUNT", 10, 1},
    {"CURRENT_DATE", 48, 0},
    {"CURRENT_TIME", 49, 0},
    {"CURRENT_TIMESTAMP", 50, 0},
    {"EXP", 41, 1},
    {"EXTRACT", 14, 1},
    {"FIRST", 5, 1},
    {"FLOOR", 25, 1},
    {"FRAC", 42, 1},
    {"FULLTEXTRANK", 26, 2},
    {"INT", 43, 1},
    {"LAST", 6, 1},
    {"LEN", 37, 1},
    {"LOG", 27, 1},
    {"LOWER", 13, 1},
    {"MAKEDATEX", 28, 3},
    {"MAKEDATETIMEX", 29, 7},
    {"MAKETIMEX", 30, 4},
    {"MAX", 1, 1},
    {"MIN", 2, 1},
    {"MAXN", 3, 2},
    {"MINN", 4, 2},
    {"PICK", 11, 2},
    {"SIN", 38, 1},
    {"SQRT", 44, 1},
    {"SUM", 8, 1},
    {"SUBSTRING", 31, 0},
    {"TRIM", 32, 1},
    {"UPPER", 12, 1},
};

// The entries of a table by their words (ASCII upper case), found in
// constant time: every identifier of a condition is looked up in several
// tables.  Where a word is in the table twice, the first entry counts, as a
// search in the table's order finds it.
template <typename TEntry> class TWordIndex {
public:
    // The index stores views of the words and pointers to the entries, not copies, so the array
    // must outlive it; the static tables here do. The member pointer tells which field of the
    // entry holds the word.
    template <size_t N> TWordIndex(const TEntry (&entries)[N], const char* TEntry::*word)
    {
        for (const TEntry& entry : entries) {
            const std::string_view text(entry.*word);
            // Find copies a name into a buffer of kLongestWord characters, and this limit on the
            // entries is what makes its length test sufficient to stay inside that buffer.
            if (text.size() > kLongestWord)
                throw std::length_error("SQL word table: an entry is longer than the lookup buffer");
            longest_ = std::max(longest_, text.size());
            // emplace leaves an existing key alone, which is how the first of two equal words
            // wins.
            words_.emplace(text, &entry);
        }
    }

    // The entry of a name compared without regard to ASCII case; nullptr
    // for none.  Other characters match only themselves.
    template <typename TChar> const TEntry* Find(const std::basic_string<TChar>& name) const
    {
        // No entry is longer than longest_, so a longer name cannot match and is turned away
        // before the buffer is touched.
        if (name.empty() || name.size() > longest_)
            return nullptr;
        char upper[kLongestWord];
        for (size_t i = 0; i < name.size(); ++i) {
            // Plain char may be signed: byte 0xE4 would read as -28 and pass the test for values
            // above 127. As an unsigned value it is 228 and is rejected.
            const auto c = static_cast<std::make_unsigned_t<TChar>>(name[i]);
            if (c == 0 || c > 127)
                return nullptr;
            // Lower-case ASCII letters lie 32 above their capitals, so 'a' (97) becomes 'A' (65);
            // digits and underscores pass unchanged.
            upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c);
        }
        // The view refers to the stack buffer and serves only for this search; the result points
        // into the table, so it stays valid after the return.
        const auto found = words_.find(std::string_view(upper, name.size()));
        return found == words_.end() ? nullptr : found->second;
    }

private:
    static constexpr size_t kLongestWord = 32;
    std::unordered_map<std::string_view, const TEntry*> words_;
    // Stays 0 for a table without entries, in which case Find turns every name away.
    size_t longest_ = 0;
};

const TWordIndex<TSqlReservedWord>& ReservedWords()
{
    // Built on the first call and kept for the rest of the run; the language guarantees a single
    // initialisation even when threads arrive together. An over-long word would throw from here,
    // at first use, and not at program start.
    static const TWordIndex<TSqlReservedWord> index(kReservedWords, &TSqlReservedWord::Word);
    return index;
}

const TWordIndex<TDataTypeName>& DataTypes()
{
    static const TWordIndex<TDataTypeName> index(kDataTypes, &TDataTypeName::Name);
    return index;
}

const TWordIndex<TSqlStdFunctionEntry>& StdFunctions()
{
    static const TWordIndex<TSqlStdFunctionEntry> index(kStdFunctions, &TSqlStdFunctionEntry::Name);
    return index;
}

} // namespace

namespace VlxSqlVocabulary {

// The index is not checked: it must lie between 0 and kSqlReservedWordCount - 1.
const TSqlReservedWord& ReservedWord(int32_t index)
{
    return kReservedWords[index];
}

// As with ReservedWord, the caller keeps the index in range, here below kSqlStdFunctionCount.
const TSqlStdFunctionEntry& StdFunction(int32_t index)
{
    return kStdFunctions[index];
}

// Expects a word already in upper case. Find would fold the case itself, so the loop is what makes
// "select" fail while "SELECT" succeeds. When nothing is found, kind keeps the value the caller
// gave it.
bool FindReservedWord(const std::u16string& upperWord, TSqlToken& kind)
{
    // The scanner folds ASCII letters only: any other lower-case letter
    // keeps the word from matching.
    for (const char16_t c : upperWord) {
        if (c >= u'a' && c <= u'z')
            return false;
    }
    const TSqlReservedWord* entry = ReservedWords().Find(upperWord);
    if (entry)
        kind = entry->Kind;
    return entry != nullptr;
}

// Gives the text of a token kind, trying reserved words, then token classes, then punctuation. For
// sqAsc the result is "ASC", because that entry stands before ASCENDING; a kind in none of the
// tables gives an empty string.
std::string TokenName(TSqlToken kind)
{
    for (const auto& entry : kReservedWords) {
        if (entry.Kind == kind)
            return entry.Word;
    }
    for (const auto& entry : kTokenNames) {
        if (entry.Kind == kind)
            return entry.Name;
    }
    for (const auto& entry : kPunctuation) {
        if (entry.Kind == kind)
            return entry.Name;
    }
    return std::string();
}

// Case does not matter here, unlike in FindReservedWord: "varchar" and "VARCHAR" give the same
// code. An unknown name gives sdtNone.
uint8_t FindDataType(const std::string& name)
{
    const TDataTypeName* entry = DataTypes().Find(name);
    return entry ? entry->SqlType : static_cast<uint8_t>(sdtNone);
}

// Not a strict inverse of FindDataType: a type entered as FLOAT comes back as "DECIMAL".
std::string DataTypeName(uint8_t sqlType)
{
    for (const auto& entry : kDataTypes) {
        if (entry.SqlType == sqlType)
            return entry.Name;
    }
    return std::string();
}

uint8_t SqlTypeToColumnType(uint8_t sqlType)
{
    // The elements are single bytes, so sizeof equals their number, 22. Code 4 gives ctFloat,
    // while 22 and above give ctNullLiteral, the same result as code 0.
    return sqlType < sizeof kColumnTypes ? kColumnTypes[sqlType] : static_cast<uint8_t>(ctNullLiteral);
}

uint8_t FindStdFunction(const std::string& name)
{
    const TSqlStdFunctionEntry* entry = StdFunctions().Find(name);
    return entry ? entry->Kind : 0;
}

// A result of 0 does not prove that the kind is unknown, since CURRENT_DATE and SUBSTRING are also
// listed with 0.
uint8_t StdFunctionArgCount(uint8_t kind)
{
    for (const auto& entry : kStdFunctions) {
        if (entry.Kind == kind)
            return entry.ArgumentCount;
    }
    return 0;
}

std::string ColumnTypeName(int32_t columnType)
{
    // The null literal's type is passed on as -1, so it has to be picked out before the range test
    // below, which answers negative codes with an empty string.
    if (columnType == ctNullLiteral)
        return Vlx02::ColumnTypeName(-1);
    return columnType >= 0 ? Vlx02::ColumnTypeName(columnType) : std::string();
}

} // namespace VlxSqlVocabulary

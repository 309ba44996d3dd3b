// The fixed vocabulary of the SQL dialect: the token kinds, the reserved
// words, the names under which tokens appear in messages, the data-type
// names with their column types, the standard function names with their
// argument counts, and the type names that messages give for column types.
// Pure tables; calls only the engine's collation (for case-insensitive
// lookups).
#pragma once

#include <cstdint>
#include <string>

// Token kinds, codes 0 to 113 in this order.  "identifier" is an unquoted
// word that is not reserved, "name" a quoted or "$"-prefixed name, "string"
// a single-quoted literal, "number" a numeric, date or time literal,
// "parameter" a parameter reference.
enum TSqlToken : uint8_t {
    sqAction,
    sqAdd,
    sqAll,
    sqAlter,
    sqAnd,
    sqAny,
    sqAs,
    sqAsc,
    sqStar,
    sqAt,
    sqBetween,
    sqBoth,
    sqBy,
    sqCascade,
    sqCase,
    sqCheck,
    sqColumn,
    sqComma,
    sqConstraint,
    sqContains,
    sqContaining,
    sqCorresponding,
    sqCreate,
    sqDat,
    sqDataType,
    sqDefault,
    sqDelete,
    sqDesc,
    sqDictionary,
    sqDistinct,
    sqDiv,
    sqSlash,
    sqDot,
    sqDrop,
    sqElse,
    sqEncryption,
    sqEnd,
    sqEndOfStatement,
    sqEqual,
    sqGreaterEqual,
    sqLessEqual,
    sqEscape,
    sqExcept,
    sqExclamation,
    sqExists,
    sqFalse,
    sqFor,
    sqForeign,
    sqFrom,
    sqFull,
    sqFulltextIndex,
    sqGroup,
    sqGreater,
    sqHas,
    sqHaving,
    sqIdentifier,
    sqIn,
    sqIndex,
    sqInner,
    sqInsert,
    sqIntersect,
    sqInto,
    sqIs,
    sqJoin,
    sqKey,
    sqLanguage,
    sqLeading,
    sqOpenParen,
    sqLeft,
    sqLess,
    sqLevel,
    sqLike,
    sqMinus,
    sqMod,
    sqModify,
    sqNo,
    sqNot,
    sqNotEqual,
    sqNull,
    sqNumber,
    sqOn,
    sqOr,
    sqOrder,
    sqOuter,
    sqParameter,
    sqPassword,
    sqBar,
    sqPlus,
    sqPrecision,
    sqPrimary,
    sqRaster,
    sqName,
    sqReferences,
    sqRename,
    sqRight,
    sqCloseParen,
    sqSelect,
    sqSemicolon,
    sqSet,
    sqSome,
    sqStep,
    sqString,
    sqTable,
    sqThen,
    sqTo,
    sqTop,
    sqTrailing,
    sqTrue,
    sqUnion,
    sqUnique,
    sqUpdate,
    sqValues,
    sqWhen,
    sqWhere,
};

constexpr int32_t kSqlTokenCount = 114;
constexpr int32_t kSqlReservedWordCount = 93;
constexpr int32_t kSqlDataTypeCount = 24;
constexpr int32_t kSqlStdFunctionCount = 35;

// Column type codes of the relations, with the two values of the SQL layer:
// 157 "not known yet" and 255 the NULL literal.
enum : uint8_t {
    ctChar = 0,
    ctString = 1,
    ctInt16 = 2,
    ctFloat = 3,
    ctByte = 4,
    ctBoolean = 5,
    ctDate = 6,
    ctMemo = 7,
    ctEnum = 8,
    ctRecordId = 9,
    ctLink = 10,
    ctBlob = 11,
    ctRelation = 12,
    ctTime = 13,
    ctLongInt = 16,
    ctDateTime = 17,
    ctWideString = 18,
    ctWideMemo = 19,
    ctInt64 = 20,
    ctGuid = 21,
    ctUnknown = 157,
    ctNullLiteral = 255,
};

// SQL type codes of the data-type names.
enum : uint8_t {
    sdtNone = 0,
    sdtInteger = 1,
    sdtSmallInt = 2,
    sdtByte = 3,
    sdtDecimal = 4,
    sdtChar = 5,
    sdtVarChar = 6,
    sdtTime = 7,
    sdtDate = 8,
    sdtTimeStamp = 9,
    sdtBoolean = 10,
    sdtAutoInc = 11,
    sdtLongVarChar = 12,
    sdtLongVarBinary = 13,
    sdtWChar = 14,
    sdtVarWChar = 15,
    sdtLongVarWChar = 16,
    sdtBigInt = 17,
    sdtLink = 18,
    sdtRelation = 19,
    sdtEnum = 20,
    sdtGuid = 21,
};

struct TSqlReservedWord {
    const char* Word;
    TSqlToken Kind;
};

struct TSqlStdFunctionEntry {
    const char* Name;
    uint8_t Kind;
    uint8_t ArgumentCount;
};

namespace VlxSqlVocabulary {

// The entry of a 0-based index of the tables, in their search order.
const TSqlReservedWord& ReservedWord(int32_t index);
const TSqlStdFunctionEntry& StdFunction(int32_t index);

// The kind of a word written in upper case (ASCII letters only, as the
// scanner folds it); false when it is not reserved.
bool FindReservedWord(const std::u16string& upperWord, TSqlToken& kind);

// The word of the first reserved-word entry of the kind, else the token-name
// entry ("<identifier>" ...), else the punctuation entry, else empty.  So
// ASC is named "ASC", NULL "NULL", the parameter kind ":".
std::string TokenName(TSqlToken kind);

// The SQL type code of the first data-type name equal to the name ignoring
// case, 0 when none; the first name of a code (4 gives "DECIMAL"), empty when
// none; the column type of an SQL type code (255 for 0 and unknown codes).
uint8_t FindDataType(const std::string& name);
std::string DataTypeName(uint8_t sqlType);
uint8_t SqlTypeToColumnType(uint8_t sqlType);

// The function kind of the first standard-function name equal to the name
// ignoring case, 0 when none; the argument count of the first entry of a
// kind (0 when none).
uint8_t FindStdFunction(const std::string& name);
uint8_t StdFunctionArgCount(uint8_t kind);

// The engine's name of a column type as messages give it: "NULL" for the
// NULL literal, "Char", "string", ... "HugeInt", "Guid" for 0 to 21; empty
// for codes without a name.
std::string ColumnTypeName(int32_t columnType);

} // namespace VlxSqlVocabulary

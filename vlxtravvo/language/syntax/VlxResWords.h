// The catalogue of the engine language: its 297 reserved words (keywords,
// operators, statement words, built-in functions and procedures) with the
// two-byte code (group, number) that the compiler writes and on which the
// interpreter dispatches.  Lookups by name (engine collation, flags 0) and
// by code.  Calls only the engine's collation.
//
// Indices of entries are 1-based, as the compiler and the help texts count
// them.  Names and help texts are Windows-1252 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t {
    rwAlias = 1,   // accepted on input only
    rwPrimary = 2, // the spelling chosen when code is turned back into text
};

enum : uint16_t {
    rwKeyword = 0,
    rwFunction = 1,
    rwOperator = 2,
    rwProcedure = 3,
};

// Groups of built-in codes; group 0 holds keywords, operators and statements.
enum : uint8_t {
    rwgLanguage = 0,
    rwgDates = 200,
    rwgStrings = 201,
    rwgMaths = 202,
    rwgTables = 203,
    rwgFileHandles = 204,
    rwgSearching = 206,
    rwgMisc = 207,
    rwgTextStyles = 209,
    rwgAggregates = 227,
};

struct TVlxResWord {
    const char* Name; // at most 15 characters
    uint8_t Number;
    uint8_t Group;
    uint8_t Spelling;
    uint16_t Kind;
    const char* Params;     // parameter text; empty when none
    uint16_t RequiredCount; // 0: every parameter is required
    const char* ResultType; // empty for none
    const char* Description;
};

constexpr int32_t kResWordCount = 297;

using TVlxResWords = std::vector<TVlxResWord>;

namespace VlxParse {

// The entry of a 1-based index; the index must lie in 1..kResWordCount.
const TVlxResWord& ResWord(int32_t index);

// Binary search over the sorted table, without regard to case and accents;
// the first equal entry probed wins.
// Index (1-based) of the entry found, 0 when none.
int32_t FindResWordIndex(const std::string& name);
bool FindResWordByName(const std::string& name, uint8_t& group, uint8_t& number);
// Index of the first entry with that code; -1 when none.
int32_t FindResWordByCode(uint8_t group, uint8_t number);
// Name of the first primary entry with that code; empty when none.
std::string ResWordNameByCode(uint8_t group, uint8_t number);
// Commas plus semicolons of the parameter text, plus one; 0 without a text.
int32_t ResWordParamCount(int32_t index);
// The required count when set, else ResWordParamCount.
int32_t ResWordRequiredCount(int32_t index);
uint16_t ResWordKind(int32_t index);
// "(params): result", either part left out when empty, or the fixed text
// for an entry with neither.
std::string ResWordSignature(int32_t index);
void CopyResWords(TVlxResWords& list);

} // namespace VlxParse

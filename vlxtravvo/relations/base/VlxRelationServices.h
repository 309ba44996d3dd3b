// What the relation base uses of the session's services object, in one
// place: the session number, the error state, the column-name options, the
// collation, the operating-system file system, the caret-swap option and the
// sorter. A relation without a services object (nullptr) behaves as a
// session with the default settings and records no errors.
#pragma once

#include <cstdint>
#include <string>

class TkxFileSystem;
class TVlxServices;
class TVlxSorter;
class TVlxRelation;
struct TVlxVariant;

namespace VlxRelationServices {

uint16_t SessionNo(const TVlxServices* services);
void SetError(TVlxServices* services, int32_t code, const std::string& text);
bool ExactColumnNames(const TVlxServices* services);
bool ColumnResolution(const TVlxServices* services);
bool CaretSwap(const TVlxServices* services);
// The flags relations pass to string comparisons (bit 0 case-sensitive).
int32_t ComparisonFlags(const TVlxServices* services);
// Negative, 0 or positive; through the session's language driver when one
// is loaded, else the engine's collation.
int32_t CompareShortStr(TVlxServices* services, const std::string& a, const std::string& b, int32_t flags);
int32_t CompareAnsi(TVlxServices* services, const char* a, int32_t lengthA, const char* b, int32_t lengthB,
                    int32_t flags);
int32_t CompareWide(TVlxServices* services, const char16_t* a, int32_t lengthA, const char16_t* b,
                    int32_t lengthB, int32_t flags);
TkxFileSystem* OSFileSystem(TVlxServices* services);
// nullptr without a services object.
TVlxSorter* Sorter(TVlxServices* services);
// Converts a value to a language type the way the session's interpreter
// does: 0, or its negated error with the error's text.
int32_t ConvertValue(TVlxServices* services, TVlxVariant& destination, const TVlxVariant& source,
                     int32_t type, std::u16string& errorText);
// Whether two key expressions of a relation are the same: the same code
// when the session's compiler makes them, else the same text.
bool SameExpression(TVlxServices* services, TVlxRelation& relation, const std::string& a,
                    const std::string& b);
// The value of a session variable: 0, or negative when there is none.
int32_t VariableValue(TVlxServices* services, int32_t number, TVlxVariant& value);

} // namespace VlxRelationServices

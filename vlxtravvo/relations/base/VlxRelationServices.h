// What the relation base uses of the session's services object, in one
// place: the session number, the error state, the column-name options, the
// collation, the operating-system file system, the caret-swap option and the
// sorter. A relation without a services object (nullptr) behaves as a
// session with the default settings and records no errors.
#pragma once

#include <cstdint>
#include <string>

#include "VlxIndexFile.h"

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
bool HasLanguageDriver(const TVlxServices* services);
int32_t CompareShortStr(TVlxServices* services, const std::string& a, const std::string& b, int32_t flags);
int32_t CompareAnsi(TVlxServices* services, const char* a, int32_t lengthA, const char* b, int32_t lengthB,
                    int32_t flags);
int32_t CompareWide(TVlxServices* services, const char16_t* a, int32_t lengthA, const char16_t* b,
                    int32_t lengthB, int32_t flags);
TkxFileSystem* OSFileSystem(TVlxServices* services);
// nullptr without a services object.
TVlxSorter* Sorter(TVlxServices* services);
// Converts a value to a language type by the session's interpreter: 0, or
// its negated error with the error's text. Without an interpreter only
// numbers and texts are converted into each other.
int32_t ConvertValue(TVlxServices* services, TVlxVariant& destination, const TVlxVariant& source,
                     int32_t type, std::u16string& errorText);
// Whether the interpreter would store a value of the variant type into a
// variable of the language type (strict conversions either way); known is
// false without an interpreter.
bool AreCompatible(TVlxServices* services, int32_t languageType, uint16_t variantType, bool& known);
// Whether two key expressions of a relation are the same: the same code
// when the session's compiler makes them, else the same text.
bool SameExpression(TVlxServices* services, TVlxRelation& relation, const std::string& a,
                    const std::string& b);
// A key definition text ("Name, -Qty:10", "(expression):8") compiled for
// the relation into a key description: 0, or the compiler's failure; -98
// (recorded) without a compiler.
int32_t CompileKeyFields(TVlxServices* services, TVlxRelation& relation, const std::string& text,
                         TVlxKeyDescription& description);
// An expression compiled for the relation: 0 with its code, or negative.
int32_t CompileExpression(TVlxServices* services, TVlxRelation& relation, const std::string& text,
                          std::string& code);
// Code evaluated with a record buffer of the relation as its current
// record: 0 with the value, or negative.
int32_t EvaluateOnRecord(TVlxServices* services, TVlxRelation& relation, const uint8_t* record,
                         const std::string& code, TVlxVariant& value);
// The value of a session variable: 0, or negative when there is none.
int32_t VariableValue(TVlxServices* services, int32_t number, TVlxVariant& value);

} // namespace VlxRelationServices

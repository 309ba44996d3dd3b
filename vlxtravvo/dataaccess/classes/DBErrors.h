// Errors of the data-access layer: DatabaseError raises EDatabaseError,
// prefixing the message with the name of the component it concerns (when it
// has one), and the fixed message texts the layer raises.
#pragma once

#include "SysExceptions.h"
#include "SysFormat.h"

#include <initializer_list>
#include <string>

class TComponent;

// "<component name>: <message>", or the message alone when the component is
// missing or has no name.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const std::string& pattern, std::initializer_list<FormatArg> args,
                                   const TComponent* component = nullptr);

namespace DBMessages {

inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* NotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* RecordNotFound = "Record not found";
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* FieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* FieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* FieldSizeInvalid = "Invalid field size";
inline constexpr const char* FieldNoDataSet = "Field '%s' has no dataset";
inline constexpr const char* FieldUnknownType = "Field '%s' is of an unknown type";
inline constexpr const char* FieldDuplicateName = "Duplicate field name '%s'";
inline constexpr const char* FieldValueInvalid = "'%s' is not a valid value for field '%s'";
inline constexpr const char* FieldRangeError
    = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* DuplicateName = "Duplicate name '%s' in %s";
inline constexpr const char* IndexNotFound = "Index '%s' not found";
inline constexpr const char* NoIndexForFields = "No index for fields '%s'";
inline constexpr const char* CircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* BookmarkNotFound = "Bookmark not found for dataset";

} // namespace DBMessages

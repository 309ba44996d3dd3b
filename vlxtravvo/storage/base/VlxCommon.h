// The engine's exception class and the small helpers shared by every layer.
#pragma once

#include "SysExceptions.h"
#include "SysFormat.h"

#include <cstdint>
#include <string>
#include <vector>

// An engine error: the numbered code (1..188, possibly with flags in the
// high bits) and a description. The message reads
// "Code = <code as a 16-bit number>, Description = <description>".
class EVlxEngine : public Exception {
public:
    EVlxEngine(int32_t errorCode, const std::u16string& description);
    int32_t ErrorCode() const { return errorCode_; }
    const std::u16string& Description() const { return description_; }

private:
    int32_t errorCode_;
    std::u16string description_;
};

// Raises EVlxEngine with the code and the description.
[[noreturn]] void RaiseEngineError(int32_t code, const std::u16string& description);
// Raises EVlxEngine with the code's text formatted with the arguments.
[[noreturn]] void RaiseEngineMessage(int32_t code, std::initializer_list<FormatArg> args = {});

// True for the object type code 7 and for class ids above 999 (the code
// read as an unsigned 16-bit number).
bool IsObjectType(int32_t typeCode);
// A database name of the form database@server.
bool IsRemoteDatabaseName(const std::string& name);
// The part after the first "@"; empty without one.
std::string ExtractServerName(const std::string& name);
// The part before the first "@"; the whole name without one.
std::string ExtractDatabaseName(const std::string& name);

// A memo or blob value waiting to be written with its record.
struct TVlxBlobData {
    int32_t Column = 0;
    std::string Data;
    std::u16string WideData;
};
using TVlxBlobDataList = std::vector<TVlxBlobData>;

// Sets every entry's column to 0 and empties both strings.
void ClearBlobDataList(TVlxBlobDataList& list);

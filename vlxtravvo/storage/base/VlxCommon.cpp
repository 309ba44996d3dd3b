/*
 * Builds and throws the engine's coded exceptions, splits database names of the form
 * "database@server", classifies type codes and empties blob lists.
 */
#include "VlxCommon.h"

#include "SysUnicode.h"
#include "VlxMessages.h"

// The message shows the code cut to 16 signed bits, while errorCode_ keeps it whole: 70000 reads
// as 4464 in the text.
EVlxEngine::EVlxEngine(int32_t errorCode, const std::u16string& description)
    : Exception(
        Format("Code = %d, Description = %s", {static_cast<int16_t>(errorCode), WideToUtf8(description)})),
      errorCode_(errorCode), description_(description)
{
}

void RaiseEngineError(int32_t code, const std::u16string& description)
{
    throw EVlxEngine(code, description);
}

void RaiseEngineMessage(int32_t code, std::initializer_list<FormatArg> args)
{
    throw EVlxEngine(code, FormatEngineMessageW(code, args));
}

// Only the low 16 bits count, so 65543 is taken as 7 and -1 as 65535, both object types.
bool IsObjectType(int32_t typeCode)
{
    const auto code = static_cast<uint16_t>(typeCode);
    return code == 7 || code > 999;
}

bool IsRemoteDatabaseName(const std::string& name)
{
    return name.find('@') != std::string::npos;
}

// Splits at the first "@": "a@b@c" gives "b@c".
std::string ExtractServerName(const std::string& name)
{
    const size_t at = name.find('@');
    return at == std::string::npos ? std::string() : name.substr(at + 1);
}

std::string ExtractDatabaseName(const std::string& name)
{
    return name.substr(0, name.find('@'));
}

// The entries stay in the list; only their contents are reset.
void ClearBlobDataList(TVlxBlobDataList& list)
{
    for (auto& entry : list) {
        entry.Column = 0;
        entry.Data.clear();
        entry.WideData.clear();
    }
}

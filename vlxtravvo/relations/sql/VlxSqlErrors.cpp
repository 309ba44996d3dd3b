/*
 * Builds the messages of SQL errors and raises or records them. Syntax errors are exceptions that
 * carry their position, code, argument and line; SqlRecordSyntaxError copies these into the
 * session. Errors by code alone pass through ErrorText, which chooses the message's argument, and
 * leave as an engine or a command exception. Exception messages are converted to UTF-8, while the
 * stored arguments keep their 8-bit form.
 */
#include "VlxSqlErrors.h"

#include "SysFormat.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxMessages.h"
#include "VlxServices.h"

#include <algorithm>

namespace {

constexpr int16_t kUnexpectedTokenCode = 56;

std::string SyntaxMessage(int32_t row, int32_t column, int16_t code, const std::string& argument)
{
    // The prefix uses up the row and the column, so the argument falls to the placeholder of the
    // engine message, if it has one.
    const std::string pattern = "SQL syntax error at row %d, column %d: " + AnsiToUtf8(EngineMessage(code));
    return Format(pattern, {row, column, AnsiToUtf8(argument)});
}

} // namespace

ESqlParser::ESqlParser(int32_t row, int32_t column, int16_t errorCode, const std::string& argument,
                       const std::string& lineText)
    : ESqlParser(TMessageGiven {}, SyntaxMessage(row, column, errorCode, argument), row, column, errorCode,
                 argument, lineText)
{
}

// The tag parameter marks a finished message, which lets a derived class supply its own wording.
ESqlParser::ESqlParser(TMessageGiven, std::string message, int32_t row, int32_t column, int16_t errorCode,
                       const std::string& argument, const std::string& lineText)
    : Exception(std::move(message)), Row(row), Column(column), ErrorCode(errorCode), Argument(argument),
      LineText(lineText), LineColumn(column)
{
}

EVlxSqlUnexpectedToken::EVlxSqlUnexpectedToken(int32_t row, int32_t column, const std::string& expected,
                                               const std::string& foundText, const std::string& lineText)
    : ESqlParser(TMessageGiven {},
                 Format("\"%s\" expected at row %d, column %d.\r\n\"%s\" found",
                        {AnsiToUtf8(expected), row, column, AnsiToUtf8(foundText)}),
                 row, column, kUnexpectedTokenCode, expected, lineText),
      FoundText(foundText)
{
}

namespace {

// The argument of an error's message; a message without an argument is its
// own text, so that no error goes without one.
std::u16string ErrorText(int32_t code, const std::string& text)
{
    // HasEngineMessage is asked first, so only an existing message is searched for "%s".
    if (text.empty() && HasEngineMessage(code) && EngineMessage(code).find("%s") == std::string::npos)
        return AnsiToWide(EngineMessage(code));
    return AnsiToWide(text);
}

} // namespace

void SqlRaiseEngineError(int32_t code, const std::string& text)
{
    RaiseEngineError(code, ErrorText(code, text));
}

void SqlRaiseCommandError(int32_t code, const std::string& text)
{
    throw ESqlCommand(code, ErrorText(code, text));
}

int16_t SqlRecordSyntaxError(TVlxServices& services, const ESqlParser& error)
{
    // The column is stored in 16 bits: -3 becomes 0 and 70000 becomes 65535.
    services.SetSourceError(error.ErrorCode, error.Argument, true, error.LineText,
                            static_cast<uint16_t>(std::clamp(error.LineColumn, 0, 0xFFFF)));
    return static_cast<int16_t>(-error.ErrorCode);
}

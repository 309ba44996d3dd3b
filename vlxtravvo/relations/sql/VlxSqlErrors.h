// The exceptions of the SQL front end and the raising routine of the
// expression and condition trees.
//
//   ESqlParser              a syntax error at a row and column of the text
//   EVlxSqlUnexpectedToken  a token other than the expected one (code 56)
//   ESqlCommand             an error of the statement tree or of a function
//                           found while binding (EVlxEngine with a code and
//                           the message's argument)
//   SqlRaiseEngineError     EVlxEngine with a code and the message's
//                           argument (8-bit text), the form the session's
//                           error state keeps; a message without an
//                           argument goes with its own text
//
// Messages are UTF-8 (the platform's exception text); the argument and the
// line are Windows-1252 like every 8-bit text of the engine.
#pragma once

#include "SysExceptions.h"
#include "VlxCommon.h"

#include <cstdint>
#include <string>

class ESqlParser : public Exception {
public:
    // The message: "SQL syntax error at row %d, column %d: " and the engine
    // message of the code, formatted with the row, the column and the
    // argument.
    ESqlParser(int32_t row, int32_t column, int16_t errorCode, const std::string& argument,
               const std::string& lineText);

    int32_t Row;
    int32_t Column;
    int16_t ErrorCode;
    std::string Argument;
    std::string LineText;
    // The column again: what a cursor filter reports.
    int32_t LineColumn;

protected:
    struct TMessageGiven {};
    ESqlParser(TMessageGiven, std::string message, int32_t row, int32_t column, int16_t errorCode,
               const std::string& argument, const std::string& lineText);
};

class EVlxSqlUnexpectedToken : public ESqlParser {
public:
    // Argument is the expected token's name; the message:
    // "\"<expected>\" expected at row %d, column %d.\r\n\"<found>\" found".
    EVlxSqlUnexpectedToken(int32_t row, int32_t column, const std::string& expected,
                           const std::string& foundText, const std::string& lineText);

    std::string FoundText;
};

// Raises EVlxEngine with the code and the 8-bit argument as wide text.
[[noreturn]] void SqlRaiseEngineError(int32_t code, const std::string& text);

class ESqlCommand : public EVlxEngine {
public:
    using EVlxEngine::EVlxEngine;
};

// Raises ESqlCommand with the code and the 8-bit argument as wide text.
[[noreturn]] void SqlRaiseCommandError(int32_t code, const std::string& text);

class TVlxServices;

// Records a syntax error in the session's error state with its line and
// column, as a source error; answers the negative code.
int16_t SqlRecordSyntaxError(TVlxServices& services, const ESqlParser& error);

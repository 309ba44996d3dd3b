// Building the texts of the three exception kinds.
#include "Exceptions.h"

#include <cstdio>

namespace dbc_internals {

// Builds exception texts in a fixed order: a banner naming the kind, a context line, a message
// line, a blank line and then what the kind adds. The constructors write the banner first and hand
// their printf arguments to SetMessage, which formats them and lets BuildMessage append the lines.
// They write this->message because the format parameter hides the member.
ExceptionBase::ExceptionBase(const std::string& context, const char* message, ...)
{
    this->message = "*** DBC::Exception ***\n";
    va_list args;
    va_start(args, message);
    SetMessage(context, message, args);
    va_end(args);
}

// A null format leaves out the message line. The caller starts and ends the va_list.
void ExceptionBase::SetMessage(const std::string& context, const char* format, va_list args)
{
    this->context = context;
    if (format == nullptr) {
        BuildMessage(nullptr);
        return;
    }
    // Longer texts are cut to 1023 characters.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    buffer[sizeof buffer - 1] = '\0';
    BuildMessage(buffer);
}

// Appends to message, so the banner must already be in it. An empty context or text drops its
// line.
void ExceptionBase::BuildMessage(const char* text)
{
    if (!context.empty())
        message += "Context: " + context + "\n";
    if (text != nullptr && *text != '\0')
        message += std::string("Message: ") + text + "\n";
    message += "\n";
}

LogicExceptionImpl::LogicExceptionImpl(const std::string& context, const char* message, ...)
{
    this->message = "*** DBC::LogicException ***\n";
    va_list args;
    va_start(args, message);
    SetMessage(context, message, args);
    va_end(args);
}

SQLExceptionImpl::SQLExceptionImpl(StatusVector& status, const std::string& context, const char* message, ...)
{
    this->message = "*** DBC::SQLException ***\n";
    va_list args;
    va_start(args, message);
    SetMessage(context, message, args);
    va_end(args);
    // The codes and the text are copied, so the exception does not need the status vector
    // afterwards.
    sqlCode = status.SqlCode();
    engineCode = status.EngineCode();
    this->message += status.ErrorMessage();
}

WrongTypeImpl::WrongTypeImpl(const std::string& context, int sqlType, int valueType, const char* message, ...)
{
    this->message = "*** DBC::WrongType ***\n";
    va_list args;
    va_start(args, message);
    SetMessage(context, message, args);
    va_end(args);
    // SQL_LONG with value type 2 adds the line "INTEGER  and  Date".
    this->message += std::string(SqlTypeName(sqlType)) + "  and  " + ValueTypeName(valueType) + "\n";
}

const char* SqlTypeName(int sqlType)
{
    // The low bit marks a nullable column, so 496 and 497 both give "INTEGER".
    switch (sqlType & ~1) {
    case SQL_TEXT:
        return "CHAR";
    case SQL_VARYING:
        return "VARCHAR";
    case SQL_SHORT:
        return "SMALLINT";
    case SQL_LONG:
        return "INTEGER";
    case SQL_INT64:
        return "BIGINT";
    case SQL_FLOAT:
        return "FLOAT";
    case SQL_DOUBLE:
        return "DOUBLE";
    case SQL_TIMESTAMP:
        return "TIMESTAMP";
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_BLOB:
        return "BLOB";
    case SQL_ARRAY:
        return "ARRAY";
    default:
        return "";
    }
}

const char* ValueTypeName(int valueType)
{
    // The value type code is the index, so the order of the names must match the codes.
    static const char* const names[]
        = {"Array",   "Blob",    "Date",  "Time",   "Timestamp", "std::string", "int16_t",
           "int32_t", "int64_t", "float", "double", "bool",      "DBKey",       "int8_t"};
    if (valueType < 0 || valueType >= static_cast<int>(sizeof names / sizeof names[0]))
        return "";
    return names[valueType];
}

} // namespace dbc_internals

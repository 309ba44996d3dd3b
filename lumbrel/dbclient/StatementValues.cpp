// Reading a statement's result values and describing its columns and
// parameters: everything is forwarded to the result or parameter row.
#include "Exceptions.h"
#include "Row.h"
#include "Statement.h"

namespace dbc_internals {

namespace {
// Passed as an argument to a "%s" format rather than as the format itself, so the wording can
// change without regard to percent signs.
const char* const noRow = "The row is not initialized.";
}

// Single gate for the accessors below: each call fetches the row afresh through here, so none of
// them holds a row pointer that an earlier call obtained.
RowImpl* StatementImpl::ResultRow(const char* context)
{
    if (resultRow == nullptr)
        throw LogicExceptionImpl(context, "%s", noRow);
    return resultRow;
}

// Defines one overload per type. The body is the same for each because overload resolution on
// value picks the conversion inside RowImpl.
#define DBC_GET_BY_NUMBER(Type)                                                                              \
    bool StatementImpl::Get(int column, Type& value)                                                         \
    {                                                                                                        \
        return ResultRow("Statement::Get")->Get(column, value);                                              \
    }

// This list must match the reference overloads declared in Statement.h. They are virtual
// overrides, so a declared overload without a definition here shows up as a link error, not as a
// silent fallback.
DBC_GET_BY_NUMBER(bool)
DBC_GET_BY_NUMBER(std::string)
DBC_GET_BY_NUMBER(int16_t)
DBC_GET_BY_NUMBER(int32_t)
DBC_GET_BY_NUMBER(int64_t)
DBC_GET_BY_NUMBER(float)
DBC_GET_BY_NUMBER(double)
DBC_GET_BY_NUMBER(DBC::Timestamp)
DBC_GET_BY_NUMBER(DBC::Date)
DBC_GET_BY_NUMBER(DBC::Time)
DBC_GET_BY_NUMBER(DBC::DBKey)
DBC_GET_BY_NUMBER(DBC::Blob)
DBC_GET_BY_NUMBER(DBC::Array)

bool StatementImpl::Get(int column, void* buffer, int& length)
{
    // Written by hand because the length is an extra argument; it goes to the row by reference, so
    // the row can change the caller's variable.
    return ResultRow("Statement::Get")->Get(column, buffer, length);
}

// Looks the column up by name inside the row. The context is a macro parameter because the
// std::string overload reports itself as "Statement::GetString" while the others report
// "Statement::Get".
#define DBC_GET_BY_NAME(Type, context)                                                                       \
    bool StatementImpl::Get(const std::string& name, Type& value)                                            \
    {                                                                                                        \
        return ResultRow(context)->Get(name, value);                                                         \
    }

// The types are the same thirteen as in the list by number, so a column can be read either way
// with the same variable. Add a new type to both lists.
DBC_GET_BY_NAME(bool, "Statement::Get")
DBC_GET_BY_NAME(std::string, "Statement::GetString")
DBC_GET_BY_NAME(int16_t, "Statement::Get")
DBC_GET_BY_NAME(int32_t, "Statement::Get")
DBC_GET_BY_NAME(int64_t, "Statement::Get")
DBC_GET_BY_NAME(float, "Statement::Get")
DBC_GET_BY_NAME(double, "Statement::Get")
DBC_GET_BY_NAME(DBC::Timestamp, "Statement::Get")
DBC_GET_BY_NAME(DBC::Date, "Statement::Get")
DBC_GET_BY_NAME(DBC::Time, "Statement::Get")
DBC_GET_BY_NAME(DBC::DBKey, "Statement::Get")
DBC_GET_BY_NAME(DBC::Blob, "Statement::Get")
DBC_GET_BY_NAME(DBC::Array, "Statement::Get")

bool StatementImpl::Get(const std::string& name, void* buffer, int& length)
{
    // This overload has its own context text, so an exception for a missing row tells it apart
    // from the typed overloads.
    return ResultRow("Statement::Get[void*,int]")->Get(name, buffer, length);
}

bool StatementImpl::IsNull(const std::string& name)
{
    // The missing row is tested before the name is looked at, so even an unknown name gives the
    // row error first.
    return ResultRow("Statement::IsNull")->IsNull(name);
}

bool StatementImpl::Get(int column, char* buffer)
{
    // The row receives the bare pointer and no capacity, so the caller's buffer has to be large
    // enough beforehand.
    return ResultRow("Statement::Get")->Get(column, buffer);
}

bool StatementImpl::Get(const std::string& name, char* buffer)
{
    return ResultRow("Statement::Get[char*]")->Get(name, buffer);
}

// Key is int or const std::string&, which lets one macro produce both ways of naming a column. The
// row is fetched before the pointer is tested, so with no row and a null pointer the caller sees
// the row error. Dereferencing the pointer selects the reference overload of RowImpl::Get, so both
// forms convert alike.
#define DBC_GET_POINTER(Type, Key)                                                                           \
    bool StatementImpl::Get(Key column, Type* value)                                                         \
    {                                                                                                        \
        RowImpl* row = ResultRow("Statement::Get");                                                          \
        if (value == nullptr)                                                                                \
            throw LogicExceptionImpl("Statement::Get", "Null pointer detected");                             \
        return row->Get(column, *value);                                                                     \
    }

// Each type appears twice, once for the column number and once for the name. These six types are
// the pointer overloads that IStatement declares apart from char*.
DBC_GET_POINTER(bool, int)
DBC_GET_POINTER(bool, const std::string&)
DBC_GET_POINTER(int16_t, int)
DBC_GET_POINTER(int16_t, const std::string&)
DBC_GET_POINTER(int32_t, int)
DBC_GET_POINTER(int32_t, const std::string&)
DBC_GET_POINTER(int64_t, int)
DBC_GET_POINTER(int64_t, const std::string&)
DBC_GET_POINTER(float, int)
DBC_GET_POINTER(float, const std::string&)
DBC_GET_POINTER(double, int)
DBC_GET_POINTER(double, const std::string&)

int StatementImpl::ColumnNum(const std::string& name)
{
    // Translates a name to a number through the result row, so it needs that row just as reading a
    // value does.
    return ResultRow("Statement::ColumnNum")->ColumnNum(name);
}

const char* StatementImpl::ColumnName(int column)
{
    // When the row is missing, the exception carries the context "Statement::Columns".
    // ColumnAlias, ColumnTable and Columns use the same text, so the context alone does not tell
    // which of the four was called.
    return ResultRow("Statement::Columns")->ColumnName(column);
}
const char* StatementImpl::ColumnAlias(int column)
{
    return ResultRow("Statement::Columns")->ColumnAlias(column);
}
const char* StatementImpl::ColumnTable(int column)
{
    return ResultRow("Statement::Columns")->ColumnTable(column);
}
int StatementImpl::Columns()
{
    // Throws when there is no result row instead of returning 0, so it cannot serve as a test for
    // whether a statement yields results.
    return ResultRow("Statement::Columns")->Columns();
}

// A description of a result column: prepared first, then the row.
#define DBC_DESCRIBE(Result, Operation, context, missing)                                                    \
    Result StatementImpl::Operation(int column)                                                              \
    {                                                                                                        \
        CheckPrepared(context);                                                                              \
        if (resultRow == nullptr)                                                                            \
            throw LogicExceptionImpl(context, missing);                                                      \
        return resultRow->Operation(column);                                                                 \
    }

// The message for a missing row differs by operation: type and subtype say that the statement
// returns no results, size and scale that the row is not initialized. The condition behind both
// texts is the same null resultRow.
DBC_DESCRIBE(DBC::ColumnKind, ColumnType, "Statement::ColumnType", "The statement does not return results.")
DBC_DESCRIBE(int, ColumnSubtype, "Statement::ColumnSubtype", "The statement does not return results.")
DBC_DESCRIBE(int, ColumnSize, "Statement::ColumnSize", "The row is not initialized.")
DBC_DESCRIBE(int, ColumnScale, "Statement::ColumnScale", "The row is not initialized.")

#define DBC_DESCRIBE_PARAMETER(Result, Operation, RowOperation, context)                                     \
    Result StatementImpl::Operation(int param)                                                               \
    {                                                                                                        \
        CheckPrepared(context);                                                                              \
        if (parameterRow == nullptr)                                                                         \
            throw LogicExceptionImpl(context, "The statement uses no parameters.");                          \
        return parameterRow->RowOperation(param);                                                            \
    }

DBC_DESCRIBE_PARAMETER(DBC::ColumnKind, ParameterType, ColumnType, "Statement::ParameterType")
DBC_DESCRIBE_PARAMETER(int, ParameterSubtype, ColumnSubtype, "Statement::ParameterSubtype")
DBC_DESCRIBE_PARAMETER(int, ParameterSize, ColumnSize, "Statement::ParameterSize")
DBC_DESCRIBE_PARAMETER(int, ParameterScale, ColumnScale, "Statement::ParameterScale")

int StatementImpl::Parameters()
{
    const char* context = "Statement::Parameters";
    // Must come before the null test: an unprepared statement may have no parameter row either,
    // and would otherwise be reported as one that uses no parameters.
    CheckPrepared(context);
    // A prepared statement without parameters ends in an exception, not in a count of 0, so
    // callers that loop over parameters must be ready for it.
    if (parameterRow == nullptr)
        throw LogicExceptionImpl(context, "The statement uses no parameters.");
    // Parameters are kept in a row like results are, so the number of columns of that row is the
    // number of parameters.
    return parameterRow->Columns();
}

} // namespace dbc_internals

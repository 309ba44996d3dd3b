// Row access by column name, the column descriptions and the row's handles.
#include "Row.h"

#include "Database.h"
#include "Exceptions.h"
#include "Transaction.h"

#include <cstring>
#include <locale>

namespace dbc_internals {

// Turns column names into column numbers and answers questions about the columns from the XSQLDA
// descriptor. The by-name getters pass through ColumnNum() to the by-number ones, so there is one
// set of lookup rules. Methods that take a column number first check that a descriptor exists and
// then that the number lies in 1 to sqld, because Var() indexes without a check. The count kept by
// AddRef() and Release() decides when the row deletes itself.
int RowImpl::ColumnNum(const std::string& name)
{
    const char* context = "Row::ColumnNum";
    CheckInitialized(context);
    if (name.empty())
        throw LogicExceptionImpl(context, "Column name <empty> not found.");
    char search[33];
    // Only the first 32 characters take part, so a 40-character name is looked up by its first 32.
    size_t length = name.size() < 32 ? name.size() : 32;
    const std::locale& classic = std::locale::classic();
    // The descriptor's names are compared byte for byte, so the upper-casing here is what lets
    // "total" find TOTAL. The classic locale keeps the result independent of the program's global
    // locale.
    for (size_t i = 0; i < length; ++i)
        search[i] = std::toupper(name[i], classic);
    search[length] = '\0';
    ISC_SHORT l = static_cast<ISC_SHORT>(length);
    // All names are tried before any alias: if column 1 has the alias PRICE and column 2 the name
    // PRICE, the answer is 2. Among equal names the lowest number wins.
    for (int n = 1; n <= sqlda->sqld; ++n) {
        const XSQLVAR& var = Var(n);
        if (var.sqlname_length == l && std::memcmp(var.sqlname, search, length) == 0)
            return n;
    }
    for (int n = 1; n <= sqlda->sqld; ++n) {
        const XSQLVAR& var = Var(n);
        if (var.aliasname_length == l && std::memcmp(var.aliasname, search, length) == 0)
            return n;
    }
    throw LogicExceptionImpl(context, "Could not find matching column.");
}

const char* RowImpl::NameField(const char* context, const char* rangeContext, int column, ISC_SHORT& count,
                               char* field)
{
    CheckInitialized(context);
    CheckColumn(rangeContext, column);
    // The terminator goes into the descriptor's own 32-byte field, so index 31 is the highest
    // allowed; a negative count gives an empty string. No copy is made, and the pointer lasts only
    // as long as the descriptor.
    if (count > 30)
        count = 31;
    if (count < 0)
        count = 0;
    field[count] = '\0';
    return field;
}

const char* RowImpl::ColumnName(int column)
{
    CheckInitialized("Row::ColumnName");
    CheckColumn("Row::ColumName", column);
    XSQLVAR& var = Var(column);
    return NameField("Row::ColumnName", "Row::ColumName", column, var.sqlname_length, var.sqlname);
}

const char* RowImpl::ColumnAlias(int column)
{
    CheckInitialized("Row::ColumnAlias");
    CheckColumn("Row::ColumnAlias", column);
    XSQLVAR& var = Var(column);
    return NameField("Row::ColumnAlias", "Row::ColumnAlias", column, var.aliasname_length, var.aliasname);
}

const char* RowImpl::ColumnTable(int column)
{
    CheckInitialized("Row::ColumnTable");
    CheckColumn("Row::ColumnTable", column);
    XSQLVAR& var = Var(column);
    return NameField("Row::ColumnTable", "Row::ColumnTable", column, var.relname_length, var.relname);
}

DBC::ColumnKind RowImpl::ColumnType(int column)
{
    CheckInitialized("Row::ColumnType");
    CheckColumn("Row::ColumnType", column);
    // The low bit of sqltype marks a nullable column and has to go before the comparison. Scaled
    // numerics report the kind they are stored as; ColumnScale() tells the decimals.
    switch (Var(column).sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT:
        return DBC::StringColumn;
    case SQL_DOUBLE:
        return DBC::DoubleColumn;
    case SQL_FLOAT:
        return DBC::FloatColumn;
    case SQL_LONG:
        return DBC::IntegerColumn;
    case SQL_SHORT:
        return DBC::SmallintColumn;
    case SQL_TIMESTAMP:
        return DBC::TimestampColumn;
    case SQL_BLOB:
        return DBC::BlobColumn;
    case SQL_ARRAY:
        return DBC::ArrayColumn;
    case SQL_TYPE_TIME:
        return DBC::TimeColumn;
    case SQL_TYPE_DATE:
        return DBC::DateColumn;
    case SQL_INT64:
        return DBC::BigintColumn;
    default:
        throw LogicExceptionImpl("Row::ColumnType", "Found an unknown sqltype !");
    }
}

int RowImpl::ColumnSubtype(int column)
{
    CheckInitialized("Row::ColumnSubtype");
    CheckColumn("Row::ColumnSubtype", column);
    return Var(column).sqlsubtype;
}

int RowImpl::ColumnSize(int column)
{
    CheckInitialized("Row::ColumnSize");
    CheckColumn("Row::ColumnSize", column);
    return Var(column).sqllen;
}

int RowImpl::ColumnScale(int column)
{
    CheckInitialized("Row::ColumnScale");
    CheckColumn("Row::ColumnScale", column);
    // The engine keeps the scale as a negative exponent: sqlscale -2 is returned as 2.
    return -Var(column).sqlscale;
}

int RowImpl::Columns()
{
    CheckInitialized("Row::Columns");
    return sqlda->sqld;
}

bool RowImpl::ColumnUpdated(int column)
{
    CheckInitialized("Row::ColumnUpdated");
    CheckColumn("Row::ColumnUpdated", column);
    return assigned[static_cast<size_t>(column - 1)];
}

bool RowImpl::Updated()
{
    CheckInitialized("Row::ColumnUpdated");
    for (int i = 0; i < sqlda->sqld; ++i)
        if (assigned[static_cast<size_t>(i)])
            return true;
    return false;
}

DBC::Database RowImpl::DatabasePtr() const
{
    return DBC::Database(database);
}

DBC::Transaction RowImpl::TransactionPtr() const
{
    return DBC::Transaction(transaction);
}

DBC::IRow* RowImpl::Clone()
{
    // The copy starts with a reference count of 0, so its new holder has to call AddRef().
    return new RowImpl(*this);
}

DBC::IRow* RowImpl::AddRef()
{
    ++refcount;
    return this;
}

void RowImpl::Release()
{
    // A row that was never given a reference goes to -1 here and is deleted as well, so rows
    // handled this way must come from new.
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

// The by-name forms: the row must be initialized, then the name becomes a
// column number and the by-number operation does the rest.
#define DBC_BY_NAME(Type, context)                                                                           \
    bool RowImpl::Get(const std::string& name, Type& value)                                                  \
    {                                                                                                        \
        CheckInitialized(context);                                                                           \
        return Get(ColumnNum(name), value);                                                                  \
    }

// ColumnNum() makes the same check but would report it as Row::ColumnNum; checking here first puts
// the getter's own context in the error.
DBC_BY_NAME(bool, "Row::Get")
DBC_BY_NAME(std::string, "Row::GetString")
DBC_BY_NAME(int16_t, "Row::Get")
DBC_BY_NAME(int32_t, "Row::Get")
DBC_BY_NAME(int64_t, "Row::Get")
DBC_BY_NAME(float, "Row::Get")
DBC_BY_NAME(double, "Row::Get")
DBC_BY_NAME(DBC::Timestamp, "Row::Get")
DBC_BY_NAME(DBC::Date, "Row::Get")
DBC_BY_NAME(DBC::Time, "Row::Get")
DBC_BY_NAME(DBC::DBKey, "Row::Get")
DBC_BY_NAME(DBC::Blob, "Row::Get")
DBC_BY_NAME(DBC::Array, "Row::Get")

bool RowImpl::IsNull(const std::string& name)
{
    CheckInitialized("Row::IsNull");
    return IsNull(ColumnNum(name));
}

bool RowImpl::Get(const std::string& name, void* buffer, int& length)
{
    CheckInitialized("Row::Get[void*,int]");
    return Get(ColumnNum(name), buffer, length);
}

bool RowImpl::Get(const std::string& name, char* buffer)
{
    CheckInitialized("Row::Get[char*]");
    return Get(ColumnNum(name), buffer);
}

} // namespace dbc_internals

// Row storage and the conversions between the program's value types and the
// engine's SQL types.
#include "Row.h"

#include "Array.h"
#include "Blob.h"
#include "Database.h"
#include "DateConversions.h"
#include "Exceptions.h"
#include "Transaction.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dbc_internals {

namespace {

// Keeps a row's values in one message buffer, with the descriptor's entries pointing into it, and
// converts values on their way in and out. The order of calls matters: Reallocate() makes an empty
// descriptor, a describe call fills in the columns, AllocVariables() lays out the buffer, and only
// then can values be set or read. The Set() overloads go through SetAndMark() to SetValue(), which
// picks the conversion by the column's SQL type. The Get() overloads go through GetValue(), whose
// null result means SQL NULL and makes them return true.
const double powersOfTen[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

const char* const notInitialized = "The row is not initialized.";
const char* const outOfRange = "Out of range numeric conversion !";
const char* const nullPointer = "Unexpected null pointer detected.";

// The low bit of sqltype only says whether the column may be NULL, so it is removed before a
// comparison with the SQL_ constants.
int SqlType(const XSQLVAR& var)
{
    return var.sqltype & ~1;
}
bool Nullable(const XSQLVAR& var)
{
    return (var.sqltype & 1) != 0;
}

// 10^d for d = -sqlscale; raises for a scale outside the engine's range.
double Power(const XSQLVAR& var, const char* context)
{
    // A scale of -2 gives d = 2 and a factor of 100. A positive scale makes d negative and is
    // refused, as is anything beyond the 19 entries of the table.
    int d = -var.sqlscale;
    if (d < 0 || d > 18)
        throw LogicExceptionImpl(context, "The field uses an unsupported SQL type !");
    return powersOfTen[d];
}

// floor(v * 10^d + 0.5) within [low, high]; NaN and values outside raise.
template <class T> T Scaled(double v, const XSQLVAR& var)
{
    // With scale -2, 12.346 becomes floor(1234.6 + 0.5) = 1235. Halves go upward, not away from
    // zero: with scale 0, 2.5 gives 3 but -2.5 gives -2.
    double scaled = std::floor(v * Power(var, "RowImpl::SetValue") + 0.5);
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    // For int64_t the largest value, 2^63 - 1, has no exact double and would round up to 2^63.
    // Testing against an exclusive 2^63 keeps that value out of the cast below, where it would be
    // undefined.
    constexpr double high = -low; // exclusive: 2^(bits-1)
    // Written as a negation because every comparison with NaN is false; the plain opposite test
    // would let NaN through.
    if (!(scaled >= low && scaled < high))
        throw LogicExceptionImpl("RowImpl::SetValue", "%s", outOfRange);
    return static_cast<T>(scaled);
}

// Writes sizeof(T) bytes whatever the column holds, so T must be exactly the column's storage
// type. That is why callers with integers name T explicitly: a wider type would overwrite the null
// indicator or the next column.
template <class T> void Store(XSQLVAR& var, T value)
{
    std::memcpy(var.sqldata, &value, sizeof value);
}

template <class T> T Load(const XSQLVAR& var)
{
    T value;
    std::memcpy(&value, var.sqldata, sizeof value);
    return value;
}

// Only the first character counts: "yes", "True" and "10" are true, while an empty text or one
// with a leading blank is false. It accepts the 'T' that SetValue() stores for true.
bool TextIsTrue(const char* bytes, int length)
{
    if (length <= 0)
        return false;
    char c = bytes[0];
    return c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '1';
}

// The length of a VARCHAR value, kept inside its buffer.
int VaryingLength(const XSQLVAR& var)
{
    // The stored length is not relied on: a negative one reads as 0, and one above sqllen is cut
    // to sqllen, so readers stay inside the column's bytes.
    int n = Load<int16_t>(var);
    return n < 0 ? 0 : (n > var.sqllen ? var.sqllen : n);
}

// The bytes and the alignment of a column's value in a message for its SQL
// type; false for a type the row does not support.
bool ValueShape(const XSQLVAR& var, size_t& size, size_t& alignment)
{
    switch (SqlType(var)) {
    case SQL_TEXT:
        size = static_cast<size_t>(var.sqllen);
        alignment = 1;
        return true;
    case SQL_VARYING: // a 16-bit length, then the bytes
        size = static_cast<size_t>(var.sqllen) + 2;
        alignment = 2;
        return true;
    case SQL_SHORT:
        size = alignment = 2;
        return true;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        size = alignment = 4;
        return true;
    case SQL_TIMESTAMP: // two 32-bit halves
    case SQL_BLOB:      // the same for ids
    case SQL_ARRAY:
        size = 8;
        alignment = 4;
        return true;
    case SQL_INT64:
    case SQL_DOUBLE:
        size = alignment = 8;
        return true;
    default:
        return false;
    }
}

} // namespace

size_t MessageLayout(const XSQLDA& sqlda, std::vector<MessagePlace>& places)
{
    places.resize(static_cast<size_t>(sqlda.sqld > 0 ? sqlda.sqld : 0));
    size_t offset = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const XSQLVAR& var = sqlda.sqlvar[i];
        size_t size = 0;
        size_t alignment = 1;
        if (!ValueShape(var, size, alignment))
            throw LogicExceptionImpl("RowImpl::AllocVariables", "Found an unknown sqltype !");
        // Rounds up to the next multiple of the alignment. A 5-byte text, a LONG and an INT64
        // give: text at 0, its indicator at 6; LONG at 8, indicator at 12; INT64 at 16, indicator
        // at 24; total length 26. The library reads and writes at these offsets, so they must
        // follow its rules exactly.
        offset = (offset + alignment - 1) / alignment * alignment;
        places[i].data = offset;
        offset += size;
        offset = (offset + 1) / 2 * 2;
        places[i].indicator = offset;
        offset += sizeof(ISC_SHORT);
    }
    return offset;
}

RowImpl::RowImpl(int rowDialect, int columns, DatabaseImpl* db, TransactionImpl* tr)
    : dialect(rowDialect), database(db), transaction(tr)
{
    Reallocate(columns);
}

// The members start out empty, so the Free() inside the assignment has nothing to release. The
// reference count is not copied and starts at 0.
RowImpl::RowImpl(const RowImpl& other)
    : dialect(other.dialect), database(other.database), transaction(other.transaction)
{
    *this = other;
}

RowImpl::~RowImpl()
{
    try {
        Free();
    } catch (...) {
    }
}

RowImpl& RowImpl::operator=(const RowImpl& other)
{
    if (this == &other)
        return *this;
    Free();
    if (other.sqlda != nullptr) {
        int n = other.sqlda->sqln;
        sqlda = reinterpret_cast<XSQLDA*>(new char[XSQLDA_LENGTH(n)]);
        std::memcpy(sqlda, other.sqlda, XSQLDA_LENGTH(n));
        // The block copy also brought over pointers into the other row's message. They are cleared
        // first, so that an entry not placed again below cannot reach into a buffer this row does
        // not own.
        for (int i = 0; i < n; ++i) {
            sqlda->sqlvar[i].sqldata = nullptr;
            sqlda->sqlvar[i].sqlind = nullptr;
        }
        if (other.message != nullptr) {
            message.reset(new char[other.messageLength]);
            messageLength = other.messageLength;
            std::memcpy(message.get(), other.message.get(), messageLength);
            // The same places in the copy's buffer.
            for (int i = 0; i < other.sqlda->sqld && i < n; ++i) {
                const XSQLVAR& source = other.sqlda->sqlvar[i];
                XSQLVAR& var = sqlda->sqlvar[i];
                // The distance from the start of the other message is the column's offset, and the
                // same offset is valid here because the whole message was copied. This relies on
                // sqldata and sqlind pointing where AllocVariables() put them.
                var.sqldata = message.get() + (source.sqldata - other.message.get());
                var.sqlind = reinterpret_cast<ISC_SHORT*>(
                    message.get() + (reinterpret_cast<char*>(source.sqlind) - other.message.get()));
            }
        }
    }
    convertedDoubles = other.convertedDoubles;
    convertedFloats = other.convertedFloats;
    convertedInt64s = other.convertedInt64s;
    convertedInt32s = other.convertedInt32s;
    convertedInt16s = other.convertedInt16s;
    // The bool slots are a plain array because GetValue() returns their addresses, which
    // std::vector<bool> with its packed bits cannot give. The array does not know its length, so
    // the length of the assigned flags stands in for it.
    size_t slots = other.assigned.size();
    convertedBools.reset(new bool[slots]());
    for (size_t i = 0; i < slots; ++i)
        convertedBools[i] = other.convertedBools[i];
    assigned = other.assigned;
    dialect = other.dialect;
    // Both rows now refer to the same database and transaction objects; only the pointers are
    // copied.
    database = other.database;
    transaction = other.transaction;
    return *this;
}

void RowImpl::Free()
{
    if (sqlda != nullptr) {
        // The descriptor was allocated as an array of char and has to be released as one.
        delete[] reinterpret_cast<char*>(sqlda);
        sqlda = nullptr;
    }
    // Pointers handed out by GetValue() into the message or the converted slots are invalid from
    // here on.
    message.reset();
    messageLength = 0;
    convertedDoubles.clear();
    convertedFloats.clear();
    convertedInt64s.clear();
    convertedInt32s.clear();
    convertedInt16s.clear();
    convertedBools.reset();
    assigned.clear();
}

void RowImpl::Reallocate(int columns)
{
    Free();
    // XSQLDA itself contains one column entry, so a descriptor for fewer makes no sense.
    if (columns < 1)
        columns = 1;
    size_t bytes = XSQLDA_LENGTH(columns);
    sqlda = reinterpret_cast<XSQLDA*>(new char[bytes]());
    sqlda->version = SQLDA_VERSION1;
    // sqln tells the library how many entries it may fill. A describe call that finds more columns
    // reports their number in sqld, and the row must then be reallocated with that number and
    // described again before use.
    sqlda->sqln = static_cast<ISC_SHORT>(columns);
    size_t n = static_cast<size_t>(columns);
    // One slot per column and type, so that reading one column does not overwrite a converted
    // value still in use from another. The vectors keep their size until the next reallocation,
    // which keeps those addresses stable.
    convertedDoubles.assign(n, 0.0);
    convertedFloats.assign(n, 0.0f);
    convertedInt64s.assign(n, 0);
    convertedInt32s.assign(n, 0);
    convertedInt16s.assign(n, 0);
    convertedBools.reset(new bool[n]());
    assigned.assign(n, false);
}

// Needs a described descriptor: types and lengths must not change afterwards, because the offsets
// are worked out from them. Nullable columns start as NULL and the others as zero or blank. The
// assigned flags are left alone, so the columns still count as unset.
void RowImpl::AllocVariables()
{
    std::vector<MessagePlace> places;
    // This comes before the old message is replaced, so an unsupported type raises while the row
    // still has its former buffer.
    const size_t length = MessageLayout(*sqlda, places);
    // operator new[] aligns for every value type.
    message.reset(new char[length > 0 ? length : 1]());
    messageLength = length;
    for (size_t i = 0; i < places.size(); ++i) {
        XSQLVAR& var = sqlda->sqlvar[i];
        var.sqldata = message.get() + places[i].data;
        var.sqlind = reinterpret_cast<ISC_SHORT*>(message.get() + places[i].indicator);
        // CHAR values are padded with blanks, so an unset one has to be blank rather than zero
        // bytes. A VARCHAR keeps the zeroed 16-bit length in front and therefore starts as an
        // empty text.
        if (SqlType(var) == SQL_TEXT) {
            std::memset(var.sqldata, ' ', static_cast<size_t>(var.sqllen));
        } else if (SqlType(var) == SQL_VARYING) {
            std::memset(var.sqldata + 2, ' ', static_cast<size_t>(var.sqllen));
        }
        *var.sqlind = Nullable(var) ? -1 : 0;
    }
}

// A column given NULL through SetNull() counts as assigned.
bool RowImpl::AnyUnassigned()
{
    for (int i = 0; i < sqlda->sqld; ++i)
        if (!assigned[static_cast<size_t>(i)])
            return true;
    return false;
}

void RowImpl::CheckInitialized(const char* context) const
{
    if (sqlda == nullptr)
        throw LogicExceptionImpl(context, "%s", notInitialized);
}

// Columns are numbered from 1. The limit is the described count, not the allocated one, so a row
// not yet described refuses every number. It reads sqlda, so CheckInitialized() has to come first.
void RowImpl::CheckColumn(const char* context, int column) const
{
    if (column < 1 || column > sqlda->sqld)
        throw LogicExceptionImpl(context, "Variable index out of range.");
}

// Only the indicator changes; the old value bytes stay in the message and are ignored until a
// later Set() clears the indicator.
void RowImpl::SetNull(int column)
{
    CheckInitialized("Row::SetNull");
    CheckColumn("Row::SetNull", column);
    XSQLVAR& var = Var(column);
    if (!Nullable(var))
        throw LogicExceptionImpl("Row::SetNull", "This column can't be null.");
    *var.sqlind = -1;
    assigned[static_cast<size_t>(column - 1)] = true;
}

bool RowImpl::IsNull(int column)
{
    CheckInitialized("Row::IsNull");
    CheckColumn("Row::IsNull", column);
    XSQLVAR& var = Var(column);
    return Nullable(var) && *var.sqlind != 0;
}

// SetValue() raises for a bad column or a failed conversion, so the flag is set only for a value
// that was really stored, and the index is known to be in range.
void RowImpl::SetAndMark(int column, DBC::ValueType type, const void* value, int length)
{
    SetValue(column, type, value, length);
    assigned[static_cast<size_t>(column - 1)] = true;
}

void RowImpl::Set(int column, bool value)
{
    CheckInitialized("Row::Set[bool]");
    SetAndMark(column, DBC::BoolValue, &value);
}

void RowImpl::Set(int column, const void* value, int length)
{
    CheckInitialized("Row::Set[void*]");
    if (value == nullptr)
        throw LogicExceptionImpl("Row::Set[void*]", "null char* pointer detected.");
    // A length of 0 is allowed: it makes a CHAR column all blanks and a VARCHAR column empty.
    if (length < 0)
        throw LogicExceptionImpl("Row::Set[void*]", "Length must be >= 0");
    SetAndMark(column, DBC::BytesValue, value, length);
}

void RowImpl::Set(int column, const char* value)
{
    CheckInitialized("Row::Set[char*]");
    if (value == nullptr)
        throw LogicExceptionImpl("Row::Set[char*]", "null char* pointer detected.");
    // The text ends at its first NUL; bytes with embedded NULs need the std::string or the
    // pointer-and-length form.
    size_t length = std::strlen(value);
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw LogicExceptionImpl("Row::Set[char*]", "Text too long.");
    SetAndMark(column, DBC::BytesValue, value, static_cast<int>(length));
}

void RowImpl::Set(int column, const std::string& value)
{
    CheckInitialized("Row::Set[string]");
    SetAndMark(column, DBC::StringValue, &value);
}

void RowImpl::Set(int column, int16_t value)
{
    CheckInitialized("Row::Set[int16_t]");
    SetAndMark(column, DBC::Int16Value, &value);
}

void RowImpl::Set(int column, int32_t value)
{
    CheckInitialized("Row::Set[int32_t]");
    SetAndMark(column, DBC::Int32Value, &value);
}

void RowImpl::Set(int column, int64_t value)
{
    CheckInitialized("Row::Set[int64_t]");
    SetAndMark(column, DBC::Int64Value, &value);
}

void RowImpl::Set(int column, float value)
{
    CheckInitialized("Row::Set[float]");
    SetAndMark(column, DBC::FloatValue, &value);
}

void RowImpl::Set(int column, double value)
{
    CheckInitialized("Row::Set[double]");
    SetAndMark(column, DBC::DoubleValue, &value);
}

void RowImpl::Set(int column, const DBC::Timestamp& value)
{
    CheckInitialized("Row::Set[Timestamp]");
    SetAndMark(column, DBC::TimestampValue, &value);
}

void RowImpl::Set(int column, const DBC::Date& value)
{
    CheckInitialized("Row::Set[Date]");
    // A DATE column of dialect 1 carries a time of day and is described as SQL_TIMESTAMP, for
    // which SetValue() accepts a timestamp only. In the other case the value goes in as a date,
    // which fits SQL_TYPE_DATE alone.
    if (dialect == 1) {
        DBC::Timestamp midnight;
        midnight = value;
        SetAndMark(column, DBC::TimestampValue, &midnight);
    } else {
        SetAndMark(column, DBC::DateValue, &value);
    }
}

void RowImpl::Set(int column, const DBC::Time& value)
{
    CheckInitialized("Row::Set[Time]");
    if (dialect == 1)
        throw LogicExceptionImpl("Row::Set[Time]", "Requires use of a dialect 3 database.");
    SetAndMark(column, DBC::TimeValue, &value);
}

void RowImpl::Set(int column, const DBC::DBKey& value)
{
    CheckInitialized("Row::Set[DBKey]");
    SetAndMark(column, DBC::DBKeyValue, &value);
}

void RowImpl::Set(int column, const DBC::Blob& value)
{
    const char* context = "Row::Set[Blob]";
    CheckInitialized(context);
    if (value.Pointer() == nullptr)
        throw LogicExceptionImpl(context, "%s", nullPointer);
    // The row stores just the blob's id, which has no meaning in another database. The cast to the
    // interface type makes both sides pointers to the same base. A row without a database skips
    // the comparison, and the transaction is treated likewise.
    if (database != nullptr && value->DatabasePtr().Pointer() != static_cast<DBC::IDatabase*>(database))
        throw LogicExceptionImpl(context, "IBlob and Row attached to different databases");
    if (transaction != nullptr
        && value->TransactionPtr().Pointer() != static_cast<DBC::ITransaction*>(transaction))
        throw LogicExceptionImpl(context, "IBlob and Row attached to different transactions");
    SetAndMark(column, DBC::BlobValue, value.Pointer());
}

void RowImpl::Set(int column, const DBC::Array& value)
{
    const char* context = "Row::Set[Array]";
    CheckInitialized(context);
    if (value.Pointer() == nullptr)
        throw LogicExceptionImpl(context, "%s", nullPointer);
    if (database != nullptr && value->DatabasePtr().Pointer() != static_cast<DBC::IDatabase*>(database))
        throw LogicExceptionImpl(context, "IArray and Row attached to different databases");
    if (transaction != nullptr
        && value->TransactionPtr().Pointer() != static_cast<DBC::ITransaction*>(transaction))
        throw LogicExceptionImpl(context, "IArray and Row attached to different transactions");
    SetAndMark(column, DBC::ArrayValue, value.Pointer());
}

// The column's SQL type picks the branch, and each branch lists the value types it takes; others
// raise WrongTypeImpl. The pointer must really point to the type that the tag names, since it is
// cast without a check. The length matters for BytesValue alone. Callers must have made sure that
// sqlda exists.
void RowImpl::SetValue(int column, DBC::ValueType type, const void* value, int length)
{
    const char* context = "RowImpl::SetValue";
    if (column < 1 || column > sqlda->sqld)
        throw LogicExceptionImpl(context, "Variable index out of range.");
    if (value == nullptr)
        throw LogicExceptionImpl(context, "%s", nullPointer);
    XSQLVAR& var = Var(column);
    auto wrong = [&]() { return WrongTypeImpl(context, var.sqltype, type, "Incompatible types."); };
    auto boolValue = [&]() { return *static_cast<const bool*>(value); };

    switch (SqlType(var)) {
    case SQL_TEXT: {
        char* data = var.sqldata;
        size_t capacity = static_cast<size_t>(var.sqllen);
        size_t n;
        if (type == DBC::StringValue || type == DBC::BytesValue) {
            const char* bytes;
            size_t size;
            if (type == DBC::StringValue) {
                const std::string& s = *static_cast<const std::string*>(value);
                bytes = s.data();
                size = s.size();
            } else {
                bytes = static_cast<const char*>(value);
                size = static_cast<size_t>(length);
            }
            // A longer text is cut without an error, counted in bytes. With sqllen 5, "abcdefg" is
            // stored as "abcde", and "abc" gets two blanks from the fill below.
            n = size < capacity ? size : capacity;
            std::memcpy(data, bytes, n);
        } else if (type == DBC::DBKeyValue) {
            // GetKey() is given the full column length, so no blanks are added after it. A key
            // fits a CHAR column only; the VARCHAR branch refuses it.
            static_cast<const DBC::DBKey*>(value)->GetKey(data, var.sqllen);
            n = capacity;
        } else if (type == DBC::BoolValue) {
            n = capacity > 0 ? 1 : 0;
            if (n != 0)
                data[0] = boolValue() ? 'T' : 'F';
        } else {
            throw wrong();
        }
        std::memset(data + n, ' ', capacity - n);
        break;
    }
    case SQL_VARYING: {
        char* data = var.sqldata + 2;
        size_t capacity = static_cast<size_t>(var.sqllen);
        size_t n;
        if (type == DBC::StringValue) {
            const std::string& s = *static_cast<const std::string*>(value);
            n = s.size() < capacity ? s.size() : capacity;
            std::memcpy(data, s.data(), n);
        } else if (type == DBC::BytesValue) {
            size_t size = static_cast<size_t>(length);
            n = size < capacity ? size : capacity;
            std::memcpy(data, value, n);
        } else if (type == DBC::BoolValue) {
            n = capacity > 0 ? 1 : 0;
            if (n != 0)
                data[0] = boolValue() ? 'T' : 'F';
        } else {
            throw wrong();
        }
        // n is at most sqllen, itself a 16-bit field, so the cast loses nothing. Bytes after the
        // new text keep their old content, which readers ignore because they go by this length.
        Store<int16_t>(var, static_cast<int16_t>(n));
        break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        int sqlType = SqlType(var);
        int64_t low = sqlType == SQL_SHORT ? INT16_MIN : sqlType == SQL_LONG ? INT32_MIN : INT64_MIN;
        int64_t high = sqlType == SQL_SHORT ? INT16_MAX : sqlType == SQL_LONG ? INT32_MAX : INT64_MAX;
        int64_t v;
        // Integers are stored as they are, but floating-point values are scaled. In a column with
        // sqlscale -2, the int32_t 5 is stored as 5 and reads back as the double 0.05, while the
        // double 5.0 is stored as 500.
        switch (type) {
        case DBC::BoolValue:
            v = boolValue() ? 1 : 0;
            break;
        case DBC::Int16Value:
            v = *static_cast<const int16_t*>(value);
            break;
        case DBC::Int32Value:
            v = *static_cast<const int32_t*>(value);
            break;
        case DBC::Int64Value:
            v = *static_cast<const int64_t*>(value);
            break;
        case DBC::FloatValue:
        case DBC::DoubleValue: {
            double d = type == DBC::FloatValue ? static_cast<double>(*static_cast<const float*>(value))
                                               : *static_cast<const double*>(value);
            // The column's own width is used for T, so the range is tested before the cast:
            // 40000.0 raises for an unscaled SQL_SHORT instead of wrapping.
            if (sqlType == SQL_SHORT)
                v = Scaled<int16_t>(d, var);
            else if (sqlType == SQL_LONG)
                v = Scaled<int32_t>(d, var);
            else
                v = Scaled<int64_t>(d, var);
            break;
        }
        default:
            throw wrong();
        }
        if (v < low || v > high)
            throw LogicExceptionImpl(context, "%s", outOfRange);
        if (sqlType == SQL_SHORT)
            Store<int16_t>(var, static_cast<int16_t>(v));
        else if (sqlType == SQL_LONG)
            Store<int32_t>(var, static_cast<int32_t>(v));
        else
            Store<int64_t>(var, v);
        break;
    }
    case SQL_FLOAT:
        // There is no conversion between float and double: a double raises here, just as a float
        // does for SQL_DOUBLE.
        if (type != DBC::FloatValue || var.sqlscale != 0)
            throw wrong();
        Store<float>(var, *static_cast<const float*>(value));
        break;
    case SQL_DOUBLE: {
        if (type != DBC::DoubleValue)
            throw wrong();
        double d = *static_cast<const double*>(value);
        // A scaled number kept as a double is rounded to its declared decimals: with sqlscale -2,
        // 3.14159 becomes floor(314.159 + 0.5) / 100 = 3.14.
        if (var.sqlscale != 0) {
            double p = Power(var, context);
            d = std::floor(d * p + 0.5) / p;
        }
        Store<double>(var, d);
        break;
    }
    case SQL_TIMESTAMP: {
        if (type != DBC::TimestampValue)
            throw wrong();
        ISC_TIMESTAMP ts;
        ToIscTimestamp(ts, *static_cast<const DBC::Timestamp*>(value));
        Store(var, ts);
        break;
    }
    case SQL_TYPE_DATE: {
        if (type != DBC::DateValue)
            throw wrong();
        ISC_DATE date;
        ToIscDate(date, *static_cast<const DBC::Date*>(value));
        Store(var, date);
        break;
    }
    case SQL_TYPE_TIME: {
        if (type != DBC::TimeValue)
            throw wrong();
        ISC_TIME time;
        ToIscTime(time, *static_cast<const DBC::Time*>(value));
        Store(var, time);
        break;
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        if (type == DBC::BlobValue) {
            // The void pointer was made from an IBlob pointer and must go back to that type before
            // the dynamic cast. The cast gives null for an object that is not a BlobImpl, which is
            // then refused.
            auto* blob = dynamic_cast<BlobImpl*>(static_cast<DBC::IBlob*>(const_cast<void*>(value)));
            if (blob == nullptr)
                throw LogicExceptionImpl(context, "%s", nullPointer);
            blob->GetId(&id);
        } else if (type == DBC::StringValue) {
            // A string goes through a temporary BlobImpl on the row's own database and
            // transaction, and only the id stays in the row. Plain bytes are not accepted here, so
            // Set() with a const char* raises for a blob column while std::string works.
            BlobImpl temporary(database, transaction);
            temporary.Save(*static_cast<const std::string*>(value));
            temporary.GetId(&id);
        } else {
            throw wrong();
        }
        Store(var, id);
        break;
    }
    case SQL_ARRAY: {
        if (type != DBC::ArrayValue)
            throw wrong();
        auto* array = dynamic_cast<ArrayImpl*>(static_cast<DBC::IArray*>(const_cast<void*>(value)));
        if (array == nullptr)
            throw LogicExceptionImpl(context, "%s", nullPointer);
        ISC_QUAD id;
        // The id is copied out before ClearId() is called, so the row's value does not depend on
        // what that call leaves in the object.
        array->GetId(&id);
        array->ClearId();
        Store(var, id);
        break;
    }
    default:
        throw LogicExceptionImpl(context, "The field uses an unsupported SQL type !");
    }
    // Done last, so a column that was NULL stays NULL when a conversion raises. Without it, a
    // value stored after a NULL would still read as NULL.
    if (Nullable(var))
        *var.sqlind = 0;
}

// Returns null for SQL NULL, before the requested type is looked at, so a mismatched type goes
// unnoticed there. Numbers and bools ignore target and come back as a pointer into the message or
// a converted slot, good until the column is read, set or fetched again. For BytesValue, target
// receives the length. The other types are written to target, which is then returned.
void* RowImpl::GetValue(int column, DBC::ValueType type, void* target)
{
    const char* context = "RowImpl::GetValue";
    if (column < 1 || column > sqlda->sqld)
        throw LogicExceptionImpl(context, "Variable index out of range.");
    XSQLVAR& var = Var(column);
    if (Nullable(var) && *var.sqlind != 0)
        return nullptr;
    size_t slot = static_cast<size_t>(column - 1);
    auto wrong = [&]() { return WrongTypeImpl(context, var.sqltype, type, "Incompatible types."); };

    switch (SqlType(var)) {
    case SQL_TEXT:
        switch (type) {
        case DBC::StringValue:
            // The whole column is taken, padding included: "ab" in a 5-byte CHAR gives a string of
            // 5 characters.
            static_cast<std::string*>(target)->assign(var.sqldata, static_cast<size_t>(var.sqllen));
            return target;
        case DBC::BytesValue:
            if (target != nullptr)
                *static_cast<int*>(target) = var.sqllen;
            // These bytes have no terminator; the length put in target is the only limit.
            return var.sqldata;
        case DBC::DBKeyValue:
            static_cast<DBC::DBKey*>(target)->SetKey(var.sqldata, var.sqllen);
            return target;
        case DBC::BoolValue:
            convertedBools[slot] = TextIsTrue(var.sqldata, var.sqllen);
            return &convertedBools[slot];
        default:
            throw wrong();
        }
    case SQL_VARYING: {
        int n = VaryingLength(var);
        switch (type) {
        case DBC::StringValue:
            static_cast<std::string*>(target)->assign(var.sqldata + 2, static_cast<size_t>(n));
            return target;
        case DBC::BytesValue:
            if (target != nullptr)
                *static_cast<int*>(target) = n;
            return var.sqldata + 2;
        case DBC::BoolValue:
            convertedBools[slot] = TextIsTrue(var.sqldata + 2, n);
            return &convertedBools[slot];
        default:
            throw wrong();
        }
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        int sqlType = SqlType(var);
        int64_t v = sqlType == SQL_SHORT ? Load<int16_t>(var)
            : sqlType == SQL_LONG        ? Load<int32_t>(var)
                                         : Load<int64_t>(var);
        switch (type) {
        case DBC::BoolValue:
            convertedBools[slot] = v != 0;
            return &convertedBools[slot];
        case DBC::Int16Value:
            // When the widths match, the stored value is used in place. Otherwise it is checked
            // and converted into this column's slot: 40000 in a SQL_LONG raises when read as
            // int16_t. As in SetValue(), integers are not scaled.
            if (sqlType == SQL_SHORT)
                return var.sqldata;
            if (v < INT16_MIN || v > INT16_MAX)
                throw LogicExceptionImpl(context, "%s", outOfRange);
            convertedInt16s[slot] = static_cast<int16_t>(v);
            return &convertedInt16s[slot];
        case DBC::Int32Value:
            if (sqlType == SQL_LONG)
                return var.sqldata;
            if (v < INT32_MIN || v > INT32_MAX)
                throw LogicExceptionImpl(context, "%s", outOfRange);
            convertedInt32s[slot] = static_cast<int32_t>(v);
            return &convertedInt32s[slot];
        case DBC::Int64Value:
            if (sqlType == SQL_INT64)
                return var.sqldata;
            convertedInt64s[slot] = v;
            return &convertedInt64s[slot];
        case DBC::FloatValue:
            // Undoes the scaling of SetValue(): 1235 with sqlscale -2 gives 12.35.
            convertedFloats[slot] = static_cast<float>(static_cast<double>(v) / Power(var, context));
            return &convertedFloats[slot];
        case DBC::DoubleValue:
            convertedDoubles[slot] = static_cast<double>(v) / Power(var, context);
            return &convertedDoubles[slot];
        default:
            throw wrong();
        }
    }
    case SQL_FLOAT:
        if (type != DBC::FloatValue)
            throw wrong();
        return var.sqldata;
    case SQL_DOUBLE:
        if (type != DBC::DoubleValue)
            throw wrong();
        if (var.sqlscale == 0)
            return var.sqldata;
        {
            // Rounded again on reading, since a fetched value was not necessarily stored through
            // SetValue().
            double p = Power(var, context);
            convertedDoubles[slot] = std::floor(Load<double>(var) * p + 0.5) / p;
        }
        return &convertedDoubles[slot];
    case SQL_TIMESTAMP:
        if (type != DBC::TimestampValue)
            throw wrong();
        FromIscTimestamp(*static_cast<DBC::Timestamp*>(target), Load<ISC_TIMESTAMP>(var));
        return target;
    case SQL_TYPE_DATE:
        if (type != DBC::DateValue)
            throw wrong();
        FromIscDate(*static_cast<DBC::Date*>(target), Load<ISC_DATE>(var));
        return target;
    case SQL_TYPE_TIME:
        if (type != DBC::TimeValue)
            throw wrong();
        FromIscTime(*static_cast<DBC::Time*>(target), Load<ISC_TIME>(var));
        return target;
    case SQL_BLOB: {
        ISC_QUAD id = Load<ISC_QUAD>(var);
        if (type == DBC::BlobValue) {
            // An empty blob handle arrives as a null pointer, which the dynamic cast passes on as
            // null, so it is refused here. The handle must already hold an object to receive the
            // id; this is not tested when the column is NULL.
            auto* blob = dynamic_cast<BlobImpl*>(static_cast<DBC::IBlob*>(target));
            if (blob == nullptr)
                throw LogicExceptionImpl("Row::Get", "%s", nullPointer);
            blob->SetId(&id);
            return target;
        }
        if (type == DBC::StringValue) {
            BlobImpl temporary(database, transaction);
            temporary.SetId(&id);
            temporary.Load(*static_cast<std::string*>(target));
            return target;
        }
        throw wrong();
    }
    case SQL_ARRAY: {
        if (type != DBC::ArrayValue)
            throw wrong();
        auto* array = dynamic_cast<ArrayImpl*>(static_cast<DBC::IArray*>(target));
        if (array == nullptr)
            throw LogicExceptionImpl("Row::Get", "%s", nullPointer);
        ISC_QUAD id = Load<ISC_QUAD>(var);
        array->SetId(&id);
        return target;
    }
    default:
        throw LogicExceptionImpl(context, "Found an unknown sqltype !");
    }
}

// Turns the pointer from GetValue() into the result of Get(): true for NULL, with the caller's
// value left unchanged. T must match the type asked of GetValue(), because its bytes are copied as
// they are.
template <class T> static bool CopyOut(void* p, T& value)
{
    if (p == nullptr)
        return true;
    std::memcpy(&value, p, sizeof value);
    return false;
}

bool RowImpl::Get(int column, bool& value)
{
    CheckInitialized("Row::Get");
    return CopyOut(GetValue(column, DBC::BoolValue, nullptr), value);
}

bool RowImpl::Get(int column, void* buffer, int& length)
{
    CheckInitialized("Row::Get");
    if (buffer == nullptr)
        throw LogicExceptionImpl("Row::Get", "Null pointer detected");
    if (length < 0)
        throw LogicExceptionImpl("Row::Get", "Length must be >= 0");
    int m = 0;
    void* p = GetValue(column, DBC::BytesValue, &m);
    if (p == nullptr)
        return true;
    // length is the room on entry and the bytes copied on return. For a 10-byte value, 20 becomes
    // 10, while 4 stays 4 and the rest is dropped without an error. On NULL neither length nor
    // buffer is touched.
    if (m < length)
        length = m;
    std::memcpy(buffer, p, static_cast<size_t>(length));
    return false;
}

bool RowImpl::Get(int column, std::string& value)
{
    CheckInitialized("Row::Get");
    return GetValue(column, DBC::StringValue, &value) == nullptr;
}

bool RowImpl::Get(int column, int16_t& value)
{
    CheckInitialized("Row::Get");
    return CopyOut(GetValue(column, DBC::Int16Value, nullptr), value);
}

bool RowImpl::Get(int column, int32_t& value)
{
    CheckInitialized("Row::Get");
    return CopyOut(GetValue(column, DBC::Int32Value, nullptr), value);
}

bool RowImpl::Get(int column, int64_t& value)
{
    CheckInitialized("Row::Get");
    return CopyOut(GetValue(column, DBC::Int64Value, nullptr), value);
}

bool RowImpl::Get(int column, float& value)
{
    CheckInitialized("Row::Get");
    return CopyOut(GetValue(column, DBC::FloatValue, nullptr), value);
}

bool RowImpl::Get(int column, double& value)
{
    CheckInitialized("Row::Get");
    return CopyOut(GetValue(column, DBC::DoubleValue, nullptr), value);
}

bool RowImpl::Get(int column, DBC::Timestamp& value)
{
    CheckInitialized("Row::Get");
    return GetValue(column, DBC::TimestampValue, &value) == nullptr;
}

bool RowImpl::Get(int column, DBC::Date& value)
{
    CheckInitialized("Row::Get");
    // The counterpart of Set() for a date: in dialect 1 the column is read as a timestamp and then
    // assigned to the date.
    if (dialect == 1) {
        DBC::Timestamp timestamp;
        if (GetValue(column, DBC::TimestampValue, &timestamp) == nullptr)
            return true;
        value = timestamp;
        return false;
    }
    return GetValue(column, DBC::DateValue, &value) == nullptr;
}

bool RowImpl::Get(int column, DBC::Time& value)
{
    CheckInitialized("Row::Get");
    return GetValue(column, DBC::TimeValue, &value) == nullptr;
}

bool RowImpl::Get(int column, DBC::DBKey& value)
{
    CheckInitialized("Row::Get");
    return GetValue(column, DBC::DBKeyValue, &value) == nullptr;
}

bool RowImpl::Get(int column, DBC::Blob& value)
{
    CheckInitialized("Row::Get");
    return GetValue(column, DBC::BlobValue, value.Pointer()) == nullptr;
}

bool RowImpl::Get(int column, DBC::Array& value)
{
    CheckInitialized("Row::Get");
    return GetValue(column, DBC::ArrayValue, value.Pointer()) == nullptr;
}

bool RowImpl::Get(int column, char* buffer)
{
    CheckInitialized("Row::Get");
    if (buffer == nullptr)
        throw LogicExceptionImpl("Row::Get", "Null pointer detected");
    int m = 0;
    void* p = GetValue(column, DBC::BytesValue, &m);
    if (p == nullptr)
        return true;
    // m is the full sqllen for a CHAR, blanks included, and the current length for a VARCHAR. The
    // terminator needs one byte more, and nothing here can check the caller's room.
    std::memcpy(buffer, p, static_cast<size_t>(m));
    buffer[m] = '\0';
    return false;
}

} // namespace dbc_internals

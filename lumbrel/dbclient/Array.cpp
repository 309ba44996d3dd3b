// Describing array columns and moving whole slices with element conversion.
#include "Array.h"

#include "Database.h"
#include "DateConversions.h"
#include "Exceptions.h"
#include "Loader.h"
#include "Transaction.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace dbc_internals {

namespace {

// Indexed by the negated column scale: scale -2 picks 1e2, so a stored 12345 stands for 123.45.
const double powersOfTen[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
const char* const outOfRange = "Out of range numeric conversion !";

// Copies bytes instead of casting the pointer, so the value may start at any address in the buffer
// or in the caller's data.
template <class T> T Read(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Stores exactly sizeof(T) bytes, so T must match the size of the element or of the caller's slot.
template <class T> void Write(char* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

// Judges a text by its first byte alone: "Yes" and "1" are true, "no" and " T" are false. The
// caller must make sure that there is a byte to read.
bool FirstByteIsTrue(const char* p)
{
    char c = p[0];
    return c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '1';
}

// The caller's element size for each element type.
size_t CallerSize(DBC::ADT type, int length)
{
    switch (type) {
    case DBC::DateElement:
        return sizeof(DBC::Date);
    case DBC::TimeElement:
        return sizeof(DBC::Time);
    case DBC::TimestampElement:
        return sizeof(DBC::Timestamp);
    case DBC::StringElement:
        // One byte more than the declared length for the terminator: a CHAR(10) array takes 11
        // bytes per element from the caller.
        return static_cast<size_t>(length) + 1;
    case DBC::BoolElement:
        return sizeof(bool);
    case DBC::Int16Element:
        return sizeof(int16_t);
    case DBC::Int32Element:
        return sizeof(int32_t);
    case DBC::Int64Element:
        return sizeof(int64_t);
    case DBC::FloatElement:
        return sizeof(float);
    case DBC::DoubleElement:
        return sizeof(double);
    }
    return 0;
}

// These types share the int64_t conversion path in ReadTo and WriteFrom, where the scale is
// applied for floating-point callers.
bool IsInteger(int dtype)
{
    return dtype == blr_short || dtype == blr_long || dtype == blr_int64;
}

// Whether an element type and a caller type go together; raises otherwise.
void CheckCombination(const char* context, int dtype, int scale, DBC::ADT type, bool writing)
{
    bool ok;
    switch (dtype) {
    case blr_short:
    case blr_long:
    case blr_int64:
        // A range test on the enumerators: it depends on the boolean and numeric element types
        // standing next to each other in ADT.
        ok = type >= DBC::BoolElement && type <= DBC::DoubleElement;
        break;
    case blr_float:
        // A scaled FLOAT column is refused because the float branches copy the value without
        // rounding it to a scale.
        ok = type == DBC::FloatElement && scale == 0;
        break;
    case blr_double:
        ok = type == DBC::DoubleElement;
        break;
    case blr_sql_date:
        ok = type == DBC::DateElement;
        break;
    case blr_sql_time:
        ok = type == DBC::TimeElement;
        break;
    case blr_timestamp:
        ok = type == DBC::TimestampElement;
        break;
    case blr_text:
    case blr_varying:
        // Text columns can also serve as booleans: reading tests the first character, writing
        // stores 'T' or 'F'.
        ok = type == DBC::StringElement || type == DBC::BoolElement;
        break;
    default:
        throw LogicExceptionImpl(context, "Unknown sql type.");
    }
    if (ok)
        return;
    if (writing && dtype == blr_int64)
        throw LogicExceptionImpl(context, "Incompatible types (blr_int64 and ADT %d).",
                                 static_cast<int>(type));
    throw LogicExceptionImpl(context, "Incompatible types.");
}

} // namespace

// Registers the new object with its database and, when one is given, its transaction. The array
// stays without a description until Lookup.
ArrayImpl::ArrayImpl(DatabaseImpl* db, TransactionImpl* tr)
{
    ClearState();
    AttachDatabase(db);
    if (tr != nullptr) {
        try {
            AttachTransaction(tr);
        } catch (...) {
            // The destructor does not run when a constructor throws, so the database must be told
            // here or it would keep a pointer to a dead object.
            DetachDatabase();
            throw;
        }
    }
}

// Each detach has its own try block, so a failure at the transaction does not keep the database
// from being told, and no exception leaves the destructor.
ArrayImpl::~ArrayImpl()
{
    try {
        if (transaction != nullptr)
            transaction->DetachArray(this);
    } catch (...) {
    }
    try {
        if (database != nullptr)
            database->DetachArray(this);
    } catch (...) {
    }
}

// Sets the owner pointers to null without telling the owners, so it fits only an object that is
// not attached, as at the start of the constructor.
void ArrayImpl::ClearState()
{
    ClearId();
    described = false;
    database = nullptr;
    transaction = nullptr;
    buffer.reset();
    bufferSize = 0;
}

DBC::IArray* ArrayImpl::AddRef()
{
    ++refcount;
    return this;
}

// Deletes the object when the count reaches zero; the caller must not use its pointer after giving
// up its reference.
void ArrayImpl::Release()
{
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

void ArrayImpl::CheckDescribed(const char* context) const
{
    if (!described)
        throw LogicExceptionImpl(context, "Array description not set.");
}

// The slice and lookup calls pass the addresses of both handles, so both owners must be there
// before either is dereferenced.
void ArrayImpl::CheckBound(const char* context) const
{
    if (database == nullptr)
        throw LogicExceptionImpl(context, "No Database is attached.");
    if (transaction == nullptr)
        throw LogicExceptionImpl(context, "No Transaction is attached.");
}

// Sizes the buffer for the whole slice from the current descriptor and discards the old contents.
// Bounds 1..3 and 0..4 give 3 * 5 = 15 elements, which for INTEGER means 15 * 4 = 60 bytes.
void ArrayImpl::PrepareBuffer()
{
    buffer.reset();
    int64_t count = 1;
    for (int i = 0; i < descriptor.array_desc_dimensions && i < 16; ++i) {
        const ISC_ARRAY_BOUND& b = descriptor.array_desc_bounds[i];
        // Both bounds belong to the range, hence the + 1; widening to 64 bits first keeps the
        // subtraction from overflowing.
        count *= int64_t(b.array_bound_upper) - b.array_bound_lower + 1;
    }
    int size = descriptor.array_desc_length;
    // VARCHAR elements take two bytes more than their declared length: VARCHAR(10) has elementSize
    // 12.
    if (descriptor.array_desc_dtype == blr_varying)
        size += 2;
    else if (descriptor.array_desc_dtype == blr_cstring)
        size += 1;
    // Checked before the casts below, since the count and the byte size are both kept as int.
    if (count < 0 || count * size > INT_MAX)
        throw LogicExceptionImpl("Array::Lookup", "The array is too large.");
    elementCount = static_cast<int>(count);
    elementSize = size;
    bufferSize = static_cast<int>(count * size);
    buffer.reset(new char[static_cast<size_t>(bufferSize > 0 ? bufferSize : 1)]);
}

// Reads the column's description from the database and makes a buffer for it. It has to come
// before SetBounds, ReadTo or WriteFrom, and before SetId, because it drops the current id.
void ArrayImpl::Lookup(const std::string& table, const std::string& column)
{
    const char* context = "Array::Lookup";
    CheckBound(context);
    ClearId();
    // Filled apart from the member, so a failed lookup leaves the former descriptor in place.
    ISC_ARRAY_DESC looked {};
    StatusVector status;
    gds.Call()->isc_array_lookup_bounds(status, &database->handle, &transaction->handle, table.c_str(),
                                        column.c_str(), &looked);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_array_lookup_bounds failed.");
    ISC_ARRAY_DESC previous = descriptor;
    // PrepareBuffer reads the member, so the new descriptor must be in place first; it is put back
    // if the buffer cannot be made.
    descriptor = looked;
    try {
        PrepareBuffer();
    } catch (...) {
        descriptor = previous;
        throw;
    }
    described = true;
}

// Narrows one dimension, counted from 0, so that later reads and writes move only that part of the
// array.
void ArrayImpl::SetBounds(int dimension, int lower, int upper)
{
    const char* context = "Array::SetBounds";
    CheckDescribed(context);
    CheckBound(context);
    if (dimension < 0 || dimension > descriptor.array_desc_dimensions - 1)
        throw LogicExceptionImpl(context, "Invalid dimension.");
    ISC_ARRAY_BOUND& b = descriptor.array_desc_bounds[dimension];
    // Compares with the current bounds, not the column's original ones: after 1..10 is narrowed to
    // 3..5, only a new Lookup brings 1..10 back.
    if (lower > upper || lower < b.array_bound_lower || upper > b.array_bound_upper)
        throw LogicExceptionImpl(context, "Invalid bounds. You can only narrow the bounds.");
    // The new values lie between two bounds that are already short, so the casts lose nothing.
    b.array_bound_lower = static_cast<short>(lower);
    b.array_bound_upper = static_cast<short>(upper);
    // The element count changes with the bounds, and the count passed to ReadTo or WriteFrom must
    // follow it.
    PrepareBuffer();
}

// Reports the storage type alone: a NUMERIC kept as a scaled integer shows up as an integer kind,
// and ElementScale gives the rest.
DBC::ColumnKind ArrayImpl::ElementType()
{
    CheckDescribed("Array::ElementType");
    switch (descriptor.array_desc_dtype) {
    case blr_short:
        return DBC::SmallintColumn;
    case blr_long:
        return DBC::IntegerColumn;
    case blr_float:
        return DBC::FloatColumn;
    case blr_sql_date:
        return DBC::DateColumn;
    case blr_sql_time:
        return DBC::TimeColumn;
    case blr_text:
    case blr_varying:
    case blr_cstring:
        return DBC::StringColumn;
    case blr_int64:
        return DBC::BigintColumn;
    case blr_double:
        return DBC::DoubleColumn;
    case blr_timestamp:
        return DBC::TimestampColumn;
    default:
        throw LogicExceptionImpl("Array::ElementType", "Found an unknown sqltype !");
    }
}

// The declared length, not the buffer's stride: VARCHAR(10) gives 10 although elementSize is 12.
int ArrayImpl::ElementSize()
{
    CheckDescribed("Array::ElementSize");
    return descriptor.array_desc_length;
}

// Zero or negative for decimal columns: two decimal places give -2.
int ArrayImpl::ElementScale()
{
    CheckDescribed("Array::ElementScale");
    return descriptor.array_desc_scale;
}

int ArrayImpl::Dimensions()
{
    CheckDescribed("Array::Dimensions");
    return descriptor.array_desc_dimensions;
}

// Gives the bounds as narrowed by SetBounds, both ends included; dimension counts from 0.
void ArrayImpl::Bounds(int dimension, int* lower, int* upper)
{
    const char* context = "Array::Bounds";
    CheckDescribed(context);
    if (dimension < 0 || dimension > descriptor.array_desc_dimensions - 1)
        throw LogicExceptionImpl(context, "Invalid dimension.");
    if (lower == nullptr || upper == nullptr)
        throw LogicExceptionImpl(context, "Null reference detected.");
    *lower = descriptor.array_desc_bounds[dimension].array_bound_lower;
    *upper = descriptor.array_desc_bounds[dimension].array_bound_upper;
}

// Fetches the whole slice into the buffer, then converts it element by element into the caller's
// array. An out-of-range value raises midway, leaving the earlier elements already written.
void ArrayImpl::ReadTo(DBC::ADT type, void* data, int count)
{
    const char* context = "Array::ReadTo";
    // An id must come from SetId after the last Lookup; without one there is no stored array to
    // fetch.
    if (!hasId)
        throw LogicExceptionImpl(context, "Array Id not read from column.");
    CheckDescribed(context);
    CheckBound(context);
    if (count != elementCount)
        throw LogicExceptionImpl(context, "Wrong count of array elements");
    int dtype = descriptor.array_desc_dtype;
    int scale = descriptor.array_desc_scale;
    CheckCombination(context, dtype, scale, type, false);

    // Goes in as the buffer size and comes back as the length delivered, which must match for the
    // element offsets below to hold.
    ISC_LONG sliceLength = bufferSize;
    StatusVector status;
    gds.Call()->isc_array_get_slice(status, &database->handle, &transaction->handle, &arrayId, &descriptor,
                                    buffer.get(), &sliceLength);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_array_get_slice failed.");
    if (sliceLength != bufferSize)
        throw SQLExceptionImpl(status, context, "Internal buffer size discrepancy.");

    int length = descriptor.array_desc_length;
    // A scale outside 0 to -18 falls back to index 0, a factor of 1, so the table is never read
    // out of bounds.
    double power = powersOfTen[-scale >= 0 && -scale <= 18 ? -scale : 0];
    char* target = static_cast<char*>(data);
    // The two sides advance by different strides: the caller's by its own type, the buffer's by
    // elementSize.
    size_t step = CallerSize(type, length);
    for (int i = 0; i < elementCount; ++i, target += step) {
        const char* element = buffer.get() + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
        if (IsInteger(dtype)) {
            int64_t v = dtype == blr_short ? Read<int16_t>(element)
                : dtype == blr_long        ? Read<int32_t>(element)
                                           : Read<int64_t>(element);
            // Integer and boolean callers get the stored number without its scale: 123.45 at scale
            // -2 arrives as 12345 in an int32_t, but as 123.45 in a double.
            switch (type) {
            case DBC::BoolElement:
                Write<bool>(target, v != 0);
                break;
            case DBC::Int16Element:
                if (v < INT16_MIN || v > INT16_MAX)
                    throw LogicExceptionImpl(context, "%s", outOfRange);
                Write<int16_t>(target, static_cast<int16_t>(v));
                break;
            case DBC::Int32Element:
                if (v < INT32_MIN || v > INT32_MAX)
                    throw LogicExceptionImpl(context, "%s", outOfRange);
                Write<int32_t>(target, static_cast<int32_t>(v));
                break;
            case DBC::Int64Element:
                Write<int64_t>(target, v);
                break;
            case DBC::FloatElement:
                // Divides in double and narrows only the quotient, which keeps more precision than
                // dividing floats.
                Write<float>(target, static_cast<float>(static_cast<double>(v) / power));
                break;
            default:
                Write<double>(target, static_cast<double>(v) / power);
                break;
            }
            continue;
        }
        switch (dtype) {
        case blr_float:
            Write<float>(target, Read<float>(element));
            break;
        case blr_double: {
            double v = Read<double>(element);
            // Rounds to the column's decimals: at scale -2, 1.237 becomes floor(123.7 + 0.5) / 100
            // = 1.24.
            if (scale != 0)
                v = std::floor(v * power + 0.5) / power;
            Write<double>(target, v);
            break;
        }
        case blr_sql_date:
            FromIscDate(*reinterpret_cast<DBC::Date*>(target), Read<ISC_DATE>(element));
            break;
        case blr_sql_time:
            FromIscTime(*reinterpret_cast<DBC::Time*>(target), Read<ISC_TIME>(element));
            break;
        case blr_timestamp:
            FromIscTimestamp(*reinterpret_cast<DBC::Timestamp*>(target), Read<ISC_TIMESTAMP>(element));
            break;
        case blr_text:
            if (type == DBC::BoolElement) {
                Write<bool>(target, length > 0 && FirstByteIsTrue(element));
            } else {
                // CHAR elements need not hold a zero byte, so the search stops at the declared
                // length; padding blanks are kept.
                size_t n = strnlen(element, static_cast<size_t>(length));
                std::memcpy(target, element, n);
                // Clears the rest of the slot including the terminator: with length 10 and n = 4,
                // it zeroes 7 bytes, offsets 4 to 10.
                std::memset(target + n, 0, static_cast<size_t>(length) - n + 1);
            }
            break;
        case blr_varying:
            if (type == DBC::BoolElement) {
                Write<bool>(target, length > 0 && FirstByteIsTrue(element));
            } else {
                size_t n = strnlen(element, static_cast<size_t>(length));
                std::memcpy(target, element, n);
                target[n] = '\0';
            }
            break;
        }
    }
}

// Converts all elements into the buffer first and then stores them with one call, so a conversion
// error raises before the engine is asked to write. No prior id is needed; GetId gives the new one
// afterwards.
void ArrayImpl::WriteFrom(DBC::ADT type, const void* data, int count)
{
    const char* context = "Array::WriteFrom";
    CheckDescribed(context);
    CheckBound(context);
    if (count != elementCount)
        throw LogicExceptionImpl(context, "Wrong count of array elements");
    int dtype = descriptor.array_desc_dtype;
    int scale = descriptor.array_desc_scale;
    CheckCombination(context, dtype, scale, type, true);

    int length = descriptor.array_desc_length;
    double power = powersOfTen[-scale >= 0 && -scale <= 18 ? -scale : 0];
    const char* source = static_cast<const char*>(data);
    size_t step = CallerSize(type, length);
    for (int i = 0; i < elementCount; ++i, source += step) {
        char* element = buffer.get() + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
        if (IsInteger(dtype)) {
            // The limits of the column's type, not the caller's; they apply to the scaled number
            // that is stored.
            int64_t low = dtype == blr_short ? INT16_MIN : dtype == blr_long ? INT32_MIN : INT64_MIN;
            int64_t high = dtype == blr_short ? INT16_MAX : dtype == blr_long ? INT32_MAX : INT64_MAX;
            int64_t v;
            switch (type) {
            case DBC::BoolElement:
                // Stored as a plain 1 or 0 whatever the scale, like the integer cases, which also
                // skip the power of ten.
                v = Read<bool>(source) ? 1 : 0;
                break;
            case DBC::Int16Element:
                v = Read<int16_t>(source);
                break;
            case DBC::Int32Element:
                v = Read<int32_t>(source);
                break;
            case DBC::Int64Element:
                v = Read<int64_t>(source);
                break;
            default: {
                double d = type == DBC::FloatElement ? static_cast<double>(Read<float>(source))
                                                     : Read<double>(source);
                // Rounds halves upwards: at scale -2, 12.34 becomes 1234; at scale 0, -2.5 becomes
                // -2.
                double scaled = std::floor(d * power + 0.5);
                // Exclusive upper end: 2^(bits-1) is the first value that does not fit.
                if (!(scaled >= static_cast<double>(low) && scaled < -static_cast<double>(low)))
                    throw LogicExceptionImpl(context, "%s", outOfRange);
                v = static_cast<int64_t>(scaled);
            }
            }
            // Catches integers from a wider caller type, such as 40000 for a SMALLINT column.
            if (v < low || v > high)
                throw LogicExceptionImpl(context, "%s", outOfRange);
            if (dtype == blr_short)
                Write<int16_t>(element, static_cast<int16_t>(v));
            else if (dtype == blr_long)
                Write<int32_t>(element, static_cast<int32_t>(v));
            else
                Write<int64_t>(element, v);
            continue;
        }
        switch (dtype) {
        case blr_float:
            Write<float>(element, Read<float>(source));
            break;
        case blr_double: {
            double v = Read<double>(source);
            if (scale != 0)
                v = std::floor(v * power + 0.5) / power;
            Write<double>(element, v);
            break;
        }
        case blr_sql_date: {
            ISC_DATE date;
            ToIscDate(date, *reinterpret_cast<const DBC::Date*>(source));
            Write(element, date);
            break;
        }
        case blr_sql_time: {
            ISC_TIME time;
            ToIscTime(time, *reinterpret_cast<const DBC::Time*>(source));
            Write(element, time);
            break;
        }
        case blr_timestamp: {
            ISC_TIMESTAMP ts;
            ToIscTimestamp(ts, *reinterpret_cast<const DBC::Timestamp*>(source));
            Write(element, ts);
            break;
        }
        case blr_text:
            if (type == DBC::BoolElement) {
                // CHAR values are padded with blanks to the full length, so the flag is followed
                // by blanks, not by a terminator.
                std::memset(element, ' ', static_cast<size_t>(length));
                if (length > 0)
                    element[0] = Read<bool>(source) ? 'T' : 'F';
            } else {
                // Longer caller text is cut to the declared length without an error, and a text of
                // exactly that length needs no terminator.
                size_t n = strnlen(source, static_cast<size_t>(length));
                std::memcpy(element, source, n);
                std::memset(element + n, ' ', static_cast<size_t>(length) - n);
            }
            break;
        case blr_varying:
            // Slices hold VARCHAR elements as NUL-terminated text at the start.
            if (type == DBC::BoolElement) {
                element[0] = Read<bool>(source) ? 'T' : 'F';
                element[1] = '\0';
            } else {
                size_t n = strnlen(source, static_cast<size_t>(length));
                std::memcpy(element, source, n);
                // With n at most the declared length, the terminator falls within the two extra
                // bytes that PrepareBuffer adds.
                element[n] = '\0';
            }
            break;
        }
    }

    // A put always stores a new array: the engine refuses an existing id.
    arrayId = ISC_QUAD {};
    // Both input and output, as in ReadTo: the engine's count is compared with the buffer size
    // after the call.
    ISC_LONG sliceLength = bufferSize;
    StatusVector status;
    gds.Call()->isc_array_put_slice(status, &database->handle, &transaction->handle, &arrayId, &descriptor,
                                    buffer.get(), &sliceLength);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_array_put_slice failed.");
    if (sliceLength != bufferSize)
        throw SQLExceptionImpl(status, context, "Internal buffer size discrepancy.");
}

// Raises when nothing is attached, so callers do not receive a handle around a null pointer.
DBC::Database ArrayImpl::DatabasePtr() const
{
    if (database == nullptr)
        throw LogicExceptionImpl("Array::DatabasePtr", "No Database is attached.");
    return DBC::Database(database);
}

DBC::Transaction ArrayImpl::TransactionPtr() const
{
    if (transaction == nullptr)
        throw LogicExceptionImpl("Array::TransactionPtr", "No Transaction is attached.");
    return DBC::Transaction(transaction);
}

// Copies the id, so the caller's variable may go away, and opens the way for ReadTo.
void ArrayImpl::SetId(const ISC_QUAD* id)
{
    if (id == nullptr)
        throw LogicExceptionImpl("ArrayImpl::SetId", "Null Id reference detected.");
    arrayId = *id;
    hasId = true;
}

// Does not look at hasId: before any SetId or WriteFrom the caller receives the zeroed id.
void ArrayImpl::GetId(ISC_QUAD* id)
{
    if (id == nullptr)
        throw LogicExceptionImpl("ArrayImpl::GetId", "Null Id reference detected.");
    *id = arrayId;
}

void ArrayImpl::ClearId()
{
    arrayId = ISC_QUAD {};
    hasId = false;
}

// Leaves the former database before joining the new one, so that at most one database has this
// array registered through here.
void ArrayImpl::AttachDatabase(DatabaseImpl* db)
{
    if (db == nullptr)
        throw LogicExceptionImpl("Array::AttachDatabase", "Can't attach a 0 Database object.");
    if (database != nullptr)
        database->DetachArray(this);
    database = db;
    database->AttachArray(this);
}

// Follows the same order as AttachDatabase; the description, buffer and id are left as they are.
void ArrayImpl::AttachTransaction(TransactionImpl* tr)
{
    if (tr == nullptr)
        throw LogicExceptionImpl("Array::AttachTransaction", "Can't attach a 0 Transaction object.");
    if (transaction != nullptr)
        transaction->DetachArray(this);
    transaction = tr;
    transaction->AttachArray(this);
}

// Does nothing when no database is attached, so it can be called repeatedly.
void ArrayImpl::DetachDatabase()
{
    if (database == nullptr)
        return;
    database->DetachArray(this);
    database = nullptr;
}

// The description and buffer stay, but Lookup, SetBounds, ReadTo and WriteFrom raise until a
// transaction is attached again.
void ArrayImpl::DetachTransaction()
{
    if (transaction == nullptr)
        return;
    transaction->DetachArray(this);
    transaction = nullptr;
}

} // namespace dbc_internals

// A null transaction pointer is accepted and can be replaced later through AttachTransaction; a
// null database pointer makes the constructor raise.
DBC::Array DBC::ArrayFactory(DBC::Database db, DBC::Transaction tr)
{
    // The result is dropped: the call is made for its effect alone, before the array object is
    // created.
    dbc_internals::gds.Call();
    return DBC::Array(
        new dbc_internals::ArrayImpl(dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer()),
                                     dynamic_cast<dbc_internals::TransactionImpl*>(tr.Pointer())));
}

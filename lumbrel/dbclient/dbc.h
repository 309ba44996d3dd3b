// Public face of the database client layer: interfaces over the Firebird
// client library, the reference-counting handle, value types, exception
// interfaces and the factories that make every object.
//
// The client library itself (libfbclient.so.2) is not linked: the first
// factory call loads it at run time and binds its entry points.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace DBC {

// ---------------------------------------------------------------- enumerations

// Value type of a row's Set or Get.
enum ValueType : int {
    ArrayValue = 0,
    BlobValue = 1,
    DateValue = 2,
    TimeValue = 3,
    TimestampValue = 4,
    StringValue = 5,
    Int16Value = 6,
    Int32Value = 7,
    Int64Value = 8,
    FloatValue = 9,
    DoubleValue = 10,
    // Values 0 to 10 have the same numbers as their counterparts in ColumnKind. From here on there
    // is no counterpart: booleans, db-keys and raw bytes are types of the caller's variable, not
    // kinds of column.
    BoolValue = 11,
    DBKeyValue = 12,
    BytesValue = 13
};

// Kind of a column, a parameter or an array element.
enum ColumnKind : int {
    ArrayColumn = 0,
    BlobColumn = 1,
    DateColumn = 2,
    TimeColumn = 3,
    TimestampColumn = 4,
    StringColumn = 5,
    SmallintColumn = 6,
    IntegerColumn = 7,
    BigintColumn = 8,
    FloatColumn = 9,
    DoubleColumn = 10
};

// TransactionImpl asks only whether the value is AccessReadOnly; anything else is sent as
// read-write.
enum AccessMode : int { AccessReadWrite = 0, AccessReadOnly = 1 };
// The two read committed levels differ in how they treat a record that has a newer uncommitted
// version. TransactionImpl sends an unknown value as a snapshot.
enum IsolationLevel : int {
    IsolationSnapshot = 0,
    IsolationReadCommittedVersion = 1,
    IsolationReadCommittedNoVersion = 2,
    IsolationTableStability = 3
};
// Decides what happens when another transaction holds a conflicting lock: wait for it, or fail at
// once.
enum LockResolution : int { LockWait = 0, LockNoWait = 1 };
// One bit for each option, so they can be combined with the operator| below and tested with &.
enum TransactionFlags : int { FlagNone = 0, FlagIgnoreLimbo = 1, FlagAutoCommit = 2, FlagNoAutoUndo = 4 };

// Table reservation kinds of Transaction::AddReservation.
enum TTR : int {
    // AddReservation checks the range against the first and the last of these constants, so the
    // numbers must stay contiguous. A new kind would also have to be sorted into its write and
    // shared tests.
    ReserveSharedWrite = 0,
    ReserveSharedRead = 1,
    ReserveProtectedWrite = 2,
    ReserveProtectedRead = 3
};

// These numbers belong to this layer. The client library's isc_info_sql_stmt codes are different,
// with 1 for a select where this enum has 2, so a raw code has to be translated and not cast.
enum StatementType : int {
    Unprepared = 0,
    Unsupported = 1,
    Select = 2,
    Insert = 3,
    Update = 4,
    Delete = 5,
    Ddl = 6,
    ExecuteProcedure = 7,
    SelectForUpdate = 8,
    SetGenerator = 9,
    Savepoint = 10
};

// Consecutive numbers, not bits: Shutdown takes exactly one of them, and no operator| is defined
// for this type.
enum ShutdownMode : int { sdShutdown = 0, sdDenyTransactions = 1, sdDenyAttachments = 2 };

// Single bits that can be combined. For example rpValidatePages | rpCheckOnly is 0x2 | 0x100 =
// 0x102.
enum RepairFlags : int {
    rpNone = 0,
    rpMendRecords = 0x1,
    rpValidatePages = 0x2,
    rpValidateFull = 0x4,
    rpCheckOnly = 0x100,
    rpSkipChecksums = 0x200,
    rpDropShadows = 0x400
};

// Shared by Backup and Restore. No two options use the same bit, so one type can serve both calls;
// bfVerbose | bfReplace, for example, is 0x10001.
enum BackupRestoreFlags : int {
    bfNone = 0,
    bfVerbose = 0x1,
    bfIgnoreChecksums = 0x100,
    bfIgnoreLimbo = 0x200,
    bfMetadataOnly = 0x400,
    bfNoGarbageCollect = 0x800,
    bfNonTransportable = 0x1000,
    bfConvertExternal = 0x2000,
    bfReplace = 0x10000,
    bfDeactivateIndexes = 0x20000,
    bfNoShadow = 0x40000,
    bfNoValidity = 0x80000,
    bfOneAtATime = 0x100000,
    bfUseAllSpace = 0x200000
};

// Type of the caller's elements in IArray::ReadTo and IArray::WriteFrom.
enum ADT : int {
    // Numbered independently of ValueType and ColumnKind: StringElement is 3 while StringColumn is
    // 5. Convert between these enums by name, not by a cast.
    DateElement = 0,
    TimeElement = 1,
    TimestampElement = 2,
    StringElement = 3,
    BoolElement = 4,
    Int16Element = 5,
    Int32Element = 6,
    Int64Element = 7,
    FloatElement = 8,
    DoubleElement = 9
};

// Without this operator, a | b would be an int, which C++ does not convert back to the enum
// implicitly. The casts to int matter, because a | b on the enum type would call this same
// function again.
inline TransactionFlags operator|(TransactionFlags a, TransactionFlags b)
{
    return TransactionFlags(int(a) | int(b));
}
// Gives the combined repair options their own type, so they can go straight to IService::Repair.
inline RepairFlags operator|(RepairFlags a, RepairFlags b)
{
    return RepairFlags(int(a) | int(b));
}
// Serves the flags argument of both IService::Backup and IService::Restore.
inline BackupRestoreFlags operator|(BackupRestoreFlags a, BackupRestoreFlags b)
{
    return BackupRestoreFlags(int(a) | int(b));
}

// ------------------------------------------------------------------ exceptions

// Base of every exception of the layer.  what() is the whole multi-line text.
class Exception : public std::exception {
public:
    // Names the operation that raised the exception, for example "Transaction::Start".
    virtual const char* Context() const = 0;
    virtual const char* ErrorMessage() const = 0;
};

// Misuse of the layer or a value out of range; raised before anything is sent.
class LogicException : public Exception {};

// A call of the client library failed; carries the engine's codes and texts.
class SQLException : public Exception {
public:
    // An SQL code exists only for some engine errors. StatusVector::ErrorMessage leaves out its
    // SQL part when isc_sqlcode returns -999.
    virtual int SqlCode() const = 0;
    virtual int EngineCode() const = 0;
};

// A column and a value type do not fit together.
class WrongType : public LogicException {};

// ----------------------------------------------------------------- value types

class Timestamp;

// A calendar day: days since 1899-12-31 (proleptic Gregorian), valid from
// 0001-01-01 to 9999-12-31.  A default date holds no valid day.
class Date {
public:
    // Day 0001-01-01 has the number -693594, so this start value lies one day before the valid
    // range and cannot be mistaken for a real date.
    Date() : dayNumber(-693595) {}
    Date(int year, int month, int day);
    Date(const Date& other) : dayNumber(other.dayNumber) {}
    // Virtual because Timestamp derives from this class.
    virtual ~Date() {}
    Date& operator=(const Date& other)
    {
        dayNumber = other.dayNumber;
        return *this;
    }
    // A Timestamp is also a Date, so without this overload the assignment would go to the one
    // above. It is only declared here because Timestamp is still an incomplete type at this point.
    Date& operator=(const Timestamp& other);

    void Today();
    void SetDate(int year, int month, int day);
    // Takes the day number itself, the form that GetDate() without arguments returns. Day 1, for
    // example, is 1900-01-01.
    void SetDate(int dayNumber);
    void GetDate(int& year, int& month, int& day) const;
    // Returns the raw number, so two dates can be compared or subtracted as integers. On a default
    // date it gives -693595.
    int GetDate() const { return dayNumber; }
    int Year() const;
    int Month() const;
    int Day() const;
    void Add(int days);
    void StartOfMonth();
    void EndOfMonth();

    // The two static conversions work without a Date object and are inverses of each other. Each
    // writes its result through pointers and returns a bool besides.
    static bool DayToYmd(int n, int* year, int* month, int* day);
    static bool YmdToDay(int* n, int year, int month, int day);

protected:
    // Valid days run from -693594 to 2958464, which is 9999-12-31.
    int dayNumber;
};

// A time of day in 1/10000 second since midnight.
class Time {
public:
    // Tick 0 is midnight, so a default time is a valid time of day, unlike a default date.
    Time() : ticks(0) {}
    Time(int hours, int minutes, int seconds, int tenThousandths);
    Time(const Time& other) : ticks(other.ticks) {}
    virtual ~Time() {}
    Time& operator=(const Time& other)
    {
        ticks = other.ticks;
        return *this;
    }
    // As with Date, this overload is preferred over the plain copy when the source is a Timestamp,
    // and it is defined where that type is complete.
    Time& operator=(const Timestamp& other);

    void SetNow();
    void SetTime(int hours, int minutes, int seconds, int tenThousandths);
    // Takes ticks of 1/10000 second, not seconds: half past twelve is 45000 seconds, so 450000000
    // ticks.
    void SetTime(int ticks);
    int GetTime() const { return ticks; }
    // Has no output for the fraction of a second; use the four-argument form when it matters.
    void GetTime(int& hours, int& minutes, int& seconds) const;
    void GetTime(int& hours, int& minutes, int& seconds, int& tenThousandths) const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int TenThousandths() const;

    // Splits ticks into fields, and HmsToTicks goes the other way. For 01:02:03.0004 the sum is
    // 3723 seconds times 10000 plus 4, which is 37230004.
    static void TicksToHms(int ticks, int* hours, int* minutes, int* seconds, int* tenThousandths);
    static void HmsToTicks(int* ticks, int hours, int minutes, int seconds, int tenThousandths);

protected:
    // A full day has 864000000 ticks, so the largest time of day, 863999999, fits easily into a
    // 32-bit int.
    int ticks;
};

// A date and a time of day.
class Timestamp : public Date, public Time {
public:
    // Leaves the date part without a valid day and the time part at midnight.
    Timestamp() {}
    // The time part is not named in the initializer list and therefore starts at midnight.
    Timestamp(int year, int month, int day) : Date(year, month, day) {}
    Timestamp(int year, int month, int day, int hours, int minutes, int seconds, int tenThousandths)
        : Date(year, month, day), Time(hours, minutes, seconds, tenThousandths)
    {
    }
    Timestamp(const Timestamp& other) : Date(other), Time(other) {}
    Timestamp& operator=(const Timestamp& other)
    {
        // The casts pick the plain copy of each base class. Without them the exact match would be
        // the base's overload for Timestamp.
        Date::operator=(static_cast<const Date&>(other));
        Time::operator=(static_cast<const Time&>(other));
        return *this;
    }
    // Replaces the day and keeps the time of day: a value at 14:30 is still at 14:30 afterwards.
    Timestamp& operator=(const Date& other)
    {
        Date::operator=(other);
        return *this;
    }
    // Replaces the time and keeps the day. On a default Timestamp the day therefore remains
    // invalid.
    Timestamp& operator=(const Time& other)
    {
        Time::operator=(other);
        return *this;
    }
};

// The engine's address of a row (a db-key column), as raw bytes.
class DBKey {
public:
    DBKey() {}
    DBKey(const DBKey& other) : keyBytes(other.keyBytes), keyText(other.keyText) {}
    DBKey& operator=(const DBKey& other)
    {
        keyBytes = other.keyBytes;
        keyText = other.keyText;
        return *this;
    }
    void Clear();
    // The size is explicit because a key is binary and can contain zero bytes, so it cannot be
    // treated as a C string.
    void SetKey(const void* key, int size);
    void GetKey(void* buffer, int size) const;
    const char* GetString() const;

private:
    // A std::string serves as a byte container here; it keeps its own length, so embedded zero
    // bytes survive copying.
    std::string keyBytes;
    // Mutable so that const members such as GetString can write to it. Copying carries it along
    // with the bytes, which keeps the two in step.
    mutable std::string keyText;
};

// One account of the server's security database.
class UserRecord {
public:
    std::string userName;
    std::string password;
    std::string firstName;
    std::string middleName;
    std::string lastName;
    int32_t userId = 0;
    int32_t groupId = 0;

    UserRecord() {}
    // Copy construction and assignment both go through copy(). A field added to this class must
    // also be handled there, or copies will hold its default instead.
    UserRecord(const UserRecord& other) { copy(other); }
    UserRecord& operator=(const UserRecord& other)
    {
        copy(other);
        return *this;
    }
    void copy(const UserRecord& other);
    void clear();
};

// ----------------------------------------------------------------- the handle

// Reference-counting handle over one of the interfaces below.
template <class T> class Ref {
public:
    // An empty handle is legal and is what the layer calls unbound. Attaching an unbound Database
    // to a transaction, for example, is answered with a LogicException.
    Ref() {}
    // Takes its own reference, which makes a new object with a count of 0 owned by this handle.
    // The constructor is not explicit, so a raw interface pointer converts to a handle without a
    // cast.
    Ref(T* p)
    {
        if (p != nullptr)
            object = p->AddRef();
    }
    // Each bound handle stands for one reference, so a copy adds one and both handles can be
    // destroyed independently.
    Ref(const Ref& other)
    {
        if (other.object != nullptr)
            object = other.object->AddRef();
    }
    ~Ref()
    {
        // May destroy the object, if this was the last handle to it.
        if (object != nullptr)
            object->Release();
        object = nullptr;
    }
    Ref& operator=(const Ref& other)
    {
        // The pointer is saved first because releasing the old object may destroy the very
        // structure that contains other.
        T* held = other.object;
        // The new reference is added before the old one is released. On self-assignment with a
        // count of 1 the count goes 1, 2, 1; the opposite order would reach 0 and delete the
        // object.
        if (held != nullptr)
            held->AddRef();
        if (object != nullptr)
            object->Release();
        object = held;
        return *this;
    }
    // No test for an empty handle: calling through an unbound one dereferences null, so check
    // Pointer() when in doubt.
    T* operator->() const { return object; }
    // Lends the pointer without adding a reference; it is good only as long as some handle keeps
    // the object.
    T* Pointer() const { return object; }

private:
    T* object = nullptr;
};

// Declared ahead because the interfaces mention handles to each other, such as the Database
// parameter of ITransaction. Ref holds just a pointer, so naming it over an incomplete type is
// enough for the declarations.
class IDatabase;
class ITransaction;
class IStatement;
class IRow;
class IBlob;
class IArray;
class IEvents;
class IService;

// Application code works with these handle names, and the I-classes are reached through
// operator->.
typedef Ref<IDatabase> Database;
typedef Ref<ITransaction> Transaction;
typedef Ref<IStatement> Statement;
typedef Ref<IRow> Row;
typedef Ref<IBlob> Blob;
typedef Ref<IArray> Array;
typedef Ref<IEvents> Events;
typedef Ref<IService> Service;

// ----------------------------------------------------------------- interfaces

class IDatabase {
public:
    virtual const char* ServerName() const = 0;
    virtual const char* DatabaseName() const = 0;
    virtual const char* UserName() const = 0;
    virtual const char* UserPassword() const = 0;
    virtual const char* RoleName() const = 0;
    virtual const char* CharSet() const = 0;
    // Extra text of the CREATE DATABASE statement, used as raw SQL by Create.
    virtual const char* CreateParams() const = 0;
    // Results come back through pointers. Several neighbours have the same type, so swapped
    // arguments compile without a warning.
    virtual void Info(int* odsMajor, int* odsMinor, int* pageSize, int* pages, int* buffers, int* sweep,
                      bool* sync, bool* reserve)
        = 0;
    virtual void Statistics(int* fetches, int* marks, int* reads, int* writes) = 0;
    virtual void Counts(int* inserts, int* updates, int* deletes, int* readIdx, int* readSeq) = 0;
    virtual void Users(std::vector<std::string>& users) = 0;
    virtual int Dialect() = 0;
    virtual void Create(int dialect) = 0;
    // Must have succeeded for every attached database before a transaction starts;
    // TransactionImpl::Start throws if one of them has no handle.
    virtual void Connect() = 0;
    virtual bool Connected() = 0;
    virtual void DetachAll() = 0;
    virtual void Disconnect() = 0;
    virtual void Drop() = 0;
    // Returns the interface pointer because Ref stores the result of this call as its own pointer.
    virtual IDatabase* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~IDatabase() {}
};

// Databases and reservations are set up first, then Start opens the transaction; attaching,
// detaching and reserving throw while it runs. After Commit or Rollback the object can be changed
// and started again.
class ITransaction {
public:
    // The defaults belong to this interface declaration. TransactionImpl repeats none of them, so
    // a call made directly on that class has to pass every argument.
    virtual void AttachDatabase(Database db, AccessMode am = AccessReadWrite,
                                IsolationLevel il = IsolationSnapshot, LockResolution lr = LockWait,
                                TransactionFlags tf = FlagNone)
        = 0;
    virtual void DetachDatabase(Database db) = 0;
    // The database must already be attached, since the reservation is stored in that database's
    // parameter buffer and takes effect at the next Start.
    virtual void AddReservation(Database db, const std::string& table, TTR kind) = 0;
    virtual void Start() = 0;
    virtual bool Started() = 0;
    // Throws when no transaction is running, whereas Rollback simply returns.
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // The Retain pair ends the current unit of work but leaves the transaction started, so
    // Started() remains true.
    virtual void CommitRetain() = 0;
    virtual void RollbackRetain() = 0;
    virtual ITransaction* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~ITransaction() {}
};

// One set of fields, used for results as well as for statement parameters. Values can be read by
// column number or by name but are set by number only.
class IRow {
public:
    virtual void SetNull(int column) = 0;
    virtual void Set(int column, bool value) = 0;
    virtual void Set(int column, const void* value, int length) = 0;
    // Needed in spite of the std::string overload: C++ prefers the built-in conversion from
    // pointer to bool over constructing a string, so a literal would otherwise be stored as true.
    virtual void Set(int column, const char* value) = 0;
    virtual void Set(int column, const std::string& value) = 0;
    virtual void Set(int column, int16_t value) = 0;
    // An argument of type unsigned int matches none of the numeric overloads exactly and makes the
    // call ambiguous; cast it to one of the listed widths.
    virtual void Set(int column, int32_t value) = 0;
    virtual void Set(int column, int64_t value) = 0;
    virtual void Set(int column, float value) = 0;
    virtual void Set(int column, double value) = 0;
    virtual void Set(int column, const Timestamp& value) = 0;
    virtual void Set(int column, const Date& value) = 0;
    virtual void Set(int column, const Time& value) = 0;
    virtual void Set(int column, const DBKey& value) = 0;
    virtual void Set(int column, const Blob& value) = 0;
    virtual void Set(int column, const Array& value) = 0;

    virtual bool IsNull(int column) = 0;
    virtual bool Get(int column, bool& value) = 0;
    virtual bool Get(int column, void* buffer, int& length) = 0;
    virtual bool Get(int column, std::string& value) = 0;
    // A non-const reference needs a variable of exactly this type, so the caller's variable
    // decides which conversion runs. No numeric conversion happens at the call itself.
    virtual bool Get(int column, int16_t& value) = 0;
    virtual bool Get(int column, int32_t& value) = 0;
    virtual bool Get(int column, int64_t& value) = 0;
    virtual bool Get(int column, float& value) = 0;
    virtual bool Get(int column, double& value) = 0;
    virtual bool Get(int column, Timestamp& value) = 0;
    virtual bool Get(int column, Date& value) = 0;
    virtual bool Get(int column, Time& value) = 0;
    virtual bool Get(int column, DBKey& value) = 0;
    virtual bool Get(int column, Blob& value) = 0;
    virtual bool Get(int column, Array& value) = 0;

    virtual bool IsNull(const std::string& name) = 0;
    virtual bool Get(const std::string& name, bool& value) = 0;
    virtual bool Get(const std::string& name, void* buffer, int& length) = 0;
    virtual bool Get(const std::string& name, std::string& value) = 0;
    virtual bool Get(const std::string& name, int16_t& value) = 0;
    virtual bool Get(const std::string& name, int32_t& value) = 0;
    virtual bool Get(const std::string& name, int64_t& value) = 0;
    virtual bool Get(const std::string& name, float& value) = 0;
    virtual bool Get(const std::string& name, double& value) = 0;
    virtual bool Get(const std::string& name, Timestamp& value) = 0;
    virtual bool Get(const std::string& name, Date& value) = 0;
    virtual bool Get(const std::string& name, Time& value) = 0;
    virtual bool Get(const std::string& name, DBKey& value) = 0;
    virtual bool Get(const std::string& name, Blob& value) = 0;
    virtual bool Get(const std::string& name, Array& value) = 0;

    virtual int ColumnNum(const std::string& name) = 0;
    virtual const char* ColumnName(int column) = 0;
    virtual const char* ColumnAlias(int column) = 0;
    virtual const char* ColumnTable(int column) = 0;
    virtual ColumnKind ColumnType(int column) = 0;
    virtual int ColumnSubtype(int column) = 0;
    virtual int ColumnSize(int column) = 0;
    virtual int ColumnScale(int column) = 0;
    virtual int Columns() = 0;
    virtual bool ColumnUpdated(int column) = 0;
    virtual bool Updated() = 0;
    virtual Database DatabasePtr() const = 0;
    virtual Transaction TransactionPtr() const = 0;
    virtual IRow* Clone() = 0;
    virtual IRow* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~IRow() {}
};

// The usual path is Prepare, Set for each parameter, Execute, then Fetch and Get for each result
// row. Parameters have their own describing calls, because a statement can have parameters,
// results, both or neither.
class IStatement {
public:
    virtual void Prepare(const std::string& sql) = 0;
    virtual void Execute() = 0;
    virtual void Execute(const std::string& sql) = 0;
    virtual void ExecuteImmediate(const std::string& sql) = 0;
    virtual void CursorExecute(const std::string& cursor) = 0;
    virtual void CursorExecute(const std::string& cursor, const std::string& sql) = 0;
    virtual bool Fetch() = 0;
    virtual bool Fetch(Row& row) = 0;
    virtual int AffectedRows() = 0;
    virtual void Close() = 0;
    // Returns a reference into the statement object, so the text should be copied if it has to
    // outlive the statement or a change of its SQL.
    virtual const std::string& Sql() = 0;
    // An int holding one of the StatementType constants.
    virtual int Type() = 0;

    virtual void SetNull(int param) = 0;
    virtual void Set(int param, bool value) = 0;
    virtual void Set(int param, const void* value, int length) = 0;
    virtual void Set(int param, const char* value) = 0;
    virtual void Set(int param, const std::string& value) = 0;
    virtual void Set(int param, int16_t value) = 0;
    virtual void Set(int param, int32_t value) = 0;
    virtual void Set(int param, int64_t value) = 0;
    virtual void Set(int param, float value) = 0;
    virtual void Set(int param, double value) = 0;
    virtual void Set(int param, const Timestamp& value) = 0;
    virtual void Set(int param, const Date& value) = 0;
    virtual void Set(int param, const Time& value) = 0;
    virtual void Set(int param, const DBKey& value) = 0;
    virtual void Set(int param, const Blob& value) = 0;
    virtual void Set(int param, const Array& value) = 0;
    virtual bool IsNull(int column) = 0;

    virtual bool Get(int column, bool& value) = 0;
    virtual bool Get(int column, void* buffer, int& length) = 0;
    virtual bool Get(int column, std::string& value) = 0;
    virtual bool Get(int column, int16_t& value) = 0;
    virtual bool Get(int column, int32_t& value) = 0;
    virtual bool Get(int column, int64_t& value) = 0;
    virtual bool Get(int column, float& value) = 0;
    virtual bool Get(int column, double& value) = 0;
    virtual bool Get(int column, Timestamp& value) = 0;
    virtual bool Get(int column, Date& value) = 0;
    virtual bool Get(int column, Time& value) = 0;
    virtual bool Get(int column, DBKey& value) = 0;
    virtual bool Get(int column, Blob& value) = 0;
    virtual bool Get(int column, Array& value) = 0;

    virtual bool IsNull(const std::string& name) = 0;
    virtual bool Get(const std::string& name, bool& value) = 0;
    virtual bool Get(const std::string& name, void* buffer, int& length) = 0;
    virtual bool Get(const std::string& name, std::string& value) = 0;
    virtual bool Get(const std::string& name, int16_t& value) = 0;
    virtual bool Get(const std::string& name, int32_t& value) = 0;
    virtual bool Get(const std::string& name, int64_t& value) = 0;
    virtual bool Get(const std::string& name, float& value) = 0;
    virtual bool Get(const std::string& name, double& value) = 0;
    virtual bool Get(const std::string& name, Timestamp& value) = 0;
    virtual bool Get(const std::string& name, Date& value) = 0;
    virtual bool Get(const std::string& name, Time& value) = 0;
    virtual bool Get(const std::string& name, DBKey& value) = 0;
    virtual bool Get(const std::string& name, Blob& value) = 0;
    virtual bool Get(const std::string& name, Array& value) = 0;

    virtual int ColumnNum(const std::string& name) = 0;
    virtual const char* ColumnName(int column) = 0;
    virtual const char* ColumnAlias(int column) = 0;
    virtual const char* ColumnTable(int column) = 0;
    virtual ColumnKind ColumnType(int column) = 0;
    virtual int ColumnSubtype(int column) = 0;
    virtual int ColumnSize(int column) = 0;
    virtual int ColumnScale(int column) = 0;
    virtual int Columns() = 0;
    virtual ColumnKind ParameterType(int param) = 0;
    virtual int ParameterSubtype(int param) = 0;
    virtual int ParameterSize(int param) = 0;
    virtual int ParameterScale(int param) = 0;
    // For a prepared statement that uses no parameters, StatementImpl throws here instead of
    // returning 0.
    virtual int Parameters() = 0;

    virtual void Plan(std::string& plan) = 0;
    virtual Database DatabasePtr() const = 0;
    virtual Transaction TransactionPtr() const = 0;
    virtual IStatement* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~IStatement() {}

    // Takes no capacity, unlike the form with void* and a length, so the buffer must be sized
    // beforehand.
    virtual bool Get(int column, char* buffer) = 0;
    virtual bool Get(const std::string& name, char* buffer) = 0;
    // The typed pointer forms exist on statements but not on IRow. StatementImpl refuses a null
    // pointer with a LogicException and otherwise writes through it.
    virtual bool Get(int column, bool* value) = 0;
    virtual bool Get(const std::string& name, bool* value) = 0;
    virtual bool Get(int column, int16_t* value) = 0;
    virtual bool Get(const std::string& name, int16_t* value) = 0;
    virtual bool Get(int column, int32_t* value) = 0;
    virtual bool Get(const std::string& name, int32_t* value) = 0;
    virtual bool Get(int column, int64_t* value) = 0;
    virtual bool Get(const std::string& name, int64_t* value) = 0;
    virtual bool Get(int column, float* value) = 0;
    virtual bool Get(const std::string& name, float* value) = 0;
    virtual bool Get(int column, double* value) = 0;
    virtual bool Get(const std::string& name, double* value) = 0;
};

class IBlob {
public:
    virtual void Create() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void Cancel() = 0;
    // Works on a piece of the caller's choosing, while Load and Save move the whole content
    // through one std::string.
    virtual int Read(void* buffer, int size) = 0;
    virtual void Write(const void* buffer, int size) = 0;
    virtual void GetInfo(int* size, int* largest, int* segments) = 0;
    virtual void Save(const std::string& data) = 0;
    virtual void Load(std::string& data) = 0;
    virtual Database DatabasePtr() const = 0;
    virtual Transaction TransactionPtr() const = 0;
    virtual IBlob* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~IBlob() {}
};

class IArray {
public:
    virtual void Lookup(const std::string& table, const std::string& column) = 0;
    // The data pointer is untyped, so type is the only description of the caller's elements. A tag
    // that does not match the real buffer cannot be detected by the compiler.
    virtual void ReadTo(ADT type, void* data, int count) = 0;
    virtual void WriteFrom(ADT type, const void* data, int count) = 0;
    // Describes the elements as the database column stores them, in ColumnKind terms; the ADT
    // given to ReadTo and WriteFrom describes the caller's side.
    virtual ColumnKind ElementType() = 0;
    virtual int ElementSize() = 0;
    virtual int ElementScale() = 0;
    virtual int Dimensions() = 0;
    // Firebird array bounds are inclusive at both ends, so lower 0 and upper 4 mean five elements.
    virtual void Bounds(int dimension, int* lower, int* upper) = 0;
    virtual void SetBounds(int dimension, int lower, int upper) = 0;
    virtual Database DatabasePtr() const = 0;
    virtual Transaction TransactionPtr() const = 0;
    virtual IArray* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~IArray() {}
};

// Implemented by the application's objects that want to hear of database events.
class EventSink {
public:
    // The handle lets the receiver act on the Events object that reported the event.
    virtual void OnEvent(Events& events, const std::string& name, int count) = 0;
    virtual ~EventSink() {}
};

class IEvents {
public:
    // EventSink has no reference count, so no handle can keep it alive. The application must make
    // sure the object outlives its registration.
    virtual void Add(const std::string& name, EventSink* handler) = 0;
    virtual void Drop(const std::string& name) = 0;
    virtual void List(std::vector<std::string>& names) = 0;
    virtual void Clear() = 0;
    virtual void Dispatch() = 0;
    virtual Database DatabasePtr() const = 0;
    virtual IEvents* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~IEvents() {}
};

class IService {
public:
    virtual void Connect() = 0;
    virtual bool Connected() = 0;
    virtual void Disconnect() = 0;
    virtual void GetVersion(std::string& version) = 0;
    virtual void AddUser(const UserRecord& user) = 0;
    virtual void GetUser(UserRecord& user) = 0;
    virtual void GetUsers(std::vector<UserRecord>& users) = 0;
    virtual void ModifyUser(const UserRecord& user) = 0;
    virtual void RemoveUser(const std::string& userName) = 0;
    // The maintenance calls name the database file each time, because the connection is to the
    // server's service manager and not to one database.
    virtual void SetPageBuffers(const std::string& dbFile, int buffers) = 0;
    virtual void SetSweepInterval(const std::string& dbFile, int sweep) = 0;
    virtual void SetSyncWrite(const std::string& dbFile, bool sync) = 0;
    virtual void SetReadOnly(const std::string& dbFile, bool readOnly) = 0;
    virtual void SetReserveSpace(const std::string& dbFile, bool reserve) = 0;
    // Takes a single mode, while Repair below accepts a combination of flags.
    virtual void Shutdown(const std::string& dbFile, ShutdownMode mode, int timeout) = 0;
    virtual void Restart(const std::string& dbFile) = 0;
    virtual void Sweep(const std::string& dbFile) = 0;
    virtual void Repair(const std::string& dbFile, RepairFlags flags) = 0;
    // The source comes first, here the database and in Restore the backup file. Both are plain
    // strings, so swapped names compile and are not noticed until run time.
    virtual void Backup(const std::string& dbFile, const std::string& backupFile,
                        BackupRestoreFlags flags = bfNone)
        = 0;
    // The page size stands before the flags. Restore(backup, db, bfReplace) also compiles, because
    // the enum converts to int, and would pass 65536 as the page size; to give flags, state the
    // page size too.
    virtual void Restore(const std::string& backupFile, const std::string& dbFile, int pageSize = 0,
                         BackupRestoreFlags flags = bfNone)
        = 0;
    virtual const char* NextLine() = 0;
    virtual void Wait() = 0;
    virtual IService* AddRef() = 0;
    virtual void Release() = 0;
    virtual ~IService() {}
};

// ------------------------------------------------------------------ factories

// Each factory loads the client library on its first call (LogicException
// "Can't find or load FBCLIENT.DLL or GDS32.DLL" when none can be loaded).
Database DatabaseFactory(const std::string& server, const std::string& database, const std::string& user,
                         const std::string& password, const std::string& role, const std::string& charset,
                         const std::string& createParams);
// Returns a transaction with db attached but not started. An unbound db raises a LogicException,
// so there is no way to create the object first and attach a database later.
Transaction TransactionFactory(Database db, AccessMode am = AccessReadWrite,
                               IsolationLevel il = IsolationSnapshot, LockResolution lr = LockWait,
                               TransactionFlags tf = FlagNone);
// The SQL text is optional, so a statement can be created first and given its text later through
// Prepare or Execute.
Statement StatementFactory(Database db, Transaction tr, const std::string& sql = std::string());
Blob BlobFactory(Database db, Transaction tr);
Array ArrayFactory(Database db, Transaction tr);
// Takes no transaction, unlike the statement, blob and array factories, because event notification
// is tied to the database connection.
Events EventsFactory(Database db);
Service ServiceFactory(const std::string& server, const std::string& user, const std::string& password);

// True for every build of client interface version 2.5.2.
bool CheckVersion(uint32_t appVersion);
// Loads the client library if needed; 60 once loaded.
int GDSVersion();
// ';'-separated folders searched first for libfbclient.so.2; only matters
// before the first load.
void SetClientLibrarySearchPaths(const std::string& paths);

} // namespace DBC

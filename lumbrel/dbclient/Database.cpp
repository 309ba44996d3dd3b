// Creating, attaching, querying and dropping a database, and the registry of
// the objects that work on it.
#include "Database.h"

#include "Array.h"
#include "Blob.h"
#include "Events.h"
#include "Exceptions.h"
#include "Loader.h"
#include "ParameterBuffers.h"
#include "Statement.h"
#include "Transaction.h"

namespace dbc_internals {

// Runs the life of one attachment. Create, Connect, Disconnect and Drop change the handle, where
// zero means not connected, and the information methods send item lists through Query and pick the
// answers out of a reply buffer. Transactions, statements, blobs, arrays and event sets are
// registered here in lists that do not own them. DetachAll uses the lists to end running work and
// cut the links before the handle goes away, and the destructor then cuts what is left while
// swallowing errors.
DatabaseImpl::DatabaseImpl(const std::string& server, const std::string& database, const std::string& user,
                           const std::string& password, const std::string& role, const std::string& charset,
                           const std::string& params)
    : serverName(server), databaseName(database), userName(user), userPassword(password), roleName(role),
      charSet(charset), createParams(params)
{
}

DatabaseImpl::~DatabaseImpl()
{
    if (handle != 0) {
        // An exception must not leave a destructor, so a failed rollback or detach is dropped
        // here.
        try {
            Disconnect();
        } catch (...) {
        }
    }
    // Whatever happened above, no object may keep pointing at this one.
    UnbindAll();
}

// Empties a list even when an object's own detach throws. DetachDatabase normally removes the
// entry itself; if the same object is still last afterwards, it is popped and made to forget its
// pointer. Without that step one failing object would keep the loop running for ever.
template <class T> static void UnbindList(std::vector<T*>& list)
{
    while (!list.empty()) {
        T* object = list.back();
        try {
            object->DetachDatabase();
        } catch (...) {
        }
        if (!list.empty() && list.back() == object) {
            list.pop_back();
            object->ForgetDatabase();
        }
    }
}

void DatabaseImpl::UnbindAll()
{
    UnbindList(blobs);
    UnbindList(arrays);
    UnbindList(statements);
    // Transactions need a loop of their own because they leave through DetachDatabaseImpl, which
    // is told which database to drop.
    while (!transactions.empty()) {
        TransactionImpl* transaction = transactions.back();
        try {
            transaction->DetachDatabaseImpl(this);
        } catch (...) {
        }
        if (!transactions.empty() && transactions.back() == transaction)
            transactions.pop_back();
    }
    UnbindList(events);
}

DBC::IDatabase* DatabaseImpl::AddRef()
{
    ++refcount;
    return this;
}

void DatabaseImpl::Release()
{
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

// Doubles each apostrophe so that it can't end the SQL literal early: it's becomes it''s.
static std::string QuoteSql(const std::string& text)
{
    std::string quoted;
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted;
}

// Creates the database and leaves it disconnected, so Connect must follow. The stored user name,
// password, role and character set are not put into the statement; whatever it needs of them has
// to be in createParams.
void DatabaseImpl::Create(int newDialect)
{
    if (handle != 0)
        throw LogicExceptionImpl("Database::Create", "Database is already connected.");
    if (databaseName.empty())
        throw LogicExceptionImpl("Database::Create", "Unspecified database name.");
    if (newDialect != 1 && newDialect != 3)
        throw LogicExceptionImpl("Database::Create", "Only dialects 1 and 3 are supported.");

    // The file name is quoted as SQL text; the extra parameters are raw SQL.
    std::string name = serverName.empty() ? databaseName : serverName + ":" + databaseName;
    std::string sql = "CREATE DATABASE '" + QuoteSql(name) + "' ";
    if (!createParams.empty())
        sql += createParams;

    StatusVector status;
    isc_tr_handle transaction = 0;
    // The statement runs without an attachment or a transaction: both handles go in as zero, and
    // the library stores the new attachment in handle. The length 0 says that the text ends at its
    // null byte.
    gds.Call()->isc_dsql_execute_immediate(status, &handle, &transaction, 0, sql.c_str(),
                                           static_cast<unsigned short>(newDialect), nullptr);
    if (status.HasErrors()) {
        handle = 0;
        throw SQLExceptionImpl(status, "Database::Create", "isc_dsql_execute_immediate failed");
    }
    // This attachment has not passed the ODS and dialect checks of Connect, and dialect has not
    // been read from it, so it is not kept.
    Disconnect();
}

void DatabaseImpl::Connect()
{
    // Connecting twice is harmless and keeps the present attachment.
    if (handle != 0)
        return;
    if (databaseName.empty())
        throw LogicExceptionImpl("Database::Connect", "Unspecified database name.");

    DPB dpb;
    dpb.AddText(isc_dpb_user_name, userName.c_str());
    dpb.AddText(isc_dpb_password, userPassword.c_str());
    // Role and character set are sent only when given, while the user name and password go in even
    // when empty.
    if (!roleName.empty())
        dpb.AddText(isc_dpb_sql_role_name, roleName.c_str());
    if (!charSet.empty())
        dpb.AddText(isc_dpb_lc_ctype, charSet.c_str());

    std::string name = serverName.empty() ? databaseName : serverName + ":" + databaseName;
    // The length is passed as a short, which can't hold more than 32767.
    if (name.size() > 32767)
        throw LogicExceptionImpl("Database::Connect", "Database name too long.");

    StatusVector status;
    GDS* library = gds.Call();
    library->isc_attach_database(status, static_cast<short>(name.size()), name.c_str(), &handle,
                                 static_cast<short>(dpb.Size()), dpb.Buffer());
    if (status.HasErrors()) {
        handle = 0;
        throw SQLExceptionImpl(status, "Database::Connect", "isc_attach_database failed");
    }

    // Detaches again after any later failure: never a half-open connection.
    auto detach = [&] {
        // This second status vector is not tested, so the caller gets the error that started the
        // clean-up and not one from the detach.
        StatusVector detachStatus;
        library->isc_detach_database(detachStatus, &handle);
        handle = 0;
    };
    try {
        static const char items[] = {isc_info_ods_version, isc_info_db_sql_dialect, isc_info_end};
        RB reply(100);
        status.Clear();
        library->isc_database_info(status, &handle, sizeof items, items, static_cast<short>(reply.Size()),
                                   reply.Buffer());
        if (status.HasErrors())
            throw SQLExceptionImpl(status, "Database::Connect", "isc_database_info failed");
        int ods = reply.GetValue(isc_info_ods_version);
        // The version can only be asked over an open attachment, so an old database is refused
        // after attaching and the handler below detaches again.
        if (ods < 10)
            throw LogicExceptionImpl("Database::Connect",
                                     "Unsupported Server : wrong ODS version (%d), at least '10' required.",
                                     ods);
        dialect = reply.GetValue(isc_info_db_sql_dialect);
        if (dialect != 1 && dialect != 3)
            throw LogicExceptionImpl("Database::Connect", "Dialect 1 or 3 required");
    } catch (...) {
        detach();
        throw;
    }
}

// Ends the work on the connection but leaves the handle open. Started transactions are rolled back
// first, while the objects are still linked. If a rollback throws, this method has detached
// nothing yet, and Disconnect or Drop stops there with the connection still open.
void DatabaseImpl::DetachAll()
{
    if (handle == 0)
        return;
    for (size_t i = 0; i < transactions.size(); ++i)
        if (transactions[i]->Started())
            transactions[i]->Rollback();
    for (size_t i = 0; i < events.size(); ++i)
        events[i]->Clear();
    // Each call must remove its object from the list, as BlobImpl does through DetachBlob. An
    // object that stayed listed would make the loop endless, so the last entry is read afresh in
    // each round.
    while (!blobs.empty())
        blobs.back()->DetachDatabase();
    while (!arrays.empty())
        arrays.back()->DetachDatabase();
    while (!statements.empty())
        statements.back()->DetachDatabase();
    while (!transactions.empty())
        transactions.back()->DetachDatabaseImpl(this);
    while (!events.empty())
        events.back()->DetachDatabase();
}

void DatabaseImpl::Disconnect()
{
    if (handle == 0)
        return;
    DetachAll();
    StatusVector status;
    gds.Call()->isc_detach_database(status, &handle);
    // Zeroed before the status is tested, so after a failed detach the object still counts as
    // disconnected and Connect can be tried again.
    handle = 0;
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Database::Disconnect", "isc_detach_database failed");
}

// Unlike Disconnect, this raises an error when not connected, and a failed drop keeps the handle,
// so the call can be repeated. The objects detached before the failure are not linked again.
void DatabaseImpl::Drop()
{
    if (handle == 0)
        throw LogicExceptionImpl("Database::Drop", "Database must be connected.");
    DetachAll();
    StatusVector status;
    gds.Call()->isc_drop_database(status, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Database::Drop", "isc_drop_database failed");
    handle = 0;
}

// The caller chooses the reply size to suit its items, and context puts the public method's name
// into the error.
void DatabaseImpl::Query(const char* context, const char* items, int itemCount, RB& reply)
{
    if (handle == 0)
        throw LogicExceptionImpl(context, "Database is not connected.");
    StatusVector status;
    gds.Call()->isc_database_info(status, &handle, static_cast<short>(itemCount), items,
                                  static_cast<short>(reply.Size()), reply.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_database_info failed");
}

void DatabaseImpl::Info(int* odsMajor, int* odsMinor, int* pageSize, int* pages, int* buffers, int* sweep,
                        bool* sync, bool* reserve)
{
    static const char items[] = {isc_info_ods_version,   isc_info_ods_minor_version, isc_info_page_size,
                                 isc_info_allocation,    isc_info_num_buffers,       isc_info_sweep_interval,
                                 isc_info_forced_writes, isc_info_no_reserve,        isc_info_end};
    RB reply(256);
    Query("Database::Info", items, sizeof items, reply);
    // A null output is skipped here and in the next two methods, so a caller may ask for a single
    // value; the request sent is the same either way.
    if (odsMajor != nullptr)
        *odsMajor = reply.GetValue(isc_info_ods_version);
    if (odsMinor != nullptr)
        *odsMinor = reply.GetValue(isc_info_ods_minor_version);
    if (pageSize != nullptr)
        *pageSize = reply.GetValue(isc_info_page_size);
    if (pages != nullptr)
        *pages = reply.GetValue(isc_info_allocation);
    if (buffers != nullptr)
        *buffers = reply.GetValue(isc_info_num_buffers);
    if (sweep != nullptr)
        *sweep = reply.GetValue(isc_info_sweep_interval);
    if (sync != nullptr)
        *sync = reply.GetValue(isc_info_forced_writes) == 1;
    // The server reports the opposite sense, so the answer is turned round: 1 for no reserve gives
    // false, 0 gives true.
    if (reserve != nullptr)
        *reserve = reply.GetValue(isc_info_no_reserve) != 1;
}

void DatabaseImpl::Statistics(int* fetches, int* marks, int* reads, int* writes)
{
    static const char items[]
        = {isc_info_fetches, isc_info_marks, isc_info_reads, isc_info_writes, isc_info_end};
    RB reply(128);
    Query("Database::Statistics", items, sizeof items, reply);
    if (fetches != nullptr)
        *fetches = reply.GetValue(isc_info_fetches);
    if (marks != nullptr)
        *marks = reply.GetValue(isc_info_marks);
    if (reads != nullptr)
        *reads = reply.GetValue(isc_info_reads);
    if (writes != nullptr)
        *writes = reply.GetValue(isc_info_writes);
}

void DatabaseImpl::Counts(int* inserts, int* updates, int* deletes, int* readIdx, int* readSeq)
{
    static const char items[] = {isc_info_insert_count,   isc_info_update_count,   isc_info_delete_count,
                                 isc_info_read_idx_count, isc_info_read_seq_count, isc_info_end};
    // These items answer with a table number and a count for each table rather than with one
    // number. That calls for a larger buffer, and for GetCountValue in place of GetValue.
    RB reply(1024);
    Query("Database::Counts", items, sizeof items, reply);
    if (inserts != nullptr)
        *inserts = reply.GetCountValue(isc_info_insert_count);
    if (updates != nullptr)
        *updates = reply.GetCountValue(isc_info_update_count);
    if (deletes != nullptr)
        *deletes = reply.GetCountValue(isc_info_delete_count);
    if (readIdx != nullptr)
        *readIdx = reply.GetCountValue(isc_info_read_idx_count);
    if (readSeq != nullptr)
        *readSeq = reply.GetCountValue(isc_info_read_seq_count);
}

void DatabaseImpl::Users(std::vector<std::string>& users)
{
    static const char items[] = {isc_info_user_names, isc_info_end};
    RB reply(8000);
    Query("Database::Users", items, sizeof items, reply);
    // Cleared only after the query has worked, so a failed call leaves the caller's list as it
    // was.
    users.clear();
    const char* p = reply.Buffer();
    const char* end = p + reply.Size();
    // An entry is the item byte, a two-byte length, a one-byte name length and the name, so SYSDBA
    // takes 4 + 6 = 10 bytes. The walk ends at the first byte that is not this item, such as
    // isc_info_end. Repeated names are kept.
    while (p + 4 <= end && *p == isc_info_user_names) {
        int n = static_cast<unsigned char>(p[3]);
        // A name that would run past the buffer is dropped, and the walk stops.
        if (p + 4 + n > end)
            break;
        if (n != 0)
            users.emplace_back(p + 4, static_cast<size_t>(n));
        p += 4 + n;
    }
}

// Generates an Attach and Detach pair for one kind of object, with Kind pasted into the method
// names and the error context. Attach does not look for duplicates, so an object attached twice is
// listed twice. That is why BlobImpl leaves its old database before it joins another.
#define DBC_REGISTRY(Kind, Type, list, attachMessage, detachMessage)                                         \
    void DatabaseImpl::Attach##Kind(Type* object)                                                            \
    {                                                                                                        \
        if (object == nullptr)                                                                               \
            throw LogicExceptionImpl("Database::Attach" #Kind, attachMessage);                               \
        list.push_back(object);                                                                              \
    }                                                                                                        \
    void DatabaseImpl::Detach##Kind(Type* object)                                                            \
    {                                                                                                        \
        if (object == nullptr)                                                                               \
            throw LogicExceptionImpl("Database::Detach" #Kind, detachMessage);                               \
        RemoveFirst(list, object);                                                                           \
    }

DBC_REGISTRY(Transaction, TransactionImpl, transactions, "Transaction object is null.",
             "ITransaction object is null.")
DBC_REGISTRY(Statement, StatementImpl, statements, "Can't attach a null Statement object.",
             "Can't detach a null Statement object.")
DBC_REGISTRY(Blob, BlobImpl, blobs, "Can't attach a null Blob object.", "Can't detach a null Blob object.")
DBC_REGISTRY(Array, ArrayImpl, arrays, "Can't attach a null Array object.",
             "Can't detach a null Array object.")
DBC_REGISTRY(EventsImpl, EventsImpl, events, "Can't attach a null Events object.",
             "Can't detach a null Events object.")

} // namespace dbc_internals

// Makes the object without connecting, so Create or Connect has to come next. The loader is called
// first, so a failure there shows up before anything is allocated.
DBC::Database DBC::DatabaseFactory(const std::string& server, const std::string& database,
                                   const std::string& user, const std::string& password,
                                   const std::string& role, const std::string& charset,
                                   const std::string& createParams)
{
    dbc_internals::gds.Call();
    return DBC::Database(
        new dbc_internals::DatabaseImpl(server, database, user, password, role, charset, createParams));
}

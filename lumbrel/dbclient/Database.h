// DatabaseImpl: one attachment to one database, and the registry of every
// transaction, statement, blob, array and event set that works on it.
#pragma once

#include "dbc.h"

#include <ibase.h>

#include <string>
#include <vector>

namespace dbc_internals {

// Declares the database side of a two-way link: the objects working on a connection point to it,
// and it lists them in five vectors so that it can detach them before the handle closes. The
// connection counts as open exactly while handle is nonzero. The names and parameters given to the
// constructor are only stored, until Create or Connect uses them.
class TransactionImpl;
class StatementImpl;
class BlobImpl;
class ArrayImpl;
class EventsImpl;

class DatabaseImpl : public DBC::IDatabase {
public:
    DatabaseImpl(const std::string& server, const std::string& database, const std::string& user,
                 const std::string& password, const std::string& role, const std::string& charset,
                 const std::string& createParams);
    ~DatabaseImpl() override;

    // These pointers lead into strings that are set once, in the constructor, so they hold for the
    // life of the object.
    const char* ServerName() const override { return serverName.c_str(); }
    const char* DatabaseName() const override { return databaseName.c_str(); }
    const char* UserName() const override { return userName.c_str(); }
    const char* UserPassword() const override { return userPassword.c_str(); }
    const char* RoleName() const override { return roleName.c_str(); }
    const char* CharSet() const override { return charSet.c_str(); }
    const char* CreateParams() const override { return createParams.c_str(); }
    void Info(int* odsMajor, int* odsMinor, int* pageSize, int* pages, int* buffers, int* sweep, bool* sync,
              bool* reserve) override;
    void Statistics(int* fetches, int* marks, int* reads, int* writes) override;
    void Counts(int* inserts, int* updates, int* deletes, int* readIdx, int* readSeq) override;
    void Users(std::vector<std::string>& users) override;
    int Dialect() override { return dialect; }
    void Create(int dialect) override;
    void Connect() override;
    bool Connected() override { return handle != 0; }
    // Also usable alone: work is rolled back and links are cut while the connection stays open.
    void DetachAll() override;
    void Disconnect() override;
    void Drop() override;
    DBC::IDatabase* AddRef() override;
    void Release() override;

    // Registration of the objects that work on this database.
    void AttachTransaction(TransactionImpl* transaction);
    void DetachTransaction(TransactionImpl* transaction);
    void AttachStatement(StatementImpl* statement);
    void DetachStatement(StatementImpl* statement);
    void AttachBlob(BlobImpl* blob);
    void DetachBlob(BlobImpl* blob);
    void AttachArray(ArrayImpl* array);
    void DetachArray(ArrayImpl* array);
    void AttachEventsImpl(EventsImpl* events);
    void DetachEventsImpl(EventsImpl* events);

    int RefCount() const { return refcount; }
    size_t RegisteredObjects() const
    {
        return transactions.size() + statements.size() + blobs.size() + arrays.size() + events.size();
    }

    // Public because BlobImpl passes its address to the library when it creates or opens a blob.
    isc_db_handle handle = 0;

private:
    // Runs an information request into reply; raises under context.
    void Query(const char* context, const char* items, int itemCount, class RB& reply);
    // Makes every registered object leave, whatever fails.
    void UnbindAll();

    // Registering a blob does not raise this count, so the database can be destroyed while blobs
    // still point to it. The destructor therefore has to unbind them.
    int refcount = 0;
    std::string serverName;
    std::string databaseName;
    std::string userName;
    std::string userPassword;
    std::string roleName;
    std::string charSet;
    std::string createParams;
    // Holds 3 until Connect reads the real value, and is not reset by Disconnect.
    int dialect = 3;
    // Plain pointers: an object must leave its list before it is destroyed, or DetachAll would
    // call into freed memory.
    std::vector<TransactionImpl*> transactions;
    std::vector<StatementImpl*> statements;
    std::vector<BlobImpl*> blobs;
    std::vector<ArrayImpl*> arrays;
    std::vector<EventsImpl*> events;
};

} // namespace dbc_internals

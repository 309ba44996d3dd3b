// Starting, committing and rolling back transactions over attached databases.
#include "Transaction.h"

#include "Array.h"
#include "Blob.h"
#include "Database.h"
#include "Exceptions.h"
#include "Loader.h"
#include "Statement.h"

#include <memory>

namespace dbc_internals {

// Attaches the first database at once but starts nothing. A null database makes AttachDatabaseImpl
// throw, so the constructor fails and no object comes into being.
TransactionImpl::TransactionImpl(DatabaseImpl* database, DBC::AccessMode am, DBC::IsolationLevel il,
                                 DBC::LockResolution lr, DBC::TransactionFlags tf)
{
    AttachDatabaseImpl(database, am, il, lr, tf);
}

// Runs in a fixed order: end the transaction, unlink dependent objects, unlink databases, then
// clear leftovers. Each stage catches its own exceptions, because one leaving a destructor would
// terminate the program and would also skip the stages after it.
TransactionImpl::~TransactionImpl()
{
    if (handle != 0) {
        try {
            Rollback();
        } catch (...) {
        }
    }
    // Rollback clears the handle only on success, so a handle still set here means that it threw.
    if (handle != 0) {
        // The rollback failed: let the library forget the transaction, and
        // forget it here, so that everything below can be released.
        try {
            GDS* library = gds.Call();
            // The entry point is optional in the loaded library, hence the null test before the
            // call.
            if (library->fb_disconnect_transaction != nullptr) {
                StatusVector status;
                library->fb_disconnect_transaction(status, &handle);
            }
        } catch (...) {
        }
        // Needed even when the disconnect failed: DetachDatabaseImpl refuses to work while the
        // handle is set, and the database loop below would then detach nothing.
        handle = 0;
    }
    // The loop ends because DetachTransaction takes the object out of the list. The try block
    // surrounds the whole loop, so one failure leaves the remaining entries to the Forget pass
    // further down.
    try {
        while (!blobs.empty())
            blobs.back()->DetachTransaction();
    } catch (...) {
    }
    try {
        while (!arrays.empty())
            arrays.back()->DetachTransaction();
    } catch (...) {
    }
    try {
        while (!statements.empty())
            statements.back()->DetachTransaction();
    } catch (...) {
    }
    // Each round erases the database together with its parameter buffer, so after a full run both
    // lists are empty.
    try {
        while (!databases.empty())
            DetachDatabaseImpl(databases.back());
    } catch (...) {
    }
    // Nothing may keep pointing at this object, whatever failed above.
    for (BlobImpl* blob : blobs)
        blob->ForgetTransaction();
    for (ArrayImpl* array : arrays)
        array->ForgetTransaction();
    for (StatementImpl* statement : statements)
        statement->ForgetTransaction();
    for (DatabaseImpl* database : databases)
        database->DetachTransaction(this);
    // Only buffers whose database was not detached above are still listed; the others were deleted
    // together with their database entry.
    for (TPB* tpb : tpbs)
        delete tpb;
}

DBC::ITransaction* TransactionImpl::AddRef()
{
    ++refcount;
    return this;
}

// Deletes the object when the last reference goes. An object that was never counted is deleted
// too, since its count goes from 0 to -1.
void TransactionImpl::Release()
{
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

void TransactionImpl::AttachDatabase(DBC::Database db, DBC::AccessMode am, DBC::IsolationLevel il,
                                     DBC::LockResolution lr, DBC::TransactionFlags tf)
{
    if (db.Pointer() == nullptr)
        throw LogicExceptionImpl("Transaction::AttachDatabase", "Can't attach an unbound Database.");
    // The cast gives null for an IDatabase that is not a DatabaseImpl, and AttachDatabaseImpl
    // rejects null with its own message.
    AttachDatabaseImpl(dynamic_cast<DatabaseImpl*>(db.Pointer()), am, il, lr, tf);
}

void TransactionImpl::AttachDatabaseImpl(DatabaseImpl* database, DBC::AccessMode am, DBC::IsolationLevel il,
                                         DBC::LockResolution lr, DBC::TransactionFlags tf)
{
    // Parameter buffers are read when Start runs, so a database added later would not take part in
    // the running transaction.
    if (handle != 0)
        throw LogicExceptionImpl("Transaction::AttachDatabase",
                                 "Can't attach a Database if Transaction started.");
    if (database == nullptr)
        throw LogicExceptionImpl("Transaction::AttachDatabase", "Can't attach a null Database.");

    // Held by a unique_ptr while it is filled, so an exception from AddItem does not leak the
    // buffer.
    auto tpb = std::make_unique<TPB>();
    // The items follow the order access, isolation, lock resolution, options. With the interface's
    // default arguments the added items are isc_tpb_write, isc_tpb_concurrency and isc_tpb_wait.
    tpb->AddItem(am == DBC::AccessReadOnly ? isc_tpb_read : isc_tpb_write);
    switch (il) {
    // Read committed takes two items. The second one says whether a reader may use the latest
    // committed version of a record while a newer uncommitted one exists, or must treat that as a
    // conflict.
    case DBC::IsolationReadCommittedVersion:
        tpb->AddItem(isc_tpb_read_committed);
        tpb->AddItem(isc_tpb_rec_version);
        break;
    case DBC::IsolationReadCommittedNoVersion:
        tpb->AddItem(isc_tpb_read_committed);
        tpb->AddItem(isc_tpb_no_rec_version);
        break;
    case DBC::IsolationTableStability:
        tpb->AddItem(isc_tpb_consistency);
        break;
    // Takes IsolationSnapshot and also any value outside the enum, so an unknown level becomes a
    // snapshot and not an error.
    default:
        tpb->AddItem(isc_tpb_concurrency);
        break;
    }
    tpb->AddItem(lr == DBC::LockNoWait ? isc_tpb_nowait : isc_tpb_wait);
    // The flags are independent bits. For example FlagIgnoreLimbo | FlagNoAutoUndo is 1 | 4 = 5,
    // which adds the first and the third option and leaves out autocommit.
    if (tf & DBC::FlagIgnoreLimbo)
        tpb->AddItem(isc_tpb_ignore_limbo);
    if (tf & DBC::FlagAutoCommit)
        tpb->AddItem(isc_tpb_autocommit);
    if (tf & DBC::FlagNoAutoUndo)
        tpb->AddItem(isc_tpb_no_auto_undo);

    // The lists databases and tpbs are parallel: entry i of one belongs to entry i of the other.
    // Any change must touch both at the same index, since Start and AddReservation rely on it.
    databases.push_back(database);
    tpbs.push_back(tpb.release());
    database->AttachTransaction(this);
}

void TransactionImpl::DetachDatabase(DBC::Database db)
{
    if (db.Pointer() == nullptr)
        throw LogicExceptionImpl("Transaction::DetachDatabase", "Can't detach an unbound Database.");
    DetachDatabaseImpl(dynamic_cast<DatabaseImpl*>(db.Pointer()));
}

void TransactionImpl::DetachDatabaseImpl(DatabaseImpl* database)
{
    // A running transaction still uses its databases, so it has to be committed or rolled back
    // before one can be removed.
    if (handle != 0)
        throw LogicExceptionImpl("Transaction::DetachDatabase",
                                 "Can't detach a Database if Transaction started.");
    if (database == nullptr)
        throw LogicExceptionImpl("Transaction::DetachDatabase", "Can't detach a null Database.");
    for (size_t i = 0; i < databases.size(); ++i)
        if (databases[i] == database) {
            databases.erase(databases.begin() + static_cast<std::ptrdiff_t>(i));
            // The buffer is owned through a raw pointer, so it must be deleted before its slot is
            // erased. The index i is still right because tpbs has not been shortened yet.
            delete tpbs[i];
            tpbs.erase(tpbs.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    database->DetachTransaction(this);
}

// Appends a table lock request to the buffer of one attached database. Every check comes before
// the first AddItem, so a rejected call leaves the buffer as it was.
void TransactionImpl::AddReservation(DBC::Database db, const std::string& table, DBC::TTR kind)
{
    const char* context = "Transaction::AddReservation";
    if (handle != 0)
        throw LogicExceptionImpl(context, "Can't add table reservation if Transaction started.");
    if (db.Pointer() == nullptr)
        throw LogicExceptionImpl(context, "Can't add table reservation on an unbound Database.");
    DatabaseImpl* database = dynamic_cast<DatabaseImpl*>(db.Pointer());
    // Finds the position by pointer identity; the same index then selects the buffer in tpbs.
    // Reaching the end means that the database is not attached.
    size_t i = 0;
    while (i < databases.size() && databases[i] != database)
        ++i;
    if (i == databases.size())
        throw LogicExceptionImpl(
            context, "The database connection you specified is not attached to this transaction.");
    if (kind < DBC::ReserveSharedWrite || kind > DBC::ReserveProtectedRead)
        throw LogicExceptionImpl(context, "Illegal TTR value detected.");
    // A name in a transaction parameter buffer is preceded by a length of one byte, which cannot
    // express more than 255.
    if (table.size() > 255)
        throw LogicExceptionImpl(context, "Text too long for parameter buffer");
    // The four kinds split into two yes-or-no choices. ReserveProtectedWrite, for example, gives
    // write true and shared false, so the buffer gets isc_tpb_lock_write, the name and
    // isc_tpb_protected.
    bool write = kind == DBC::ReserveSharedWrite || kind == DBC::ReserveProtectedWrite;
    bool shared = kind == DBC::ReserveSharedWrite || kind == DBC::ReserveSharedRead;
    tpbs[i]->AddItem(write ? isc_tpb_lock_write : isc_tpb_lock_read);
    // The name has to stand between the lock item and the sharing item, the order in which the
    // engine parses a reservation.
    tpbs[i]->AddName(table);
    tpbs[i]->AddItem(shared ? isc_tpb_shared : isc_tpb_protected);
}

void TransactionImpl::Start()
{
    // Starting twice is harmless: the second call returns and keeps the running transaction.
    if (handle != 0)
        return;
    if (databases.empty())
        throw LogicExceptionImpl("Transaction::Start", "No Database is attached.");

    // The transaction existence block as isc_start_multiple reads it.
    struct ExistenceBlock {
        // The client library reads these blocks as raw memory, so the order and types of the three
        // fields must stay as they are.
        isc_db_handle* database;
        int length;
        const char* tpb;
    };
    std::vector<ExistenceBlock> blocks;
    for (size_t i = 0; i < databases.size(); ++i) {
        // Checked for each database before the library call, so one unconnected database stops the
        // start before any of them is involved.
        if (databases[i]->handle == 0)
            throw LogicExceptionImpl("Transaction::Start",
                                     "All attached Database should have been connected.");
        // The block stores pointers into the database object and the buffer, not copies. Both must
        // stay unchanged until isc_start_multiple returns.
        blocks.push_back(ExistenceBlock {&databases[i]->handle, tpbs[i]->Size(), tpbs[i]->Buffer()});
    }
    StatusVector status;
    // One call starts a single transaction across all the blocks, and one handle then stands for
    // it in every attached database.
    gds.Call()->isc_start_multiple(status, &handle, static_cast<short>(blocks.size()), blocks.data());
    if (status.HasErrors()) {
        // Keeps Started() false after a failure, so databases can still be attached or detached
        // and Start can be tried again.
        handle = 0;
        throw SQLExceptionImpl(status, "Transaction::Start", nullptr);
    }
}

void TransactionImpl::Commit()
{
    // Committing without a transaction is an error, while Rollback treats the same state as
    // nothing to do.
    if (handle == 0)
        throw LogicExceptionImpl("Transaction::Commit", "Transaction is not started.");
    StatusVector status;
    gds.Call()->isc_commit_transaction(status, &handle);
    // The throw comes before the handle is cleared here, so after a failed commit the caller can
    // still attempt a rollback.
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Transaction::Commit", nullptr);
    handle = 0;
}

void TransactionImpl::Rollback()
{
    // The silent return lets cleanup code call Rollback without asking first whether a transaction
    // is running.
    if (handle == 0)
        return;
    StatusVector status;
    gds.Call()->isc_rollback_transaction(status, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Transaction::Rollback", nullptr);
    handle = 0;
}

void TransactionImpl::CommitRetain()
{
    if (handle == 0)
        throw LogicExceptionImpl("Transaction::CommitRetain", "Transaction is not started.");
    StatusVector status;
    // The handle is not cleared afterwards: the work is made permanent and the transaction goes on
    // under the same handle, without another Start.
    gds.Call()->isc_commit_retaining(status, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Transaction::CommitRetain", nullptr);
}

void TransactionImpl::RollbackRetain()
{
    if (handle == 0)
        throw LogicExceptionImpl("Transaction::RollbackRetain", "Transaction is not started.");
    StatusVector status;
    // Undoes the work but keeps the transaction usable, so the handle stays set here as well.
    gds.Call()->isc_rollback_retaining(status, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Transaction::RollbackRetain", nullptr);
}

// Generates an Attach and Detach pair for one kind of dependent object. The lists hold plain
// pointers and own nothing, and detaching an object that is not listed has no effect because the
// result of RemoveFirst is ignored.
#define DBC_TRANSACTION_REGISTRY(Kind, Type, list, attachMessage, detachMessage)                             \
    void TransactionImpl::Attach##Kind(Type* object)                                                         \
    {                                                                                                        \
        if (object == nullptr)                                                                               \
            throw LogicExceptionImpl("Transaction::Attach" #Kind, attachMessage);                            \
        list.push_back(object);                                                                              \
    }                                                                                                        \
    void TransactionImpl::Detach##Kind(Type* object)                                                         \
    {                                                                                                        \
        if (object == nullptr)                                                                               \
            throw LogicExceptionImpl("Transaction::Detach" #Kind, detachMessage);                            \
        RemoveFirst(list, object);                                                                           \
    }

// The three lists filled here are the ones that the destructor empties, so a new kind of object
// needs a macro line and its own stage there.
DBC_TRANSACTION_REGISTRY(Statement, StatementImpl, statements, "Can't attach a 0 Statement object.",
                         "Can't detach a 0 Statement object.")
DBC_TRANSACTION_REGISTRY(Blob, BlobImpl, blobs, "Can't attach a 0 BlobImpl object.",
                         "Can't detach a 0 BlobImpl object.")
DBC_TRANSACTION_REGISTRY(Array, ArrayImpl, arrays, "Can't attach a 0 ArrayImpl object.",
                         "Can't detach a 0 ArrayImpl object.")

} // namespace dbc_internals

DBC::Transaction DBC::TransactionFactory(DBC::Database db, DBC::AccessMode am, DBC::IsolationLevel il,
                                         DBC::LockResolution lr, DBC::TransactionFlags tf)
{
    // Forces the client library to load before the object is built, so a missing library is
    // reported here and not at the first Start.
    dbc_internals::gds.Call();
    // The new object has a count of 0 and the handle raises it to 1. An unbound db gives a null
    // pointer, which the constructor refuses.
    return DBC::Transaction(new dbc_internals::TransactionImpl(
        dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer()), am, il, lr, tf));
}

// TransactionImpl: one client-library transaction over one or more attached
// databases, with one transaction parameter buffer per database.
#pragma once

#include "ParameterBuffers.h"
#include "dbc.h"

#include <ibase.h>

#include <vector>

namespace dbc_internals {

class DatabaseImpl;
class StatementImpl;
class BlobImpl;
class ArrayImpl;

class TransactionImpl : public DBC::ITransaction {
public:
    TransactionImpl(DatabaseImpl* database, DBC::AccessMode am, DBC::IsolationLevel il,
                    DBC::LockResolution lr, DBC::TransactionFlags tf);
    ~TransactionImpl() override;

    void AttachDatabase(DBC::Database db, DBC::AccessMode am, DBC::IsolationLevel il, DBC::LockResolution lr,
                        DBC::TransactionFlags tf) override;
    void DetachDatabase(DBC::Database db) override;
    void AddReservation(DBC::Database db, const std::string& table, DBC::TTR kind) override;
    void Start() override;
    bool Started() override { return handle != 0; }
    void Commit() override;
    void Rollback() override;
    void CommitRetain() override;
    void RollbackRetain() override;
    DBC::ITransaction* AddRef() override;
    void Release() override;

    // The attach and detach steps behind AttachDatabase and DetachDatabase.
    void AttachDatabaseImpl(DatabaseImpl* database, DBC::AccessMode am, DBC::IsolationLevel il,
                            DBC::LockResolution lr, DBC::TransactionFlags tf);
    void DetachDatabaseImpl(DatabaseImpl* database);

    void AttachStatement(StatementImpl* statement);
    void DetachStatement(StatementImpl* statement);
    void AttachBlob(BlobImpl* blob);
    void DetachBlob(BlobImpl* blob);
    void AttachArray(ArrayImpl* array);
    void DetachArray(ArrayImpl* array);

    // The TPB sent for the i-th attached database (tests).
    const TPB& TpbAt(size_t i) const { return *tpbs.at(i); }
    size_t RegisteredObjects() const { return statements.size() + blobs.size() + arrays.size(); }

    isc_tr_handle handle = 0;

private:
    int refcount = 0;
    std::vector<DatabaseImpl*> databases;
    std::vector<StatementImpl*> statements;
    std::vector<BlobImpl*> blobs;
    std::vector<ArrayImpl*> arrays;
    std::vector<TPB*> tpbs;
};

// Removes the first entry equal to p; false when it is not listed.
template <class T> bool RemoveFirst(std::vector<T*>& list, T* p)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == p) {
            list.erase(it);
            return true;
        }
    return false;
}

} // namespace dbc_internals

// BlobImpl: one BLOB value, created and written or opened and read,
// segment by segment or whole.
#pragma once

#include "dbc.h"

#include <ibase.h>

namespace dbc_internals {

class DatabaseImpl;
class TransactionImpl;

class BlobImpl : public DBC::IBlob {
public:
    BlobImpl(DatabaseImpl* database, TransactionImpl* transaction);
    ~BlobImpl() override;

    void Create() override;
    void Open() override;
    void Close() override;
    void Cancel() override;
    int Read(void* buffer, int size) override;
    void Write(const void* buffer, int size) override;
    void GetInfo(int* size, int* largest, int* segments) override;
    void Save(const std::string& data) override;
    void Load(std::string& data) override;
    DBC::Database DatabasePtr() const override;
    DBC::Transaction TransactionPtr() const override;
    DBC::IBlob* AddRef() override;
    void Release() override;

    void SetId(const ISC_QUAD* id);
    void GetId(ISC_QUAD* id);
    void AttachDatabase(DatabaseImpl* database);
    void AttachTransaction(TransactionImpl* transaction);
    void DetachDatabase();
    void DetachTransaction();
    // Drop the back pointer without any call.
    void ForgetDatabase() { database = nullptr; }
    void ForgetTransaction() { transaction = nullptr; }

private:
    void ClearState();
    // The checks shared by Create, Open, Save and Load.
    void CheckClosedAndBound(const char* context);

    int refcount = 0;
    bool hasId = false;
    ISC_QUAD blobId {};
    isc_blob_handle handle = 0;
    bool forWriting = false;
    DatabaseImpl* database = nullptr;
    TransactionImpl* transaction = nullptr;
};

} // namespace dbc_internals

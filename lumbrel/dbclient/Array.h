// ArrayImpl: one ARRAY value of a column, described by a lookup and moved
// as a whole slice between the database and a caller's buffer of values.
#pragma once

#include "dbc.h"

#include <ibase.h>

#include <memory>

namespace dbc_internals {

// Declares an ARRAY value that is tied to one database and one transaction through plain pointers
// it does not own. The value's id, its descriptor and its element buffer are separate pieces of
// state, with a flag each for the id and the descriptor. DatabaseImpl lists such objects and cuts
// the tie from its side when it disconnects or is destroyed.
class DatabaseImpl;
class TransactionImpl;

class ArrayImpl : public DBC::IArray {
public:
    ArrayImpl(DatabaseImpl* database, TransactionImpl* transaction);
    ~ArrayImpl() override;

    void Lookup(const std::string& table, const std::string& column) override;
    void ReadTo(DBC::ADT type, void* data, int count) override;
    void WriteFrom(DBC::ADT type, const void* data, int count) override;
    DBC::ColumnKind ElementType() override;
    int ElementSize() override;
    int ElementScale() override;
    int Dimensions() override;
    void Bounds(int dimension, int* lower, int* upper) override;
    void SetBounds(int dimension, int lower, int upper) override;
    DBC::Database DatabasePtr() const override;
    DBC::Transaction TransactionPtr() const override;
    DBC::IArray* AddRef() override;
    void Release() override;

    void SetId(const ISC_QUAD* id);
    void GetId(ISC_QUAD* id);
    void ClearId();
    void AttachDatabase(DatabaseImpl* database);
    void AttachTransaction(TransactionImpl* transaction);
    // DatabaseImpl::DetachAll calls this until its array list is empty, so the call must take this
    // object out of that list or the loop would never end.
    void DetachDatabase();
    void DetachTransaction();
    // Drop the back pointer without any call.
    void ForgetDatabase() { database = nullptr; }
    void ForgetTransaction() { transaction = nullptr; }

private:
    void ClearState();
    void PrepareBuffer();
    void CheckDescribed(const char* context) const;
    void CheckBound(const char* context) const;

    // Starts at zero, so nobody holds the object until the first AddRef.
    int refcount = 0;
    bool hasId = false;
    ISC_QUAD arrayId {};
    bool described = false;
    ISC_ARRAY_DESC descriptor {};
    DatabaseImpl* database = nullptr;
    TransactionImpl* transaction = nullptr;
    std::unique_ptr<char[]> buffer;
    int bufferSize = 0;
    int elementCount = 0;
    int elementSize = 0;
};

} // namespace dbc_internals

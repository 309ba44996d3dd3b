// ArrayImpl: one ARRAY value of a column, read and written as slices.
// SHELL: only the registration and the id transfer with rows exist yet.
#pragma once

#include "dbc.h"

#include <ibase.h>

namespace dbc_internals {

class DatabaseImpl;
class TransactionImpl;

class ArrayImpl : public DBC::IArray {
public:
    void DetachDatabase();
    void DetachTransaction();
    void ForgetDatabase() { database = nullptr; }
    void ForgetTransaction() { transaction = nullptr; }

    void SetId(const ISC_QUAD* id);
    void GetId(ISC_QUAD* id);
    void ClearId();

protected:
    DatabaseImpl* database = nullptr;
    TransactionImpl* transaction = nullptr;
    ISC_QUAD arrayId{};
    bool idAssigned = false;
};

}  // namespace dbc_internals

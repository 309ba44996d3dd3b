// ArrayImpl: one ARRAY value of a column, read and written as slices.
// SHELL: only the registration with a database and a transaction exists yet.
#pragma once

#include "dbc.h"

namespace dbc_internals {

class DatabaseImpl;
class TransactionImpl;

class ArrayImpl : public DBC::IArray {
public:
    void DetachDatabase();
    void DetachTransaction();
    void ForgetDatabase() { database = nullptr; }
    void ForgetTransaction() { transaction = nullptr; }

protected:
    DatabaseImpl* database = nullptr;
    TransactionImpl* transaction = nullptr;
};

}  // namespace dbc_internals

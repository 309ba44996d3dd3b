// StatementImpl: a dynamic SQL statement with its parameter and result rows.
// SHELL: only the registration with a database and a transaction exists yet.
#pragma once

#include "dbc.h"

namespace dbc_internals {

class DatabaseImpl;
class TransactionImpl;

class StatementImpl : public DBC::IStatement {
public:
    void DetachDatabase();
    void DetachTransaction();
    // Drops the back pointer without any call (used when a database goes away).
    void ForgetDatabase() { database = nullptr; }
    void ForgetTransaction() { transaction = nullptr; }

protected:
    DatabaseImpl* database = nullptr;
    TransactionImpl* transaction = nullptr;
};

}  // namespace dbc_internals

// SHELL: the detach steps of statements, arrays and event sets, until their
// classes are complete.
#include "Array.h"
#include "Database.h"
#include "Events.h"
#include "Statement.h"
#include "Transaction.h"

namespace dbc_internals {

void StatementImpl::DetachDatabase()
{
    if (database != nullptr)
        database->DetachStatement(this);
    database = nullptr;
}

void StatementImpl::DetachTransaction()
{
    if (transaction != nullptr)
        transaction->DetachStatement(this);
    transaction = nullptr;
}

void ArrayImpl::DetachDatabase()
{
    if (database != nullptr)
        database->DetachArray(this);
    database = nullptr;
}

void ArrayImpl::DetachTransaction()
{
    if (transaction != nullptr)
        transaction->DetachArray(this);
    transaction = nullptr;
}

void EventsImpl::DetachDatabase()
{
    if (database != nullptr)
        database->DetachEventsImpl(this);
    database = nullptr;
}

}  // namespace dbc_internals

// SHELL: the detach steps of arrays and event sets and the array id, until
// their classes are complete.
#include "Array.h"
#include "Database.h"
#include "Events.h"
#include "Transaction.h"

namespace dbc_internals {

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

#include "Exceptions.h"

namespace dbc_internals {

void ArrayImpl::SetId(const ISC_QUAD* id)
{
    if (id == nullptr)
        throw LogicExceptionImpl("ArrayImpl::SetId", "Null Id reference detected.");
    arrayId = *id;
    idAssigned = true;
}

void ArrayImpl::GetId(ISC_QUAD* id)
{
    if (id == nullptr)
        throw LogicExceptionImpl("ArrayImpl::GetId", "Null Id reference detected.");
    *id = arrayId;
}

void ArrayImpl::ClearId()
{
    arrayId = ISC_QUAD{};
    idAssigned = false;
}

}  // namespace dbc_internals

// SHELL: the detach step of event sets, until their class is complete.
#include "Database.h"
#include "Events.h"
#include "Transaction.h"

namespace dbc_internals {

void EventsImpl::DetachDatabase()
{
    if (database != nullptr)
        database->DetachEventsImpl(this);
    database = nullptr;
}

}  // namespace dbc_internals


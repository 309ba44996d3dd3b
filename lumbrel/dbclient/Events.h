// EventsImpl: a set of database events with their handlers.
// SHELL: only the registration with a database exists yet.
#pragma once

#include "dbc.h"

namespace dbc_internals {

class DatabaseImpl;

class EventsImpl : public DBC::IEvents {
public:
    void DetachDatabase();
    void ForgetDatabase() { database = nullptr; }

protected:
    DatabaseImpl* database = nullptr;
};

}  // namespace dbc_internals

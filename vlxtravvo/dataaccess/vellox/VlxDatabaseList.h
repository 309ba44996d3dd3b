// The process-wide list of database components: every TVlxDatabase adds
// itself when it is made and removes itself when it goes. The list does not
// own them. Each count and item read takes the list's (re-entrant) lock;
// a walk that must see one state of the list holds TVlxDatabaseListLock
// across it. Also the unit's password event, asked when a database
// component has no OnPassword of its own.
//
// Calls the storage's synchronized object list; the list is made on first
// use and freed when the program ends.
#pragma once

#include "VlxDatabase.h"

#include <cstdint>
#include <string>

namespace VlxDatabaseList {

int32_t Count();
// nullptr outside 0..Count() - 1.
TVlxDatabase* Item(int32_t index);
void Add(TVlxDatabase* database);
void Remove(TVlxDatabase* database);

} // namespace VlxDatabaseList

// Holds the list's lock while it lives.
class TVlxDatabaseListLock {
public:
    TVlxDatabaseListLock();
    ~TVlxDatabaseListLock();
    TVlxDatabaseListLock(const TVlxDatabaseListLock&) = delete;
    TVlxDatabaseListLock& operator=(const TVlxDatabaseListLock&) = delete;
};

// The position in the list of the first database component other than skip
// whose DatabaseName equals the name without regard to case; -1 when none.
int32_t FindDatabase(const std::string& name, const TVlxDatabase* skip = nullptr);

// The unit's password event (empty unless a program sets it).
TVlxPasswordEvent& DefaultPasswordEvent();

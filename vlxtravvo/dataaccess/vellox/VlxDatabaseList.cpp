/*
 * Keeps plain pointers to the database components in one static list, which the functions here
 * reach through List(). Item and FindDatabase hold TVlxDatabaseListLock over several list calls,
 * which works because the lock is re-entrant. An index is good only while the caller holds that
 * lock.
 */
#include "VlxDatabaseList.h"

#include "SysText.h"
#include "kxUtils.h"

namespace {

TkxSynchronizedObjectList& List()
{
    // Made by the first component and kept until the program ends, after
    // every component made later is gone.
    static TkxSynchronizedObjectList list;
    // Runs once, before the first caller gets the list, so removing an entry never frees a
    // component.
    static const bool notOwning = [] {
        list.SetOwnsObjects(false);
        return true;
    }();
    (void)notOwning;
    return list;
}

} // namespace

namespace VlxDatabaseList {

int32_t Count()
{
    return List().GetCount();
}

TVlxDatabase* Item(int32_t index)
{
    // Covers both the range test and the read.
    TVlxDatabaseListLock lock;
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TVlxDatabase*>(List().GetItem(index));
}

void Add(TVlxDatabase* database)
{
    List().Add(database);
}

void Remove(TVlxDatabase* database)
{
    List().Extract(database);
}

} // namespace VlxDatabaseList

TVlxDatabaseListLock::TVlxDatabaseListLock()
{
    List().Acquire();
}

TVlxDatabaseListLock::~TVlxDatabaseListLock()
{
    List().Release();
}

int32_t FindDatabase(const std::string& name, const TVlxDatabase* skip)
{
    TVlxDatabaseListLock lock;
    for (int32_t i = 0; i < VlxDatabaseList::Count(); ++i) {
        TVlxDatabase* database = VlxDatabaseList::Item(i);
        if (database != skip && SameText(database->DatabaseName(), name))
            return i;
    }
    return -1;
}

TVlxPasswordEvent& DefaultPasswordEvent()
{
    static TVlxPasswordEvent event;
    return event;
}

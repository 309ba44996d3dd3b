// What a relation tells the objects that use it (the record accessors and the
// forwarding relations): records deleted, modified or added, the table
// emptied, an index about to be dropped or dropped. Listeners register with
// TVlxRelation::AddListener for as long as they use the relation and remove
// themselves before they go; the relation holds them without owning them.
#pragma once

#include <cstdint>
#include <string>

class IRelationListener {
public:
    virtual ~IRelationListener() = default;

    // A name of the listener.
    virtual std::string GetName() = 0;
    // movedRecordNo: the record moved into the deleted one's place, or 0.
    virtual void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) = 0;
    virtual void RecordModified(int32_t recordNo) = 0;
    virtual void RecordsAdded() = 0;
    virtual void TableEmptied() = 0;
    // A listener that still uses the index clears allowed.
    virtual void CanDropIndex(int32_t slot, bool& allowed) = 0;
    virtual void IndexDropped(int32_t slot) = 0;
    virtual bool IsRecordInUse(int32_t recordNo) = 0;
};

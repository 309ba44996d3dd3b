// What a relation-level table asks of the session that opened it: relations
// by name and number, and opening a further table (the parent table of a
// foreign key). The local session implements it; the table keeps a pointer
// to it from its creation, so the table layer never includes the session
// layer above it.
#pragma once

#include "VlxRelationSets.h"

#include <cstdint>
#include <string>

class TVlxRelation;

class IVlxTableSession {
public:
    virtual ~IVlxTableSession() = default;

    // The number of the open relation that the name (a file name with or
    // without directory and extension) stands for; 0 when none.
    virtual int32_t FindRelation(const std::string& name) = 0;
    // nullptr for a number that holds no relation.
    virtual TVlxRelation* GetRelation(int32_t relationNo) = 0;
    // Opens a table of the session: its relation number or a negated engine
    // error number, recorded in the session.
    virtual int32_t OpenTable(const std::u16string& name, const std::u16string& password, bool internal,
                              bool tolerant, bool withRelationTables, int16_t mode)
        = 0;
    // Read locks of every relation of a set, ended again in reverse order
    // when one fails: 0 or the failure; and their ends.
    virtual int32_t BeginReadRelations(const TVlxRelationSet& set) = 0;
    virtual int32_t EndReadRelations(const TVlxRelationSet& set) = 0;
    // Whether a table of the session other than `table` is in use: a lock
    // of it has not ended.
    virtual bool OtherTablesInUse(const TVlxRelation* table) = 0;
    // The session's tables other than `table` that nothing uses give up the
    // locks they keep in their lock files (the lazy release's, at once).
    virtual void ReleaseIdleTableLocks(const TVlxRelation* table) = 0;
    // Told by a table each time it has settled the links of its foreign
    // keys to their parent relations (on open), whether or not it has any.
    virtual void ForeignKeysSettled() = 0;
};

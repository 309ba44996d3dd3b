// The ids of imported locations and items: negative, counting down from the
// first id the import command chose (below every id in use).
#pragma once

class NewIds {
public:
    explicit NewIds(int first) : m_next(first) {}

    // The next id; the one after it is one lower.  Raises JXError when the
    // ids are used up (the lowest integer is never handed out, so the next
    // id always stays a valid integer).
    int Take();
    // The id the next Take would give.
    int Next() const { return m_next; }

private:
    int m_next;
};

// The first id of an import: one less than the lowest id in use, but never
// above -1.  Raises JXError when no id is left below the lowest.
int FirstImportId(int lowestIdInUse);

// TVlxCursor: the object behind a local cursor handle, a view of one open
// relation of a local session. This is its frame: who it is (slot, name),
// what it looks at (session, relation number), the two operations that
// begin and end its life in a slot, and the column information of its
// relation. The record accessor with its view,
// order, filter, marks, editing, buffers and blobs joins it with the full
// record accessor.
//
// Owned by the cursor table (VlxCursorTable.h); uses the local session and
// its relations.
#pragma once

#include "SysObject.h"
#include "VlxFieldSpec.h"

#include <cstdint>
#include <string>

class TVlxLocalSession;
class TVlxRelation;

class TVlxCursor : public TObject {
public:
    TVlxCursor(int16_t handle, std::string name, int16_t relationNo, TVlxLocalSession* session);
    ~TVlxCursor() override;
    TVlxCursor(const TVlxCursor&) = delete;
    TVlxCursor& operator=(const TVlxCursor&) = delete;

    // Slot 0: prepares the view; 0 or a negative interface code. May raise.
    virtual int16_t Open();
    // Slot 1: ends pending work; the cursor is freed afterwards.
    virtual int16_t Close();

    // ---- column information of the relation; -10 for a column outside
    // 1..count, -17 once the relation is gone.
    int16_t GetColumnCount() const;
    int16_t GetColumnType(int32_t column) const;
    // Leaves the record untouched for a column outside 1..count.
    int16_t GetColumnSpec(int32_t column, TVlxFieldSpec& spec) const;
    // The 1-based ordinal of a value text of an Enum column, 0 when none.
    int16_t GetEnumOrdinal(int32_t column, const std::string& text) const;
    int32_t GetRecordSize() const;
    int16_t GetTableLevel() const;
    // 1 when the relation was opened with any of the write rights (bits 0 to
    // 2 of its open mode), else 0.
    int16_t CanModify() const;

    int16_t GetHandle() const { return handle_; }
    const std::string& GetName() const { return name_; }
    int16_t GetRelationNo() const { return relationNo_; }
    // The global relation handle of the cursor's relation.
    int32_t GetRelationHandle() const;
    TVlxLocalSession* GetSession() const { return session_; }
    int32_t GetSessionNo() const;
    // nullptr once the relation is no longer registered.
    TVlxRelation* GetRelation() const;

private:
    int16_t handle_;
    std::string name_;
    int16_t relationNo_;
    TVlxLocalSession* session_;
};

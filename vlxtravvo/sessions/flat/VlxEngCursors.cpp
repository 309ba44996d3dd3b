// The cursor family of the flat interface, as far as it stands on the
// cursor's relation: opening and closing cursors in the cursor table, and
// the column information of their relation. Each function classifies its
// handle; the `kRemote` branch forwards to the remote session.
#include "VlxEng.h"

#include "VlxCursor.h"
#include "VlxCursorTable.h"
#include "VlxEngHandles.h"
#include "VlxEngText.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxRelationList.h"
#include "VlxRemoteSession.h"

#include <exception>

namespace {

using namespace VlxEng;

// Meant for handles already classified as `kLocal`: the callers use the result without a null
// test.
TVlxCursor* Cursor(int32_t cursor)
{
    return VlxCursorTable::GetCursor(cursor);
}

} // namespace

namespace VlxEng {

// Gives the new cursor's handle, or a negative code: -17 for a bad relation handle, -102 when
// creating a local cursor throws.
int16_t OpenCursor(int32_t relation, const char* cursorName)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->OpenCursor(relation, Text8(cursorName));
    default:
        return VlxEngResult::InvalidRelation;
    }
    // Only local handles get this far. `CheckRelationHandle` found a local session under the same
    // number, so the pointer is not null, and the handlers below rely on that.
    TVlxLocalSession* session = RelationLocalSession(relation);
    // The cursor is built on the relation number within the session, not on the relation handle
    // the caller passed.
    const auto relationNo = static_cast<int16_t>(TRelationList::RelationNoOf(relation));
    const std::string name = Text8(cursorName);
    try {
        // The cursor table supplies the handle and the lambda builds the cursor with it, so a
        // cursor knows its own handle from construction on.
        return static_cast<int16_t>(VlxCursorTable::OpenCursor(
            [&](int16_t handle) { return std::make_unique<TVlxCursor>(handle, name, relationNo, session); }));
    } catch (const Exception& error) {
        // Exceptions are turned into codes here and do not reach the caller of the flat interface.
        // The message is kept in the session's services under number 123, and the function goes on
        // to return -102.
        session->GetServices()->SetError(123, error.Message());
    } catch (const std::exception& error) {
        session->GetServices()->SetError(123, std::string(error.what()));
    }
    // Reached only after one of the handlers has stored its message.
    return VlxEngResult::EngineException;
}

int16_t CloseCursor(int32_t cursor)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return static_cast<int16_t>(VlxCursorTable::CloseCursor(cursor));
    case kRemote:
        return CursorRemoteSession(cursor)->CloseCursor(cursor);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

// The local answer is a relation handle, not a bare relation number: relation 3 of session 2 is (2
// - 1) * 256 + 3 = 259.
int16_t GetCursorRelation(int32_t cursor)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return static_cast<int16_t>(Cursor(cursor)->GetRelationHandle());
    case kRemote:
        return CursorRemoteSession(cursor)->GetCursorRelation(cursor);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

int16_t GetTableLevel(int32_t cursor)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return Cursor(cursor)->GetTableLevel();
    case kRemote:
        return CursorRemoteSession(cursor)->GetTableLevel(cursor);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

int16_t CanModify(int32_t cursor)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return Cursor(cursor)->CanModify();
    case kRemote:
        return CursorRemoteSession(cursor)->CanModify(cursor);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

int16_t GetColumnCount(int32_t cursor)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return Cursor(cursor)->GetColumnCount();
    case kRemote:
        return CursorRemoteSession(cursor)->GetColumnCount(cursor);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

// The column number goes on unchecked; what a number outside the relation gives is decided by the
// cursor or the server.
int16_t GetColumnType(int32_t cursor, int32_t column)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return Cursor(cursor)->GetColumnType(column);
    case kRemote:
        return CursorRemoteSession(cursor)->GetColumnType(cursor, column);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

int16_t GetColumnSpec(int32_t cursor, int32_t column, TVlxFieldSpec* spec)
{
    // The kind is kept in a variable because the test of `spec` stands between classifying and
    // dispatching. An invalid cursor therefore gives -101 even when `spec` is null as well.
    const THandleKind kind = CheckCursorHandle(cursor);
    if (kind == kInvalid)
        return VlxEngResult::InvalidCursor;
    // Both branches below dereference `spec`, so null is answered with -5 before either of them
    // runs.
    if (spec == nullptr)
        return VlxEngResult::RecordInvalid;
    if (kind == kRemote)
        return CursorRemoteSession(cursor)->GetColumnSpec(cursor, column, *spec);
    return Cursor(cursor)->GetColumnSpec(column, *spec);
}

// Column numbers start at 1, so 0 means that there is no such column, and only an invalid handle
// is reported as an error here.
int16_t GetColumnNo(int32_t cursor, const char* columnName)
{
    std::string name = Text8(columnName);
    // The name is cut before the dispatch, so both branches search for the same text. A name of 45
    // characters is looked up by its first 40.
    if (name.size() > 40)
        name.resize(40);
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        break;
    case kRemote:
        return CursorRemoteSession(cursor)->GetColumnNo(cursor, name);
    default:
        return VlxEngResult::InvalidCursor;
    }
    TVlxRelation* relation = Cursor(cursor)->GetRelation();
    // A name with a dot, such as "a.b", is no column of the cursor's own relation and gives 0.
    // This test belongs to the local branch; the remote session receives the name with its dot.
    if (relation == nullptr || name.find('.') != std::string::npos)
        return 0;
    // A name of digits reads as a number: one the relation does not have is
    // no column.
    const int32_t column = relation->ColumnNo(name);
    // With five columns, the name "7" reads as column 7, fails the upper bound and gives 0.
    return column >= 1 && column <= relation->GetColumnCount() ? static_cast<int16_t>(column) : 0;
}

// The value text is converted inside the branches, so nothing is converted for an invalid handle.
int16_t GetEnumOrdinal(int32_t cursor, int32_t column, const char* valueText)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        return Cursor(cursor)->GetEnumOrdinal(column, Text8(valueText));
    case kRemote:
        return CursorRemoteSession(cursor)->GetEnumOrdinal(cursor, column, Text8(valueText));
    default:
        return VlxEngResult::InvalidCursor;
    }
}

int16_t GetRecordSize(int32_t cursor)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        // The size is narrowed to the 16-bit result that the flat interface gives for both kinds
        // of cursor.
        return static_cast<int16_t>(Cursor(cursor)->GetRecordSize());
    case kRemote:
        return CursorRemoteSession(cursor)->GetRecordSize(cursor);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

} // namespace VlxEng

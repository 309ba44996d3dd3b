// The link entry points of the flat interface: how an open table hangs
// below its master in the session's link model (GetMasterLink,
// GetLinkFieldsTo), and on cursors master-detail views, linked records,
// the tables behind Link and Relation columns and the entries of relation
// tables.  Each function classifies its handle; the `kRemote` branch
// forwards to the remote session.
#include "VlxEng.h"

#include "VlxAccessor.h"
#include "VlxAdlModel.h"
#include "VlxColumnDefs.h"
#include "VlxCursor.h"
#include "VlxCursorTable.h"
#include "VlxEngHandles.h"
#include "VlxEngText.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxRelationList.h"
#include "VlxRemoteSession.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace VlxEng;

// For handles already classified as local; the callers dereference the result at once.
TVlxCursor* Cursor(int32_t cursor)
{
    return VlxCursorTable::GetCursor(cursor);
}

bool SameFileName(const std::string& a, const std::string& b)
{
    // Comparing the sizes first keeps `std::equal` from reading past the end of `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // `std::tolower` is defined only for values of an unsigned char, so a character
               // above 127 must not arrive as a negative `char`.
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

std::string BaseName(const std::string& name)
{
    // Both kinds of slash count as separators, so "data/sub\x.rel" gives "x.rel". A name without
    // one is returned whole.
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The first Relation column of the relation whose relation table file name
// (with ".rel") is the file name, any case; 0 when none.
int32_t FindRelationColumn(TVlxLocalSession& session, int32_t relationNo, const std::string& fileName)
{
    TVlxRelation* relation = session.GetRelation(relationNo);
    if (relation == nullptr)
        return 0;
    // Columns count from 1, which leaves 0 free to mean that none was found.
    for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
        if (relation->GetColumnType(column) != ftRelation)
            continue;
        const std::string own = relation->RelationTableFileName(relation->GetColumnName(column));
        // Directories are dropped on both sides, so the same file matches even when one name
        // carries a path and the other does not. The first matching column wins.
        if (SameFileName(BaseName(own), BaseName(fileName)))
            return column;
    }
    return 0;
}

// The relation number the relation table's first ("O-") column names.
int32_t OwnerOfRelationTable(TVlxRelation& pairs)
{
    // The cast gives nullptr when the first column's definition is of another class, and the
    // answer is then 0 for no owner.
    const auto* owner = dynamic_cast<const TVlxAdlColumnDef*>(pairs.GetColumnDef(1));
    return owner != nullptr ? owner->FirstRelationNo : 0;
}

// Gives 0 when there is no master, a negative code on failure, else the handle of a relation. The
// two buffers are written only at the very end, so each earlier return leaves them untouched.
int16_t LocalMasterLink(TVlxLocalSession& session, int32_t relationNo, char* masterSide, char* detailSide,
                        int32_t masterMaximum, int32_t detailMaximum)
{
    TVlxAdlModel& model = session.GetLinkModel();
    int32_t master = model.GetMaster(relationNo);
    if (master == 0)
        return 0;
    std::string masterText;
    std::string detailText;
    auto* pairs = dynamic_cast<TVlxTable*>(session.GetRelation(master));
    // A relation table that is itself the root counts as an ordinary master and takes the other
    // branch, since nothing above it could be named.
    if (pairs != nullptr && pairs->IsRelationTable() && master != model.GetRoot()) {
        // The table of an n:m Relation column stands between the two: the
        // side that owns the column names it.
        const std::string fileName = pairs->GetTableFileName();
        // The relation itself owns the Relation column, so the column's name goes to the detail
        // side and the master side stays empty.
        if (OwnerOfRelationTable(*pairs) == relationNo) {
            const int32_t column = FindRelationColumn(session, relationNo, fileName);
            detailText = column > 0 ? session.GetRelation(relationNo)->GetColumnName(column) : std::string();
        } else {
            // Here the column belongs to the relation above the relation table. The search
            // therefore steps one master further up and looks for the column there; its name goes
            // to the master side and the detail side stays empty.
            master = model.GetMaster(master);
            const int32_t column = FindRelationColumn(session, master, fileName);
            TVlxRelation* owner = session.GetRelation(master);
            masterText = column > 0 && owner != nullptr ? owner->GetColumnName(column) : std::string();
        }
        if (master == 0)
            return 0;
    } else {
        // For a direct link the model supplies both texts. A negative result from either side is
        // passed on as it is.
        const int32_t detail = model.GetDetailSideText(relationNo, master, detailText);
        if (detail < 0)
            return static_cast<int16_t>(detail);
        const int32_t masterResult = model.GetMasterSideText(relationNo, master, masterText);
        if (masterResult < 0)
            return static_cast<int16_t>(masterResult);
    }
    // Both lengths are tested before anything is copied, so a link text is never cut and never
    // delivered for one side alone. A text of 12 characters with a maximum of 10 gives -103. The
    // maxima do not count the terminating zero.
    if (static_cast<int32_t>(masterText.size()) > masterMaximum
        || static_cast<int32_t>(detailText.size()) > detailMaximum)
        return VlxEngResult::TextTooLong;
    CopyToBuffer(masterSide, masterText, masterMaximum);
    CopyToBuffer(detailSide, detailText, detailMaximum);
    return static_cast<int16_t>(session.GetRelationHandle(master));
}

// A read error and a null value both give 0. `UpdateRelationEntry` searches only for target ids
// above 0, so such a field never matches there.
int32_t IdOf(TVlxAccessor& accessor, int32_t column)
{
    TVlxVariant value;
    if (accessor.GetVariant(column, value) < 0 || VlxVariant::IsNull(value))
        return 0;
    return static_cast<int32_t>(VlxVariant::AsFloat(value));
}

} // namespace

namespace VlxEng {

// ---------------------------------------------------------------- open tables

int16_t GetMasterLink(int32_t relation, char* masterSide, char* detailSide, int32_t masterMaximum,
                      int32_t detailMaximum)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        return LocalMasterLink(*RelationLocalSession(relation), TRelationList::RelationNoOf(relation),
                               masterSide, detailSide, masterMaximum, detailMaximum);
    case kRemote:
        return RelationRemoteSession(relation)->GetMasterLink(relation, masterSide, detailSide, masterMaximum,
                                                              detailMaximum);
    default:
        return VlxEngResult::InvalidRelation;
    }
}

int16_t GetLinkFieldsTo(int32_t relation, int32_t otherRelationNo, char* masterSide, char* detailSide,
                        int32_t masterMaximum, int32_t detailMaximum)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->GetLinkFieldsTo(relation, otherRelationNo, masterSide,
                                                                detailSide, masterMaximum, detailMaximum);
    default:
        // Tells the two causes apart: -105 when the handle names no session, -17 when the session
        // is in the list but the relation is not valid.
        return CheckSessionHandle(RelationSession(relation)) == kInvalid ? VlxEngResult::InvalidSession
                                                                         : VlxEngResult::InvalidRelation;
    }
    TVlxLocalSession* session = RelationLocalSession(relation);
    TVlxAdlModel& model = session->GetLinkModel();
    // The root belongs to the session's shared link model. It is remembered here because the query
    // below works by changing it for a moment.
    const int32_t root = model.GetRoot();
    // Despite its name the parameter is converted as a handle; the model works with bare relation
    // numbers.
    const int32_t other = TVlxLocalSession::RelationNoOfHandle(otherRelationNo);
    // Makes the other relation the root, so that masters are found as seen from there.
    model.SetRoot(other);
    const int16_t result = LocalMasterLink(*session, TRelationList::RelationNoOf(relation), masterSide,
                                           detailSide, masterMaximum, detailMaximum);
    // This has to be read while the other root is still set, because the master depends on the
    // root.
    const int32_t master = model.GetMaster(TRelationList::RelationNoOf(relation));
    // The old root is put back before either return below, so later link queries of the session
    // see the model as before.
    model.SetRoot(root);
    if (result <= 0)
        return result;
    // 2 means that the other relation is the direct master, 1 that something stands between them.
    // With a relation table in the middle, `GetMaster` names that table, so the answer is 1.
    return master == other ? 2 : 1;
}

// ---------------------------------------------------------------- cursors

int16_t NewLinkedRecord(int32_t cursor, int32_t masterCursor)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        break;
    case kRemote:
        return CursorRemoteSession(cursor)->NewLinkedRecord(cursor, masterCursor);
    default:
        return VlxEngResult::InvalidCursor;
    }
    // Both cursors must be local, so a local cursor with a remote master gives -101. In the remote
    // branch the master handle is passed on unchecked.
    if (!IsLocalCursor(masterCursor))
        return VlxEngResult::InvalidCursor;
    // The narrowing loses nothing, since a local cursor handle is below 256.
    return Cursor(cursor)->NewLinkedRecord(static_cast<int16_t>(masterCursor));
}

int16_t SetMasterLink(int32_t cursor, int32_t masterCursor, int32_t masterRecordNo, const char* linkSpec,
                      const char* keyFields)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        break;
    case kRemote:
        return CursorRemoteSession(cursor)->SetMasterLink(cursor, masterCursor, masterRecordNo,
                                                          Text8(linkSpec), Text8(keyFields));
    default:
        return VlxEngResult::InvalidCursor;
    }
    // As with `NewLinkedRecord`, a local cursor can only be linked below another local cursor.
    if (!IsLocalCursor(masterCursor))
        return VlxEngResult::InvalidCursor;
    return Cursor(cursor)->SetMasterLink(static_cast<int16_t>(masterCursor), masterRecordNo, Text8(linkSpec),
                                         Text8(keyFields));
}

int32_t ResolveLink(int32_t cursor, int32_t column, const char16_t* text, int16_t* match)
{
    // Starts at 0, so the caller gets a defined match value even if the operation does not set
    // one.
    int16_t found = 0;
    int32_t result = 0;
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        result = Cursor(cursor)->ResolveLink(column, Text16(text), found);
        break;
    case kRemote:
        result = CursorRemoteSession(cursor)->ResolveLink(cursor, column, Text16(text), found);
        break;
    default:
        return VlxEngResult::InvalidCursor;
    }
    // The match is stored whenever the handle was valid, also with a negative result. For an
    // invalid cursor the caller's word keeps its value.
    if (match != nullptr)
        *match = found;
    return result;
}

int16_t GetLinkedRecordText(int32_t cursor, int32_t column, int32_t recordId, char16_t* buffer,
                            int32_t maximum)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        break;
    case kRemote:
        return CursorRemoteSession(cursor)->GetLinkedRecordText(cursor, column, recordId, buffer, maximum);
    default:
        return VlxEngResult::InvalidCursor;
    }
    std::u16string text;
    const int16_t result = Cursor(cursor)->GetLinkedRecordText(column, recordId, text);
    // Copied only on success.
    if (result == 0 && buffer != nullptr && maximum >= 0) {
        // The maximum counts UTF-16 units without the terminating zero: a maximum of 10 needs room
        // for 11 units, and a longer text is cut.
        const size_t n = std::min(text.size(), static_cast<size_t>(maximum));
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        buffer[n] = 0;
    }
    return result;
}

// Opens a new cursor on the relation table behind a Relation column and binds it to one record of
// the owner. On success the new handle belongs to the caller, who ends it with `CloseCursor`.
int16_t OpenRelationCursor(int32_t cursor, const void* record, int32_t bufferSize, const char* columnName)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        break;
    case kRemote:
        return CursorRemoteSession(cursor)->OpenRelationCursor(cursor, record, bufferSize, Text8(columnName));
    default:
        return VlxEngResult::InvalidCursor;
    }
    TVlxCursor* owner = Cursor(cursor);
    TVlxRelation* relation = owner->GetRelation();
    if (relation == nullptr)
        return VlxEngResult::InvalidCursor;
    // The entries are tied to the owner's record id, so a relation without an id column has
    // nothing to bind by.
    if (!relation->HasRecordIdColumn())
        return -22;
    const int32_t column = relation->FindColumnByName(Text8(columnName));
    const auto* definition
        = column > 0 ? dynamic_cast<const TVlxAdlColumnDef*>(relation->GetColumnDef(column)) : nullptr;
    // An unknown name and a column of another type both end here with -10. The type is tested as
    // well as the class, since the class alone does not make it a Relation column.
    if (definition == nullptr || definition->GetType() != ftRelation)
        return VlxEngResult::UnknownColumn;
    int32_t id = 0;
    // The id comes from the caller's record only if the buffer holds a full record. With a record
    // size of 64, a buffer of 60 bytes is ignored and the id is taken from the cursor's own
    // accessor.
    if (record != nullptr && bufferSize >= relation->GetRecordSize())
        relation->GetRecordId(static_cast<const uint8_t*>(record), id);
    else
        owner->GetAccessor()->GetRecordId(id);
    TVlxLocalSession* session = owner->GetSession();
    // The relation table must be present in the session. If it is not, error 154 is stored with
    // the column name and its negative is returned.
    if (definition->FirstRelationNo <= 0 || session->GetRelation(definition->FirstRelationNo) == nullptr) {
        session->GetServices()->SetError(154, relation->GetColumnName(column));
        return -154;
    }
    // Goes through the flat `OpenCursor`, so its handle check and its exception handling apply
    // here too, and its negative codes are passed on.
    const int16_t handle
        = OpenCursor(session->GetRelationHandle(definition->FirstRelationNo), "RelTable_Access");
    if (handle < 0)
        return handle;
    const int16_t bound = Cursor(handle)->BindToRelationOwner(static_cast<int16_t>(cursor), id);
    if (bound < 0) {
        // The caller gets only the error code and never learns this handle, so an unbound cursor
        // has to be closed here or it would keep its slot.
        CloseCursor(handle);
        return bound;
    }
    return handle;
}

// The two target ids choose the action. Old 0 and new 7 adds an entry, old 7 and new 9 changes it,
// old 7 and new 0 deletes it.
int16_t UpdateRelationEntry(int32_t cursor, int32_t sourceId, int32_t oldTargetId, int32_t newTargetId)
{
    switch (CheckCursorHandle(cursor)) {
    case kLocal:
        break;
    case kRemote:
        return CursorRemoteSession(cursor)->UpdateRelationEntry(cursor, sourceId, oldTargetId, newTargetId);
    default:
        return VlxEngResult::InvalidCursor;
    }
    // Nothing would change, so the table is not touched. The handle has been checked by then, so
    // an invalid cursor still gives -101.
    if (oldTargetId == newTargetId)
        return VlxEngResult::Ok;
    TVlxCursor* entries = Cursor(cursor);
    TVlxRelation* pairs = entries->GetRelation();
    // Column 1 holds the source id and column 2 the target id, so a relation with fewer than two
    // columns cannot be a table of entries.
    if (pairs == nullptr || pairs->GetColumnCount() < 2)
        return VlxEngResult::InvalidCursor;
    TVlxAccessor& accessor = *entries->GetAccessor();
    if (oldTargetId <= 0) {
        int32_t result = accessor.NewRecord();
        TVlxVariant value;
        VlxVariant::SetInteger(value, false, sourceId);
        // From here each step runs only if the one before succeeded, so `result` keeps the first
        // failure.
        if (result >= 0)
            result = accessor.SetVariant(1, value);
        VlxVariant::SetInteger(value, false, newTargetId);
        if (result >= 0)
            result = accessor.SetVariant(2, value);
        if (result >= 0)
            result = accessor.Post();
        // Drops the new record if a value or the post failed; otherwise the accessor would be left
        // with a half-filled record.
        if (result < 0)
            accessor.Cancel();
        // Limits the code before narrowing. Without it, -40000 would wrap to 25536 and read as
        // success.
        return static_cast<int16_t>(std::max(result, -32768));
    }
    // The entry is searched among the source's entries.
    TVlxAccessor search(pairs, "RelTable_Search");
    // The search uses an accessor of its own, so the caller's cursor keeps its position while the
    // entries are read. If the range over the source id cannot be set, the answer is -16.
    if (VlxCursorLinks::RangeOverOwner(search, *pairs, sourceId) < 0)
        return VlxEngResult::NoIndex;
    int32_t recordNo = 0;
    // A negative step ends the loop, be it the end of the range or an error. The source id is
    // compared again, so a match does not rest on the range alone.
    for (int32_t step = search.First(); step >= 0; step = search.Next())
        if (IdOf(search, 1) == sourceId && IdOf(search, 2) == oldTargetId) {
            recordNo = search.GetRecordNo();
            break;
        }
    // `recordNo` is still 0 when no entry matched, which gives -11.
    if (recordNo <= 0)
        return VlxEngResult::NoRecord;
    int32_t result = 0;
    if (newTargetId > 0) {
        TVlxVariant value;
        VlxVariant::SetInteger(value, false, newTargetId);
        // The search accessor already stands on the entry, so it is edited there and the cursor
        // does not move. Only the target id is rewritten; the source id stays.
        result = search.Edit();
        if (result >= 0)
            result = search.SetVariant(2, value);
        if (result >= 0)
            result = search.Post();
        if (result < 0)
            search.Cancel();
    } else {
        // Deleting goes through the cursor's own accessor, which first has to be moved to the
        // entry found. If that move fails, nothing is deleted, since the accessor might stand on
        // another record.
        result = accessor.SetRecordNo(recordNo);
        if (result >= 0)
            result = accessor.Delete();
    }
    return static_cast<int16_t>(std::max(result, -32768));
}

} // namespace VlxEng

// The cursor family of the flat interface, as far as it shapes a cursor's
// view: orders (index, physical, marked records), filters, searches, the
// marked-record list and the full-text restriction. Each function classifies
// its cursor handle: a local cursor's operation answers, the `kRemote`
// branch forwards to the remote session, an invalid handle gives -101.
#include "VlxEng.h"

#include "VlxEngDispatch.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "SysUnicode.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using namespace VlxEng;

std::string Narrow(const char* text)
{
    return std::string(text != nullptr ? text : "");
}

std::u16string Wide(const char16_t* text)
{
    return std::u16string(text != nullptr ? text : u"");
}

TVlxCursor::TSearchProgress CursorProgress(const TVlxSearchProgress& progress)
{
    if (!progress)
        return {};
    return [&progress](int32_t done, int32_t total) { return progress(done, total) == 1; };
}

// Full-text modes of the search record's flag.
constexpr int32_t kReplaceHits = 1;
constexpr int32_t kKeepOnlyHits = 6;
// Index table names of a search record are read as 8-bit text of at most
// this many characters.
constexpr size_t kIndexTableNameLength = 44;

// The full-text index a local cursor searches: from level 4 on a name that
// is no full-text index of the table selects the first one, as an empty
// name does; below level 4 the name is a Relation column's and stays.
std::string FulltextIndexName(TVlxCursor& cursor, const std::string& name)
{
    TVlxRelation* relation = cursor.GetRelation();
    if (relation == nullptr || relation->GetLevel() < 4 || relation->FindFulltextIndex(name) > 0)
        return name;
    return std::string();
}

} // namespace

namespace VlxEng {

int16_t SetIndex(int32_t cursor, const char* indexName)
{
    const std::string name = Narrow(indexName);
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.SetIndex(name); },
        [&](TVlxRemoteSession& r) { return r.SetIndex(cursor, name); });
}

int16_t SetAccessPath(int32_t cursor, const char* accessPath, int32_t keepMarks)
{
    const std::string name = Narrow(accessPath);
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.SetAccessPath(name, keepMarks != 0); },
        [&](TVlxRemoteSession& r) { return r.SetAccessPath(cursor, name, keepMarks != 0); });
}

int32_t FindKey(int32_t cursor, const char* indexName, const void* record, int32_t size, uint8_t* partial)
{
    const std::string name = Narrow(indexName);
    uint8_t flag = partial != nullptr ? *partial : 0;
    const int32_t result = OnCursor<int32_t>(
        cursor,
        [&](TVlxCursor& c) {
            bool exact = flag != 0;
            const int32_t found = c.FindKey(name, static_cast<const uint8_t*>(record), size, exact);
            flag = exact ? 1 : 0;
            return found;
        },
        [&](TVlxRemoteSession& r) { return r.FindKey(cursor, name, record, std::max(size, 0), flag); });
    if (partial != nullptr)
        *partial = flag;
    return result;
}

int16_t SetFilter(int32_t cursor, const char16_t* condition, int32_t flags)
{
    const std::u16string text = Wide(condition);
    return OnCursor<int16_t>(
        cursor,
        [&](TVlxCursor& c) {
            // Whatever made the condition fail stays in the session.
            return c.SetFilter(text, flags) < 0 ? VlxEngResult::InvalidCondition : VlxEngResult::Ok;
        },
        [&](TVlxRemoteSession& r) { return r.SetFilter(cursor, text, flags); });
}

int16_t ActivateFilter(int32_t cursor, int32_t flag)
{
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.ActivateFilter(flag != 0); },
        [&](TVlxRemoteSession& r) { return r.ActivateFilter(cursor, flag); });
}

int32_t SearchRecords(int32_t cursor, const char16_t* condition, int32_t flags,
                      const TVlxSearchProgress& progress)
{
    const std::u16string text = Wide(condition);
    return OnCursor<int32_t>(
        cursor, [&](TVlxCursor& c) { return c.SearchRecords(text, CursorProgress(progress), flags); },
        [&](TVlxRemoteSession& r) { return r.SearchRecords(cursor, text, flags); });
}

int32_t SeekMarkedRecord(int32_t cursor, int32_t direction, int32_t fromEnd)
{
    return OnCursor<int32_t>(
        cursor, [&](TVlxCursor& c) { return c.SeekMarkedRecord(direction, fromEnd != 0); },
        [&](TVlxRemoteSession& r) { return r.SeekMarkedRecord(cursor, direction, fromEnd != 0); });
}

int16_t SortMarkedRecords(int32_t cursor, const char* indexName)
{
    const std::string name = Narrow(indexName);
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.SortMarkedRecords(name); },
        [&](TVlxRemoteSession& r) { return r.SortMarkedRecords(cursor, name); });
}

int16_t SetFulltextFilter(int32_t cursor, const char* indexName, const char16_t* text, int32_t mode)
{
    const std::string name = Narrow(indexName);
    const std::u16string searchText = Wide(text);
    return OnCursor<int16_t>(
        cursor,
        [&](TVlxCursor& c) {
            // A count of records found beyond the result's range reads as its
            // highest value.
            return std::min<int32_t>(c.SetFulltextFilter(FulltextIndexName(c, name), searchText, mode),
                                     INT16_MAX);
        },
        [&](TVlxRemoteSession& r) { return r.SetFulltextFilter(cursor, name, searchText, mode); });
}

int32_t FulltextSearch(int32_t cursor, const TVlxFulltextSearchRecord* record, int32_t flag,
                       const TVlxSearchProgress& progress)
{
    (void)progress;
    if (record == nullptr)
        return CheckCursorHandle(cursor) == kInvalid ? VlxEngResult::InvalidCursor
                                                     : VlxEngResult::RecordInvalid;
    return OnCursor<int32_t>(
        cursor,
        [&](TVlxCursor& c) -> int32_t {
            std::string indexTable = WideToAnsi(VlxEngRecords::Text(record->IndexTable));
            if (indexTable.size() > kIndexTableNameLength)
                indexTable.resize(kIndexTableNameLength);
            if (c.GetSession()->FindRelation(indexTable) <= 0)
                return VlxEngResult::InvalidRelation;
            return c.SetFulltextFilter(FulltextIndexName(c, indexTable),
                                       VlxEngRecords::Text(record->SearchText),
                                       flag != 0 ? kKeepOnlyHits : kReplaceHits);
        },
        [&](TVlxRemoteSession& r) { return r.FulltextSearch(cursor, record, flag != 0); });
}

} // namespace VlxEng

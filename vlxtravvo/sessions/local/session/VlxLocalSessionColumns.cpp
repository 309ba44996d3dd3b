// Column matching of a local session, which the engine language and the SQL
// layer use to pair columns of two relations: value classes of the column
// types, compatible pairs by name, a column found in a set of relations, and
// the check of a column number against a relation handle.
//
// Calls the relation base's columns and the process-wide relation list.
#include "VlxLocalSession.h"

#include "VlxRelation.h"
#include "VlxRelationList.h"

namespace {

// Value classes of the column types.
constexpr int32_t vcNone = 0;
constexpr int32_t vcInteger = 1;
constexpr int32_t vcReal = 2;
constexpr int32_t vcString = 3;
constexpr int32_t vcTime = 4;
constexpr int32_t vcDate = 5;
constexpr int32_t vcDateTime = 6;
constexpr int32_t vcBlob = 11;

// Folds the many column types into a few classes, so that AreColumnsCompatible can compare kinds
// of values instead of every pair of types. A type without a case here gets vcNone.
int32_t ValueClass(int32_t type)
{
    switch (type) {
    case ftInt16:
    case ftByte:
    case ftBoolean:
    case ftEnum:
    case ftRecordId:
    case ftLink:
    case 14:
    case ftLongInt:
    case ftInt64:
        return vcInteger;
    case ftFloat:
        return vcReal;
    case ftChar:
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo:
    case ftGuid:
        return vcString;
    case ftTime:
        return vcTime;
    case ftDate:
        return vcDate;
    case ftDateTime:
        return vcDateTime;
    case ftBlob:
        return vcBlob;
    default:
        return vcNone;
    }
}

bool IsOneOf(int32_t value, std::initializer_list<int32_t> values)
{
    for (const int32_t v : values)
        if (v == value)
            return true;
    return false;
}

} // namespace

// Classifies both columns, then tries one rule after another; the first that holds accepts the
// pair, and a pair that no rule covers is refused.
bool TVlxLocalSession::AreColumnsCompatible(TVlxRelation& a, int32_t x, int32_t y, TVlxRelation& b)
{
    const int32_t cx = ValueClass(a.GetColumnType(x));
    const int32_t typeY = b.GetColumnType(y);
    const int32_t cy = ValueClass(typeY);
    // This also accepts two columns that are both vcNone.
    if (cx == cy)
        return true;
    if (cx == vcString && (typeY == ftLink || typeY == ftRelation || typeY == ftMemo))
        return true;
    const std::initializer_list<int32_t> simple = {vcInteger, vcReal, vcTime, vcDate, vcDateTime};
    // Text fits numbers, times and dates in either direction. Blobs are not in the list, so a blob
    // column does not pair with a string column.
    if ((cx == vcString && IsOneOf(cy, simple)) || (cy == vcString && IsOneOf(cx, simple)))
        return true;
    if ((cx == vcInteger && cy == vcReal) || (cx == vcReal && cy == vcInteger))
        return true;
    // A date-time fits a time or a date on either side, but a plain time and a plain date do not
    // fit each other.
    return (cx == vcDateTime && IsOneOf(cy, {vcTime, vcDate}))
        || (cy == vcDateTime && IsOneOf(cx, {vcTime, vcDate}));
}

void TVlxLocalSession::FindLinkColumns(TVlxRelation& a, TVlxRelation& b, bool includeRecordId,
                                       std::vector<uint16_t>& values)
{
    // The highest index written is 1000 plus the pair count, which cannot exceed the columns of b:
    // with 3 columns the array has 1004 elements, the last being values[1003].
    values.assign(static_cast<size_t>(1001 + std::max(b.GetColumnCount(), 0)), 0);
    for (int32_t y = 1; y <= b.GetColumnCount(); ++y) {
        if (!includeRecordId && b.GetColumnType(y) == ftRecordId)
            continue;
        const int32_t x = a.FindColumnByName(b.GetColumnName(y));
        if (x == 0 || !AreColumnsCompatible(a, x, y, b))
            continue;
        // Counting before storing keeps values[0] for the count. A second pair of x = 4 and y = 2
        // sets values[0] to 2, values[2] to 4 and values[1002] to 2.
        const uint16_t n = ++values[0];
        values[n] = static_cast<uint16_t>(x);
        values[static_cast<size_t>(n) + 1000] = static_cast<uint16_t>(y);
    }
}

// The output arguments are working variables too and may be changed on failure, so they mean
// something only after true.
bool TVlxLocalSession::FindColumnInSet(const std::string& name, const TVlxRelationSet& set, int32_t& column,
                                       int32_t& relationNo)
{
    // The first dot splits the name: "a.b.c" asks for column "b.c" of table "a".
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        relationNo = FindRelation(name.substr(0, dot));
        TVlxRelation* relation = relationNo > 0 ? GetRelation(relationNo) : nullptr;
        if (relation == nullptr || !VlxServices::RelSetContains(set, relationNo))
            return false;
        column = relation->ColumnNo(name.substr(dot + 1));
        return column > 0;
    }
    // The output argument is the loop counter, so a match leaves the relation's number in it;
    // without a match it ends at 255.
    for (relationNo = 1; relationNo <= kMaxRelationNo; ++relationNo) {
        TVlxRelation* relation = GetRelation(relationNo);
        if (relation == nullptr || !VlxServices::RelSetContains(set, relationNo))
            continue;
        column = relation->ColumnNo(name);
        if (column > 0)
            return true;
    }
    return false;
}

namespace VlxLocSess {

bool IsValidColumnNo(int32_t handle, int32_t column)
{
    TRelationList& list = VlxRelationList::GetRelationList();
    // Zero needs its own test because it would pass the unsigned comparison below.
    if (!list.IsValidHandle(handle) || column == 0)
        return false;
    TVlxRelation* relation = list.GetRelation(handle);
    // As unsigned, a negative column such as -1 becomes 4294967295 and fails the upper bound.
    return relation != nullptr
        && static_cast<uint32_t>(column) <= static_cast<uint32_t>(relation->GetColumnCount());
}

} // namespace VlxLocSess

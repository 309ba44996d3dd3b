// The relation base's Link and Relation columns: the text of a linked
// record, a Link value given by the linked record's indication (a new
// linked record when there is none), and the items of a Relation column
// stored as partner records with pair records in the relation table.
//
// The tables are found in this relation's session by the numbers the local
// session gave the column: a Link column's linked table; a Relation column's
// relation table (its pairs) and partner table (its items).
#include "VlxRelation.h"

#include "SysUnicode.h"
#include "VlxRelationList.h"
#include "VlxRelationServices.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The relation table's pairs are 8 bytes: the owning record's id, then the
// item's id.
constexpr int32_t kPairIndexSlot = 3;
constexpr size_t kItemLength = 60;

std::u16string Trimmed(const std::u16string& text)
{
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return std::u16string();
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

TVlxRelation* SessionRelation(TVlxRelation& relation, int32_t relationNo)
{
    if (relationNo <= 0)
        return nullptr;
    TVlxRelation* found = VlxRelationList::GetRelationList().GetRelation(
        VlxRelationServices::SessionNo(relation.GetServices()), relationNo);
    return found != nullptr && found->IsOpen() ? found : nullptr;
}

// A new record of a relation with the text as its indication: its id, or
// negative on failure.
int32_t InsertIndicatedRecord(TVlxRelation& relation, const std::u16string& text)
{
    const int32_t slot = relation.GetRecordIdIndexSlot();
    TVlxIndexFile* index = slot >= 0 ? relation.GetIndex(slot) : nullptr;
    if (index == nullptr) {
        relation.ReportError(64, relation.GetRelationName());
        return -64;
    }
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    int32_t result = relation.KeyFromText(slot, text, key.data(), u',', 0);
    std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), 0)) + 1, 0);
    if (result >= 0)
        result = relation.InitRecord(record.data());
    if (result < 0)
        return result;
    relation.KeyToRecord(slot, key.data(), record.data());
    int32_t id = 0;
    relation.GetRecordId(record.data(), id);
    if (id < 1) {
        result = relation.AssignAutoInc(record.data());
        if (result < 0)
            return result;
        relation.GetRecordId(record.data(), id);
    }
    TVlxBlobDataList none;
    result = relation.InsertRecord(record.data(), none);
    return result < 0 ? result : id;
}

} // namespace

int32_t TVlxRelation::GetLinkedRecordText(int32_t column, int32_t recordId, std::u16string& text)
{
    text.clear();
    const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(GetColumnDef(column));
    if (link == nullptr) {
        ReportError(162, GetColumnName(column));
        return -162;
    }
    const int32_t relationNo = link->GetType() == ftRelation ? link->SecondRelationNo : link->FirstRelationNo;
    TVlxRelation* linked = SessionRelation(*this, relationNo);
    if (linked == nullptr) {
        ReportError(88, link->GetReferencedTable());
        return -88;
    }
    if (!linked->HasRecordIdColumn())
        ReportError(64, linked->GetRelationName());
    return linked->GetRecordIndication(recordId, text);
}

int32_t TVlxRelation::ResolveLinkText(int32_t column, const std::u16string& text)
{
    const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(GetColumnDef(column));
    if (text.empty() || link == nullptr || link->FirstRelationNo <= 0)
        return 0;
    TVlxRelation* linked = SessionRelation(*this, link->FirstRelationNo);
    if (linked == nullptr) {
        ReportError(88, link->GetReferencedTable());
        return -88;
    }
    int32_t match = 0;
    const int32_t id = linked->FindRecordByIndication(text, match);
    if (id < 0 || match > 0)
        return id;
    // No indication at or after the text: the text becomes a new record.
    return InsertIndicatedRecord(*linked, text);
}

int32_t TVlxRelation::SetRelationText(const uint8_t* record, int32_t column, const std::u16string& text)
{
    const auto* relationColumn = dynamic_cast<const TVlxAdlColumnDef*>(GetColumnDef(column));
    if (relationColumn == nullptr || relationColumn->FirstRelationNo <= 0
        || relationColumn->SecondRelationNo <= 0)
        return 0;
    TVlxRelation* pairs = SessionRelation(*this, relationColumn->FirstRelationNo);
    TVlxRelation* items = SessionRelation(*this, relationColumn->SecondRelationNo);
    if (pairs == nullptr || items == nullptr) {
        ReportError(88, relationColumn->GetReferencedTable());
        return -88;
    }
    int32_t ownId = 0;
    GetRecordId(record, ownId);

    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(u'/', start), text.size());
        std::u16string item = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (item.size() > kItemLength)
            item.resize(kItemLength);
        if (item.empty())
            break;
        int32_t match = 0;
        int32_t itemId = items->FindRecordByIndication(item, match);
        if (itemId >= 0 && match != 2)
            itemId = InsertIndicatedRecord(*items, item);
        if (itemId < 0)
            return itemId;

        // The pair is looked up through the relation table's index on both
        // ids when it has one.
        bool paired = false;
        TVlxIndexFile* pairIndex
            = pairs->GetLastIndexSlot() >= kPairIndexSlot ? pairs->GetIndex(kPairIndexSlot) : nullptr;
        if (pairIndex != nullptr) {
            if (!pairs->EnsureIndexOpen(kPairIndexSlot))
                break;
            const uint8_t* description = pairIndex->KeyDescription().data();
            if ((VlxIndexFile::KeyFieldColumn(description, 1) & 0x7FFF) == 1
                && (VlxIndexFile::KeyFieldColumn(description, 2) & 0x7FFF) == 2
                && pairIndex->KeyBufferSize() >= 12) {
                std::vector<uint8_t> key(static_cast<size_t>(pairIndex->KeyBufferSize()), 0);
                kxLE::PutI32(key.data() + 4, ownId);
                kxLE::PutI32(key.data() + 8, itemId);
                std::vector<uint8_t> found = key;
                paired = pairIndex->FindNearest(found.data()) == 0
                    && std::memcmp(found.data() + 4, key.data() + 4, 8) == 0;
            }
        }
        if (!paired) {
            std::vector<uint8_t> pair(static_cast<size_t>(std::max(pairs->GetRecordSize(), 8)) + 1, 0);
            pairs->InitRecord(pair.data());
            kxLE::PutI32(pair.data(), ownId);
            kxLE::PutI32(pair.data() + 4, itemId);
            TVlxBlobDataList none;
            const int32_t result = pairs->InsertRecord(pair.data(), none);
            if (result < 0)
                return result;
        }
    }
    return 0;
}

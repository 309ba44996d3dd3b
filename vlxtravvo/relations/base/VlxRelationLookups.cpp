// The relation base's lookups through indexes: the entry of a record, a
// record by its id or by its indication, range tests, key fields read back
// from keys and their texts, the index that fits a key description (made as
// a temporary index when none does), and record lists kept in index order.
#include "VlxRelation.h"

#include "SysUnicode.h"
#include "VlxBookmarkList.h"
#include "VlxRelationServices.h"
#include "VlxRelationSets.h"
#include "VlxSorter.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"
#include "kxUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace VlxIndexFile;

constexpr uint16_t kDescendingBit = 0x8000;
constexpr uint16_t kVariableBit = 0x4000;
constexpr int32_t kTextFields = 10;

// Tells key entries that name a column from expressions and from entries with 0x4000 set but
// 0x8000 clear. So 0x8003 is column 3 in descending order, while 0x4003 is no column. Callers test
// this before they mask with 0x7FFF, because the mask alone would turn the second one into a
// column number.
bool IsColumnEntry(uint16_t entry)
{
    return entry != ExpressionColumn && !((entry & kDescendingBit) == 0 && (entry & kVariableBit) != 0);
}

// The text of an expression key is stored with its length in byte 10 and its characters from byte
// 11, so it has 255 characters at most. The bytes mean this only when IsExpressionKey holds for
// the description.
std::string ExpressionText(const uint8_t* description)
{
    return std::string(reinterpret_cast<const char*>(description + 11), description[10]);
}

} // namespace

// Answers the record number of the index entry whose key matches the record's, 0 when there is
// none, or a negative error. It works in the index's own key buffers 0 and 1, so whatever a caller
// kept there is lost.
int32_t TVlxRelation::FindKeyOfRecord(const uint8_t* record, int32_t slot)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot))
        return -28;
    const uint8_t* description = index->KeyDescription().data();
    uint8_t* searched = index->KeyBuffer(0);
    uint8_t* found = index->KeyBuffer(1);
    MakeKey(record, description, searched, 0);
    // FindNearest overwrites the key it is given with the entry it found. The searched key stays
    // in the other buffer for the comparison below.
    CopyKey(found, searched, index->KeyBufferSize());
    const int32_t result = index->FindNearest(found);
    if (result < 0)
        return result;
    if (result != 0 || !SameKey(searched, found, description))
        return 0;
    // The first four bytes of an entry hold its record number; the key fields start at byte 4.
    return kxLE::GetI32(found);
}

// Looks an id up in the record number index, whose entries hold the record number in bytes 0 to 3
// and the id in bytes 4 to 7. An unknown id, an id below 1 and an index that can't be used all
// give 0, so a caller can't tell them apart.
int32_t TVlxRelation::RecordNoOfId(int32_t id)
{
    const int32_t slot = GetRecordNoIndexSlot();
    TVlxIndexFile* index = slot >= 0 ? GetIndex(slot) : nullptr;
    if (id < 1 || index == nullptr || !EnsureIndexOpen(slot) || index->KeyBufferSize() < 8)
        return 0;
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    kxLE::PutI32(key.data() + 4, id);
    // The nearest entry may belong to another id. If id 7 is gone and the search stops at 8, the
    // comparison fails and the answer is 0 instead of the record of id 8.
    if (index->FindNearest(key.data()) != 0 || kxLE::GetI32(key.data() + 4) != id)
        return 0;
    return kxLE::GetI32(key.data());
}

// Reads the id from the last entry of the record number index, which works because that index is
// ordered by id. The answer is 0 when FindLast gives 1, and -1 when the index is missing, can't be
// opened or fails.
int32_t TVlxRelation::HighestRecordId()
{
    const int32_t slot = GetRecordNoIndexSlot();
    TVlxIndexFile* index = slot >= 0 ? GetIndex(slot) : nullptr;
    if (index == nullptr || !EnsureIndexOpen(slot) || index->KeyBufferSize() < 8)
        return -1;
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    const int32_t found = index->FindLast(key.data());
    if (found == 1)
        return 0;
    return found == 0 ? std::max(kxLE::GetI32(key.data() + 4), 0) : -1;
}

// Positions the record id index on the text, reads the record found there into the relation's own
// record buffer and answers its id. match tells how good the hit is: 2 when the key fields are the
// same, 1 when it is only the nearest entry, 0 when nothing was found or read. An id above 0 alone
// is therefore no proof of an exact match.
int32_t TVlxRelation::FindRecordByIndication(const std::u16string& text, int32_t& match)
{
    match = 0;
    const int32_t slot = GetRecordIdIndexSlot();
    TVlxIndexFile* index = slot >= 0 ? GetIndex(slot) : nullptr;
    if (index == nullptr) {
        ReportError(64, GetRelationName());
        return -64;
    }
    std::vector<uint8_t> searched(static_cast<size_t>(std::max(index->KeyBufferSize(), 4)), 0);
    if (KeyFromText(slot, text, searched.data(), u',', 0) < 0) {
        ReportError(19, GetRelationName());
        return -19;
    }
    // The search runs on a copy, since it replaces the key by the entry found and the original is
    // needed to set match.
    std::vector<uint8_t> found = searched;
    const int32_t result = index->FindNearest(found.data());
    if (result < 0)
        return result;
    if (result != 0)
        return 0;
    const uint8_t* description = index->KeyDescription().data();
    match = SameKeyFields(searched.data(), found.data(), description) ? 2 : 1;
    // KeyFromText may have used this same buffer to build the key. That key is already copied out,
    // so the record read may replace it.
    uint8_t* record = GetRecordBuffer() ? GetRecordBuffer() : AllocateRecordBuffer();
    const int16_t read = ReadRecord(kxLE::GetI32(found.data()), record);
    if (read < 0) {
        match = 0;
        return read;
    }
    int32_t id = 0;
    GetRecordId(record, id);
    return id;
}

// Tests a key against bounds that both belong to the range; a null bound leaves that side open.
// CompareKeys answers whether its first key sorts before its second, so a key equal to a bound is
// inside. When the index can't be opened the answer is false, the same as for a key in range.
bool TVlxRelation::KeyOutsideRange(int32_t slot, const uint8_t* lower, const uint8_t* key,
                                   const uint8_t* upper)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot))
        return false;
    const uint8_t* description = index->KeyDescription().data();
    bool differ = true;
    if (upper != nullptr && CompareKeys(upper, key, differ, description))
        return true;
    return lower != nullptr && CompareKeys(key, lower, differ, description);
}

// Answers the 1-based position of a column in the index key, and in offset where its bytes start.
// Positions begin at 4, behind the record number: with field lengths 2 and 21 the second field
// starts at 6. Only the first ten fields are searched, and expression keys have no columns to
// find.
int32_t TVlxRelation::KeyFieldOffset(int32_t column, int32_t slot, int32_t& offset)
{
    offset = -1;
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot))
        return -1;
    const uint8_t* description = index->KeyDescription().data();
    if (IsExpressionKey(description))
        return -1;
    const TVlxColumnDef* definition = GetColumnDef(column);
    int32_t position = 4;
    const int32_t count = std::min(KeyFieldCount(description), kTextFields);
    for (int32_t n = 1; n <= count; ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        const int32_t length = KeyFieldLength(description, n);
        if (IsColumnEntry(entry) && (entry & 0x7FFF) == column) {
            // A field shorter than its column holds only part of the value and can't be read with
            // the column's layout, so it counts as not found.
            if (definition == nullptr || length != definition->GetSize())
                return -1;
            offset = position;
            return n;
        }
        // Fields that are no columns take room in the key too, so their length is added as well.
        position += length;
    }
    return -1;
}

// Reads a column's value straight from a key, without reading the record. It works for kind 2
// only, and only when KeyFieldOffset finds the column at full size. That success also guarantees
// that the column definition used below is not null.
bool TVlxRelation::GetKeyFieldValue(const uint8_t* key, int32_t slot, TVlxVariant& value, int32_t column,
                                    int32_t kind)
{
    if (kind != 2)
        return false;
    int32_t offset = 0;
    if (KeyFieldOffset(column, slot, offset) < 0)
        return false;
    const TVlxColumnDef* definition = GetColumnDef(column);
    ReadFieldAsVariant(key, definition->GetType(), offset, value, GetLevel(), definition->HasNullIndicator(),
                       definition->GetSize());
    return true;
}

// Builds a readable text of the record's key fields, such as "Smith, 12". Expression keys are
// computed and their single result is formatted; for column keys the texts come from the record
// itself. The text stays empty when the index can't be opened.
void TVlxRelation::GetKeyText(const uint8_t* record, int32_t slot, std::u16string& text)
{
    text.clear();
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot))
        return;
    const uint8_t* description = index->KeyDescription().data();
    if (IsExpressionKey(description)) {
        std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
        MakeKey(record, description, key.data(), 0);
        TVlxVariant value;
        const uint8_t type = KeyFieldType(description, 1);
        // The result starts at byte 4 of the key, behind the record number, and is read without a
        // null indicator.
        ReadFieldAsVariant(key.data() + 4, type, 0, value, GetLevel(), false, KeyFieldLength(description, 1));
        if (value.Tag == vtString)
            text = value.Text;
        else if (value.Tag == vtInteger)
            text = AnsiToWide(std::to_string(value.Int));
        else if (value.Tag == vtFloat)
            text = AnsiToWide(kxUtils::FloatToStr15(std::round(value.Float * 10000) / 10000));
        return;
    }
    const int32_t count = std::min(KeyFieldCount(description), kTextFields);
    for (int32_t n = 1; n <= count; ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        if (!IsColumnEntry(entry))
            continue;
        const int32_t column = entry & 0x7FFF;
        std::u16string part;
        GetFieldAsWideText(record, column, part);
        while (!part.empty() && part.back() == u' ')
            part.pop_back();
        // An ftString field of the key has one byte that holds no text, so a length of 11 shows 10
        // characters. The other column types are shown uncut.
        if (GetColumnType(column) == ftString)
            part = part.substr(0, static_cast<size_t>(std::max(KeyFieldLength(description, n) - 1, 0)));
        if (n > 1)
            text += u", ";
        text += part;
    }
}

std::string TVlxRelation::GetIndexDefText(int32_t slot, bool plain, int32_t lengthsMode, bool byNumber)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot))
        return std::string();
    return FormatKeyFields(index->KeyDescription().data(), plain, lengthsMode, byNumber);
}

// Finds the first index whose leading fields are those of the definition, with the same columns
// and directions. Field lengths are not compared and further fields are allowed, so a definition
// with Name alone also fits an index on Name and City. Answers the slot, -1 when none fits, or the
// compiler's negative error.
int32_t TVlxRelation::FindIndexByDefinition(const std::string& definition)
{
    TVlxKeyDescription description {};
    const int32_t compiled
        = VlxRelationServices::CompileKeyFields(GetServices(), *this, definition, description);
    if (compiled < 0)
        return compiled;
    const int32_t count = KeyFieldCount(description.data());
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr || !EnsureIndexOpen(slot))
            continue;
        const uint8_t* own = index->KeyDescription().data();
        // A definition without fields would otherwise fit the first index that opens.
        bool same = count > 0;
        for (int32_t n = 1; n <= count && same; ++n)
            same = KeyFieldColumn(own, n) == KeyFieldColumn(description.data(), n);
        // The column entries of two expression keys can agree although the expressions differ, so
        // their texts are compared as well.
        if (same && IsExpressionKey(description.data()))
            same = IsExpressionKey(own)
                && VlxRelationServices::SameExpression(
                       GetServices(), *this, ExpressionText(description.data()), ExpressionText(own));
        if (same)
            return slot;
    }
    return -1;
}

// Finds an index by a compiled description. With exact, the fields and their lengths must all
// agree; without it, the index may have more fields and its last field may be longer than the one
// searched. The first slot that fits wins. With create, a temporary index is made when none does.
int32_t TVlxRelation::FindIndexForKeyDesc(const uint8_t* description, bool exact, bool create)
{
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr || !EnsureIndexOpen(slot))
            continue;
        const uint8_t* own = index->KeyDescription().data();
        // An expression key fits only another expression key with the same expression; it is not
        // compared field by field.
        if (IsExpressionKey(description) || IsExpressionKey(own)) {
            if (IsExpressionKey(description) && IsExpressionKey(own)
                && VlxRelationServices::SameExpression(GetServices(), *this, ExpressionText(description),
                                                       ExpressionText(own)))
                return slot;
            continue;
        }
        bool fits = true;
        for (int32_t n = 1; n <= DescriptionEntries; ++n) {
            const uint16_t searched = KeyFieldColumn(description, n);
            const uint16_t field = KeyFieldColumn(own, n);
            // An entry of 0 ends the searched description. For an exact match the index must end
            // here too.
            if (searched == 0) {
                fits = !exact || field == 0;
                break;
            }
            // The end is tested first so that the entry after the last one isn't read.
            const bool lastOfIndex = n == DescriptionEntries || KeyFieldColumn(own, n + 1) == 0;
            const int32_t length = KeyFieldLength(description, n);
            const int32_t ownLength = KeyFieldLength(own, n);
            // A longer own field is accepted only at the end of the index key. A searched length
            // of 11 fits a last field of 21, but with more fields behind it, entries equal in the
            // first 11 bytes would be ordered by the other 10 before those fields count.
            if (field != searched
                || !(length == ownLength || (!exact && lastOfIndex && length < ownLength))) {
                fits = false;
                break;
            }
        }
        if (fits)
            return slot;
    }
    // No temporary index is made for a read-only relation or one whose record count is negative;
    // the answer is then -1.
    if (create && !IsReadOnly() && GetRecordCount() >= 0)
        return CreateTempIndex(description, false);
    return -1;
}

int32_t TVlxRelation::FindIndexForKey(const TVlxHeaderKeyDescription& description, bool exact, bool create)
{
    TVlxKeyDescription full {};
    VlxServices::ExpandKeyFields10(description, full);
    return FindIndexForKeyDesc(full.data(), exact, create);
}

// Reorders a record list by a key definition: it reads each listed record, hands its key to the
// sorter and refills the list from the sorted keys. Entries below 1 are dropped. If a read gives
// anything but 0, the list keeps its old order and that result is returned.
int32_t TVlxRelation::SortBookmarks(const std::string& order, TVlxBookmarkList& list)
{
    TVlxKeyDescription description {};
    int32_t result = VlxRelationServices::CompileKeyFields(GetServices(), *this, order, description);
    if (result < 0)
        return result;
    TVlxSorter* sorter = VlxRelationServices::Sorter(GetServices());
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    const int32_t keySize = KeyEntrySize(description.data());
    // The records go into a buffer of their own, so the relation's record buffer keeps its
    // contents. The extra byte keeps the buffer from being empty when the record size is 0.
    std::vector<uint8_t> record(static_cast<size_t>(std::max(GetRecordSize(), 0)) + 1, 0);
    std::vector<uint8_t> key(static_cast<size_t>(keySize), 0);
    // The sorter belongs to the services and may be in use by a surrounding sort, so its state is
    // pushed here. Both ways out of the loop reach Clear, PopState and EndRead below.
    sorter->PushState();
    for (int32_t i = 0; i < list.GetTop() && result == 0; ++i) {
        const int32_t recordNo = list.Get(i);
        if (recordNo < 1)
            continue;
        result = ReadRecord(recordNo, record.data());
        if (result == 0) {
            MakeKey(record.data(), description.data(), key.data(), recordNo);
            sorter->Add(key.data(), static_cast<uint16_t>(keySize));
        }
    }
    if (result == 0) {
        const uint8_t* keys = description.data();
        sorter->Sort(
            [this, keys](void*, const void* a, const void* b, uint8_t&, void*) {
                bool differ = true;
                return CompareKeys(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), differ,
                                   keys);
            },
            nullptr);
        // The list is emptied only now, when all keys are in the sorter and a read can no longer
        // fail.
        list.Clear();
        while (sorter->GetNext(key.data()) != 0)
            list.Add(kxLE::GetI32(key.data()));
    }
    sorter->Clear();
    sorter->PopState();
    EndRead();
    return result;
}

// Inserts a record number into a list by binary search. The list must already be in the order of
// this index, or the place found means nothing. Only numbers are listed, so each step reads a
// record and makes its key: about ten reads for 1000 entries.
int32_t TVlxRelation::InsertRecordNoSorted(int32_t recordNo, TVlxBookmarkList& list, int32_t slot)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr || !EnsureIndexOpen(slot))
        return -28;
    const uint8_t* description = index->KeyDescription().data();
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    std::vector<uint8_t> record(static_cast<size_t>(std::max(GetRecordSize(), 0)) + 1, 0);
    std::vector<uint8_t> added(static_cast<size_t>(index->KeyBufferSize()), 0);
    std::vector<uint8_t> listed(added.size(), 0);
    int32_t result = ReadRecord(recordNo, record.data());
    if (result == 0)
        MakeKey(record.data(), description, added.data(), recordNo);
    int32_t low = 0;
    int32_t high = list.GetCount();
    while (result == 0 && low < high) {
        const int32_t middle = low + (high - low) / 2;
        const int32_t listedNo = list.Get(middle);
        result = ReadRecord(listedNo, record.data());
        if (result != 0)
            break;
        MakeKey(record.data(), description, listed.data(), listedNo);
        bool differ = true;
        // Leaves low at the first entry that doesn't sort before the new one. With keys B, D, F
        // and a new E, the middle is 1 (D is before E, low becomes 2), then 2 (F is not, high
        // becomes 2), and E is inserted at 2.
        if (CompareKeys(listed.data(), added.data(), differ, description))
            low = middle + 1;
        else
            high = middle;
    }
    // Read access is given back before the result is looked at, so a failed read releases it too.
    EndRead();
    if (result < 0)
        return result;
    list.Insert(low, recordNo);
    return 0;
}

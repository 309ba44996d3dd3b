// The relation family of the flat interface: an open table named by its
// relation handle. Closing it, its descriptor and file names, its check
// constraints, foreign keys, indexes and full-text indexes, and the Relation
// columns that lead to another relation. Each function classifies its
// relation handle; the `kRemote` branch forwards to the remote session.
#include "VlxEng.h"

#include "VlxCalculation.h"
#include "VlxColumnDefs.h"
#include "VlxDataFile.h"
#include "VlxFulltextIndexList.h"
#include "VlxEngHandles.h"
#include "VlxIndexFile.h"
#include "VlxKeyDefs.h"
#include "VlxLocalSession.h"
#include "VlxRelationList.h"
#include "VlxRemoteSession.h"
#include "VlxTable.h"
#include "WinPaths.h"

#include <algorithm>

namespace {

using namespace VlxEng;

// The cast gives nullptr for a local relation that is not a table, so every caller has to test the
// result before using it. Such a relation still counts as kLocal in CheckRelationHandle, which is
// why the kind alone is not enough for the functions that need table files.
TVlxTable* LocalTable(int32_t relation)
{
    return dynamic_cast<TVlxTable*>(LocalRelation(relation));
}

// A table file's name as callers use it: the operating system's form for a
// directory database, the stored form inside a single-file database.
std::string CallerFileName(TVlxLocalSession* session, const std::string& fileName)
{
    std::string name = fileName;
    // A null session is treated like a directory database. There "data\orders" becomes
    // "data/orders"; with a single-file database the stored backslashes stay as they are.
    if (session == nullptr || !session->IsSingleFileDatabase())
        std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace

namespace VlxEng {

// The handle is first turned into the relation number that the local session works with, while a
// remote session receives the handle unchanged. Every negative number from the local close becomes
// the one code CannotDeleteTable; 0 and above count as success.
int16_t CloseRelation(int32_t relation)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal: {
        const int32_t closed = RelationLocalSession(relation)->CloseRelation(
            TRelationList::RelationNoOf(relation), true, true);
        return closed < 0 ? VlxEngResult::CannotDeleteTable : VlxEngResult::Ok;
    }
    case kRemote:
        return RelationRemoteSession(relation)->CloseRelation(relation);
    default:
        return VlxEngResult::InvalidRelation;
    }
}

// The relation is judged before the descriptor, so a bad handle with a null descriptor gives
// InvalidRelation. A remote call is forwarded before either local test, with the descriptor passed
// on as it came.
int16_t GetTableInfo(int32_t relation, TVlxTableDescriptor* descriptor)
{
    const THandleKind kind = CheckRelationHandle(relation);
    if (kind == kRemote)
        return RelationRemoteSession(relation)->GetTableInfo(relation, descriptor);
    // Both a relation that is not a table and a table without a data file end in InvalidRelation,
    // because the level, driver and encryption mode below need the table and its data file.
    TVlxTable* table = kind == kLocal ? LocalTable(relation) : nullptr;
    if (table == nullptr || table->GetDataFile() == nullptr)
        return VlxEngResult::InvalidRelation;
    if (descriptor == nullptr)
        return VlxEngResult::RecordInvalid;
    // The data file is taken by reference, which the null test above allows. The whole record is
    // then reset, so that Filler holds zero instead of what the caller's memory held before.
    const TVlxDataFile1& data = *table->GetDataFile();
    *descriptor = TVlxTableDescriptor {};
    // Name has 256 bytes, so a path longer than 255 characters arrives cut, with no sign of it in
    // the result.
    VlxEngRecords::SetText(descriptor->Name,
                           CallerFileName(RelationLocalSession(relation), table->GetTableFileName()));
    descriptor->Level = table->GetLevel();
    // The field has four bytes: three characters of the driver name and the terminating zero.
    VlxEngRecords::SetText(descriptor->LanguageDriver, data.LanguageDriver);
    descriptor->TableType = data.EncryptionMode;
    descriptor->Capacity = table->GetCapacity();
    return VlxEngResult::Ok;
}

// An invalid handle leaves the buffer untouched, unlike GetIndexNames and GetIndexDefinition,
// which empty it. Callers must therefore look at the result before they read the text.
int16_t GetTableFileName(int32_t relation, const char* tableName, char* buffer, int32_t maximum)
{
    // A std::string must not be built from a null pointer, so a missing table name is turned into
    // an empty one before either branch uses it.
    const std::string name = tableName != nullptr ? std::string(tableName) : std::string();
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        CopyToBuffer(buffer, LocalRelation(relation)->RelationTableFileName(name), maximum);
        return VlxEngResult::Ok;
    case kRemote:
        return RelationRemoteSession(relation)->GetTableFileName(relation, name, buffer, maximum);
    default:
        return VlxEngResult::InvalidRelation;
    }
}

// A local count below zero is raised to 0, so -1 is reported as an empty relation. A bad handle
// gives InvalidCursor here, where the neighbouring functions give InvalidRelation.
int32_t GetHighestRecordNo(int32_t relation)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        return std::max(LocalRelation(relation)->GetRecordCount(), 0);
    case kRemote:
        return RelationRemoteSession(relation)->GetHighestRecordNo(relation);
    default:
        return VlxEngResult::InvalidCursor;
    }
}

// The count and the error code share one 16-bit result, so the count is narrowed from 32 bits. The
// indexes GetCheck accepts run from 0 to this count less one.
int16_t GetCheckCount(int32_t relation)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        return static_cast<int16_t>(LocalRelation(relation)->GetCheckCount());
    case kRemote:
        return RelationRemoteSession(relation)->GetCheckCount(relation);
    default:
        return VlxEngResult::InvalidRelation;
    }
}

// Checks are numbered from 0, whereas GetForeignKey counts from 1. With two checks, 0 and 1 are
// accepted, and -1 or 2 gives NoIndex. The record is not cleared first: locally only Name and
// Condition are written.
int16_t GetCheck(int32_t relation, int32_t index, TVlxCheckRecord* record)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->GetCheck(relation, index, record);
    default:
        return VlxEngResult::InvalidRelation;
    }
    TVlxRelation* found = LocalRelation(relation);
    if (index < 0 || index >= found->GetCheckCount())
        return VlxEngResult::NoIndex;
    const TVlxCheckDef* check = found->GetCheck(index);
    if (check == nullptr)
        return VlxEngResult::NoIndex;
    // The record is tested only after the index, so a caller passing null learns about a wrong
    // index first and gets RecordInvalid only for an index that exists.
    if (record == nullptr)
        return VlxEngResult::RecordInvalid;
    VlxEngRecords::SetText(record->Name, check->Name());
    std::u16string text;
    // A check without a condition is no error: the text stays empty and Condition is filled with
    // zeros.
    if (const TVlxCondition* condition = check->GetCondition()) {
        text = condition->GetText();
        // As the table stores it, so that the text creates the same check
        // again: from level 5 on an engine-language condition starts with "@".
        if (found->GetLevel() >= 5 && !condition->IsSql())
            text.insert(text.begin(), u'@');
    }
    // Condition takes 255 characters and a zero. Where the "@" was put in front, 254 characters of
    // the condition itself remain, and anything beyond is cut off.
    VlxEngRecords::SetText(record->Condition, text);
    return VlxEngResult::Ok;
}

// The count is also the highest number GetForeignKey accepts, since foreign keys are numbered from
// 1 at this interface.
int16_t GetForeignKeyCount(int32_t relation)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        return static_cast<int16_t>(LocalRelation(relation)->GetForeignKeyCount());
    case kRemote:
        return RelationRemoteSession(relation)->GetForeignKeyCount(relation);
    default:
        return VlxEngResult::InvalidRelation;
    }
}

// The caller's number starts at 1 and the relation's own position at 0. With two foreign keys,
// number 1 reads position 0, number 2 reads position 1, and 0 or 3 gives UnknownColumn.
int16_t GetForeignKey(int32_t relation, int32_t number, TVlxForeignKeyRecord* record)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->GetForeignKey(relation, number, record);
    default:
        return VlxEngResult::InvalidRelation;
    }
    TVlxRelation* found = LocalRelation(relation);
    if (number < 1 || number > found->GetForeignKeyCount())
        return VlxEngResult::UnknownColumn;
    // The one is taken off only after the range test, so the position passed on is never negative.
    const TVlxForeignKeyDef* key = found->GetForeignKey(number - 1);
    if (key == nullptr)
        return VlxEngResult::UnknownColumn;
    if (record == nullptr)
        return VlxEngResult::RecordInvalid;
    VlxEngRecords::SetText(record->Name, key->Name());
    VlxEngRecords::SetText(record->ParentTable, key->ParentTable);
    // Each column list is cut at 255 characters, which can fall in the middle of a column name
    // when a key has many long columns.
    VlxEngRecords::SetText(record->ParentColumns, key->GetParentColumnsText());
    VlxEngRecords::SetText(record->ChildColumns, key->GetColumnsText());
    record->Reserved = key->UpdateAction;
    record->UpdateAction = key->UpdateAction;
    record->DeleteAction = key->DeleteAction;
    return VlxEngResult::Ok;
}

// A local relation that is not a table simply has no full-text indexes: it answers 0 and not
// InvalidRelation.
int16_t GetFulltextIndexCount(int32_t relation)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal: {
        TVlxTable* table = LocalTable(relation);
        return static_cast<int16_t>(table != nullptr ? table->Fulltext().GetCount() : 0);
    }
    case kRemote:
        return RelationRemoteSession(relation)->GetFulltextIndexCount(relation);
    default:
        return VlxEngResult::InvalidRelation;
    }
}

// The number goes to the index list without a range test here; whatever the list answers with
// nullptr becomes NoIndex, as does a relation that is not a table.
int16_t GetFulltextIndex(int32_t relation, int32_t number, TVlxFulltextIndexRecord* record)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->GetFulltextIndex(relation, number, record);
    default:
        return VlxEngResult::InvalidRelation;
    }
    TVlxTable* table = LocalTable(relation);
    const TVlxFulltextIndex* index = table != nullptr ? table->Fulltext().Get(number) : nullptr;
    if (index == nullptr)
        return VlxEngResult::NoIndex;
    if (record == nullptr)
        return VlxEngResult::RecordInvalid;
    // The name is written before the index is tested for being open. On IndexNotAvailable the
    // caller can thus still tell which index is meant, while FieldList and Dictionary keep their
    // former contents.
    VlxEngRecords::SetText(record->Name, index->IndexName);
    // The flag starts as false so that an engine error thrown by IsOpen ends in the same
    // IndexNotAvailable as a plain "not open". The error is recorded with the table's services
    // first; exceptions of other types pass through to the caller.
    bool open = false;
    try {
        open = table->Fulltext().IsOpen(number);
    } catch (const EVlxEngine& error) {
        VlxTable::RecordEngineError(table->GetServices(), error);
    }
    if (!open)
        return VlxEngResult::IndexNotAvailable;
    VlxEngRecords::SetText(record->FieldList, index->ColumnNames);
    VlxEngRecords::SetText(record->Dictionary, index->DictionaryName);
    return VlxEngResult::Ok;
}

// Works on local tables alone. A remote relation gets NotSupported without any call to its
// session, and a local relation that is not a table gets InvalidRelation.
int16_t UpdateAutoIncCounter(int32_t relation)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        if (TVlxTable* table = LocalTable(relation)) {
            table->UpdateAutoIncFromIndex();
            return VlxEngResult::Ok;
        }
        return VlxEngResult::InvalidRelation;
    case kRemote:
        return VlxEngResult::NotSupported;
    default:
        return VlxEngResult::InvalidRelation;
    }
}

// The names come as one comma-separated text in slot order. An invalid handle also empties the
// buffer, so a caller who ignores the result reads no old text.
int16_t GetIndexNames(int32_t relation, char* buffer, int32_t maximum)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->GetIndexNames(relation, buffer, maximum);
    default:
        CopyToBuffer(buffer, std::string(), maximum);
        return VlxEngResult::InvalidRelation;
    }
    TVlxRelation* found = LocalRelation(relation);
    std::string names;
    // Both slot limits are inclusive. A negative first slot ends the loop before its first pass
    // and leaves an empty list, which is still reported as Ok.
    for (int32_t slot = found->GetFirstIndexSlot(); slot >= 0 && slot <= found->GetLastIndexSlot(); ++slot) {
        const TVlxIndexFile* index = found->GetIndex(slot);
        if (index == nullptr)
            continue;
        // The comma depends on the text gathered so far and not on the slot, because empty slots
        // are skipped. With "A" in slot 0, nothing in slot 1 and "B" in slot 2 the result is
        // "A,B".
        if (!names.empty())
            names += ',';
        names += index->IndexName;
    }
    CopyToBuffer(buffer, names, maximum);
    return VlxEngResult::Ok;
}

// On success the result is the kind of index and not just Ok: 2 for a primary index, 1 for another
// unique one, 0 for the rest. Callers must not take a result other than 0 for a failure without
// comparing it with the error codes.
int16_t GetIndexDefinition(int32_t relation, const char* indexName, char* buffer, int32_t maximum,
                           int32_t option, int32_t flag)
{
    const std::string name = indexName != nullptr ? std::string(indexName) : std::string();
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->GetIndexDefinition(relation, name, buffer, maximum, option,
                                                                   flag);
    default:
        CopyToBuffer(buffer, std::string(), maximum);
        return VlxEngResult::InvalidRelation;
    }
    TVlxRelation* found = LocalRelation(relation);
    std::string wanted = name;
    // Below level 4 a name without an extension is completed with kIndexExt before the search; a
    // name that has one is searched as given. From level 4 on nothing is added.
    if (found->GetLevel() < 4 && ExtractFileExt(wanted).empty())
        wanted += VlxRelation::kIndexExt;
    const int32_t slot = found->FindIndex(wanted);
    if (slot < 0)
        return VlxEngResult::NoIndex;
    // The index is opened on demand before its definition is asked for. One that exists but cannot
    // be opened gives IndexNotAvailable, which keeps it apart from the NoIndex of an unknown name.
    if (!found->EnsureIndexOpen(slot))
        return VlxEngResult::IndexNotAvailable;
    // The two option bytes: the plain form (names without "${}") and the
    // lengths mode.
    std::string text = found->GetIndexDefText(slot, (option & 0xFF) != 0, flag & 0xFF, false);
    // At most 255 characters are handed out, which with the zero fills a 256-byte field such as
    // the Definition of TVlxKeySpec. A text of 300 characters loses its last 45, and a smaller
    // maximum can shorten it further.
    if (text.size() > 255)
        text.resize(255);
    CopyToBuffer(buffer, text, maximum);
    // Primary is asked first, so a primary index that is unique as well answers 2 and not 1.
    const TVlxIndexFile* index = found->GetIndex(slot);
    if (index != nullptr && index->IsPrimary())
        return 2;
    return index != nullptr && index->IsUnique() ? 1 : 0;
}

// The second argument is compared with SecondRelationNo just as it comes. It has to be a relation
// number already, not a handle that still needs TRelationList::RelationNoOf.
int16_t GetLinkColumns(int32_t relation, int32_t otherRelationNo, char* buffer, int32_t maximum)
{
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->GetLinkColumns(relation, otherRelationNo, buffer, maximum);
    default:
        return VlxEngResult::InvalidRelation;
    }
    TVlxRelation* found = LocalRelation(relation);
    // The list holds every such name, each ended by a zero; as a
    // zero-terminated text it shows the first.
    std::string list;
    // Columns are numbered from 1 up to and including the count.
    for (int32_t column = 1; column <= found->GetColumnCount(); ++column) {
        if (found->GetColumnType(column) != ftRelation)
            continue;
        // The link target is held by the derived column definition, hence the cast; a Relation
        // column whose definition is of another class is passed over.
        const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(found->GetColumnDef(column));
        if (link != nullptr && link->SecondRelationNo == otherRelationNo) {
            list += found->GetColumnName(column);
            list += '\0';
        }
    }
    // Taking c_str() ends the copy at the first zero: for "A", zero, "B", zero the caller gets
    // "A". Without a match the buffer gets an empty text and the result is still Ok.
    CopyToBuffer(buffer, std::string(list.c_str()), maximum);
    return VlxEngResult::Ok;
}

// Only a local table uses the value and the progress callback; the remote call carries the name,
// the definition and the flag. The flag goes out as a number there, while the local table receives
// it as true or false.
int16_t CreateIndex(int32_t relation, const char* indexName, const char* definition, int32_t flag,
                    int32_t value, const TVlxProgress& progress)
{
    const std::string name = indexName != nullptr ? indexName : "";
    const std::string text = definition != nullptr ? definition : "";
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->CreateIndex(relation, name, text, flag);
    default:
        return VlxEngResult::InvalidRelation;
    }
    TVlxTable* table = LocalTable(relation);
    if (table == nullptr)
        return VlxEngResult::InvalidRelation;
    // Each negative slot becomes InvalidIndexDefinition, whatever made the creation fail; the slot
    // number itself is not handed to the caller.
    const int32_t slot = table->CreateIndex(name, text, progress, value, flag != 0);
    return slot < 0 ? VlxEngResult::InvalidIndexDefinition : VlxEngResult::Ok;
}

// The progress callback serves the local table alone and is not passed to a remote session. Null
// texts become empty strings before the handle is looked at, so both branches can rely on real
// strings.
int16_t CreateFulltextIndex(int32_t relation, const char* indexName, const char* fieldList,
                            const char* dictionary, const TVlxProgress& progress)
{
    const std::string name = indexName != nullptr ? indexName : "";
    const std::string columns = fieldList != nullptr ? fieldList : "";
    const std::string dictionaryName = dictionary != nullptr ? dictionary : "";
    switch (CheckRelationHandle(relation)) {
    case kLocal:
        break;
    case kRemote:
        return RelationRemoteSession(relation)->CreateFulltextIndex(relation, name, columns, dictionaryName);
    default:
        return VlxEngResult::InvalidRelation;
    }
    TVlxTable* table = LocalTable(relation);
    // Besides being a table, the relation has to be open; both failures share one code.
    if (table == nullptr || !table->IsOpen())
        return VlxEngResult::InvalidRelation;
    int32_t result = 0;
    try {
        result = table->CreateFulltextIndex(name, columns, progress, dictionaryName);
    } catch (const Exception& error) {
        // A dictionary table that cannot serve the index, for one.
        RelationLocalSession(relation)->GetServices()->SetError(123, error.Message());
        return VlxEngResult::EngineException;
    }
    // This code is picked out before the test of the sign, which could otherwise only turn it into
    // InvalidIndexDefinition or Ok.
    if (result == VlxEngResult::IndexNotAvailable)
        return VlxEngResult::IndexNotAvailable;
    return result < 0 ? VlxEngResult::InvalidIndexDefinition : VlxEngResult::Ok;
}

} // namespace VlxEng

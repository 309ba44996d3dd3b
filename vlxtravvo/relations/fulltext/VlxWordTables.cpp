/*
 * Finds the indexes and columns that connect a word table with its relation tables, and reads and
 * writes single fields of their records. For a relation table the lookups build on each other:
 * RelationWordIndexSlot asks WordColumn, which asks ColumnRefersTo. GetWordIndexLayout then tells
 * whether that index's key can be read at fixed offsets, so it has to be asked before a key is
 * taken apart. The functions keep no state of their own, but looking for the word index can open
 * indexes of the table.
 */
#include "VlxWordTables.h"

#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxFields.h"
#include "VlxFulltextFieldText.h"
#include "VlxRelation.h"

namespace {

// Whether the index of the slot opens and begins with column 1, ascending.
bool BeginsWithWord(TVlxRelation& table, int32_t slot)
{
    // The slot may be negative, since callers pass on slots of indexes the table may not have. The
    // key description is looked at only once the index is open.
    if (slot < 0 || table.GetIndex(slot) == nullptr || !table.EnsureIndexOpen(slot))
        return false;
    const TVlxIndexFile* index = table.GetIndex(slot);
    return !index->IsExpressionIndex()
        && VlxIndexFile::KeyFieldColumn(index->KeyDescription().data(), 1) == 1;
}

} // namespace

namespace VlxWordTables {

// The slot returned belongs to an index that BeginsWithWord has already opened successfully.
int32_t WordIndexSlot(TVlxRelation& wordTable)
{
    if (BeginsWithWord(wordTable, wordTable.GetPrimaryIndexSlot()))
        return wordTable.GetPrimaryIndexSlot();
    if (BeginsWithWord(wordTable, wordTable.GetRecordIdIndexSlot()))
        return wordTable.GetRecordIdIndexSlot();
    for (int32_t slot = wordTable.GetFirstIndexSlot(); slot <= wordTable.GetLastIndexSlot(); ++slot)
        if (BeginsWithWord(wordTable, slot))
            return slot;
    return -1;
}

bool IsIndexedByWordAndId(TVlxRelation& wordTable, int32_t slot)
{
    if (!BeginsWithWord(wordTable, slot) || !wordTable.HasRecordIdColumn())
        return false;
    // The word field must cover the whole column: with a column of size 40 and a key field of 20,
    // the key would hold only the start of a longer word. The id must be stored as a four-byte
    // record id to be taken from the key.
    const uint8_t* description = wordTable.GetIndex(slot)->KeyDescription().data();
    return VlxIndexFile::KeyFieldCount(description) == 2
        && VlxIndexFile::KeyFieldLength(description, 1) == wordTable.GetColumnSize(1)
        && VlxIndexFile::KeyFieldColumn(description, 2) == wordTable.GetRecordIdColumn()
        && VlxIndexFile::KeyFieldType(description, 2) == ftRecordId
        && VlxIndexFile::KeyFieldLength(description, 2) == 4;
}

bool HasCountColumn(TVlxRelation& wordTable)
{
    // Three columns are required so that word, count and record id all have a place; with only
    // two, column 2 is not taken as a count.
    return wordTable.GetColumnCount() >= 3 && wordTable.GetColumnType(2) == ftInt16;
}

bool ColumnRefersTo(TVlxRelation& relation, int32_t column, TVlxRelation& target)
{
    // The cast also gives null for a column that does not exist or is not a link, and both count
    // as not referring.
    const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(relation.GetColumnDef(column));
    if (link == nullptr)
        return false;
    // When both relation numbers are known they alone decide; an equal name does not rescue
    // differing numbers. Names are compared only if one of the numbers is missing.
    if (link->FirstRelationNo > 0 && target.GetRelationNo() > 0)
        return link->FirstRelationNo == target.GetRelationNo();
    const std::string& name = link->GetReferencedTable();
    return !name.empty()
        && (CollateCompareShortStr(name, target.GetRelationName()) == 0
            || CollateCompareShortStr(name, target.GetTableName()) == 0);
}

int32_t WordColumn(TVlxRelation& relationTable, TVlxRelation& wordTable)
{
    // 2 is the fallback and is not checked, so it does not prove that column 2 refers to the word
    // table.
    return ColumnRefersTo(relationTable, 1, wordTable) ? 1 : 2;
}

int32_t RelationWordIndexSlot(TVlxRelation& relationTable, TVlxRelation& wordTable)
{
    // The column number doubles as the user index number: the index on the word column carries
    // that column's number.
    return relationTable.GetIndexSlot(WordColumn(relationTable, wordTable));
}

bool GetWordIndexLayout(const TVlxIndexFile& index, TWordIndexLayout& layout)
{
    const uint8_t* description = index.KeyDescription().data();
    if (index.IsExpressionIndex())
        return false;
    // The lengths are tested because MarkWord reads word id, record number and mask at fixed
    // places in the key; a field of another size would shift those after it.
    const int32_t fields = VlxIndexFile::KeyFieldCount(description);
    if (fields < 2 || fields > 3 || VlxIndexFile::KeyFieldLength(description, 1) != 4
        || VlxIndexFile::KeyFieldType(description, 2) != kLinkedRecordKeyType
        || VlxIndexFile::KeyFieldLength(description, 2) != 4)
        return false;
    // Set before the last test, so layout means something only when the function returns true.
    layout.HasMask = fields == 3;
    if (layout.HasMask && VlxIndexFile::KeyFieldLength(description, 3) != 2)
        return false;
    // Word id and record number take 4 + 4 = 8 bytes, and the mask adds 2.
    layout.KeySize = layout.HasMask ? 10 : 8;
    return true;
}

// The record must have this relation's layout, because offset and size come from its column
// definition. A missing column gives 0, which the caller cannot tell from a stored 0.
int32_t ReadInt32(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* definition = relation.GetColumnDef(column);
    int32_t value = 0;
    if (definition != nullptr)
        GetFieldInteger(record, definition->GetOffset(), definition->GetSize(), value, relation.GetLevel(),
                        definition->HasNullIndicator());
    return value;
}

void WriteInt32(TVlxRelation& relation, uint8_t* record, int32_t column, int32_t value)
{
    const TVlxColumnDef* definition = relation.GetColumnDef(column);
    if (definition != nullptr)
        SetFieldInteger(record, definition->GetOffset(), definition->GetSize(), false, value,
                        relation.GetLevel(), definition->HasNullIndicator());
}

// The column's type is not checked here. Column 2 of a word table may be something other than the
// count, which HasCountColumn tells.
int16_t ReadInt16(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* definition = relation.GetColumnDef(column);
    int16_t value = 0;
    if (definition != nullptr)
        GetFieldSmallInt(record, definition->GetOffset(), definition->GetSize(), value, relation.GetLevel(),
                         definition->HasNullIndicator());
    return value;
}

void WriteInt16(TVlxRelation& relation, uint8_t* record, int32_t column, int16_t value)
{
    const TVlxColumnDef* definition = relation.GetColumnDef(column);
    if (definition != nullptr)
        SetFieldSmallInt(record, definition->GetOffset(), definition->GetSize(), false, value,
                         relation.GetLevel(), definition->HasNullIndicator());
}

// The word of column 1 (String or WideString) as 8-bit text.
std::string ReadWord(TVlxRelation& relation, const uint8_t* record)
{
    return VlxFulltextFieldText::GetText(relation, record, 1);
}

void WriteWord(TVlxRelation& relation, uint8_t* record, const std::string& word)
{
    const TVlxColumnDef* definition = relation.GetColumnDef(1);
    if (definition == nullptr)
        return;
    // The word arrives as 8-bit text and is widened only for a WideString column; ReadWord goes
    // the opposite way.
    if (definition->GetType() == ftWideString)
        SetFieldWideString(record, definition->GetOffset(), definition->GetSize(), false, AnsiToWide(word),
                           relation.GetLevel(), definition->HasNullIndicator());
    else
        SetFieldString(record, definition->GetOffset(), definition->GetSize(), false, word,
                       relation.GetLevel(), definition->HasNullIndicator());
}

} // namespace VlxWordTables

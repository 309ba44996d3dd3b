// The full-text indexes of a relation-level table: the one place where the
// table reaches its list of full-text indexes (finding and searching them,
// their names for the index name list, and the words of records that the
// record operations add, remove and move).
//
// Calls only the full-text index list of the relation layer.
#include "VlxTable.h"

#include "SysUnicode.h"
#include "VlxFulltextIndexList.h"

std::vector<std::string> TVlxTable::GetFulltextNames() const
{
    std::vector<std::string> names;
    for (int32_t number = 1; number <= fulltext_->GetCount(); ++number)
        if (const TVlxFulltextIndex* index = fulltext_->Get(number))
            names.push_back(index->IndexName);
    return names;
}

int16_t TVlxTable::FindFulltextIndex(const std::string& name)
{
    return fulltext_->Find(name);
}

int32_t TVlxTable::SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text, int32_t,
                                       int16_t kind, TVlxFulltextResult* result)
{
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    const int32_t found = fulltext_->Search(indexName, text, kind, result);
    EndRead();
    return found;
}

bool TVlxTable::HasFulltextIndexes() const
{
    return fulltext_->HasIndexes();
}

void TVlxTable::SetFulltextRecordNo(int32_t recordNo)
{
    fulltext_->SetRecordNo(recordNo);
}

int32_t TVlxTable::AddFulltextWords(const uint8_t* record, const TVlxBlobDataList& values, int32_t recordNo)
{
    try {
        return fulltext_->AddWords(record, values, recordNo);
    } catch (const EVlxEngine& e) {
        return VlxTable::RecordEngineError(GetServices(), e);
    }
}

int32_t TVlxTable::RemoveFulltextWords(const uint8_t* record, const TVlxBlobDataList& values,
                                       int32_t recordNo)
{
    try {
        return fulltext_->RemoveWords(record, values, recordNo);
    } catch (const EVlxEngine& e) {
        return VlxTable::RecordEngineError(GetServices(), e);
    }
}

int32_t TVlxTable::FlushFulltextBuffers()
{
    return fulltext_->FlushBuffers();
}

void TVlxTable::ClearFulltextBuffers()
{
    fulltext_->ClearBuffers();
}
